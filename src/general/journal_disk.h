// The rollback journals on the disk: the journals' folder "~kxjournal" of a user's folder, the
// journals this process writes there, and the playback of those that a process which died left.
//
// What the library finds on the disk and did not just write is outside input. Each user keeps the
// journals of a folder in a journals' folder of their own in it ("~kxjournal", or "~kxjournal.<uid>"
// where that name is another's), used only when no other user can write in it; nothing below it is
// reached through a link (every entry is opened, made, renamed or removed relative to the folder's
// descriptor, and a link is an entry of its own type); a journal is acted on only when it is a
// regular file of this user, of a bounded size, opened without blocking, whose every line is one
// this library writes, and whose writer is gone: the process it records (number and start, on this
// start of the machine) no longer runs, whatever holds a lock on the journal. Any other is never
// acted on and never deleted: the files it names (or, when it cannot be read, every file of its
// folder) are refused with a box that says why. Another user's journals are only read: a hot one
// refuses the files it names that its user could have changed (never a file of this user's that
// no other can write), and a live one makes a writer of those files wait. Only changes wait for a
// lock (a bounded time, then the layer is refused as busy); a read waits only for this user's own
// processes, and only to play back what one of them left.
//
// The units above (the message boxes, the settings cache, the settings' temporary folder) are
// reached through the operations registered here at library start.
#pragma once

#include "general/journal_text.h"
#include "win32/folder_descriptors.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

extern const char CARPETA_DIARIS[];

struct OPERACIONS_DIARIS
{
    // Shows message `numero` with its arguments, as an error or as information.
    void (*MostraMissatge)(uint16_t numero, bool error, const std::vector<std::string> &arguments);
    // The write error of a file (its Windows name).
    void (*MostraErrorEscriptura)(const char *nom);
    // Drops unwritten what the settings cache holds of a file about to be put back or deleted.
    void (*OblidaFitxer)(const char *nom);
    // The temporary folder the library uses (Windows form), or empty.
    std::string (*CarpetaTemporal)();
};
// Unregistered, a message is reported through general/message_hooks.h without its arguments,
// nothing is forgotten and the temporary folder is the Windows layer's.
void RegistraOperacionsDiaris(const OPERACIONS_DIARIS &operacions);

// How long a lock of a journals' folder is waited for before the layer is refused as busy (tests
// shorten it); the reset puts the default back.
void FixaEsperaBloqueigDiaris(int milisegons);
void ReiniciaEsperaBloqueigDiaris();

// A journal this process writes.
struct DIARI_OBERT
{
    std::string carpeta; // the user's folder (POSIX)
    std::string nom_arrel; // the name of its journals' folder in it
    std::string arrel;   // its journals' folder
    std::string id;
    std::string nom_diari; // its name in the journals' folder
    std::string clau;      // among this process's own journals
    std::string fitxer; // the journal (POSIX path)
    std::string copies; // the folder of the copies (POSIX path)
    // The journal itself, open (its lock held) for as long as it lives; the folders only while a
    // step of it runs (CARPETES_DIARI), each the very folder it was made in.
    KX_DESCRIPTOR fd_diari;
    KX_DESCRIPTOR fd_carpeta, fd_arrel, fd_copies;
    KX_ESTAT_ENTRADA id_carpeta, id_arrel, id_copies;
    bool amb_copies = false;
    int obertures = 0;
    uint64_t mida = 0;     // what the journal holds
    bool durable = true;   // made durable before the changes it guards (not a journal of temporaries)
    uint64_t mida_durable = 0; // what of it has reached the disk
    bool nom_durable = false; // its name has reached the disk
    bool arrel_feta = false;  // its journals' folder made with it, not yet durable
    bool temporals = false; // the journal of this process's temporary files
    bool absoluts = false; // may name files and folders elsewhere (the user's own temporary folder)
    bool trencat = false;  // a line could not be written nor taken back: nothing more is written
    bool amb_capa = false; // its "L" line written
    bool confirmat = false; // removed: the changes stand
    uint32_t pid = 0;      // the process that wrote it (a child made by fork leaves it alone)
    std::vector<std::string> noms; // the names it holds
    std::mutex mutex;
};

// The folders of a journal opened for a step of it (ObreCarpetesDiari, each call let go by one of
// TancaCarpetesDiari, the last closing them): the user's folder again by its name, its
// journals' folder and the copies' folder below it never through a link, each checked to be the
// one the journal was made in. Closed when it goes (unless an outer one holds them).
bool ObreCarpetesDiari(DIARI_OBERT &d);
void TancaCarpetesDiari(DIARI_OBERT &d);
class CARPETES_DIARI
{
  public:
    explicit CARPETES_DIARI(DIARI_OBERT &d);
    CARPETES_DIARI(const CARPETES_DIARI &) = delete;
    CARPETES_DIARI &operator=(const CARPETES_DIARI &) = delete;
    ~CARPETES_DIARI();
    bool Valides() const { return valides_; }

