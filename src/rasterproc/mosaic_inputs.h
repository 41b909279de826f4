// Before a composite reads a row: its extent, the inputs that take part (in request order) and
// the output record with its band set (file names, data type, cell size, units, NODATA and
// spectral description). Inputs that do not fit are dropped with a message and the composite
// goes on with the others; only structural faults stop it.
#pragma once

#include "rasterproc/mosaic_request.h"

#include <cstdint>

// 0, also when nothing is to be done under OpcionsBasiques 0x01 (no input accepted); 1 after
// the message of a fault.
int PreparaMosaicRaster(PARAMETRES_MOSAIC *p);
// Input k of the request as entry NEntradesAcceptades, counted when it is kept. 0, also when
// it is dropped for another reference system; 1 after the message of a fault.
int AfegeixEntradaMosaic(PARAMETRES_MOSAIC *p, uint32_t k);

// The type code of a composite of IMG inputs of codes a and b: the smallest type that holds
// both (any real gives real, a double double, integer with unsigned integer long), RLE when
// either is. 0 starts the accumulation.
int8_t CombinaTipusMosaic(int8_t a, int8_t b);
// The file kind of an input by its extension (FORMAT_MOSAIC_*; RGB JPEG is told later).
uint32_t DonaFormatEntradaMosaic(const char *nom);
