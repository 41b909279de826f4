// A layer from its link ".rel" through the real driver manager, the SQLite ODBC driver and the
// translator: every field the probes fill, the texts they send, and each failure with its message.
#include "helpers/sdo_fixture.h"

#include "helpers/configparser.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_types.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_queries.h"

#include <cstring>

namespace kxsdo
{
namespace
{
// Closes the descriptor before the base class takes its fixture down. Some tests have closed it by
// then, through a failed read or by hand, so TancaCapaSDO has to accept a descriptor that is
// already closed.
class SdoLinkTest : public SdoTest
{
  protected:
    CAPA_SDO capa{};
    void TearDown() override
    {
        TancaCapaSDO(&capa);
        SdoTest::TearDown();
    }
};

TEST_F(SdoLinkTest, ReadsEveryFieldOfALineLayerWithTheTextsSent)
{
    std::string rel = CreaCapa("ROADS");
    ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_TRUE(CaixesSDO().empty());
    EXPECT_EQ(Nom("dades/capa.dsn"), capa.NomDSN);
    EXPECT_STREQ("11.2.0.4.0", capa.VersioSDO);
    EXPECT_STREQ("ROADS", capa.Taula);
    // An unqualified name has no owner, and a plain name is no statement, so both pointers stay
    // null.
    EXPECT_EQ(nullptr, capa.Propietari);
    EXPECT_EQ(nullptr, capa.SentenciaSQL);
    // The other owner's constraint of the same name is not taken.
    EXPECT_STREQ("ID", capa.ClauPrimaria);
    EXPECT_EQ(0, capa.ClauEsROWID);
    // The link sets no AssociatRel here, so the primary key takes its place.
    EXPECT_STREQ("ID", capa.AssociatRel);
    EXPECT_STREQ("GEOM", capa.CampGeometria);
    EXPECT_EQ(2, capa.NDimensions);
    EXPECT_EQ(2, capa.GType);
    EXPECT_STREQ("8307", capa.SRID);
    EXPECT_DOUBLE_EQ(-10, capa.AmbitCapa.MinX);
    EXPECT_DOUBLE_EQ(20.5, capa.AmbitCapa.MaxX);
    EXPECT_DOUBLE_EQ(0, capa.AmbitCapa.MinY);
    EXPECT_DOUBLE_EQ(50, capa.AmbitCapa.MaxY);
    // The value -1 stands for not counted: the read sends no COUNT, and CompteRegistresSDO fills
    // the field below.
    EXPECT_EQ(-1, capa.NRegistres);
    ASSERT_NE(nullptr, capa.FontODBC);
    EXPECT_STREQ(".", capa.FontODBC->Connexio[0].SeparadorDecimal);
    EXPECT_STREQ(",", capa.FontODBC->Connexio[0].SeparadorMilers);

    // The order carries data. The separators come before the bounds, which are texts parsed with
    // them, and the geometry column comes before the two probes whose text contains it (KK.GEOM).
    // The USER_ view answers for ROADS, so the ALL_ view is not asked.
    const std::vector<std::string> esperats = {
        "SELECT SDO_VERSION FROM DUAL",
        "SELECT VALUE FROM NLS_SESSION_PARAMETERS WHERE PARAMETER='NLS_NUMERIC_CHARACTERS'",
        "SELECT b.column_name FROM all_constraints a, all_cons_columns b WHERE a.constraint_type='P' AND "
        "a.constraint_name=b.constraint_name AND a.owner=b.owner AND a.table_name='ROADS' ORDER BY "
        "b.position",
        "SELECT COLUMN_NAME FROM USER_SDO_GEOM_METADATA WHERE TABLE_NAME='ROADS'",
        "SELECT KK.GEOM.Get_Dims() from (ROADS) KK WHERE rownum<=1",
        "SELECT KK.GEOM.Get_GType() from (ROADS) KK WHERE rownum<=1",
        "SELECT E.SDO_DIMNAME, E.SDO_LB, E.SDO_UB FROM USER_SDO_GEOM_METADATA G, TABLE(G.DIMINFO) E WHERE "
        "G.TABLE_NAME='ROADS'",
        "SELECT SRID FROM USER_SDO_GEOM_METADATA WHERE TABLE_NAME='ROADS'",
    };
    EXPECT_EQ(esperats, sql.sentencies);

    EXPECT_STREQ(".arc", DonaExtensioCapaSDO(&capa));
    char sr[MIDA_SIST_REF_SDO];
    // 8307 is neither an ORA: nor an EPSG: alias of the reference-system tables.
    EXPECT_STREQ("plane", DonaSistRefCapaSDO(&capa, sr));
    EXPECT_EQ(0, CompteRegistresSDO(&capa));
    EXPECT_EQ(3, capa.NRegistres);
    EXPECT_EQ("SELECT COUNT(ID) FROM ROADS", sql.sentencies.back());
}

// Fills the descriptor by hand and connects without a ".rel". Six statements are left of the eight
// of the full read.
TEST_F(SdoLinkTest, ShortSequenceLeavesOutTheVersionAndTheSRID)
{
    CreaCapa("ROADS");
    InicialitzaCapaSDO(&capa);
    capa.Taula = strdup("ROADS");
    strcpy(capa.NomDSN, Nom("dades/capa.dsn").c_str());
    ASSERT_EQ(0, ConnectaCapaSDO(&capa, 0, 1));
    // Null means that the SRID was not asked for; a blank answer from the server leaves an empty
    // string instead, as the CITIES test shows.
    EXPECT_EQ(nullptr, capa.SRID);
    EXPECT_STREQ("", capa.VersioSDO);
    EXPECT_EQ(6u, sql.sentencies.size());
}

// The metadata of CITIES is reached through the ALL_ view. The name carries no owner, so that
// statement has no OWNER condition, unlike the one for gis.Cities further down.
TEST_F(SdoLinkTest, PointsUnderAnotherOwnerWithLongitudeLatitudeAndZ)
{
    std::string rel = CreaCapa("CITIES");
    ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_STREQ("CODE", capa.ClauPrimaria);
    EXPECT_STREQ("LOC", capa.CampGeometria);
    EXPECT_EQ(3, capa.NDimensions);
    EXPECT_EQ(1, capa.GType);
    EXPECT_DOUBLE_EQ(-180, capa.AmbitCapa.MinX);
    EXPECT_DOUBLE_EQ(180, capa.AmbitCapa.MaxX);
    EXPECT_DOUBLE_EQ(-90, capa.AmbitCapa.MinY);
    EXPECT_DOUBLE_EQ(90, capa.AmbitCapa.MaxY);
    EXPECT_DOUBLE_EQ(-100, capa.RangZ[0]);
    EXPECT_DOUBLE_EQ(4000, capa.RangZ[1]);
    EXPECT_STREQ("", capa.SRID);
    EXPECT_NE(sql.sentencies.end(),
              std::find(sql.sentencies.begin(), sql.sentencies.end(),
                        "SELECT COLUMN_NAME FROM ALL_SDO_GEOM_METADATA WHERE TABLE_NAME='CITIES'"));
    EXPECT_STREQ(".pnt", DonaExtensioCapaSDO(&capa));
    size_t n = sql.sentencies.size();
    char sr[MIDA_SIST_REF_SDO];
    EXPECT_STREQ("plane", DonaSistRefCapaSDO(&capa, sr));
    EXPECT_EQ(n, sql.sentencies.size()) << "a blank SRID asks nothing";
}

TEST_F(SdoLinkTest, ServerSeparatorsCommaThenPoint)
{
    // The setting ',.' gives the decimal sign first and the group sign second. With it '1.180,25'
    // loses its point and its comma becomes the decimal sign: 1180.25.
    std::string rel = CreaCapa("CITIES", "UPDATE NLS_SESSION_PARAMETERS SET VALUE=',.';"
                                         "UPDATE SDO_DIMINFO SET SDO_LB='-180,5', SDO_UB='1.180,25' "
                                         "WHERE TABLE_NAME='CITIES' AND SDO_DIMNAME='Longitude';");
    ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_STREQ(",", capa.FontODBC->Connexio[0].SeparadorDecimal);
    EXPECT_STREQ(".", capa.FontODBC->Connexio[0].SeparadorMilers);
    EXPECT_DOUBLE_EQ(-180.5, capa.AmbitCapa.MinX);
    EXPECT_DOUBLE_EQ(1180.25, capa.AmbitCapa.MaxX);
}

// A key query without rows is not a failure: ROWID is taken and ClauEsROWID records that it is no
// ordinary column. A key query that cannot run is a failure, as the PrimaryKey case below checks.
TEST_F(SdoLinkTest, TableWithoutPrimaryKeyFallsBackToROWID)
{
    std::string rel = CreaCapa("PARKS");
    ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_STREQ("ROWID", capa.ClauPrimaria);
    EXPECT_EQ(1, capa.ClauEsROWID);
    EXPECT_STREQ("ROWID", capa.AssociatRel);
    EXPECT_STREQ(".pol", DonaExtensioCapaSDO(&capa));
}

TEST_F(SdoLinkTest, AssociatRelOfTheLinkIsKept)
{
    std::string rel = CreaCapa("ROADS", "", "AssociatRel=NAME\n");
    ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa));
    EXPECT_STREQ("NAME", capa.AssociatRel);
    EXPECT_STREQ("ID", capa.ClauPrimaria);
}

