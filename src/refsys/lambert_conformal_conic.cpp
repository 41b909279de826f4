/*
 * Converts between longitude and latitude in radians and the plane of a cone, with one pair of
 * steps for the sphere and another for the ellipsoid. PreparaLambertConica has to run first: it
 * picks the pair by whether InvF is 0, stores n, F and rho_0 in CONSTANTS and installs the two
 * steps, which then read those slots. Both directions pass through a polar form, a radius rho from
 * the apex and an angle of n times the longitude difference. The registry entry at the end gives
 * access to the preparation, the parameter names and the parameter text.
 */
#include "refsys/lambert_conformal_conic.h"

#include "refsys/projection_formulas.h"
#include "refsys/projections_conic.h"

#include <cmath>
#include <iterator>

namespace
{
const double PI = PI_SIST_REF;
const double MIG_PI = PI_SIST_REF / 2.0;
const double EPS_DOUBLE = 2.220446049250313e-16;
const double FI_LIMIT_CON = 3.0 * PI_SIST_REF / 16.0; // 33.75 degrees

const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 33},
                                                   {"fi_2", 45},    {"fals_est", 0}, {"fals_nord", 0}};
// This checks the count alone; two names in swapped order would still compile.
static_assert(std::size(PARAMETRES) == N_PARAMETRES_CONICA, "one name and default for each conic slot");

uint32_t DirectaLCCEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a, n = c[CT_LCC_N], f = c[CT_LCC_F];
    uint32_t codi = 0;
    double dl = origen->x - DonaParametreConica(sr, PAR_CON_LAMBDA_0), fi = origen->y;
    // Brings the difference back within half a turn of lambda_0, so that n * dl stays on the cone.
    // With dl = 3.5, (3.5 + PI) / (2 PI) is 1.06, its floor is 1, and dl becomes -2.78.
    if (dl > PI || dl < -PI) dl -= 2.0 * PI * std::floor((dl + PI) / (2.0 * PI));
    double rho;
    // The factor lets a latitude one rounding step short of the pole count as the pole, where the
    // tangent has no bound; the apex has radius 0.
    if (fi * (1.0 + EPS_DOUBLE) >= MIG_PI)
        rho = 0.0;
    else if (fi >= -FI_LIMIT_CON)
        rho = r * f / std::pow(std::tan(PI / 4.0 + fi / 2.0), n);
    else
    {
        rho = r * f / std::pow(std::tan(PI / 32.0), n);
        codi = 1;
    }
    EscriuPuntPlaConica(sr, desti, origen, rho, n * dl, c[CT_LCC_RHO_0]);
    return codi;
}

uint32_t InversaLCCEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a, n = c[CT_LCC_N], f = c[CT_LCC_F],
                 rho_0 = c[CT_LCC_RHO_0];
    double x = origen->x - DonaParametreConica(sr, PAR_CON_FALS_EST),
           y = origen->y - DonaParametreConica(sr, PAR_CON_FALS_NORD);
    // F carries the sign of n because its formula divides by n. Giving rho the same sign keeps r *
    // f / rho positive, as the power with exponent 1 / n needs, and s in both arguments of atan2
    // turns theta to match.
    double s = DonaSigneZeroPositiu(n);
    double rho = s * std::sqrt(x * x + (rho_0 - y) * (rho_0 - y));
    double theta = std::atan2(s * x, s * (rho_0 - y));
    double fi;
    // At the apex the quotient below would divide by zero, so the pole on the side of n is given
    // directly.
    if (std::fabs(rho) < 1e-8)
        fi = n >= 0.0 ? MIG_PI : -MIG_PI;
    else
        fi = 2.0 * std::atan(std::pow(r * f / rho, 1.0 / n)) - MIG_PI;
    double lambda = theta / n + DonaParametreConica(sr, PAR_CON_LAMBDA_0);
    // At most one turn is added or taken off: theta = 2 with n = 0.5 and lambda_0 = 0 gives 4,
    // which becomes -2.28.
    if (lambda > PI)
        lambda -= 2.0 * PI;
    else if (lambda < -PI)
        lambda += 2.0 * PI;
    desti->x = lambda;
    desti->y = fi;
    desti->z = origen->z;
    return 0;
}

uint32_t DirectaLCCEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, n = c[CT_LCC_N], f = c[CT_LCC_F];
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    double fi = origen->y;
    // Latitudes beyond the far side of the cone take the radius of 33.75 degrees there.
    if ((n > 0.0 && fi < -FI_LIMIT_CON) || (n < 0.0 && fi > FI_LIMIT_CON))
        fi = -FI_LIMIT_CON * DonaSigneZeroPositiu(n);
    // With n positive, t falls to 0 at the north pole and so does rho, which puts that pole at the
    // apex.
    double rho = el.a * f * std::pow(CalculaTConforme(el.e, fi), n);
    EscriuPuntPlaConica(sr, desti, origen, rho, n * (origen->x - DonaParametreConica(sr, PAR_CON_LAMBDA_0)),
                        c[CT_LCC_RHO_0]);
    return 0;
}

