// Keeping a user's files while an operation changes, replaces or deletes them, so that a failure,
// the process dying or the power going puts every one back as it was: a rollback journal.
//
//     PROTECCIO_FITXERS p;
//     p.Protegeix(nom) / p.Aparta(nom) ... for every file the operation touches, before it does
//     ... the operation ...
//     ok = ok && p.Confirma();   // the changes made durable, then the journal goes
//     if (!ok) p.Restaura();
//
// Beside the files, in the folder "~kxjournal" of their own folder (so on their own file system),
// each operation has a journal "<id>.journal", whose lock its process holds while it lives, and a
// folder "<id>" with the copies, each under the name of the file it keeps. Putting a file back is
// one rename, which needs neither free space nor memory, and a user's file is never deleted before
// what replaces it is complete. The journal names the layer, every file kept and every file the
// operation will make; its lines and the copies are made durable before the first change, and it
// goes only once the changes are durable.
//
// A journal whose lock is free belongs to a process that died or lost the power in the middle: it
// is hot. The first use of any path in its folder, to read or to change it, plays it back first
// (every path the library uses passes through RecuperaDiarisCarpeta): the files come back as they
// were, what the operation made goes, and a box names the layer. A second writer of a file that a
// live journal names is refused.
//
// A journal is acted on only when this user's library wrote it (general/journal_disk.h): the
// journals' folder this user's, in which no other user can write; nothing in it reached through a
// link; a regular file of this user, of a bounded size, every line one the library writes, every
// name a bare name of its own folder (only the journal of the user's own temporary folder names
// files elsewhere). Any other is never acted on and never deleted: the files it names are refused
// with a box that says why, as are those of a journal that cannot be played back. No lock is
// waited for without a bound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "win32/durable_files.h"

struct DIARI_OBERT;

// While one lives in this process, every temporary file the process makes is named in a journal
// of its temporary folder, so that when the process dies the next use of that folder deletes what
// it left. An operation that changes a user's files holds one from its entry, before it makes its
// first temporary file (a PROTECCIO_FITXERS holds one).
class AMBIT_TEMPORALS
{
  public:
    AMBIT_TEMPORALS();
    AMBIT_TEMPORALS(const AMBIT_TEMPORALS &) = delete;
    AMBIT_TEMPORALS &operator=(const AMBIT_TEMPORALS &) = delete;
    ~AMBIT_TEMPORALS();
};

class PROTECCIO_FITXERS
{
  public:
    PROTECCIO_FITXERS();
    PROTECCIO_FITXERS(const PROTECCIO_FITXERS &) = delete;
    PROTECCIO_FITXERS &operator=(const PROTECCIO_FITXERS &) = delete;
    // Files still kept when it goes are put back: an operation that neither finished nor undid
    // itself failed.
    ~PROTECCIO_FITXERS();

    // The layer that a box names when a later run puts these files back (by default the first
    // file kept).
    void FixaCapa(const std::string &nom);

    // Keeps a copy of `nom` (times and attributes included), the file staying at its name to be
    // changed in place. The copy needs the file's size free; when it cannot be made nothing has
    // changed. A file that does not exist needs no copy: it is noted as one the operation makes,
    // to be deleted again by Restaura. A file already kept is not kept again. False after message
    // 42 (or the memory message) naming the file, or 9868 when another process is changing it.
    bool Protegeix(const std::string &nom);
    // The same for several files, with one wait for the disk.
    bool Protegeix(const std::vector<std::string> &noms);
    // Sets `nom` aside: its name is free for a new file, and no space is needed. A file that does
    // not exist is only noted, as above. False after the message, the file where it was.
    bool Aparta(const std::string &nom);
    // The same for several files, with one wait for the disk.
    bool Aparta(const std::vector<std::string> &noms);
    // Sets `apartats` aside and keeps copies of `protegits`, with one wait for the disk, as Aparta
    // and Protegeix do one after the other.
    bool ApartaIProtegeix(const std::vector<std::string> &apartats,
                          const std::vector<std::string> &protegits);
    // Notes `noms` as files the operation makes, whether or not one is there yet (a name it
    // reserved with an empty file): no copy is made, and Restaura, or the next use of the folder
    // after the process died, deletes them. False after the message, as Protegeix.
    bool NotaNous(const std::vector<std::string> &noms);
    // Opens now the journal of the folder of `nom`, naming no file: the temporary files the
    // operation makes there from now on (beside `nom`, or named by it) go with the next use of the
    // folder when the process dies before the operation ends. False after the message.
    bool PreparaCarpeta(const std::string &nom);
    // The name of the copy of `nom` or of the file set aside, or null when it has none.
    const char *NomCopia(const std::string &nom) const;
    // That file opened "rb"; null after message `missatge` with `nom` when there is none or it
    // does not open.
    FILE *ObreCopia(const std::string &nom, uint16_t missatge) const;
    // Puts every kept file back under its name, whatever now holds it, and deletes what took a
    // name that held no file; what the settings cache holds of them is dropped unwritten. A file
    // that cannot be put back keeps its other name, which message 9865 gives, and the journal
    // stays for the next use of the folder to finish the work. False when one could not be put
    // back or deleted.
    bool Restaura();
    // The operation is complete: every file it kept or made is made durable, then the journal
    // goes and with it the copies. When the files cannot be made durable, or the journal cannot
    // be removed, they are put back (Restaura) and false is returned after the message. Once the
    // journal is gone the changes stand: nothing after it puts them back (a copy that cannot be
    // deleted goes at a later use of the folder). In a child made by fork, nothing is done.
    bool Confirma();
    // Confirma, as the earlier name of the call.
    bool Descarta() { return Confirma(); }
    bool Buida() const { return fitxers.empty(); }
    // Whether `posix` is a file kept or made under this operation's journal, which Confirma makes
    // durable before the journal goes (false in a child made by fork).
    bool DurableAlConfirmar(const std::string &posix) const;

