// Read-only mappings of whole files. A mapped file that another process shortens while it is
// open would stop the process at the first touch of a page past its new end; the pages that
// fault are replaced by zeros instead, and the mapping is marked as cut so that its readers can
// report a read error rather than hand on the zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The mapping of the first `bytes` bytes of the open stream, or null where the file cannot be
// mapped (the caller then reads it the ordinary way).
void *KxMapaFitxerLectura(FILE *fitxer, size_t bytes);
void KxDesfesMapaFitxer(void *mapa, size_t bytes);
// The pages of the mapping that were read are given back to the system: the process no longer
// holds them, and a later touch reads them again from the file (cached by the system).
void KxAlliberaPaginesMapa(void *mapa, size_t bytes);
// What a reader of a mapping touched since its pages were last given back: the span of the
// addresses it noted and the distinct 2 MiB windows of it that they fell in. A fault maps the
// whole folio of the cached file around the page it touches, up to 2 MiB of it (64 KiB where the
// file is cached in small pages), so the windows bound what the reads left resident; giving the
// pages back costs the next reads their faults again, so a reader gives them back once the windows
// are many, and only the span it read. (Windows 128 GiB apart share a bit: a larger mapping is
// counted short.)
struct KX_LECTURA_MAPA
{
    uintptr_t inici;
    uintptr_t fi;
    uintptr_t finestra;
    uint32_t finestres;
    uint32_t alliberaments;
    uint64_t vistes[1024];
};
constexpr unsigned KX_BITS_FINESTRA_MAPA = 21;
inline void KxNotaLecturaMapa(KX_LECTURA_MAPA *l, const void *p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if ((a >> KX_BITS_FINESTRA_MAPA) == l->finestra) return;
    l->finestra = a >> KX_BITS_FINESTRA_MAPA;
    const uint32_t bit = static_cast<uint32_t>(l->finestra & 0xffff);
    uint64_t &paraula = l->vistes[bit >> 6];
    if (!(paraula & (uint64_t{1} << (bit & 63))))
    {
        paraula |= uint64_t{1} << (bit & 63);
        l->finestres++;
    }
    if (!l->fi || a < l->inici) l->inici = a;
    if (a >= l->fi) l->fi = a + 1;
}
// The pages of the span noted in `l` given back, if its reads fell in windows of at least
// `llindar` bytes since the last time (0: whatever was noted); the span starts again. True if
// they were.
bool KxAlliberaLecturaMapa(void *mapa, size_t bytes, KX_LECTURA_MAPA *l, size_t llindar);
// True once a page of the mapping was found missing from the file.
bool KxMapaFitxerTallat(const void *mapa);
