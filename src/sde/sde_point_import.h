// The import of an SDE layer of points into a point layer of the suite: the ".pnt" (with its
// heights), "T.dbf" with one record for each point and "T.rel", selected in one or two passes.
#pragma once

#include "rel/layer_descriptor_sde.h"
#include "sde/sde_api.h"
#include "sde/sde_attribute_table.h"

#include <cstdint>

struct CONDICIONS_SELECCIO;
struct TAULA_BD;

// Writes the point layer NomFitxerSortida names (".pnt" added when missing) from the rows the
// window, the spatial filter and the conditions select: a first pass (the rows that do not meet
// the conditions, within the filter; or, without a window value or without a filter, those that
// meet them) and, with conditions, a second pass of the rows that meet them. The new layer is
// written under temporary names and replaces an earlier one only once complete; after a failure
// the earlier layer stays as it was and no temporary file is left. `nomes_estructura` writes the
// empty layer with AmbitReserva as its envelope; `mante_amplada` leaves ID_GRAFIC 20 wide;
// `pregunta` asks before replacing an earlier layer. 0 points written, 1 failure (shown),
// 2 nothing written or no point (a replacement declined, no shape column, structure only).
int ImportaPuntsSDE(CAPA_SDE *capa, uint32_t es_3d, const char *sist_ref, const ENVOLUPANT *finestra,
                    uint32_t nomes_estructura, uint8_t mante_amplada, uint8_t pregunta,
                    const SE_FILTER *filtre, CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula, uint32_t n_camps,
                    const CAMP_LLISTA_SDE *llista);
