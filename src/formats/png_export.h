// A raster layer of IMG bands as an RGBA PNG any image program shows: one band through a palette
// or as grey levels, or three byte bands as red, green and blue, cells without data transparent.
// Beside it the PNG's own ".rel" (three bands on the same grid) and, on request, a world file.
#pragma once

#include <cstdint>

#define EXPORTA_PNG_SENSE_LLINATGE 0x1u // the export is not recorded in the lineage

// `tercer`: the green band's file when `blau` is given, else a palette (text or DBF) or null for
// grey levels. A finite minimum or maximum other than the no-value number replaces the band's
// range for the palette scaling. An existing PNG is replaced only by a complete file. 0 done, 1
// failed after a message.
int ExportaRasterAPNG(const char *png, const char *banda, const char *tercer, const char *blau, double minim,
                      double maxim, const char *extensio_mon, uint32_t flags);
