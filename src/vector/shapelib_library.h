// shapelib, loaded at the first call of a shapefile function instead of at every program's
// start. This unit defines the shapelib functions the library calls, each passing its arguments
// to shapelib's own once the library is loaded; without it a shapefile does not open.
#pragma once

// Tests: with a name, that shared object stands for shapelib from the next call on; null puts the
// real one back.
void FixaBibliotecaShapelib(const char *nom);
