/*
 * Checks how a row-by-row scan of a vector layer into a raster is prepared, and what cells a whole
 * run then burns. The step tests build a context in memory, set its kind, flags and data type,
 * call one setup function and compare the choices it leaves behind. The tests on
 * ExecutaTiraFilaTest write small layers to disk, run the complete scan, mostly through Crema, and
 * compare burnt cells, object counters and messages. Burnt cells are written "row,column", with
 * row 0 at the north edge. Recorded messages are shared between the rounds of a loop, so tests
 * that compare them per round empty the recorder first.
 */
#include "hand_context.h"
#include "row_scan_fixture.h"

#include "img/kernel_bilinear.h"
#include "img/kernel_nearest.h"
#include "messages/general.h"
#include "rasterproc/row_scan_aliases.h"
#include "rasterproc/row_scan_lines.h"
#include "rasterproc/row_scan_polygons.h"
#include "rasterproc/row_scan_samples.h"
#include "rasterproc/row_scan_setup.h"
#include "rasterproc/row_scan_turned.h"

#include <cmath>

using namespace kxtira;

namespace
{
// The installation of every operation kind under each flag that chooses something.
TEST(Installation, TableOfKindsAndFlags)
{
    // Short names keep each table row readable. The functions are never called through them here:
    // the test compares addresses, so a row passes only if setup picked that very function.
    const OPERACIO_FILA_TIRAFILA L = RasteritzaLiniesFila, P = RasteritzaVertexsFila;
    const OPERACIO_FILA_TIRAFILA PC = OmplePoligonsIContornsFila, PO = OmplePoligonsFila,
                                 TR = OmplePoligonsTriangleFila, G = TallsFilaGirada, MP = MostrejaPuntsFila,
                                 MV = MostrejaVertexsFila;
    const ESCRIPTOR_CELLA_TIRAFILA S = EscriuValorCella, B = EscriuValorCellaBuida;
    const FUNCIO_INTERPOLACIO N = InterpolaVeiProperDouble, BL = InterpolaBilinealDouble;
    const FUNCIO_INTERPOLACIO C4 = InterpolaVeinatge4x4Double, M1 = InterpolaMetodeMenysUDouble;
    const AJUSTADOR_VALOR_TIRAFILA V = VerificaRangValorTipus, R = AjustaValorTipusReservantExtrem,
                                   RC = AjustaValorTipusRangComplet;
    struct
    {
        int32_t op;
        uint32_t flags;
        const char *tipus;
        // Tells whether the context carries a raster name. It matters with flag 0x2 alone: two
        // rows differ only in this column and expect R without the name and RC with it.
        bool nom_raster;
        // The expected return code. When it is not 0 the loop moves on right after checking it, so
        // the later columns of such a row are not compared and only fill the table.
        int resultat;
        OPERACIO_FILA_TIRAFILA fila;
        ESCRIPTOR_CELLA_TIRAFILA cella;
        RECORREGUT_TIRAFILA recorregut;
        FUNCIO_INTERPOLACIO nucli;
        // The rows of the window and the least raster size for the kernel are chosen separately.
        // With 0x110000 the lowest kernel bit, 0x10000, gives N and size 1, while 0x100000 still
        // widens the window to 5 rows.
        int32_t finestra, mida;
        COL_LECTOR_TIRAFILA col;
        AJUSTADOR_VALOR_TIRAFILA ajust;
    } casos[] = {
        // Burning kinds: writer by 0x1, walker by 0x20000, 0x80000, 0x10000 in that order.
        {2, 0x1, "byte", false, 0, L, S, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP, nullptr},
        {3, 0x0, "byte", false, 0, P, B, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP, nullptr},
        {4, 0x10000, "byte", false, 0, L, B, RECORREGUT_CENTRE_CELLA, nullptr, 1, 0, COL_LECTOR_CAP, nullptr},
        {5, 0x30000, "byte", false, 0, P, B, RECORREGUT_MEITAT_CELLA, nullptr, 1, 0, COL_LECTOR_CAP, nullptr},
        {6, 0x90000, "byte", false, 0, P, B, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP,
         nullptr},
        {2, 0x100000, "byte", false, 0, L, B, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP,
         nullptr},
        // Value adjusters: 0x4 wins over 0x2; 0x2 keeps the extreme free without a raster name.
        {2, 0x6, "byte", false, 0, L, B, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP, V},
        {2, 0x2, "byte", false, 0, L, B, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP, R},
        {2, 0x2, "byte", true, 0, L, B, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP, RC},
        {2, 0x6, "auto", false, 0, L, B, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP, nullptr},
        // Polygons, triangles and the turned grid.
        {0, 0x1, "byte", false, 0, PC, S, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP,
         nullptr},
        {1, 0x1, "byte", false, 0, PO, S, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP,
         nullptr},
        {9, 0x1, "byte", false, 0, G, S, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP,
         nullptr},
        {12, 0x1, "byte", false, 0, TR, S, RECORREGUT_MEITAT_I_CENTRE, nullptr, 1, 0, COL_LECTOR_CAP,
         nullptr},
        // Reading kinds: the lowest kernel bit; the window by 0x20000/0x80000 before 0x40000/0x100000.
        {7, 0x0, "byte", false, 0, MP, nullptr, RECORREGUT_CAP, nullptr, 1, 0, COL_LECTOR_CAP, nullptr},
        {7, 0x10000, "byte", false, 0, MP, nullptr, RECORREGUT_CAP, N, 1, 1, COL_LECTOR_CAP, nullptr},
        {8, 0x20000, "byte", false, 0, MV, nullptr, RECORREGUT_CAP, BL, 3, 2, COL_LECTOR_CAP, nullptr},
        {7, 0x40000, "byte", false, 0, MP, nullptr, RECORREGUT_CAP, C4, 5, 3, COL_LECTOR_CAP, nullptr},
        {8, 0x80000, "byte", false, 0, MV, nullptr, RECORREGUT_CAP, M1, 3, 2, COL_LECTOR_CAP, nullptr},
        {7, 0x60000, "byte", false, 0, MP, nullptr, RECORREGUT_CAP, BL, 3, 2, COL_LECTOR_CAP, nullptr},
        {7, 0x100000, "byte", false, 508, nullptr, nullptr, RECORREGUT_CAP, nullptr, 5, 0, COL_LECTOR_CAP,
         nullptr},
        {7, 0x110000, "byte", false, 0, MP, nullptr, RECORREGUT_CAP, N, 5, 1, COL_LECTOR_CAP, nullptr},
        // Statistics: class counts for small integer types without 0x400, else value lists.
        {10, 0x10000, "byte", false, 0, PO, nullptr, RECORREGUT_CAP, N, 1, 1, COL_LECTOR_CLASSES,
         nullptr},
        {11, 0x10000, "bit", false, 0, L, nullptr, RECORREGUT_CAP, N, 1, 1, COL_LECTOR_CLASSES,
         nullptr},
        {11, 0x10000, "integer-RLE", false, 0, L, nullptr, RECORREGUT_CAP, N, 1, 1, COL_LECTOR_CLASSES,
         nullptr},
        {10, 0x10400, "byte", false, 0, PO, nullptr, RECORREGUT_CAP, N, 1, 1, COL_LECTOR_VALORS,
         nullptr},
        {11, 0x10000, "real", false, 0, L, nullptr, RECORREGUT_CAP, N, 1, 1, COL_LECTOR_VALORS,
         nullptr},
        {10, 0x10000, "long", false, 0, PO, nullptr, RECORREGUT_CAP, N, 1, 1, COL_LECTOR_VALORS,
         nullptr},
        // Kinds outside the table.
        {13, 0x1, "byte", false, 508, nullptr, nullptr, RECORREGUT_CAP, nullptr, 1, 0, COL_LECTOR_CAP,
         nullptr},
        {-1, 0x1, "byte", false, 508, nullptr, nullptr, RECORREGUT_CAP, nullptr, 1, 0, COL_LECTOR_CAP,
         nullptr},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.op << " flags 0x" << std::hex << c.flags << " " << c.tipus);
        CONTEXT_MA m(4, 4, 1, 0, 0, c.op, c.flags);
        strcpy(m.doc.data_type, c.tipus);
        // The && turns the result into 0 or 1, so this stops the test only if a type other than
        // "auto" is refused. For "auto" the return value does not count, because the real type is
        // still to be chosen.
        ASSERT_EQ(0, AssignaTipusDadesDocRaster(&m.doc) && strcmp(c.tipus, "auto") != 0);
        // The context gets a pointer to this array, so the array has to live until the
        // installation has been chosen.
        char nom[] = "raster";
        m.ctx.nom_raster = c.nom_raster ? nom : nullptr;
        INSTALLACIO_TIRAFILA inst;
        ASSERT_EQ(c.resultat, TriaInstallacioTiraFila(&m.ctx, &inst));
        if (c.resultat) continue;
        EXPECT_EQ(c.fila, inst.operacio_fila);
        EXPECT_EQ(c.cella, inst.escriu_cella);
        EXPECT_EQ(c.recorregut, inst.recorregut);
        EXPECT_EQ(c.nucli, inst.interpola);
        EXPECT_EQ(c.finestra, inst.files_finestra);
        EXPECT_EQ(c.mida, inst.mida_minima_nucli);
        EXPECT_EQ(c.col, inst.col_lector);
        EXPECT_EQ(c.ajust, inst.ajusta_valor);
    }
}

