// The SQL texts of the query builders, byte for byte, in one table of cases: owner or none, two
// or three dimensions, a table or a statement as source, each form of the WHERE text, a window
// with an SRID and with none, keys holding a quote, names that need delimiters.
#include "sdo/sdo_queries.h"

#include "dbf/dbf_descriptors.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "helpers/message_fixture.h"
#include "messages/general.h"
#include "win32/ui_backend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Builds small layers in memory, passes them to the SQL builders and compares the resulting text
// or message, with no database involved. Capa fills a CAPA_SDO and closes it when it goes out of
// scope; Taula makes the field description, which each test releases with AlliberaBDXP. The
// builders return 0 and replace the output string, or return 1 when they refuse. Cases sit in
// tables of inputs and expected text, so a new case is usually one more row.
struct Capa
{
    CAPA_SDO c;
    Capa(const char *taula, const char *sentencia, const char *propietari, const char *nom_taula,
         uint16_t dims, const char *geom = "GEOM", const char *clau = "ID", const char *srid = "8307")
    {
        // Initialised first, so that the fields not set below hold defined values when
        // TancaCapaSDO runs. The texts are heap copies, not the literals passed in, because the
        // structure owns them.
        InicialitzaCapaSDO(&c);
        c.Taula = strdup(taula);
        c.SentenciaSQL = sentencia ? strdup(sentencia) : nullptr;
        c.Propietari = propietari ? strdup(propietari) : nullptr;
        c.NomTaula = nom_taula ? strdup(nom_taula) : nullptr;
        c.NDimensions = dims;
        // strcpy checks no length, so the names given to this constructor must fit the fixed
        // arrays of CAPA_SDO.
        strcpy(c.CampGeometria, geom);
        strcpy(c.ClauPrimaria, clau);
        strcpy(c.AssociatRel, clau);
        c.SRID = srid ? strdup(srid) : nullptr;
    }
    // Tests hand out the address of c and do not copy a Capa, as two copies would close the same
    // pointers.
    ~Capa() { TancaCapaSDO(&c); }
};

// A description with these fields and the entity identifier on the first.
BASE_DADES_XP *Taula(std::initializer_list<const char *> noms)
{
    BASE_DADES_XP *bd = CreaBDXPBuida(static_cast<uint32_t>(noms.size()));
    uint32_t i = 0;
    for (const char *n : noms)
        AssignaCampBDXP(&bd->Camp[i++], n, "", 'C', 10, 0, 1);
    // IdEntitat is the index of a field, here the first; a value equal to ncamps means that there
    // is none.
    bd->IdEntitat = 0;
    return bd;
}

