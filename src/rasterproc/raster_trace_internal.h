// Shared by the units of the boundary tracing: the nodes that wait for their arcs
// (raster_trace_nodes.cpp) and what the polygons gather while the band is traced
// (raster_polygon_trace.cpp), both fed by the chains and corners of raster_trace.cpp.
#pragma once

#include "rasterproc/raster_to_vector.h"

#include <algorithm>
#include <cstdint>

// The direction in which an arc leaves its node, counter-clockwise from east: the order in which
// the polygon building sorts the arc ends at a node.
enum DIRECCIO_EXTREM_RV : uint8_t
{
    EXTREM_EST = 0,
    EXTREM_NORD = 1,
    EXTREM_OEST = 2,
    EXTREM_SUD = 3
};

// One arc end at a node.
struct EXTREM_NODE_RV
{
    uint32_t arc;
    uint8_t direccio;
    uint8_t final; // the arc's final end (else its initial one)
};

// The slots of a window of the tracing's recent nodes or arcs (a power of two): those that wait
// at once are a few for each column, so a narrow band takes a small window and a wide one at most
// `maxim`.
inline uint32_t MidaFinestraTracat(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t maxim)
{
    uint64_t n = 256;
    while (n < maxim && n < 8ull * (static_cast<uint64_t>(ctx->columnes) + 2))
        n *= 2;
    return static_cast<uint32_t>(n);
}
// The buffer of a work file of the tracing: large for a large band, small for a small one.
inline size_t MidaMemoriaTreballTracat(const CONTEXT_RASTER_A_VECTOR *ctx)
{
    const uint64_t celles =
        (static_cast<uint64_t>(ctx->columnes) + 2) * (static_cast<uint64_t>(ctx->files) + 2);
    return static_cast<size_t>(std::clamp<uint64_t>(64 * celles, uint64_t{1} << 14, uint64_t{1} << 20));
}

// ---- Nodes (raster_trace_nodes.cpp)
// The pending nodes and their work file (beside the arc file, or in the temporary folder when
// the arc file has no name). 0, or 1 after message 51 or 264.
int CreaNodesPendents(CONTEXT_RASTER_A_VECTOR *ctx);
void AlliberaNodesPendents(CONTEXT_RASTER_A_VECTOR *ctx);
// A new node that `extrems` arc ends will reach: its number, or -1 after message 264.
int64_t NouNodePendent(CONTEXT_RASTER_A_VECTOR *ctx, uint8_t extrems);
// The chain `cadena` listed at `node`. 0, or 1 after message 486.
int AfegeixCadenaANode(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t node, uint32_t cadena);
// The node that lists chain `vella` lists `nova` instead, or only `nova` when it held both. 0, or 1
// after message 486.
int SubstitueixCadenaNode(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t node, uint32_t vella, uint32_t nova);
// Chain `cadena` became arc `arc`: the two nodes list the arc and take its ends; a node that has
// all its ends then has its record written and (while polygons are gathered) its rings linked.
// 0, or 1 after a message.
int ArcAlsNodesPendents(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t cadena, const EXTREM_NODE_RV &inici,
                        uint32_t node_ini, const EXTREM_NODE_RV &fi, uint32_t node_fi);
// After the last line: every node has all its arcs and its record is written. 0, or 1 after
// message 486 or that of a full disk.
int AcabaNodesPendents(CONTEXT_RASTER_A_VECTOR *ctx);
// The node records in node order, from the first: 0, or 1 after message 20.
int RebobinaNodesTracats(CONTEXT_RASTER_A_VECTOR *ctx);
int LlegeixNodeTracat(CONTEXT_RASTER_A_VECTOR *ctx, NODE_TRACAT *node);

// ---- Polygons gathered while tracing (raster_polygon_trace.cpp)
// A new connected set of boundaries (0 when polygons are not gathered).
uint32_t NouComponentTracat(CONTEXT_RASTER_A_VECTOR *ctx);
// The two sets are one: the set that stands for both.
uint32_t UneixComponentsTracat(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t a, uint32_t b);
// The regions of the cells of line r's current row. 0, or 1 after message 264.
int EtiquetaFilaTracat(CONTEXT_RASTER_A_VECTOR *ctx, int32_t r);
// The end of line r: its row becomes the previous one.
void AcabaFilaTracat(CONTEXT_RASTER_A_VECTOR *ctx);
// A corner of four arcs at column c: cells of one value that touch there only diagonally are
// noted to become one polygon. 0, or 1 after a message.
int CantonadaTracat(CONTEXT_RASTER_A_VECTOR *ctx, int32_t c);
// Arc `arc` made, of set `component`, with the cells (row, column) on its left and right and its
// top. 0, or 1 after a message.
int ArcPoligonsTracat(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t arc, uint32_t component, int fe, int32_t ce,
                      int fd, int32_t cd, double maxim_y);
// A node whose arc ends are all known: the rings through it linked there. 0, or 1 after a
// message.
int EnllacaNodeTracat(CONTEXT_RASTER_A_VECTOR *ctx, const EXTREM_NODE_RV *extrems, uint32_t n);
