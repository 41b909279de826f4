// The arc and polygon import through the driver manager, the SQLite ODBC driver and the
// translator: line strings into arcs with their nodes and rows, polygons (a hole, a rectangle, a
// circle, a compound ring, two outer rings) with the universal polygon first; the vertex stream
// out of step served by the key query; files read by the independent struct reader, tables by
// dbfread.
#include "helpers/sdo_fixture.h"

#include "general/strings.h"
#include "refsys/refsys_units.h"
#include "helpers/configparser.h"
#include "odbc/sql_names.h"
#include "sdo/sdo_arc_import.h"
#include "sdo/sdo_batch_sizes.h"
#include "conversions/sdo_conversion.h"
#include "sdo/sdo_layer_link.h"


#include <chrono>
#include <map>
#include <cmath>
#include <regex>
#include <sstream>

namespace kxsdo
{
namespace
{
// The PLOTS layer's dictionary rows and its table, without rows: the polygon fixtures below add them.
const std::string DICCIONARI_PLOTS = R"(
INSERT INTO ALL_CONSTRAINTS VALUES('KX', 'PK_PL', 'P', 'PLOTS');
INSERT INTO ALL_CONS_COLUMNS VALUES('KX', 'PK_PL', 'PLOTS', 'ID', 1);
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'PLOTS', 'ID', 'NUMBER', '0', '22');
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'PLOTS', 'NAME', 'VARCHAR2', '', '10');
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'PLOTS', 'GEOM', 'SDO_GEOMETRY', '', '1');
INSERT INTO USER_SDO_GEOM_METADATA VALUES('KX', 'PLOTS', 'GEOM', '');
INSERT INTO ALL_SDO_GEOM_METADATA VALUES('KX', 'PLOTS', 'GEOM', '');
INSERT INTO SDO_DIMINFO VALUES('KX', 'PLOTS', 'X', '-10', '100');
INSERT INTO SDO_DIMINFO VALUES('KX', 'PLOTS', 'Y', '-10', '100');
CREATE TABLE PLOTS(ID INTEGER PRIMARY KEY, NAME TEXT, GEOM_DIMS INTEGER, GEOM_GTYPE INTEGER, GEOM_PX REAL,
  GEOM_PY REAL, GEOM_PZ REAL, GEOM_MINX REAL, GEOM_MINY REAL, GEOM_MAXX REAL, GEOM_MAXY REAL);
)";

// Polygons of two dimensions with an integer key.
const std::string POLIGONS = DICCIONARI_PLOTS + R"(
INSERT INTO PLOTS VALUES(1, 'hole', 2, 3, NULL, NULL, NULL, 0, 0, 10, 10), (2, 'rect', 2, 3, NULL, NULL, NULL, 0, 0, 10, 5),
  (3, 'circle', 2, 3, NULL, NULL, NULL, 19, -1, 21, 1), (4, 'compound', 2, 3, NULL, NULL, NULL, 0, 0, 2, 3),
  (5, 'multi', 2, 7, NULL, NULL, NULL, 0, 0, 6, 6);
CREATE TABLE PLOTS_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER);
INSERT INTO PLOTS_GEOM_ELEMINFO VALUES(1, 1, 1), (1, 2, 1003), (1, 3, 1), (1, 4, 11), (1, 5, 2003), (1, 6, 1),
  (2, 1, 1), (2, 2, 1003), (2, 3, 3), (3, 1, 1), (3, 2, 1003), (3, 3, 4),
  (4, 1, 1), (4, 2, 1005), (4, 3, 3), (4, 4, 1), (4, 5, 2), (4, 6, 1), (4, 7, 5), (4, 8, 2), (4, 9, 2),
  (4, 10, 9), (4, 11, 2), (4, 12, 1),
  (5, 1, 1), (5, 2, 1003), (5, 3, 1), (5, 4, 9), (5, 5, 1003), (5, 6, 1);
CREATE TABLE PLOTS_GEOM_VERTICES(ID INTEGER, VID INTEGER, X REAL, Y REAL, Z REAL);
INSERT INTO PLOTS_GEOM_VERTICES VALUES
  (1, 1, 0, 0, NULL), (1, 2, 10, 0, NULL), (1, 3, 10, 10, NULL), (1, 4, 0, 10, NULL), (1, 5, 0, 0, NULL),
  (1, 6, 2, 2, NULL), (1, 7, 2, 4, NULL), (1, 8, 4, 4, NULL), (1, 9, 4, 2, NULL), (1, 10, 2, 2, NULL),
  (2, 1, 0, 0, NULL), (2, 2, 10, 5, NULL),
  (3, 1, 21, 0, NULL), (3, 2, 20, 1, NULL), (3, 3, 19, 0, NULL),
  (4, 1, 0, 0, NULL), (4, 2, 2, 0, NULL), (4, 3, 2, 2, NULL), (4, 4, 1, 3, NULL), (4, 5, 0, 2, NULL), (4, 6, 0, 0, NULL),
  (5, 1, 0, 0, NULL), (5, 2, 1, 0, NULL), (5, 3, 1, 1, NULL), (5, 4, 0, 0, NULL),
  (5, 5, 5, 5, NULL), (5, 6, 6, 5, NULL), (5, 7, 6, 6, NULL), (5, 8, 5, 5, NULL);
)";

// A rectangle of corners +-1e308, whose perimeter and area overflow, and a small square.
const std::string POLIGONS_GRANS = DICCIONARI_PLOTS + R"(
INSERT INTO PLOTS VALUES(1, 'huge', 2, 3, NULL, NULL, NULL, -1e308, -1e308, 1e308, 1e308),
  (2, 'small', 2, 3, NULL, NULL, NULL, 0, 0, 2, 2);
CREATE TABLE PLOTS_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER);
INSERT INTO PLOTS_GEOM_ELEMINFO VALUES(1, 1, 1), (1, 2, 1003), (1, 3, 1), (2, 1, 1), (2, 2, 1003), (2, 3, 1);
CREATE TABLE PLOTS_GEOM_VERTICES(ID INTEGER, VID INTEGER, X REAL, Y REAL, Z REAL);
INSERT INTO PLOTS_GEOM_VERTICES VALUES
  (1, 1, -1e308, -1e308, NULL), (1, 2, 1e308, -1e308, NULL), (1, 3, 1e308, 1e308, NULL), (1, 4, -1e308, 1e308, NULL),
  (1, 5, -1e308, -1e308, NULL),
  (2, 1, 0, 0, NULL), (2, 2, 2, 0, NULL), (2, 3, 2, 2, NULL), (2, 4, 0, 2, NULL), (2, 5, 0, 0, NULL);
)";

