// Attribute columns: the description from the server's dictionary, the correction from the
// result set the SQLite driver reports, and fetched rows into a DBF read back by dbfread, with a
// number field widened on the way.
#include "helpers/sdo_fixture.h"

#include "helpers/configparser.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "general/strings.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "sdo/sdo_columns.h"
#include "sdo/sdo_columns_fetch.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_slots.h"

#include <cstring>

namespace kxsdo
{
namespace
{
const std::string ATRIBUTS =
    "CREATE TABLE ATTRS(ID INTEGER PRIMARY KEY, PRICE NUMERIC(10,2), DAY DATE, TS TEXT, V DOUBLE);"
    "INSERT INTO ATTRS VALUES(1, 12.5, '2001-02-03 04:05:06', 'x', 0.1234567);"
    "INSERT INTO ATTRS VALUES(2, 7, '2010-11-12 13:14:15', 'y', 3.5);"
    "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'ATTRS', 'ID', 'NUMBER', '0', '22');"
    "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'ATTRS', 'PRICE', 'NUMBER', '2', '22');"
    "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'ATTRS', 'DAY', 'DATE', '', '7');"
    "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'ATTRS', 'TS', 'TIMESTAMP(6)', '6', '11');"
    "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'ATTRS', 'V', 'FLOAT', '', '22');"
    "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'ATTRS', 'GEOM', 'SDO_GEOMETRY', '', '1');"
    "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'BAD', 'A', 'NUMBER', 'x', '22');"
    "CREATE TABLE PINS(D DOUBLE, F FLOAT, R REAL, S VARCHAR(17), T DATE);"
    "CREATE TABLE W(V NUMERIC);"
    "INSERT INTO W VALUES('1,5'), ('-,5'), ('12,25');";

class SdoColumnsTest : public SdoTest
{
  protected:
    CAPA_SDO capa{};
    void Obre(const char *taula, const std::string &mes = "")
    {
        CreaCapa("ROADS", ATRIBUTS + mes);
        InicialitzaCapaSDO(&capa);
        capa.Taula = strdup(taula);
        strcpy(capa.CampGeometria, "GEOM");
        ASSERT_EQ(0, ObreFontDadesODBC(&capa.FontODBC, Nom("dades/capa.dsn").c_str(), nullptr, nullptr,
                                       nullptr, 0, nullptr));
    }
    void TearDown() override
    {
        TancaCapaSDO(&capa);
        SdoTest::TearDown();
    }
};

TEST(SdoColumnTypes, ServerTypesToFieldTypes)
{
    const struct
    {
        const char *tipus;
        char lletra;
    } casos[] = {{"VARCHAR2", 'C'},     {"nvarchar2", 'C'}, {"CLOB", 'C'},         {"TIMESTAMP", 'C'},
                 {"DATE", 'D'},         {"time", 'D'},      {"NUMBER", 'N'},       {"Double Precision", 'N'},
                 {"DEC", 'N'},          {"BIT", 'L'},       {"TIMESTAMP(6)", '-'}, {"RAW", '-'},
                 {"SDO_GEOMETRY", '-'}, {"", '-'}};
    for (const auto &c : casos)
        EXPECT_EQ(c.lletra, DonaTipusCampOracle(c.tipus)) << c.tipus;
    EXPECT_EQ('-', DonaTipusCampOracle(nullptr));
}

TEST_F(SdoColumnsTest, DescriptionFromTheDictionary)
{
    Obre("ATTRS");
    BASE_DADES_XP *bd = nullptr;
    ASSERT_EQ(0, CreaTaulaAtributsSDO(&capa, &bd)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_EQ("SELECT COLUMN_NAME, DATA_TYPE, DATA_SCALE, DATA_LENGTH FROM ALL_TAB_COLUMNS WHERE "
              "TABLE_NAME='ATTRS'",
              sql.sentencies.back());
    ASSERT_EQ(4u, bd->ncamps);
    const struct
    {
        const char *nom;
        char tipus;
        uint32_t amplada;
        uint8_t decimals;
    } camps[] = {{"ID", 'N', 21, 0}, {"PRICE", 'N', 21, 2}, {"DAY", 'D', 7, 0}, {"V", 'N', 21, 0}};
    for (uint32_t i = 0; i < 4; i++)
    {
        EXPECT_STREQ(camps[i].nom, bd->Camp[i].NomCamp);
        EXPECT_EQ(camps[i].tipus, bd->Camp[i].TipusCamp) << i;
        EXPECT_EQ(camps[i].amplada, bd->Camp[i].BytesPerCamp) << i;
        EXPECT_EQ(camps[i].decimals, bd->Camp[i].decimals) << i;
    }
    EXPECT_STREQ("ATTRS.dbf", bd->NomFitxer);
    AlliberaBDXP(bd);

    // A scale that is not a number is refused, not used.
    free(capa.Taula);
    capa.Taula = strdup("BAD");
    bd = nullptr;
    EXPECT_EQ(1, CreaTaulaAtributsSDO(&capa, &bd));
    EXPECT_EQ(nullptr, bd);
    EXPECT_FALSE(CaixesSDO().empty());
}

TEST_F(SdoColumnsTest, TypesTheSQLiteDriverReports)
{
    Obre("PINS");
    ASSERT_EQ(0, ConsultaSDO(&capa, "SELECT D, F, R, S, T FROM PINS", 1));
    const TAULA_ODBC *t = capa.FontODBC->ConsultaSQL[capa.FontODBC->NConsultesSQL - 1].taula_odbc;
    ASSERT_EQ(5u, t->ncamps);
    std::string vist;
    for (uint32_t i = 0; i < t->ncamps; i++)
        vist += std::string(t->Camp[i].nom) + ":" + std::to_string(t->Camp[i].TipusDadaSQL) + ":" +
                std::to_string(t->Camp[i].Display_Size) + ":" + DonaTipusCampODBC(t, i) + " ";
    EXPECT_EQ("D:8:54:N F:8:54:N R:8:54:N S:12:17:C T:91:10:D ", vist);
}

// The rows of a query into a new DBF through the correction and the row copy; the records of the
// output are the description's records behind the deletion byte.
struct ImportacioProva
{
    BASE_DADES_XP *bd_sdo = nullptr, *sortida = nullptr;
    char *registre = nullptr, *registre_sortida = nullptr, *valor = nullptr;
    uint32_t mida_valor = 0;
    ~ImportacioProva()
    {
        AlliberaBDXP(bd_sdo);
        AlliberaBDXP(sortida);
        free(registre);
        free(registre_sortida);
        free(valor);
    }
};

// A new DBF of the description, left open for the records.
bool Crea(BASE_DADES_XP *bd, const std::string &cami)
{
    CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
    if (CreaNouFitxerDBF(bd, cami.c_str(), 0) != 1) return false;
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    return ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0) == 0;
}

bool EscriuFiles(CAPA_SDO *capa, int32_t q, ImportacioProva &p)
{
    const uint32_t files = capa->FontODBC->ConsultaSQL[q].NFilesLlegides;
    p.registre = static_cast<char *>(calloc(p.bd_sdo->BytesPerRegistre + 1, 1));
    p.registre_sortida = static_cast<char *>(calloc(p.sortida->BytesPerRegistre + 1, 1));
    for (uint32_t f = 0; f < files; f++)
    {
        if (!OmpleRegistreSDO(capa, static_cast<uint32_t>(q), p.sortida, 0, p.bd_sdo, f, &p.registre,
                              &p.registre_sortida, &p.valor, &p.mida_valor))
            return false;
        p.registre_sortida[0] = ' ';
        memcpy(p.registre_sortida + 1, p.registre, p.bd_sdo->BytesPerRegistre);
        if (!EscriuRegistreDBF(p.sortida, p.sortida->nregistres, p.registre_sortida)) return false;
        p.sortida->nregistres++;
    }
    return EscriuNRegistresDBF(p.sortida) == 1;
}

TEST_F(SdoColumnsTest, RowsIntoADbfCheckedByDbfread)
{
    Obre("ATTRS");
    ImportacioProva p;
    ASSERT_EQ(0, CreaTaulaAtributsSDO(&capa, &p.bd_sdo));
    int32_t q = CONSULTA_SDO_NO_TRIADA;
    uint16_t s = SENTENCIA_SDO_NO_TRIADA;
    ASSERT_EQ(0, ObreConsultaNovaSDO(capa.FontODBC,
                                     "SELECT KK.ID, KK.PRICE, KK.DAY, KK.V, R.GEOM_DIMS FROM ATTRS KK "
                                     "JOIN ROADS R ON R.ID = KK.ID",
                                     &q, &s, 0));
    p.sortida = CreaBDXPBuida(0);
    ASSERT_EQ(0, CopiaBDXP(p.sortida, p.bd_sdo));
    ASSERT_EQ(1, AjustaCampsTaulaSDO(&capa, static_cast<uint32_t>(q), p.bd_sdo, p.sortida, 0, 1))
        << ::testing::PrintToString(CaixesSDO());
    EXPECT_EQ(88, p.sortida->JocCaracters);
    EXPECT_EQ('C', p.sortida->Camp[2].TipusCamp);
    EXPECT_EQ(23u, p.sortida->Camp[2].BytesPerCamp);
    EXPECT_EQ(7, p.sortida->Camp[3].decimals);
    EXPECT_EQ(0u, p.bd_sdo->Camp[0].BytesAcumulats);
    EXPECT_EQ(p.sortida->BytesPerRegistre - 1, p.bd_sdo->BytesPerRegistre);
    const std::string cami = (dir / "attrs.dbf").string();
    ASSERT_TRUE(Crea(p.sortida, W(dir / "attrs.dbf")));
    ASSERT_TRUE(EscriuFiles(&capa, q, p)) << ::testing::PrintToString(CaixesSDO());
    TancaTotsFitxersBDXP(p.sortida);
    std::string llegit = Python(
        "import dbfread\n"
        "t = dbfread.DBF(" +
        kxsuport::LiteralPython(cami) +
        ", encoding='cp1252')\n"
        "print(';'.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
        "for r in t: print(r['ID'], r['PRICE'], repr(r['DAY']), repr(r['V']))\n");
    EXPECT_EQ("ID:N:" + std::to_string(p.sortida->Camp[0].BytesPerCamp) +
                  ":0;PRICE:N:" + std::to_string(p.sortida->Camp[1].BytesPerCamp) + ":" +
                  std::to_string(p.sortida->Camp[1].decimals) +
                  ";DAY:C:23:0;V:N:" + std::to_string(p.sortida->Camp[3].BytesPerCamp) +
                  ":7\n"
                  "1 12.5 '03-02-2001 04:05:06' 0.1234567\n"
                  "2 7 '12-11-2010 13:14:15' 3.5\n",
              llegit);
    EXPECT_EQ(0, Executa({"dbfdump", cami}).empty());
}

TEST_F(SdoColumnsTest, ANumberFieldWidensAndRewritesTheRecordsWritten)
{
    Obre("W", "UPDATE NLS_SESSION_PARAMETERS SET VALUE=',.';");
    // The server writes decimal commas.
    ASSERT_EQ(0, LlegeixSeparadorsNLS(&capa));
    ImportacioProva p;
    int32_t q = CONSULTA_SDO_NO_TRIADA;
    uint16_t s = SENTENCIA_SDO_NO_TRIADA;
    ASSERT_EQ(0, ObreConsultaNovaSDO(capa.FontODBC, "SELECT V FROM W", &q, &s, 0));
    ASSERT_EQ('N', DonaTipusCampODBC(capa.FontODBC->ConsultaSQL[q].taula_odbc, 0));
    p.bd_sdo = CreaBDXPBuida(1);
    AssignaCampBDXP(&p.bd_sdo->Camp[0], "V", "", 'N', 3, 1, 0);
    p.sortida = CreaBDXPBuida(0);
    ASSERT_EQ(0, CopiaBDXP(p.sortida, p.bd_sdo));
    PreparaEstructuraDBF(p.bd_sdo);
    p.bd_sdo->Camp[0].BytesAcumulats = 0;
    p.bd_sdo->BytesPerRegistre = 3;
    const std::string cami = (dir / "w.dbf").string();
    ASSERT_TRUE(Crea(p.sortida, W(dir / "w.dbf")));
    ASSERT_TRUE(EscriuFiles(&capa, q, p)) << ::testing::PrintToString(CaixesSDO());
    TancaTotsFitxersBDXP(p.sortida);
    EXPECT_EQ(5u, p.sortida->Camp[0].BytesPerCamp);
    EXPECT_EQ(2, p.sortida->Camp[0].decimals);
    EXPECT_EQ(5u, p.bd_sdo->Camp[0].BytesPerCamp);
    std::string llegit = Python("import dbfread\n"
                                "t = dbfread.DBF(" +
                                kxsuport::LiteralPython(cami) +
                                ")\n"
                                "print(t.fields[0].length, t.fields[0].decimal_count)\n"
                                "for r in t: print(repr(r['V']))\n");
    EXPECT_EQ("5 2\n1.5\n-0.5\n12.25\n", llegit);
}
} // namespace
} // namespace kxsdo
