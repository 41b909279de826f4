/*
 * Fills summary records (counts, sums, sums of squares, extremes) from numeric series and derives
 * correlation, regression lines, covariances and fit errors from them. A caller sets n_valors, has
 * the record filled from the series, then passes record and series together to the pair functions,
 * which take the sums from the record and read the arrays only for cross products. The no-data
 * variants first blank each gap in both series and recompute the sums, so they alter the caller's
 * arrays and records. R squared and RMS work directly on arrays and fall back to an unweighted
 * result when the weights are unfit.
 */
#include "general/statistics.h"

#include "general/matrix.h"
#include "general/message_boxes.h"
#include "general/numeric_limits.h"

#include <cmath>
#include <string>

namespace
{
// Marks a result that could not be computed. The sign matters to callers: CalculaCorrelacio gives
// it positive, while the regressions and the no-data correlation give it negated.
const double NO_VALOR = 2.9e+301;
const double EPSILON_DOUBLE = 2.220446e-16;
const double EPSILON_FLOAT = 1.1920929e-7;
// Absolute floor for a denominator, so a series that barely varies is refused instead of giving a
// huge quotient.
const double LLINDAR_VARIANCIA = 1.1920929e-7;

// Equal within 25 epsilons of the larger magnitude; an unordered pair (a NaN) counts as equal,
// as comparisons against a constant do.
bool IgualTolerant(double a, double b, double epsilon)
{
    // Negating the "greater than" test is what makes a NaN count as equal; writing it as "<="
    // would reverse that case.
    return !(fabs(a - b) > 25.0 * epsilon * MaximDouble(fabs(a), fabs(b)));
}

// Equal within tolerance; here a NaN makes the values different.
bool IgualEstricte(double a, double b)
{
    return fabs(a - b) <= 25.0 * EPSILON_DOUBLE * MaximDouble(fabs(a), fabs(b));
}

// Expects n_valors to be set already. A null no_dada means every value counts; otherwise matching
// values, and NaNs with them, are skipped.
void Omple(ESTADISTIQUES_BASIQUES *e, const double *valors, const double *no_dada)
{
    // An empty series gets the marker in its sums, whereas a series made only of no-data ends with
    // sums of 0 and n_valors_usats 0.
    if (e->n_valors == 0)
    {
        InicialitzaEstadistiquesBasiques(e);
        return;
    }
    // Starting the extremes at opposite ends lets the first ordinary value replace both.
    e->minim = NO_VALOR;
    e->maxim = -NO_VALOR;
    e->suma = 0.0;
    e->suma_quadrats = 0.0;
    e->n_valors_usats = 0;
    for (uint32_t i = 0; i < e->n_valors; i++)
    {
        double v = valors[i];
        if (no_dada != nullptr && IgualTolerant(v, *no_dada, EPSILON_DOUBLE)) continue;
        if (v < e->minim) e->minim = v;
        if (v > e->maxim) e->maxim = v;
        e->suma += v;
        e->suma_quadrats += v * v;
        e->n_valors_usats++;
    }
}

// Looser than the test in Omple: 25 float epsilons are about 3e-6 of the magnitude, so with a
// no-data value of -9999 anything within about 0.03 of it is invalid. A NaN is invalid too.
bool EsValid(double v, double no_dada)
{
    return !IgualTolerant(v, no_dada, EPSILON_FLOAT);
}

// Sums of the valid values, minimum and maximum left as they were.
void RecalculaSumes(ESTADISTIQUES_BASIQUES *e, const double *valors, double no_dada)
{
    e->n_valors_usats = 0;
    e->suma = 0.0;
    e->suma_quadrats = 0.0;
    for (uint32_t i = 0; i < e->n_valors; i++)
    {
        if (!EsValid(valors[i], no_dada)) continue;
        e->n_valors_usats++;
        e->suma += valors[i];
        e->suma_quadrats += valors[i] * valors[i];
    }
}

// A pair that is no-data in one series becomes no-data in both.
void EstenNoDada(ESTADISTIQUES_BASIQUES *ex, double *x, ESTADISTIQUES_BASIQUES *ey, double *y,
                 double no_dada_x, double no_dada_y)
{
    // With no gap recorded in either series there is nothing to spread, and the sums already in
    // the records stand.
    if (ex->n_valors_usats >= ex->n_valors && ey->n_valors_usats >= ey->n_valors) return;
    uint32_t n = ex->n_valors < ey->n_valors ? ex->n_valors : ey->n_valors;
    for (uint32_t i = 0; i < n; i++)
    {
        // Testing y first and then x carries a gap both ways in one pass. With -9 as no-data, x =
        // {1, -9, 3} and y = {2, 4, -9} become {1, -9, -9} and {2, -9, -9}, leaving one used pair.
        if (!EsValid(y[i], no_dada_y)) x[i] = no_dada_x;
        if (!EsValid(x[i], no_dada_x)) y[i] = no_dada_y;
    }
    RecalculaSumes(ex, x, no_dada_x);
    RecalculaSumes(ey, y, no_dada_y);
}

// Works from raw sums, without means. For x = {1, 2, 3} and y = {2, 4, 6}, d = (3*14 - 36) * (3*56
// - 144) = 144 and the result is (3*28 - 72) / 12 = 1.
double Pearson(double m_x, double sx, double ssx, double m_y, double sy, double ssy, double sxy,
               double fallada)
{
    double d = (m_x * ssx - sx * sx) * (m_y * ssy - sy * sy);
    // The negated test also sends a NaN to the failure value, before the square root.
    if (!(d >= LLINDAR_VARIANCIA)) return fallada;
    return (m_x * sxy - sx * sy) / sqrt(d);
}

// The weight check of CalculaR2 and CalculaRMS: 0 with the sum in *suma when the weights can be
// used, else the code that the result takes after the warning.
int ComprovaPesos(const double *pesos, uint32_t n, const char *funcio, double *suma)
{
    double total = 0.0;
    for (uint32_t i = 0; i < n; i++)
    {
        if (pesos[i] < 0)
        {
            MostraErrorFormat("Weights cannot be negative [%s()]. They will be ignored.", funcio);
            return 3;
        }
        total += pesos[i];
    }
    if (total == 0.0)
    {
        MostraErrorFormat("The sum of all weights cannot be 0 [%s()]. Weights will be ignored.", funcio);
        return 5;
    }
    if (total < 0.0)
    {
        MostraErrorFormat("The sum of all weights cannot be negative [%s()]. Weights will be ignored.",
                          funcio);
        return 4;
    }
    *suma = total;
    return 0;
}
} // namespace

