// Key lookups through a REL1 link (the associated record whose key equals a value), the text of
// a field as shown to people (a link field shows the fields of its associated record), and the
// sequential search of a text in one field of a DBF data file.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "general/memory_file.h"

#include <cstdint>
#include <cstdio>

#define REGISTRE_NO_TROBAT 0xFFFFFFFFu

// Flags of DonaValorCampPerMostrar and DonaDescripcioRegistreAssociat.
#define MOSTRA_NOMES_CAMPS_C 1
#define MOSTRA_DADES_SON_CAMP 2

// The associated record whose key equals `clau` (the link field's cell as stored), or
// REGISTRE_NO_TROBAT.
uint32_t RegistreOnEsValorRelacional(BASE_DADES_XP *bd, uint32_t link, const char *clau);

// The field's value for display into `desti` (the caller sizes it for the shown text); null
// (and "") when a link field finds no associated record. `registre` is a buffer of the
// associated record's length, used for link fields.
char *DonaValorCampPerMostrar(BASE_DADES_XP *bd, char *desti, uint32_t camp, const char *dades,
                              void *registre, const char *separador, uint32_t flags);
// The fields of an associated record, except its key, joined by the separator; the key's value
// goes to `clau` (room for the key's width + 1 and at least 11 bytes). Null (and "") when the
// record cannot be read.
char *DonaDescripcioRegistreAssociat(BASE_DADES_XP *bd, char *desti, char *clau, uint32_t link,
                                     uint32_t registre_associat, void *registre, const char *separador,
                                     uint32_t flags);

// Sequential search of `text` in one field. Without `n`: the first matching record or -1. With
// it: every match goes to *registres (a heap list the caller frees) and its count to *n; the
// result is the first match or -1.
int32_t CercaTextEnCampFitxer(FILE *f, uint32_t nregistres, uint32_t offset, uint32_t amplada,
                              uint32_t bytes_registre, const char *text, uint32_t *n, uint32_t **registres);
int32_t CercaTextEnCampFitxerMemoria(FITXER_MEMORIA *f, uint32_t nregistres, uint32_t offset,
                                     uint32_t amplada, uint32_t bytes_registre, const char *text, uint32_t *n,
                                     uint32_t **registres);
