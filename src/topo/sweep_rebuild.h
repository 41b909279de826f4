// The lines of the store rebuilt after the sweep-line intersection: walks from point to point
// along the segments found by the sweep, passing through points where lines merely go on and
// stopping where three or more ways meet or lines of different origin meet; each walk becomes a
// new line with its vertices, heights, origins, flag byte and load number.
#pragma once

#include "topo/line_store.h"
#include "topo/sweep_state.h"

#include <cstdint>
#include <vector>

// The store's lines replaced by the walks over the sweep's points (the state of the sweep unit)
// and by the stretches left out of the sweep, each as its input line had it, sorted by load number
// and then vertex count. False after a message (the store as it was).
bool RefaLiniesEscombrat(MAGATZEM_LINIES *m, const std::vector<TRAM_LLIURAT> &lliurats);

// Order of the final sort: load number, then vertex count (a stable sort keeps the rest).
bool ComparaLiniesSortida(const LINIA_MAGATZEM &a, const LINIA_MAGATZEM &b);

// Index of the first end of the point not walked yet; false when none.
bool PrimerExtremNoVisitat(const PUNT_ESCOMBRAT *punt, uint16_t *index);