// Also clears n_valors, so the series length must be set after this call, not before.
ESTADISTIQUES_BASIQUES *InicialitzaEstadistiquesBasiques(ESTADISTIQUES_BASIQUES *e)
{
    e->n_valors = 0;
    e->n_valors_usats = 0;
    e->suma = NO_VALOR;
    e->suma_quadrats = NO_VALOR;
    e->minim = NO_VALOR;
    e->maxim = -NO_VALOR;
    return e;
}

void CalculaEstadistiquesBasiques(ESTADISTIQUES_BASIQUES *e, const double *valors)
{
    Omple(e, valors, nullptr);
}

void CalculaEstadistiquesBasiquesAmbNoDada(ESTADISTIQUES_BASIQUES *e, const double *valors,
                                           const double *no_dada)
{
    Omple(e, valors, no_dada);
}

// Tells only same from different, so it cannot serve as a sorting order. n_valors_usats takes no
// part in the result.
int ComparaEstadistiquesBasiques(const ESTADISTIQUES_BASIQUES *a, const ESTADISTIQUES_BASIQUES *b)
{
    if (a == nullptr && b == nullptr) return 0;
    if (a == nullptr || b == nullptr) return 1;
    if (a->n_valors != b->n_valors) return 1;
    if (!IgualEstricte(a->suma, b->suma) || !IgualEstricte(a->suma_quadrats, b->suma_quadrats) ||
        !IgualEstricte(a->minim, b->minim) || !IgualEstricte(a->maxim, b->maxim))
        return 1;
    return 0;
}

double DonaSuma(uint32_t n, const double *valors)
{
    double s = 0.0;
    for (uint32_t i = 0; i < n; i++)
        s += valors[i];
    return s;
}

double DonaSumaQuadrats(uint32_t n, const double *valors)
{
    double s = 0.0;
    for (uint32_t i = 0; i < n; i++)
        s += valors[i] * valors[i];
    return s;
}

