/*
 * Resizes and frees single heap and global blocks and reverses byte order in place. The global
 * helpers recover the handle from the locked pointer, so a caller has to keep just that pointer.
 */
#include "general/memory_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Each element is reversed on its own and keeps its place: with `amplada` 2 the bytes 1 2 3 4
// become 2 1 4 3.
void InverteixBytes(void *valors, size_t n, size_t amplada)
{
    unsigned char *p = static_cast<unsigned char *>(valors);
    for (size_t i = 0; i < n; i++, p += amplada)
        std::reverse(p, p + amplada);
}
} // namespace

void *ReassignaIZera(void *bloc, size_t mida_nova, size_t mida_antiga)
{
    if (mida_nova == 0)
    {
        free(bloc);
        return nullptr;
    }
    void *nou = realloc(bloc, mida_nova);
    if (!nou) return nullptr;
    if (mida_nova > mida_antiga) memset(static_cast<char *>(nou) + mida_antiga, 0, mida_nova - mida_antiga);
    return nou;
}

void TornaMemoriaLliure()
{
    HeapCompact(GetProcessHeap(), 0);
}

void *ReassignaGlobal(void *punter, size_t mida_nova, UINT flags)
{
    if (!punter) return nullptr;
    HGLOBAL h = GlobalHandle(punter);
    if (!h) return nullptr;
    GlobalUnlock(h);
    HGLOBAL nou = GlobalReAlloc(h, mida_nova, flags);
    if (!nou) return nullptr;
    // The block may have moved, so this pointer replaces `punter`, which must not be used again.
    return GlobalLock(nou);
}

HGLOBAL AlliberaGlobal(void *punter)
{
    HGLOBAL h = GlobalHandle(punter);
    GlobalUnlock(h);
    return GlobalFree(h);
}

// The comparison with `inici` comes before the subtraction so that the unsigned difference cannot
// wrap. With inici 10 and longitud 5, 14 gives 4 and passes, 15 gives 5 and fails.
int SurtDeRang(uint32_t posicio, uint32_t inici, uint32_t longitud)
{
    // Written without inici + longitud, which could wrap past 2^32.
    return posicio != 0 && posicio >= inici && posicio - inici < longitud;
}

void InverteixOrdreBytes16(void *valors, size_t n)
{
    InverteixBytes(valors, n, 2);
}

void InverteixOrdreBytes32(void *valors, size_t n)
{
    InverteixBytes(valors, n, 4);
}

void InverteixOrdreBytes64(void *valors, size_t n)
{
    InverteixBytes(valors, n, 8);
}

void InverteixOrdreBytesValor16(void *valor)
{
    InverteixBytes(valor, 1, 2);
}

void InverteixOrdreBytesValor32(void *valor)
{
    InverteixBytes(valor, 1, 4);
}

void InverteixOrdreBytesValor64(void *valor)
{
    InverteixBytes(valor, 1, 8);
}

