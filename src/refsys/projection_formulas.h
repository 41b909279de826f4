// What every projection shares: the tolerances of its tests, the degree-radian factors, the
// series of the ellipsoid (meridian arc, prime-vertical radius, footpoint latitude, latitude
// from the conformal and the authalic latitude), the name a refused set-up shows, the table of
// a projection's parameters, and the storing of its constants and steps.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define GRAUS_A_RADIANS 0.017453292519943295
#define RADIANS_A_GRAUS 57.29577951308232
#define PI_SIST_REF 3.14159265358979323846

// |u - v| <= 25 eps max(|u|, |v|), eps of float or of double; and |v| <= 25 eps of float.
bool SonIgualsTolerantFloat(double u, double v);
bool SonIgualsTolerantDouble(double u, double v);
bool EsZeroAbsolut(double v);

// +1 for 0 or a positive x, -1 for a negative one.
double DonaSigneZeroPositiu(double x);
// M(fi): the meridional distance from the equator on the system's ellipsoid.
double CalculaArcMeridia(const SISTEMA_REFERENCIA *sr, double fi);
// N(fi): the radius of curvature in the prime vertical.
double CalculaGranNormal(const SISTEMA_REFERENCIA *sr, double fi);
// The footpoint latitude of the rectifying latitude mu, from e1, e1^2, e1^3 and e1^4 kept by
// the calling projection in its constants from slot `slot_e1` on.
double CalculaLatitudPeu(const SISTEMA_REFERENCIA *sr, double mu, uint32_t slot_e1);
// The rectifying-latitude divisor a (1 - e2/4 - 3e4/64 - 5e6/256) and e1.
double DonaDivisorLatitudRectificant(const SISTEMA_REFERENCIA *sr);
double CalculaE1(const SISTEMA_REFERENCIA *sr);
// e1, e1^2, e1^3 and e1^4 into the constants from slot `slot_e1` on, where CalculaLatitudPeu reads them.
void PosaPotenciesE1(SISTEMA_REFERENCIA *sr, uint32_t slot_e1);
// The geodetic latitude of a conformal latitude chi, and of an authalic latitude beta.
double CalculaLatitudDesDeConforme(const SISTEMA_REFERENCIA *sr, double chi);
double CalculaLatitudDesDeAutalica(const SISTEMA_REFERENCIA *sr, double beta);

// The value in parameter slot i of the projection record.
inline double DonaParametreProjeccio(const SISTEMA_REFERENCIA *sr, uint32_t i)
{
    return sr->projeccio.PARAMETRES[i].valor;
}

// v held within [-limit, limit]; codi becomes 1 when it was outside.
inline double FitaProjeccio(double v, double limit, uint32_t *codi)
{
    if (v > limit)
    {
        *codi = 1;
        return limit;
    }
    if (v < -limit)
    {
        *codi = 1;
        return -limit;
    }
    return v;
}

// The name a set-up message gives the projection: DESC_PRJ, else ID_PRJ.
const char *DonaNomProjeccioMissatge(const SISTEMA_REFERENCIA *sr);
// Whether the figure is a sphere; else false after the message that the projection is only
// made for the sphere.
bool EsEsfera(const SISTEMA_REFERENCIA *sr);
// Allocates n zeroed constants into the projection record (message 264 and a count of 0 on
// failure). 0 done, 1 failed.
int AssignaConstantsProjeccio(SISTEMA_REFERENCIA *sr, uint32_t n);

// Installs the forward and inverse steps of a prepared projection.
void InstallaPassosProjeccio(SISTEMA_REFERENCIA *sr, FUNCIO_PAS_SIST_REF directa,
                             FUNCIO_PAS_SIST_REF inversa);

// One parameter of a projection, by position in its unit's table: its name and code default.
struct PARAMETRE_REGISTRE_PROJECCIO
{
    const char *nom;
    double defecte;
};

// The name of parameter `i` of a table of `n` with its code default, or null past the count:
// what a projection's name operation answers.
const char *DonaNomParametreTaula(const PARAMETRE_REGISTRE_PROJECCIO *taula, uint32_t n, double *defecte,
                                  uint32_t i);

// The count and name operations of a projection whose parameters are the `n` of `taula`.
template <const PARAMETRE_REGISTRE_PROJECCIO *taula, uint32_t n> struct TaulaParametresProjeccio
{
    static uint32_t DonaNParametres() { return n; }
    static const char *DonaNomParametre(double *defecte, uint32_t i)
    {
        return DonaNomParametreTaula(taula, n, defecte, i);
    }
};
