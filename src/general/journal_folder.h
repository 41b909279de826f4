// The journals' folders of a user's folder as the journal's other units find them: this process's
// own journals, the folders judged and locked, the ids they hold, a journal read (see
// general/journal_disk.h for the rules of trust).
//
// Each user keeps the journals of a folder in a folder of their own in it: "~kxjournal" when that
// is theirs, else "~kxjournal.<uid>". Another user's journals' folders are only read.
#pragma once

#include "general/journal_disk.h"
#include "general/journal_text.h"
#include "win32/durable_files.h"
#include "win32/folder_descriptors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxdiaris
{
extern const char SUFIX_DIARI[];   // "<id>.journal"
extern const char SUFIX_PARCIAL[]; // "<id>.<n>.part", a copy being made
extern const char SUFIX_BLOQUEIG_1[]; // "<id>.lock", the earlier version's lock of a journal
extern const char NOM_BLOQUEIG[];  // "lock", the lock of a user's journals' folder
// How long a lock is waited for (FixaEsperaBloqueigDiaris).
extern int g_espera_ms;

bool AcabaEn(const std::string &s, const char *sufix);
std::string Uneix(const std::string &carpeta, const std::string &nom);
bool IgualsNoms(const std::string &a, const std::string &b);
// The text of the reason `motiu` (a message) in the current language, its "%s" given by `a`.
std::string TextMotiu(uint16_t motiu, const std::string &a = std::string());
// The name of a user (their number when it has none).
std::string NomUsuari(uint32_t uid);

// ---- This process's journals ----

bool EsPropi(const std::string &arrel, const std::string &id);
void AnotaPropi(DIARI_OBERT &d);
void TreuPropi(const DIARI_OBERT &d);
unsigned NouComptadorDiari();

// ---- The journals' folders ----

// "~kxjournal.<uid>": this user's journals' folder where "~kxjournal" is not theirs.
std::string NomArrelUsuari();
// Whether `nom` is the name of a journals' folder: "~kxjournal", or "~kxjournal.<uid>" (its user
// in `usuari`, else the user is whoever owns it).
bool EsNomArrel(const std::string &nom, uint32_t *usuari = nullptr);

// What stands at a journals' folder's name in a user's folder.
enum ESTAT_ARREL
{
    ARREL_CAP,           // nothing
    ARREL_PROPIA,        // a folder of this user in which no other can write (or on a file system
                         // that keeps no owners, where every folder is the mount's)
    ARREL_PROPIA_OBERTA, // a folder of this user in which others can write
    ARREL_ALIENA,        // a folder of another user's
    ARREL_NO_CARPETA     // a link, a file, anything else
};
ESTAT_ARREL MiraArrel(int fd_carpeta, const char *nom, KX_ESTAT_ENTRADA &e);
bool Mateixa(const KX_ESTAT_ENTRADA &a, const KX_ESTAT_ENTRADA &b);
// Whether the entry `nom` of the folder `fd` is a file of this user that no other user can
// change: another user's journal never names it. A file system that keeps no owners keeps this of
// none.
bool EsPropiTancat(int fd, const char *nom);

// The names of the journals' folders of the folder `fd_carpeta` (path `carpeta`) that may hold
// journals naming one of `noms`: "~kxjournal", this user's own "~kxjournal.<uid>", and, when one of
// `noms` is not this user's alone (EsPropiTancat), every other user's "~kxjournal.<uid>" (the
// folder's listing, kept while the folder's entries do not change). False when memory ran out.
bool ArrelsDeCarpeta(int fd_carpeta, const std::string &carpeta, const std::vector<std::string> &noms,
                     std::vector<std::string> &arrels);

// The lock of this user's journals' folder: a file of its own in it ("lock", which only this user
// can open), let go on every way out of its scope; only this user's processes ever hold it, and a
// thread never waits for a folder it holds already (a nested lock is granted at once).
class BLOQUEIG_ARREL
{
  public:
    BLOQUEIG_ARREL() = default;
    BLOQUEIG_ARREL(const BLOQUEIG_ARREL &) = delete;
    BLOQUEIG_ARREL &operator=(const BLOQUEIG_ARREL &) = delete;
    ~BLOQUEIG_ARREL() { Deixa(); }
    // `nom`: the journals' folder's name in the folder `fd_carpeta`; `arrel` what it is.
    // `espera_ms` < 0: the default wait. Allocates nothing. False with errno set: EWOULDBLOCK when
    // another process holds it past the wait, ENOENT or ESTALE when the folder went or changed,
    // ENOLCK (or another) when the file system keeps no locks.
    bool Pren(int fd_carpeta, const char *nom, const KX_ESTAT_ENTRADA &arrel, int espera_ms = -1);
    void Deixa();
    bool Pres() const { return pres_; }
    // Held already by an outer scope of this thread.
    bool Niat() const { return niat_; }

  private:
    KX_DESCRIPTOR fd_;
    uint64_t dispositiu_ = 0, inode_ = 0;
    bool pres_ = false, niat_ = false, mutex_ = false;
};
bool BloquejadaPerAquestFil(const KX_ESTAT_ENTRADA &arrel);
// Removes this user's journals' folder `nom` of `fd_carpeta` when nothing but its lock is left in
// it, `bloqueig` (its lock) held by the caller and by no outer scope of the thread.
void EsborraArrelBuida(int fd_carpeta, const char *nom, const BLOQUEIG_ARREL &bloqueig);

// The id an entry of the journals' folder belongs to ("<id>.journal", the folder "<id>", the
// partial copies "<id>.<n>.part", the earlier version's "<id>.lock"), or empty for a name that is
// not the library's.
std::string IdDeNom(const std::string &n);
// The ids of the entries, the later journal of a process first: an operation within another of
// the same process may keep the same file, and the earlier one's copy is what must stay.
std::vector<std::string> Ids(const std::vector<std::string> &entrades);
// Removes what an id has besides its journal: its copies (files or links, never what a link points
// to) and their folder, and its partial copies.
void NetejaId(int fd_arrel, const std::string &id, const std::vector<std::string> &entrades);

// ---- Reading a journal ----

enum ESTAT_LECTURA
{
    LECTURA_BE,        // hot: its writer is gone, and it can be played back
    LECTURA_VIU,       // its writer lives
    LECTURA_ABSENT,    // gone meanwhile
    LECTURA_ESQUINCAT, // cut short in its first write, its writer gone
    LECTURA_REFUSAT    // not to be acted on: `motiu` says why
};

struct LECTURA_DIARI
{
    ESTAT_LECTURA estat = LECTURA_ABSENT;
    uint16_t motiu = 0;
    bool alie = false;          // another user's
    uint32_t propietari = 0;
    bool noms_coneguts = false; // `c` holds every name it names (else any name may be its)
    // Cut short in its first write (whether or not the process its id names runs): under this
    // user's lock, which every first write is made under, its writer is gone.
    bool esquincat = false;
    uint64_t dispositiu = 0, inode = 0;
    CONTINGUT_DIARI c;
};

// Reads the journal `id` of the journals' folder `fd_arrel` (whose path is `arrel`, of the user's
// folder `carpeta`) and tells whether its writer lives: only a process of the journal's owner can
// keep a journal live. A process recorded as gone (its number and start, on this start of the
// machine) left it hot whatever holds a lock on it; one that lives is never taken as gone; one
// recorded under another start of the machine (or another machine) lives while it holds the
// journal's write lock. A journal of this process that it no longer has open is hot. What was read
// of a journal is kept by its identity, size and times: a look reads each journal once.
LECTURA_DIARI LlegeixDiari(int fd_arrel, const std::string &arrel, const std::string &id, bool absoluts,
                           const std::string &carpeta);
// Whether the journal names the file `nom` of its folder as one it keeps or makes.
bool DiariNomena(const CONTINGUT_DIARI &c, const std::string &nom);
// Forgets what was read of journals (tests).
void OblidaLecturesDiaris();

// A journal not acted on, and the files it names refused: the box says why.
struct REFUS
{
    std::string capa, diari, copies; // `copies` empty: it keeps none
    uint16_t motiu;
    std::string argument; // of the reason
};
void MostraRefus(const REFUS &r);
} // namespace kxdiaris
