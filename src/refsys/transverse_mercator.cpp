/*
 * Converts between longitude and latitude in radians and plane coordinates, by two separate sets
 * of series: one with a free origin, the other for the zones of a fixed grid. Each registry entry
 * leads to a preparation that refuses a sphere, derives the constants from the ellipsoid and
 * parameters, and installs the forward and inverse steps. The steps read those constants point by
 * point, so a preparation must succeed before they run. The inverse steps also take false offsets
 * off their input in place. The grid's inverse keeps some further derived values in a per-thread
 * cache.
 */
#include "refsys/transverse_mercator.h"

#include "general/message_boxes.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
const double MIG_PI = PI_SIST_REF / 2.0;

// In slot order, since values are found by index. The two angles are in degrees here and become
// radians in PreparaTransversaMercator.
const PARAMETRE_REGISTRE_PROJECCIO PAR_TM[] = {
    {"lambda_0", 0}, {"fi_0", 0}, {"c_tissot", 1}, {"fals_est", 0}, {"fals_nord", 0}};
static_assert(std::size(PAR_TM) == N_PARAMETRES_TM, "one name and default for each Transverse_Mercator slot");
static_assert(PAR_TM_FALS_NORD == N_PARAMETRES_TM - 1, "the Transverse_Mercator slots run to its count");

// The default zone 31 gives a central meridian of 6 * 31 - 183 = 3 degrees; hemisphere 0 means no
// false northing.
const PARAMETRE_REGISTRE_PROJECCIO PAR_UTM[] = {{"c_tissot", 0.9996}, {"zone", 31}, {"hemisphere", 0}};
static_assert(std::size(PAR_UTM) == N_PARAMETRES_UTM, "one name and default for each UTM slot");
static_assert(PAR_UTM_HEMISPHERE == N_PARAMETRES_UTM - 1, "the UTM slots run to its count");

// What the inverse "UTM" derives from the constants: the footpoint series in the third
// flattening n = (a - b) / (a + b) and the reciprocals it multiplies by. Kept for the last
// constants seen (checked by value: nothing stays from one system to another).
struct DERIVATS_INVERSA_UTM
{
    // Only compared as an address, never read through. The four values below complete the key, and
    // every derived field depends on them alone; a new field that used another constant would need
    // that constant in the key too.
    const double *c = nullptr;
    double a_k0 = 0, b_k0 = 0, arc_1 = 0, a = 0;
    double j2 = 0, j4 = 0, j6 = 0, j8 = 0; // of sin 2mu, 4mu, 6mu, 8mu
    double inv_lineal = 0;                 // 1 / the arc's linear coefficient
    double inv_a_k0 = 0;
};
// One slot per thread, so concurrent transformations need no lock. A thread that alternates
// between two systems with different constants recomputes at each switch.
thread_local DERIVATS_INVERSA_UTM t_derivats_utm;

// The reference returned points at the thread's single slot, so its contents hold only until the
// same thread asks for another system's constants.
const DERIVATS_INVERSA_UTM &DerivatsInversaUTM(const double *c)
{
    DERIVATS_INVERSA_UTM &d = t_derivats_utm;
    if (d.c == c && d.a_k0 == c[CT_UTM_A_K0] && d.b_k0 == c[CT_UTM_B_K0] && d.arc_1 == c[CT_UTM_1_E2_A_K0] &&
        d.a == c[CT_UTM_A])
        return d;
    d.c = c;
    d.a_k0 = c[CT_UTM_A_K0];
    d.b_k0 = c[CT_UTM_B_K0];
    d.arc_1 = c[CT_UTM_1_E2_A_K0];
    d.a = c[CT_UTM_A];
    // The scale factor is in both semiaxes and cancels out. With a = 6378137 and b = 6356752, n is
    // about 0.001679 and j2 about 0.002519, which is why the footpoint correction stays so small.
    const double n = (d.a_k0 - d.b_k0) / (d.a_k0 + d.b_k0);
    const double n2 = n * n, n3 = n2 * n, n4 = n2 * n2;
    d.j2 = 1.5 * n - 27.0 / 32.0 * n3;
    d.j4 = 21.0 / 16.0 * n2 - 55.0 / 32.0 * n4;
    d.j6 = 151.0 / 96.0 * n3;
    d.j8 = 1097.0 / 512.0 * n4;
    // ArcMeridiaUTM is arc_1 * (a * fi - ...), so multiplying a northing by this reciprocal gives
    // the rectifying latitude in radians.
    d.inv_lineal = 1.0 / (d.arc_1 * d.a);
    d.inv_a_k0 = 1.0 / d.a_k0;
    return d;
}

