// Cutting an arc with one segment of the line being inserted into an arc-node layer: where the two
// segments meet, the arc is split (a new pseudo-node), the meeting point goes into the line, the
// line's vertices where it must be cut and its stretches lying on the arc are marked, line
// vertices are snapped onto the arc, and the nodes the line reaches are recorded. In test mode the
// contact is only classified and nothing is opened or changed.
#pragma once

#include "edit/arc_split.h"
#include "edit/insertion_line.h"

#include <cstdint>

struct TRANSFORMACIO_SR;

// Contact codes of test mode.
#define CONTACTE_COMPARTEIX_TRAM 1 // on one straight line, sharing a stretch (or touching end to start)
#define CONTACTE_EXTREM_COMU 2     // a shared end point (returned)
#define CONTACTE_CREUAMENT 3       // crossing, or an end of one inside the other

// Segment *k of `linia` against segment i of arc a (its vertices `vertexs_arc`, its direction dx,
// dy, `vertical` when |dx| <= 1e-5). The polygon file, the tables, the caller's records, the
// summaries and `arcs_nous` go to ParteixArcEnVertex for every split (`transformacio` is not
// used: a split writes no ellipsoidal length). `nodes` receives the nodes the line reaches. A
// vertex inserted into the line after *k moves *k on. With `prova` nothing is opened or changed:
// *codi (and *punt for code 2) classify the contact. 0 failure after a message (test mode: no
// contact); 1 arc a was cut (test mode: a contact); 2 no cut on arc a.
int TallaArcAmbSegment(const char *cami_pol, const char *cami_arc, BASE_DADES_XP *taula_pol,
                       BASE_DADES_XP *taula_arcs, uint32_t n_registres, char **registres,
                       const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_resums,
                       INDEX_TOPOLOGIC *index, const PUNT_2D *vertexs_arc, LINIA_INSERCIO *linia, uint32_t *k,
                       uint32_t i, uint32_t a, double dx, double dy, uint8_t vertical, CONJUNT_U32 *nodes,
                       CONJUNT_ORDENAT_U32 *arcs_nous, uint8_t prova, uint32_t *codi, PUNT_2D *punt);
