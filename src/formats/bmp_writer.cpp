/*
 * Collects decompressed rows in a libjpeg virtual array and writes the complete bitmap when the
 * module finishes; nothing reaches the file earlier. Creation picks 8 or 24 bits and fixes the row
 * sizes. Each row call then copies the module's one-row buffer to the next array row, turned to B,
 * G, R when it is 24-bit, with zeroed padding. The finish step writes the headers, the palette if
 * there is one, and the rows from last to first. Every row must be in the array by then, since
 * libjpeg refuses to read rows never written.
 */
#include "formats/bmp_modules.h"

#include <jerror.h>

#include <cstring>

struct DESTI_BMP
{
    MODUL_DESTI pub;
    j_decompress_ptr info;
    bool os2;
    jvirt_sarray_ptr imatge;
    JDIMENSION amplada_dades;
    JDIMENSION amplada_fila;
    JDIMENSION farciment;
    JDIMENSION fila_actual;
    int bits;
};

namespace
{
void Posa32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
void Posa16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Escriu(DESTI_BMP *d, const void *p, size_t n)
{
    if (fwrite(p, 1, n, d->pub.fitxer_sortida) != n) ERREXIT(d->info, JERR_FILE_WRITE);
}

JSAMPLE *FilaSeguent(DESTI_BMP *d, j_decompress_ptr info)
{
    // Rows beyond the declared height are not kept.
    if (d->fila_actual >= info->output_height) return nullptr;
    return (*info->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(info), d->imatge, d->fila_actual++,
                                            1, TRUE)[0];
}

void EscriuFilesRGBDestiBMP(j_decompress_ptr info, MODUL_DESTI *modul, JDIMENSION)
{
    DESTI_BMP *d = reinterpret_cast<DESTI_BMP *>(modul);
    JSAMPLE *desti = FilaSeguent(d, info);
    if (!desti) return;
    const JSAMPLE *s = modul->buffer[0];
    for (JDIMENSION i = 0; i < info->output_width; i++, s += 3)
    {
        *desti++ = s[2];
        *desti++ = s[1];
        *desti++ = s[0];
    }
    memset(desti, 0, d->farciment);
}

void EscriuFilesIndexDestiBMP(j_decompress_ptr info, MODUL_DESTI *modul, JDIMENSION)
{
    DESTI_BMP *d = reinterpret_cast<DESTI_BMP *>(modul);
    JSAMPLE *desti = FilaSeguent(d, info);
    if (!desti) return;
    // One byte per pixel, since creation accepts 8 bits only with one output component.
    memcpy(desti, modul->buffer[0], info->output_width);
    memset(desti + info->output_width, 0, d->farciment);
}

void EscriuMapaColorsBMP(DESTI_BMP *d, j_decompress_ptr info, int mida_entrada)
{
    // Sized for the larger 4-byte entry and zeroed, so unused entries are written black and the
    // fourth byte is 0.
    uint8_t taula[256 * 4] = {};
    JSAMPARRAY mapa = info->colormap;
    int n = 256;
    if (mapa)
    {
        n = info->actual_number_of_colors;
        if (n > 256) ERREXIT1(info, JERR_TOO_MANY_COLORS, n);
    }
    for (int i = 0; i < n; i++)
    {
        uint8_t *e = taula + i * mida_entrada;
        // Without a map the output is plain greyscale, and the ramp makes index i stand for grey
        // i.
        if (!mapa)
            e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
        else if (info->out_color_components == 3)
        {
            e[0] = mapa[2][i];
            e[1] = mapa[1][i];
            e[2] = mapa[0][i];
        }
        else
            e[0] = e[1] = e[2] = mapa[0][i];
    }
    Escriu(d, taula, static_cast<size_t>(256 * mida_entrada));
}

void IniciaDestiBMP(j_decompress_ptr, MODUL_DESTI *) {}

void AcabaDestiBMP(j_decompress_ptr info, MODUL_DESTI *modul)
{
    DESTI_BMP *d = reinterpret_cast<DESTI_BMP *>(modul);
    const int entrades = d->bits == 8 ? 256 : 0;
    const int mida_entrada = d->os2 ? 3 : 4;
    // Also the offset of the pixels: 14 + 40 = 54 for 24 bits, 14 + 40 + 1024 = 1078 for 8 bits,
    // or 14 + 12 + 768 = 794 for 8-bit OS/2.
    const uint32_t capcalera = 14u + (d->os2 ? 12u : 40u) + static_cast<uint32_t>(entrades * mida_entrada);
    const uint64_t mida = capcalera + static_cast<uint64_t>(d->amplada_fila) * info->output_height;
    uint8_t fitxer[14] = {'B', 'M'};
    // The field has 32 bits; a larger total is written as 0 rather than cut.
    Posa32(fitxer + 2, static_cast<uint32_t>(mida > UINT32_MAX ? 0 : mida));
    Posa32(fitxer + 10, capcalera);
    Escriu(d, fitxer, sizeof fitxer);
    if (d->os2)
    {
        uint8_t cap[12] = {};
        Posa32(cap, 12);
        Posa16(cap + 4, static_cast<uint16_t>(info->output_width));
        Posa16(cap + 6, static_cast<uint16_t>(info->output_height));
        Posa16(cap + 8, 1);
        Posa16(cap + 10, static_cast<uint16_t>(d->bits));
        Escriu(d, cap, sizeof cap);
    }
    else
    {
        uint8_t cap[40] = {};
        // Fields left at 0 include the compression, which marks plain rows; the positive height
        // marks bottom-up order.
        Posa32(cap, 40);
        Posa32(cap + 4, info->output_width);
        Posa32(cap + 8, info->output_height);
        Posa16(cap + 12, 1);
        Posa16(cap + 14, static_cast<uint16_t>(d->bits));
        if (info->density_unit == 2)
        {
            // Dots per centimetre go back to pixels per metre: 28 gives 2800.
            Posa32(cap + 24, info->X_density * 100u);
            Posa32(cap + 28, info->Y_density * 100u);
        }
        Posa32(cap + 32, static_cast<uint32_t>(entrades));
        Escriu(d, cap, sizeof cap);
    }
    if (d->bits == 8) EscriuMapaColorsBMP(d, info, mida_entrada);
    jpeg_progress_mgr *progres = info->progress;
    // The test precedes the decrement, so the unsigned counter stops after row 0; with height 3
    // the rows go out as 2, 1, 0.
    for (JDIMENSION fila = info->output_height; fila-- > 0;)
    {
        AvisaProgresFiles(reinterpret_cast<j_common_ptr>(info), static_cast<long>(info->output_height - fila),
                          static_cast<long>(info->output_height));
        JSAMPARRAY s =
            (*info->mem->access_virt_sarray)(reinterpret_cast<j_common_ptr>(info), d->imatge, fila, 1, FALSE);
        Escriu(d, s[0], d->amplada_fila);
    }
    if (progres) progres->completed_passes++;
    // Buffered bytes may fail only when they leave the stream, so the error flag is read after the
    // flush.
    fflush(modul->fitxer_sortida);
    if (ferror(modul->fitxer_sortida)) ERREXIT(info, JERR_FILE_WRITE);
}
} // namespace

