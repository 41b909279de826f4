// The raster-to-vector conversion of IMG bands described by their ".rel": the arc and node files
// read back by the library's readers, the tables by shapelib's dbfdump, and the failures a user
// can cause.
#include "helpers/rel_fixture.h"
#include "helpers/layer_tables.h"
#include "kx_test_full_disk.h"

#include "img/row_nodata.h"
#include "messages/general.h"
#include "general/library_state.h"
#include "general/message_format.h"
#include "refsys/refsys_tables.h"
#include "rasterproc/raster_polygon_stream.h"
#include "rasterproc/raster_to_vector.h"
#include "rasterproc/row_scan_context.h"
#include "rasterproc/row_scan_open.h"
#include "rasterproc/row_scan_rows.h"
#include "rasterproc/row_scan_setup.h"
#include "docrel/vector_doc.h"
#include "topo/polygon_building.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
class RasterAVectorTest : public kxrel::RelTest
{
  protected:
    char *programa_abans = nullptr;

    void SetUp() override
    {
        RelTest::SetUp();
        // The installed reference-system tables are those of the data folder.
        TancaTaulesSistRef();
        programa_abans = DIRECTORI_PROGRAMA;
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    }

    void TearDown() override
    {
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = programa_abans;
        RelTest::TearDown();
    }

    // A byte band "nom.img" of rows x columns cells (row 0 north) over (x0,y0)-(x0+columns,y0+2 x
    // rows) in `sist_ref`, with its "nomI.rel"; `nodata` gives a NODATA value.
    void Raster(const std::string &nom, const std::vector<std::vector<int>> &files,
                const char *nodata = nullptr, const char *sist_ref = "plane", int x0 = 0, int y0 = 0)
    {
        const int cols = static_cast<int>(files[0].size()), rows = static_cast<int>(files.size());
        std::string dades;
        for (const auto &f : files)
            for (int v : f)
                dades.push_back(static_cast<char>(v));
        Escriu(dir / (nom + ".img"), dades);
        std::string rel = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\n"
                          "FileIdentifier=capa_00001\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=" +
                          std::to_string(cols) + "\nrows=" + std::to_string(rows) +
                          "\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=" + sist_ref +
                          "\nunitats=m\n[EXTENT]\nMinX=" + std::to_string(x0) +
                          "\nMaxX=" + std::to_string(x0 + cols) + "\nMinY=" + std::to_string(y0) +
                          "\nMaxY=" + std::to_string(y0 + 2 * rows) +
                          "\n[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1\nNomCamp_1=valor\n"
                          "[ATTRIBUTE_DATA:valor]\nNomFitxer=" +
                          nom + ".img\n";
        if (nodata) rel += std::string("NODATA=") + nodata + "\n";
        EscriuTextWindows(dir / (nom + "I.rel"), rel);
    }

    struct CAPA
    {
        CAPCALERA_VECTOR arcs{}, nodes{};
        std::vector<REGISTRE_ARC> registres_arcs;
        std::vector<REGISTRE_NODE> registres_nodes;
        std::vector<std::vector<uint32_t>> llistes;
    };

    CAPA LlegeixCapa(const std::string &nom)
    {
        CAPA c;
        FILE *f = fopen((dir / (nom + ".arc")).c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (!f) return c;
        EXPECT_EQ(0, LlegeixCapcaleraVectorV11(f, ".arc", &c.arcs));
        REGISTRE_ARC *a = LlegeixRegistresArcs(f, c.arcs.n_elements, "arcs", true);
        EXPECT_NE(nullptr, a);
        if (a) c.registres_arcs.assign(a, a + c.arcs.n_elements);
        free(a);
        fclose(f);
        f = fopen((dir / (nom + ".nod")).c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (!f) return c;
        EXPECT_EQ(0, LlegeixCapcaleraVectorV11(f, ".nod", &c.nodes));
        REGISTRE_NODE *n = LlegeixRegistresNodes(f, c.nodes.n_elements, "nodes", true);
        EXPECT_NE(nullptr, n);
        if (n) c.registres_nodes.assign(n, n + c.nodes.n_elements);
        free(n);
        for (const REGISTRE_NODE &r : c.registres_nodes)
        {
            std::vector<uint32_t> l(r.n_arcs);
            fseek(f, r.offset_arcs, SEEK_SET);
            EXPECT_EQ(l.size(), fread(l.data(), 4, l.size(), f));
            c.llistes.push_back(l);
        }
        fclose(f);
        return c;
    }

    std::string Dbf(const std::string &fitxer) { return Executa({"dbfdump", (dir / fitxer).string()}); }

    // The two byte bands x and y (".img" without extension) converted together into `sortida` with
    // the options: the conversion's result, or -2 when their metadata cannot be read.
    int ConverteixDuesBandes(const std::string &x, const std::string &y, const std::string &sortida,
                             uint32_t opcions)
    {
        METADADES_CAPA *md[2] = {};
        int r = -2;
        if (!(LlegeixMetaDades(Nom(x + ".img").c_str(), &md[0], nullptr, 2) & MD_LLEGIDA_NO_USABLE) &&
            !(LlegeixMetaDades(Nom(y + ".img").c_str(), &md[1], nullptr, 2) & MD_LLEGIDA_NO_USABLE))
        {
            std::string nx = Nom(x), ny = Nom(y), ns = Nom(sortida);
            char *noms[2] = {nx.data(), ny.data()};
            uint32_t bandes[2] = {0, 0};
            CONTEXT_RASTER_A_VECTOR ctx{};
            ctx.n_bandes = 2;
            ctx.noms_raster = noms;
            ctx.nom_sortida = ns.data();
            ctx.metadades = md;
            ctx.i_bandes = bandes;
            ctx.opcions = opcions;
            r = ConverteixRasterAVectorEstructurat(&ctx);
        }
        for (METADADES_CAPA *m : md)
            if (m) AlliberaMetaDades(m);
        return r;
    }

  public:
    RasterAVectorTest() = default;
    // The conversion of each raster (with its no-data value, or none) twice, its polygons gathered
    // while tracing and built from the arc layer: every file of the two layers byte for byte.
    void ComparaDosCamins(const std::vector<std::pair<std::vector<std::vector<int>>, const char *>> &casos);
};

TEST_F(RasterAVectorTest, TwoRegionsGiveArcAndNodeFilesAndTables)
{
    Raster("r", {{1, 1, 2}, {1, 1, 2}});
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("sortida").c_str(), Nom("r.img").c_str(), nullptr, 0,
                                                   nullptr, RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR))
        << ::testing::PrintToString(Caixes());
    const CAPA c = LlegeixCapa("sortida");
    ASSERT_EQ(3u, c.arcs.n_elements);
    ASSERT_EQ(2u, c.nodes.n_elements);
    EXPECT_EQ(1, c.arcs.versio_major);
    EXPECT_EQ(1, c.arcs.versio_minor);
    EXPECT_EQ(3, c.arcs.indicadors);
    EXPECT_EQ(3, c.nodes.indicadors);
    EXPECT_EQ(0.0, c.arcs.envolupant.MinX);
    EXPECT_EQ(3.0, c.arcs.envolupant.MaxX);
    EXPECT_EQ(4.0, c.arcs.envolupant.MaxY);
    uint32_t primer = 48 + 3 * 56;
    for (const REGISTRE_ARC &a : c.registres_arcs)
    {
        EXPECT_EQ(primer, a.offset_vertexs);
        primer += a.n_vertexs * 16;
    }
    EXPECT_EQ(primer, std::filesystem::file_size(dir / "sortida.arc"));
    for (size_t n = 0; n < 2; n++)
    {
        EXPECT_EQ(3, c.registres_nodes[n].n_arcs);
        EXPECT_EQ(NODE_TIPIC, c.registres_nodes[n].tipus_node);
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), c.llistes[n]);
        EXPECT_EQ(0u, c.registres_nodes[n].offset_arcs % 8);
    }
    const std::string a = Dbf("sortidaA.dbf"), n = Dbf("sortidaN.dbf");
    EXPECT_NE(std::string::npos, a.find("N_VERTEXS")) << a;
    // A plane system of units unknown: lengths with 9 decimals.
    EXPECT_NE(std::string::npos, a.find(" 4.000000000 ")) << a;
    EXPECT_NE(std::string::npos, a.find("NODE_INI")) << a;
    EXPECT_NE(std::string::npos, n.find("ARCS_A_NOD")) << n;
}

TEST_F(RasterAVectorTest, UniformRasterGivesOneRingAndOneNodeOfTypeRing)
{
    Raster("u", {{4, 4}, {4, 4}});
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("u").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR));
    const CAPA c = LlegeixCapa("s");
    ASSERT_EQ(1u, c.arcs.n_elements);
    ASSERT_EQ(1u, c.nodes.n_elements);
    EXPECT_EQ(NODE_ANELL, c.registres_nodes[0].tipus_node);
    EXPECT_EQ(5u, c.registres_arcs[0].n_vertexs);
}

