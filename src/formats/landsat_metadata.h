// The Landsat metadata imports: one band of a raster record completed from the scene's MTL file
// (with its time file) or from an NLAPS header, and the list of the band files that an MTL names.
// The imports never open the image; the caller builds the record and saves it.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// Band `k` of the record from the MTL file. `imatge` (or null) names the band's image file, whose
// stem ends with `prefix` and the band's ending; `calibratge` 1 takes the radiance tables, 0 the
// file's radiance limits, any other value neither; `hores` (or null) is the scene's time file.
// 0 imported; 1 after a message (the record keeps what was set before).
int OmpleMDDesDeMTLLandsat(const char *imatge, const char *mtl, METADADES_CAPA *md, const char *hores,
                           uint32_t k, int calibratge, const char *prefix);
// Start and stop times of the first date of the record's first band from a time file. 0; 1 after
// a message.
int LlegeixHoresFitxerMetaLandsat(const char *hores, METADADES_CAPA *md);

// Band `k` of the record from an NLAPS header; `calibratge` 0 takes the radiance tables, 1 the
// header's gains, any other value neither. 0 imported; 1 after a message.
int OmpleMDDesDeCapcaleraNLAPS(const char *imatge, const char *capcalera, METADADES_CAPA *md, uint32_t k,
                               int calibratge, const char *prefix);

// One band file of a Landsat product.
#define FITXER_LANDSAT_EXISTEIX 0
#define FITXER_LANDSAT_SR 1 // the surface-reflectance variant exists instead
#define FITXER_LANDSAT_NO_EXISTEIX 2
#define FITXER_LANDSAT_QUALITAT 3 // a quality product of the quality band exists
#define MAX_FITXERS_BANDES_LANDSAT 50
struct FITXER_BANDA_LANDSAT
{
    uint8_t tipus;
    char *etiqueta;    // "B", "sr_band", the quality product, or null
    char *cami;        // the ".tif" the MTL names, in the folder of the reference path
    char *cami_trobat; // the variant found, or null
};
// The band files an MTL names, looked for in the folder of `referencia` (names are reduced to
// their file-name part). A new list of MAX_FITXERS_BANDES_LANDSAT entries (the caller frees it
// with AlliberaFitxersBandesLandsat), or null after a message. `n_trobats` and `n` count the
// files found and the entries; `sensor` receives the instrument row of SENSOR_ID when listed.
FITXER_BANDA_LANDSAT *DonaFitxersBandesLandsat(const char *referencia, const char *mtl, uint32_t *n_trobats,
                                               uint32_t *n, uint32_t *sensor);
void AlliberaFitxersBandesLandsat(FITXER_BANDA_LANDSAT *fitxers, uint32_t n);
