// The journals' folder "~kxjournal" of a user's folder as the journal's other units find it: this
// process's own journals, the folder judged and locked, the ids it holds, a journal read (see
// general/journal_disk.h for the rules of trust).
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

bool AcabaEn(const std::string &s, const char *sufix);
std::string Uneix(const std::string &carpeta, const std::string &nom);
bool IgualsNoms(const std::string &a, const std::string &b);
// The text of the reason `motiu` (a message) in the current language.
std::string TextMotiu(uint16_t motiu);

// ---- This process's journals ----

bool EsPropi(const std::string &arrel, const std::string &id);
void AnotaPropi(DIARI_OBERT &d);
void TreuPropi(const DIARI_OBERT &d);
unsigned NouComptadorDiari();
// Journals' folders that held only this process's own journals when last looked at, as they were
// then: one whose entries have not changed since needs no look.
bool VistaSenseCanvis(const std::string &arrel, const KX_VERSIO_FITXER &ara);
void AnotaVista(const std::string &arrel, const KX_VERSIO_FITXER &vista);
// A journal went hot without its folder's entries changing: every folder is looked at again.
void OblidaVistes();

// ---- The journals' folder ----

// What stands at "~kxjournal" in a user's folder.
enum ESTAT_ARREL
{
    ARREL_CAP,       // nothing
    ARREL_PROPIA,    // a folder of this user in which no other can write
    ARREL_ALIENA,    // a folder of another user's, or one others can write in
    ARREL_NO_CARPETA // a link, a file, anything else
};
ESTAT_ARREL MiraArrel(int fd_carpeta, KX_ESTAT_ENTRADA &e);
bool Mateixa(const KX_ESTAT_ENTRADA &a, const KX_ESTAT_ENTRADA &b);

// The lock of a journals' folder, let go on every way out of its scope; the folder locked is the
// one at its name in the user's folder when the lock is taken. One thread never waits for a folder
// it holds already (a nested lock is granted at once).
class BLOQUEIG_ARREL
{
  public:
    BLOQUEIG_ARREL() = default;
    BLOQUEIG_ARREL(const BLOQUEIG_ARREL &) = delete;
    BLOQUEIG_ARREL &operator=(const BLOQUEIG_ARREL &) = delete;
    ~BLOQUEIG_ARREL() { Deixa(); }
    // `clau`: the journals' folder's path; `arrel`: what it is. False with errno set: EWOULDBLOCK
    // when another holds it past the wait, ENOENT or ESTALE when the folder went or changed.
    bool Pren(int fd_carpeta, const std::string &clau, const KX_ESTAT_ENTRADA &arrel);
    void Deixa();

  private:
    KX_DESCRIPTOR fd_;
    std::string clau_;
    bool niat_ = false, mutex_ = false;
};
bool BloquejadaPerAquestFil(const std::string &arrel);

// The id an entry of the journals' folder belongs to ("<id>.journal", the folder "<id>", the
// partial copies "<id>.<n>.part"), or empty for a name that is not the library's.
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
    LECTURA_BE,
    LECTURA_VIU,       // its writer lives (holds its lock)
    LECTURA_ABSENT,    // gone meanwhile
    LECTURA_ESQUINCAT, // cut short in its first write
    LECTURA_REFUSAT    // not to be acted on: `motiu` says why
};

struct LECTURA_DIARI
{
    ESTAT_LECTURA estat = LECTURA_ABSENT;
    uint16_t motiu = 0;
    bool alie = false;          // another user's
    bool noms_coneguts = false; // `c` holds every name it names (else any name may be its)
    CONTINGUT_DIARI c;
    KX_DESCRIPTOR fd; // open, its lock held, when hot
};

// Opens and reads the journal `id` of the journals' folder `fd_arrel`. `exclusiu`: its lock is
// taken and kept (to play it back); otherwise only tried (another's journal is only read).
LECTURA_DIARI LlegeixDiari(int fd_arrel, const std::string &id, bool absoluts, bool exclusiu);
// Whether the journal names the file `nom` of its folder as one it keeps or makes.
bool DiariNomena(const CONTINGUT_DIARI &c, const std::string &nom);

// A journal not acted on, and the files it names refused: the box says why.
struct REFUS
{
    std::string capa, diari, copies;
    uint16_t motiu;
};
void MostraRefus(const REFUS &r);
} // namespace kxdiaris