TEST_F(RasterAVectorTest, NoDataCellsAreOutside)
{
    Raster("n", {{0, 0, 0}, {0, 7, 0}, {0, 0, 0}}, "0");
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("n.img").c_str(), nullptr, 0,
                                                   nullptr, RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR));
    const CAPA c = LlegeixCapa("s");
    ASSERT_EQ(1u, c.arcs.n_elements);
    EXPECT_EQ(1.0, c.registres_arcs[0].envolupant.MinX);
    EXPECT_EQ(2.0, c.registres_arcs[0].envolupant.MaxX);
    EXPECT_EQ(2.0, c.registres_arcs[0].envolupant.MinY);
    EXPECT_EQ(4.0, c.registres_arcs[0].envolupant.MaxY);
}

// The outline: only the boundary between cells with data and without; values inside make none.
TEST_F(RasterAVectorTest, OutlineOfTheDataCells)
{
    Raster("o", {{0, 0, 0, 0}, {0, 3, 5, 0}, {0, 7, 0, 0}}, "0");
    ASSERT_EQ(
        0, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("o").c_str(), nullptr, 0, nullptr,
                                             RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR | RV_CONTORN_NODATA));
    const CAPA c = LlegeixCapa("s");
    ASSERT_EQ(1u, c.arcs.n_elements);
    EXPECT_EQ(7u, c.registres_arcs[0].n_vertexs); // an L of six corners, closed
    EXPECT_DOUBLE_EQ(2 * 2.0 + 2 * 4.0, c.registres_arcs[0].longitud);
}

TEST_F(RasterAVectorTest, AllNoDataTracesNothingAndLeavesNoArcFile)
{
    Raster("b", {{0, 0}, {0, 0}}, "0");
    EXPECT_EQ(1, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("b").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES));
    EXPECT_FALSE(std::filesystem::exists(dir / "s.arc"));
    ASSERT_EQ(1u, Caixes().size()) << ::testing::PrintToString(Caixes());
    EXPECT_NE(std::string::npos, Caixes()[0].find("holds no boundary")) << Caixes()[0];
}

// Smoothing in place never adds vertices and the vertex area ends where the last arc ends.
TEST_F(RasterAVectorTest, SmoothingInPlaceCutsTheFile)
{
    // A disc (one ring of many steps) and a band across the raster (arcs between nodes).
    std::vector<std::vector<int>> files(16, std::vector<int>(16, 1));
    for (int f = 0; f < 16; f++)
        for (int c = 0; c < 16; c++)
            files[f][c] = (f - 7) * (f - 7) + (c - 7) * (c - 7) <= 30 ? 2 : f + c / 2 > 24 ? 3 : 1;
    Raster("z", files);
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("a").c_str(), Nom("z").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR));
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("b").c_str(), Nom("z").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES))
        << ::testing::PrintToString(Caixes());
    const CAPA a = LlegeixCapa("a"), b = LlegeixCapa("b");
    ASSERT_EQ(a.arcs.n_elements, b.arcs.n_elements);
    uint32_t final = 48 + 56 * b.arcs.n_elements;
    bool menys = false;
    for (size_t i = 0; i < a.registres_arcs.size(); i++)
    {
        EXPECT_LE(b.registres_arcs[i].n_vertexs, a.registres_arcs[i].n_vertexs);
        menys = menys || b.registres_arcs[i].n_vertexs < a.registres_arcs[i].n_vertexs;
        EXPECT_EQ(final, b.registres_arcs[i].offset_vertexs);
        final += 16 * b.registres_arcs[i].n_vertexs;
    }
    EXPECT_TRUE(menys);
    EXPECT_EQ(final, std::filesystem::file_size(dir / "b.arc"));
}

TEST_F(RasterAVectorTest, FailuresAUserCanCause)
{
    // No raster at all: the metadata reader refuses it.
    EXPECT_EQ(1, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("cap").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES));
    EXPECT_FALSE(std::filesystem::exists(dir / "s.arc"));
    // The ".rel" without its data file.
    Raster("d", {{1, 2}});
    std::filesystem::remove(dir / "d.img");
    EXPECT_EQ(1, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("d").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES));
    EXPECT_FALSE(std::filesystem::exists(dir / "s.arc"));
    EXPECT_EQ((std::vector<std::string>{"Cannot open metadata file.\n -> " + Nom("cap.img"),
                                        "Cannot open " + Nom("d.img") + " file."}),
              Caixes());
}
// A projected raster gets ellipsoidal lengths in "A.dbf" beside the planar ones (UTM shrinks
// lengths near its central meridian); a caller that presets 99 gets none.
TEST_F(RasterAVectorTest, EllipsoidalLengthsWhereTheProjectionAllowsThem)
{
    Raster("u", {{1, 2}, {1, 2}}, nullptr, "UTM-31N-ETRS89", 500000, 4600000);
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("e").c_str(), Nom("u").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR))
        << ::testing::PrintToString(Caixes());
    const std::string a = Dbf("eA.dbf");
    ASSERT_NE(std::string::npos, a.find("LONG_ARCE")) << a;
    EXPECT_NE(std::string::npos, a.find(" 4.000 ")) << a; // metres: 3 decimals
    // The property of the projection is 0 or 1: the ellipsoidal length is the one shown.
    const std::string rel = Llegeix(dir / "eA.rel");
    const size_t long_arc = rel.find("[TAULA_PRINCIPAL:LONG_ARC]"),
                 long_arce = rel.find("[TAULA_PRINCIPAL:LONG_ARCE]");
    ASSERT_NE(std::string::npos, long_arc) << rel;
    ASSERT_NE(std::string::npos, long_arce) << rel;
    EXPECT_NE(std::string::npos, rel.substr(long_arc, long_arce - long_arc).find("visible=0")) << rel;
    EXPECT_EQ(std::string::npos,
              rel.substr(long_arce, rel.find("[", long_arce + 1) - long_arce).find("visible=0"))
        << rel;
    // The middle arc runs 4 m north; on the ellipsoid at the central meridian it is longer.
    // dbfdump: a line of field names, then ID_GRAFIC N_VERTEXS LONG_ARC LONG_ARCE NODE_INI NODE_FI.
    std::istringstream in(a);
    std::string capcalera;
    std::getline(in, capcalera);
    double id, nv, pla, ell, ni, nf;
    int n = 0, verticals = 0;
    while (in >> id >> nv >> pla >> ell >> ni >> nf)
    {
        n++;
        EXPECT_NEAR(pla, ell, pla * 1e-3);
        if (pla == 4.0)
        {
            verticals++;
            EXPECT_GT(ell, pla);
        }
    }
    EXPECT_EQ(3, n) << a;
    EXPECT_EQ(1, verticals) << a;

    std::string ns = Nom("p"), nu = Nom("u");
    char *noms[1] = {nu.data()};
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("u.img").c_str(), &md, nullptr, 2) & MD_LLEGIDA_NO_USABLE);
    uint32_t banda = 0;
    CONTEXT_RASTER_A_VECTOR ctx{};
    ctx.n_bandes = 1;
    ctx.noms_raster = noms;
    ctx.nom_sortida = ns.data();
    ctx.metadades = &md;
    ctx.i_bandes = &banda;
    ctx.propietat_equidistant = RV_SENSE_MESURES_ELLIPSOIDALS;
    ctx.opcions = RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR;
    EXPECT_EQ(0, ConverteixRasterAVectorEstructurat(&ctx));
    AlliberaMetaDades(md);
    EXPECT_EQ(std::string::npos, Dbf("pA.dbf").find("LONG_ARCE"));
}

// The regions the arcs enclose are the 4-connected regions that scipy.ndimage.label finds in each
// value: V - E + F = 1 + C, F counting the regions and the outside.
TEST_F(RasterAVectorTest, RegionsAgreeWithScipyLabels)
{
    std::mt19937 rng(11);
    std::vector<std::vector<int>> files(25, std::vector<int>(30));
    for (auto &f : files)
        for (int &v : f)
            v = static_cast<int>(rng() % 4);
    Raster("q", files);
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("q").c_str(), Nom("q").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR));
    const CAPA c = LlegeixCapa("q");
    std::vector<uint32_t> pare(c.nodes.n_elements);
    std::iota(pare.begin(), pare.end(), 0u);
    std::function<uint32_t(uint32_t)> arrel = [&](uint32_t x)
    { return pare[x] == x ? x : pare[x] = arrel(pare[x]); };
    for (const REGISTRE_ARC &a : c.registres_arcs)
        pare[arrel(a.node_ini)] = arrel(a.node_fi);
    long components = 0;
    for (uint32_t i = 0; i < pare.size(); i++)
        components += arrel(i) == i;
    const std::string regions =
        Python("import sys, numpy\nfrom scipy import ndimage\n"
               "a = numpy.fromfile(sys.argv[1], dtype=numpy.uint8).reshape(25, 30)\n"
               "s = [[0, 1, 0], [1, 1, 1], [0, 1, 0]]\n"
               "print(sum(ndimage.label(a == v, structure=s)[1] for v in numpy.unique(a)))\n",
               {(dir / "q.img").string()});
    ASSERT_FALSE(regions.empty());
    const long F = std::stol(regions) + 1;
    EXPECT_EQ(static_cast<long>(c.nodes.n_elements) - static_cast<long>(c.arcs.n_elements) + F,
              1 + components);
}

