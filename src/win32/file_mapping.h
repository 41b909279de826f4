// Read-only mappings of whole files. A mapped file that another process shortens while it is
// open would stop the process at the first touch of a page past its new end; the pages that
// fault are replaced by zeros instead, and the mapping is marked as cut so that its readers can
// report a read error rather than hand on the zeros.
#pragma once

#include <cstddef>
#include <cstdio>

// The mapping of the first `bytes` bytes of the open stream, or null where the file cannot be
// mapped (the caller then reads it the ordinary way).
void *KxMapaFitxerLectura(FILE *fitxer, size_t bytes);
void KxDesfesMapaFitxer(void *mapa, size_t bytes);
// The pages of the mapping that were read are given back to the system: the process no longer
// holds them, and a later touch reads them again from the file (cached by the system).
void KxAlliberaPaginesMapa(void *mapa, size_t bytes);
// True once a page of the mapping was found missing from the file.
bool KxMapaFitxerTallat(const void *mapa);
