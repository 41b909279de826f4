// Map documents (".kxm"): the map and every file its layer keys name, each gathered with its own
// companions; and the layers held in a spatial database, converted into the suite's own files.
#pragma once

#include "kxz/dependencies.h"

#include <cstdint>

// The gatherer of ".kxm" files. 0 success, 1 failure (reported).
int AfegeixMapaIDependencies(LLISTA_DEPENDENCIES *llista, const char *mapa, int32_t pare, uint32_t tipus);

// A layer of a spatial database (`sde` 1 SDE, 0 Oracle Spatial) described by its link ".rel",
// converted into the suite's vector files in the temporary folder (within the extent MinX, MaxX,
// MinY, MaxY when given) and listed with its companions under the names of the layer (`nom_capa`,
// else the ".rel") with the converted files as their copies; the converted ".rel" copies point at
// the renamed files. `index` (or null) receives the index of the converted main file. The SDE
// conversion is not in this library yet: such a layer is opened and then refused (508). 0, or 1
// after message 7180 (a failed conversion leaves no file behind).
int AfegeixCapaBaseDades(LLISTA_DEPENDENCIES *llista, const char *rel, const char *nom_capa, int32_t pare,
                         uint32_t tipus, int sde, int32_t *index, const double *ambit);
// A database layer of a map's section: converted within the map's view when it is complete, and
// the section's "Fitxer" of the map's copy (made at the map's index when it has none) pointed at
// the converted layer, relative when it was relative; a map index below 0 (a map that is not
// listed) gets no copy. 0, or 1 on failure.
int AfegeixCapaBaseDadesMapa(LLISTA_DEPENDENCIES *llista, const char *seccio, const char *mapa,
                             const char *rel, const char *nom_capa, int32_t index_mapa, int32_t pare,
                             uint32_t tipus, int sde);

// Renames the first entry from `des_de` on whose name is stem + suffix (without regard to case)
// to the layer name without extension + suffix, keeping the file it had as its copy. The index
// of that entry, or the count when none.
uint32_t CanviaNomFitxerLlista(LLISTA_DEPENDENCIES *llista, uint32_t des_de, const char *arrel,
                               const char *sufix, const char *nom_capa);

// Rewrites the copy of a listed document so that its references, resolved from the copy's
// folder, are relative to the folder of the listed name. 0, or 1 after a message.
int ReescriuCopiaDocumentLlista(LLISTA_DEPENDENCIES *llista, uint32_t index);
