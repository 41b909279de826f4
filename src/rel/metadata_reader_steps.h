// The state of one reading of a layer's ".rel" shared by the steps of the metadata reader, and
// the steps that fill the overview, the technical keys, the extent, the reference systems, the
// attribute tables and the identification of the record. Internal to the reader.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

struct LECTURA_MD
{
    uint32_t flags;
    uint32_t mascara;
    char *rel;     // the reader's own copy of the ".rel" path
    char sufix;    // the suffix letter of the ".rel", 0 when none
    bool es_taula; // a stand-alone table
    bool rel_propi;
    bool es_sde;
    bool es_sdo;
    METADADES_CAPA *md;
    METADADES_CAPA *md_propi; // the record of the own ".rel", released by the exit
    bool arc_source_usable; // the arc source of a polygon layer can give the reference system
    bool ambit_de_fulls;    // the extent is left for the aggregated sheets
};

// Each step adds its bits to the reading's mask; false ends the reading there (out of memory).
// The objects letter and the format kind.
void LlegeixObjectesMD(LECTURA_MD *l);
// [OVERVIEW:ASPECTES_TECNICS] and the technical comments.
bool LlegeixAspectesTecnicsMD(LECTURA_MD *l);
// [EXTENT], toler_env, the content dates, the reference systems and the cell size of rasters.
bool LlegeixAmbitISistRefMD(LECTURA_MD *l);
// [ATTRIBUTE_DATA] of rasters or [TAULA_PRINCIPAL] of the others.
void LlegeixTaulesMD(LECTURA_MD *l);
// FileIdentifier, the documentary database, code and codeSpace, the titles, the aggregations,
// the lineage, the second level and the band summary.
bool LlegeixIdentificacioMD(LECTURA_MD *l);

// The roads of layers without a current ".rel". Each leaves the record, when one was made, in
// `*md` and l->md, and adds its bits to the reading's mask.
// An image of a foreign format, or an "ecwp://" stream, read from the image file itself.
void LlegeixCamiImatgeMD(LECTURA_MD *l, const char *cami, METADADES_CAPA **md);
// Raster and vector layers described by their old documentation files.
void LlegeixCamiDocumentacioMD(LECTURA_MD *l, const char *cami, METADADES_CAPA **md, void **docs);
