// Shapefiles are opened through shapelib with file hooks of our own, so that their names go
// through the library's file layer like every other file, and shapelib's own reports stay
// silent: the callers report failures with the library's messages.
#pragma once

#include <shapefil.h>

// Opens the shapefile of `base` (path with or without ".shp") for reading; null when it does not
// open (no message).
SHPHandle ObreShapefileLectura(const char *base);

// True when every x and y of the object is a finite number and no height is NaN; otherwise false
// after the message naming the object (`shape` from 0) and the shapefile `nom`. Other heights are
// left to the readers, which take values out of range (infinities among them) as missing.
bool ObjecteShapeFinit(const SHPObject *o, int shape, const char *nom);
