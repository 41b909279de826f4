/*
 * Projects to an equal-area cylinder and back, with one pair of steps for the sphere and another
 * for the ellipsoid. The preparation limits fi_1, chooses the pair by InvF and fills a constants
 * array whose size and meaning depend on that choice, so the pairs cannot be exchanged. On the
 * ellipsoid the direct step uses q(fi) in closed form, while the inverse starts from a series and
 * refines it by iteration. A return code of 1 marks a result that was wrapped or clamped.
 */
#include "refsys/cylindrical_equal_area.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"
#include "refsys/projections_cylindrical.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
const double PI = PI_SIST_REF;
const double MIG_PI = PI_SIST_REF / 2.0;

const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {
    {"lambda_0", 0}, {"fi_1", 0}, {"fals_est", 0}, {"fals_nord", 0}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_CIL, "one name and default for each parameter slot");

// An arcsine whose argument rounding may have carried just past the unit: clamped, code 1.
double ArcsinFitat(double s, uint32_t *codi)
{
    return std::asin(FitaProjeccio(s, 1.0, codi));
}

// q(fi) of the equal-area projections.
double FuncioQ(const ELLIPSOIDE_SR &el, double fi)
{
    // Divides by e, so it cannot serve a sphere. It is odd in fi: 0 on the equator, with opposite
    // values in the two hemispheres.
    double s = std::sin(fi), es = el.e * s;
    return (1.0 - el.e2) * (s / (1.0 - es * es) - (1.0 / (2.0 * el.e)) * std::log((1.0 - es) / (1.0 + es)));
}
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_CIL>;

static char *EscriuParametresCilindricaEquivalent(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    return EscriuParametresCilindrics(sr, buffer, "\n", 3);
}

static int PreparaCilindricaEquivalent(SISTEMA_REFERENCIA *sr)
{
    PARAMETRE_PROJECCIO *p = ParametresCilindricsARadians(sr);
    // A reference, so the clamped value replaces the parameter in the system and is the one used
    // from here on.
    double &fi_1 = p[PAR_CIL_FI_1].valor;
    // At 90 degrees the cosine would vanish, and the steps divide by it. An input of 90 is
    // replaced by 89 and the message shows 89.000.
    if (fi_1 > FI_1_MAXIM_CIL_EQUIVALENT || fi_1 < -FI_1_MAXIM_CIL_EQUIVALENT)
    {
        fi_1 = fi_1 > 0.0 ? FI_1_MAXIM_CIL_EQUIVALENT : -FI_1_MAXIM_CIL_EQUIVALENT;
        MostraErrorFormat(
            "%s\n%s: %.3f",
            FormataMissatge(msg_general::Valor_s_fora_interval_s_s, "fi_1", "-89", "89").c_str(),
            DonaTextMissatge(msg_general::Valor_nou_utilitzat).c_str(), fi_1 * RADIANS_A_GRAUS);
    }
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    if (el.InvF == 0.0)
    {
        if (AssignaConstantsProjeccio(sr, N_CONSTANTS_CIL_EQUIVALENT_ESFERA)) return 1;
        sr->projeccio.CONSTANTS[0] = std::cos(fi_1);
        InstallaPassosProjeccio(sr, ProjeccioDirectaCilindricaEquivalentEsfera,
                                ProjeccioInversaCilindricaEquivalentEsfera);
        return 0;
    }
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_CIL_EQUIVALENT_ELLIPSOIDE)) return 1;
    double *c = sr->projeccio.CONSTANTS;
    double s = std::sin(fi_1);
    // The first three constants are the coefficients of the series from authalic to geodetic
    // latitude, cut after e6.
    c[0] = el.e2 / 3.0 + 31.0 * el.e4 / 180.0 + 517.0 * el.e6 / 5040.0;
    c[1] = 23.0 * el.e4 / 360.0 + 251.0 * el.e6 / 3780.0;
    c[2] = 761.0 * el.e6 / 45360.0;
    c[3] = 1.0 - el.e2;
    c[4] = 1.0 / (2.0 * el.e);
    c[5] = (1.0 - el.e2) * (1.0 / (1.0 - el.e2) - c[4] * std::log((1.0 - el.e) / (1.0 + el.e)));
    // q at the pole, where the sine is 1. It uses c[4] and feeds c[9], so the order of these lines
    // matters.
    c[6] = std::cos(fi_1) / std::sqrt(1.0 - el.e2 * s * s);
    // Radius of the parallel fi_1 divided by a. x is scaled by it and y by its inverse, which
    // keeps areas.
    c[7] = el.a * c[6];
    c[8] = el.a / (2.0 * c[6]);
    // c[8] turns q into y and c[9] turns y into q over its polar value, so their product is 1 /
    // c[5].
    c[9] = 2.0 * c[6] / (el.a * c[5]);
    InstallaPassosProjeccio(sr, ProjeccioDirectaCilindricaEquivalentEllipsoide,
                            ProjeccioInversaCilindricaEquivalentEllipsoide);
    return 0;
}

