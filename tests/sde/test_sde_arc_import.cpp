// The arc and polygon import of SDE layers against the stand-in, its outputs read by independent
// readers: the ".arc", ".nod" and ".pol" by `struct` readers into Shapely geometries, the tables by
// dbfread; rings and their flags, arcs and their nodes, the joined rows, the memory fallback, and
// the replacement of an earlier layer only by a complete one.
#include "sde_layers_fixture.h"

#include "general/message_format.h"
#include "general/strings.h"
#include "helpers/configparser.h"
#include "kx_test_full_disk.h"
#include "messages/general.h"
#include "sde/sde_arc_import.h"
#include "sde/sde_import_estimate.h"
#include "refsys/refsys_units.h"
#include "sde/sde_layer_link.h"
#include "vector/height_section.h"
#include "vector/topology_records.h"
#include "win32/ui.h"
#include "win32/ui_backend.h"
#include "win32/windows.h"

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::vector<std::string> g_estat_arcs;

LRESULT CALLBACK ProcEstatArcs(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_SETTEXT) g_estat_arcs.push_back(reinterpret_cast<const char *>(l));
    return DefWindowProc(h, m, w, l);
}

// GIS.ARE (areas) and GIS.LIN (lines) with a name column; shapes set by each test.
class ImportArcsSDE : public CapesSDE
{
  protected:
    void SetUp() override
    {
        CapesSDE::SetUp();
        for (const char *t : {"GIS.LIN", "GIS.ARE"})
        {
            Capa(t[4] == 'L' ? 21 : 22, t, t[4] == 'L' ? SE_LINE_TYPE_MASK : SE_AREA_TYPE_MASK, 0,
                 {0, 0, 100, 100});
            Columna(t, "OBJECTID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
            Columna(t, "NAME", SE_STRING_TYPE, 12);
            Columna(t, "SHAPE", SE_SHAPE_TYPE, 0);
        }
        fs::create_directories(dir / "out");
    }
    void TearDown() override
    {
        if (oberta) Tanca(capa);
        ReiniciaLimitsImportacioSDE();
        ReiniciaUnitatsSistRef();
        KxReiniciaFinestres();
        CapesSDE::TearDown();
    }
    void Fila(const char *taula, int32_t id, const char *nom)
    {
        Funcio<PFN_sdestub_add_row>("sdestub_add_row")(taula, id);
        Funcio<PFN_sdestub_set_value>("sdestub_set_value")(taula, id, "OBJECTID", std::to_string(id).c_str());
        Funcio<PFN_sdestub_set_value>("sdestub_set_value")(taula, id, "NAME", nom);
    }
    // A shape of parts of rings (or lines): `parts` the first ring of each part.
    void Forma(const char *taula, int32_t id, int32_t tipus, std::vector<int32_t> parts,
               const std::vector<std::vector<SE_POINT>> &anells, const std::vector<double> &z = {})
    {
        std::vector<int32_t> s;
        std::vector<SE_POINT> punts;
        for (const auto &a : anells)
        {
            s.push_back(static_cast<int32_t>(punts.size()));
            punts.insert(punts.end(), a.begin(), a.end());
        }
        Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")(
            taula, id, "SHAPE", tipus, static_cast<int32_t>(parts.size()), parts.data(),
            static_cast<int32_t>(s.size()), s.data(), static_cast<int32_t>(punts.size()), punts.data(),
            z.empty() ? nullptr : z.data());
    }
    void Obre(const char *taula, const char *sortida)
    {
        ASSERT_EQ(ObreCapaSDE(Enllac("l.rel", taula, "AssociatRel=OBJECTID\n").c_str(), nullptr, 0, &capa),
                  0);
        oberta = true;
        CopiaCadenaLimitada(capa.NomFitxerSortida, Nom(sortida).c_str(), sizeof capa.NomFitxerSortida);
    }
    int Importa(uint8_t poligons, uint8_t mante = 0, uint32_t estructura = 0, uint32_t es_3d = 0)
    {
        return ImportaArcsPoligonsSDE(&capa, es_3d, poligons, "plane", mante, nullptr, estructura, 0, 0,
                                      nullptr, nullptr, nullptr, 0, nullptr);
    }
    // Records of the ".arc", ".nod" and ".pol" read with `struct`, one line each.
    std::string Fitxers(const std::string &base, bool pol)
    {
        return Python(
            "import struct, sys\n"
            "b = sys.argv[1]\n"
            "arc = open(b + '.arc', 'rb').read()\n"
            "nod = open(b + '.nod', 'rb').read()\n"
            "na, = struct.unpack_from('<I', arc, 40)\n"
            "print('arcs %d nodes %d' % (na, struct.unpack_from('<I', nod, 40)[0]))\n"
            "for a in range(na):\n"
            "    n, off, ni, nf = struct.unpack_from('<IIII', arc, 48 + 56 * a + 32)\n"
            "    v = [struct.unpack_from('<dd', arc, off + 16 * i) for i in range(n)]\n"
            "    print('arc %d n %d nodes %d %d first %g %g' % (a, n, ni, nf, v[0][0], v[0][1]))\n"
            "if sys.argv[2] == '1':\n"
            "    pol = open(b + '.pol', 'rb').read()\n"
            "    npol, = struct.unpack_from('<I', pol, 40)\n"
            "    print('pol flags 0x%02x n %d' % (pol[7], npol))\n"
            "    for a in range(na):\n"
            "        print('sides %d %d %d' % ((a,) + struct.unpack_from('<II', pol, 48 + 8 * a)))\n"
            "    base = 48 + 8 * na\n"
            "    for p in range(1, npol):\n"
            "        n, parts, rings, off = struct.unpack_from('<IIII', pol, base + 64 * p + 32)\n"
            "        per, area = struct.unpack_from('<dd', pol, base + 64 * p + 48)\n"
            "        fl = ['0x%02x:%d' % struct.unpack_from('<BI', pol, off + 5 * e) for e in range(n)]\n"
            "        print('polygon %d arcs %d parts %d rings %d perimeter %g area %g list %s' %\n"
            "              (p, n, parts, rings, per, area, ' '.join(fl)))\n",
            {(dir / base).string(), pol ? "1" : "0"});
    }
    std::string LlegeixDbf(const std::string &nom)
    {
        return Python("import dbfread\n"
                      "t = dbfread.DBF(" +
                      kxsuport::LiteralPython((dir / nom).string()) +
                      ", encoding='cp1252', raw=True)\n"
                      "print(','.join(f.name for f in t.fields))\n"
                      "for r in t:\n"
                      "    print('|'.join(v.decode('cp1252').strip() for v in r.values()))\n");
    }

