// Physical join of two DBF tables: a new table holding chosen fields of each main record and of
// the records of a second table whose key fields match it. The second table is read once into
// one index sorted by key; each main record is then looked up by binary search. Also the growable
// list of record numbers with which the table tools name chosen records.
//
// The key layout and comparators live in this unit's state: one join runs at a time.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// A growable list of record numbers.
struct LLISTA_REGISTRES
{
    uint32_t capacitat; // entries allocated
    uint32_t n;         // entries in use
    uint32_t *registres;
};

// Match modes of JoinFisicDBFIRP.
#define JOIN_DBF_TOTES_COINCIDENCIES 1  // one output record for every matching second record
#define JOIN_DBF_PRIMERA_COINCIDENCIA 2 // one output record for the first matching one only

// Most output fields a join can make.
#define MAX_CAMPS_JOIN_DBF 13421772u

// Value of a numeric key that does not read as a number.
#define CLAU_JOIN_NO_NUMERICA (-2.9e+301)

// Writes the join of `principal` and `secundaria` on `n_claus` key fields (`claus_principal[k]`
// of the main table matched with `claus_secundaria[k]` of the second) into `sortida` (".dbf"
// added when it lacks it). `parells` holds 2 u32 per output field (source field, output
// position): first the `n_camps_principal` pairs of the main table, then the `n_camps_secundaria`
// pairs of the second. Key indices, source indices and output positions (each named exactly once)
// are checked whatever `comprova` says; with `comprova` 1 the records, key types and widths are
// checked too. With `conserva_sense_parella` a main record without a match is written with blank
// second fields. With `nomes_llista` only the main records that `llista` names (ascending) are
// joined. A given list ends with one entry per output record: the entry of the main record that
// produced it (without `nomes_llista` the list holds one entry per main record; with it, the
// record numbers themselves). The new table is written under a temporary name beside the output
// and takes the output's place only when complete, so a failure leaves an earlier file as it was.
// An empty result is not kept (nor is an earlier file of that name) unless `conserva_buida`.
// 1 done (also when an empty result was deleted), 0 failure (reported).
uint32_t JoinFisicDBFIRP(const char *principal, const char *secundaria, const char *sortida, uint32_t n_claus,
                         const uint32_t *claus_principal, const uint32_t *claus_secundaria,
                         uint32_t n_camps_principal, uint32_t n_camps_secundaria, const uint32_t *parells,
                         uint8_t mode, uint8_t conserva_sense_parella, uint8_t comprova, uint8_t nomes_llista,
                         LLISTA_REGISTRES *llista, uint8_t conserva_buida);

// The list's `n` entries allocated and set to 0, 1, ... n - 1. 1 done; 0 out of memory (message
// 264, the list emptied).
uint32_t InicialitzaLlistaRegistres(LLISTA_REGISTRES *llista);
// Room for at least `n_mes` more entries than the capacity. 1 done; 0 out of memory (message 264,
// the list emptied).
uint32_t AmpliaLlistaRegistres(LLISTA_REGISTRES *llista, uint32_t n_mes);
void BuidaLlistaRegistres(LLISTA_REGISTRES *llista);

// Compares two index entries (or a search key with an entry) slot by slot with the key layout
// of the running join: <0, 0, >0.
int ComparaEntradesIndexJoin(const void *a, const void *b);

// Closes and frees each table given and the two key arrays; forgets the key layout.
void AlliberaRecursosJoin(BASE_DADES_XP *principal, BASE_DADES_XP *secundaria, BASE_DADES_XP *sortida,
                          void *offsets, void *comparadors);

// Forgets the key layout (tests).
void ReiniciaEstatJoin();
