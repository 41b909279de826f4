/*
 * Measures lengths, perimeters, areas and geodesics on an ellipsoid from vertices in radians. The
 * measures depend on one shared ellipsoid, g_el, so it must be set before measuring, and setting
 * it again affects every later call. Lengths use the axis and eccentricity fields, while areas use
 * a separate authalic group; FixaEllipsoideMesures fills both from the same system. Areas come
 * from projecting the vertices to an equal-area plane and summing edge terms there.
 */
#include "refsys/ellipsoidal_measures.h"

#include "general/message_boxes.h"
#include "general/strings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
const double PI = 3.14159265358979323846;
const double MIG_PI = PI / 2.0;
const char A_DEFECTE[] = "6378388.0";
const char INV_F_DEFECTE[] = "297";

// The initializer goes by position, and the sentinel must fall on fi_arc_cache. Measuring also
// writes here, through the cached arc.
ELLIPSOIDE_MESURES g_el = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, FI_ARC_CACHE_BUIDA, 0};

// The default ellipsoid that stands for a sphere or an ellipsoid not given.
void EllipsoideDefecte(double *a, double *inv_f)
{
    *a = strtod(A_DEFECTE, nullptr);
    *inv_f = strtod(INV_F_DEFECTE, nullptr);
}

bool EsPol(double fi)
{
    // The tolerance is relative, about 8.7e-15 radians around either pole, so a latitude converted
    // from 90 degrees still counts.
    return std::fabs(std::fabs(fi) - MIG_PI) <= 25.0 * 2.220446e-16 * std::fmax(std::fabs(fi), MIG_PI);
}
} // namespace

void ReiniciaEllipsoideMesures()
{
    memset(&g_el, 0, sizeof g_el);
    // The cleared 0 would otherwise pass for a cached equator.
    g_el.fi_arc_cache = FI_ARC_CACHE_BUIDA;
}

const ELLIPSOIDE_MESURES *DonaEllipsoideMesures()
{
    return &g_el;
}

int FixaEllipsoideMesures(const SISTEMA_REFERENCIA *sr)
{
    double inv_f = sr->ellipsoide.InvF;
    // Only a and InvF are passed on, never b. For a sphere both calls replace the radius as well
    // as the flattening by the default ellipsoid.
    DefineixEllipsoideMesures(sr->ellipsoide.a, nullptr, &inv_f);
    FixaAutalicaMesures(sr->ellipsoide.a, sr->ellipsoide.InvF);
    return 0;
}

void CalculaExcentricitats(double inv_f)
{
    // Needs a nonzero inv_f; DefineixEllipsoideMesures has put the default in place of 0 before
    // calling. For 297, e2 = 0.00673401 - 0.00001134 = 0.00672267.
    g_el.e2 = 2.0 / inv_f - 1.0 / (inv_f * inv_f);
    g_el.e4 = g_el.e2 * g_el.e2;
    g_el.e6 = g_el.e4 * g_el.e2;
    g_el.ep = g_el.e2 >= 0.9999999999999998 ? 0.0 : std::sqrt(g_el.e2 / (1.0 - g_el.e2));
}

void DefineixEllipsoideMesures(double a, const double *b, const double *inv_f)
{
    double bb = a, f_inv = 0.0;
    // inv_f wins when both are given. With neither, or with b equal to a, the flattening is 0 and
    // the default is used. For a = 6378388 and 297, b is 6356911.946.
    if (inv_f)
    {
        f_inv = *inv_f;
        bb = f_inv == 0.0 ? a : a - a / f_inv;
    }
    else if (b)
    {
        bb = *b;
        double f = (a - bb) / a;
        f_inv = f == 0.0 ? 0.0 : 1.0 / f;
    }
    if (f_inv == 0.0)
    {
        EllipsoideDefecte(&a, &f_inv);
        bb = a - a / f_inv;
    }
    // The cached arc belongs to the ellipsoid that computed it.
    if (a != g_el.a || f_inv != g_el.InvF) g_el.fi_arc_cache = FI_ARC_CACHE_BUIDA;
    g_el.a = a;
    g_el.b = bb;
    g_el.InvF = f_inv;
    g_el.dos_a = 2.0 * a;
    g_el.b2 = bb * bb;
    g_el.a2_b2 = a * a - bb * bb;
    CalculaExcentricitats(f_inv);
}

