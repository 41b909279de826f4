// The sorted index of the points of a point file (".pnt"), which the point-editing operations
// search and update: entries sorted by x, then y, each coordinate equal within 25 x DBL_EPSILON
// times the larger magnitude (ComparaPuntsTol); point numbers dense, 0 to count - 1.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

struct REGISTRE_3D;

struct PUNT_INDEXAT
{
    double x;
    double y;
    uint32_t num_punt;
};

struct INDEX_PUNTS
{
    PUNT_INDEXAT *punts; // heap, sorted
    uint32_t n_punts;
    REGISTRE_3D *punts_3d; // heap, in point order; null without a height section
};

// Loads the point file into a cleared index (a file of 0 points gives an empty index). 0 done;
// 1 after message 49 (not ".pnt"), 3, 62, 167, the messages of the height section reader, or 256.
int CarregaIndexPunts(const char *cami, INDEX_PUNTS *index);
void AlliberaIndexPunts(INDEX_PUNTS *index);

// 1 when an entry equals `punt` (its position out; `punt` snapped to the stored coordinates,
// taking among equal entries the lowest point number); 0 when none (the insertion position out).
int CercaPuntIndexat(PUNT_2D *punt, const PUNT_INDEXAT *punts, uint32_t *posicio, uint32_t n);
// The number of the entry equal to `punt`; otherwise the point is inserted in order with `numero`
// and `numero` is returned (the caller raises its count). 0xFFFFFFFF after message 264 when the
// array cannot grow, the index unchanged.
uint32_t AfegeixPuntIndexat(PUNT_2D *punt, PUNT_INDEXAT **punts, uint32_t n, uint32_t numero);
// Removes the entry equal to `punt` and lowers by one every number above its number (the last
// entry gone: the array released, the reference null). Its position; 0xFFFFFFFF after message
// 486 when no entry equals it, the index unchanged.
uint32_t TreuPuntIndexat(PUNT_2D *punt, PUNT_INDEXAT **punts, uint32_t n);
