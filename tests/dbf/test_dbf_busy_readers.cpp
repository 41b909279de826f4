// A table read while another program changes it, or the layer it belongs to: the reader waits its
// bound once for the table and its ".rel", then is refused with the box, reading nothing; once the
// writer is done it reads the table.
#include "dbf_rewrite_support.h"

#include "kx_test_lock_holder.h"

#include "general/file_locks.h"
#include "general/ini_cache.h"

using namespace kxdbf;

namespace
{
class DbfLectorOcupatTest : public DbfTaulaRelTest
{
  protected:
    void TearDown() override
    {
        ReiniciaEsperesBloqueigsFitxers();
        DbfTaulaRelTest::TearDown();
    }
};
} // namespace

TEST_F(DbfLectorOcupatTest, ATableBeingChangedIsReadAfterTheWriterOrRefusedAfterOneWait)
{
    // The node table of the arc layer "x", held by the layer's writer, by the table's own or by
    // the writer of its ".rel".
    taula = Nom("xN.dbf");
    rel = Nom("xN.rel");
    Taula();
    EscriuTextWindows(dir / "xN.rel", "[VERSIO]\nVers=4\nSubVers=3\n\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n");
    for (const char *escriptor : {"x.arc", "xN.dbf", "xN.rel"})
    {
        ReiniciaCacheINI();
        ReiniciaEsperesBloqueigsFitxers();
        KX_PROCES_AMB_BLOQUEIG altre(Nom(escriptor), true);
        FixaEsperesBloqueigsFitxers(50, 50);
        KxGravadoraBuida();
        EXPECT_EQ(nullptr, ObreDBFAmbREL(taula.c_str())) << escriptor;
        EXPECT_EQ(1u, DonaEsperesBloqueigsFitxers()) << escriptor;
        EXPECT_EQ(Caixes(),
                  std::vector<std::string>{FormataMissatge(msg_general::Capa_s_en_canvi_altre_proces, taula)})
            << escriptor;

        altre.Deixa();
        KxGravadoraBuida();
        BASE_DADES_XP *bd = ObreDBFAmbREL(taula.c_str());
        ASSERT_NE(nullptr, bd) << escriptor;
        EXPECT_EQ(2u, bd->nregistres);
        EXPECT_EQ(0u, bd->IdGrafic);
        AlliberaBDXP(bd);
        EXPECT_TRUE(Caixes().empty()) << escriptor;
    }
}
