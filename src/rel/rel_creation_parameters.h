// The parameters with which new ".rel" files are created: the layout version and the default
// organisation, read once per process from the suite's parameter file.
#pragma once

#include "relformat/rel_versions.h"

#include <cstdint>

struct RESPONSABLE;

// 1, 3 or 4 ([KSA] "VersioEnCrearREL" of the parameter file, read at the first call).
int DonaVersioEnCrearREL();
// A static copy of the default organisation with the role given, valid until the next call;
// the first call of the process (of this or of DonaVersioEnCrearREL) reads the creation
// parameters from `fitxer_parametres` or, when null, from the suite's parameter file.
const RESPONSABLE *DonaOrganismePerDefecte(const char *fitxer_parametres, uint8_t rol);
// Forgets the creation parameters and releases the organisation (tests).
void ReiniciaParametresCreacioREL();