// An earlier layer of the output name stays as it was when a run fails, and is replaced whole
// when a run succeeds; no temporary file is left either way.
TEST_F(RasterAVectorTest, EarlierLayerReplacedOnlyByACompleteOne)
{
    Raster("b", {{0, 0}, {0, 0}}, "0");
    Raster("r", {{1, 2}});
    Escriu(dir / "s.arc", "earlier");
    Escriu(dir / "s.nod", "earlier");
    auto fitxers = [&]()
    {
        std::set<std::string> f;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) f.insert(e.path().filename().string());
        return f;
    };
    const std::set<std::string> abans = fitxers();
    EXPECT_EQ(1, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("b").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES));
    EXPECT_EQ(abans, fitxers());
    EXPECT_EQ("earlier", Llegeix(dir / "s.arc"));
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("r").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR));
    std::set<std::string> despres = abans;
    despres.insert({"sA.dbf", "sA.rel", "sN.dbf", "sN.rel"});
    EXPECT_EQ(despres, fitxers());
    EXPECT_EQ(3u, LlegeixCapa("s").arcs.n_elements);
}

// Two bands: cells differ when either band differs.
TEST_F(RasterAVectorTest, SeveralBandsOfOneGrid)
{
    Raster("x", {{1, 1, 1}, {1, 1, 1}});
    Raster("y", {{5, 5, 6}, {5, 5, 6}});
    METADADES_CAPA *md[2] = {};
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("x.img").c_str(), &md[0], nullptr, 2) & MD_LLEGIDA_NO_USABLE);
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("y.img").c_str(), &md[1], nullptr, 2) & MD_LLEGIDA_NO_USABLE);
    std::string nx = Nom("x"), ny = Nom("y"), ns = Nom("m");
    char *noms[2] = {nx.data(), ny.data()};
    uint32_t bandes[2] = {0, 0};
    CONTEXT_RASTER_A_VECTOR ctx{};
    ctx.n_bandes = 2;
    ctx.noms_raster = noms;
    ctx.nom_sortida = ns.data();
    ctx.metadades = md;
    ctx.i_bandes = bandes;
    ctx.opcions = RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR;
    EXPECT_EQ(0, ConverteixRasterAVectorEstructurat(&ctx)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(3u, LlegeixCapa("m").arcs.n_elements);
    // A band of another grid is refused before anything is written.
    Raster("w", {{5, 5}, {5, 5}});
    AlliberaMetaDades(md[1]);
    md[1] = nullptr;
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("w.img").c_str(), &md[1], nullptr, 2) & MD_LLEGIDA_NO_USABLE);
    std::string nw = Nom("w"), n2 = Nom("m2");
    noms[1] = nw.data();
    ctx = CONTEXT_RASTER_A_VECTOR{};
    ctx.n_bandes = 2;
    ctx.noms_raster = noms;
    ctx.nom_sortida = n2.data();
    ctx.metadades = md;
    ctx.i_bandes = bandes;
    ctx.opcions = RV_NOMES_ARCS_NODES;
    EXPECT_EQ(1, ConverteixRasterAVectorEstructurat(&ctx));
    EXPECT_FALSE(std::filesystem::exists(dir / "m2.arc"));
    EXPECT_NE(std::string::npos, Caixes().back().find("does not have the grid")) << Caixes().back();
    AlliberaMetaDades(md[0]);
    AlliberaMetaDades(md[1]);
}
} // namespace

// Per value: the number of regions and their cells by scipy's labelling with the 8 neighbours (the
// final rebuild joins regions of one value that meet at a corner), no-data (0) left out; and, as
// value -1, the faces of the traced arcs: 4-connected regions of every value, no-data included, in
// the raster framed by no-data. One block ended by "=" per raster.
const char *const REGIONS_SCIPY = "import sys, numpy\nfrom scipy import ndimage\n"
                                  "for k in range(1, len(sys.argv), 3):\n"
                                  "    a = numpy.fromfile(sys.argv[k], "
                                  "dtype=numpy.uint8).reshape(int(sys.argv[k + 1]), int(sys.argv[k + 2]))\n"
                                  "    for v in numpy.unique(a):\n"
                                  "        if v == 0: continue\n"
                                  "        l, n = ndimage.label(a == v, structure=numpy.ones((3, 3)))\n"
                                  "        print(int(v), n, int((l > 0).sum()))\n"
                                  "    m = numpy.pad(a, 1)\n"
                                  "    print(-1, sum(ndimage.label(m == v)[1] for v in numpy.unique(m)), 0)\n"
                                  "    print('=')\n";

std::map<int, std::pair<int, int>> RegionsPerValor(const std::string &sortida)
{
    std::map<int, std::pair<int, int>> regions;
    std::istringstream in(sortida);
    for (int v, n, c; in >> v >> n >> c;)
        regions[v] = {n, c};
    return regions;
}

// Polygons of rasters with holes, islands, no-data and random classes: per value, the polygons of
// "P.dbf" and the sum of their AREA against scipy's 8-connected labels (cells of 1 x 2); no-data
// regions are part of polygon 0.
class RasterPoligonsTest : public RasterAVectorTest
{
  protected:
    void ComprovaPoligonsPerValor(const std::vector<std::vector<std::vector<int>>> &casos)
    {
        std::vector<std::string> arguments;
        for (size_t c = 0; c < casos.size(); c++)
        {
            Raster("p" + std::to_string(c), casos[c], "0");
            for (const std::string &a : {(dir / ("p" + std::to_string(c) + ".img")).string(),
                                         std::to_string(casos[c].size()), std::to_string(casos[c][0].size())})
                arguments.push_back(a);
        }
        std::istringstream referencia(Python(REGIONS_SCIPY, arguments));
        for (size_t c = 0; c < casos.size(); c++)
        {
            SCOPED_TRACE(c);
            const std::string raster = "p" + std::to_string(c), s = "s" + std::to_string(c);
            std::string bloc;
            std::getline(referencia, bloc, '=');
            auto esperat = RegionsPerValor(bloc);
            ASSERT_EQ(1u, esperat.count(-1));
            const int cares = esperat[-1].first;
            esperat.erase(-1);
            const int r = ConverteixBandaAVectorEstructurat(Nom(s).c_str(), Nom(raster).c_str(), nullptr, 0,
                                                            nullptr, RV_SENSE_SUAVITZAR);
            if (esperat.empty())
            {
                EXPECT_EQ(1, r);
                continue;
            }
            ASSERT_EQ(0, r) << ::testing::PrintToString(Caixes());
            std::istringstream taula(Dbf(s + "P.dbf"));
            std::string linia;
            std::getline(taula, linia);
            EXPECT_NE(std::string::npos, linia.find("AREA")) << linia;
            EXPECT_NE(std::string::npos, linia.find("valor")) << linia;
            std::map<int, std::pair<int, int>> obtingut;
            int poligon = 0;
            while (std::getline(taula, linia))
            {
                std::istringstream camps(linia);
                std::vector<std::string> t;
                for (std::string x; camps >> x;)
                    t.push_back(x);
                if (t.size() < 7) continue;
                EXPECT_EQ(std::to_string(poligon), t[0]);
                if (poligon++ == 0)
                {
                    EXPECT_EQ("(NULL)", t.back()); // the universal polygon has no value
                    continue;
                }
                EXPECT_NE("(NULL)", t.back()) << "no-data polygon " << t[0] << " outside polygon 0";
                if (t.back() == "(NULL)") continue;
                const int v = std::stoi(t.back());
                obtingut[v].first++;
                obtingut[v].second += static_cast<int>(std::lround(std::stod(t[3]) / 2.0));
            }
            EXPECT_EQ(esperat, obtingut);
            // Euler over the faces of the arcs (a polygon may now hold several): nodes - arcs + faces =
            // 1 + connected parts of the arc graph.
            const CAPA capa = LlegeixCapa(s);
            std::vector<uint32_t> pare(capa.nodes.n_elements);
            std::iota(pare.begin(), pare.end(), 0u);
            std::function<uint32_t(uint32_t)> arrel = [&](uint32_t x)
            { return pare[x] == x ? x : pare[x] = arrel(pare[x]); };
            uint32_t parts = capa.nodes.n_elements;
            for (const REGISTRE_ARC &a : capa.registres_arcs)
            {
                const uint32_t x = arrel(a.node_ini), y = arrel(a.node_fi);
                if (x != y)
                {
                    pare[x] = y;
                    parts--;
                }
            }
            EXPECT_EQ(static_cast<int64_t>(1 + parts), static_cast<int64_t>(capa.nodes.n_elements) -
                                                           static_cast<int64_t>(capa.arcs.n_elements) +
                                                           cares);
            CAPCALERA_VECTOR cap{};
            FILE *f = fopen((dir / (s + ".pol")).c_str(), "rb");
            ASSERT_NE(nullptr, f);
            EXPECT_EQ(0, LlegeixCapcaleraVectorV11(f, ".pol", &cap));
            fclose(f);
        }
    }
};

