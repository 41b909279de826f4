// Database layers of maps converted into the suite's own files through the Oracle Spatial fixture
// (SQLite through the driver manager), listed beside the layer's name with their data in the
// copies, the map's copy pointed at them, and no temporary link left.
#include "helpers/sdo_fixture.h"
#include "kxz_members.h"

#include "general/file_system.h"
#include "kxz/dependencies.h"
#include "kxz/gather_maps.h"
#include "kxz/package_build.h"
#include "win32/paths.h"

#include <algorithm>

namespace
{
namespace fs = std::filesystem;

// Describes the three columns of GIS.CITIES in the catalogue and neither creates nor fills the
// table, unlike CAMPS, which does both for its own.
const char COLUMNES_CIUTATS[] = R"(
INSERT INTO ALL_TAB_COLUMNS VALUES('GIS', 'CITIES', 'CODE', 'VARCHAR2', '', '10');
INSERT INTO ALL_TAB_COLUMNS VALUES('GIS', 'CITIES', 'NAME', 'VARCHAR2', '', '20');
INSERT INTO ALL_TAB_COLUMNS VALUES('GIS', 'CITIES', 'LOC', 'SDO_GEOMETRY', '', '1');
)";

// Two fields: a square with a square hole, and a rectangle given by its corners.
const char CAMPS[] = R"(
INSERT INTO ALL_CONSTRAINTS VALUES('KX', 'PK_FI', 'P', 'FIELDS');
INSERT INTO ALL_CONS_COLUMNS VALUES('KX', 'PK_FI', 'FIELDS', 'ID', 1);
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'FIELDS', 'ID', 'NUMBER', '0', '22');
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'FIELDS', 'NAME', 'VARCHAR2', '', '10');
INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'FIELDS', 'GEOM', 'SDO_GEOMETRY', '', '1');
INSERT INTO USER_SDO_GEOM_METADATA VALUES('KX', 'FIELDS', 'GEOM', '');
INSERT INTO ALL_SDO_GEOM_METADATA VALUES('KX', 'FIELDS', 'GEOM', '');
INSERT INTO SDO_DIMINFO VALUES('KX', 'FIELDS', 'X', '-10', '100');
INSERT INTO SDO_DIMINFO VALUES('KX', 'FIELDS', 'Y', '-10', '100');
CREATE TABLE FIELDS(ID INTEGER PRIMARY KEY, NAME TEXT, GEOM_DIMS INTEGER, GEOM_GTYPE INTEGER, GEOM_PX REAL,
  GEOM_PY REAL, GEOM_PZ REAL, GEOM_MINX REAL, GEOM_MINY REAL, GEOM_MAXX REAL, GEOM_MAXY REAL);
INSERT INTO FIELDS VALUES(1, 'wheat', 2, 3, NULL, NULL, NULL, 0, 0, 10, 10),
  (2, 'barley', 2, 3, NULL, NULL, NULL, 20, 0, 30, 5);
CREATE TABLE FIELDS_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER);
INSERT INTO FIELDS_GEOM_ELEMINFO VALUES(1, 1, 1), (1, 2, 1003), (1, 3, 1), (1, 4, 11), (1, 5, 2003), (1, 6, 1),
  (2, 1, 1), (2, 2, 1003), (2, 3, 3);
CREATE TABLE FIELDS_GEOM_VERTICES(ID INTEGER, VID INTEGER, X REAL, Y REAL, Z REAL);
INSERT INTO FIELDS_GEOM_VERTICES VALUES
  (1, 1, 0, 0, NULL), (1, 2, 10, 0, NULL), (1, 3, 10, 10, NULL), (1, 4, 0, 10, NULL), (1, 5, 0, 0, NULL),
  (1, 6, 2, 2, NULL), (1, 7, 2, 4, NULL), (1, 8, 4, 4, NULL), (1, 9, 4, 2, NULL), (1, 10, 2, 2, NULL),
  (2, 1, 20, 0, NULL), (2, 2, 30, 5, NULL);
)";

// Recull fills llista, and Noms and Copia read it back. Its arrays Noms and Copies run in
// parallel: Noms[i] is the path under which a file is listed, and Copies[i], when not null, the
// temporary file with its contents.
class CapesBaseDades : public kxsdo::SdoTest
{
  protected:
    LLISTA_DEPENDENCIES llista{};

    // The order matters: the paths of the copies are held in the list, so the files go before the
    // list is released, and both before the base fixture is torn down. The array of copies, or a
    // single entry in it, may be null.
    void TearDown() override
    {
        // The converted files live on as the copies until the package is written.
        for (uint32_t i = 0; llista.Copies && i < llista.nNoms; ++i)
            if (llista.Copies[i]) EsborraFitxer(llista.Copies[i]);
        AlliberaLlistaDependencies(&llista);
        SdoTest::TearDown();
    }