class SetupStepsMissatges : public TiraFilaTest
{
};

TEST_F(SetupStepsMissatges, KernelNeedsRowsAndColumns)
{
    // Each size refusal fails in one direction only: 1 column by 5 rows, then 5 columns by 2 rows.
    // That shows both dimensions are tested. The accepted cases sit on their limits, 2 by 2, 1 by
    // 1 and 3 by 3, so a check that is one too strict would fail here.
    struct
    {
        int32_t cols, files;
        uint32_t flag;
        int resultat;
    } casos[] = {{1, 5, TF_20000, 1}, {5, 2, TF_40000, 1}, {2, 2, TF_80000, 0},
                 {1, 1, TF_10000, 0}, {3, 3, TF_40000, 0}, {3, 3, TF_100000, 1}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.flag);
        // The expected list holds exactly one message, so one left over from the round before
        // would make the comparison fail.
        KxGravadoraBuida();
        CONTEXT_MA m(c.cols, c.files, 1, 0, 0, TIRAFILA_MOSTRES_PUNTS, c.flag);
        EXPECT_EQ(c.resultat, InstallaNucliTiraFila(&m.ctx));
        // A refusal must give the message that fits its cause: TF_100000 reports a kernel that is
        // not implemented, the other refused flags a raster that is too small. On success the step
        // must have left a kernel in the context.
        if (c.resultat)
            EXPECT_EQ(std::vector<std::string>(
                          {Msg(c.flag == TF_100000 ? msg_general::Encara_no_implementat
                                                   : msg_general::Raster_massa_petit_interpolacio)}),
                      Caixes());
        else
            EXPECT_NE(nullptr, m.ctx.interpola);
    }
}

