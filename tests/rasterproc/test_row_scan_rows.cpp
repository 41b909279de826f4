/*
 * Drives the row scan with a recording operation in place of a real one, and checks which rows
 * reach that operation, when objects are loaded and released, and how vector elements are read.
 * The hand-built tests feed raster rows in order from 0 through PreparaFilaTiraFila, and
 * Enregistra appends what it sees to the shared g_vist, so each run has to clear that vector
 * first. Where a window of rows or vertex slots are needed, their reservations come before the
 * first row, and AlliberaTiraFila ends the scan. The loading tests write small files, read them
 * back and check vertices, messages and refusals. The last test burns one layer twice, under two
 * release policies, and compares the cells.
 */
#include "hand_context.h"
#include "row_scan_fixture.h"

#include "messages/general.h"
#include "rasterproc/row_scan_rows.h"
#include "rasterproc/row_scan_setup.h"

#include <cstdio>

using namespace kxtira;

namespace
{
// What the row operation saw at each call.
struct VIST
{
    // The row being processed. With a window it can lag behind the row just fed, since the rows
    // below it must arrive first.
    int32_t deguda;
    // Stays 0 when the context has no window, which tells that case from a window of one row.
    int32_t files_finestra;
    double min_y, max_y;
    std::vector<double> files; // the first value of each row of the window, from its start
};
std::vector<VIST> g_vist;

// Copies the window's values at the moment of the call, because the scan goes on changing the
// window as later rows arrive. Returning 0 lets the scan continue.
int Enregistra(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    VIST v{fila, 0, 0, 0, {}};
    if (ctx->doc_finestra)
    {
        v.files_finestra = ctx->doc_finestra->rows;
        v.min_y = ctx->doc_finestra->min_Y;
        v.max_y = ctx->doc_finestra->max_Y;
        // Window rows lie one after another, each as wide as the raster, so the first value of row
        // k is at k * columns. A window without a start address still has its row count and limits
        // recorded.
        for (int32_t k = 0; ctx->inici_finestra && k < v.files_finestra; k++)
            v.files.push_back(ctx->inici_finestra[static_cast<size_t>(k) * ctx->doc_raster->columns]);
    }
    g_vist.push_back(v);
    return 0;
}

// A reading scan by hand over `files` rows with one object covering the grid; each raster row
// holds its own number.
std::vector<VIST> Finestres(int32_t files, uint32_t flags)
{
    g_vist.clear();
    CONTEXT_MA m(3, files, 1, 0, 0, TIRAFILA_MOSTRES_PUNTS, flags);
    m.ctx.tipus_objecte = OBJ_TIRAFILA_PNT;
    // The box spans the whole grid, so no row is skipped for lack of an object and the operation
    // runs once per row.
    m.Afegeix({{1.5, 0.5}}).envolupants.total = {0, 3, 0, static_cast<double>(files)};
    m.ctx.operacio_fila = Enregistra;
    EXPECT_EQ(0, ReservaFinestraTiraFila(&m.ctx));
    EXPECT_EQ(0, ReservaDescripcioFinestraTiraFila(&m.ctx));
    for (int32_t r = 0; r < files; r++)
    {
        // Every cell of row r holds r, so the first value of a window row tells which raster row
        // it is.
        std::fill(m.fila.begin(), m.fila.end(), r);
        // No separate call ends the scan: the calls still pending are made while the last row is
        // being prepared.
        EXPECT_EQ(0, PreparaFilaTiraFila(&m.ctx, r));
    }
    AlliberaTiraFila(&m.ctx);
    return g_vist;
}

TEST(RowWindows, ThreeRowWindow)
{
    // Two rows: row 0 on rows 0 and 1, then the flush gives row 1 on the same two.
    std::vector<VIST> v = Finestres(2, TF_20000);
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(0, v[0].deguda);
    EXPECT_EQ(std::vector<double>({0, 1}), v[0].files);
    EXPECT_EQ(0.0, v[0].min_y);
    EXPECT_EQ(2.0, v[0].max_y);
    EXPECT_EQ(1, v[1].deguda);
    EXPECT_EQ(std::vector<double>({0, 1}), v[1].files);
    // Four rows: the middle rows see three.
    v = Finestres(4, TF_80000);
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(std::vector<double>({0, 1, 2}), v[1].files);
    // Row 0 is the northern one. Rows 0 to 2 of a four-row grid with cell 1 and origin 0 therefore
    // span y from 4 - 3 = 1 to 4.
    EXPECT_EQ(1.0, v[1].min_y);
    EXPECT_EQ(4.0, v[1].max_y);
    EXPECT_EQ(std::vector<double>({2, 3}), v[3].files);
    EXPECT_EQ(0.0, v[3].min_y);
    EXPECT_EQ(2.0, v[3].max_y);
}

TEST(RowWindows, FiveRowWindow)
{
    // Row k sees rows k - 2 to k + 2, cut to 0..5. Row 1 gets 0..3, rows 2 and 3 get five full
    // rows, and row 5 gets 3..5.
    std::vector<VIST> v = Finestres(6, TF_40000);
    ASSERT_EQ(6u, v.size());
    EXPECT_EQ(std::vector<double>({0, 1, 2}), v[0].files);
    EXPECT_EQ(std::vector<double>({0, 1, 2, 3}), v[1].files);
    EXPECT_EQ(std::vector<double>({0, 1, 2, 3, 4}), v[2].files);
    EXPECT_EQ(std::vector<double>({1, 2, 3, 4, 5}), v[3].files);
    EXPECT_EQ(std::vector<double>({2, 3, 4, 5}), v[4].files);
    EXPECT_EQ(std::vector<double>({3, 4, 5}), v[5].files);
    for (int32_t k = 0; k < 6; k++)
        EXPECT_EQ(k, v[k].deguda);
}

TEST(RowWindows, RastersSmallerThanTheWindowRunOnTheRowsThatExist)
{
    // The expected lists have one entry per processed row, holding the raster rows its window
    // should contain. With three rows and a reach of two on either side, every row sees the whole
    // raster.
    struct
    {
        int32_t files;
        uint32_t flag;
        std::vector<std::vector<double>> esperat;
    } casos[] = {
        {1, TF_20000, {{0}}},
        {1, TF_40000, {{0}}},
        {2, TF_100000, {{0, 1}, {0, 1}}},
        {3, TF_40000, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}},
        {2, 0, {{0}, {1}}},
        {2, TF_10000, {{0}, {1}}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(testing::Message() << c.files << " rows, flag " << c.flag);
        std::vector<VIST> v = Finestres(c.files, c.flag);
        ASSERT_EQ(c.esperat.size(), v.size());
        for (size_t k = 0; k < v.size(); k++)
        {
            EXPECT_EQ(static_cast<int32_t>(k), v[k].deguda);
            // For flag 0 and TF_10000 the window values are not compared, only the window's height
            // of one row below.
            if (c.flag && c.flag != TF_10000)
            {
                EXPECT_EQ(c.esperat[k], v[k].files);
            }
            EXPECT_EQ(static_cast<int32_t>(c.esperat[k].size()), v[k].files_finestra);
        }
    }
}

TEST(RowBands, ObjectsOnBandEdgesMeetTheRowAndAreLoadedOnce)
{
    for (uint32_t manten : {0u, TF_MANTE_CARREGATS})
    {
        g_vist.clear();
        CONTEXT_MA m(3, 10, 1, 0, 0, TIRAFILA_VERTEXS, TF_SOBREESCRIU | manten);
        m.ctx.tipus_objecte = OBJ_TIRAFILA_PNT;
        m.ctx.semicostat_punt = 0.5;
        OBJECTE_TIRAFILA &o = m.Afegeix({{0, 0}});
        AlliberaGeometriaObjecteTiraFila(&o);
        // Row r covers y from 9 - r to 10 - r. A box from 5 to 6 fills row 4 and only touches row
        // 3 at y = 6 and row 5 at y = 5. Edge contact counts, so three calls are expected.
        o.envolupants.total = {1, 2, 5, 6};
        m.ctx.operacio_fila = Enregistra;
        for (int32_t r = 0; r < 10; r++)
        {
            EXPECT_EQ(0, PreparaFilaTiraFila(&m.ctx, r));
            if (r == 3)
            {
                ASSERT_NE(nullptr, m.objectes[0].vertexs);
                // The geometry was released above, so these coordinates come from the scan's own
                // load: the middle of the box, 1 + 0.5 and 5 + 0.5.
                EXPECT_EQ(1.5, m.objectes[0].vertexs[0]);
                EXPECT_EQ(5.5, m.objectes[0].vertexs[1]);
                // Enregistra burns nothing, so a cell is credited by hand to make the object count
                // in n_amb_celles when it is released.
                m.objectes[0].n_celles = 1;
            }
        }
        ASSERT_EQ(3u, g_vist.size());
        EXPECT_EQ(3, g_vist[0].deguda);
        EXPECT_EQ(5, g_vist[2].deguda);
        EXPECT_EQ(manten ? 1 : 0, m.objectes[0].carregat);
        // Objects with cells are counted on release. Without TF_MANTE_CARREGATS that happens
        // during the scan. With it the count stays 0 until AlliberaTiraFila, and in neither case
        // is an object counted twice.
        EXPECT_EQ(manten ? 0u : 1u, m.ctx.n_amb_celles);
        AlliberaTiraFila(&m.ctx);
        EXPECT_EQ(1u, m.ctx.n_amb_celles);
        EXPECT_EQ(nullptr, m.objectes[0].vertexs);
    }
}

TEST(RowBands, VertexSlotsGrowAndKeepEarlierValues)
{
    g_vist.clear();
    CONTEXT_MA m(3, 3, 1, 0, 0, TIRAFILA_MOSTRES_VERTEXS, TF_10000);
    m.ctx.tipus_objecte = OBJ_TIRAFILA_PNT;
    for (int k = 0; k < 3; k++)
    {
        OBJECTE_TIRAFILA &o = m.Afegeix({{0, 0}});
        AlliberaGeometriaObjecteTiraFila(&o);
        // Heights 2.5, 1.5 and 0.5 put object k in row k alone, which lets the operation below use
        // the row number as the object index.
        o.envolupants.total = {1, 1, 2.5 - k, 2.5 - k};
    }
    ASSERT_EQ(0, ReservaFinestraTiraFila(&m.ctx));
    ASSERT_EQ(0, ReservaDescripcioFinestraTiraFila(&m.ctx));
    EXPECT_EQ(1500u, m.ctx.n_slots_reservats);
    // Only the recorded capacity is lowered. The array itself remains longer, so the first two
    // writes stay in bounds and the third object forces the growth.
    m.ctx.n_slots_reservats = 2; // as if the first two objects had filled it
    m.ctx.operacio_fila = [](CONTEXT_TIRAFILA *ctx, int32_t fila)
    {
        ctx->slots_vertexs[ctx->objectes[fila].primer_slot] = 40.0 + fila;
        return 0;
    };
    for (int32_t r = 0; r < 3; r++)
        ASSERT_EQ(0, PreparaFilaTiraFila(&m.ctx, r));
    EXPECT_EQ(3u, m.ctx.n_slots_usats);
    // The third slot does not fit in 2, so the capacity grows by 600. The values 40 and 41,
    // written before that, must survive it.
    EXPECT_EQ(602u, m.ctx.n_slots_reservats);
    for (uint32_t k = 0; k < 3; k++)
    {
        EXPECT_EQ(k, m.objectes[k].primer_slot);
        EXPECT_EQ(40.0 + k, m.ctx.slots_vertexs[k]);
    }
    AlliberaTiraFila(&m.ctx);
}

TEST(RowBands, OpenRingsAreOpenFrom1e5)
{
    // The last vertex misses the first by 2e-5 in x here and by 0.9e-5 in the next ring, one on
    // each side of the 1e-5 limit.
    const double obert[8] = {0, 0, 1, 0, 1, 1, 2e-5, 0};
    const double tancat[8] = {0, 0, 1, 0, 1, 1, 0.9e-5, 0};
    const uint32_t n = 4;
    EXPECT_EQ(1, HiHaAnellObert(obert, &n, 1));
    EXPECT_EQ(0, HiHaAnellObert(tancat, &n, 1));
}

class CarregaTiraFila : public TiraFilaTest
{
};

TEST_F(CarregaTiraFila, TextElementsLoseRepeatedVertices)
{
    const std::string text = "a 6\n0 0\n0 0\n1 0\n1 0.000001\n2 0\n2 0.000005\nb 3\n5 5\n6 6\n7 x\n0 0\n";
    EscriuText(Nom("e.vec"), text);
    FILE *f = ObreFitxer(Nom("e.vec").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    OBJECTE_TIRAFILA o{};
    ASSERT_EQ(0, LlegeixElementVecTiraFila(&o, f, 0));
    ASSERT_EQ(1u, o.n_parts);
    ASSERT_EQ(3u, o.n_vertexs_part[0]);
    // Vertices that nearly coincide collapse into one. Of 1 0 and 1 0.000001 the earlier stays,
    // but at the end of the element the last vertex wins, so 2 0.000005 replaces 2 0 and the end
    // point is kept exactly.
    const double esperat[6] = {0, 0, 1, 0, 2, 0.000005};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(esperat[k], o.vertexs[k]) << k;
    // A count given by a negative offset, read from where the file stands.
    fseek(f, 0, SEEK_SET);
    char linia[16];
    // Skips the heading line "a 6", leaving the file at the first vertex. The offset -2 then means
    // two vertices from there, both 0 0.
    ASSERT_NE(nullptr, fgets(linia, sizeof linia, f));
    ASSERT_EQ(0, LlegeixElementVecTiraFila(&o, f, -2));
    EXPECT_EQ(1u, o.n_vertexs_part[0]); // the two vertices are one
    // A last vertex line that does not read.
    EXPECT_EQ(1, LlegeixElementVecTiraFila(&o, f, static_cast<int64_t>(text.find("b 3"))));
    // The third vertex of b, "7 x", fails after two good ones. The partial geometry must not
    // remain in the object.
    EXPECT_EQ(Msg(msg_general::Error_lectura_Corromput), Caixes().back());
    EXPECT_EQ(nullptr, o.vertexs);
    fclose(f);
}

// Arcs of a square split in two, and a polygon on them walked with the second arc reversed.
const std::vector<ARC_PROVA> ARCS = {{{{0, 0}, {0, 4}, {4, 4}}, {}}, {{{0, 0}, {4, 0}, {4, 4}}, {}}};

TEST_F(CarregaTiraFila, PolygonRingsFromArcLists)
{
    EscriuArcs(Nom("q.arc"), ARCS);
    EscriuPoligons(Nom("q.pol"),
                   {{{{0x00, 0}, {0x07, 1}}, 1},
                    {{{0x00, 0}, {0x07, 1}}, 1},
                    {{{0x00, 0}, {0x07, 1}, {0x00, 1}, {0x07, 0}}, 1},
                    {{{0x00, 0}, {0x07, 7}}, 1}},
                   ARCS, "q.arc");
    FILE *fa = ObreFitxer(Nom("q.arc").c_str(), "rb");
    FILE *fp = ObreFitxer(Nom("q.pol").c_str(), "rb");
    ASSERT_TRUE(fa && fp);
    CAPCALERA_VECTOR c;
    ASSERT_EQ(0, LlegeixCapcaleraVectorV11(fa, ".arc", &c));
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(fa, 2, nullptr, true);
    ASSERT_EQ(0, LlegeixCapcaleraVectorV11(fp, ".pol", &c));
    REGISTRE_POLIGON *pols = LlegeixRegistresPoligons(fp, 4, 2, nullptr, true);
    ASSERT_TRUE(arcs && pols);
    OBJECTE_TIRAFILA o{};
    ASSERT_EQ(0, LlegeixPoligonTiraFila(&o, false, fa, arcs, 2, nullptr, fp, pols, 1, 0, "q.pol"));
    ASSERT_EQ(1u, o.n_parts);
    ASSERT_EQ(5u, o.n_vertexs_part[0]);
    // Arc 0 runs 0 0, 0 4, 4 4, and arc 1 backwards adds 4 0 and 0 0. The shared vertex 4 4
    // appears once, which gives five vertices and not six.
    const double esperat[10] = {0, 0, 0, 4, 4, 4, 4, 0, 0, 0};
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(esperat[k], o.vertexs[k]) << k;
    EXPECT_EQ(0, HiHaAnellObert(o.vertexs, o.n_vertexs_part, o.n_parts));
    // Two outer rings where the record counts one; an arc number beyond the arc file.
    KxGravadoraBuida();
    EXPECT_EQ(1, LlegeixPoligonTiraFila(&o, false, fa, arcs, 2, nullptr, fp, pols, 2, 0, "q.pol"));
    EXPECT_NE(std::string::npos, Caixes().back().find("row_scan_rows.cpp"));
    EXPECT_EQ(nullptr, o.vertexs);
    KxGravadoraBuida();
    // Record 3 names arc 7 while only arcs 0 and 1 exist. The recorder was emptied just before, so
    // any message found comes from this call.
    EXPECT_EQ(1, LlegeixPoligonTiraFila(&o, false, fa, arcs, 2, nullptr, fp, pols, 3, 0, "q.pol"));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(nullptr, o.vertexs);
    free(arcs);
    free(pols);
    fclose(fa);
    fclose(fp);
}

TEST_F(CarregaTiraFila, OpenRingsAreRefusedWherePolygonsAreFilled)
{
    // Element a ends 2e-5 away from its first vertex, beyond the limit for a closed ring. Element
    // b returns exactly to 5 5.
    const std::string text = "a 4\n0 0\n4 0\n4 4\n0.00002 0\nb 4\n5 5\n6 5\n6 6\n5 5\n0 0\n";
    EscriuText(Nom("r.vec"), text);
    g_vist.clear();
    CONTEXT_MA m(10, 10, 1, 0, 0, TIRAFILA_POLIGONS);
    m.ctx.tipus_objecte = OBJ_TIRAFILA_VEC_POLIGONS;
    std::string nom = Nom("r");
    m.ctx.nom_capa = nom.data();
    m.ctx.extensio_capa = ".vec";
    m.ctx.operacio_fila = Enregistra;
    for (int64_t offset : {size_t(0), text.find("b 4")})
    {
        OBJECTE_TIRAFILA &o = m.Afegeix({{0, 0}});
        AlliberaGeometriaObjecteTiraFila(&o);
        // For this layer type the reference is the byte offset of the element in the file, and the
        // message expected below quotes it.
        o.referencia = offset;
        o.envolupants.total = {0, 6, 0, 6};
    }
    // Row 5 covers y from 4 to 5, inside both boxes, so this one call loads both elements. It
    // still returns 0: an open ring excludes its own object and does not stop the scan.
    ASSERT_EQ(0, PreparaFilaTiraFila(&m.ctx, 5));
    EXPECT_EQ(1u, m.ctx.n_anells_oberts);
    EXPECT_EQ(OBJECTE_TIRAFILA_EXCLOS, m.objectes[0].referencia);
    EXPECT_EQ(nullptr, m.objectes[0].vertexs);
    EXPECT_NE(nullptr, m.objectes[1].vertexs);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Poligon_lu_no_tancat, 0ul) + "\n" +
                  Msg(msg_general::FormatIncorrecte_s, nom + ".vec") + "\noffset: 0\n" +
                  Msg(msg_general::Pots_continuar),
              Caixes()[0]);
    // The name points into the local string, which owns that memory, so the context must let go of
    // it before being released.
    m.ctx.nom_capa = nullptr;
    AlliberaTiraFila(&m.ctx);
}
} // namespace