uint32_t InversaLCCEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, n = c[CT_LCC_N], f = c[CT_LCC_F], rho_0 = c[CT_LCC_RHO_0];
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    origen->x -= DonaParametreConica(sr, PAR_CON_FALS_EST);
    origen->y -= DonaParametreConica(sr, PAR_CON_FALS_NORD);
    double x = origen->x, y = origen->y;
    double s = DonaSigneZeroPositiu(n);
    double rho = s * std::sqrt(x * x + (rho_0 - y) * (rho_0 - y));
    // Undoes rho = a * F * t^n. For n positive, rho = 0 gives t = 0 and chi = PI / 2, the north
    // pole, so the apex needs no branch of its own here.
    double t = std::pow(rho / (el.a * f), 1.0 / n);
    double chi = MIG_PI - 2.0 * std::atan(t);
    desti->x = std::atan2(s * x, s * (rho_0 - y)) / n + DonaParametreConica(sr, PAR_CON_LAMBDA_0);
    // chi is still a conformal latitude and has to be turned into the latitude on the ellipsoid.
    desti->y = CalculaLatitudDesDeConforme(sr, chi);
    desti->z = origen->z;
    return 0;
}
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_CONICA>;

static char *EscriuParametresLambertConica(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    return EscriuParametresConicaFormat(sr, buffer, FORMAT_PARAMETRES_CONICA);
}

// The value is 1 at the equator, falls to 0 at the north pole and grows without bound towards the
// south pole. A real t is never negative, so the negative marker cannot be taken for one.
double CalculaTConforme(double e, double fi)
{
    double s = std::sin(fi);
    // At the south pole 1 + s is 0 and the quotient below would divide by it.
    if (SonIgualsTolerantFloat(s, -1.0)) return SENSE_VALOR_T_CONFORME;
    return std::sqrt(((1.0 - s) / (1.0 + s)) * std::pow((1.0 + e * s) / (1.0 - e * s), e));
}

static int PreparaLambertConica(SISTEMA_REFERENCIA *sr)
{
    ConverteixAnglesConica(sr);
    const double fi_0 = DonaParametreConica(sr, PAR_CON_FI_0), fi_1 = DonaParametreConica(sr, PAR_CON_FI_1),
                 fi_2 = DonaParametreConica(sr, PAR_CON_FI_2);
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    if (el.InvF == 0.0)
    {
        if (AssignaConstantsProjeccio(sr, N_CONSTANTS_LCC_ESFERA)) return 1;
        double *c = sr->projeccio.CONSTANTS;
        // With equal parallels both logarithms are 0 and their quotient is undefined, so its
        // limit, the sine of the parallel, is used. Parallels at 33 and 45 degrees give 0.1706 /
        // 0.2706, about 0.630.
        double n = fi_1 == fi_2
                       ? std::sin(fi_1)
                       : std::log(std::cos(fi_1) / std::cos(fi_2)) /
                             std::log(std::tan(PI / 4.0 + fi_2 / 2.0) / std::tan(PI / 4.0 + fi_1 / 2.0));
        double f = std::cos(fi_1) * std::pow(std::tan(PI / 4.0 + fi_1 / 2.0), n) / n;
        c[CT_LCC_N] = n;
        c[CT_LCC_F] = f;
        // The radius of fi_0 is the origin of y: on the central meridian a point at fi_0 has rho
        // equal to rho_0, hence y = 0 before the false northing.
        c[CT_LCC_RHO_0] = el.a * f / std::pow(std::tan(PI / 4.0 + fi_0 / 2.0), n);
        InstallaPassosProjeccio(sr, DirectaLCCEsfera, InversaLCCEsfera);
        return 0;
    }
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_LCC_ELLIPSOIDE)) return 1;
    double *c = sr->projeccio.CONSTANTS;
    // A standard parallel at a pole gives the marker or 0, and neither can go through the
    // logarithms and the division below.
    auto t_indefinit = [](double t) { return t == SENSE_VALOR_T_CONFORME || SonIgualsTolerantFloat(t, 0.0); };
    double m1 = CalculaMConica(el.e2, fi_1), t1 = CalculaTConforme(el.e, fi_1);
    if (t_indefinit(t1)) return 1;
    double n;
    if (fi_1 == fi_2)
        n = std::sin(fi_1);
    else
    {
        double m2 = CalculaMConica(el.e2, fi_2), t2 = CalculaTConforme(el.e, fi_2);
        if (t_indefinit(t2)) return 1;
        n = (std::log(m1) - std::log(m2)) / (std::log(t1) - std::log(t2));
        // These two slots are written only when the parallels differ.
        c[CT_LCC_M2] = m2;
        c[CT_LCC_T2] = t2;
    }
    double f = m1 / (n * std::pow(t1, n));
    // The inverse divides rho by a * F, so an F of 0 is refused.
    if (SonIgualsTolerantFloat(f, 0.0)) return 1;
    double t0 = CalculaTConforme(el.e, fi_0);
    // Only the south pole is refused for fi_0: at the north pole t0 is 0, which for n positive is
    // simply a rho_0 of 0.
    if (t0 == SENSE_VALOR_T_CONFORME) return 1;
    c[CT_LCC_N] = n;
    c[CT_LCC_F] = f;
    c[CT_LCC_RHO_0] = el.a * f * std::pow(t0, n);
    c[CT_LCC_M1] = m1;
    c[CT_LCC_T1] = t1;
    c[CT_LCC_T0] = t0;
    // Installed last, so that each failure above returns before the steps are set.
    InstallaPassosProjeccio(sr, DirectaLCCEllipsoide, InversaLCCEllipsoide);
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_LAMBERT_CONICA = {
    "Lambert_Conformal_Conic", Parametres::DonaNParametres, Parametres::DonaNomParametre,
    PreparaLambertConica, EscriuParametresLambertConica};
