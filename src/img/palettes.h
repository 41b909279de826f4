// Colour palettes: the record in memory, its DBF and text files (".p25", ".pal", ".p65"),
// reading, writing and releasing a palette, and the lookups on a loaded palette.
#pragma once

#include <cstdint>
#include <cstdio>

// Palette flags; the same flags are given to reading, writing and releasing a palette.
#define PALETA_CLAUS_NUMERIQUES 1
#define PALETA_CLAUS_TEXT 2
#define PALETA_DESCRIPCIONS 4
#define PALETA_16_BITS 8

// Entry states.
#define ESTAT_PALETA_NORMAL 0
#define ESTAT_PALETA_SENSE_COLOR 1 // a component given as -1
#define ESTAT_PALETA_NODATA 255

// Entries a text palette holds at most.
#define MAX_ENTRADES_PALETA_TEXT 256
// Entry lines ComptaEntradesPaletaText counts at most.
#define MAX_ENTRADES_COMPTADES_PALETA_TEXT 65536

struct PALETA_COLORS
{
    uint32_t n_colors;
    double *clau;      // flag 1, else null
    char **clau_text;  // flag 2, else null
    char **descripcio; // flag 4, else null
    uint8_t *vermell;  // 8-bit components (without flag 8)
    uint8_t *verd;
    uint8_t *blau;
    uint16_t *vermell16; // 16-bit components (flag 8)
    uint16_t *verd16;
    uint16_t *blau16;
    uint8_t *estat; // ESTAT_PALETA_*
};

// Zeroed arrays for paleta->n_colors entries as the flags say; the others null. 0, or 1 after
// message 264.
int AssignaPaleta(PALETA_COLORS *paleta, uint32_t flags);
// 0 loaded, 1 failure (the palette may be partly filled: release it with the same flags).
int LlegeixPaleta(const char *nom, PALETA_COLORS *paleta, uint32_t flags, uint8_t mostra);
// 0 written, 1 failure. The file is replaced only by a complete one.
int EscriuPaleta(const char *nom, const PALETA_COLORS *paleta, uint32_t flags);
// 1 when the file is a usable DBF palette, else 0.
int EsPaletaDBFValida(const char *nom, uint8_t mostra);
// Releases what the flags say was loaded; the count becomes 0.
void AlliberaPaleta(PALETA_COLORS *paleta, uint32_t flags);
// Index of the first NODATA entry, or the entry count when none.
uint32_t DonaIndexNODATAPaleta(const PALETA_COLORS *paleta);
// Entry lines of an open text palette ("%*s %hu %hu %hu" items), at most 65536.
uint32_t ComptaEntradesPaletaText(FILE *f);
// A new table (the caller frees it) with the index of the entry of each key at the slot of its
// truncated key, -1 elsewhere; its size is the greatest key plus one, or the entry count when
// larger. NODATA entries are left out; a key below 0 or too large for a slot is left out with
// message 9081. 0, or 1 for an empty or null palette or after message 264.
int CreaIndexPaletaPerClau(const PALETA_COLORS *paleta, int32_t **taula, uint32_t *mida);
// The key of the entry whose colour is nearest to the colour of the entry of `clau` (keys sorted
// ascending). A key below every key takes the first entry.
double DonaClauColorMesProper(const PALETA_COLORS *paleta, double clau);