// S(fi) of "UTM": the meridian arc scaled by k0, from the constants.
double ArcMeridiaUTM(const double *c, double fi)
{
    // The divisors 2, 4 and 6 of the integrated sines are already inside the B, C and D constants.
    // The result is odd in fi and zero at the equator, so southern latitudes give negative arcs.
    return c[CT_UTM_1_E2_A_K0] * (c[CT_UTM_A] * fi - c[CT_UTM_B] * std::sin(2.0 * fi) +
                                  c[CT_UTM_C] * std::sin(4.0 * fi) - c[CT_UTM_D] * std::sin(6.0 * fi));
}
} // namespace

using ParametresTM = TaulaParametresProjeccio<PAR_TM, N_PARAMETRES_TM>;

// Converts the angles back to degrees, so it gives the user's figures only once the system has
// been prepared.
static char *EscriuParametresTransversaMercator(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    sprintf(buffer, "lambda_0: %.3f, fi_0: %.3f, c_tissot: %.7f\nfals est: %.2f, fals nord: %.2f\n",
            DonaParametreProjeccio(sr, PAR_TM_LAMBDA_0) * RADIANS_A_GRAUS,
            DonaParametreProjeccio(sr, PAR_TM_FI_0) * RADIANS_A_GRAUS,
            DonaParametreProjeccio(sr, PAR_TM_C_TISSOT), DonaParametreProjeccio(sr, PAR_TM_FALS_EST),
            DonaParametreProjeccio(sr, PAR_TM_FALS_NORD));
    return buffer;
}

static int PreparaTransversaMercator(SISTEMA_REFERENCIA *sr)
{
    // Tested before anything is changed: an inverse flattening of zero marks a sphere, which these
    // series do not serve.
    if (sr->ellipsoide.InvF == 0.0)
    {
        MostraErrorMissatge(msg_general::Projeccio_s_nomes_ellipsoide, DonaNomProjeccioMissatge(sr));
        return 1;
    }
    PARAMETRE_PROJECCIO *p = sr->projeccio.PARAMETRES;
    // The conversion overwrites the stored parameters, so this must run once for each loading of
    // them; a second run would scale the angles again.
    p[PAR_TM_LAMBDA_0].valor *= GRAUS_A_RADIANS;
    p[PAR_TM_FI_0].valor *= GRAUS_A_RADIANS;
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_TM)) return 1;
    double *c = sr->projeccio.CONSTANTS;
    // Needs fi_0 already in radians. The arc at the origin is stored once because both steps
    // measure northings from it.
    c[CT_TM_M0] = CalculaArcMeridia(sr, p[PAR_TM_FI_0].valor);
    PosaPotenciesE1(sr, CT_TM_E1);
    // Installed last, so a preparation that fails earlier leaves these steps out.
    InstallaPassosProjeccio(sr, ProjeccioDirectaTransversaMercator, ProjeccioInversaTransversaMercator);
    return 0;
}

uint32_t ProjeccioDirectaTransversaMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    double lambda_0 = DonaParametreProjeccio(sr, PAR_TM_LAMBDA_0),
           k0 = DonaParametreProjeccio(sr, PAR_TM_C_TISSOT);
    double m0 = sr->projeccio.CONSTANTS[CT_TM_M0];
    // The input is copied before the output is written, so both pointers may name the same point.
    double lambda = origen->x, fi = origen->y;
    double m = CalculaArcMeridia(sr, fi);
    double x, y;
    // At a pole the tangent grows without bound and all meridians meet, so x is zero and y is just
    // the scaled arc from the origin.
    if (SonIgualsTolerantFloat(fi, MIG_PI) || SonIgualsTolerantFloat(fi, -MIG_PI))
    {
        x = 0.0;
        y = k0 * (m - m0);
    }
    else
    {
        double n = CalculaGranNormal(sr, fi);
        double cf = std::cos(fi), tf = std::tan(fi);
        // t is the squared tangent, c the ellipsoidal term and a the longitude difference
        // shortened by the cosine of the latitude. The series run in powers of a, odd for x and
        // even for y, so on the central meridian x is 0 and y is k0 * (m - m0).
        double t = tf * tf, c = el.ep2 * cf * cf, a = (lambda - lambda_0) * cf;
        double a2 = a * a, a3 = a2 * a, a4 = a2 * a2, a5 = a4 * a, a6 = a4 * a2;
        x = k0 * n *
            (a + (1.0 - t + c) * a3 / 6.0 + (5.0 - 18.0 * t + t * t + 72.0 * c - 58.0 * el.ep2) * a5 / 120.0);
        y = k0 * (m - m0 +
                  n * tf *
                      (a2 / 2.0 + (5.0 - t + 9.0 * c + 4.0 * c * c) * a4 / 24.0 +
                       (61.0 - 58.0 * t + t * t + 600.0 * c - 330.0 * el.ep2) * a6 / 720.0));
    }
    desti->x = x + DonaParametreProjeccio(sr, PAR_TM_FALS_EST);
    desti->y = y + DonaParametreProjeccio(sr, PAR_TM_FALS_NORD);
    desti->z = origen->z;
    return 0;
}

uint32_t ProjeccioInversaTransversaMercator(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    double lambda_0 = DonaParametreProjeccio(sr, PAR_TM_LAMBDA_0),
           k0 = DonaParametreProjeccio(sr, PAR_TM_C_TISSOT);
    origen->x -= DonaParametreProjeccio(sr, PAR_TM_FALS_EST);
    origen->y -= DonaParametreProjeccio(sr, PAR_TM_FALS_NORD);
    double x = origen->x, y = origen->y;
    // Undoes the forward step on the central meridian: unscale the northing and add the origin's
    // arc. The footpoint latitude, whose arc is m, is then the centre of the series below.
    double m = sr->projeccio.CONSTANTS[CT_TM_M0] + y / k0;
    double mu = m / DonaDivisorLatitudRectificant(sr);
    double fi1 = CalculaLatitudPeu(sr, mu, CT_TM_E1);
    double lambda, fi;
    // The cosine that divides the longitude series vanishes at a pole, where any longitude is
    // valid, so the central meridian is returned and the latitude is set to the exact pole.
    if (SonIgualsTolerantDouble(fi1, MIG_PI) || SonIgualsTolerantDouble(fi1, -MIG_PI))
    {
        lambda = lambda_0;
        fi = fi1 < 0.0 ? -MIG_PI : MIG_PI;
    }
    else
    {
        double s = std::sin(fi1), cf = std::cos(fi1), tf = s / cf;
        double c1 = el.ep2 * cf * cf, t1 = tf * tf;
        double n1 = CalculaGranNormal(sr, fi1);
        const double w = 1.0 - el.e2 * s * s;
        // The radius of curvature along the meridian; its 3/2 power is formed as w times its root.
        // Together with n1 it turns the offset d into a latitude correction.
        double r1 = el.a * (1.0 - el.e2) / (w * std::sqrt(w));
        double d = SonIgualsTolerantDouble(n1, 0.0) ? x : x / (n1 * k0);
        double d2 = d * d, d3 = d2 * d, d4 = d2 * d2, d5 = d4 * d, d6 = d4 * d2;
        fi = fi1 - (n1 * tf / r1) *
                       (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * el.ep2) * d4 / 24.0 +
                        (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * el.ep2 - 3.0 * c1 * c1) *
                            d6 / 720.0);
        lambda = lambda_0 +
                 (d - (1.0 + 2.0 * t1 + c1) * d3 / 6.0 +
                  (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * el.ep2 + 24.0 * t1 * t1) * d5 / 120.0) /
                     cf;
    }
    desti->x = lambda;
    desti->y = fi;
    desti->z = origen->z;
    return 0;
}

