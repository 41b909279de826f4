// The error texts of the stand-in decoder.
#include "formats/ecw_api.h"

#include <cstdio>

// Maps a decoder code to text: two fixed literals, otherwise a per-thread buffer that the next
// unlisted code on the same thread overwrites.
extern "C" __attribute__((visibility("default"))) const char *NCSGetErrorText(ECW_ERROR codi)
{
    static thread_local char text[64];
    switch (codi)
    {
    case 0:
        return "No error";
    case ECW_ERROR_VISTA_REFUSADA:
        return "Invalid set view";
    default:
        snprintf(text, sizeof text, "Stand-in error %d", static_cast<int>(codi));
        return text;
    }
}
