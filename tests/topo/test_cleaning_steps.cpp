// Cleaning passes: pseudogen, duplicate two-vertex lines, short dangles, free ends, end snapping
// and pseudo-node joins.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "general/areas.h"
#include "topo/cleaning_steps.h"

#include <algorithm>

using namespace kxtopo_prova;

namespace
{
// Runs the cleaning passes on small stores built in memory and compares what is left with lines
// worked out by hand. Lines go in through p.Linia, a pass changes the store in place, and the test
// then reads n_linies, linies_eliminades and the vertices. A removed line leaves no gap, so the
// lines after it take lower indexes. Origins made by O differ only in their position, and
// PosaLongituds fills in lengths where a test compares them or has short lines to tell apart.
class CleaningStepsTest : public TopoTest
{
};

// Shared by the origins O makes; its static lifetime keeps their layer pointers valid for as long
// as a store uses them.
CAPA_ENTRADA_LINIES g_capa{};
ORIGEN_LINIA O(uint32_t posicio)
{
    return ORIGEN_LINIA{posicio, &g_capa};
}

// Measures each line from its vertices, handed over as a run of doubles starting at the first x.
// Lines without vertices are skipped, as they have no first vertex to point at.
void PosaLongituds(MAGATZEM_PROVA &p)
{
    for (uint32_t i = 0; i < p->n_linies; i++)
    {
        LINIA_MAGATZEM *l = &p->linies[i];
        if (l->n_vertexs) CalculaLongitudPolilinia(&DonaVertexsLinia(p.get(), l)->x, l->n_vertexs, &l->longitud);
    }
}

} // namespace

TEST_F(CleaningStepsTest, PseudogenDropsOnlyVerticesInsideTheSegmentOfTheirNeighbours)
{
    struct CAS
    {
        const char *nom;
        std::vector<PUNT_2D> entrada, sortida;
    };
    // The tolerance is 0.1, so B at 0.05 from the segment A-C goes and B at 0.2 stays. Being in
    // line is not enough: B at (3, 0) is collinear with A and C but lies 1 past C, and in A-B-A
    // the neighbours coincide, which leaves B a distance of 1 from both.
    const CAS casos[] = {
        {"A-B-C collinear", {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {2, 0}}},
        {"within the tolerance", {{0, 0}, {1, 0.05}, {2, 0}}, {{0, 0}, {2, 0}}},
        {"beyond the tolerance", {{0, 0}, {1, 0.2}, {2, 0}}, {{0, 0}, {1, 0.2}, {2, 0}}},
        {"A-B-A has no inside", {{0, 0}, {1, 0}, {0, 0}}, {{0, 0}, {1, 0}, {0, 0}}},
        {"B beyond C", {{0, 0}, {3, 0}, {2, 0}}, {{0, 0}, {3, 0}, {2, 0}}},
        {"a run of collinear vertices", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 4}}, {{0, 0}, {4, 0}, {4, 4}}},
    };
    for (const CAS &c : casos)
    {
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-5f);
        p->tolerancies.pseudogen = 0.1f;
        uint32_t a = p.Linia(c.entrada);
        EXPECT_EQ(0u, EliminaVertexsAlineats(p.get())) << c.nom;
        // An exact comparison: the vertices that stay must keep their coordinates.
        EXPECT_EQ(c.sortida, p.Vertexs(a)) << c.nom;
        ComprovaEnvolupantsDesDeZero(p);
    }
}

TEST_F(CleaningStepsTest, DuplicateTwoVertexLinesMergeEitherWayRound)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    p.Linia({{0, 0}, {5, 0}}, {1, 2}, 1, {O(10)});
    p.Linia({{5, 0.001}, {0, 0}}, {7, 8}, 1, {O(20)});  // reversed, within precision
    p.Linia({{0, 0}, {5, 0}}, {}, 0, {O(30)});          // same direction
    p.Linia({{0, 0}, {2.5, 0}, {5, 0}}, {}, 0, {O(40)}); // three vertices: not a two-vertex line
    p.Linia({{0, 0}, {5, 1}}, {}, 0, {O(50)});
    EXPECT_EQ(0u, EliminaSegmentsDuplicats(p.get()));
    ASSERT_EQ(3u, p->n_linies);
    EXPECT_EQ(2u, p->linies_eliminades);
    const LINIA_MAGATZEM *l = &p->linies[0];
    ASSERT_EQ(3u, l->n_origens);
    std::vector<uint32_t> pos;
    for (uint32_t k = 0; k < 3; k++)
        pos.push_back(DonaOrigensLinia(p.get(), l)[k].posicio);
    // Sorted so that the test does not depend on the order in which origins are gathered.
    std::sort(pos.begin(), pos.end());
    EXPECT_EQ((std::vector<uint32_t>{10, 20, 30}), pos);
    // The reversed copy's heights went to the opposite vertices.
    std::vector<double> z = p.Alcades(0);
    ASSERT_EQ(4u, z.size());
    EXPECT_EQ((std::vector<double>{1, 8, 2, 7}), z);
    EXPECT_EQ(3u, p->linies[1].n_vertexs);
}

