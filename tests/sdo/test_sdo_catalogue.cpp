// The catalogue of a data source's geometry tables in batches, the time estimate on a clock of
// the test's own, the silent flags given back, and the layer-list file read by configparser.
#include "helpers/sdo_fixture.h"

#include "general/message_boxes.h"
#include "helpers/configparser.h"
#include "dbf/dbf_descriptors.h"
#include "odbc/field_path.h"
#include "odbc/odbc_connections.h"
#include "odbc/table_handle.h"
#include "sdo/sdo_catalogue.h"
#include "win32/ui.h"

#include <cstring>

namespace kxsdo
{
namespace
{
// The clock of the estimate: the start, then the seconds a test sets for each later reading.
std::vector<time_t> g_lectures;
size_t g_lectura = 0;
time_t RellotgeProva()
{
    time_t t =
        g_lectura < g_lectures.size() ? g_lectures[g_lectura] : (g_lectures.empty() ? 0 : g_lectures.back());
    g_lectura++;
    return t;
}

// `n` geometry tables T1..Tn of owner KX, instead of the fixture's.
std::string Taules(int n)
{
    return "DELETE FROM ALL_SDO_GEOM_METADATA; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
           "c WHERE "
           "i < " +
           std::to_string(n) +
           ") INSERT INTO ALL_SDO_GEOM_METADATA SELECT 'KX', 'T' || i, 'GEOM', '' FROM c;";
}

class SdoCatalogueTest : public SdoTest
{
  protected:
    CAPA_SDO capa{};
    CAPA_LLISTA_SDO *llista = nullptr;
    uint32_t n = 0;
    void Prepara(const std::string &mes, std::vector<time_t> lectures = {0})
    {
        CreaCapa("ROADS", mes);
        InicialitzaCapaSDO(&capa);
        strcpy(capa.NomDSN, Nom("dades/capa.dsn").c_str());
        g_lectures = std::move(lectures);
        g_lectura = 0;
        FixaRellotgeCatalegSDO(RellotgeProva);
        SENSE_MISSATGES = 0;
        SENSE_MISSATGES_SAC = 1;
    }
    void Estimacio(int taules, std::vector<time_t> lectures, int resposta, int resultat, uint32_t esperats,
                   const std::string &temps);
    void TearDown() override
    {
        EXPECT_EQ(0, SENSE_MISSATGES);
        EXPECT_EQ(1, SENSE_MISSATGES_SAC);
        SENSE_MISSATGES_SAC = 0;
        FixaRellotgeCatalegSDO(nullptr);
        AlliberaLlistaCapesSDO(&llista, &n);
        TancaCapaSDO(&capa);
        SdoTest::TearDown();
    }
};

TEST_F(SdoCatalogueTest, ThreeBatchesWithoutTypes)
{
    Prepara(Taules(2500));
    ASSERT_EQ(0, LlegeixCatalegCapesSDO(&capa, &llista, &n, 0, 0)) << ::testing::PrintToString(CaixesSDO());
    ASSERT_EQ(2500u, n);
    EXPECT_STREQ("T1", llista[0].NomCapa);
    EXPECT_STREQ("KX", llista[0].Propietari);
    EXPECT_STREQ("GEOM", llista[0].ColumnaGeometria);
    EXPECT_STREQ("T2500", llista[2499].NomCapa);
    EXPECT_EQ(0, llista[2499].Tipus);
    EXPECT_TRUE(CaixesSDO().empty());
    EXPECT_EQ(
        std::vector<std::string>{"SELECT a.table_name, a.owner, a.column_name FROM all_sdo_geom_metadata a"},
        sql.sentencies);
}

TEST_F(SdoCatalogueTest, TypesOfAFewTablesOneUnopenable)
{
    Prepara("DELETE FROM ALL_SDO_GEOM_METADATA;"
            "INSERT INTO ALL_SDO_GEOM_METADATA VALUES('KX', 'ROADS', 'GEOM', ''), ('KX', 'NOTHERE', 'G', ''),"
            "('GIS', 'CITIES', 'LOC', ''), ('KX', 'PARKS', 'SHAPE', '');");
    ASSERT_EQ(0, LlegeixCatalegCapesSDO(&capa, &llista, &n, 0, 1)) << ::testing::PrintToString(CaixesSDO());
    ASSERT_EQ(3u, n);
    EXPECT_STREQ("ROADS", llista[0].NomCapa);
    EXPECT_EQ(2, llista[0].Tipus);
    EXPECT_STREQ("CITIES", llista[1].NomCapa);
    EXPECT_STREQ("GIS", llista[1].Propietari);
    EXPECT_EQ(1, llista[1].Tipus);
    EXPECT_STREQ("PARKS", llista[2].NomCapa);
    EXPECT_EQ(3, llista[2].Tipus);
    // Once a table is kept, the probes are silent.
    EXPECT_TRUE(CaixesSDO().empty()) << ::testing::PrintToString(CaixesSDO());
}

// The question of the time estimate after the catalogue of `taules` tables, answered `resposta`.
void SdoCatalogueTest::Estimacio(int taules, std::vector<time_t> lectures, int resposta, int resultat,
                                 uint32_t esperats, const std::string &temps)
{
    Prepara(Taules(taules), std::move(lectures));
    KxGravadoraResposta(resposta);
    EXPECT_EQ(resultat, LlegeixCatalegCapesSDO(&capa, &llista, &n, 0, 0));
    EXPECT_EQ(esperats, n);
    std::vector<std::string> caixes = CaixesSDO();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ(Msg(msg_general::Temps_estimat_cataleg_SDO) + temps + " " +
                  Msg(msg_general::Segur_q_vols_continuar),
              caixes[0]);
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2), KxGravadoraCaixes()[0].estil);
    EXPECT_EQ(0, SENSE_MISSATGES);
    EXPECT_EQ(1, SENSE_MISSATGES_SAC);
}

