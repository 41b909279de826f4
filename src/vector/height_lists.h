// Height lists of one element held in memory: the count code, compaction and expansion, ranges,
// reduction of several heights to one by a mode, and interpolation along a segment.
//
// Count code k of an element of n vertices: 0 no heights; k > 0 k heights for each vertex, k x n
// values stored vertex after vertex (value j of vertex i at i x k + j); k < 0 one list of -k
// heights that holds for every vertex. Every reader, writer and check of the library takes the
// k x n values in that one order.
#pragma once

#include "general/areas.h"
#include "refsys/envelope.h"

#include <cstdint>

// The no-value number: an undefined number.
#define VALOR_Z_NO_DEFINIT 2.9e+301

// Reduction modes; neither takes the first valid height. 0x01 is tested first.
#define MODE_Z_MAXIMA 0x01
#define MODE_Z_MINIMA 0x02

// Equal under the tolerance t (DBL_EPSILON or FLT_EPSILON): both infinite or not-a-number, or both
// finite with |a - b| <= max(|a|, |b|) x 25 x t.
bool SonIgualsZ(double a, double b, double t);
// Finite and equal (under t) to neither the missing height nor the no-value number.
bool EsZValida(double z, double t);

// Number of values of a list of code k for n vertices.
uint64_t NombreValorsZ(int32_t codi_nz, uint32_t n_vertexs);

// The code under which the list can be stored: 0 for 0; k itself when negative or for at most one
// vertex; -k when every valid value of every vertex equals some valid value of every other vertex
// (under FLT_EPSILON), else k.
int32_t CodiCompactatZ(const double *z, int32_t codi_nz, uint32_t n_vertexs);
// Copies the list as its compacted code says (-k values, or all k x n); returns that code.
int32_t CompactaValorsZ(double *desti, const double *z, int32_t codi_nz, uint32_t n_vertexs);
// k x n values per vertex: a code >= 0 copies the k x n values; a negative code repeats the -k
// values for each vertex. Returns the number of heights per vertex.
int32_t ExpandeixValorsZ(double *desti, const double *z, int32_t codi_nz, uint32_t n_vertexs);
// The range of the values that are not the missing height (FLT_EPSILON); unless `amplia`, it
// starts empty (+2.9e+301, -2.9e+301). Returns 0.
int CalculaRangZ(double *minim, double *maxim, const double *z, int32_t codi_nz, uint32_t n_vertexs,
                 bool amplia);
// New arrays (freed with free) of the x, y of `punts` (zeroed first) and, with `amb_z`, of their z.
// 1 after message 264, else 0.
int SeparaCoordenadesZ(PUNT_2D **xy, double **z, const PUNT_3D *punts, uint32_t n, bool amb_z);

// The missing height is ignored; 0x01 keeps the higher, 0x02 the lower, 0 the first; an
// accumulator that is the missing height takes any height. Exact comparisons.
void AcumulaZSegonsMode(double *acumulat, double z, uint8_t mode);
// The reduction of m values by the mode over the valid ones; the missing height when none is.
double ReduccioZSegonsMode(const double *z, uint64_t m, uint8_t mode);
// 1 when the counts are equal and every value of b equals (DBL_EPSILON) some value of a.
int ComparaValorsZ(const double *a, uint32_t na, const double *b, uint32_t nb);
// The height at p on the segment ab; the missing height when either end has none.
double InterpolaZSegment(double za, double zb, const PUNT_2D *a, const PUNT_2D *p, const PUNT_2D *b);
