// The extent of a shapefile, from the bounds of its ".shp" header.
#pragma once

#include "refsys/envelope.h"

// Sets the extent empty, then copies the header's minimum and maximum x and y. 0 ok; 1 when
// the file is not readable (message 3), its extension is not "shp" (no message), memory runs
// out (message 264) or it does not open as a shapefile (message 128 with its name).
int LlegeixEnvolupantShapefile(const char *cami, ENVOLUPANT *env);