    // The files of the output folder: no temporary file is ever left.
    std::string Noms()
    {
        std::set<std::string> noms;
        for (const fs::directory_entry &f : fs::directory_iterator(dir / "out"))
            noms.insert(f.path().filename().string());
        std::string t;
        for (const std::string &n : noms)
            t += n + " ";
        return t;
    }

    CAPA_SDE capa{};
    bool oberta = false;
};

const std::vector<SE_POINT> QUADRAT_CCW = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const std::vector<SE_POINT> FORAT_1_CW = {{1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}};
const std::vector<SE_POINT> FORAT_2_CCW = {{5, 5}, {7, 5}, {7, 7}, {5, 7}, {5, 5}};

TEST_F(ImportArcsSDE, PolygonRingsTheirFlagsSidesAndAreasAndTheJoinedTable)
{
    Fila("GIS.ARE", 1, "lake");
    // The second hole runs the same way as the outer ring: its area is added.
    Forma("GIS.ARE", 1, SG_AREA_SHAPE, {0}, {QUADRAT_CCW, FORAT_1_CW, FORAT_2_CCW});
    Fila("GIS.ARE", 2, "isles");
    Forma("GIS.ARE", 2, SG_MULTI_AREA_SHAPE, {0, 1},
          {{{20, 0}, {20, 2}, {22, 2}, {22, 0}, {20, 0}}, {{30, 0}, {30, 1}, {31, 1}, {31, 0}, {30, 0}}});
    Obre("GIS.ARE", "out/are");
    capa.ReservaEspaiPol = capa.ReservaEspaiArc = 1;
    ASSERT_EQ(Importa(1, 1), 0) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(Fitxers("out/are", true),
              "arcs 5 nodes 10\n"
              "arc 0 n 5 nodes 1 0 first 0 0\n"
              "arc 1 n 5 nodes 2 3 first 1 1\n"
              "arc 2 n 5 nodes 5 4 first 5 5\n"
              "arc 3 n 5 nodes 6 7 first 20 0\n"
              "arc 4 n 5 nodes 8 9 first 30 0\n"
              "pol flags 0x28 n 3\n"
              "sides 0 0 1\n"
              "sides 1 1 0\n"
              "sides 2 1 0\n"
              "sides 3 0 2\n"
              "sides 4 0 2\n"
              "polygon 1 arcs 3 parts 1 rings 1 perimeter 56 area 100 list 0x07:0 0x06:1 0x02:2\n"
              "polygon 2 arcs 2 parts 2 rings 2 perimeter 12 area 5 list 0x03:3 0x03:4\n");
    // The independent polygon reader agrees on the rings' sense.
    const std::string r = Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/vector/read_pol.py",
                                   (dir / "out/are.pol").string(), (dir / "out/are.arc").string()});
    EXPECT_NE(r.find("polygon 1 rings 3"), std::string::npos) << r;
    EXPECT_EQ(r.find("ccw_as_flagged False"), std::string::npos) << r;
    EXPECT_EQ(LlegeixDbf("out/areP.dbf"),
              "ID_GRAFIC,N_VERTEXS,PERIMETRE,AREA,N_ARCS,N_POLIG,OBJECTID,NAME,ID_GRAFIC2\n"
              "0||||||||\n"
              "1|15|56.000000|100.000000|3|1|1|lake|1\n"
              "2|10|12.000000|5.000000|2|2|2|isles|2\n");
    EXPECT_TRUE(fs::exists(dir / "out/areP.rel"));
    EXPECT_TRUE(fs::exists(dir / "out/areA.dbf"));
    EXPECT_EQ(Noms(), "are.arc are.nod are.pol areA.dbf areA.rel areN.dbf areN.rel areP.dbf areP.rel ");
    // The identifiers are made from the names the files have now, not those they were written under.
    for (const char *rel : {"areP", "areA"})
    {
        const std::string id = kxsuport::ClausConfigparser(
            dir, dir / "out" / (std::string(rel) + ".rel"))["[METADADES]FileIdentifier"];
        EXPECT_TRUE(std::regex_match(id, std::regex(std::string(rel) + "_[0-9]{5}"))) << id;
    }
}

