// Layers whose ".rel" does not describe them by itself: a [DONA_METADADES] delegation to a donor
// ".rel" (a point layer built from a table among them), a table ".rel" whose [METADADES]
// FitxerRELPropi names the layer's own ".rel", and the layers of spatial-database servers.
// Delegations and own-.rel references are followed through a chain of the ".rel" files being
// followed, so that a chain that comes back to one of them, or grows too long, ends as a failure
// instead of recursing without end.
#pragma once

#include <cstdint>

struct METADADES_CAPA;
struct LECTURA_MD;

// The longest chain of delegations and own-.rel references followed.
#define MAX_CADENA_DELEGACIONS_MD 16

// Reads `desti` with LlegeixMetaDades on behalf of `origen`, which is put on the chain during the
// call. A `desti` already on the chain, equal to `origen` or beyond the longest chain gives 0x6
// (message 456 with the key, section and `origen`); otherwise the reader's mask.
uint32_t SegueixRELMD(const char *origen, const char *desti, const char *seccio, const char *clau,
                      METADADES_CAPA **md, uint32_t flags);
// Empties the chain (tests; a reading leaves it empty when it ends).
void ReiniciaCadenaDelegacionsMD();

// Step 1 of a full reading: true when the ".rel" hands its metadata over; the reading then ends
// with l->mascara (the record output holds what the donor's reading left there).
bool LlegeixDelegacioMD(LECTURA_MD *l, METADADES_CAPA **md);
// Step 3: the database layer opened, or the own ".rel" checked and read. False ends the reading
// with l->mascara.
bool LlegeixCapaBDORELPropiMD(LECTURA_MD *l);
// Step 14: the own record's parts completed into the table's record; false ends the reading.
bool CompletaDesDeRELPropiMD(LECTURA_MD *l);
