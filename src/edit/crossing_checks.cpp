/*
 * Decides whether the segments touched by an edit meet the layer anywhere they may not. Both entry
 * points load the edited arc's vertices, walk the index's arcs and use envelopes to avoid reading
 * or testing arcs that lie far away. Each remaining pair of segments goes through Contacte, and
 * the kind of contact it returns is weighed against what neighbours, shared vertices or the
 * caller's points permit. The first forbidden contact ends the search, so *trobat says that one
 * exists, not how many. The return value reports only whether the vertices could be read.
 */
#include "edit/crossing_checks.h"

#include "edit/edit_files.h"
#include "edit/layer_records.h"
#include "edit/segment_cut.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/topology_index.h"

#include <cmath>
#include <vector>

namespace
{
// An absolute distance in the layer's own coordinate units, applied to x and y separately.
constexpr double TOL = 1e-5;

// Envelopes that overlap once each bound is widened by the tolerance (strict comparisons).
bool EsSolapen(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    // Both boxes are widened, so gaps below 2e-5 still overlap: a box ending at 10 and one
    // starting at 10.00001 pass. The widening also lets the flat box of a horizontal or vertical
    // segment pass the strict comparisons.
    return a.MinX - TOL < b.MaxX + TOL && b.MinX - TOL < a.MaxX + TOL && a.MinY - TOL < b.MaxY + TOL &&
           b.MinY - TOL < a.MaxY + TOL;
}

ENVOLUPANT EnvolupantSegment(const PUNT_2D &a, const PUNT_2D &b)
{
    ENVOLUPANT e;
    CalculaEnvolupantSegment(&a, &b, &e);
    return e;
}

// The vertices of an arc; false after message 264 or 20.
bool LlegeixVertexsArc(FILE *f, const REGISTRE_ARC &arc, std::vector<PUNT_2D> &v)
{
    try
    {
        v.resize(arc.n_vertexs);
    }
    catch (...)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // An empty arc must stop here, because v[0] would not exist. The read fills the points
    // directly as x, y pairs, so 3 vertices take 6 doubles; the ull factor keeps the product in 64
    // bits.
    return arc.n_vertexs == 0 ||
           LlegeixDoublesEdicio(f, nullptr, arc.offset_vertexs, &v[0].x, 2ull * arc.n_vertexs);
}

// One contact test of segment (a, b) against segment s of arc k: the kind (0 none) and, for kind 2,
// its point. Nothing is changed: the test works on a two-vertex copy of the segment.
uint32_t Contacte(INDEX_TOPOLOGIC *index, const std::vector<PUNT_2D> &vk, uint32_t k, uint32_t s,
                  const PUNT_2D &a, const PUNT_2D &b, PUNT_2D *punt)
{
    // The line handed to the cutting routine lives on the stack, so each call starts from a fresh
    // copy of a and b.
    PUNT_2D v[2] = {a, b};
    uint32_t nou[2] = {1, 1}, tall[2] = {0, 0};
    LINIA_INSERCIO linia{2, 2, v, nou, tall};
    // Needs s + 1 to be a valid vertex of vk; the callers' loops stop at the last segment.
    const double dx = vk[s + 1].x - vk[s].x, dy = vk[s + 1].y - vk[s].y;
    uint32_t pk = 0, codi = 0;
    if (TallaArcAmbSegment(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, index,
                           vk.data(), &linia, &pk, s, k, dx, dy, std::fabs(dx) <= TOL ? 1 : 0, nullptr,
                           nullptr, 1, &codi, punt) == 0)
        return 0;
    return codi;
}

// True only when both extents are within the tolerance: (0,0)-(0.000005,0) is degenerate, while a
// vertical segment of length 1 is not.
bool Degenerat(const std::vector<PUNT_2D> &v, uint32_t s)
{
    return std::fabs(v[s + 1].x - v[s].x) <= TOL && std::fabs(v[s + 1].y - v[s].y) <= TOL;
}

// A null p permits nothing. The match is a square of side 2e-5 around p, not a circle.
bool Permes(const PUNT_2D &x, const PUNT_2D *p)
{
    return p && std::fabs(x.x - p->x) <= TOL && std::fabs(x.y - p->y) <= TOL;
}
} // namespace