// In map coordinates a ring's area is taken from its least x and y: a square of 1 cm keeps its
// 1e-4 square metres, which raw products of the coordinates round away.
TEST_F(ImportArcsSDE, AreaOfASmallSquareInMapCoordinates)
{
    Capa(23, "GIS.MAP", SE_AREA_TYPE_MASK, 0, {400000, 4600000, 400100, 4600100});
    Columna("GIS.MAP", "OBJECTID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
    Columna("GIS.MAP", "NAME", SE_STRING_TYPE, 12);
    Columna("GIS.MAP", "SHAPE", SE_SHAPE_TYPE, 0);
    const double x0 = 400010.37, y0 = 4600000.71, x1 = 400010.38, y1 = 4600000.72;
    Fila("GIS.MAP", 1, "cm");
    Forma("GIS.MAP", 1, SG_AREA_SHAPE, {0}, {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}});
    Obre("GIS.MAP", "out/cm");
    ASSERT_EQ(Importa(1), 0) << (Caixes().empty() ? "" : Caixes()[0]);
    const std::string pol = Llegeix(dir / "out/cm.pol");
    ASSERT_GE(pol.size(), 48u + 8 + 2 * 64);
    EXPECT_EQ(0u, pol.size() % 8) << "the one-entry list padded to 8 bytes";
    double area = 0;
    memcpy(&area, pol.data() + 48 + 8 + 64 + 56, 8);
    EXPECT_NEAR(1e-4, area, 1e-9);
    EXPECT_NE(LlegeixDbf("out/cmP.dbf").find("|0.000100|1|1|1|cm"), std::string::npos)
        << LlegeixDbf("out/cmP.dbf");
}

TEST_F(ImportArcsSDE, EveryPartOfALineIsAnArcWithItsOwnNodesAndTheFeatureAttributes)
{
    Fila("GIS.LIN", 1, "road");
    Forma("GIS.LIN", 1, SG_MULTI_LINE_SHAPE, {0, 1, 2},
          {{{0, 0}, {3, 4}}, {{10, 0}, {10, 1}, {11, 1}}, {{20, 0}, {20, 5}}});
    Fila("GIS.LIN", 2, "track");
    Fila("GIS.LIN", 3, "none"); // a null shape is skipped
    Forma("GIS.LIN", 2, SG_LINE_SHAPE, {0}, {{{5, 5}, {5, 6}}});
    Obre("GIS.LIN", "out/lin");
    ASSERT_EQ(Importa(0), 0) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_EQ(Fitxers("out/lin", false), "arcs 4 nodes 8\n"
                                         "arc 0 n 2 nodes 0 1 first 0 0\n"
                                         "arc 1 n 3 nodes 2 3 first 10 0\n"
                                         "arc 2 n 2 nodes 4 5 first 20 0\n"
                                         "arc 3 n 2 nodes 6 7 first 5 5\n");
    EXPECT_EQ(LlegeixDbf("out/linA.dbf"), "ID_GRAFIC,N_VERTEXS,LONG_ARC,NODE_INI,NODE_FI,OBJECTID,NAME\n"
                                          "0|2|5.000000|0|1|1|road\n"
                                          "1|3|2.000000|2|3|1|road\n"
                                          "2|2|5.000000|4|5|1|road\n"
                                          "3|2|1.000000|6|7|2|track\n");
    EXPECT_EQ(Noms(), "lin.arc lin.nod linA.dbf linA.rel linN.dbf linN.rel ");
}