MODUL_DESTI *CreaModulDestiBMP(j_decompress_ptr info, bool os2, unsigned opcions)
{
    j_common_ptr comu = reinterpret_cast<j_common_ptr>(info);
    DESTI_BMP *d = NouModul<DESTI_BMP>(info, IniciaDestiBMP, AcabaDestiBMP);
    d->os2 = os2;
    if (info->out_color_space == JCS_GRAYSCALE || (info->out_color_space == JCS_RGB && info->quantize_colors))
    {
        d->pub.escriu_files = EscriuFilesIndexDestiBMP;
        d->bits = 8;
    }
    else if (info->out_color_space == JCS_RGB)
    {
        d->pub.escriu_files = EscriuFilesRGBDestiBMP;
        d->bits = 24;
    }
    else
        ERREXIT(info, JERR_BMP_COLORSPACE);
    // Without the flag libjpeg derives the output size here, so this must come before any use of
    // output_width or output_components.
    if (!(opcions & DESTI_BMP_MIDA_FIXADA)) jpeg_calc_output_dimensions(info);
    // The OS/2 header holds 16-bit sizes; rows must fit the store.
    const JDIMENSION limit = os2 ? 65535u : 0x7FFFFFFFu;
    const uint64_t dades =
        static_cast<uint64_t>(info->output_width) * static_cast<uint64_t>(info->output_components);
    // The + 3 leaves room for the rounding below, and the last test ties the bit depth to the
    // component count the row writers assume.
    if (info->output_width == 0 || info->output_height == 0 || info->output_width > limit ||
        info->output_height > limit || dades + 3 > 0x7FFFFFFFu ||
        (d->bits == 8) != (info->output_components == 1))
        ERREXIT(info, JERR_BMP_COLORSPACE);
    d->amplada_dades = static_cast<JDIMENSION>(dades);
    // Rounds up to a multiple of 4: 5 pixels of 24 bits take 15 bytes, (15 + 3) & ~3 = 16, so
    // farciment is 1.
    d->amplada_fila = (d->amplada_dades + 3) & ~3u;
    d->farciment = d->amplada_fila - d->amplada_dades;
    d->imatge =
        (*info->mem->request_virt_sarray)(comu, JPOOL_IMAGE, FALSE, d->amplada_fila, info->output_height, 1);
    d->fila_actual = 0;
    if (info->progress) info->progress->total_passes++;
    d->pub.buffer = (*info->mem->alloc_sarray)(comu, JPOOL_IMAGE, d->amplada_fila, 1);
    d->pub.files_buffer = 1;
    return &d->pub;
}
