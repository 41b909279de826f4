// What the library asks of a TIFF image: its size, bands and scanning resolution, the data type
// of a band, and the raster record of a TIFF that has no ".rel" (also single-band records of a
// named data type, optionally completed from a donor layer's metadata).
#pragma once

#include <cstdint>

struct DESCRIPCIO_TIFF;
struct METADADES_CAPA;

// Columns, rows, samples per pixel and dots per inch (0 without an inch or centimetre unit or
// with a zero resolution); every out pointer may be null. 0; 1 after the reader's message and,
// except for a file that cannot be opened, message 7660 with the reader's code.
int DonaMidaImatgeTIFF(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *dpi_x,
                       double *dpi_y);
// The raster type code of a band (from 0): 15, 25, 35, 45, 55 or 85 by bits and sample format;
// 15 for a null path or an unreadable image (after the same messages). A band beyond the bits or
// format lists takes their last value (one value stands for all samples); an image without
// BitsPerSample has 1-bit samples (code 15). Unsigned 32-bit and 64-bit integers are 15.
int8_t DonaTipusDadesImatgeTIFF(const char *cami, uint32_t banda);
int8_t DonaTipusDadesDescripcioTIFF(const DESCRIPCIO_TIFF *descripcio, uint32_t banda);
// The name that the raster library calls the type query by.
inline int8_t DonaTipusDadaImatgeTIFF(const char *cami, uint32_t banda)
{
    return DonaTipusDadesImatgeTIFF(cami, banda);
}
// A new raster record of the image: bands "1" to "n", the georeference of the GeoTIFF tags or the
// world file, the GDAL no-data, dots per inch, and the descriptive, Exif and GPS tags. 0 with the
// record in *md; 1 after its messages, *md untouched.
int LlegeixMDImatgeTIFF(const char *cami, METADADES_CAPA **md);
// A single-band record of the type that the bytes per sample and the first sample format name
// ("byte", "uinteger"/"integer", "real"/"long", "double", or their "-RLE" forms; 8-byte samples
// have an RLE form only as reals). Null for any other size.
METADADES_CAPA *CreaMDImatgeTIFFPerMostra(DESCRIPCIO_TIFF *descripcio, uint8_t rle, int32_t bytes_mostra,
                                          char *titol, double minim, double maxim, const char *cami,
                                          const char *base_mon, const char *directori_mon, const char *donant);
// The same with the type named. With a donor whose metadata can be read, the record takes its
// title ("*" then goes to a given title buffer), reference system, extent, cells, accuracies,
// resolution, no data and joined table. Null after message 264.
METADADES_CAPA *CreaMDImatgeTIFFAmbTipus(DESCRIPCIO_TIFF *descripcio, const char *nom_tipus, char *titol,
                                         double minim, double maxim, const char *cami, const char *base_mon,
                                         const char *directori_mon, const char *donant);
