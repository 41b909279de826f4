// A polygon layer made self-contained: a new arc layer holding only the arcs its polygons use,
// with arcs and nodes renumbered, and a new polygon layer that refers to it, with their tables and
// metadata. Either under names the caller gives or in place: the new files are written under a
// made name beside the layer and take the layer's names only once every one of them is complete.
#pragma once

#include <cstdint>

// The texts given are the caller's; `capa_arcs` is set and released by the operation.
struct PARAMETRES_EMANCIPACIO
{
    char *capa_poligons;      // the polygon layer, without extension (".pol" added when missing)
    char *capa_arcs;          // the arc layer the polygons were built from; cleared at the end
    char *nova_capa_poligons; // the new polygon layer without extension; null: in place
    char *nova_capa_arcs;     // the new arc layer without extension; null: that of the polygons
};

// 0 done, 1 failure (message shown). In place a failure leaves the layer as it was: its files
// take the new ones all together or not at all (an earlier file that could not come back keeps
// the name a box gives).
uint32_t EmancipaCapaPoligons(PARAMETRES_EMANCIPACIO *p);
// In place, for a polygon layer whose arc layer is a queued temporary file ("IMPQC_"), so that the
// temporary layer can go; any other layer is left alone. 1 only when the emancipation failed.
uint32_t EmancipaCapaPoligonsTemporal(const char *poligons);
