// The polygon layer of an extract: the selected polygons keep the arcs of their source, which is
// not copied; their arc lists are written anew, a universal polygon 0 is traced around them (or
// left empty) and the table of the polygons on each side of every source arc is rebuilt.
#pragma once

#include "topogen/selection_elements.h"

#include "dbf/dbf_stream_blocks.h"

#include <cstdint>
#include <cstdio>
#include <vector>

struct CONTEXT_SELECCIO;

// What the polygon finishing is told about the extract.
struct ACABAMENT_POLIGONS
{
    FILE *f_pol;          // the output ".pol", its arc lists not written yet
    const char *nom_pol;  // its name, for messages
    FILE *f_taula;        // the output table, record 0 blank (the universal polygon's)
    unsigned char *registre; // a buffer of one record
    uint32_t mida_registre;
    uint32_t amplada_id; // ID_GRAFIC of the output table
    uint32_t offset_id;
    uint32_t mida_capcalera_taula;
    bool existent_classe_12; // appending to a layer whose header class is 1 or 2
    bool nova;               // a new layer (not appended)
    ENVOLUPANT *env_capa;    // empty, or the existing layer's; the layer's envelope on return
};

// Sorts the placed polygons (`poligons`, the universal one not among them) and their arc-list
// items, traces or leaves empty the universal polygon, writes the ".pol" (header, side table,
// records, lists). 0 done; 1 after a message (62, 264, 486 for an inconsistent side table, that
// of the universal polygon's record not written, or the writers').
// `items` has room for 2 x the source's arc count, `n_items` of them used.
int AcabaCapaPoligonsExtracte(CONTEXT_SELECCIO *ctx, std::vector<POLIGON_SELECCIO> &poligons,
                              LLISTA_ITEMS_ARCS &items, uint32_t n_items, const ACABAMENT_POLIGONS &a);

// Appends the arc list of a polygon placed under `nou` (its record's `n_arcs` entries at its
// offset, read through `llistes`) to the items: arc, indicator, polygon `nou`, position. False after
// message 62 (a short read) or 486 (an arc past the source's count, or more items than the source
// can hold).
bool LlegeixLlistaPoligonExtracte(LECTOR_BLOCS_STREAM &llistes, const REGISTRE_POLIGON &p, uint32_t nou,
                                  uint32_t n_arcs, LLISTA_ITEMS_ARCS &items, uint32_t *n_items);
