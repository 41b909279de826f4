/*
 * Rounds doubles, takes remainders and converts angles so that tiny arithmetic errors do not tip a
 * result over to its neighbour. The public floor, ceiling and remainder functions choose a float
 * or double epsilon and hand it to one shared helper; the rounding functions shift by a half and
 * then use the double floor and ceiling. Angle texts go through LlegeixAngleGMS to
 * ConverteixGMSAGraus, and ConverteixGrausAGMS works the other way with the same sign convention.
 * Nothing is kept between calls.
 */
#include "general/rounding.h"

#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/numeric_limits.h"
#include "messages/general.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const double EPSILON_FLOAT = 1.1920928955078125e-07; // 2^-23
const double EPSILON_DOUBLE = 2.220446049250313e-16; // 2^-52

// A value a hair below an integer counts as that integer.
double TerraTolerant(double x, double epsilon)
{
    double f = floor(x);
    double d = x - f;
    // The distance of the fraction from 1 is tested against 25 epsilon, about 3e-6 for float:
    // 2.999998 has the fraction 0.999998 and gives 3, while 2.9999 gives 2. NaN and infinity fail
    // the test and come back as floor left them.
    if ((long double)fabs(d - 1.0) <= 25.0L * epsilon * MaximDouble(fabs(d), 1.0)) return f + 1.0;
    return f;
}

// A value a hair above an integer counts as that integer.
double SostreTolerant(double x, double epsilon)
{
    double c = ceil(x);
    double d = c - x;
    // Mirror of the floor: 2.000002 has the ceiling 3 at distance 0.999998, so with the float
    // epsilon the result is 2.
    if ((long double)fabs(d - 1.0) <= 25.0L * epsilon * MaximDouble(fabs(d), 1.0)) return c - 1.0;
    return c;
}

// The remainder has the sign of x, as fmod gives it, and is NaN when y is 0. A value near 0 must
// pass both the band and the tolerance to become 0.
double RestaTolerant(double x, double y, double epsilon, double tolerancia, double banda)
{
    double r = fmod(x, y);
    if (r >= -banda && r <= banda && fabs(r) <= tolerancia) return 0.0;
    // A remainder just short of y means that x lay a hair below a multiple of y: fmod(0.3, 0.1) is
    // about 0.09999999999999998 and becomes 0.
    if ((long double)fabs(r - y) <= 25.0L * epsilon * MaximDouble(fabs(r), fabs(y))) return 0.0;
    return r;
}

// Reads exactly one number with "%lf" from the bytes [inici, fi).
bool LlegeixUnNombre(const char *inici, const char *fi, double *valor)
{
    // The copy ends at fi, so sscanf cannot read on into the part after the degree sign or quote
    // mark.
    std::string tros(inici, fi);
    return sscanf(tros.c_str(), "%lf", valor) == 1;
}
} // namespace

int32_t ArrodoneixEnter(double x)
{
    // The conversion of a value outside the range is undefined: clamp it first.
    if (std::isnan(x)) return 0;
    if (x < 0)
    {
        // The cast cuts towards zero, so the half is moved away from zero first: -2.5 becomes -3.0
        // and then -3.
        double y = x - 0.5;
        if (y <= (double)INT32_MIN) return INT32_MIN;
        return (int32_t)y;
    }
    double y = x + 0.5;
    if (y >= (double)INT32_MAX) return INT32_MAX;
    return (int32_t)y;
}

double CalculaTerraTolerant(double x)
{
    return TerraTolerant(x, EPSILON_FLOAT);
}

double CalculaTerraTolerantDouble(double x)
{
    return TerraTolerant(x, EPSILON_DOUBLE);
}

double CalculaSostreTolerant(double x)
{
    return SostreTolerant(x, EPSILON_FLOAT);
}

double CalculaSostreTolerantDouble(double x)
{
    return SostreTolerant(x, EPSILON_DOUBLE);
}

// The tolerant floor and ceiling also carry values a hair under a half: 2.499999999999999 + 0.5 is
// within 25 epsilon of 3 and gives 3.
double ArrodoneixDouble(double x)
{
    if (x < 0) return CalculaSostreTolerantDouble(x - 0.5);
    return CalculaTerraTolerantDouble(x + 0.5);
}

