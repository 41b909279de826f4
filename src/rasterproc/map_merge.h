// Merging maps (".kxm"): the layers of the maps whose view meets the requested extent, in draw
// order and without repeating a layer file, copied into one new map under renumbered sections
// ("RASTER_n", "RASTER_RGB_n", "VECTOR_n") with their file keys made valid from the new map's
// folder; the other sections of the first map taken; the new draw order and view written.
#pragma once

#include "rasterproc/mosaic_request.h"

#include <cstdint>

// The view of a map: [VISTA_GENERAL], an empty extent where it has none.
ENVOLUPANT VistaMapa(const char *mapa);
// A valid extent `e` that overlaps the requested one `d` by more than 1e-5 on both axes.
bool SolapaAmbitMapa(const ENVOLUPANT &e, const ENVOLUPANT &d);

// The new map is p->NomSortida, the maps p->NomsEntrada. 0, or 1 after message 264.
int FusionaMapes(PARAMETRES_MOSAIC *p);
// Offers the file named by `clau` of `seccio` in `mapa` (absolute against the map's folder) to
// the list: 0 added (the count grows only with `afegeix`), 1 already there (`index` gives its
// place), 2 the key is blank or absent, 3 out of memory (message 264).
int AfegeixFitxerCapaMapa(const char *seccio, const char *clau, const char *mapa, uint32_t *index,
                          char ***llista, uint32_t *n, uint32_t *capacitat, int afegeix);
