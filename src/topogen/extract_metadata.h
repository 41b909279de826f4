// The description of a layer saved from a selection: its ".rel" metadata or, for layers described
// by the older key : value documentation, its ".dvt", ".dva" and ".dvn", or ".dvp" file.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

struct CONTEXT_SELECCIO;

// A new layer (`nova` 1) gets a copy of the input's description titled "Selection of -> T" (T the
// input's title, or its base path when it has none), the extent `env` and the run in its lineage;
// an appended layer (`nova` 0) keeps its own, with the extent updated. An arc layer's node layer is
// described alike and its list of cycled polygon files emptied; a polygon layer is registered in
// its arc source's cycled files unless the input was converted. 0 done, 1 after a message (16, 51,
// 264 or the readers' and writers'); what was written before a failure stays.
int DesaMetaDadesSeleccio(const CONTEXT_SELECCIO *ctx, uint8_t nova, const ENVOLUPANT *env);
