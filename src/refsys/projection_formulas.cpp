/*
 * Gives the projection units their common arithmetic and record handling. The tolerant comparisons
 * pick out special cases, and the series turn latitudes into distances and auxiliary latitudes
 * back into geodetic ones, in radians, from the ellipsoid's stored powers of the eccentricity. The
 * footpoint path has an order: AssignaConstantsProjeccio allocates the constants, PosaPotenciesE1
 * fills four of them, and only then can CalculaLatitudPeu read them. The other functions store a
 * projection's steps, look up its parameter names and check for a sphere.
 */
#include "refsys/projection_formulas.h"

#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
const double EPSILON_FLOAT = 1.1920929e-07;
const double EPSILON_DOUBLE = 2.220446e-16;
const double ZERO_ABSOLUT = 2.9802322387695312e-6;
} // namespace

bool SonIgualsTolerantFloat(double u, double v)
{
    // The tolerance is relative, so against 0 only an exact 0 matches, while around 1.5708 it
    // allows a difference of about 4.7e-6.
    return std::fabs(u - v) <= 25.0 * EPSILON_FLOAT * std::fmax(std::fabs(u), std::fabs(v));
}

bool SonIgualsTolerantDouble(double u, double v)
{
    return std::fabs(u - v) <= 25.0 * EPSILON_DOUBLE * std::fmax(std::fabs(u), std::fabs(v));
}

bool EsZeroAbsolut(double v)
{
    // The bound is absolute, unlike the two relative tests above, so 1e-6 counts as zero here.
    return std::fabs(v) <= ZERO_ABSOLUT;
}

double DonaSigneZeroPositiu(double x)
{
    // Negative zero is not below 0.0, so it gives +1 as well.
    return x < 0.0 ? -1.0 : 1.0;
}

double CalculaArcMeridia(const SISTEMA_REFERENCIA *sr, double fi)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    // At fi = pi/2 the sines vanish and the arc is DonaDivisorLatitudRectificant times pi/2. The
    // coefficient of fi must stay equal to that divisor, or mu = M / divisor no longer matches
    // this arc.
    return el.a * ((1.0 - el.e2 / 4.0 - 3.0 * el.e4 / 64.0 - 5.0 * el.e6 / 256.0) * fi -
                   (3.0 * el.e2 / 8.0 + 3.0 * el.e4 / 32.0 + 45.0 * el.e6 / 1024.0) * std::sin(2.0 * fi) +
                   (15.0 * el.e4 / 256.0 + 45.0 * el.e6 / 1024.0) * std::sin(4.0 * fi) -
                   (35.0 * el.e6 / 3072.0) * std::sin(6.0 * fi));
}

double CalculaGranNormal(const SISTEMA_REFERENCIA *sr, double fi)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    double s = std::sin(fi);
    double e2s2 = el.e2 * s * s;
    if (SonIgualsTolerantDouble(e2s2, 1.0)) return el.a;
    return el.a / std::sqrt(1.0 - e2s2);
}

double DonaDivisorLatitudRectificant(const SISTEMA_REFERENCIA *sr)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    return el.a * (1.0 - el.e2 / 4.0 - 3.0 * el.e4 / 64.0 - 5.0 * el.e6 / 256.0);
}

double CalculaE1(const SISTEMA_REFERENCIA *sr)
{
    // On a sphere e2 is 0, so r is 1 and e1 is 0, and CalculaLatitudPeu then returns mu unchanged.
    double r = std::sqrt(1.0 - sr->ellipsoide.e2);
    return (1.0 - r) / (1.0 + r);
}

void PosaPotenciesE1(SISTEMA_REFERENCIA *sr, uint32_t slot_e1)
{
    // The constants must already be allocated with at least slot_e1 + 4 entries, as no bound is
    // checked here.
    double *c = sr->projeccio.CONSTANTS + slot_e1;
    double e1 = CalculaE1(sr);
    c[0] = e1;
    c[1] = e1 * e1;
    c[2] = e1 * e1 * e1;
    c[3] = e1 * e1 * e1 * e1;
}

