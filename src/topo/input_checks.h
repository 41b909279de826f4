// The checks that prepare a lines-to-arcs run before anything is loaded: the six tolerances
// completed and their order checked, and the input layers' kinds, reference system, units,
// accuracy and resolution compared with those of a reference layer, from which the result's
// metadata record is made; a result that would overwrite an input is refused.
#pragma once

#include "topo/line_store.h"

#include <cstdint>

// Purposes of ComparaSistRefCapesEntrada.
#define PROPOSIT_LINIES_ORDINARI 2
#define PROPOSIT_LINIES_POLIGONS_GENERATS 3
#define PROPOSIT_LINIES_IMPORTACIO 4

// Completes the tolerances in place: negative ones (or, with one snapping tolerance, the arc snap
// spread to the other snapping tolerances) take the default of the units: 1e-5, or
// 8.997940382504015e-11 for degrees. With TOLERANCIES_AVISA_ORDRE an information box tells of
// each pair given in an inconsistent order (the tolerances are kept as they are). 0.
uint32_t ComprovaToleranciesLinies(TOLERANCIES_LINIES *t, const char *unitats);

// Sets the kind of every input layer, refuses layers that do not fit the requested result, checks
// that all share the reference system and units of layer `referencia` (0, or 1 when an auxiliary
// layer comes first), builds the result's metadata from that layer with its extent widened to all
// layers, and refuses an output that is one of the inputs. 0 accepted, 1 refused after a message.
uint32_t ComparaSistRefCapesEntrada(MAGATZEM_LINIES *m, uint32_t proposit, uint32_t referencia);
