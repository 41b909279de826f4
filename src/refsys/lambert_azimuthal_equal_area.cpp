/*
 * Maps the sphere or the ellipsoid onto a plane around the point (lambda_0, fi_1) with areas
 * preserved. PreparaLambertAzimutal converts the parameters to radians, computes the constants and
 * installs the forward and inverse pair that fits the figure and the aspect; the steps only read
 * what it stored. On the ellipsoid the oblique pair works through the authalic latitude, the
 * latitude on a sphere of equal area, and the polar forward step through the related quantity q.
 * The inverses first take the false origin off their input, then recover the angles.
 */
#include "refsys/lambert_azimuthal_equal_area.h"

#include "refsys/projection_formulas.h"
#include "refsys/projections_azimuthal.h"

#include <cmath>
#include <iterator>

namespace
{
const double PI = PI_SIST_REF;
const double MIG_PI = PI_SIST_REF / 2.0;
const double EPS_DOUBLE = 2.220446049250313e-16;

const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {
    {"lambda_0", 0}, {"fi_1", 90}, {"fals_est", 0}, {"fals_nord", 0}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_AZ, "one name and default for each azimuthal slot");

// A step written for several aspects, for one of them: the form the table of steps takes.
template <auto PAS, auto ASPECTE>
uint32_t PasAspecte(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    // The aspect is a template argument because the installed steps take three arguments only;
    // each instantiation is a plain function with the aspect fixed.
    return PAS(sr, desti, origen, ASPECTE);
}

// Sphere

// The antipode of the centre, which maps onto the whole bounding circle.
bool EsAntipodaLAEA(const SISTEMA_REFERENCIA *sr, double dl, double fi)
{
    // dl is not reduced to one turn, so the opposite meridian is tested at both pi and -pi.
    return SonIgualsTolerantFloat(fi, -DonaParametreAzimutal(sr, PAR_AZ_FI_1)) &&
           (SonIgualsTolerantFloat(dl, PI) || SonIgualsTolerantFloat(dl, -PI));
}

uint32_t DirectaLAEAEsferaObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a;
    double dl = origen->x - DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0), fi = origen->y;
    // Here the denominator of k below would be 0. As no single plane point corresponds, the top of
    // the bounding circle is written, with code 1.
    if (EsAntipodaLAEA(sr, dl, fi))
    {
        EscriuPuntPlaAzimutal(sr, desti, origen, 0.0, 2.0 * r);
        return 1;
    }
    // The denominator is 1 + cos of the angular distance from the centre: 2 at the centre itself,
    // where k = 1, and smaller outwards, so distances stretch towards the rim.
    double k = std::sqrt(
        2.0 / (1.0 + c[CT_LAEA_SIN_FI_1] * std::sin(fi) + c[CT_LAEA_COS_FI_1] * std::cos(fi) * std::cos(dl)));
    EscriuPuntPlaAzimutal(
        sr, desti, origen, r * k * std::cos(fi) * std::sin(dl),
        r * k * (c[CT_LAEA_COS_FI_1] * std::sin(fi) - c[CT_LAEA_SIN_FI_1] * std::cos(fi) * std::cos(dl)));
    return 0;
}

uint32_t DirectaLAEAEsferaPolar(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen, bool nord)
{
    const double r = sr->ellipsoide.a;
    double dl = origen->x - DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0), fi = origen->y;
    if (EsAntipodaLAEA(sr, dl, fi))
    {
        EscriuPuntPlaAzimutal(sr, desti, origen, 0.0, 2.0 * r);
        return 1;
    }
    // Distance from the central pole: 0 at that pole, 2r at the other one, and on the equator 2r
    // sin(45 degrees), about 1.414 r, in both aspects.
    double rho = nord ? 2.0 * r * std::sin(PI / 4.0 - fi / 2.0) : 2.0 * r * std::cos(PI / 4.0 - fi / 2.0);
    // The meridian lambda_0 runs down from the north pole and up from the south pole, hence the
    // opposite signs of y.
    EscriuPuntPlaAzimutal(sr, desti, origen, rho * std::sin(dl), (nord ? -rho : rho) * std::cos(dl));
    return 0;
}

uint32_t DirectaLAEAEsferaEquatorial(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double r = sr->ellipsoide.a;
    double dl = origen->x - DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0), fi = origen->y;
    // The oblique denominator with sin(fi_1) = 0 and cos(fi_1) = 1; it reaches 0 only at the
    // antipode, which the test below therefore covers without a separate check.
    double d = 1.0 + std::cos(fi) * std::cos(dl);
    if (d > 0.0)
    {
        double k = std::sqrt(2.0 / d);
        EscriuPuntPlaAzimutal(sr, desti, origen, r * k * std::cos(fi) * std::sin(dl), r * k * std::sin(fi));
        return 0;
    }
    EscriuPuntPlaAzimutal(sr, desti, origen, 0.0, 2.0 * r);
    return 1;
}

