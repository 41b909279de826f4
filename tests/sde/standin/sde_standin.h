// The control API of the tests' stand-in SDE client library: a synthetic server the tests fill
// and look at. The test process reaches it by opening the very file the loader opened, so both
// sides share one instance.
#pragma once

#include <cstdint>

extern "C" {

// Kinds of handles counted as created and freed.
enum SDESTUB_TIPUS
{
    SDESTUB_CONNEXIO = 0,
    SDESTUB_LAYERINFO,
    SDESTUB_RASCOLINFO,
    SDESTUB_RASTERINFO,
    SDESTUB_RASBANDINFO,
    SDESTUB_COORDREF,
    SDESTUB_NOMBRE_TIPUS
};

typedef void (*PFN_sdestub_reset)();
typedef void (*PFN_sdestub_set_credentials)(const char *server, const char *instance, const char *database,
                                            const char *user, const char *password);
typedef void (*PFN_sdestub_add_layer)(int32_t id, const char *table, const char *column, int32_t shape_mask,
                                      double minx, double miny, double maxx, double maxy, int32_t is_3d,
                                      int32_t srid);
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
}
