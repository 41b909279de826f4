/*
 * Maps files for reading and keeps the process running when a mapped page can no longer be read
 * from its file. A fixed table of slots records where live mappings start and how long they are; a
 * mutex guards taking and freeing slots, while Troba reads them through atomics, so the SIGBUS
 * handler needs no lock. The handler is installed with the first mapping, puts a page of zeros
 * where the fault fell and marks the slot, which KxMapaFitxerTallat then reports. The release
 * functions give resident pages back and leave the mapping in place.
 */
#include "win32/file_mapping.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// Mappings alive at once; beyond them files are read into memory as before.
constexpr int kMapes = 64;

// A slot is free while inici is 0, so inici is stored last when a mapping is recorded.
struct MAPA
{
    std::atomic<uintptr_t> inici{0};
    std::atomic<size_t> mida{0};
    std::atomic<int> tallat{0};
};

MAPA g_mapes[kMapes];
std::mutex g_registre;
struct sigaction g_anterior;
bool g_instal_lat = false;

MAPA *Troba(uintptr_t adreca)
{
    for (MAPA &m : g_mapes)
    {
        const uintptr_t inici = m.inici.load(std::memory_order_acquire);
        // The distance from the start is compared, so no sum can overflow: start 0x5000 with
        // length 0x1000 matches 0x5fff and not 0x6000.
        if (inici && adreca >= inici && adreca - inici < m.mida.load(std::memory_order_acquire)) return &m;
    }
    return nullptr;
}

void EnFallada(int senyal, siginfo_t *info, void *context)
{
    const uintptr_t adreca = reinterpret_cast<uintptr_t>(info->si_addr);
    if (MAPA *m = Troba(adreca))
    {
        const uintptr_t pagina = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        void *p = reinterpret_cast<void *>(adreca & ~(pagina - 1));
        // MAP_FIXED swaps the faulting page in place; on return the interrupted read runs again
        // and gets zeros.
        if (mmap(p, pagina, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
        {
            m->tallat.store(1, std::memory_order_release);
            return;
        }
    }
    // Not ours: whoever handled it before, or the default end.
    if (g_anterior.sa_flags & SA_SIGINFO)
    {
        if (g_anterior.sa_sigaction)
        {
            g_anterior.sa_sigaction(senyal, info, context);
            return;
        }
    }
    else if (g_anterior.sa_handler != SIG_DFL && g_anterior.sa_handler != SIG_IGN)
    {
        g_anterior.sa_handler(senyal);
        return;
    }
    signal(senyal, SIG_DFL);
    raise(senyal);
}

bool Instal_la()
{
    if (g_instal_lat) return true;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = EnFallada;
    // SA_NODEFER leaves SIGBUS unblocked inside the handler, so its closing raise takes effect at
    // once.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGBUS, &sa, &g_anterior) != 0) return false;
    g_instal_lat = true;
    return true;
}
} // namespace

void *KxMapaFitxerLectura(FILE *fitxer, size_t bytes)
{
    if (!fitxer || bytes == 0) return nullptr;
    const int fd = fileno(fitxer);
    if (fd < 0) return nullptr;
    std::lock_guard<std::mutex> bloqueig(g_registre);
    MAPA *lliure = nullptr;
    for (MAPA &m : g_mapes)
        if (!m.inici.load(std::memory_order_relaxed))
        {
            lliure = &m;
            break;
        }
    if (!lliure || !Instal_la()) return nullptr;
    void *p = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    madvise(p, bytes, MADV_WILLNEED);
    lliure->tallat.store(0, std::memory_order_relaxed);
    lliure->mida.store(bytes, std::memory_order_release);
    lliure->inici.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
    return p;
}

void KxDesfesMapaFitxer(void *mapa, size_t bytes)
{
    if (!mapa) return;
    std::lock_guard<std::mutex> bloqueig(g_registre);
    if (MAPA *m = Troba(reinterpret_cast<uintptr_t>(mapa)))
    {
        // The slot is freed before munmap, because the system may give the same addresses to
        // another mapping afterwards.
        m->inici.store(0, std::memory_order_release);
        m->mida.store(0, std::memory_order_release);
        m->tallat.store(0, std::memory_order_relaxed);
    }
    munmap(mapa, bytes);
}

void KxAlliberaPaginesMapa(void *mapa, size_t bytes)
{
    if (mapa && bytes) madvise(mapa, bytes, MADV_DONTNEED);
}

bool KxAlliberaLecturaMapa(void *mapa, size_t bytes, KX_LECTURA_MAPA *l, size_t llindar)
{
    if (!mapa || !bytes || !l->fi) return false;
    // Four windows count as 8 MiB and meet a llindar of 8 MiB; three count as 6 MiB and do not.
    if ((static_cast<uint64_t>(l->finestres) << KX_BITS_FINESTRA_MAPA) < llindar) return false;
    // Widened to whole windows: a fault can map a large folio of the file around the page it
    // touched, and pages of the span that were never mapped cost the call nothing.
    constexpr uintptr_t bloc = uintptr_t{1} << KX_BITS_FINESTRA_MAPA;
    const uintptr_t base = reinterpret_cast<uintptr_t>(mapa);
    const uintptr_t pagina = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t inici = std::max(l->inici & ~(bloc - 1), base);
    uintptr_t fi = std::min((l->fi + bloc - 1) & ~(bloc - 1), base + bytes);
    inici &= ~(pagina - 1);
    // Zero in fi marks an empty span, and zero in finestra makes the next noted address count
    // afresh.
    l->inici = l->fi = l->finestra = 0;
    l->finestres = 0;
    l->alliberaments++;
    memset(l->vistes, 0, sizeof l->vistes);
    if (fi > inici) madvise(reinterpret_cast<void *>(inici), fi - inici, MADV_DONTNEED);
    return true;
}

bool KxMapaFitxerTallat(const void *mapa)
{
    if (!mapa) return false;
    MAPA *m = Troba(reinterpret_cast<uintptr_t>(mapa));
    return m && m->tallat.load(std::memory_order_acquire) != 0;
}
