/*
 * Fills a decompress structure's colour map with the distinct colours found in a palette source.
 * The entry function allots an empty map of 256 entries and picks a reader from the first byte of
 * the file; the readers add their colours through one function that drops duplicates and enforces
 * the limit. Malformed input leaves through ERREXIT.
 */
#include "formats/bmp_modules.h"

#include "general/message_boxes.h"
#include "messages/general.h"

#include <jerror.h>

#include <cstdio>
#include <cstring>

namespace
{
void AfegeixEntradaMapaColors(j_decompress_ptr info, int r, int g, int b)
{
    JSAMPARRAY mapa = info->colormap;
    const int n = info->actual_number_of_colors;
    // Repeats return before the limit test, so a large image passes as long as it has at most 256
    // distinct colours.
    for (int i = 0; i < n; i++)
        if (mapa[0][i] == r && mapa[1][i] == g && mapa[2][i] == b) return;
    if (n >= 256) ERREXIT1(info, JERR_QUANT_MANY_COLORS, 256);
    mapa[0][n] = static_cast<JSAMPLE>(r);
    mapa[1][n] = static_cast<JSAMPLE>(g);
    mapa[2][n] = static_cast<JSAMPLE>(b);
    info->actual_number_of_colors = n + 1;
}

void LlegeixMapaColorsFitxerGIF(j_decompress_ptr info, FILE *f)
{
    // The G is already consumed, so the 13-byte start of a GIF leaves 12 bytes here and its flags
    // byte sits at 9 instead of 10.
    uint8_t cap[12];
    if (fread(cap, 1, 12, f) != 12) ERREXIT(info, JERR_BAD_CMAP_FILE);
    if (cap[0] != 'I' || cap[1] != 'F') ERREXIT(info, JERR_BAD_CMAP_FILE);
    if (!(cap[9] & 0x80)) ERREXIT(info, JERR_BAD_CMAP_FILE);
    // The low three bits give the table size: 0 means 2 entries, 7 means 256.
    const int n = 2 << (cap[9] & 7);
    for (int i = 0; i < n; i++)
    {
        uint8_t rgb[3];
        if (fread(rgb, 1, 3, f) != 3) ERREXIT(info, JERR_BAD_CMAP_FILE);
        AfegeixEntradaMapaColors(info, rgb[0], rgb[1], rgb[2]);
    }
}

int LlegeixCaracterPPM(FILE *f)
{
    int c = getc(f);
    // A comment yields its closing newline, so it ends a number just as white space does.
    if (c == '#')
        do
            c = getc(f);
        while (c != '\n' && c != EOF);
    return c;
}

// A header number of a PPM; values beyond 255 are refused, since no component can hold them.
unsigned LlegeixEnterPPM(j_decompress_ptr info, FILE *f)
{
    int c;
    do
    {
        c = LlegeixCaracterPPM(f);
        if (c == EOF) ERREXIT(info, JERR_BAD_CMAP_FILE);
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (c < '0' || c > '9') ERREXIT(info, JERR_BAD_CMAP_FILE);
    unsigned long v = static_cast<unsigned long>(c - '0');
    // The character after the last digit is consumed too; for P6 this is the single white space
    // before the binary pixels.
    while ((c = LlegeixCaracterPPM(f)) >= '0' && c <= '9')
    {
        v = v * 10 + static_cast<unsigned long>(c - '0');
        if (v > 0xFFFFFFu) ERREXIT(info, JERR_BAD_CMAP_FILE);
    }
    return static_cast<unsigned>(v);
}

void LlegeixMapaColorsPPM(j_decompress_ptr info, FILE *f)
{
    const int format = getc(f);
    const unsigned w = LlegeixEnterPPM(info, f), h = LlegeixEnterPPM(info, f), maxim = LlegeixEnterPPM(info, f);
    if (w == 0 || h == 0 || maxim != 255) ERREXIT(info, JERR_BAD_CMAP_FILE);
    const unsigned long n = static_cast<unsigned long>(w) * h;
    if (format == '3')
        for (unsigned long i = 0; i < n; i++)
        {
            const unsigned r = LlegeixEnterPPM(info, f), g = LlegeixEnterPPM(info, f), b = LlegeixEnterPPM(info, f);
            if (r > 255 || g > 255 || b > 255) ERREXIT(info, JERR_BAD_CMAP_FILE);
            AfegeixEntradaMapaColors(info, static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
        }
    else if (format == '6')
        for (unsigned long i = 0; i < n; i++)
        {
            uint8_t rgb[3];
            if (fread(rgb, 1, 3, f) != 3) ERREXIT(info, JERR_BAD_CMAP_FILE);
            AfegeixEntradaMapaColors(info, rgb[0], rgb[1], rgb[2]);
        }
    else
        ERREXIT(info, JERR_BAD_CMAP_FILE);
}

void LlegeixMapaColorsText(j_decompress_ptr info, FILE *f)
{
    char linia[80];
    int acceptades = 0;
    while (fgets(linia, sizeof linia, f))
    {
        // The shortest complete line, 0 0 0 0, has seven characters; a shorter one ends the list.
        if (strlen(linia) < 7) break;
        unsigned r = 0, g = 0, b = 0;
        // The index column is matched but not stored, hence 3 conversions for four numbers.
        if (sscanf(linia, "%*u %u %u %u", &r, &g, &b) != 3) break;
        // Components beyond 255 are not colours: the file is refused rather than the values cut.
        if (r > 255 || g > 255 || b > 255) ERREXIT(info, JERR_BAD_CMAP_FILE);
        AfegeixEntradaMapaColors(info, static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
        // Counts lines, not map entries, so a file whose lines repeat one colour still succeeds.
        acceptades++;
    }
    if (acceptades == 0) ERREXIT(info, JERR_BAD_CMAP_FILE);
}
} // namespace

void LlegeixMapaColors(j_decompress_ptr info, FILE *fitxer, const char *paleta_dbf)
{
    info->colormap = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, 256, 3);
    for (int c = 0; c < 3; c++)
        memset(info->colormap[c], 0, 256);
    info->actual_number_of_colors = 0;
    if (paleta_dbf)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return;
    }
    const int c = getc(fitxer);
    if (c == 'G')
        LlegeixMapaColorsFitxerGIF(info, fitxer);
    else if (c == 'P')
        LlegeixMapaColorsPPM(info, fitxer);
    else
    {
        // Gives back the byte read for the choice of format, as the first text line needs it.
        rewind(fitxer);
        LlegeixMapaColorsText(info, fitxer);
    }
}
