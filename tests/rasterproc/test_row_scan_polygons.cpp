// Crossings of rings with a row's centre line, the span walkers of the half-cell and centre rules,
// and the polygon row operations over hand-made objects.
#include "hand_context.h"
#include "row_scan_fixture.h"

#include "rasterproc/row_scan_polygons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace kxtira;
using V = std::vector<std::string>;

namespace kxtira_polygons
{
struct TALLS
{
    std::vector<std::pair<double, int32_t>> talls;
    uint32_t esquerra;
};

TALLS TallsDe(CONTEXT_MA &m, OBJECTE_TIRAFILA &o, double y, int *resultat = nullptr)
{
    const int r = TallsAnellsFila(&m.ctx, &o, y);
    if (resultat) *resultat = r;
    TALLS t{{}, m.ctx.n_talls_esquerra};
    const TALL_TIRAFILA *p = static_cast<const TALL_TIRAFILA *>(m.ctx.talls);
    for (uint32_t i = 0; i < m.ctx.n_talls; i++)
        t.talls.push_back({p[i].x, p[i].codi});
    return t;
}

using T = std::vector<std::pair<double, int32_t>>;

TEST(RingCrossings, VerticesOnTheLine)
{
    struct CAS
    {
        const char *nom;
        std::vector<double> anell;
        double y;
        T esperat;
    } casos[] = {
        // The top edge on the line: the ring touches it from below, two crossings.
        {"top edge", {0, 0, 0, 10, 10, 10, 10, 0, 0, 0}, 10, {{0, 0}, {10, 0}}},
        // The bottom edge: touched from above, none.
        {"bottom edge", {0, 0, 0, 10, 10, 10, 10, 0, 0, 0}, 0, {}},
        // A diamond whose west and east vertices lie on the line passes it at both, also when the
        // ring starts on the line (the run through the closing vertex).
        {"diamond from west", {0, 5, 5, 0, 10, 5, 5, 10, 0, 5}, 5, {{0, 0}, {10, 0}}},
        {"diamond from south", {5, 0, 10, 5, 5, 10, 0, 5, 5, 0}, 5, {{0, 0}, {10, 0}}},
        // A vertex on the line with both neighbours below: two crossings at one x.
        {"apex from below", {0, 0, 4, 5, 8, 0, 0, 0}, 5, {{4, 0}, {4, 0}}},
        {"apex from above", {0, 9, 4, 5, 8, 9, 0, 9}, 5, {}},
        // A step: a flat run on the line between a part below and a part above.
        {"step", {0, 0, 0, 8, 4, 8, 4, 5, 6, 5, 6, 0, 0, 0}, 5, {{0, 0}, {6, 0}}},
        // Plain crossings in extended precision.
        {"slanted", {0, 0, 3, 9, 9, 0, 0, 0}, 3, {{1, 0}, {7, 0}}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        CONTEXT_MA m(30, 20, 1, -5, -5);
        OBJECTE_TIRAFILA &o = m.Afegeix({c.anell});
        int r;
        const TALLS t = TallsDe(m, o, c.y, &r);
        EXPECT_EQ(0, r);
        EXPECT_EQ(c.esperat, t.talls);
        EXPECT_EQ(0u, t.esquerra);
    }
}

TEST(RingCrossings, RingsOnTheLineAndTrimmingAtTheGrid)
{
    // A ring lying wholly on the line takes the object out of the row.
    {
        CONTEXT_MA m(30, 20, 1, -5, -5);
        OBJECTE_TIRAFILA &o = m.Afegeix({{0, 0, 5, 0, 9, 0, 0, 0}});
        int r;
        TallsDe(m, o, 0, &r);
        EXPECT_EQ(1, r);
    }
    // Grid from x 2 to 8: the crossing at 2 stays, the one at 8 goes, those west are counted.
    CONTEXT_MA m(6, 10, 1, 2, 0);
    OBJECTE_TIRAFILA &o = m.Afegeix({{2, 0, 2, 9, 8, 9, 8, 0, 2, 0}, {-3, 1, -3, 8, -1, 8, -1, 1, -3, 1}});
    const TALLS t = TallsDe(m, o, 4.5);
    EXPECT_EQ(T({{2, 0}}), t.talls);
    EXPECT_EQ(2u, t.esquerra);
}

TEST(RingCrossings, HeightsAndMissingHeights)
{
    CONTEXT_MA m(30, 20, 1, -5, -5, TIRAFILA_POLIGONS, TF_ALCADES);
    OBJECTE_TIRAFILA &o = m.Afegeix({{0, 0, 0, 10, 10, 10, 10, 0, 0, 0}}, 1, 2, {0, 10, 20, -1e300, 0});
    EXPECT_EQ(0, TallsAnellsFila(&m.ctx, &o, 5));
    // The east side ends at a missing height: no crossing there.
    ASSERT_EQ(1u, m.ctx.n_talls);
    const TALL_TIRAFILA *t = static_cast<const TALL_TIRAFILA *>(m.ctx.talls);
    EXPECT_DOUBLE_EQ(0, t[0].x);
    EXPECT_DOUBLE_EQ(5, t[0].z);
}

TEST(RingCrossings, TheListGrowsPastItsFirstSize)
{
    // A comb of 700 teeth crosses the line 1400 times.
    std::vector<double> anell = {0, 0};
    for (int k = 0; k < 700; k++)
    {
        anell.insert(anell.end(), {k + 0.25, 10.0, k + 0.75, 10.0, k + 0.75, 1.0, k + 1.0, 1.0});
    }
    anell.insert(anell.end(), {700, 0, 0, 0});
    CONTEXT_MA m(800, 12, 1, -5, 0);
    OBJECTE_TIRAFILA &o = m.Afegeix({anell});
    const TALLS t = TallsDe(m, o, 5.5);
    ASSERT_EQ(1400u, t.talls.size());
    for (size_t i = 1; i < t.talls.size(); i++)
        EXPECT_LT(t.talls[i - 1].first, t.talls[i].first);
}

// The cells that a walker writes over the crossings given, on a row of `cols` cells from x 0.
std::vector<double> Recorre(RECORREGUT_TRAMS_TIRAFILA walker, std::vector<double> xs, int32_t paritat,
                            ESCRIPTOR_CELLA_TIRAFILA escriu, std::vector<double> fila = {})
{
    CONTEXT_MA m(10, 1);
    if (!fila.empty()) m.fila = fila;
    m.ctx.fila = m.fila.data();
    OBJECTE_TIRAFILA &o = m.Afegeix({{0, 0}}, 1);
    std::vector<TALL_TIRAFILA> t;
    for (double x : xs)
        t.push_back({x, 0, 0});
    m.ctx.talls = t.data();
    m.ctx.n_talls = static_cast<uint32_t>(t.size());
    walker(&m.ctx, &o, paritat, escriu);
    m.ctx.talls = nullptr;
    return m.fila;
}

std::string Columnes(const std::vector<double> &fila)
{
    std::string r;
    for (size_t c = 0; c < fila.size(); c++)
        r += fila[c] == ValorNoDadaRaster ? '.' : fila[c] == 1 ? '1' : 'x';
    return r;
}

TEST(SpanWalkers, HalfCentreAndDefaultRules)
{
    struct CAS
    {
        const char *nom;
        std::vector<double> xs;
        int32_t paritat;
        const char *meitat, *centre, *defecte;
    } casos[] = {
        // Exactly half of columns 2 and 7: the half rule takes the western half's owner.
        {"2.5 to 7.5", {2.5, 7.5}, 0, "...11111..", "..11111...", "..111111.."},
        {"start inside", {3.2}, 1, "111.......", "111.......", "111......."},
        // A spike inside one cell: 40 % of it leaves it out, 60 % takes it.
        {"spike 40%", {4.3, 4.7}, 0, "..........", "....1.....", "....1....."},
        {"spike 60%", {4.2, 4.8}, 0, "....1.....", "....1.....", "....1....."},
        // Edges of cells: a crossing at a left edge belongs to that cell.
        {"on edges", {3, 6}, 0, "...111....", "...111....", "...111...."},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(c.meitat, Columnes(Recorre(OmpleTramsMeitatCella, c.xs, c.paritat, EscriuValorCella)));
        EXPECT_EQ(c.centre, Columnes(Recorre(OmpleTramsCentreCella, c.xs, c.paritat, EscriuValorCella)));
        EXPECT_EQ(c.defecte, Columnes(Recorre(OmpleTramsMeitatICentre, c.xs, c.paritat, EscriuValorCella)));
    }
    // The default walker gives column 2 by the centre rule only while it is empty; column 7 is the
    // half rule's and is written by the writer given.
    std::vector<double> fila(10, ValorNoDadaRaster);
    fila[2] = fila[7] = 5;
    EXPECT_EQ("..x11111..", Columnes(Recorre(OmpleTramsMeitatICentre, {2.5, 7.5}, 0, EscriuValorCella, fila)));
}

TEST(PolygonRows, SharedEdgesGiveEachCellOnce)
{
    // Two squares sharing the edge x = 4.5 through the centres of column 4.
    for (uint32_t walker : {0u, TF_10000, TF_20000})
    {
        SCOPED_TRACE(walker);
        CONTEXT_MA m(10, 4, 1, 0, 0, TIRAFILA_POLIGONS, walker);
        m.ctx.escriu_cella = EscriuValorCellaBuida;
        m.ctx.recorre_trams = walker == TF_10000   ? OmpleTramsCentreCella
                              : walker == TF_20000 ? OmpleTramsMeitatCella
                                                   : OmpleTramsMeitatICentre;
        m.Afegeix({{1.2, 0.2, 1.2, 3.8, 4.5, 3.8, 4.5, 0.2, 1.2, 0.2}}, 1);
        m.Afegeix({{4.5, 0.2, 4.5, 3.8, 8.2, 3.8, 8.2, 0.2, 4.5, 0.2}}, 2);
        std::vector<double> todes;
        for (int32_t f = 0; f < 4; f++)
        {
            std::fill(m.fila.begin(), m.fila.end(), ValorNoDadaRaster);
            EXPECT_EQ(0, OmplePoligonsFila(&m.ctx, f));
            todes.insert(todes.end(), m.fila.begin(), m.fila.end());
        }
        // Column 4 goes to the west square under the half rules, to the east one under the centre rule.
        const double c4 = walker == TF_10000 ? 2 : 1;
        for (int32_t f = 0; f < 4; f++)
        {
            EXPECT_EQ(1, todes[f * 10 + 1]);
            EXPECT_EQ(c4, todes[f * 10 + 4]);
            EXPECT_EQ(2, todes[f * 10 + 5]);
            EXPECT_EQ(ValorNoDadaRaster, todes[f * 10 + 9]);
        }
        EXPECT_EQ(walker == TF_10000 ? 12u : 16u, m.objectes[0].n_celles);
    }
}

TEST(PolygonRows, HolesIslandsAndWholeRows)
{
    CONTEXT_MA m(10, 10, 1, 0, 0, TIRAFILA_POLIGONS, TF_SOBREESCRIU);
    m.ctx.recorre_trams = OmpleTramsMeitatICentre;
    // A ring with a hole and an island in the hole; another object that covers whole rows.
    m.Afegeix({{0.1, 0.1, 0.1, 9.9, 9.9, 9.9, 9.9, 0.1, 0.1, 0.1},
               {2.1, 2.1, 7.9, 2.1, 7.9, 7.9, 2.1, 7.9, 2.1, 2.1},
               {4.1, 4.1, 4.1, 5.9, 5.9, 5.9, 5.9, 4.1, 4.1, 4.1}},
              1);
    m.Afegeix({{-5, 8.1, -5, 9.9, 20, 9.9, 20, 8.1, -5, 8.1}}, 2);
    const V celles = m.Executa(OmplePoligonsFila);
    std::vector<std::string> fila5;
    for (const std::string &c : celles)
        if (c.rfind("5,", 0) == 0) fila5.push_back(c);
    EXPECT_EQ(V({"5,0", "5,1", "5,4", "5,5", "5,8", "5,9"}), fila5);
    // Rows 0 and 1 go whole to the second object (written last).
    EXPECT_EQ(20u, m.objectes[1].n_celles);
}

TEST(PolygonRows, HeightsAlongSpansAndOnTriangles)
{
    // Heights mode: a square whose west side (x 0.5) is at height 0 and east side (x 8.5) at 8; both
    // sides run through cell centres, which count as passed.
    {
        CONTEXT_MA m(10, 1, 1, 0, 0, TIRAFILA_POLIGONS, TF_SOBREESCRIU | TF_ALCADES);
        m.ctx.recorre_trams = OmpleTramsCentreCella;
        OBJECTE_TIRAFILA &o =
            m.Afegeix({{0.5, -1, 0.5, 2, 8.5, 2, 8.5, -1, 0.5, -1}}, ValorNoDadaRaster, 2.9e301, {0, 0, 8, 8, 0});
        m.Executa(OmplePoligonsFila);
        for (int c = 0; c <= 7; c++)
            EXPECT_DOUBLE_EQ(c, m.fila[c]) << c;
        EXPECT_EQ(ValorNoDadaRaster, m.fila[8]);
        EXPECT_DOUBLE_EQ(0, o.valor2);
        EXPECT_DOUBLE_EQ(7, o.valor);
    }
    // Kind 12: z = x + 2 y on the plane of the triangle, also over a row it covers whole.
    {
        CONTEXT_MA m(4, 4, 1, 0, 0, TIRAFILA_TRIANGLES, TF_SOBREESCRIU);
        m.ctx.recorre_trams = OmpleTramsMeitatICentre;
        OBJECTE_TIRAFILA &o = m.Afegeix({{-10, -1, 30, -1, -10, 30, -10, -1}}, ValorNoDadaRaster, 2.9e301,
                                        {-12, 28, 50, -12});
        m.Executa(OmplePoligonsTriangleFila);
        // The last row done is row 3 (centre y 0.5).
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(c + 0.5 + 1.0, m.fila[c], 1e-9);
        EXPECT_NEAR(1.5, o.valor2, 1e-9);
        EXPECT_NEAR(3.5 + 7.0, o.valor, 1e-9);
    }
    {
        CONTEXT_MA m(4, 4, 1, 0, 0, TIRAFILA_TRIANGLES, TF_SOBREESCRIU);
        m.ctx.recorre_trams = OmpleTramsMeitatICentre;
        OBJECTE_TIRAFILA &o = m.Afegeix({{-10, -1, 30, -1, -10, 30, -10, -1}}, ValorNoDadaRaster, 2.9e301,
                                        {-12, -1e300, 50, -12});
        m.Executa(OmplePoligonsTriangleFila);
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(-1e300, m.fila[c]);
        EXPECT_EQ(ValorNoDadaRaster, o.valor);
    }
}

TEST(PolygonRows, HeightsModeFirstCellOfARowStartingInside)
{
    // The row starts inside: its inside cells before the first crossing have no crossing to their
    // west and stay empty; after the crossing at 2.7 the row is decided normally and the cells of
    // the second ring get heights interpolated between its sides (5 at x 4.2, 7 at x 5.8).
    CONTEXT_MA m(8, 1, 1, 0, 0, TIRAFILA_POLIGONS, TF_SOBREESCRIU | TF_ALCADES);
    m.ctx.recorre_trams = OmpleTramsCentreCella;
    m.Afegeix({{-3, -1, -3, 2, 2.7, 2, 2.7, -1, -3, -1}, {4.2, -1, 4.2, 2, 5.8, 2, 5.8, -1, 4.2, -1}},
              ValorNoDadaRaster, 2.9e301, {1, 1, 1, 1, 1, 5, 5, 7, 7, 5});
    m.Executa(OmplePoligonsFila);
    EXPECT_EQ("....xx..", Columnes(m.fila));
    EXPECT_DOUBLE_EQ(5.375, m.fila[4]);
    EXPECT_DOUBLE_EQ(6.625, m.fila[5]);
}

TEST(TrianglePlanes, SolvedAndFlat)
{
    const double v[9] = {0, 0, 1, 10, 0, 11, 0, 10, 21};
    const double x = 2, y = 3;
    double z = 0;
    EXPECT_EQ(1, AlcadaPlaTriangle(v, &x, &y, &z));
    EXPECT_NEAR(1 + 2 + 6, z, 1e-9);
    const double pla[9] = {0, 0, 1, 5, 5, 2, 10, 10, 3};
    KxGravadoraBuida();
    EXPECT_EQ(0, AlcadaPlaTriangle(pla, &x, &y, &z));
    EXPECT_EQ(-1e300, z);
    EXPECT_TRUE(KxTextsCaixesProva().empty());
}
} // namespace


namespace kxtira_polygons
{
class TrianglesTiraFila : public TiraFilaTest
{
};

TEST_F(TrianglesTiraFila, HeightsOnTheirPlanesAndPolygonsThatAreNoTriangles)
{
    // z = 2 x + 3 y + 1 on the triangle; the square is no triangle.
    auto Z = [](const PUNT_2D &p) { return 2 * p.x + 3 * p.y + 1; };
    const std::vector<PUNT_2D> t = {{0.2, 0.2}, {0.2, 5.8}, {5.8, 0.2}, {0.2, 0.2}};
    const std::vector<PUNT_2D> q = {{6.2, 6.2}, {6.2, 7.8}, {7.8, 7.8}, {7.8, 6.2}, {6.2, 6.2}};
    std::vector<ARC_PROVA> arcs = {{t, {}}, {q, {}}};
    for (ARC_PROVA &a : arcs)
        for (const PUNT_2D &p : a.vertexs)
            a.z.push_back(Z(p));
    EscriuArcs(Nom("t.arc"), arcs);
    EscriuPoligons(Nom("t.pol"), {{{{0x03, 0}}, 1}, {{{0x03, 0}}, 1}}, arcs, "t.arc");
    EscriuDoc(Nom("t.pol"));
    const MALLA m = {8, 8, 0, 0, 1, "real"};
    CREMAT c = Crema(Nom("t.pol"), m, [](CONTEXT_TIRAFILA &ctx) { ctx.operacio = TIRAFILA_TRIANGLES; });
    ASSERT_EQ(0, c.resultat);
    int n = 0;
    for (int32_t r = 0; r < 8; r++)
        for (int32_t k = 0; k < 8; k++)
        {
            const double v = c.celles[r * 8 + k];
            if (v == ValorNoDadaRaster) continue;
            n++;
            EXPECT_NEAR(Z({k + 0.5, 8 - r - 0.5}), v, 1e-9) << r << "," << k;
        }
    // Rows 6, 5, 4, 3 and 2 cells wide: on the hypotenuse x + y = 6 each row's last cell lies inside
    // over exactly its western half, which the half rule takes; the top row's sliver takes nothing.
    EXPECT_EQ(20, n);

    EscriuPoligons(Nom("s.pol"), {{{{0x03, 1}}, 1}, {{{0x03, 1}}, 1}}, arcs, "t.arc");
    EscriuDoc(Nom("s.pol"));
    KxGravadoraBuida();
    c = Crema(Nom("s.pol"), m, [](CONTEXT_TIRAFILA &ctx) { ctx.operacio = TIRAFILA_TRIANGLES; });
    EXPECT_EQ(1, c.resultat);
    EXPECT_EQ(std::vector<std::string>({Msg(msg_general::Poligon_no_es_triangle)}), Caixes());
}
} // namespace

namespace kxtira_polygons
{
TEST_F(TrianglesTiraFila, PolygonsWithTheirOutlines)
{
    // Kind 0: the interior with the value, then the outline over it with the second value.
    const std::vector<PUNT_2D> q = {{1.5, 1.5}, {1.5, 6.5}, {6.5, 6.5}, {6.5, 1.5}, {1.5, 1.5}};
    EscriuArcs(Nom("c.arc"), {{q, {}}});
    EscriuPoligons(Nom("c.pol"), {{{{0x03, 0}}, 1}, {{{0x03, 0}}, 1}}, {{q, {}}}, "c.arc");
    EscriuDoc(Nom("c.pol"));
    const CREMAT c = Crema(Nom("c.pol"), {8, 8, 0, 0, 1, "byte"},
                           [](CONTEXT_TIRAFILA &ctx)
                           {
                               ctx.operacio = TIRAFILA_POLIGONS_I_CONTORNS;
                               ctx.flags |= TF_SOBREESCRIU | TF_VALOR2_CONSTANT;
                               ctx.valor2_constant = 2;
                           });
    ASSERT_EQ(0, c.resultat);
    std::string mapa;
    for (int32_t r = 0; r < 8; r++)
    {
        for (int32_t k = 0; k < 8; k++)
        {
            const double v = c.celles[r * 8 + k];
            mapa += v == ValorNoDadaRaster ? '.' : static_cast<char>('0' + static_cast<int>(v));
        }
        mapa += '\n';
    }
    EXPECT_EQ("........\n"
              ".222222.\n"
              ".211112.\n"
              ".211112.\n"
              ".211112.\n"
              ".211112.\n"
              ".222222.\n"
              "........\n",
              mapa);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace kxtira_polygons

namespace kxtira_polygons
{
TEST_F(TrianglesTiraFila, HeightsModeInterpolatesAlongTheRows)
{
    // A square whose west side is at height 0 and east side at 10 (x 0.2 and 6.2): each cell
    // gets the height of its centre between the two crossings of its row.
    const std::vector<PUNT_2D> q = {{0.2, 0.2}, {0.2, 5.8}, {6.2, 5.8}, {6.2, 0.2}, {0.2, 0.2}};
    ARC_PROVA a{q, {0, 0, 10, 10, 0}};
    EscriuArcs(Nom("h.arc"), {a});
    EscriuPoligons(Nom("h.pol"), {{{{0x03, 0}}, 1}, {{{0x03, 0}}, 1}}, {a}, "h.arc");
    EscriuDoc(Nom("h.pol"));
    const CREMAT c = Crema(Nom("h.pol"), {8, 6, 0, 0, 1, "real"},
                           [](CONTEXT_TIRAFILA &ctx)
                           {
                               ctx.operacio = TIRAFILA_POLIGONS;
                               ctx.flags = TF_SOBREESCRIU | TF_ALCADES | TF_10000;
                           });
    ASSERT_EQ(0, c.resultat);
    for (int32_t r = 0; r < 6; r++)
        for (int32_t k = 0; k < 8; k++)
        {
            const double v = c.celles[r * 8 + k];
            if (k <= 5)
                EXPECT_NEAR((k + 0.5 - 0.2) * 10 / 6, v, 1e-9) << r << "," << k;
            else
                EXPECT_EQ(ValorNoDadaRaster, v) << r << "," << k;
        }
    EXPECT_TRUE(Caixes().empty());
}
} // namespace kxtira_polygons
