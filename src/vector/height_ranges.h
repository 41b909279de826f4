// The height ranges that the height section of a point or arc file stores (the layer's and one per
// element): read and rewritten in place, and checked against the height lists, with a repair. A
// node or polygon layer is checked through the arc file that holds its heights.
//
// The section begins at 48 + 16n in a point file of n points and, in an arc file, at the last
// arc's vertex offset + 16 x its vertex count + (48 + 56n - the first arc's vertex offset): the
// same place whether the records hold absolute offsets or offsets counted from the vertex data.
#pragma once

#include "vector/height_section.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstdint>
#include <cstdio>

// Results of ComprovaRangsZ.
#define RANGS_Z_CORRECTES 0
#define RANGS_Z_CAPA_DIFERENT 1
#define RANGS_Z_ELEMENT_DIFERENT 2
#define RANGS_Z_NO_LLEGITS 3

// The layer range of an open file whose header is given (arc records needed for an arc file).
// 0 read, 1 on a read failure or a null argument (no message; the file stays open).
int LlegeixRangZCapa(FILE *f, const CAPCALERA_VECTOR *capcalera, const REGISTRE_ARC *arcs, double *minim,
                     double *maxim);
// The stored layer range of a layer file (".pnt", ".arc", ".nod" or ".pol"), from the file that
// holds its vertices. 0 read, 1 after a message.
int LlegeixRangZFitxer(const char *nom, double *minim, double *maxim);
// Rewrites the layer range. 0 written, 1 after message 24 (or a null argument).
int EscriuRangZCapa(FILE *f, double minim, double maxim, const CAPCALERA_VECTOR *capcalera,
                    const REGISTRE_ARC *arcs);
// Rewrites the descriptor of one arc or point with a new range, its code and offset kept. 0
// written, 1 for an element the file does not have or after message 24.
int EscriuRegistre3DArc(FILE *f, uint32_t arc, double minim, double maxim, const CAPCALERA_VECTOR *capcalera,
                        const REGISTRE_ARC *arcs, const REGISTRE_3D *descriptor);
int EscriuRegistre3DPunt(FILE *f, uint32_t punt, double minim, double maxim,
                         const CAPCALERA_VECTOR *capcalera, const REGISTRE_3D *descriptor);

// Recomputes every range of the layer from its height lists and compares the stored ones (under
// 25 x DBL_EPSILON relative): RANGS_Z_CORRECTES, RANGS_Z_CAPA_DIFERENT (the layer range, whatever
// the elements), RANGS_Z_ELEMENT_DIFERENT, or RANGS_Z_NO_LLEGITS after a message. A node layer
// takes the heights at the arc ends and compares only the layer range; a polygon layer passes
// over the arcs that bound no polygon. With `repara`, element ranges that differ are rewritten
// (point, arc and polygon layers) and so is the layer range, only when `nom` is itself the point
// or arc file. Any output may be null.
int ComprovaRangsZ(const char *nom, double *minim_calculat, double *maxim_calculat, double *minim_desat,
                   double *maxim_desat, bool repara);
