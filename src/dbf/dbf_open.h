// Describing, opening, creating and closing tables. ObreDBF reads a table's header into a new
// descriptor and closes the file at once; ObreFitxerBDXP opens the data file (a stdio stream or a
// memory-buffered file, by ModeAcces) after checking that nobody changed it since it was
// described, and TancaFitxerBDXP closes it and records its new state.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Values of the read-.rel flag of ObreDBF.
#define OBRE_DBF_SENSE_REL 0
#define OBRE_DBF_AMB_REL 1

// A new descriptor, or null (reported; message 9868 when another program is changing the table
// or its layer past the reader's wait).
BASE_DADES_XP *ObreDBF(const char *nom, uint8_t llegeix_rel);
BASE_DADES_XP *ObreDBFAmbREL(const char *nom);
// The same, without the ".rel", for a table held under a name that is not a table's (a
// replacement being written): the name is taken as it stands.
BASE_DADES_XP *ObreDBFDeFitxer(const char *cami);

// 0 opened, 1 not opened (after message 9868, when `interactiu`, while another program is changing
// the table past the reader's wait).
int ObreFitxerBDXP(BASE_DADES_XP *bd, uint32_t link);
int ObreFitxerBDXPInteractiu(BASE_DADES_XP *bd, uint32_t link, uint8_t interactiu);
// 1 when the file's new state could be taken, else 0; 0 also when the table's own file did not
// close well (what it was writing may be lost), after message 25.
int TancaFitxerBDXP(BASE_DADES_XP *bd, uint32_t link);
// The close of a table's own file after the caller wrote through it: the records or the record
// count written last are only sure once it closes well. 1 closed (its new state taken as
// TancaFitxerBDXP does); 0 after message 25 and the write-error message naming `nom` (null: the
// table's file). A table only read is closed with TancaFitxerBDXP.
int TancaTaulaEscritaBDXP(BASE_DADES_XP *bd, const char *nom = nullptr);
void TancaTotsFitxersBDXP(BASE_DADES_XP *bd);
// 0 opened, 1 failed. *bd may be replaced by a new descriptor; it stays as it is while another
// program is changing the table past the reader's wait (message 9868).
int RellegeixBDXPSiHaCanviat(BASE_DADES_XP **bd, uint32_t link);
int NoEsTaulaJoinTemporal(const char *cami);
// 1 written, 0 failed.
int CreaNouFitxerDBF(BASE_DADES_XP *bd, const char *nom, uint8_t interactiu);

// Closes the table's data file when it is open, frees the table, shows message 9091 when
// `avisa` is 1 and frees `bloc` (heap).
void TancaIAlliberaBDXP(BASE_DADES_XP *bd, void *bloc, uint8_t avisa);
