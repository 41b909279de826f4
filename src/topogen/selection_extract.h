// Saving the objects a selection names as a new structured vector layer (points, arcs with their
// nodes, or polygons over their source's arcs) with its table, metadata and documentation, or
// appending them to an existing layer of that kind.
#pragma once

#include "shp/selection_records.h"
#include "win32/types.h"

#include <cstdint>

// Writes the elements of the trailing set of the selection list (the run of entries with the last
// entry's set number), renumbered in selection order from 0 (polygons from 1), with the records
// the entries name, their ID_GRAFIC rewritten. An existing output layer with its table and
// description takes the selection: equal elements are merged and the other existing ones follow
// the selected ones; any failure puts the existing layer back as it was. With option 0x04 an
// existing layer is replaced instead, and kept when the extract fails. 0 done; 1 after a message
// (3, 42, 43, 44, 51, 62, 64, 263, 264, 265, 411-413 only warn, 486, 7461-7463, 7473-7476 or the
// readers' and writers'). A new arc layer whose node table could not be completed is finished
// and gives 1.
int DesaVectorEstructuratFruitSeleccio(CONTEXT_SELECCIO *ctx, SELECCIO_OBJECTES *seleccio);