TEST_F(CleaningStepsTest, FreeEndsAndShortDangles)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    p->tolerancies.dangle = 5;
    p.Linia({{0, 0}, {10, 0}});         // 0: long, two free ends
    p.Linia({{10, 0}, {10, 4}});        // 1: dangle of 4 at the end of line 0: removed
    p.Linia({{20, 0}, {24, 0}});        // 2: isolated, length 4: kept
    p.Linia({{0, 0}, {0, 3}, {4, 3}}); // 3: long enough (7)
    p.Linia({{4, 3}, {4, 0}});          // 4: length 3, ends on line 3 and ... free at (4, 0)
    p.Linia({{30, 0}, {32, 0}, {30, 0.001}}); // 5: closed, short: both ends connected, kept
    p.Linia({{5, -2}, {5, 0}});          // 6: touches line 0 inside a segment only: both ends free, kept
    PosaLongituds(p);
    // The last argument picks the end: 0 for the first vertex, 1 for the last.
    EXPECT_EQ(EXTREM_CONNECTAT, EsExtremLliure(p.get(), 0, 0)); // line 3 starts there
    EXPECT_EQ(EXTREM_CONNECTAT, EsExtremLliure(p.get(), 1, 0));
    EXPECT_EQ(EXTREM_LLIURE, EsExtremLliure(p.get(), 1, 1));
    // The last vertex is 0.001 from the line's own start, within the 0.01 of the store, so a line
    // can be connected to itself.
    EXPECT_EQ(EXTREM_CONNECTAT, EsExtremLliure(p.get(), 5, 1));
    EXPECT_EQ(EXTREM_LLIURE, EsExtremLliure(p.get(), 6, 1));
    EXPECT_EQ(0u, EliminaPenjantsCurts(p.get()));
    std::vector<std::vector<PUNT_2D>> quedes;
    for (uint32_t i = 0; i < p->n_linies; i++)
        quedes.push_back(p.Vertexs(i));
    EXPECT_EQ(5u, p->n_linies);
    EXPECT_EQ(2u, p->linies_eliminades);
    EXPECT_EQ((std::vector<PUNT_2D>{{20, 0}, {24, 0}}), quedes[1]);
    EXPECT_EQ(3u, quedes[3].size()); // the closed line
    EXPECT_EQ((std::vector<PUNT_2D>{{5, -2}, {5, 0}}), quedes[4]);
}

TEST_F(CleaningStepsTest, FreeEndTestOfALineWithoutSegmentsIsAnInternalError)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    p.Linia({});
    // With no vertices there is no end to examine, so the answer is neither free nor connected but
    // the error value, together with one message box.
    EXPECT_EQ(EXTREM_ERROR, EsExtremLliure(p.get(), 0, 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("include\\topo\\linarcf"));
}

