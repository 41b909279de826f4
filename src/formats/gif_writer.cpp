/*
 * Encodes rows of one-byte colour indices as a single-image GIF, taking size, colour space and
 * colour map from a libjpeg decompress structure. CreaModulDestiGIF checks the output settings and
 * reserves the tables; the start operation then writes the header and colour table, each row call
 * feeds the LZW compressor, and the finish operation flushes it and closes the stream. Codes pass
 * from the hash search to a bit accumulator and on to length-prefixed packets. All that state
 * lives in DESTI_GIF, so the operations must run in that order.
 */
#include "formats/gif_writer.h"

#include <jerror.h>

#include <cstring>

namespace
{
// A prime above the 4096 possible codes: any probe step reaches every slot, and a free one always
// exists to end the search.
constexpr int MIDA_HASH = 5003;
constexpr int16_t CODI_MAXIM = 4096; // codes 0 to 4095, 12 bits

} // namespace

struct DESTI_GIF
{
    // Must stay first: the operations cast the MODUL_DESTI pointer back to DESTI_GIF.
    MODUL_DESTI pub;
    j_decompress_ptr info;
    int amplada_codi;
    int16_t codi_maxim_amplada;
    int amplada_inicial;
    uint32_t acumulador;
    int bits_acumulats;
    int16_t prefix;
    bool primer_pixel;
    int16_t codi_neteja;
    int16_t codi_final;
    int16_t codi_lliure;
    // Zero marks a free slot, which no stored code can equal because entries start at codi_neteja
    // + 2. A key in hash_clau means something only where the code here is not zero.
    int16_t *hash_codi;
    uint32_t *hash_clau;
    int bytes_paquet;
    // Byte 0 is the length, followed by up to 255 data bytes.
    uint8_t paquet[256];
    char versio;
    uint8_t index_transparent;
};

