// A small DBF table held whole in memory, sorted on one field and searched by key (the language
// tables of the general library use it). 0 success, 1 failure, except the search.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

struct TAULA_DBF_MEMORIA
{
    char *NomFitxer;   // owned
    BASE_DADES_XP *bd; // opened without its ".rel"
    char **registres;  // one pointer per record into `bloc`; sorting reorders these only
    char *bloc;        // every record as stored, in file order
};

// Options of CarregaDBFEnMemoria.
#define CARREGA_DBF_MEMORIA_INFORMA 1
#define CARREGA_DBF_MEMORIA_AUXILIAR 2

// Results of CercaClauDBFEnMemoria besides a position (0 or more).
#define CLAU_DBF_MEMORIA_NO_TROBADA (-1)
#define ERROR_CERCA_DBF_MEMORIA (-2)

int CarregaDBFEnMemoria(TAULA_DBF_MEMORIA *taula, const char *nom, uint8_t opcions);
int OrdenaDBFEnMemoria(TAULA_DBF_MEMORIA *taula, uint32_t camp);
// A field that runs past the record (a damaged header) holds no value in any record: sorting on
// it keeps the order, a search on it finds nothing and its cells read empty.
// Position in the sorted pointer array of a record whose field equals the key (cut or padded
// with blanks to the field's width, compared as stored); CLAU_DBF_MEMORIA_NO_TROBADA when none;
// ERROR_CERCA_DBF_MEMORIA when the table is not loaded, the field does not exist or memory runs
// out, so that a failure is never taken for a position.
int64_t CercaClauDBFEnMemoria(TAULA_DBF_MEMORIA *taula, uint32_t camp, const char *clau);
// `valor` holds the field's width + 1. 0 with the value (trailing blanks removed); 1 and an
// empty value for a position or field out of range.
int LlegeixCellaDBFEnMemoria(const TAULA_DBF_MEMORIA *taula, uint32_t camp, uint32_t posicio, char *valor);
void AlliberaDBFEnMemoria(TAULA_DBF_MEMORIA *taula);

// The comparisons of the sort and of the search, on the field recorded by the last sort or
// search.
int ComparaRegistresDBFEnMemoria(const void *a, const void *b);
int ComparaClauRegistreDBFEnMemoria(const void *clau, const void *registre);
// Forgets the field of the last sort or search (tests).
void ReiniciaDBFEnMemoria();