    // Writes the map as m/map.kxm and gathers it with the export of databases switched on, adding
    // the options given. Layer paths are relative to the folder m, so "..\dades\capa.rel" means
    // dades/capa.rel. A layer that is to be converted needs CreaCapa first.
    int Recull(const std::string &mapa, uint32_t opcions = 0)
    {
        fs::create_directories(dir / "m");
        EscriuTextWindows(dir / "m" / "map.kxm", mapa);
        llista.Opcions = OPCIO_EXPORTA_BASES_DADES | opcions;
        return AfegeixMapaIDependencies(&llista, Nom("m/map.kxm").c_str(), -1, 1);
    }

    // Keeps the order of the list, which the tests compare as well as the names.
    std::vector<std::string> Noms() const
    {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < llista.nNoms; ++i)
            v.push_back(llista.Noms[i]);
        return v;
    }
    // An empty result means either that the name is not listed or that it has no copy. The name
    // must match exactly, in the Windows form that Nom gives.
    std::string Copia(const std::string &nom) const
    {
        for (uint32_t i = 0; i < llista.nNoms; ++i)
            if (nom == llista.Noms[i]) return llista.Copies[i] ? llista.Copies[i] : "";
        return "";
    }
    // Takes the lines that follow [VECTOR_1], so the same checks serve a layer named by its link
    // and one named by data source and table. A failed ASSERT leaves only this helper, so callers
    // should do nothing after it that depends on its success.
    void ComprovaCapaConvertida(const std::string &seccio);
    // EXPECT is used because ASSERT can only leave a function returning void; after a failed
    // conversion the caller still receives a path.
    static fs::path P(const std::string &w)
    {
        std::string p;
        EXPECT_TRUE(KxRutaAPosix(w.c_str(), p)) << w;
        return p;
    }
};

// A layer of the map converted and listed beside its link (or data source).
void CapesBaseDades::ComprovaCapaConvertida(const std::string &seccio)
{
    CreaCapa("GIS.CITIES", COLUMNES_CIUTATS);
    {
        ASSERT_EQ(0, Recull("[VECTOR_1]\n" + seccio)) << ::testing::PrintToString(CaixesSDO());
        const std::string capa = Nom("dades/capa");
        // The map comes first, and the link capa.rel is replaced by three files built on its base
        // name: capa.pnt, capaT.dbf and capaT.rel.
        EXPECT_EQ((std::vector<std::string>{Nom("m/map.kxm"), capa + ".pnt", capa + "T.dbf", capa + "T.rel"}),
                  Noms());
        for (const char *sufix : {".pnt", "T.dbf", "T.rel"})
        {
            // The listed name says where the file belongs; the converted data are in the copy, so
            // that is the one that must exist.
            const std::string c = Copia(capa + sufix);
            ASSERT_FALSE(c.empty()) << sufix;
            EXPECT_TRUE(fs::exists(P(c))) << c;
        }
        // The table copy holds the rows of the database table.
        const std::string taula = Executa({"dbfdump", P(Copia(capa + "T.dbf")).string()});
        EXPECT_NE(std::string::npos, taula.find("Barcelona")) << taula;
        EXPECT_NE(std::string::npos, taula.find("Girona")) << taula;
        // The map's copy names the layer beside the link, relative as it was.
        const std::string mapa = Llegeix(P(Copia(Nom("m/map.kxm"))));
        // Only the copy is read here. Both ways of naming the layer, capa.rel or capa.dsn, must
        // end as the same capa.pnt.
        EXPECT_NE(std::string::npos, mapa.find("Fitxer=..\\dades\\capa.pnt")) << mapa;
        // No temporary link, no connection file or password in what the package would carry.
        for (const auto &e : fs::directory_iterator(dir / "tmp"))
            EXPECT_NE(0u, e.path().filename().string().rfind("SdoRelTmp", 0)) << e.path();
        for (const std::string &n : Noms())
        {
            EXPECT_EQ(std::string::npos, n.find(".dsn")) << n;
            EXPECT_EQ(std::string::npos, n.find(".sds")) << n;
        }
    }
}

TEST_F(CapesBaseDades, AnOracleSpatialLayerOfAMap)
{
    ComprovaCapaConvertida("Fitxer=..\\dades\\capa.rel\n");
}

TEST_F(CapesBaseDades, ADataSourceLayerOfAMapThroughItsTemporaryLink)
{
    // Here the map itself names the data source and the table, with no link file between them, yet
    // the expected list is the same as for the link.
    ComprovaCapaConvertida("Fitxer=..\\dades\\capa.dsn\nTaula=GIS.CITIES\n");
}