uint32_t InversaLAEAEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen,
                           ASPECTE_AZIMUTAL aspecte)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a;
    uint32_t codi = 0;
    // Has to precede the reading of x and y, which must be relative to the centre of the
    // projection.
    TreuOrigenFalsAzimutal(sr, origen);
    double x = origen->x, y = origen->y;
    double rho = std::sqrt(x * x + y * y);
    desti->z = origen->z;
    double t = rho / (2.0 * r);
    // The centre would divide by rho = 0, and beyond the bounding circle the arcsine has no value.
    // Both return the centre, but only the second with code 1: with r = 6371000, rho = 13000000
    // gives t = 1.02.
    if ((-1e-8 < rho && rho < 1e-8) || t > 1.0)
    {
        desti->x = DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0);
        desti->y = DonaParametreAzimutal(sr, PAR_AZ_FI_1);
        return t > 1.0 ? 1 : 0;
    }
    // Angular distance from the centre, the inverse of rho = 2r sin(cc / 2); rho = 1.414 r gives
    // 90 degrees.
    double cc = 2.0 * std::asin(t), s = std::sin(cc), co = std::cos(cc);
    desti->y = ArcsinFitatAzimutal(co * c[CT_LAEA_SIN_FI_1] + y * s * c[CT_LAEA_COS_FI_1] / rho, &codi);
    double lambda_0 = DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0);
    // With sin(fi_1) = 1 and cos(fi_1) = 0 the general form below reduces to atan2(x, -y), and
    // with sin(fi_1) = -1 to atan2(x, y); the polar cases use these directly, free of a rounded
    // cosine.
    if (aspecte == ASPECTE_AZ_NORD)
        desti->x = lambda_0 + std::atan2(x, -y);
    else if (aspecte == ASPECTE_AZ_SUD)
        desti->x = lambda_0 + std::atan2(x, y);
    else
        desti->x = lambda_0 + std::atan2(x * s, rho * c[CT_LAEA_COS_FI_1] * co - y * c[CT_LAEA_SIN_FI_1] * s);
    return codi;
}

// Ellipsoid

uint32_t DirectaLAEAEllipsoideObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    double dl = origen->x - DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0);
    // With the authalic latitude in place of fi the spherical formulas apply, on a sphere of
    // radius CT_LAEA_RQ.
    double beta = CalculaLatitudAutalica(sr, origen->y);
    double sb = std::sin(beta), cb = std::cos(beta);
    double d = 1.0 + c[CT_LAEA_SIN_BETA_1] * sb + c[CT_LAEA_COS_BETA_1] * cb * std::cos(dl);
    desti->z = origen->z;
    // d vanishes at the antipode of the centre; on this return only z has been written.
    if (SonIgualsTolerantFloat(d, 0.0) || 2.0 / d < 0.0) return 1;
    // x is multiplied by dd and y divided by it, so the product, and with it the area, does not
    // change.
    double b = c[CT_LAEA_RQ] * std::sqrt(2.0 / d), dd = c[CT_LAEA_D];
    EscriuPuntPlaAzimutal(sr, desti, origen, b * dd * cb * std::sin(dl),
                          (b / dd) *
                              (c[CT_LAEA_COS_BETA_1] * sb - c[CT_LAEA_SIN_BETA_1] * cb * std::cos(dl)));
    return 0;
}

uint32_t DirectaLAEAEllipsoidePolar(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen, bool nord)
{
    const double qp = sr->projeccio.CONSTANTS[CT_LAEA_QP];
    double dl = origen->x - DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0);
    double q = CalculaQAutalica(sr, origen->y);
    // Proportional to the area of the cap between the central pole and the point: 0 at that pole,
    // 2 qp at the opposite one.
    double v = nord ? qp - q : qp + q;
    desti->z = origen->z;
    if (v < 0.0) return 1;
    double rho = sr->ellipsoide.a * std::sqrt(v);
    EscriuPuntPlaAzimutal(sr, desti, origen, rho * std::sin(dl), (nord ? -rho : rho) * std::cos(dl));
    return 0;
}

uint32_t InversaLAEAEllipsoideObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    uint32_t codi = 0;
    TreuOrigenFalsAzimutal(sr, origen);
    double x = origen->x, y = origen->y, dd = c[CT_LAEA_D];
    // Takes the dd factors off both axes, which gives the distance on the authalic sphere.
    double rho = std::hypot(x / dd, dd * y);
    desti->z = origen->z;
    if (SonIgualsTolerantFloat(rho, 0.0)) return 1;
    double ce = 2.0 * ArcsinFitatAzimutal(rho / (2.0 * c[CT_LAEA_RQ]), &codi);
    double s = std::sin(ce), co = std::cos(ce);
    double beta =
        ArcsinFitatAzimutal(co * c[CT_LAEA_SIN_BETA_1] + dd * y * s * c[CT_LAEA_COS_BETA_1] / rho, &codi);
    // The spherical expression for x / dd and dd * y with both arguments multiplied by dd, which
    // leaves the angle as it was.
    desti->x =
        DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0) +
        std::atan2(x * s, dd * rho * c[CT_LAEA_COS_BETA_1] * co - dd * dd * y * c[CT_LAEA_SIN_BETA_1] * s);
    desti->y = CalculaLatitudDesDeAutalica(sr, beta);
    return codi;
}

uint32_t InversaLAEAEllipsoidePolar(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen, bool nord)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    uint32_t codi = 0;
    TreuOrigenFalsAzimutal(sr, origen);
    double x = origen->x, y = origen->y;
    double rho2 = x * x + y * y;
    desti->z = origen->z;
    if (SonIgualsTolerantFloat(1.0 + el.e, 0.0)) return 1;
    double r = (1.0 - el.e) / (1.0 + el.e);
    if (nord ? r < 0.0 : r < EPS_DOUBLE) return 1;
    // Inverts rho2 = a^2 (qp - q), given that sin(beta) = q / qp; the factor after a^2 is qp
    // written out for this ellipsoid.
    double beta = ArcsinFitatAzimutal(
        1.0 - rho2 / (el.a * el.a * (1.0 - ((1.0 - el.e2) / (2.0 * el.e)) * std::log(r))), &codi);
    // The arcsine is counted as if the central pole were the north one, so the south aspect
    // mirrors it.
    if (!nord) beta = -beta;
    desti->x = DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0) + (nord ? std::atan2(x, -y) : std::atan2(x, y));
    desti->y = CalculaLatitudDesDeAutalica(sr, beta);
    return codi;
}
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_AZ>;

double CalculaLatitudAutalica(const SISTEMA_REFERENCIA *sr, double fi)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    // Series in the eccentricity up to e6, which needs no division by e. The sines vanish at the
    // equator and the poles, so those latitudes stay; with e2 = 0.00669 the result at 45 degrees
    // is about 0.128 degrees lower.
    return fi - (el.e2 / 3.0 + 31.0 * el.e4 / 180.0 + 59.0 * el.e6 / 560.0) * std::sin(2.0 * fi) +
           (17.0 * el.e4 / 360.0 + 61.0 * el.e6 / 1260.0) * std::sin(4.0 * fi) -
           (383.0 * el.e6 / 45360.0) * std::sin(6.0 * fi);
}

double CalculaQAutalica(const SISTEMA_REFERENCIA *sr, double fi)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    double es = el.e * std::sin(fi);
    if (SonIgualsTolerantFloat(1.0 + es, 0.0)) return 0.0;
    double quocient = (1.0 - es) / (1.0 + es);
    if (quocient < EPS_DOUBLE) return 0.0;
    double u = 1.0 - es * es;
    if (SonIgualsTolerantFloat(u, 0.0)) return 0.0;
    // Odd in fi, 0 at the equator and close to 2 at the pole (about 1.9955 for e2 = 0.00669). It
    // divides by the eccentricity, so it needs an ellipsoid that is not a sphere.
    return (1.0 - el.e2) * (std::sin(fi) / u - (1.0 / (2.0 * el.e)) * std::log(quocient));
}

