/*
 * Serves Windows memory blocks from the C library's heap, with one record per live block. A block
 * is found by handle for locking, resizing and freeing, and by address for GlobalHandle, so the
 * two maps must change together. One non-recursive mutex guards the maps, the byte count and the
 * limit; the exported functions that use them take it themselves, so none may be called with it
 * held.
 */
#include "win32/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <unordered_map>

namespace
{
struct Bloc
{
    char *dades;
    size_t mida;      // size the caller asked for
    // At least 1, and not lowered when the block shrinks, so it can exceed `mida`.
    size_t capacitat; // bytes held by `dades`
    // Counted for moveable blocks; stays 0 for a fixed one.
    unsigned bloqueigs;
    bool mobil;
};

std::mutex g_mutex;
// Key: the handle (the address for a fixed block, the record for a moveable one).
std::unordered_map<void *, Bloc *> g_per_handle;
// Key: the block's current start address, so a pointer into its middle finds nothing. Value: its
// handle.
std::unordered_map<const void *, void *> g_per_adreca;
// Sum of every live block's `mida`, not of its capacity.
size_t g_bytes = 0;
size_t g_limit = 0;

Bloc *TrobaBloc(HGLOBAL h)
{
    auto it = g_per_handle.find(h);
    return it == g_per_handle.end() ? nullptr : it->second;
}

// Written with subtractions so that a huge request cannot overflow. With limit 100 and 80 bytes
// live, growing a block of 30 to 60 leaves 50 for the others, more than 100 - 60 = 40, and is
// refused.
bool CapDins(size_t nous_bytes, size_t bytes_alliberats)
{
    if (g_limit == 0) return true;
    size_t resta = g_bytes - bytes_alliberats;
    return nous_bytes <= g_limit && resta <= g_limit - nous_bytes;
}

// A moveable block's handle is its record, which stays put when the bytes move; a fixed block's
// handle changes with its address.
void *Handle(Bloc *b)
{
    return b->mobil ? static_cast<void *>(b) : static_cast<void *>(b->dades);
}

// The block entered under its handle and its address: both or, when memory runs out, neither.
bool Anota(void *h, Bloc *b)
{
    try
    {
        g_per_handle[h] = b;
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
    try
    {
        g_per_adreca[b->dades] = h;
    }
    catch (const std::bad_alloc &)
    {
        g_per_handle.erase(h);
        return false;
    }
    return true;
}
} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // A zeroed block comes from calloc, which hands out fresh pages without clearing them twice.
    char *dades = !CapDins(bytes, 0)        ? nullptr
                  : (flags & GMEM_ZEROINIT) ? static_cast<char *>(calloc(bytes ? bytes : 1, 1))
                                            : static_cast<char *>(malloc(bytes ? bytes : 1));
    if (!dades)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Running out of memory for the block's record or its entries is told as for its bytes.
    Bloc *b = new (std::nothrow) Bloc{dades, bytes, bytes ? bytes : 1, 0, (flags & GMEM_MOVEABLE) != 0};
    void *h = b ? Handle(b) : nullptr;
    const bool anotat = b && Anota(h, b);
    if (!anotat)
    {
        // Either pointer may go unrecorded here; `b` may be null, which delete accepts.
        delete b;
        free(dades);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    g_bytes += bytes;
    return h;
}

void *GlobalLock(HGLOBAL h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Bloc *b = TrobaBloc(h);
    if (!b)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (b->mobil) b->bloqueigs++;
    return b->dades;
}

BOOL GlobalUnlock(HGLOBAL h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Bloc *b = TrobaBloc(h);
    if (!b)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!b->mobil) return TRUE;
    if (b->bloqueigs == 0)
    {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // Locked twice, a block gives TRUE, then FALSE with NO_ERROR, then FALSE with
    // ERROR_NOT_LOCKED.
    if (--b->bloqueigs > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

HGLOBAL GlobalHandle(const void *adreca)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_per_adreca.find(adreca);
    if (it == g_per_adreca.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags)
{
    if (flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Bloc *b = TrobaBloc(h);
    if (!b)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The block's old size is discounted, since the new one replaces it.
    if (!CapDins(bytes, b->mida))
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    size_t mida_antiga = b->mida;
    // Shrinking, or growing back within the capacity, leaves the address alone even for a locked
    // or fixed block.
    if (bytes > b->capacitat)
    {
        bool pot_moure = (b->mobil && b->bloqueigs == 0) || (flags & GMEM_MOVEABLE);
        char *noves = pot_moure ? static_cast<char *>(realloc(b->dades, bytes)) : nullptr;
        // A failed realloc leaves the old bytes valid, and nothing has been changed yet, so the
        // block survives intact.
        if (!noves)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // The entries change their keys in place: one taken out and put back needs no memory,
        // which the moved block's bookkeeping must not run out of.
        auto adreca = g_per_adreca.extract(b->dades);
        adreca.key() = noves;
        // A fixed block's handle is its address, so that key moves too and the caller must go on
        // with the returned handle.
        if (!b->mobil)
        {
            auto handle = g_per_handle.extract(b->dades);
            handle.key() = noves;
            g_per_handle.insert(std::move(handle));
        }
        // Set after the extractions, which look up the old address, and before Handle(b), which
        // must give a fixed block's new one.
        b->dades = noves;
        b->capacitat = bytes;
        adreca.mapped() = Handle(b);
        g_per_adreca.insert(std::move(adreca));
    }
    // Cleared from the old size, not the old capacity: a block cut from 100 to 40 bytes and grown
    // to 80 still holds old data in bytes 40 to 79.
    if ((flags & GMEM_ZEROINIT) && bytes > mida_antiga)
        memset(b->dades + mida_antiga, 0, bytes - mida_antiga);
    b->mida = bytes;
    g_bytes = g_bytes - mida_antiga + bytes;
    return Handle(b);
}

HGLOBAL GlobalFree(HGLOBAL h)
{
    if (!h) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    Bloc *b = TrobaBloc(h);
    if (!b)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return h;
    }
    // The lock count is not consulted: a locked block is freed as well. The entries go first,
    // while `b->dades` still gives the key.
    g_per_handle.erase(h);
    g_per_adreca.erase(b->dades);
    g_bytes -= b->mida;
    free(b->dades);
    delete b;
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Bloc *b = TrobaBloc(h);
    if (!b)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return b->mida;
}

namespace
{
// The heap's handle: any address that is not a block's will do.
char g_heap_proces;
} // namespace

HANDLE GetProcessHeap()
{
    return &g_heap_proces;
}

SIZE_T HeapCompact(HANDLE heap, DWORD /*flags*/)
{
    if (heap != &g_heap_proces)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    malloc_trim(0);
    return mallinfo2().fordblks;
}

size_t KxNombreBlocsGlobals()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_per_handle.size();
}

size_t KxBytesBlocsGlobals()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_bytes;
}

// Blocks already live are kept when the limit falls below their total; new ones are then refused
// until enough is freed.
void KxFixaLimitMemoriaGlobal(size_t bytes)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_limit = bytes;
}

// Every handle and address given out before is invalid afterwards, locked or not.
void KxReiniciaMemoriaGlobal()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto &[h, b] : g_per_handle)
    {
        free(b->dades);
        delete b;
    }
    g_per_handle.clear();
    g_per_adreca.clear();
    g_bytes = 0;
    g_limit = 0;
}
