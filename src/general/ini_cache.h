// The process-wide cache of parsed INI files, keyed by the normalised path (absolute, long
// names, upper case). A file is loaded once and never read again while cached; changes reach
// the disk when the file is written back: when it is forgotten, evicted to make room, or at the
// end of the process. Write-back asks the user before it overwrites a file whose time stamp
// changed since it was loaded.
#pragma once

#include "general/ini_text.h"

#include <cstddef>

// Most files cached at once; the least recently used one is written back and dropped beyond.
#define MAX_FITXERS_INI_CACHE 3128
#define CREIXEMENT_CACHE_INI 20

// Flags of CarregaFitxerINI.
#define CARREGA_INI_CREA 1

// The cache and the argument buffers of the INI layer are the process's: every operation of the
// layer holds this lock while it works, so that threads calling it at once are served one after
// the other. A caller that keeps a cached FITXER_INI (DonaFitxerINI, CercaFitxerINIEnCache) holds
// it for as long as it uses the file, which another thread could otherwise drop meanwhile.
class BLOQUEIG_CACHE_INI
{
  public:
    BLOQUEIG_CACHE_INI();
    ~BLOQUEIG_CACHE_INI();
    BLOQUEIG_CACHE_INI(const BLOQUEIG_CACHE_INI &) = delete;
    BLOQUEIG_CACHE_INI &operator=(const BLOQUEIG_CACHE_INI &) = delete;
};

// Finds or loads a file; with `crea`, a missing file gives an empty cached file. Null on failure.
FITXER_INI *DonaFitxerINI(const char *cami, bool crea);
// The cached file of a path, without loading it; null when not cached.
FITXER_INI *CercaFitxerINIEnCache(const char *cami);
// 0 loaded, 1 failure (the entry is left empty).
int CarregaFitxerINI(FITXER_INI *fitxer, const char *cami, int flags);
// 0 written or nothing to write, 1 not written.
int DesaFitxerINI(FITXER_INI *fitxer);
// Frees the entry and removes it from the table.
void TreuFitxerINIDeCache(FITXER_INI *fitxer);
// Drops a file without writing it back (its unsaved changes are lost).
void OblidaFitxerINI(const char *cami);
// The same for a caller that holds a lock another thread may wait for under the cache's lock (the
// journals, which put files back): dropped at once when the cache's lock is free or this
// thread's, else by the thread that holds it before it lets it go, or by the next one that takes
// it; never by waiting for it.
void OblidaFitxerINISenseEspera(const char *cami);
// Before a file is rewritten as text by other means: the changes callers have written to its
// cached model reach the disk, and the model is dropped. A model changed only by merging
// repeated sections at load is dropped unwritten, so the file is seen as it is. 0 done, 1 the
// pending changes could not be written: the model stays cached with them, and a later write-back
// (the next flush, or the end of the process) writes them after all. A caller that fails for
// that reason and gives the change up drops the model with OblidaFitxerINI (putting the file back
// through the file protection does).
int DesaEscripturesIOblidaFitxerINI(const char *cami);
// Writes back and forgets every cached file and frees the table.
void DesaIOblidaFitxersINI();
// End-of-process handler: frees the argument buffers, writes back every cached file, frees the
// table and the working conversion table. Registered with atexit on the first use of the layer.
void FinalitzaINI();
// Registers FinalitzaINI with atexit, once.
void RegistraFinalitzaINI();

// Number of cached files (tests).
size_t NombreFitxersINIEnCache();
// Drops every cached file without writing and frees the argument buffers (tests).
void ReiniciaCacheINI();
