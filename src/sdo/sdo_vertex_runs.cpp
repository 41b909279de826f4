/*
 * Appends vertices to a growing output list, as they come or after turning arcs, circles and
 * rectangles into straight segments. Each public function checks its input, makes room through
 * AmpliaVertexs, writes after the vertices already there and then moves *n_sortida on, so calls
 * can be chained over the elements of one geometry. Pointers, count and capacity belong together
 * and must be passed unchanged from call to call. Input vertices must not lie inside the output
 * list, since growing may move it.
 */
#include "sdo/sdo_vertex_runs.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/envelope.h"
#include "vector/height_lists.h"
#include "vector/plane_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Room for `nova` vertices (and heights). False when memory is short; the arrays stay as they were.
bool AmpliaVertexs(double **v, double **z, uint32_t *capacitat, uint64_t nova, bool amb_z)
{
    if (nova <= *capacitat) return true;
    // Keeps 2 * i, worked out in 32 bits by PosaVertex, from overflowing.
    if (nova > UINT32_MAX / 2) return false;
    auto *nv = static_cast<double *>(realloc(*v, (size_t)nova * 2 * sizeof(double)));
    if (nv == nullptr) return false;
    *v = nv;
    // *v is already updated here, because realloc may have released the old block. If the heights
    // then fail, the capacity keeps its old value, which still holds for both arrays.
    if (amb_z)
    {
        auto *nz = static_cast<double *>(realloc(*z, (size_t)nova * sizeof(double)));
        if (nz == nullptr) return false;
        *z = nz;
    }
    *capacitat = (uint32_t)nova;
    return true;
}

void PosaVertex(double *v, double *z, uint32_t i, double x, double y, double zv, bool amb_z)
{
    v[2 * i] = x;
    v[2 * i + 1] = y;
    if (amb_z) z[i] = zv;
}

bool SonIgualsRel(double a, double b)
{
    // The tolerance grows with the values: about 5.6e-15 of the larger one, so near 4,600,000 it
    // is some 2.6e-8. Two zeros are equal thanks to the <=.
    return fabs(a - b) <= 25 * DBL_EPSILON * std::max(fabs(a), fabs(b));
}

// Angle of q seen from c, counter-clockwise from the x axis, in [0, 2 pi).
double AngleDes(const double *c, const double *q)
{
    double a = atan2(q[1] - c[1], q[0] - c[0]);
    if (a < 0) a += VOLTA_SENCERA;
    // A tiny negative angle plus a full turn rounds to the full turn itself, which is outside the
    // range.
    if (a >= VOLTA_SENCERA) a = 0;
    return a;
}

// How far along the travel (sense +1 counter-clockwise) the angle a lies from the start, [0, 2 pi).
double Recorregut(double inici, double a, int sentit)
{
    double d = sentit == 1 ? a - inici : inici - a;
    // In degrees, from 350 to 10: counter-clockwise -340 becomes 20, clockwise it is 340.
    d = fmod(d, VOLTA_SENCERA);
    if (d < 0) d += VOLTA_SENCERA;
    return d;
}

struct PUNT_DONAT
{
    double t; // along the travel
    PUNT_2D p;
    double z;
};

// The height of a new point: that of a given point it coincides with, else interpolated on the
// chord of the given points around it. `donats` is sorted by travel and, for a circle, wraps.
double AlcadaPuntArc(const std::vector<PUNT_DONAT> &donats, double t, const PUNT_2D &p)
{
    for (const PUNT_DONAT &d : donats)
        if (SonIgualsRel(d.p.x, p.x) && SonIgualsRel(d.p.y, p.y)) return d.z;
    // k stays between 1 and the last index, so there is a pair even when t lies beyond the last
    // given point. At least two points are needed.
    size_t k = 1;
    while (k + 1 < donats.size() && donats[k].t < t)
        k++;
    const PUNT_DONAT &a = donats[k - 1], &b = donats[k];
    return InterpolaZSegment(a.z, b.z, &a.p, &p, &b.p);
}

// The centre of the circle through p0, p1 and p2 (not collinear).
void CentreCercle(const double *p0, const double *p1, const double *p2, double *c)
{
    // Solved with p0 as the origin. For (1,0), (0,1), (-1,0): d = 4, a2 = 2, b2 = 4, and the
    // centre comes out at (0,0). Collinear points would make d zero, so the caller sorts them out
    // first.
    const double ax = p1[0] - p0[0], ay = p1[1] - p0[1], bx = p2[0] - p0[0], by = p2[1] - p0[1];
    const double d = 2 * (ax * by - ay * bx);
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
    c[0] = p0[0] + (by * a2 - ay * b2) / d;
    c[1] = p0[1] + (ax * b2 - bx * a2) / d;
}
} // namespace

