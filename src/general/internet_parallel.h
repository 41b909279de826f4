// Launchers that run a list of transfers at the same time, one thread per transfer, wait until
// every thread has ended and return the sum of the threads' exit codes (0: every transfer
// succeeded).
#pragma once

#include "general/internet.h"
#include "general/internet_download.h"

#include <cstddef>
#include <cstdint>

struct TASCA_DESCARREGA;

// Called on the worker thread when a job ends: its record, the raw response headers (third
// launcher; null otherwise) and its result.
typedef void (*FUNCIO_FI_DESCARREGA)(TASCA_DESCARREGA *tasca, const char *capcaleres, uint32_t resultat);

// One job.
struct TASCA_DESCARREGA
{
    char *desti; // local file name, or the buffer for the cache file's name
    const char *url;
    const char *capcaleres; // extra request headers: always null
    uint32_t mida_buffer;   // size of the name buffer (cache launcher)
    FUNCIO_FI_DESCARREGA funcio_fi;
    void *dades;               // the caller's, passed through untouched
    uint32_t index;            // from 0
    DWORD flags_obertura;      // DescarregaURL's (third launcher)
    ESPERA_DESCARREGA *espera; // DescarregaURL's (third launcher)
    DWORD temps_ms;            // DescarregaURL's (third launcher)
    int opcions;               // DescarregaURL's (third launcher)
    uint32_t milisegons;       // elapsed time, written by the worker
};

// Each job: URLDownloadToFileA, whose HRESULT is its exit code.
uint32_t DescarregaURLsAFitxers(const char *const *urls, const char *const *fitxers, size_t nombre,
                                FUNCIO_FI_DESCARREGA funcio_fi, void *dades);
// Each job: URLDownloadToCacheFileA into its name buffer.
uint32_t DescarregaURLsACau(const char *const *urls, char **buffers, size_t nombre, uint32_t mida_buffer,
                            FUNCIO_FI_DESCARREGA funcio_fi, void *dades);
// Each job: DescarregaURL with the options given (files first).
uint32_t DescarregaURLsEnParallel(const char *const *fitxers, const char *const *urls, size_t nombre,
                                  DWORD flags_obertura, ESPERA_DESCARREGA *espera, DWORD temps_ms,
                                  FUNCIO_FI_DESCARREGA funcio_fi, void *dades, int opcions);
// Results of the launchers besides the sum: 1 when the internet libraries cannot be loaded (nothing
// started); 6 added for the jobs that could not be started, and 6 when the arrays cannot be had
// (message 264; an empty list counts as such), so that a launcher that did not run every job never
// answers 0.

// The worker bodies; each returns its thread's exit code.
uint32_t FilDescarregaAFitxer(TASCA_DESCARREGA *tasca);
uint32_t FilDescarregaACau(TASCA_DESCARREGA *tasca);
uint32_t FilDescarregaURL(TASCA_DESCARREGA *tasca);