TEST(SetupSteps, TurnedGrid)
{
    // pi/4, margin 2, 10 columns by 20 rows of side 1.
    CONTEXT_MA m(10, 20, 1, 0, 0, TIRAFILA_MALLA_GIRADA);
    m.ctx.angle = 0.7853981633974483;
    m.ctx.marge = 2;
    PreparaMallaTiraFila(&m.ctx);
    // The margin grows the 10 by 20 grid to 14 by 24. Turned by pi/4, its envelope is (14 + 24) *
    // 0.7071 = 26.87 wide and just as high. Divided by the new cell side of 0.7071 that gives 38
    // columns and 38 rows.
    EXPECT_EQ(38, m.doc.columns);
    EXPECT_EQ(38, m.doc.rows);
    EXPECT_EQ(0.7071067811865476, m.doc.cell_X);
    const double c = std::cos(m.ctx.angle), s = std::sin(m.ctx.angle);
    EXPECT_DOUBLE_EQ(c, m.ctx.matriu[0]);
    EXPECT_DOUBLE_EQ(-s, m.ctx.matriu[1]);
    // The extent: the grown envelope (-2, 12, -2, 22) turned; the frames: the ungrown ones turned.
    ENVOLUPANT g = {-2, 12, -2, 22};
    // The envelope is turned in place with the context's own matrix. The expected values thus come
    // from the same arithmetic as the setup's, which is why the checks below can ask for exact
    // equality.
    GiraEnvolupant(&g, m.ctx.matriu);
    EXPECT_EQ(g.MinX, m.doc.min_X);
    EXPECT_EQ(g.MaxY, m.doc.max_Y);
    // The corner (10, 20) is the north-east one of the raster before the margin is added. Using
    // (12, 22) here would test the grown grid instead of the frame.
    double p[2] = {10, 20};
    AplicaMatriu2x2Punt(p, m.ctx.matriu);
    EXPECT_EQ(p[0], m.ctx.marc[4]);
    EXPECT_EQ(p[1], m.ctx.marc[5]);

    // Angle 0: the grid grows by the margin only; other kinds lose angle and margin.
    CONTEXT_MA z(10, 20, 1, 0, 0, TIRAFILA_MALLA_GIRADA);
    z.ctx.marge = 2;
    PreparaMallaTiraFila(&z.ctx);
    // The margin is added on both sides: 10 + 2 * 2 = 14 columns and 20 + 2 * 2 = 24 rows. The
    // west edge moves from 0 to -2 and the north edge from 20 to 22.
    EXPECT_EQ(14, z.doc.columns);
    EXPECT_EQ(24, z.doc.rows);
    EXPECT_EQ(-2.0, z.doc.min_X);
    EXPECT_EQ(22.0, z.doc.max_Y);
    CONTEXT_MA l(10, 20, 1, 0, 0, TIRAFILA_LINIES);
    // Margin and angle are given values other than 0 on purpose, so that the zeros checked below
    // can only come from the setup step.
    l.ctx.marge = 2;
    l.ctx.angle = 1;
    PreparaMallaTiraFila(&l.ctx);
    EXPECT_EQ(10, l.doc.columns);
    EXPECT_EQ(0.0, l.ctx.angle);
    EXPECT_EQ(0, l.ctx.marge);
}

