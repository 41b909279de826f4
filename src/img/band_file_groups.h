// The bands of a raster record taken file by file: several bands may share one data file (the
// channels of a JPEG or TIFF image) and several files may make one layer. Counting the files,
// reducing a record to the bands of one file, removing one file's bands, and appending another
// record's bands with identifiers and names kept unique. Two bands share a file when
// EsMateixFitxer holds for their names; a band without a file name shares it with none.
#pragma once

#include <cstdint>

struct CONJUNT_BANDES;
struct METADADES_CAPA;

// Number of distinct data files among the bands (0 for no band or a null set).
uint32_t ComptaFitxersBandes(const CONJUNT_BANDES *conjunt);

// Keeps only the bands in the file of band `i_banda`, in their order, at the front of the array
// (which keeps its size); with `nou_fitxer` they all point at that file. The record's common
// values are refreshed and it gets a new identifier, except a one-band record pointed at its own
// file. 0 done; 1 out of memory (message 264: the bands of other files may already be gone, but
// the kept ones all keep their old file), and also for a record without a band set or an index
// not below the band count (nothing shown, nothing changed).
int CanviaFitxerMDRaster(METADADES_CAPA *md, const char *nou_fitxer, uint32_t i_banda);

// Removes band `i_banda` and every other band in its file; with no band left the set loses its
// array. 0 done; 1 for a record without a band set, an index not below the band count (nothing
// changed) or out of memory (message 264, nothing changed).
int EliminaFitxerMDRaster(METADADES_CAPA *md, uint32_t i_banda);

// Appends copies of all bands of `font` (only read) after the bands of `desti`. A copy whose
// identifier or name another band of `desti` has gets a unique one: the identifier from its
// 1-based position, the name from its file's title (with "_" and channel + 1 for a JPEG file).
// A band that cannot be copied or made unique is skipped. Returns the bands appended (also added
// to `*comptador`); -1 for a null argument (`titol` may be null), a destination without a band
// set, or when its array cannot grow (message 264 captioned `titol`). Running out of memory for
// a replacement text shows 264 and returns the bands appended before that one.
int32_t AfegeixBandesMDRaster(METADADES_CAPA *desti, const METADADES_CAPA *font, const char *titol,
                              uint32_t *comptador);
