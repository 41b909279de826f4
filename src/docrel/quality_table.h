// The quality parameters, indicators and measures that the suite knows by message number, and
// their mapping onto the data-quality elements of ISO 19115.
#pragma once

#include <cstddef>
#include <cstdint>

struct FILA_QUALITAT_PREDEFINIDA
{
    uint32_t classe; // 1 to 5; 0 ends the table
    uint16_t parametre;
    uint16_t indicador;
    uint16_t mesura;
};

#define N_FILES_QUALITAT_PREDEFINIDA 103

// The rows in search order, ended by a row of class 0.
extern const FILA_QUALITAT_PREDEFINIDA *const TAULA_QUALITAT_PREDEFINIDA;

// Element number 1 to 15 of a parameter and indicator given by message number; 0 for any other
// pair. Its class name, or the empty text.
int DonaIndexElementDQDeMissatges(uint16_t parametre, uint16_t indicador);
const char *DonaNomElementDQDeIndex(int element);
