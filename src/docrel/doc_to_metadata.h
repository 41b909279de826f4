// Metadata records of layers documented only by old documentation files: a raster record from
// the documentation records of its band files, and the horizontal reference system of a record
// from a vector documentation record.
#pragma once

#include "general/paths.h"

#include <cstdint>

struct DOC_RASTER;
struct DOC_VECTOR;
struct METADADES_CAPA;

// Build an empty record and leave the bands out.
#define MD_DES_DE_DOC_SENSE_BANDES 0x01

// A new raster record from an array of `n` band documentations (and their band paths, or null); null on
// failure (or for n 0).
METADADES_CAPA *CreaMDRasterDesDeDoc(const DOC_RASTER *docs, const char (*bandes)[MIDA_CAMI], uint32_t n,
                                     const char *separador, const char *organisme, uint32_t flags);
// The record's horizontal reference system, units, resolution and position error from a vector
// documentation.
void OmpleSistRefMDDesDeDocVector(const DOC_VECTOR *doc, METADADES_CAPA *md);
