// The typed keys of the parameter file, by section: each key with its reader, range and field of
// the settings record. A missing key keeps the record's value; a wrong one is reported by the
// typed reader and replaced by the record's value.
#pragma once

#include "settings/parameter_file.h"

// Reads every typed key of `seccio` (a section of the parameter file) from `fitxer`.
void LlegeixClausTipusSeccio(const char *fitxer, const char *seccio, PARAMETRES_GENERALS *parametres);
// Sets every typed key's default in the record.
void PosaDefectesClausTipus(PARAMETRES_GENERALS *parametres);
