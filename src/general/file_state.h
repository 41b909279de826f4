// The signature of a file (existence, attributes, last-write time, size) that long-lived readers
// keep to notice that another program changed the file, and the open-file budget of the process.
#pragma once

#include "win32/time.h"

#include <cstdint>

struct ESTAT_FITXER
{
    uint8_t existeix;           // 1 when the file was found
    uint32_t atributs;          // Windows attributes
    SYSTEMTIME data_escriptura; // last write, local time
    uint32_t mida;              // low 32 bits of the size
};

// Results of ComparaEstatsFitxer: the first difference found.
#define ESTAT_FITXER_IGUAL 0
#define ESTAT_FITXER_ATRIBUTS 1
#define ESTAT_FITXER_HORA 2
#define ESTAT_FITXER_DATA 3
#define ESTAT_FITXER_MIDA 4

// While set, no signature is taken and every comparison says "unchanged".
extern uint8_t SENSE_ESTAT_FITXERS;

// Refresh mode: 0 never, 1 for a network path, 2 always open the file briefly before looking at
// it. 1 taken (or tracking off), 0 not found (reported here).
int DonaEstatFitxer(const char *cami, ESTAT_FITXER *estat, int refresc);
int ComparaEstatsFitxer(const ESTAT_FITXER *a, const ESTAT_FITXER *b);

// Handles the process may have open as this unit last raised them (20 at start).
uint32_t DonaPressupostHandles();
// Puts the switch and the handle budget back to their initial values (tests).
void ReiniciaEstatFitxers();
