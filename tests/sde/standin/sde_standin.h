// The control API of the tests' stand-in SDE client library: a synthetic server the tests fill
// and look at. The test process reaches it by opening the very file the loader opened, so both
// sides share one instance.
#pragma once

#include "sde/sde_api.h"

#include <cstdint>

// What the server answers when asked about a table it does not hold ("Table does not exist").
#define SE_TAULA_INEXISTENT_STANDIN (-51)

extern "C"
{

    // Kinds of handles counted as created and freed.
    enum SDESTUB_TIPUS
    {
        SDESTUB_CONNEXIO = 0,
        SDESTUB_LAYERINFO,
        SDESTUB_RASCOLINFO,
        SDESTUB_RASTERINFO,
        SDESTUB_RASBANDINFO,
        SDESTUB_COORDREF,
        SDESTUB_STREAM,
        SDESTUB_SHAPE,
        SDESTUB_QUERYINFO,
        SDESTUB_RASCONSTRAINT,
        SDESTUB_RASTILEINFO,
        SDESTUB_RASTERATTR,
        SDESTUB_NOMBRE_TIPUS
    };

    typedef void (*PFN_sdestub_reset)();
    typedef void (*PFN_sdestub_set_credentials)(const char *server, const char *instance,
                                                const char *database, const char *user, const char *password);
    typedef void (*PFN_sdestub_add_layer)(int32_t id, const char *table, const char *column,
                                          int32_t shape_mask, double minx, double miny, double maxx,
                                          double maxy, int32_t is_3d, int32_t srid);
    typedef void (*PFN_sdestub_add_raster_column)(int32_t id, const char *table, const char *column,
                                                  const char *description);
    // The `call`-th call (from 1; 0 every call) of the function answers `code`.
    typedef void (*PFN_sdestub_fail)(const char *function, int32_t call, int32_t code);
    typedef int32_t (*PFN_sdestub_calls)(const char *function);
    // Calls of the functions that no caller is meant to use.
    typedef int32_t (*PFN_sdestub_unused_calls)();
    typedef int32_t (*PFN_sdestub_created)(int32_t kind);
    typedef int32_t (*PFN_sdestub_freed)(int32_t kind);
    // A new handle of a kind, as the server would hand one (raster records of the tests).
    typedef void *(*PFN_sdestub_new_handle)(int32_t kind);
    // The call log: one line a call, passwords masked.
    typedef const char *(*PFN_sdestub_log)();

    // Tables: columns of the 14 types with their row-id kinds, rows of values (texts as the server
    // would convert them; null for a null value) and shapes.
    typedef void (*PFN_sdestub_add_column)(const char *table, const char *name, int32_t type, int32_t size,
                                           int32_t digits, int32_t row_id_type);
    typedef void (*PFN_sdestub_add_row)(const char *table, int32_t row_id);
    typedef void (*PFN_sdestub_set_value)(const char *table, int32_t row_id, const char *column,
                                          const char *value);
    // A shape: `parts` offsets into the subparts, `subparts` offsets into the points; z may be null.
    typedef void (*PFN_sdestub_set_shape)(const char *table, int32_t row_id, const char *column, int32_t type,
                                          int32_t num_parts, const int32_t *parts, int32_t num_subparts,
                                          const int32_t *subparts, int32_t num_points, const SE_POINT *points,
                                          const double *z);
    // A WHERE text and the rows it selects; a text not registered is an error of the server.
    typedef void (*PFN_sdestub_register_where)(const char *table, const char *where, int32_t count,
                                               const int32_t *row_ids);
    // Five attribute columns of a generated layer (ID, NAME, VAL, CLS, BUILT), their values made
    // from the row id when they are read, for benchmarks.
    typedef void (*PFN_sdestub_generate_attributes)(const char *table);
    // Non-zero: a COUNT query answers a null value.
    typedef void (*PFN_sdestub_set_null_count)(int32_t null_count);
    // A layer of n point features made on the fly (row ids 1 to n), for benchmarks.
    typedef void (*PFN_sdestub_generate_layer)(const char *table, const char *column, int32_t n);
    // A layer of n areas made on the fly (row ids 1 to n): one ring of 32 vertices, with a hole in every
    // tenth, for benchmarks.
    typedef void (*PFN_sdestub_generate_polygons)(const char *table, const char *column, int32_t n);
    // Rasters of a raster column and their bands.
    typedef void (*PFN_sdestub_set_raster_column_srid)(int32_t column_id, int32_t srid);
    typedef void (*PFN_sdestub_add_raster)(int32_t column_id, int32_t raster_id, const char *description);
    typedef void (*PFN_sdestub_add_band)(int32_t raster_id, int32_t band_id, int32_t number, const char *name,
                                         int32_t pixel_type, int32_t width, int32_t height,
                                         int32_t tile_width, int32_t tile_height, int32_t max_level,
                                         const SE_ENVELOPE *extent, int32_t has_stats, double minimum,
                                         double maximum);
    // Tiles of the band come with a mask of valid pixels: every pixel but the first of each tile.
    typedef void (*PFN_sdestub_set_band_mask)(int32_t band_id, int32_t masked);
    // Byte `i` of a tile's pixel data: (band + 3 level + 5 row + 7 column + i) mod 256; a mask is
    // one row of ceil(tile width / 8) bytes for each tile row.
    // A tile of the band given as it is to be served: `length` bytes of pixel data (0: a tile
    // without pixels) and, when `mask` is not null, `mask_length` bytes of mask.
    typedef void (*PFN_sdestub_set_tile)(int32_t band_id, int32_t level, int32_t row, int32_t column,
                                         const uint8_t *data, int32_t length, const uint8_t *mask,
                                         int32_t mask_length);
}
