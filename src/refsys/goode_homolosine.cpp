/*
 * Projects a sphere piecewise: a point first selects one of twelve lobes, and the lobe's index
 * then gives its central meridian, its formula (sinusoidal or Mollweide), its longitude band and
 * its false easting. PreparaGoode computes the false eastings from the sphere's radius and
 * installs the two steps, which depend on them. The inverse selects the lobe from plane
 * coordinates with the same rule as the forward step, then uses the longitude band to detect
 * points that fall between lobes.
 */
#include "refsys/goode_homolosine.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/projection_formulas.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace
{
const double PI = PI_SIST_REF;
const double MIG_PI = PI_SIST_REF / 2.0;

const PARAMETRE_REGISTRE_PROJECCIO PARAMETRES[] = {{"interrup", 1}};
static_assert(std::size(PARAMETRES) == N_PARAMETRES_GOODE, "one name and default for each parameter slot");

// Bounds of the lobes, in radians: 40 44' 11.8", 40, 100, 20 and 80 degrees.
const double FI_HOMOLOSINE = 0.710987989993;
const double LAMBDA_40 = 0.698131700798;
const double LAMBDA_100 = 1.74532925199;
const double LAMBDA_20 = 0.349065850399;
const double LAMBDA_80 = 1.3962634016;

// Central meridians of the lobes, in degrees.
const double LAMBDA_C_GOODE[N_LOBULS_GOODE] = {-100, -100, 30, 30, -160, -60, -160, -60, 20, 140, 20, 140};
// Indexed like LAMBDA_C_GOODE and BANDA_GOODE and tied to the numbers Lobul returns; a change of
// lobe order has to be made in all of them.
const bool MOLLWEIDE_GOODE[N_LOBULS_GOODE] = {true, false, true,  false, false, false,
                                              true, true,  false, false, true,  true};
// The closed longitude band of each lobe.
const double BANDA_GOODE[N_LOBULS_GOODE][2] = {
    {-PI, -LAMBDA_40},       {-PI, -LAMBDA_40},         {-LAMBDA_40, PI},        {-LAMBDA_40, PI},
    {-PI, -LAMBDA_100},      {-LAMBDA_100, -LAMBDA_20}, {-PI, -LAMBDA_100},      {-LAMBDA_100, -LAMBDA_20},
    {-LAMBDA_20, LAMBDA_80}, {LAMBDA_80, PI},           {-LAMBDA_20, LAMBDA_80}, {LAMBDA_80, PI}};

const double K_MOLLWEIDE_X = 0.900316316158;
const double K_MOLLWEIDE_Y = 1.4142135623731;
// Pulls the Mollweide caps towards the equator so that they join the sinusoidal part: at
// FI_HOMOLOSINE both formulas give y of about 0.711 r.
const double DESPLACAMENT_MOLLWEIDE = 0.0528035274542;
const double INV_PI = 0.3183098861837907;

// The lobe from a latitude-like and a longitude-like value and the bounds scaled by k.
int Lobul(double l, double f, double k)
{
    // The equator belongs to the northern lobes, and a bounding meridian to the lobe on its west.
    // With k = 1, longitude -50 degrees at latitude 0 gives lobe 1, and at latitude -10 lobe 5.
    if (f >= 0.0)
    {
        bool oest = l <= -LAMBDA_40 * k;
        if (f >= FI_HOMOLOSINE * k) return oest ? 0 : 2;
        return oest ? 1 : 3;
    }
    int columna = l <= -LAMBDA_100 * k ? 0 : l <= -LAMBDA_20 * k ? 1 : l <= LAMBDA_80 * k ? 2 : 3;
    static const int SINUSOIDALS[4] = {4, 5, 8, 9}, MOLLWEIDES[4] = {6, 7, 10, 11};
    return f >= -FI_HOMOLOSINE * k ? SINUSOIDALS[columna] : MOLLWEIDES[columna];
}
} // namespace

using Parametres = TaulaParametresProjeccio<PARAMETRES, N_PARAMETRES_GOODE>;

double AjustaLongitudGoode(double d)
{
    if (std::fabs(d) >= PI) return d - 2.0 * PI * DonaSigneZeroPositiu(d);
    return d;
}

int DonaLobulGoode(double lambda, double fi)
{
    return Lobul(lambda, fi, 1.0);
}

int DonaLobulGoodePla(double x, double y, double r)
{
    // The angular bounds serve in the plane once multiplied by r, because on the equator x is r
    // times the longitude. Away from it each lobe narrows towards its own central meridian and so
    // does not cross these lines.
    return Lobul(x, y, r);
}

static char *EscriuParametresGoode(const SISTEMA_REFERENCIA *, char *buffer)
{
    buffer[0] = '\0';
    return buffer;
}