TEST(SdoQueries, SelectBuilders)
{
    Capa pla("roads", nullptr, nullptr, nullptr, 2);
    Capa z("gis.Cities", nullptr, "GIS", "CITIES", 3, "LOC", "CODE");
    // Has both a statement and a table: most builders put the statement after FROM, while the
    // plain-field builder reads gis.roads.
    Capa sent("gis.roads", "(select a.* from gis.roads a where a.class = 1)", "GIS", "ROADS", 2);
    // Both names need delimiters, and the quote inside the key is doubled: key"id is written
    // "key""id".
    Capa rara("My Table", nullptr, nullptr, nullptr, 3, "the geom", "key\"id");
    BASE_DADES_XP *camps = Taula({"NAME", "FROM DATE"});
    const char *w = " WHERE (KK.ID='1')";
    std::string t;
    const struct
    {
        int (*fes)(const CAPA_SDO *, const char *, const BASE_DADES_XP *, std::string &);
        const CAPA_SDO *capa;
        // Null or blanks add no condition. For points, a given text is bracketed before the
        // sdo_point test is added: without brackets, AND would bind tighter than OR, and in ID='1'
        // OR ID='2' only the second key would be tested for a point.
        const char *where;
        const BASE_DADES_XP *bd;
        // Doubled spaces are part of the expected text, as in "SELECT  T.X", so a builder that
        // tidies its blanks fails here.
        const char *esperat;
    } casos[] = {
        // Points.
        {ConstrueixSQLPuntsSDO, &pla.c, nullptr, nullptr,
         "SELECT KK.GEOM.sdo_point.X, KK.GEOM.sdo_point.Y FROM roads KK WHERE KK.GEOM.sdo_point IS NOT NULL"},
        {ConstrueixSQLPuntsSDO, &z.c, nullptr, camps,
         "SELECT KK.NAME, KK.\"FROM DATE\", KK.LOC.sdo_point.X, KK.LOC.sdo_point.Y, KK.LOC.sdo_point.Z FROM "
         "gis.Cities KK WHERE KK.LOC.sdo_point IS NOT NULL"},
        {ConstrueixSQLPuntsSDO, &pla.c, " WHERE (KK.ID='1' OR KK.ID='2')", nullptr,
         "SELECT KK.GEOM.sdo_point.X, KK.GEOM.sdo_point.Y FROM roads KK  WHERE ((KK.ID='1' OR KK.ID='2')) "
         "AND "
         "KK.GEOM.sdo_point IS NOT NULL"},
        {ConstrueixSQLPuntsSDO, &sent.c, "   ", nullptr,
         "SELECT KK.GEOM.sdo_point.X, KK.GEOM.sdo_point.Y FROM (select a.* from gis.roads a where a.class = "
         "1) KK "
         "WHERE KK.GEOM.sdo_point IS NOT NULL"},
        // Plain fields: always the table.
        {ConstrueixSQLCampsSDO, &sent.c, w, camps,
         "SELECT KK.NAME, KK.\"FROM DATE\" FROM gis.roads KK  WHERE (KK.ID='1')"},
        {ConstrueixSQLCampsSDO, &rara.c, nullptr, camps,
         "SELECT KK.NAME, KK.\"FROM DATE\" FROM \"My Table\" KK"},
        // Vertices with the fields.
        {ConstrueixSQLVertexsCampsSDO, &z.c, w, camps,
         "SELECT KK.NAME, KK.\"FROM DATE\",  T.X, T.Y, T.Z FROM gis.Cities KK, "
         "TABLE(SDO_UTIL.GETVERTICES(KK.LOC)) T  WHERE (KK.ID='1')"},
        {ConstrueixSQLVertexsCampsSDO, &pla.c, nullptr, nullptr,
         "SELECT  T.X, T.Y FROM roads KK, TABLE(SDO_UTIL.GETVERTICES(KK.GEOM)) T"},
    };
    for (const auto &c : casos)
    {
        // A refusal ends the test, whereas a differing text below is reported and the next case
        // still runs.
        ASSERT_EQ(0, c.fes(c.capa, c.where, c.bd, t)) << c.esperat;
        EXPECT_EQ(c.esperat, t);
    }
    const struct
    {
        // These builders take no field description; the column they select comes from the layer's
        // key.
        int (*fes)(const CAPA_SDO *, const char *, std::string &);
        const CAPA_SDO *capa;
        const char *where;
        const char *esperat;
    } casos2[] = {
        {ConstrueixSQLElemInfoSDO, &pla.c, nullptr,
         "SELECT KK.ID, X.* FROM roads KK, TABLE(KK.GEOM.SDO_ELEM_INFO) X"},
        {ConstrueixSQLElemInfoSDO, &sent.c, w,
         "SELECT KK.ID, X.* FROM (select a.* from gis.roads a where a.class = 1) KK, "
         "TABLE(KK.GEOM.SDO_ELEM_INFO) X "
         " WHERE (KK.ID='1')"},
        {ConstrueixSQLClausSDO, &pla.c, nullptr, "SELECT KK.ID FROM roads KK ORDER BY ID"},
        {ConstrueixSQLClausSDO, &sent.c, w,
         "SELECT KK.ID FROM (select a.* from gis.roads a where a.class = 1) KK  WHERE (KK.ID='1') ORDER BY "
         "ID"},
        {ConstrueixSQLClausSDO, &rara.c, nullptr,
         "SELECT KK.\"key\"\"id\" FROM \"My Table\" KK ORDER BY \"key\"\"id\""},
        {ConstrueixSQLVertexsClauSDO, &pla.c, nullptr,
         "SELECT  KK.ID, T.X, T.Y FROM roads KK, TABLE(SDO_UTIL.GETVERTICES(KK.GEOM)) T"},
        {ConstrueixSQLVertexsClauSDO, &z.c, w,
         "SELECT  KK.CODE, T.X, T.Y, T.Z FROM gis.Cities KK, TABLE(SDO_UTIL.GETVERTICES(KK.LOC)) T  WHERE "
         "(KK.ID='1')"},
        {ConstrueixSQLVertexsClauSDO, &rara.c, nullptr,
         "SELECT  KK.\"key\"\"id\", T.X, T.Y, T.Z FROM \"My Table\" KK, TABLE(SDO_UTIL.GETVERTICES(KK.\"the "
         "geom\")) T"},
    };
    for (const auto &c : casos2)
    {
        ASSERT_EQ(0, c.fes(c.capa, c.where, t)) << c.esperat;
        EXPECT_EQ(c.esperat, t);
    }
    // A description without fields is outside the plain-field builder's contract.
    BASE_DADES_XP *buida = CreaBDXPBuida(0);
    EXPECT_EQ(1, ConstrueixSQLCampsSDO(&pla.c, nullptr, buida, t));
    // A null description is refused like an empty one, though the point and vertex builders above
    // accept it and select only coordinates.
    EXPECT_EQ(1, ConstrueixSQLCampsSDO(&pla.c, nullptr, nullptr, t));
    AlliberaBDXP(buida);
    AlliberaBDXP(camps);
}

