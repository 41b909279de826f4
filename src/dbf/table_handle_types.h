// The table handle record (TAULA_BD) and its kinds. A DBF field carries an array of them for the
// associated tables of a REL4 link, so the record sits with the DBF layer; the operations on it,
// which switch on the kind, are those of odbc/table_handle.h.
#pragma once

#include <cstdint>

// Kinds.
#define TAULA_BD_BUIDA 0
#define TAULA_BD_DBF 1
#define TAULA_BD_BANDES 2
#define TAULA_BD_ODBC 3

struct TAULA_BD
{
    uint8_t tipus;
    void *taula;      // BASE_DADES_XP, CONJUNT_BANDES or BD_ODBC by kind; owned
    char *NomRel;     // the ".rel" that describes the table; owned or null
    char *alies_join; // alias in a join; owned or null
    char *alies;      // alias among the associated tables of a tree; owned or null
    uint8_t TipusRelacio;
    // Hierarchical level of the table in a hierarchy of metadata records: the metadata writer
    // writes no description for a table whose byte is not 0.
    uint8_t NoEscriureAlREL;
    uint8_t opcions;
};
