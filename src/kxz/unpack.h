// Unpacking packages into a folder, and what every package operation shares about one member's
// file: its date and attributes, dates compared with a tolerance of one hour, and the deletion of
// unpacked files.
#pragma once

#include "kxz/dependencies.h"
#include "kxz/directory.h"
#include "kxz/engine.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Overwrite callback: asked only when the file at CamiExtret exists; non-zero lets the member
// overwrite it.
typedef int (*FUNCIO_SOBREESCRIU_KXZ)(ENTRADA_DIRECTORI_KXZ *entrada, void *dades);
// Interactive callback of the resolution of path variables: (variable, message text, argument)
// -> 1 when the user chose a folder (written into the variable's working buffer).
typedef int (*FUNCIO_INTERACTIVA_KXZ)(VARIABLE_PATH_KXZ *variable, const char *missatge, void *argument);

// Path modes of an entry (ModeCami).
#define MODE_CAMI_SEGUR 0
#define MODE_CAMI_TAL_QUAL 1
#define MODE_CAMI_SENSE_DIRECTORI_COMU 2
#define MODE_CAMI_SEGUR_3 3
#define MODE_CAMI_NOM_FITXER 4
#define MODE_CAMI_FIX 5

// Flag of DescomprimeixPaquet for a package that is of use only whole (a program's own): a member
// whose stored name would land outside the target folder stops the unpacking before anything is
// written. It is reported with message 8964 alone (nothing goes on without it), marked Malmes and
// counted in nEntradesFallides; no member is extracted.
#define DESCOMPRIMEIX_KXZ_SENCER 0x2u

// Unpacks a package into `carpeta` (null: paths are left as built, relative to the current
// folder). Mode 0 keeps each entry's mode; 1-5 replace it on every entry whose mode is not 5.
// Returns the directory, owned by the caller, or null after a message. A member that is refused,
// fails, or would land outside the target folder keeps Extret 0 and does not stop the unpacking;
// those that failed (all but the ones the overwrite callback kept) are counted in
// nEntradesFallides, so the unpacking succeeded as a whole only when that count is 0; a member
// found at fault itself (not the disk) is marked Malmes.
// ".zip" and ".kxzx" packages go to DescomprimeixPaquetZip (unzip.h), which keeps their path
// modes, takes flag 1 (extract the package parts too) and stops at a member that fails to
// extract, returning null.
DIRECTORI_KXZ *DescomprimeixPaquet(const char *carpeta, const char *paquet, uint8_t mode_cami, uint32_t flags,
                                   void *dades_progres, FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                                   FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                                   FUNCIO_INTERACTIVA_KXZ interactiu);
// DescomprimeixPaquet of a package known to be a KXZ one, whatever its name: a caller that unpacks
// nothing else does not reach the zip reader.
DIRECTORI_KXZ *DescomprimeixPaquetKXZ(const char *carpeta, const char *paquet, uint8_t mode_cami, uint32_t flags,
                                      void *dades_progres, FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                                      FUNCIO_SOBREESCRIU_KXZ sobreescriu, void *argument_interactiu,
                                      FUNCIO_INTERACTIVA_KXZ interactiu);

// 0 extracted, 1 not extracted (refused, or failed after a message; Extret is then 0). The file
// is written under a provisional name beside CamiExtret and put in its place only once its size
// and CRC are right, so a failed member leaves nothing behind and an existing file untouched.
int ExtreuMembreKXZ(ENTRADA_DIRECTORI_KXZ *entrada, FILE *paquet, void *dades_progres,
                    FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu, FUNCIO_SOBREESCRIU_KXZ sobreescriu);

// ExtreuMembreKXZ writes the member's file into the folder its path names. ExtreuMembreDinsKXZ
// writes it below the target folder `desti` instead, through that folder's descriptor
// (kxz/target_containment.h), so that no link the target holds or comes to hold carries the
// member elsewhere: 0 extracted; 1 not extracted (kept by the overwrite callback, or failed after
// a message); 2 not extracted, its path leading out of the target, with nothing said yet (the
// caller says so, as AvisaMembreForaCarpetaKXZ). With `espera` the member waits under its
// temporary name for the caller's FesDurablesMembresKXZ of the target (kxz/files_kxz.h), with the
// others written there, and the entry stays valid until then; without, it takes its name and
// reaches the disk before the call returns.
class DESTI_KXZ;
#define EXTRET_KXZ_FORA 2
int ExtreuMembreDinsKXZ(ENTRADA_DIRECTORI_KXZ *entrada, FILE *paquet, DESTI_KXZ *desti, void *dades_progres,
                        FUNCIO_PROGRES_KXZ progres, void *dades_sobreescriu,
                        FUNCIO_SOBREESCRIU_KXZ sobreescriu, bool espera = false);