// Lines with text keys, one holding a quote, stored out of key order: the attribute query, which
// has no order of its own, comes in the order of storage while the elements come in key order.
const char LINIES_TEXT[] = R"(
INSERT INTO ALL_CONSTRAINTS VALUES('KX', 'PK_PA', 'P', 'PATHS');
INSERT INTO ALL_CONS_COLUMNS VALUES('KX', 'PK_PA', 'PATHS', 'CODE', 1);
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'PATHS', 'CODE', 'VARCHAR2', '', '8');
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'PATHS', 'NAME', 'VARCHAR2', '', '10');
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'PATHS', 'GEOM', 'SDO_GEOMETRY', '', '1');
INSERT INTO USER_SDO_GEOM_METADATA VALUES('KX', 'PATHS', 'GEOM', '');
INSERT INTO ALL_SDO_GEOM_METADATA VALUES('KX', 'PATHS', 'GEOM', '');
INSERT INTO SDO_DIMINFO VALUES('KX', 'PATHS', 'X', '0', '10');
INSERT INTO SDO_DIMINFO VALUES('KX', 'PATHS', 'Y', '0', '10');
CREATE TABLE PATHS(CODE TEXT, NAME TEXT, GEOM_DIMS INTEGER, GEOM_GTYPE INTEGER, GEOM_PX REAL,
  GEOM_PY REAL, GEOM_PZ REAL, GEOM_MINX REAL, GEOM_MINY REAL, GEOM_MAXX REAL, GEOM_MAXY REAL);
INSERT INTO PATHS VALUES('Z', 'third', 2, 2, NULL, NULL, NULL, 0, 0, 1, 1),
  ('O''B', 'second', 2, 2, NULL, NULL, NULL, 0, 0, 1, 1), ('A', 'first', 2, 2, NULL, NULL, NULL, 0, 0, 1, 1);
CREATE TABLE PATHS_GEOM_ELEMINFO(CODE TEXT, SEQ INTEGER, COLUMN_VALUE INTEGER);
INSERT INTO PATHS_GEOM_ELEMINFO VALUES('O''B', 1, 1), ('O''B', 2, 2), ('O''B', 3, 1),
  ('A', 1, 1), ('A', 2, 2), ('A', 3, 1), ('A', 4, 5), ('A', 5, 2), ('A', 6, 2), ('Z', 1, 1), ('Z', 2, 2), ('Z', 3, 1);
CREATE TABLE PATHS_GEOM_VERTICES(CODE TEXT, VID INTEGER, X REAL, Y REAL, Z REAL);
INSERT INTO PATHS_GEOM_VERTICES VALUES('O''B', 1, 5, 5, NULL), ('O''B', 2, 6, 6, NULL),
  ('A', 1, 0, 0, NULL), ('A', 2, 1, 0, NULL), ('A', 3, 1, 1, NULL), ('A', 4, 2, 2, NULL), ('A', 5, 1, 3, NULL),
  ('Z', 1, 7, 7, NULL), ('Z', 2, 7, 8, NULL);
)";

// Polygons with heights: a triangle and a circle of three points at different heights.
const char POLIGONS_3D[] = R"(
INSERT INTO ALL_CONSTRAINTS VALUES('KX', 'PK_P3', 'P', 'HILLS');
INSERT INTO ALL_CONS_COLUMNS VALUES('KX', 'PK_P3', 'HILLS', 'ID', 1);
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'HILLS', 'ID', 'NUMBER', '0', '22');
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'HILLS', 'GEOM', 'SDO_GEOMETRY', '', '1');
INSERT INTO USER_SDO_GEOM_METADATA VALUES('KX', 'HILLS', 'GEOM', '');
INSERT INTO ALL_SDO_GEOM_METADATA VALUES('KX', 'HILLS', 'GEOM', '');
INSERT INTO SDO_DIMINFO VALUES('KX', 'HILLS', 'X', '0', '10');
INSERT INTO SDO_DIMINFO VALUES('KX', 'HILLS', 'Y', '0', '10');
INSERT INTO SDO_DIMINFO VALUES('KX', 'HILLS', 'Z', '0', '100');
CREATE TABLE HILLS(ID INTEGER PRIMARY KEY, GEOM_DIMS INTEGER, GEOM_GTYPE INTEGER, GEOM_PX REAL,
  GEOM_PY REAL, GEOM_PZ REAL, GEOM_MINX REAL, GEOM_MINY REAL, GEOM_MAXX REAL, GEOM_MAXY REAL);
INSERT INTO HILLS VALUES(1, 3, 3, NULL, NULL, NULL, 0, 0, 1, 1), (2, 3, 3, NULL, NULL, NULL, 4, -1, 6, 1);
CREATE TABLE HILLS_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER);
INSERT INTO HILLS_GEOM_ELEMINFO VALUES(1, 1, 1), (1, 2, 1003), (1, 3, 1), (2, 1, 1), (2, 2, 1003), (2, 3, 4);
CREATE TABLE HILLS_GEOM_VERTICES(ID INTEGER, VID INTEGER, X REAL, Y REAL, Z REAL);
INSERT INTO HILLS_GEOM_VERTICES VALUES(1, 1, 0, 0, 10), (1, 2, 1, 0, 20), (1, 3, 1, 1, 30), (1, 4, 0, 0, 10),
  (2, 1, 6, 0, 50), (2, 2, 5, 1, 60), (2, 3, 4, 0, 70);
)";

// The catalogue rows of table `t` of KX keyed by its integer ID, with the geometry column GEOM of
// SRID `srid` ("" for none) over the X and Y ranges given ("'minimum', 'maximum'"), and the table.
std::string TaulaAmbClauID(const std::string &t, const std::string &srid, const std::string &x,
                           const std::string &y)
{
    return "INSERT INTO ALL_CONSTRAINTS VALUES('KX', 'PK_" + t + "', 'P', '" + t + "');\n"
           "INSERT INTO ALL_CONS_COLUMNS VALUES('KX', 'PK_" + t + "', '" + t + "', 'ID', 1);\n"
           "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', '" + t + "', 'ID', 'NUMBER', '0', '22');\n"
           "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', '" + t + "', 'GEOM', 'SDO_GEOMETRY', '', '1');\n"
           "INSERT INTO USER_SDO_GEOM_METADATA VALUES('KX', '" + t + "', 'GEOM', '" + srid + "');\n"
           "INSERT INTO ALL_SDO_GEOM_METADATA VALUES('KX', '" + t + "', 'GEOM', '" + srid + "');\n"
           "INSERT INTO SDO_DIMINFO VALUES('KX', '" + t + "', 'X', " + x + ");\n"
           "INSERT INTO SDO_DIMINFO VALUES('KX', '" + t + "', 'Y', " + y + ");\n"
           "CREATE TABLE " + t + "(ID INTEGER PRIMARY KEY, GEOM_DIMS INTEGER, GEOM_GTYPE INTEGER, GEOM_PX REAL,"
           " GEOM_PY REAL, GEOM_PZ REAL, GEOM_MINX REAL, GEOM_MINY REAL, GEOM_MAXX REAL, GEOM_MAXY REAL);\n";
}

