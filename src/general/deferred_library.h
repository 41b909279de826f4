// Outside libraries loaded at their first call. The services that only some commands use
// (internet transfers, XML documents and transformations, digests) would otherwise load their
// library, and everything it depends on, at the start of every program built on this library.
// Each library is wrapped by one unit, which keeps a table of its functions (typed by the
// library's own header) and fills it here once the shared object is open. A library that cannot
// be loaded, or lacks a function, leaves its service failing as its callers report a failed
// start of it; nothing is retried until a test resets the record.
#pragma once

#include "win32/library_loading.h"

#include <atomic>
#include <mutex>

struct BIBLIOTECA_DIFERIDA
{
    BIBLIOTECA_DIFERIDA(const char *nom_, bool (*resol_)(HMODULE))
        : nom(nom_), resol(resol_), nom_defecte(nom_)
    {
    }

    const char *nom;              // the shared object's versioned name ("libcurl.so.4")
    bool (*resol)(HMODULE modul); // fills the unit's table; false when a function is missing
    const char *nom_defecte;
    std::atomic<int> estat{0}; // 0 not tried, 1 loaded, 2 cannot be loaded
    std::mutex mutex;
};

// True once the library is loaded and its table filled (loads it at the first call).
bool CarregaBibliotecaDiferida(BIBLIOTECA_DIFERIDA *b);

// Forgets the outcome of the last load and, with a name, loads that shared object instead from
// now on (null puts the library's own name back). Tests use it to stand for a machine without
// the library; the library stays in memory.
void ReiniciaBibliotecaDiferida(BIBLIOTECA_DIFERIDA *b, const char *nom);

// One function of a loaded library into its slot of the table.
template <class F> bool ResolFuncioDiferida(HMODULE modul, const char *nom, F *&funcio)
{
    funcio = reinterpret_cast<F *>(GetProcAddress(modul, nom));
    return funcio != nullptr;
}
