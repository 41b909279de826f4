// Index: point in polygon; ring orientation and measures of vertex lists; foot of a point on a
// line; angular steps and angles; circular arcs; ellipses; offsets; rotations.
#include "vector/plane_geometry.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "general/units.h"
#include "messages/general.h"
#include "vector/geometry_support.h"
#include "vector/multilevel_envelopes.h"
#include "vector/tolerance_geometry.h"
#include "win32/global_memory.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

using kxgeo::Vertex;

// Point in polygon.

namespace
{
struct CONSULTA_PUNT
{
    const double *p;
    double t;
};

inline bool AAltura(const double *v, const CONSULTA_PUNT &c)
{
    double d = v[1] - c.p[1];
    return d >= -c.t && d <= c.t;
}

// P.x between the x of the two ends of a horizontal run, each widened by t.
inline bool DinsRun(const double *a, const double *b, const CONSULTA_PUNT &c)
{
    const double x = c.p[0], t = c.t;
    return (a[0] - t <= x && x <= b[0] + t) || (b[0] - t <= x && x <= a[0] + t);
}

// The boundary enters the run (prev -> a) and leaves it (b -> next) in the same vertical sense.
inline bool RunCreua(const double *prev, const double *a, const double *b, const double *next)
{
    return (a[1] < prev[1] && next[1] < b[1]) || (prev[1] <= a[1] && b[1] <= next[1]);
}

double Distancia2PuntSegmentEuclidiana(const double *p, const double *a, const double *b)
{
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double l2 = dx * dx + dy * dy;
    double s = l2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2 : 0;
    if (s < 0) s = 0;
    if (s > 1) s = 1;
    double ex = a[0] + s * dx - p[0], ey = a[1] + s * dy - p[1];
    return ex * ex + ey * ey;
}

// A run at the point's height answers only for the x range of its two ends; a point on a
// segment that leads into or out of the run, or on a run that turns back, lies on the boundary
// too: every segment from `primer` to `ultim` of the ring (c vertices) is measured.
bool SobreSegmentsRun(const double *q, uint32_t c, int64_t primer, int64_t ultim, const CONSULTA_PUNT &cp)
{
    if (primer < 0) primer = 0;
    if (ultim > (int64_t)c - 2) ultim = (int64_t)c - 2;
    const double t2 = cp.t * cp.t;
    for (int64_t k = primer; k <= ultim; k++)
        if (Distancia2PuntSegmentEuclidiana(cp.p, Vertex(q, k), Vertex(q, k + 1)) <= t2) return true;
    return false;
}

// A segment whose ends lie off the point's height on either side of it: 2 when P lies within
// the tolerance of it; otherwise the crossing flag is inverted when it crosses the half-line.
int TractaSegment(const double *a, const double *b, const CONSULTA_PUNT &cp, int *creuaments)
{
    const double px = cp.p[0], py = cp.p[1], t = cp.t;
    if (AAltura(a, cp) || AAltura(b, cp) || (a[1] > py) == (b[1] > py)) return 0;
    if (px < a[0] - t && px <= b[0] - t)
    {
        *creuaments ^= 1;
        return 0;
    }
    if (!(px <= a[0] + t || px < b[0] + t)) return 0;
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    double y;
    if (fabs(a[0] - b[0]) <= fmax(fabs(a[0]), fabs(b[0])) * kxgeo::EPSILON_RELATIU)
        y = (a[1] + b[1]) * 0.5;
    else
        y = a[1] + (px - a[0]) * dy / dx;
    if (fabs(dx) > fabs(dy) && fabs(y - py) <= t) return PUNT_A_LA_VORA;
    double x;
    if (fabs(a[1] - b[1]) <= fmax(fabs(a[1]), fabs(b[1])) * kxgeo::EPSILON_RELATIU)
        x = (a[0] + b[0]) * 0.5;
    else
        x = a[0] + (py - a[1]) * dx / dy;
    if (fabs(x - px) <= t) return PUNT_A_LA_VORA;
    if (px <= x) *creuaments ^= 1;
    return 0;
}

// The block of 20, 400 or 8000 segments can reach the half-line from P within the tolerance.
inline bool BlocRellevant(const ENVOLUPANT &b, const CONSULTA_PUNT &c)
{
    return b.MinY <= c.p[1] + c.t && c.p[1] - c.t <= b.MaxY && c.p[0] - c.t <= b.MaxX;
}

// One ring of c >= 1 vertices. PUNT_A_LA_VORA, or 0 with the flag updated. o1, o2, o3: the
// ring's first entry at each level of `ml` (or null).
int TractaAnell(const double *q, uint32_t c, const CONSULTA_PUNT &cp, const ENVOLUPANTS_MULTINIVELL *ml,
                uint64_t o1, uint64_t o2, uint64_t o3, int *creuaments)
{
    int64_t primer = 0, ultim = (int64_t)c - 2, marcador = 0;
    if (AAltura(Vertex(q, 0), cp))
    {
        // The horizontal run through the closing point, from q(e) to q(s).
        int64_t e = (int64_t)c - 1;
        while (e > 0 && AAltura(Vertex(q, e - 1), cp))
            e--;
        if (e == 0) return PUNT_A_LA_VORA;
        int64_t s = 0;
        while (s + 1 < (int64_t)c && AAltura(Vertex(q, s + 1), cp))
            s++;
        if (DinsRun(Vertex(q, e), Vertex(q, s), cp)) return PUNT_A_LA_VORA;
        if (SobreSegmentsRun(q, c, e - 1, (int64_t)c - 2, cp) || SobreSegmentsRun(q, c, 0, s, cp))
            return PUNT_A_LA_VORA;
        if (RunCreua(Vertex(q, e - 1), Vertex(q, e), Vertex(q, s), Vertex(q, s + 1)) && cp.p[0] <= Vertex(q, e)[0] &&
            cp.p[0] <= Vertex(q, s)[0])
            *creuaments ^= 1;
        primer = s;
        ultim = e - 1;
        marcador = s;
    }
    for (int64_t u = primer; u <= ultim; u++)
    {
        if (ml != nullptr && !BlocRellevant(ml->nivell1[o1 + u / SEGMENTS_BLOC_NIVELL1], cp))
        {
            if (!BlocRellevant(ml->nivell2[o2 + u / SEGMENTS_BLOC_NIVELL2], cp))
            {
                if (!BlocRellevant(ml->nivell3[o3 + u / SEGMENTS_BLOC_NIVELL3], cp))
                    u += SEGMENTS_BLOC_NIVELL3 - 1 - u % SEGMENTS_BLOC_NIVELL3;
                else
                    u += SEGMENTS_BLOC_NIVELL2 - 1 - u % SEGMENTS_BLOC_NIVELL2;
            }
            else
                u += SEGMENTS_BLOC_NIVELL1 - 1 - u % SEGMENTS_BLOC_NIVELL1;
            continue;
        }
        const double *qu = Vertex(q, u);
        if (!AAltura(qu, cp) || u == marcador)
        {
            if (TractaSegment(qu, Vertex(q, u + 1), cp, creuaments) == PUNT_A_LA_VORA) return PUNT_A_LA_VORA;
            continue;
        }
        // A horizontal run starts at q(u): it goes on to q(w).
        int64_t w = u;
        while (w + 1 < (int64_t)c && AAltura(Vertex(q, w + 1), cp))
            w++;
        const double *qw = Vertex(q, w);
        if (DinsRun(qu, qw, cp) || SobreSegmentsRun(q, c, u - 1, w, cp)) return PUNT_A_LA_VORA;
        if (u >= 1 && w + 1 < (int64_t)c && RunCreua(Vertex(q, u - 1), qu, qw, Vertex(q, w + 1)) &&
            cp.p[0] <= qu[0] && cp.p[0] <= qw[0])
            *creuaments ^= 1;
        u = w;
    }
    return 0;
}
} // namespace

