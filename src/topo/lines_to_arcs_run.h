// The conversion step of a lines-to-arcs run: on a loaded store, the cleaning passes, the
// intersection (sweep, pairwise, or the sweep with a sampling start that hands over to either),
// the snapping of ends and the removal of lines that only helped, then the arc records and vertices of the result.
#pragma once

#include "topo/line_store.h"

#include <cstdint>

// Every line none of whose origins comes from a main layer is removed (and counted); a line
// without origins stays. 0.
uint32_t EliminaLiniesAuxiliars(MAGATZEM_LINIES *m);

// 0, or 1 after a message (7000 when messages are shown and no line is left, the output then
// closed and discarded; an earlier layer of the output's name stays as it was).
uint32_t ConverteixLiniesEnArcs(MAGATZEM_LINIES *m);

// A whole pairwise run from the arc layer at `entrada` (its ".arc" path) to the arc layer at
// `sortida`, tolerances from the units of the input, no messages for an empty result. 0, or 1
// after a message (also when the output cannot be opened: nothing is written then).
uint32_t ConverteixFitxerArcs(const char *entrada, const char *sortida);