// Both records must already be filled from these same arrays over their whole length, since the
// count used is n_valors.
double CalculaCorrelacio(const ESTADISTIQUES_BASIQUES *ex, const double *x, const ESTADISTIQUES_BASIQUES *ey,
                         const double *y)
{
    if (ex->n_valors != ey->n_valors || ex->n_valors == 0) return NO_VALOR;
    double sxy = 0.0;
    for (uint32_t i = 0; i < ex->n_valors; i++)
        sxy += x[i] * y[i];
    return Pearson(ex->n_valors, ex->suma, ex->suma_quadrats, ey->n_valors, ey->suma, ey->suma_quadrats, sxy,
                   NO_VALOR);
}

double CalculaCorrelacioAmbNoDada(ESTADISTIQUES_BASIQUES *ex, double *x, ESTADISTIQUES_BASIQUES *ey,
                                  double *y, const double *no_dada_x, const double *no_dada_y)
{
    if (ex->n_valors != ey->n_valors || ex->n_valors == 0) return -NO_VALOR;
    EstenNoDada(ex, x, ey, y, *no_dada_x, *no_dada_y);
    if (ex->n_valors_usats != ey->n_valors_usats || ex->n_valors_usats == 0) return -NO_VALOR;
    double sxy = 0.0;
    // Gaps stay in place in the arrays, so the loop covers the full length while Pearson receives
    // the count of used values.
    for (uint32_t i = 0; i < ex->n_valors; i++)
    {
        if (EsValid(x[i], *no_dada_x) || EsValid(y[i], *no_dada_y)) sxy += x[i] * y[i];
    }
    return Pearson(ex->n_valors_usats, ex->suma, ex->suma_quadrats, ey->n_valors_usats, ey->suma,
                   ey->suma_quadrats, sxy, -NO_VALOR);
}