// One name needs two kinds of quoting. As an identifier it goes between double quotes with its
// apostrophe as it is; as a string literal it goes between single quotes with the apostrophe
// doubled. Mixing them up would end the literal early or look for another table.
TEST_F(SdoLinkTest, NamesThatNeedDelimitersAreDelimitedAndFound)
{
    std::string rel = CreaCapa("ODD 'NAME[1]");
    ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_STREQ("KEY ID", capa.ClauPrimaria);
    EXPECT_STREQ("THE GEOM", capa.CampGeometria);
    EXPECT_EQ(7, capa.GType);
    EXPECT_STREQ(".pol", DonaExtensioCapaSDO(&capa));
    EXPECT_NE(sql.sentencies.end(),
              std::find(sql.sentencies.begin(), sql.sentencies.end(),
                        "SELECT KK.\"THE GEOM\".Get_Dims() from (\"ODD 'NAME[1]\") KK WHERE rownum<=1"));
    EXPECT_NE(sql.sentencies.end(),
              std::find(sql.sentencies.begin(), sql.sentencies.end(),
                        "SELECT COLUMN_NAME FROM USER_SDO_GEOM_METADATA WHERE TABLE_NAME='ODD ''NAME[1]'"));
}

// A statement in place of a table name is kept in parentheses, ready to stand after a FROM. Taula
// is replaced by the statement's first table, which is the one the key is looked up for.
TEST_F(SdoLinkTest, StatementTakesItsFirstTableAfterTheFromKeyword)
{
    std::string rel = CreaCapa("select FROM_DATE, a.* from ROADS a where a.CLASS = 1");
    ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_STREQ("(select FROM_DATE, a.* from ROADS a where a.CLASS = 1)", capa.SentenciaSQL);
    EXPECT_STREQ("ROADS", capa.Taula);
    EXPECT_STREQ("ID", capa.ClauPrimaria);

    std::string t;
    // Places where the search could go wrong: a tab after the keyword, a comma after the name, a
    // FROM inside a subquery or a quoted text, and a delimited name with a space, which keeps its
    // quotes. A qualified name is returned whole, in the case it was written.
    const struct
    {
        const char *sentencia, *taula;
    } casos[] = {
        {"select a.* from gis.roads a where a.class = 1", "gis.roads"},
        {"SELECT x FROM\tT1, T2", "T1"},
        {"select (select max(y) from inner_t) m from outer_t", "outer_t"},
        {"select 'from quoted' q, from_date from \"My Table\" k", "\"My Table\""},
    };
    for (const auto &c : casos)
    {
        ASSERT_TRUE(CercaTaulaSentenciaSDO(c.sentencia, t)) << c.sentencia;
        EXPECT_EQ(c.taula, t) << c.sentencia;
    }
    // The word xfrom only ends in the keyword, and the real one has nothing after it, so there is
    // no table to return.
    EXPECT_FALSE(CercaTaulaSentenciaSDO("select from_date, xfrom from", t));
}

