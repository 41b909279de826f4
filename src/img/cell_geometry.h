// Cell sides of a raster: computed from an extent and a number of columns and rows, and compared
// under the two tolerances of the library (equal sides: same grid; close sides: close enough to
// combine). Extents are fitted to whole cells by img/grid_alignment.h.
#pragma once

#include <cstdint>

// Bit of the caller's flag word set when the user cancels the warning on non-square cells: the
// layer is not read.
#define CELLA_NO_QUADRADA_CANCELLADA 0x4u

// Width = (maximum x - minimum x) / columns, height = (maximum y - minimum y) / rows. 0 for square
// cells; 1 when columns or rows is 0 (nothing written) or the sides are not equal under
// CostatsCellaIguals (both written). With a name text (empty or not) the non-square case asks
// with message 601; Cancel, or a silenced box, sets CELLA_NO_QUADRADA_CANCELLADA in the flag
// word when one is given. Without a name text nothing is shown.
int CalculaCostatCella(double *amplada, double *alcada, const double envolupant[4], int32_t columnes,
                       int32_t files, const char *unitats, uint32_t *indicadors, const char *nom);

// |a - b| <= 1e-6 x f (equal) or 1e-4 x f (close): f the number of the units in one metre (1
// when the units are absent or unknown), times 1000 when the units are degrees.
bool CostatsCellaIguals(double a, double b, const char *unitats);
bool CostatsCellaSemblants(double a, double b, const char *unitats);
