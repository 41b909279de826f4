// Raster zones as polygons and their combinations with vector layers, checked against shapely's
// union of the cells of each value; raster values at points against gdallocationinfo on the same
// IMG described by an ENVI header; and the deletion of a layer's files by its extension.
#include "topo/polygon_fixture.h"
#include "helpers/layer_tables.h"
#include "topogen/vec_text.h"

#include "docrel/doc_from_metadata.h"
#include "docrel/raster_doc.h"
#include "rasterproc/row_scan_context.h"
#include "refsys/envelope.h"
#include "docrel/metadata_doc_texts.h"
#include "rel/metadata_reader.h"
#include "rel/polygon_arc_source.h"
#include "topogen/layer_file_deletion.h"
#include "topogen/raster_point_values.h"
#include "conversions/raster_statistics.h"
#include "conversions/raster_zones.h"
#include "conversions/topology_drivers.h"
#include "vector/topology_writing.h"

#include <algorithm>
#include <set>
#include <sstream>

using namespace kxtopo_prova;

namespace
{
using FILES = std::vector<std::vector<int>>;

// Zones with an island (5 inside 2), a NODATA corner (0) and no two cells of one value meeting
// only at a corner.
const FILES ZONES = {
    {1, 1, 1, 2, 2, 2}, {1, 1, 1, 2, 5, 2}, {1, 3, 3, 3, 2, 2},
    {1, 3, 3, 3, 2, 2}, {4, 4, 4, 4, 4, 4}, {4, 4, 4, 4, 4, 0},
};

// Python over ZONES: for each value v in turn, u the union of its cells (shapely's box and
// unary_union imported).
const char *const CADA_ZONA =
    "g = [[1,1,1,2,2,2],[1,1,1,2,5,2],[1,3,3,3,2,2],[1,3,3,3,2,2],[4,4,4,4,4,4],[4,4,4,4,4,0]]\n"
    "for v in range(1, 6):\n"
    "    u = unary_union([box(c, 5 - r, c + 1, 6 - r) for r in range(6) for c in range(6) if g[r][c] == v])\n";

// A second raster that splits every zone of the first at the row between 2 and 3; its cells all
// hold data, so the NODATA corner of the first is a zone of the two together.
const FILES SEGON = {{7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7},
                     {8, 8, 8, 8, 8, 8}, {8, 8, 8, 8, 8, 8}, {8, 8, 8, 8, 8, 8}};

// The zones of both rasters as the values of one.
FILES Combinades()
{
    FILES c = ZONES;
    for (size_t r = 0; r < c.size(); r++)
        for (int &v : c[r])
            v = v * 10 + SEGON[r][0];
    return c;
}

class ZonesRasterTest : public TopoTest
{
  protected:
    // The file name of a path as the layers name it.
    static std::string NomDe(const std::string &cami) { return cami.substr(cami.find_last_of("\\/") + 1); }
    std::vector<METADADES_CAPA *> mds;

    void TearDown() override
    {
        for (METADADES_CAPA *m : mds)
            AlliberaMetaDades(m);
        TopoTest::TearDown();
    }

    // A byte band "nom.img" (row 0 north, square cells of side `cella` from 0,0) with its
    // "nomI.rel" (NODATA 0) and an ENVI header "nom.hdr" that describes the same file to GDAL.
    void Raster(const std::string &nom, const FILES &files, int cella = 1)
    {
        const int cols = static_cast<int>(files[0].size()), rows = static_cast<int>(files.size());
        std::string dades;
        for (const auto &f : files)
            for (int v : f)
                dades.push_back(static_cast<char>(v));
        Escriu(dir / (nom + ".img"), dades);
        EscriuTextWindows(
            dir / (nom + "I.rel"),
            "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\n"
            "FileIdentifier=capa_" +
                nom +
                "\n[IDENTIFICATION]\nDatasetTitle=Zones\n"
                "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=" +
                std::to_string(cols) + "\nrows=" + std::to_string(rows) +
                "\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                "unitats=m\n[EXTENT]\nMinX=0\nMaxX=" +
                std::to_string(cols * cella) + "\nMinY=0\nMaxY=" + std::to_string(rows * cella) +
                "\n[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1\nNomCamp_1=valor\n"
                "[ATTRIBUTE_DATA:valor]\nNomFitxer=" +
                nom + ".img\nNODATA=0\n");
        Escriu(dir / (nom + ".hdr"), "ENVI\nsamples = " + std::to_string(cols) +
                                         "\nlines = " + std::to_string(rows) +
                                         "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                                         "data type = 1\ninterleave = bsq\nbyte order = 0\n"
                                         "map info = {Arbitrary, 1, 1, 0, " +
                                         std::to_string(rows * cella) + ", " + std::to_string(cella) +
                                         ", " + std::to_string(cella) + ", 0}\n");
    }

    METADADES_CAPA *MD(const std::string &nom)
    {
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(0u, LlegeixMetaDades(Nom(nom + ".img").c_str(), &md, nullptr, 2) & MD_LLEGIDA_NO_USABLE);
        mds.push_back(md);
        return md;
    }

    // The line layer "l.vec" as the only vector input, its path and the list the calls take.
    struct LINIES_UNIQUES
    {
        std::string linies;
        const char *vectors[1];
    };
    LINIES_UNIQUES capa_linies{};

    LINIES_UNIQUES &CapaLinies(const std::vector<LINIA> &linies)
    {
        Linies("l", linies);
        capa_linies.linies = Nom("l.vec");
        capa_linies.vectors[0] = capa_linies.linies.c_str();
        return capa_linies;
    }

    // The ZONES raster as the only input, in the forms the calls take it.
    struct RASTER_UNIC
    {
        METADADES_CAPA *md[1];
        uint32_t bandes[1];
        std::string raster;
        const char *rasters[1];
    };
    RASTER_UNIC zones{};

    RASTER_UNIC &RasterZones()
    {
        Raster("z", ZONES);
        zones.md[0] = MD("z");
        zones.bandes[0] = 0;
        zones.raster = Nom("z.img");
        zones.rasters[0] = zones.raster.c_str();
        return zones;
    }

