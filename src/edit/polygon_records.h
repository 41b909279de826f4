// The geometry of a polygon rebuilt from its arc list: the vertex rings (each arc read in its own
// direction, consecutive arcs sharing their node's vertex) and the values of its record.
#pragma once

#include "refsys/envelope.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

struct TRANSFORMACIO_SR;

// The rings of a polygon: the arrays (heap, freed with free) are allocated on first use and grown
// as needed, with their capacities beside them. A ring holds the sum of its arcs' vertex counts less
// one for every arc but the last; its first and last points are the same.
// From the polygon's list in the open ".pol": 0, or 1 after message 256 (or 20 for an unreadable
// list or arc).
int LlegeixAnellsPoligon(PUNT_2D **punts, uint32_t **n_punts_anell, uint32_t *n_anells,
                         uint32_t *capacitat_punts, uint32_t *capacitat_anells, FILE *pol,
                         const REGISTRE_POLIGON *poligon, FILE *arc, const REGISTRE_ARC *arcs);
// From a list held in memory.
int ConstrueixAnellsLlistaArcs(PUNT_2D **punts, uint32_t **n_punts_anell, uint32_t *n_anells,
                               uint32_t *capacitat_punts, uint32_t *capacitat_anells,
                               const ENTRADA_LLISTA_ARCS *entrades, uint32_t n_entrades, FILE *arc,
                               const REGISTRE_ARC *arcs);

// The record of a list: envelope of its arcs, entry count, outer entries (bit 0x01), outer rings
// (entries with 0x01 and 0x02), arc-list offset 0, perimeter (the arcs' lengths), signed area of
// the rings; `n_vertexs` the vertex count (each ring's points). With `perimetre_e` (and a
// transformation) the ellipsoidal perimeter, with `area_e` the ellipsoidal area, which is the
// planimetric one when the projection is not known to be equivalent or not. `acumula` adds the
// counts and measures to what the record and outputs hold (the envelope is still this list's).
// 0, or 1 after message 256 or 20.
int CalculaRegistrePoligon(REGISTRE_POLIGON *poligon, uint32_t *n_vertexs, double *perimetre_e,
                           double *area_e, const TRANSFORMACIO_SR *transformacio,
                           const ENTRADA_LLISTA_ARCS *entrades, uint32_t n_entrades, const REGISTRE_ARC *arcs,
                           FILE *arc, bool acumula);
