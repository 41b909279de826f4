// The image adapters as the metadata reader, the band reader and the layer extents see them. The
// adapters stand on a higher floor than their callers: they register their entry points here
// when the library starts, and the callers go through these functions. Without a registered
// adapter for a file's kind the answer is ADAPTADOR_IMATGE_ABSENT and nothing is shown.
#pragma once

#include <cstdint>
#include <cstdio>

struct METADADES_CAPA;

// The file's kind has no adapter in this library (no message shown).
#define ADAPTADOR_IMATGE_ABSENT (-1)

struct ADAPTADORS_IMATGE
{
    // Columns, rows, bands (samples per pixel) and dots per inch of an image, and the file's own
    // extent (four values in ENVOLUPANT order) where its kind georeferences itself (ECW, MrSID,
    // JPEG 2000; other kinds leave it as it was); every out pointer may be null. 0 read; 1 after
    // the adapter's message; ADAPTADOR_IMATGE_ABSENT.
    int (*DonaMidaImatge)(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                          double *dpi_x, double *dpi_y, double *envolupant);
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
                            double *dpi_x, double *dpi_y, double *envolupant = nullptr);
int DonaTipusDadesImatgeAdaptador(const char *cami, uint32_t banda, int8_t *codi);
int LlegeixMDImatgeAdaptador(const char *cami, METADADES_CAPA **md);

// Row access of the 8-bit images the raster library resamples and contracts (JPEG, PNG and GIF).
// Rows cross as planes: JPEG 1 (grey) or 3 (R, G, B), PNG 4 (R, G, B, A), GIF 1 (palette indices). Handles borrow the stream,
// which the caller opens and closes. Every failure is shown by the adapter.
enum TIPUS_IMATGE_FILES
{
    IMATGE_FILES_JPEG,
    IMATGE_FILES_PNG,
    IMATGE_FILES_GIF,
    N_TIPUS_IMATGE_FILES
};
#define MAX_PLANS_IMATGE 4

struct ADAPTADOR_FILES_IMATGE
{
    // A reader on the stream with the image's columns, rows, planes (0 when its colour space gives
    // none) and rows per strip (0 without strips); null after the message.
    void *(*ObreLectura)(FILE *f, const char *nom, uint32_t *columnes, uint32_t *files, int *plans,
                         int32_t *files_franja);
    // Row `fila` (-1: the next row) into the planes: 0, or 1 after the message. Some kinds read
    // only forwards.
    int (*LlegeixFila)(void *lector, uint8_t *const *plans, int32_t fila);
    void (*TancaLectura)(void *lector);
    // A writer of an image of `plans` planes (JPEG 1 or 3, PNG 4) and the quality and rows per
    // strip of a JPEG; null after the message.
    void *(*ObreEscriptura)(FILE *f, const char *nom, int plans, uint16_t qualitat, uint32_t columnes,
                            uint32_t files, int32_t files_franja);
    // The next row: 0, or 1 after the message (or silently once the writer has failed).
    int (*EscriuFila)(void *escriptor, uint8_t *const *plans);
    // Completes the file and frees the writer: 0 complete, 1 not (after a message).
    int (*TancaEscriptura)(void *escriptor);
    // Palette images (GIF) only, else null: a writer with the palette and transparency of an open
    // reader (null after the message), and the empty value of that palette (the transparent
    // index, else the last entry).
    void *(*ObreEscripturaAmbPaleta)(FILE *f, const char *nom, void *lector, uint32_t columnes, uint32_t files);
    uint8_t (*ValorBuit)(void *lector);
};

// Registers the row access of a kind (a copy is kept); null forgets it.
void RegistraAdaptadorFilesImatge(TIPUS_IMATGE_FILES tipus, const ADAPTADOR_FILES_IMATGE *adaptador);
// The row access of a kind, or null when none is registered.
const ADAPTADOR_FILES_IMATGE *DonaAdaptadorFilesImatge(TIPUS_IMATGE_FILES tipus);
// The kind of an image by its extension (compared without case: "jpg", "jpeg" JPEG, "png" PNG,
// "gif" GIF),
// or N_TIPUS_IMATGE_FILES for any other.
TIPUS_IMATGE_FILES TipusImatgeFilesDeNom(const char *nom);