// 10 s after the fifth of 1,000 rows: 2,000 s, named in minutes; declined.
TEST_F(SdoCatalogueTest, EstimateInMinutesDeclined)
{
    Estimacio(1000, {0, 10}, IDNO, 2, 5, " 33 minutes.");
}

// 1 s after the fifth of 150 rows: 30 s, named in seconds; accepted.
TEST_F(SdoCatalogueTest, EstimateInSecondsAccepted)
{
    Estimacio(150, {0, 1}, IDYES, 0, 150, " 30 seconds.");
}

// Below 30 s the estimate is made again after the next entry.
TEST_F(SdoCatalogueTest, EstimateAgainAfterTheNextEntry)
{
    Estimacio(150, {0, 0, 2}, IDYES, 0, 150, " 50 seconds.");
}

TEST_F(SdoCatalogueTest, LayerListFileRoundTrip)
{
    Prepara("");
    CAPA_LLISTA_SDO e[2] = {};
    e[0].NomCapa = const_cast<char *>("ROADS");
    e[0].Propietari = const_cast<char *>("KX");
    e[0].Tipus = 2;
    e[1].NomCapa = const_cast<char *>("PARKS");
    e[1].Tipus = 3;
    const std::string fitxer = Nom("capes.ini");
    ASSERT_EQ(0, DesaLlistaCapesSDO("c:\\dades\\capa.dsn", fitxer.c_str(), e, 2, 1, 1));
    auto claus = kxsuport::ClausConfigparser(dir, dir / "capes.ini");
    EXPECT_EQ("c:\\dades\\capa.dsn", claus["[INI_SDO]NomFitxer"]);
    EXPECT_EQ("1", claus["[INI_SDO]ordre"]);
    EXPECT_EQ("1", claus["[INI_SDO]mostra_tipus_capa"]);
    EXPECT_EQ("ROADS", claus["[CAPES_SDO]Layer1"]);
    EXPECT_EQ("KX", claus["[CAPES_SDO]Propietari1"]);
    EXPECT_EQ("2", claus["[CAPES_SDO]Tipus1"]);
    EXPECT_EQ("PARKS", claus["[CAPES_SDO]Layer2"]);
    EXPECT_EQ(0u, claus.count("[CAPES_SDO]Propietari2"));

    char dsn[MIDA_CAMI] = "";
    ASSERT_EQ(0, LlegeixLlistaCapesSDO(fitxer.c_str(), &llista, &n, 1, dsn));
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("c:\\dades\\capa.dsn", dsn);
    EXPECT_STREQ("PARKS", llista[1].NomCapa);
    EXPECT_STREQ("", llista[1].Propietari);
    EXPECT_EQ(3, llista[1].Tipus);
    EXPECT_EQ(1, ComparaCapesLlistaSDO(&llista[0], &llista[1]));
    EXPECT_EQ(-1, ComparaCapesLlistaSDO(&llista[1], &llista[0]));
    AlliberaLlistaCapesSDO(&llista, &n);

    // Keys 1 and 3 without 2: one entry.
    EscriuTextWindows(dir / "salt.ini", "[CAPES_SDO]\nLayer1= A \nLayer3=C\n");
    ASSERT_EQ(0, LlegeixLlistaCapesSDO(Nom("salt.ini").c_str(), &llista, &n, 0, nullptr));
    ASSERT_EQ(1u, n);
    EXPECT_STREQ("A", llista[0].NomCapa);
    EXPECT_EQ(1, LlegeixLlistaCapesSDO(Nom("absent.ini").c_str(), &llista, &n, 0, nullptr));
}
TEST_F(SdoCatalogueTest, DistinctValuesOfAField)
{
    Prepara("CREATE TABLE DV(NAME TEXT, VAL TEXT);"
            "INSERT INTO DV VALUES('b', '7'), ('a', '12.50'), ('c', 'abc'), ('d', '7');");
    capa.Taula = strdup("dv");
    ASSERT_EQ(0, ObreFontDadesODBC(&capa.FontODBC, capa.NomDSN, nullptr, nullptr, nullptr, 0, nullptr));
    BASE_DADES_XP *bd = CreaBDXPBuida(2);
    AssignaCampBDXP(&bd->Camp[0], "NAME", "", 'C', 10, 0, 1);
    AssignaCampBDXP(&bd->Camp[1], "VAL", "", 'N', 10, 2, 1);
    TAULA_BD taula{};
    InicialitzaTaulaBD(&taula, TAULA_BD_DBF, bd, 0);
    PAS_ACCES_A_CAMP_BD4 pas{1, -1};
    ACCES_A_CAMP_BD4 cami{1, &pas};
    char **texts = nullptr;
    double *nombres = nullptr;
    uint32_t n = 0, invalids = 9, amplada = 0;
    uint8_t decimals = 9;
    ASSERT_EQ(VALORS_DISTINTS_SDO_NOMBRES, DonaValorsDistintsSDO(&capa, &texts, &nombres, &n, &invalids,
                                                                 &amplada, &decimals, &taula, &cami));
    ASSERT_EQ(2u, n);
    EXPECT_DOUBLE_EQ(12.5, nombres[0]);
    EXPECT_DOUBLE_EQ(7, nombres[1]);
    EXPECT_EQ(1u, invalids);
    EXPECT_EQ(2, decimals);
    EXPECT_EQ(nullptr, texts);
    free(nombres);
    EXPECT_EQ("SELECT DISTINCT KK.VAL FROM (DV) KK ORDER BY KK.VAL", sql.sentencies[0]);

    pas.camp = 0;
    ASSERT_EQ(VALORS_DISTINTS_SDO_TEXTS, DonaValorsDistintsSDO(&capa, &texts, &nombres, &n, &invalids,
                                                               &amplada, &decimals, &taula, &cami));
    ASSERT_EQ(4u, n);
    EXPECT_STREQ("a", texts[0]);
    EXPECT_STREQ("d", texts[3]);
    free(texts[0]);
    free(texts);

    // A field of an associated table is not served; nothing is asked.
    PAS_ACCES_A_CAMP_BD4 dos[2] = {{0, 0}, {0, -1}};
    ACCES_A_CAMP_BD4 associada{2, dos};
    const size_t enviades = sql.originals.size();
    EXPECT_EQ(VALORS_DISTINTS_SDO_ASSOCIADA, DonaValorsDistintsSDO(&capa, &texts, &nombres, &n, &invalids,
                                                                   &amplada, &decimals, &taula, &associada));
    EXPECT_EQ(enviades, sql.originals.size());
    AlliberaBDXP(bd);
}
} // namespace
} // namespace kxsdo
