// Tables and the file references in their character fields: when a table is gathered, every
// value of the chosen 'C' fields that names a readable file is gathered too, with its own
// companions. The fields are chosen by a list (the hyperlink fields that a ".rel" declares, the
// file fields of a symbol table) or all of them.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "kxz/dependencies.h"

#include <cstdint>

// Fields of a table to scan, zero-filled by its owner before use.
struct LLISTA_CAMPS
{
    uint32_t n;
    char **Noms;   // owned names
    uint32_t Tots; // 1: every character field, whatever Noms holds
};

// One chosen field: the width of its values, the offset of its value in the first record and
// the bytes between the end of one value and the start of the next.
struct PLA_CAMP_RECORREGUT
{
    uint32_t Amplada;
    uint32_t Primer;
    uint32_t Salt;
};

// The gatherer of ".dbf" files. A null base means the table itself; a null field list scans
// every character field, an empty one (not marked Tots) none. 0 success, 1 failure.
int AfegeixTaulaDBF(LLISTA_DEPENDENCIES *llista, const char *taula, const char *base,
                    const LLISTA_CAMPS *camps, int32_t pare, uint32_t tipus);
// The fields of the table described in a ".rel" that hold links or embedded content (sections
// "<taula>:<field>" with "EsHipervincle" or "EsContingutIncrustat" 1); every character field
// for a ".rel" older than 4.2. `seccions` (n names) or null to read them from the ".rel".
int DonaCampsHipervincleTaula(const char *seccio_taula, char **seccions, uint32_t n_seccions,
                              LLISTA_CAMPS *camps, const char *rel, const char *taula,
                              LLISTA_DEPENDENCIES *llista);
// The file fields of a symbol table ("FI_PATRO", "FI_ICONA", "FI_SIMBOL"). 0, or 1 when the table
// cannot be opened.
int DonaCampsFitxerTaulaSimbols(LLISTA_CAMPS *camps, const char *taula, LLISTA_DEPENDENCIES *llista);
void AlliberaLlistaCamps(LLISTA_CAMPS *camps);
// The scan plan of the chosen 'C' fields, in the table's order (a heap array the caller frees,
// null when none). 0, or 1 when memory runs out (message 264).
int DonaCampsCaracterARecorrer(const BASE_DADES_XP *bd, uint16_t *n, PLA_CAMP_RECORREGUT **pla,
                               const LLISTA_CAMPS *camps);

// Dispatch entry of ".dbf" files: the table with every character field scanned.
int RecullDependenciesTaulaDBF(LLISTA_DEPENDENCIES *llista, const char *cami, int32_t pare, uint32_t tipus);