// A line and a square of 1 km in UTM zone 31 north on ETRS89 (SRID 25831), and the same rows
// under an SRID the tables do not hold ("plane").
std::string CapesUTM(const std::string &taula, const std::string &srid, int gtype)
{
    const std::string t = taula;
    return TaulaAmbClauID(t, srid, "'400000', '402000'", "'4600000', '4602000'") +
           "INSERT INTO " + t + " VALUES(1, 2, " + std::to_string(gtype) + ", NULL, NULL, NULL, 400000, 4600000, 401000, 4601000);\n"
           "CREATE TABLE " + t + "_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER);\n"
           "INSERT INTO " + t + "_GEOM_ELEMINFO VALUES(1, 1, 1), (1, 2, " + (gtype == 2 ? "2" : "1003") + "), (1, 3, 1);\n"
           "CREATE TABLE " + t + "_GEOM_VERTICES(ID INTEGER, VID INTEGER, X REAL, Y REAL, Z REAL);\n"
           "INSERT INTO " + t + "_GEOM_VERTICES VALUES(1, 1, 400000, 4600000, NULL), (1, 2, 401000, 4600000, NULL),"
           " (1, 3, 401000, 4601000, NULL), (1, 4, 400000, 4601000, NULL), (1, 5, 400000, 4600000, NULL);\n";
}

// `n` geometries of table `t` with keys 1 to n, each of `elements` elements: line strings of two
// vertices (gtype 2) or outer rings of five (gtype 3). The vertex rows go to `t`_V under a view
// whose condition raises an error in SQLite when a row of key `falla` is stepped (0: none); the
// index lets the query of a key range step only the rows of its keys.
std::string Geometries(const std::string &t, int n, int elements, int gtype, int falla = 0)
{
    std::string s = TaulaAmbClauID(t, "", "'0', '1000'", "'0', '1000'") +
                    "CREATE TABLE " + t + "_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER);\n"
                    "CREATE TABLE " + t + "_V(ID INTEGER, VID INTEGER, X REAL, Y REAL, Z REAL);\n"
                    "CREATE INDEX " + t + "_V_ORDRE ON " + t + "_V(ID, VID);\n"
                    "CREATE VIEW " + t + "_GEOM_VERTICES AS SELECT ID, VID, X, Y, Z FROM " + t + "_V WHERE CASE WHEN ID = " +
                    std::to_string(falla) + " THEN abs(-9223372036854775807 - 1) ELSE 1 END;\n";
    const int per_element = gtype == 2 ? 2 : 5;
    for (int g = 1; g <= n; g++)
    {
        const std::string id = std::to_string(g);
        const double x0 = 10.0 * g;
        s += "INSERT INTO " + t + " VALUES(" + id + ", 2, " + std::to_string(gtype) + ", NULL, NULL, NULL, 0, 0, 1, 1);\n";
        for (int e = 0; e < elements; e++)
        {
            const double y0 = 3.0 * e;
            const int seq = 3 * e, offset = 1 + 2 * per_element * e;
            s += "INSERT INTO " + t + "_GEOM_ELEMINFO VALUES(" + id + ", " + std::to_string(seq + 1) + ", " +
                 std::to_string(offset) + "), (" + id + ", " + std::to_string(seq + 2) + ", " +
                 (gtype == 2 ? "2" : "1003") + "), (" + id + ", " + std::to_string(seq + 3) + ", 1);\n";
            std::vector<std::pair<double, double>> v;
            if (gtype == 2)
                v = {{x0, y0}, {x0 + 1, y0 + 1}};
            else
                v = {{x0, y0}, {x0 + 2, y0}, {x0 + 2, y0 + 2}, {x0, y0 + 2}, {x0, y0}};
            for (size_t i = 0; i < v.size(); i++)
            {
                std::ostringstream r;
                r << "INSERT INTO " << t << "_V VALUES(" << g << ", " << per_element * e + i + 1 << ", "
                  << v[i].first << ", " << v[i].second << ", NULL);\n";
                s += r.str();
            }
        }
    }
    return s;
}

// The records of the one table in the output of the struct reader.
int Registres(const std::string &sortida)
{
    int n = 0;
    std::istringstream f(sortida);
    std::string linia;
    while (std::getline(f, linia))
        n += !linia.empty();
    return n - 2;
}

class SdoArcImportTest : public CapaSdoTest
{
  protected:
    void SetUp() override
    {
        CapaSdoTest::SetUp();
        ReiniciaMidesLotSDO();
    }
    void TearDown() override
    {
        ReiniciaMidesLotSDO();
        CapaSdoTest::TearDown();
    }
    void Obre(const std::string &taula, const std::string &mes, const std::string &sortida)
    {
        LlegeixEnllac(taula, mes);
        Sortida(sortida);
    }
    std::string Llegeix(const std::vector<std::string> &fitxers)
    {
        std::vector<std::string> ordre = {"/usr/bin/python3", std::string(KX_TEST_DATA) + "/../topo/read_topo.py"};
        for (const std::string &f : fitxers)
            ordre.push_back((dir / "sortida" / f).string());
        int codi = -1;
        std::string s = Executa(ordre, &codi);
        EXPECT_EQ(0, codi) << s;
        return s;
    }
};

TEST_F(SdoArcImportTest, LinesIntoArcsNodesAndRows)
{
    Obre("KX.ROADS", "", "vies");
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string s = Llegeix({"vies.arc", "vies.nod", "viesA.dbf"});
    EXPECT_NE(std::string::npos, s.find("header ARC 1.1 0 2")) << s;
    EXPECT_NE(std::string::npos, s.find("vertices 0 0.0,0.0 10.0,10.0")) << s;
    EXPECT_NE(std::string::npos, s.find("vertices 1 5.0,30.0 20.0,50.0")) << s;
    EXPECT_NE(std::string::npos, s.find("header NOD 1.1")) << s;
    EXPECT_NE(std::string::npos, s.find("ID_GRAFIC:N:")) << s;
    EXPECT_NE(std::string::npos, s.find("LONG_ARC:N:")) << s;
    EXPECT_NE(std::string::npos, s.find("|North")) << s;
    EXPECT_NE(std::string::npos, s.find("|South")) << s;
    EXPECT_TRUE(fs::exists(dir / "sortida" / "viesA.rel"));
    EXPECT_TRUE(fs::exists(dir / "sortida" / "viesN.dbf"));
}

