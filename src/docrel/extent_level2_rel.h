// Second-level keys of a layer's extent in its ".rel": [EXTENT] geographic identifiers,
// description, nominal scene centre, principal point and global extent of a raster; on the
// writing side also [OVERVIEW] ContentDate and [EXTENT:TEMPORAL:QUALITY].
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

// Reads the keys into the record's extent. A sheet of a series without codes of its own takes the
// names of its aggregated sheets for them (their origin byte then says so, and they are not
// written back); the global extent is computed from the record (the union of a raster's bands).
// 0, or 0x10 after a wrong value or out of memory.
uint32_t LlegeixAmbitNivell2(const char *rel, METADADES_CAPA *md, uint32_t flags);
// Writes the keys (a failed write: message 40 and 0x10, the rest still written). When the temporal
// quality cannot be written `*qualitat_fallida` is set and the caller stops its writing.
uint32_t DesaAmbitNivell2(const char *rel, const METADADES_CAPA *md, uint32_t flags, bool *qualitat_fallida);
