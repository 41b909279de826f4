#include "refsys/projections_conic.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace
{
const double PI = PI_SIST_REF;
const double MIG_PI = PI_SIST_REF / 2.0;
const double EPS_DOUBLE = 2.220446049250313e-16;
const double FI_LIMIT_CON = 3.0 * PI_SIST_REF / 16.0; // 33.75 degrees
const double LAMBDA_MAX_EQDC = 3.141592663589793;     // pi + 1e-8

double Par(const SISTEMA_REFERENCIA *sr, uint32_t i)
{
    return sr->projeccio.PARAMETRES[i].valor;
}

void ConverteixAngles(SISTEMA_REFERENCIA *sr)
{
    PARAMETRE_PROJECCIO *p = sr->projeccio.PARAMETRES;
    for (uint32_t i : {PAR_CON_LAMBDA_0, PAR_CON_FI_0, PAR_CON_FI_1, PAR_CON_FI_2})
        p[i].valor *= GRAUS_A_RADIANS;
}

void EscriuPla(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, const PUNT_3D *origen, double rho, double theta,
               double rho_0)
{
    desti->x = rho * std::sin(theta) + Par(sr, PAR_CON_FALS_EST);
    desti->y = rho_0 - rho * std::cos(theta) + Par(sr, PAR_CON_FALS_NORD);
    desti->z = origen->z;
}

// Lambert conformal conic

uint32_t DirectaLCCEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a, n = c[0], f = c[1];
    uint32_t codi = 0;
    double dl = origen->x - Par(sr, PAR_CON_LAMBDA_0), fi = origen->y;
    if (dl > PI || dl < -PI) dl -= 2.0 * PI * std::floor((dl + PI) / (2.0 * PI));
    double rho;
    if (fi * (1.0 + EPS_DOUBLE) >= MIG_PI)
        rho = 0.0;
    else if (fi >= -FI_LIMIT_CON)
        rho = r * f / std::pow(std::tan(PI / 4.0 + fi / 2.0), n);
    else
    {
        rho = r * f / std::pow(std::tan(PI / 32.0), n);
        codi = 1;
    }
    EscriuPla(sr, desti, origen, rho, n * dl, c[2]);
    return codi;
}

uint32_t InversaLCCEsfera(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a, n = c[0], f = c[1], rho_0 = c[2];
    double x = origen->x - Par(sr, PAR_CON_FALS_EST), y = origen->y - Par(sr, PAR_CON_FALS_NORD);
    double s = DonaSigneZeroPositiu(n);
    double rho = s * std::sqrt(x * x + (rho_0 - y) * (rho_0 - y));
    double theta = std::atan2(s * x, s * (rho_0 - y));
    double fi;
    if (std::fabs(rho) < 1e-8)
        fi = n >= 0.0 ? MIG_PI : -MIG_PI;
    else
        fi = 2.0 * std::atan(std::pow(r * f / rho, 1.0 / n)) - MIG_PI;
    double lambda = theta / n + Par(sr, PAR_CON_LAMBDA_0);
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
    const double *c = sr->projeccio.CONSTANTS, n = c[0], f = c[1];
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    double fi = origen->y;
    // Latitudes beyond the far side of the cone take the radius of 33.75 degrees there.
    if ((n > 0.0 && fi < -FI_LIMIT_CON) || (n < 0.0 && fi > FI_LIMIT_CON))
        fi = -FI_LIMIT_CON * DonaSigneZeroPositiu(n);
    double rho = el.a * f * std::pow(CalculaTConforme(el.e, fi), n);
    EscriuPla(sr, desti, origen, rho, n * (origen->x - Par(sr, PAR_CON_LAMBDA_0)), c[2]);
    return 0;
}

uint32_t InversaLCCEllipsoide(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, n = c[0], f = c[1], rho_0 = c[2];
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    origen->x -= Par(sr, PAR_CON_FALS_EST);
    origen->y -= Par(sr, PAR_CON_FALS_NORD);
    double x = origen->x, y = origen->y;
    double s = DonaSigneZeroPositiu(n);
    double rho = s * std::sqrt(x * x + (rho_0 - y) * (rho_0 - y));
    double t = std::pow(rho / (el.a * f), 1.0 / n);
    double chi = MIG_PI - 2.0 * std::atan(t);
    desti->x = std::atan2(s * x, s * (rho_0 - y)) / n + Par(sr, PAR_CON_LAMBDA_0);
    desti->y = CalculaLatitudDesDeConforme(sr, chi);
    desti->z = origen->z;
    return 0;
}

// Albers equal-area conic

uint32_t DirectaAlbers(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a, n = c[0];
    double rho = r * std::sqrt(c[1] - 2.0 * n * std::sin(origen->y)) / n;
    EscriuPla(sr, desti, origen, rho, n * (origen->x - Par(sr, PAR_CON_LAMBDA_0)), c[2]);
    return 0;
}

