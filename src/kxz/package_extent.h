// The extent of a package built for one map or one layer, read without unpacking it first
// whenever the main map's view answers.
#pragma once

#include "kxz/engine.h"
#include "kxz/unpack.h"
#include "refsys/envelope.h"

// The view of the package's main map when all four values are set, with only the map extracted;
// else, after unpacking the package once into the temporary folder, the view merged with the
// extents of every main map's first raster (or colour composite, refused with message 451 once
// any "RASTER_1" was seen) and its vector layers up to the first blank one. A layer that lies
// outside the unpacked folder is not read. Every temporary copy is deleted before the return.
// 0 when the view, or else the layers, were read (the extent may still be empty); 1 when the
// package cannot be opened or read, has no main map, or cannot be unpacked.
int DonaEnvolupantPaquet(ENVOLUPANT *env, const char *paquet, void *dades_progres, FUNCIO_PROGRES_KXZ progres,
                         void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu);