int EsPuntDinsPoligon(const double *vertexs, const uint32_t *n_vertexs_anell, uint32_t n_anells, const double *punt,
                      const ENVOLUPANTS_MULTINIVELL *envolupants, double tolerancia)
{
    if (vertexs == nullptr || n_vertexs_anell == nullptr || punt == nullptr || n_anells == 0) return PUNT_FORA;
    const CONSULTA_PUNT cp{punt, tolerancia};
    // A record that does not hold these rings is not used.
    const ENVOLUPANTS_MULTINIVELL *ml =
        envolupants != nullptr && EnvolupantsMultinivellCobreixen(envolupants, n_vertexs_anell, n_anells) ? envolupants
                                                                                                          : nullptr;
    if (ml != nullptr)
    {
        const ENVOLUPANT &e = ml->total;
        const double t = tolerancia;
        if (!(punt[0] > e.MinX - t && punt[0] < e.MaxX + t && punt[1] > e.MinY - t && punt[1] < e.MaxY + t))
            return PUNT_FORA;
    }
    int creuaments = 0;
    uint64_t v = 0, o1 = 0, o2 = 0, o3 = 0;
    for (uint32_t r = 0; r < n_anells; r++)
    {
        const uint32_t c = n_vertexs_anell[r];
        if (c > 0 && TractaAnell(Vertex(vertexs, v), c, cp, ml, o1, o2, o3, &creuaments) == PUNT_A_LA_VORA)
            return PUNT_A_LA_VORA;
        v += c;
        o1 += EntradesNivell1(c);
        o2 += EntradesNivell2(c);
        o3 += EntradesNivell3(c);
    }
    return creuaments ? PUNT_DINS : PUNT_FORA;
}

