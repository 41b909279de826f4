// Snapping of line ends after the intersections: where two lines pass closer than the arc snap
// tolerance, or a free end stops short of a line by less than the undershoot, both lines are cut
// at their closest approach; then every line end moves onto the nearest earlier end within the
// node snap tolerance (or the tolerance of the rule that created it).
#pragma once

#include "topo/line_store.h"

#include <cstdint>

// Results of AjustaExtremsITrams.
#define AJUST_EXTREMS_CAP_CANVI 0u
#define AJUST_EXTREMS_CANVIS 1u
#define AJUST_EXTREMS_ERROR 2u // after message 264 or 486: the edits made stay, the run stops

uint32_t AjustaExtremsITrams(MAGATZEM_LINIES *m);

// Index entries of the first and last vertex of line l, found by bisection from a guess (the
// factor times the x offset from the first entry). 0, or 1 after message 486.
uint32_t SituaExtremsLinia(uint32_t extrems[2], const MAGATZEM_LINIES *m, uint32_t l, double factor);

// Per-entry flags of node snapping.
#define NODE_EXTREM 0x1u
#define NODE_EXTREM_LLIURE 0x2u
#define NODE_RECLAMAT 0x4u
// The entry entry k should move to: the nearest line end within T that is not newer than k, not
// claimed by k, and carries `mascara` in its label when one is given; k itself when none.
uint32_t BuscaDestiNode(const MAGATZEM_LINIES *m, const uint8_t *indicadors, const uint32_t *propietaris,
                        uint32_t k, uint8_t mascara, double tolerancia);
