// Field-by-field comparison of band sets and of bands, as the table layer compares two tables of
// band sets: numbers within 25 epsilons relative (two non-finite values equal), optional texts
// both null or equal, data files that name the same file.
#pragma once

#include "img/raster_bands.h"

#include <cstdint>

// 1 when they differ, 0 when equal; two nulls are equal. The flags go on to the comparison of
// the join tables.
int ComparaConjuntBandes(const CONJUNT_BANDES *a, const CONJUNT_BANDES *b, uint8_t flags);
int ComparaBanda(const BANDA_RASTER *a, const BANDA_RASTER *b, uint8_t flags);