// Ring orientation and measures.

int EsAnellAntihorari(const double *q, uint32_t n, const char *unitats)
{
    if (q == nullptr || n < 2) return 0;
    double t = unitats != nullptr && SonUnitatsLongitudEquivalents(unitats, "\xB0") ? 8.997940382504015e-11 : 1e-5;
    t = (double)(float)t;

    uint32_t alt = 0;
    for (uint32_t k = 1; k < n; k++)
    {
        const double *a = Vertex(q, alt), *v = Vertex(q, k);
        double d = a[1] - v[1];
        if (v[1] > a[1] || (d >= -t && d <= t && v[0] > a[0])) alt = k;
    }
    const double *top = Vertex(q, alt), *prev, *next;
    if (alt == 0)
    {
        next = Vertex(q, 1);
        const double *ultim = Vertex(q, n - 1);
        prev = EsDistanciaMenorTol(top[0], top[1], ultim[0], ultim[1], t) ? Vertex(q, n - 2) : ultim;
    }
    else if (alt == n - 1)
    {
        prev = Vertex(q, n - 2);
        next = Vertex(q, 0);
    }
    else
    {
        prev = Vertex(q, alt - 1);
        next = Vertex(q, alt + 1);
    }
    double z = (prev[0] - top[0]) * (next[1] - top[1]) - (prev[1] - top[1]) * (next[0] - top[0]);
    if (z >= -t && z <= t) return 0;
    return z < 0 ? 1 : 0;
}

int CalculaMitjanaVertexs(const double *q, uint32_t n, double *punt)
{
    if (punt == nullptr) return 1;
    if (q == nullptr || n == 0)
    {
        punt[0] = punt[1] = 0;
        return 1;
    }
    double sx = 0, sy = 0;
    for (uint32_t k = 0; k < n; k++)
    {
        sx += Vertex(q, k)[0];
        sy += Vertex(q, k)[1];
    }
    punt[0] = sx / n;
    punt[1] = sy / n;
    return 0;
}

int CalculaCentreEnvolupantVertexs(const double *q, uint32_t n, double *punt)
{
    if (punt == nullptr) return 1;
    if (q == nullptr || n == 0)
    {
        punt[0] = punt[1] = 0;
        return 1;
    }
    ENVOLUPANT e;
    kxgeo::EnvolupantVertexs(q, n, &e);
    punt[0] = e.MinX + (e.MaxX - e.MinX) * 0.5;
    punt[1] = e.MinY + (e.MaxY - e.MinY) * 0.5;
    return 0;
}

int ComparaDoubles(const void *a, const void *b)
{
    double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
    if (x > y) return 1;
    if (x < y) return -1;
    return 0;
}

