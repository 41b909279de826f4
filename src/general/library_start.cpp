/*
 * Makes the registration on demand: a flag read without the lock lets later starts return at once,
 * and the mutex admits one thread at a time.
 */
#include "general/library_start.h"

#include <atomic>
#include <mutex>

namespace
{
std::atomic<bool> g_registrades{false};
std::mutex g_mutex_registre;
} // namespace

void MarcaOperacionsBibliotecaRegistrades()
{
    g_registrades.store(true, std::memory_order_release);
}

void AsseguraOperacionsBiblioteca()
{
    if (g_registrades.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(g_mutex_registre);
    if (g_registrades.load(std::memory_order_acquire)) return;
    // The registration sets the flag itself; setting it takes no lock, so it can be done while
    // this one is held.
    KxRegistraOperacionsBiblioteca();
}