void FixaAutalicaMesures(double a, double inv_f)
{
    // Repeats the default substitution so that areas and lengths stay on the same ellipsoid when
    // both are given the same values.
    if (inv_f == 0.0) EllipsoideDefecte(&a, &inv_f);
    double f = 1.0 / inv_f;
    double e2 = 2.0 * f - f * f;
    g_el.u_e2_autalica = 1.0 - e2;
    g_el.e_autalica = std::sqrt(e2);
    g_el.inv_2e_autalica = g_el.e_autalica == 0.0 ? 0.0 : 1.0 / (2.0 * g_el.e_autalica);
    g_el.a_autalica = a;
    g_el.mig_a_autalica = a / 2.0;
}

double DonaArcMeridiaMesures(double fi)
{
    // Remembers just the last latitude and matches it exactly; this helps when consecutive calls
    // repeat a vertex.
    if (fi == g_el.fi_arc_cache) return g_el.arc_cache;
    const double e2 = g_el.e2, e4 = g_el.e4, e6 = g_el.e6;
    // Series in the eccentricity up to e6: 0 on the equator, negative in the south.
    double m = g_el.a * ((1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0) * fi -
                         (3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0) * std::sin(2.0 * fi) +
                         (15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0) * std::sin(4.0 * fi) -
                         (35.0 * e6 / 3072.0) * std::sin(6.0 * fi));
    g_el.fi_arc_cache = fi;
    g_el.arc_cache = m;
    return m;
}

void CoordenadesAutaliques(double *x, double *y, double lambda, double fi)
{
    // Longitude and latitude come by value, so x and y may point to the very fields they were read
    // from.
    double s = std::sin(fi), es = g_el.e_autalica * s;
    *x = g_el.a_autalica * lambda;
    *y = g_el.mig_a_autalica * g_el.u_e2_autalica *
         (s / (1.0 - es * es) - g_el.inv_2e_autalica * std::log((1.0 - es) / (1.0 + es)));
}

double CalculaAreaPla(const PUNT_GEO_MESURES *v, const uint32_t *n_vertexs, uint32_t n_parts)
{
    double suma = 0.0;
    // The step of v uses the count of the part just done, so it must come before p++. Each ring
    // has to repeat its first vertex, as no closing edge is added. Clockwise rings count positive:
    // the unit square gives 2 / 2 = 1, and a hole drawn the other way subtracts.
    for (uint32_t p = 0; p < n_parts; v += n_vertexs[p], p++)
        for (uint32_t i = 0; i + 1 < n_vertexs[p]; i++)
            suma += v[i + 1].lambda * v[i].fi - v[i].lambda * v[i + 1].fi;
    return suma / 2.0;
}

double CalculaLongitudEllipsoidal(const PUNT_GEO_MESURES *v, uint32_t n)
{
    if (n < 2) return 0.0;
    double suma = 0.0;
    const PUNT_GEO_MESURES *anterior = &v[0];
    double m_anterior = DonaArcMeridiaMesures(anterior->fi);
    bool pas_curt_anterior = true; // the arc of the previous vertex is known
    for (uint32_t i = 1; i < n; i++)
    {
        const PUNT_GEO_MESURES *p = &v[i];
        if (p->lambda == anterior->lambda && p->fi == anterior->fi) continue;
        double dl = p->lambda - anterior->lambda;
        // Long steps in longitude go to the geodesic. So does a crossing of the antimeridian: from
        // 179.9 to -179.9 degrees the difference is -359.8, which CalculaGeodesica reduces to 0.2.
        if (std::fabs(dl) >= 0.11)
        {
            double d = 0.0;
            CalculaGeodesica(anterior, p, &d, nullptr, ITERACIONS_GEODESICA_LONGITUD);
            suma += d;
            pas_curt_anterior = false;
        }
        else
        {
            double s = std::sin(p->fi);
            double w = std::sqrt(1.0 - g_el.e2 * s * s);
            // After a geodesic step m_anterior still belongs to an older vertex and must be
            // computed again.
            if (!pas_curt_anterior) m_anterior = DonaArcMeridiaMesures(anterior->fi);
            double m_p = DonaArcMeridiaMesures(p->fi);
            double dx = dl * g_el.a * std::cos(p->fi) / w;
            // The added term corrects for the parallel curving away from a straight line. It is
            // dropped at a pole, where the tangent explodes. Along a meridian dx is 0 and the step
            // is the exact difference of arcs.
            double dy = EsPol(p->fi) ? m_p - m_anterior
                                     : (m_p - m_anterior) + dx * dx * std::tan(p->fi) * w / (2.0 * g_el.a);
            suma += std::sqrt(dx * dx + dy * dy);
            m_anterior = m_p;
            pas_curt_anterior = true;
        }
        anterior = p;
    }
    return suma;
}