int CalculaPuntMigLinia(const double *q, uint32_t n, double *punt)
{
    if (punt == nullptr) return 1;
    punt[0] = punt[1] = 0;
    if (q == nullptr || n == 0) return 1;
    if (n == 1)
    {
        punt[0] = q[0];
        punt[1] = q[1];
        return 0;
    }
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)n * sizeof(double));
    double *l = h ? static_cast<double *>(GlobalLock(h)) : nullptr;
    if (l == nullptr)
    {
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t k = 1; k < n; k++)
    {
        const double *a = Vertex(q, k - 1), *b = Vertex(q, k);
        l[k] = l[k - 1] + sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]));
    }
    const double h_mig = l[n - 1] * 0.5;
    size_t k = CercaBinariaDesDePista(&h_mig, l, n, sizeof(double), ComparaDoubles, n / 2);
    // A line of zero length finds its last vertex: its last segment serves as well as any.
    if (k == KX_INDEX_NO_TROBAT) k = 0;
    if (k > n - 2) k = n - 2;
    const double r = h_mig - l[k];
    AlliberaGlobal(l);

    const double *a = Vertex(q, k), *b = Vertex(q, k + 1);
    const double longitud = sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]));
    if (longitud == 0)
    {
        punt[0] = a[0];
        punt[1] = a[1] + r;
        return 0;
    }
    // The point at distance r from q(k) along the segment, taken along its direction: the root of
    // r^2 - dx^2 loses half the digits on a nearly horizontal segment (and can fall below zero).
    punt[0] = a[0] + r * (b[0] - a[0]) / longitud;
    punt[1] = a[1] + r * (b[1] - a[1]) / longitud;
    return 0;
}

int CalculaRadiIAngle(const double *a, const double *b, const double *centre, double *distancia, double *direccio,
                      double *peu)
{
    if (ComparaPuntsEpsilon(a, b))
    {
        double dx = a[0] - centre[0], dy = a[1] - centre[1];
        if (distancia != nullptr) *distancia = sqrt(dx * dx + dy * dy);
        if (direccio != nullptr) *direccio = kxgeo::EsZero(dx) ? M_PI / 2 : atan2(dy, dx);
        return 1;
    }
    const double bx = b[0] - a[0], by = b[1] - a[1];
    const double s = -((a[0] - centre[0]) * bx + (a[1] - centre[1]) * by) / (bx * bx + by * by);
    const double f[2] = {a[0] + s * bx, a[1] + s * by};
    if (peu != nullptr)
    {
        peu[0] = f[0];
        peu[1] = f[1];
    }
    const double dx = f[0] - centre[0], dy = f[1] - centre[1];
    if (direccio != nullptr) *direccio = kxgeo::EsZero(dx) ? M_PI / 2 : atan2(dy, dx);
    if (distancia != nullptr) *distancia = sqrt(dx * dx + dy * dy);
    return 0;
}

// Angular steps and angles.

double CalculaPasAngularArc(const double *tolerancia, const double *radi)
{
    if (*tolerancia < DBL_EPSILON || *radi < DBL_EPSILON) return PAS_ANGULAR_PER_DEFECTE;
    double q = *tolerancia / *radi;
    if (q + ANGLE_PETIT <= 1) return 2 * acos(1 - q);
    return VOLTA_SENCERA;
}

double CalculaFletxaArc(const double *pas, const double *radi)
{
    if (*radi < DBL_EPSILON) return *radi;
    double a = *pas < DBL_EPSILON ? PAS_ANGULAR_PER_DEFECTE : *pas;
    return (1 - cos(a / 2)) * *radi;
}

double CalculaAngleEntrePunts(const double *p, const double *centre, const double *q)
{
    double d = atan2(p[1] - centre[1], p[0] - centre[0]) - atan2(q[1] - centre[1], q[0] - centre[0]);
    if (d > VOLTA_SENCERA) d -= VOLTA_SENCERA;
    if (d < 0) d += VOLTA_SENCERA;
    return d;
}

double CalculaDiferenciaAngles(const double *p1, const double *p2, const double *centre, const double *r)
{
    return CalculaAngleEntrePunts(r, centre, p1) - CalculaAngleEntrePunts(r, centre, p2);
}

// Circular arcs and ellipses.

