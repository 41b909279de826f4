/*
 * Loads an optional library at most once between resets, whichever thread asks first. Settled
 * calls read only the atomic state, while the mutex serialises loading and resetting.
 */
#include "general/deferred_library.h"

bool CarregaBibliotecaDiferida(BIBLIOTECA_DIFERIDA *b)
{
    int estat = b->estat.load(std::memory_order_acquire);
    if (estat != 0) return estat == 1;
    std::lock_guard<std::mutex> lock(b->mutex);
    // Another thread may have finished the load while this one waited for the mutex.
    estat = b->estat.load(std::memory_order_relaxed);
    if (estat != 0) return estat == 1;
    // Kept open for the life of the process: the table points into it.
    HMODULE modul = LoadLibrary(b->nom);
    bool carregada = modul && b->resol(modul);
    // Stored last, so a thread that reads 1 also sees the filled table.
    b->estat.store(carregada ? 1 : 2, std::memory_order_release);
    return carregada;
}

void ReiniciaBibliotecaDiferida(BIBLIOTECA_DIFERIDA *b, const char *nom)
{
    std::lock_guard<std::mutex> lock(b->mutex);
    b->nom = nom ? nom : b->nom_defecte;
    b->estat.store(0, std::memory_order_release);
}