TEST(SetupSteps, AutoOutputType)
{
    // The pairs sit on both sides of each limit. 254 still fits a byte and 255 does not; -32767
    // fits an integer and -32768 does not; -2147483647 fits a long and -2147483648 does not. A
    // fraction such as 2.5, or a value beyond the long range such as 3e9, leads to real.
    struct
    {
        std::vector<double> valors;
        const char *tipus;
    } casos[] = {{{0, 3, 254}, "byte-RLE"},        {{0, 255}, "integer-RLE"},
                 {{-32767, 32767}, "integer-RLE"}, {{-32768, 5}, "long-RLE"},
                 {{2.5, 3}, "real-RLE"},           {{1, 3e9}, "real-RLE"},
                 {{-2147483647.0}, "long-RLE"},    {{-2147483648.0}, "real-RLE"}};
    for (const auto &c : casos)
    {
        CONTEXT_MA m(4, 4);
        // Each value gets an object of its own at the same point, since only the values decide the
        // type. The order does not matter for the range: {-32768, 5} is settled by its first
        // value, {1, 3e9} by its second.
        for (double v : c.valors)
            m.Afegeix({{0, 0}}, v);
        EXPECT_STREQ(c.tipus, TriaTipusAutoTiraFila(&m.ctx)) << c.valors[0];
    }
    // The constant value stands for every object; a constant second value extends the range.
    CONTEXT_MA k(4, 4);
    k.Afegeix({{0, 0}}, 1000);
    // The object's value of 1000 would need an integer type. Getting a byte type shows that only
    // the constant 7 was looked at.
    k.ctx.flags = TF_VALOR_CONSTANT;
    k.ctx.valor_constant = 7;
    EXPECT_STREQ("byte-RLE", TriaTipusAutoTiraFila(&k.ctx));
    k.ctx.flags |= TF_VALOR2_CONSTANT;
    // With the second constant the range becomes 7 to 300, which passes the byte limit of 254.
    k.ctx.valor2_constant = 300;
    EXPECT_STREQ("integer-RLE", TriaTipusAutoTiraFila(&k.ctx));
    // Heights lead to a real type even though both constants are whole numbers that fit an
    // integer.
    k.ctx.flags |= TF_ALCADES;
    EXPECT_STREQ("real-RLE", TriaTipusAutoTiraFila(&k.ctx));
}