    // Sorted "(value, area)" of the polygons of a layer: area from the ".pol" record, value from
    // the last field of its "P.dbf".
    std::string Zones(const std::string &pol, bool amb_valor = true)
    {
        char arcs[MIDA_CAMI];
        EXPECT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom(pol + ".pol").c_str()));
        int c = -1;
        std::string r = Python(
            "import struct, sys\nfrom dbfread import DBF\n"
            "d = open(sys.argv[1], 'rb').read()\n"
            "a = open(sys.argv[2], 'rb').read()\n"
            "n, = struct.unpack_from('<I', d, 40)\n"
            "na, = struct.unpack_from('<I', a, 40)\n"
            "t = DBF(sys.argv[3], load=True)\n"
            "camp = t.field_names[-1]\n"
            "v = {r['ID_GRAFIC']: r[camp] for r in t.records}\n"
            "print(sorted((int(v[p]) if " +
                std::string(amb_valor ? "1" : "0") +
                " else 0, round(abs(struct.unpack_from('<4dIIIIdd', d,"
                " 48 + 8 * na + 64 * p)[9]), 6)) for p in range(1, n)))\n",
            {(dir / (pol + ".pol")).string(), (dir / NomDe(arcs)).string(), (dir / (pol + "P.dbf")).string()},
            &c);
        EXPECT_EQ(0, c) << r;
        return r;
    }

    // The same from shapely: the union of the unit cells of each value (NODATA 0 left out), one
    // entry per part; `canvis` maps values merged into another.
    std::string ZonesShapely(const FILES &files, const std::map<int, int> &canvis = {})
    {
        std::string g = "[";
        for (const auto &f : files)
        {
            g += "[";
            for (int v : f)
                g += std::to_string(canvis.count(v) ? canvis.at(v) : v) + ",";
            g += "],";
        }
        g += "]";
        int c = -1;
        std::string r =
            Python("from shapely.geometry import box\nfrom shapely.ops import unary_union\n"
                   "g = " +
                       g +
                       "\nrows = len(g)\nres = []\n"
                       "for v in sorted({x for f in g for x in f} - {0}):\n"
                       "    u = unary_union([box(c, rows - 1 - r, c + 1, rows - r) for r in range(rows)"
                       " for c in range(len(g[r])) if g[r][c] == v])\n"
                       "    for p in getattr(u, 'geoms', [u]): res.append((v, round(p.area, 6)))\n"
                       "print(sorted(res))\n",
                   &c);
        EXPECT_EQ(0, c) << r;
        return r;
    }

    // The areas alone of a "(value, area)" list, sorted.
    std::string Arees(const std::string &zones)
    {
        int c = -1;
        std::string r = Python("import sys\nprint(sorted(a for v, a in eval(sys.argv[1])))\n", {zones}, &c);
        EXPECT_EQ(0, c) << r;
        return r;
    }

    // No temporary layer of the runs left in the folder.
    void SenseTemporals()
    {
        for (const auto &e : fs::directory_iterator(dir))
        {
            const std::string n = e.path().filename().string();
            EXPECT_TRUE(n.rfind("MCP", 0) != 0 && n.rfind("MRC", 0) != 0 && n.rfind("TMP", 0) != 0) << n;
        }
    }

    // A ".vec" line layer with its ".dvc".
    void Linies(const std::string &nom, const std::vector<LINIA> &linies, const std::string &tipus = "line")
    {
        Escriu(dir / (nom + ".vec"), kxtopogen::TextVec(linies));
        EscriuTextWindows(
            dir / (nom + ".dvc"),
            "file title  : linies\nid type     : long\nfile type   : ascii\nobject type : " + tipus +
                "\nref. system : UTM-31N-ETRS89\nref. units  : m\nunit dist.  : 1\nmin. X      : -10\n"
                "max. X      : 20\nmin. Y      : -10\nmax. Y      : 20\npos'n error : unknown\n"
                "resolution  : unknown\n");
    }

    // A point layer written by the library's writers: ".pnt", ".dvt", "T.dbf" (ID_GRAFIC, NOM) and
    // "T.rel".
    void Punts(const std::string &nom, const std::vector<PUNT_2D> &punts, const char *error = "unknown",
               const std::string &sistema = "UTM-31N-ETRS89")
    {
        CAPCALERA_VECTOR c;
        InicialitzaCapcaleraVector(&c);
        memcpy(c.tipus, "PNT", 4);
        c.n_elements = static_cast<uint32_t>(punts.size());
        for (const PUNT_2D &p : punts)
            AmpliaEnvolupantAmbVertex(&p, &c.envolupant);
        FILE *f;
        ASSERT_EQ(1, ObreNouFitxerTopologic(&f, Nom(nom + ".pnt").c_str(), 0));
        ASSERT_EQ(0, EscriuCapcaleraVector(f, &c));
        ASSERT_EQ(1, EscriuVertexs(f, punts.data(), c.n_elements));
        ASSERT_EQ(0, fclose(f));
        EscriuTextWindows(
            dir / (nom + ".dvt"),
            "file title  : Pous\nref. system : " + sistema + "\nref. units  : m\n" +
                std::string("unit dist.  : 1\n"
                            "min. X      : 0\nmax. X      : 6\nmin. Y      : 0\nmax. Y      : 6\n"
                            "pos'n error : ") +
                error + "\nresolution  : unknown\ntolerance   : 0.5\n");
        std::vector<std::vector<std::string>> files;
        for (size_t i = 0; i < punts.size(); i++)
            files.push_back({std::to_string(i), "p" + std::to_string(i)});
        kxsuport::CreaTaulaShapelib(dir / (nom + "T.dbf"), {"-n", "ID_GRAFIC", "6", "0", "-s", "NOM", "8"},
                                    files);
        EscriuTextWindows(dir / (nom + "T.rel"), "[PRINCIPAL]\nIdGrafic=ID_GRAFIC\n");
    }
};

