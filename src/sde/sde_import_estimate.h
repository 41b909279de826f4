// Sizing of the arc and polygon import of an SDE layer: the shapes, polygons and arcs its
// selection yields (counted over the import's own query, or a fixed estimate for layers whose
// exact counts would need too much memory), and from them the arrays' capacities, their growth
// step, the status interval and the room reserved at the head of the files.
#pragma once

#include "refsys/envelope.h"
#include "rel/layer_descriptor_sde.h"
#include "sde/sde_api.h"

#include <cstdint>

struct BASE_DADES_XP;
struct CONDICIONS_SELECCIO;
struct TAULA_BD;

// Modes of the sizing: counted over the rows, or the fixed estimate.
#define MODE_MIDES_SDE_RECOMPTE 3
#define MODE_MIDES_SDE_ESTIMACIO 4
// Shapes of the fixed estimate, and the bytes of arrays above which the import falls back to it.
#define FORMES_ESTIMADES_SDE 1500000u
#define LIMIT_MEMORIA_IMPORTACIO_SDE 400000000ull

// The two figures above as the import reads them; tests lower them so that the fallback is
// reached without allocating its arrays. ReiniciaLimitsImportacioSDE puts back the suite's values.
struct LIMITS_IMPORTACIO_SDE
{
    uint32_t formes_estimades;
    uint64_t limit_memoria;
};
const LIMITS_IMPORTACIO_SDE &DonaLimitsImportacioSDE();
void FixaLimitsImportacioSDE(const LIMITS_IMPORTACIO_SDE &limits);
void ReiniciaLimitsImportacioSDE();

// A window value that is a number: finite and clear of both no-value numbers.
bool EsValorFinestraRealSDE(double v);
// The first selection pass is the one of the rows that meet the conditions (and the last): with
// conditions but neither window nor filter, or with a window none of whose values is a number.
bool PrimeraPassadaPositivaSDE(const ENVOLUPANT *finestra, const SE_FILTER *filtre,
                               const CONDICIONS_SELECCIO *seleccio);

// Sizes the import. `nomes_estructura` skips the counting and keeps the mode, the step, the
// flags and the interval; otherwise *mode (3 or 4) chooses counting (one or two passes on
// `stream`, created with no query open, left closed) or the fixed estimate. The counts add to
// the values given (in mode 4 they are replaced). Nil and null shapes are skipped; lines add
// their subparts to the arcs, areas their parts to the polygons and their subparts to the arcs;
// any other type is an error. `capacitats` gets the polygon capacity (polygon layers only) then
// the arc capacity, each at least 50. 0 sized, 1 failure (shown; *mode 0), 2 nothing to import.
int EstimaMidesImportacioSDE(uint32_t nomes_estructura, SE_STREAM stream, CAPA_SDE *capa, uint8_t poligons,
                             const ENVOLUPANT *finestra, const SE_FILTER *filtre,
                             CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula, const BASE_DADES_XP *bd,
                             uint32_t posicio_forma, uint32_t *n_columnes, uint32_t *pas,
                             uint32_t *n_poligons, uint32_t *n_arcs, uint8_t *reserva_pol,
                             uint8_t *reserva_arc, uint32_t *interval, int32_t *mode, uint32_t *n_formes,
                             uint32_t capacitats[2]);

// Bytes of the import's arrays for the capacities (64 bits: no overflow).
uint64_t EstimaMemoriaImportacioSDE(uint8_t poligons, uint32_t capacitat_poligons, uint32_t capacitat_arcs,
                                    bool amb_z, bool amb_elipsoidals);
