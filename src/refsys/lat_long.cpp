/*
 * Passes geographic coordinates between degrees on the plane side and radians on the other,
 * limiting them to half a turn of longitude and a quarter turn of latitude. Preparation clears the
 * constants and installs the two steps, which use neither the reference system nor shared state.
 */
#include "refsys/lat_long.h"

#include "refsys/projection_formulas.h"

#include <cstdlib>

static uint32_t DonaNParametresLatLong()
{
    return 0;
}

static const char *DonaNomParametreLatLong(double *, uint32_t)
{
    return nullptr;
}

static char *EscriuParametresLatLong(const SISTEMA_REFERENCIA *, char *buffer)
{
    *buffer = '\0';
    return buffer;
}

static int PreparaLatLong(SISTEMA_REFERENCIA *sr)
{
    PROJECCIO_SR &p = sr->projeccio;
    // CONSTANTS must be null or own memory that free accepts. Clearing the pointer and the count
    // together keeps a later preparation from freeing the block twice.
    free(p.CONSTANTS);
    p.CONSTANTS = nullptr;
    p.N_CONSTANTS = 0;
    p.ProjeccioInversa = ProjeccioInversaLatLong;
    p.ProjeccioDirecta = ProjeccioDirectaLatLong;
    return 0;
}

uint32_t ProjeccioInversaLatLong(const SISTEMA_REFERENCIA *, PUNT_3D *desti, PUNT_3D *origen)
{
    uint32_t codi = 0;
    double lambda = origen->x * GRAUS_A_RADIANS;
    lambda = FitaProjeccio(lambda, PI_SIST_REF, &codi);
    double fi = origen->y * GRAUS_A_RADIANS;
    fi = FitaProjeccio(fi, PI_SIST_REF / 2.0, &codi);
    desti->x = lambda;
    desti->y = fi;
    desti->z = origen->z;
    return codi;
}

// The limits are tested in radians, before conversion: x = 4 gives 180 and code 1, while exactly
// PI is converted normally with code 0.
uint32_t ProjeccioDirectaLatLong(const SISTEMA_REFERENCIA *, PUNT_3D *desti, PUNT_3D *origen)
{
    uint32_t codi = 0;
    if (origen->x > PI_SIST_REF)
    {
        desti->x = 180.0;
        codi = 1;
    }
    else if (origen->x < -PI_SIST_REF)
    {
        desti->x = -180.0;
        codi = 1;
    }
    else
        desti->x = origen->x * RADIANS_A_GRAUS;
    if (origen->y > PI_SIST_REF / 2.0)
    {
        desti->y = 90.0;
        codi = 1;
    }
    else if (origen->y < -PI_SIST_REF / 2.0)
    {
        desti->y = -90.0;
        codi = 1;
    }
    else
        desti->y = origen->y * RADIANS_A_GRAUS;
    desti->z = origen->z;
    return codi;
}

const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_LAT_LONG = {
    "lat/long", DonaNParametresLatLong, DonaNomParametreLatLong, PreparaLatLong, EscriuParametresLatLong};
