// A citation (CITACIO_MD) in a section of a ".rel": titles, alternate titles, dates, edition,
// identifiers, the responsible parties in the sections "<section>:ORGANISME_<j>", the lowest
// presentation form, other details, collective title, ISBN and ISSN.
#pragma once

#include "rel/citation.h"
#include "rel/metadata_languages.h"

#include <cstdint>

#define PREFIX_ORGANISME_CITACIO "ORGANISME_"

// Flag: the first language slot's keys carry their suffix too.
#define CITACIO_REL_SUFIX_PRIMER 1

// Reads the section into a citation that InicialitzaCitacioMD cleared. `idiomes`: the record's
// four language slots (a blank code: no language) or null for the first slot alone. Parties
// that cannot be read or are empty are skipped. 0; 1 out of memory (message 264; what was read
// stays for the caller to release).
int LlegeixCitacioREL(CITACIO_MD *citacio, const char *seccio, const char *rel, const SLOT_IDIOMA_MD *idiomes,
                      uint32_t flags);
// Replaces the section by the citation, and its party sections by the citation's parties (the
// sections of parties beyond them, with their resource sections, are removed). 0 written; 1 when
// a key or the section cannot be written (message 40; what was written before stays).
int EscriuCitacioREL(const CITACIO_MD *citacio, const char *seccio, const char *rel,
                     const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
