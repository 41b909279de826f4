// Tagged work copies of the polygon inputs of an overlay: each copy's table gets a hidden field
// "X$$$<i>" holding the tag in every record but the universal polygon's, so that the polygons of
// the overlay that no input covers can be told afterwards.
#pragma once

#include <cstdint>

// A copy of the polygon layer `entrada` (path without extension: its ".pol" and "P.dbf", and
// metadata naming the input's own arcs) in the folder `carpeta` under its own file name, its table
// tagged as input `i`; `marca` (2 bytes) receives the tag text "X". The copy's ".pol" path in a
// static buffer, or "" after a message.
const char *CopiaCapaPolAmbMarca(const char *entrada, const char *carpeta, uint32_t i, char *marca);

// The polygons of the overlay result `resultat` (".pol") whose table records carry the tag in none
// of the "X$$$" fields are merged into the universal polygon, from the last record down; then the
// tag fields are removed from its table. 0, or 1 after a message (486 for a table without tag
// fields, 159 without "ID_GRAFIC", 501 with 7410 for a merge that failed).
int EliminaPoligonsSenseMarca(const char *resultat, const char *marca);