static int PreparaLambertAzimutal(SISTEMA_REFERENCIA *sr)
{
    PARAMETRE_PROJECCIO *p = sr->projeccio.PARAMETRES;
    // Both angles are converted in place before anything reads them; the constants and the steps
    // expect radians.
    p[PAR_AZ_LAMBDA_0].valor *= GRAUS_A_RADIANS;
    p[PAR_AZ_FI_1].valor *= GRAUS_A_RADIANS;
    const double fi_1 = p[PAR_AZ_FI_1].valor;
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    // An inverse flattening of 0 marks the sphere, whose steps need only the sine and cosine of
    // fi_1.
    if (el.InvF == 0.0)
    {
        if (AssignaConstantsProjeccio(sr, N_CONSTANTS_LAEA_ESFERA)) return 1;
        sr->projeccio.CONSTANTS[CT_LAEA_SIN_FI_1] = std::sin(fi_1);
        sr->projeccio.CONSTANTS[CT_LAEA_COS_FI_1] = std::cos(fi_1);
        switch (DonaAspecteAzimutal(fi_1, true))
        {
        case ASPECTE_AZ_EQUATORIAL:
            // The equatorial aspect has its own forward step but shares the oblique inverse, whose
            // general formula holds for fi_1 = 0 too.
            InstallaPassosProjeccio(sr, DirectaLAEAEsferaEquatorial,
                                    PasAspecte<InversaLAEAEsfera, ASPECTE_AZ_OBLIQU>);
            break;
        case ASPECTE_AZ_NORD:
            InstallaPassosProjeccio(sr, PasAspecte<DirectaLAEAEsferaPolar, true>,
                                    PasAspecte<InversaLAEAEsfera, ASPECTE_AZ_NORD>);
            break;
        case ASPECTE_AZ_SUD:
            InstallaPassosProjeccio(sr, PasAspecte<DirectaLAEAEsferaPolar, false>,
                                    PasAspecte<InversaLAEAEsfera, ASPECTE_AZ_SUD>);
            break;
        default:
            InstallaPassosProjeccio(sr, DirectaLAEAEsferaObliqua,
                                    PasAspecte<InversaLAEAEsfera, ASPECTE_AZ_OBLIQU>);
            break;
        }
        return 0;
    }
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_LAEA_ELLIPSOIDE)) return 1;
    double *c = sr->projeccio.CONSTANTS;
    double beta_1 = CalculaLatitudAutalica(sr, fi_1);
    c[CT_LAEA_SIN_FI_1] = std::sin(fi_1);
    c[CT_LAEA_COS_FI_1] = std::cos(fi_1);
    c[CT_LAEA_SIN_BETA_1] = std::sin(beta_1);
    c[CT_LAEA_COS_BETA_1] = std::cos(beta_1);
    // q at the pole, needed by the polar forward step as well and therefore computed before the
    // aspects part.
    c[CT_LAEA_QP] = CalculaQAutalica(sr, MIG_PI);
    // The polar cases return before the remaining constants are set: their steps do not read them,
    // and CT_LAEA_D would divide by a cosine that vanishes at a pole.
    switch (DonaAspecteAzimutal(fi_1, false))
    {
    case ASPECTE_AZ_NORD:
        InstallaPassosProjeccio(sr, PasAspecte<DirectaLAEAEllipsoidePolar, true>,
                                PasAspecte<InversaLAEAEllipsoidePolar, true>);
        return 0;
    case ASPECTE_AZ_SUD:
        InstallaPassosProjeccio(sr, PasAspecte<DirectaLAEAEllipsoidePolar, false>,
                                PasAspecte<InversaLAEAEllipsoidePolar, false>);
        return 0;
    default:
        break;
    }
    double s2 = el.e2 * c[CT_LAEA_SIN_FI_1] * c[CT_LAEA_SIN_FI_1];
    // Keeps the square roots below real and the division by sqrt(1 - s2) defined; on failure no
    // steps are installed.
    if (c[CT_LAEA_QP] < 0.0 || SonIgualsTolerantFloat(s2, 1.0) || 1.0 - s2 < 0.0) return 1;
    // Radius of the sphere with the ellipsoid's area: a = 6378137 and qp = 1.99553 give about
    // 6371007.
    c[CT_LAEA_RQ] = el.a * std::sqrt(c[CT_LAEA_QP] / 2.0);
    c[CT_LAEA_M1] = c[CT_LAEA_COS_FI_1] / std::sqrt(1.0 - s2);
    // Ratio of the radius of the parallel fi_1 on the ellipsoid to that of beta_1 on the authalic
    // sphere; it corrects the scale at the centre and is near 1.
    c[CT_LAEA_D] = el.a * c[CT_LAEA_M1] / (c[CT_LAEA_RQ] * c[CT_LAEA_COS_BETA_1]);
    InstallaPassosProjeccio(sr, DirectaLAEAEllipsoideObliqua, InversaLAEAEllipsoideObliqua);
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_LAMBERT_AZIMUTAL = {
    "Lambert_Azimuthal_Equal_Area", Parametres::DonaNParametres, Parametres::DonaNomParametre,
    PreparaLambertAzimutal, EscriuParametresAzimutal};
