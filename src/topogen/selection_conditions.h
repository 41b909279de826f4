// The selection list of a SELECCIO_OBJECTES from its condition set, evaluated on the main table of
// a vector layer (".pnt", ".arc", ".nod", ".pol") or on a shapefile's ".dbf".
#pragma once

#include "odbc/condition_sets.h"
#include "shp/selection_records.h"

#include <cstdint>

// Mode bit: an empty selection is not reported with an information box.
#define SELECCIO_CONDICIONS_SILENCIOSA 0x2u

// The counting of the condition set, under the names the extract uses.
inline uint16_t NombreCondicions(const CONDICIONS_SELECCIO *c)
{
    return DonaNCondicions(c, 0);
}
inline uint16_t NombreEnllacosCondicions(const CONDICIONS_SELECCIO *c)
{
    return DonaNNexesCondicions(c);
}

// One entry per selected record naming its element. 0 done (the list a new locked global block that
// the caller frees with AlliberaGlobal); -1 nothing selected (message 330 unless silenced; the
// record's list untouched); 1 after a message (166, 9074 with 508, 3, 256, or the engine's).
int OmpleSeleccioDesDeCondicions(SELECCIO_OBJECTES *seleccio, const char *capa, uint32_t mode);