TEST(SdoQueries, WhereTexts)
{
    Capa capa("roads", nullptr, nullptr, nullptr, 2);
    // A blank SRID is written as NULL in the window geometry.
    Capa sense_srid("roads", nullptr, nullptr, nullptr, 2, "GEOM", "ID", " ");
    // An SRID that is not a plain number also becomes NULL, so none of its text reaches the
    // statement.
    Capa srid_rar("roads", nullptr, nullptr, nullptr, 2, "GEOM", "ID", "8307) OR (1=1");
    Capa rara("roads", nullptr, nullptr, nullptr, 2, "the geom", "key id");
    BASE_DADES_XP *bd = Taula({"ID"});
    const char *const valors[] = {"1", "2", "O'Brien"};
    LLISTA_CLAUS_SDO claus{3, valors};
    // Shares the array above but counts one key, so only '1' may appear in the text.
    LLISTA_CLAUS_SDO una{1, valors};
    // Zeroed, it holds no attribute condition, so the text comes from the window, the keys and
    // condicio alone.
    CONDICIONS_SELECCIO seleccio{};
    // Bounds go MinX, MaxX, MinY, MaxY, but the geometry wants two corners: {0, 100, 0, 50} is
    // written 0,0,100,50, each with six decimals.
    ENVOLUPANT f{0, 100, 0, 50};
    // Differs from f only in its first bound, yet counts as no window: the expected text is empty.
    ENVOLUPANT buit{2.9e+301, 100, 0, 50};
    const std::string kw = "MDSYS.SDO_GEOMETRY(2003, 8307, NULL,MDSYS.SDO_ELEM_INFO_ARRAY(1,1003,3),"
                           "MDSYS.SDO_ORDINATE_ARRAY(0.000000,0.000000,100.000000,50.000000))";
    const std::string filtre = "SDO_FILTER(KK.GEOM, " + kw + ", 'querytype = WINDOW') = 'TRUE'";
    // The quote in O'Brien is doubled to stay inside its SQL literal.
    const std::string c3 = "KK.ID='1' OR KK.ID='2' OR KK.ID='O''Brien'";
    const struct
    {
        CAPA_SDO *capa;
        const ENVOLUPANT *finestra;
        // Keys widen the window: they are joined to it by OR, so a listed row is selected even
        // when it lies outside.
        const LLISTA_CLAUS_SDO *claus;
        // The condition narrows keys and window together, so their OR is bracketed before AND. The
        // condition gets brackets too, since CLASS=1 OR CLASS=2 would otherwise let class 2
        // through on its own; standing alone it needs none.
        const char *condicio;
        std::string esperat;
    } casos[] = {
        {&capa.c, nullptr, nullptr, nullptr, ""},
        {&capa.c, &buit, nullptr, nullptr, ""},
        {&capa.c, nullptr, &claus, nullptr, " WHERE (" + c3 + ")"},
        {&capa.c, nullptr, &claus, "KK.CLASS=1", " WHERE ((" + c3 + ") AND (KK.CLASS=1))"},
        {&capa.c, &f, &claus, nullptr, " WHERE (" + c3 + ") OR " + filtre},
        {&capa.c, &f, &claus, "KK.CLASS=1 OR KK.CLASS=2",
         " WHERE ((" + c3 + ") OR " + filtre + ") AND (KK.CLASS=1 OR KK.CLASS=2)"},
        {&capa.c, &f, nullptr, nullptr, " WHERE " + filtre},
        {&capa.c, &f, nullptr, "KK.CLASS=1 OR KK.CLASS=2",
         " WHERE " + filtre + " AND (KK.CLASS=1 OR KK.CLASS=2)"},
        {&capa.c, nullptr, nullptr, "KK.CLASS=1", " WHERE KK.CLASS=1"},
        {&sense_srid.c, &f, nullptr, nullptr,
         " WHERE SDO_FILTER(KK.GEOM, MDSYS.SDO_GEOMETRY(2003, NULL, NULL,MDSYS.SDO_ELEM_INFO_ARRAY(1,1003,3),"
         "MDSYS.SDO_ORDINATE_ARRAY(0.000000,0.000000,100.000000,50.000000)), 'querytype = WINDOW') = 'TRUE'"},
        {&srid_rar.c, &f, nullptr, nullptr,
         " WHERE SDO_FILTER(KK.GEOM, MDSYS.SDO_GEOMETRY(2003, NULL, NULL,MDSYS.SDO_ELEM_INFO_ARRAY(1,1003,3),"
         "MDSYS.SDO_ORDINATE_ARRAY(0.000000,0.000000,100.000000,50.000000)), 'querytype = WINDOW') = 'TRUE'"},
        {&rara.c, &f, &una, nullptr,
         " WHERE (KK.\"key id\"='1') OR SDO_FILTER(KK.\"the geom\", " + kw +
             ", 'querytype = WINDOW') = 'TRUE'"},
    };
    std::string t;
    for (const auto &c : casos)
    {
        ASSERT_EQ(0, ConstrueixWhereSDO(c.capa, c.finestra, &seleccio, nullptr, bd, c.claus, c.condicio, t))
            << c.esperat;
        EXPECT_EQ(c.esperat, t);
    }
    // Keys need a table with an entity identifier.
    bd->IdEntitat = bd->ncamps;
    EXPECT_EQ(1, ConstrueixWhereSDO(&capa.c, nullptr, &seleccio, nullptr, bd, &claus, nullptr, t));
    // No keys are given this time: the null description is enough for a refusal.
    EXPECT_EQ(1, ConstrueixWhereSDO(&capa.c, nullptr, &seleccio, nullptr, nullptr, nullptr, nullptr, t));
    AlliberaBDXP(bd);
}
// A window whose numbers take hundreds of digits is written whole; one that is not finite is
// refused.
TEST(SdoQueries, WindowTextIsWholeOrRefused)
{
    Capa capa("roads", nullptr, nullptr, nullptr, 2);
    CONDICIONS_SELECCIO seleccio{};
    BASE_DADES_XP *bd = Taula({"ID"});
    ENVOLUPANT gran{-1e200, 1e200, -1e200, 1e200};
    std::string t;
    ASSERT_EQ(0, ConstrueixWhereSDO(&capa.c, &gran, &seleccio, nullptr, bd, nullptr, nullptr, t));
    // 1e200 printed with %f takes 201 digits, a point and six decimals, 208 characters in all, so
    // 400 leave room.
    std::vector<char> n(400);
    snprintf(n.data(), n.size(), "%f", 1e200);
    const std::string u = n.data();
    EXPECT_EQ(
        " WHERE SDO_FILTER(KK.GEOM, MDSYS.SDO_GEOMETRY(2003, 8307, NULL,MDSYS.SDO_ELEM_INFO_ARRAY(1,1003,3),"
        "MDSYS.SDO_ORDINATE_ARRAY(-" +
            u + ",-" + u + "," + u + "," + u + ")), 'querytype = WINDOW') = 'TRUE'",
        t);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    for (const ENVOLUPANT &f :
         {ENVOLUPANT{nan, 1, 0, 1}, ENVOLUPANT{0, inf, 0, 1}, ENVOLUPANT{0, 1, -inf, 1}})
    {
        // Filled beforehand to show that a refusal empties the string and leaves no earlier or
        // partial text.
        t = "x";
        EXPECT_EQ(1, ConstrueixWhereSDO(&capa.c, &f, &seleccio, nullptr, bd, nullptr, nullptr, t));
        EXPECT_EQ("", t);
    }
    AlliberaBDXP(bd);
}