double CalculaLatitudPeu(const SISTEMA_REFERENCIA *sr, double mu, uint32_t slot_e1)
{
    const double *c = sr->projeccio.CONSTANTS + slot_e1;
    double e1 = c[0], e1_2 = c[1], e1_3 = c[2], e1_4 = c[3];
    return mu + (3.0 * e1 / 2.0 - 27.0 * e1_3 / 32.0) * std::sin(2.0 * mu) +
           (21.0 * e1_2 / 16.0 - 55.0 * e1_4 / 32.0) * std::sin(4.0 * mu) +
           (151.0 * e1_3 / 96.0) * std::sin(6.0 * mu) + (1097.0 * e1_4 / 512.0) * std::sin(8.0 * mu);
}

double CalculaLatitudDesDeConforme(const SISTEMA_REFERENCIA *sr, double chi)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    return chi +
           (el.e2 / 2.0 + 5.0 * el.e4 / 24.0 + el.e6 / 12.0 + 13.0 * el.e8 / 360.0) * std::sin(2.0 * chi) +
           (7.0 * el.e4 / 48.0 + 29.0 * el.e6 / 240.0 + 811.0 * el.e8 / 11520.0) * std::sin(4.0 * chi) +
           (7.0 * el.e6 / 120.0 + 81.0 * el.e8 / 1120.0) * std::sin(6.0 * chi) +
           (4279.0 * el.e8 / 161280.0) * std::sin(8.0 * chi);
}

double CalculaLatitudDesDeAutalica(const SISTEMA_REFERENCIA *sr, double beta)
{
    const ELLIPSOIDE_SR &el = sr->ellipsoide;
    return beta + (el.e2 / 3.0 + 31.0 * el.e4 / 180.0 + 517.0 * el.e6 / 5040.0) * std::sin(2.0 * beta) +
           (23.0 * el.e4 / 360.0 + 251.0 * el.e6 / 3780.0) * std::sin(4.0 * beta) +
           (761.0 * el.e6 / 45360.0) * std::sin(6.0 * beta);
}

const char *DonaNomProjeccioMissatge(const SISTEMA_REFERENCIA *sr)
{
    return sr->projeccio.DESC_PRJ ? sr->projeccio.DESC_PRJ : sr->projeccio.ID_PRJ;
}

int AssignaConstantsProjeccio(SISTEMA_REFERENCIA *sr, uint32_t n)
{
    PROJECCIO_SR &p = sr->projeccio;
    // A repeated set-up releases its earlier constants here, so the pointer must be null or come
    // from the heap.
    free(p.CONSTANTS);
    p.CONSTANTS = static_cast<double *>(calloc(n, sizeof(double)));
    if (!p.CONSTANTS)
    {
        p.N_CONSTANTS = 0;
        MostraSenseMemoria();
        return 1;
    }
    p.N_CONSTANTS = n;
    return 0;
}

void InstallaPassosProjeccio(SISTEMA_REFERENCIA *sr, FUNCIO_PAS_SIST_REF directa, FUNCIO_PAS_SIST_REF inversa)
{
    sr->projeccio.ProjeccioDirecta = directa;
    sr->projeccio.ProjeccioInversa = inversa;
}

const char *DonaNomParametreTaula(const PARAMETRE_REGISTRE_PROJECCIO *taula, uint32_t n, double *defecte,
                                  uint32_t i)
{
    // Past the end *defecte keeps whatever the caller had in it.
    if (i >= n) return nullptr;
    *defecte = taula[i].defecte;
    return taula[i].nom;
}

bool EsEsfera(const SISTEMA_REFERENCIA *sr)
{
    // An inverse flattening of 0 marks the sphere, since the true ratio would be infinite.
    if (sr->ellipsoide.InvF == 0.0) return true;
    MostraErrorMissatge(msg_general::Projeccio_s_nomes_esfera, DonaNomProjeccioMissatge(sr));
    return false;
}
