// Spatial filters from local layers: the points of a point file as a multipoint, the arcs of an
// arc file as a multi-part line, the rings of a polygon layer as a polygon (or their rectangle
// when the library refuses them), filled into an SDE shape.
#pragma once

#include "sde/sde_api.h"

#include <cstdint>

struct ENVOLUPANT;

// Each builder fills `forma` and hands over the point count, the part count, the part offsets
// (the index of each part's first point) and the points, locked global blocks that the caller
// frees with AlliberaGlobal (also after a failure). 1 filled, 0 failure (shown; no message when
// an out is missing or a point file holds no point).

// By the extension, case aside: ".pnt", ".arc", ".pol", ".vec" or ".img"; 0 without an
// extension (no message) or with another one (message 496).
int FormaSDEDeFitxer(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **offsets,
                     SE_POINT **punts);
// The part count and offsets are not touched.
int FormaSDEDePunts(const char *cami, SE_SHAPE forma, int32_t *n_punts, SE_POINT **punts);
int FormaSDEDArcs(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **offsets,
                  SE_POINT **punts);
int FormaSDEDePoligons(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts,
                       int32_t **offsets, SE_POINT **punts);
// Every line of an ASCII vector file as one ring, in the file's order.
int FormaSDEDeVec(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **offsets,
                  SE_POINT **punts);
// Band 0 of a raster turned into a polygon layer, made exclusively in the private temporary
// folder and deleted again whatever the result, then read as polygons.
int FormaSDEDImatge(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **offsets,
                    SE_POINT **punts);

// Shared by the builders: locked global blocks (null after message 264), and the parts as a
// polygon or, when the library refuses the rings, as the rectangle of `env` (1 done, 0 shown).
int32_t *NouBlocOffsetsSDE(uint64_t n);
SE_POINT *NouBlocPuntsSDE(uint64_t n);
int GeneraPoligonFiltreSDE(int32_t n_punts, int32_t n_parts, const int32_t *offsets, const SE_POINT *punts,
                           const ENVOLUPANT &env, SE_SHAPE forma);
