// The values of a raster at the points of a point layer: a new point layer (or the same one, in
// place) whose table gets the field "ATR_RAS" with the raster's value at each point, read by a
// row scan over the raster's rows.
#pragma once

#include <cstdint>

struct CONTEXT_TIRAFILA;

// `ctx` comes prepared by the caller (InicialitzaTiraFila) with the raster's documentation record
// and the interpolation in the third byte of its flag word (0x1 nearest neighbour, 0x2 bilinear,
// 0x4 bicubic, 0x8 mode of 4 neighbours, otherwise mode of 8); the record stays the caller's and
// the rest of what the call puts in the context is released before it returns. `punts` is a
// ".pnt", ".nod" or point ".vec" layer; `raster` an IMG band with or without its ".img".
// The same file as result and points: the point layer keeps its points and its table, ".rel"
// and documentation file are replaced, each by a rename of its complete new version.
// 0, or 1 after a message (46, 41, 49, 160, 129, 68, 3, 256, 51 or those of the scan).
int AfegeixValorsRasterAPunts(const char *resultat, const char *punts, const char *raster,
                              CONTEXT_TIRAFILA *ctx);

// The scan of a context that holds the open raster and a row of doubles: set-up, every row read
// (NODATA as the no-value) and handed to the scan, then the scan's release. 0, or 1 after a
// message.
int RecorreFilesRasterTiraFila(CONTEXT_TIRAFILA *ctx);
