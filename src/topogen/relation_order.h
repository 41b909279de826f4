// Small pieces of the relations between a donor layer and a receptor layer: the orders of the
// relation list and of the K-nearest lists, the distance test of the proximity search and the
// check of a point file's flag 0x04.
#pragma once

#include "refsys/envelope.h"
#include "topogen/transfer_types.h"

// Sort comparators (negative, zero, positive) of two RELACIO_ELEMENTS: by donor element, by
// receptor element, and by receptor element then donor element, all compared as unsigned.
int ComparaRelacioPerDonant(const void *a, const void *b);
int ComparaRelacioPerReceptor(const void *a, const void *b);
int ComparaRelacioPerReceptorIDonant(const void *a, const void *b);
// Of two VEI_PROPER: by distance, ascending, and by donor element, unsigned ascending.
int ComparaVeiPerDistancia(const void *a, const void *b);
int ComparaVeiPerDonant(const void *a, const void *b);

// 1 with the distance between a and b stored in *d when it is not above *d (equal counts as
// found); 0, *d unchanged, otherwise. Far points are refused on each coordinate before the root.
int ActualitzaDistanciaMinima(const PUNT_2D *a, const PUNT_2D *b, double *d);

// 1 when the point file's header has bit 0x04 set, or when the file cannot be opened (message 3),
// its header read (the reader's message or 62) or its version is not 1.0 or 1.1 (167); else 0.
int ConsultaIndicador04Punts(const char *nom);
