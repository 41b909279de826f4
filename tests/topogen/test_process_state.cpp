// The process-state file: inert without a name; with one, every change is on disk at once
// (Python's configparser reads it after each call) and the end is marked.
#include "topogen_fixture.h"

#include "helpers/configparser.h"

#include "general/ini_cache.h"
#include "rasterproc/process_state.h"

namespace kxtopogen
{
namespace
{
class EstatProcesTest : public GeneracioTest
{
  protected:
    void TearDown() override
    {
        FixaFitxerEstatProces(nullptr);
        FixaEstatProcesActiu(1);
        ReiniciaCacheINI();
        GeneracioTest::TearDown();
    }
};

TEST_F(EstatProcesTest, InertWithoutAName)
{
    EXPECT_EQ(0, EscriuEstatProces(CLAU_ESTAT_PROCES_CAPA, "x"));
    char buffer[16] = "old";
    EXPECT_EQ(1, LlegeixEstatProces(CLAU_ESTAT_PROCES_CAPA, buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(0, FinalitzaEstatProces());
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    EXPECT_TRUE(fs::is_empty(dir) || !fs::exists(dir / "estat.ini"));

    // Named but switched off: nothing either.
    FixaFitxerEstatProces(Nom("estat.ini").c_str());
    FixaEstatProcesActiu(0);
    EXPECT_EQ(0, EscriuEstatProces(CLAU_ESTAT_PROCES_CAPA, "x"));
    EXPECT_FALSE(fs::exists(dir / "estat.ini"));
}

TEST_F(EstatProcesTest, EveryChangeIsOnDiskAtOnce)
{
    FixaFitxerEstatProces(Nom("estat.ini").c_str());
    EXPECT_EQ(0, EscriuEstatProces(CLAU_ESTAT_PROCES_CAPA, "capa 3"));
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    EXPECT_EQ(kxsuport::AmbCRLF("[ESTAT_PROCES]\nKXZ_CapaProces=capa 3\n"), Llegeix(dir / "estat.ini"));
    EXPECT_EQ(0, EscriuEstatProces(CLAU_ESTAT_PROCES_MAPA, "Cannot open m.kxm"));
    EXPECT_NE(std::string::npos, Llegeix(dir / "estat.ini").find("KXZ_Mapa=Cannot open m.kxm\r\n"));

    char buffer[64];
    EXPECT_EQ(0, LlegeixEstatProces(CLAU_ESTAT_PROCES_CAPA, buffer, sizeof buffer));
    EXPECT_STREQ("capa 3", buffer);
    // Another writer changes the file: the next read sees it.
    Escriu(dir / "estat.ini", "[ESTAT_PROCES]\r\nKXZ_CapaProces=capa 4\r\nPas= \t\r\n");
    EXPECT_EQ(0, LlegeixEstatProces(CLAU_ESTAT_PROCES_CAPA, buffer, sizeof buffer));
    EXPECT_STREQ("capa 4", buffer);
    EXPECT_EQ(1, LlegeixEstatProces("Pas", buffer, sizeof buffer));
    EXPECT_EQ(1, LlegeixEstatProces("Absent", buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);

    // A null value deletes the key; the end is marked and the name dropped.
    EXPECT_EQ(0, EscriuEstatProces(CLAU_ESTAT_PROCES_CAPA, nullptr));
    EXPECT_EQ(std::string::npos, Llegeix(dir / "estat.ini").find("KXZ_CapaProces"));
    EXPECT_EQ(0, FinalitzaEstatProces());
    EXPECT_EQ(nullptr, DonaFitxerEstatProces());
    EXPECT_EQ("<absent> 1\n",
              kxsuport::ConsultaConfigparser(dir, dir / "estat.ini",
                                             "print(c.get('ESTAT_PROCES', 'KXZ_CapaProces', "
                                             "fallback='<absent>'), c['ESTAT_PROCES']['Acabat'])",
                                             true));
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
}
} // namespace
} // namespace kxtopogen
