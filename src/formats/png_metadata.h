// A PNG file as a raster layer without a ".rel" of its own: its size facts, its raster record
// (three bands R, G, B of the PNG itself, georeferenced by its world file) and the deletion of a
// PNG layer's files.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// Columns, rows, bands (always 4: rows arrive as RGBA) and dots per inch from the pHYs chunk in
// metres (0 without one); every out pointer may be null. 0 read; 1 after the message.
int DonaMidaImatgePNG(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *dpi_x,
                      double *dpi_y);
// The data type code of every band of a PNG's record (11, 8-bit samples).
int8_t DonaTipusDadesImatgePNG(const char *cami, uint32_t banda);
// A new record of three bands R, G, B, whatever the colour type, with the extent of the world file
// and the default reference system when there is one. 0 with the record in *md; 1 after the
// message.
int LlegeixMDImatgePNG(const char *cami, METADADES_CAPA **md);
// Deletes the path without its extension followed by ".png" and by "G.rel"; missing files are no
// error. Always 0.
int EsborraFitxerPNG(const char *cami);
#define EsborraFitxersPNG EsborraFitxerPNG
