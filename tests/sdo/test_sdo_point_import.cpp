// The point import through the driver manager, the SQLite ODBC driver and the translator: the
// sdo_point path with heights, the element path (multipoints, a repeated point dropped, a point
// element straddling a lowered batch), the empty layer, and an old layer that a failed import
// leaves as it was. Files read by the independent struct reader and dbfread.
#include "helpers/sdo_fixture.h"

#include "general/strings.h"
#include "sdo/sdo_batch_sizes.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_point_import.h"

namespace kxsdo
{
namespace
{
// Multipoints of two dimensions with an integer key: three distinct points, three points of which
// the second repeats the first, one point.
const char MULTIPUNTS[] = R"(
INSERT INTO ALL_CONSTRAINTS VALUES('KX', 'PK_MP', 'P', 'MPTS');
INSERT INTO ALL_CONS_COLUMNS VALUES('KX', 'PK_MP', 'MPTS', 'ID', 1);
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'MPTS', 'ID', 'NUMBER', '0', '22');
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'MPTS', 'NAME', 'VARCHAR2', '', '10');
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'MPTS', 'GEOM', 'SDO_GEOMETRY', '', '1');
INSERT INTO USER_SDO_GEOM_METADATA VALUES('KX', 'MPTS', 'GEOM', '');
INSERT INTO ALL_SDO_GEOM_METADATA VALUES('KX', 'MPTS', 'GEOM', '');
INSERT INTO SDO_DIMINFO VALUES('KX', 'MPTS', 'X', '0', '10');
INSERT INTO SDO_DIMINFO VALUES('KX', 'MPTS', 'Y', '0', '10');
CREATE TABLE MPTS(ID INTEGER PRIMARY KEY, NAME TEXT, GEOM_DIMS INTEGER, GEOM_GTYPE INTEGER, GEOM_PX REAL,
  GEOM_PY REAL, GEOM_PZ REAL, GEOM_MINX REAL, GEOM_MINY REAL, GEOM_MAXX REAL, GEOM_MAXY REAL);
INSERT INTO MPTS VALUES(1, 'a', 2, 5, NULL, NULL, NULL, 1, 1, 3, 3), (2, 'b', 2, 5, NULL, NULL, NULL, 5, 5, 6, 6),
  (3, 'c', 2, 5, NULL, NULL, NULL, 7, 7, 7, 7);
CREATE TABLE MPTS_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER);
INSERT INTO MPTS_GEOM_ELEMINFO VALUES(1, 1, 1), (1, 2, 1), (1, 3, 3), (2, 1, 1), (2, 2, 1), (2, 3, 3),
  (3, 1, 1), (3, 2, 1), (3, 3, 1);
CREATE TABLE MPTS_GEOM_VERTICES(ID INTEGER, VID INTEGER, X REAL, Y REAL, Z REAL);
INSERT INTO MPTS_GEOM_VERTICES VALUES(1, 1, 1, 1, NULL), (1, 2, 2, 2, NULL), (1, 3, 3, 3, NULL),
  (2, 1, 5, 5, NULL), (2, 2, 5, 5, NULL), (2, 3, 6, 6, NULL), (3, 1, 7, 7, NULL);
)";

// The columns of the cities.
const char COLUMNES_CIUTATS[] = R"(
INSERT INTO ALL_TAB_COLUMNS VALUES('GIS', 'CITIES', 'CODE', 'VARCHAR2', '', '10');
INSERT INTO ALL_TAB_COLUMNS VALUES('GIS', 'CITIES', 'NAME', 'VARCHAR2', '', '20');
INSERT INTO ALL_TAB_COLUMNS VALUES('GIS', 'CITIES', 'LOC', 'SDO_GEOMETRY', '', '1');
)";

class SdoPointImportTest : public CapaSdoTest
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
    void Obre(const std::string &taula, const std::string &mes = "")
    {
        LlegeixEnllac(taula, mes);
        Sortida("punts");
    }
    // The point file by the independent reader, the table by dbfread.
    std::string LlegeixCapa(const std::string &nom)
    {
        int codi = -1;
        std::string s = Executa({"/usr/bin/python3", std::string(KX_TEST_DATA) + "/../topo/read_topo.py",
                                 (dir / "sortida" / (nom + ".pnt")).string(),
                                 (dir / "sortida" / (nom + "T.dbf")).string()},
                                &codi);
        EXPECT_EQ(0, codi) << s;
        return s;
    }
};

TEST_F(SdoPointImportTest, SdoPointsWithHeights)
{
    Obre("GIS.CITIES", COLUMNES_CIUTATS);
    ASSERT_EQ(0, ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, nullptr)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_EQ(Nom("sortida/punts.pnt"), capa.NomFitxerSortida);
    const std::string s = LlegeixCapa("punts");
    EXPECT_NE(std::string::npos, s.find("header PNT 1.1 16 2")) << s;
    EXPECT_NE(std::string::npos, s.find("point 0 2.17 41.38")) << s;
    EXPECT_NE(std::string::npos, s.find("point 1 2.82 41.98")) << s;
    EXPECT_NE(std::string::npos, s.find("values 12.0")) << s;
    EXPECT_NE(std::string::npos, s.find("values 70.0")) << s;
    EXPECT_NE(std::string::npos, s.find("0|B'CN|Barcelona")) << s;
    EXPECT_NE(std::string::npos, s.find("1|GI|Girona")) << s;
    EXPECT_TRUE(fs::exists(dir / "sortida" / "puntsT.rel"));
    // Nothing beside the layer but its files.
    EXPECT_EQ(3, std::distance(fs::directory_iterator(dir / "sortida"), fs::directory_iterator()));
}