int DensificaArcsCircularsSDO(const double *vertexs, const double *z, uint32_t n, double **sortida, double **z_sortida,
                              uint32_t *n_sortida, uint32_t *capacitat, uint8_t amb_z, uint8_t cercle,
                              const char *unitats)
{
    // Consecutive arcs share a vertex, so a string of k arcs has 2k + 1: 5 vertices are two arcs,
    // 0-1-2 and 2-3-4. A failure in a later arc leaves the earlier ones appended and counted.
    if (vertexs == nullptr || n < 3 || n % 2 == 0 || (amb_z && z == nullptr)) return 1;
    const uint32_t n_arcs = (n - 1) / 2;
    if (cercle && n_arcs != 1) return 1;
    for (uint32_t i = 0; i < n_arcs; i++)
    {
        const bool ultim = i + 1 == n_arcs;
        const double *p0 = vertexs + 4 * (size_t)i, *p1 = p0 + 2, *p2 = p0 + 4;
        const double z0 = amb_z ? z[2 * i] : 0, z1 = amb_z ? z[2 * i + 1] : 0, z2 = amb_z ? z[2 * i + 2] : 0;
        // Cross product of the two chords, twice the area of the triangle p0 p1 p2. The limit
        // below is therefore in squared map units.
        const double prod = (p1[0] - p0[0]) * (p2[1] - p1[1]) - (p1[1] - p0[1]) * (p2[0] - p1[0]);
        if (fabs(prod) <= 1e-5)
        {
            // Collinear: straight segments.
            if (cercle) return 1;
            // Only the last arc writes its end vertex; for the others it is the start of the next
            // arc and would appear twice.
            const uint32_t m = ultim ? 3 : 2;
            if (!AmpliaVertexs(sortida, z_sortida, capacitat, (uint64_t)*n_sortida + m + 50, amb_z)) return 1;
            for (uint32_t k = 0; k < m; k++)
                PosaVertex(*sortida, *z_sortida, *n_sortida + k, p0[2 * k], p0[2 * k + 1], amb_z ? z[2 * i + k] : 0,
                           amb_z);
            *n_sortida += m;
            continue;
        }
        double c[2];
        CentreCercle(p0, p1, p2, c);
        const double r = hypot(p0[0] - c[0], p0[1] - c[1]);
        const double sageta = r / DIVISOR_SAGETA_SDO;
        if (!std::isfinite(r) || !std::isfinite(c[0]) || !std::isfinite(c[1])) return 1;
        const int o = EsAnellAntihorari(p0, 3, unitats);
        const int sentit = o == 1 ? 1 : -1;
        double inici, final;
        // A circle starts at angle 0, not at p0, so the three given points need not be among its
        // vertices. The order of the ends follows the turning direction of the given points.
        if (cercle)
        {
            inici = o == 1 ? 0 : VOLTA_SENCERA;
            final = o == 1 ? VOLTA_SENCERA : 0;
        }
        else
        {
            inici = AngleDes(c, p0);
            final = AngleDes(c, p2);
        }
        double *punts = nullptr;
        uint32_t n_punts = 0;
        if (DiscretitzaArcCircularSentit(&punts, &n_punts, c, &r, &inici, &final, &sageta, sentit) != 0) return 1;
        if (cercle)
        {
            // The ring closes on its first point exactly.
            punts[2 * (n_punts - 1)] = punts[0];
            punts[2 * (n_punts - 1) + 1] = punts[1];
        }
        else
        {
            // The given ends stay exactly as they were given.
            punts[0] = p0[0];
            punts[1] = p0[1];
            punts[2 * (n_punts - 1)] = p2[0];
            punts[2 * (n_punts - 1) + 1] = p2[1];
        }
        const uint32_t m = ultim ? n_punts : n_punts - 1;
        if (!AmpliaVertexs(sortida, z_sortida, capacitat, (uint64_t)*n_sortida + m + 50, amb_z))
        {
            free(punts);
            return 1;
        }
        std::vector<PUNT_DONAT> donats;
        if (amb_z)
        {
            const double *pp[3] = {p0, p1, p2};
            const double zz[3] = {z0, z1, z2};
            for (int k = 0; k < 3; k++)
                donats.push_back({Recorregut(inici, AngleDes(c, pp[k]), sentit), {pp[k][0], pp[k][1]}, zz[k]});
            // Needed for the circle, where the travel starts at angle 0 and may meet the given
            // points in another order than p0, p1, p2.
            std::sort(donats.begin(), donats.end(), [](const PUNT_DONAT &a, const PUNT_DONAT &b) { return a.t < b.t; });
            if (cercle)
            {
                // Around the ring: the last given point before the start and the first after the end.
                PUNT_DONAT primer = donats.front(), darrer = donats.back();
                // Given points at 1, 3 and 5 radians become -1.28, 1, 3, 5 and 7.28, so a vertex
                // at 0.5 is interpolated between the last and the first.
                primer.t += VOLTA_SENCERA;
                darrer.t -= VOLTA_SENCERA;
                donats.insert(donats.begin(), darrer);
                donats.push_back(primer);
            }
        }
        for (uint32_t k = 0; k < m; k++)
        {
            const double x = punts[2 * k], y = punts[2 * k + 1];
            double zv = 0;
            if (amb_z)
            {
                double t = Recorregut(inici, AngleDes(c, punts + 2 * k), sentit);
                if (!cercle && k + 1 == n_punts) t = donats.back().t;
                // The closing vertex has the angle of the first one and would give travel 0. Both
                // ends take the same pair of given points, so the ring closes in height too.
                if (cercle && k + 1 == n_punts) t = VOLTA_SENCERA;
                zv = AlcadaPuntArc(donats, t, PUNT_2D{x, y});
            }
            PosaVertex(*sortida, *z_sortida, *n_sortida + k, x, y, zv, amb_z);
        }
        *n_sortida += m;
        free(punts);
    }
    return 0;
}

