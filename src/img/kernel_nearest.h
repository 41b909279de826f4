// Nearest neighbour (method 0): the value of the cell that holds the point; the no-value for a
// point outside [0, columns) x [0, rows), a coordinate that is not a number, or a cell that
// matches the NODATA value while the window has one (integer types exactly, real and double
// within 25 x 2^-23 of the larger magnitude, two non-finite values matching).
#pragma once

#include "img/interpolation_kernels.h"

NUCLI_INTERPOLACIO InterpolaVeiProperByte, InterpolaVeiProperInteger, InterpolaVeiProperUInteger,
    InterpolaVeiProperLong, InterpolaVeiProperReal, InterpolaVeiProperDouble;
