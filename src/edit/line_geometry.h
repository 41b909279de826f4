// Tests of plane geometry over the vertex list of a line being inserted: the turn at the middle of
// three consecutive vertices and the contact of two of its segments, with which the cutting mode
// splits a line into pieces free of self-crossings; and a point behind the start of a segment.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

// Turn classes of three consecutive vertices.
#define GIR_NO_COLINEAL 0           // not collinear, or fewer than three vertices from the index
#define GIR_RETROCEDEIX_MES_ENLLA 1 // turns back at the middle one and ends beyond the first
#define GIR_RETROCEDEIX_DINS 2      // turns back and ends between the first and the middle, ends included
#define GIR_SEGUEIX_RECTE 3         // goes straight on through the middle one

// The class of vertices i, i+1 and i+2 of the n vertices: collinear within 1e-8 of the line
// through the first two (taken along y at the third's x), vertical segments within 1e-5 in x.
uint32_t ClassificaGirTresVertexs(const PUNT_2D *vertexs, uint32_t n, uint32_t i);

// 1 when segments a and b of the list (segment k runs from vertex k to k + 1) touch: envelopes
// closer than 1e-5, line parameters from -0.001 to 1.001 for crossing segments, and ranges that
// overlap (gaps up to 0.001) for segments on one line; else 0.
int EsTallenSegmentsLinia(const PUNT_2D *vertexs, uint32_t a, uint32_t b);

// 1 when point 3 lies on the line of points 1 and 2 nearer point 1 than point 2 (distances along x,
// or along y when points 1 and 2 share x within 1e-5; equal within 1e-5 counts as not nearer).
int TercerPuntRetrocedeix(double x1, double y1, double x2, double y2, double x3, double y3);
