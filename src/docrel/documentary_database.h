// Queries of a documentary (bibliographic) database reached through ODBC: the title, an alternate
// title, the publisher, the authors, the abstract and the file size of one document, taken into
// a layer's metadata record or checked against it. The record names the database (a ".dsn" file
// or a database file, opened only through the checked roads of the ODBC layer) and the document's
// identifier, which enters every query as a bound parameter, never as SQL text.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// Operations.
#define DOC_BD_COMPROVA_DOCUMENT 0
#define DOC_BD_OMPLE_TOT 1
#define DOC_BD_TITOL 2
#define DOC_BD_TITOL_ALTERNATIU 3
#define DOC_BD_AUTORS 4
#define DOC_BD_PUBLICADOR 5
#define DOC_BD_RESUM 6
#define DOC_BD_MIDA_FITXER 7
#define DOC_BD_COMPARA 8

// Results (the worst outcome of the operation).
#define DOC_BD_FET 0
#define DOC_BD_DUBTE 1
#define DOC_BD_FALLA 2

// `index` is the alternate title (3), the author party (4) or the publisher party (5) of the
// record that the operation fills. With `mostra` 0 no box is shown (a question answers No).
// 0 done, 1 done after a reported doubt or absence that left the record as it was, 2 not found or
// failed. Operation 8 with a blank identifier does nothing and gives 0.
int LlegeixDocumentBDDocumental(uint8_t operacio, METADADES_CAPA *md, uint32_t index, uint8_t mostra = 1);