double CalculaPerimetreEllipsoidal(const PUNT_GEO_MESURES *v, const uint32_t *n_vertexs, uint32_t n_parts)
{
    double suma = 0.0;
    // Parts are measured apart, so no distance is counted between the end of one and the start of
    // the next.
    for (uint32_t p = 0; p < n_parts; v += n_vertexs[p], p++)
        suma += CalculaLongitudEllipsoidal(v, n_vertexs[p]);
    return suma;
}

double CalculaAreaEllipsoidal(PUNT_GEO_MESURES *v, const uint32_t *n_vertexs, uint32_t n_parts)
{
    // Overwrites the vertices with plane coordinates: a second call on the same array would
    // project them again. Callers that need their vertices use the copying version.
    PUNT_GEO_MESURES *q = v;
    for (uint32_t p = 0; p < n_parts; p++)
        for (uint32_t i = 0; i < n_vertexs[p]; i++, q++)
            CoordenadesAutaliques(&q->lambda, &q->fi, q->lambda, q->fi);
    return CalculaAreaPla(v, n_vertexs, n_parts);
}

double CalculaAreaEllipsoidalCopia(const PUNT_GEO_MESURES *v, const uint32_t *n_vertexs, uint32_t n_parts)
{
    size_t n = 0;
    for (uint32_t p = 0; p < n_parts; p++)
        n += n_vertexs[p];
    // Returns before malloc, which may give null for zero bytes and would then raise the memory
    // message.
    if (n == 0) return 0.0;
    PUNT_GEO_MESURES *copia = static_cast<PUNT_GEO_MESURES *>(malloc(n * sizeof(PUNT_GEO_MESURES)));
    if (!copia)
    {
        MostraSenseMemoria();
        return 0.0;
    }
    memcpy(copia, v, n * sizeof(PUNT_GEO_MESURES));
    double area = CalculaAreaEllipsoidal(copia, n_vertexs, n_parts);
    free(copia);
    return area;
}

double CalculaTermeAreaEllipsoidal(const PUNT_GEO_MESURES *v1, const PUNT_GEO_MESURES *v2)
{
    double x1, y1, x2, y2;
    CoordenadesAutaliques(&x1, &y1, v1->lambda, v1->fi);
    CoordenadesAutaliques(&x2, &y2, v2->lambda, v2->fi);
    // The term of one edge, with the sign of CalculaAreaPla but not halved; the sum over a ring
    // must still be divided by 2.
    return x2 * y1 - x1 * y2;
}

