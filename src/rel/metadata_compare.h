// Equality of the sub-records of a metadata record that the merges of records test before they
// add an entry: constraints, distributors and vertical reference systems. Each answers 0 when
// the two are equal and 1 when they differ, changes neither and shows nothing. Two null pointers
// (records, texts, arrays) are equal, a null and a non-null one differ; lists must have the same
// count and are compared element by element; doubles are equal within 25 x DBL_EPSILON relative.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

// Option of the comparisons: the origin bytes are left out.
#define COMPARA_MD_SENSE_ORIGEN 0x1

// The origin byte (unless COMPARA_MD_SENSE_ORIGEN), the use limitations, the kind and, for legal
// constraints, the access and use flags and the other constraints.
int ComparaRestriccioMD(const RESTRICCIO_MD *a, const RESTRICCIO_MD *b, uint32_t opcions);
// The party (inherited marker included), the order processes, the transfer options with their
// online resources and media, the formats and, unless COMPARA_MD_SENSE_ORIGEN, the origin byte.
int ComparaDistribuidorMD(const DISTRIBUIDOR_MD *a, const DISTRIBUIDOR_MD *b, uint32_t opcions);
// The counts, then each distributor in order.
int ComparaDistribuidorsMD(const DISTRIBUIDOR_MD *a, uint32_t na, const DISTRIBUIDOR_MD *b, uint32_t nb,
                           uint32_t opcions);
// The units, their origin byte, the quality trees and the origin byte of the tree.
int ComparaSistRefVerticalMD(const SIST_REF_VERTICAL *a, const SIST_REF_VERTICAL *b);
