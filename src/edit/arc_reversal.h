// Reversing one arc of an arc layer in place: its vertices stored in the opposite order, its
// per-vertex heights following them, its start and end nodes exchanged in the arc record and in
// the NODE_INI and NODE_FI cells of its attribute records. The arc keeps its number, envelope and
// length; the node lists, which hold arc numbers without direction, stay. The polygon files built
// on the layer (its "Ciclat" keys) keep naming the arc correctly: its pair of side polygons is
// exchanged and flag 0x04 of its entries in their arc lists is flipped.
#pragma once

#include "edit/undo_records.h"

#include <cstdint>

struct BASE_DADES_XP;
struct INDEX_TOPOLOGIC;

// `taula`: the open arc table, or null for the one the arc file's ".rel" describes; `quatre_punts`
// (or null) receives the first, second, second-to-last and last vertices of the reversed arc;
// `index` (or null): the layer held in memory, read instead of the records and kept up to date.
// 0 reversed; 1 after the message of the failure. Every check, opening and read comes before the
// first write: a failure there changes nothing; a failure of a later write is followed by message
// 7311 naming the files already changed.
int GiraSentitArc(const char *cami_arc, uint32_t i_arc, BASE_DADES_XP *taula,
                  QUATRE_PUNTS_EXTREMS *quatre_punts, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
// The public operation: records undo operation 7, then reverses the arc.
int GiraSentitArcDesfer(const char *cami_arc, uint32_t i_arc, BASE_DADES_XP *taula,
                        QUATRE_PUNTS_EXTREMS *quatre_punts, INDEX_TOPOLOGIC *index,
                        const OPCIONS_EDICIO *opcions);
