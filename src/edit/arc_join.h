// Joining a chain of arcs through pseudo-nodes into its first arc: the arc file (vertices, heights,
// records), the arc table, the node file and table and, when given, the polygon file and table are
// rewritten in place and renumbered so that arc and node numbers stay dense.
#pragma once

#include "edit/arc_split.h"
#include "edit/edit_support.h"
#include "edit/undo_records.h"

#include <cstdint>

struct BASE_DADES_XP;
struct INDEX_TOPOLOGIC;
struct TRANSFORMACIO_SR;

// The leading vertices of a joined arc: A's vertex count before the join and a heap copy of that
// many vertices of the joined arc (freed by the caller).
struct VERTEXS_INICIALS_ARC
{
    uint32_t n;
    PUNT_2D *vertexs;
};

#define UNEIX_ERROR 0x7FFFFFFFu
#define UNEIX_INDEX_NO_COINCIDEIX 1u
#define UNEIX_ERROR_INTERN 0xFFFFFFFFu
#define UNEIX_DUES_CRUILLES 6u // both ends of A at junctions
// Option byte 0.
#define OPCIO_EDICIO_NOMES_COMPROVA 0x80
#define OPCIO_EDICIO_SENSE_REGISTRES_TRETS 0x10

// Joins arc A with the arcs after it through pseudo-nodes up to arc B. cami_pol: the ".pol" built on
// the arcs or null; taula_pol, taula_arcs: open tables or null (those of the ".rel" files);
// transformacio (or null) gives the ellipsoidal length written to LONG_ARCE; resums (or null): the
// caller's summaries, filled for every remaining arc; n_arcs: the arc count after the join;
// inicials: A's former vertex count and that many leading vertices of the joined arc; index (or
// null): the layer in memory, used and kept up to date; conjunt1, conjunt2: sets the removed arcs
// leave (greater numbers drop). 0 joined (or, with option 0x80, checked); a chain code when the arcs
// cannot be joined (2, 4, 6, 8, 9); 1 when the index does not match the files; UNEIX_ERROR after a
// message (7311 names the files already changed); UNEIX_ERROR_INTERN after message 486.
uint32_t UneixCadenaArcs(const char *cami_pol, const char *cami_arc, uint32_t A, uint32_t B,
                         BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                         const TRANSFORMACIO_SR *transformacio, RESUM_ARC *resums, uint32_t *n_arcs,
                         VERTEXS_INICIALS_ARC *inicials, INDEX_TOPOLOGIC *index,
                         const OPCIONS_EDICIO *opcions, CONJUNT_ORDENAT_U32 *conjunt1,
                         CONJUNT_ORDENAT_U32 *conjunt2);
// The public operation: records undo operation 8 (A and B), then joins; a result other than 0
// marks the entry failed.
uint32_t UneixCadenaArcsDesfer(const char *cami_pol, const char *cami_arc, uint32_t A, uint32_t B,
                               BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                               const TRANSFORMACIO_SR *transformacio, RESUM_ARC *resums, uint32_t *n_arcs,
                               VERTEXS_INICIALS_ARC *inicials, INDEX_TOPOLOGIC *index,
                               const OPCIONS_EDICIO *opcions, CONJUNT_ORDENAT_U32 *conjunt1,
                               CONJUNT_ORDENAT_U32 *conjunt2);
