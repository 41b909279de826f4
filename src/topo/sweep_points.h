// The point order of the sweep-line intersection of a lines-to-arcs run: points by increasing x
// and, on one vertical, by decreasing y; points closer than the tolerance in both coordinates are
// one point, and a point within the tolerance in x only can take the x of the point it meets
// (snapping). The loader uses the same comparison to drop repeated vertices.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

// Result of ComparaPuntsEscombrat when the key's x was snapped to the other point's: the search
// starts again with the snapped key.
#define PUNT_ESCOMBRAT_AJUSTAT (-3)

// -1, 0 or 1 as `a` comes before, is the same point as, or comes after `b`; with `ajusta`, a key
// whose x lies within the tolerance of b's (but is not equal to it) takes b's x and the result is
// PUNT_ESCOMBRAT_AJUSTAT. The first such move to a smaller x is kept as the snap-back abscissa.
int ComparaPuntsEscombrat(PUNT_2D *a, const PUNT_2D *b, bool ajusta, double tolerancia);

// The x to which the first backward snap moved a point, or 2.9e+301 when none did.
double DonaAbscissaAjustEnrere();
// Back to "no backward snap" (start of a sweep, tests).
void ReiniciaAbscissaAjustEnrere();
