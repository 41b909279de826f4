/*
 * Wraps the JPEG, PNG and GIF row readers and writers in one set of function signatures and
 * registers them as three tables. Handles travel as void pointers, and a handle must go back only
 * to functions of the format that opened it. Rows cross the interface as separate planes: PNG uses
 * four, GIF one plane of colour indices, and JPEG the number its reader reports. PNG needs a
 * record of its own with an interleaved row buffer, while the JPEG and GIF handles are those of
 * the underlying libraries. Row functions return 0 for success.
 */
#include "formats/image_row_adapters.h"
#include "formats/gif_access.h"

#include "formats/jpeg_banded.h"
#include "formats/png_rows.h"
#include "general/message_boxes.h"
#include "img/image_adapters.h"

#include <cstdlib>
#include <cstring>

namespace
{
// ---- JPEG ----

void *ObreLecturaJPEG(FILE *f, const char *nom, uint32_t *columnes, uint32_t *files, int *plans,
                      int32_t *files_franja)
{
    LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, nom);
    // On failure the output parameters are left as they were.
    if (!l) return nullptr;
    *columnes = l->amplada;
    *files = static_cast<uint32_t>(l->total_files);
    *plans = DonaComponentsJPEGFranges(l);
    *files_franja = l->files_franja;
    return l;
}

int LlegeixFilaJPEG(void *lector, uint8_t *const *plans, int32_t fila)
{
    return LlegeixFilaJPEGFranges(static_cast<LECTOR_JPEG_FRANGES *>(lector), plans, fila);
}

void TancaLecturaJPEG(void *lector)
{
    TancaLecturaJPEGFranges(static_cast<LECTOR_JPEG_FRANGES *>(lector));
}

void *ObreEscripturaJPEG(FILE *f, const char *nom, int plans, uint16_t qualitat, uint32_t columnes,
                         uint32_t files, int32_t files_franja)
{
    // Zero or a negative strip height becomes 0; a plain cast would turn -1 into 4294967295.
    return ObreEscripturaJPEGFranges(f, nom, plans, qualitat, columnes, files,
                                     files_franja > 0 ? static_cast<uint32_t>(files_franja) : 0, nullptr);
}

int EscriuFilaJPEG(void *escriptor, uint8_t *const *plans)
{
    return EscriuFilaJPEGFranges(static_cast<ESCRIPTOR_JPEG_FRANGES *>(escriptor), plans);
}

int TancaEscripturaJPEG(void *escriptor)
{
    return TancaEscripturaJPEGFranges(static_cast<ESCRIPTOR_JPEG_FRANGES *>(escriptor));
}

// ---- PNG ----

// A PNG reader with the row buffer its rows arrive in.
struct FILES_PNG
{
    LECTOR_PNG *lector;
    // Owned by this record and sized from png_get_rowbytes; null until the reader has started.
    png_bytep fila;
    size_t bytes_pixel; // 2 grey and alpha, 4 RGBA
};

// Also cleans up a half-opened reader: calloc leaves `fila` null until it is allocated, and free
// accepts null.
void TancaLecturaPNGPlans(void *lector)
{
    auto *p = static_cast<FILES_PNG *>(lector);
    if (!p) return;
    free(p->fila);
    AlliberaLecturaPNG(p->lector);
    free(p);
}

void *ObreLecturaPNGPlans(FILE *f, const char *nom, uint32_t *columnes, uint32_t *files, int *plans,
                          int32_t *files_franja)
{
    auto *p = static_cast<FILES_PNG *>(calloc(1, sizeof(FILES_PNG)));
    if (!p)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    p->lector = ObreLecturaPNG(f, nom);
    if (!p->lector || IniciaLecturaPNG(p->lector) != 0)
    {
        TancaLecturaPNGPlans(p);
        return nullptr;
    }
    const size_t bytes = png_get_rowbytes(p->lector->png, p->lector->info);
    // The pixel size follows from the row size: 400 bytes for 100 columns gives 4, and 200 gives
    // 2. A zero width would divide by zero, so it takes 4.
    p->bytes_pixel = p->lector->amplada ? bytes / p->lector->amplada : 4;
    // At least one byte is requested, so a null result can only mean that memory ran out.
    p->fila = static_cast<png_bytep>(malloc(bytes ? bytes : 1));
    if (!p->fila)
    {
        MostraSenseMemoria();
        TancaLecturaPNGPlans(p);
        return nullptr;
    }
    *columnes = p->lector->amplada;
    *files = p->lector->alcada;
    *plans = 4;
    *files_franja = 0;
    return p;
}

