/*
 * Turns longitude and latitude into the two angles under which a satellite over lambda_0 sees the
 * point, and back by intersecting the line of sight with the ellipsoid. PreparaGeoestacionaria has
 * to run first: both steps read lambda_0 in radians and the squared axis ratio it stores in
 * CONSTANTS[0].
 */
#include "refsys/geostationary.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {{"lambda_0", 0}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_GEOESTACIONARIA,
              "one name and default for each parameter slot");

double Lambda0(const SISTEMA_REFERENCIA *sr)
{
    return sr->projeccio.PARAMETRES[PAR_GEOESTACIONARIA_LAMBDA_0].valor;
}
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_GEOESTACIONARIA>;

static char *EscriuParametresGeoestacionaria(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    sprintf(buffer, "lambda_0: %.3f\n", Lambda0(sr) * RADIANS_A_GRAUS);
    return buffer;
}

static int PreparaGeoestacionaria(SISTEMA_REFERENCIA *sr)
{
    if (sr->ellipsoide.InvF == 0.0)
    {
        MostraErrorMissatge(msg_general::Projeccio_s_nomes_ellipsoide, DonaNomProjeccioMissatge(sr));
        return 1;
    }
    // Converted in place, so the value must still be in degrees here; the steps and the parameter
    // text rely on radians afterwards.
    sr->projeccio.PARAMETRES[PAR_GEOESTACIONARIA_LAMBDA_0].valor *= GRAUS_A_RADIANS;
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_GEOESTACIONARIA)) return 1;
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    sr->projeccio.CONSTANTS[0] = (el.a * el.a) / (el.b * el.b);
    InstallaPassosProjeccio(sr, ProjeccioDirectaGeoestacionaria, ProjeccioInversaGeoestacionaria);
    return 0;
}

uint32_t ProjeccioDirectaGeoestacionaria(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    const double a2_b2 = sr->projeccio.CONSTANTS[0];
    double dl = origen->x - Lambda0(sr), fi = origen->y;
    // Geocentric latitude, which the radius below needs: tan c = (b2 / a2) tan fi.
    double c = std::atan(std::tan(fi) / a2_b2);
    double cc = std::cos(c);
    // The radius is b / sqrt(w): at the equator w = 1 - e2 = b2 / a2, which gives a; at a pole w =
    // 1, which gives b.
    double w = 1.0 - el.e2 * cc * cc;
    if (w < 0.0) return 1;
    double r = std::sqrt(w);
    if (SonIgualsTolerantFloat(r, 0.0)) return 1;
    double rl = el.b / r;
    // Vector from the satellite to the point: r1 towards the earth's centre, r2 westward, r3
    // northward. Hence the -r2 below, which makes x positive to the east.
    double r1 = H_GEOESTACIONARIA - rl * cc * std::cos(dl);
    double r2 = -rl * cc * std::sin(dl);
    double r3 = rl * std::sin(c);
    double rn = std::sqrt(r1 * r1 + r2 * r2 + r3 * r3);
    if (SonIgualsTolerantFloat(rn, 0.0)) return 1;
    desti->x = std::atan2(-r2, r1) * RADIANS_A_GRAUS;
    desti->y = std::asin(r3 / rn) * RADIANS_A_GRAUS;
    desti->z = origen->z;
    return 0;
}

uint32_t ProjeccioInversaGeoestacionaria(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    const double a2_b2 = sr->projeccio.CONSTANTS[0];
    origen->x *= GRAUS_A_RADIANS;
    origen->y = -(origen->y * GRAUS_A_RADIANS);
    double xr = origen->x, yr = origen->y;
    double cx = std::cos(xr), sx = std::sin(xr), cy = std::cos(yr), sy = std::sin(yr);
    // Putting the line of sight into the ellipsoid equation gives d s^2 - 2 hcc s + (H^2 - a^2) =
    // 0 for the distance s; q is a quarter of its discriminant.
    double d = cy * cy + a2_b2 * sy * sy;
    double hcc = H_GEOESTACIONARIA * cx * cy;
    double q = hcc * hcc - d * (H2_GEOESTACIONARIA - el.a * el.a);
    if (q < 0.0) return 1;
    if (SonIgualsTolerantFloat(d, 0.0)) return 1;
    // The smaller root is the crossing on the visible side. With both angles 0, q = a^2 and sn = H
    // - a, so s1 = a: the point right below the satellite.
    double sn = (hcc - std::sqrt(q)) / d;
    double s1 = H_GEOESTACIONARIA - sn * cx * cy;
    double s2 = sn * sx * cy;
    // This minus undoes the negation of the input y, so north stays positive.
    double s3 = -sn * sy;
    double sxy = std::sqrt(s1 * s1 + s2 * s2);
    desti->x = std::atan2(s2, s1) + Lambda0(sr);
    // The factor turns geocentric latitude back into geodetic, the reverse of the forward step's
    // division.
    desti->y = std::atan2(a2_b2 * s3, sxy);
    desti->z = origen->z;
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_GEOESTACIONARIA = {
    "Geostationary", Parametres::DonaNParametres, Parametres::DonaNomParametre, PreparaGeoestacionaria,
    EscriuParametresGeoestacionaria};
