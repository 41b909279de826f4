// Constraints of use and access ([OVERVIEW:CONSTRAINTSn]) and distribution information
// ([DISTRIBUTION_INFO] and [DISTRIBUTION_INFO:ORGANISME_n] with its formats, transfer options and
// order processes) of a layer's ".rel". Readers return 0 or a mask of NIVELL2_VALOR_ERRONI (0x10),
// 0x11 when memory ran out inside a transfer option; writers return 0 or 0x10 after message 40.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

#define NIVELL2_SENSE_MEMORIA_TRANSFERENCIA 0x11

// Replaces the record's constraints by those of the ".rel".
uint32_t LlegeixRestriccionsREL(const char *rel, METADADES_CAPA *md, uint32_t flags);
// Deletes the keys of section OVERVIEW:CONSTRAINTSn.
void EsborraRestriccionsREL(const char *rel, uint32_t n);
// Empties every constraint section of the file and writes the constraints of origin 0.
uint32_t DesaRestriccionsREL(const char *rel, const METADADES_CAPA *md, uint32_t flags);

// Clears the distributor and gives it one empty format, transfer option and order process. 0, or 1
// when out of memory (message 264; the distributor then owns nothing).
int InicialitzaDistribuidor(DISTRIBUIDOR_MD *distribuidor);
// Replaces the record's distributors by those of the ".rel"; every numbered format, transfer
// option and order process is read, so that a rewrite keeps them all.
uint32_t LlegeixDistribucioREL(const char *rel, METADADES_CAPA *md, uint32_t flags);
// Deletes every distributor section of the file with its sub-sections and writes the distributors
// of origin 0.
uint32_t DesaDistribucioREL(const char *rel, const METADADES_CAPA *md, uint32_t flags);
