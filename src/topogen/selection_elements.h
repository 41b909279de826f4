// The work items of saving a selection as a layer, one per element of the output in placement
// order, and the test that finds an existing element equal to a selected one when a selection is
// appended to a layer.
#pragma once

#include "topogen/extract_nodes.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

// Number of an item not placed yet.
#define ELEMENT_NO_COL_LOCAT 0xFFFFFFFFu

struct PUNT_SELECCIO
{
    double x;
    double y;
    uint32_t nou;
};

struct POLIGON_SELECCIO
{
    REGISTRE_POLIGON poligon;
    uint32_t nou;
};

// 1 when the existing item (PUNT_SELECCIO, ARC_SELECCIO or POLIGON_SELECCIO by `tipus`, ".pnt",
// ".arc" or ".pol") equals the new element (a PUNT_2D, REGISTRE_ARC or REGISTRE_POLIGON), else 0.
// With e = 1e-5: points closer than e; arcs with the same vertex count, lengths within e, envelopes
// within e on each side and every vertex closer than e to the one at its place; polygons with the
// same arc, part and outer-ring counts, perimeters and areas within e, envelopes within e and
// byte-equal arc lists. Vertices and arc lists are read at the records' offsets from `f_existent`
// and `f_nou`; a read failure gives 0.
int SonIgualsElementsSeleccio(const void *existent, const void *nou, FILE *f_existent, FILE *f_nou,
                              const char *tipus);
