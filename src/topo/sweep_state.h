// Records and process-wide state of the sweep-line intersection of a lines-to-arcs run: the
// distinct points of the input (the point tree) with the segment ends at each, the segments that
// cross the sweep line (the segment tree), the current point, the counters and the unit's first
// internal-error line. Points are named by their record slot in the point tree, never by pointer
// (insertions move the record array); ends by (point slot, index in the point's array).
#pragma once

#include "refsys/envelope.h"
#include "topo/line_store.h"
#include "topo/rbtree.h"

#include <cstdint>

#define EXTREM_INICI 0u
#define EXTREM_FINAL 1u
#define SENSE_EXTREM 0xFFFFu

// One end of one segment; the same layout is the segment tree's record (a copy of the start end).
struct EXTREM_SEGMENT
{
    uint32_t tipus;        // EXTREM_INICI: first point of the segment in sweep order; EXTREM_FINAL
    uint32_t slot_segment; // record slot in the segment tree, NIL_RB when not in it
    uint32_t linia;        // input line in the store
    uint32_t vertex;       // vertex of that line at this end
    uint32_t vertex_altre; // vertex at the other end
    uint32_t linia_nova;   // output line that took the segment, NIL_RB until then
    uint8_t visitat;
    uint32_t punt_inici;
    uint16_t extrem_inici;
    uint32_t punt_final;
    uint16_t extrem_final;
};

// A distinct point of the sweep.
struct PUNT_ESCOMBRAT
{
    double x, y;
    uint16_t capacitat_extrems;
    uint16_t n_extrems;
    EXTREM_SEGMENT *extrems;
    uint16_t estat_pas; // rebuild: 0 undecided, 1 break point, 2 the lines pass through
    uint32_t linia;     // owning line: the contributing line with the smallest load number
};

// A stretch of an input line, vertices primer to darrer, that the sweep leaves to the run's pairwise
// step: it is not loaded, and the rebuild copies it through as it is.
struct TRAM_LLIURAT
{
    uint32_t linia, primer, darrer;
};

struct ESTAT_ESCOMBRAT
{
    ARBRE_RB *arbre_punts;
    ARBRE_RB *arbre_segments;
    MAGATZEM_LINIES *magatzem;
    uint32_t punt_actual; // slot of the current point, NIL_RB outside the sweep
    uint32_t node_actual;
    PUNT_2D punt_escombrat;   // a copy of the current point's coordinates
    uint32_t punt_mes_primer; // earliest point touched by the current step
    uint32_t n_punts;
    uint32_t n_interseccions;
    uint32_t n_recolocats; // points moved back within the precision of their lines after the sweep
    ENVOLUPANT extensio;
    int linia_error; // first internal-error line of the unit, 0 until one
};

ESTAT_ESCOMBRAT &DonaEstatEscombrat();
// Back to the initial state, the error line included (tests); frees nothing.
void ReiniciaEstatEscombrat();

// Message 486 with the unit's first recorded error line (recording `linia` when it is the first).
void ErrorInternEscombrat(int linia);

// The records of the point tree and the segment tree by slot; null after message 486 for NIL_RB.
PUNT_ESCOMBRAT *DonaPuntEscombrat(uint32_t slot);
PUNT_ESCOMBRAT *DonaCoordPunt(uint32_t slot);
EXTREM_SEGMENT *DonaSegmentArbre(uint32_t slot);

// Point comparators of the point tree (record against record), with and without snapping, under
// the process-wide coincidence tolerance.
int32_t ComparaPuntsAmbAjust(void *a, void *b);
int32_t ComparaPunts(void *a, void *b);
// ComparaPunts between two point slots.
int ComparaSlotsPunts(uint32_t p, uint32_t q);

// Adds the segment (vertex here, vertex there) of `linia` between two points: an end at the point
// here, and at the point there a new end (partner SENSE_EXTREM) or the end at index `parella`
// relinked to it. The earlier point's end is the start end. 1, or 0 after message 264 or 486.
uint32_t AfegeixSegmentPunts(uint32_t linia, uint32_t vertex_aqui, uint32_t vertex_alla, uint32_t punt_aqui,
                             uint32_t punt_alla, uint16_t parella);

// Every end's partner is the matching end at the other point (start against final and back);
// false at the first that is not. Shows nothing.
bool VerificaExtremsPunts();
