// Single memory blocks: heap resizing with zero fill, locked global blocks known only by their
// pointer, the heap's free memory given back, a range test for stored positions and byte-order
// reversal.
#pragma once

#include "win32/global_memory.h"

#include <cstddef>
#include <cstdint>

// Resizes a heap block (null: a fresh block; new size 0 frees it and gives null) and zero-fills
// the bytes from `mida_antiga` up to `mida_nova` when it grows. Null on failure, the old block
// untouched.
void *ReassignaIZera(void *bloc, size_t mida_nova, size_t mida_antiga);
// Resizes the locked global block at `punter` (unlock, GlobalReAlloc, lock). Null on failure,
// the old block still allocated but unlocked.
void *ReassignaGlobal(void *punter, size_t mida_nova, UINT flags);
// Unlocks and frees the locked global block at `punter`; the result of GlobalFree.
HGLOBAL AlliberaGlobal(void *punter);
// Frees the locked global block that `p` points to (null is nothing) and clears the pointer.
template <typename T> void AlliberaBlocGlobal(T *&p)
{
    if (p) AlliberaGlobal(p);
    p = nullptr;
}

// The free memory that a step left in the process heap goes back to the system before the next
// step makes its tables: at its peak a run then holds what that step uses, not its leftovers.
void TornaMemoriaLliure();

// 1 when `posicio` is not 0 and lies in [inici, inici + longitud).
int SurtDeRang(uint32_t posicio, uint32_t inici, uint32_t longitud);

void InverteixOrdreBytes16(void *valors, size_t n);
void InverteixOrdreBytes32(void *valors, size_t n);
void InverteixOrdreBytes64(void *valors, size_t n);
void InverteixOrdreBytesValor16(void *valor);
void InverteixOrdreBytesValor32(void *valor);
void InverteixOrdreBytesValor64(void *valor);

