// The import of an open SDE layer: the caller's window or selection layer made the spatial
// filter of the query, the output name made ready, and the work handed to the point import or to
// the arc and polygon import by the layer's geometry; the layer's status line tells the start and
// the written layer.
#pragma once

#include "refsys/envelope.h"
#include "rel/layer_descriptor_sde.h"
#include "sde/sde_attribute_table.h"

#include <cstdint>

struct CONDICIONS_SELECCIO;
struct TAULA_BD;

// A window filters by its rectangle (widened to 1.0 when thinner, clipped to the layer; a window
// that only touches the layer filters by the touching edge), a selection layer by its elements
// (polygons first put through the selection conditions; when that fails the layer is imported
// whole). `nom_mogut` is set when the caller has moved the final name aside (polygon layers then
// keep their identifiers). 0 written, 1 failure (shown), 2 nothing written (the window misses
// the layer, an inverted window, or the import wrote nothing or was declined).
int ImportaCapaSDE(CAPA_SDE *capa, const ENVOLUPANT *finestra, uint32_t es_3d, const char *sist_ref,
                   uint8_t nom_mogut, uint32_t nomes_estructura, uint8_t mante_amplada, uint8_t pregunta,
                   const char *capa_seleccio, CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula, uint32_t n_camps,
                   const CAMP_LLISTA_SDE *llista);

// NomFitxerSortida with the extension (".pnt", ".arc" or ".pol", case aside) appended when
// missing; a blank name becomes "punts.pnt", "arcs.arc" or "poligons.pol" in a new temporary
// "SDETop" folder. 1 ready, 0 failure (shown).
int PreparaNomSortidaSDE(CAPA_SDE *capa, const char *extensio);
