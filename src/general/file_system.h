// Thin wrappers through which the library hands file names to the file system: each converts
// the name with the internal-to-Windows file-name hook (slot 12 of the conversion table) into a
// 260-byte copy of its own when that hook is not the identity, and names that come back with the
// Windows-to-internal hook (slot 11). Failures are returned as the platform gives them, with errno
// or GetLastError left as the platform set them (errno holds POSIX values: KxNumeroErrorRuntime
// of win32/errors.h gives the runtime's own numbers).
#pragma once

#include "win32/time.h"
#include "win32/types.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <utime.h>

// A name on its way to the platform: the caller's text itself (null included) under the identity
// file-name hook, else a converted copy of at most 259 characters. Every unit that hands a name
// to the Windows calls itself goes through it.
class NomAPI
{
  public:
    explicit NomAPI(const char *nom);
    NomAPI(const NomAPI &) = delete;
    NomAPI &operator=(const NomAPI &) = delete;
    const char *c_str() const { return p_; }

  private:
    char buf_[260];
    const char *p_;
};

// One running directory search and its current entry.
struct DADES_CERCA_FITXER
{
    HANDLE handle_cerca;                // INVALID_HANDLE_VALUE when no search is open
    uint32_t atributs;                  // Windows attributes of the entry
    SYSTEMTIME data_creacio;            // local time, zero when it cannot be converted
    SYSTEMTIME data_darrer_acces;       // local time
    SYSTEMTIME data_darrera_escriptura; // local time
    uint32_t mida;                      // low 32 bits of the size
    char nom[256];                      // name without folder, internal character set
};

// The runtime's find block: its reserved word holds the running search.
struct BLOC_CERCA_RTL
{
    intptr_t reservat;
    int32_t mida;
    uint32_t atributs;
    uint16_t hora; // MS-DOS time and date of the last write, local time
    uint16_t data;
    char nom[256];
};
// Attribute mask of CercaPrimerFitxerRTL: entries with these attributes are found only when
// asked for; other files always.
#define FA_RDONLY 0x01
#define FA_HIDDEN 0x02
#define FA_SYSTEM 0x04
#define FA_LABEL 0x08
#define FA_DIREC 0x10
#define FA_ARCH 0x20

// Size of a buffer given to DonaNomTemporalRTL.
#define MIDA_NOM_TEMPORAL_RTL 260

// A file the system had no memory to open, delete, rename or list is said with message 264 where
// it happens (errno ENOMEM), since the caller's own box names only the file.
FILE *ObreFitxer(const char *nom, const char *mode);
// ObreFitxer that also gives the system's path of the file, for the calls that follow on a file
// just created (CanviaAtributsFitxerNou): its name is then resolved once.
FILE *ObreFitxerAmbRuta(const char *nom, const char *mode, std::string *ruta);
// Mode 0 exists, 2 writable, 4 readable (6 both): 0 allowed, -1 not.
//
// This check, DonaAtributsFitxer and DonaEstatNomFitxer cannot tell a missing file from one that
// could not be looked at: memory running out under them goes on as std::bad_alloc, as from the
// library's own allocations, since a caller that took the file for missing could make it anew
// over the user's.
int ComprovaAccesFitxer(const char *nom, int mode);
int EsborraFitxer(const char *nom);
// A file's deletion made ready while memory is at hand (0, or -1 with errno): EsborraPreparat then
// deletes it without allocating, where memory running out must not leave the file behind.
int PreparaEsborrat(const char *nom, std::string &preparat);
int EsborraPreparat(const std::string &preparat);
int CanviaNomFitxer(const char *nom_vell, const char *nom_nou);

// 0 found, 1 no more files, 2 error. A record is always closed with TancaCercaFitxers.
int TrobaPrimerFitxer(const char *patro, DADES_CERCA_FITXER *dades);
int TrobaSeguentFitxer(DADES_CERCA_FITXER *dades);
void TancaCercaFitxers(DADES_CERCA_FITXER *dades);
// 0 found, -1 none (errno set). The search ends by itself with its last entry.
int CercaPrimerFitxerRTL(const char *patro, BLOC_CERCA_RTL *bloc, int atributs);
int CercaSeguentFitxerRTL(BLOC_CERCA_RTL *bloc);

// Attributes, or -1 (0xFFFFFFFF) on error.
DWORD DonaAtributsFitxer(const char *nom);
// The attributes given, or -1 on error.
DWORD CanviaAtributsFitxer(const char *nom, DWORD atributs);
// The same on a file this process has just created, by the path ObreFitxerAmbRuta gave.
DWORD CanviaAtributsFitxerNou(const std::string &ruta, DWORD atributs);
// 0 done or the file is absent; 1 after message 93.
int TreuAtributsFitxer(const char *nom);
int DonaEstatNomFitxer(const char *nom, struct stat *estat);
// Null times: now.
int CanviaHoresNomFitxer(const char *nom, struct utimbuf *hores);

// Runs the few commands the library composes, with the library's own file operations and never
// through a shell: "copy A B", "del A" and "ren A B" (B a name in A's folder), names quoted when
// they hold blanks, optionally followed by "> NUL". 0 done, 1 the operation failed; any other
// command is refused with 1 and ERROR_NOT_SUPPORTED.
int ExecutaOrdreSistema(const char *ordre);
// A new, empty file created exclusively in the temporary folder; its name goes to the buffer
// (MIDA_NOM_TEMPORAL_RTL bytes) or, without one, to a static buffer. Null when none can be made.
char *DonaNomTemporalRTL(char *buffer);

// After a Windows call on a file failed: message 264 when memory ran out under it (last error
// ERROR_NOT_ENOUGH_MEMORY), as the calls above say it. True when it did.
bool InformaSiSenseMemoriaWindows();
// After a Windows call failed: throws std::bad_alloc when memory ran out under it (last error
// ERROR_NOT_ENOUGH_MEMORY or ERROR_OUTOFMEMORY), for the entry point to report; otherwise returns.
void FallaSiSenseMemoriaWindows();

int CreaDirectori(const char *cami);
int EsborraDirectori(const char *cami);
// With a null buffer a new block of at least `mida` bytes is returned (freed by the caller).
char *DonaDirectoriActualRTL(char *buffer, int mida);
DWORD DonaDirectoriActual(DWORD mida, char *buffer);
BOOL CanviaDirectoriActual(const char *cami);
int CanviaDirectoriActualRTL(const char *cami);
DWORD DonaDirectoriTemporalSistema(DWORD mida, char *buffer);
