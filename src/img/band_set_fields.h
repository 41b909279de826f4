// The bands of a band set seen as the fields of a table, for the accessors of the table handle
// (kind 2): a band set has no records, no record length and no data file of its own; each band
// is a field whose name, descriptions, type letter, width, visible code, join tables, treatment,
// units, separators and quality are the band's.
#pragma once

#include "img/raster_bands.h"
#include "odbc/band_set_operations.h"

#include <cstdint>

// Band i, or null for a bad index.
BANDA_RASTER *DonaBandaConjunt(const CONJUNT_BANDES *conjunt, uint32_t i);
// The band's name; empty when it has none or for a bad index.
const char *DonaNomCampBandes(const CONJUNT_BANDES *conjunt, uint32_t i);
// The band's description in a language slot (0-3); unless `estricta`, its name when the
// description is blank.
const char *DonaDescripcioCampBandes(const CONJUNT_BANDES *conjunt, uint32_t i, uint32_t idioma,
                                     bool estricta);
// 'C' for a text band (and a bad index), 'N' for the others.
char DonaTipusCampBandes(const CONJUNT_BANDES *conjunt, uint32_t i);
// Characters of the band's values as a field (DonaAmpladaCampBanda); 0 for a bad index.
uint32_t DonaAmpladaCampConsultaBandes(const CONJUNT_BANDES *conjunt, uint32_t i);
// The origin of the table for messages: message 9221 for a set of fewer than two bands, else
// message 9200; in a static buffer valid until the next call.
const char *DonaNomOrigenConjuntBandes(const CONJUNT_BANDES *conjunt);
// The bands of the set.
uint32_t DonaNBandesConjunt(const CONJUNT_BANDES *conjunt);
// A new set in *desti copied from the source, kept even when the copy fails; 1 on failure.
int CopiaTaulaConjuntBandes(CONJUNT_BANDES **desti, const CONJUNT_BANDES *font);
// The members of the band that the table handle sees as those of a field; false for null.
bool DonaVistaCampBanda(BANDA_RASTER *banda, VISTA_CAMP_BANDA *vista);
// Empties the static buffer (tests).
void ReiniciaCampsConjuntBandes();