TEST_F(ImportArcsSDE, ALayerWithoutFeatureHoldsTheUniversalPolygonOnly)
{
    Obre("GIS.ARE", "out/are");
    EXPECT_EQ(Importa(1), 2);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(LlegeixDbf("out/areP.dbf"), "ID_GRAFIC,N_VERTEXS,PERIMETRE,AREA,N_ARCS,N_POLIG,OBJECTID,NAME\n"
                                          "0|||||||\n");
    EXPECT_EQ(Fitxers("out/are", true), "arcs 0 nodes 0\npol flags 0x20 n 1\n");
}

// Heights go to the 3D section: those of arc k start 8 x (vertices of arcs 0 to k - 1) bytes in.
TEST_F(ImportArcsSDE, HeightsOfEachArcFollowThoseOfTheArcsBefore)
{
    Fila("GIS.LIN", 1, "a");
    Forma("GIS.LIN", 1, SG_MULTI_LINE_SHAPE, {0, 1}, {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}, {4, 0}}},
          {1, 2, 3, 4, 5});
    Fila("GIS.LIN", 2, "b");
    Forma("GIS.LIN", 2, SG_LINE_SHAPE, {0}, {{{9, 9}, {8, 8}}}, {-6.5, 7});
    Obre("GIS.LIN", "out/lin");
    ASSERT_EQ(Importa(0, 0, 0, 1), 0) << testing::PrintToString(Caixes());
    EXPECT_EQ(Noms(), "lin.arc lin.nod linA.dbf linA.rel linN.dbf linN.rel ");
    FILE *f = fopen((dir / "out/lin.arc").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, 48, SEEK_SET), 0);
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(f, 3, "lin.arc", true);
    ASSERT_NE(arcs, nullptr);
    ASSERT_EQ(PosicionaSeccio3DArcs(f, arcs, 3), 0);
    REGISTRE_3D *r = LlegeixRegistres3DArcs(f, arcs, 3, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[1].offset_z - r[0].offset_z, 16u);
    EXPECT_EQ(r[2].offset_z - r[0].offset_z, 40u);
    const double esperat[3][3] = {{1, 2, 0}, {3, 4, 5}, {-6.5, 7, 0}};
    for (uint32_t a = 0; a < 3; a++)
        for (uint32_t i = 0; i < arcs[a].n_vertexs; i++)
            EXPECT_EQ(LlegeixZVertex(f, i, arcs[a].n_vertexs, &r[a], 0), esperat[a][i]) << a << " " << i;
    free(r);
    free(arcs);
    fclose(f);
}

TEST_F(ImportArcsSDE, StructureOnlyAndRefusedShapeTypes)
{
    Fila("GIS.LIN", 1, "a");
    Forma("GIS.LIN", 1, SG_POINT_SHAPE, {0}, {{{1, 1}}});
    Obre("GIS.LIN", "out/lin");
    capa.AmbitReserva = {1, 2, 3, 4};
    EXPECT_EQ(Importa(0, 0, 1), 2);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(Crides("SE_stream_fetch"), 0);
    EXPECT_EQ(Noms(), "lin.arc lin.nod linA.dbf linA.rel linN.dbf linN.rel ");
    EXPECT_EQ(Importa(0), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], DonaTextMissatge(7882) + ": 1\n" + DonaTextMissatge(480));
    EXPECT_EQ(Noms(), "lin.arc lin.nod linA.dbf linA.rel linN.dbf linN.rel ");
}

