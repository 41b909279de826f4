/*
 * Puts a custom stdio stream in front of another one and lets a worker thread do the copying.
 * Written bytes gather in one buffer; at 4 MiB it is swapped with the worker's buffer, so the
 * writer waits for the worker only when the previous block is still going out. One mutex and one
 * condition variable cover the state both threads share. Closing the stream hands over the rest,
 * waits for it, stops the thread and frees the state.
 */
#include "win32/deferred_writes.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace
{
// Bytes gathered before the worker takes them: large writes, two blocks in flight at most.
const size_t MIDA_BLOC = size_t{4} << 20;

struct ESCRIPTURA_DIFERIDA
{
    FILE *desti = nullptr;
    std::mutex m;
    std::condition_variable cv;
    std::vector<char> pendent; // filled by the writer
    std::vector<char> en_curs; // being written by the worker
    bool treballant = false;
    bool acaba = false;
    bool error = false;
    off64_t posicio = 0;
    std::thread fil;

    void Treballa()
    {
        std::unique_lock<std::mutex> l(m);
        for (;;)
        {
            cv.wait(l, [&] { return treballant || acaba; });
            if (!treballant) return;
            // The lock is dropped during the slow write so that the writer can go on filling
            // pendent; en_curs belongs to the worker while treballant is true.
            l.unlock();
            const bool ok = fwrite(en_curs.data(), 1, en_curs.size(), desti) == en_curs.size();
            l.lock();
            if (!ok) error = true;
            en_curs.clear();
            treballant = false;
            cv.notify_all();
        }
    }

    // Hands the gathered bytes to the worker once it is free.
    void Lliura(std::unique_lock<std::mutex> &l)
    {
        cv.wait(l, [&] { return !treballant; });
        if (pendent.empty()) return;
        // The worker has already cleared en_curs, so the swap gives the writer an empty buffer
        // that keeps its capacity.
        pendent.swap(en_curs);
        treballant = true;
        cv.notify_all();
    }
};

ssize_t Escriu(void *c, const char *buf, size_t n)
{
    auto *e = static_cast<ESCRIPTURA_DIFERIDA *>(c);
    std::unique_lock<std::mutex> l(e->m);
    if (e->error)
    {
        errno = EIO;
        return 0;
    }
    try
    {
        e->pendent.insert(e->pendent.end(), buf, buf + n);
    }
    catch (const std::bad_alloc &)
    {
        errno = ENOMEM;
        return 0;
    }
    e->posicio += static_cast<off64_t>(n);
    if (e->pendent.size() >= MIDA_BLOC) e->Lliura(l);
    return static_cast<ssize_t>(n);
}

int Busca(void *c, off64_t *pos, int origen)
{
    auto *e = static_cast<ESCRIPTURA_DIFERIDA *>(c);
    if (origen != SEEK_CUR || *pos != 0)
    {
        errno = ESPIPE;
        return -1;
    }
    std::lock_guard<std::mutex> l(e->m);
    *pos = e->posicio;
    return 0;
}

int Tanca(void *c)
{
    auto *e = static_cast<ESCRIPTURA_DIFERIDA *>(c);
    {
        std::unique_lock<std::mutex> l(e->m);
        e->Lliura(l);
        // Lliura returns once the last block is handed over, not once it is written, hence this
        // second wait.
        e->cv.wait(l, [&] { return !e->treballant; });
        e->acaba = true;
        e->cv.notify_all();
    }
    e->fil.join();
    const bool error = e->error;
    delete e;
    if (error)
    {
        errno = EIO;
        return -1;
    }
    return 0;
}
} // namespace

FILE *ObreEscripturaDiferida(FILE *desti)
{
    if (!desti) return nullptr;
    auto *e = new (std::nothrow) ESCRIPTURA_DIFERIDA;
    if (!e) return nullptr;
    e->desti = desti;
    try
    {
        // The size is tested after appending, so a block may pass MIDA_BLOC; writes of up to 64
        // KiB fit without reallocation.
        e->pendent.reserve(MIDA_BLOC + (64 << 10));
        e->en_curs.reserve(MIDA_BLOC + (64 << 10));
        e->fil = std::thread([e] { e->Treballa(); });
    }
    catch (...)
    {
        delete e;
        return nullptr;
    }
    cookie_io_functions_t fn{nullptr, Escriu, Busca, Tanca};
    FILE *f = fopencookie(e, "wb", fn);
    if (!f)
    {
        {
            std::lock_guard<std::mutex> l(e->m);
            e->acaba = true;
        }
        e->cv.notify_all();
        e->fil.join();
        delete e;
        return nullptr;
    }
    setvbuf(f, nullptr, _IONBF, 0);
    return f;
}
