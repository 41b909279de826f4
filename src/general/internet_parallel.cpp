/*
 * Runs a group of downloads at the same time, one thread for each job, and returns when the
 * started ones have ended. The three public launchers differ only in how they fill a job record
 * and which worker they name; Llanca allocates the records, starts the threads, joins them and
 * adds up their results. Each worker notes the start time, makes its transfer and ends through
 * AcabaTasca, which calls the caller's function. That function runs on the worker's thread,
 * possibly several at once, so whatever it reaches through the shared `dades` needs its own
 * locking.
 */
#include "general/internet_parallel.h"

#include "general/internet_transfer.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "messages/general.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace
{
// What the launcher keeps of each thread it started.
struct FIL_DESCARREGA
{
    // The thread writes `codi` and the launcher reads it only after join, so no lock is needed.
    std::thread fil;
    uint32_t codi;
};

// The 32-bit count wraps after about 49.7 days, yet unsigned subtraction still gives the right
// interval: from 4294967290 to 10 is 16.
uint32_t ComptadorMilisegons()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Returns zeroed memory from a locked global block. The handle is not kept; the caller releases
// the block by its pointer with AlliberaGlobal.
void *AssignaBloc(size_t bytes)
{
    if (bytes == 0) return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

// The work common to the three launchers: `omple` fills the record of job i, `cos` is the body
// of the worker.
template <class Omple>
uint32_t Llanca(size_t nombre, Omple omple, uint32_t (*cos)(TASCA_DESCARREGA *),
                FUNCIO_FI_DESCARREGA funcio_fi, void *dades)
{
    // Loading comes before any thread starts, so the workers do not have to do it. On failure 1 is
    // returned and no callback is made.
    if (CarregaBibliotequesInternet() != 0) return 1;
    FIL_DESCARREGA *fils = static_cast<FIL_DESCARREGA *>(AssignaBloc(nombre * sizeof(FIL_DESCARREGA)));
    TASCA_DESCARREGA *tasques =
        static_cast<TASCA_DESCARREGA *>(AssignaBloc(nombre * sizeof(TASCA_DESCARREGA)));
    if (!fils || !tasques)
    {
        MostraErrorMissatge(msg_general::No_mem);
        if (fils) AlliberaGlobal(fils);
        if (tasques) AlliberaGlobal(tasques);
        return INTERNET_ERROR_ALTRE;
    }
    size_t iniciats = 0;
    for (; iniciats < nombre; ++iniciats)
    {
        TASCA_DESCARREGA *t = &tasques[iniciats];
        // Fields that a launcher does not fill stay null or 0.
        memset(t, 0, sizeof *t);
        t->funcio_fi = funcio_fi;
        t->dades = dades;
        t->index = static_cast<uint32_t>(iniciats);
        omple(t, iniciats);
        // The block is raw memory, so the std::thread inside must be constructed in place here and
        // destroyed by hand later.
        FIL_DESCARREGA *f = new (&fils[iniciats]) FIL_DESCARREGA();
        f->codi = 0;
        try
        {
            // The pointers are captured by value because `t` and `f` change with each turn. What
            // they point to stays put until all threads are joined.
            f->fil = std::thread([t, f, cos] { f->codi = cos(t); });
        }
        catch (const std::system_error &)
        {
            // `iniciats` is not advanced for the failed job, so the loop below joins only threads
            // that really run. The remaining jobs are not tried.
            f->~FIL_DESCARREGA();
            MostraErrorMissatge(msg_general::No_mem);
            break;
        }
    }
    uint32_t suma = 0;
    for (size_t i = 0; i < iniciats; ++i)
    {
        // Join must come first: it makes `codi` final, and destroying a std::thread that is still
        // joinable ends the program.
        fils[i].fil.join();
        suma += fils[i].codi;
        fils[i].~FIL_DESCARREGA();
    }
    // Jobs that never ran are failures too.
    if (iniciats < nombre)
    {
        // With 3 of 5 jobs started, INTERNET_ERROR_ALTRE is added twice. The sum is unsigned and
        // may wrap, so the next line keeps it from reading as success.
        suma += static_cast<uint32_t>(INTERNET_ERROR_ALTRE * (nombre - iniciats));
        if (suma == 0) suma = INTERNET_ERROR_ALTRE;
    }
    AlliberaGlobal(fils);
    AlliberaGlobal(tasques);
    return suma;
}

// Elapsed time, callback and result of one job.
uint32_t AcabaTasca(TASCA_DESCARREGA *t, const char *capcaleres, uint32_t resultat)
{
    // The field holds the start time until here and the elapsed time afterwards, so each worker
    // must set it before its transfer.
    t->milisegons = ComptadorMilisegons() - t->milisegons;
    if (t->funcio_fi) t->funcio_fi(t, capcaleres, resultat);
    return resultat;
}
} // namespace

uint32_t FilDescarregaAFitxer(TASCA_DESCARREGA *t)
{
    t->milisegons = ComptadorMilisegons();
    HRESULT r = CridaURLDownloadToFile(t->url, t->desti);
    return AcabaTasca(t, nullptr, static_cast<uint32_t>(r));
}

uint32_t FilDescarregaACau(TASCA_DESCARREGA *t)
{
    t->milisegons = ComptadorMilisegons();
    HRESULT r = CridaURLDownloadToCacheFile(t->url, t->desti, t->mida_buffer);
    return AcabaTasca(t, nullptr, static_cast<uint32_t>(r));
}

// The received headers belong to this worker and are freed after the callback, which must copy
// whatever it wants to keep.
uint32_t FilDescarregaURL(TASCA_DESCARREGA *t)
{
    t->milisegons = ComptadorMilisegons();
    char *capcaleres = nullptr;
    int r = DescarregaURL(t->desti, &capcaleres, t->url, t->capcaleres, t->flags_obertura, t->espera,
                          t->temps_ms, t->opcions);
    uint32_t resultat = AcabaTasca(t, capcaleres, static_cast<uint32_t>(r));
    free(capcaleres);
    return resultat;
}

uint32_t DescarregaURLsAFitxers(const char *const *urls, const char *const *fitxers, size_t nombre,
                                FUNCIO_FI_DESCARREGA funcio_fi, void *dades)
{
    return Llanca(
        nombre,
        [&](TASCA_DESCARREGA *t, size_t i)
        {
            t->url = urls[i];
            // The record's target is not const because the cache launcher uses the same field for
            // a buffer to be filled.
            t->desti = const_cast<char *>(fitxers[i]);
        },
        FilDescarregaAFitxer, funcio_fi, dades);
}

// Each of the `nombre` buffers belongs to the caller and must have room for `mida_buffer`
// characters.
uint32_t DescarregaURLsACau(const char *const *urls, char **buffers, size_t nombre, uint32_t mida_buffer,
                            FUNCIO_FI_DESCARREGA funcio_fi, void *dades)
{
    return Llanca(
        nombre,
        [&](TASCA_DESCARREGA *t, size_t i)
        {
            t->url = urls[i];
            t->desti = buffers[i];
            t->mida_buffer = mida_buffer;
        },
        FilDescarregaACau, funcio_fi, dades);
}

uint32_t DescarregaURLsEnParallel(const char *const *fitxers, const char *const *urls, size_t nombre,
                                  DWORD flags_obertura, ESPERA_DESCARREGA *espera, DWORD temps_ms,
                                  FUNCIO_FI_DESCARREGA funcio_fi, void *dades, int opcions)
{
    return Llanca(
        nombre,
        [&](TASCA_DESCARREGA *t, size_t i)
        {
            // A null `fitxers` is allowed and gives every job a null target.
            t->desti = fitxers ? const_cast<char *>(fitxers[i]) : nullptr;
            t->url = urls[i];
            t->flags_obertura = flags_obertura;
            // All jobs share this one wait context, so a change made to it during one transfer is
            // seen by the others.
            t->espera = espera;
            t->temps_ms = temps_ms;
            t->opcions = opcions;
        },
        FilDescarregaURL, funcio_fi, dades);
}