TEST_F(RasterPoligonsTest, HolesAndIslandsMatchConnectedRegions)
{
    std::vector<std::vector<std::vector<int>>> casos = {
        {{1, 1, 2}, {1, 0, 2}, {1, 1, 1}},
        // concentric squares: a ring of 2 around an island of 3, inside a ring of 1
        {{1, 1, 1, 1, 1}, {1, 2, 2, 2, 1}, {1, 2, 3, 2, 1}, {1, 2, 2, 2, 1}, {1, 1, 1, 1, 1}},
        // a lake of no-data with an island inside
        {{4, 4, 4, 4, 4}, {4, 0, 0, 0, 4}, {4, 0, 5, 0, 4}, {4, 0, 0, 0, 4}, {4, 4, 4, 4, 4}},
    };
    ComprovaPoligonsPerValor(casos);
}

TEST_F(RasterPoligonsTest, CornersOfOneValueJoin)
{
    std::vector<std::vector<std::vector<int>>> casos = {
        // checkerboard corners: diagonal cells of one value are one polygon
        {{1, 2, 1}, {2, 1, 2}, {1, 2, 1}},
        // corners meeting beside no-data
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    ComprovaPoligonsPerValor(casos);
}

TEST_F(RasterPoligonsTest, RandomClassesMatchConnectedRegions)
{
    std::vector<std::vector<std::vector<int>>> casos;
    std::mt19937 gen(107);
    for (int k = 0; k < 3; k++)
    {
        const int rows = 1 + static_cast<int>(gen() % 12), cols = 1 + static_cast<int>(gen() % 12);
        const int classes = 2 + static_cast<int>(gen() % 4);
        std::vector<std::vector<int>> r(rows, std::vector<int>(cols));
        for (auto &f : r)
            for (int &v : f)
                v = static_cast<int>(gen() % (classes + 1)); // 0 is no-data
        casos.push_back(r);
    }
    ComprovaPoligonsPerValor(casos);
}

// A polygon step that fails (the polygon file cannot be written where a folder takes its name):
// the arc and node layers stay under the output name and the user is told so; with option 1 the
// caller reports on its own.
TEST_F(RasterAVectorTest, FailedPolygonStepKeepsArcsAndSaysSo)
{
    Raster("f", {{1, 2}, {2, 2}});
    std::filesystem::create_directory(dir / "fp.pol");
    EXPECT_EQ(1,
              ConverteixBandaAVectorEstructurat(Nom("fp").c_str(), Nom("f").c_str(), nullptr, 0, nullptr, 0));
    EXPECT_TRUE(std::filesystem::exists(dir / "fp.arc"));
    EXPECT_TRUE(std::filesystem::exists(dir / "fp.nod"));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(
        "The polygons of the traced boundaries could not be built.\nCannot continue.\n"
        "The arc and node layers of the conversion are kept under the output name; the conversion can be "
        "repeated without polygons.",
        Caixes().back());
    const size_t abans = Caixes().size();
    EXPECT_EQ(1, ConverteixBandaAVectorEstructurat(Nom("fp").c_str(), Nom("f").c_str(), nullptr, 0, nullptr,
                                                   RV_SENSE_SUAVITZAR));
    ASSERT_LT(abans, Caixes().size());
    EXPECT_EQ(std::string::npos, Caixes().back().find("could not be built")) << Caixes().back();
}

// The same failure over an earlier layer of the output's name (the arcs and nodes of another
// raster): that layer comes back whole, so the box does not say that the conversion's arcs are
// kept.
TEST_F(RasterAVectorTest, FailedPolygonStepOverAnEarlierLayerPutsItBack)
{
    Raster("f", {{1, 2}, {2, 2}});
    Raster("g", {{1, 1}, {1, 3}});
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("fp").c_str(), Nom("g").c_str(), nullptr, 0, nullptr,
                                                   RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR));
    std::filesystem::create_directory(dir / "fp.pol");
    std::map<std::string, std::string> abans;
    for (const char *f : {"fp.arc", "fp.nod", "fpA.dbf", "fpA.rel", "fpN.dbf", "fpN.rel"})
        abans[f] = Llegeix(dir / f);
    EXPECT_EQ(1,
              ConverteixBandaAVectorEstructurat(Nom("fp").c_str(), Nom("f").c_str(), nullptr, 0, nullptr, 0));
    for (const auto &[f, bytes] : abans)
        EXPECT_EQ(bytes, Llegeix(dir / f)) << f;
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ("The polygons of the traced boundaries could not be built.\nCannot continue.", Caixes().back());
}

// What the tracing learns goes to work files beside the output as the boundaries are traced (the
// side values where the polygons are built from the arc layer): a disk that fills then stops the
// conversion with the name of the file it could not write, and the run leaves neither it nor any
// layer behind.
TEST_F(RasterAVectorTest, FullDiskWhileTracingNamesTheWorkFile)
{
    std::vector<std::vector<int>> escac(4, std::vector<int>(4));
    for (int f = 0; f < 4; f++)
        for (int c = 0; c < 4; c++)
            escac[f][c] = 1 + (f + c) % 2;
    Raster("e", escac);
    auto fitxers = [&]
    {
        std::set<std::string> noms;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            noms.insert(e.path().filename().string());
        return noms;
    };
    const std::set<std::string> abans = fitxers();
    for (const bool des_d_arcs : {false, true})
    {
        SCOPED_TRACE(des_d_arcs);
        const size_t caixes = Caixes().size();
        int r;
        {
            // Room for the empty files made before the tracing, not for what it writes.
            KxDiscPle ple(64);
            ASSERT_TRUE(ple.Actiu());
            ForcaPoligonsDesDArcsRaster(des_d_arcs);
            r = ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("e").c_str(), nullptr, 0, nullptr,
                                                  RV_SENSE_SUAVITZAR);
            ForcaPoligonsDesDArcsRaster(false);
        }
        EXPECT_EQ(1, r);
        ASSERT_EQ(caixes + 1, Caixes().size()) << ::testing::PrintToString(Caixes());
        const std::string caixa = Caixes().back();
        const std::string final = std::string(des_d_arcs ? ".val" : "") + ". Disk error? Network error?";
        EXPECT_EQ(0u, caixa.rfind("Write error in file " + Nom(""), 0)) << caixa;
        ASSERT_GT(caixa.size(), final.size());
        EXPECT_EQ(final, caixa.substr(caixa.size() - final.size())) << caixa;
        EXPECT_EQ(abans, fitxers());
    }
}

// The side values wait in a work file beside the output while the polygons are built; the run
// leaves only the layers' files there, whether the polygon step succeeds or fails, and the
// polygons still carry the values of their cells.
TEST_F(RasterAVectorTest, PolygonStepLeavesOnlyTheLayersFiles)
{
    Raster("v", {{1, 2, 2}, {3, 3, 2}});
    std::filesystem::create_directory(dir / "sortides");
    std::filesystem::create_directory(dir / "sortides" / "mal.pol");
    const std::string bona = Nom("sortides/bona"), mala = Nom("sortides/mal");
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(bona.c_str(), Nom("v").c_str(), nullptr, 0, nullptr,
                                                   RV_SENSE_SUAVITZAR))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(1, ConverteixBandaAVectorEstructurat(mala.c_str(), Nom("v").c_str(), nullptr, 0, nullptr,
                                                   RV_SENSE_SUAVITZAR));
    std::set<std::string> fitxers;
    for (const auto &e : std::filesystem::directory_iterator(dir / "sortides"))
        fitxers.insert(e.path().filename().string());
    const std::set<std::string> esperats = {
        "bona.arc",  "bona.nod", "bona.pol", "bonaA.dbf", "bonaA.rel", "bonaN.dbf", "bonaN.rel", "bonaP.dbf",
        "bonaP.rel", "mal.arc",  "mal.nod",  "malA.dbf",  "malA.rel",  "malN.dbf",  "malN.rel",  "mal.pol"};
    EXPECT_EQ(esperats, fitxers);
    std::multiset<std::string> valors;
    std::istringstream taula(Dbf("sortides/bonaP.dbf"));
    std::string linia;
    std::getline(taula, linia);
    while (std::getline(taula, linia))
    {
        std::istringstream camps(linia);
        std::vector<std::string> t;
        for (std::string x; camps >> x;)
            t.push_back(x);
        if (!t.empty()) valors.insert(t.back());
    }
    EXPECT_EQ((std::multiset<std::string>{"(NULL)", "1", "2", "3"}), valors);
}