using ParametresUTM = TaulaParametresProjeccio<PAR_UTM, N_PARAMETRES_UTM>;

static char *EscriuParametresUTM(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    sprintf(buffer, "c_tissot: %.4f\n", DonaParametreProjeccio(sr, PAR_UTM_C_TISSOT));
    return buffer;
}

double DonaFusUTMDeLongitud(double longitud_graus)
{
    // For 2 degrees, floor(182 / 6) + 1 = 31; for exactly 6 degrees, floor(186 / 6) + 1 = 32. A
    // longitude of 180 gives 61, which ResolFusHemisferiUTM brings back to 60.
    return std::floor((longitud_graus + 180.0) / 6.0) + 1.0;
}

double DonaHemisferiUTMDeLatitud(double latitud_graus)
{
    return latitud_graus < 0.0 ? 1.0 : 0.0;
}

int ResolFusHemisferiUTM(double *fus, double *hemisferi, const ENVOLUPANT &env)
{
    // Must come before the clamp: the automatic mark is minus infinity and would otherwise be
    // taken for a low zone and become 1. A region whose centre is itself minus infinity yields the
    // mark again, which the next test refuses.
    if (*fus == VALOR_AUTOMATIC_UTM)
        *fus = DonaFusUTMDeLongitud((env.MinX + env.MaxX) / 2.0 * RADIANS_A_GRAUS);
    // A zone that is no number would put every point at no number.
    if (*fus == VALOR_AUTOMATIC_UTM || std::isnan(*fus))
    {
        MostraErrorMissatge(msg_general::Parametre_s_incorrecte, "zone");
        return 1;
    }
    // Limits without rounding, so a fractional zone such as 31.5 is kept and gives a central
    // meridian of 6 degrees.
    if (*fus <= 0.0)
        *fus = 1.0;
    else if (*fus > 60.0)
        *fus = 60.0;
    if (*hemisferi == VALOR_AUTOMATIC_UTM)
        *hemisferi = DonaHemisferiUTMDeLatitud((env.MinY + env.MaxY) / 2.0 * RADIANS_A_GRAUS);
    // An automatic hemisphere is already 0 or 1 here, so this refuses only a value that came in as
    // NaN or plus infinity. The zone has been written by then.
    if (!std::isfinite(*hemisferi))
    {
        MostraErrorMissatge(msg_general::Parametre_s_incorrecte, "hemisphere");
        return 1;
    }
    return 0;
}

int DonaValorsTransversaMercatorDeUTM(const PROJECCIO_SR *utm, const ENVOLUPANT &env,
                                      double valors[N_PARAMETRES_TM])
{
    // A working copy, so resolving the automatic values does not alter the record. A record with
    // too few parameters takes the defaults for all three, not just for those it lacks.
    double v[N_PARAMETRES_UTM];
    for (uint32_t i = 0; i < N_PARAMETRES_UTM; i++)
        v[i] = utm->N_PARAMETRES >= N_PARAMETRES_UTM ? utm->PARAMETRES[i].valor : PAR_UTM[i].defecte;
    double &fus = v[PAR_UTM_ZONE], &hemisferi = v[PAR_UTM_HEMISPHERE];
    if (ResolFusHemisferiUTM(&fus, &hemisferi, env)) return 1;
    // In degrees, as PreparaTransversaMercator expects: zone 31 gives 3, zone 1 gives -177 and
    // zone 60 gives 177. A refusal above leaves the output array untouched.
    valors[PAR_TM_LAMBDA_0] = (fus - 31.0) * 6.0 + 3.0;
    valors[PAR_TM_FI_0] = 0.0;
    valors[PAR_TM_C_TISSOT] = v[PAR_UTM_C_TISSOT];
    valors[PAR_TM_FALS_EST] = FALS_EST_UTM;
    valors[PAR_TM_FALS_NORD] = hemisferi != 0.0 ? FALS_NORD_UTM_SUD : 0.0;
    return 0;
}

