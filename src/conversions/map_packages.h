// Packages of maps: the maps (".kxm") and packages holding a map that meet the requested area
// (which may come from selected polygons of a polygon layer) merged into one map and packed with
// every file its layers need. Everything unpacked or made on the way lives in a private folder of
// the run, removed on every path; only the output package remains.
#pragma once

#include "rasterproc/mosaic_request.h"

// `carpeta`: the work folder, or null for the configured temporary folder. 0, or 1 after the
// message.
int ProcessaMapesIPaquets(PARAMETRES_MOSAIC *p, const char *carpeta);
