// Splitting one arc of an arc-node layer in two, at one of its interior vertices or at a new point
// placed on the segment after a vertex. The first part keeps the arc's number; the second becomes
// a new arc, either at the end (default) or right after the split arc (every later arc's number
// grows by one); a new pseudo-node joins the two. The arc file (records, vertices, 3D records and
// heights), the node file, the arc and node tables and, when given, the polygon file built on the
// arcs and its table stay consistent, edited in place.
#pragma once

#include "edit/edit_support.h"
#include "edit/undo_records.h"
#include "refsys/envelope.h"

#include <cstdint>

struct BASE_DADES_XP;
struct INDEX_TOPOLOGIC;

// The first 40 bytes of an arc record: envelope, vertex count and vertex offset.
struct RESUM_ARC
{
    ENVOLUPANT envolupant;
    uint32_t n_vertexs;
    uint32_t offset_vertexs;
};

// cami_pol: the ".pol" built on the arcs, or null. i_vrt: the vertex at which to cut, or after which
// the new point `punt_nou` (or null) goes. taula_pol, taula_arcs: the open tables or null (those the
// ".rel" files describe). registres: the caller's n_registres records of the arc table, widened with
// its fields. registre_inicial: where the second placement starts scanning the arc table
// (0xFFFFFFFF: 0). resums, n_resums (or null): a locked global array of the arcs' summaries,
// reallocated to the new arc count (needs the index). index (or null): the layer in memory, read
// instead of the records on disk and kept up to date. opcions: byte 2 bit 0x01 asks for the second
// placement. conjunt (or null) receives the new arc when a side of the split arc is 0xFFFFFFFE.
// 0 split; 1 after the message of the failure. Every check, opening and read comes before the first
// write (nothing changed on a failure there); a failure of a later step is followed by message 7311
// naming the files already changed.
int ParteixArcEnVertex(const char *cami_pol, const char *cami_arc, uint32_t i_arc, uint32_t i_vrt,
                       const PUNT_2D *punt_nou, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                       uint32_t n_registres, char **registres, uint32_t registre_inicial, RESUM_ARC **resums,
                       uint32_t *n_resums, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions,
                       CONJUNT_ORDENAT_U32 *conjunt);
// The public operation: records undo operation 9, then splits the arc.
int ParteixArcEnVertexDesfer(const char *cami_pol, const char *cami_arc, uint32_t i_arc, uint32_t i_vrt,
                             const PUNT_2D *punt_nou, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                             uint32_t n_registres, char **registres, uint32_t registre_inicial,
                             RESUM_ARC **resums, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions);
