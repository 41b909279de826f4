// Replacing values in the records that a search of a field found: every occurrence of the
// searched text, or the whole value, becomes the new text; a character field too narrow for the
// result is widened first.
#pragma once

#include <cstdint>

// Values of the widening status.
#define SUBSTITUEIX_SENSE_CANVI 0
#define SUBSTITUEIX_CAMP_EIXAMPLAT 1
#define SUBSTITUEIX_EIXAMPLAMENT_FALLIT 2

// `posicions` is the positions list of CercaRegistresValorCampDBF for `n` found records. 1 done
// (also with nothing to do), 0 failure (reported); records replaced before a failure stay
// replaced. `estat`, when given, receives the widening status.
uint32_t SubstitueixValorsRegistres(const char *taula, uint32_t camp, uint32_t n, const uint32_t *posicions,
                                    const char *nou, const char *cercat, uint8_t mante_text_numero,
                                    uint8_t tot_el_valor, uint8_t informa, uint8_t *estat);