TEST(SdoQueries, AttributeConditionsWithTheServersDelimiters)
{
    Capa capa("roads", nullptr, nullptr, nullptr, 2);
    BASE_DADES_XP *bd = Taula({"ID", "ROAD CLASS"});
    CONDICIONS_SELECCIO seleccio{};
    seleccio.Condicio[0].Taula = TAULA_CONDICIO_PROPIA;
    // Counted from 0, so 1 is "ROAD CLASS", whose blank forces delimiters.
    seleccio.Condicio[0].Camp = 1;
    // A heap copy that the test owns and frees itself at the end.
    seleccio.Condicio[0].Valor = strdup("A'1");
    seleccio.Condicio[0].Operador = EQ;
    const char *const valors[] = {"7"};
    LLISTA_CLAUS_SDO claus{1, valors};
    std::string t;
    // The attribute condition comes first and the key follows with OR, both within one pair of
    // brackets.
    ASSERT_EQ(0, ConstrueixWhereSDO(&capa.c, nullptr, &seleccio, nullptr, bd, &claus, nullptr, t));
    // Names between the server's quotes, never '[' and ']'.
    EXPECT_EQ(std::string::npos, t.find('['));
    EXPECT_NE(std::string::npos, t.find("KK.\"ROAD CLASS\"")) << t;
    EXPECT_NE(std::string::npos, t.find("'A''1'")) << t;
    // Position 0 means that the text begins with the clause, not merely that it contains it.
    EXPECT_EQ(0u, t.find(" WHERE (")) << t;
    EXPECT_NE(std::string::npos, t.find(" OR KK.ID='7')")) << t;
    free(seleccio.Condicio[0].Valor);
    AlliberaBDXP(bd);
}
} // namespace

