/*
 * Each pair of members is first sorted into absent or present, only two present values are
 * subtracted, and the first pair that differs settles the result.
 */
#include "rel/envelope_compare.h"

#include "general/numeric_limits.h"

#include <cfloat>
#include <cmath>

namespace
{
const double TOLERANCIA = 25.0 * DBL_EPSILON;

bool Absent(double v)
{
    if (!std::isfinite(v)) return true;
    double escala = std::fmax(std::fabs(v), VALOR_ENVOLUPANT_BUIT);
    return std::fabs(v - VALOR_ENVOLUPANT_BUIT) <= TOLERANCIA * escala ||
           std::fabs(v + VALOR_ENVOLUPANT_BUIT) <= TOLERANCIA * escala;
}

// 0 when the two members agree.
int ComparaMembre(double a, double b)
{
    bool absent_a = Absent(a), absent_b = Absent(b);
    // Must come before the subtraction: two equal infinities would give NaN, which fails the test
    // below and would count as a difference.
    if (absent_a || absent_b) return absent_a == absent_b ? 0 : 1;
    // The margin shrinks with the values: near 1000000 it is about 5.6e-9, while 0 agrees only
    // with 0, through the <=.
    return std::fabs(a - b) <= TOLERANCIA * MaximDouble(std::fabs(a), std::fabs(b)) ? 0 : 1;
}
} // namespace

int ComparaEnvolupantsMD(const ENVOLUPANT *a, const ENVOLUPANT *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    return ComparaMembre(a->MinX, b->MinX) || ComparaMembre(a->MaxX, b->MaxX) ||
                   ComparaMembre(a->MinY, b->MinY) || ComparaMembre(a->MaxY, b->MaxY)
               ? 1
               : 0;
}

int ComparaMinMaxMD(const double *a, const double *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    return ComparaMembre(a[0], b[0]) || ComparaMembre(a[1], b[1]) ? 1 : 0;
}
