// A map point turned into the fractional pixel coordinates of a raster window.
#pragma once

#include "img/raster_window.h"

#include <cstdint>

// pixel[0] = (X - minimum X) / cell width, pixel[1] = rows - (Y - minimum Y) / cell height,
// written in every case. 0 when 0 <= column < columns and 0 <= row < rows (the western and
// northern edges inside, the eastern and southern ones outside); 1 otherwise, NaN included.
// Reads only the window's size, cell sides and minima.
int32_t CoordMapaAPixel(double pixel[2], const double mapa[2], const FINESTRA_RASTER *finestra);
