// The bytes of one record of the arc, node, polygon and height files as the files hold them
// (little-endian, field by field): every reader and writer of these files composes and takes apart
// its records with these.
#pragma once

#include "vector/height_section.h"
#include "vector/topology_records.h"

#include <cstdint>

void PosaRegistreArc(uint8_t *b, const REGISTRE_ARC &a);
void TreuRegistreArc(const uint8_t *b, REGISTRE_ARC *a);
void PosaRegistreNode(uint8_t *b, const REGISTRE_NODE &r);
void TreuRegistreNode(const uint8_t *b, REGISTRE_NODE *r);
void PosaRegistrePoligon(uint8_t *b, const REGISTRE_POLIGON &p);
void TreuRegistrePoligon(const uint8_t *b, REGISTRE_POLIGON *p);
// The 24 bytes of a height descriptor.
void PosaRegistre3D(uint8_t *b, const REGISTRE_3D &r);
void TreuRegistre3D(const uint8_t *b, REGISTRE_3D *r);