// Where a member goes below the target: its path there as text (DESTI_KXZ::Relatiu of CamiExtret,
// taken as it stands in `relatiu` with `relatiu_fet`: placed when the paths were assigned), the
// overwrite callback asked when an entry already answers to it. LLOC_KXZ_LLIURE to be
// written; LLOC_KXZ_GUARDAT the callback keeps the file; LLOC_KXZ_FORA its path leads out of the
// target (nothing said yet).
#define LLOC_KXZ_LLIURE 0
#define LLOC_KXZ_GUARDAT 1
#define LLOC_KXZ_FORA 2
int LlocMembreKXZ(ENTRADA_DIRECTORI_KXZ *entrada, DESTI_KXZ *desti, void *dades_sobreescriu,
                  FUNCIO_SOBREESCRIU_KXZ sobreescriu, std::string &relatiu, bool relatiu_fet = false);

// Sets CamiExtret and Extret = 1 of every entry; an entry whose path would lie outside the
// target folder (outside the current folder without one) is refused with message 8964 and
// Extret 0, and counted in nEntradesFallides. 0, or 1 after message 264.
int AssignaCaminsExtrets(DIRECTORI_KXZ *directori, const char *carpeta, uint8_t mode_cami);
// True when `cami` lies below `carpeta` as the file layer names it (its full form, with "." and
// ".." and the components Windows names drop folded), and its way there, itself included, leads
// through no link out of the folder as the folder stands now, and no component below the folder
// is a name the library gives its own files (kxz/target_containment.h); with a null folder, when it
// is a relative path that stays below the current folder.
bool EsCamiDinsCarpetaKXZ(const char *cami, const char *carpeta);
// Message 8964 with the stored name, and 528: a member refused for landing outside the target.
void AvisaMembreForaCarpetaKXZ(const char *nom_desat);
// The members of one package refused for a name the library gives its own files below the target
// (DESTI_KXZ::Reservat), said in one box for the package: message 9891 with the first one's stored
// name, 9892 with how many when more than one, and 528 when `ignorat`. Memory running out goes on
// as std::bad_alloc.
struct MEMBRES_RESERVATS_KXZ
{
    std::string primer;
    uint32_t n = 0;
    void Anota(const char *nom_desat);
    // The box, when one was noted; then nothing is noted any longer.
    void Avisa(bool ignorat);
};
// A member whose path leads out of the target `desti`, said as AvisaMembreForaCarpetaKXZ (message
// 8964 alone without `ignorat`), or as MEMBRES_RESERVATS_KXZ when it has a name of the library's own.
void AvisaMembreRefusatKXZ(const DESTI_KXZ &desti, const ENTRADA_DIRECTORI_KXZ *entrada, bool ignorat);
// Message 51 with the stored name and 902, and 528 when `ignorat`: a member refused because its
// path would be too long.
void AvisaMembreMassaLlargKXZ(const char *nom_desat, bool ignorat);
// True when a member's path could not be made (empty) for its length or came out too long.
bool EsMembreMassaLlargKXZ(const char *cami_extret, const char *nom_desat, const char *carpeta);

char *DonaDirectoriComuKXZ(char *desti, const DIRECTORI_KXZ *directori);
char *FesCamiSegur(char *cami);
// The last k+1 components of the path, in a static buffer.
char *DonaFinalCami(const char *cami, int k);

int PosaDataIAtributsFitxerKXZ(const ENTRADA_DIRECTORI_KXZ *entrada);
int OmpleDataEntradaKXZ(ENTRADA_DIRECTORI_KXZ *entrada);
int ComparaDataHoraEntradesKXZ(const ENTRADA_DIRECTORI_KXZ *a, const ENTRADA_DIRECTORI_KXZ *b);
void SumaUnaHoraEntradaKXZ(ENTRADA_DIRECTORI_KXZ *entrada);
int ComparaDatesEntradesKXZ(const ENTRADA_DIRECTORI_KXZ *a, const ENTRADA_DIRECTORI_KXZ *b);

// Delete the unpacked files of the entries that were extracted (Extret 1): a member that was
// not written leaves in place the file that was there before.
// The table from the stored names of the entries to their extracted paths, sorted by stored name
// without regard to case; false when memory ran out (the table, partly filled, is the caller's
// to release).
bool ConstrueixUbicacionsKXZ(const DIRECTORI_KXZ *directori, TAULA_UBICACIONS *taula);

int EsborraFitxersDescomprimits(DIRECTORI_KXZ *directori, const char *carpeta);
int EsborraFitxersDescomprimitsTemporals(DIRECTORI_KXZ *directori);

// The steps that follow the extraction of a package's members: by default the library's own
// (document_rewrite.h); a caller may install others. Rewrites in place the file references of an unpacked
// document; 0 done.
typedef int (*FUNCIO_REESCRIU_DOCUMENT_KXZ)(const char *cami_extret, const TAULA_UBICACIONS *ubicacions,
                                            EXTENSIO_DIRECTORI_KXZ *variables, void *argument_interactiu,
                                            FUNCIO_INTERACTIVA_KXZ interactiu);
// Repairs an unpacked ".dva" documentation file; 0 done.
typedef int (*FUNCIO_REPARA_DVA_KXZ)(const char *cami_extret);
void EstableixReescripturaDocumentsKXZ(FUNCIO_REESCRIU_DOCUMENT_KXZ reescriu,
                                       FUNCIO_REPARA_DVA_KXZ repara_dva);
// Puts the library's own steps back (tests).
void ReiniciaDescompressioKXZ();
