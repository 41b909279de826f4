// The arc lists of every polygon of a ".pol" held as one flat array of links, one for each side
// of each arc: read from a polygon file (and completed so that every arc has exactly two links),
// and written back after the polygon records.
#pragma once

#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

struct COSTAT_ARC;

// One link, 17 bytes, no padding. A side that borders no polygon has poligon 0xFFFFFFFF.
struct __attribute__((packed)) ENLLAC_POL_ARC
{
    uint32_t arc;
    uint8_t indicador; // the flag byte of the list entry; 0 in added links
    uint32_t poligon;  // the polygon whose list holds the link
    uint32_t posicio;  // its place in that list; 0 in added links
    uint32_t reserva;  // for the caller
};
static_assert(sizeof(ENLLAC_POL_ARC) == 17);

// By arc number (unsigned), for the sort of the completion.
int ComparaEnllacosPolArc(const void *a, const void *b);

// The 2 x n_arcs links of the lists of the polygon file open in `f` (records as read from it),
// in a locked global block (AlliberaGlobal), or null after a message: 264, 101 (a seek or read
// fails, or a list names an arc not below n_arcs), or the format error of the file. Without
// `sense_completar` the missing links are added and every arc must be listed exactly twice;
// with it the links after those read are left without polygon.
ENLLAC_POL_ARC *Llegeix_pol_arc(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols, uint32_t n_arcs,
                                uint8_t sense_completar);
// The same on the heap (free).
ENLLAC_POL_ARC *Llegeix_pol_arc_Heap(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols,
                                     uint32_t n_arcs, uint8_t sense_completar);
// The same into `desti`, which holds 2 x n_arcs links. 0, or 1 after the same messages.
int Llegeix_pol_arc_A(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols, uint32_t n_arcs,
                      uint8_t sense_completar, ENLLAC_POL_ARC *desti);
// The same read into the sides of polygon building (2 x n_arcs): side k takes link k's arc, flag
// byte and polygon (-1 for none). 0, or 1 after the same messages.
int Llegeix_pol_arc_Costats(FILE *f, const REGISTRE_POLIGON *poligons, uint32_t n_pols, uint32_t n_arcs,
                            uint8_t sense_completar, COSTAT_ARC *costats);
// Checks the `llegits` links read and appends two links without polygon for each arc that no
// list names. 0, or 1 after a message.
int ReompleLaRestaDePolArc(ENLLAC_POL_ARC *enllacos, uint32_t llegits, uint32_t n_arcs);
// Writes the polygon records and, for each polygon with arcs, its next links as 5-byte entries
// padded to 8, from the current position of `f`. 0, or 1 when a write fails (no message).
int EscriuPoligonsILlistesArcs(FILE *f, const ENLLAC_POL_ARC *enllacos, const REGISTRE_POLIGON *poligons,
                               uint32_t n_pols);