TEST_F(SdoArcImportTest, PolygonsOfEveryRingKind)
{
    Obre("KX.PLOTS", POLIGONS, "parceles");
    // Batches of a few rows: the streams cross many batch boundaries.
    FixaMidesLotSDO({4, 2, 4, 50});
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 1, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string p = Llegeix({"parcelesP.dbf"});
    // The universal polygon first, then one row per geometry with its attributes and the kept
    // identifier: vertices, perimeter, area (outer less holes), arcs, outer rings. The circle and the
    // compound ring's arc are inscribed within r/1050.
    EXPECT_NE(std::string::npos,
              p.find("ID_GRAFIC:N:21:0 N_VERTEXS:N:21:0 PERIMETRE:N:21:6 AREA:N:21:6 N_ARCS:N:21:0 N_POLIG:N:21:0"))
        << p;
    EXPECT_NE(std::string::npos, p.find("ID_GRAFIC2:N:21:0")) << p;
    for (const char *fila : {"\n0||||||||\n", "1|10|48.000000|96.000000|2|1|1|hole|1",
                             "2|5|30.000000|50.000000|1|1|2|rect|2", "3|73|6.281192|3.137607|1|1|3|circle|3",
                             "|3|1|4|compound|4", "5|8|6.828427|1.000000|2|2|5|multi|5"})
        EXPECT_NE(std::string::npos, p.find(fila)) << fila << "\n" << p;
    const std::string arcs = Llegeix({"parceles.arc", "parceles.nod"});
    EXPECT_NE(std::string::npos, arcs.find("header ARC 1.1 0 9")) << arcs;
    EXPECT_NE(std::string::npos, arcs.find("header NOD 1.1 0 18")) << arcs;
    // The polygons made again by Shapely from the files: valid, the same areas, each ring's sense
    // as its arc-list flags say.
    int codi = -1;
    const std::string formes =
        Executa({"/usr/bin/python3", std::string(KX_TEST_DATA) + "/../vector/read_pol.py",
                 (dir / "sortida" / "parceles.pol").string(), (dir / "sortida" / "parceles.arc").string()},
                &codi);
    ASSERT_EQ(0, codi) << formes;
    for (const char *linia : {"polygon 1 rings 2 valid True area 96.000000 ccw_as_flagged True",
                              "polygon 2 rings 1 valid True area 50.000000 ccw_as_flagged True",
                              "polygon 3 rings 1 valid True area 3.137607 ccw_as_flagged True",
                              "polygon 4 rings 1 valid True area 5.568803 ccw_as_flagged True",
                              "polygon 5 rings 2 valid True area 1.000000 ccw_as_flagged True"})
        EXPECT_NE(std::string::npos, formes.find(linia)) << linia << "\n" << formes;
    // Two outer rings in one polygon mark the polygon file.
    const std::string pol = SdoTest::Llegeix(dir / "sortida" / "parceles.pol");
    ASSERT_GT(pol.size(), 48u);
    EXPECT_EQ(0x20 + 0x08, static_cast<unsigned char>(pol[7]));
    EXPECT_EQ("POL", pol.substr(0, 3));
    // The word at +40 counts outer rings: 1 for the polygon with a hole, 2 for the two squares.
    ASSERT_GT(pol.size(), 48u + 8 * 9 + 64 * 6);
    for (auto [p, n] : {std::pair{1u, 1u}, {5u, 2u}})
    {
        uint32_t exteriors = 0;
        memcpy(&exteriors, pol.data() + 48 + 8 * 9 + 64 * p + 40, 4);
        EXPECT_EQ(n, exteriors) << p;
    }
    auto rel = kxsuport::ClausConfigparser(dir, dir / "sortida" / "parcelesP.rel");
    EXPECT_EQ("parceles.arc", rel["[OVERVIEW:ASPECTES_TECNICS]ArcSource"]);
    EXPECT_EQ("parceles.pol", kxsuport::ClausConfigparser(dir, dir / "sortida" / "parcelesA.rel")["[OVERVIEW:ASPECTES_TECNICS]Ciclat1"]);
    // The identifiers are made from the final names, not from the temporary ones.
    for (const char *nom : {"parcelesP", "parcelesA"})
    {
        const std::string id = kxsuport::ClausConfigparser(
            dir, dir / "sortida" / (std::string(nom) + ".rel"))["[METADADES]FileIdentifier"];
        EXPECT_TRUE(std::regex_match(id, std::regex(std::string(nom) + "_[0-9]{5}"))) << id;
    }
}
// Measures that overflow are left blank in the table (a field without value), never "inf"; the
// other rows keep theirs.
TEST_F(SdoArcImportTest, MeasuresThatOverflowAreLeftBlank)
{
    Obre("KX.PLOTS", POLIGONS_GRANS, "grans");
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 1, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string p = Llegeix({"gransP.dbf"});
    EXPECT_NE(
        std::string::npos,
        p.find("ID_GRAFIC:N:21:0 N_VERTEXS:N:21:0 PERIMETRE:N:21:6 AREA:N:21:6 N_ARCS:N:21:0 N_POLIG:N:21:0"))
        << p;
    EXPECT_NE(std::string::npos, p.find("\n1|5|||1|1|1|huge|")) << p;
    EXPECT_NE(std::string::npos, p.find("\n2|5|8.000000|4.000000|1|1|2|small|")) << p;
    EXPECT_EQ(std::string::npos, p.find("inf")) << p;
    const std::string dbf = SdoTest::Llegeix(dir / "sortida" / "gransP.dbf");
    EXPECT_EQ(std::string::npos, dbf.find("inf"));
}

// Heights: the arc file's height section holds each vertex's height; a new point of the circle
// takes a height between those of the given points around it (the circle passes the point of
// height 70 between two of its vertices).
TEST_F(SdoArcImportTest, PolygonsWithHeights)
{
    Obre("KX.HILLS", POLIGONS_3D, "turons");
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string s = Llegeix({"turons.arc"});
    EXPECT_NE(std::string::npos, s.find("header ARC 1.1 16 2")) << s;
    EXPECT_NE(std::string::npos, s.find("zrange 10.0 69.9999")) << s;
    EXPECT_NE(std::string::npos, s.find("values 10.0 20.0 30.0 10.0")) << s;
    const size_t z1 = s.find("z 1 ");
    ASSERT_NE(std::string::npos, z1) << s;
    EXPECT_NE(std::string::npos, s.find("min 50.0 max 69.9999", z1)) << s;
    const std::string pol = SdoTest::Llegeix(dir / "sortida" / "turons.pol");
    ASSERT_GT(pol.size(), 48u);
    EXPECT_EQ(0x30, static_cast<unsigned char>(pol[7]));
}

