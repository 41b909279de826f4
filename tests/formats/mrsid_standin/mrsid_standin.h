// Control of the tests' stand-in MrSID decoding library, besides the library's own operations: a
// reset, the number of decode calls, and the arguments of the last one.
#pragma once

#include <cstdint>

extern "C" {
typedef void (*PFN_mrsidstub_reset)();
typedef int64_t (*PFN_mrsidstub_decodes)();
// x, y, width, height, magnification of the last decode.
typedef void (*PFN_mrsidstub_last_decode)(double *arguments);
}
