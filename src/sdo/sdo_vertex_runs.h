// Vertex runs of Oracle Spatial elements: circular arc strings and circles turned into straight
// segments, optimized rectangles into rings, and runs appended to a growing list.
//
// Vertices are (x, y) pairs back to back; heights, when asked for, one double a vertex in their
// own array. The output arrays are malloc'ed and grown by realloc; the caller frees them.
#pragma once

#include <cstdint>

// Gap allowed between a circular arc and its chords: the radius over this.
#define DIVISOR_SAGETA_SDO 1050.0

// The arc string p0 p1 p2 [p3 p4 ...] (or, with `cercle`, the circle through three points)
// appended as segments. 0 done; 1 an even count, a circle not given by three points or through
// three collinear ones, or a point list that cannot be made.
int DensificaArcsCircularsSDO(const double *vertexs, const double *z, uint32_t n, double **sortida, double **z_sortida,
                              uint32_t *n_sortida, uint32_t *capacitat, uint8_t amb_z, uint8_t cercle,
                              const char *unitats);
// The closed ring of the rectangle of the two corners. 0 done; 1 a count other than 2, or no
// memory (message 264).
int GeneraRectangleSDO(const double *vertexs, const double *z, uint32_t n, double **sortida, double **z_sortida,
                       uint32_t *n_sortida, uint32_t *capacitat, uint8_t amb_z);
// The n vertices appended. 0 done; 1 no memory (message 264).
int AfegeixVertexsSDO(const double *vertexs, const double *z, uint32_t n, double **sortida, double **z_sortida,
                      uint32_t *n_sortida, uint32_t *capacitat, uint8_t amb_z);