namespace
{
// Gives the tests the recorder of message boxes, whose contents Caixes returns.
class SdoQueriesMissatges : public kxsuport::ProvaAmbMissatges
{
  protected:
    SdoQueriesMissatges() : ProvaAmbMissatges({"kx_sdoq_"}) {}
};

// A window bound that is not a finite number is refused with a message that says so and shows it,
// whichever bound it is.
TEST_F(SdoQueriesMissatges, WindowBoundThatIsNotANumberIsToldAsSuch)
{
    Capa capa("roads", nullptr, nullptr, nullptr, 2);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct
    {
        // Each case spoils a different one of the four bounds, so a check that skips one of them
        // is noticed.
        ENVOLUPANT finestra;
        const char *valor;
    } casos[] = {
        {{nan, 1, 0, 1}, "nan"}, {{0, inf, 0, 1}, "inf"}, {{0, 1, -inf, 1}, "-inf"}, {{0, 1, 0, nan}, "nan"}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.valor);
        // Emptied in each round, because the comparison below expects exactly one box.
        KxBuidaCaixesGravadora();
        std::string t = "x";
        // The null description could by itself give 1, as in WhereTexts, so the return value does
        // not prove that the bound was the cause; the message compared below does.
        EXPECT_EQ(1,
                  ConstrueixWhereSDO(&capa.c, &c.finestra, nullptr, nullptr, nullptr, nullptr, nullptr, t));
        EXPECT_EQ("", t);
        const std::vector<std::string> esperat = {
            FormataMissatge(msg_general::Limit_finestra_s_no_finit, c.valor)};
        EXPECT_EQ(esperat, Caixes());
    }
}
} // namespace
