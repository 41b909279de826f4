// Relations between two segments of the sweep: every relation code with its reported points,
// point slots and side, the dominant line and point, the order of a segment's ends; and the ends
// that adding a segment leaves at its two points.
#include "sweep_fixture.h"

#include "topo/segment_relations.h"
#include "topo/sweep_state.h"

#include <cmath>

using namespace kxtopo_prova;

namespace
{
// Drives the sweep's segment functions directly, without running a sweep: points and segments are
// made through the fixture, passed to one function, and the returned code, output values and sweep
// records are compared. The functions share the state behind DonaEstatEscombrat, so the current
// point and sweep position set by a test change later answers. Internal errors show up as entries
// in Caixes(), which is why tests check that it is empty before provoking one.
constexpr double NO = 2.9e301;

class SegmentClassesTest : public EscombratTest
{
};

TEST_F(SegmentClassesTest, AddedSegmentLinksItsEnds)
{
    // Given from its later point: the earlier point holds the start end.
    const uint32_t p = Punt(5, 5), q = Punt(0, 0);
    // Vertex 7 goes with p and 8 with q. When the ends are put in sweep order each vertex must
    // stay with its own point, so p ends up as the final end still carrying 7.
    ASSERT_EQ(1u, AfegeixSegmentPunts(1, 7, 8, p, q, SENSE_EXTREM));
    const PUNT_ESCOMBRAT *pp = DonaPuntEscombrat(p), *pq = DonaPuntEscombrat(q);
    ASSERT_EQ(1, pp->n_extrems);
    ASSERT_EQ(1, pq->n_extrems);
    EXPECT_EQ(EXTREM_FINAL, pp->extrems[0].tipus);
    EXPECT_EQ(EXTREM_INICI, pq->extrems[0].tipus);
    EXPECT_EQ(7u, pp->extrems[0].vertex);
    EXPECT_EQ(8u, pq->extrems[0].vertex);
    // Both records describe the whole segment in the same order, whichever end they are reached
    // from.
    for (const EXTREM_SEGMENT *e : {&pp->extrems[0], &pq->extrems[0]})
    {
        EXPECT_EQ(q, e->punt_inici);
        EXPECT_EQ(0, e->extrem_inici);
        EXPECT_EQ(p, e->punt_final);
        EXPECT_EQ(NIL_RB, e->slot_segment);
        EXPECT_EQ(NIL_RB, e->linia_nova);
    }
    // Ends grow past their first two entries.
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(1u, AfegeixSegmentPunts(0, 0, 1, q, Punt(10 + i, 0), SENSE_EXTREM));
    // One end from the first segment plus six from the loop.
    EXPECT_EQ(7, DonaPuntEscombrat(q)->n_extrems);
    EXPECT_TRUE(Caixes().empty());
    // One point at both ends is an internal error of the unit; later ones show the first line.
    EXPECT_EQ(0u, AfegeixSegmentPunts(0, 0, 1, q, q, SENSE_EXTREM));
    EXPECT_EQ(nullptr, DonaPuntEscombrat(NIL_RB));
    // Caixes() was empty just before, so both entries come from the two calls above: the segment
    // with q at both ends and the lookup of NIL_RB.
    EXPECT_EQ((std::vector<std::string>{
                  Msg(msg_general::Error_incontrolat_linia_ld_modul_s, 1147L, "include\\topo\\linarc2r"),
                  Msg(msg_general::Error_incontrolat_linia_ld_modul_s, 1147L, "include\\topo\\linarc2r")}),
              Caixes());
}

// The rows below give p as the end with the smaller x, so p becomes the start end and q the final
// one.
struct SEGMENT_PROVA
{
    PUNT_2D p, q;
};

TEST_F(SegmentClassesTest, EveryRelationCode)
{
    // Positions in the slots array built for each row, which must keep the order a start, a final,
    // b start, b final. NUL is negative and is turned into NIL_RB when compared.
    constexpr int A0 = 0, A1 = 1, B0 = 2, B1 = 3, NUL = -1;
    constexpr uint32_t ND = COSTAT_NO_DECIDIT;
    struct CAS
    {
        uint32_t codi;
        uint32_t linia_a; // b is the other line; line 0 dominates
        SEGMENT_PROVA a, b;
        // NO in both coordinates means that no point is reported. Relations 2 to 5, where the
        // segments only share an end, report none.
        PUNT_2D p1, p2;
        int slot1, slot2;
        // In relations 6 and 7 the side places b against a and does not depend on which line
        // dominates: b leaving upwards gives COSTAT_DESPRES, b arriving from below gives
        // COSTAT_ABANS.
        uint32_t costat;
    } casos[] = {
        {0, 0, {{0, 0}, {1, 1}}, {{5, 0}, {6, 1}}, {NO, NO}, {NO, NO}, NUL, NUL, ND},
        // Nearly parallel and crossing: the ends lie on each other, an overlap.
        {17, 0, {{0, 0}, {10, 0}}, {{-10, 4e-6}, {20, -4e-6}}, {0, 0}, {10, 0}, A0, A1, COSTAT_DESPRES},
        {1, 0, {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, {5, 5}, {NO, NO}, NUL, NUL, ND},
        {2, 0, {{0, 0}, {10, 0}}, {{0, 0}, {10, 5}}, {NO, NO}, {NO, NO}, NUL, NUL, COSTAT_DESPRES},
        {3, 0, {{5, 0}, {10, 0}}, {{0, 5}, {5, 0}}, {NO, NO}, {NO, NO}, NUL, NUL, COSTAT_DESPRES},
        {4, 0, {{0, 0}, {5, 0}}, {{5, 0}, {10, 5}}, {NO, NO}, {NO, NO}, NUL, NUL, COSTAT_ABANS},
        {5, 0, {{0, 0}, {10, 0}}, {{0, 5}, {10, 0}}, {NO, NO}, {NO, NO}, NUL, NUL, COSTAT_DESPRES},
        {6, 0, {{0, 0}, {10, 0}}, {{5, 0.005}, {8, 5}}, {5, 0}, {NO, NO}, NUL, NUL, COSTAT_DESPRES},
        {6, 1, {{0, 0}, {10, 0}}, {{5, 0.005}, {8, 5}}, {5, 0.005}, {NO, NO}, B0, NUL, COSTAT_DESPRES},
        {7, 0, {{0, 0}, {10, 0}}, {{2, -5}, {5, 0.005}}, {5, 0}, {NO, NO}, NUL, NUL, COSTAT_ABANS},
        {7, 1, {{0, 0}, {10, 0}}, {{2, -5}, {5, 0.005}}, {5, 0.005}, {NO, NO}, B1, NUL, COSTAT_ABANS},
        {8, 0, {{0, 5}, {5, 0.005}}, {{0, 0}, {10, 0}}, {5, 0.005}, {NO, NO}, A1, NUL, COSTAT_ABANS},
        {9, 0, {{5, 0.005}, {8, 5}}, {{0, 0}, {10, 0}}, {5, 0.005}, {NO, NO}, A0, NUL, COSTAT_ABANS},
        {9, 1, {{5, 0.005}, {8, 5}}, {{0, 0}, {10, 0}}, {5, 0}, {NO, NO}, NUL, NUL, COSTAT_ABANS},
        {10, 0, {{0, 0}, {10, 10}}, {{0, 0}, {10, 10}}, {0, 0}, {10, 10}, NUL, NUL, COSTAT_IDENTICS},
        {11, 0, {{0, 0}, {10, 0}}, {{0, 0}, {5, 0.005}}, {5, 0}, {NO, NO}, NUL, NUL, COSTAT_ABANS},
        {12, 0, {{0, 0}, {5, 0.005}}, {{0, 0}, {10, 0}}, {5, 0.005}, {NO, NO}, A1, NUL, COSTAT_DESPRES},
        {13, 0, {{5, 0.005}, {10, 0}}, {{0, 0}, {10, 0}}, {5, 0.005}, {NO, NO}, A0, NUL, COSTAT_DESPRES},
        {14, 0, {{0, 0}, {10, 0}}, {{5, 0.005}, {10, 0}}, {5, 0}, {NO, NO}, NUL, NUL, COSTAT_ABANS},
        {15, 0, {{0, 0}, {6, 0}}, {{4, 0.005}, {10, 0}}, {4, 0}, {6, 0}, NUL, A1, COSTAT_ABANS},
        {16, 0, {{4, 0.005}, {10, 0}}, {{0, 0}, {6, 0}}, {4, 0.005}, {6, 0}, A0, NUL, COSTAT_DESPRES},
        {17, 0, {{3, 0}, {6, 0}}, {{0, 0}, {10, 0}}, {3, 0}, {6, 0}, A0, A1, COSTAT_DESPRES},
        {17, 1, {{3, 0.005}, {6, 0.005}}, {{0, 0}, {10, 0}}, {3, 0}, {6, 0}, NUL, NUL, COSTAT_DESPRES},
        {18, 0, {{0, 0}, {10, 0}}, {{3, 0.005}, {6, 0.005}}, {3, 0}, {6, 0}, NUL, NUL, COSTAT_ABANS},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(testing::Message() << "relation " << c.codi << " line of a " << c.linia_a);
        Nou();
        const EXTREM_SEGMENT a = Seg(c.linia_a, c.a.p, c.a.q), b = Seg(1 - c.linia_a, c.b.p, c.b.q);
        const uint32_t slots[4] = {a.punt_inici, a.punt_final, b.punt_inici, b.punt_final};
        PUNT_2D p1, p2;
        uint32_t s1, s2, costat, dom;
        ASSERT_EQ(c.codi, ClassificaParellSegments(&a, &b, &p1, &p2, &s1, &s2, &costat, false, &dom));
        EXPECT_EQ(0u, dom);
        // The allowance grows with the expected value: 5 is held to 5e-9, while NO allows 2.9e292,
        // so a missing point still has to come back at that huge magnitude.
        EXPECT_NEAR(c.p1.x, p1.x, 1e-9 * std::max(1.0, fabs(c.p1.x)));
        EXPECT_NEAR(c.p1.y, p1.y, 1e-9 * std::max(1.0, fabs(c.p1.y)));
        EXPECT_NEAR(c.p2.x, p2.x, 1e-9 * std::max(1.0, fabs(c.p2.x)));
        EXPECT_NEAR(c.p2.y, p2.y, 1e-9 * std::max(1.0, fabs(c.p2.y)));
        EXPECT_EQ(c.slot1 < 0 ? NIL_RB : slots[c.slot1], s1);
        EXPECT_EQ(c.slot2 < 0 ? NIL_RB : slots[c.slot2], s2);
        EXPECT_EQ(c.costat, costat);
    }
    EXPECT_TRUE(Caixes().empty());
}

// Segments that share a point: at the current point the side depends on the order asked for
// (just before the point, or just after it).
TEST_F(SegmentClassesTest, SharedEndAtTheCurrentPoint)
{
    // a starts where b ends, which is relation 3; passing the two the other way round gives
    // relation 4 and the opposite side.
    const EXTREM_SEGMENT a = Seg(0, {5, 0}, {10, 0}), b = Seg(1, {0, 5}, {5, 0});
    PUNT_2D p1, p2;
    uint32_t s1, s2, costat, dom;
    DonaEstatEscombrat().punt_escombrat = {7, 0}; // past the shared point
    EXPECT_EQ(3u, ClassificaParellSegments(&a, &b, &p1, &p2, &s1, &s2, &costat, false, &dom));
    EXPECT_EQ(COSTAT_ABANS, costat);
    // With the shared point current, the boolean argument decides the side: false keeps
    // COSTAT_ABANS and true turns it to COSTAT_DESPRES.
    DonaEstatEscombrat().punt_actual = a.punt_inici;
    DonaEstatEscombrat().punt_escombrat = {5, 0};
    EXPECT_EQ(3u, ClassificaParellSegments(&a, &b, &p1, &p2, &s1, &s2, &costat, false, &dom));
    EXPECT_EQ(COSTAT_ABANS, costat);
    EXPECT_EQ(3u, ClassificaParellSegments(&a, &b, &p1, &p2, &s1, &s2, &costat, true, &dom));
    EXPECT_EQ(COSTAT_DESPRES, costat);
    EXPECT_EQ(4u, ClassificaParellSegments(&b, &a, &p1, &p2, &s1, &s2, &costat, false, &dom));
    EXPECT_EQ(COSTAT_DESPRES, costat);
    EXPECT_EQ(4u, ClassificaParellSegments(&b, &a, &p1, &p2, &s1, &s2, &costat, true, &dom));
    EXPECT_EQ(COSTAT_ABANS, costat);
}

TEST_F(SegmentClassesTest, DominanceAndEndOrder)
{
    linies[1].num_carrega = 0; // equal load numbers: the smaller vertex-here index, then a's line
    EXTREM_SEGMENT a = Seg(0, {0, 0}, {1, 0}), b = Seg(1, {0, 1}, {1, 1});
    // A value that is neither line's number, so the check on l shows that the function wrote it.
    uint32_t l = 9;
    EXPECT_EQ(0u, LiniaDominantSegments(&a, &b, &l));
    EXPECT_EQ(0u, l);
    // With loads and vertices tied the first argument wins, so swapping the segments changes the
    // answer. The output pointer may be null.
    EXPECT_EQ(1u, LiniaDominantSegments(&b, &a, nullptr));
    a.vertex = 5;
    EXPECT_EQ(1u, LiniaDominantSegments(&a, &b, nullptr));
    linies[1].num_carrega = 3;
    EXPECT_EQ(0u, LiniaDominantSegments(&a, &b, nullptr));

    const uint32_t p = a.punt_inici, q = b.punt_inici, buit = Punt(50, 50, 1);
    uint32_t d = NIL_RB;
    // No segment ends at buit, so there is nothing to choose between and the result is 0.
    EXPECT_EQ(0, PuntDominant(p, buit, &d));
    ASSERT_EQ(1, PuntDominant(q, p, &d));
    EXPECT_EQ(p, d); // line 0 owns p
    linies[1].num_carrega = 0;
    ASSERT_EQ(1, PuntDominant(p, q, &d));
    EXPECT_EQ(q, d); // same load: (0, 1) comes before (0, 0) on the vertical

    // The result tells where the first point stands among the other two: 2 if it is the earlier
    // one, 1 if the later. The order in which those two are passed makes no difference.
    EXPECT_EQ(2, OrdreExtremsSegment(a.punt_inici, a.punt_inici, a.punt_final));
    EXPECT_EQ(1, OrdreExtremsSegment(a.punt_final, a.punt_inici, a.punt_final));
    EXPECT_EQ(2, OrdreExtremsSegment(a.punt_inici, a.punt_final, a.punt_inici));
    // Three equal points give 0 without a message, unlike a point that matches neither end, which
    // gives 3 and reports an error.
    EXPECT_EQ(0, OrdreExtremsSegment(p, p, p));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(3, OrdreExtremsSegment(buit, p, q));
    EXPECT_EQ((std::vector<std::string>{
                  Msg(msg_general::Error_incontrolat_linia_ld_modul_s, 1147L, "include\\topo\\linarc2r")}),
              Caixes());
}
} // namespace
