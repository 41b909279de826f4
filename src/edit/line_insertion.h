// A digitised line added to an arc layer in place as one new arc: nodes found or made at its ends,
// node types and lists kept in step, its sides left unassigned in the ".pol", the pseudo-nodes it
// leaves dissolved on request.
#pragma once

#include "edit/edit_declarations.h"
#include "edit/index_writers.h"
#include "edit/number_sets.h"
#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>

struct CONJUNT_U32;

// Option byte 0: cut the line at its crossings. Byte 1: a call for one piece of a cut line (it
// dissolves nothing).
#define OPCIO_EDICIO_TALLA_LINIA 0x01
#define OPCIO_EDICIO_TROS_TALLAT 0x01

// Adds the n vertices (with heights `z` of code `codi_nz`, or null) to the layer of `cami_arc` as one
// arc. Vertices within 1e-5 in x and y of the one before are dropped with their heights; with fewer
// than two left nothing is written and the result is 0. `cami_pol` (or null): the ".pol" that gets
// the new arc's sides as 0xFFFFFFFE. `taula_arcs` (or null: the one "A.rel" describes) receives the
// n_registres records. `tros` non-zero (a piece of a cut line) leaves the headers' flag 0x01 alone;
// otherwise it is cleared in the ".arc" and ".nod". Option byte 0 bit 0x02 dissolves the
// pseudo-nodes left at the new arc's ends unless byte 1 bit 0x01 is set. `resums` (or null) is
// refreshed to the arcs and `n_arcs_sortida` (or null) receives their count. The new arc goes into
// `conjunt1`; both sets follow the renumbering of the joins. With option byte 0 bit 0x01 the line is
// cut where it turns back or crosses itself and at its contacts with the arcs (each piece through
// InsereixTramTallantArcs), the self-crossing nodes are joined and the pseudo-nodes dissolved apart
// from those of `protegits` (or null); per-vertex heights follow their pieces. 0 done; 1 after the message:
// the checks (49, 3, 62, 167, 7305, 125 + 494) come before any change, and a later failure names the files
// already changed.
int AfegeixLiniaArcs(const char *cami_pol, const char *cami_arc, const PUNT_2D *vertexs, uint32_t n,
                     const double *z, int32_t codi_nz, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                     uint32_t n_registres, char **registres, const TRANSFORMACIO_SR *transformacio,
                     RESUM_ARC **resums, uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index,
                     const OPCIONS_EDICIO *opcions, uint32_t tros, CONJUNT_U32 *protegits,
                     CAMPS_TOPO_ACTUALITZAR *camps, CONJUNT_NUMEROS *conjunt1, CONJUNT_NUMEROS *conjunt2);

struct LINIA_INSERCIO;
struct CONJUNT_ORDENAT_U32;

// Inserts one piece of a line freed of self-crossings: the piece and the layer's arcs are cut at
// every contact (TallaArcAmbSegment, the reached nodes and the loops of type 2 touched going to
// `nodes`), the runs along existing arcs get the records (AssignaRegistresRecorregut, best effort),
// and each stretch between two cut vertices becomes an arc through the simple mode of
// AfegeixLiniaArcs (no cutting, a piece: the headers and the pseudo-nodes are the caller's).
// `f_arc`: the open ".arc", read for the vertices of existing arcs. Per-vertex heights (code > 0)
// are those of the piece's vertices as given: a vertex the cutting inserts takes the heights
// interpolated along its segment, and each stretch gets its own; constant lists go as they are.
// 0 done; 1 after the message (264, or the failing step's): arcs already cut or added stay.
int InsereixTramTallantArcs(const char *cami_pol, const char *cami_arc, const double *z, int32_t codi_nz,
                            BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                            char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                            uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, LINIA_INSERCIO *tram,
                            FILE *f_arc, CONJUNT_U32 *nodes, const OPCIONS_EDICIO *opcions,
                            CONJUNT_NUMEROS *conjunt1, CONJUNT_NUMEROS *conjunt2);
