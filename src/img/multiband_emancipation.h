// Chosen data files of a multiband raster layer leave it and become layers of their own, each
// with its own ".rel"; the layer keeps the other files and its ".rel" is rewritten. When every
// file, or every file but one, is chosen the layer is dissolved: each file ends with a ".rel" of
// its own. Every ".rel" is written beside its place and renamed over it, kept by one rollback
// journal (general/file_protection.h) from before it changes: a failure of the layer's own
// rewrite, the process dying or the power going puts back every ".rel" this call wrote or
// removed, so that no data file is ever described by two ".rel" files nor by none. The image tool
// is offered the new layers once they are all in place.
#pragma once

#include "win32/types.h"

#include <cstdint>

struct METADADES_CAPA;

// The suite's image tool, looked for in the program folder and started on a new ".rel".
#define PROGRAMA_EINA_IMATGES "dode.exe"

// EmancipaBandesRELMultibanda: every data file of the layer.
#define EMANCIPA_TOTS_FITXERS UINT32_MAX

// Separates the data files of the bands `bandes` (`n` band indexes, one band of each chosen
// file) from the layer held at `*md`, whose ".rel" is `rel`. `versio` is the REL version to
// write (1, 3 or 4; 0 the setting for new files). With `pregunta` the user confirms first and
// may open each new layer in the image tool. `propietari` (or null) owns the dialog that names a
// ".rel" when a file's own name is the layer's; without it the name gets a counter. On return
// `*md` holds the layer that remains (when dissolved, a record of the file that stays). 0 done,
// cancelled, or stopped by a refused overwrite (the files separated so far stay separated and
// the layer's ".rel" no longer lists them); 1 for bad arguments, out of memory or a failed
// rewrite of the layer (or another process changing it, message 9868), after which `*md` and
// every ".rel" are as before the call.
int EmancipaBandesMultibanda(HWND propietari, METADADES_CAPA **md, const char *rel, uint32_t n,
                             const uint32_t *bandes, uint32_t versio, bool pregunta, const char *titol);

// The same from the layer's ".rel" and the names of the data files to separate (`n` names, or
// EMANCIPA_TOTS_FITXERS for every file of the layer and no names), without questions. A name that
// is not a file of the layer (for a JPEG file, of its channel 0) is reported (message 1701) and
// passed over. 0 done or nothing to do; 1 failure.
int EmancipaBandesRELMultibanda(const char *rel, uint32_t n, const char *const *noms);
