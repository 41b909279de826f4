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
#define CONTACTE_ERROR 100u
#define CONTACTE_FET 101u
#define CONTACTE_REPREN 102u // points or segments before the sweep point changed: rewind

// Back to an empty map of tree records (start of a sweep, tests).
void ReiniciaNodesSegments();
// The node of a record slot of the segment tree, NIL_RB when the record is not in it.
uint32_t NodeRegistreSegment(uint32_t registre);
// The start end (point slot and index) of the segment whose tree record is `registre`; false
// when no start end names it.
bool ExtremIniciRegistre(uint32_t registre, uint32_t *punt, uint16_t *index);

// Results of InsereixSegmentArbre.
#define INSERCIO_SEGMENT_ERROR 0u
#define INSERCIO_SEGMENT_FETA 1u
#define INSERCIO_SEGMENT_DUPLICAT 2u // the same segment of the same line is in the tree already
// Inserts the segment whose start end is (punt, index), in the order just before the sweep point
// (`abans_del_punt`, a rewind) or just after it; its record slot is recorded in both ends.
uint32_t InsereixSegmentArbre(uint32_t punt, uint16_t index, bool abans_del_punt, uint32_t *registre);
// Takes the segment out of the tree and sets both its ends out of it. False after message 486.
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

// Splits the segment whose start end is (punt, index) at the point `tall` (taken out of the tree
// first): the existing ends serve the two far parts, a new pair of ends is added at `tall`. The
// start ends of the two parts are returned. False after message 264 or 486.
bool ParteixSegmentAlPunt(uint32_t punt, uint16_t index, uint32_t tall, uint32_t *punt_a, uint16_t *index_a,
                          uint32_t *punt_b, uint16_t *index_b);
// A segment of a line met a second time at the same place: both its ends go. False after 486.
bool EliminaSegmentDuplicat(uint32_t punt, uint16_t index);
// The point at q in the point tree (snapped to a point within the tolerance), owned by `linia`
// when new or when that line dominates; NIL_RB after a message.
uint32_t InsereixPuntContacte(const PUNT_2D *q, uint32_t linia);

// Examines two segments of the tree (record slots): at the first contact point in point order
// both are split there. When the point comes after the sweep point the parts active at it go
// back into the tree and their records are appended to `revisar` (their neighbours change);
// otherwise the point is kept as the earliest touched one and the result is CONTACTE_REPREN.
uint32_t ExaminaParellSegments(uint32_t registre_a, uint32_t registre_b, std::vector<uint32_t> *revisar);
