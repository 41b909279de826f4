// Sorting a table's records by one or more key fields, each ascending or descending, into a new
// table or in place. The sorted table is written under a temporary name and put in place only
// when complete: the table read is never overwritten while it is being read.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Options of OrdenaDBF.
#define ORDENA_DBF_COMPROVA 0x2         // check the arguments and ask before overwriting
#define ORDENA_DBF_NUMEROS_COM_TEXT 0x4 // 'N' keys compared as their texts

// 1 done, 0 failure (reported). Without an output name the table is sorted in place.
uint32_t OrdenaDBF(const char *nom, uint32_t nclaus, const uint32_t *camps, const uint8_t *descendent,
                   const char *sortida, uint32_t opcions);

// Releases what a sort holds: each table given (closed and freed) and the three blocks.
void AlliberaRecursosOrdenacio(BASE_DADES_XP *bd, BASE_DADES_XP *sortida, void *index, void *offsets,
                               void *comparadors);

// Adds to *p the n values that precede it in memory (running sums of slot sizes).
void SumaValorsAnteriors(uint32_t *p, uint32_t n);
