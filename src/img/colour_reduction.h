// Colour reduction for paletted output: a histogram cube of quantised colours reduced to at most
// 2500 occupied cells and listed by frequency, a palette file as the same kind of list, the
// nearest listed colour, and RGB to intensity-hue-saturation and back in double and 8-bit forms.
#pragma once

#include <cstdint>

// Occupied cells the reduction keeps at most.
#define MAX_COLORS_SIMPLIFICATS 2500

// Flags of SimplificaColors.
#define SIMPLIFICA_COLORS_SENSE_RESERVA 1 // black and white are not reserved

// One listed colour; the count is compared as unsigned when sorting, so that the reserved black
// (-2 - count) and white (-3 - count) come first.
struct COLOR_LLISTA
{
    uint8_t vermell;
    uint8_t verd;
    uint8_t blau;
    int32_t n;
};

// One cell of the merge order.
struct COLOR_FUSIO
{
    uint8_t vermell;
    uint8_t verd;
    uint8_t blau;
    int32_t ordre;
};

// Progress of the reduction: the caller's context and a text.
typedef void (*FUNCIO_PROGRES_COLORS)(void *context, const char *text);

// Reduces the cube (n x n x n counts, cub[r][g][b], n at most 255) in place to at most 2500
// occupied cells by merging neighbouring cells, and lists the survivors by count, descending. A
// new array (the caller frees it) and its count, or null (message 264 or 486).
COLOR_LLISTA *SimplificaColors(uint32_t *n_colors, int32_t ***cub, uint8_t n, void *context,
                               FUNCIO_PROGRES_COLORS progres, uint8_t flags);
// The entries of a palette file with components scaled to `nivells` levels and counts that keep
// the palette's order; `i_nodata` receives the last NODATA entry, -1 when none. Null on failure.
COLOR_LLISTA *CarregaLlistaColorsPaleta(uint32_t *n_colors, int32_t *i_nodata, uint8_t nivells,
                                        const char *fitxer);
// The entry nearest to the colour by the sum of absolute differences, within 3 x t; 0 when none.
uint32_t CercaColorProper(const COLOR_LLISTA *llista, uint32_t n, uint8_t t, uint8_t vermell, uint8_t verd,
                          uint8_t blau);

// Hue in radians; intensity (R + G + B) / sqrt(3). 0.
int RGBaIHS(uint8_t vermell, uint8_t verd, uint8_t blau, double *to, double *saturacio, double *intensitat);
int IHSaRGB(double to, double saturacio, double intensitat, uint8_t *vermell, uint8_t *verd, uint8_t *blau);
// The 8-bit forms: hue 0-255 over the full turn, intensity the mean of the components. 0.
int RGBaIHS8(uint8_t vermell, uint8_t verd, uint8_t blau, uint8_t *to, uint8_t *saturacio,
             uint8_t *intensitat);
int IHS8aRGB(uint8_t to, uint8_t saturacio, uint8_t intensitat, uint8_t *vermell, uint8_t *verd,
             uint8_t *blau);
// 255 above 255; 0 for 0, below 0 or not a number; else the value truncated.
uint8_t LimitaByte(double valor);
