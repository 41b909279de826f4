// The suite's 42 document types: for each, the extension, the program that opens it, its class,
// icon, MIME type and verbs, and how it will be applied given what the registry already says
// about the extension. Built afresh on each use, applied and freed.
#pragma once

#include <cstdint>

#define N_TIPUS_DOCUMENT 42

// Association flags (flags_associacio).
#define ENLLAC_USUARI_TRIA 1u      // the user has an own Explorer choice for the extension
#define ENLLAC_TREU_TRIA_USUARI 2u // remove that choice
#define ENLLAC_MOSTRA_EXTENSIO 4u  // show the extension in Explorer ("AlwaysShowExt")
#define ENLLAC_DESA_ANTERIOR 8u    // keep a backup of the extension's previous class

// State (estat): one of the three ways, plus the options that do not apply.
#define ESTAT_ENLLACA 16u // register fully
#define ESTAT_MANTE 32u   // keep the current link, add an open-with verb
#define ESTAT_NO_TOCA 64u // do not touch
#define ESTAT_MASCARA 0x70u
#define ESTAT_SENSE_MANTENIR 1u    // keeping does not apply
#define ESTAT_SENSE_NO_ENLLACAR 2u // leaving alone does not apply

// Registry flags (flags_registre).
#define REG_TIPUS_PROPI 0x1u         // own the extension: class, content type, icon, open command
#define REG_TIPUS_EDITA 0x2u         // add an edit verb
#define REG_TIPUS_IMPRIMEIX 0x4u     // add a print verb
#define REG_TIPUS_OBRE_AMB 0x8u      // add the verb "open_" + short name
#define REG_TIPUS_EDITFLAGS 0x100u   // set bit 0x10000 of "EditFlags"
#define REG_TIPUS_SENSE_MIME 0x1000u // no content type, MIME database or "EditFlags"
#define REG_TIPUS_BASE_MIME 0x2000u  // add the MIME database entry

// Option word of the table (set by the association dialog).
#define OPCIO_TAULA_NOMES_USUARI 1u // register for the current user only

// One row; every text is a heap copy owned by the row, null meaning none.
struct TIPUS_DOCUMENT
{
    char *extensio;          // without the dot, case kept
    char *descripcio;        // becomes the class's display name
    char *programa;          // full path of the program that opens the document
    char *programa_anterior; // command of the program that held the extension, or null
    uint32_t flags_associacio;
    char *llista_verbs; // the verbs of a full link, for the dialog
    char *nom_curt;     // name of the secondary open-with verb
    uint32_t estat;
    uint32_t flags_registre;
    char *prog_id;       // "KeraXon." + a suffix
    char *fitxer_icona;  // null: the program
    int32_t index_icona; // -1: no "DefaultIcon"
    char *recurs_icona;  // the same icon among the setup program's resources
    char *tipus_mime;
    char *opcions; // switches before the document in open and print commands
    char *programa_edicio;
    char *nom_verb1;
    char *ordre_verb1;
    char *nom_verb2;
    char *ordre_verb2;
};

struct TAULA_TIPUS_DOCUMENT
{
    TIPUS_DOCUMENT tipus[N_TIPUS_DOCUMENT];
    uint32_t opcions; // OPCIO_TAULA_*
};

// Fills the 42 rows. The short name is the uninstall key's name during an installation and ""
// during a removal; the folders are empty during a removal. With `es_win32` 0 every row gains
// REG_TIPUS_SENSE_MIME. 0 when all rows were filled, else 1 after message 486.
int OmpleTaulaTipusDocument(TAULA_TIPUS_DOCUMENT *taula, const char *nom_curt, const char *dir_programa,
                            const char *dir_dades, uint32_t es_win32);
// Fills one row (cleared first) and classifies its extension against the registry. 0.
int OmpleTipusDocument(TIPUS_DOCUMENT *tipus, const char *extensio, const char *programa,
                       const char *nom_curt, const char *descripcio, uint32_t flags_registre,
                       const char *ordre_verb1, const char *nom_verb1, const char *ordre_verb2,
                       const char *nom_verb2, const char *prog_id, const char *fitxer_icona,
                       int32_t index_icona, const char *recurs_icona, const char *tipus_mime,
                       const char *opcions, const char *programa_edicio);
// Frees every text of the row (the row is left cleared).
void AlliberaTipusDocument(TIPUS_DOCUMENT *tipus);
// Frees every row of the table.
void AlliberaTaulaTipusDocument(TAULA_TIPUS_DOCUMENT *taula);
