// "Goode_Homolosine": the interrupted homolosine of twelve lobes, sinusoidal between 40 44' 11.8"
// north and south and Mollweide beyond; sphere only. Its one parameter, "interrup", is not read.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

#define N_PARAMETRES_GOODE 1
// One constant per lobe: the false easting of its central meridian.
#define N_LOBULS_GOODE 12

// One turn at most: d - 2 pi sign(d) (zero counting as positive) when |d| >= pi, else d.
double AjustaLongitudGoode(double d);

// Name and operations of "Goode_Homolosine" for the registry.
extern const ENTRADA_REGISTRE_PROJECCIO PROJECCIO_GOODE;
uint32_t ProjeccioDirectaGoode(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
// Leaves the input's x less the false easting of its lobe; code 1 for a point in an
// interruption or outside the disc of a Mollweide lobe (the point is still written).
uint32_t ProjeccioInversaGoode(const SISTEMA_REFERENCIA *sr, PUNT_3D *desti, PUNT_3D *origen);
// The lobe of a geographic point, and of a plane point on a sphere of radius r.
int DonaLobulGoode(double lambda, double fi);
int DonaLobulGoodePla(double x, double y, double r);
