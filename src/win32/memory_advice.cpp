/*
 * Asks the kernel to back big blocks with huge pages, over a range rounded inward or outward;
 * without MADV_HUGEPAGE both calls do nothing.
 */
#include "win32/memory_advice.h"

#include <cstdint>
#include <sys/mman.h>

namespace
{
const uintptr_t kPaginaGran = uintptr_t{2} << 20;
const uintptr_t kPagina = 4096;
} // namespace

void KxAconsellaBlocGran(void *bloc, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (!bloc || bytes < MIDA_MINIMA_BLOC_GRAN) return;
    // Only the whole large pages inside the block: the advice covers whole pages of its mapping.
    const uintptr_t inici = (reinterpret_cast<uintptr_t>(bloc) + kPaginaGran - 1) & ~(kPaginaGran - 1);
    // A block from 3 MiB to 9 MiB gives 4 to 8 MiB.
    const uintptr_t fi = (reinterpret_cast<uintptr_t>(bloc) + bytes) & ~(kPaginaGran - 1);
    // With no whole large page inside, the end can fall below the start and the unsigned length
    // would wrap.
    if (fi > inici) madvise(reinterpret_cast<void *>(inici), fi - inici, MADV_HUGEPAGE);
#else
    (void)bloc;
    (void)bytes;
#endif
}

void KxAconsellaBlocGranCreixent(void *bloc, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (!bloc || bytes < MIDA_MINIMA_BLOC_GRAN) return;
    // madvise rejects an unaligned start; rounding outward keeps the partly covered edge pages.
    const uintptr_t inici = reinterpret_cast<uintptr_t>(bloc) & ~(kPagina - 1);
    const uintptr_t fi = (reinterpret_cast<uintptr_t>(bloc) + bytes + kPagina - 1) & ~(kPagina - 1);
    madvise(reinterpret_cast<void *>(inici), fi - inici, MADV_HUGEPAGE);
#else
    (void)bloc;
    (void)bytes;
#endif
}