namespace
{
// The step advances every angle of [a0, a1] and the list it gives fits a 32-bit count; a
// tolerance far below the precision of the radius gives a step of 0, which would never end.
bool PasUtilitzable(double a0, double a1, double s)
{
    const double m = fmax(fabs(a0), fabs(a1));
    return s > 0 && m + s > m && fabs(a1 - a0) / s < (double)UINT32_MAX / 2;
}

bool EsVoltaSencera(double a0, double a1)
{
    const double d = a1 - a0;
    return d > VOLTA_SENCERA - ANGLE_PETIT && d < VOLTA_SENCERA + ANGLE_PETIT;
}

double *NovaLlista(uint32_t n)
{
    return static_cast<double *>(calloc(n, 2 * sizeof(double)));
}

inline void PuntCercle(double *v, const double *c, double r, double a)
{
    v[0] = c[0] + r * cos(a);
    v[1] = c[1] + r * sin(a);
}

// One arc with the angle growing (amunt) or shrinking from a0 to a1, vertices at a0, a0 +/- s,
// ... by repeated addition, and the last at a1 (a copy of the first for a full upward turn).
int Arc(double **sortida, uint32_t *n_sortida, const double *c, double r, double a0, double a1, double s, bool amunt)
{
    if (!PasUtilitzable(a0, a1, s)) return 1;
    uint32_t n = 0;
    double a = a0;
    if (amunt)
        for (; a <= a1 - ANGLE_PETIT; a += s)
            n++;
    else
        // Mirror of the upward rule: an angle within the small angle above a1 is a1 itself.
        for (; a >= a1 + ANGLE_PETIT; a -= s)
            n++;
    n++;
    if (n == 1) n = 2;
    double *v = NovaLlista(n);
    if (v == nullptr) return 1;
    a = a0;
    for (uint32_t k = 0; k + 1 < n; k++, a = amunt ? a + s : a - s)
        PuntCercle(v + 2 * k, c, r, a);
    if (EsVoltaSencera(a0, a1))
        memcpy(v + 2 * (n - 1), v, 2 * sizeof(double));
    else
        PuntCercle(v + 2 * (n - 1), c, r, a1);
    *sortida = v;
    *n_sortida = n;
    return 0;
}

void AnglesArc(const double *angle_inici, const double *angle_final, bool ordena, double *a0, double *a1)
{
    *a0 = angle_inici ? *angle_inici : 0;
    *a1 = angle_final ? *angle_final : VOLTA_SENCERA;
    if (ordena && *a1 < *a0) std::swap(*a0, *a1);
    if (fabs(*a1 - *a0) < ANGLE_PETIT) *a1 = *a0 + ANGLE_PETIT;
}
} // namespace

int DiscretitzaArcCircular(double **vertexs, uint32_t *n_vertexs, const double *centre, const double *radi,
                           const double *angle_inici, const double *angle_final, const double *tolerancia,
                           const double *corda_maxima)
{
    if (vertexs == nullptr || n_vertexs == nullptr) return 1;
    *vertexs = nullptr;
    *n_vertexs = 0;
    if (centre == nullptr || radi == nullptr || tolerancia == nullptr) return 1;
    double a0, a1;
    AnglesArc(angle_inici, angle_final, true, &a0, &a1);
    double s = CalculaPasAngularArc(tolerancia, radi);
    if (corda_maxima != nullptr)
        while (s > 0 && fabs(*radi) * hypot(cos(a0) - cos(a0 + s), sin(a0) - sin(a0 + s)) > *corda_maxima)
            s *= 0.5;
    return Arc(vertexs, n_vertexs, centre, *radi, a0, a1, s, true);
}

int DiscretitzaArcCircularSentit(double **vertexs, uint32_t *n_vertexs, const double *centre, const double *radi,
                                 const double *angle_inici, const double *angle_final, const double *tolerancia,
                                 int sentit)
{
    if (vertexs == nullptr || n_vertexs == nullptr) return 1;
    *vertexs = nullptr;
    *n_vertexs = 0;
    if (centre == nullptr || radi == nullptr || tolerancia == nullptr) return 1;
    double a0, a1;
    AnglesArc(angle_inici, angle_final, false, &a0, &a1);
    const double s = CalculaPasAngularArc(tolerancia, radi), r = *radi;
    if ((sentit == 1 && a0 > a1) || (sentit == -1 && a0 < a1))
    {
        // Through angle 0: two arcs of the same sense, the point at angle 0 ending the first and
        // starting the second.
        double *v1 = nullptr, *v2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        const bool amunt = sentit == 1;
        int err = Arc(&v1, &n1, centre, r, a0, amunt ? VOLTA_SENCERA : 0, s, amunt);
        if (!err) err = Arc(&v2, &n2, centre, r, amunt ? 0 : VOLTA_SENCERA, a1, s, amunt);
        double *v = err || (uint64_t)n1 + n2 > UINT32_MAX ? nullptr : NovaLlista(n1 + n2);
        if (v != nullptr)
        {
            memcpy(v, v1, (size_t)n1 * 2 * sizeof(double));
            memcpy(v + 2 * (size_t)n1, v2, (size_t)n2 * 2 * sizeof(double));
            *vertexs = v;
            *n_vertexs = n1 + n2;
        }
        free(v1);
        free(v2);
        return v != nullptr ? 0 : 1;
    }
    return Arc(vertexs, n_vertexs, centre, r, a0, a1, s, sentit == 1);
}

