// Raster-column records of SDE raster layers (the column, its raster and the raster's bands, and
// the list of the rasters of a column): initial state, release of the client library's handles,
// copy, comparison, and the mapping of the library's pixel types to the suite's data types.
#pragma once

#include "sde/sde_api.h"

#include <cstdint>
#include <ctime>

struct TIPUS_DADA_RASTER;

#define MIDA_DESCRIPCIO_SDE 65
#define MIDA_NOM_BANDA_SDE 65

struct BANDA_RASTER_SDE
{
    SE_RASBANDINFO InfoBanda; // the record's own duplicate, released with it
    int32_t IdBanda;
    int32_t NumeroBanda;
    char NomBanda[MIDA_NOM_BANDA_SDE];
    int32_t NivellMaxim;
    int32_t TePaleta, TeEstadistiques, TeTransformacions;
    double Minim, Maxim; // an empty range (2.9e+301, -2.9e+301) without statistics
    int32_t Columnes, Files;
    int32_t CodiCompressio, CodiPixel;
    int32_t ColumnesTessela, FilesTessela;
    double OrigenTesselaX, OrigenTesselaY;
    SE_ENVELOPE Ambit; // cell centres
    double MidaCella;
    struct tm Temps1, Temps2; // band times of kinds 1 and 2
};

struct RASTER_SDE
{
    int32_t IdRaster; // -1 none
    SE_RASTERINFO InfoRaster; // set once the raster and its bands are loaded
    char DescripcioRaster[MIDA_DESCRIPCIO_SDE];
    int32_t Nivell; // -1 unset
    int32_t NBandes;
    BANDA_RASTER_SDE *Bandes;
};

struct COLUMNA_RASTER_SDE
{
    int32_t IdColumnaRaster; // -1 until found
    SE_RASCOLINFO InfoColumna;
    char DescripcioColumna[MIDA_DESCRIPCIO_SDE];
    RASTER_SDE Raster;
};

struct LLISTA_RASTERS_SDE
{
    char Taula[SE_QUALIFIED_TABLE_NAME + 1];
    char Columna[SE_MAX_COLUMN_LEN + 1];
    int32_t IdColumnaRaster;
    SE_RASCOLINFO InfoColumna;
    char DescripcioColumna[MIDA_DESCRIPCIO_SDE];
    int32_t NRasters;
    int32_t NRastersReservats;
    RASTER_SDE *Rasters;
};

void InicialitzaColumnaRasterSDE(COLUMNA_RASTER_SDE *columna);
// The releases take null and records without handles; records stay allocated.
void AlliberaBandaRasterSDE(BANDA_RASTER_SDE *banda);
void AlliberaRasterSDE(RASTER_SDE *raster);
void AlliberaLlistaRastersSDE(LLISTA_RASTERS_SDE *llista);
void AlliberaColumnaRasterSDE(COLUMNA_RASTER_SDE *columna);
// 0 done, 1 a null argument or out of memory (message 264). With `mou` the handles pass to the
// destination and are cleared in the source; without it the destination holds none. The
// destination's own handles and bands are released first.
int CopiaColumnaRasterSDE(COLUMNA_RASTER_SDE *desti, COLUMNA_RASTER_SDE *font, uint8_t mou);
// 0 equal, 1 different (also when either is null); handles take no part.
int ComparaColumnaRasterSDE(const COLUMNA_RASTER_SDE *a, const COLUMNA_RASTER_SDE *b);

// 0 mapped, 1 not supported (message 251) or no out code. The bytes per cell (may be null) are
// given also for the known types that are not supported; a type the table does not know leaves
// them as they were.
int DonaCodiTipusPixelSDE(int32_t tipus_pixel, uint8_t *codi, uint8_t *bytes_cella);
// 0 and the row of the suite's data-type table, 1 not supported.
int DonaTipusDadaPixelSDE(const TIPUS_DADA_RASTER **tipus, int32_t tipus_pixel);
// The raster library's name of the same mapping.
inline int DonaTipusDadaBandaSDE(const TIPUS_DADA_RASTER **tipus, int32_t tipus_pixel)
{
    return DonaTipusDadaPixelSDE(tipus, tipus_pixel);
}

// Lets the SDE layer records below release, copy and compare their raster columns and read
// their bands (the library's start-up call makes it).
void RegistraOperacionsRasterSDE();
