// The extent of a layer of a map series, decided across its levels: the bounding box taken level
// by level and checked to lie inside the boxes of the levels above it, the other EXTENT values,
// the temporal quality and the global box. A box that passes beyond its container by more than
// the tolerance is reported, or, when the merge runs for the metadata reader, absorbed by
// widening the merged tolerance.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

// Flag of HeretaAmbitMD: widen the tolerance instead of showing a box.
#define HERETA_AMBIT_ABSORBEIX 0x1

// The excess marker: no side passes beyond the reference.
#define SENSE_EXCES_ENVOLUPANT (-2.9e+301)

// Step of the merge (docrel/hierarchy_inheritance.h): 0 done, 1 when a copy failed.
int HeretaAmbitMD(METADADES_CAPA *md, METADADES_CAPA *propi, uint32_t flags);

// The largest amount by which a side of the tested box passes beyond the reference box and beyond
// the tolerance (an amount equal to the tolerance within 25 x DBL_EPSILON relative does not
// count); sides where either box has no value are skipped. SENSE_EXCES_ENVOLUPANT when no side
// passes; 0 when either box is missing.
double DonaExcesEnvolupant(const ENVOLUPANT *referencia, const ENVOLUPANT *provat, double tolerancia);
// 1 when the coordinate is +-2.9e+301 within 25 x DBL_EPSILON relative, or not finite.
int EsCoordenadaSenseValorMD(double v);
// 1 when all four coordinates have no value.
int EsEnvolupantBuitMD(const ENVOLUPANT *env);