// Ellipsoidal measures once the setting has been read, against the vertices taken to ETRS89 by
// PROJ's cs2cs and measured on GRS80 by geod (length) and GeographicLib's Planimeter (perimeter and
// area); none for "plane".
TEST_F(ImportArcsSDE, EllipsoidalFieldsAgreeWithProjAndPlanimeter)
{
    const std::vector<SE_POINT> quadrat = {
        {400000, 4600000}, {401000, 4600000}, {401000, 4601000}, {400000, 4601000}, {400000, 4600000}};
    Fila("GIS.ARE", 1, "a");
    Forma("GIS.ARE", 1, SG_AREA_SHAPE, {0}, {quadrat});
    Obre("GIS.ARE", "out/are");
    auto importa = [&](uint8_t pol, const char *sr)
    {
        return ImportaArcsPoligonsSDE(&capa, 0, pol, sr, 0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0,
                                      nullptr);
    };
    auto valors = [&](const std::string &taula, int fila)
    {
        const std::string t = LlegeixDbf(taula);
        std::istringstream in(t);
        std::string linia;
        std::getline(in, linia);
        const std::string camps = linia;
        for (int i = 0; i <= fila; i++)
            std::getline(in, linia);
        return std::make_pair(camps, linia);
    };
    auto camp = [](const std::string &linia, int i)
    {
        std::istringstream c(linia);
        std::string v;
        for (int k = 0; k <= i; k++)
            std::getline(c, v, '|');
        return std::stod(v);
    };
    ASSERT_EQ(importa(0, "UTM-31N-ETRS89"), 0);
    EXPECT_EQ(valors("out/areA.dbf", 0).first.find("LONG_ARCE"), std::string::npos)
        << "before the setting is read";
    LlegeixCampsAmbMesuresEllipsoidals();
    ASSERT_EQ(importa(0, "UTM-31N-ETRS89"), 0) << testing::PrintToString(Caixes());
    const auto [camps_a, fila_a] = valors("out/areA.dbf", 0);
    ASSERT_EQ(camps_a, "ID_GRAFIC,N_VERTEXS,LONG_ARC,LONG_ARCE,NODE_INI,NODE_FI,OBJECTID,NAME");
    const std::string geod = Executa(
        {"/bin/sh", "-c",
         "printf '400000 4600000\\n401000 4600000\\n401000 4601000\\n400000 4601000\\n400000 4600000\\n' | "
         "cs2cs EPSG:25831 EPSG:4258 -f %.12f | awk 'NR > 1 { print lat, lon, $1, $2 } { lat = $1; lon = $2 "
         "}' | "
         "geod -I +ellps=GRS80 +units=m -f %.6f | awk '{ s += $3 } END { printf \"%.6f\", s }'"});
    EXPECT_NEAR(std::stod(geod), camp(fila_a, 3), 1e-3) << fila_a;

    ASSERT_EQ(importa(1, "UTM-31N-ETRS89"), 0) << testing::PrintToString(Caixes());
    const auto [camps_p, fila_p] = valors("out/areP.dbf", 1);
    ASSERT_EQ(camps_p, "ID_GRAFIC,N_VERTEXS,PERIMETRE,PERIMETREE,AREA,AREAE,N_ARCS,N_POLIG,OBJECTID,NAME");
    const std::string planimetre =
        Executa({"/bin/sh", "-c",
                 "printf '400000 4600000\\n401000 4600000\\n401000 4601000\\n400000 4601000\\n' | "
                 "cs2cs EPSG:25831 EPSG:4258 -f %.12f | awk '{print $1, $2}' | "
                 "Planimeter -e 6378137 0.0033528106811836685 -p 9"});
    std::istringstream pl(planimetre);
    double n_punts, perimetre, area;
    ASSERT_TRUE(pl >> n_punts >> perimetre >> area) << planimetre;
    EXPECT_NEAR(perimetre, camp(fila_p, 3), 1e-3) << fila_p;
    EXPECT_NEAR(fabs(area), camp(fila_p, 5), 1e-6 * fabs(area)) << fila_p;
    EXPECT_NEAR(camp(fila_p, 4), 1e6, 1e-6);

    ASSERT_EQ(importa(1, "PLANE"), 0);
    EXPECT_EQ(valors("out/areP.dbf", 1).first,
              "ID_GRAFIC,N_VERTEXS,PERIMETRE,AREA,N_ARCS,N_POLIG,OBJECTID,NAME");
}

// A layer whose rows fill exactly one block, then one row more: every row once, in order.
TEST_F(ImportArcsSDE, RowsFillingABlockExactlyAndOneMore)
{
    Fila("GIS.LIN", 1, "r1");
    Forma("GIS.LIN", 1, SG_LINE_SHAPE, {0}, {{{0, 0}, {1, 1}}});
    Obre("GIS.LIN", "out/lin");
    ASSERT_EQ(Importa(0), 0);
    const std::string dbf = Llegeix(dir / "out/linA.dbf");
    ASSERT_GT(dbf.size(), 12u);
    const uint32_t llargada =
        static_cast<uint8_t>(dbf[10]) | static_cast<uint32_t>(static_cast<uint8_t>(dbf[11])) << 8;
    const uint32_t k = DonaRegistresBlocSDE(llargada);
    ASSERT_GT(k, 1u);
    auto fila = [&](uint32_t id)
    {
        const std::string nom = "r" + std::to_string(id);
        Fila("GIS.LIN", static_cast<int32_t>(id), nom.c_str());
        Forma("GIS.LIN", static_cast<int32_t>(id), SG_LINE_SHAPE, {0}, {{{0, 0}, {1.0 * id, 0}}});
    };
    const std::string comprova = "import dbfread, sys\n"
                                 "t = list(dbfread.DBF(sys.argv[1], encoding='cp1252'))\n"
                                 "ok = all(r['ID_GRAFIC'] == i and r['NAME'] == 'r%d' % (i + 1) and\n"
                                 "         r['N_VERTEXS'] == 2 for i, r in enumerate(t))\n"
                                 "print(len(t), ok)\n";
    // k rows: the one block written during the reading, nothing left for the end.
    for (uint32_t id = 2; id <= k; id++)
        fila(id);
    ASSERT_EQ(Importa(0), 0);
    EXPECT_EQ(Python(comprova, {(dir / "out/linA.dbf").string()}), std::to_string(k) + " True\n");
    // One more: a row left for the end.
    fila(k + 1);
    ASSERT_EQ(Importa(0), 0);
    EXPECT_EQ(Python(comprova, {(dir / "out/linA.dbf").string()}), std::to_string(k + 1) + " True\n");
}