TEST_F(ZonesRasterTest, ZonesAreTheUnionOfTheCellsOfEachValue)
{
    auto &[md, bandes, raster, rasters] = RasterZones();
    // Without a condition, and with one whose low bits are clear (nothing selected): as traced.
    CONDICIO_POLIGONS cap{};
    cap.criteris_eliminacio = 0x80;
    const std::string esperat = ZonesShapely(ZONES);
    const CONDICIO_POLIGONS *condicions[] = {nullptr, &cap};
    for (const CONDICIO_POLIGONS *condicio : condicions)
    {
        SCOPED_TRACE(condicio ? "buida" : "sense");
        const std::string nom = condicio ? "buida" : "sense";
        KxGravadoraBuida();
        ASSERT_EQ(0, ConverteixRastersEnPoligons(Nom(nom + ".pol").c_str(), rasters, md, bandes, 1, condicio))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(esperat, Zones(nom));
    }
    SenseTemporals();
}

TEST_F(ZonesRasterTest, PolygonsTheConditionSelectsJoinTheirNeighbour)
{
    auto &[md, bandes, raster, rasters] = RasterZones();
    // An area below 1.5: the island goes into the zone around it.
    CONDICIO_POLIGONS petits{};
    petits.criteris_eliminacio = ELIMINA_PER_AREA;
    petits.llindar_area = 1.5;
    ASSERT_EQ(0, ConverteixRastersEnPoligons(Nom("petits.pol").c_str(), rasters, md, bandes, 1, &petits))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(ZonesShapely(ZONES, {{5, 2}}), Zones("petits"));
    SenseTemporals();
}

// Zones whose cells of one value meet at a corner are polygons of several parts; a small zone
// still joins its neighbour, and the other zones stay as they are without a condition.
TEST_F(ZonesRasterTest, ACriterionOverZonesOfSeveralParts)
{
    // 1 and 2 meet in a checkerboard corner, so each is a zone of two parts; 3 is a single cell.
    const FILES amb_illa = {{1, 1, 2, 2, 2}, {1, 1, 2, 3, 2}, {2, 2, 1, 1, 2}, {2, 2, 1, 1, 2}};
    FILES sense_illa = amb_illa;
    sense_illa[1][3] = 2;
    Raster("z", amb_illa);
    Raster("s", sense_illa);
    METADADES_CAPA *md_z[] = {MD("z")}, *md_s[] = {MD("s")};
    const uint32_t bandes[] = {0};
    const std::string rz = Nom("z.img"), rs = Nom("s.img");
    const char *z[] = {rz.c_str()}, *s[] = {rs.c_str()};
    ASSERT_EQ(0, ConverteixRastersEnPoligons(Nom("sense.pol").c_str(), s, md_s, bandes, 1, nullptr))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ("[(1, 8.0), (2, 12.0)]\n", Zones("sense"));
    CONDICIO_POLIGONS petits{};
    petits.criteris_eliminacio = ELIMINA_PER_AREA;
    petits.llindar_area = 1.5;
    KxGravadoraBuida();
    ASSERT_EQ(0, ConverteixRastersEnPoligons(Nom("petits.pol").c_str(), z, md_z, bandes, 1, &petits))
        << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Zones("sense"), Zones("petits"));
    SenseTemporals();

    // A failure after the tracing leaves nothing under the result's name.
    // (a merge allowed only across arcs whose logical field, one the arc table lacks, is true).
    CONDICIO_POLIGONS logic = petits;
    logic.opcions_fusio = ELIMINA_FUSIO_ARCS_LOGICS;
    logic.camp_enllac_arc_fusio = static_cast<uint32_t>(-1);
    logic.camp_arc_fusio = 99;
    KxGravadoraBuida();
    EXPECT_EQ(1, ConverteixRastersEnPoligons(Nom("fallada.pol").c_str(), z, md_z, bandes, 1, &logic));
    EXPECT_FALSE(Caixes().empty());
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_NE(0u, e.path().filename().string().rfind("fallada", 0)) << e.path();
    SenseTemporals();
}

// Grids of 10 m cells for the area criterion. A band of 1 around a hole without data.
FILES AmbForat(int fila, int columna, int mida)
{
    FILES f(6, std::vector<int>(6, 1));
    for (int r = fila; r < fila + mida; r++)
        for (int c = columna; c < columna + mida; c++)
            f[r][c] = 0;
    return f;
}

// An 8 x 8 checkerboard of 1 and 2 (each value one zone of corner-touching cells) beside a block
// of 3, above a block of 4.
FILES Escacs()
{
    FILES f(16, std::vector<int>(16, 4));
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 16; c++)
            f[r][c] = c >= 8 ? 3 : 1 + (r + c) % 2;
    return f;
}

// A diagonal chain of six cells of 1, corner to corner, in a field of 2.
FILES Diagonal()
{
    FILES f(8, std::vector<int>(8, 2));
    for (int i = 1; i <= 6; i++)
        f[i][i] = 1;
    return f;
}

// Blobs of four classes with a corner without data.
const FILES TAQUES = {
    {0, 0, 0, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 1, 3, 3, 2, 2, 2}, {0, 0, 1, 1, 3, 3, 3, 2, 4, 4},
    {1, 1, 1, 3, 3, 3, 2, 2, 4, 4}, {1, 1, 3, 3, 4, 4, 4, 2, 2, 4}, {2, 1, 1, 3, 4, 1, 4, 4, 2, 2},
    {2, 2, 1, 1, 4, 4, 4, 3, 3, 2}, {2, 2, 2, 1, 1, 4, 3, 3, 3, 3},
};

// The same with a cell of 1 inside 4 given the value 4.
FILES TaquesSenseIlla()
{
    FILES f = TAQUES;
    f[5][5] = 4;
    return f;
}