// Gives every test on it the same layer of three arcs: one wholly inside a 10 by 10 grid of side
// 1, one that only touches its east edge from outside, and one that starts just inside that edge
// and leaves. The counts and cells expected from a.arc and a.nod below all rest on these
// coordinates, so changing an arc changes several tests.
class ExecutaTiraFilaTest : public TiraFilaTest
{
  protected:
    void SetUp() override
    {
        TiraFilaTest::SetUp();
        EscriuArcs(Nom("a.arc"), {{{{0.5, 0.5}, {3.5, 0.5}}, {}},
                                  {{{10, 1}, {12, 2}}, {}},            // outside, on the east edge
                                  {{{10 - 2e-5, 3}, {12, 3.5}}, {}}}); // across the border
        // Arc, node and polygon layers get this call before they are opened; the .pnt and .vec
        // layers below are opened without it.
        EscriuDoc(Nom("a.arc"));
    }
};

TEST_F(ExecutaTiraFilaTest, RefusedBeforeAnythingIsRead)
{
    struct
    {
        int32_t op;
        uint32_t flags;
    } casos[] = {{13, TF_VALOR_CONSTANT},
                 {7, TF_100000},
                 {2, TF_VALOR_CONSTANT | TF_ALCADES | 0},
                 {11, TF_ALCADES}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.op);
        KxGravadoraBuida();
        CREMAT r = Crema(Nom("a.arc"), {10, 10, 0, 0, 1},
                         [&](CONTEXT_TIRAFILA &ctx)
                         {
                             ctx.operacio = c.op;
                             // The flags are assigned, not added as in the later tests, so each
                             // case runs with exactly the bits of its row.
                             ctx.flags = c.flags;
                         });
        if (c.flags & TF_ALCADES)
        {
            // Heights asked of an arc file without them.
            EXPECT_EQ(1, r.resultat);
            EXPECT_EQ(Msg(msg_general::Fitxer_s_sense_alcades, Nom("a.arc")), Caixes().back());
            continue;
        }
        EXPECT_EQ(1, r.resultat);
        EXPECT_EQ(Msg(msg_general::Encara_no_implementat), Caixes().back());
        // The count of objects in the file is still 0, which shows that the refusal came before
        // the layer was read. Kind 13 gives 508 from TriaInstallacioTiraFila, but the whole run
        // returns 1 and leaves a message.
        EXPECT_EQ(0u, r.ctx.n_objectes_fitxer);
    }
}

TEST_F(ExecutaTiraFilaTest, ObjectsOutsideAndAcrossTheBorder)
{
    CREMAT r = Crema(Nom("a.arc"), {10, 10, 0, 0, 1});
    ASSERT_EQ(0, r.resultat);
    // The 3 objects in the file split into 2 kept and 1 outside. The border count is not a third
    // group: the arc that leaves through the east edge is counted there and also among the kept
    // ones.
    EXPECT_EQ(3u, r.ctx.n_objectes_fitxer);
    EXPECT_EQ(2u, r.n_objectes);
    EXPECT_EQ(1u, r.ctx.n_fora);
    EXPECT_EQ(1u, r.ctx.n_frontera);
    EXPECT_EQ(2u, r.ctx.n_amb_celles);
    // The first arc lies at y 0.5, in the bottom row 9, and covers columns 0 to 3. The crossing
    // arc starts at x 9.99998, still in column 9, and its y of 3 is the lower edge of row 6, so it
    // burns "6,9".
    EXPECT_EQ(std::vector<std::string>({"6,9", "9,0", "9,1", "9,2", "9,3"}), Cremades(r.celles, 10));
}

TEST_F(ExecutaTiraFilaTest, ValuesFittedToTheOutputType)
{
    // Clipping 300 to a byte gives 254 without a raster name and 255 with one. When both flags are
    // set rejection wins: the value stays 300, and both arcs kept in the grid are counted as
    // having no valid value. With "auto" neither flag does anything, because no adjuster is
    // installed.
    struct
    {
        uint32_t flags;
        bool nom_raster;
        double valor, esperat;
        uint32_t sense_valor;
        const char *tipus;
    } casos[] = {{TF_RETALLA_A_TIPUS, false, 300, 254, 0, "byte"},
                 {TF_RETALLA_A_TIPUS, true, 300, 255, 0, "byte"},
                 {TF_RETALLA_A_TIPUS, false, -4, 0, 0, "byte"},
                 {TF_REBUTJA_FORA_TIPUS | TF_RETALLA_A_TIPUS, false, 300, 300, 2, "byte"},
                 {TF_RETALLA_A_TIPUS, false, 300, 300, 0, "auto"},
                 {TF_REBUTJA_FORA_TIPUS, false, 2.5, 2.5, 0, "auto"}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.valor);
        char nom[] = "out";
        CREMAT r = Crema(Nom("a.arc"), {10, 10, 0, 0, 1},
                         [&](CONTEXT_TIRAFILA &ctx)
                         {
                             strcpy(ctx.doc_raster->data_type, c.tipus);
                             AssignaTipusDadesDocRaster(ctx.doc_raster);
                             ctx.flags |= c.flags;
                             ctx.valor_constant = c.valor;
                             ctx.nom_raster = c.nom_raster ? nom : nullptr;
                         });
        ASSERT_EQ(0, r.resultat);
        EXPECT_EQ(c.sense_valor, r.ctx.n_sense_valor);
        // Cell 90 is row 9, column 0 of a grid of 10 columns, which the first arc covers.
        EXPECT_EQ(c.esperat, r.celles[90]);
    }
}

