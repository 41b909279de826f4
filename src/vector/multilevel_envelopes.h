// Envelopes of a polyline or of the rings of a polygon over fixed blocks of 20, 400 and 8000
// segments of each part, plus the envelope of the whole, so that a test that walks the segments
// can pass over a whole block whose envelope cannot meet what it looks for.
//
// Level 1 entry j of a part of c vertices starting at vertex v holds vertices v + 20j to
// v + 20j + 20 (the last entry only what remains), so consecutive entries share one vertex and
// segment s of the part (counted from 0 within the part) lies in entry s / 20. Level 2 entry m
// is the union of level-1 entries 20m to 20m + 19 of the part, level 3 the same over level 2.
// The entries of a part follow those of the parts before it: ceil(c / 20), ceil(c / 400) and
// ceil(c / 8000) per part.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

#define SEGMENTS_BLOC_NIVELL1 20u
#define SEGMENTS_BLOC_NIVELL2 400u
#define SEGMENTS_BLOC_NIVELL3 8000u

// Owned by the caller and cleared to zero before its first build; the level arrays are locked
// global blocks that belong to it, reused and only grown by later builds, freed by
// AlliberaEnvolupantsMultinivell.
struct ENVOLUPANTS_MULTINIVELL
{
    ENVOLUPANT total;
    ENVOLUPANT *nivell1;
    ENVOLUPANT *nivell2;
    ENVOLUPANT *nivell3;
    uint32_t capacitat1;
    uint32_t capacitat2;
    uint32_t capacitat3;
};

// Builds the record over `n_parts` consecutive parts of `vertexs` (x, y pairs) with the vertex
// counts `n_vertexs_part`. The record, or null when it is null or memory runs short (message 256
// with the bytes asked for; the record can still be released). No parts (or no count array)
// leaves the record as it was; no vertex array gives the empty total and leaves the levels.
ENVOLUPANTS_MULTINIVELL *CreaEnvolupantsMultinivell(ENVOLUPANTS_MULTINIVELL *env, const double *vertexs,
                                                    const uint32_t *n_vertexs_part, uint32_t n_parts);
// Frees the level arrays and clears the record.
void AlliberaEnvolupantsMultinivell(ENVOLUPANTS_MULTINIVELL *env);

// One record per line, each built over its own vertices as a single part (the lines follow each
// other in `vertexs`). 0, or 1 on failure (message 256), then *envolupants is null and nothing
// is kept. No lines: 0 and a null array.
int CreaEnvolupantsMultinivellLinies(ENVOLUPANTS_MULTINIVELL **envolupants, const double *vertexs,
                                     const uint32_t *n_vertexs_linia, uint32_t n_linies);
void AlliberaEnvolupantsMultinivellLinies(ENVOLUPANTS_MULTINIVELL *envolupants, uint32_t n_linies);

// Entries of one part of c vertices at each level.
inline uint32_t EntradesNivell1(uint32_t c)
{
    return (uint32_t)(((uint64_t)c + SEGMENTS_BLOC_NIVELL1 - 1) / SEGMENTS_BLOC_NIVELL1);
}
inline uint32_t EntradesNivell2(uint32_t c)
{
    return (uint32_t)(((uint64_t)c + SEGMENTS_BLOC_NIVELL2 - 1) / SEGMENTS_BLOC_NIVELL2);
}
inline uint32_t EntradesNivell3(uint32_t c)
{
    return (uint32_t)(((uint64_t)c + SEGMENTS_BLOC_NIVELL3 - 1) / SEGMENTS_BLOC_NIVELL3);
}

// True when the record's arrays hold the entries of these parts (a record built for them, or
// for a larger geometry), so that a reader can index them without leaving the arrays.
bool EnvolupantsMultinivellCobreixen(const ENVOLUPANTS_MULTINIVELL *env, const uint32_t *n_vertexs_part,
                                     uint32_t n_parts);
