// The layer process: one processing request sent, by the kind of output it names, to raster
// compositing, to the overlay of vector layers or to the merging and packing of maps.
#pragma once

#include "rasterproc/mosaic_request.h"

// Dispatches on the address of ExtSortida, which must be the general library's canonical text
// (DonaExtensioCanonica): an equal text elsewhere is not recognised. 0, or 1 after the message
// (508 for an output of another kind).
int ProcessaCapa(PARAMETRES_MOSAIC *p);
// All the inputs overlaid into one layer named NomSortida with ExtSortida, limited by a frame of
// AmbitSortida (ModeAmbit 2) or by CapaRetall (3), then given TitolResultat; the raster-conversion
// switch (Opcions 0x400 clear) is the overlay's report byte. Conditions choosing the polygons of
// CapaRetall are refused with 508 before anything is written (the overlay cannot take them). 0,
// or 1.
int ProcessaCapesVectorials(PARAMETRES_MOSAIC *p);
