// Reading the description of a table from a ".rel" in the REL 4 layout into a table handle: how
// the table is reached (and opening it, or building only its structure), its aliases and
// relation kind, its relational, IdGrafic and entity fields, every field's section, the tables
// joined to each field (followed recursively, also into the joined tables' own ".rel" files)
// and the geotopological fields. A description that leads back to one being read is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

struct TAULA_BD;
struct METADADES_CAPA;
struct BASE_DADES_XP;

// Read flags.
#define REL_LLEGEIX_SENSE_JOINS 0x01
#define REL_LLEGEIX_TOLERANT 0x02
#define REL_LLEGEIX_DESCRITA 0x04
#define REL_LLEGEIX_NOMES_ESTRUCTURA 0x40
#define REL_LLEGEIX_SENSE_EXPRESSIONS 0x80
#define REL_LLEGEIX_EXPRESSIONS_PERMANENTS 0x100

// 1 read; 0 failure (reported, the handle released and the owner field, when given, left a plain
// visible field). A handle that already holds a table is not opened again. `tipus_propietari`:
// 1 DBF, 2 band set, 3 ODBC, 0 without owner.
int LlegeixSeccioTaulaREL(const char *seccio, TAULA_BD *taula, void *camp_propietari,
                          uint8_t tipus_propietari, const char *rel, METADADES_CAPA *md, uint32_t flags);
// The name the metadata reader and the band reader call it by.
inline int LlegeixTaulaREL(const char *seccio, TAULA_BD *taula, void *camp_propietari, uint8_t tipus_propietari,
                           const char *rel, METADADES_CAPA *md, uint32_t flags)
{
    return LlegeixSeccioTaulaREL(seccio, taula, camp_propietari, tipus_propietari, rel, md, flags);
}
// One field section into a CAMP_BD_XP (kind 1) or a CAMP_ODBC (kind 3); kind 2 gives 1 at once.
int LlegeixDescripcioCampREL(const char *seccio, void *camp, uint8_t tipus_taula, const char *rel,
                             METADADES_CAPA *md, uint32_t flags);

// Reads one element of an index list from the section named; non-zero keeps it in the list.
typedef int (*LLEGEIX_ELEMENT_INDEX_REL)(const char *seccio, void *element, void *camp_propietari,
                                         uint8_t tipus_propietari, const char *rel, METADADES_CAPA *md,
                                         uint32_t flags);
// An index list into a new zero-filled array (null and a count of 0 when empty); identifiers and
// names (heap copies) are stored at the offsets given ((size_t)-1: none). An item without its key
// is dropped after message 397.
void LlegeixIndexsNomsCampsREL(const char *seccio, const char *clau_index, const char *prefix_clau,
                               const char *rel, uint32_t *n, void **elements, size_t mida_element,
                               size_t offset_identificador, size_t offset_nom, void *camp_propietari,
                               uint8_t tipus_propietari, METADADES_CAPA *md, uint32_t flags,
                               const char *prefix_seccio, LLEGEIX_ELEMENT_INDEX_REL llegeix);

// A table without data file whose fields are the sections "TAULA_PRINCIPAL:<field>", or null.
BASE_DADES_XP *CreaBDXPDeDescripcioREL(const char *rel);
// Marks the IdGrafic field and the fields named in [GEOMETRIA_I_TOPOLOGIA] of a BASE_DADES_XP
// (kind 1) or of the result TAULA_ODBC of an ODBC source (kind 3), with their treatments and
// units. The fields allowed are those of the record's kind of layer; a table linked into the
// record from a ".rel" of its own (`enllacada`) is of the kind that ".rel" names.
void LlegeixGeometriaTopologiaREL(void *objecte, uint8_t tipus, const char *rel, const METADADES_CAPA *md,
                                  const char *unitats_capa, bool enllacada = false);