TEST_F(ExecutaTiraFilaTest, AutoTypeChosenAtSetup)
{
    CONTEXT_TIRAFILA ctx;
    InicialitzaTiraFila(&ctx);
    DOC_RASTER d = DocMalla({10, 10, 0, 0, 1});
    ASSERT_EQ(0, ObreVectorTiraFilaAmbDocRaster(&ctx, Nom("a.arc").c_str(), &d));
    strcpy(ctx.doc_raster->data_type, "auto");
    ctx.flags |= TF_VALOR_CONSTANT;
    ctx.valor_constant = 300;
    ASSERT_EQ(0, ExecutaTiraFila(&ctx));
    EXPECT_STREQ("integer-RLE", ctx.doc_raster->data_type);
    // Type code and row size must have been set again for the chosen type, after "auto" was
    // replaced. Checking the name alone would miss stale values here.
    EXPECT_EQ(-2, ctx.doc_raster->type_code);
    EXPECT_EQ(0, ctx.doc_raster->row_bytes);
    AlliberaTiraFila(&ctx);
    TancaVectorTiraFila(&ctx);
}

TEST_F(ExecutaTiraFilaTest, PointEnvelopesAndNodes)
{
    EscriuPunts(Nom("p.pnt"), {{2.5, 2.5}, {20, 20}, {9.9, 5.5}});
    CONTEXT_TIRAFILA ctx;
    InicialitzaTiraFila(&ctx);
    DOC_RASTER d = DocMalla({10, 10, 0, 0, 1});
    ASSERT_EQ(0, ObreVectorTiraFilaAmbDocRaster(&ctx, Nom("p.pnt").c_str(), &d));
    ctx.flags |= TF_VALOR_CONSTANT;
    // Half a side of 0.5 turns the point (2.5, 2.5) into the square from 2 to 3. It also makes
    // (9.9, 5.5) reach x 10.4, past the east edge at 10, and that is the one border object
    // expected below.
    ctx.semicostat_punt = 0.5;
    ASSERT_EQ(0, ExecutaTiraFila(&ctx));
    ASSERT_EQ(2u, ctx.n_objectes);
    EXPECT_EQ(1u, ctx.n_fora);
    // This refers to memory held by the context, so it may be used only until AlliberaTiraFila.
    // The size check above has to stop the test first if no object was kept.
    const ENVOLUPANT &e = ctx.objectes[0].envolupants.total;
    EXPECT_EQ(2.0, e.MinX);
    EXPECT_EQ(3.0, e.MaxX);
    EXPECT_EQ(2.0, e.MinY);
    EXPECT_EQ(3.0, e.MaxY);
    EXPECT_EQ(1u, ctx.n_frontera);
    AlliberaTiraFila(&ctx);
    TancaVectorTiraFila(&ctx);

    // The nodes of the arc layer: its arc ends.
    EscriuDoc(Nom("a.nod"));
    CREMAT n = Crema(Nom("a.nod"), {10, 10, 0, 0, 1});
    ASSERT_EQ(0, n.resultat);
    // Of the six arc ends, three lie in the grid: (0.5, 0.5), (3.5, 0.5) and (9.99998, 3). The
    // others have x 10 or 12 and stay outside.
    EXPECT_EQ(std::vector<std::string>({"6,9", "9,0", "9,3"}), Cremades(n.celles, 10));
}
} // namespace

