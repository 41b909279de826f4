// The steps of the vector branch of the layer process that stand apart from the polygon overlay
// itself: the overlay's option word from the request's options, the temporary frame layer of the
// requested extent, and the result's title written back into its metadata.
#pragma once

#include "rasterproc/mosaic_request.h"

#include <cstdint>

// The overlay's option word: 0x100000 gives 0x8000, else 0x200000 gives 0x10000, else 0x20000;
// 0x40000 added unless 0x800000. `*conversio_raster` is 0 with 0x400, else 1.
uint32_t DonaOpcionsSuperposicioMosaic(uint32_t opcions, uint8_t *conversio_raster);
// The frame of AmbitSortida as a one-rectangle polygon layer ".vec" with its ".dvc", under a name
// reserved in the folder of NomSortida ("MARC????.VEC"), in the first input's reference system
// ("Grafic-KeraXon" for a graphic one, "plane" for a local one without name) and units. 0 and the
// name in `*nom_marc` (the caller frees it with EsborraMarcSuperposicio), or 1 after the message.
int EscriuMarcSuperposicio(const PARAMETRES_MOSAIC *p, char **nom_marc);
// Deletes the frame and its ".dvc" and frees the name; null does nothing.
void EsborraMarcSuperposicio(char *nom_marc);
// The result's DatasetTitle becomes TitolResultat (empty without one). 0, or 1 when the result
// has no record.
int PosaTitolResultatMosaic(const PARAMETRES_MOSAIC *p);
