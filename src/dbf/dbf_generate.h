// Creating a new table's file from a described table: its header and field descriptors.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Creates (or empties) the file, under `nom` when given, else the table's own name, and writes the
// header and the field descriptors; the file is closed again. 1 written, 0 failed (reported).
int GeneraFitxerDBF(BASE_DADES_XP *bd, const char *nom, uint8_t interactiu);