// A negative number of decimals rounds to tens, hundreds and so on: 1250 with -2 is scaled to
// 12.5, rounded to 13 and scaled back to 1300.
double ArrodoneixDoubleDecimals(double x, int n_decimals)
{
    double y = x * pow(10.0, n_decimals);
    double r;
    if (y >= 0)
        r = CalculaTerraTolerantDouble(y + 0.5);
    else
        r = CalculaSostreTolerantDouble(y - 0.5);
    return r * pow(10.0, -n_decimals);
}

// Halves go towards minus infinity on both sides of zero: 2.5 gives 2 and -2.5 gives -3. Other
// values are rounded to the nearest integer.
double ArrodoneixDoubleMeitatAvall(double x)
{
    if (x < 0) return CalculaSostreTolerantDouble(x - 0.5);
    double f = CalculaTerraTolerantDouble(x);
    // h is the distance from x to the half above its floor; the long double keeps the subtraction
    // from adding noise of its own.
    long double h = ((long double)f + 0.5L) - (long double)x;
    if (h >= -1e-9L && h <= 1e-9L && fabsl(h) <= (long double)TOLERANCIA_ESTANDARD_DOUBLE) return f;
    return CalculaTerraTolerantDouble(x + 0.5);
}

double RestaTolerantFloat(double x, double y)
{
    return RestaTolerant(x, y, EPSILON_FLOAT, TOLERANCIA_ESTANDARD_FLOAT, 1e-4);
}

double RestaTolerantDouble(double x, double y)
{
    return RestaTolerant(x, y, EPSILON_DOUBLE, TOLERANCIA_ESTANDARD_DOUBLE, 1e-9);
}

double ArrodoneixAValorRodo(double x)
{
    static const struct
    {
        double limit, pas;
    } escala[] = {{112, 100}, {137, 125}, {165, 150}, {187, 175}, {212, 200}, {275, 250}, {325, 300},
                  {375, 350}, {450, 400}, {550, 500}, {675, 600}, {775, 750}, {900, 800}};

    // The negated test also returns NaN, zero and negative values unchanged, which log10 could not
    // handle.
    if (!(x >= 1e-20)) return x;
    double e = floor(log10(x));
    // Scales x to three digits before the decimal point, so one table serves every magnitude: 0.37
    // gives m = 370, which is below 375, so the step is 350 and the result 0.35. From 900 upwards
    // the step stays at 1000.
    double potencia = pow(10.0, e - 2);
    double m = fabs(x / potencia);
    double pas = 1000;
    for (const auto &esglao : escala)
    {
        if (m < esglao.limit)
        {
            pas = esglao.pas;
            break;
        }
    }
    return pas * potencia;
}

// The sign belongs to the first part that is not zero, and the parts after it must not be
// negative. For 0, -30, 36 the result is -(0.5 + 0.01) = -0.51. Minutes or seconds of 60 and more
// are accepted.
int ConverteixGMSAGraus(double *graus_decimals, const double *graus, const double *minuts,
                        const double *segons)
{
    const long double un_seixante = 1.0L / 60.0L;
    const long double un_3600 = 1.0L / 3600.0L;
    const double eps = EPSILON_DOUBLE;

    if (fabs(*graus) <= eps)
    {
        if (fabs(*minuts) <= eps)
        {
            *graus_decimals = (double)(*segons * un_3600);
            return 0;
        }
        if (*segons < -eps) return 1;
        double signe = *minuts <= eps ? -1.0 : 1.0;
        *graus_decimals = (double)(*minuts * un_seixante + signe * *segons * un_3600);
        return 0;
    }
    if (*minuts < -eps || *segons < -eps) return 1;
    double signe = *graus <= eps ? -1.0 : 1.0;
    *graus_decimals = (double)(*graus + signe * (*segons * un_3600 + *minuts * un_seixante));
    return 0;
}