// The bytes of a layer's file as two runs of one conversion must agree on them: a table without its
// date of last change, a ".rel" without the lines of the run's time, identifiers and paths.
std::string BytesComparables(const std::filesystem::path &f)
{
    std::ifstream in(f, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string e = f.extension().string();
    if (e == ".dbf" && b.size() > 4) b.erase(1, 3);
    if (e != ".rel") return b;
    static const char *const VOLATILS[] = {
        "dateStamp=",         "date=",        "CreationDate=", "ActualizationDate=",
        "FileIdentifier=",    "identifier=",  "comment1=",     "history=",
        "runTimeParameters=", "ResultValue=", "NomFitxer="};
    std::istringstream linies(b);
    std::string r;
    for (std::string l; std::getline(linies, l);)
        if (std::none_of(std::begin(VOLATILS), std::end(VOLATILS),
                         [&](const char *v) { return l.rfind(v, 0) == 0; }))
            r += l + "\n";
    return r;
}

// The nine files of the layers of one conversion in two folders, alike.
void ComparaCapes(const std::filesystem::path &a, const std::filesystem::path &b)
{
    size_t fitxers = 0;
    for (const auto &e : std::filesystem::directory_iterator(a))
    {
        const std::filesystem::path altre = b / e.path().filename();
        ASSERT_TRUE(std::filesystem::exists(altre)) << altre;
        EXPECT_EQ(BytesComparables(e.path()), BytesComparables(altre)) << e.path().filename();
        fitxers++;
    }
    EXPECT_EQ(9u, fitxers);
}

// The conversion of each raster (with its no-data value, or none) twice, its polygons gathered while
// tracing and built from the arc layer: every file of the two layers byte for byte.
void RasterAVectorTest::ComparaDosCamins(
    const std::vector<std::pair<std::vector<std::vector<int>>, const char *>> &casos)
{
    for (size_t i = 0; i < casos.size(); i++)
    {
        SCOPED_TRACE(i);
        // A raster of its own: the metadata of another one are held by the settings' cache.
        const std::string raster = "c" + std::to_string(i);
        Raster(raster, casos[i].first, casos[i].second);
        for (const char *carpeta : {"tracat", "arcs"})
        {
            std::filesystem::remove_all(dir / carpeta);
            std::filesystem::create_directory(dir / carpeta);
            ForcaPoligonsDesDArcsRaster(std::string(carpeta) == "arcs");
            const int r = ConverteixBandaAVectorEstructurat(Nom(std::string(carpeta) + "/s").c_str(),
                                                            Nom(raster).c_str(), nullptr, 0, nullptr,
                                                            RV_SENSE_SUAVITZAR);
            ForcaPoligonsDesDArcsRaster(false);
            ASSERT_EQ(0, r) << ::testing::PrintToString(Caixes());
        }
        ComparaCapes(dir / "arcs", dir / "tracat");
    }
}

// The polygons gathered as the band is traced are those that the building from the arc layer and
// its final rebuild make: regions that the first pass over the arcs does not reach, and sets of
// boundaries inside the regions of others.
TEST_F(RasterAVectorTest, PolygonsWhileTracingNumberedAsTheBuildingDoes)
{
    ComparaDosCamins({{{{1, 1, 1, 1, 1, 1, 1},
                        {1, 2, 2, 2, 2, 2, 1},
                        {1, 2, 3, 3, 3, 2, 1},
                        {1, 2, 3, 1, 3, 2, 1},
                        {1, 2, 3, 3, 3, 2, 1},
                        {1, 2, 2, 2, 2, 2, 1},
                        {1, 1, 1, 1, 1, 1, 1}},
                       nullptr},
                      {{{2, 1, 2, 2, 2, 2, 2, 2, 1, 1, 2, 1, 1, 2, 1, 2},
                        {1, 1, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 1, 1, 1, 2},
                        {1, 2, 2, 1, 2, 1, 1, 1, 1, 1, 2, 1, 1, 2, 2, 1},
                        {2, 2, 1, 2, 1, 2, 2, 1, 2, 2, 1, 2, 1, 1, 1, 1},
                        {2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 2, 2, 2, 2},
                        {2, 1, 2, 1, 2, 2, 1, 1, 1, 2, 1, 1, 2, 1, 2, 2},
                        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1},
                        {1, 1, 1, 2, 1, 1, 1, 2, 1, 2, 1, 1, 1, 2, 2, 2},
                        {1, 1, 2, 1, 1, 2, 1, 2, 2, 2, 1, 1, 1, 1, 1, 2},
                        {2, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1, 2, 1, 2},
                        {1, 2, 1, 1, 2, 2, 2, 2, 1, 2, 2, 2, 1, 1, 1, 2},
                        {1, 1, 1, 2, 2, 2, 1, 2, 2, 1, 1, 2, 1, 2, 1, 2},
                        {2, 1, 1, 2, 2, 2, 2, 1, 2, 1, 1, 1, 1, 2, 2, 2},
                        {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
                        {2, 2, 1, 2, 1, 2, 1, 1, 2, 1, 1, 1, 1, 2, 2, 2},
                        {1, 2, 2, 2, 2, 1, 1, 2, 2, 1, 1, 1, 2, 2, 2, 2}},
                       nullptr}});
}

// The same where no-data lies inside and along the east and south edges (the outside), corners of
// one value meet, and a boundary runs from the top edge to the bottom while hundreds of nodes and
// arcs are made and finished beside it.
TEST_F(RasterAVectorTest, PolygonsWhileTracingWithNoDataAndLongBoundaries)
{
    std::vector<std::vector<int>> llarg(400, {0, 1, 2});
    for (int f = 0; f < 400; f++)
        llarg[f][0] = 3 + f % 2;
    ComparaDosCamins(
        {{{{1, 2, 1, 0}, {2, 1, 0, 1}, {1, 0, 2, 0}, {1, 2, 1, 1}, {0, 0, 0, 1}}, "0"}, {llarg, nullptr}});
}

// The same with two bands: regions of one pair of values, corners where both values meet again.
TEST_F(RasterAVectorTest, PolygonsWhileTracingOfTwoBands)
{
    Raster("x", {{1, 1, 2, 2, 0}, {1, 2, 1, 2, 0}, {2, 1, 1, 1, 2}, {1, 2, 2, 1, 1}}, "0");
    Raster("y", {{5, 6, 6, 6, 0}, {5, 6, 5, 6, 0}, {6, 5, 5, 5, 6}, {5, 6, 6, 5, 5}}, "0");
    for (const char *carpeta : {"tracat", "arcs"})
    {
        std::filesystem::create_directory(dir / carpeta);
        ForcaPoligonsDesDArcsRaster(std::string(carpeta) == "arcs");
        EXPECT_EQ(0, ConverteixDuesBandes("x", "y", std::string(carpeta) + "/m", RV_SENSE_SUAVITZAR))
            << ::testing::PrintToString(Caixes());
        ForcaPoligonsDesDArcsRaster(false);
    }
    ComparaCapes(dir / "arcs", dir / "tracat");
}

// The caller's polygon options replace the final rebuild: a one-cell polygon below the area
// threshold joins its neighbour, a larger one stays.
TEST_F(RasterAVectorTest, PolygonOptionsRemoveSmallPolygons)
{
    std::vector<std::vector<int>> files(6, std::vector<int>(6, 1));
    files[1][1] = 2;
    for (int i = 3; i < 5; i++)
        for (int j = 3; j < 5; j++)
            files[i][j] = 3;
    Raster("m", files);
    CONDICIO_POLIGONS c{};
    c.criteris_eliminacio = ELIMINA_PER_AREA;
    c.llindar_area = 5; // one cell is 2, the block of 3 is 8
    c.camp_enllac_logic = c.camp_logic = c.camp_enllac_arc_fusio = c.camp_arc_fusio =
        static_cast<uint32_t>(-1);
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("mp").c_str(), Nom("m").c_str(), nullptr, 0, &c,
                                                   RV_SENSE_SUAVITZAR))
        << ::testing::PrintToString(Caixes());
    std::istringstream taula(Dbf("mpP.dbf"));
    std::string linia;
    std::getline(taula, linia);
    std::multiset<std::string> valors;
    std::vector<double> arees;
    while (std::getline(taula, linia))
    {
        std::istringstream camps(linia);
        std::vector<std::string> t;
        for (std::string x; camps >> x;)
            t.push_back(x);
        if (t.size() < 7) continue;
        valors.insert(t.back());
        arees.push_back(std::stod(t[3]));
    }
    EXPECT_EQ((std::multiset<std::string>{"(NULL)", "1", "3"}), valors);
    EXPECT_EQ(std::count(arees.begin(), arees.end(), 8.0), 1);
    EXPECT_EQ(std::count(arees.begin(), arees.end(), 64.0), 1);
}

