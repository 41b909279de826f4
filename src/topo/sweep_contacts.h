// Contacts between segments of the sweep-line intersection: the small services on points and
// their segment ends that the sweep's main loop and the contact handlers share.
#pragma once

#include "topo/sweep_state.h"

#include <cstdint>

// Appends `valor` to the list when it is not in it yet (the list grows by 10 entries). 1, or 0
// after message 264 (the list as it was).
uint32_t AfegeixALlistaUnica(uint32_t **llista, uint32_t *n, uint32_t *capacitat, uint32_t valor);
// Removes the end at `index` of a point of the point tree, shifting the later ends down and
// lowering every reference to them (their own and their partners' at other points).
void EliminaExtremPunt(PUNT_ESCOMBRAT *punt, uint16_t index);
// Keeps `punt` as the earliest point touched by the current step when it comes before the kept
// one (or none is kept).
void ActualitzaPuntMesPrimer(uint32_t punt);