// With an area criterion each zone is judged whole, as the conversion without a criterion draws it:
// a zone at or above the threshold stays as it is, whatever its parts or the holes without data
// in it, and one below it joins a neighbour. So the zones with the criterion are those of the
// same raster without it, its small zones given the value of the zone they join.
struct CAS_CRITERI
{
    const char *nom;
    FILES files;
    double llindar;            // m2
    FILES esperat;             // the small zones given the value they take; empty: none
    const char *sense_criteri; // the zones of `esperat` without a criterion, when checked here
};

class CriteriZonesTest : public ZonesRasterTest
{
  protected:
    void Comprova(const CAS_CRITERI &cas)
    {
        SCOPED_TRACE(cas.nom);
        const std::string nom = cas.nom;
        const FILES &esperat = cas.esperat.empty() ? cas.files : cas.esperat;
        Raster(nom, cas.files, 10);
        Raster(nom + "_e", esperat, 10);
        METADADES_CAPA *md[] = {MD(nom)}, *md_e[] = {MD(nom + "_e")};
        const uint32_t bandes[] = {0};
        const std::string r = Nom(nom + ".img"), r_e = Nom(nom + "_e.img");
        const char *rasters[] = {r.c_str()}, *rasters_e[] = {r_e.c_str()};
        KxGravadoraBuida();
        ASSERT_EQ(0, ConverteixRastersEnPoligons(Nom(nom + "_s.pol").c_str(), rasters_e, md_e, bandes, 1,
                                                 nullptr))
            << ::testing::PrintToString(Caixes());
        const std::string sense = Zones(nom + "_s");
        if (cas.sense_criteri)
        {
            EXPECT_EQ(cas.sense_criteri, sense);
        }
        CONDICIO_POLIGONS petits{};
        petits.criteris_eliminacio = ELIMINA_PER_AREA;
        petits.llindar_area = cas.llindar;
        KxGravadoraBuida();
        EXPECT_EQ(0, ConverteixRastersEnPoligons(Nom(nom + "_c.pol").c_str(), rasters, md, bandes, 1, &petits))
            << ::testing::PrintToString(Caixes());
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        if (fs::exists(dir / (nom + "_c.pol")))
        {
            EXPECT_EQ(sense, Zones(nom + "_c"));
        }
        SenseTemporals();
    }
};

TEST_F(CriteriZonesTest, HolesWithoutDataInAZone)
{
    FILES vora_forat = AmbForat(1, 1, 2);
    vora_forat[1][3] = 3;
    const CAS_CRITERI casos[] = {
        {"forat", AmbForat(1, 1, 2), 250, {}, "[(1, 3200.0)]\n"},
        {"cella_buida", AmbForat(1, 1, 1), 250, {}, "[(1, 3500.0)]\n"},
        // A small zone beside a hole without data joins the zone with data, not the hole.
        {"vora_forat", vora_forat, 250, AmbForat(1, 1, 2), "[(1, 3200.0)]\n"},
    };
    for (const CAS_CRITERI &cas : casos)
        Comprova(cas);
}

TEST_F(CriteriZonesTest, ZonesOfCornerTouchingParts)
{
    const CAS_CRITERI casos[] = {
        {"escacs", Escacs(), 250, {}, "[(1, 3200.0), (2, 3200.0), (3, 6400.0), (4, 12800.0)]\n"},
        {"diagonal", Diagonal(), 250, {}, "[(1, 600.0), (2, 5800.0)]\n"},
        {"diagonal150", Diagonal(), 150, {}, nullptr},
    };
    for (const CAS_CRITERI &cas : casos)
        Comprova(cas);
}

TEST_F(CriteriZonesTest, ASmallZoneOfTwoPartsGoesWhole)
{
    FILES parella(6, std::vector<int>(6, 2));
    parella[1][1] = parella[2][2] = 5;
    // Two cells meeting at a corner are one zone of 200 m2: kept at 150, joined at 250.
    const CAS_CRITERI casos[] = {
        {"parella150", parella, 150, {}, "[(2, 3400.0), (5, 200.0)]\n"},
        {"parella250", parella, 250, FILES(6, std::vector<int>(6, 2)), "[(2, 3600.0)]\n"},
    };
    for (const CAS_CRITERI &cas : casos)
        Comprova(cas);
}

TEST_F(CriteriZonesTest, BlobsWithACornerWithoutData)
{
    const CAS_CRITERI casos[] = {
        {"taques", TAQUES, 90, {}, nullptr},
        // The one small zone there, a cell of 1, joins the zone of 4 around it.
        {"taques150", TAQUES, 150, TaquesSenseIlla(), nullptr},
    };
    for (const CAS_CRITERI &cas : casos)
        Comprova(cas);
}

TEST_F(ZonesRasterTest, ZonesOfTwoRastersTogether)
{
    Raster("z", ZONES);
    Raster("s", SEGON);
    METADADES_CAPA *md[] = {MD("z"), MD("s")};
    const uint32_t bandes[] = {0, 0};
    const std::string rz = Nom("z"), rs = Nom("s.img");
    const char *rasters[] = {rz.c_str(), rs.c_str()};
    ASSERT_EQ(0, ConverteixRastersEnPoligons(Nom("dos.pol").c_str(), rasters, md, bandes, 2, nullptr))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Arees(ZonesShapely(Combinades())), Arees(Zones("dos")));
}

TEST_F(ZonesRasterTest, TopologyWithLineLayersInEitherOrder)
{
    auto &[md, bandes, raster, rasters] = RasterZones();
    auto &[linies, vectors] = CapaLinies({{{0, 2.5}, {6, 2.5}}});
    // The arcs: the zones' boundaries and the line, as long as shapely's union of them.
    int c = -1;
    const std::string esperat =
        Python("from shapely.geometry import box, LineString\nfrom shapely.ops import unary_union\n"
               "b = []\n" +
                   std::string(CADA_ZONA) +
               "    b += [u.boundary]\n"
               "print('%.6f' % unary_union(b + [LineString([(0, 2.5), (6, 2.5)])]).length)\n",
               &c);
    ASSERT_EQ(0, c) << esperat;
    for (uint8_t ordre : {0, 1})
    {
        SCOPED_TRACE(ordre);
        const std::string nom = "t" + std::to_string(ordre);
        ASSERT_EQ(0, CreaTopologiaRasterIVectors(Nom(nom + ".arc").c_str(), rasters, md, bandes, 1, vectors,
                                                 1, nullptr, ordre))
            << ::testing::PrintToString(Caixes());
        std::string longitud = Python("import struct, sys\nd = open(sys.argv[1], 'rb').read()\n"
                                      "n, = struct.unpack_from('<I', d, 40)\n"
                                      "print('%.6f' % sum(struct.unpack_from('<4dIIIId', d, 48 + 56 * k)[8]"
                                      " for k in range(n)))\n",
                                      {(dir / (nom + ".arc")).string()}, &c);
        EXPECT_EQ(esperat, longitud);
    }
    SenseTemporals();
}