  private:
    // An operation under way: its temporary files are journaled from the start.
    AMBIT_TEMPORALS ambit;
    struct FITXER
    {
        std::string nom;         // as the operation names it
        std::string copia;       // the copy or the file set aside; empty when `nom` was not there
        std::string posix_nom;   // where it is put back, made ready while memory was at hand
        std::string nom_nu;      // its name in its folder
        std::string posix_copia; // where it waits
        bool apartat = false;    // set aside (else copied)
        DIARI_OBERT *diari = nullptr;
    };
    std::vector<FITXER> fitxers;
    std::vector<std::unique_ptr<DIARI_OBERT>> diaris;
    std::string capa;
    uint32_t pid = 0; // the process that made it: a child made by fork leaves its files alone
    // The operation made before this one on its thread and still under way, if any.
    PROTECCIO_FITXERS *exterior = nullptr;
    friend bool DurableAlConfirmarOperacio(const std::string &posix);

    // The entry of `nom`, or null.
    const FITXER *Cerca(const std::string &nom) const;
    // The journal of a folder, or null when none is open yet.
    DIARI_OBERT *DiariDe(const std::string &posix_carpeta) const;
    // `apartats` set aside, `copiats` copied, with one wait for the disk; `fets`: every one noted
    // as made by the operation, whatever is there.
    bool Afegeix(const std::vector<std::string> &apartats, const std::vector<std::string> &copiats,
                 bool fets = false);
    // What an operation within this one left in its folders, its undo unfinished, is played back
    // now; false when some of it is still there (`*sense_memoria`: memory ran out, message 264
    // shown).
    bool AcabaInteriors(bool *sense_memoria = nullptr);
    // The journals go: confirmed (the copies go) or, after a Restaura that could not finish, left
    // for the next use of their folder (`abandona`).
    void TancaDiaris(bool abandona);
};

// Whether `posix` is a file that an operation under way on this thread keeps or makes under its
// journal: until that operation confirms, a power cut puts the file back whatever reached the
// disk, and its confirmation makes the file durable; what replaces it meanwhile needs no flush of
// its own.
bool DurableAlConfirmarOperacio(const std::string &posix);

// The look at a folder that every path the library uses passes through (KxFixaGanxoCarpeta):
// plays back the hot journals of the folder of `ruta_posix`. False refuses the path (a journal
// that names it cannot be played back; the box said so). `canviat`: files were put back.
bool RecuperaDiarisCarpeta(const std::string &ruta_posix, bool &canviat);
// A temporary file this process made (CreaNomFitxerTemporal, or a file beside a target that will
// take its place): the journals open now name it, and, while an operation is under way
// (AMBIT_TEMPORALS), so does this process's journal of temporaries in the temporary folder, so that
// when the process dies the next use of either deletes it (while it holds the same file).
void AnotaTemporalDiaris(const char *nom);
// The same for a file named by its POSIX path (one made below a folder's descriptor). `nom_final`:
// the name it is to take by a rename. When that lies in the temporary folder (a temporary file
// written anew), it is named too, as it will be once renamed.
void AnotaTemporalPosixDiaris(const std::string &posix, const std::string &nom_final = std::string());
// A temporary file about to be made (CreaNomFitxerTemporal): named before it is, so that a process
// killed between making it and naming it leaves nothing.
void AnotaTemporalPrevistDiaris(const char *nom);
// A temporary file (POSIX path) the operation could not remove after a failure: removed when the
// operation ends, or else named for the next use of the temporary folder.
void AnotaRestaTemporalDiaris(const std::string &posix);
// While an operation is under way (AMBIT_TEMPORALS), makes this process's journal of temporaries
// now, before the operation makes its first temporary file: one made where no other journal
// sweeps would otherwise be left unnamed by a process that died while that journal was made.
void PreparaDiariTemporals();
// While an operation is under way, notes in this process's journal of temporaries, before the first
// is made, the folder of `desti` as one where files beside their targets ("~kx<pid>_...") are made:
// what a process that dies leaves there, even one killed between making a file and naming it, goes
// with the next use of the temporary folder. `amb_subcarpetes`: every folder below it too, for an
// operation that makes files in a whole tree (one line for all of them).
void AnotaCarpetaGermansDiaris(const char *desti, bool amb_subcarpetes = false);
// This process's journals of temporaries go (the last operation's end, the library's end).
void TancaDiarisTemporals();
// The name of the journals' folder.
extern const char CARPETA_DIARIS[];
