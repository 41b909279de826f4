// The coordinate buffers of a shape fetched from an SDE layer: part and subpart offsets, the
// points, their x, y, z and measures, an optional second point array and optional extra values,
// each a zero-filled locked global block, reused from row to row and grown as shapes need.
#pragma once

#include "sde/sde_api.h"

#include <cstdint>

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