// Writes the value only once the text is accepted. The -1 at the end tells the caller that the
// parameter has no special text form and nothing was done.
int LlegeixValorParametreUTM(double *valor, const char *text, const char *parametre)
{
    if (ComparaInsensible(parametre, "hemisphere") == 0)
    {
        if (ComparaInsensible(text, "N") == 0)
            *valor = 0.0;
        else if (ComparaInsensible(text, "S") == 0)
            *valor = 1.0;
        else if (ComparaInsensible(text, "auto") == 0)
            *valor = VALOR_AUTOMATIC_UTM;
        else
        {
            MostraErrorMissatge(msg_general::Parametre_s_incorrecte, "hemisphere");
            return 1;
        }
        return 0;
    }
    if (ComparaInsensible(parametre, "zone") == 0)
    {
        double v;
        // A number out of range is refused here, whereas ResolFusHemisferiUTM would clamp it. NaN
        // fails both comparisons and is refused as well.
        if (ComparaInsensible(text, "auto") == 0)
            *valor = VALOR_AUTOMATIC_UTM;
        else if (sscanf(text, "%lf", &v) == 1 && v > 0.0 && v <= 60.0)
            *valor = v;
        else
        {
            MostraErrorMissatge(msg_general::Parametre_s_incorrecte, "zone");
            return 1;
        }
        return 0;
    }
    return -1;
}

static int PreparaUTM(SISTEMA_REFERENCIA *sr)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    if (el.InvF == 0.0)
    {
        MostraErrorMissatge(msg_general::Projeccio_s_nomes_ellipsoide, DonaNomProjeccioMissatge(sr));
        return 1;
    }
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_UTM)) return 1;
    PARAMETRE_PROJECCIO *p = sr->projeccio.PARAMETRES;
    double *c = sr->projeccio.CONSTANTS;
    double k0 = p[PAR_UTM_C_TISSOT].valor;
    double e2 = el.e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e6 * e2, e10 = e8 * e2;
    // The scale goes into the semiaxes once, so the steps that use these constants get scaled
    // lengths without multiplying by k0 again.
    c[CT_UTM_A_K0] = el.a * k0;
    c[CT_UTM_B_K0] = el.b * k0;
    // Coefficients of the meridian arc as a series in the squared eccentricity, up to its fifth
    // power. They must stay consistent with ArcMeridiaUTM and with the same sum written out in
    // ProjeccioInversaUTM.
    c[CT_UTM_A] = 1.0 + 3.0 * e2 / 4.0 + 45.0 * e4 / 64.0 + 175.0 * e6 / 256.0 + 11025.0 * e8 / 16384.0 +
                  43659.0 * e10 / 65536.0;
    c[CT_UTM_B] = (3.0 * e2 / 4.0 + 15.0 * e4 / 16.0 + 525.0 * e6 / 512.0 + 2205.0 * e8 / 2048.0 +
                   72765.0 * e10 / 65536.0) /
                  2.0;
    c[CT_UTM_C] =
        (15.0 * e4 / 64.0 + 105.0 * e6 / 256.0 + 2205.0 * e8 / 4096.0 + 10395.0 * e10 / 16384.0) / 4.0;
    c[CT_UTM_D] = (35.0 * e6 / 512.0 + 315.0 * e8 / 2048.0 + 31185.0 * e10 / 131072.0) / 6.0;
    c[CT_UTM_2_PER_SUMA] = 2.0 / (c[CT_UTM_A_K0] + c[CT_UTM_B_K0]);
    c[CT_UTM_1_E2_A_K0] = (1.0 - e2) * c[CT_UTM_A_K0];
    c[CT_UTM_INV_A2_B2] = 1.0 / (el.a * el.a + el.b * el.b);
    // The mean scaled semiaxis times a quarter turn, less 1300. It is both the northing the
    // forward step gives a pole and the limit of the inverse. With semiaxes 6378137 and 6356752
    // and scale 0.9996 it is about 9996658, some 1300 short of the pole's true arc, which keeps
    // the cosine of the footpoint away from zero in the inverse.
    c[CT_UTM_Q] = (c[CT_UTM_A_K0] + c[CT_UTM_B_K0]) * PI_SIST_REF / 4.0 - 1300.0;

    // References into the system's own parameters: an automatic zone or hemisphere is replaced
    // there by the number found from the region of interest.
    double &fus = p[PAR_UTM_ZONE].valor, &hemisferi = p[PAR_UTM_HEMISPHERE].valor;
    if (ResolFusHemisferiUTM(&fus, &hemisferi, sr->projeccio.ENV_INTERES)) return 1;
    // The same meridian as in DonaValorsTransversaMercatorDeUTM, (fus - 31) * 6 + 3, but in
    // radians.
    c[CT_UTM_LAMBDA_C] = (6.0 * fus - 183.0) * GRAUS_A_RADIANS;
    c[CT_UTM_FALS_NORD] = hemisferi == 1.0 ? FALS_NORD_UTM_SUD : 0.0;
    InstallaPassosProjeccio(sr, ProjeccioDirectaUTM, ProjeccioInversaUTM);
    return 0;
}