// The value of row `fila` and column `columna` of a table as the reader prints it.
double ValorTaula(const std::string &taula, int fila, int columna)
{
    std::istringstream in(taula);
    std::string linia;
    for (int i = 0; i < fila + 3; i++)
        std::getline(in, linia);
    std::istringstream camps(linia);
    std::string v;
    for (int i = 0; i <= columna; i++)
        std::getline(camps, v, '|');
    return std::stod(v);
}

// The ellipsoidal length of a line once the setting has been read (none before), against the
// vertices taken to ETRS89 by PROJ's cs2cs and measured on GRS80 by geod.
TEST_F(SdoArcImportTest, EllipsoidalLengthAgreesWithCs2csAndGeod)
{
    Obre("KX.UTML", CapesUTM("UTML", "25831", 2), "linia");
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(std::string::npos, Llegeix({"liniaA.dbf"}).find("LONG_ARCE")) << "before the setting is read";
    LlegeixCampsAmbMesuresEllipsoidals();
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string l = Llegeix({"liniaA.dbf"});
    ASSERT_NE(std::string::npos, l.find("LONG_ARCE")) << l;
    const std::string mesura = Executa(
        {"/bin/sh", "-c",
         "printf '400000 4600000\\n401000 4600000\\n401000 4601000\\n400000 4601000\\n400000 4600000\\n' | "
         "cs2cs EPSG:25831 EPSG:4258 -f %.12f | awk 'NR > 1 { print lat, lon, $1, $2 } { lat = $1; lon = $2 }' | "
         "geod -I +ellps=GRS80 +units=m -f %.6f | awk '{ s += $3 } END { printf \"%.6f\", s }'"});
    EXPECT_NEAR(std::stod(mesura), ValorTaula(l, 0, 3), 1e-3) << l << mesura;
}

// The square's ellipsoidal perimeter and area against GeographicLib's Planimeter on GRS80.
TEST_F(SdoArcImportTest, EllipsoidalAreaAgreesWithPlanimeter)
{
    Obre("KX.UTMP", CapesUTM("UTMP", "25831", 3), "quadrat");
    LlegeixCampsAmbMesuresEllipsoidals();
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string q = Llegeix({"quadratP.dbf"});
    ASSERT_NE(std::string::npos, q.find("PERIMETREE")) << q;
    ASSERT_NE(std::string::npos, q.find("AREAE")) << q;
    const std::string planimetre = Executa(
        {"/bin/sh", "-c",
         "printf '400000 4600000\\n401000 4600000\\n401000 4601000\\n400000 4601000\\n' | "
         "cs2cs EPSG:25831 EPSG:4258 -f %.12f | awk '{print $1, $2}' | Planimeter -e 6378137 0.0033528106811836685 -p 9"});
    std::istringstream pl(planimetre);
    double n_punts, perimetre, area;
    ASSERT_TRUE(pl >> n_punts >> perimetre >> area) << planimetre;
    EXPECT_NEAR(perimetre, ValorTaula(q, 1, 3), 1e-3) << q;
    EXPECT_NEAR(fabs(area), ValorTaula(q, 1, 5), 1e-6 * fabs(area)) << q;
}

// No ellipsoidal field for a layer whose system is "plane".
TEST_F(SdoArcImportTest, NoEllipsoidalFieldsOnThePlane)
{
    Obre("KX.PLAL", CapesUTM("PLAL", "8307", 2), "pla");
    LlegeixCampsAmbMesuresEllipsoidals();
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr));
    const std::string l = Llegeix({"plaA.dbf"});
    EXPECT_EQ(std::string::npos, l.find("LONG_ARCE")) << l;
    EXPECT_NE(std::string::npos, l.find("LONG_ARC")) << l;
}

std::vector<std::string> g_estats;

LRESULT CALLBACK ProcEstat(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_SETTEXT) g_estats.emplace_back(reinterpret_cast<const char *>(l));
    return DefWindowProc(h, m, w, l);
}

// The status line counts the arcs numbered: before the first line, before every hundredth, and
// the total at the end of the reading; the line is cleared when the import ends.
TEST_F(SdoArcImportTest, StatusLineCountsEveryHundredArcs)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "FinestraEstatSDO";
    RegisterClass(&wc);
    WNDCLASS wce{};
    wce.lpfnWndProc = ProcEstat;
    wce.lpszClassName = "TextEstatSDO";
    RegisterClass(&wce);
    HWND finestra = CreateWindow("FinestraEstatSDO", "", WS_CAPTION, 0, 0, 300, 100, nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(finestra, nullptr);
    ASSERT_NE(CreateWindow("TextEstatSDO", "", WS_CHILD, 0, 0, 200, 20, finestra,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(55)), nullptr, nullptr),
              nullptr);
    g_estats.clear();
    // One transaction: the fixture's rows are not synced to disk one by one.
    Obre("KX.MANY", "BEGIN;\n" + Geometries("MANY", 101, 1, 2) + "COMMIT;\n", "moltes");
    capa.hDlgEstat = finestra;
    capa.IdCtrlEstat = 55;
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string prefix = Msg(msg_general::Arcs_llegits) + " ";
    std::vector<std::string> comptadors;
    for (const std::string &e : g_estats)
        if (e.rfind(prefix, 0) == 0) comptadors.push_back(e.substr(prefix.size()));
    const std::vector<std::string> esperat = {"         0.", "       100.", "       101."};
    EXPECT_EQ(esperat, comptadors) << ::testing::PrintToString(g_estats);
    ASSERT_FALSE(g_estats.empty());
    EXPECT_EQ("", g_estats.back());
    capa.hDlgEstat = nullptr;
    DestroyWindow(finestra);
}

// The final-name mode's topology road: the lines read into a work folder become the final arcs
// and nodes through the complete topology, the work folder gone.
TEST_F(SdoArcImportTest, FinalNameModeBuildsArcsThroughTopology)
{
    Obre("KX.ROADS", "", "vies");
    EXPECT_EQ(0, ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 8, 0, 0)) << ::testing::PrintToString(Caixes());
    EXPECT_FALSE(HiHaCaixa(Msg(msg_general::Encara_no_implementat))) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Nom("sortida/vies.arc"), capa.NomFitxerSortida);
    const std::string s = Llegeix({"vies.arc", "vies.nod"});
    EXPECT_NE(std::string::npos, s.find("header ARC 1.1 3 2")) << s;
    EXPECT_NE(std::string::npos, s.find("0.0,0.0 10.0,10.0")) << s;
    EXPECT_NE(std::string::npos, s.find("5.0,30.0 20.0,50.0")) << s;
    EXPECT_NE(std::string::npos, s.find("header NOD 1.1")) << s;
    EXPECT_EQ(0u, FitxersTemporals());
}