TEST_F(CleaningStepsTest, PseudoNodeJoins)
{
    struct CAS
    {
        const char *nom;
        std::vector<std::vector<PUNT_2D>> linies;
        std::vector<uint32_t> origens;
        uint32_t queden;
    };
    // Two line ends that meet are joined when their origins agree; a third end at the point
    // prevents it, even if it is the other end of a closed line. The chain of four meets at (1,
    // 0), (2, 0) and (3, 0), three joins that leave one line. The ring is joined into one closed
    // line.
    const CAS casos[] = {
        {"three lines at a point", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, 1}}}, {1, 1, 1}, 3},
        {"two lines, same origin", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 1}}}, {1, 1}, 1},
        {"two lines, other origins", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 1}}}, {1, 2}, 2},
        {"first ends meeting", {{{1, 0}, {0, 0}}, {{1, 0}, {2, 1}}}, {1, 1}, 1},
        {"a chain of four", {{{2, 0}, {3, 0}}, {{1, 0}, {0, 0}}, {{2, 0}, {1, 0}}, {{4, 1}, {3, 0}}}, {1, 1, 1, 1}, 1},
        {"a ring of two lines", {{{0, 0}, {1, 0}, {1, 1}}, {{1, 1}, {0, 1}, {0, 0}}}, {1, 1}, 1},
        {"a closed line and a line at its start", {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {{0, 0}, {-1, 0}}}, {1, 1}, 2},
    };
    for (const CAS &c : casos)
    {
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
        for (size_t i = 0; i < c.linies.size(); i++)
            p.Linia(c.linies[i], {}, 0, {O(c.origens[i])});
        PosaLongituds(p);
        double total = 0;
        for (uint32_t i = 0; i < p->n_linies; i++)
            total += p->linies[i].longitud;
        EXPECT_EQ(0u, AjustaExtremsLinies(p.get())) << c.nom;
        EXPECT_EQ(c.queden, p->n_linies) << c.nom;
        // Each join takes one line away: the chain goes from four lines to one and counts 3.
        EXPECT_EQ(c.linies.size() - c.queden, p->linies_eliminades) << c.nom;
        double despres = 0;
        for (uint32_t i = 0; i < p->n_linies; i++)
        {
            despres += p->linies[i].longitud;
            // Every joined line is one connected polyline: its length is its vertices' length.
            std::vector<PUNT_2D> v = p.Vertexs(i);
            double l = 0;
            CalculaLongitudPolilinia(&v[0].x, static_cast<uint32_t>(v.size()), &l);
            EXPECT_NEAR(l, p->linies[i].longitud, 1e-9) << c.nom;
            // The longest segment put in is a diagonal of about 1.414. A part joined without being
            // turned round would leave a longer jump: with the first ends meeting, (0, 0) to (2,
            // 1) is about 2.24.
            for (size_t k = 1; k < v.size(); k++)
                EXPECT_LE(std::hypot(v[k].x - v[k - 1].x, v[k].y - v[k - 1].y), 1.5) << c.nom;
        }
        EXPECT_NEAR(total, despres, 1e-9) << c.nom;
        // The test sets up no vertex index, and the pass must not leave one behind.
        EXPECT_EQ(nullptr, p->index_vertexs.punts);
    }
}

TEST_F(CleaningStepsTest, EndSnappingMovesLaterEndsOntoEarlierOnes)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.1f);
    p.Linia({{0, 0}, {10, 0}});
    // Its first end is about 0.054 from (10, 0), inside the 0.1 of the store.
    p.Linia({{10.05, 0.02}, {10, 5}});
    p.Linia({{0.01, 0.05}, {0.02, 0}}); // both ends snap to (0, 0): the line collapses
    // AjustaExtremsLiniesIndex is called with an index that the caller sets up and frees, unlike
    // AjustaExtremsLinies in the test before.
    ASSERT_EQ(0u, IniciaIndexVertexs(&p->index_vertexs));
    EXPECT_EQ(0u, AjustaExtremsLiniesIndex(p.get()));
    ASSERT_EQ(2u, p->n_linies);
    EXPECT_EQ(1u, p->linies_eliminades);
    // The later end takes the earlier one's exact coordinates; the two do not meet halfway.
    EXPECT_EQ((PUNT_2D{10, 0}), p.Vertexs(1).front());
    AlliberaIndexVertexs(&p->index_vertexs);
}

TEST_F(CleaningStepsTest, CleanConversionWithoutWriting)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS | OPCIO_LINIES_SENSE_ARCS, 0.01f);
    p->tolerancies.pseudogen = 0.01f;
    p->tolerancies.dangle = 2;
    // Once (5, 0) is dropped from this line and the next, both have two vertices, the kind of line
    // the duplicate pass merges.
    p.Linia({{0, 0}, {5, 0}, {10, 0}}, {}, 0, {O(1)});
    p.Linia({{10, 0}, {5, 0}, {0, 0}}, {}, 0, {O(2)}); // a duplicate the other way round
    p.Linia({{10, 0}, {10, 10}}, {}, 0, {O(1)});
    p.Linia({{10, 10}, {11, 10}}, {}, 0, {O(1)}); // short dangle
    p.Linia({{10, 0}, {20, 0}}, {}, 0, {O(1)});
    EXPECT_EQ(0u, ConverteixLiniesNetesEnArcs(p.get()));
    EXPECT_TRUE(p->opcions & OPCIO_LINIES_VERTEXS_ESCRITS);
    // The duplicate and the dangle went; the node at (10, 0) keeps three lines.
    EXPECT_EQ(3u, p->n_linies);
    EXPECT_EQ(2u, p->linies_eliminades);
    EXPECT_EQ(2u, p->linies[0].n_origens);
    EXPECT_EQ((std::vector<PUNT_2D>{{0, 0}, {10, 0}}), p.Vertexs(0));
    // The dangle has to go before lines are joined: it shares origin 1 with this line and meets it
    // at (10, 10), so a join there would give one line of length 11.
    EXPECT_DOUBLE_EQ(10.0, p->linies[1].longitud);
}

TEST_F(CleaningStepsTest, CleanConversionWithoutLinesShowsItsMessage)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    p->mostra_missatges = 1;
    EXPECT_EQ(1u, ConverteixLiniesNetesEnArcs(p.get()));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("no lines to turn into arcs"));
}
