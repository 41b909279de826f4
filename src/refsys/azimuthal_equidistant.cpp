/*
 * Maps a sphere to a plane where the distance from the centre is the arc length itself, and back.
 * The preparation stores the sine and cosine of fi_1 and picks one of three direct steps by the
 * aspect of the centre. A single inverse serves them all, because its formulas also hold with the
 * centre at a pole.
 */
#include "refsys/azimuthal_equidistant.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"
#include "refsys/projections_azimuthal.h"

#include <cmath>
#include <iterator>

namespace
{
const double PI = PI_SIST_REF;
const double MIG_PI = PI_SIST_REF / 2.0;

// Row order must follow the PAR_AZ_ slots, which index these values everywhere below.
const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {
    {"lambda_0", 0}, {"fi_1", 90}, {"fals_est", 0}, {"fals_nord", 0}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_AZ, "one name and default for each azimuthal slot");

uint32_t DirectaAEObliqua(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a;
    double dl = origen->x - DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0), fi = origen->y;
    // Cosine of the angle between the point and the centre. Rounding can carry it past 1 or -1,
    // where acos has no value, and at both ends sin(cc) is 0 and k cannot be formed; hence the two
    // branches.
    double cos_c = c[CT_AE_SIN_FI_1] * std::sin(fi) + c[CT_AE_COS_FI_1] * std::cos(fi) * std::cos(dl);
    if (cos_c >= 1.0)
        EscriuPuntPlaAzimutal(sr, desti, origen, 0.0, 0.0);
    else if (cos_c <= -1.0)
        EscriuPuntPlaAzimutal(sr, desti, origen, r * PI, 0.0);
    else
    {
        // k stretches the chord to the arc. From a centre at (0, 0), a point at longitude 90 on
        // the equator has cc = pi/2 and lands at x = r pi/2, y = 0.
        double cc = std::acos(cos_c), k = r * cc / std::sin(cc);
        EscriuPuntPlaAzimutal(
            sr, desti, origen, k * std::cos(fi) * std::sin(dl),
            k * (c[CT_AE_COS_FI_1] * std::sin(fi) - c[CT_AE_SIN_FI_1] * std::cos(fi) * std::cos(dl)));
    }
    return 0;
}

uint32_t DirectaAENord(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    double dl = origen->x - DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0);
    // At fi = 60 degrees rho is a pi/6. The meridian lambda_0 runs down from the pole, hence the
    // minus in y; in the southern form it runs up.
    double rho = sr->ellipsoide.a * (MIG_PI - origen->y);
    EscriuPuntPlaAzimutal(sr, desti, origen, rho * std::sin(dl), -rho * std::cos(dl));
    return 0;
}

uint32_t DirectaAESud(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    double dl = origen->x - DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0);
    double rho = sr->ellipsoide.a * (MIG_PI + origen->y);
    EscriuPuntPlaAzimutal(sr, desti, origen, rho * std::sin(dl), rho * std::cos(dl));
    return 0;
}

uint32_t InversaAE(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    uint32_t codi = 0;
    // Changes origen itself: the caller's point is left without the false origin.
    TreuOrigenFalsAzimutal(sr, origen);
    double x = origen->x, y = origen->y;
    double rho = std::sqrt(x * x + y * y), cc = rho / sr->ellipsoide.a;
    // At the centre the formulas below divide by rho, and the longitude has no direction to come
    // from.
    if (EsZeroAbsolut(rho))
    {
        desti->x = DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0);
        desti->y = DonaParametreAzimutal(sr, PAR_AZ_FI_1);
    }
    else
    {
        double s = std::sin(cc), co = std::cos(cc);
        // codi stays 0 unless the arcsine helper changes it.
        desti->y = ArcsinFitatAzimutal(co * c[CT_AE_SIN_FI_1] + y * s * c[CT_AE_COS_FI_1] / rho, &codi);
        desti->x = DonaParametreAzimutal(sr, PAR_AZ_LAMBDA_0) +
                   std::atan2(x * s, rho * c[CT_AE_COS_FI_1] * co - y * c[CT_AE_SIN_FI_1] * s);
    }
    desti->z = origen->z;
    return codi;
}
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_AZ>;

static int PreparaAzimutalEquidistant(SISTEMA_REFERENCIA *sr)
{
    if (!EsEsfera(sr)) return 1;
    PARAMETRE_PROJECCIO *p = sr->projeccio.PARAMETRES;
    // The angles are scaled in place, so a second preparation of the same system would scale them
    // again. fi_1 is read only after this.
    p[PAR_AZ_LAMBDA_0].valor *= GRAUS_A_RADIANS;
    p[PAR_AZ_FI_1].valor *= GRAUS_A_RADIANS;
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_AZ_EQUIDISTANT)) return 1;
    double fi_1 = p[PAR_AZ_FI_1].valor;
    sr->projeccio.CONSTANTS[CT_AE_SIN_FI_1] = std::sin(fi_1);
    sr->projeccio.CONSTANTS[CT_AE_COS_FI_1] = std::cos(fi_1);
    switch (DonaAspecteAzimutal(fi_1, false))
    {
    case ASPECTE_AZ_NORD:
        InstallaPassosProjeccio(sr, DirectaAENord, InversaAE);
        break;
    case ASPECTE_AZ_SUD:
        InstallaPassosProjeccio(sr, DirectaAESud, InversaAE);
        break;
    default:
        InstallaPassosProjeccio(sr, DirectaAEObliqua, InversaAE);
        break;
    }
    return 0;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_AZIMUTAL_EQUIDISTANT = {
    "Azimuthal_Equidistant", Parametres::DonaNParametres, Parametres::DonaNomParametre,
    PreparaAzimutalEquidistant, EscriuParametresAzimutal};