// A polygon layer read into a work folder becomes the final polygons through the complete
// topology, labelled from the polygons read.
TEST_F(SdoArcImportTest, FinalNameModeBuildsPolygonsThroughTopology)
{
    Obre("KX.PLOTS", POLIGONS, "parceles");
    EXPECT_EQ(0, ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 8, 0, 0)) << ::testing::PrintToString(Caixes());
    EXPECT_FALSE(HiHaCaixa(Msg(msg_general::Encara_no_implementat))) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Nom("sortida/parceles.pol"), capa.NomFitxerSortida);
    // The polygons cover the union of the geometries: the 10 by 10 square, which holds every
    // polygon but the circle, and the circle inscribed within r/1050; the universal polygon
    // carries that area negated.
    const std::string p = Llegeix({"parcelesP.dbf"});
    EXPECT_TRUE(fs::exists(dir / "sortida" / "parceles.arc"));
    EXPECT_NE(std::string::npos, p.find("\n0|83|46.281191738|-103.137606655|7|0||\n")) << p;
    EXPECT_NE(std::string::npos, p.find("|73|6.281191738|3.137606655|1|1|3|circle")) << p;
    EXPECT_EQ(0u, FitxersTemporals());
}

// The final-name mode's copy road of a polygon layer (a window outside it: an empty layer): the
// ".pol" and its table and metadata, and the arc layer under it, at the final name.
TEST_F(SdoArcImportTest, FinalNameModeCopiesAnEmptyPolygonLayer)
{
    Obre("KX.PLOTS", POLIGONS, "final");
    const ENVOLUPANT fora{1000, 1001, 1000, 1001};
    EXPECT_EQ(2, ConverteixCapaSDO(&capa, nullptr, &fora, nullptr, 8, 0, 0)) << ::testing::PrintToString(Caixes());
    for (const char *f : {"final.pol", "finalP.dbf", "finalP.rel", "final.arc", "final.nod", "finalA.dbf", "finalA.rel"})
        EXPECT_TRUE(fs::exists(dir / "sortida" / f)) << f;
    const std::string p = Llegeix({"finalP.dbf"});
    EXPECT_NE(std::string::npos, p.find("\n0|")) << p;
    // The ".pol" takes the ".arc"'s times (to the 100 ns of the file times).
    const auto d = fs::last_write_time(dir / "sortida" / "final.arc") - fs::last_write_time(dir / "sortida" / "final.pol");
    EXPECT_LT(std::chrono::abs(d), std::chrono::microseconds(1));
}

// Key ranges of two geometries: the key query gives the boundaries and each range is read once;
// with a window too, whose condition each range keeps, every object comes once.
TEST_F(SdoArcImportTest, KeyRangesReadEachObjectOnce)
{
    Obre("KX.PLOTS", POLIGONS, "rangs");
    FixaMidesLotSDO({4, 2, 4, 2});
    const ENVOLUPANT tot{-100, 200, -100, 200};
    for (const ENVOLUPANT *finestra : {static_cast<const ENVOLUPANT *>(nullptr), &tot})
    {
        SCOPED_TRACE(finestra != nullptr);
        sql.originals.clear();
        CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("sortida/rangs").c_str(), sizeof capa.NomFitxerSortida);
        ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, finestra, 0, nullptr, nullptr))
            << ::testing::PrintToString(CaixesSDO());
        const std::string p = Llegeix({"rangsP.dbf"});
        for (const char *fila :
             {"1|10|48.000000|96.000000|2|1|1|hole", "2|5|30.000000|50.000000|1|1|2|rect",
              "3|73|6.281192|3.137607|1|1|3|circle", "|3|1|4|compound", "5|8|6.828427|1.000000|2|2|5|multi"})
            EXPECT_NE(std::string::npos, p.find(fila)) << fila << "\n" << p;
        EXPECT_EQ(std::string::npos, p.find("\n6|")) << p;
        int rangs = 0;
        for (const std::string &t : sql.originals)
            if (t.find("TABLE(KK.GEOM.SDO_ELEM_INFO)") != std::string::npos && t.find("Max(") == std::string::npos &&
                (t.find("KK.ID <") != std::string::npos || t.find("KK.ID >=") != std::string::npos))
            {
                rangs++;
                // The window stays beside the range's bounds.
                EXPECT_EQ(finestra != nullptr, t.find("SDO_FILTER") != std::string::npos) << t;
            }
        EXPECT_EQ(3, rangs) << ::testing::PrintToString(sql.originals);
    }
}

// The attribute stream out of step is served by a query of each key, the quote doubled in its
// literal; a line string and an arc string of one geometry give two arcs with its attributes.
TEST_F(SdoArcImportTest, StreamsOutOfStepAndQuotedKeys)
{
    Obre("KX.PATHS", LINIES_TEXT, "camins");
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string s = Llegeix({"caminsA.dbf"});
    EXPECT_NE(std::string::npos, s.find("0|2|1.000000|0|1|A|first")) << s;
    EXPECT_NE(std::string::npos, s.find("1|38|3.140596|2|3|A|first")) << s;
    EXPECT_NE(std::string::npos, s.find("2|2|1.414214|4|5|O'B|second")) << s;
    EXPECT_NE(std::string::npos, s.find("3|2|1.000000|6|7|Z|third")) << s;
    int per_clau = 0;
    for (const std::string &t : sql.originals)
        if (t.rfind("SELECT KK.CODE, KK.NAME FROM KX.PATHS KK  WHERE KK.CODE = ", 0) == 0)
            per_clau += t.find("= 'A'") != std::string::npos || t.find("= 'O''B'") != std::string::npos;
    EXPECT_EQ(2, per_clau) << ::testing::PrintToString(sql.originals);
}
// A vertex row that SQLite fails on when it is stepped (the ODBC layer's measure of the columns
// meets it as the query opens): result 1 with the driver's error, and the earlier layer of the
// name stays byte for byte with nothing beside it.
TEST_F(SdoArcImportTest, FailingVertexQueryKeepsTheOldLayer)
{
    std::string mes = LINIES_TEXT;
    mes.replace(mes.find("CREATE TABLE PATHS_GEOM_VERTICES"), std::string("CREATE TABLE PATHS_GEOM_VERTICES").size(),
                "CREATE TABLE PATHS_V");
    mes.replace(mes.find("INSERT INTO PATHS_GEOM_VERTICES"), std::string("INSERT INTO PATHS_GEOM_VERTICES").size(),
                "INSERT INTO PATHS_V");
    mes += "CREATE VIEW PATHS_GEOM_VERTICES AS SELECT CODE, VID, CASE WHEN CODE = 'Z' THEN "
           "abs(-9223372036854775807 - 1) ELSE X END AS X, Y, Z FROM PATHS_V;\n";
    Obre("KX.PATHS", mes, "camins");
    ASSERT_EQ(2, ImportaArcsPoligonsSDO(&capa, 1, nullptr, nullptr, 0, nullptr, nullptr));
    const std::string arc = SdoTest::Llegeix(dir / "sortida" / "camins.arc"),
                      dbf = SdoTest::Llegeix(dir / "sortida" / "caminsA.dbf");
    const size_t n = std::distance(fs::directory_iterator(dir / "sortida"), fs::directory_iterator());
    FixaMidesLotSDO({2, 2, 2, 50});
    EXPECT_EQ(1, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte("integer overflow")) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(arc, SdoTest::Llegeix(dir / "sortida" / "camins.arc"));
    EXPECT_EQ(dbf, SdoTest::Llegeix(dir / "sortida" / "caminsA.dbf"));
    EXPECT_EQ(n, (size_t)std::distance(fs::directory_iterator(dir / "sortida"), fs::directory_iterator()));
}

