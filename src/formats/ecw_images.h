// ECW and JPEG 2000 images (and "ecwp://" streams) read through the decoding library loaded at
// run time (formats/ecw_library.h): opening with the extent and the reference system, the type
// codes of the raster model, the metadata record of an image without ".rel", the conversion into
// IMG files or a banded JPEG, and the value ranges of the bands.
#pragma once

#include "formats/ecw_api.h"

#include <cstdint>
#include <cstdio>

struct METADADES_CAPA;

#define MIDA_ID_SIST_REF_ECW 80
#define MIDA_UNITATS_ECW 66

// An open image; allocated zero-filled as a locked global block.
struct IMATGE_ECW
{
    char cami[260];
    ECW_VIEW *vista;
    double MinX, MaxX, MinY, MaxY;
    uint32_t columnes, files, bandes;
    int32_t tipus_cella;
    uint8_t HorizontalSystemDefinition; // 0 cartographic, 1 local
    char HorizontalSystemIdentifier[MIDA_ID_SIST_REF_ECW];
    char unitats[MIDA_UNITATS_ECW]; // map units of a local system
    double CellX;                   // the library's x increment, sign kept
    double CellY;                   // minus the absolute y increment
};

// One row of the tables of projection and datum names: the library's names (null: none) and
// the EPSG code of the pair. A table ends with code 0.
struct FILA_EPSG_ECW
{
    uint32_t codi;
    const char *projeccio;
    const char *datum;
};
// The three tables, searched in order; a null entry ends the list.
extern const FILA_EPSG_ECW *const TaulesEPSGProjeccioDatum[];

// 1 when the name begins with "ecwp://" (any case), else 0.
int EsAdrecaECWP(const char *cami);
// A new open image, or null after the message. The library must be loaded.
IMATGE_ECW *ObreFitxerECW(const char *cami);
void TancaFitxerECW(IMATGE_ECW *imatge);
// Loads the library, opens, copies what is asked for (every output may be null; the extent in
// minimum x, maximum x, minimum y, maximum y order) and closes. 0, or 1.
int DonaMidaImatgeECW(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                      double envolupant[4]);
// The extent and the cell size of the image become those of the first band of the record.
void CopiaEnvolupantMDAImatgeECW(IMATGE_ECW *imatge, const METADADES_CAPA *md);

// The reference system from the library's projection and datum names (either may be null).
// `cami` (or null) is the file whose title may choose a UTM zone.
void DonaSistRefECW(const char *projeccio, const char *datum, const char *cami, uint8_t *definicio,
                    char identificador[MIDA_ID_SIST_REF_ECW]);
// Map units of a local system from the library's cell-size units: "m", the degree sign, "ft", "?".
const char *DonaUnitatsECW(int32_t unitats);

// Raster type code of a cell type for a file of that extension (without the dot, any case; null
// for none).
int8_t DonaTipusDadaECW(int32_t tipus_cella, const char *extensio);
// The type code of a file: 14 when the library does not load or the image does not open.
int8_t DonaTipusDadaFitxerECW(const char *cami);
#define DonaTipusDadaImatgeECW DonaTipusDadaFitxerECW
// A new record built from the image itself into *md (the caller releases it). 0, or 1.
int LlegeixMDImatgeECW(const char *cami, METADADES_CAPA **md);

// Output modes of the conversion.
#define MODE_ECW_JPEG 1
#define MODE_ECW_IMG 2
#define MODE_ECW_IMG_BANDES 3

// Converts the image into rasters of the suite with their ".rel". `noms` null: check only;
// `*noms` null: names made in the temporary folder (the array and the names become the
// caller's). `n_bandes`: the count wanted, -1 for any (receives the image's). 0, 1, or -1 for a
// band count not wanted or a band list that cannot be made.
int ObreImatgeECW(const char *cami, char ***noms, int rle, int32_t *n_bandes, uint16_t qualitat_jpeg,
                  int *mode, char **rel);
// Releases whatever is given (see the conversion); with `descarrega` unloads the library.
void AlliberaConversioECW(int mode, uint32_t n_bandes, ECW_VIEW *vista, uint32_t *llista, void **files_bandes,
                          METADADES_CAPA *md, FILE *fitxer, FILE **fitxers, void *bloc, int descarrega);
// Frees the block the first entry owns, then the array.
void AlliberaFilesBandesECW(void **files_bandes);

// Minimum and maximum of one band (from 0), skipping *nodata when given, read at the output size
// the reduction factor gives (0: full size). 0, or 1.
int CalculaMinMaxBandaECW(IMATGE_ECW *imatge, double *minim, double *maxim, const double *nodata,
                          uint32_t banda, double factor);
// The same for every band into new arrays (either may be null, not both). 0, 1, or 2 when the
// library refuses the view with code 75.
int CalculaMinMaxBandesECW(IMATGE_ECW *imatge, double **minims, double **maxims, const double *nodata,
                           double factor);
