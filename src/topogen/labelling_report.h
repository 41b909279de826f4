// The labelling report of an attribute transfer: rows about the receptor elements gathered during
// the run in work files, one per class of elements, and the pieces the report is written with.
#pragma once

#include "topogen/transfer_types.h"
#include "vector/graphic_element_records.h"

#include <cstdint>
#include <cstdio>

struct CAMP_BD_XP;

// Work files: 0 notes on the universal polygon (a polygon receptor only); 1 not labelled without
// previous labels; 2 not labelled with previous labels; 3, 4, 5 labelled by several donors
// incoherently, incompletely, coherently; 6, 7, 8 labelled over previous labels incoherently,
// incompletely, coherently. A file is empty while its write position is 0.
#define N_FITXERS_REPORTATGE 9
struct REPORTATGE_ETIQUETATGE
{
    FILE *f[N_FITXERS_REPORTATGE];
    char *nom[N_FITXERS_REPORTATGE];
    uint32_t comptador[N_FITXERS_REPORTATGE]; // 1 to 8 count their rows; 0 is unused
};

// Creates the work files (the first only when the receptor's extension is "pol"). 0, or 1 after
// message 42 with the name of the file that could not be made (those made are removed).
int IniciaReportatgeEtiquetatge(REPORTATGE_ETIQUETATGE *r, const char *extensio_receptor);
// Closes and deletes every work file and frees the names.
void TancaReportatgeEtiquetatge(REPORTATGE_ETIQUETATGE *r);

// A receptor element that receives no donor; `o` is the position (from 1) its first record takes
// in the result. 0.
int EscriuObjecteNoEtiquetat(char *const *receptors, uint32_t n_receptors, uint32_t element, uint32_t o,
                             const CAMP_BD_XP *camps, const CORRESPONDENCIA_CAMPS *corresp, uint32_t ncamps,
                             REPORTATGE_ETIQUETATGE *r, const char *origen);
// A receptor element with relations, once its donor records are gathered and reduced. 0.
int EscriuObjecteEtiquetat(char *const *receptors, uint32_t n_receptors, char *const *donants, uint32_t n_donants,
                           const CAMP_BD_XP *camps, const CORRESPONDENCIA_CAMPS *corresp, uint32_t ncamps,
                           const INDEX_REGISTRES_ELEMENT *index_donant, const RELACIO_ELEMENTS *relacions,
                           uint32_t n_relacions, REPORTATGE_ETIQUETATGE *r, const char *origen,
                           uint32_t tractament_previes);

// What the report says about the tables of a transfer. Under node creation the caller gives as
// receptor the name, initial element count and record count meant for the report.
struct DADES_REPORTATGE
{
    const char *cami_donant, *extensio_donant;
    uint32_t objectes_donant, registres_donant;
    const char *cami_receptor, *extensio_receptor;
    uint32_t objectes_receptor, registres_receptor;
    const char *cami_resultat; // without extension
    const char *extensio_resultat;
    uint32_t objectes_resultat, registres_resultat; // receptor element count, records written
    const CAMP_BD_XP *camps_resultat;
    uint32_t ncamps_resultat;
    const CORRESPONDENCIA_CAMPS *corresp;
    const CAMP_BD_XP *camps_donant, *camps_receptor;
    bool llegenda_origen; // proximity with node creation: the origin legend under the tables
};
// Writes the report into the caller's stream, then closes and deletes the work files whatever
// happens. 0, or 1 when a work file could not be copied into it (messages 7219 and 24 in one box,
// the rest of the report left out); other write failures are passed over.
int EscriuReportatgeEtiquetatge(FILE *f, REPORTATGE_ETIQUETATGE *r, const DADES_REPORTATGE *d);

// The text, then its rule line (the text is changed into it in place). 0, or -1 when a write fails.
int EscriuLiniaSubratllada(FILE *f, char *text);
// After the leading blanks, '|' becomes '+', '+' stays and every other character '-', in place;
// the line is written. 0, or -1 when the write fails.
int EscriuLiniaSeparadora(FILE *f, char *text);
// File name, object count and record count of one table. 0, or -1 when a write fails.
int EscriuDadesTaula(FILE *f, const char *cami, const char *sufix, uint32_t n_objectes, uint32_t n_registres);
// "ID. " and the extension in upper case, in a static buffer valid until the next call.
const char *DonaCapcaleraIdentificador(const char *extensio);
// The whole work file, from its start, into the report. 0, or -1 when a write fails.
int CopiaFitxerTemporalAlReportatge(FILE *reportatge, FILE *treball);