// The key query cuts the geometries, not the elements, into ranges; the batches of the streams,
// lowered too, fall inside the geometries. Each geometry's rows come once.
struct CAS_RANGS
{
    const char *taula;
    int n, elements, gtype;
    uint32_t rang;
    int files, rangs;
};

class SdoKeyRangesTest : public SdoArcImportTest, public ::testing::WithParamInterface<CAS_RANGS>
{
};

TEST_P(SdoKeyRangesTest, RangesCountGeometries)
{
    const CAS_RANGS &c = GetParam();
    Obre(std::string("KX.") + c.taula, Geometries(c.taula, c.n, c.elements, c.gtype), "rangs");
    FixaMidesLotSDO({3, 2, 4, c.rang});
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string t = Llegeix({c.gtype == 3 ? "rangsP.dbf" : "rangsA.dbf"});
    EXPECT_EQ(c.files, Registres(t)) << t;
    // Polygons: each key once, in its row; lines: arcs of two vertices, two a line.
    if (c.gtype == 3)
        for (int g = 1; g <= c.n; g++)
            EXPECT_NE(std::string::npos, t.find("\n" + std::to_string(g) + "|5|8.000000|4.000000|1|1|" + std::to_string(g) + "\n"))
                << g << "\n" << t;
    else
        for (int a = 0; a < c.files; a++)
            EXPECT_NE(std::string::npos, t.find("\n" + std::to_string(a) + "|2|1.414214|")) << a << "\n" << t;
    int rangs = 0, claus = 0;
    for (const std::string &q : sql.originals)
    {
        rangs += q.find("TABLE(KK.GEOM.SDO_ELEM_INFO)") != std::string::npos &&
                 (q.find("KK.ID <") != std::string::npos || q.find("KK.ID >=") != std::string::npos);
        claus += q.rfind(std::string("SELECT KK.ID FROM KX.") + c.taula + " KK ORDER BY", 0) == 0;
    }
    EXPECT_EQ(c.rangs, rangs) << ::testing::PrintToString(sql.originals);
    // The key query was read for the boundaries in both.
    EXPECT_EQ(1, claus) << ::testing::PrintToString(sql.originals);
}

// Twelve polygons in ranges of five: three ranges, and a P.dbf of 13 rows with the universal
// polygon; six lines of two elements (twelve elements) in ranges of ten: one range, twelve arcs.
INSTANTIATE_TEST_SUITE_P(Capes, SdoKeyRangesTest,
                         ::testing::Values(CAS_RANGS{"SQUARES", 12, 1, 3, 5, 13, 3},
                                           CAS_RANGS{"TRACKS", 6, 2, 2, 10, 12, 0}),
                         [](const ::testing::TestParamInfo<CAS_RANGS> &i) { return std::string(i.param.taula); });

// Null geometries (a row without elements or vertices) inside key ranges and at the end of an
// attribute batch: their attribute rows are passed over, and no later geometry is looked up by a
// query of its key.
TEST_F(SdoArcImportTest, NullGeometriesKeepTheAttributeStreamInStep)
{
    std::string mes = Geometries("GAPS", 12, 1, 3);
    for (const char *id : {"3", "10"})
        mes += std::string("DELETE FROM GAPS_GEOM_ELEMINFO WHERE ID = ") + id +
               ";\nDELETE FROM GAPS_V WHERE ID = " + id + ";\n";
    Obre("KX.GAPS", mes, "buits");
    FixaMidesLotSDO({3, 2, 4, 5});
    sql.originals.clear();
    ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    const std::string t = Llegeix({"buitsP.dbf"});
    EXPECT_EQ(11, Registres(t)) << t;
    for (int g = 1; g <= 12; g++)
        EXPECT_EQ(g != 3 && g != 10,
                  t.find("|5|8.000000|4.000000|1|1|" + std::to_string(g) + "\n") != std::string::npos)
            << g << "\n"
            << t;
    int per_clau = 0;
    for (const std::string &q : sql.originals)
        per_clau += q.find("KK.ID='") != std::string::npos || q.find("KK.ID = '") != std::string::npos;
    EXPECT_EQ(0, per_clau) << ::testing::PrintToString(sql.originals);
}

// Polygons of four dimensions are refused with their count before anything is written.
TEST_F(SdoArcImportTest, FourDimensionsAreRefusedByTheirCount)
{
    Obre("KX.PLOTS", POLIGONS + "UPDATE PLOTS SET GEOM_DIMS = 4;", "parceles");
    KxGravadoraBuida();
    EXPECT_EQ(1, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 1, nullptr, nullptr));
    ASSERT_EQ(1u, CaixesSDO().size()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(FormataMissatge(msg_general::Dimensions_SDO_no_suportades, capa.Taula, 4), CaixesSDO()[0]);
    EXPECT_EQ(0, std::distance(fs::directory_iterator(dir / "sortida"), fs::directory_iterator()));
}

