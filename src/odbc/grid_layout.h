// How many columns and rows of a grid of records fit in a table view. The view keeps the grid
// state below (the first record shown, the width of the grid area, the height of the client area
// and the number of header lines); these routines only read it.
#pragma once

#include <cstdint>

struct TAULA_BD;

struct ESTAT_GRAELLA_BD
{
    int16_t PrimerRegistre; // number of the first record shown
    int32_t AmpladaGraella; // pixels
    int32_t AlcadaClient;   // pixels
    int8_t NLiniesCapcalera;
};

// The grid state of the view; all 0 at start.
extern ESTAT_GRAELLA_BD ESTAT_GRAELLA;

// Pixels of a column of n characters: min(10 (n - 1) + 18, 1000), scaled by the screen's
// logical pixels per inch / 96 from Windows Vista on (and when the version is unknown).
int32_t DonaAmpladaColumnaGraella(int32_t n);
// The visible fields from `primer` on whose columns start inside the grid width (the one that
// crosses the edge counted), at most 256; 0 for a handle without table or not DBF or ODBC.
uint32_t DonaNColumnesGraellaBD(const TAULA_BD *taula, uint32_t primer, int32_t extra);
// The record rows to show: the smallest of n, the rows that fit and 90 (30 before Windows XP).
// 0 for n 0xFFFFFFFF.
uint32_t DonaNFilesGraella(uint32_t n);

// Puts the grid state back to 0 (tests).
void ReiniciaEstatGraella();
