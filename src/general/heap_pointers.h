// Heap blocks held through plain pointers (the malloc family).
#pragma once

#include <cstdlib>

// Frees each block and clears its pointer, so that a release can run again on what it left.
template <typename... T> void AlliberaPunters(T *&...punters)
{
    ((free(punters), punters = nullptr), ...);
}