// A vertex row that SQLite fails on when it is stepped, in the second key range (the driver's
// cursor steps every row as the range's query runs), after the first range was read: result 1
// and message 8982 in a box, and the earlier layer of the name stays byte for byte with nothing
// beside it.
TEST_F(SdoArcImportTest, VertexQueryFailingMidReadingKeepsTheOldLayer)
{
    Obre("KX.FAULTY", Geometries("FAULTY", 8, 1, 2, 7), "trencat");
    ASSERT_EQ(2, ImportaArcsPoligonsSDO(&capa, 1, nullptr, nullptr, 0, nullptr, nullptr));
    std::map<std::string, std::string> abans;
    for (const auto &e : fs::directory_iterator(dir / "sortida"))
        abans[e.path().filename().string()] = SdoTest::Llegeix(e.path());
    FixaMidesLotSDO({2, 2, 4, 5});
    sql.originals.clear();
    EXPECT_EQ(1, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte("integer overflow")) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(HiHaCaixaQueConte(FormataMissatge(msg_general::Lectura_s_interrompuda, "KX.FAULTY")))
        << ::testing::PrintToString(Caixes());
    // The message says what is true: the layer was not replaced by what had been read.
    EXPECT_TRUE(HiHaCaixaQueConte("KX.FAULTY stopped before its end: nothing of the layer has been written."))
        << ::testing::PrintToString(Caixes());
    // The first range was read before the second failed.
    int vertexs = 0;
    for (const std::string &q : sql.originals)
        vertexs += q.find("GETVERTICES") != std::string::npos;
    EXPECT_EQ(2, vertexs) << ::testing::PrintToString(sql.originals);
    std::map<std::string, std::string> despres;
    for (const auto &e : fs::directory_iterator(dir / "sortida"))
        despres[e.path().filename().string()] = SdoTest::Llegeix(e.path());
    EXPECT_EQ(abans, despres);
}

// A table without a key of its own: the geometries are matched and looked up by "ROWID" (text
// values, one holding a quote), which T gets as a field.
TEST_F(SdoArcImportTest, LayerWithoutAKeyOfItsOwn)
{
    Obre("KX.PARKS",
         "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'PARKS', 'NAME', 'VARCHAR2', '', '10');\n"
         "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'PARKS', 'SHAPE', 'SDO_GEOMETRY', '', '1');\n"
         "INSERT INTO PARKS_DATA VALUES('AAAR''2', 'Lake', 2, 3, NULL, NULL, NULL, 5, 5, 7, 7);\n"
         "INSERT INTO PARKS_SHAPE_ELEMINFO VALUES('AAAR1', 1, 1), ('AAAR1', 2, 1003), ('AAAR1', 3, 1),\n"
         "  ('AAAR''2', 1, 1), ('AAAR''2', 2, 1003), ('AAAR''2', 3, 3);\n"
         "CREATE TABLE PARKS_SHAPE_VERTICES(ROWID_ TEXT, VID INTEGER, X REAL, Y REAL, Z REAL);\n"
         "INSERT INTO PARKS_SHAPE_VERTICES VALUES('AAAR1', 1, 0, 0, NULL), ('AAAR1', 2, 1, 0, NULL),\n"
         "  ('AAAR1', 3, 1, 1, NULL), ('AAAR1', 4, 0, 0, NULL), ('AAAR''2', 1, 5, 5, NULL), ('AAAR''2', 2, 7, 7, NULL);\n",
         "parcs");
    ASSERT_STREQ("ROWID", capa.ClauPrimaria);
    // In one range, and in two cut at a boundary read from the key query.
    for (uint32_t rang : {GEOMETRIES_RANG_SDO, 1u})
    {
        SCOPED_TRACE(rang);
        FixaMidesLotSDO({1, 1, 1, rang});
        sql.originals.clear();
        ASSERT_EQ(0, ImportaArcsPoligonsSDO(&capa, 0, nullptr, nullptr, 0, nullptr, nullptr))
            << ::testing::PrintToString(CaixesSDO());
        const std::string p = Llegeix({"parcsP.dbf"});
        EXPECT_EQ(3, Registres(p)) << p;
        EXPECT_NE(std::string::npos, p.find("NAME:C:10:0 ROWID:C:6:0\n0|||||||\n")) << p;
        EXPECT_NE(std::string::npos, p.find("\n1|5|8.000000|4.000000|1|1|Lake|AAAR'2\n")) << p;
        EXPECT_NE(std::string::npos, p.find("\n2|4|3.414214|0.500000|1|1|Central|AAAR1\n")) << p;
        bool tall = false;
        for (const std::string &q : sql.originals)
            tall |= q.find("KK.ROWID >= 'AAAR1'") != std::string::npos;
        EXPECT_EQ(rang == 1, tall) << ::testing::PrintToString(sql.originals);
    }
}

// The vertices of a geometry by key: from the stream across its batches when it is there, by a
// query of the key when it is not (asked out of order, or past the stream's end), and an error for
// a key without vertices.
TEST_F(SdoArcImportTest, VerticesOfAGeometryByKey)
{
    Obre("KX.PATHS", LINIES_TEXT, "camins");
    std::string text;
    ASSERT_EQ(0, ConstrueixSQLVertexsClauSDO(&capa, "", text));
    FLUX_SDO v;
    v.bd = capa.FontODBC;
    ASSERT_TRUE(v.Obre(text, 2));
    struct CAS
    {
        const char *clau;
        std::vector<double> xy;
        bool per_clau;
    };
    // The stream runs A, O'B, Z: A's five vertices straddle two batch ends; Z asked before O'B.
    for (const CAS &c : {CAS{"A", {0, 0, 1, 0, 1, 1, 2, 2, 1, 3}, false}, CAS{"Z", {7, 7, 7, 8}, true},
                         CAS{"O'B", {5, 5, 6, 6}, false}, CAS{"Z", {7, 7, 7, 8}, false}, CAS{"A", {0, 0, 1, 0, 1, 1, 2, 2, 1, 3}, true}})
    {
        SCOPED_TRACE(c.clau);
        sql.originals.clear();
        std::vector<double> xy{99}, z;
        const std::string where = " WHERE KK.CODE = " + LiteralTextSQL(c.clau);
        ASSERT_EQ(0, LlegeixVertexsClauSDO(&capa, &v, where, false, c.clau, &xy, &z)) << ::testing::PrintToString(CaixesSDO());
        EXPECT_EQ(c.xy, xy);
        EXPECT_TRUE(z.empty());
        bool per_clau = false;
        for (const std::string &q : sql.originals)
            per_clau |= q.find("GETVERTICES") != std::string::npos && q.find(where) != std::string::npos;
        EXPECT_EQ(c.per_clau, per_clau) << ::testing::PrintToString(sql.originals);
    }
    std::vector<double> xy, z;
    EXPECT_EQ(1, LlegeixVertexsClauSDO(&capa, &v, " WHERE KK.CODE = 'Q'", false, "Q", &xy, &z));
    EXPECT_TRUE(HiHaCaixaQueConte("SDOTop (Q: no vertex)")) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(0, TancaConsultaSDO(v.bd, &v.q, v.s));
}
} // namespace
} // namespace kxsdo
