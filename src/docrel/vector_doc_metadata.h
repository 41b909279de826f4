// A metadata record from the old documentation of a vector layer (".dvt", ".dva", ".dvn", ".dvp"
// or ".dvc" beside the data file), and the objects letter that goes with a ".rel" suffix letter.
#pragma once

#include <cstdint>

struct METADADES_CAPA;
struct DOC_VECTOR;

// Reader flag: an ASCII vector layer's identifiers are not described as a band.
#define MD_DOC_VECTOR_SENSE_BANDA 0x1u

// `tipus` is 'T', 'A', 'N', 'P' or 'V' (ASCII vector); `cami` the data file or null. A new record
// (released with AlliberaMetaDades) or null after a message.
METADADES_CAPA *CreaMDVectorDesDeDoc(const DOC_VECTOR *doc, char tipus, const char *cami, const char *separador,
                                     const char *organitzacio, uint32_t flags);
// 'I' for the image suffixes, 0 for 'V', any other letter unchanged.
char DonaLletraObjectesDeSufixRel(char sufix);