uint32_t ProjeccioDirectaCilindricaEquivalentEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                    PUNT_3D *origen)
{
    const double r = sr->ellipsoide.a, cos_fi_1 = sr->projeccio.CONSTANTS[0];
    uint32_t codi = 0;
    double dl = origen->x - DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0);
    if (dl > PI || dl < -PI)
    {
        // Brings the difference back within half a turn of the central meridian: 3.5 gives
        // floor(1.057) = 1 turn, so -2.7832, with code 1.
        dl -= 2.0 * PI * std::floor((dl + PI) / (2.0 * PI));
        codi = 1;
    }
    // The two scales cancel: with fi_1 = 60 degrees x is halved and y doubled.
    desti->x = r * dl * cos_fi_1 + DonaParametreProjeccio(sr, PAR_CIL_FALS_EST);
    desti->y = r * std::sin(origen->y) / cos_fi_1 + DonaParametreProjeccio(sr, PAR_CIL_FALS_NORD);
    desti->z = origen->z;
    return codi;
}

uint32_t ProjeccioInversaCilindricaEquivalentEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                    PUNT_3D *origen)
{
    const double r = sr->ellipsoide.a, cos_fi_1 = sr->projeccio.CONSTANTS[0];
    uint32_t codi = 0;
    double x = origen->x, y = origen->y;
    // Undoes the direct y: with fi_1 = 60 degrees, y = r gives a sine of 0.5 and a latitude of 30
    // degrees. Rounding or a point off the map may exceed 1, which the helper clamps.
    desti->y = ArcsinFitat(((y - DonaParametreProjeccio(sr, PAR_CIL_FALS_NORD)) / r) * cos_fi_1, &codi);
    desti->x = (x - DonaParametreProjeccio(sr, PAR_CIL_FALS_EST)) / (r * cos_fi_1) +
               DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0);
    desti->z = origen->z;
    return codi;
}

uint32_t ProjeccioDirectaCilindricaEquivalentEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                        PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    desti->x = (origen->x - DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0)) * c[7] +
               DonaParametreProjeccio(sr, PAR_CIL_FALS_EST);
    desti->y = FuncioQ(sr->ellipsoide, origen->y) * c[8] + DonaParametreProjeccio(sr, PAR_CIL_FALS_NORD);
    desti->z = origen->z;
    return 0;
}

uint32_t ProjeccioInversaCilindricaEquivalentEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti,
                                                        PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    uint32_t codi = 0;
    origen->x -= DonaParametreProjeccio(sr, PAR_CIL_FALS_EST);
    origen->y -= DonaParametreProjeccio(sr, PAR_CIL_FALS_NORD);
    // s is the sine of the authalic latitude. Beyond 1 in size the point lies past the pole line
    // of the map, so the pole is returned with code 1.
    double s = c[9] * origen->y;
    double fi;
    if (s < -1.0)
    {
        fi = -MIG_PI;
        codi = 1;
    }
    else if (s > 1.0)
    {
        fi = MIG_PI;
        codi = 1;
    }
    else
    {
        double beta = std::asin(s);
        // The series alone is already close; it is both the starting point of the iteration and
        // the fallback.
        double fi_s =
            beta + c[0] * std::sin(2.0 * beta) + c[1] * std::sin(4.0 * beta) + c[2] * std::sin(6.0 * beta);
        double q = c[5] * s;
        // Newton step of the authalic relation q(fi) = q.
        auto delta = [&](double f)
        {
            double sf = std::sin(f), u = 1.0 - el.e2 * sf * sf;
            return (u * u / (2.0 * std::cos(f))) *
                   (q / c[3] - sf / u + c[4] * std::log((1.0 - el.e * sf) / (1.0 + el.e * sf)));
        };
        double d0 = delta(fi_s), d = d0;
        fi = fi_s + d0;
        for (int i = 0; i < 100; i++)
        {
            // On entry d is the first step, so a series value that was good enough ends the loop
            // at once.
            if (std::fabs(d) <= 1e-12) break;
            d = delta(fi);
            // A step larger than the first means divergence, as can happen near a pole where delta
            // divides by a tiny cosine; the series value is then kept.
            if (std::fabs(d) > std::fabs(d0))
            {
                fi = fi_s;
                break;
            }
            fi += d;
        }
    }
    double lambda = origen->x / c[7] + DonaParametreProjeccio(sr, PAR_CIL_LAMBDA_0);
    // Here the longitude is clamped to half a turn, not wrapped: 3.2 becomes pi.
    lambda = FitaProjeccio(lambda, PI, &codi);
    desti->x = lambda;
    desti->y = fi;
    desti->z = origen->z;
    return codi;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_CILINDRICA_EQUIVALENT = {
    "Cylindrical_Equal_Area", Parametres::DonaNParametres, Parametres::DonaNomParametre,
    PreparaCilindricaEquivalent, EscriuParametresCilindricaEquivalent};
