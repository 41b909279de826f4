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

// Reads the second level of the ".rel" into the record, section by section: alternate titles,
// topic categories, languages, keywords, summary, purpose, dates, maintenance, organisations,
// content kind, constraints, user size, platform, distribution and extent. 0, or a mask of 0x10
// (0x11 when memory ran out inside a transfer option).
uint32_t LlegeixMetaDadesNivell2(const char *rel, METADADES_CAPA *md, uint32_t flags);
// The name the metadata reader calls it by.
inline uint32_t LlegeixMDNivell2(const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    return LlegeixMetaDadesNivell2(rel, md, flags);
}
// Writes the second level in the same order, deleting what an earlier record left. Unless
// NIVELL2_SENSE_CANVIS the user's default organisation is added to the record when missing.
// 0, 0x10 after a failed write or an inconsistent record, 1 when the temporal quality could not
// be written (the distribution is then not written).
uint32_t DesaMetaDadesNivell2(const char *rel, METADADES_CAPA *md, uint32_t flags);