// Small tangled lines come and go while long ones, loaded all along the way, stay to the southern
// edge: the blocks that hold the loaded geometry fill with lines long gone and kept only by the
// long ones, so the scan moves what is loaded between rows. The cells and counts must be those of
// the same burn with every object kept loaded to the end.
TEST_F(CarregaTiraFila, LoadedGeometryMovedBetweenRowsBurnsTheSameCells)
{
    const MALLA malla{48, 200, 0, 0, 1};
    std::vector<ARC_PROVA> arcs;
    uint64_t llavor = 12345;
    auto Aleatori = [&](double fins)
    {
        // Unsigned arithmetic wraps modulo 2^64, and the top 53 bits divided by 2^53 give a value
        // from 0 up to but not including 1. The fixed seed makes the same lines on every run.
        llavor = llavor * 6364136223846793005ull + 1442695040888963407ull;
        return fins * static_cast<double>(llavor >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < 80; i++)
    {
        // The margins keep every line inside the grid: x lies between 3 and 45 and strays at most
        // 0.8, so all 80 objects can get cells. Every fourth line is long, with 100 vertices
        // ending at y = 0.5, in the last row. The other 60 have 2000 vertices each but are at most
        // 1.6 high, so most of the loaded geometry is soon finished with.
        const double x = 3 + Aleatori(42), y = 3 + Aleatori(194);
        ARC_PROVA a;
        if (i % 4 == 0)
            for (int k = 0; k < 100; k++)
                a.vertexs.push_back({x + 0.5 * std::sin(k), y - (y - 0.5) * k / 99.0});
        else
            for (int k = 0; k < 2000; k++)
                a.vertexs.push_back({x + 0.8 * std::sin(0.37 * k), y + 0.8 * std::cos(0.23 * k)});
        arcs.push_back(a);
    }
    EscriuArcs(Nom("s.arc"), arcs);
    EscriuDoc(Nom("s.arc"));
    const CREMAT alliberant = Crema(Nom("s.arc"), malla);
    const CREMAT mantenint = Crema(Nom("s.arc"), malla, [](CONTEXT_TIRAFILA &c) { c.flags |= TF_MANTE_CARREGATS; });
    ASSERT_EQ(0, alliberant.resultat);
    ASSERT_EQ(0, mantenint.resultat);
    ASSERT_EQ(80u, alliberant.n_objectes);
    EXPECT_EQ(80u, alliberant.ctx.n_amb_celles);
    EXPECT_EQ(80u, mantenint.ctx.n_amb_celles);
    ASSERT_EQ(mantenint.celles.size(), alliberant.celles.size());
    EXPECT_TRUE(mantenint.celles == alliberant.celles);
    // The long lines reach the last row.
    size_t ultima = 0;
    for (int32_t c = 0; c < malla.columnes; c++)
        ultima += alliberant.celles[static_cast<size_t>(malla.files - 1) * malla.columnes + c] != ValorNoDadaRaster;
    // Equal grids alone would not show that the long lines survived to the edge, since both runs
    // could have lost them. The bound is well below the 20 long lines because several may share a
    // cell.
    EXPECT_GT(ultima, 5u);
}
