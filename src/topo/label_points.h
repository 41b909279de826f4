// The search for a point inside a polygon part and away from its boundary: horizontal scan lines
// cut the part's rings into inside intervals, and the middle of the widest one is taken.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

#pragma pack(push, 1)
// One place where a scan line meets a ring.
struct TALL_ESCOMBRAT
{
    double x;
    uint8_t costat; // 1: the neighbouring vertex that decides the side lies above the line
    uint8_t toca;   // 1: an end of a stretch of vertices lying on the line; 0: a proper crossing
};
#pragma pack(pop)
static_assert(sizeof(TALL_ESCOMBRAT) == 10);

// The point of a part (one outer ring and its holes, `n_anells` rings whose vertex counts are in
// `n_vertexs_anell`, vertices one ring after another) between heights ymin and ymax whose widest
// interval is at least `mitja_amplada_min` wide on each side. The bounds list is the caller's and
// is grown here. 0 found; otherwise the message was shown.
uint32_t CalculaPuntEtiqueta(PUNT_2D *punt, const PUNT_2D *vertexs, const uint32_t *n_vertexs_anell,
                             uint32_t n_anells, double ymin, double ymax, double **limits, uint32_t *n_limits,
                             float mitja_amplada_min, uint32_t n_poligon);
// A height in [low, high] that keeps farther than `tolerancia` from every vertex: 0 found, 1 no
// height left.
uint32_t TriaLiniaEscombratEtiqueta(double *y, double low, double high, const PUNT_2D *vertexs,
                                    uint32_t n_vertexs, float tolerancia);
// The bounds of the inside intervals of the line at height y, in pairs and ascending x; null on
// failure (message shown).
double *TallsLiniaHoritzontal(double **limits, uint32_t *n_limits, double y, const PUNT_2D *vertexs,
                              const uint32_t *n_vertexs_anell, uint32_t n_anells);
// Releases the crossing buffer that the cuts keep from call to call.
void AlliberaTallsEtiqueta();
// Releases the buffer and sets both capacities to their first values (for tests).
void ReiniciaTallsEtiqueta();
