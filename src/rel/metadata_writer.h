// Writing a layer's metadata record as its ".rel": choosing the file (the kind letter of the data
// file, or the common name of a multiband raster), guarding the bands another ".rel" on disk
// already describes, choosing between the REL 4 layout and the old documentation files, and the
// writer proper, which writes every section in a fixed order and deletes what holds a default.
//
// metadata_writer.cpp: DesaMetaDades, the band check and the old documentation files.
// metadata_writer_rel.cpp: EscriuMetaDadesREL and its delegation, identification and reference
// system steps.
// metadata_writer_sections.cpp: hierarchy level, aggregations, technical aspects and extent.
#pragma once

#include <cstdint>

struct METADADES_CAPA;
struct QUALITAT_MD;
struct SLOT_IDIOMA_MD;

// ---- Flags of DesaMetaDades and EscriuMetaDadesREL
#define DESA_MD_SENSE_TAULA 0x0001          // no table description
#define DESA_MD_SENSE_NIVELL2 0x0002        // no second-level sections
#define DESA_MD_NOMES_REL4 0x0004           // never the old documentation files
#define DESA_MD_NOMES_DOC 0x0008            // only the old documentation files
#define DESA_MD_SENSE_DONANT 0x0010         // the [DONA_METADADES] delegation is not followed
#define DESA_MD_SIST_REF_ARCS 0x0020        // nodes and polygons rewrite their arcs' system
#define DESA_MD_COMPROVA_BANDES_REL 0x0040  // band check also when given the ".rel" itself
#define DESA_MD_SENSE_CANVIS_MMD 0x0080     // metadata about the metadata left unchanged
#define DESA_MD_LLISTA_RELS 0x0100          // the multiband search lists every candidate
#define DESA_MD_SUFIX_PRIMER 0x0200         // language suffixes on every slot
#define DESA_MD_SENSE_COMPROVA_BANDES 0x0400 // no band check
#define DESA_MD_DONANT_NO_ESCRIT 0x0800     // a donor file is named but not written
#define DESA_MD_NOM_ESPERAT 0x1000          // the expected ".rel" name, without search
#define DESA_MD_ESBORRA_REL 0x2000          // an existing ".rel" is deleted first

// ---- Result mask (0 success)
#define DESA_MD_SENSE_MEMORIA 0x001
#define DESA_MD_SENSE_NOM 0x002
#define DESA_MD_NO_ESCRIT 0x004
#define DESA_MD_ERROR_TAULA 0x008
#define DESA_MD_AVIS 0x010
#define DESA_MD_ERROR_ESCRIPTURA 0x100
#define DESA_MD_ERROR_INTERN 0x200

// ---- Answers of ComprovaBandesNoDescrites
#define BANDES_MD_CONTINUA 0
#define BANDES_MD_ARGUMENTS 2
#define BANDES_MD_NO_ESCRIURE 4
#define BANDES_MD_SENSE_MEMORIA 5

// Writes the record for the data file (or the ".rel") `cami`. `docs` are the layer's old
// documentation records for the old files (null: built from the record); `rel`, when given
// (at least 260 bytes), receives the ".rel" path used. The result mask; 1 alone for a data path
// that is not one of the bands of a multiband record.
uint32_t DesaMetaDades(const char *cami, METADADES_CAPA *md, void *docs, char *rel, uint32_t flags);
// The two steps of DesaMetaDades apart, so that a caller can keep the ".rel" before it changes:
// the ".rel" it would write for `cami` with `flags` (the search of a multiband raster's, with its
// boxes, included) into `rel` (at least 260 bytes), 0 or the mask of a path that names none; then
// the record written into that ".rel" as DesaMetaDades writes it, nothing searched again.
uint32_t DonaRELMetaDades(const char *cami, METADADES_CAPA *md, uint32_t flags, char *rel);
uint32_t DesaMetaDadesAlREL(const char *cami, const char *rel, METADADES_CAPA *md, void *docs,
                            uint32_t flags);

// The REL 4 writer: every section of the record into the ".rel", in its fixed order, then the
// empty sections deleted and the file flushed. The result mask.
uint32_t EscriuMetaDadesREL(const char *rel, METADADES_CAPA *md, uint32_t flags);

// [METADADES] "hierarchyLevel" and "hierarchyLevelName". 0, or 1 when a key cannot be written.
int EscriuNivellJerarquicREL(const char *rel, const METADADES_CAPA *md);
// The numbered sections IDENTIFICATION:AGGREGATION_INFO<n> of the record's aggregations (its
// parent link excepted), those left from a longer list deleted. 0, or 1 when a key cannot be
// written or memory runs out (message 264).
int EscriuAgregacionsREL(const METADADES_CAPA *md, const char *rel);
// [OVERVIEW:ASPECTES_TECNICS]: alternative location, kind-specific keys and comments. Adds its
// failures to `*mascara`; 0 go on, 1 stop (the mask holds why).
int EscriuAspectesTecnicsREL(const char *rel, const METADADES_CAPA *md, bool capa_bd, uint32_t flags,
                             uint32_t *mascara);
// [EXTENT]. 0, or 1 when a key cannot be written.
int EscriuAmbitREL(const char *rel, const METADADES_CAPA *md);

// The old documentation files of the layer (one ".doc" per band of a raster, the vector
// documentation otherwise) and, for a vector layer with a table, its description. A mask
// (0, 0x006, 0x008 or 0x100).
uint32_t EscriuDocumentacioAntiga(const char *rel, METADADES_CAPA *md, void *docs, uint32_t flags);

// Whether the bands that the ".rel" on disk describes are all among those to be written: mode 1
// takes the band files of the record `dades` (a METADADES_CAPA), mode 2 the array of `n` names
// `dades` (char *[]). With `pregunta` the user decides on the missing ones (Yes when boxes are
// silenced); without it any missing band refuses. BANDES_MD_*.
int ComprovaBandesNoDescrites(const char *rel, int mode, const void *dades, uint32_t n, bool pregunta);

// The lineage of a record's quality block into [QUALITY:LINEAGE] and its sections. 0, or 1 on a
// refused key.
int EscriuQualitatLlinatgeREL(const QUALITAT_MD *qualitat, const char *rel, const SLOT_IDIOMA_MD *idiomes,
                              int sufix_primer);
// The lineage of a layer whose metadata a donor holds: its own processes into `seccio` (the
// process sections under `base`). 0, or 1 on a refused key.
int EscriuLlinatgeDonantREL(const QUALITAT_MD *qualitat, const char *seccio, const char *base, const char *rel,
                            uint8_t rol_defecte, const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
