// Advice to the system about a large block that is about to be filled whole: on this platform the
// block is backed by large pages where the system offers them, so that filling it takes one page
// fault per 2 MiB instead of one per 4 KiB. Nothing changes for small blocks, and a refused advice
// changes nothing but the speed.
#pragma once

#include <cstddef>

// Blocks below this size get no advice.
#define MIDA_MINIMA_BLOC_GRAN (4u << 20)

void KxAconsellaBlocGran(void *bloc, size_t bytes);
