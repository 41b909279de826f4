// The coordinate buffers of a shape fetched from an SDE layer: part and subpart offsets, the
// points, their x, y, z and measures, an optional second point array and optional extra values,
// each a zero-filled locked global block, reused from row to row and grown as shapes need.
#pragma once

#include "rel/layer_descriptor_sde.h"
#include "sde/sde_api.h"

#include <cstdint>

struct BASE_DADES_XP;
struct CONDICIONS_SELECCIO;
struct TAULA_BD;

// Part offsets for `parts` + 1, subpart offsets for `subparts` + 1 and the point buffers for
// `punts`; the capacities are set. 0 done, 1 out of memory (message 264 shown; what was
// allocated stays for AlliberaMemoriaFormaSDE).
int ReservaMemoriaFormaSDE(int32_t parts, int32_t *cap_parts, int32_t subparts, int32_t *cap_subparts,
                           int32_t punts, int32_t *cap_punts, int32_t **off_parts, int32_t **off_subparts,
                           SE_POINT **punts_xy, double **x, double **y, double **z, double **mesures,
                           SE_POINT **punts2, double **extra);

// Grows what the counts outgrow by their steps: offsets when count + 1 reaches the capacity,
// point buffers when the count reaches it. Contents are kept. 0 done, 1 out of memory (nothing
// shown; every buffer still valid and the capacities true to their sizes).
int AmpliaMemoriaFormaSDE(int32_t parts, int32_t pas_parts, int32_t *cap_parts, int32_t subparts,
                          int32_t pas_subparts, int32_t *cap_subparts, int32_t punts, int32_t punts2,
                          int32_t pas_punts, int32_t *cap_punts, int32_t *cap_punts2, int32_t **off_parts,
                          int32_t **off_subparts, SE_POINT **punts_xy, double **x, double **y, double **z,
                          double **mesures, SE_POINT **punts_2, double **extra);

// Frees every block that is not null and nulls its pointer; null addresses are skipped.
void AlliberaMemoriaFormaSDE(int32_t **off_parts, int32_t **off_subparts, SE_POINT **punts_xy, double **x,
                             double **y, double **z, double **mesures, SE_POINT **punts2, double **extra);

// x[i] and y[i] of each of the n points.
void SeparaPuntsSDE(const SE_POINT *punts, double *x, double *y, int32_t n);

// Checks the offsets a shape came with before anything reads through them: part offsets from 0,
// growing, within the subparts; subpart offsets from 0, growing strictly (each subpart has a
// point), within the points; then sets the two closing offsets. True when they hold. With
// `subparts_buits` a subpart may have no point (its offset equal to the next, or to the points).
bool ComprovaOffsetsFormaSDE(int32_t *off_parts, int32_t parts, int32_t *off_subparts, int32_t subparts,
                             int32_t punts, bool subparts_buits = false);

// The rows of a query PreparaConsultaSDE executed on `stream`, read one shape at a time into the
// buffers above. With a selection whose first pass took the rows that meet it, the end of that
// pass starts the second over the others. The caller owns the stream, the shape and the buffers.
struct LECTURA_FORMES_SDE
{
    // The query, as it was first executed.
    CAPA_SDE *capa = nullptr;
    const BASE_DADES_XP *A = nullptr;
    uint32_t n_columnes_totes = 0;
    uint32_t *n_columnes = nullptr;
    SE_STREAM stream = nullptr;
    const SE_FILTER *filtre = nullptr;
    CONDICIONS_SELECCIO *seleccio = nullptr;
    TAULA_BD *taula = nullptr;
    uint8_t *executada = nullptr;
    bool segona_feta = false;
    // The shape fetched into, and the types taken: 0 read it, 1 skip it, -1 a failure it showed.
    SE_SHAPE forma = nullptr;
    int (*TipusForma)(int32_t tipus) = nullptr;
    // Subparts: at least one a part, or none at all; the limit of those read plus the row's.
    bool subpart_per_part = false;
    uint64_t limit_subparts = UINT32_MAX;
    // The buffers, their steps and capacities; the rotation the points are taken with; whether
    // a subpart may have no point.
    int32_t pas_parts = 0, pas_subparts = 0, pas_punts = 0;
    int32_t cap_parts = 0, cap_subparts = 0, cap_punts = 0, cap_punts2 = 0;
    int32_t **off_parts = nullptr, **off_subparts = nullptr;
    SE_POINT **punts = nullptr;
    double **x = nullptr, **y = nullptr, **z = nullptr, **mesures = nullptr;
    int32_t rotacio = 0;
    bool subparts_buits = false;
    // The rows fetched so far over both passes, the one read last included: what a message names
    // a row by, skipped rows counted.
    uint64_t files = 0;
};

// The caller's buffers tied to the reading with their steps and reserved (ReservaMemoriaFormaSDE).
// 0 done, 1 out of memory (shown; what was allocated stays for AlliberaMemoriaFormaSDE).
int ReservaLecturaFormesSDE(LECTURA_FORMES_SDE &l, int32_t pas_parts, int32_t pas_subparts, int32_t pas_punts,
                            int32_t **off_parts, int32_t **off_subparts, SE_POINT **punts, double **x,
                            double **y, double **z, double **mesures);

// What LlegeixFormaSDE found.
enum
{
    FORMA_SDE_LLEGIDA,        // counts set, points in the buffers (x and y apart), offsets checked
    FORMA_SDE_FI,             // no more rows
    FORMA_SDE_SEGONA_PASSADA, // the second pass has begun: no row read yet
    FORMA_SDE_ERROR,          // a failure, shown
    FORMA_SDE_FORA_DE_LIMITS, // subparts, offsets or points (not finite) it cannot take: nothing shown
};

// The next row with a shape of a type taken and with points and parts. `fets`: the subparts the
// caller has taken so far, the row's added to them must stay below the limit.
int LlegeixFormaSDE(LECTURA_FORMES_SDE &l, uint64_t fets, int32_t *n_parts, int32_t *n_subparts,
                    int32_t *n_punts);

// The stream read: its query closed when it was executed, the stream freed and nulled. 0 done,
// 1 the library refused to free it (shown).
int TancaStreamSDE(SE_STREAM *stream, uint8_t *executada);
