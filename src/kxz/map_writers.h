// The small maps that open one raster or one colour composite, the palette and title such a map
// takes from the raster's ".rel", and a vector layer added to an existing map.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

// The palette of the first band stored in the raster's file ("<Automatic>" kept as it is, empty
// when the band has none; MIDA_CAMI bytes) and the dataset title (256 bytes); either may be
// null. 0, or 1 when the raster has no ".rel" or, with a palette asked, no band of its file.
int DonaPaletaITitolRaster(char *paleta, char *titol, const char *raster);

// A map of one raster: its title, "RASTER_1" with the raster (and the palette, when given and
// not empty, or "<Automatic>") relative to the map's folder, and the extent as both views.
// 0, or 1 after a message when the map could not be written.
int EscriuMapaRaster(const char *mapa, const char *raster, const char *paleta, const char *titol,
                     const ENVOLUPANT *env);
// A map of one colour composite: "RASTER_RGB_1" with its three bands. As EscriuMapaRaster.
int EscriuMapaRGB(const char *mapa, const char *vermell, const char *verd, const char *blau,
                  const char *titol, const ENVOLUPANT *env);

// Options of AfegeixCapaVectorMapa.
#define CAPA_MAPA_PRIMERA 0x1u     // first in the drawing order
#define CAPA_MAPA_COLOR_LINIA 0x2u // write the line colour
#define CAPA_MAPA_GRUIX_LINIA 0x4u // write the line width

// Adds a vector layer to a map in a new section ("VECTOR_n" after the numbered ones, or
// "VECTOR_CAMP_MAPAk" in the map's drawing order when it has one), with the symbolisation
// version 4.5 and, as the options ask, the line colour and width; the map is written back.
// 0, or 1 after a message (no free section, or the map could not be written).
int AfegeixCapaVectorMapa(const char *mapa, const char *capa, uint32_t color, float gruix, uint32_t opcions);