namespace
{
// Every kind of object is loaded and released (the sanitizer build checks the release).
TEST_F(ExecutaTiraFilaTest, EveryObjectKindLoadedAndReleased)
{
    // The ring is closed by repeating its first point. Its outline runs through columns and rows 1
    // to 6, a square of 6 by 6 cells whose rim has 4 * 5 = 20 cells, the number expected wherever
    // this ring is burnt as a line.
    const std::vector<PUNT_2D> anell = {{1.5, 1.5}, {1.5, 6.5}, {6.5, 6.5}, {6.5, 1.5}, {1.5, 1.5}};
    EscriuPunts(Nom("p.pnt"), {{2.5, 2.5}, {7.5, 3.5}});
    EscriuDoc(Nom("a.nod"));
    EscriuArcs(Nom("r.arc"), {{anell, {0, 0, 0, 0, 0}}});
    EscriuDoc(Nom("r.arc"));
    EscriuPoligons(Nom("r.pol"), {{{{0x07, 0}}, 1}, {{{0x07, 0}}, 1}}, {{anell, {}}}, "r.arc");
    EscriuDoc(Nom("r.pol"));
    EscriuVec(Nom("vp.vec"), {{{2.5, 2.5}}, {{7.5, 3.5}}}, "point");
    EscriuVec(Nom("vl.vec"), {{{0.5, 0.5}, {3.5, 0.5}}}, "line");
    std::vector<std::vector<PUNT_2D>> anells = {anell};
    EscriuVec(Nom("va.vec"), anells, "polygon");
    struct
    {
        // A kind of -1 leaves the one already in the context. The heights case expects 4 cells,
        // not 5, because the ring's last vertex falls on its first.
        const char *capa;
        int32_t operacio;
        uint32_t flags;
        size_t celles;
    } casos[] = {{"p.pnt", -1, 0, 2},
                 {"a.nod", -1, 0, 3},
                 {"a.arc", -1, 0, 5},
                 {"r.pol", 4, 0, 20},
                 {"r.pol", 2, TF_MANTE_CARREGATS, 20},
                 {"vp.vec", -1, 0, 2},
                 {"vl.vec", -1, 0, 4},
                 {"va.vec", 4, 0, 20},
                 {"r.arc", -1, TF_ALCADES, 4}}; // heights mode: the vertex pass alone writes
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.capa);
        CREMAT r = Crema(Nom(c.capa), {10, 10, 0, 0, 1},
                         [&](CONTEXT_TIRAFILA &ctx)
                         {
                             if (c.operacio >= 0) ctx.operacio = c.operacio;
                             ctx.flags |= c.flags;
                         });
        ASSERT_EQ(0, r.resultat);
        EXPECT_EQ(c.celles, Cremades(r.celles, 10).size());
        EXPECT_GT(r.ctx.n_amb_celles, 0u);
    }
    // The recorder is not emptied between the rounds, so this one check covers all the layers.
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ExecutaTiraFilaTest, DamagedArcListsAreRefused)
{
    const std::vector<PUNT_2D> anell = {{1.5, 1.5}, {1.5, 6.5}, {6.5, 6.5}, {6.5, 1.5}, {1.5, 1.5}};
    EscriuArcs(Nom("d.arc"), {{anell, {}}});
    // Polygon 2 names arc 5 of a file of one arc.
    EscriuPoligons(Nom("d.pol"), {{{{0x07, 0}}, 1}, {{{0x07, 0}}, 1}, {{{0x00, 0}, {0x07, 5}}, 1}},
                   {{anell, {}}}, "d.arc");
    EscriuDoc(Nom("d.pol"));
    CREMAT r = Crema(Nom("d.pol"), {10, 10, 0, 0, 1},
                     [](CONTEXT_TIRAFILA &ctx)
                     {
                         ctx.operacio = TIRAFILA_ANELLS;
                         ctx.valor_constant = 3;
                     });
    // The scan goes on without the damaged polygon: only the sound one is burnt.
    ASSERT_EQ(0, r.resultat);
    // The 20 cells are the rim of the sound ring. The damaged polygon adds none, and the run still
    // returns 0, so the message is the only sign of it in these checks.
    EXPECT_EQ(20u, Cremades(r.celles, 10).size());
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Error_lectura_s_Corromput, Nom("d.pol")), Caixes().back());
}
} // namespace

