// Links between the tables of a topology in their ".rel" files: a new table linked to the main
// table of a layer as an associated table, and the links of the source layers' ".rel" files
// carried over to the ".rel" of a new table. Both layouts: the old one ("[ASSOCIAT]" sections) and
// the current one (join lists of the main table's fields).
#pragma once

#include "topogen/generated_tables.h"

#include <cstdint>
#include <cstdio>

// Links the new table `taula_nova` (its fields `camps`, `descripcions`) to the field `camp_link`
// of the main table of `nom` + `sufix` (`nom` the layer path without extension, `sufix` such as
// "P.rel"). Old layout: an "[ASSOCIAT]" section inserted after "[PRINCIPAL]" (before the next
// header or commented header), the file replaced whole; current layout: the table joined to the
// field and the ".rel" written again. 0 done; 1 failure (reported; the ".rel" as it was).
int AssociaTaulaATopologia(const char *nom, const char *sufix, const char *camp_link, const char *taula_nova,
                           const DESCRIPTOR_CAMP_DBF *camps, const DESCRIPCIO_CAMP *descripcions,
                           uint32_t n_camps);

// Carries the links of the ".rel" files `fonts` over to the new ".rel" `rel_sortida` (old layout:
// written to its text stream `f`; current layout: join lists written into the file) for the
// fields of the new table that bear the linked field's name, or that name renamed with the
// character `caracter` ("_A" added, last character from `caracter` to the nine after it; 0 no
// renamed names). Duplicated links are carried once. 0 nothing carried (or current layout done),
// 1 at least one link written (current layout: a source whose main table is not a DBF table,
// message 9074), 2 out of memory, or a source that cannot be read or a join list not written.
int TraspassaAssociacionsREL(FILE *f, const char *rel_sortida, const DESCRIPTOR_CAMP_DBF *camps,
                             uint32_t n_camps, char caracter, const char *const *fonts, uint32_t n_fonts);
