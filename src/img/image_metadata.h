// The metadata record of an image read from a file that has no ".rel" yet: the importers give
// the few facts they know (reference system, bands, file, size, data type, units of the values)
// and refine the record afterwards.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// A new raster record ('I') with a band set of `n_bandes` bands, all of the same size and data
// type (`codi_tipus` must be a code of the raster type table) and, when a file is given, all in
// that file, one channel each. Bands are named "BW" (one band) or "R", "G", "B", "K", "5", ... or,
// with `numerades`, "1", "2", .... Cells are of one unit and the extent is the pixel extent. Null
// after message 264, with nothing left allocated. The caller releases it with AlliberaMetaDades.
METADADES_CAPA *CreaMDImatge(uint8_t definicio, const char *sist_ref, const char *unitats, uint32_t n_bandes,
                             const char *fitxer, int32_t columnes, int32_t files, uint8_t numerades,
                             int8_t codi_tipus, const char *unitats_valors);
