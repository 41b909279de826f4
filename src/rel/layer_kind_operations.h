// The operations of the layer kinds that the ".rel" sections and the whole-layer reader and writer
// call without including them: the band set of a raster layer (the raster library), the old
// documentation made from a record and written beside the layer, or read into a record (the
// documentation units), and
// the parents and hierarchy levels a record inherits from (the hierarchy inheritance). Each is
// registered here at library start (KxRegistraOperacionsBiblioteca). Unregistered, an operation
// reports an internal error and gives the neutral value (nothing read, nothing written).
#pragma once

#include "general/paths.h"

#include <cstdint>

struct CONJUNT_BANDES;
struct DOC_RASTER;
struct DOC_VECTOR;
struct METADADES_CAPA;

// Outcomes of LlegeixParesJerarquia.
#define PARES_MD_CONTINUA 0 // the reading goes on with the layer's own keys
#define PARES_MD_ACABA 1    // the reading ends with *mascara
#define PARES_MD_FUSIONAT 2 // merged: the reading ends with *mascara (see metadata_parents.h)

struct OPERACIONS_TIPUS_CAPA_MD
{
    // The band set of a raster ".rel" (raster_keys_read.h, raster_keys_write.h).
    CONJUNT_BANDES *(*LlegeixConjuntBandes)(const char *rel, METADADES_CAPA *md, uint32_t *resultat,
                                            uint32_t opcions);
    uint32_t (*EscriuConjuntBandes)(CONJUNT_BANDES *conjunt, const char *rel, METADADES_CAPA *md,
                                    uint32_t opcions);
    // The old documentation of a record (doc_from_metadata.h): the DOC_RASTER array of a raster
    // (NombreDocs records, one per band) or the DOC_VECTOR of a vector layer (released with
    // AlliberaDocVector), made, counted, released, and written as the ".doc" of each band or the
    // documentation of the vector layer (a DESA_MD_ mask, 0 written).
    DOC_RASTER *(*CreaDocsRaster)(const METADADES_CAPA *md, const char *cami);
    DOC_VECTOR *(*CreaDocVector)(const METADADES_CAPA *md, const char *cami);
    uint32_t (*NombreDocs)(const METADADES_CAPA *md);
    void (*AlliberaDocsRaster)(DOC_RASTER *docs, uint32_t n);
    uint32_t (*EscriuDocsRaster)(const METADADES_CAPA *md, DOC_RASTER *docs);
    uint32_t (*EscriuDocVector)(const char *rel, DOC_VECTOR *doc);
    // The records the reader makes from old documentation for a layer without a current ".rel"
    // (doc_to_metadata.h, vector_doc_metadata.h).
    METADADES_CAPA *(*CreaMDRasterDesDeDoc)(const DOC_RASTER *docs, const char (*bandes)[MIDA_CAMI],
                                            uint32_t n, const char *separador, const char *organisme,
                                            uint32_t flags);
    METADADES_CAPA *(*CreaMDVectorDesDeDoc)(const DOC_VECTOR *doc, char tipus, const char *cami,
                                            const char *separador, const char *organitzacio, uint32_t flags);
    // The reader's steps for the parents of a layer (metadata_parents.h).
    void (*LlegeixCamiPare)(METADADES_CAPA *md, const char *rel);
    int (*LlegeixParesJerarquia)(METADADES_CAPA **md, const char *rel, uint32_t flags, uint32_t *mascara);
    void (*AcabaParesJerarquia)(METADADES_CAPA *md, uint32_t flags);
    int (*LlegeixSistRefTopologia)(METADADES_CAPA *md, const char *rel, uint32_t *mascara);
};
void RegistraOperacionsTipusCapaMD(const OPERACIONS_TIPUS_CAPA_MD &operacions);
// The registered operations (every one set: the missing ones report and give the neutral value).
const OPERACIONS_TIPUS_CAPA_MD &DonaOperacionsTipusCapaMD();