// Least squares slope from deviations about the means. For x = {1, 2, 3} and y = {3, 5, 7}, sxy =
// 4 and sxx = 2, giving 2.
double CalculaPendentRegressio(const ESTADISTIQUES_BASIQUES *ex, const double *x,
                               const ESTADISTIQUES_BASIQUES *ey, const double *y)
{
    if (ex->n_valors != ey->n_valors || ex->n_valors == 0) return -NO_VALOR;
    double mx = ex->suma / ex->n_valors, my = ey->suma / ey->n_valors;
    double sxy = 0.0, sxx = 0.0;
    for (uint32_t i = 0; i < ex->n_valors; i++)
    {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    // The limit is absolute, so it depends on the units of x: {0, 0.0002} gives sxx = 2e-8 and is
    // refused.
    if (!(sxx >= LLINDAR_VARIANCIA)) return -NO_VALOR;
    return sxy / sxx;
}

double CalculaPendentRegressioAmbNoDada(ESTADISTIQUES_BASIQUES *ex, double *x, ESTADISTIQUES_BASIQUES *ey,
                                        double *y, const double *no_dada_x, const double *no_dada_y)
{
    if (ex->n_valors != ey->n_valors || ex->n_valors == 0) return -NO_VALOR;
    EstenNoDada(ex, x, ey, y, *no_dada_x, *no_dada_y);
    // A series without valid values has no means: the sxx test below refuses the NaN.
    double mx = ex->suma / ex->n_valors_usats, my = ey->suma / ey->n_valors_usats;
    double sxy = 0.0, sxx = 0.0;
    for (uint32_t i = 0; i < ex->n_valors; i++)
    {
        if (!EsValid(x[i], *no_dada_x)) continue;
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    if (!(sxx >= LLINDAR_VARIANCIA)) return -NO_VALOR;
    return sxy / sxx;
}

// Mean of y minus slope times mean of x: sums 15 and 6 over 3 values with slope 2 give 5 - 4 = 1.
// After a no-data slope, pass the same records, whose sums then cover only the shared pairs.
double CalculaOrdenadaOrigenRegressio(const ESTADISTIQUES_BASIQUES *ex, const ESTADISTIQUES_BASIQUES *ey,
                                      double pendent)
{
    if (ex->n_valors_usats != ey->n_valors_usats || ex->n_valors_usats == 0) return -NO_VALOR;
    return ey->suma / ey->n_valors_usats - pendent * ex->suma / ex->n_valors_usats;
}

// The caller supplies the means; when n is 0, *covariancia is left untouched.
int CalculaCovariancia(uint32_t n, const double *x, const double *y, double *covariancia, double mitjana_x,
                       double mitjana_y)
{
    if (n == 0) return 1;
    double s = 0.0;
    for (uint32_t i = 0; i < n; i++)
        s += (mitjana_x - x[i]) * (mitjana_y - y[i]);
    *covariancia = s / n;
    return 0;
}

int CalculaMatriuCovariancies(uint32_t n, double **series, MATRIU *covariancies, const MATRIU *mitjanes)
{
    int32_t k = covariancies->n_files;
    for (int32_t i = 0; i < k; i++)
    {
        for (int32_t j = i; j < k; j++)
            CalculaCovariancia(n, series[i], series[j], &covariancies->dades[i][j], mitjanes->dades[i][0],
                               mitjanes->dades[j][0]);
    }
    // Covariance is symmetric, so only the upper triangle is computed and then mirrored below the
    // diagonal.
    for (int32_t i = 1; i < k; i++)
    {
        for (int32_t j = 0; j < i; j++)
            covariancies->dades[i][j] = covariancies->dades[j][i];
    }
    return 0;
}

// Weights found unfit (ComprovaPesos says why) are left aside: the result is unweighted.
static int PesosUtils(const double *&pesos, uint32_t n, const char *funcio, double *suma_pesos)
{
    if (pesos == nullptr) return 0;
    int codi = ComprovaPesos(pesos, n, funcio, suma_pesos);
    if (codi != 0) pesos = nullptr;
    return codi;
}

// One minus the residual over the total variation. Observed {1, 2, 3} against estimates {1, 2, 4}
// gives 1 - 1/2 = 0.5; estimates worse than the plain mean give a negative value.
int CalculaR2(double *r2, uint32_t n, const double *estimats, const double *observats, const double *pesos)
{
    if (n == 0)
    {
        *r2 = 0.0;
        return 1;
    }
    double suma_pesos = 0.0;
    int codi_pesos = PesosUtils(pesos, n, "CalculaR2", &suma_pesos);
    double mitjana = 0.0;
    for (uint32_t i = 0; i < n; i++)
        mitjana += pesos ? observats[i] * pesos[i] : observats[i];
    mitjana /= pesos ? suma_pesos : n;

    double total = 0.0, residual = 0.0;
    for (uint32_t i = 0; i < n; i++)
    {
        double p = pesos ? pesos[i] : 1.0;
        double dt = observats[i] - mitjana;
        total += p * dt * dt;
    }
    // Observations without variation would divide by zero; code 2 then takes the place of any
    // weight code.
    if (total == 0.0)
    {
        *r2 = 0.0;
        return 2;
    }
    for (uint32_t i = 0; i < n; i++)
    {
        double p = pesos ? pesos[i] : 1.0;
        double dr = observats[i] - estimats[i];
        residual += p * dr * dr;
    }
    *r2 = 1.0 - residual / total;
    return codi_pesos;
}

// For {1, 2} against {2, 4} the errors are 1 and 2, so the mean error is 1.5 and the RMS is
// sqrt(5/2), about 1.58. When n is 0, only *rms is written.
int CalculaRMS(double *rms, double *error_mitja, uint32_t n, const double *primera, const double *segona,
               const double *pesos)
{
    if (n == 0)
    {
        *rms = NO_VALOR;
        return 1;
    }
    double suma_pesos = 0.0;
    int codi_pesos = PesosUtils(pesos, n, "CalculaRMS", &suma_pesos);
    double suma = 0.0, suma_quadrats = 0.0;
    for (uint32_t i = 0; i < n; i++)
    {
        double a = primera[i], b = segona[i];
        // Values equal at float precision make no error.
        double d = fabs(a - b) <= 25.0 * EPSILON_FLOAT * MaximDouble(fabs(a), fabs(b)) ? 0.0 : b - a;
        double p = pesos ? pesos[i] : 1.0;
        suma += d * p;
        suma_quadrats += d * d * p;
    }
    double divisor = pesos ? suma_pesos : n;
    *error_mitja = suma / divisor;
    *rms = sqrt(suma_quadrats / divisor);
    return codi_pesos;
}