uint32_t InversaAlbers(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, r = sr->ellipsoide.a, n = c[0];
    double x = origen->x - Par(sr, PAR_CON_FALS_EST);
    double d = c[2] - (origen->y - Par(sr, PAR_CON_FALS_NORD));
    desti->z = origen->z;
    if (SonIgualsTolerantDouble(d, 0.0)) return 1;
    double rho = std::sqrt(x * x + d * d);
    double rn = rho * n / r;
    desti->x = std::atan2(x, d) / n + Par(sr, PAR_CON_LAMBDA_0);
    // Beyond the polar circles of the cone the sine leaves [-1, 1]: clamped, code 1.
    double s = (c[1] - rn * rn) / (2.0 * n);
    if (s > 1.0 || s < -1.0)
    {
        desti->y = s > 0.0 ? MIG_PI : -MIG_PI;
        return 1;
    }
    desti->y = std::asin(s);
    return 0;
}

// Equidistant conic

double ArcMeridiaConica(const SISTEMA_REFERENCIA *sr, double fi)
{
    return sr->ellipsoide.InvF == 0.0 ? sr->ellipsoide.a * fi : CalculaArcMeridia(sr, fi);
}

uint32_t DirectaEqdc(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS;
    double rho = sr->ellipsoide.a * c[CT_EQDC_G] - ArcMeridiaConica(sr, origen->y);
    EscriuPla(sr, desti, origen, rho, c[CT_EQDC_N] * (origen->x - Par(sr, PAR_CON_LAMBDA_0)),
              c[CT_EQDC_RHO_0]);
    return 0;
}

uint32_t InversaEqdc(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double *c = sr->projeccio.CONSTANTS, n = c[CT_EQDC_N], rho_0 = c[CT_EQDC_RHO_0];
    const double a = sr->ellipsoide.a;
    origen->x -= Par(sr, PAR_CON_FALS_EST);
    origen->y -= Par(sr, PAR_CON_FALS_NORD);
    double x = origen->x, y = origen->y;
    double rho = std::sqrt(x * x + (rho_0 - y) * (rho_0 - y)), theta;
    if (n >= 0.0)
        theta = std::atan2(x, rho_0 - y);
    else
    {
        rho = -rho;
        theta = std::atan2(-x, -(rho_0 - y));
    }
    double lambda = theta / n + Par(sr, PAR_CON_LAMBDA_0);
    double fi;
    if (sr->ellipsoide.InvF == 0.0)
        fi = c[CT_EQDC_G] - rho / a;
    else
    {
        double mu = (a * c[CT_EQDC_G] - rho) / DonaDivisorLatitudRectificant(sr);
        fi = CalculaLatitudPeu(sr, mu, CT_EQDC_E1);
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

void InstallaPassos(SISTEMA_REFERENCIA *sr, FUNCIO_PAS_SIST_REF directa, FUNCIO_PAS_SIST_REF inversa)
{
    sr->projeccio.ProjeccioDirecta = directa;
    sr->projeccio.ProjeccioInversa = inversa;
}

char *EscriuParametresConica(const SISTEMA_REFERENCIA *sr, char *buffer, const char *format)
{
    sprintf(buffer, format, Par(sr, PAR_CON_LAMBDA_0) * RADIANS_A_GRAUS,
            Par(sr, PAR_CON_FI_0) * RADIANS_A_GRAUS, Par(sr, PAR_CON_FI_1) * RADIANS_A_GRAUS,
            Par(sr, PAR_CON_FI_2) * RADIANS_A_GRAUS, Par(sr, PAR_CON_FALS_EST), Par(sr, PAR_CON_FALS_NORD));
    return buffer;
}

const char FORMAT_CONICA[] =
    "lambda_0: %.3f\nfi_0: %.3f, fi_1: %.3f, fi_2: %.3f\nfals est: %.2f, fals nord: %.2f\n";
const char FORMAT_ALBERS[] =
    "lambda_0: %.3f, fi_0: %.3f, fi_1: %.3f, fi_2: %.3f\nfals est: %.2f, fals nord: %.2f\n";
} // namespace

double CalculaMConica(double e2, double fi)
{
    double s = std::sin(fi);
    return std::cos(fi) / std::sqrt(1.0 - e2 * s * s);
}

double CalculaTConforme(double e, double fi)
{
    double s = std::sin(fi);
    if (SonIgualsTolerantFloat(s, -1.0)) return SENSE_VALOR_T_CONFORME;
    return std::sqrt(((1.0 - s) / (1.0 + s)) * std::pow((1.0 + e * s) / (1.0 - e * s), e));
}

char *EscriuParametresLambertConica(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    return EscriuParametresConica(sr, buffer, FORMAT_CONICA);
}

char *EscriuParametresAlbers(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    return EscriuParametresConica(sr, buffer, FORMAT_ALBERS);
}

char *EscriuParametresConicaEquidistant(const SISTEMA_REFERENCIA *sr, char *buffer)
{
    return EscriuParametresConica(sr, buffer, FORMAT_CONICA);
}

int PreparaLambertConica(SISTEMA_REFERENCIA *sr)
{
    ConverteixAngles(sr);
    const double fi_0 = Par(sr, PAR_CON_FI_0), fi_1 = Par(sr, PAR_CON_FI_1), fi_2 = Par(sr, PAR_CON_FI_2);
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    if (el.InvF == 0.0)
    {
        if (AssignaConstantsProjeccio(sr, N_CONSTANTS_LCC_ESFERA)) return 1;
        double *c = sr->projeccio.CONSTANTS;
        double n = fi_1 == fi_2
                       ? std::sin(fi_1)
                       : std::log(std::cos(fi_1) / std::cos(fi_2)) /
                             std::log(std::tan(PI / 4.0 + fi_2 / 2.0) / std::tan(PI / 4.0 + fi_1 / 2.0));
        double f = std::cos(fi_1) * std::pow(std::tan(PI / 4.0 + fi_1 / 2.0), n) / n;
        c[0] = n;
        c[1] = f;
        c[2] = el.a * f / std::pow(std::tan(PI / 4.0 + fi_0 / 2.0), n);
        InstallaPassos(sr, DirectaLCCEsfera, InversaLCCEsfera);
        return 0;
    }
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_LCC_ELLIPSOIDE)) return 1;
    double *c = sr->projeccio.CONSTANTS;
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
        c[5] = m2;
        c[6] = t2;
    }
    double f = m1 / (n * std::pow(t1, n));
    if (SonIgualsTolerantFloat(f, 0.0)) return 1;
    double t0 = CalculaTConforme(el.e, fi_0);
    if (t0 == SENSE_VALOR_T_CONFORME) return 1;
    c[0] = n;
    c[1] = f;
    c[2] = el.a * f * std::pow(t0, n);
    c[3] = m1;
    c[4] = t1;
    c[7] = t0;
    InstallaPassos(sr, DirectaLCCEllipsoide, InversaLCCEllipsoide);
    return 0;
}

