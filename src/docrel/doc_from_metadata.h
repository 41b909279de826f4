// Old documentation records built from a metadata record: one DOC_RASTER per band of an image,
// one DOC_VECTOR for a vector layer, the comment lines that carry a record's lineage, and the
// world file of one band of an image.
#pragma once

#include <cstdint>

struct METADADES_CAPA;
struct DOC_RASTER;
struct DOC_VECTOR;
struct LLINATGE;

// `cami` is the layer's data or ".rel" path: the folder that file names are made relative to.
// Null after a message.
DOC_VECTOR *CreaDocVectorDesDeMD(const METADADES_CAPA *md, const char *cami);
// One record per band (one when the record has no band set), in one array.
DOC_RASTER *CreaDocsRasterDesDeMD(const METADADES_CAPA *md, const char *cami);

// The old documentation records of a metadata record: for objects letter 'I' the DOC_RASTER
// array of CreaDocsRasterDesDeMD (as many as NombreDocsMD gives), otherwise the DOC_VECTOR of
// CreaDocVectorDesDeMD. Null after a message. Released with AlliberaDocsDeMD.
void *ConverteixMDADoc(const METADADES_CAPA *md, const char *cami);
// How many records ConverteixMDADoc makes for the record: its bands for a raster (one without a
// band set), one otherwise.
uint32_t NombreDocsMD(const METADADES_CAPA *md);
// Releases documentation records (null is nothing): for letter 'I' the first `n` elements of the
// DOC_RASTER array and the array (AlliberaDocsRasterDeMD), otherwise the DOC_VECTOR.
void AlliberaDocsDeMD(void *docs, uint32_t n, char objectes);
void AlliberaDocsRasterDeMD(DOC_RASTER *docs, uint32_t n);

// The records of ConverteixMDADoc written beside the layer: the ".doc" of each band of a raster
// record, or the documentation of the vector layer of `rel` (the file its band search finds).
// 0, or a DESA_MD_ mask of metadata_writer.h.
uint32_t EscriuDocsRasterMD(const METADADES_CAPA *md, DOC_RASTER *docs);
uint32_t EscriuDocVectorMD(const char *rel, DOC_VECTOR *doc);

// Appends the text split into lines and, for each dated process of the lineage that has a
// history, its topology parameters, its date line and its history line. 0, or 1 when memory ran
// out (message 264; the comment holds what was appended so far).
int AfegeixComentarisLlinatgeDoc(char **comentari, const char *text, const LLINATGE *llinatge);

// Writes the world file of the band stored in the image file from the image's metadata; the
// name written (static buffer) or null.
const char *DesaFitxerMonDeBanda(const char *imatge, const char *sufix);
