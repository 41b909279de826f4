// The entry of the extract of selected objects: it chains the shapefile import, the conversion of
// a database layer and the topology drivers in front of the extract itself.
#pragma once

#include "shp/selection_records.h"
#include "win32/types.h"

#include <cstdint>

// The extract entry: `entrada` a vector layer (".pnt", ".arc", ".nod", ".pol"), a shapefile or
// the ".rel" of a database layer; `sortida` with the input's extension (".nod" for a node input,
// saved as the point layer of that base name). Shapefiles are imported into temporary layers
// (with option 0x100 through a complete topology) removed on every path, and so are the layers a
// database layer is converted into. `silenci` suppresses the box of an empty selection. 0 done,
// 1 failure after a message (49, 264, the database converter's, or those of the steps), -1 when
// the conditions select nothing.
int DesaSeleccioComVectorEstructurat(const char *sortida, const char *entrada, SELECCIO_OBJECTES *seleccio,
                                     uint8_t silenci, HWND finestra_estat, int part_estat, uint32_t opcions);
