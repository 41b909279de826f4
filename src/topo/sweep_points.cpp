/*
 * Decides whether two sweep points are one point and, if not, which comes first, while a shared
 * abscissa remembers the first backward snap until it is reset.
 */
#include "topo/sweep_points.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double EPSILON_RELATIU = 25.0 * 2.220446049250313e-16;
constexpr double SENSE_VALOR = 2.9e+301;

double g_abscissa_ajust_enrere = SENSE_VALOR;

bool IgualsRelatiu(double a, double b)
{
    return fabs(a - b) <= EPSILON_RELATIU * std::max(fabs(a), fabs(b));
}

// The snap-back abscissa holds a real value: finite and not the no-value number either way.
bool TeValor(double x)
{
    return std::isfinite(x) && !IgualsRelatiu(x, SENSE_VALOR) && !IgualsRelatiu(x, -SENSE_VALOR);
}
} // namespace

int ComparaPuntsEscombrat(PUNT_2D *a, const PUNT_2D *b, bool ajusta, double tol)
{
    double dx = a->x - b->x, dy = a->y - b->y;
    if (-tol <= dx && dx <= tol && -tol <= dy && dy <= tol) return 0;
    if (!(-tol <= dx && dx <= tol))
    {
        // Far from the origin the tolerance can be finer than rounding: near 1e6 this relative
        // limit is about 5.6e-9.
        if (IgualsRelatiu(a->x, b->x)) return 0;
        return a->x > b->x ? 1 : -1;
    }
    if (ajusta && !IgualsRelatiu(a->x, b->x))
    {
        if (b->x < a->x && !TeValor(g_abscissa_ajust_enrere)) g_abscissa_ajust_enrere = b->x;
        // With both x equal, repeating the search with this key cannot snap on the same point
        // again.
        a->x = b->x;
        return PUNT_ESCOMBRAT_AJUSTAT;
    }
    if (IgualsRelatiu(a->y, b->y)) return 0;
    return a->y >= b->y ? -1 : 1;
}

double DonaAbscissaAjustEnrere()
{
    return g_abscissa_ajust_enrere;
}

void ReiniciaAbscissaAjustEnrere()
{
    g_abscissa_ajust_enrere = SENSE_VALOR;
}
