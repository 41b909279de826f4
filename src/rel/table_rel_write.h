// Writing the description of a table into a ".rel" in the REL 4 layout: the table section (how
// the table is reached, its relation kind, its relational field), one section per field (types,
// separators, descriptions, visibility, treatment, hyperlinks, units, display width, quality),
// the lists of tables joined to a field (each written by the same procedure, into this file or
// into the joined table's own ".rel"), [GEOMETRIA_I_TOPOLOGIA] and the [VERSIO] that goes first.
#pragma once

#include <cstddef>
#include <cstdint>

struct TAULA_BD;
struct METADADES_CAPA;

// Write flags.
#define REL_TAULA_NO_REESCRIU_REL_PROPI 0x04 // a joined table's own existing ".rel" is left alone
#define REL_TAULA_DESCRIU_ESTRUCTURA 0x08    // field types, connection keys, "DescritaAlREL"
#define REL_TAULA_ESCRIVIBLE_COMPROVAT 0x20  // the caller made sure the ".rel" can be written

// 1 written, 0 failure (reported). A handle whose NoEscriureAlREL is set is not written (1).
int EscriuSeccioTaulaREL(const char *seccio, TAULA_BD *taula, const char *rel, METADADES_CAPA *md,
                         uint32_t flags);
// One field section; `camp` is a CAMP_BD_XP for a DBF handle or no handle, a CAMP_ODBC for an
// ODBC handle. 1 written, 0 failure.
int EscriuDescripcioCampsREL(const char *seccio, void *camp, TAULA_BD *taula, const char *rel,
                             METADADES_CAPA *md, uint32_t flags);

// Writes one element of an index list into the section named; non-zero on success.
typedef int (*ESCRIU_ELEMENT_INDEX_REL)(const char *seccio, void *element, const char *rel,
                                        METADADES_CAPA *md, uint32_t flags);
// An index list of elements laid out in an array: the index key lists their identifiers, the
// key prefix plus an identifier holds the element's name, and each element is written by the
// callback into the section made of the section prefix and its name. Missing identifiers and
// names are made ("%u_%s" of the 1-based position and the section, ':' as '_') and stored in the
// elements (heap texts). An element whose skip byte is not 0 is left out. The old list and the
// sections it named are removed first. 0 written, 1 failure.
int EscriuIndexsNomsCampsREL(const char *seccio, const char *clau_index, const char *prefix_clau,
                             const char *rel, uint32_t n, void *elements, size_t mida_element,
                             size_t offset_identificador, size_t offset_nom, size_t offset_salta,
                             METADADES_CAPA *md, uint32_t flags, const char *prefix_seccio,
                             ESCRIU_ELEMENT_INDEX_REL escriu);
// The writer of one table of a join list (a TAULA_BD element) for EscriuIndexsNomsCampsREL: its
// table section. Non-zero written.
int EscriuClausTaulaREL(const char *seccio, void *element, const char *rel, METADADES_CAPA *md,
                        uint32_t flags);
// Removes an index list, the sections it names and, recursively, their own join lists. 0, or 1
// when out of memory.
int EsborraTaulesJoinREL(const char *seccio, const char *clau_index, const char *prefix_clau, const char *rel,
                         const char *prefix_seccio);

// Rewrites [GEOMETRIA_I_TOPOLOGIA] from the fields of a BASE_DADES_XP (kind 1) or of the result
// TAULA_ODBC of an ODBC source (kind 3). 0 written, 1 write failure.
int EscriuGeometriaTopologiaREL(const void *objecte, uint8_t tipus, const char *rel);

// Moves [VERSIO] in front of the other sections and drops the leading comments. 0 done, 1
// failure (reported); the file is replaced whole or left as it was.
int MouVersioAlPrincipiREL(const char *rel);