// The default options: polygons built, their arcs smoothed and simplified within one cell width
// with the outer boundary kept, then the polygons rebuilt; every layer ends under the output name
// and no work file is left beside it. The staircase of a diagonal loses vertices, the regions stay.
TEST_F(RasterAVectorTest, SmoothedConversionEndsUnderTheOutputName)
{
    std::vector<std::vector<int>> files(12, std::vector<int>(12, 1));
    for (int i = 0; i < 12; i++)
        for (int j = 0; j < 12; j++)
            if (j > i) files[i][j] = 2;
    files[5][2] = 3;
    Raster("e", files);
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("lisa").c_str(), Nom("e").c_str(), nullptr, 0, nullptr,
                                                   RV_SENSE_SUAVITZAR | RV_NOMES_ARCS_NODES))
        << ::testing::PrintToString(Caixes());
    ASSERT_EQ(
        0, ConverteixBandaAVectorEstructurat(Nom("suau").c_str(), Nom("e").c_str(), nullptr, 0, nullptr, 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    std::set<std::string> fitxers;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        fitxers.insert(e.path().filename().string());
    for (const char *f :
         {"suau.arc", "suau.nod", "suau.pol", "suauA.dbf", "suauN.dbf", "suauP.dbf", "suauP.rel"})
        EXPECT_EQ(1u, fitxers.count(f)) << f;
    for (const std::string &f : fitxers)
        EXPECT_TRUE(f == "tmp" || f.rfind("e", 0) == 0 || f.rfind("lisa", 0) == 0 || f.rfind("suau", 0) == 0)
            << f;
    const CAPA lisa = LlegeixCapa("lisa"), suau = LlegeixCapa("suau");
    ASSERT_EQ(lisa.arcs.n_elements, suau.arcs.n_elements);
    uint64_t v_lisa = 0, v_suau = 0;
    for (uint32_t i = 0; i < lisa.arcs.n_elements; i++)
    {
        v_lisa += lisa.registres_arcs[i].n_vertexs;
        v_suau += suau.registres_arcs[i].n_vertexs;
        EXPECT_LE(suau.registres_arcs[i].n_vertexs, lisa.registres_arcs[i].n_vertexs) << i;
    }
    EXPECT_LT(v_suau, v_lisa);
    // The raster's frame is the boundary of polygon 0 and stays where it was.
    EXPECT_DOUBLE_EQ(lisa.arcs.envolupant.MinX, suau.arcs.envolupant.MinX);
    EXPECT_DOUBLE_EQ(lisa.arcs.envolupant.MaxX, suau.arcs.envolupant.MaxX);
    EXPECT_DOUBLE_EQ(lisa.arcs.envolupant.MinY, suau.arcs.envolupant.MinY);
    EXPECT_DOUBLE_EQ(lisa.arcs.envolupant.MaxY, suau.arcs.envolupant.MaxY);
    std::istringstream taula(Dbf("suauP.dbf"));
    std::string linia;
    std::getline(taula, linia);
    std::multiset<std::string> valors;
    while (std::getline(taula, linia))
    {
        std::istringstream camps(linia);
        std::vector<std::string> t;
        for (std::string x; camps >> x;)
            t.push_back(x);
        if (!t.empty()) valors.insert(t.back());
    }
    EXPECT_EQ((std::multiset<std::string>{"(NULL)", "1", "2", "3"}), valors);
}

// Two bands named alike: the second field takes the numbered name, and every polygon carries the
// pair of values of its cells.
TEST_F(RasterAVectorTest, PolygonsOfTwoBandsCarryBothValues)
{
    Raster("x", {{1, 1, 2}, {1, 1, 2}});
    Raster("y", {{5, 6, 6}, {5, 6, 6}});
    EXPECT_EQ(0, ConverteixDuesBandes("x", "y", "m", RV_SENSE_SUAVITZAR))
        << ::testing::PrintToString(Caixes());
    std::istringstream taula(Dbf("mP.dbf"));
    std::string linia;
    std::getline(taula, linia);
    EXPECT_NE(std::string::npos, linia.find("valor ATR_L_002")) << linia;
    std::multiset<std::string> parelles;
    while (std::getline(taula, linia))
    {
        std::istringstream camps(linia);
        std::vector<std::string> t;
        for (std::string x; camps >> x;)
            t.push_back(x);
        ASSERT_GE(t.size(), 2u);
        parelles.insert(t[t.size() - 2] + "/" + t.back());
    }
    EXPECT_EQ((std::multiset<std::string>{"(NULL)/(NULL)", "1/5", "1/6", "2/6"}), parelles);
}

// Bands whose codes are explained by join tables: each band field gets its band's tables and
// quality, the alias a second band repeats is numbered, and the polygons without data carry the NODATA code
// that the tables explain.
TEST_F(RasterAVectorTest, JoinTablesOfTheBandsGoToTheirFields)
{
    kxsuport::CreaTaulaShapelib(dir / "NOMS.dbf", {"-n", "CODI", "5", "0", "-s", "NOM", "20"},
                                {{"0", "sense"}, {"1", "bosc"}, {"2", "prat"}});
    const std::string joins = "IndexsJoinTaula=1\nJoinTaula_1=NOMS\n[TAULA_NOMS]\nNomFitxer=NOMS.dbf\n"
                              "AssociatRel=CODI\n";
    Raster("jx", {{1, 1, 2}, {1, 0, 2}, {1, 1, 2}}, "0");
    Raster("jy", {{2, 2, 2}, {2, 1, 2}, {2, 2, 2}}, "0");
    for (const char *r : {"jxI.rel", "jyI.rel"})
    {
        std::string rel = Llegeix(std::string(r));
        std::erase(rel, '\r');
        EscriuTextWindows(
            dir / r, rel + joins +
                         (r[1] == 'x' ? "[ATTRIBUTE_DATA:valor:QUALITY]\nParameter1=STB#ExactitudPosicional\n"
                                        "Parameter1Indicator1=STB#ExactitudHoritzontalAbsoluta\n"
                                        "Parameter1Indicator1Measure1=STB#T_RMS\n"
                                        "Parameter1Indicator1Measure1TypeValues=F\n"
                                        "Parameter1Indicator1Measure1ResultValue=0.5\n"
                                        "Parameter1Indicator1Measure1ResultUnits=m\n"
                                      : ""));
    }
    EXPECT_EQ(0, ConverteixDuesBandes("jx", "jy", "jm", RV_SENSE_SUAVITZAR))
        << ::testing::PrintToString(Caixes()) << Llegeix(std::string("jxI.rel"));
    const std::string claus = Python("import configparser, sys\n"
                                     "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                                     "c.optionxform = str\n"
                                     "c.read(sys.argv[1], encoding='cp1252')\n"
                                     "for s in c.sections():\n"
                                     "    for k in c[s]:\n"
                                     "        if s.startswith('TAULA_') and (k.startswith('JoinTaula') or k "
                                     "== 'NomFitxer' or k.endswith('ResultValue')):\n"
                                     "            print(s, k, c[s][k])\n",
                                     {(dir / "jmP.rel").string()});
    EXPECT_EQ("TAULA_PRINCIPAL:valor JoinTaula_1 NOMS\nTAULA_PRINCIPAL:ATR_L_002 JoinTaula_1 NOMS_2\n"
              "TAULA_PRINCIPAL:valor:QUALITY Parameter1Indicator1Measure1ResultValue 0.5\n"
              "TAULA_NOMS NomFitxer NOMS.dbf\nTAULA_NOMS_2 NomFitxer NOMS.dbf\n",
              claus);
    std::istringstream taula(Dbf("jmP.dbf"));
    std::string linia;
    std::getline(taula, linia);
    std::multiset<std::string> parelles;
    while (std::getline(taula, linia))
    {
        std::istringstream camps(linia);
        std::vector<std::string> t;
        for (std::string x; camps >> x;)
            t.push_back(x);
        ASSERT_GE(t.size(), 2u);
        parelles.insert(t[t.size() - 2] + "/" + t.back());
    }
    // Polygon 0 and the no-data cell carry the NODATA code 0.
    EXPECT_EQ((std::multiset<std::string>{"0/0", "0/1", "1/2", "2/2"}), parelles);
}

// The raster's colours reach the polygon layer's ".rel": a palette indexed by the band's field, a
// single symbol as the polygons' colour, and nothing without a colour section.
TEST_F(RasterAVectorTest, ColoursOfTheRasterGoToThePolygonLayer)
{
    struct CAS
    {
        const char *seccio;
        std::vector<std::pair<std::string, std::string>> esperat; // key, value ("" absent)
    };
    const std::vector<CAS> casos = {
        {"[COLOR_TEXT]\nColor_Paleta=colors.p65\nPintarInteriorPOL=0\n",
         {{"Color_Paleta", "colors.p65"},
          {"Color_CampTextOQueIndexaColor", "valor"},
          {"PintarInteriorPOL", "1"}}},
        {"[COLOR_TEXT]\nColor_Smb=(255,0,0)\n",
         {{"Color_Smb", ""}, {"ColorPoligon", "(255,0,0)"}, {"PintarInteriorPOL", "1"}}},
        {"[COLOR_TEXT]\nColor_Paleta=\nColor_Smb=(0,0,255)\nPintarInteriorPOL=1\n",
         {{"ColorPoligon", "(0,0,255)"}, {"PintarInteriorPOL", ""}}},
        {"", {}},
    };
    for (size_t c = 0; c < casos.size(); c++)
    {
        SCOPED_TRACE(c);
        const std::string raster = "c" + std::to_string(c), s = "t" + std::to_string(c);
        Raster(raster, {{1, 2}, {1, 2}});
        if (*casos[c].seccio)
        {
            std::string rel = Llegeix(dir / (raster + "I.rel"));
            std::erase(rel, '\r');
            EscriuTextWindows(dir / (raster + "I.rel"), rel + casos[c].seccio);
        }
        ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom(s).c_str(), Nom(raster).c_str(), nullptr, 0,
                                                       nullptr, RV_SENSE_SUAVITZAR))
            << ::testing::PrintToString(Caixes());
        const std::string prel = Llegeix(dir / (s + "P.rel"));
        const size_t i = prel.find("[COLOR_TEXT]");
        if (casos[c].esperat.empty())
        {
            EXPECT_EQ(std::string::npos, i) << prel;
            continue;
        }
        ASSERT_NE(std::string::npos, i) << prel;
        const std::string seccio = prel.substr(i, prel.find("\n[", i + 1) - i);
        for (const auto &[clau, valor] : casos[c].esperat)
        {
            if (valor.empty())
                EXPECT_EQ(std::string::npos, seccio.find("\n" + clau + "=")) << clau << "\n" << seccio;
            else
                EXPECT_NE(std::string::npos, seccio.find("\n" + clau + "=" + valor)) << clau << "\n"
                                                                                     << seccio;
        }
    }
}

