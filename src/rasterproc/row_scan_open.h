// Opening the vector layer of a row scan and the grid it is laid over: the layer's kind, name and
// documentation, the grid from a raster documentation record or from a band of a raster layer,
// the three frames of the grid, the grid fitted to the objects that a set-up kept, and the
// release of what the opening made.
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cstdint>

struct METADADES_CAPA;

// Opens the layer named by the path (".pnt", ".nod", ".arc", ".pol" or ".vec", any case): the
// layer name, extension, documentation, object and operation kinds, flags 0x80001, and a
// raster description with the layer's extent and no grid yet. 0, or 1 after message 46 (no
// extension), 41 (another extension, with the path), 264, 3 (documentation, with its name) or
// 160 (object type of a text layer). What was made stays in the context for TancaVectorTiraFila.
int ObreVectorTiraFila(CONTEXT_TIRAFILA *ctx, const char *cami);
// The same, then the grid of the raster documentation record when one is given (486 for a data
// type it does not know).
int ObreVectorTiraFilaAmbDocRaster(CONTEXT_TIRAFILA *ctx, const char *cami, const DOC_RASTER *doc);
// The same, then the grid of band `banda` of the raster layer when a record is given (486 for a
// data type or a band that it does not know).
int ObreVectorTiraFilaAmbBanda(CONTEXT_TIRAFILA *ctx, const char *cami, const METADADES_CAPA *md,
                               uint32_t banda);
// Frees the layer name, documentation, raster description and object entries (null after).
void TancaVectorTiraFila(CONTEXT_TIRAFILA *ctx);
// The frame, inset frame and margin frame from the raster description and the margin.
void CalculaMarcsTiraFila(CONTEXT_TIRAFILA *ctx);
// The grid's extent fitted to the kept objects' envelopes (columns, rows and cell size kept).
// 0, or 1 after message 508 with a margin or an angle.
int AjustaEnvolupantObjectesTiraFila(CONTEXT_TIRAFILA *ctx);
// Bytes of one row of the raster description: bits packed, 0 for run-length codes.
int32_t DonaBytesFilaDocTiraFila(const DOC_RASTER *doc);