// The status line after every 10 features with a window (no total then), cleared at the end.
TEST_F(ImportArcsSDE, StatusLineCountsTheFeatures)
{
    for (int32_t id = 1; id <= 23; id++)
    {
        Fila("GIS.LIN", id, "x");
        Forma("GIS.LIN", id, SG_LINE_SHAPE, {0}, {{{0, 0}, {1.0 * id, 0}}});
    }
    Obre("GIS.LIN", "out/lin");
    ASSERT_NO_FATAL_FAILURE(LiniaEstat(capa, "estatarcs", ProcEstatArcs));
    HWND pare = capa.hDlgEstat;
    g_estat_arcs.clear();
    const ENVOLUPANT finestra{-1000, 1000, -1000, 1000};
    ASSERT_EQ(ImportaArcsPoligonsSDE(&capa, 0, 0, "plane", 0, &finestra, 0, 0, 0, nullptr, nullptr, nullptr,
                                     0, nullptr),
              0)
        << testing::PrintToString(Caixes());
    capa.hDlgEstat = nullptr;
    std::vector<std::string> comptes;
    for (const std::string &t : g_estat_arcs)
        if (t.rfind("Lines read:", 0) == 0) comptes.push_back(t);
    EXPECT_EQ(comptes, (std::vector<std::string>{"Lines read:         10 .", "Lines read:         20 ."}));
    ASSERT_FALSE(g_estat_arcs.empty());
    EXPECT_EQ(g_estat_arcs.back(), "");
    // Without a window the total counted comes after; 1,000 features are shown every 10.
    for (int32_t id = 24; id <= 1000; id++)
    {
        Fila("GIS.LIN", id, "x");
        Forma("GIS.LIN", id, SG_LINE_SHAPE, {0}, {{{0, 0}, {1.0 * id, 0}}});
    }
    capa.hDlgEstat = pare;
    g_estat_arcs.clear();
    ASSERT_EQ(Importa(0), 0) << testing::PrintToString(Caixes());
    capa.hDlgEstat = nullptr;
    comptes.clear();
    for (const std::string &t : g_estat_arcs)
        if (t.rfind("Lines read:", 0) == 0) comptes.push_back(t);
    ASSERT_EQ(comptes.size(), 100u);
    EXPECT_EQ(comptes.front(), "Lines read:         10 (      1000).");
    EXPECT_EQ(comptes.back(), "Lines read:       1000 (      1000).");
}

// A subpart without a vertex gives no arc and is left out of its polygon's counts; a declined
// replacement gives 2 and changes nothing; a key field the table lacks gives 486 with 4239.
TEST_F(ImportArcsSDE, EmptySubpartsDeclinedReplacementAndAMissingKeyField)
{
    Fila("GIS.ARE", 1, "a");
    const int32_t parts[] = {0}, subparts[] = {0, 5};
    Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.ARE", 1, "SHAPE", SG_AREA_SHAPE, 1, parts, 2,
                                                       subparts, 5, QUADRAT_CCW.data(), nullptr);
    Obre("GIS.ARE", "out/are");
    ASSERT_EQ(Importa(1), 0) << testing::PrintToString(Caixes());
    EXPECT_EQ(Fitxers("out/are", true),
              "arcs 1 nodes 2\n"
              "arc 0 n 5 nodes 1 0 first 0 0\n"
              "pol flags 0x20 n 2\n"
              "sides 0 0 1\n"
              "polygon 1 arcs 1 parts 1 rings 1 perimeter 40 area 100 list 0x07:0\n");
    const std::string pol = Llegeix(dir / "out/are.pol"), noms = Noms();

    Forma("GIS.ARE", 1, SG_AREA_SHAPE, {0}, {QUADRAT_CCW, FORAT_1_CW});
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(ImportaArcsPoligonsSDE(&capa, 0, 1, "plane", 0, nullptr, 0, 0, 1, nullptr, nullptr, nullptr, 0,
                                     nullptr),
              2);
    KxGravadoraBuida();
    EXPECT_TRUE(Llegeix(dir / "out/are.pol") == pol);
    EXPECT_EQ(Noms(), noms);

    KxBuidaCaixesGravadora();
    CopiaCadenaLimitada(capa.AssociatRel, "NOPE", sizeof capa.AssociatRel);
    EXPECT_EQ(Importa(1), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("4239"), std::string::npos) << Caixes()[0];
    EXPECT_TRUE(Llegeix(dir / "out/are.pol") == pol);
    EXPECT_EQ(Noms(), noms);
}

