// A layer whose arc table is an SQLite table reached through the real ODBC driver manager and the
// SQLite ODBC driver: the edits need a DBF table they can rewrite, so they refuse it (9074) before
// changing anything.
#include "edit_fixture.h"
#include "helpers/odbc_source.h"

#include "edit/arc_reversal.h"
#include "edit/arc_split.h"
#include "edit/topological_fields.h"
#include "odbc/odbc_cursors.h"
#include "odbc/sql_fetch.h"
#include "odbc/sql_open.h"
#include "relformat/table_rel_keys.h"
#include "win32/dialogs.h"
#include "win32/ui.h"

using namespace kxedit;

namespace
{
class EdicioODBC : public EditTest, protected kxsuport::FontsODBCProva
{
  protected:
    void PreparaEntornProva() override
    {
        ASSERT_TRUE(PreparaFontsODBC()) << "the SQLite ODBC driver (libsqliteodbc) is not installed";
    }
    void ReiniciaEstatProva() override
    {
        EditTest::ReiniciaEstatProva();
        KxReiniciaDialegs();
        ReiniciaAvisCursorODBC();
        ReiniciaObreTaulaODBC();
        ReiniciaFilesODBC();
        ReiniciaSeccionsRELEnCurs();
    }
    void TearDown() override
    {
        EditTest::TearDown();
        TreuFontsODBC();
    }

    // The generator's layer with its arc table moved into SQLite and described through a ".dsn".
    std::string CapaAmbTaulaODBC()
    {
        std::string arc = GeneraCapa("deu");
        kxsuport::CreaBaseDadesSQLite(Capa("arcs.db"),
                                      "create table arcs(ID_GRAFIC integer, N_VERTEXS integer, "
                                      "NODE_INI integer, NODE_FI integer, NOM varchar(10));"
                                      "insert into arcs values(0,2,0,1,'arc0_0');"
                                      "insert into arcs values(3,5,3,7,'arc3_0');");
        Escriu(Capa("arcs.dsn"), "[ODBC]\nDriver={SQLite3}\nDatabase=arcs.db\n");
        Escriu(Capa("riusA.rel"), "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nvia=odbc\r\n"
                                  "NomFitxer=arcs.dsn\r\nTaula=arcs\r\nIdGrafic=ID_GRAFIC\r\n");
        return arc;
    }
    static bool Hi(const std::string &text)
    {
        for (const std::string &c : Caixes())
            if (c == text) return true;
        return false;
    }
};

TEST_F(EdicioODBC, AnOdbcTableIsRefusedAndNothingChanges)
{
    std::string arc = CapaAmbTaulaODBC();
    const std::string refus = Msg(msg_general::Taula_principal_ha_de_ser_DBF);

    // The table opens through the driver (any notice of a driver not tested with the suite is
    // accepted), and is refused for not being a DBF table; the handle is left empty.
    KxGravadoraResposta(IDYES);
    TAULA_BD t{};
    EXPECT_EQ(nullptr, DonaTaulaDBFCapa(arc.c_str(), nullptr, &t));
    EXPECT_TRUE(Hi(refus)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(TAULA_BD_BUIDA, t.tipus);
    EXPECT_EQ(nullptr, t.taula);

    // The edits that need the arc table refuse before their first write.
    auto abans = Fotografia();
    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(1, GiraSentitArc(arc.c_str(), 3, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Hi(refus));
    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    std::string pol = Nom("capa/rius.pol");
    EXPECT_EQ(1, ParteixArcEnVertex(pol.c_str(), arc.c_str(), 3, 2, nullptr, nullptr, nullptr, 0, nullptr,
                                    0xFFFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Hi(refus));
    EXPECT_EQ(abans, Fotografia());
}
} // namespace
