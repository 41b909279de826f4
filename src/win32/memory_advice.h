// Advice to the system about a large block that is about to be filled whole: on this platform the
// block is backed by large pages where the system offers them, so that filling it takes one page
// fault per 2 MiB instead of one per 4 KiB. Nothing changes for small blocks, and a refused advice
// changes nothing but the speed.
#pragma once

#include <cstddef>

// Blocks below this size get no advice.
#define MIDA_MINIMA_BLOC_GRAN (4u << 20)

void KxAconsellaBlocGran(void *bloc, size_t bytes);

// The same for a block that grows by realloc: the advice covers every page the block lies on, its
// first and last included, so that the mapping of a block of its own stays in one piece and can
// still be moved whole when the block grows (advice on part of it would split it, and each growth
// would copy the block instead).
void KxAconsellaBlocGranCreixent(void *bloc, size_t bytes);