namespace
{
void EscriuByte(DESTI_GIF *d, int c)
{
    putc(c, d->pub.fitxer_sortida);
}

void Escriu16(DESTI_GIF *d, unsigned v)
{
    EscriuByte(d, v & 0xFF);
    EscriuByte(d, (v >> 8) & 0xFF);
}

// An empty packet is not written, since a zero length would end the image data early.
void BuidaPaquet(DESTI_GIF *d)
{
    if (d->bytes_paquet > 0)
    {
        d->paquet[0] = static_cast<uint8_t>(d->bytes_paquet);
        const size_t n = static_cast<size_t>(d->bytes_paquet) + 1;
        if (fwrite(d->paquet, 1, n, d->pub.fitxer_sortida) != n) ERREXIT(d->info, JERR_FILE_WRITE);
        d->bytes_paquet = 0;
    }
}

void AfegeixByte(DESTI_GIF *d, uint8_t b)
{
    d->paquet[++d->bytes_paquet] = b;
    if (d->bytes_paquet >= 255) BuidaPaquet(d);
}

// Codes are packed from the lowest bit up. At most 7 bits wait between calls, so a 12-bit code
// fills at most 19 of the accumulator's 32.
void EmetCodi(DESTI_GIF *d, int16_t codi)
{
    d->acumulador |= static_cast<uint32_t>(codi) << d->bits_acumulats;
    d->bits_acumulats += d->amplada_codi;
    while (d->bits_acumulats >= 8)
    {
        AfegeixByte(d, static_cast<uint8_t>(d->acumulador & 0xFF));
        d->acumulador >>= 8;
        d->bits_acumulats -= 8;
    }
    // Widening comes after the code is out, in step with the decoder, whose table runs one entry
    // behind. Starting at 3 bits the limit is 7: once codi_lliure is 8, the next code still leaves
    // in 3 bits and those after it take 4.
    if (d->codi_lliure > d->codi_maxim_amplada)
    {
        d->amplada_codi++;
        // At 12 bits the limit is 4096, which codi_lliure never exceeds, so the width stops there.
        d->codi_maxim_amplada =
            d->amplada_codi == 12 ? CODI_MAXIM : static_cast<int16_t>((1 << d->amplada_codi) - 1);
    }
}

void NetejaHash(DESTI_GIF *d)
{
    memset(d->hash_codi, 0, MIDA_HASH * sizeof(int16_t));
}

// For 256 colours amplada is 9: the clear code is 256, the end code 257 and the first free entry
// 258. The stream opens with a clear code.
void IniciaCompressor(DESTI_GIF *d, int amplada)
{
    d->amplada_inicial = amplada;
    d->amplada_codi = amplada;
    d->codi_maxim_amplada = static_cast<int16_t>((1 << amplada) - 1);
    d->codi_neteja = static_cast<int16_t>(1 << (amplada - 1));
    d->codi_final = static_cast<int16_t>(d->codi_neteja + 1);
    d->codi_lliure = static_cast<int16_t>(d->codi_neteja + 2);
    d->primer_pixel = true;
    d->bytes_paquet = 0;
    d->acumulador = 0;
    d->bits_acumulats = 0;
    NetejaHash(d);
    EmetCodi(d, d->codi_neteja);
}

// Extends the current string, held as its code in prefix, while the table knows string plus pixel;
// otherwise emits prefix, stores the longer string and restarts from c. A pixel serves as its own
// code, so c must be below codi_neteja.
void ComprimeixPixel(DESTI_GIF *d, int c)
{
    if (d->primer_pixel)
    {
        d->prefix = static_cast<int16_t>(c);
        d->primer_pixel = false;
        return;
    }
    const uint32_t clau = (static_cast<uint32_t>(d->prefix) << 8) | static_cast<uint32_t>(c);
    int i = (c << 4) + d->prefix;
    // The largest sum is 255 * 16 + 4095 = 8175, so one subtraction brings it into the table.
    if (i >= MIDA_HASH) i -= MIDA_HASH;
    if (d->hash_codi[i] != 0)
    {
        if (d->hash_clau[i] == clau)
        {
            d->prefix = d->hash_codi[i];
            return;
        }
        // The step depends on the first slot, and is 1 for slot 0, where MIDA_HASH - i would come
        // back to the same slot for ever.
        const int pas = i == 0 ? 1 : MIDA_HASH - i;
        for (;;)
        {
            i -= pas;
            if (i < 0) i += MIDA_HASH;
            if (d->hash_codi[i] == 0) break;
            if (d->hash_clau[i] == clau)
            {
                d->prefix = d->hash_codi[i];
                return;
            }
        }
    }
    // Here i is the free slot where the search stopped, ready for the new entry.
    EmetCodi(d, d->prefix);
    if (d->codi_lliure < CODI_MAXIM)
    {
        d->hash_codi[i] = d->codi_lliure++;
        d->hash_clau[i] = clau;
    }
    else
    {
        // Table full: start again from the initial width.
        NetejaHash(d);
        d->codi_lliure = static_cast<int16_t>(d->codi_neteja + 2);
        // The clear code still goes out at the full width, as the decoder expects; only then does
        // the width drop back.
        EmetCodi(d, d->codi_neteja);
        d->amplada_codi = d->amplada_inicial;
        d->codi_maxim_amplada = static_cast<int16_t>((1 << d->amplada_inicial) - 1);
    }
    d->prefix = static_cast<int16_t>(c);
}

// The last string is still pending in prefix, unless no pixel ever came. The final partial byte is
// padded with zero bits.
void AcabaCompressor(DESTI_GIF *d)
{
    if (!d->primer_pixel) EmetCodi(d, d->prefix);
    EmetCodi(d, d->codi_final);
    if (d->bits_acumulats > 0) AfegeixByte(d, static_cast<uint8_t>(d->acumulador & 0xFF));
    BuidaPaquet(d);
}

void EscriuCapcaleraGIF(DESTI_GIF *d, int n_colors, JSAMPARRAY mapa)
{
    j_decompress_ptr info = d->info;
    const int desplacament = info->data_precision - 8;
    if (n_colors > 256) ERREXIT1(info, JERR_TOO_MANY_COLORS, n_colors);
    // Finds the smallest power of two that holds the colours, at least 2: 200 colours give b = 8
    // and a table of 256, the unused entries written black.
    int b = 1;
    while ((1 << b) < n_colors)
        b++;
    const int mida_taula = 1 << b;
    // Two colours need one bit, but LZW code sizes in a GIF start at 2.
    const int codi_inicial = b < 2 ? 2 : b;

    const char signatura[6] = {'G', 'I', 'F', '8', d->versio, 'a'};
    for (char c : signatura)
        EscriuByte(d, c);
    Escriu16(d, info->output_width);
    Escriu16(d, info->output_height);
    // Global table present, colour resolution and table size, both stored less one: b = 8 gives
    // 0xF7.
    EscriuByte(d, 0x80 | ((b - 1) << 4) | (b - 1));
    EscriuByte(d, 0);
    EscriuByte(d, 0);
    for (int i = 0; i < mida_taula; i++)
    {
        if (i < n_colors)
        {
            if (mapa)
            {
                if (info->out_color_space == JCS_RGB)
                {
                    EscriuByte(d, mapa[0][i] >> desplacament);
                    EscriuByte(d, mapa[1][i] >> desplacament);
                    EscriuByte(d, mapa[2][i] >> desplacament);
                }
                else
                {
                    const int g = mapa[0][i] >> desplacament;
                    EscriuByte(d, g);
                    EscriuByte(d, g);
                    EscriuByte(d, g);
                }
            }
            else
            {
                // An even ramp rounded to nearest: 4 colours give 0, 85, 170, 255, and 256 give i
                // itself. A single colour is black, which also avoids dividing by zero.
                const int g = n_colors > 1 ? (i * 255 + (n_colors - 1) / 2) / (n_colors - 1) : 0;
                EscriuByte(d, g);
                EscriuByte(d, g);
                EscriuByte(d, g);
            }
        }
        else
        {
            EscriuByte(d, 0);
            EscriuByte(d, 0);
            EscriuByte(d, 0);
        }
    }
    // The graphic control block must come before the image it applies to; its 0x01 flag turns on
    // the transparent index.
    if (d->versio == '9')
    {
        const uint8_t extensio[8] = {0x21, 0xF9, 4, 0x01, 0, 0, d->index_transparent, 0};
        for (uint8_t c : extensio)
            EscriuByte(d, c);
    }
    EscriuByte(d, ',');
    Escriu16(d, 0);
    Escriu16(d, 0);
    Escriu16(d, info->output_width);
    Escriu16(d, info->output_height);
    EscriuByte(d, 0);
    EscriuByte(d, codi_inicial);
    IniciaCompressor(d, codi_inicial + 1);
}

void IniciaDestiGIF(j_decompress_ptr info, MODUL_DESTI *modul)
{
    DESTI_GIF *d = reinterpret_cast<DESTI_GIF *>(modul);
    if (info->quantize_colors)
        EscriuCapcaleraGIF(d, info->actual_number_of_colors, info->colormap);
    else
        EscriuCapcaleraGIF(d, 256, nullptr);
}

// The row count is ignored because the buffer holds exactly one row.
void EscriuFilesDestiGIF(j_decompress_ptr info, MODUL_DESTI *modul, JDIMENSION)
{
    DESTI_GIF *d = reinterpret_cast<DESTI_GIF *>(modul);
    const JSAMPLE *fila = modul->buffer[0];
    for (JDIMENSION i = 0; i < info->output_width; i++)
        ComprimeixPixel(d, fila[i]);
}

void AcabaDestiGIF(j_decompress_ptr info, MODUL_DESTI *modul)
{
    DESTI_GIF *d = reinterpret_cast<DESTI_GIF *>(modul);
    AcabaCompressor(d);
    // A zero-length block ends the pixel data, and the semicolon ends the file.
    EscriuByte(d, 0);
    EscriuByte(d, ';');
    fflush(modul->fitxer_sortida);
    // EscriuByte does not check its writes, so their failures surface here, after the flush.
    if (ferror(modul->fitxer_sortida)) ERREXIT(info, JERR_FILE_WRITE);
}
} // namespace