namespace
{
struct ELLIPSE
{
    double a, b, f;
    bool rotada;
};

// The major semi-axis first (the rotation turns a quarter when they are exchanged). A rotation
// turns the figure when its size, whatever its sign, reaches the small angle.
ELLIPSE PreparaEllipse(const double *semieix1, const double *semieix2, const double *rotacio)
{
    ELLIPSE e{*semieix1, *semieix2, rotacio ? *rotacio : 0, false};
    if (e.a < e.b)
    {
        std::swap(e.a, e.b);
        e.f += M_PI / 2;
    }
    e.rotada = fabs(e.f) >= ANGLE_PETIT;
    return e;
}

// c + (x, y) turned by the ellipse's rotation.
inline void PuntEllipse(double *v, const double *c, const ELLIPSE &e, double x, double y)
{
    if (e.rotada)
    {
        const double cf = cos(e.f), sf = sin(e.f);
        v[0] = c[0] + x * cf - y * sf;
        v[1] = c[1] + x * sf + y * cf;
    }
    else
    {
        v[0] = c[0] + x;
        v[1] = c[1] + y;
    }
}

// The point of the ellipse at the polar angle t.
inline void PuntPolarEllipse(double *v, const double *c, const ELLIPSE &e, double e2, double t)
{
    const double ct = cos(t), r = e.a * sqrt((1 - e2) / (1 - e2 * ct * ct));
    PuntEllipse(v, c, e, r * ct, r * sin(t));
}
} // namespace

int DiscretitzaArcEllipse(double **vertexs, uint32_t *n_vertexs, const double *centre, const double *semieix1,
                          const double *semieix2, const double *rotacio, const double *angle_inici,
                          const double *angle_final, const double *tolerancia)
{
    if (vertexs == nullptr || n_vertexs == nullptr) return 1;
    *vertexs = nullptr;
    *n_vertexs = 0;
    if (centre == nullptr || semieix1 == nullptr || semieix2 == nullptr || tolerancia == nullptr) return 1;
    double a0, a1;
    AnglesArc(angle_inici, angle_final, true, &a0, &a1);
    const ELLIPSE e = PreparaEllipse(semieix1, semieix2, rotacio);

    double *v;
    uint32_t n;
    if (e.a == 0)
    {
        if ((v = NovaLlista(n = 1)) == nullptr) return 1;
        v[0] = centre[0];
        v[1] = centre[1];
    }
    else if (e.b == 0)
    {
        if ((v = NovaLlista(n = 2)) == nullptr) return 1;
        PuntEllipse(v, centre, e, e.a, 0);
        PuntEllipse(v + 2, centre, e, -e.a, 0);
    }
    else
    {
        const double s = CalculaPasAngularArc(tolerancia, &e.a);
        if (!PasUtilitzable(a0, a1, s)) return 1;
        n = 0;
        for (double a = a0; a < a1 - ANGLE_PETIT; a += s)
            n++;
        n++;
        if ((v = NovaLlista(n)) == nullptr) return 1;
        const double e2 = 1 - (e.b * e.b) / (e.a * e.a);
        double a = a0;
        for (uint32_t k = 0; k + 1 < n; k++, a += s)
            PuntPolarEllipse(v + 2 * k, centre, e, e2, a);
        if (n > 1 && EsVoltaSencera(a0, a1))
            memcpy(v + 2 * (n - 1), v, 2 * sizeof(double));
        else
            PuntPolarEllipse(v + 2 * (n - 1), centre, e, e2, a1);
    }
    *vertexs = v;
    *n_vertexs = n;
    return 0;
}

