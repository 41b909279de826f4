// Graphic identifiers of the records of a layer's table that a condition set selects, and the
// share of a part field in a total field, per record, grouped by graphic identifier. The
// records of such a table come in ascending order of their IdGrafic field.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "odbc/condition_sets.h"

#include <cstdint>

// The identifiers (ascending, distinct, at most `id_maxim`) of the records of the layer whose
// metadata file is `cami` that satisfy the set. 0 done (*ids is the caller's heap block, null
// when *n is 0), 1 failed after a message.
int SeleccionaIdGraficsCondicio(const char *cami, uint32_t id_maxim, CONDICIONS_SELECCIO *condicions,
                                uint32_t *n, uint32_t **ids);

// The identifiers of the given records (null: records 0 to n_registres - 1). 0 done, 1 failed.
int DonaIdGraficsDeRegistres(uint32_t *n, uint32_t **ids, BASE_DADES_XP *bd, uint32_t id_maxim,
                             uint32_t n_registres, const uint32_t *registres);

// Writes into the result field of every record the part as a percentage of the total; with the
// correction flag the shares of one graphic element add up to 100. The table must be open for
// update. 0 done, 1 failed.
int CalculaPercentatgesPerIdGrafic(BASE_DADES_XP *bd, uint32_t camp_total, uint32_t camp_part,
                                   uint32_t camp_resultat, uint8_t correccio);
