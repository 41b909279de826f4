// Closest approach of two segments of the store and the probe points along a line.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "topo/segment_approach.h"
#include "vector/tolerance_geometry.h"

using namespace kxtopo_prova;

namespace
{
// Runs two geometry routines against small tables of lines placed in a test store. Each row turns
// into one call, and ComprovaPunt compares the resulting points while the row's name goes into the
// failure text. The probe rows share one store holding an open and a closed line; the approach
// rows each build their own, because their line numbers count from zero.
class SegmentApproachTest : public TopoTest
{
};

void ComprovaPunt(const PUNT_2D &esperat, const PUNT_2D &p, const char *nom)
{
    EXPECT_NEAR(esperat.x, p.x, 1e-12) << nom;
    EXPECT_NEAR(esperat.y, p.y, 1e-12) << nom;
}
} // namespace

TEST_F(SegmentApproachTest, ProbesAlongALine)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
    uint32_t oberta = p.Linia({{0, 0}, {10, 0}, {10, 10}, {9, 20}});
    // The last vertex repeats the first, so vertices 0 and 3 are one place: backwards from 0 runs
    // towards (4, 4), forwards from 3 runs towards (4, 0).
    uint32_t tancada = p.Linia({{0, 0}, {4, 0}, {4, 4}, {0, 0}});
    struct CAS
    {
        const char *nom;
        uint32_t l, v;
        bool amb_punt;
        PUNT_2D punt;
        int sentit;
        // The step of 1.0 is measured along the longer axis, not along the segment: from (10, 10)
        // towards (9, 20) y gains 1 and x loses 0.1, giving (9.9, 11). From (9.5, 0) only 0.5 is
        // left before the end, so the point stays put.
        PUNT_2D esperat;
    };
    const CAS casos[] = {
        {"forwards from a vertex", oberta, 0, false, {}, +1, {1, 0}},
        {"backwards at an open start", oberta, 0, false, {}, -1, {0, 0}},
        {"forwards at an open end", oberta, 3, false, {}, +1, {9, 20}},
        {"vertical segment", oberta, 1, false, {}, +1, {10, 1}},
        {"steep segment keeps to its line", oberta, 2, false, {}, +1, {9.9, 11}},
        {"from a point backwards", oberta, 0, true, {5, 0}, -1, {4, 0}},
        {"from a point forwards", oberta, 0, true, {5, 0}, +1, {6, 0}},
        {"short step stays", oberta, 0, true, {9.5, 0}, +1, {9.5, 0}},
        {"closed line across its closing vertex backwards", tancada, 0, false, {}, -1, {1, 1}},
        {"closed line across its closing vertex forwards", tancada, 3, false, {}, +1, {1, 0}},
    };
    for (const CAS &c : casos)
        ComprovaPunt(c.esperat, PuntDesplacatLinia(p.get(), c.l, c.v, c.amb_punt ? &c.punt : nullptr, 1.0, c.sentit),
                     c.nom);
}

TEST_F(SegmentApproachTest, ClosestApproaches)
{
    FixaTolerancies(1e-4, 1e-4);
    struct CAS
    {
        const char *nom;
        std::vector<std::vector<PUNT_2D>> linies;
        uint32_t i, j, s, t;
        // Copied into the store before the call; only the row whose segments cross at (1, 1) sets
        // it.
        uint32_t drecera;
        PUNT_2D a, b;
        // In the rows with separate lines, type 0 is a point inside the segment, 1 its start and 2
        // its end.
        uint8_t tipus_a, tipus_b, valid;
        // Squared distance: (5, 0) to (5, 0.5) gives 0.25, and (1, 0) to (3, 0) gives 4.
        double d2;
    };
    const CAS casos[] = {
        {"the same segment", {{{0, 0}, {1, 0}, {2, 1}, {3, 0}}}, 0, 0, 1, 1, 0, {1, 0}, {1, 0}, 1, 1, 1, 0},
        {"two apart on one line", {{{0, 0}, {1, 0}, {2, 1}, {3, 0}}}, 0, 0, 0, 2, 0, {2, 1}, {2, 1}, 2, 1, 1, 0},
        {"an end short of a segment", {{{0, 0}, {10, 0}}, {{5, 3}, {5, 0.5}}}, 0, 1, 0, 0, 0, {5, 0}, {5, 0.5}, 0, 2, 1,
         0.25},
        {"a crossing through the shortcut", {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}}, 0, 1, 0, 0, 1, {1, 1}, {1, 1}, 0, 0, 1,
         0},
        // Vertex 1 of the first line is the nearest point of its segment, but the next segment
        // runs on towards the other line: no true closest approach there.
        {"the line goes on nearer", {{{-1, 0}, {1, 0}, {2, 0.5}}, {{3, -5}, {3, 5}}}, 0, 1, 0, 0, 0, {1, 0}, {3, 0}, 2,
         0, 0, 4},
        // An end where another line starts towards the second segment.
        {"another line leaves the end nearer", {{{1, 0}, {-1, 0}}, {{3, -5}, {3, 5}}, {{1, 0}, {2, 0}}}, 0, 1, 0, 0, 0,
         {1, 0}, {3, 0}, 1, 0, 0, 4},
        {"side by side", {{{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}}, 0, 1, 0, 0, 0, {0, 0}, {0, 1}, 1, 1, 1, 1},
    };
    for (const CAS &c : casos)
    {
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
        for (const auto &l : c.linies)
            p.Linia(l);
        p->drecera_interseccio = c.drecera;
        APROPAMENT_SEGMENTS ap;
        CalculaApropamentSegments(p.get(), c.i, c.j, c.s, c.t, &ap);
        ComprovaPunt(c.a, ap.a, c.nom);
        ComprovaPunt(c.b, ap.b, c.nom);
        EXPECT_EQ(c.tipus_a, ap.tipus_a) << c.nom;
        EXPECT_EQ(c.tipus_b, ap.tipus_b) << c.nom;
        EXPECT_EQ(c.valid, ap.valid) << c.nom;
        EXPECT_NEAR(c.d2, ap.distancia2, 1e-12) << c.nom;
    }
}
