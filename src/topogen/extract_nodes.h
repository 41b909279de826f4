// Small readers the node layer of an extracted arc layer is built with: the end points of every
// arc of an arc file (sorted, to find the node that lies at a place), the place of a node of a new
// node file, and two checks on the headers of DBF tables (same structure, record count).
#pragma once

#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>

// An end of an arc: its first vertex with its initial node, or its last vertex with its final node.
struct EXTREM_ARC_PUNT
{
    double x;
    double y;
    uint32_t node;
};

// Sort order of end points: by x, then by y.
int ComparaPuntsXY(const void *a, const void *b);

// The two end points of every arc of the open ".arc" file, sorted by ComparaPuntsXY: a malloc'd
// array of 2 x (arc count) items, the count in `n`. Null on failure: message 62 for a header that
// cannot be read, 167 for a version other than 1.0 or 1.1; a short read or a record that points
// past the file gives null without a message.
EXTREM_ARC_PUNT *LlegeixExtremsArcs(FILE *f_arc, uint32_t *n);

// The node of an end point with exactly these coordinates, or 0xFFFFFFFF.
uint32_t CercaNodeDePunt(const PUNT_2D *punt, const EXTREM_ARC_PUNT *extrems, uint32_t n);

// The place of `node` of a node file: the first vertex of the node's first arc when the node is
// that arc's initial node, else its last vertex when it is its final node. `punt`, or null when
// the arc ends at neither or a read fails.
PUNT_2D *DonaCoordenadesNodeNou(PUNT_2D *punt, uint32_t node, FILE *f_nod, FILE *f_arc);

// 1 when the two headers describe the same table structure (version byte, header length, field
// descriptors), else 0; a header that cannot be read gives 0.
int SonIgualsEstructuresDBF(FILE *a, FILE *b);

// The record count of a DBF table (u32 at offset 4), or 0xFFFFFFFF when it cannot be read.
uint32_t LlegeixNombreRegistresDBF(FILE *f);
