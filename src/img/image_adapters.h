// The image adapters as the metadata reader, the band reader and the layer extents see them. The
// adapters stand on a higher floor than their callers: they register their entry points here
// when the library starts, and the callers go through these functions. Without a registered
// adapter for a file's kind the answer is ADAPTADOR_IMATGE_ABSENT and nothing is shown.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// The file's kind has no adapter in this library (no message shown).
#define ADAPTADOR_IMATGE_ABSENT (-1)

struct ADAPTADORS_IMATGE
{
    // Columns, rows, bands (samples per pixel) and dots per inch of an image; every out pointer
    // may be null. 0 read; 1 after the adapter's message; ADAPTADOR_IMATGE_ABSENT.
    int (*DonaMidaImatge)(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *dpi_x,
                          double *dpi_y);
    // The raster data type code of band `banda` (from 0) in *codi. 0 given (also after the
    // adapter's message with its fallback code); ADAPTADOR_IMATGE_ABSENT.
    int (*DonaTipusDadesImatge)(const char *cami, uint32_t banda, int8_t *codi);
    // A new raster record built from the image itself. 0 with the record in *md; 1 after the
    // adapter's message; ADAPTADOR_IMATGE_ABSENT.
    int (*LlegeixMDImatge)(const char *cami, METADADES_CAPA **md);
};

// Registers the adapters' entry points (a copy is kept); null forgets them.
void RegistraAdaptadorsImatge(const ADAPTADORS_IMATGE *adaptadors);

int DonaMidaImatgeAdaptador(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                            double *dpi_x, double *dpi_y);
int DonaTipusDadesImatgeAdaptador(const char *cami, uint32_t banda, int8_t *codi);
int LlegeixMDImatgeAdaptador(const char *cami, METADADES_CAPA **md);