// PNG rows go forwards only: a later row skips the rows before it; an earlier one is refused.
int LlegeixFilaPNGPlans(void *lector, uint8_t *const *plans, int32_t fila)
{
    auto *p = static_cast<FILES_PNG *>(lector);
    LECTOR_PNG *l = p->lector;
    // With fila_seguent at 3, asking for row 2 is refused with a message, while asking for row 5
    // reads rows 3 and 4 into the buffer, drops them and then reads row 5. A negative `fila` skips
    // both steps and takes the next row.
    if (fila >= 0 && static_cast<uint32_t>(fila) < l->fila_seguent)
    {
        MostraErrorLectura(l->error.nom);
        return 1;
    }
    // Relies on LlegeixFilaPNG advancing fila_seguent; a failed read ends the skip at once.
    while (fila >= 0 && l->fila_seguent < static_cast<uint32_t>(fila))
        if (LlegeixFilaPNG(l, p->fila) != 0) return 1;
    if (LlegeixFilaPNG(l, p->fila) != 0) return 1;
    const png_byte *s = p->fila;
    // Four planes are filled whatever the file holds, matching the 4 reported on opening. A grey
    // pixel (90, 255) becomes R, G and B 90 with A 255.
    for (uint32_t j = 0; j < l->amplada; j++, s += p->bytes_pixel)
    {
        // Grey images arrive as grey and alpha: the grey goes to R, G and B.
        const bool gris = p->bytes_pixel == 2;
        plans[0][j] = s[0];
        plans[1][j] = gris ? s[0] : s[1];
        plans[2][j] = gris ? s[0] : s[2];
        plans[3][j] = gris ? s[1] : s[3];
    }
    return 0;
}

// A PNG writer with its interleaved row.
struct ESCRIPTURA_PNG
{
    ESCRIPTOR_PNG *escriptor;
    png_bytep fila;
};

// The close result is kept while the buffer and record are freed, so it still reaches the caller.
// A null handle counts as a failure.
int TancaEscripturaPNGPlans(void *escriptor)
{
    auto *p = static_cast<ESCRIPTURA_PNG *>(escriptor);
    if (!p) return 1;
    const int r = TancaEscripturaPNG(p->escriptor);
    free(p->fila);
    free(p);
    return r;
}

void *ObreEscripturaPNGPlans(FILE *f, const char *nom, int, uint16_t, uint32_t columnes, uint32_t files,
                             int32_t)
{
    auto *p = static_cast<ESCRIPTURA_PNG *>(calloc(1, sizeof(ESCRIPTURA_PNG)));
    // Four bytes a pixel, so 100 columns take 401. The extra byte avoids a request for zero bytes,
    // and the cast widens the width before the multiplication where size_t has 64 bits.
    if (p) p->fila = static_cast<png_bytep>(malloc(static_cast<size_t>(columnes) * 4 + 1));
    if (!p || !p->fila)
    {
        if (p) free(p);
        MostraSenseMemoria();
        return nullptr;
    }
    p->escriptor = ObreEscripturaPNG(f, nom);
    if (!p->escriptor || EscriuCapcaleraPNG(p->escriptor, columnes, files) != 0)
    {
        // The result of this close is ignored because the opening has already failed.
        if (p->escriptor) TancaEscripturaPNG(p->escriptor);
        free(p->fila);
        free(p);
        return nullptr;
    }
    return p;
}

// `plans` must hold four planes, A included, each at least as wide as the image.
int EscriuFilaPNGPlans(void *escriptor, uint8_t *const *plans)
{
    auto *p = static_cast<ESCRIPTURA_PNG *>(escriptor);
    png_bytep d = p->fila;
    for (uint32_t j = 0; j < p->escriptor->amplada; j++, d += 4)
    {
        d[0] = plans[0][j];
        d[1] = plans[1][j];
        d[2] = plans[2][j];
        d[3] = plans[3][j];
    }
    return EscriuFilaPNG(p->escriptor, p->fila);
}
void *ObreLecturaGIFPlans(FILE *f, const char *nom, uint32_t *columnes, uint32_t *files, int *plans,
                          int32_t *files_franja)
{
    LECTOR_GIF *l = ObreLecturaGIF(f, nom);
    if (!l) return nullptr;
    *columnes = l->info.image_width;
    *files = l->info.image_height;
    *plans = 1;
    *files_franja = 0;
    return l;
}