// Taula keeps the name as written, while NomTaula and Propietari hold its two parts in capitals,
// the form in which Oracle stores names that are not delimited. Otherwise the comparisons with
// TABLE_NAME and OWNER would find nothing.
TEST_F(SdoLinkTest, OwnerAndTableOfAQualifiedName)
{
    CreaCapa("ROADS");
    InicialitzaCapaSDO(&capa);
    capa.Taula = strdup("select a.* from gis.Cities a where a.NAME <> 'x'");
    strcpy(capa.NomDSN, Nom("dades/capa.dsn").c_str());
    ASSERT_EQ(0, ConnectaCapaSDO(&capa, 1, 1)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_STREQ("gis.Cities", capa.Taula);
    EXPECT_STREQ("CITIES", capa.NomTaula);
    EXPECT_STREQ("GIS", capa.Propietari);
    // The metadata queries go to the USER_ view first and then to the ALL_ view with the owner.
    // The dimension and type probes read GIS.CITIES and not the select, so its WHERE has no effect
    // on them.
    const std::vector<std::string> esperats = {
        "SELECT VALUE FROM NLS_SESSION_PARAMETERS WHERE PARAMETER='NLS_NUMERIC_CHARACTERS'",
        "SELECT b.column_name FROM all_constraints a, all_cons_columns b WHERE a.constraint_type='P' AND "
        "a.constraint_name=b.constraint_name AND a.owner=b.owner AND a.table_name='CITIES' AND a.owner='GIS' "
        "ORDER BY b.position",
        "SELECT COLUMN_NAME FROM USER_SDO_GEOM_METADATA WHERE TABLE_NAME='CITIES'",
        "SELECT COLUMN_NAME FROM ALL_SDO_GEOM_METADATA WHERE TABLE_NAME='CITIES' AND OWNER='GIS'",
        "SELECT KK.LOC.Get_Dims() from (GIS.CITIES) KK WHERE rownum<=1",
        "SELECT KK.LOC.Get_GType() from (GIS.CITIES) KK WHERE rownum<=1",
        "SELECT E.SDO_DIMNAME, E.SDO_LB, E.SDO_UB FROM USER_SDO_GEOM_METADATA G, TABLE(G.DIMINFO) E WHERE "
        "G.TABLE_NAME='CITIES'",
        "SELECT E.SDO_DIMNAME, E.SDO_LB, E.SDO_UB FROM ALL_SDO_GEOM_METADATA G, TABLE(G.DIMINFO) E WHERE "
        "G.TABLE_NAME='CITIES' AND G.OWNER='GIS'",
    };
    EXPECT_EQ(esperats, sql.sentencies);
    sql.sentencies.clear();
    ASSERT_EQ(0, LlegeixSRIDSDO(&capa));
    EXPECT_EQ((std::vector<std::string>{
                  "SELECT SRID FROM USER_SDO_GEOM_METADATA WHERE TABLE_NAME='CITIES'",
                  "SELECT SRID FROM ALL_SDO_GEOM_METADATA WHERE TABLE_NAME='CITIES' AND OWNER='GIS'"}),
              sql.sentencies);
}

// One way for a read to fail: mes_sql changes the fixture's database, mes_rel adds lines to the
// link, and missatge is the text expected in the last box.
struct CAS_FALLADA
{
    const char *nom;
    const char *taula;
    const char *mes_sql;
    const char *mes_rel;
    uint16_t missatge;
};

class SdoLinkFailureTest : public SdoLinkTest, public ::testing::WithParamInterface<CAS_FALLADA>
{
};

// After a failed probe the reader itself closes the descriptor: table, data source and link name
// are cleared. Only the last box is compared, since other messages may come before it.
TEST_P(SdoLinkFailureTest, ShowsItsMessageAndClosesTheDescriptor)
{
    const CAS_FALLADA &c = GetParam();
    std::string rel = CreaCapa(c.taula, c.mes_sql, c.mes_rel);
    EXPECT_EQ(1, LlegeixRELCapaSDO(rel.c_str(), 0, &capa));
    ASSERT_FALSE(CaixesSDO().empty());
    EXPECT_EQ(Msg(c.missatge), CaixesSDO().back()) << ::testing::PrintToString(CaixesSDO());
    EXPECT_EQ(nullptr, capa.Taula);
    EXPECT_EQ(nullptr, capa.FontODBC);
    EXPECT_EQ('\0', capa.NomRel[0]);
}

// GEOM_DIMS=1 is a readable number but below two dimensions, and 2002 is a readable type that the
// reader does not accept. The SRID case makes the query itself fail, because a blank SRID is
// accepted. The field nom becomes part of the test's name, so it has to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Probes, SdoLinkFailureTest,
    ::testing::Values(CAS_FALLADA{"PrimaryKey", "ROADS", "DROP TABLE ALL_CONS_COLUMNS;", "",
                                  msg_general::No_clau_primaria_SDO},
                      CAS_FALLADA{"Geometry", "NOLAYER", "", "", msg_general::No_camp_geometria_SDO},
                      CAS_FALLADA{"DimensionsOutOfRange", "ROADS", "UPDATE ROADS SET GEOM_DIMS=1;", "",
                                  msg_general::No_dimensions_SDO},
                      CAS_FALLADA{"NullGType", "ROADS", "UPDATE ROADS SET GEOM_GTYPE=NULL;", "",
                                  msg_general::No_tipus_geometria_SDO},
                      CAS_FALLADA{"GTypeOutsideTheTable", "ROADS", "UPDATE ROADS SET GEOM_GTYPE=2002;", "",
                                  msg_general::No_tipus_geometria_SDO},
                      CAS_FALLADA{"BoundNotANumber", "ROADS",
                                  "UPDATE SDO_DIMINFO SET SDO_UB='abc' WHERE SDO_DIMNAME='Y';", "",
                                  msg_general::No_limits_SDO},
                      CAS_FALLADA{"SRID", "ROADS",
                                  "ALTER TABLE USER_SDO_GEOM_METADATA RENAME COLUMN SRID TO SRID_X;", "",
                                  msg_general::No_SRID_capa_SDO},
                      CAS_FALLADA{"NoFromTable", "roads'; --", "", "", msg_general::No_camp_geometria_SDO}),
    [](const ::testing::TestParamInfo<CAS_FALLADA> &i) { return std::string(i.param.nom); });

