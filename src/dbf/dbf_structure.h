// Changing a table's structure: the field array of a descriptor, the type of a field, the width
// actually used by a text field, and the conversion of an extended table into a classic one.
// Every operation that touches records writes the new table under a temporary name in the
// table's folder and renames it over the old one, which waits in the journal of the change
// (CANVI_TAULA) until the change is confirmed, so that a failure, a kill or a power cut leaves the
// table as it was.
#pragma once

#include "dbf/dbf_descriptors.h"

#include "general/file_locks.h"
#include "general/file_protection.h"

#include <cstdint>
#include <functional>

// 1 done, 0 out of memory (the table unchanged). No data is touched.
int CanviaNCampsBDXP(BASE_DADES_XP *bd, uint32_t n);
// 0 done, 1 failed. Removes one descriptor; no data is touched.
int EsborraCampBDXP(BASE_DADES_XP *bd, uint32_t camp);

// 0 done, 1 failed or cancelled (reported). A data file the caller holds open is open again
// afterwards.
int CanviaTipusCampDBF(BASE_DADES_XP *bd, uint32_t camp, char tipus, uint8_t decimals, uint8_t comprova,
                       uint8_t pregunta);

// Longest right-trimmed non-blank value of a 'C' field, at least 1; -2 failure, -3 not 'C'.
int32_t DonaAmpladaUsadaCampDBF(BASE_DADES_XP *bd, uint32_t camp);
int32_t DonaAmpladaUsadaCampDBFDeNom(const char *nom, uint32_t camp);

// 0 done (or nothing to do), 1 failed or cancelled. With `preguntat` the user is asked, before
// anything changes, whether the values that cannot be kept may go; Cancel leaves the table as it
// was and gives 1.
int ConverteixDBFEstesAClassic(const char *nom, uint8_t *canviat, uint8_t *preguntat);
// 0 done, 1 failed.
int ConverteixNomsLlargsAClassics(BASE_DADES_XP *bd, uint8_t *canviat);

// The text with its leading blanks moved to its end; null (message 264) when no memory.
char *JustificaEsquerraCadena(char *text);
// A new heap text: the number of the first `amplada` characters of `text` written with "%*.*f",
// or `amplada` blanks when they hold no number. It may be longer than `amplada` when the number
// does not fit. Null (message 264) when no memory.
char *ReformataNumeroText(const char *text, uint32_t amplada, uint8_t decimals);

// ---- Shared by the operations that rewrite a table. ----

// A change of tables made of steps (the ".rel" described, then the table rewritten; a field
// widened, then filled) done or undone as one, through the journal of one PROTECCIO_FITXERS:
// while one lives in this thread, ReescriuTaulaDBF sets the former table aside in it before the
// new one takes its name, and a change in place keeps a copy first (ProtegeixTaulaCanvi). One
// made while another lives joins it and only the first confirms; when the first is not confirmed
// (a step failed) every file it kept comes back as it was, and after a kill or a power cut the
// next use of their folder puts them back.
class CANVI_TAULA
{
  public:
    CANVI_TAULA();
    CANVI_TAULA(const CANVI_TAULA &) = delete;
    CANVI_TAULA &operator=(const CANVI_TAULA &) = delete;
    ~CANVI_TAULA();

    PROTECCIO_FITXERS &Proteccio() { return *proteccio; }
    // Takes the writer's lock of the table `nom` (and so of its ".rel") for as long as the first
    // change lives, so that no other process changes either until this one is confirmed or undone
    // (none for a scratch table). False after message 9868.
    bool Bloqueja(const char *nom);
    // The first one: every file made durable and the journal gone; false after the message, the
    // files put back. One that joined another: true (the first one confirms).
    bool Confirma();
    // The first one: the files put back now (a failed step that opens the table again). One that
    // joined another leaves it to the first one.
    void Restaura();

  private:
    // Let go after the files are confirmed or put back (declared first, it goes last).
    BLOQUEIG_ESCRIPTURA bloqueig;
    PROTECCIO_FITXERS propia; // the first one's (none allocated: a change begins whatever memory is left)
    PROTECCIO_FITXERS *proteccio;
    CANVI_TAULA *anterior;
};
// Before a table changes in place within a CANVI_TAULA: its lock taken and a copy of it kept in
// its journal (none for a scratch table, nor for one already kept). False after the message.
bool ProtegeixTaulaCanvi(CANVI_TAULA &canvi, const char *nom);

// Builds record `nou` (the new layout) from record `vell` (the old one); false stops the rewrite
// (the reason already reported).
using TRANSFORMA_REGISTRE_DBF = std::function<bool(const char *vell, char *nou)>;

// Replaces the table's data file by one of the layout of `nova` whose records are those of `bd`
// passed through `t`, written under a temporary name and renamed over it, the former file set
// aside in the journal of the change under way (CANVI_TAULA; its own one, confirmed here, when
// none is); with `marca_final` the new file ends with the end-of-file byte 0x1A. The data file
// ends as it was found (open or closed, same modes). On success the header members of `bd`
// (record length, header length, record count, version, date) take those of `nova`; the fields
// are the caller's to update. True when the file was replaced; otherwise the table is untouched,
// or put back by the change it joined (reported).
bool ReescriuTaulaDBF(BASE_DADES_XP *bd, BASE_DADES_XP *nova, const TRANSFORMA_REGISTRE_DBF &t,
                      bool marca_final);

// The members of a descriptor that ReescriuTaulaDBF sets: kept before a rewrite that joins a
// change, to be put back when the change is undone after all.
struct CAPCALERA_BDXP
{
    uint32_t BytesPerRegistre, OffsetPrimerRegistre, nregistres;
    uint16_t any;
    uint8_t mes, dia, versio;
};
CAPCALERA_BDXP DonaCapcaleraBDXP(const BASE_DADES_XP *bd);
void PosaCapcaleraBDXP(BASE_DADES_XP *bd, const CAPCALERA_BDXP &c);

// A new descriptor laid out like `bd` without its fields primer ... darrer (none when
// primer > darrer); its fields are copies of the layout that own nothing. Null (reported).
BASE_DADES_XP *CopiaDisposicioBDXP(const BASE_DADES_XP *bd, uint32_t primer, uint32_t darrer);
// The layout members of a field, with nothing the source owns.
void CopiaDisposicioCampBDXP(CAMP_BD_XP *desti, const CAMP_BD_XP *font);
// Offsets from 1 and the record length.
void RecalculaDesplacamentsBDXP(BASE_DADES_XP *bd);