// A polygon result over a line layer: the lines subdivide the zones, whose values label the
// pieces; the line layer, without polygons, gives no attributes.
TEST_F(ZonesRasterTest, PolygonTopologyWithALineLayer)
{
    auto &[md, bandes, raster, rasters] = RasterZones();
    auto &[linies, vectors] = CapaLinies({{{0, 2.5}, {6, 2.5}}});
    int c = -1;
    const std::string esperat =
        Python("from shapely.geometry import box\nfrom shapely.ops import unary_union\n"
               "res = []\n" +
                   std::string(CADA_ZONA) +
               "    for m in (box(0, 0, 6, 2.5), box(0, 2.5, 6, 6)):\n"
               "        x = u.intersection(m)\n"
               "        for p in getattr(x, 'geoms', [x]):\n"
               "            if p.area > 0: res.append((v, round(p.area, 6)))\n"
               "print(sorted(res))\n",
               &c);
    ASSERT_EQ(0, c) << esperat;
    for (uint8_t ordre : {0, 1})
    {
        SCOPED_TRACE(ordre);
        const std::string nom = "tq" + std::to_string(ordre);
        KxGravadoraBuida();
        ASSERT_EQ(0, CreaTopologiaRasterIVectors(Nom(nom + ".pol").c_str(), rasters, md, bandes, 1, vectors,
                                                 1, nullptr, ordre))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(esperat, Zones(nom));
    }
    SenseTemporals();
}

TEST_F(ZonesRasterTest, TopologyWithAPolygonLayer)
{
    Raster("z", ZONES);
    Raster("s", SEGON);
    METADADES_CAPA *md[] = {MD("z"), MD("s")};
    const uint32_t bandes[] = {0};
    const std::string raster = Nom("z.img"), segon = Nom("s.img");
    const char *rasters[] = {raster.c_str()};
    // The zones of another raster as the polygon layer: the faces of both.
    const char *rs[] = {segon.c_str()};
    ASSERT_EQ(0, ConverteixRastersEnPoligons(Nom("s.pol").c_str(), rs, &md[1], bandes, 1, nullptr));
    const std::string sp = Nom("s.pol");
    const char *pols[] = {sp.c_str()};
    ASSERT_EQ(0,
              CreaTopologiaRasterIVectors(Nom("tp.pol").c_str(), rasters, md, bandes, 1, pols, 1, nullptr, 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Arees(ZonesShapely(Combinades())), Arees(Zones("tp", false)));
    SenseTemporals();
}

TEST_F(ZonesRasterTest, LinesCutByTheZones)
{
    auto &[md, bandes, raster, rasters] = RasterZones();
    // A line across zones 1, 3 and 2.
    auto &[linies, ls] = CapaLinies({{{0.5, 2.5}, {5.5, 2.5}}});
    ASSERT_EQ(0, CreaArcsZonesRasterILinies(Nom("a.arc").c_str(), rasters, md, bandes, 1, ls, 1, nullptr, 0))
        << ::testing::PrintToString(Caixes());
    // The pieces of the line carry the value of the zone they lie in.
    int c = -1;
    std::string valors =
        Python("import struct, sys\nfrom dbfread import DBF\n"
               "d = open(sys.argv[1], 'rb').read()\nn, = struct.unpack_from('<I', d, 40)\n"
               "t = DBF(sys.argv[2], load=True)\nv = {r['ID_GRAFIC']: r for r in t.records}\n"
               "camp = [f for f in t.field_names if f.upper().startswith('VALOR')][0]\n"
               "res = []\n"
               "for k in range(n):\n"
               "    r = struct.unpack_from('<4dIIIId', d, 48 + 56 * k)\n"
               "    if abs(r[2] - r[3]) < 1e-9 and abs(r[2] - 2.5) < 1e-9:\n"
               "        res.append((round(r[0], 6), round(r[1], 6), v[k][camp]))\n"
               "print(sorted(res))\n",
               {(dir / "a.arc").string(), (dir / "aA.dbf").string()}, &c);
    EXPECT_EQ(0, c) << valors;
    EXPECT_EQ("[(0.5, 1.0, 1), (1.0, 4.0, 3), (4.0, 5.5, 2)]\n", valors);

    // Another extension: message 11, nothing written.
    KxGravadoraBuida();
    EXPECT_EQ(1, CreaArcsZonesRasterILinies(Nom("n.nod").c_str(), rasters, md, bandes, 1, ls, 1, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Extensio_incorrecta_no_obrir)}, Caixes());
    EXPECT_FALSE(fs::exists(dir / "n.nod"));
    SenseTemporals();
}

TEST_F(ZonesRasterTest, LinesAndZonesAsASelfContainedPolygonLayer)
{
    auto &[md, bandes, raster, rasters] = RasterZones();
    auto &[linies, ls] = CapaLinies({{{0.5, 2.5}, {5.5, 2.5}}});
    // A polygon result is self-contained under its own name.
    ASSERT_EQ(0, CreaArcsZonesRasterILinies(Nom("p.pol").c_str(), rasters, md, bandes, 1, ls, 1, nullptr, 0))
        << ::testing::PrintToString(Caixes());
    char arcs[MIDA_CAMI];
    ASSERT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom("p.pol").c_str()));
    EXPECT_EQ(Nom("p.arc"), std::string(arcs));
    EXPECT_EQ(Arees(ZonesShapely(ZONES)), Arees(Zones("p", false)));

    SenseTemporals();
}