// The apostrophe in the name would end a string literal. Doubling it gives ROADS''; --, which no
// longer contains the text searched for, so a statement with the name pasted in unchanged fails
// the test.
TEST_F(SdoLinkTest, AnOutsideTableNameReachesTheServerOnlyQuotedOrDelimited)
{
    std::string rel = CreaCapa("roads'; --");
    EXPECT_EQ(1, LlegeixRELCapaSDO(rel.c_str(), 0, &capa));
    ASSERT_FALSE(sql.sentencies.empty());
    for (const std::string &t : sql.sentencies)
    {
        size_t p = t.find("roads'; --");
        size_t q = t.find("ROADS'; --");
        EXPECT_TRUE(p == std::string::npos && q == std::string::npos) << t;
    }
    EXPECT_NE(std::string::npos, sql.sentencies[2].find("a.table_name='ROADS''; --'"));
}

// The cases get one step further each time: no data source name, a wrong extension, no table, a
// statement with a semicolon, and a data source that does not open. The capitals in capa.DSN show
// that the extension is compared without regard to case.
TEST_F(SdoLinkTest, LinkErrors)
{
    fs::create_directories(dir / "dades");
    const struct
    {
        const char *rel;
        std::string caixa;
    } casos[] = {
        {"[TAULA_PRINCIPAL]\nTaula=ROADS\n",
         FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "", "NomFitxer",
                         "TAULA_PRINCIPAL", Nom("dades/l.rel"))},
        {"[TAULA_PRINCIPAL]\nNomFitxer=base.mdb\nTaula=ROADS\n",
         Msg(msg_general::Extensio_incorrecta_no_obrir) + " -> mdb (" + Nom("dades/base.mdb") + ")"},
        {"[TAULA_PRINCIPAL]\nNomFitxer=capa.DSN\n",
         FormataMissatge(msg_general::No_trobo_clau_s_seccio_s_fitxer_s, "Taula", "TAULA_PRINCIPAL",
                         Nom("dades/l.rel"))},
        {"[TAULA_PRINCIPAL]\nNomFitxer=capa.dsn\nTaula=select * from t; drop table t\n",
         FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s,
                         "select * from t; drop table t", "Taula", "TAULA_PRINCIPAL", Nom("dades/l.rel"))},
        {"[TAULA_PRINCIPAL]\nNomFitxer=absent.dsn\nTaula=ROADS\n",
         FormataMissatge(msg_general::No_obrir_font_dades_s, Nom("dades/absent.dsn"))},
    };
    CreaCapa("ROADS");
    // NoCreat=1 keeps the SQLite driver from creating the missing database, which would let the
    // connection succeed. The password is there so that the loop can check that no box shows it.
    Escriu(dir / "dades" / "absent.dsn",
           "[ODBC]\nDriver={SQLite3}\nDatabase=absent.db\nNoCreat=1\nUID=kx\nPWD=s3cr3t\n");
    for (const auto &c : casos)
    {
        // Each case rewrites the same l.rel, so the boxes of the case before and the cached
        // contents of the file have to go first; otherwise the reader could see the old keys.
        KxGravadoraBuida();
        ReiniciaCacheINI();
        sql.sentencies.clear();
        EscriuTextWindows(dir / "dades" / "l.rel", c.rel);
        EXPECT_EQ(1, LlegeixRELCapaSDO(Nom("dades/l.rel").c_str(), 0, &capa)) << c.rel;
        ASSERT_FALSE(CaixesSDO().empty()) << c.rel;
        EXPECT_EQ(c.caixa, CaixesSDO().back()) << c.rel;
        EXPECT_TRUE(sql.originals.empty()) << c.rel;
        for (const std::string &t : Caixes())
            EXPECT_EQ(std::string::npos, t.find("s3cr3t")) << t;
        EXPECT_EQ(nullptr, capa.Taula);
    }
}

