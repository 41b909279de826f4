// Appending all the records of one DBF table to another of the same structure, creating the
// destination when it does not exist and, on request, widening fields so that the two match.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Option of FusionaTaulesDBF: fields of different widths are widened to match.
#define FUSIONA_ESTIRA_CAMPS 1

// 1 done, 0 failed (reported). The source file never changes; a narrower source field is
// widened on a temporary copy. A failed copy leaves the destination's records as they were.
int FusionaTaulesDBF(const char *font, const char *desti, uint32_t opcions);

// Deletes the temporary file named in *temporal (and frees and empties the name), then closes
// and releases the table and the block as TancaIAlliberaBDXP does.
void TancaIAlliberaBDXPITemporal(BASE_DADES_XP *bd, void *bloc, uint8_t avisa, char **temporal);
