// The one entry to a layer's metadata: LlegeixMetaDades finds the ".rel" of a data file (or takes
// the ".rel" given), checks its version and reads it section by section into a new metadata
// record. The caller owns the record whenever the pointer it gets back is not null, also after a
// failure, and releases it with AlliberaMetaDades.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// ---- Reading flags
#define LLEGEIX_MD_SENSE_TAULES 0x1        // no [ATTRIBUTE_DATA] nor [TAULA_PRINCIPAL]
#define LLEGEIX_MD_SENSE_DATES_NIVELL2 0x2 // no ContentDate, temporal quality nor second level
#define LLEGEIX_MD_CREA_SIST_REF 0x10      // build the reference-system object
#define LLEGEIX_MD_BANDES_PER_PATRO 0x40   // old rasters: band files by name pattern
#define LLEGEIX_MD_CERCA_REL 0x100         // ask among all candidate ".rel" files of an image
#define LLEGEIX_MD_SUFIX_PRIMER 0x200      // the first language slot's keys carry a suffix
#define LLEGEIX_MD_SENSE_PARES 0x400       // read no parent records
#define LLEGEIX_MD_TAULA_DOC 0x800         // old documentation: main-table reading option
#define LLEGEIX_MD_MANTE_PARES 0x4000      // keep the parent records after the merge
#define LLEGEIX_MD_SENSE_EXPRESSIONS 0x8000

// ---- Result bits (several may be set together)
#define MD_LLEGIDA_SENSE_MEMORIA 0x1u // out of memory (or an old documentation file unread)
#define MD_LLEGIDA_SENSE_REL 0x2u     // no usable ".rel" or a refused question; with 0x4
#define MD_LLEGIDA_NO_USABLE 0x4u     // the record is not usable: callers test this bit
#define MD_LLEGIDA_SENSE_TAULA 0x8u   // the attribute table could not be read; with 0x4
#define MD_LLEGIDA_AVIS 0x10u         // a value or text could not be taken; usable
#define MD_LLEGIDA_SIST_REF 0x20u     // the reference-system object could not be built; usable
#define MD_LLEGIDA_CAPA_BD 0x400u     // the database layer could not be opened; with 0x4

// Reads the metadata of `cami` (a data file, a ".rel", an old documentation file or an
// "ecwp://" name) into a new record at `*md` (set to null first). `docs`, when given, receives
// the layer's old documentation records, or null. Returns the result mask; 0 is a clean read.
uint32_t LlegeixMetaDades(const char *cami, METADADES_CAPA **md, void **docs, uint32_t flags);
