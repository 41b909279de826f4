// Tolerant equality of extents and of minimum-maximum ranges, as descriptions of the same data
// are compared: the no-value number (either sign), infinities and NaN all stand for "absent";
// present values agree within 25 machine epsilons, relative.
#pragma once

#include "refsys/envelope.h"

// 0 when the two agree, 1 when they differ; two null pointers agree, one null pointer differs.
int ComparaEnvolupantsMD(const ENVOLUPANT *a, const ENVOLUPANT *b);
// The same for a range of two doubles, minimum then maximum.
int ComparaMinMaxMD(const double *a, const double *b);