// Unlike the failures above, this one leaves the descriptor filled: the statement is already in
// parentheses and Taula still holds the raw text. TearDown closes it.
TEST_F(SdoLinkTest, StatementWithoutFromIsAnInternalErrorLeftOpen)
{
    std::string rel = CreaCapa("select 1 x");
    EXPECT_EQ(1, LlegeixRELCapaSDO(rel.c_str(), 0, &capa));
    ASSERT_EQ(1u, CaixesSDO().size());
    EXPECT_EQ(FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, 360, "SDOTop"),
              CaixesSDO()[0]);
    EXPECT_STREQ("(select 1 x)", capa.SentenciaSQL);
    EXPECT_STREQ("select 1 x", capa.Taula);
}

TEST_F(SdoLinkTest, GeometryTypeFromTheElementsOrThePoints)
{
    // One layer per element type of the first element: a view of the roads with elements of its own.
    std::string mes;
    // Each view gets a companion table named after the view and its geometry column, with the
    // three numbers of one element for road 1: offset, type and interpretation. For 1005 that is
    // E1005_GEOM_ELEMINFO with 1, 1005, 1.
    const int tipus[] = {2, 1005, 4, 0, 9};
    for (int t : tipus)
    {
        const std::string v = "E" + std::to_string(t);
        mes += "CREATE VIEW " + v + " AS SELECT * FROM ROADS; CREATE TABLE " + v +
               "_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER); INSERT INTO " + v +
               "_GEOM_ELEMINFO VALUES(1, 1, 1), (1, 2, " + std::to_string(t) + "), (1, 3, 1);";
    }
    // A view of the cities with neither element rows nor an x for the point, so that nothing tells
    // the type.
    mes += "CREATE VIEW NOPOINTS AS SELECT CODE, NAME, LOC_DIMS, LOC_GTYPE, NULL AS LOC_PX, LOC_PY, LOC_PZ "
           "FROM CITIES;"
           "CREATE TABLE NOPOINTS_LOC_ELEMINFO(CODE TEXT, SEQ INTEGER, COLUMN_VALUE INTEGER);";
    CreaCapa("ROADS", mes);
    // Element types 2, 1005 and 4 give 2, 7 and 6. Types 0 and 9 both leave GType at 0, but only 0
    // is reported as a failure.
    const struct
    {
        const char *taula, *clau, *geom;
        int32_t gtype;
        int resultat;
    } casos[] = {
        {"E2", "ID", "GEOM", 2, 0},
        {"E1005", "ID", "GEOM", 7, 0},
        {"E4", "ID", "GEOM", 6, 0},
        {"E0", "ID", "GEOM", 0, 1},
        {"E9", "ID", "GEOM", 0, 0},
        // No element information: the points.
        {"CITIES", "CODE", "LOC", 1, 0},
        {"NOPOINTS", "CODE", "LOC", 0, 1},
    };
    for (const auto &c : casos)
    {
        // The key, geometry column and dimensions are set by hand and the data source is opened
        // directly, so the probes of a normal read have no say in the result.
        InicialitzaCapaSDO(&capa);
        capa.Taula = strdup(c.taula);
        strcpy(capa.ClauPrimaria, c.clau);
        strcpy(capa.CampGeometria, c.geom);
        capa.NDimensions = 2;
        ASSERT_EQ(0, ObreFontDadesODBC(&capa.FontODBC, Nom("dades/capa.dsn").c_str(), nullptr, nullptr,
                                       nullptr, 0, nullptr));
        EXPECT_EQ(c.resultat, DedueixGTypeSDO(&capa)) << c.taula;
        EXPECT_EQ(c.gtype, capa.GType) << c.taula;
        TancaCapaSDO(&capa);
    }
    // NOPOINTS has to stay the last case: the final two statements are its own, first the elements
    // and then the points.
    EXPECT_EQ("SELECT KK.CODE, X.* FROM NOPOINTS KK, TABLE(KK.LOC.SDO_ELEM_INFO) X",
              sql.sentencies[sql.sentencies.size() - 2]);
    EXPECT_EQ(
        "SELECT KK.LOC.sdo_point.X, KK.LOC.sdo_point.Y FROM NOPOINTS KK WHERE KK.LOC.sdo_point IS NOT NULL",
        sql.sentencies.back());
}
} // namespace
} // namespace kxsdo