// Several bands: the arc layer's title is composed from the input titles, the later ones in lower
// case; a blank title gives the raster's name.
TEST_F(RasterAVectorTest, TitleOfSeveralBandsIsComposed)
{
    const std::vector<std::string> titols = {"Usos del sol", "Altituds", ""};
    const std::vector<std::string> noms = {"ta", "tb", "tc"};
    std::vector<METADADES_CAPA *> md(3);
    std::vector<std::string> camins;
    for (size_t k = 0; k < 3; k++)
    {
        Raster(noms[k], {{1, 2}, {1, 2}});
        if (!titols[k].empty())
        {
            std::string rel = Llegeix(dir / (noms[k] + "I.rel"));
            std::erase(rel, '\r');
            EscriuTextWindows(dir / (noms[k] + "I.rel"),
                              rel + "[IDENTIFICATION]\nDatasetTitle=" + titols[k] + "\n");
        }
        ASSERT_EQ(0u,
                  LlegeixMetaDades(Nom(noms[k] + ".img").c_str(), &md[k], nullptr, 2) & MD_LLEGIDA_NO_USABLE);
        camins.push_back(Nom(noms[k]));
    }
    char *punters[3] = {camins[0].data(), camins[1].data(), camins[2].data()};
    uint32_t bandes[3] = {0, 0, 0};
    std::string ns = Nom("tm");
    CONTEXT_RASTER_A_VECTOR ctx{};
    ctx.n_bandes = 3;
    ctx.noms_raster = punters;
    ctx.nom_sortida = ns.data();
    ctx.metadades = md.data();
    ctx.i_bandes = bandes;
    ctx.opcions = RV_NOMES_ARCS_NODES | RV_SENSE_SUAVITZAR;
    EXPECT_EQ(0, ConverteixRasterAVectorEstructurat(&ctx)) << ::testing::PrintToString(Caixes());
    for (METADADES_CAPA *m : md)
        AlliberaMetaDades(m);
    const std::string rel = Llegeix(dir / "tmA.rel");
    const std::string esperat =
        "=Usos del sol, altituds " + DonaTextMissatge(msg_general::conjuncio_i) + " tc";
    EXPECT_NE(std::string::npos, rel.find(esperat)) << esperat << "\n" << rel;
}

// A real band: its field keeps 7 decimals, and its description and units go with it.
TEST_F(RasterAVectorTest, RealBandGivesDecimalsDescriptionAndUnits)
{
    const std::vector<float> valors = {2.5f, 2.5f, -1.25f, 2.5f};
    std::string dades(reinterpret_cast<const char *>(valors.data()), valors.size() * sizeof(float));
    Escriu(dir / "f.img", dades);
    EscriuTextWindows(
        dir / "fI.rel",
        "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\n"
        "FileIdentifier=capa_00002\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=2\nrows=2\n"
        "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=plane\nunitats=m\n"
        "[EXTENT]\nMinX=0\nMaxX=2\nMinY=0\nMaxY=2\n[ATTRIBUTE_DATA]\nTipusCompressio=real\n"
        "IndexsNomsCamps=1\nNomCamp_1=temperatura\n[ATTRIBUTE_DATA:temperatura]\nNomFitxer=f.img\n"
        "descriptor=Temperatura mitjana\nunitats=graus\n");
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("f").c_str(), nullptr, 0, nullptr,
                                                   RV_SENSE_SUAVITZAR))
        << ::testing::PrintToString(Caixes());
    const std::string t = Dbf("sP.dbf");
    EXPECT_NE(std::string::npos, t.find(" 2.5000000")) << t;
    EXPECT_NE(std::string::npos, t.find("-1.2500000")) << t;
    const std::string rel = Llegeix(dir / "sP.rel");
    EXPECT_NE(std::string::npos, rel.find("Temperatura mitjana")) << rel;
    EXPECT_NE(std::string::npos, rel.find("graus")) << rel;
}

// The polygons of a conversion per value of its band: polygons, rings and area (polygon 0 left
// out; a polygon without value would show under "(NULL)").
namespace
{
std::map<std::string, std::tuple<int, int, double>> PoligonsPerValor(const std::string &dbfdump)
{
    std::istringstream taula(dbfdump);
    std::string linia;
    std::getline(taula, linia);
    std::map<std::string, std::tuple<int, int, double>> valors;
    int poligon = 0;
    while (std::getline(taula, linia))
    {
        std::istringstream camps(linia);
        std::vector<std::string> t;
        for (std::string x; camps >> x;)
            t.push_back(x);
        EXPECT_EQ(7u, t.size()) << linia;
        if (t.size() != 7 || poligon++ == 0) continue;
        auto &[n, anells, area] = valors[t.back()];
        n++;
        anells += std::stoi(t[5]);
        area += std::stod(t[3]);
    }
    return valors;
}
} // namespace

// Options of the final rebuild: without option 16 the polygons are rebuilt by value, so regions of
// one value that meet only at corners become one polygon of several parts; option 16 keeps one
// polygon a face of the arcs. Option 4 is the caller's report switch: the rebuild then shows the
// messages it keeps to itself without it (a source that does not open, no arc left to cycle);
// a run that succeeds shows none, so the polygons and the polygon file are those of the run
// without it, byte for byte.
TEST_F(RasterAVectorTest, FinalRebuildOptions)
{
    const std::map<std::string, std::tuple<int, int, double>> per_valor = {{"1", {1, 5, 10.0}},
                                                                           {"2", {1, 4, 8.0}}};
    const std::map<std::string, std::tuple<int, int, double>> per_cara = {{"1", {5, 5, 10.0}},
                                                                          {"2", {4, 4, 8.0}}};
    const struct
    {
        uint32_t opcio;
        const std::map<std::string, std::tuple<int, int, double>> &esperat;
    } casos[] = {{0, per_valor}, {RV_OPCIO_POLIGONS_4, per_valor}, {RV_SENSE_INDICADOR_8, per_cara}};
    Raster("q", {{1, 2, 1}, {2, 1, 2}, {1, 2, 1}}, "0");
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.opcio);
        const std::string s = "q" + std::to_string(c.opcio);
        ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom(s).c_str(), Nom("q").c_str(), nullptr, 0, nullptr,
                                                       RV_SENSE_SUAVITZAR | c.opcio))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(c.esperat, PoligonsPerValor(Dbf(s + "P.dbf")));
    }
    EXPECT_EQ(Llegeix(dir / "q0.pol"), Llegeix(dir / ("q" + std::to_string(RV_OPCIO_POLIGONS_4) + ".pol")));
    EXPECT_EQ(Dbf("q0P.dbf"), Dbf("q" + std::to_string(RV_OPCIO_POLIGONS_4) + "P.dbf"));
}

