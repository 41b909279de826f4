/*
 * Reads a whole uncompressed bitmap into a libjpeg virtual array and then hands it out one RGB row
 * at a time. The start step checks the headers, loads the palette, skips to the pixels and
 * requests the array. The first row request runs the preload, which swaps llegeix_files for the
 * reader of the bit depth and returns the first row through it. Bad input leaves through ERREXIT,
 * which does not return, so the checks need no clean-up of their own.
 */
#include "formats/bmp_modules.h"

#include "general/file_operations.h"
#include "general/message_boxes.h"
#include "img/dib_layout.h"
#include "messages/general.h"
#include "win32/dib_bitmaps.h"

#include <jerror.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

struct FONT_BMP
{
    // Must stay the first member: the callbacks receive a MODUL_FONT pointer and cast it back to
    // FONT_BMP.
    MODUL_FONT pub;
    j_compress_ptr info;
    JSAMPARRAY mapa; // 256 entries, zero beyond the file's table
    jvirt_sarray_ptr imatge;
    // Rows still to deliver: set to the height by the preload and lowered before each row is
    // fetched.
    JDIMENSION fila_font;
    JDIMENSION amplada_fila;
    int bits;
    bool de_dalt_a_baix;
};

namespace
{
// Bytes are combined by shifts, so the little-endian fields read the same on any host and at any
// alignment.
uint32_t U32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Llegeix(FONT_BMP *f, uint8_t *on, size_t n)
{
    if (fread(on, 1, n, f->pub.fitxer_entrada) != n) ERREXIT(f->info, JERR_INPUT_EOF);
}

// The stored row of output row `fila` (from the top).
JSAMPLE *FilaEmmagatzemada(FONT_BMP *f, j_compress_ptr info)
{
    // With 3 rows the first call lowers fila_font to 2: a bottom-up file stored its top row last,
    // at 2, while a top-down one has it at 3 - 1 - 2 = 0.
    f->fila_font--;
    const JDIMENSION fila = f->de_dalt_a_baix ? info->image_height - 1 - f->fila_font : f->fila_font;
    return (*info->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(info), f->imatge, fila, 1,
                                            FALSE)[0];
}

JDIMENSION LlegeixFila8BitsBMP(j_compress_ptr info, MODUL_FONT *modul)
{
    FONT_BMP *f = reinterpret_cast<FONT_BMP *>(modul);
    // Rows asked beyond the image repeat the last one rather than leave the store.
    if (f->fila_font == 0) f->fila_font = 1;
    const JSAMPLE *s = FilaEmmagatzemada(f, info);
    JSAMPLE *d = modul->buffer[0];
    for (JDIMENSION i = 0; i < info->image_width; i++)
    {
        const int c = s[i];
        *d++ = f->mapa[0][c];
        *d++ = f->mapa[1][c];
        *d++ = f->mapa[2][c];
    }
    return 1;
}

JDIMENSION LlegeixFila24BitsBMP(j_compress_ptr info, MODUL_FONT *modul)
{
    FONT_BMP *f = reinterpret_cast<FONT_BMP *>(modul);
    if (f->fila_font == 0) f->fila_font = 1;
    const JSAMPLE *s = FilaEmmagatzemada(f, info);
    JSAMPLE *d = modul->buffer[0];
    // The file keeps each pixel as B, G, R; the module's buffer wants R, G, B.
    for (JDIMENSION i = 0; i < info->image_width; i++, s += 3)
    {
        *d++ = s[2];
        *d++ = s[1];
        *d++ = s[0];
    }
    return 1;
}

// Runs once, as the first row call. The file is read strictly forward into the array in stored
// order, and only the delivery takes account of the direction of the rows.
JDIMENSION PrecarregaImatgeBMP(j_compress_ptr info, MODUL_FONT *modul)
{
    FONT_BMP *f = reinterpret_cast<FONT_BMP *>(modul);
    jpeg_progress_mgr *progres = info->progress;
    for (JDIMENSION fila = 0; fila < info->image_height; fila++)
    {
        AvisaProgresFiles(reinterpret_cast<j_common_ptr>(info), static_cast<long>(fila),
                          static_cast<long>(info->image_height));
        // TRUE asks for write access, which libjpeg needs to mark the row as defined; a later read
        // of a row never written would be an error.
        JSAMPARRAY desti =
            (*info->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(info), f->imatge, fila, 1, TRUE);
        Llegeix(f, desti[0], f->amplada_fila);
    }
    if (progres) progres->completed_passes++;
    switch (f->bits)
    {
    case 8:
        modul->llegeix_files = LlegeixFila8BitsBMP;
        break;
    case 24:
        modul->llegeix_files = LlegeixFila24BitsBMP;
        break;
    default:
        ERREXIT(info, JERR_BMP_BADDEPTH);
    }
    f->fila_font = info->image_height;
    // The caller of this first request still expects a row, so it is served at once by the reader
    // just chosen.
    return (*modul->llegeix_files)(info, modul);
}

// Both header kinds take 8 bits with a palette or 24 without, in one plane: the size of a palette
// entry (0 for 24 bits), after the trace of the header's kind.
int ComprovaBitsIPlans(j_compress_ptr info, uint16_t bits, uint16_t plans, int64_t amplada, int64_t alcada,
                       int traca_paleta, int traca_rgb, int mida_entrada)
{
    if (bits == 8)
        TRACEMS2(info, 1, traca_paleta, static_cast<unsigned>(amplada), static_cast<unsigned>(alcada));
    else if (bits == 24)
        TRACEMS2(info, 1, traca_rgb, static_cast<unsigned>(amplada), static_cast<unsigned>(alcada));
    else
        ERREXIT(info, JERR_BMP_BADDEPTH);
    if (plans != 1) ERREXIT(info, JERR_BMP_BADPLANES);
    return bits == 8 ? mida_entrada : 0;
}

void IniciaFontBMP(j_compress_ptr info, MODUL_FONT *modul)
{
    FONT_BMP *f = reinterpret_cast<FONT_BMP *>(modul);
    j_common_ptr comu = reinterpret_cast<j_common_ptr>(info);
    uint8_t cap[64];
    Llegeix(f, cap, 14);
    if (cap[0] != 'B' || cap[1] != 'M') ERREXIT(info, JERR_BMP_NOT);
    const uint32_t desplacament = U32(cap + 10);
    Llegeix(f, cap, 4);
    const uint32_t mida_capcalera = U32(cap);
    // cap holds 64 bytes, so this bound must come before the rest of the header is read into it.
    if (mida_capcalera < 12 || mida_capcalera > 64) ERREXIT(info, JERR_BMP_BADHEADER);
    Llegeix(f, cap + 4, mida_capcalera - 4);

    int64_t amplada = 0, alcada = 0;
    int mida_entrada = 0;
    int64_t n_colors = 256;
    if (mida_capcalera == 12)
    {
        amplada = U16(cap + 4);
        alcada = U16(cap + 6);
        const uint16_t plans = U16(cap + 8);
        f->bits = U16(cap + 10);
        mida_entrada =
            ComprovaBitsIPlans(info, f->bits, plans, amplada, alcada, JTRC_BMP_OS2_MAPPED, JTRC_BMP_OS2, 3);
    }
    else if (mida_capcalera == 40 || mida_capcalera == 64)
    {
        amplada = static_cast<int32_t>(U32(cap + 4));
        alcada = static_cast<int32_t>(U32(cap + 8));
        const uint16_t plans = U16(cap + 12);
        f->bits = U16(cap + 14);
        const uint32_t compressio = KxCompressioDIB(cap);
        const int32_t ppm_x = static_cast<int32_t>(U32(cap + 24)),
                      ppm_y = static_cast<int32_t>(U32(cap + 28));
        const int32_t usats = static_cast<int32_t>(U32(cap + 32));
        mida_entrada =
            ComprovaBitsIPlans(info, f->bits, plans, amplada, alcada, JTRC_BMP_MAPPED, JTRC_BMP, 4);
        if (compressio != 0) ERREXIT(info, JERR_BMP_COMPRESSED);
        // Pixels per metre become dots per centimetre, unit 2 in libjpeg: 2835 gives 28.
        if (ppm_x > 0 && ppm_y > 0)
        {
            info->density_unit = 2;
            info->X_density = static_cast<UINT16>(ppm_x / 100);
            info->Y_density = static_cast<UINT16>(ppm_y / 100);
        }
        n_colors = usats <= 0 ? 256 : usats;
    }
    else
        ERREXIT(info, JERR_BMP_BADHEADER);

    // A negative height is a top-down bitmap, as the library's own BMP reader takes it.
    if (alcada < 0)
    {
        f->de_dalt_a_baix = true;
        alcada = -alcada;
    }
    // A width of 0 or below gives a row width of 0, which the next check refuses together with
    // widths whose three bytes per pixel would not fit 32 bits.
    const uint32_t amplada_fila =
        amplada > 0 && amplada <= INT32_MAX
            ? AmpladaFilaDIB(static_cast<uint32_t>(amplada), static_cast<uint8_t>(f->bits))
            : 0;
    // Sizes checked before any store is asked for.
    if (amplada_fila == 0 || alcada == 0 || alcada > INT32_MAX ||
        static_cast<uint64_t>(amplada) * 3 > UINT32_MAX)
        ERREXIT(info, JERR_BMP_BADHEADER);

    // Bytes between the headers and the pixels: an 8-bit file with a 40-byte header and pixels at
    // 1078 has 1078 - 54 = 1024, exactly used up by 256 entries of 4. A negative rest would put
    // the pixels inside the table.
    int64_t buit = static_cast<int64_t>(desplacament) - (mida_capcalera + 14);
    // Every entry of the table is set: indices beyond the file's table read black.
    f->mapa = (*info->mem->alloc_sarray)(comu, JPOOL_IMAGE, 256, 3);
    for (int c = 0; c < 3; c++)
        memset(f->mapa[c], 0, 256);
    if (f->bits == 8)
    {
        if (n_colors > 256) ERREXIT(info, JERR_BMP_COLORMAP);
        if (mida_entrada != 3 && mida_entrada != 4) ERREXIT(info, JERR_BMP_COLORMAP);
        uint8_t entrada[4];
        for (int64_t i = 0; i < n_colors; i++)
        {
            Llegeix(f, entrada, static_cast<size_t>(mida_entrada));
            f->mapa[2][i] = entrada[0];
            f->mapa[1][i] = entrada[1];
            f->mapa[0][i] = entrada[2];
        }
        buit -= n_colors * mida_entrada;
    }
    if (buit < 0) ERREXIT(info, JERR_BMP_BADHEADER);
    while (buit-- > 0)
        if (getc(modul->fitxer_entrada) == EOF) ERREXIT(info, JERR_INPUT_EOF);

    // The rows are stored uncompressed: a file too short to hold them is refused before the store
    // for them is asked for.
    const int32_t mida_fitxer = DonaMidaFitxerObert(modul->fitxer_entrada);
    const long posicio = ftell(modul->fitxer_entrada);
    // A size or position that comes back negative skips this test, and a short file then fails in
    // Llegeix during the preload. The min keeps the unsigned difference from wrapping.
    if (mida_fitxer >= 0 && posicio >= 0 &&
        static_cast<uint64_t>(amplada_fila) * static_cast<uint64_t>(alcada) >
            static_cast<uint64_t>(mida_fitxer) -
                static_cast<uint64_t>(std::min<int64_t>(posicio, mida_fitxer)))
        ERREXIT(info, JERR_INPUT_EOF);

    f->amplada_fila = amplada_fila;
    // Only a request: libjpeg makes the array usable at realize_virt_arrays, which has to run
    // between this start step and the first row.
    f->imatge = (*info->mem->request_virt_sarray)(comu, JPOOL_IMAGE, FALSE, amplada_fila,
                                                  static_cast<JDIMENSION>(alcada), 1);
    modul->llegeix_files = PrecarregaImatgeBMP;
    if (info->progress) info->progress->total_passes++;
    modul->buffer = (*info->mem->alloc_sarray)(comu, JPOOL_IMAGE, static_cast<JDIMENSION>(amplada) * 3, 1);
    modul->files_buffer = 1;
    info->in_color_space = JCS_RGB;
    info->input_components = 3;
    info->data_precision = 8;
    info->image_width = static_cast<JDIMENSION>(amplada);
    info->image_height = static_cast<JDIMENSION>(alcada);
}

void AcabaFontBMP(j_compress_ptr, MODUL_FONT *) {}
} // namespace

MODUL_FONT *CreaModulFontBMP(j_compress_ptr info)
{
    return &NouModul<FONT_BMP>(info, IniciaFontBMP, AcabaFontBMP)->pub;
}
