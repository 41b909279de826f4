// The data files of a raster layer, from its ".rel" alone: the band files that its band list
// names, the connection file of a database raster, or the one file that the kind letter of the
// ".rel" name gives; and whether a data file belongs to a ".rel".
#pragma once

#include "general/paths.h"

#include <cstdint>

struct METADADES_CAPA;

// A heap array of MIDA_CAMI-byte names (the caller frees it) and its count. 0 the names come from
// the band list, 1 one name was derived (connection file or kind letter), 2 out of memory
// (message 264; no array, count 0).
int DonaFitxersDadesREL(char (**fitxers)[MIDA_CAMI], uint32_t *n, const char *rel);
// 1 when the data file is one of the data files of the ".rel", else 0.
int EsFitxerDadesREL(const char *fitxer, const char *rel);

// The reader of one band's file handed to the band-list walker: keeps the band when it names a
// file (resolved against the folder of the ".rel" unless it begins with '*' or '?').
int LlegeixFitxerBanda(const char *seccio, void *element, void *fitxer_defecte, uint8_t flag, const char *rel,
                       METADADES_CAPA *md, uint32_t flags);