// Blocks of rows: a block holding exactly the layer's rows leaves nothing for the end, and a
// record too long for a block makes a block of its own.
TEST(BlocsFilesSDE, AtLeastOneRecordABlock)
{
    EXPECT_EQ(DonaRegistresBlocSDE(99), 256u);
    EXPECT_EQ(DonaRegistresBlocSDE(25599), 1u);
    EXPECT_EQ(DonaRegistresBlocSDE(25600), 1u);
    EXPECT_EQ(DonaRegistresBlocSDE(100000), 1u);
}

TEST_F(ImportArcsSDE, ExactCountsAboveTheMemoryLimitFallBackToTheEstimateWithOneWarning)
{
    // Three areas of 30 rings each: 50 polygons and 90 arcs need 14,660 bytes; the estimate of 40
    // shapes (capacities of 50) 10,100.
    std::vector<std::vector<SE_POINT>> anells(30, QUADRAT_CCW);
    for (int32_t id = 1; id <= 3; id++)
    {
        Fila("GIS.ARE", id, "a");
        Forma("GIS.ARE", id, SG_AREA_SHAPE, {0}, anells);
    }
    Obre("GIS.ARE", "out/are");
    // With exact counts the records go to the room reserved for them.
    capa.ReservaEspaiPol = capa.ReservaEspaiArc = 1;
    ASSERT_EQ(Importa(1), 0) << testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty());
    const std::string arc = Llegeix(dir / "out/are.arc"), pol = Llegeix(dir / "out/are.pol");
    EXPECT_EQ(Fitxers("out/are", true).substr(0, 18), "arcs 90 nodes 180\n");
    // With the estimate the room is too small for the arcs and too large for the polygons: both
    // move, to the same files.
    FixaLimitsImportacioSDE({40, 12000});
    ASSERT_EQ(Importa(1), 0) << testing::PrintToString(Caixes());
    ASSERT_EQ(Caixes().size(), 1u);
    // The warning tells of the estimate, not of a reading that stopped.
    EXPECT_EQ(Caixes()[0], std::string(capa.NomFitxer) +
                               " is too large for its exact size to be held in memory: it is imported with an "
                               "estimate of its size.");
    EXPECT_TRUE(Llegeix(dir / "out/are.arc") == arc);
    EXPECT_TRUE(Llegeix(dir / "out/are.pol") == pol);
    // The same layer again: no second warning.
    KxBuidaCaixesGravadora();
    ASSERT_EQ(Importa(1), 0) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_TRUE(Caixes().empty());
    // Still above the limit with the estimate.
    FixaLimitsImportacioSDE({40, 5000});
    EXPECT_EQ(Importa(1), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("4042"), std::string::npos) << Caixes()[0];
}

