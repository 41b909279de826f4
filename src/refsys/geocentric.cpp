/*
 * Converts points between geodetic and earth-centred Cartesian form in closed form, without
 * iterating and without state of its own. The steps take the ellipsoid from the system's datum and
 * copy the input into locals before writing, so desti may be the same point as origen.
 */
#include "refsys/geocentric.h"

#include <cmath>

namespace
{
const double EPSILON_DOUBLE = 2.220446049250313e-16;
}

uint32_t GeodesiquesAGeocentriques(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const ELLIPSOIDE_SR &el = *sr->datum.ellipsoide;
    double lambda = origen->x, fi = origen->y, h = origen->z;
    double s = std::sin(fi), c = std::cos(fi);
    // Length of the ellipsoid normal from the surface to the polar axis: a at the equator, a /
    // sqrt(1 - e2) at the poles.
    double n = el.a / std::sqrt(1.0 - el.e2 * s * s);
    desti->x = (n + h) * c * std::cos(lambda);
    desti->y = (n + h) * c * std::sin(lambda);
    desti->z = ((1.0 - el.e2) * n + h) * s;
    return 0;
}

uint32_t GeodesiquesAGeocentriquesEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const ELLIPSOIDE_SR &el = *sr->datum.ellipsoide;
    double lambda = origen->x, fi = origen->y, r = el.a + origen->z;
    double c = std::cos(fi);
    desti->x = r * c * std::cos(lambda);
    desti->y = r * c * std::sin(lambda);
    desti->z = r * std::sin(fi);
    return 0;
}

// One step of Bowring's formula.
uint32_t GeocentriquesAGeodesiques(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const ELLIPSOIDE_SR &el = *sr->datum.ellipsoide;
    double x = origen->x, y = origen->y, z = origen->z;
    double p = std::sqrt(x * x + y * y);
    // Starting parametric latitude; atan2 also accepts p = 0, on the polar axis.
    double theta = std::atan2(z * el.a, p * el.b);
    double st = std::sin(theta), ct = std::cos(theta);
    double fi = std::atan2(z + el.ep2 * el.b * st * st * st, p - el.e2 * el.a * ct * ct * ct);
    double cf = std::cos(fi);
    double h;
    // Near a pole p / cf is a quotient of two vanishing numbers. For fi = pi/2 the computed cosine
    // is about 6e-17, below the threshold, so the height comes from z instead.
    if (std::fabs(cf) >= EPSILON_DOUBLE)
    {
        double sf = std::sin(fi);
        h = p / cf - el.a / std::sqrt(1.0 - el.e2 * sf * sf);
    }
    else
        h = std::fabs(z) - el.b; // on the polar axis
    desti->x = std::atan2(y, x);
    desti->y = fi;
    desti->z = h;
    return 0;
}

uint32_t GeocentriquesAGeodesiquesEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const ELLIPSOIDE_SR &el = *sr->datum.ellipsoide;
    double x = origen->x, y = origen->y, z = origen->z;
    double p = std::sqrt(x * x + y * y);
    double fi = std::atan2(z, p);
    double cf = std::cos(fi);
    double h = std::fabs(cf) >= EPSILON_DOUBLE ? p / cf - el.a : std::fabs(z) - el.a;
    desti->x = std::atan2(y, x);
    desti->y = fi;
    desti->z = h;
    return 0;
}
