// Weighted-majority kernels (method -1) for categorical bands: never blend, answer one cell
// value of the window. A point on a cell centre answers that cell. Otherwise, among the up to
// 2 x 2 cells whose centres surround the point (one column or row only where the point lies on
// a centre line; the block moved into the window, so a point outside takes the nearest border
// block), NODATA cells left out, each distinct value gathers the sum of 1 / distance from the
// point to the centres of its cells and the largest sum wins. Ties rotate, per kernel and per
// tie size (2, 3, 4), through process-wide counters: the first tie of two gives the value met
// first, the next the value met second, and so on.
//
// Values, NODATA and sums compare exactly for the integer types, within 25 x 2^-23 for real and
// 25 x 2^-52 for double (two non-finite values the same). The no-value for an empty window,
// every taking-part cell NODATA, a centre cell at NODATA, or a coordinate that is not finite.
// One thread at a time: the counters are plain process-wide state.
#pragma once

#include "img/interpolation_kernels.h"

NUCLI_INTERPOLACIO InterpolaMajoritariByte, InterpolaMajoritariInteger, InterpolaMajoritariUInteger,
    InterpolaMajoritariLong, InterpolaMajoritariReal, InterpolaMajoritariDouble;

// The same kernels under their other names.
inline constexpr NUCLI_INTERPOLACIO &InterpolaMajoritariaByte = InterpolaMajoritariByte;
inline constexpr NUCLI_INTERPOLACIO &InterpolaMajoritariaInteger = InterpolaMajoritariInteger;
inline constexpr NUCLI_INTERPOLACIO &InterpolaMajoritariaUInteger = InterpolaMajoritariUInteger;
inline constexpr NUCLI_INTERPOLACIO &InterpolaMajoritariaLong = InterpolaMajoritariLong;
inline constexpr NUCLI_INTERPOLACIO &InterpolaMajoritariaReal = InterpolaMajoritariReal;
inline constexpr NUCLI_INTERPOLACIO &InterpolaMajoritariaDouble = InterpolaMajoritariDouble;

// Puts every tie counter of the six kernels back to 0, as at program start.
void ReiniciaComptadorsEmpatMajoritari();