// A hole without data joins polygon 0 whichever way the polygons are rebuilt: the polygon around
// it has one outer ring and the area net of the hole, and no polygon is left without a value.
TEST_F(RasterAVectorTest, HoleWithoutDataJoinsTheUniversalPolygon)
{
    Raster("h", {{3, 3, 3}, {3, 0, 3}, {3, 3, 3}}, "0");
    for (uint32_t opcio : {0u, static_cast<uint32_t>(RV_SENSE_INDICADOR_8)})
    {
        SCOPED_TRACE(opcio);
        const std::string s = "h" + std::to_string(opcio);
        ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom(s).c_str(), Nom("h").c_str(), nullptr, 0, nullptr,
                                                       RV_SENSE_SUAVITZAR | opcio))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ((std::map<std::string, std::tuple<int, int, double>>{{"3", {1, 1, 16.0}}}),
                  PoligonsPerValor(Dbf(s + "P.dbf")));
    }
}

// Each band field of "P.dbf" takes its own band's quality and join tables: three bands with
// different quality values (the third none), and aliases numbered past the ones earlier fields
// hold, the band whose own alias is already a numbered one included.
TEST_F(RasterAVectorTest, QualityAndAliasesOfSeveralBands)
{
    kxsuport::CreaTaulaShapelib(dir / "NOMS.dbf", {"-n", "CODI", "5", "0", "-s", "NOM", "20"},
                                {{"1", "bosc"}, {"2", "prat"}});
    struct BANDA
    {
        const char *nom;
        const char *alies;
        const char *qualitat;
    };
    const BANDA bandes[] = {
        {"ka", "NOMS", "0.5"}, {"kb", "NOMS", "2.5"}, {"kc", "NOMS", nullptr}, {"kd", "NOMS_2", "7"}};
    std::vector<METADADES_CAPA *> md;
    std::vector<std::string> noms;
    for (const BANDA &b : bandes)
    {
        Raster(b.nom, {{1, 2}, {2, 2}});
        std::string rel = Llegeix(std::string(b.nom) + "I.rel");
        std::erase(rel, '\r');
        rel += std::string("IndexsJoinTaula=1\nJoinTaula_1=") + b.alies + "\n[TAULA_" + b.alies +
               "]\nNomFitxer=NOMS.dbf\nAssociatRel=CODI\n";
        if (b.qualitat)
            rel += std::string("[ATTRIBUTE_DATA:valor:QUALITY]\nParameter1=STB#ExactitudPosicional\n"
                               "Parameter1Indicator1=STB#ExactitudHoritzontalAbsoluta\n"
                               "Parameter1Indicator1Measure1=STB#T_RMS\n"
                               "Parameter1Indicator1Measure1TypeValues=F\n"
                               "Parameter1Indicator1Measure1ResultValue=") +
                   b.qualitat + "\nParameter1Indicator1Measure1ResultUnits=m\n";
        EscriuTextWindows(dir / (std::string(b.nom) + "I.rel"), rel);
        md.push_back(nullptr);
        ASSERT_EQ(0u, LlegeixMetaDades(Nom(std::string(b.nom) + ".img").c_str(), &md.back(), nullptr, 2) &
                          MD_LLEGIDA_NO_USABLE);
        noms.push_back(Nom(b.nom));
    }
    std::vector<char *> punters;
    for (std::string &n : noms)
        punters.push_back(n.data());
    std::string ns = Nom("km");
    std::vector<uint32_t> i_bandes(noms.size(), 0);
    CONTEXT_RASTER_A_VECTOR ctx{};
    ctx.n_bandes = static_cast<uint32_t>(noms.size());
    ctx.noms_raster = punters.data();
    ctx.nom_sortida = ns.data();
    ctx.metadades = md.data();
    ctx.i_bandes = i_bandes.data();
    ctx.opcions = RV_SENSE_SUAVITZAR;
    EXPECT_EQ(0, ConverteixRasterAVectorEstructurat(&ctx)) << ::testing::PrintToString(Caixes());
    for (METADADES_CAPA *m : md)
        AlliberaMetaDades(m);
    const std::string claus = Python("import configparser, sys\n"
                                     "c = configparser.ConfigParser(interpolation=None, strict=False)\n"
                                     "c.optionxform = str\n"
                                     "c.read(sys.argv[1], encoding='cp1252')\n"
                                     "for s in c.sections():\n"
                                     "    for k in c[s]:\n"
                                     "        if s.startswith('TAULA_') and (k.startswith('JoinTaula_') or "
                                     "k.endswith('ResultValue')):\n"
                                     "            print(s, c[s][k])\n",
                                     {(dir / "kmP.rel").string()});
    EXPECT_EQ(
        "TAULA_PRINCIPAL:valor NOMS\nTAULA_PRINCIPAL:ATR_L_002 NOMS_2\nTAULA_PRINCIPAL:ATR_L_003 NOMS_3\n"
        "TAULA_PRINCIPAL:ATR_L_004 NOMS_2_2\n"
        "TAULA_PRINCIPAL:valor:QUALITY 0.5\nTAULA_PRINCIPAL:ATR_L_002:QUALITY 2.5\n"
        "TAULA_PRINCIPAL:ATR_L_004:QUALITY 7\n",
        claus);
}

namespace
{
// The row scan opens the layers the conversion writes (their ".rel" alone documents them) and
// burns them back over the raster's grid.
TEST_F(RasterAVectorTest, TheRowScanOpensTheConversionsLayers)
{
    Raster("e", {{1, 1, 2}, {1, 1, 2}});
    ASSERT_EQ(0, ConverteixBandaAVectorEstructurat(Nom("s").c_str(), Nom("e").c_str(), nullptr, 0, nullptr,
                                                   RV_SENSE_SUAVITZAR))
        << ::testing::PrintToString(Caixes());
    ASSERT_FALSE(std::filesystem::exists(dir / "s.dvp"));
    for (const char *capa : {"s.pol", "s.arc"})
    {
        SCOPED_TRACE(capa);
        KxGravadoraBuida();
        CONTEXT_TIRAFILA ctx;
        InicialitzaTiraFila(&ctx);
        DOC_RASTER d{};
        d.columns = 3;
        d.rows = 4;
        d.max_X = 3;
        d.max_Y = 4;
        d.cell_X = d.cell_Y = 1;
        strcpy(d.data_type, "byte");
        ASSERT_EQ(0, ObreVectorTiraFilaAmbDocRaster(&ctx, Nom(capa).c_str(), &d))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(3.0, ctx.doc_vector->max_X);
        EXPECT_EQ(4.0, ctx.doc_vector->max_Y);
        ctx.flags |= TF_VALOR_CONSTANT;
        ctx.valor_constant = 1;
        ASSERT_EQ(0, ExecutaTiraFila(&ctx)) << ::testing::PrintToString(Caixes());
        std::vector<double> fila(3);
        ctx.fila = fila.data();
        size_t cremades = 0;
        for (int32_t r = 0; r < 4; r++)
        {
            std::fill(fila.begin(), fila.end(), ValorNoDadaRaster);
            ASSERT_EQ(0, PreparaFilaTiraFila(&ctx, r));
            cremades +=
                static_cast<size_t>(std::count_if(fila.begin(), fila.end(), [](double v) { return v == 1; }));
        }
        ctx.fila = nullptr;
        // The polygons cover every cell; the arcs at least some.
        if (capa[2] == 'p')
            EXPECT_EQ(12u, cremades);
        else
            EXPECT_LT(0u, cremades);
        AlliberaTiraFila(&ctx);
        TancaVectorTiraFila(&ctx);
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    }
}

// The outline asked with option 16 as well, whose rebuild would join every region to the outer
// polygon, is refused before anything is written.
TEST_F(RasterAVectorTest, OutlineWithOption16IsRefused)
{
    Raster("o", {{0, 0, 0, 0}, {0, 3, 5, 0}, {0, 7, 0, 0}}, "0");
    for (uint32_t mes : {0, RV_SENSE_SUAVITZAR})
    {
        SCOPED_TRACE(mes);
        KxGravadoraBuida();
        EXPECT_EQ(1, ConverteixBandaAVectorEstructurat(Nom("b").c_str(), Nom("o").c_str(), nullptr, 0, nullptr,
                                                       mes | RV_CONTORN_NODATA | RV_SENSE_INDICADOR_8));
        ASSERT_FALSE(Caixes().empty());
        EXPECT_EQ(FormataMissatge(msg_general::Contorn_raster_vector_amb_opcio_16), Caixes().back());
        for (const char *e : {".arc", ".nod", ".pol", "A.dbf", "P.dbf"})
            EXPECT_FALSE(std::filesystem::exists(dir / (std::string("b") + e))) << e;
    }
}
} // namespace
