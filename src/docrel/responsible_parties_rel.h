// A responsible party in a section of its own of a ".rel" (or of the parameter file): role as an
// ISO code "%03d", "origen", the three names, numbered phones, faxes, delivery points and e-mails,
// the address, the two multilingual contact texts, and each online resource in the section
// "<party section>:ONLINE_RESOURCE_<K>". The writer removes what an earlier, larger party left.
#pragma once

#include "rel/metadata_languages.h"
#include "settings/responsible_parties.h"

#include <cstdint>

struct METADADES_CAPA;

// Value of "origen" for a party kept in the documentary database.
#define ORIGEN_BD_DOCUMENTAL "#BD_DOCUMENTAL#"
#define PREFIX_RECURS_EN_LINIA "ONLINE_RESOURCE_"

// Results of the readers.
#define RESPONSABLE_REL_LLEGIT 0
#define RESPONSABLE_REL_VALOR_ERRONI 16
#define RESPONSABLE_REL_SENSE_MEMORIA 17

// Flag: the first language slot's keys carry their suffix too.
#define RESPONSABLE_REL_SUFIX_PRIMER 1

// Reads the party (empty on entry) from the section. `idiomes` is the record's list of four
// language slots (a blank code: no language) or null for slot 0 alone without suffix. A party
// whose "origen" is ORIGEN_BD_DOCUMENTAL is read only when `documental` and `md_documental` are
// given: an author raises `*autor` (when given) for the caller to fill from the documentary
// database; a publisher is filled from that database into the record's organisation
// `index_documental` (the party being read, which the caller placed there), and any answer but
// 0 of the database gives 16. 0; 16 after a wrong value (message 456, the
// value ignored; a wrong role or "origen" ends the reading); 17 out of memory (message 264).
int LlegeixResponsableREL(RESPONSABLE *responsable, const char *seccio, const char *rel, uint8_t rol_defecte,
                          const SLOT_IDIOMA_MD *idiomes, uint32_t flags, bool documental,
                          METADADES_CAPA *md_documental, uint32_t index_documental, uint8_t *autor);
// Reads the "n_onlineResource" resources of a party's section into a new array (none: null and
// 0). A resource is kept when it has a linkage, a description or a function. 0, 16 or 17 as above.
int LlegeixRecursosEnLiniaREL(RECURS_EN_LINIA **recursos, uint32_t *n, const char *seccio, const char *rel);
// Writes the party into the section, deleting the keys of empty values, the role when it is the
// default, the numbered keys and resource sections beyond those written, and every suffixed form
// of the two contact texts before writing the slots in use. A documentary party is written as its
// role and "origen" alone (its names and resource sections removed). 0 done; 1 when a key cannot
// be written (message 40; the keys after it are not written).
int EscriuResponsableREL(const RESPONSABLE *responsable, const char *seccio, const char *rel,
                         uint8_t rol_defecte, const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