namespace kxsdo
{
namespace
{
TEST_F(SdoLinkTest, ReferenceSystemFromTheSRID)
{
    // The shipped tables with one alias of the server's own added.
    fs::create_directories(dir / "taules");
    // Copied because a record is appended below and the shipped tables must not change. Calling
    // rfind with position 0 tests for the prefix m_.
    for (const fs::directory_entry &e : fs::directory_iterator(KX_DATA_DIR))
        if (e.path().filename().string().rfind("m_", 0) == 0)
            fs::copy_file(e.path(), dir / "taules" / e.path().filename());
    Python("import dbf\nt = dbf.Table(" +
           kxsuport::LiteralPython((dir / "taules" / "m_idofic.dbf").string()) +
           ")\nt.open(dbf.READ_WRITE)\nt.append(('ORA:8307', 'lat/long-ETRS89'))\nt.close()\n");
    UsaTaulesSistRef(dir / "taules");
    std::string rel = CreaCapa("ROADS");
    // 8307 needs the added ORA: alias: without it the first test gets plane. 4326 resolves without
    // an added record. An unknown or blank SRID gives plane and shows no box.
    const struct
    {
        const char *srid, *esperat;
    } casos[] = {{"8307", "lat/long-ETRS89"}, {"4326", "lat/long-WGS84"}, {"999999", "plane"}, {"", "plane"}};
    for (const auto &c : casos)
    {
        ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa));
        // The SRID read from the server is released before another value takes its place, because
        // the descriptor owns that memory.
        free(capa.SRID);
        capa.SRID = strdup(c.srid);
        char sr[MIDA_SIST_REF_SDO];
        EXPECT_STREQ(c.esperat, DonaSistRefCapaSDO(&capa, sr)) << c.srid;
        TancaCapaSDO(&capa);
    }
    EXPECT_TRUE(CaixesSDO().empty()) << ::testing::PrintToString(CaixesSDO());
}
} // namespace
} // namespace kxsdo

