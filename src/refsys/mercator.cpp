/*
 * Projects longitude and latitude in radians onto a cylinder and back, with separate formulas for
 * the sphere and the ellipsoid. PreparaMercator converts the angles, fills CONSTANTS and installs
 * the matching pair of steps. The slots mean different things in the two forms, so a step must
 * only run on constants prepared for its own form. The direct steps limit the northing to plus or
 * minus a * PI and return 1 when they do.
 */
#include "refsys/mercator.h"

#include "refsys/projection_formulas.h"
#include "refsys/projections_cylindrical.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
const double PI = PI_SIST_REF;
const double MIG_PI = PI_SIST_REF / 2.0;
const double EPS_FLOAT = 1.1920929e-7;

const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {
    {"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 0}, {"fals_nord", 0}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_CIL, "one name and default for each parameter slot");
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_CIL>;

static char *EscriuParametresMercator(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    return EscriuParametresCilindrics(sr, buffer, " ", 2);
}

static int PreparaMercator(SISTEMA_REFERENCIA *sr)
{
    PARAMETRE_PROJECCIO *p = ParametresCilindricsARadians(sr);
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    double fi_1 = p[PAR_CIL_FI_1].valor;
    if (el.InvF == 0.0)
    {
        if (AssignaConstantsProjeccio(sr, N_CONSTANTS_MERCATOR_ESFERA)) return 1;
        double *c = sr->projeccio.CONSTANTS;
        c[0] = el.a * std::cos(fi_1);
        // Half the scale, because log((1 + s) / (1 - s)) is twice the logarithm of tan(PI / 4 + fi
        // / 2). At 30 degrees s = 0.5, log 3 = 1.0986, and half of it is 0.5493, the logarithm of
        // tan 60 degrees.
        c[1] = c[0] / 2.0;
        InstallaPassosProjeccio(sr, ProjeccioDirectaMercatorEsfera, ProjeccioInversaMercatorEsfera);
        return 0;
    }
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_MERCATOR_ELLIPSOIDE)) return 1;
    double *c = sr->projeccio.CONSTANTS;
    double s = std::sin(fi_1);
    // Ratio of the radius of the parallel fi_1 to a; it makes the scale true along that parallel.
    double k1 = std::cos(fi_1) / std::sqrt(1.0 - el.e2 * s * s);
    // Coefficients of the latitude series from the conformal latitude, for a nested evaluation.
    double a = el.e2 / 2.0 + 5.0 * el.e4 / 24.0 + el.e6 / 12.0 + 13.0 * el.e8 / 360.0;
    double b = 7.0 * el.e4 / 48.0 + 29.0 * el.e6 / 240.0 + 811.0 * el.e8 / 11520.0;
    double cc = 7.0 * el.e6 / 120.0 + 81.0 * el.e8 / 1120.0;
    double d = 4279.0 * el.e8 / 161280.0;
    c[0] = el.a * k1;
    c[1] = el.a * PI;
    // a, b, cc and d multiply the sines of 2, 4, 6 and 8 chi. Taking sin(2 chi) out leaves a cubic
    // in cos(2 chi), whose coefficients are these four slots from the constant term up; the
    // inverse has to nest them in this same order.
    c[2] = a - cc;
    c[3] = 2.0 * b - 4.0 * d;
    c[4] = 4.0 * cc;
    c[5] = 8.0 * d;
    InstallaPassosProjeccio(sr, ProjeccioDirectaMercatorEllipsoide, ProjeccioInversaMercatorEllipsoide);
    return 0;
}

uint32_t ProjeccioDirectaMercatorEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    const double r_pi = sr->ellipsoide.a * PI;
    uint32_t codi = 0;
    desti->x = (origen->x - DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0)) * c[0] +
               DonaParametreProjeccio(sr, PAR_CIL_FALS_EST);
    double s = std::sin(origen->y);
    // The logarithm has no bound at the poles. This sine is reached at about 89.92 degrees, and
    // from there the northing is the limit itself, without the false northing.
    if (s >= 0.999999)
    {
        desti->y = r_pi;
        codi = 1;
    }
    else if (s <= -0.999999)
    {
        desti->y = -r_pi;
        codi = 1;
    }
    else
    {
        double y = c[1] * std::log((1.0 + s) / (1.0 - s)) + DonaParametreProjeccio(sr, PAR_CIL_FALS_NORD);
        y = FitaProjeccio(y, r_pi, &codi);
        desti->y = y;
    }
    desti->z = origen->z;
    return codi;
}

uint32_t ProjeccioInversaMercatorEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    double x = origen->x, y = origen->y;
    // atan(sinh()) is the exact inverse of the spherical logarithm and has a value for every
    // finite northing, so no branch is needed for the poles.
    desti->y = std::atan(std::sinh((y - DonaParametreProjeccio(sr, PAR_CIL_FALS_NORD)) / c[0]));
    desti->x = (x - DonaParametreProjeccio(sr, PAR_CIL_FALS_EST)) / c[0] +
               DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0);
    desti->z = origen->z;
    return 0;
}

uint32_t ProjeccioDirectaMercatorEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    const double a_pi = c[1];
    // Starts as limited and becomes 0 only in the one branch that keeps the computed northing.
    uint32_t codi = 1;
    double fi = origen->y;
    desti->x = (origen->x - DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0)) * c[0] +
               DonaParametreProjeccio(sr, PAR_CIL_FALS_EST);
    double es = el.e * std::sin(fi);
    double y;
    if (std::fabs(fi - MIG_PI) < EPS_FLOAT)
        y = a_pi;
    else if (std::fabs(fi + MIG_PI) < EPS_FLOAT || std::fabs(es + 1.0) < EPS_FLOAT)
        y = -a_pi;
    else
    {
        double t = std::tan(PI / 4.0 + fi / 2.0) * std::pow((1.0 - es) / (1.0 + es), el.e / 2.0);
        // So small a t lies next to the south pole, where the logarithm runs towards minus
        // infinity.
        if (t < EPS_FLOAT)
            y = -a_pi;
        else
        {
            y = c[0] * std::log(t) + DonaParametreProjeccio(sr, PAR_CIL_FALS_NORD);
            if (y > a_pi)
                y = a_pi;
            else if (y < -a_pi)
                y = -a_pi;
            else
                codi = 0;
        }
    }
    desti->y = y;
    desti->z = origen->z;
    return codi;
}

uint32_t ProjeccioInversaMercatorEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    double x = origen->x, y = origen->y;
    // This t is the reciprocal of the one in the direct step, hence the minus sign. At the false
    // northing it is 1, so chi is 0 and the point lies on the equator.
    double t = std::exp(-(y - DonaParametreProjeccio(sr, PAR_CIL_FALS_NORD)) / c[0]);
    double chi = MIG_PI - 2.0 * std::atan(t);
    double c2 = std::cos(2.0 * chi);
    desti->y = chi + std::sin(2.0 * chi) * (c[2] + c2 * (c[3] + c2 * (c[4] + c[5] * c2)));
    desti->x = (x - DonaParametreProjeccio(sr, PAR_CIL_FALS_EST)) / c[0] +
               DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0);
    desti->z = origen->z;
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_MERCATOR = {"Mercator", Parametres::DonaNParametres,
                                                       Parametres::DonaNomParametre, PreparaMercator,
                                                       EscriuParametresMercator};