TEST_F(SdoPointImportTest, MultipointsOnTheElementPathAcrossBatches)
{
    Obre("KX.MPTS", MULTIPUNTS);
    FixaMidesLotSDO({4, 4, 4, 4});
    ASSERT_EQ(0, ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, nullptr)) << ::testing::PrintToString(CaixesSDO());
    const std::string s = LlegeixCapa("punts");
    EXPECT_NE(std::string::npos, s.find("header PNT 1.1 0 6")) << s;
    for (const char *p : {"point 0 1.0 1.0", "point 1 2.0 2.0", "point 2 3.0 3.0", "point 3 5.0 5.0",
                          "point 4 6.0 6.0", "point 5 7.0 7.0"})
        EXPECT_NE(std::string::npos, s.find(p)) << p << "\n" << s;
    // The straddling element keeps the attributes of its first row.
    for (const char *r : {"0|1|a", "1|1|a", "2|1|a", "3|2|b", "4|2|b", "5|3|c"})
        EXPECT_NE(std::string::npos, s.find(r)) << r << "\n" << s;
}

// A layer given by a SELECT statement takes its extent from the points read.
TEST_F(SdoPointImportTest, SelectLayerTakesItsExtentFromTheData)
{
    Obre("SELECT * FROM GIS.CITIES WHERE NAME = 'Girona'", COLUMNES_CIUTATS);
    ASSERT_NE(nullptr, capa.SentenciaSQL);
    ASSERT_EQ(0, ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, nullptr)) << ::testing::PrintToString(CaixesSDO());
    EXPECT_DOUBLE_EQ(2.82, capa.AmbitCapa.MinX);
    EXPECT_DOUBLE_EQ(2.82, capa.AmbitCapa.MaxX);
    EXPECT_DOUBLE_EQ(41.98, capa.AmbitCapa.MinY);
    const std::string s = LlegeixCapa("punts");
    EXPECT_NE(std::string::npos, s.find("header PNT 1.1 16 1")) << s;
}

TEST_F(SdoPointImportTest, NoRowAndNoQueryWriteAnEmptyLayer)
{
    Obre("GIS.CITIES", COLUMNES_CIUTATS);
    capa.AmbitSenseObjectes = ENVOLUPANT{1, 2, 3, 4};
    ASSERT_EQ(2, ImportaPuntsSDO(&capa, 1, nullptr, nullptr, nullptr, nullptr)) << ::testing::PrintToString(CaixesSDO());
    std::string s = LlegeixCapa("punts");
    EXPECT_NE(std::string::npos, s.find("header PNT 1.1 16 0")) << s;
    EXPECT_NE(std::string::npos, s.find("env 1.0 2.0 3.0 4.0")) << s;
}

// A vertex row whose coordinate is not a number stops the import: 486 naming the key, and the
// earlier layer of the name is left byte for byte, with nothing beside it.
TEST_F(SdoPointImportTest, FailedImportKeepsTheOldLayer)
{
    Obre("KX.MPTS", std::string(MULTIPUNTS) + "UPDATE MPTS_GEOM_VERTICES SET X = 'x' WHERE ID = 2 AND VID = 3;");
    ASSERT_EQ(2, ImportaPuntsSDO(&capa, 1, nullptr, nullptr, nullptr, nullptr));
    const std::string pnt = Llegeix(dir / "sortida" / "punts.pnt"), dbf = Llegeix(dir / "sortida" / "puntsT.dbf");
    CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("sortida/punts").c_str(), sizeof capa.NomFitxerSortida);
    EXPECT_EQ(1, ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte("SDOTop (2: coordinate)")) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(pnt, Llegeix(dir / "sortida" / "punts.pnt"));
    EXPECT_EQ(dbf, Llegeix(dir / "sortida" / "puntsT.dbf"));
    EXPECT_EQ(3, std::distance(fs::directory_iterator(dir / "sortida"), fs::directory_iterator()));
}

// On the sdo_point path too, a coordinate that is not a number is reported with the key of its
// row.
TEST_F(SdoPointImportTest, RefusedPointCoordinateNamesItsKey)
{
    Obre("GIS.CITIES", std::string(COLUMNES_CIUTATS) + "UPDATE CITIES SET LOC_PY = 'y' WHERE CODE = 'GI';");
    EXPECT_EQ(1, ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte("SDOTop (GI: coordinate)")) << ::testing::PrintToString(Caixes());
    EXPECT_FALSE(HiHaCaixaQueConte("SDOTop ()")) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(0, std::distance(fs::directory_iterator(dir / "sortida"), fs::directory_iterator()));
}

// Geometries of four or more dimensions are refused before anything is written, with their count.
class SdoPointDimensionsTest : public SdoPointImportTest, public ::testing::WithParamInterface<int>
{
};
TEST_P(SdoPointDimensionsTest, RefusedByTheirCount)
{
    const int dimensions = GetParam();
    Obre("GIS.CITIES",
         std::string(COLUMNES_CIUTATS) + "UPDATE CITIES SET LOC_DIMS = " + std::to_string(dimensions) + ";");
    ASSERT_EQ(dimensions, capa.NDimensions);
    KxGravadoraBuida();
    EXPECT_EQ(1, ImportaPuntsSDO(&capa, 0, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, CaixesSDO().size()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(FormataMissatge(msg_general::Dimensions_SDO_no_suportades, capa.Taula, dimensions),
              CaixesSDO()[0]);
    EXPECT_EQ(0, std::distance(fs::directory_iterator(dir / "sortida"), fs::directory_iterator()));
}
INSTANTIATE_TEST_SUITE_P(Counts, SdoPointDimensionsTest, ::testing::Values(4, 9));
} // namespace
} // namespace kxsdo
