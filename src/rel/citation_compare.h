// Whether two citations say the same thing: titles, dates, edition, identifiers, parties,
// presentation forms, details, collective title, ISBN and ISSN, with or without the origin bytes
// that tell where each part came from.
#pragma once

#include "rel/citation.h"

#include <cstdint>

// Option: leave the origin bytes out (the parties' inherited markers too).
#define COMPARA_CITACIO_SENSE_ORIGENS 0x1u

// 0 equal, 1 different. Both must be given.
int ComparaCitacioMD(const CITACIO_MD *a, const CITACIO_MD *b, uint32_t opcions);
// The same where either may be absent: two null citations are equal, a null and a present one
// differ.
int ComparaCitacionsMD(const CITACIO_MD *a, const CITACIO_MD *b, uint32_t opcions);
