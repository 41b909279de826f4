// A table's own data file opened for the length of one call, in the access mode that the table
// memory setting asks for, and closed again.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// The access mode the table memory setting gives: 1 memory-buffered file, 0 stream.
uint32_t ModeAccesConfiguratBDXP();

// The read mode given and the configured access mode, for the next opening of the data file.
void PreparaModesCridaBDXP(BASE_DADES_XP *bd, const char *mode_lectura);

// Both modes set, then the data file opened. 0 opened, 1 not (reported by the opener).
int ObreFitxerBDXPPerCrida(BASE_DADES_XP *bd, const char *mode_lectura, uint8_t interactiu);

// Closes the table's memory-buffered file and stream, reporting nothing; false when what was
// written could not be kept.
bool TancaFitxersPropisBDXP(BASE_DADES_XP *bd);

// Closes a data file opened for an update; false when a memory-buffered file could not be
// written back (message 24) or the stream did not close well (messages 25 and 40).
bool TancaActualitzacioBDXP(BASE_DADES_XP *bd);