TEST_F(CapesBaseDades, APackageOfTheMapCarriesTheConvertedLayerAndNoDataSource)
{
    CreaCapa("GIS.CITIES", COLUMNES_CIUTATS);
    fs::create_directories(dir / "m");
    EscriuTextWindows(dir / "m" / "map.kxm", "[VECTOR_1]\nFitxer=..\\dades\\capa.rel\n");
    const std::string paquet = Nom("map.kxz");
    ASSERT_EQ(0, CreaPaquetDocument(paquet.c_str(), Nom("m/map.kxm").c_str(), nullptr, 0, nullptr, 2, 6,
                                    nullptr, OPCIO_AMB_DEPENDENCIES | OPCIO_EXPORTA_BASES_DADES, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    // The member names are read back from the written package, without unpacking it.
    DIRECTORI_KXZ *d = LlegeixDirectoriPaquet(dir / "map.kxz");
    ASSERT_NE(nullptr, d);
    const std::vector<std::string> membres = NomsDesatsOrdenats(d);
    // Members keep the folders m and dades from their common parent, so that the relative path
    // inside the map still holds after unpacking. The names are sorted, so this says nothing about
    // their order in the package.
    EXPECT_EQ(
        (std::vector<std::string>{"dades\\capa.pnt", "dades\\capaT.dbf", "dades\\capaT.rel", "m\\map.kxm"}),
        membres);
    // The converted files went with the package's temporary files.
    EXPECT_EQ(0u, FitxersTemporals());
}

TEST_F(CapesBaseDades, APackageOfTheLayersLinkCarriesTheConvertedLayer)
{
    const std::string rel = CreaCapa("GIS.CITIES", COLUMNES_CIUTATS);
    const std::string paquet = Nom("capa.kxz");
    ASSERT_EQ(0, CreaPaquetDocument(paquet.c_str(), rel.c_str(), nullptr, 0, nullptr, 2, 6, nullptr,
                                    OPCIO_AMB_DEPENDENCIES | OPCIO_EXPORTA_BASES_DADES, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr))
        << ::testing::PrintToString(CaixesSDO());
    DIRECTORI_KXZ *d = LlegeixDirectoriPaquet(dir / "capa.kxz");
    ASSERT_NE(nullptr, d);
    const std::vector<std::string> membres = NomsDesatsOrdenats(d);
    // The link and its converted files share one folder, so the members carry no folder name. The
    // link that was asked for, capa.rel, is not among them; capaT.rel is.
    EXPECT_EQ((std::vector<std::string>{"capa.pnt", "capaT.dbf", "capaT.rel"}), membres);
    EXPECT_EQ(0u, FitxersTemporals());
}

TEST_F(CapesBaseDades, OnlyTheLayersOfAMapLeaveTheConvertedFilesAsTheyAre)
{
    CreaCapa("GIS.CITIES", COLUMNES_CIUTATS);
    // The layer is named under Fitxer2 instead of Fitxer, and OPCIO_NOMES_CAPES asks for the
    // layers without the map.
    ASSERT_EQ(0, Recull("[VECTOR_1]\nFitxer2=..\\dades\\capa.rel\n", OPCIO_NOMES_CAPES))
        << ::testing::PrintToString(CaixesSDO());
    const std::string capa = Nom("dades/capa");
    // The same three names as for a whole map, but without the map at the front.
    EXPECT_EQ((std::vector<std::string>{capa + ".pnt", capa + "T.dbf", capa + "T.rel"}), Noms());
    // No map copy is made, and no key is written into the converted point file.
    EXPECT_EQ(std::string::npos, Llegeix(P(Copia(capa + ".pnt"))).find("Fitxer"));
}

TEST_F(CapesBaseDades, AFailedConversionIsToldWithItsTableAndTheMapGoesOn)
{
    // The catalogue rows describe CITIES only, so the table named by the link has no columns to be
    // found.
    CreaCapa("GIS.NOSUCHTABLE", COLUMNES_CIUTATS);
    // The result is still 0: a layer that cannot be converted does not make the gathering fail. A
    // return code alone therefore proves no conversion, which is why other tests also look at the
    // names, the copies or the messages.
    EXPECT_EQ(0, Recull("[VECTOR_1]\nFitxer=..\\dades\\capa.rel\n[VECTOR_2]\nFitxer=other.pnt\n"));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Error_important) + ": \"" + Nom("dades/capa.rel")))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Nom("m/map.kxm"), Noms().front());
    EXPECT_EQ(0u, FitxersTemporals());
}
// A polygon layer of a map: the nine files of a polygon layer beside the link, the polygons and
// the tables in the copies, the map's copy naming the polygon file and the metadata copies tying
// the renamed polygon and arc files to each other.
TEST_F(CapesBaseDades, AnOracleSpatialPolygonLayerIsListedAsItsNineFiles)
{
    // CAMPS holds two shapes: a square from 0 to 10 with a hole from 2 to 4, and a rectangle
    // stored only as the corners (20,0) and (30,5). The hole's element starts at ordinate 11,
    // since the five outer vertices take 5 x 2 = 10 ordinates. The view set in the map, -50 to
    // 150, encloses both shapes.
    CreaCapa("KX.FIELDS", CAMPS);
    ASSERT_EQ(
        0,
        Recull("[VISTA]\nMinX=-50\nMaxX=150\nMinY=-50\nMaxY=150\n[VECTOR_1]\nFitxer=..\\dades\\capa.rel\n"))
        << ::testing::PrintToString(CaixesSDO());
    // Stricter than the return code, which is 0 even when a layer fails.
    EXPECT_EQ(std::vector<std::string>{}, CaixesSDO());
    const std::string capa = Nom("dades/capa");
    // Three groups of three: polygons, arcs and nodes, each a geometry file with its own table and
    // metadata, the latter two marked P, A or N after the base name.
    EXPECT_EQ((std::vector<std::string>{Nom("m/map.kxm"), capa + ".pol", capa + "P.dbf", capa + "P.rel",
                                        capa + ".arc", capa + "A.dbf", capa + "A.rel", capa + ".nod",
                                        capa + "N.dbf", capa + "N.rel"}),
              Noms());
    for (const std::string &n : Noms())
    {
        ASSERT_FALSE(Copia(n).empty()) << n;
        EXPECT_TRUE(fs::is_regular_file(P(Copia(n)))) << n;
    }
    // The hole is taken out of the square; the rectangle is whole.
    const std::string poligons =
        Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/vector/read_pol.py",
                 P(Copia(capa + ".pol")).string(), P(Copia(capa + ".arc")).string()});
    // 10 x 10 less the 2 x 2 hole leaves 96, in two rings.
    EXPECT_NE(std::string::npos, poligons.find("rings 2 valid True area 96.000000 ccw_as_flagged True"))
        << poligons;
    // Two corners have to become a closed ring of 10 x 5 = 50.
    EXPECT_NE(std::string::npos, poligons.find("rings 1 valid True area 50.000000 ccw_as_flagged True"))
        << poligons;
    // Two rows must give two polygons; a third could be, for instance, the hole turned into a
    // polygon of its own.
    EXPECT_EQ(std::string::npos, poligons.find("polygon 3")) << poligons;
    const std::string taula = Executa({"dbfdump", P(Copia(capa + "P.dbf")).string()});
    EXPECT_NE(std::string::npos, taula.find("wheat")) << taula;
    EXPECT_NE(std::string::npos, taula.find("barley")) << taula;
    for (const char *sufix : {"A.dbf", "N.dbf"})
    {
        // Starts at -1 so that only a reported exit code of 0 passes. The arc and node tables are
        // merely required to be readable; their contents are not compared.
        int codi = -1;
        Executa({"dbfdump", P(Copia(capa + sufix)).string()}, &codi);
        EXPECT_EQ(0, codi) << sufix;
    }
    const std::string mapa = Llegeix(P(Copia(Nom("m/map.kxm"))));
    EXPECT_NE(std::string::npos, mapa.find("Fitxer=..\\dades\\capa.pol")) << mapa;
    // A separate parser reads the metadata copies. Setting optionxform to str keeps the case of
    // the keys, which configparser would otherwise lower; without interpolation a percent sign
    // stays literal, and strict=False tolerates repeated keys. Each file prints one line, with "-"
    // for a key it lacks.
    const std::string lligams =
        Python("import configparser, sys\n"
               "for f in sys.argv[1:]:\n"
               "    c = configparser.ConfigParser(interpolation=None, strict=False)\n"
               "    c.optionxform = str\n"
               "    c.read(f, encoding='cp1252')\n"
               "    s = 'OVERVIEW:ASPECTES_TECNICS'\n"
               "    print(c.get(s, 'ArcSource', fallback='-'), c.get(s, 'Ciclat1', fallback='-'))\n",
               {P(Copia(capa + "P.rel")).string(), P(Copia(capa + "A.rel")).string()});
    // The polygon metadata name the arc file and the arc metadata name the polygon file, each
    // without the opposite key. The names are those of the listed files, not of the temporary
    // copies.
    EXPECT_EQ("capa.arc -\n- capa.pol\n", lligams);
    // The temporary folder holds the copies and nothing else.
    std::vector<std::string> copies, presents;
    for (const std::string &n : Noms())
        copies.push_back(P(Copia(n)).filename().string());
    for (const auto &e : fs::directory_iterator(dir / "tmp"))
        presents.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so both lists are sorted before they are compared.
    std::sort(copies.begin(), copies.end());
    std::sort(presents.begin(), presents.end());
    // Equality works both ways: a missing copy fails, and so does a leftover file or folder.
    EXPECT_EQ(copies, presents);
}
} // namespace
