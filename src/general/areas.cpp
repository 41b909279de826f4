#include "general/areas.h"

#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
const double NO_VALOR = 2.9e301;

// A missing height compares equal to the marker; NaN counts as missing too.
bool SenseAltura(double z)
{
    return !(z != ALTURA_ABSENT);
}

bool FaltaAlgunaAltura(const double *t)
{
    return SenseAltura(t[2]) || SenseAltura(t[5]) || SenseAltura(t[8]);
}

double Distancia3D(const double *a, const double *b)
{
    double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

void AcumulaAreaAnell(double *total, const double *anell, uint32_t n)
{
    // Working from the ring's own minimum keeps the products small far from the origin.
    double x0 = anell[0], y0 = anell[1];
    for (uint32_t i = 1; i < n; i++)
    {
        if (anell[2 * i] < x0) x0 = anell[2 * i];
        if (anell[2 * i + 1] < y0) y0 = anell[2 * i + 1];
    }
    for (uint32_t i = 0; i + 1 < n; i++)
    {
        double xi = anell[2 * i] - x0, yi = anell[2 * i + 1] - y0;
        double xj = anell[2 * i + 2] - x0, yj = anell[2 * i + 3] - y0;
        *total += xj * yi - xi * yj;
    }
}

double CalculaAreaAnells(const double *punts, const uint32_t *n_vertexs, uint32_t n_anells)
{
    double total = 0.0;
    const double *anell = punts;
    for (uint32_t a = 0; a < n_anells; a++)
    {
        AcumulaAreaAnell(&total, anell, n_vertexs[a]);
        anell += 2 * (size_t)n_vertexs[a];
    }
    return total / 2.0;
}

double CalculaAreaAnellsEnters(const POLIGON_ENTERS *poligon)
{
    if (poligon == nullptr || poligon->punts == nullptr || poligon->n_vertexs == nullptr) return 0.0;
    double total = 0.0;
    const int32_t *anell = poligon->punts;
    for (uint32_t a = 0; a < poligon->n_anells; a++)
    {
        int32_t n = poligon->n_vertexs[a];
        for (int32_t i = 0; i + 1 < n; i++)
        {
            // Each term in 32-bit arithmetic, as the callers size their coordinates for it;
            // computed unsigned so that a caller's overflow wraps instead of being undefined.
            uint32_t t = (uint32_t)anell[2 * i + 2] * (uint32_t)anell[2 * i + 1] -
                         (uint32_t)anell[2 * i] * (uint32_t)anell[2 * i + 3];
            total += (double)(int32_t)t;
        }
        if (n > 0) anell += 2 * (size_t)n;
    }
    return total / 2.0;
}

namespace
{
// Square roots of a block of non-negative values, two at a time where the processor has them
// (each root correctly rounded, the same as one at a time).
void ArrelsBloc(double *v, uint32_t n)
{
    uint32_t j = 0;
#ifdef __SSE2__
    for (; j + 2 <= n; j += 2)
        _mm_storeu_pd(v + j, _mm_sqrt_pd(_mm_loadu_pd(v + j)));
#endif
    for (; j < n; j++)
        v[j] = sqrt(v[j]);
}
} // namespace

int CalculaLongitudPolilinia(const double *punts, uint32_t n_punts, double *longitud)
{
    if (n_punts == 0) return 1;
    // Segment lengths a block at a time, added in order.
    constexpr uint32_t BLOC = 256;
    double d[BLOC];
    double total = 0.0;
    for (uint32_t i = 0; i + 1 < n_punts; i += BLOC)
    {
        const uint32_t m = n_punts - 1 - i < BLOC ? n_punts - 1 - i : BLOC;
        const double *p = punts + 2 * static_cast<size_t>(i);
        for (uint32_t j = 0; j < m; j++)
        {
            double dx = p[2 * j + 2] - p[2 * j];
            double dy = p[2 * j + 3] - p[2 * j + 1];
            d[j] = dx * dx + dy * dy;
        }
        ArrelsBloc(d, m);
        for (uint32_t j = 0; j < m; j++)
            total += d[j];
    }
    *longitud = total;
    return 0;
}

double CalculaPerimetreTriangle3D(const double *t)
{
    if (FaltaAlgunaAltura(t)) return NO_VALOR;
    return Distancia3D(t, t + 3) + Distancia3D(t + 3, t + 6) + Distancia3D(t + 6, t);
}

double CalculaAreaTriangle3D(const double *t)
{
    if (FaltaAlgunaAltura(t)) return NO_VALOR;
    double ux = t[3] - t[0], uy = t[4] - t[1], uz = t[5] - t[2];
    double vx = t[6] - t[0], vy = t[7] - t[1], vz = t[8] - t[2];
    double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return sqrt(cx * cx + cy * cy + cz * cz) / 2.0;
}