int ComprovaTallsVertexArc(FILE *f_arc, INDEX_TOPOLOGIC *index, uint32_t arc, uint32_t vertex,
                           uint8_t *trobat, const PUNT_2D *p, const PUNT_2D *q)
{
    // The arc number is checked before it indexes the array. An impossible arc or vertex counts as
    // nothing found, not as a failure.
    if (!index || index->n_arcs == 0 || arc >= index->n_arcs || index->arcs[arc].n_vertexs < 2 ||
        vertex >= index->arcs[arc].n_vertexs)
    {
        *trobat = 0;
        return 0;
    }
    std::vector<PUNT_2D> va, vk;
    if (!LlegeixVertexsArc(f_arc, index->arcs[arc], va)) return 1;
    const uint32_t n = index->arcs[arc].n_vertexs, i = vertex;

    // Tested segments by their number on the arc; a segment of the arc is "itself" or "adjacent".
    struct PROVAT
    {
        uint32_t s;
        // Signed and 64 bits wide, so that -1 can mean no neighbour without ever equalling a
        // segment number.
        int64_t adjacents[2];
    };
    std::vector<PROVAT> provats;
    if (i == 0)
        provats.push_back({0, {1, -1}});
    else if (i == n - 1)
    {
        // Segment 0 meets the last one only where a loop closes; elsewhere a contact is a crossing.
        const bool tancat = va[0].x == va[n - 1].x && va[0].y == va[n - 1].y;
        // The cast comes before the subtraction: with n = 2 the neighbour becomes -1 instead of
        // wrapping to a huge number.
        provats.push_back({n - 2, {static_cast<int64_t>(n) - 3, tancat ? 0 : -1}});
    }
    else
    {
        // With 5 vertices and vertex 2, segments 1 and 2 are tested, with neighbours 0 and 2, and
        // 1 and 3. A neighbour number past the last segment does no harm, as the loop never
        // reaches it.
        provats.push_back({i - 1, {static_cast<int64_t>(i) - 2, i}});
        provats.push_back({i, {static_cast<int64_t>(i) - 1, static_cast<int64_t>(i) + 1}});
    }

    for (uint32_t k = 0; k < index->n_arcs; k++)
    {
        const REGISTRE_ARC &rk = index->arcs[k];
        if (rk.n_vertexs < 2) continue;
        // An arc is read at most once, and only after a tested segment overlaps its envelope.
        bool llegit = false;
        for (uint32_t s = 0; s + 1 < rk.n_vertexs; s++)
        {
            for (const PROVAT &t : provats)
            {
                const PUNT_2D &a = va[t.s], &b = va[t.s + 1];
                const ENVOLUPANT et = EnvolupantSegment(a, b);
                if (!EsSolapen(et, rk.envolupant)) continue;
                if (!llegit)
                {
                    // The edited arc is already in memory, so its vertices are copied instead of
                    // being read again.
                    if (k == arc)
                        vk = va;
                    else if (!LlegeixVertexsArc(f_arc, rk, vk))
                        return 1;
                    llegit = true;
                }
                if (Degenerat(vk, s) || !EsSolapen(et, EnvolupantSegment(vk[s], vk[s + 1]))) continue;
                if (k == arc && s == t.s) continue;
                const bool adjacent = k == arc && (s == t.adjacents[0] || s == t.adjacents[1]);
                PUNT_2D punt{0, 0};
                const uint32_t codi = Contacte(index, vk, k, s, a, b, &punt);
                if (codi == 0) continue;
                if (adjacent)
                {
                    // Neighbours always touch at their common vertex, so only a shared stretch,
                    // where one folds back over the other, counts against them.
                    if (codi != CONTACTE_COMPARTEIX_TRAM) continue;
                }
                else if (codi == CONTACTE_EXTREM_COMU && (Permes(punt, p) || Permes(punt, q)))
                    continue;
                *trobat = 1;
                // Stops at the first forbidden contact.
                return 0;
            }
        }
    }
    *trobat = 0;
    return 0;
}

int ComprovaTallsSegmentArc(FILE *f_arc, INDEX_TOPOLOGIC *index, uint32_t arc, int32_t i, uint8_t *trobat)
{
    // The sign is tested before the cast: -1 would become 4294967295, and adding 1 would wrap to 0
    // and pass the range test.
    if (!index || index->n_arcs == 0 || arc >= index->n_arcs || index->arcs[arc].n_vertexs < 2 || i < 0 ||
        static_cast<uint32_t>(i) + 1 >= index->arcs[arc].n_vertexs)
    {
        *trobat = 0;
        return 0;
    }
    std::vector<PUNT_2D> va, vk;
    if (!LlegeixVertexsArc(f_arc, index->arcs[arc], va)) return 1;
    const uint32_t t = static_cast<uint32_t>(i);
    const PUNT_2D a = va[t], b = va[t + 1];
    const ENVOLUPANT et = EnvolupantSegment(a, b);

    // Its own arc, without envelope tests: the neighbours may only share their end with it.
    for (uint32_t s = 0; s + 1 < va.size(); s++)
    {
        if (s == t || Degenerat(va, s)) continue;
        const uint32_t codi = Contacte(index, va, arc, s, a, b, nullptr);
        if (codi == 0) continue;
        // A loop's first and last segments meet at its closing vertex, as neighbours do.
        const bool tancat = va.front().x == va.back().x && va.front().y == va.back().y;
        // With 5 vertices the segments are 0 to 3, so in a loop the pair 0 and 3 also counts as
        // neighbours; the test for zero restricts the sum to that pair.
        const bool veins =
            s + 1 == t || s == t + 1 || (tancat && s + t == va.size() - 2 && (s == 0 || t == 0));
        // On its own arc, a shared end is forgiven only between neighbours; touching a vertex
        // farther along counts as a crossing.
        if (veins && codi == CONTACTE_EXTREM_COMU) continue;
        *trobat = 1;
        return 0;
    }
    for (uint32_t k = 0; k < index->n_arcs; k++)
    {
        const REGISTRE_ARC &rk = index->arcs[k];
        // The edited arc was dealt with above, under its stricter rule. The envelope test comes
        // before the read, so distant arcs cost no file access.
        if (k == arc || rk.n_vertexs < 2 || !EsSolapen(et, rk.envolupant)) continue;
        if (!LlegeixVertexsArc(f_arc, rk, vk)) return 1;
        for (uint32_t s = 0; s + 1 < rk.n_vertexs; s++)
        {
            if (Degenerat(vk, s) || !EsSolapen(et, EnvolupantSegment(vk[s], vk[s + 1]))) continue;
            const uint32_t codi = Contacte(index, vk, k, s, a, b, nullptr);
            // Unlike on its own arc, meeting another arc vertex on vertex is allowed here,
            // whichever vertex of that arc it is.
            if (codi == 0 || codi == CONTACTE_EXTREM_COMU) continue;
            *trobat = 1;
            return 0;
        }
    }
    *trobat = 0;
    return 0;
}