int GeneraRectangleSDO(const double *vertexs, const double *z, uint32_t n, double **sortida, double **z_sortida,
                       uint32_t *n_sortida, uint32_t *capacitat, uint8_t amb_z)
{
    if (vertexs == nullptr || n != 2 || (amb_z && z == nullptr)) return 1;
    // With capacity 10, 4 used vertices fit as they are, while 5 used ones make it grow to 15.
    if ((uint64_t)*n_sortida + 5 >= *capacitat &&
        !AmpliaVertexs(sortida, z_sortida, capacitat, std::max<uint64_t>(*capacitat, *n_sortida) + 5, amb_z))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    const double x1 = vertexs[0], y1 = vertexs[1], x2 = vertexs[2], y2 = vertexs[3];
    double z1 = 0, z2 = 0, za = 0, zb = 0;
    if (amb_z)
    {
        z1 = z[0];
        z2 = z[1];
        // The other two corners have no height of their own; theirs comes from the two given ones.
        const PUNT_2D a{x1, y1}, b{x2, y2}, q1{x1, y2}, q2{x2, y1};
        za = InterpolaZSegment(z1, z2, &a, &q1, &b);
        zb = InterpolaZSegment(z1, z2, &a, &q2, &b);
    }
    // Corners (0,0) and (10,5) give (0,0), (0,5), (10,5), (10,0), (0,0): clockwise when the first
    // corner is the lower left one.
    const double anell[5][3] = {{x1, y1, z1}, {x1, y2, za}, {x2, y2, z2}, {x2, y1, zb}, {x1, y1, z1}};
    for (uint32_t k = 0; k < 5; k++)
        PosaVertex(*sortida, *z_sortida, *n_sortida + k, anell[k][0], anell[k][1], anell[k][2], amb_z);
    *n_sortida += 5;
    return 0;
}

int AfegeixVertexsSDO(const double *vertexs, const double *z, uint32_t n, double **sortida, double **z_sortida,
                      uint32_t *n_sortida, uint32_t *capacitat, uint8_t amb_z)
{
    // Tested before the pointers, so an empty run may come with null arrays.
    if (n == 0) return 0;
    if (vertexs == nullptr || (amb_z && z == nullptr)) return 1;
    if (!AmpliaVertexs(sortida, z_sortida, capacitat, (uint64_t)*n_sortida + n, amb_z))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    memcpy(*sortida + 2 * (size_t)*n_sortida, vertexs, (size_t)n * 2 * sizeof(double));
    if (amb_z) memcpy(*z_sortida + *n_sortida, z, (size_t)n * sizeof(double));
    *n_sortida += n;
    return 0;
}