int CalculaGeodesica(const PUNT_GEO_MESURES *v1, const PUNT_GEO_MESURES *v2, double *distancia, double *azimut,
                     uint32_t max_iteracions)
{
    const double a = g_el.a, b = g_el.b, e2 = g_el.e2, e4 = g_el.e4;
    // Reduced latitudes carry the problem to an auxiliary sphere; the loop then adjusts the
    // longitude difference there until it settles.
    double beta1 = std::atan2(b * std::tan(v1->fi), a), beta2 = std::atan2(b * std::tan(v2->fi), a);
    // A step across the antimeridian: the correction below takes its sign from L, so L must be
    // the short way round.
    double l = std::remainder(v2->lambda - v1->lambda, 2.0 * PI);
    double s = (beta1 + beta2) / 2.0, d = (beta1 - beta2) / 2.0;
    double lambda = l;
    double alfa1 = 0, sigma1 = 0, sigma = 0, dos_sigma_m = 0, c2 = 0;
    for (uint32_t it = 0;; it++)
    {
        double t = std::tan(lambda / 2.0);
        // atan2 copes with t = 0 on a shared meridian: heading north the terms are pi/2 and -pi/2,
        // azimuth 0; heading south they add to pi.
        alfa1 = std::atan2(std::cos(d), std::sin(s) * t) + std::atan2(std::sin(d), std::cos(s) * t);
        sigma1 = std::atan2(std::tan(beta1), std::cos(alfa1));
        double s_alfa;
        if (std::fabs(std::sin(sigma1)) <= 5.551115e-15)
        {
            // On the equator the ratio below is 0/0: Clairaut's relation gives the azimuth at the
            // equator from the one at the vertex.
            s_alfa = std::cos(beta1) * std::sin(alfa1);
            c2 = 1.0 - s_alfa * s_alfa;
        }
        else
        {
            double r = std::sin(beta1) / std::sin(sigma1);
            // Rounding can push the ratio past 1, where acos has no value; the cosine of sigma is
            // limited the same way.
            double alfa0 = r < -1.0 ? PI : r > 1.0 ? 0.0 : std::acos(r);
            double c = std::cos(alfa0);
            c2 = c * c;
            s_alfa = std::sin(alfa0);
        }
        double cos_sigma =
            std::sin(beta1) * std::sin(beta2) + std::cos(beta1) * std::cos(beta2) * std::cos(lambda);
        sigma = cos_sigma < -1.0 ? PI : cos_sigma > 1.0 ? 0.0 : std::acos(cos_sigma);
        dos_sigma_m = 2.0 * sigma1 + sigma;
        double t1 = e2 * s_alfa * sigma * (0.5 + e2 / 8.0 - e2 * c2 / 16.0);
        double t2 = e4 * s_alfa * c2 * std::sin(sigma) * std::cos(dos_sigma_m) / 16.0;
        double nou = l > 0.0 ? l + t1 + t2 : l - t1 - t2;
        double canvi = std::fabs(nou - lambda);
        lambda = nou;
        // The test comes after the work, so one pass is made even with a limit of 0. Reaching the
        // limit is not reported: the last estimate is used and the return is still 0.
        if (it + 1 >= max_iteracions || canvi <= 1.5e-9) break;
    }
    // azimut may be null when just the length is wanted; distancia is always written.
    if (azimut) *azimut = alfa1 < 0.0 ? alfa1 + 2.0 * PI : alfa1;
    double u2 = g_el.ep * g_el.ep * c2, u4 = u2 * u2;
    double ca = 1.0 + u2 / 4.0 - 3.0 * u4 / 64.0, cb = u2 / 4.0 - u4 / 16.0, cc = u4 / 128.0;
    *distancia = b * (ca * sigma - cb * std::sin(sigma) * std::cos(dos_sigma_m) -
                      cc * std::sin(2.0 * sigma) * std::cos(4.0 * sigma1 + 2.0 * sigma));
    return 0;
}

double DonaRadiEllipseMesures(double u)
{
    double c = std::cos(u);
    // Distance from the centre to the ellipse point (a cos u, b sin u): u = 0 gives a, and pi/2
    // gives b.
    return std::sqrt(g_el.b2 + g_el.a2_b2 * c * c);
}

double DonaAngleCentral(double lambda1, double fi1, double lambda2, double fi2)
{
    // Angle on a sphere, independent of g_el. The limits below absorb rounding beyond 1 or -1, so
    // equal points give 0 instead of an undefined arccosine.
    double c = std::sin(fi1) * std::sin(fi2) + std::cos(fi1) * std::cos(fi2) * std::cos(lambda2 - lambda1);
    if (c >= 1.0) return 0.0;
    return std::acos(std::fmax(-1.0, c));
}
