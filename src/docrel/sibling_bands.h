// The data files that a ".rel" describes: the bands that a current raster ".rel" names, the
// sibling band files of a raster documented the old way (one ".doc" per ".img", all in one
// reference system and unit), or the one data file named after the ".rel".
#pragma once

#include "general/paths.h"

#include <cstdint>

// Flags of CercaFitxersBandesImatge.
#define CERCA_BANDES_GERMANES 0x1 // a raster ".rel" without bands and older than REL 4: look in the folder
#define CERCA_BANDES_DES_DE_BANDA 0x2 // the ".rel" is that of one band; shortened to the multiband name
#define CERCA_BANDES_INFORMA 0x4      // show the reference-system and unit mismatches

// A heap array of MIDA_CAMI-byte paths (also stored at *fitxers; the caller frees it) and its
// count, or null for an unknown kind letter (message 41; the out extension empty, the count
// untouched); throws std::bad_alloc when memory runs out. The out extension, when given,
// receives the data extension of the ".rel". With CERCA_BANDES_DES_DE_BANDA and several bands
// found, the ".rel" path (a MIDA_CAMI buffer) loses the character before its kind suffix.
char (*CercaFitxersBandesImatge(char *rel, const char **extensio, char (**fitxers)[MIDA_CAMI], uint32_t *n,
                                uint32_t flags))[MIDA_CAMI];