// Rows are read forwards only: the next one is given whatever row is asked.
int LlegeixFilaGIFPlans(void *lector, uint8_t *const *plans, int32_t)
{
    auto *l = static_cast<LECTOR_GIF *>(lector);
    // A one-entry row array over the caller's plane, so this adapter needs no row buffer.
    JSAMPLE *fila[1] = {plans[0]};
    return LlegeixFilaGIF(l, fila);
}

void TancaLecturaGIFPlans(void *lector)
{
    TancaLecturaGIF(static_cast<LECTOR_GIF *>(lector));
}

// Without a reader to take a palette from: a grey ramp.
void *ObreEscripturaGIFPlans(FILE *f, const char *nom, int, uint16_t, uint32_t columnes, uint32_t files, int32_t)
{
    JSAMPLE rampa[256];
    for (int i = 0; i < 256; i++)
        rampa[i] = static_cast<JSAMPLE>(i);
    // All three components share the ramp, so index 100 is the grey (100, 100, 100).
    JSAMPLE *mapa[3] = {rampa, rampa, rampa};
    return ObreEscripturaGIF(f, nom, mapa, 256, 0, 0, columnes, files);
}

// `lector` must be an open GIF reader. Its palette and transparent index are handed to the new
// file, so indices copied from one to the other keep their colours; without a usable palette the
// grey ramp is taken instead.
void *ObreEscripturaGIFAmbPaleta(FILE *f, const char *nom, void *lector, uint32_t columnes, uint32_t files)
{
    auto *l = static_cast<LECTOR_GIF *>(lector);
    if (!l->mapa_colors || l->n_colors <= 0) return ObreEscripturaGIFPlans(f, nom, 1, 0, columnes, files, 0);
    return ObreEscripturaGIF(f, nom, l->mapa_colors, static_cast<uint32_t>(l->n_colors),
                             static_cast<uint32_t>(l->transparencia), l->index_transparent, columnes, files);
}

// The index that stands for no data: the transparent one when the image has it, otherwise the last
// palette entry. With 16 colours that is 15; with no palette it is 255, the white end of the grey
// ramp.
uint8_t ValorBuitGIF(void *lector)
{
    auto *l = static_cast<LECTOR_GIF *>(lector);
    if (l->transparencia) return l->index_transparent;
    return static_cast<uint8_t>(l->n_colors > 0 ? l->n_colors - 1 : 255);
}

int EscriuFilaGIFPlans(void *escriptor, uint8_t *const *plans)
{
    auto *e = static_cast<ESCRIPTOR_GIF *>(escriptor);
    // A writer that has failed is not used again. Failure during this row is read from the same
    // flag after the call.
    if (e->fallat) return 1;
    JSAMPLE *fila[1] = {plans[0]};
    EscriuFilaGIF(e, fila);
    return e->fallat ? 1 : 0;
}

int TancaEscripturaGIFPlans(void *escriptor)
{
    return TancaEscripturaGIF(static_cast<ESCRIPTOR_GIF *>(escriptor));
}
} // namespace

void RegistraAdaptadorsFilesImatge()
{
    // The tables are static so that the registered pointers stay valid after the return. JPEG and
    // PNG leave the last two entries null, since only GIF has a palette to pass on and an empty
    // index to report.
    static const ADAPTADOR_FILES_IMATGE jpeg = {ObreLecturaJPEG, LlegeixFilaJPEG, TancaLecturaJPEG, ObreEscripturaJPEG,
                                                EscriuFilaJPEG, TancaEscripturaJPEG, nullptr, nullptr};
    static const ADAPTADOR_FILES_IMATGE png = {ObreLecturaPNGPlans,  LlegeixFilaPNGPlans,
                                               TancaLecturaPNGPlans, ObreEscripturaPNGPlans,
                                               EscriuFilaPNGPlans,   TancaEscripturaPNGPlans,
                                               nullptr,              nullptr};
    RegistraAdaptadorFilesImatge(IMATGE_FILES_JPEG, &jpeg);
    static const ADAPTADOR_FILES_IMATGE gif = {ObreLecturaGIFPlans,     LlegeixFilaGIFPlans,        TancaLecturaGIFPlans,
                                               ObreEscripturaGIFPlans,  EscriuFilaGIFPlans,         TancaEscripturaGIFPlans,
                                               ObreEscripturaGIFAmbPaleta, ValorBuitGIF};
    RegistraAdaptadorFilesImatge(IMATGE_FILES_PNG, &png);
    RegistraAdaptadorFilesImatge(IMATGE_FILES_GIF, &gif);
}