uint32_t ProjeccioDirectaUTM(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    double dl = origen->x - c[CT_UTM_LAMBDA_C], fi = origen->y;
    double x, y;
    // Latitudes at or past a pole are sent to a fixed point on the central meridian, whatever
    // their longitude, so the tangent below is never taken there.
    if (fi >= MIG_PI)
    {
        x = FALS_EST_UTM;
        y = c[CT_UTM_Q];
    }
    else if (fi <= -MIG_PI)
    {
        x = FALS_EST_UTM;
        y = -c[CT_UTM_Q];
    }
    else
    {
        double s = std::sin(fi), cf = std::cos(fi), t = std::tan(fi);
        // Already scaled by k0 through the constant, so no term below multiplies by it.
        double nu = c[CT_UTM_A_K0] / std::sqrt(1.0 - el.e2 * s * s);
        double eta2 = el.ep2 * cf * cf, t2 = t * t, cf3 = cf * cf * cf;
        double dl2 = dl * dl;
        // Stops at the third power of the longitude difference for x and at the fourth for y,
        // shorter than the series of ProjeccioDirectaTransversaMercator, so the two differ
        // slightly away from the central meridian.
        x = FALS_EST_UTM + nu * cf * dl + nu * cf3 * (1.0 - t2 + eta2) * dl2 * dl / 6.0;
        y = ArcMeridiaUTM(c, fi) + nu * s * cf * dl2 / 2.0 +
            nu * s * cf3 * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta2 * eta2) * dl2 * dl2 / 24.0;
    }
    desti->x = x;
    desti->y = y + c[CT_UTM_FALS_NORD];
    desti->z = origen->z;
    return 0;
}

