// The extent of a package built for one map or one layer, read without unpacking it first
// whenever the main map's view answers.
#pragma once

#include "kxz/engine.h"
#include "kxz/unpack.h"
#include "kxz/directory.h"
#include "refsys/envelope.h"

#include <cstdio>

// The view of the package's main map when all four values are set, with only the map extracted;
// else, after unpacking the package once into the temporary folder, the view merged with the
// extents of every main map's first raster (or colour composite, refused with message 451 once
// any "RASTER_1" was seen) and its vector layers up to the first blank one. A layer that lies
// outside the unpacked folder is not read. Every temporary copy is deleted before the return.
// 0 when the view, or else the layers, were read (the extent may still be empty); 1 when the
// package cannot be opened or read, has no main map, or cannot be unpacked.
int DonaEnvolupantPaquet(ENVOLUPANT *env, const char *paquet, void *dades_progres, FUNCIO_PROGRES_KXZ progres,
                         void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu);

// Extracts one member and, when it was written, rewrites in place the references inside it so
// that they name the package's members where the directory places them. An extraction that
// was refused or failed is not a failure here: the member is simply not rewritten. 0, or 1
// after message 264; the directory stays the caller's in both cases.
int ExtreuIReubicaMembreKXZ(FILE *paquet, DIRECTORI_KXZ *directori, ENTRADA_DIRECTORI_KXZ *entrada,
                            void *dades_progres, FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                            FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                            FUNCIO_INTERACTIVA_KXZ interactiu);

// The horizontal reference system (80 bytes) and the extent of a package built for one map or
// one layer, either output null when not asked: the main map's keys first, then the first
// layer's ".rel" (a raster's own, the arcs' ".rel" of polygons and nodes, the documentation of
// older layers), then the parent metadata that ".rel" names in the package; a map's first web
// layer gives its "CRS". The identifier is given in its official form. Only these members are
// extracted, under the names unpacking into the temporary folder would give them, and each copy
// is deleted again. 0 when the search ran to its end (either output may still be empty); 1 when
// the package cannot be opened or read, has no main document, its map names no layer, a ".rel"
// it needs is not in it, or an extent cannot be read.
int DonaSistemaReferenciaPaquet(char *sistema_referencia, ENVOLUPANT *env, const char *paquet,
                                void *dades_progres, FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                                FUNCIO_SOBREESCRIU_KXZ sobreescriu);
