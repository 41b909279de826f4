// Contacts between segments of the sweep-line intersection: the small services on points and
// their segment ends that the sweep's main loop and the contact handlers share.
#pragma once

#include "topo/sweep_state.h"

#include <cstdint>
#include <vector>

// Appends `valor` to the list when it is not in it yet (the list grows by 10 entries). 1, or 0
// after message 264 (the list as it was).
uint32_t AfegeixALlistaUnica(uint32_t **llista, uint32_t *n, uint32_t *capacitat, uint32_t valor);
// Removes the end at `index` of a point of the point tree, shifting the later ends down and
// lowering every reference to them (their own and their partners' at other points).
void EliminaExtremPunt(PUNT_ESCOMBRAT *punt, uint16_t index);
// Keeps `punt` as the earliest point touched by the current step when it comes before the kept
// one (or none is kept).
void ActualitzaPuntMesPrimer(uint32_t punt);

// ---- The segment tree

// Results of the contact handlers.
#define INTERSECCIO_ERROR 100u         // a message was shown
#define INTERSECCIO_FETA 101u          // done; nothing the caller must revisit
#define INTERSECCIO_REPREN_PUNTS 102u  // points were created behind or merged: rewind
#define INTERSECCIO_REPREN_SEGMENTS 103u // segments were re-routed: rewind

// Back to an empty map of tree records and an empty list of records to revisit (start of a
// sweep, tests).
void ReiniciaNodesSegments();
// The node of a record slot of the segment tree, NIL_RB when the record is not in it.
uint32_t NodeRegistreSegment(uint32_t registre);
// The start end (point slot and index) of the segment whose tree record is `registre`; false
// when no start end names it.
bool ExtremIniciRegistre(uint32_t registre, uint32_t *punt, uint16_t *index);
// The records inserted into the segment tree since the list was last taken (their neighbours
// changed and must be examined); the list is emptied.
void PrenRegistresNous(std::vector<uint32_t> *registres);

// Results of InsereixSegmentArbre besides the record slot.
#define INSERCIO_SEGMENT_ERROR 0u
#define INSERCIO_SEGMENT_FETA 1u
#define INSERCIO_SEGMENT_DUPLICAT 2u // the same segment of the same line is in the tree already
// Inserts the segment whose start end is (punt, index), in the order just before the sweep point
// (`abans_del_punt`, a rewind) or just after it; its record slot is recorded in the tree record
// and in both ends.
uint32_t InsereixSegmentArbre(uint32_t punt, uint16_t index, bool abans_del_punt, uint32_t *registre);
// Takes the segment out of the tree and sets both its ends out of it. False after message 486
// (4829, 4843).
bool TreuSegmentArbre(uint32_t registre);
// Every segment that starts (or ends) at the point and is in the tree leaves it, both its ends set
// out of it. False after message 486 (a failed removal).
bool TreuSegmentsQueComencen(uint32_t punt);
bool TreuSegmentsQueAcaben(uint32_t punt);
// The rewind's return: every segment that ends at the point, is out of the tree and starts before
// the current sweep point goes back in, ordered as just before that point; a copy of a segment of
// the same line already there goes (both ends). False after a message.
bool RetornaSegmentsQueAcaben(uint32_t punt);
// A segment is active at the point when it starts at it or before and ends after it.
bool SegmentActiuAlPunt(uint32_t punt_inici, uint32_t punt_final, uint32_t punt);
// A segment of a line met a second time at the same place: both its ends go. False after 486.
bool EliminaSegmentDuplicat(uint32_t punt, uint16_t index);

// ---- Contacts

// The question put to TractaInterseccioSegments. The segment records are read once at entry (a
// tree record is fetched again by its slot when it has one).
struct CONSULTA_INTERSECCIO
{
    const EXTREM_SEGMENT *segment_a; // a record of the segment tree or a start end
    uint32_t slot_a;                 // its record slot in the segment tree, NIL_RB when not in it
    const EXTREM_SEGMENT *segment_b;
    uint32_t slot_b;
    uint8_t parteix_b;         // split b as well as a
    uint8_t veins_b;           // afterwards examine b's touching neighbours against a
    uint8_t propaga;           // passed on to the nested examinations
    uint8_t des_de_comparador; // report the point, split nothing
    uint8_t abans_del_punt;    // order as just before the sweep point
    PUNT_2D *punt;             // out: the point found, or 2.9e+301 in both
    uint32_t *slot_punt;       // out: its slot in the point tree, NIL_RB when none
    uint32_t *relacio;         // out: the relation code
    uint32_t *costat;          // out: the side code
};

// Classifies a against b, adds (or finds) the contact point, merges points that turn out to be
// one, re-routes the segments through the point when snapping moved it off them, splits them
// there and examines b's touching neighbours. 100 to 103.
uint32_t TractaInterseccioSegments(CONSULTA_INTERSECCIO *c);

// Two segments of the tree (record slots): a's touching neighbours and a itself against b. 101,
// or the first other result of TractaInterseccioSegments; 0 when a's node is not found.
uint32_t ExaminaParellSegments(uint32_t registre_a, uint32_t registre_b, uint8_t parteix_b, uint8_t veins_b);

// Among the current point's segments of kind `tipus` (EXTREM_FINAL or EXTREM_INICI) that are in the
// tree, the first (topmost) or the last in the tree's order: its node and the node just before
// (above) or just after (below) it. A segment of that kind out of the tree is an internal error
// (1479, 1558) unless `tolera`. 1, or 0 (also when the point has none in the tree: *node NIL_RB).
uint8_t PrimerSegmentPunt(uint32_t tipus, uint32_t *node, uint32_t *vei, uint8_t tolera);
uint8_t DarrerSegmentPunt(uint32_t tipus, uint32_t *node, uint32_t *vei, uint8_t tolera);

// The segments that start at the current point against the tree: those between the first and the
// last that do not meet the point there are split at it; the first and the last are examined
// against the segments above and below. 101 or the first other result.
uint32_t ExaminaVeinsNous();

// Splits the segment of the tree record `segment` at the point (record and slot; the record is
// fetched again after every insertion): out of the tree, a final end and a start end added at the
// point, the parts active at the current point put back. 101, 102/103 from the insertion, 100.
uint32_t ParteixSegmentAlPunt(PUNT_ESCOMBRAT *punt, uint32_t slot_punt, const EXTREM_SEGMENT *segment);

// Splitting a segment, given by its start end (point slot, index), at the point `tall`: the
// existing pair of ends serves the two far parts, a new pair meets at `tall` (an end of the same
// line and vertex pair already there is reused). Kinds follow the point order. The parts active
// at the current point go back into the tree when `reinsereix`. 101, 102/103, 100.
uint32_t ParteixSegmentEnPunt(uint32_t punt, uint16_t index, uint32_t tall, bool reinsereix);
// Both segments (start ends) through `tall`, each one that does not already end there.
uint32_t ParteixSegmentsEnPunt(uint32_t punt_a, uint16_t index_a, uint32_t punt_b, uint16_t index_b, uint32_t tall,
                               bool reinsereix);
// The segment through two points of its interior, in their point order.
uint32_t ParteixSegmentEntrePunts(uint32_t punt, uint16_t index, uint32_t tall1, uint32_t tall2, bool reinsereix);

// Two points found to be one: the dominant point survives and takes every end of the other
// (except ends towards itself, which would have no length). 1, or 0 after a message.
uint8_t FusionaPunts(uint32_t p, uint32_t q, uint32_t *absorbit, uint32_t *supervivent);
