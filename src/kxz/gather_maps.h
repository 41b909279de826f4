// Map documents (".kxm"): the map and every file its layer keys name, each gathered with its own
// companions; and the layers held in a spatial database, which this library does not export.
#pragma once

#include "kxz/dependencies.h"

#include <cstdint>

// The gatherer of ".kxm" files. 0 success, 1 failure (reported).
int AfegeixMapaIDependencies(LLISTA_DEPENDENCIES *llista, const char *mapa, int32_t pare, uint32_t tipus);

// A layer of a spatial database (SDE, Oracle Spatial) to export into the suite's own files: this
// library has no conversion, so it says that the layer is not exported (message 508 with its
// ".rel") and gives 1; nothing is listed. `index` (or null) receives the count of the list.
int AfegeixCapaBaseDades(LLISTA_DEPENDENCIES *llista, const char *rel, const char *nom_capa, int32_t pare,
                         uint32_t tipus, int sde, int32_t *index, const double *ambit);

// Renames the first entry from `des_de` on whose name is stem + suffix (without regard to case)
// to the layer name without extension + suffix, keeping the file it had as its copy. The index
// of that entry, or the count when none.
uint32_t CanviaNomFitxerLlista(LLISTA_DEPENDENCIES *llista, uint32_t des_de, const char *arrel, const char *sufix,
                               const char *nom_capa);

// Rewrites the copy of a listed document so that its references, resolved from the copy's
// folder, are relative to the folder of the listed name. 0, or 1 after a message.
int ReescriuCopiaDocumentLlista(LLISTA_DEPENDENCIES *llista, uint32_t index);
