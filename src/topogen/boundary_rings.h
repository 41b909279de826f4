// Tracing the boundary of a polygon selection over the arcs of its source: the slots say which
// polygon runs each arc in each direction (slot 2a from its final node, 2a + 1 from its initial
// node); a ring starts at the arc with one used slot and the greatest ymax, and turns at each node
// by the angle of the arcs there.
#pragma once

#include "topogen/selection_elements.h"

#include <cstdint>
#include <cstdio>

struct CONTEXT_SELECCIO;

// A slot whose polygon is ESLOT_LLIURE or 0xFFFFFFFF is free.
bool EsSlotLliure(const ENTRADA_ARC_POLIGON_MEMORIA *slot);

// The arc that starts the next ring: among the arcs with exactly one used slot, the first with the
// greatest ymax (read from the open ".arc"). `invers` becomes 1 when it is to be run from its
// final node (its used slot runs it from its initial node), else 0. 0xFFFFFFFF when no arc is
// left, or when a record cannot be read.
uint32_t CercaArcInicialAnell(FILE *f_arc, uint8_t *invers, const ENTRADA_ARC_POLIGON_MEMORIA *slots,
                              uint32_t n_arcs);

// Direction in [0, 2 pi) in which the arc leaves its initial node (`des_de_inici`) or its final
// node, from the arc input file of the context: its first segment, or its last one walked back.
// 0 for a zero segment or a record or vertex that cannot be read.
double DonaAngleArcANode(bool des_de_inici, uint32_t arc, const CONTEXT_SELECCIO *ctx);

// Fills the attribute record of the universal polygon `index` of `poligons` (field by field after
// its deletion flag: PERIMETRE, AREA, N_VERTEXS, N_POLIG and N_ARCS by name, other N, C, D and L
// fields blank, fields of other types zero bytes; ID_GRAFIC 0) and writes it over record 0 of the
// output table, whose position is kept. The polygon takes no parts, the area of the rings held in
// the context's vertex buffer (clockwise positive) and no outer ring (N_POLIG 0). 0.
int EscriuRegistrePoligonContorn(const CONTEXT_SELECCIO *ctx, POLIGON_SELECCIO *poligons, uint32_t index,
                                 unsigned char *registre, uint32_t mida_registre, uint32_t amplada_id,
                                 uint32_t offset_id, FILE *f_taula, uint32_t n_anells,
                                 const uint32_t *n_vertexs_anells, uint32_t n_vertexs);

// Traces the rings of the boundary of the selected polygons, whose `n_items` arc-list items are
// in `items` (room for 2 x the arc source's arc count), and appends them as the arc list of a
// universal polygon placed after the `n_poligons` selected ones (new number 0), with its record
// over record 0 of the output table. The context's vertex buffer ends holding the last ring. The
// side table is read from the context's ".pol" and the nodes from the arc source's ".nod". 0 done
// (the polygon counted when a ring was traced), 1 after a message (3, 264, 486 or the readers').
int CiclaContornSeleccio(CONTEXT_SELECCIO *ctx, POLIGON_SELECCIO *poligons, uint32_t *n_poligons, uint32_t *n_items,
                         ENTRADA_ARC_POLIGON_MEMORIA *items, uint32_t *n_registres, unsigned char *registre,
                         uint32_t mida_registre, uint32_t amplada_id, uint32_t offset_id, FILE *f_taula);
