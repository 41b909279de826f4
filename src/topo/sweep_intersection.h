// The sweep-line intersection of a lines-to-arcs run: every line of the store is cut at every
// point where lines touch, cross or run on top of each other within the run's precision, and the
// store's lines are replaced by new lines that meet only at their ends.
#pragma once

#include "topo/line_store.h"
#include "topo/rbtree.h"

#include <cstdint>

// Results of CalculaInterseccionsEscombrat.
#define ESCOMBRAT_FET 0u
#define ESCOMBRAT_ERROR 1u    // a message was shown, or the sweep gave up (the pairwise step takes over)
#define ESCOMBRAT_MOSTREIG 2u // sampling pass without a crossing in the first tenth: store unchanged

// The point processed again more often than this, or the sweep rewound more often than four
// times the points plus this, ends the sweep with ESCOMBRAT_ERROR.
#define MAX_REPROCESSAMENTS_PUNT 32u
#define MAX_REPRESES_BASE 1000u

// *abscissa_ajust: the x to which the first backward snap of the sweep moved a point, or
// 2.9e+301 when none did.
uint32_t CalculaInterseccionsEscombrat(MAGATZEM_LINIES *m, double *abscissa_ajust);

// Destroy callback of the point tree: frees every point's array of segment ends.
void AlliberaExtremsPunts(ARBRE_RB *arbre);

// Times the last sweep rewound (tests and the benchmark).
uint32_t DonaRepresesEscombrat();
// Points the last sweep moved after it ended, each from farther than the precision from one of
// its input segments to a place within it of all of them; the run's pairwise step then looks at the
// lines again.
uint32_t DonaPuntsRecolocatsEscombrat();
// Stretches of input lines that the last sweep left out, each copied through as a line of its own
// for the run's pairwise step: around the points it could not place within the precision of all
// their lines (and as many points near them), it swept again without those stretches. 0 when it
// left none, or when it gave the whole store up.
uint32_t DonaTramsLliuratsEscombrat();