int PreparaAlbers(SISTEMA_REFERENCIA *sr)
{
    if (sr->ellipsoide.InvF != 0.0)
    {
        MostraErrorMissatge(msg_general::Projeccio_s_nomes_esfera, DonaNomProjeccioMissatge(sr));
        return 1;
    }
    ConverteixAngles(sr);
    if (AssignaConstantsProjeccio(sr, N_CONSTANTS_ALBERS)) return 1;
    const double fi_0 = Par(sr, PAR_CON_FI_0), fi_1 = Par(sr, PAR_CON_FI_1), fi_2 = Par(sr, PAR_CON_FI_2);
    double *c = sr->projeccio.CONSTANTS;
    double n = (std::sin(fi_1) + std::sin(fi_2)) / 2.0;
    if (SonIgualsTolerantDouble(n, 0.0)) return 1;
    double cc = std::cos(fi_1) * std::cos(fi_1) + 2.0 * n * std::sin(fi_1);
    c[0] = n;
    c[1] = cc;
    c[2] = sr->ellipsoide.a * std::sqrt(cc - 2.0 * n * std::sin(fi_0)) / n;
    InstallaPassos(sr, DirectaAlbers, InversaAlbers);
    return 0;
}

int PreparaConicaEquidistant(SISTEMA_REFERENCIA *sr)
{
    ConverteixAngles(sr);
    const double fi_0 = Par(sr, PAR_CON_FI_0), fi_1 = Par(sr, PAR_CON_FI_1), fi_2 = Par(sr, PAR_CON_FI_2);
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    bool esfera = el.InvF == 0.0;
    if (AssignaConstantsProjeccio(sr, esfera ? N_CONSTANTS_EQDC_ESFERA : N_CONSTANTS_EQDC_ELLIPSOIDE))
        return 1;
    double *c = sr->projeccio.CONSTANTS;
    if (esfera)
    {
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
        double e1 = CalculaE1(sr);
        c[CT_EQDC_E1] = e1;
        c[CT_EQDC_E1 + 1] = e1 * e1;
        c[CT_EQDC_E1 + 2] = e1 * e1 * e1;
        c[CT_EQDC_E1 + 3] = e1 * e1 * e1 * e1;
    }
    InstallaPassos(sr, DirectaEqdc, InversaEqdc);
    return 0;
}
