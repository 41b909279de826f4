// The attribute table of an import from an SDE layer: the description taken from the layer's
// link once and kept in the descriptor, a copy for each import reduced to a list of fields,
// and the column information of the layer's table.
#pragma once

#include "rel/layer_descriptor_sde.h"

#include <cstdint>

struct BASE_DADES_XP;
struct TAULA_BD;

// One entry of a field list: the number of a field of the table link.
struct CAMP_LLISTA_SDE
{
    uint16_t Reservat;
    const uint32_t *Camp;
};

// *bd receives a new description (the caller's, AlliberaBDXP): the whole of the link's table,
// or with `n_camps` its fields whose names equal, case aside, those of the listed fields of
// `taula`, in the table's order. *tipus receives the SDE type of each column (the caller's,
// free). 0 ready, 1 failure (shown), 2 the table has no shape column.
int PreparaTaulaAtributsSDE(CAPA_SDE *capa, BASE_DADES_XP **bd, TAULA_BD *taula, uint32_t n_camps,
                            const CAMP_LLISTA_SDE *llista, int32_t *posicio_forma, uint32_t **tipus,
                            uint32_t *amplada_text);
