// The type catalog of a connection read from the SQLite driver and released with nothing left on
// the connection; the similarity score and the type names of the database systems as tables of
// cases over hand-made catalogs; SQL literals.
#include "sql_fixture.h"

#include "messages/general.h"

#include "odbc/odbc_data_types.h"

namespace kxodbc
{
namespace
{
using TipusODBC = SqlTest;

TEST_F(TipusODBC, CatalogReadAndReleasedLeavingNothingBehind)
{
    BD_ODBC *bd = ObreProva();
    ASSERT_NE(nullptr, bd);
    CONNEXIO_ODBC *con = &bd->Connexio[0];
    const uint16_t sentencies = con->NSentencies;
    const uint32_t consultes = bd->NConsultesSQL;

    ASSERT_EQ(0, LlegeixTipusDadesODBC(bd, 0));
    EXPECT_EQ(sentencies, con->NSentencies);
    EXPECT_EQ(consultes, bd->NConsultesSQL);
    ASSERT_GT(con->NTipus, 5u);
    // Every row has its name and the list comes ordered by DATA_TYPE, as the driver gives it.
    for (uint32_t i = 0; i < con->NTipus; i++)
    {
        ASSERT_NE(nullptr, con->Tipus[i].TYPE_NAME);
        EXPECT_FALSE(std::string(con->Tipus[i].TYPE_NAME).empty());
        if (i)
        {
            EXPECT_LE(con->Tipus[i - 1].DATA_TYPE, con->Tipus[i].DATA_TYPE) << i;
        }
    }
    // Found without regard to case; the first of equal names.
    int32_t v = DonaIndexTipusODBC(con, "VarChar");
    ASSERT_GE(v, 0);
    EXPECT_EQ(SQL_VARCHAR, con->Tipus[v].DATA_TYPE);
    EXPECT_EQ(-1, DonaIndexTipusODBC(con, "no such type"));
    EXPECT_EQ(-1, DonaIndexTipusODBC(con, nullptr));
    EXPECT_EQ(-1, DonaIndexTipusODBC(nullptr, "varchar"));

    // A second reading replaces the list; the connection still runs queries afterwards.
    ASSERT_EQ(0, LlegeixTipusDadesODBC(bd, 0));
    EXPECT_EQ(sentencies, con->NSentencies);
    EXPECT_EQ("250", Consulta(bd, 0, 0, "select count(*) from moltes"));
    AlliberaTipusConnexioODBC(bd, 0);
    EXPECT_EQ(0u, con->NTipus);
    EXPECT_EQ(nullptr, con->Tipus);
    AlliberaTipusConnexioODBC(bd, 0);
    AlliberaTipusConnexioODBC(bd, 7);
    AlliberaTipusConnexioODBC(nullptr, 0);
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDODBC(bd);
}

TEST_F(TipusODBC, ReadingWithoutObjectFails)
{
    EXPECT_EQ(1, LlegeixTipusDadesODBC(nullptr, 0));
    EXPECT_TRUE(HiHaCaixa(Msg(msg_general::Error_intern_objecte_ODBC)));
}

// A catalog row: DATA_TYPE, COLUMN_SIZE, NULLABLE, CASE_SENSITIVE, SEARCHABLE, UNSIGNED,
// FIXED_PREC_SCALE, AUTO_UNIQUE_VALUE, MINIMUM_SCALE, MAXIMUM_SCALE.
TIPUS_ODBC Fila(int16_t tipus, int32_t mida, int16_t nul, int16_t cas, int16_t cerca, int16_t sense_signe,
                int16_t fix, int16_t auto_unic, int16_t minim, int16_t maxim)
{
    TIPUS_ODBC t{};
    t.DATA_TYPE = tipus;
    t.COLUMN_SIZE = mida;
    t.NULLABLE = nul;
    t.CASE_SENSITIVE = cas;
    t.SEARCHABLE = cerca;
    t.UNSIGNED_ATTRIBUTE = sense_signe;
    t.FIXED_PREC_SCALE = fix;
    t.AUTO_UNIQUE_VALUE = auto_unic;
    t.MINIMUM_SCALE = minim;
    t.MAXIMUM_SCALE = maxim;
    return t;
}

TEST_F(TipusODBC, ScoreOfEachTest)
{
    const TIPUS_ODBC w = Fila(SQL_VARCHAR, 100, 0, 0, 3, -1, 0, 0, 2, 4);
    struct
    {
        TIPUS_ODBC t;
        uint32_t punts, passos;
    } casos[] = {
        {Fila(SQL_VARCHAR, 100, 0, 0, 3, -1, 0, 0, 2, 4), 33, 8},
        {Fila(SQL_VARCHAR, 99, 2, 2, 0, 1, 1, 1, 3, 3), 0, 0},
        {Fila(SQL_VARCHAR, 200, 2, 2, 0, 1, 1, 1, 3, 3), 6, 1}, // size at least the wanted one
        {Fila(SQL_VARCHAR, 99, 1, 2, 0, 1, 1, 1, 3, 3), 4, 1},  // nullable 1 always serves
        {Fila(SQL_VARCHAR, 99, 2, 1, 0, 1, 1, 1, 3, 3), 1, 1},  // case sensitive 1 always serves
        {Fila(SQL_VARCHAR, 99, 2, 2, 2, 1, 1, 1, 3, 3), 2, 1},  // any searchable but 0 serves
        {Fila(SQL_VARCHAR, 99, 2, 2, 0, -1, 1, 1, 3, 3), 6, 1}, // unsigned equal
        {Fila(SQL_VARCHAR, 99, 2, 2, 0, 1, 0, 1, 3, 3), 2, 1},  // fixed scale equal
        {Fila(SQL_VARCHAR, 99, 2, 2, 0, 1, 1, 0, 3, 3), 8, 1},  // auto unique equal
        {Fila(SQL_VARCHAR, 99, 2, 2, 0, 1, 1, 1, 1, 5), 4, 1},  // scale range covers
    };
    for (size_t i = 0; i < sizeof casos / sizeof casos[0]; i++)
    {
        uint32_t passos = 99;
        EXPECT_EQ(casos[i].punts, PuntuaTipusODBC(&w, &casos[i].t, &passos)) << i;
        EXPECT_EQ(casos[i].passos, passos) << i;
    }
}

TEST_F(TipusODBC, MostSimilarType)
{
    const TIPUS_ODBC w = Fila(SQL_VARCHAR, 100, 0, 0, 3, -1, 0, 0, 2, 4);
    const TIPUS_ODBC perfecte = Fila(SQL_VARCHAR, 100, 0, 0, 3, -1, 0, 0, 2, 4);
    const TIPUS_ODBC sis = Fila(SQL_VARCHAR, 200, 2, 2, 0, 1, 1, 1, 3, 3);    // 6
    const TIPUS_ODBC vuit = Fila(SQL_VARCHAR, 99, 2, 2, 0, 1, 1, 0, 3, 3);    // 8
    const TIPUS_ODBC zero = Fila(SQL_VARCHAR, 99, 2, 2, 0, 1, 1, 1, 3, 3);    // 0
    const TIPUS_ODBC altre = Fila(SQL_INTEGER, 100, 0, 0, 3, -1, 0, 0, 2, 4); // another type
    struct
    {
        std::vector<TIPUS_ODBC> llista;
        int32_t esperat;
    } casos[] = {
        {{sis, vuit, vuit}, 1},          // the best; of equal scores the first
        {{sis, sis}, 0},                 // equal scores: the first
        {{zero, zero}, -1},              // a score of 0 is never chosen
        {{zero, sis}, 1},                //
        {{vuit, perfecte, perfecte}, 1}, // all eight tests pass: taken at once
        {{perfecte, sis}, 0},            //
        {{altre, sis, vuit}, 2},         // other types before the first candidate are passed over
        {{sis, altre, vuit}, 0},         // and one after it ends the walk
        {{altre}, -1},                   //
        {{}, -1},                        //
    };
    for (size_t i = 0; i < sizeof casos / sizeof casos[0]; i++)
    {
        CONNEXIO_ODBC con{};
        con.NTipus = static_cast<uint32_t>(casos[i].llista.size());
        con.Tipus = casos[i].llista.empty() ? nullptr : casos[i].llista.data();
        EXPECT_EQ(casos[i].esperat, TriaTipusODBCMesSemblant(&w, &con)) << i;
    }
    CONNEXIO_ODBC buida{};
    EXPECT_EQ(-1, TriaTipusODBCMesSemblant(nullptr, &buida));
    EXPECT_EQ(-1, TriaTipusODBCMesSemblant(&w, nullptr));
}

TEST_F(TipusODBC, TypeNamesByDatabaseSystem)
{
    struct
    {
        int16_t tipus;
        uint32_t precisio;
        const char *access, *oracle, *altre;
    } casos[] = {
        {SQL_WLONGVARCHAR, 0, "LONGTEXT", "NCLOB", "LONGWVARCHAR"},
        {SQL_WVARCHAR, 255, "VARCHAR", "NVARCHAR2", "VARWCHAR"},
        {SQL_WVARCHAR, 256, "LONGTEXT", "NVARCHAR2", "VARWCHAR"},
        {SQL_WCHAR, 5, "CHAR", "NCHAR", "WCHAR"},
        {SQL_BIT, 1, "BIT", "RAW(1)", "BIT"},
        {SQL_TINYINT, 3, "BYTE", "NUMBER(3)", "TINYINT"},
        {SQL_BIGINT, 19, "LONG", "NUMBER(19,0)", "BIGINT"},
        {SQL_LONGVARBINARY, 0, "LONGBINARY", "LONG VARBINARY", "LONG VARBINARY"},
        {SQL_VARBINARY, 0, "VARBINARY", "VARBINARY", "VARBINARY"},
        {SQL_BINARY, 0, "BINARY", "BINARY", "BINARY"},
        {SQL_LONGVARCHAR, 0, "LONGTEXT", "LONG VARCHAR ", "LONG VARCHAR "},
        {SQL_CHAR, 3, "CHAR", "CHAR", "CHAR"},
        {SQL_NUMERIC, 10, "NUMERIC", "NUMERIC", "NUMERIC"},
        {SQL_DECIMAL, 10, "NUMERIC", "DECIMAL", "DECIMAL"},
        {SQL_INTEGER, 10, "LONG", "INTEGER", "INTEGER"},
        {SQL_SMALLINT, 5, "SMALLINT", "SMALLINT", "SMALLINT"},
        {SQL_FLOAT, 15, "FLOAT", "FLOAT", "FLOAT"},
        {SQL_REAL, 7, "REAL", "REAL", "REAL"},
        {SQL_DOUBLE, 15, "DOUBLE", "DOUBLE PRECISION", "DOUBLE PRECISION"},
        {SQL_VARCHAR, 255, "VARCHAR", "VARCHAR", "VARCHAR"},
        {SQL_VARCHAR, 300, "LONGTEXT", "VARCHAR", "VARCHAR"},
        {SQL_TYPE_DATE, 10, "DATE", "DATE", "DATE"},
        {SQL_TYPE_TIME, 8, "TIME", "TIME", "TIME"},
        {SQL_TYPE_TIMESTAMP, 19, "TIMESTAMP", "TIMESTAMP", "TIMESTAMP"},
        {SQL_GUID, 36, "GUIDTYPE", "GUIDTYPE", "GUIDTYPE"},
    };
    char original[] = "GUIDTYPE";
    for (const auto &c : casos)
    {
        CAMP_ODBC camp{};
        camp.TipusDadaSQL = c.tipus;
        camp.Precisio = c.precisio;
        camp.TipusOriginal = original;
        EXPECT_STREQ(c.access, DonaNomTipusSQLSegonsSGBD(&camp, "ACCESS")) << c.tipus;
        EXPECT_STREQ(c.access, DonaNomTipusSQLSegonsSGBD(&camp, "excel")) << c.tipus;
        EXPECT_STREQ(c.oracle, DonaNomTipusSQLSegonsSGBD(&camp, "ORACLE")) << c.tipus;
        EXPECT_STREQ(c.altre, DonaNomTipusSQLSegonsSGBD(&camp, "SQLite")) << c.tipus;
        EXPECT_STREQ(c.altre, DonaNomTipusSQLSegonsSGBD(&camp, nullptr)) << c.tipus;
    }
}

TEST_F(TipusODBC, Literals)
{
    const std::pair<const char *, const char *> casos[] = {
        {"l'Hospitalet", "'l''Hospitalet'"},
        {"''", "''''''"},
        {"abc", "'abc'"},
        {" a ", "' a '"},
        {"   ", nullptr},
        {"\t ", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto &[text, esperat] : casos)
    {
        char *r = DonaLiteralSQL(text);
        if (esperat)
            EXPECT_STREQ(esperat, r) << text;
        else
            EXPECT_EQ(nullptr, r) << (text ? text : "null");
        free(r);
    }
}
} // namespace
} // namespace kxodbc
