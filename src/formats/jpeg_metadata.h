// JPEG facts without decoding the pixels (size, bands, bits, dots per inch; a banded file's rows
// from its index), the raster record of a JPEG without ".rel" (1 or 3 bands of "byte-JPEG"
// georeferenced by its world file), the whole image into planes, and the deletion of a JPEG layer.
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

struct METADADES_CAPA;
struct BANDA_RASTER;
struct LECTOR_JPEG_FRANGES;

// Columns, rows, bands (1 grey; 3 RGB, YCbCr, CMYK, YCCK; 0 another colour space) and dots per
// inch by the JFIF unit (0 without one); every out pointer may be null. 0 read; 1 after the
// message (3 with the long-path advice when the file cannot be opened, the reader's otherwise).
int DonaMidaImatgeJPEG(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *dpi_x,
                       double *dpi_y);
// The data type code of every band of a JPEG's record (11).
int8_t DonaTipusDadesImatgeJPEG(const char *cami, uint32_t banda);
// A new record of 1 or 3 bands of code 11 with the world file's extent and the default reference
// system when there is one. 0 with the record in *md; 1 after the message.
int LlegeixMDImatgeJPEG(const char *cami, METADADES_CAPA **md);
// 8 for one band, 24 for three, 255 for another count, 0 on error or an unknown colour space.
int DonaBitsPixelJPEG(const char *cami);
// Bands by the stream's colour space (see DonaMidaImatgeJPEG).
int DonaComponentsEspaiColorJPEG(const jpeg_decompress_struct *info);
int DonaNombreBandesJPEG(const jpeg_decompress_struct *info);
// Dots per inch of the JFIF density: 0 for units 1 (inch) and 2 (centimetre); 1 otherwise, with
// both outputs 0. Outputs may be null.
int DonaResolucioJPEG(const jpeg_decompress_struct *info, double *dpi_x, double *dpi_y);
// The whole image as one plane per band, one after another, each columns x rows bytes from the
// top; the caller frees it with free(). With a reader given it is used and left open, otherwise
// one is opened and closed on the stream. Null after the message (a row that cannot be read
// included).
uint8_t *LlegeixImatgeJPEG(FILE *fitxer, const char *nom, LECTOR_JPEG_FRANGES *lector);
// Deletes the JPEG when it exists and the path without its extension followed by "J.rel". 0.
int EsborraJPEGIREL(const char *cami);
#define EsborraFitxersJPEG EsborraJPEGIREL
// The band's name and id become copies of the text and its channel the value: 0, or 1 after 264.
int AssignaIdICanalBanda(BANDA_RASTER *banda, int32_t canal, const char *text);