uint32_t ProjeccioInversaUTM(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    // Only the northing is changed in the caller's point; the easting offset stays in this local.
    double xp = origen->x - FALS_EST_UTM;
    origen->y -= c[CT_UTM_FALS_NORD];
    double y = origen->y;
    desti->z = origen->z;
    // Points outside the grid get a substitute and code 1: a pole at longitude 0, or the equator
    // at plus or minus 180 degrees. The northing is tested first, so it decides when both are out.
    // A NaN passes every comparison here and reaches the series.
    if (y > c[CT_UTM_Q] || y < -c[CT_UTM_Q] || xp > 20000000.0 || xp < -20000000.0)
    {
        if (y > c[CT_UTM_Q])
        {
            desti->x = 0.0;
            desti->y = MIG_PI;
        }
        else if (y < -c[CT_UTM_Q])
        {
            desti->x = 0.0;
            desti->y = -MIG_PI;
        }
        else
        {
            desti->x = xp > 0.0 ? PI_SIST_REF : -PI_SIST_REF;
            desti->y = 0.0;
        }
        return 1;
    }

    // Footpoint latitude: the latitude whose meridian arc is y, by the series in the third
    // flattening of the rectifying latitude mu, exact to some 1e-13 radians, then one step of
    // Newton's on the arc itself (the derivative taken as the arc's linear coefficient, which
    // leaves an error some 200 times smaller than the step), which leaves the root of
    // ArcMeridiaUTM.
    const DERIVATS_INVERSA_UTM &k = DerivatsInversaUTM(c);
    // One sine and one cosine serve the whole function; the multiples of mu and the later angles
    // come from double-angle and addition formulas, which avoids further library calls for each
    // point.
    const double mu = y * k.inv_lineal;
    const double smu = std::sin(mu), cmu = std::cos(mu);
    const double s2mu = 2.0 * smu * cmu, c2mu = cmu * cmu - smu * smu;
    const double s4mu = 2.0 * s2mu * c2mu, c4mu = 1.0 - 2.0 * s2mu * s2mu;
    const double delta = k.j2 * s2mu + k.j4 * s4mu + k.j6 * (s4mu * c2mu + c4mu * s2mu) + k.j8 * 2.0 * s4mu * c4mu;
    double fi1 = mu + delta;
    // The sine and cosine of the footpoint, turned from those of mu by the small angle (below
    // 0.003 radians, where these few terms are exact in doubles); they serve the step (through
    // the double angles) and, turned again by the step, the series below.
    const double delta2 = delta * delta;
    const double sd = delta * (1.0 - delta2 / 6.0 * (1.0 - delta2 / 20.0));
    const double cd = 1.0 - delta2 / 2.0 * (1.0 - delta2 / 12.0 * (1.0 - delta2 / 30.0));
    // Angle addition: the sine and cosine of mu + delta from those of mu and of delta.
    double s = smu * cd + cmu * sd, cf = cmu * cd - smu * sd;
    {
        const double s2 = 2.0 * s * cf, c2 = cf * cf - s * s;
        const double s4 = 2.0 * s2 * c2, c4 = 1.0 - 2.0 * s2 * s2;
        const double s6 = s4 * c2 + c4 * s2;
        // The sum of ArcMeridiaUTM with its sines taken from the multiples above. The difference
        // from y, turned into radians, is the Newton correction.
        const double arc = k.arc_1 * (k.a * fi1 - c[CT_UTM_B] * s2 + c[CT_UTM_C] * s4 - c[CT_UTM_D] * s6);
        const double d = (arc - y) * k.inv_lineal;
        fi1 -= d;
        // Turns the sine and cosine by -d to first order, enough for so small a step. The new sine
        // waits in a local because the cosine's update needs the old one.
        const double s_nou = s - cf * d;
        cf += s * d;
        s = s_nou;
    }
    // An arc that is no number never settled: the point has no answer.
    uint32_t codi = std::isnan(y) ? 1 : 0;

    // The easting over the radius of curvature in the prime vertical.
    const double inv_cf = 1.0 / cf, t = s * inv_cf;
    // Dividing by the scaled radius makes the easting an angle-like offset. Its even powers
    // correct the latitude and its odd powers the longitude, so on the central meridian the
    // footpoint is the answer.
    const double q = xp * std::sqrt(1.0 - el.e2 * s * s) * k.inv_a_k0;
    const double eta2 = el.ep2 * cf * cf, t2 = t * t, q2 = q * q;
    double lat = fi1 - q2 * t * (1.0 + eta2) / 2.0 +
                 q2 * q2 * t * (5.0 + 3.0 * t2 + 6.0 * eta2 - 6.0 * el.ep2 * s * s) / 24.0;
    double lon = c[CT_UTM_LAMBDA_C] +
                 (q - q2 * q * (1.0 + 2.0 * t2 + eta2) / 6.0 + q2 * q2 * q * (5.0 + 28.0 * t2 + 24.0 * t2 * t2) / 120.0) *
                     inv_cf;
    // The code is passed by address, so it must already hold its value from the NaN test. The
    // limits are a quarter turn for latitude and a half turn for longitude.
    lat = FitaProjeccio(lat, MIG_PI, &codi);
    lon = FitaProjeccio(lon, PI_SIST_REF, &codi);
    desti->x = lon;
    desti->y = lat;
    return codi;
}

// The entry names the preparation but not the projection steps, which PreparaUTM installs in the
// system itself.
const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_UTM = {
    "UTM", ParametresUTM::DonaNParametres, ParametresUTM::DonaNomParametre, PreparaUTM, EscriuParametresUTM};

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_TRANSVERSA_MERCATOR = {
    "Transverse_Mercator", ParametresTM::DonaNParametres, ParametresTM::DonaNomParametre,
    PreparaTransversaMercator, EscriuParametresTransversaMercator};
