// The attribute table of the result of a lines-to-arcs run: the topological fields first
// (ID_GRAFIC, N_VERTEXS, LONG_ARC, LONG_ARCE, NODE_INI, NODE_FI of an arc result; ID_GRAFIC alone
// for points), then the fields of the main input layers, fields of the same name merged; each
// input layer learns which result field receives each of its fields.
#pragma once

#include "topo/line_store.h"

#include <cstdint>

struct CAMP_BD_XP;

// Designs the store's result table and the field maps of the input layers, lays out the record
// and allocates the store's two record buffers. 0, or 1 after message 264 or 486.
uint32_t CreaTaulaResultatLinies(MAGATZEM_LINIES *m);
// Once the writer knows the largest values: widths of the topological fields, names for fields
// without one (the text of message 9072, then "ATR_%06u" while another field has the same name),
// the record laid out again; the two record buffers are freed. 0.
uint32_t CompletaCampsTaulaResultat(MAGATZEM_LINIES *m, uint32_t max_vertexs, uint32_t max_node,
                                    double max_longitud, double max_longitud_ellipsoidal);
// The result field r takes in the field o of a later layer: a character field when their types
// differ, the larger width, the larger decimal count (a numeric field growing by the decimals it
// gains), o's descriptions, and o's visibility when r is hidden. 0.
uint32_t FusionaCampsTaula(CAMP_BD_XP *r, const CAMP_BD_XP *o);
