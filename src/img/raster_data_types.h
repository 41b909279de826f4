// The raster data types: the constant table of the 45 types that a band's values may have (its
// code, the name kept in ".rel" files, bytes of a value and signed size), lookups by code and by
// name, the run-length codes, bytes of an uncompressed row, and how many digits or characters
// the values of a band need when printed.
#pragma once

#include <cstdint>

struct BANDA_RASTER;

#define N_TIPUS_DADA_RASTER 45
#define MIDA_NOM_TIPUS_DADA_RASTER 18

// Codes that the code switches on by name.
#define CODI_TIPUS_RASTER_BIT 0
#define CODI_TIPUS_RASTER_BYTE 1
#define CODI_TIPUS_RASTER_TEXT 127

struct TIPUS_DADA_RASTER
{
    int8_t codi; // negative codes are run-length forms
    char nom[MIDA_NOM_TIPUS_DADA_RASTER];
    uint8_t BytesPerValor; // 0 where values are not whole bytes
    int16_t MidaAmbSigne;  // negative for run-length forms
};

// Rows in a fixed order: lookups take the first match, so a name that two codes share
// ("bit", "integer", "real", "double") always gives the first of them. Callers keep pointers to
// the rows for the life of the program.
extern const TIPUS_DADA_RASTER TaulaTipusDadaRaster[N_TIPUS_DADA_RASTER];

// 1 and the row's address when a row has that code; 0 with the out pointer untouched.
int DonaTipusDadaDeCodi(const TIPUS_DADA_RASTER **tipus, int8_t codi);
// 1 and the first row whose name equals the text exactly (case-sensitive); 0 otherwise.
int DonaTipusDadaDeNom(const TIPUS_DADA_RASTER **tipus, const char *nom);
// 1 for the run-length codes -1, -2, -3, -4, -5, -8 and -20.
int EsTipusRLE(int8_t codi);
// Bytes of one uncompressed row of n columns: 1 with the count set (0 for the codes whose rows
// have no fixed size), 0 with the count untouched for the codes this does not know and for a
// row whose bytes do not fit in the count.
int DonaBytesFilaTipus(uint32_t *bytes, int8_t codi, uint32_t columnes);
// Significant digits for printing the values of a code, and whether trailing zeros go.
// 0; 1 (nothing set) when either pointer is null.
int DonaXifresTipus(int8_t codi, uint32_t *xifres, uint32_t *treu_zeros);
// Characters of a table field that holds the band's values (0 for a band without type or of a
// code without a width).
uint32_t DonaAmpladaCampBanda(const BANDA_RASTER *banda);
// Characters needed to print the band's values between the minimum and the maximum (the band's
// statistical ones stand in for a no-value or infinite limit) with those decimals; at most 20.
int DonaAmpladaValorsBanda(const BANDA_RASTER *banda, double minim, double maxim, uint8_t decimals);
