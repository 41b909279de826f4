/*
 * Projects the ellipsoid along a central line that crosses fi_0, lambda_c at the azimuth
 * azimuth_c. PreparaMercatorObliqua derives the five constants that both steps share. The direct
 * step finds u along the line and v across it, then turns them by the azimuth into x and y; the
 * inverse turns x and y back first and then recovers the latitude through the conformal latitude.
 * The sphere is refused with a message.
 */
#include "refsys/oblique_mercator.h"

#include "general/message_boxes.h"
#include "general/numeric_limits.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
const double PI = PI_SIST_REF;
const double MIG_PI = PI_SIST_REF / 2.0;

const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {{"fi_0", 0}, {"lambda_c", 0}, {"azimuth_c", 0},
                                                   {"k_0", 0},  {"fals_est", 0}, {"fals_nord", 0}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_OM, "one name and default for each parameter slot");

double Par(const SISTEMA_REFERENCIA *sr, uint32_t i)
{
    return sr->projeccio.PARAMETRES[i].valor;
}

// t(fi) of the conformal sphere.
double FuncioT(const ELLIPSOIDE_SR &el, double fi)
{
    double es = el.e * std::sin(fi);
    return std::tan(PI / 4.0 - fi / 2.0) / std::pow((1.0 - es) / (1.0 + es), el.e / 2.0);
}
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_OM>;

static char *EscriuParametresMercatorObliqua(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    sprintf(buffer,
            "fi_0: %.3f, lambda_c: %.3f, azimuth_c: %.3f, k_0: %.3f\nfals est: %.2f, fals nord: %.2f\n",
            Par(sr, PAR_OM_FI_0) * RADIANS_A_GRAUS, Par(sr, PAR_OM_LAMBDA_C) * RADIANS_A_GRAUS,
            Par(sr, PAR_OM_AZIMUTH_C) * RADIANS_A_GRAUS, Par(sr, PAR_OM_K_0), Par(sr, PAR_OM_FALS_EST),
            Par(sr, PAR_OM_FALS_NORD));
    return buffer;
}

static int PreparaMercatorObliqua(SISTEMA_REFERENCIA *sr)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    // Tested before the parameters are touched, so a refused system keeps its angles in degrees.
    if (el.InvF == 0.0)
    {
        MostraErrorMissatge(msg_general::Projeccio_s_nomes_ellipsoide, DonaNomProjeccioMissatge(sr));
        return 1;
    }
    PARAMETRE_PROJECCIO *p = sr->projeccio.PARAMETRES;
    // The angles are converted in place, so this must run once on values in degrees; the parameter
    // text multiplies them back.
    p[PAR_OM_FI_0].valor *= GRAUS_A_RADIANS;
    p[PAR_OM_LAMBDA_C].valor *= GRAUS_A_RADIANS;
    p[PAR_OM_AZIMUTH_C].valor *= GRAUS_A_RADIANS;
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_OM)) return 1;
    double *c = sr->projeccio.CONSTANTS;
    const double fi_0 = p[PAR_OM_FI_0].valor, lambda_c = p[PAR_OM_LAMBDA_C].valor;
    const double alfa_c = p[PAR_OM_AZIMUTH_C].valor, k_0 = p[PAR_OM_K_0].valor;
    double cf = std::cos(fi_0), sf = std::sin(fi_0);
    double b = std::sqrt(1.0 + el.e2 * cf * cf * cf * cf / (1.0 - el.e2));
    double w = 1.0 - el.e2 * sf * sf;
    if (EsZeroAbsolut(b) || EsZeroAbsolut(w)) return 1;
    double a = el.a * b * k_0 * std::sqrt(1.0 - el.e2) / w;
    double t0 = FuncioT(el, fi_0);
    double d = b * std::sqrt(1.0 - el.e2) / (cf * std::sqrt(w));
    // At fi_0 = 0 the exact value of d is 1, and rounding could leave it just below, which would
    // put a negative number under the roots that follow.
    if (d * d < 1.0) d = 1.0;
    // The two forms are reciprocals, since (d + r) * (d - r) = 1 with r the root. At the equator d
    // = 1 and both give 1.
    double f = DonaSigneDouble(fi_0) == 1 ? d + std::sqrt(d * d - 1.0) : d - std::sqrt(d * d - 1.0);
    double gamma_0 = std::asin(std::sin(alfa_c) / d);
    double lambda_0 = lambda_c;
    // At 90 degrees the tangent has no bound, so lambda_c itself stays as the origin of
    // longitudes.
    if (!SonIgualsTolerantFloat(gamma_0, MIG_PI))
    {
        double g = (f - 1.0 / f) / 2.0;
        // Rounding may push the product slightly past 1 in size, where asin has no value.
        double s = std::fmax(-1.0, std::fmin(1.0, g * std::tan(gamma_0)));
        lambda_0 = lambda_c - std::asin(s) / b;
    }
    c[CT_OM_A] = a;
    c[CT_OM_B] = b;
    // Chosen so that E / t^b gives back f at fi_0.
    c[CT_OM_E] = f * std::pow(t0, b);
    c[CT_OM_GAMMA_0] = gamma_0;
    c[CT_OM_LAMBDA_0] = lambda_0;
    InstallaPassosProjeccio(sr, ProjeccioDirectaMercatorObliqua, ProjeccioInversaMercatorObliqua);
    return 0;
}

uint32_t ProjeccioDirectaMercatorObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    const double a = c[CT_OM_A], b = c[CT_OM_B], gamma_0 = c[CT_OM_GAMMA_0];
    double fi = origen->y, dl = origen->x - c[CT_OM_LAMBDA_0];
    double u, v;
    // The poles first: there t is 0 and Q would be infinite.
    if (SonIgualsTolerantFloat(fi, MIG_PI))
    {
        u = a * fi / b;
        v = (a / b) * std::log(std::tan(PI / 4.0 - gamma_0 / 2.0));
    }
    else if (SonIgualsTolerantFloat(fi, -MIG_PI))
    {
        u = a * fi / b;
        v = (a / b) * std::log(std::tan(PI / 4.0 + gamma_0 / 2.0));
    }
    else
    {
        double q = c[CT_OM_E] / std::pow(FuncioT(sr->ellipsoide, fi), b);
        // This return and the next one leave desti unwritten, so after a code of 1 its contents do
        // not belong to this point.
        if (EsZeroAbsolut(q)) return 1;
        double s = (q - 1.0 / q) / 2.0, t = (q + 1.0 / q) / 2.0;
        double vv = std::sin(b * dl);
        double uu = (-vv * std::cos(gamma_0) + s * std::sin(gamma_0)) / t;
        // The logarithm below would be taken of 0.
        if (SonIgualsTolerantFloat(uu, 1.0)) return 1;
        v = a * std::log((1.0 - uu) / (1.0 + uu)) / (2.0 * b);
        double cbl = std::cos(b * dl);
        if (EsZeroAbsolut(cbl))
            u = a * b * dl;
        else
            u = (a / b) * std::atan2(s * std::cos(gamma_0) + vv * std::sin(gamma_0), cbl);
    }
    const double alfa_c = Par(sr, PAR_OM_AZIMUTH_C);
    // Rotation by the azimuth, undone at the start of the inverse. With 90 degrees and no false
    // origin x is u and y is -v, and the inverse gets back v = -y and u = x.
    desti->x = v * std::cos(alfa_c) + u * std::sin(alfa_c) + Par(sr, PAR_OM_FALS_EST);
    desti->y = u * std::cos(alfa_c) - v * std::sin(alfa_c) + Par(sr, PAR_OM_FALS_NORD);
    desti->z = origen->z;
    return 0;
}

uint32_t ProjeccioInversaMercatorObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    const double a = c[CT_OM_A], b = c[CT_OM_B], gamma_0 = c[CT_OM_GAMMA_0];
    const double alfa_c = Par(sr, PAR_OM_AZIMUTH_C);
    double x = origen->x - Par(sr, PAR_OM_FALS_EST), y = origen->y - Par(sr, PAR_OM_FALS_NORD);
    double v = x * std::cos(alfa_c) - y * std::sin(alfa_c);
    double u = y * std::cos(alfa_c) + x * std::sin(alfa_c);
    double q = std::exp(-b * v / a);
    double s = (q - 1.0 / q) / 2.0, t = (q + 1.0 / q) / 2.0;
    double vv = std::sin(b * u / a);
    double uu = (vv * std::cos(gamma_0) + s * std::sin(gamma_0)) / t;
    // Set before the branch so that both ways out carry the height.
    desti->z = origen->z;
    // Here the quotient (1 + uu) / (1 - uu) would divide by zero. The point is the north pole,
    // where any longitude would do, and lambda_0 is given.
    if (SonIgualsTolerantFloat(uu, 1.0))
    {
        desti->x = c[CT_OM_LAMBDA_0];
        desti->y = MIG_PI;
        return 0;
    }
    // Solves Q = E / t^b for t, with the root standing for Q; chi then follows from t as a
    // conformal latitude, still to be converted to the ellipsoid.
    double tt = std::pow(c[CT_OM_E] / std::sqrt((1.0 + uu) / (1.0 - uu)), 1.0 / b);
    double chi = MIG_PI - 2.0 * std::atan(tt);
    desti->x = c[CT_OM_LAMBDA_0] -
               std::atan2(s * std::cos(gamma_0) - vv * std::sin(gamma_0), std::cos(b * u / a)) / b;
    desti->y = CalculaLatitudDesDeConforme(sr, chi);
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_MERCATOR_OBLIQUA = {
    "Oblique_Mercator", Parametres::DonaNParametres, Parametres::DonaNomParametre, PreparaMercatorObliqua,
    EscriuParametresMercatorObliqua};