static int PreparaGoode(SISTEMA_REFERENCIA *sr)
{
    if (!EsEsfera(sr)) return 1;
    if (AssignaConstantsProjeccio(sr, N_LOBULS_GOODE)) return 1;
    // Each lobe is placed where its central meridian falls on the equator: -100 degrees gives
    // about -1.745 r.
    for (int i = 0; i < N_LOBULS_GOODE; i++)
        sr->projeccio.CONSTANTS[i] = sr->ellipsoide.a * LAMBDA_C_GOODE[i] * GRAUS_A_RADIANS;
    InstallaPassosProjeccio(sr, ProjeccioDirectaGoode, ProjeccioInversaGoode);
    return 0;
}

uint32_t ProjeccioDirectaGoode(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double r = sr->ellipsoide.a;
    double lambda = origen->x, fi = origen->y;
    int lobul = DonaLobulGoode(lambda, fi);
    double x0 = sr->projeccio.CONSTANTS[lobul];
    double d = AjustaLongitudGoode(lambda - LAMBDA_C_GOODE[lobul] * GRAUS_A_RADIANS);
    if (!MOLLWEIDE_GOODE[lobul])
    {
        desti->x = x0 + r * d * std::cos(fi);
        desti->y = r * fi;
    }
    else
    {
        double theta = fi, objectiu = PI * std::sin(fi);
        // Newton's method for theta + sin(theta) = pi sin(fi), ended by a step under 1e-10 or
        // after 31 rounds. The root is twice the Mollweide angle, hence the halving afterwards.
        // For latitude 60 degrees the halved angle is about 0.867 and y about 1.025 r.
        for (int i = 0; i < 31; i++)
        {
            double derivada = 1.0 + std::cos(theta);
            // At the pole the root is where the derivative vanishes: theta is already there.
            if (derivada == 0.0) break;
            double delta = -(theta + std::sin(theta) - objectiu) / derivada;
            theta += delta;
            if (std::fabs(delta) < 1e-10) break;
        }
        theta /= 2.0;
        desti->x = x0 + K_MOLLWEIDE_X * r * d * std::cos(theta);
        desti->y = r * (K_MOLLWEIDE_Y * std::sin(theta) - DESPLACAMENT_MOLLWEIDE * DonaSigneZeroPositiu(fi));
    }
    desti->z = origen->z;
    return 0;
}

uint32_t ProjeccioInversaGoode(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen)
{
    const double r = sr->ellipsoide.a;
    uint32_t codi = 0;
    // The lobe must be found before its false easting is taken off, since the bounds refer to the
    // whole map.
    int lobul = DonaLobulGoodePla(origen->x, origen->y, r);
    const double lambda_c = LAMBDA_C_GOODE[lobul] * GRAUS_A_RADIANS;
    origen->x -= sr->projeccio.CONSTANTS[lobul];
    double x = origen->x, y = origen->y;
    double lambda, fi;
    if (!MOLLWEIDE_GOODE[lobul])
    {
        fi = y / r;
        fi = FitaProjeccio(fi, MIG_PI, &codi);
        // At a pole the cosine vanishes and x no longer tells the longitude, so the central
        // meridian stands for it.
        if (std::fabs(std::fabs(fi) - MIG_PI) <= 1e-10)
            lambda = lambda_c;
        else
            lambda = AjustaLongitudGoode(x / (r * std::cos(fi)) + lambda_c);
    }
    else
    {
        // Undoes the shift of the caps; the sign of y can replace that of the latitude because the
        // Mollweide lobes lie away from the equator.
        double s = FitaProjeccio(
            (y + DESPLACAMENT_MOLLWEIDE * r * DonaSigneZeroPositiu(y)) / (K_MOLLWEIDE_Y * r), 1.0, &codi);
        double theta = std::asin(s);
        lambda = x / (K_MOLLWEIDE_X * r * std::cos(theta)) + lambda_c;
        if (lambda < -PI)
        {
            // PI is inside the band of the lobes that end there, so the band test below would not
            // report this case; the code is set here.
            lambda = PI;
            codi = 1;
        }
        // The equation the forward step iterates on is explicit in this direction.
        double s2 = FitaProjeccio((2.0 * theta + std::sin(2.0 * theta)) * INV_PI, 1.0, &codi);
        fi = std::asin(s2);
    }
    if (fi <= -MIG_PI)
        fi = -MIG_PI;
    else if (fi >= MIG_PI)
        fi = MIG_PI;
    if (lambda <= -PI)
        lambda = -PI;
    else if (lambda >= PI)
        lambda = PI;
    // A point in a gap gets a longitude past the edge of its lobe. In lobe 5 (centre -60) at
    // latitude -30, x = -25 degrees times r gives -60 + 35 / 0.866 = -19.6, beyond the edge at
    // -20, so the code is 1.
    if (lambda < BANDA_GOODE[lobul][0] || lambda > BANDA_GOODE[lobul][1]) codi = 1;
    desti->x = lambda;
    desti->y = fi;
    desti->z = origen->z;
    return codi;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_GOODE = {"Goode_Homolosine", Parametres::DonaNParametres,
                                                    Parametres::DonaNomParametre, PreparaGoode,
                                                    EscriuParametresGoode};
