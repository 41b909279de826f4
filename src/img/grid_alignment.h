// Fitting an extent to whole cells before a raster is created: the number of columns and rows
// follows from the extent and the cell sides, and the extent moves so that it holds exactly that
// many cells, optionally on the grid of another raster.
#pragma once

#include <cstdint>

struct ENVOLUPANT;

// Fitting modes: the ends snapped to multiples of the cell side counted from 0.
#define AJUST_MALLA_ARRODONEIX 1 // to the nearest multiple
#define AJUST_MALLA_CAP_DINS 2   // inwards
#define AJUST_MALLA_CAP_FORA 3   // outwards
// Any other mode leaves the ends where they are.

// One axis: the ends snapped by the mode, the count the tolerant ceiling of the cells between
// them (a quotient within 25 float epsilons above a whole number counts as that number), and
// then the far end set from the kept end and the count. 0 done, 1 (nothing changed) when the
// cell side is not larger than DBL_EPSILON.
int32_t AjustaIntervalAMallaDesDelMinim(double *minim, double *maxim, double costat, int32_t *n,
                                        int32_t mode);
int32_t AjustaIntervalAMallaDesDelMaxim(double *minim, double *maxim, double costat, int32_t *n,
                                        int32_t mode);

// X keeping the west edge, then Y keeping the north edge. 0, or 1 as soon as one axis fails (X
// stays fitted when only Y failed). A degenerate axis gets 0 cells.
int32_t AjustaAmbitAMalla(double *min_x, double *max_x, double *min_y, double *max_y, double costat_x,
                          double costat_y, int32_t *columnes, int32_t *files, int32_t mode);

// Flag of AjustaEnvolupantAMalla: the counts come from rounding the extent's size and the east
// and south edges follow them.
#define AJUST_ENVOLUPANT_COMPTES_ARRODONITS 0x1u

// Fits the extent to the grid whose origin is the minima of `origen` (null: no grid, neither edge
// moves unless the counts set the far one), the counts at least 1; then, with `multiple` above
// 1, widens each count to a multiple of it, moving the east and north edges.
void AjustaEnvolupantAMalla(int32_t *columnes, int32_t *files, ENVOLUPANT *envolupant,
                            const ENVOLUPANT *origen, double costat_x, double costat_y, uint32_t multiple,
                            uint32_t indicadors);
