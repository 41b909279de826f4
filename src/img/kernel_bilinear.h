// Bilinear kernels (method 1): interpolation between the centres of the 2 x 2 cells around the
// point, the block moved inward to stay in the window and extrapolated beyond the centres.
// With the NODATA flag set, NODATA corners take the value of a valid corner of the block (in
// the order N00, N01, N11, N10) and a block of four NODATA cells has no value; an empty window
// has none either, nor a point whose coordinates are not finite.
//
// Integer types round half away from zero and saturate at their type's range; real saturates
// at +-5.3e37 (NaN gives -5.3e37), double at +-2.9e+301 (NaN gives the no-value). NODATA:
// integer types exactly, real within 25 x 2^-23, double within 25 x 2^-52.
#pragma once

#include "img/interpolation_kernels.h"

NUCLI_INTERPOLACIO InterpolaBilinealByte, InterpolaBilinealInteger, InterpolaBilinealUInteger,
    InterpolaBilinealLong, InterpolaBilinealReal, InterpolaBilinealDouble;
