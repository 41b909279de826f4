// The records of arc, node and polygon files and of height sections as the editing operations
// write them back in place: each record composed field by field in little-endian order, arrays
// of records written at an offset, single records and list entries read and written.
#pragma once

#include "vector/height_section.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

bool EscriuRegistresArcsEdicio(FILE *f, const char *nom, uint64_t offset, const REGISTRE_ARC *arcs,
                               uint32_t n);
bool EscriuRegistresNodesEdicio(FILE *f, const char *nom, uint64_t offset, const REGISTRE_NODE *nodes,
                                uint32_t n);
bool EscriuRegistresPoligonsEdicio(FILE *f, const char *nom, uint64_t offset,
                                   const REGISTRE_POLIGON *poligons, uint32_t n);
bool EscriuRegistres3DEdicio(FILE *f, const char *nom, uint64_t offset, const REGISTRE_3D *r, uint32_t n);
bool LlegeixRegistreArcEdicio(FILE *f, const char *nom, uint64_t offset, REGISTRE_ARC *arc);
bool LlegeixRegistre3DEdicio(FILE *f, const char *nom, uint64_t offset, REGISTRE_3D *r);
// Doubles at an offset (little-endian).
bool LlegeixDoublesEdicio(FILE *f, const char *nom, uint64_t offset, double *v, uint64_t n);
bool EscriuDoublesEdicio(FILE *f, const char *nom, uint64_t offset, const double *v, uint64_t n);
// u32 values at an offset.
bool LlegeixU32Edicio(FILE *f, const char *nom, uint64_t offset, uint32_t *v, uint64_t n);
bool EscriuU32Edicio(FILE *f, const char *nom, uint64_t offset, const uint32_t *v, uint64_t n);
// Polygon-list entries (5 bytes each) at an offset.
bool LlegeixEntradesEdicio(FILE *f, const char *nom, uint64_t offset, ENTRADA_LLISTA_ARCS *e, uint32_t n);
bool EscriuEntradesEdicio(FILE *f, const char *nom, uint64_t offset, const ENTRADA_LLISTA_ARCS *e,
                          uint32_t n);
