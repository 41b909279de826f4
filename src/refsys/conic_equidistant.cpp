/*
 * Projects to a cone on which meridian distances are kept, for a sphere or an ellipsoid, and back.
 * The preparation reduces both figures to the same n, G and rho_0, so the direct step is common
 * and only the meridian arc differs. The inverse splits by figure, since the ellipsoid recovers
 * latitude from a series that needs four more constants.
 */
#include "refsys/conic_equidistant.h"

#include "refsys/projection_formulas.h"
#include "refsys/projections_conic.h"

#include <cmath>
#include <iterator>

namespace
{
const double PI = PI_SIST_REF;
// The slack keeps a longitude of 180 degrees that rounding pushed slightly over from jumping to
// -180.
const double LAMBDA_MAX_EQDC = 3.141592663589793; // pi + 1e-8

const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {{"lambda_0", 0}, {"fi_0", 0},     {"fi_1", 33},
                                                   {"fi_2", 45},    {"fals_est", 0}, {"fals_nord", 0}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_CONICA, "one name and default for each conic slot");

double ArcMeridiaConica(const SISTEMA_REFERENCIA *sr, double fi)
{
    // InvF = 0 marks a sphere, whose meridian arc is simply a times the latitude.
    return sr->ellipsoide.InvF == 0.0 ? sr->ellipsoide.a * fi : CalculaArcMeridia(sr, fi);
}

uint32_t DirectaEqdc(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    // The radius shrinks by exactly the meridian arc travelled, which is what keeps those
    // distances true.
    double rho = sr->ellipsoide.a * c[CT_EQDC_G] - ArcMeridiaConica(sr, origen->y);
    EscriuPuntPlaConica(sr, desti, origen, rho,
                        c[CT_EQDC_N] * (origen->x - DonaParametreConica(sr, PAR_CON_LAMBDA_0)),
                        c[CT_EQDC_RHO_0]);
    return 0;
}

uint32_t InversaEqdc(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, n = c[CT_EQDC_N], rho_0 = c[CT_EQDC_RHO_0];
    const double a = sr->ellipsoide.a;
    // The false origin is taken off origen in place, so the caller's input is changed.
    origen->x -= DonaParametreConica(sr, PAR_CON_FALS_EST);
    origen->y -= DonaParametreConica(sr, PAR_CON_FALS_NORD);
    double x = origen->x, y = origen->y;
    double rho = std::sqrt(x * x + (rho_0 - y) * (rho_0 - y)), theta;
    if (n >= 0.0)
        theta = std::atan2(x, rho_0 - y);
    else
    {
        // With a negative n the cone opens southwards and the radius is negative. Flipping rho and
        // both atan2 arguments together keeps theta measured from the central meridian.
        rho = -rho;
        theta = std::atan2(-x, -(rho_0 - y));
    }
    double lambda = theta / n + DonaParametreConica(sr, PAR_CON_LAMBDA_0);
    double fi;
    if (sr->ellipsoide.InvF == 0.0)
        fi = c[CT_EQDC_G] - rho / a;
    else
    {
        // The meridian arc over the divisor gives the rectifying latitude, which the series then
        // turns into the geodetic one.
        double mu = (a * c[CT_EQDC_G] - rho) / DonaDivisorLatitudRectificant(sr);
        fi = CalculaLatitudPeu(sr, mu, CT_EQDC_E1);
        // One counter serves both loops and bounds them, so a huge or infinite longitude cannot
        // keep them running. A longitude of 3.5 becomes 3.5 - 6.2832 = -2.7832 in one turn.
        int reduccions = 0;
        while (lambda > LAMBDA_MAX_EQDC && reduccions < 100)
        {
            lambda -= 2.0 * PI;
            reduccions++;
        }
        while (lambda < -LAMBDA_MAX_EQDC && reduccions < 200)
        {
            lambda += 2.0 * PI;
            reduccions++;
        }
    }
    desti->x = lambda;
    desti->y = fi;
    desti->z = origen->z;
    return 0;
}
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_CONICA>;

static char *EscriuParametresConicaEquidistant(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    return EscriuParametresConicaFormat(sr, buffer, FORMAT_PARAMETRES_CONICA);
}

static int PreparaConicaEquidistant(SISTEMA_REFERENCIA *sr)
{
    ConverteixAnglesConica(sr);
    const double fi_0 = DonaParametreConica(sr, PAR_CON_FI_0), fi_1 = DonaParametreConica(sr, PAR_CON_FI_1),
                 fi_2 = DonaParametreConica(sr, PAR_CON_FI_2);
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    bool esfera = el.InvF == 0.0;
    // The count must match the branch taken below: a sphere gets no room for the e1 slots, which
    // start at 4.
    if (AssignaConstantsProjeccio(sr, esfera ? N_CONSTANTS_EQDC_ESFERA : N_CONSTANTS_EQDC_ELLIPSOIDE))
        return 1;
    double *c = sr->projeccio.CONSTANTS;
    if (esfera)
    {
        // With fi_1 = 0 and fi_2 = 60 degrees, n = 0.5 / 1.0472 = 0.4775 and G = 2.0944. At fi_2
        // the radius is then 1.0472 a, and n times it gives 0.5 a, the true radius of that
        // parallel.
        double n = (std::cos(fi_1) - std::cos(fi_2)) / (fi_2 - fi_1);
        c[CT_EQDC_N] = n;
        c[CT_EQDC_G] = std::cos(fi_1) / n + fi_1;
        c[CT_EQDC_RHO_0] = el.a * (c[CT_EQDC_G] - fi_0);
    }
    else
    {
        double m1 = CalculaMConica(el.e2, fi_1), m2 = CalculaMConica(el.e2, fi_2);
        double mm1 = CalculaArcMeridia(sr, fi_1), mm2 = CalculaArcMeridia(sr, fi_2);
        double n = el.a * (m1 - m2) / (mm2 - mm1);
        c[CT_EQDC_N] = n;
        c[CT_EQDC_G] = mm1 / el.a + m1 / n;
        c[CT_EQDC_RHO_0] = el.a * c[CT_EQDC_G] - CalculaArcMeridia(sr, fi_0);
        // Fills the slots from CT_EQDC_E1 on, which the inverse passes to the latitude series.
        PosaPotenciesE1(sr, CT_EQDC_E1);
    }
    InstallaPassosProjeccio(sr, DirectaEqdc, InversaEqdc);
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_CONICA_EQUIDISTANT = {
    "Conic_Equidistant", Parametres::DonaNParametres, Parametres::DonaNomParametre, PreparaConicaEquidistant,
    EscriuParametresConicaEquidistant};