TEST_F(ImportArcsSDE, AFailedImportLeavesTheEarlierLayerAndNoTemporaryFile)
{
    for (int32_t id = 1; id <= 3; id++)
    {
        Fila("GIS.ARE", id, "a");
        Forma("GIS.ARE", id, SG_AREA_SHAPE, {0}, {QUADRAT_CCW, FORAT_1_CW});
    }
    Obre("GIS.ARE", "out/are");
    ASSERT_EQ(Importa(1), 0);
    const std::string noms = Noms();
    std::vector<std::string> abans;
    for (const char *f : {"are.arc", "are.pol", "areP.dbf", "areP.rel", "are.nod", "areA.dbf"})
        abans.push_back(Llegeix(dir / "out" / f));
    auto iguals = [&]
    {
        size_t i = 0;
        for (const char *f : {"are.arc", "are.pol", "areP.dbf", "areP.rel", "are.nod", "areA.dbf"})
            EXPECT_EQ(Llegeix(dir / "out" / f), abans[i++]) << f;
        EXPECT_EQ(Noms(), noms);
    };
    Forma("GIS.ARE", 2, SG_AREA_SHAPE, {0}, {{{50, 50}, {60, 50}, {60, 60}, {50, 50}}});
    // A fetch error mid-stream is told and fails.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_fetch", Crides("SE_stream_fetch") + 6, -51);
    EXPECT_EQ(Importa(1), 1);
    EXPECT_EQ(Caixes().size(), 1u);
    iguals();
    // Offsets past the shape's points: 486 naming the row.
    KxBuidaCaixesGravadora();
    const int32_t parts[] = {0}, subparts[] = {0, 9};
    const SE_POINT p[] = {{1, 1}, {2, 2}, {3, 1}};
    Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.ARE", 3, "SHAPE", SG_AREA_SHAPE, 1, parts, 2,
                                                       subparts, 3, p, nullptr);
    EXPECT_EQ(Importa(1), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("SDETop (3)"), std::string::npos) << Caixes()[0];
    iguals();
    // A short write: a full disk.
    Forma("GIS.ARE", 3, SG_AREA_SHAPE, {0}, {QUADRAT_CCW});
    KxBuidaCaixesGravadora();
    {
        KxDiscPle disc(300);
        ASSERT_TRUE(disc.Actiu());
        EXPECT_EQ(Importa(1), 1);
    }
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("number of records"), std::string::npos) << Caixes()[0];
    iguals();
    // A name of the polygon family held by a folder: the arcs, which would take their places
    // first, stay as they were too.
    KxBuidaCaixesGravadora();
    fs::rename(dir / "out/areP.rel", dir / "areP.rel.desat");
    fs::create_directories(dir / "out/areP.rel/dins");
    EXPECT_EQ(Importa(1), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("areP.rel"), std::string::npos) << Caixes()[0];
    fs::remove_all(dir / "out/areP.rel");
    fs::rename(dir / "areP.rel.desat", dir / "out/areP.rel");
    iguals();
}
} // namespace

// A shape holding a point that is not a number is refused with 486 naming its row: no AREA
// "nan" in the table, no such point written, and the earlier layer stays.
TEST_F(ImportArcsSDE, APointThatIsNotANumberIsRefusedWithItsRow)
{
    for (int32_t id = 1; id <= 2; id++)
    {
        Fila("GIS.ARE", id, "a");
        Forma("GIS.ARE", id, SG_AREA_SHAPE, {0}, {QUADRAT_CCW});
    }
    Obre("GIS.ARE", "out/are");
    ASSERT_EQ(Importa(1), 0);
    const std::string abans = Llegeix(dir / "out/areP.dbf"), noms = Noms();
    const double nan = std::nan(""), inf = HUGE_VAL;
    for (const SE_POINT &dolent : {SE_POINT{nan, 10}, SE_POINT{10, inf}, SE_POINT{-inf, 0}})
    {
        Forma("GIS.ARE", 2, SG_AREA_SHAPE, {0}, {{{0, 0}, {10, 0}, dolent, {0, 10}, {0, 0}}});
        KxBuidaCaixesGravadora();
        EXPECT_EQ(Importa(1), 1);
        ASSERT_EQ(Caixes().size(), 1u);
        EXPECT_NE(Caixes()[0].find("SDETop (2)"), std::string::npos) << Caixes()[0];
        EXPECT_EQ(Llegeix(dir / "out/areP.dbf"), abans);
        EXPECT_EQ(Noms(), noms);
    }
    // Finite corners whose perimeter and area overflow: refused the same way.
    Forma("GIS.ARE", 2, SG_AREA_SHAPE, {0},
          {{{-1e308, -1e308}, {1e308, -1e308}, {1e308, 1e308}, {-1e308, -1e308}}});
    KxBuidaCaixesGravadora();
    EXPECT_EQ(Importa(1), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("SDETop (2)"), std::string::npos) << Caixes()[0];
    EXPECT_EQ(Llegeix(dir / "out/areP.dbf"), abans);
    EXPECT_EQ(Noms(), noms);
}

// The row named is the row read, with the rows passed over (a null shape) counted: the third.
TEST_F(ImportArcsSDE, APointThatIsNotANumberIsNamedByItsRowAfterASkippedOne)
{
    Fila("GIS.ARE", 1, "a");
    Forma("GIS.ARE", 1, SG_AREA_SHAPE, {0}, {QUADRAT_CCW});
    Fila("GIS.ARE", 2, "null shape");
    Fila("GIS.ARE", 3, "c");
    Forma("GIS.ARE", 3, SG_AREA_SHAPE, {0}, {{{0, 0}, {10, 0}, {std::nan(""), 10}, {0, 10}, {0, 0}}});
    Obre("GIS.ARE", "out/are");
    EXPECT_EQ(Importa(1), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("SDETop (3)"), std::string::npos) << Caixes()[0];
}