MODUL_DESTI *CreaModulDestiGIF(j_decompress_ptr info, unsigned opcions, uint8_t index_transparent,
                               JSAMPARRAY buffer_extern)
{
    DESTI_GIF *d = NouModul<DESTI_GIF>(info, IniciaDestiGIF, AcabaDestiGIF);
    d->pub.escriu_files = EscriuFilesDestiGIF;

    if (info->out_color_space != JCS_GRAYSCALE && info->out_color_space != JCS_RGB)
        ERREXIT(info, JERR_GIF_COLORSPACE);
    // Colour, or samples deeper than 8 bits, must be reduced to a map of at most 256 entries. This
    // is set before the dimensions are calculated, because output_components becomes 1 only when
    // quantizing.
    if (info->out_color_space != JCS_GRAYSCALE || info->data_precision > 8)
    {
        info->quantize_colors = TRUE;
        if (info->desired_number_of_colors > 256) info->desired_number_of_colors = 256;
    }
    // With the fixed-size option, the output dimensions and components must already be set by the
    // caller.
    if (!(opcions & DESTI_GIF_MIDA_FIXADA)) jpeg_calc_output_dimensions(info);
    if (opcions & DESTI_GIF_TRANSPARENT)
    {
        d->index_transparent = index_transparent;
        d->versio = '9';
    }
    else
        d->versio = '7';
    if (info->output_components != 1) ERREXIT(info, JERR_GIF_BUG);
    // The screen and image sizes are 16-bit fields: larger images are refused, not cut.
    if (info->output_width == 0 || info->output_width > 65535 || info->output_height == 0 ||
        info->output_height > 65535)
        ERREXIT2(info, JERR_GIF_SIZE, info->output_width, info->output_height);

    // An outside buffer must hold one row of output_width samples; otherwise the row comes from
    // the image pool and is released with it, like the hash tables.
    if (buffer_extern)
        d->pub.buffer = buffer_extern;
    else
        d->pub.buffer = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                   info->output_width, 1);
    d->pub.files_buffer = 1;
    d->hash_codi = static_cast<int16_t *>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, MIDA_HASH * sizeof(int16_t)));
    d->hash_clau = static_cast<uint32_t *>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, MIDA_HASH * sizeof(uint32_t)));
    return &d->pub;
}