namespace kxsdo
{
namespace
{
// The translated texts run through the driver manager by isql on the same ".dsn", without the
// library: a broken fixture shows here rather than as a broken reader.
TEST_F(SdoLinkTest, TheTranslatedTextsRunInIsql)
{
    std::string rel = CreaCapa("ROADS");
    ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa));
    std::string text;
    for (const std::string &t : sql.traduits)
        text += t + "\n";
    Escriu(dir / "dades" / "textos.sql", text);
    int codi = -1;
    // The option -b runs the input as a batch, one statement per line, and -k takes a whole
    // connection string, here naming the ".dsn" by FILEDSN. The cd is needed for the relative name
    // textos.sql.
    std::string sortida = Executa({"/bin/sh", "-c",
                                   "cd '" + (dir / "dades").string() + "' && isql -v -b -k 'FILEDSN=" +
                                       (dir / "dades" / "capa.dsn").string() + "' < textos.sql"},
                                  &codi);
    // The exit code may not show a statement that failed, so the output is searched for errors
    // too. Finding 8307 shows that the SRID query returned its row.
    EXPECT_EQ(0, codi) << sortida;
    EXPECT_EQ(std::string::npos, sortida.find("[ISQL]ERROR")) << sortida;
    EXPECT_EQ(std::string::npos, sortida.find("no such")) << sortida;
    EXPECT_NE(std::string::npos, sortida.find("8307")) << sortida;
}
} // namespace
} // namespace kxsdo