int ConverteixGrausAGMS(double graus_decimals, double *graus, double *minuts, double *segons)
{
    const double eps = EPSILON_DOUBLE;
    double x = graus_decimals;
    if (fabs(x) < eps)
    {
        *graus = *minuts = *segons = 0.0;
        return 0;
    }
    // trunc leaves the sign on both parts: -2.51 gives -2 and about -0.51, hence -30.6 minutes.
    double g = trunc(x);
    double f = x - g;

    // The minutes go through a six-decimal text so that 59.9999999 minutes become 60.
    char text[400];
    int llargada = snprintf(text, sizeof(text), "%f", f * 60.0);
    if (llargada < 0 || llargada > 39)
    {
        MostraErrorMissatge(msg_general::Programa_desbordat_mem_Inestable);
        return 1;
    }
    double m_text = 0.0;
    sscanf(text, "%lf", &m_text);
    double m = trunc(m_text);
    double s = (m_text - m) * 60.0;

    // Only the first non-zero part keeps the minus sign, as ConverteixGMSAGraus expects: -2.51
    // gives -2, 30, 36 and -0.51 gives 0, -30, 36. The assignments that follow turn a negative
    // zero into a plain one.
    if (x < -eps)
    {
        if (g < 0)
        {
            m = fabs(m);
            s = fabs(s);
        }
        else if (m < 0)
            s = fabs(s);
        // Otherwise the seconds are the first non-zero part and keep the sign.
    }
    *graus = g == 0.0 ? 0.0 : g;
    *minuts = m == 0.0 ? 0.0 : m;
    *segons = s == 0.0 ? 0.0 : s;
    return 0;
}

double LlegeixAngleGMS(const char *text, int formes)
{
    if (text == nullptr) return ANGLE_GMS_INCORRECTE;
    char *copia = strdup(text);
    if (copia == nullptr)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return ANGLE_GMS_INCORRECTE;
    }
    double resultat = ANGLE_GMS_INCORRECTE;
    const char *fi = copia + strlen(copia);
    // Both the ordinal sign and the degree sign of the Windows and Latin-1 character sets are
    // taken as the degree mark.
    const char *signe_graus = strchr(copia, '\xBA');
    if (signe_graus == nullptr) signe_graus = strchr(copia, '\xB0');

    if (signe_graus == nullptr)
    {
        double valor;
        if ((formes & ANGLE_GMS_DECIMAL) && LlegeixUnNombre(copia, fi, &valor)) resultat = valor;
        free(copia);
        return resultat;
    }
    if (!(formes & ANGLE_GMS_GRAUS_MINUTS_SEGONS))
    {
        free(copia);
        return resultat;
    }
    if (strchr(copia, ',') != nullptr)
    {
        MostraErrorMissatge(msg_general::Cal_Utilitzar_Punt_Decimal);
        free(copia);
        return resultat;
    }

    // Minutes and seconds start at zero because both may be missing, but seconds cannot be given
    // without minutes.
    double graus, minuts = 0.0, segons = 0.0;
    if (!LlegeixUnNombre(copia, signe_graus, &graus))
    {
        free(copia);
        return resultat;
    }
    const char *despres = signe_graus + 1;
    const char *apostrof = strchr(despres, '\'');
    const char *cometes = strchr(despres, '"');
    if (apostrof == nullptr)
    {
        if (cometes != nullptr)
        {
            MostraErrorMissatge(msg_general::Error_format_coord_Cal_usar_s, "x\xBA y' z\"");
            free(copia);
            return resultat;
        }
    }
    else
    {
        if (!LlegeixUnNombre(despres, apostrof, &minuts))
        {
            free(copia);
            return resultat;
        }
        // Searched again from the apostrophe, so that a quote mark standing before it is not taken
        // as the end of the seconds.
        cometes = strchr(apostrof + 1, '"');
        if (cometes != nullptr && !LlegeixUnNombre(apostrof + 1, cometes, &segons))
        {
            free(copia);
            return resultat;
        }
    }
    free(copia);
    double graus_decimals;
    if (ConverteixGMSAGraus(&graus_decimals, &graus, &minuts, &segons) != 0) return ANGLE_GMS_INCORRECTE;
    return graus_decimals;
}