TEST_F(ZonesRasterTest, ZonesTakeTheAttributesOfPoints)
{
    auto &[md, bandes, raster, rasters] = RasterZones();
    // A point in zone 1 and one in zone 4.
    Punts("p", {{0.5, 5.5}, {2.5, 0.5}});
    const std::string punts = Nom("p.pnt");
    const char *capes[] = {punts.c_str()};
    ASSERT_EQ(0, CombinaZonesRasterAmbCapa(Nom("c.pol").c_str(), rasters, md, bandes, nullptr, 1, capes, 1,
                                           nullptr))
        << ::testing::PrintToString(Caixes());
    int c = -1;
    std::string noms = Python("from dbfread import DBF\nimport sys\nt = DBF(sys.argv[1], load=True)\n"
                              "print(sorted((r['NOM'] or '').strip() for r in t.records))\n",
                              {(dir / "cP.dbf").string()}, &c);
    EXPECT_EQ(0, c) << noms;
    // The two zones with a point and the other polygons (and the universal one) without.
    EXPECT_NE(std::string::npos, noms.find("'p0', 'p1'")) << noms;
    EXPECT_EQ(Arees(ZonesShapely(ZONES)), Arees(Zones("c", false)));
    SenseTemporals();
}

// Zones take attributes only from the points (or nodes) of one layer: a polygon layer, or two
// layers, are refused before anything is written.
TEST_F(ZonesRasterTest, APolygonLayerGivesNoAttributesAndLeavesNothing)
{
    Raster("z", ZONES);
    Raster("s", SEGON);
    METADADES_CAPA *md[] = {MD("z"), MD("s")};
    const uint32_t bandes[] = {0};
    const std::string raster = Nom("z.img"), segon = Nom("s.img");
    const char *rasters[] = {raster.c_str()}, *rs[] = {segon.c_str()};
    ASSERT_EQ(0, ConverteixRastersEnPoligons(Nom("s.pol").c_str(), rs, &md[1], bandes, 1, nullptr));
    Punts("p", {{0.5, 5.5}});
    const std::string sp = Nom("s.pol"), pp = Nom("p.pnt");
    const char *poligons[] = {sp.c_str()}, *dos[] = {pp.c_str(), pp.c_str()};
    struct CAS
    {
        const char *const *capes;
        uint32_t n;
        std::string missatge;
    } casos[] = {
        {poligons, 1, Msg(msg_general::Extensio_fitxer_incorrecta_s, sp.c_str())},
        {dos, 2, Msg(msg_general::Opcio_no_disponible)},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.n);
        KxGravadoraBuida();
        EXPECT_EQ(1, CombinaZonesRasterAmbCapa(Nom("c.pol").c_str(), rasters, md, bandes, nullptr, 1, c.capes,
                                               c.n, nullptr));
        EXPECT_EQ(std::vector<std::string>{c.missatge}, Caixes());
        EXPECT_FALSE(fs::exists(dir / "c.pol"));
    }
    SenseTemporals();
}

TEST_F(ZonesRasterTest, RefusalsOfTheCombination)
{
    Raster("z", ZONES);
    METADADES_CAPA *md[] = {MD("z"), MD("z")};
    const uint32_t bandes[] = {0, 0};
    const std::string raster = Nom("z.img");
    const char *rasters[] = {raster.c_str(), raster.c_str()};
    Punts("p", {{0.5, 5.5}});
    const std::string punts = Nom("p.pnt");
    const char *capes[] = {punts.c_str()};
    CONTEXT_TIRAFILA ctx[2];
    InicialitzaTiraFila(&ctx[0]);
    InicialitzaTiraFila(&ctx[1]);
    struct CAS
    {
        const char *resultat;
        uint32_t n_rasters;
        uint16_t missatge;
    } casos[] = {
        {"r.pnt", 2, msg_general::Encara_no_implementat},
        {"r.nod", 1, msg_general::Extensio_incorrecta_no_obrir},
        {"r.arc", 1, msg_general::Extensio_incorrecta_no_obrir},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.resultat);
        KxGravadoraBuida();
        EXPECT_EQ(1, CombinaZonesRasterAmbCapa(Nom(c.resultat).c_str(), rasters, md, bandes, ctx, c.n_rasters,
                                               capes, 1, nullptr));
        EXPECT_EQ(std::vector<std::string>{Msg(c.missatge)}, Caixes());
        EXPECT_FALSE(fs::exists(dir / c.resultat));
    }
    SenseTemporals();
}

class ValorsPuntsTest : public ZonesRasterTest
{
  protected:
    DOC_RASTER *docs = nullptr;
    CONTEXT_TIRAFILA ctx;

    void SetUp() override
    {
        ZonesRasterTest::SetUp();
        if (HasFatalFailure()) return;
        Raster("z", ZONES);
        docs = CreaDocsRasterDesDeMD(MD("z"), Nom("z.img").c_str());
        ASSERT_NE(nullptr, docs);
        InicialitzaTiraFila(&ctx);
        ctx.doc_raster = docs;
        ctx.flags = TF_10000;
    }
    void TearDown() override
    {
        if (docs) AlliberaDocsDeMD(docs, 1, 'I');
        ZonesRasterTest::TearDown();
    }