int ClassificaPuntEllipse(const double *punt, const double *centre, const double *semieix1, const double *semieix2,
                          const double *rotacio, const double *tolerancia)
{
    if (punt == nullptr || centre == nullptr || semieix1 == nullptr || semieix2 == nullptr || tolerancia == nullptr)
        return PUNT_FORA;
    const ELLIPSE e = PreparaEllipse(semieix1, semieix2, rotacio);
    const double t = *tolerancia;
    if (e.a == 0) return EsDistanciaMenorTolPunts(punt, centre, tolerancia) ? PUNT_A_LA_VORA : PUNT_FORA;
    if (e.b == 0)
    {
        double e1[2], e2[2];
        PuntEllipse(e1, centre, e, e.a, 0);
        PuntEllipse(e2, centre, e, -e.a, 0);
        if (EsDistanciaMenorTolPunts(punt, e1, tolerancia) || EsDistanciaMenorTolPunts(punt, e2, tolerancia))
            return PUNT_A_LA_VORA;
        FixaTolerancies(t, t);
        return EsPuntSobreSegment(punt, e1, e2, nullptr) ? PUNT_A_LA_VORA : PUNT_FORA;
    }
    const double mig_x = e.a, mig_y = e.rotada ? e.a : e.b;
    if (punt[0] < centre[0] - mig_x - t || punt[0] > centre[0] + mig_x + t || punt[1] < centre[1] - mig_y - t ||
        punt[1] > centre[1] + mig_y + t)
        return PUNT_FORA;
    const double g = sqrt(e.a * e.a - e.b * e.b);
    double f1[2], f2[2];
    PuntEllipse(f1, centre, e, g, 0);
    PuntEllipse(f2, centre, e, -g, 0);
    const double d = hypot(punt[0] - f1[0], punt[1] - f1[1]) + hypot(punt[0] - f2[0], punt[1] - f2[1]) - 2 * e.a;
    if (d > t) return PUNT_FORA;
    if (d < -t) return PUNT_DINS;
    return PUNT_A_LA_VORA;
}

// Offsets and rotations.

int DesplacaSegmentParallel(double *desti, const double *segment, double distancia, int costat)
{
    const double x1 = segment[0], y1 = segment[1], dx = segment[2] - x1, dy = segment[3] - y1;
    const double l = sqrt(dx * dx + dy * dy);
    // A segment of no length has no sides: it stays where it is.
    const double ox = l > 0 ? distancia * dy / l : 0, oy = l > 0 ? distancia * dx / l : 0;
    if (costat != 0)
    {
        desti[0] = x1 - ox;
        desti[1] = y1 + oy;
    }
    else
    {
        desti[0] = x1 + ox;
        desti[1] = y1 - oy;
    }
    desti[2] = desti[0] + dx;
    desti[3] = desti[1] + dy;
    return 0;
}

int DesplacaSegmentParallelAngles(double *desti, const double *segment, double distancia, double angle_inici,
                                  double angle_final, int costat)
{
    const double dx = segment[2] - segment[0], dy = segment[3] - segment[1];
    const double l = sqrt(dx * dx + dy * dy);
    DesplacaSegmentParallel(desti, segment, distancia, costat);
    const double ci = angle_inici != 0 ? distancia * tan(angle_inici) : 0;
    const double cf = angle_final != 0 ? distancia * tan(angle_final) : 0;
    if (l > 0)
    {
        const double ux = dx / l, uy = dy / l;
        desti[0] += ux * ci;
        desti[1] += uy * ci;
        desti[2] -= ux * cf;
        desti[3] -= uy * cf;
    }
    return ci + cf > l ? 1 : 0;
}

void CalculaMatriuRotacio(double *m, double angle)
{
    m[0] = cos(angle);
    m[1] = -sin(angle);
    m[2] = sin(angle);
    m[3] = cos(angle);
}

void AplicaMatriu2x2Punt(double *p, const double *m)
{
    const double x = p[0], y = p[1];
    p[0] = m[0] * x + m[1] * y;
    p[1] = m[2] * x + m[3] * y;
}

int AplicaMatriu2x2Envolupant(ENVOLUPANT *env, const double *m)
{
    double cantons[8] = {env->MinX, env->MinY, env->MinX, env->MaxY, env->MaxX, env->MinY, env->MaxX, env->MaxY};
    for (int k = 0; k < 4; k++)
        AplicaMatriu2x2Punt(cantons + 2 * k, m);
    kxgeo::EnvolupantVertexs(cantons, 4, env);
    return 0;
}

double CalculaSemialcadaRotada(double k, const double *m)
{
    return (fabs(m[2]) + fabs(m[3])) * k;
}