namespace
{
// A point on the grid's west or south edge is burnt into the first column or the last row, as the
// vertex burner places it; one on the east or north edge stays outside. Text and binary layers
// alike.
TEST_F(ExecutaTiraFilaTest, PointsOnTheWestAndSouthEdgesAreBurnt)
{
    // The grid has 3 rows, so y 1.5 falls in row 1. By the same count y 0 would fall in row 3,
    // which does not exist, and is taken into row 2 instead. A point 0.001 beyond the west or
    // south edge gets no such treatment and counts as outside.
    struct
    {
        std::vector<PUNT_2D> punts;
        std::vector<std::string> cremades;
        uint32_t fora;
    } casos[] = {{{{0, 1.5}, {10, 1.5}}, {"1,0"}, 1},
                 {{{5.5, 0}, {5.5, 3}}, {"2,5"}, 1},
                 {{{0, 0}}, {"2,0"}, 0},
                 {{{-1e-3, 1.5}, {2.5, -1e-3}}, {}, 2}};
    for (const auto &c : casos)
    {
        std::vector<std::vector<PUNT_2D>> elements;
        for (const PUNT_2D &p : c.punts)
            elements.push_back({p});
        EscriuVec(Nom("v.vec"), elements, "point");
        EscriuPunts(Nom("p.pnt"), c.punts);
        for (const char *capa : {"v.vec", "p.pnt"})
        {
            SCOPED_TRACE(std::string(capa) + " " + std::to_string(c.punts[0].x) + "," +
                         std::to_string(c.punts[0].y));
            CREMAT r = Crema(Nom(capa), {10, 3, 0, 0, 1});
            ASSERT_EQ(0, r.resultat);
            EXPECT_EQ(c.cremades, Cremades(r.celles, 10));
            EXPECT_EQ(c.fora, r.ctx.n_fora);
        }
    }
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

namespace
{
// A line along the grid's west or south edge is burnt into the first column or the last row, as the
// line burner draws it (x0 in column 0, a level line on a row's lower edge in that row); one along
// the east or north edge, or just west of the grid, stays outside. Text and binary layers, with and
// without the all-touched-cells option.
TEST_F(ExecutaTiraFilaTest, LinesOnTheWestAndSouthEdgesAreBurnt)
{
    // The third line comes from the west and meets the grid only in its south-west corner, yet it
    // burns "2,0". The lines at x 10 and y 3 also touch the grid, but along the east and north
    // edges, and burn nothing.
    struct
    {
        std::vector<PUNT_2D> linia;
        std::vector<std::string> cremades;
    } casos[] = {{{{0, 0.5}, {0, 2.5}}, {"0,0", "1,0", "2,0"}},
                 {{{0.5, 0}, {3.5, 0}}, {"2,0", "2,1", "2,2", "2,3"}},
                 {{{-2, 0}, {0, 0}}, {"2,0"}},
                 {{{10, 0.5}, {10, 2.5}}, {}},
                 {{{0.5, 3}, {3.5, 3}}, {}},
                 {{{-1e-3, 0.5}, {-1e-3, 2.5}}, {}}};
    for (const auto &c : casos)
    {
        EscriuVec(Nom("l.vec"), {c.linia}, "line");
        EscriuArcs(Nom("l.arc"), {{c.linia, {}}});
        EscriuDoc(Nom("l.arc"));
        for (const char *capa : {"l.vec", "l.arc"})
            for (const uint32_t flags : {0u, static_cast<uint32_t>(TF_40000)})
            {
                SCOPED_TRACE(testing::Message()
                             << capa << " flags 0x" << std::hex << flags << std::dec << " " << c.linia[0].x
                             << "," << c.linia[0].y << " " << c.linia[1].x << "," << c.linia[1].y);
                CREMAT r =
                    Crema(Nom(capa), {10, 3, 0, 0, 1}, [&](CONTEXT_TIRAFILA &ctx) { ctx.flags |= flags; });
                ASSERT_EQ(0, r.resultat);
                EXPECT_EQ(c.cremades, Cremades(r.celles, 10));
                // Each layer holds a single line, so it is counted as outside exactly when no cell
                // is expected.
                EXPECT_EQ(c.cremades.empty() ? 1u : 0u, r.ctx.n_fora);
            }
    }
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