    // gdallocationinfo's value of the raster at each point ("" where it has none), all points in
    // one run that reads them from its standard input.
    std::vector<std::string> PerGdal(const std::vector<PUNT_2D> &punts)
    {
        std::string coordenades;
        for (const PUNT_2D &p : punts)
            coordenades += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        Escriu(dir / "punts.txt", coordenades);
        int c = -1;
        std::string s =
            KxExecutaOrdreProva({"/bin/sh", "-c", "gdallocationinfo -valonly -geoloc \"$0\" < \"$1\"",
                                 (dir / "z.img").string(), (dir / "punts.txt").string()},
                                &c);
        EXPECT_EQ(0, c) << s;
        fs::remove(dir / "punts.txt");
        std::vector<std::string> v;
        std::istringstream is(s);
        for (std::string l; std::getline(is, l);)
        {
            while (!l.empty() && l.back() == '\r')
                l.pop_back();
            v.push_back(l == "0" ? "" : l);
        }
        return v;
    }
    // "ATR_RAS" of each record of a point table, as whole numbers ("" for blank).
    std::vector<std::string> AtrRas(const std::string &dbf)
    {
        int c = -1;
        std::string s = Python("from dbfread import DBF\nimport sys\n"
                               "for r in DBF(sys.argv[1], load=True).records:\n"
                               "    v = r['ATR_RAS']\n    print('' if v is None else '%g' % v)\n",
                               {(dir / dbf).string()}, &c);
        EXPECT_EQ(0, c) << s;
        std::vector<std::string> v;
        std::istringstream is(s);
        for (std::string l; std::getline(is, l);)
            v.push_back(l);
        return v;
    }
    std::set<std::string> Fitxers()
    {
        std::set<std::string> f;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename() != "script.py") f.insert(e.path().filename().string());
        return f;
    }
};

const std::vector<PUNT_2D> POUS = {{0.5, 5.5}, {4.5, 4.5}, {2.2, 2.7}, {3.5, 1.5}, {5.5, 0.5}, {5.9, 3.1}};

TEST_F(ValorsPuntsTest, ValuesAtPointsInANewLayer)
{
    Punts("p", POUS);
    ASSERT_EQ(0,
              AfegeixValorsRasterAPunts(Nom("o.pnt").c_str(), Nom("p.pnt").c_str(), Nom("z").c_str(), &ctx))
        << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << Caixes().front();
    EXPECT_EQ(PerGdal(POUS), AtrRas("oT.dbf"));
    // The caller's record is given back; the points are copied.
    EXPECT_EQ(docs, ctx.doc_raster);
    EXPECT_EQ(Llegeix(dir / "p.pnt"), Llegeix(dir / "o.pnt"));
    int c = -1;
    std::string dump = KxExecutaOrdreProva({"dbfdump", "-h", "-m", (dir / "oT.dbf").string()}, &c);
    EXPECT_NE(std::string::npos, dump.find("ATR_RAS")) << dump;
    // The title says where the values came from.
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("o.pnt").c_str(), &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
    mds.push_back(md);
    EXPECT_EQ(std::string("Pous ") + Msg(msg_general::T_enriquit_amb_valors_de) + " Zones (" +
                  Msg(msg_general::T_Veinat_mes_proper) + ")",
              md->Identificacio.DatasetTitle[0]);
}

// The combination entry with a point result: the values at the points of its one layer.
TEST_F(ValorsPuntsTest, CombinationWithAPointResult)
{
    Punts("p", POUS);
    METADADES_CAPA *md[] = {mds[0]};
    const uint32_t bandes[] = {0};
    const std::string raster = Nom("z.img"), punts = Nom("p.pnt");
    const char *rasters[] = {raster.c_str()}, *capes[] = {punts.c_str()};
    ASSERT_EQ(
        0, CombinaZonesRasterAmbCapa(Nom("o.pnt").c_str(), rasters, md, bandes, &ctx, 1, capes, 1, nullptr))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(PerGdal(POUS), AtrRas("oT.dbf"));
    SenseTemporals();
}

TEST_F(ValorsPuntsTest, ValuesAtPointsInPlace)
{
    Punts("p", POUS);
    const std::string punts = Llegeix(dir / "p.pnt");
    const std::set<std::string> abans = Fitxers();
    ASSERT_EQ(
        0, AfegeixValorsRasterAPunts(Nom("p.pnt").c_str(), Nom("p.pnt").c_str(), Nom("z.img").c_str(), &ctx))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(PerGdal(POUS), AtrRas("pT.dbf"));
    EXPECT_EQ(punts, Llegeix(dir / "p.pnt"));
    // No temporary layer and no other file.
    EXPECT_EQ(abans, Fitxers());
    int c = -1;
    std::string noms = Python("from dbfread import DBF\nimport sys\nprint(DBF(sys.argv[1]).field_names)\n",
                              {(dir / "pT.dbf").string()}, &c);
    EXPECT_EQ("['ID_GRAFIC', 'NOM', 'ATR_RAS']\n", noms);
    // The new metadata name the layer's own files, not the temporary's.
    const std::string rel = Llegeix(dir / "pT.rel");
    EXPECT_EQ(std::string::npos, rel.find("TMP")) << rel;
    EXPECT_NE(std::string::npos, rel.find("ATR_RAS")) << rel;
}

TEST_F(ValorsPuntsTest, RefusalsLeaveNothing)
{
    Punts("p", POUS);
    Linies("l", {{{0, 0}, {1, 1}}});
    Linies("v", {{{1, 1}}}, "point");
    Escriu(dir / "p.arc", "");
    struct CAS
    {
        const char *punts, *raster;
        std::string missatge;
    } casos[] = {
        {"p", "z.img", Msg(msg_general::Fitxer_sense_extensio_valida)},
        {"p.arc", "z.img", Msg(msg_general::No_interpreto_s_nom_valid, Nom("p.arc"))},
        {"p.pnt", "z.tif", Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom("z.tif"))},
        {"l.vec", "z.img", Msg(msg_general::Tipus_objecte_incorrecte_doc_vector)},
        // Points of a text layer: no writer takes their values yet.
        {"v.vec", "z.img", Msg(msg_general::Encara_no_implementat)},
    };
    const std::set<std::string> abans = Fitxers();
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.punts);
        KxGravadoraBuida();
        EXPECT_EQ(1, AfegeixValorsRasterAPunts(Nom("o.pnt").c_str(), Nom(c.punts).c_str(),
                                               Nom(c.raster).c_str(), &ctx));
        EXPECT_EQ(std::vector<std::string>{c.missatge}, Caixes());
        EXPECT_EQ(docs, ctx.doc_raster);
    }
    // A raster that is not binary.
    docs->file_type = 2;
    KxGravadoraBuida();
    EXPECT_EQ(1,
              AfegeixValorsRasterAPunts(Nom("o.pnt").c_str(), Nom("p.pnt").c_str(), Nom("z").c_str(), &ctx));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Ha_de_ser_fitxer_binari)}, Caixes());
    EXPECT_EQ(abans, Fitxers());
}

