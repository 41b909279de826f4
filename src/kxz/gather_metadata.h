// Files named by a layer's ".rel": band files, attribute tables, palettes and symbol files of
// the symbolisation, the arc file of a polygon layer, series and parent metadata, lineage
// sources and the table of a multiseries; both layouts of the file (sections and keys from
// version 4 on, text lines before).
#pragma once

#include "kxz/dependencies.h"

#include <cstdint>
#include <string>

// Results of AfegeixFitxerClau.
#define CLAU_FITXER_FETA 0
#define CLAU_FITXER_FALLADA 1
#define CLAU_FITXER_LLISTA_PERDUDA 2

// The gatherer of ".rel" files. 0 success, 1 failure (reported).
int AfegeixRELIDependencies(LLISTA_DEPENDENCIES *llista, const char *rel, int32_t pare, uint32_t tipus);

// Gathers the file named by prefix + key of a section of `fitxer` (the location the key is read
// from), resolved against `document`. `buffer` holds MIDA_CAMI bytes. 0 done or key absent, 1
// failed (reported, except for lineage sources), 2 failed and the list was lost.
int AfegeixFitxerClau(const char *seccio, const char *prefix, const char *clau, bool admet_automatic, char *buffer,
                      const char *fitxer, LLISTA_DEPENDENCIES *llista, const char *document, int32_t pare,
                      uint32_t tipus);

// The ".rel" of an unpacked image: the stored name of the "I.rel" or "J.rel" among the locations
// whose data files include the image, else the ".rel" named after the image.
std::string DonaRelDeFitxerDades(const char *imatge, const TAULA_UBICACIONS *ubicacions);
