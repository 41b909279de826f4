// Creation date and organisations of the second level of a layer's ".rel" ([OVERVIEW]
// CreationDate, nOrganismes and the sections OVERVIEW:ORGANISME_n).
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

// Flags of the second-level writer used here.
#define NIVELL2_ESBORRA_DATA_CREACIO 0x10
#define NIVELL2_SENSE_CANVIS 0x80

// Reads [OVERVIEW] CreationDate into the record (absent: the interval unset). 0, or 0x10 for a
// wrong date (message shown).
uint32_t LlegeixDataCreacio(const char *rel, METADADES_CAPA *md);
// Unless NIVELL2_SENSE_CANVIS, the creation date is recomputed from the last-write times of the
// layer's band files (none found: unset); then written, or deleted when unset. 0, or 1 after
// message 40 or 264.
int DesaDataCreacio(const char *rel, METADADES_CAPA *md, uint32_t flags);
// The organisations the writer writes: origin byte 0, and of the authors taken from the
// documentary database only the first.
uint32_t ComptaOrganismesADesar(const METADADES_CAPA *md);