// Positional errors of both add up; reference systems that differ are said and the run goes on.
TEST_F(ValorsPuntsTest, PositionalErrorsAddAndSystemsAreCompared)
{
    Punts("p", POUS, "2.5", "UTM-30N-ETRS89");
    snprintf(docs->posn_error, sizeof docs->posn_error, "0.5");
    ASSERT_EQ(0,
              AfegeixValorsRasterAPunts(Nom("o.pnt").c_str(), Nom("p.pnt").c_str(), Nom("z").c_str(), &ctx))
        << ::testing::PrintToString(Caixes());
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("o.pnt").c_str(), &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
    mds.push_back(md);
    EXPECT_EQ("3.000000", std::string(DonaTextQualitatHoritzontal(md, 0)));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Inconsistencia_sistemes_referencia_raster_vector,
                                           "UTM-31N-ETRS89", "UTM-30N-ETRS89")},
              Caixes());
    EXPECT_EQ(PerGdal(POUS), AtrRas("oT.dbf"));
}

// The raster-vector dispatcher's zone mode is the complete topology of the zones and the layer.
TEST_F(ZonesRasterTest, TheDispatcherRunsTheZoneTopology)
{
    Raster("z", ZONES);
    METADADES_CAPA *md[] = {MD("z")};
    DOC_RASTER *docs = CreaDocsRasterDesDeMD(md[0], Nom("z.img").c_str());
    ASSERT_NE(nullptr, docs);
    const uint32_t bandes[] = {0};
    const std::string raster = Nom("z.img");
    const char *rasters[] = {raster.c_str()};
    auto &[linies, vectors] = CapaLinies({{{0, 2.5}, {6, 2.5}}});
    EXPECT_EQ(
        0, CreaTopologiaRasterIVectors(Nom("t.arc").c_str(), rasters, md, bandes, 1, vectors, 1, nullptr, 0));
    EXPECT_EQ(0, CreuaRasterAmbVector(Nom("u.arc").c_str(), raster.c_str(), md[0], 0, docs, linies.c_str(),
                                      nullptr, 0, CREUA_RASTER_ZONES, 6, 0))
        << ::testing::PrintToString(Caixes());
    AlliberaDocsDeMD(docs, 1, 'I');
    EXPECT_EQ(Llegeix(dir / "t.arc"), Llegeix(dir / "u.arc"));
    EXPECT_EQ(Llegeix(dir / "t.nod"), Llegeix(dir / "u.nod"));
    SenseTemporals();
}

// The layer files of each kind deleted by the extension of the path.
TEST_F(ZonesRasterTest, LayerFilesDeletedByExtension)
{
    struct CAS
    {
        const char *cami;
        std::vector<std::string> esborrats, conservats;
    } casos[] = {
        {"a.PNT", {"a.pnt", "a.dvt", "aT.dbf", "aT.rel"}, {"a.arc"}},
        {"b.arc", {"b.arc", "b.dva", "bA.dbf", "bA.rel", "b.nod", "b.dvn", "bN.dbf", "bN.rel"}, {"b.pol"}},
        {"c.vec", {"c.vec", "c.dvc"}, {"cT.dbf"}},
        {"d.img", {"d.img", "d.doc", "dI.rel"}, {"d.hdr"}},
        {"e.jpeg", {"e.jpeg", "eJ.rel"}, {"e.jpg"}},
        {"f.png", {"f.png", "fG.rel"}, {}},
        {"g.jp2", {"g.jp2", "g2.rel"}, {}},
        {"h.j2c", {"h.j2c", "hC.rel"}, {}},
        {"i.sid", {"i.sid", "iS.rel"}, {}},
        {"j.gif", {"j.gif"}, {"jG.rel"}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.cami);
        for (const std::string &f : c.esborrats)
            Escriu(dir / f, "x");
        for (const std::string &f : c.conservats)
            Escriu(dir / f, "x");
        KxGravadoraBuida();
        EXPECT_EQ(0, EsborraFitxersCapaPerExtensio(Nom(c.cami).c_str(), 0));
        EXPECT_TRUE(Caixes().empty()) << Caixes().front();
        for (const std::string &f : c.esborrats)
            EXPECT_FALSE(fs::exists(dir / f)) << f;
        for (const std::string &f : c.conservats)
            EXPECT_TRUE(fs::exists(dir / f)) << f;
    }
    KxGravadoraBuida();
    EXPECT_EQ(1, EsborraFitxersCapaPerExtensio(Nom("x.tif").c_str(), 0));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Cas_no_previst)}, Caixes());
}

TEST_F(ZonesRasterTest, PolygonLayerWithItsArcsOnRequest)
{
    auto &[md, bandes, raster, rasters] = RasterZones();
    for (uint8_t arcs : {0, 1})
    {
        SCOPED_TRACE(arcs);
        ASSERT_EQ(0, ConverteixRastersEnPoligons(Nom("q.pol").c_str(), rasters, md, bandes, 1, nullptr));
        ASSERT_TRUE(fs::exists(dir / "q.arc"));
        EXPECT_EQ(0, EsborraFitxersCapaPerExtensio(Nom("q.pol").c_str(), arcs));
        for (const char *f : {"q.pol", "qP.dbf", "qP.rel"})
            EXPECT_FALSE(fs::exists(dir / f)) << f;
        for (const char *f : {"q.arc", "q.nod", "qA.dbf", "qN.dbf"})
            EXPECT_EQ(arcs == 0, fs::exists(dir / f)) << f;
    }
}
} // namespace