  private:
    DIARI_OBERT &d_;
    bool valides_ = false;
};

enum RESULTAT_DIARI
{
    DIARI_FET,
    DIARI_FALLAT,  // nothing said yet: the caller shows its own message
    DIARI_REFUSAT  // a box said why
};

// Makes the journal of `d.carpeta` with `linies` after its header, after checking under the
// folder's lock that no other journal holds one of `noms` (bare names), and makes it this
// process's own. `nom`: the file a box names. The journal of temporaries (`d.temporals`) is
// not made durable and has no copies.
RESULTAT_DIARI CreaDiariDisc(DIARI_OBERT &d, const std::string &linies, const std::vector<std::string> &noms,
                             const std::string &nom);
// Adds lines naming `noms` to the journal, after the same check; `durable`: made durable now.
RESULTAT_DIARI AfegeixNomsDiariDisc(DIARI_OBERT &d, const std::string &linies,
                                    const std::vector<std::string> &noms, const std::string &nom);
// Adds `text` at the end of the journal without a check, made durable (the journal's name too)
// when `durable`; false when it could not be written (nothing of it left).
bool AfegeixDiariDisc(DIARI_OBERT &d, const std::string &text, bool durable);
// What the journal holds, and its name, reach the disk.
bool FesDurableDiariDisc(DIARI_OBERT &d);
// Rewrites the journal of temporaries with `linies` after its header (it is not durable).
bool ReescriuDiariDisc(DIARI_OBERT &d, const std::string &linies);
// Removes the journal (made durable unless it is a journal of temporaries): from then on the
// changes it guarded stand. False when it could not be removed (it is still there).
bool EsborraDiariDisc(DIARI_OBERT &d);
// The journal goes: `abandona` leaves it hot for the next use of its folder (its lock let go),
// otherwise it is removed (made durable unless it is a journal of temporaries) with its copies.
// False when the journal could not be removed (it stays hot).
bool TancaDiariDisc(DIARI_OBERT &d, bool abandona);
// Whether the journal is still there (its name not removed).
bool DiariViuDisc(const DIARI_OBERT &d);
// Forgets a journal without touching it (a child made by fork, whose parent owns it).
void OblidaDiariDisc(DIARI_OBERT &d);

// The journals this process has open, for the temporary files noted in them.
std::vector<DIARI_OBERT *> DiarisPropis();
// A child made by fork forgets its parent's journals (the parent's locks untouched); true when
// this is such a child, for the first time.
bool ComprovaProcesDiaris();
// The temporary folder the library uses (POSIX, without a final separator), or empty.
std::string CarpetaTemporalsDiaris();
// Whether `carpeta` is the user's own temporary folder, in which no other user can write: its
// journal may name files and folders elsewhere.
bool EsCarpetaTemporalsPropia(const std::string &carpeta);

// The journals of the user's folder `carpeta` (held at `fd_carpeta`) in journals' folders other
// than `propia`, the one this process keeps its journals in, that name one of `noms`: refused with
// the box. This user's own journals there (a folder it made while the other name was another's,
// or one in which others can now write) refuse every file they name; another user's, only the
// files that user could have changed. `escriptor`: a writer, whom a live journal refuses too.
RESULTAT_DIARI ComprovaDiarisAltresArrels(int fd_carpeta, const std::string &carpeta, const std::string &propia,
                                          const std::vector<std::string> &noms, bool escriptor);

// Plays back the hot journals of the folder `carpeta`. `nom`: the name in it about to be used
// (empty: the folder itself). False refuses it (the box said why). `canviat`: files were put
// back.
bool RecuperaCarpetaDiaris(const std::string &carpeta, const std::string &nom, bool &canviat);

// Plays back what an operation within this one left in its folder (its undo could not finish):
// the later journal first, so that this one's copies are what stays. False when a later journal of
// this process is still there: this one must not act before it.
bool AcabaDiarisPosteriors(DIARI_OBERT &d);

// Shows a message through the registered operations (the memory message when there is no memory
// to show it: nothing is thrown).
void MostraMissatgeDiari(uint16_t numero, bool error, const std::vector<std::string> &arguments);
void MostraMissatgeDiari(uint16_t numero, const std::string &a, const std::string &b = std::string()) noexcept;
// The write error of a file, by its Windows name or its POSIX path.
void MostraErrorEscripturaDiari(const std::string &nom) noexcept;
void OblidaFitxerDiari(const std::string &posix);
std::string NomWindowsDiari(const std::string &posix);
