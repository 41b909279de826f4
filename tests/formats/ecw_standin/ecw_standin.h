// Control of the tests' stand-in decoding library, besides the library's own operations: counters
// of what the adapter asked for, the folder that "ecwp://" addresses lead to, and a reset (the
// tests never rely on unloading to start afresh).
#pragma once

#include <cstdint>

extern "C" {
#define ECWSTUB_OBERTURES 0 // views opened
#define ECWSTUB_VISTES 1    // views set
#define ECWSTUB_FILES 2     // rows read
#define ECWSTUB_OBERTES 3   // views open now

typedef void (*PFN_ecwstub_reset)();
typedef int64_t (*PFN_ecwstub_count)(int32_t que);
typedef void (*PFN_ecwstub_set_ecwp_dir)(const char *carpeta);
typedef const char *(*PFN_ecwstub_last_path)();
}
