// The values of a field through the joins of a table tree: for every record of the main table,
// the value reached by a field path several associated tables away, as a list of pairs (key of
// the main record, value reached) built by reading the key and link fields of each table of the
// path, sorting the associated tables by their keys and following the links record by record.
// Also the known fields of a table loaded in memory, the values of the fields of a table (DBF or
// ODBC), the numeric range of a field through joins, the distinct values of a pair list and an
// index of a pair list by numeric key.
#pragma once

#include "odbc/field_path.h"

#include <cstdint>

struct TAULA_BD;

// One pair.
struct PARELLA_VALORS
{
    uint8_t PrimerBuit; // 1: the key of the main record is empty
    uint8_t SegonBuit;  // 1: no value was reached, or it is blank
    char *primer;       // into the text block
    char *segon;        // into the text block
    uint32_t registre;  // record of the main table, from 0
};

// A pair list; the pairs of one record are consecutive. An empty list has no pairs nor texts.
struct PARELLES_VALORS
{
    uint32_t n;
    PARELLA_VALORS *parella;
    uint32_t AmpladaPrimer; // bytes of each first value, terminator included
    char TipusPrimer;
    uint32_t AmpladaSegon; // bytes of each second value, terminator included
    char TipusSegon;
    char *text; // AmpladaPrimer + AmpladaSegon bytes per pair
};

// The known fields of a table in memory, one row of texts per record.
struct TAULA_BD_MEMORIA
{
    uint32_t NCamps;
    uint32_t *camp;         // field indexes of the fields of a known type, in order
    uint32_t *amplada;      // their widths
    uint32_t *desplacament; // offset of each field in a row (each value is NUL-ended)
    uint32_t NRegistres;
    char **fila; // AssignaMatriu2D rows
    uint32_t LongitudFila;
};

// A list of field indexes.
struct LLISTA_CAMPS_BD
{
    uint32_t n;
    uint32_t *camp;
};

// One entry of the index of a pair list by numeric key.
struct INDEX_IDENTIFICADOR_PARELLES
{
    int32_t PrimeraParella; // -1 none
    uint32_t NParelles;
};

// Option of the distinct values of the ODBC reader: none.
#define SENSE_DIFERENTS_ODBC 99

// A new pair list for the path over the main table's records, or null after a reported error
// (also for a path without steps). `multiple`: a link to several rows of an associated table
// gives one pair per row (else only the first). `diferents`: the distinct option of the ODBC
// reader for the last table (SENSE_DIFERENTS_ODBC for none); `opcio_odbc` its option bits.
// `amb_buits`: records without key or value give pairs marked empty. `claus_no_zero`: a key that
// reads as the integer 0 gives nothing.
PARELLES_VALORS *DonaParellesValorsCamps(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces,
                                         uint8_t multiple, uint8_t diferents, int32_t opcio_odbc,
                                         uint8_t amb_buits, uint8_t claus_no_zero);
void AlliberaParellesValors(PARELLES_VALORS **llista);
// The distinct second values, sorted by bytes, as new rows of the second width; 1 done (null
// and 0 for an empty list), 0 out of memory (message 264).
int DonaValorsDiferentsParelles(const PARELLES_VALORS *llista, char ***valors, uint32_t *n);
// 0 found, 1 empty list, 2 no value; without values the minimum is 2.9e+301 and the maximum
// -2.9e+301.
int DonaRangValorsParelles(const PARELLES_VALORS *llista, uint8_t nomes_amb_clau, double *minim,
                           double *maxim);
// 0 found, 1 empty, 2 no value, 3 not a numeric field, 4 the list could not be built.
int DonaRangValorsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, uint8_t multiple,
                               uint8_t nomes_amb_clau, double *minim, double *maxim, uint8_t claus_no_zero,
                               uint8_t per_joins);
// A new array of n entries indexed by the numeric key of the pairs, or null (message 264).
INDEX_IDENTIFICADOR_PARELLES *IndexaIdentificadorsLlista(const PARELLES_VALORS *llista, uint32_t n);

// 1 done, 0 error (everything released).
int CarregaTaulaBDMemoria(const TAULA_BD *taula, TAULA_BD_MEMORIA *memoria);
void AlliberaTaulaBDMemoria(TAULA_BD_MEMORIA *memoria);
// The texts of the given fields (n, or -1 for every field) of every record into AssignaMatriu2D
// rows, each value NUL-ended; with `retalla` trailing blanks removed; the widths in a new array
// when asked. 1 done, 0 error.
int CarregaCampsBD(const TAULA_BD *taula, int32_t n, const uint32_t *camps, char ***files, uint8_t retalla,
                   uint32_t **amplades);
// The values of the field a path reaches, read from the table that holds it (no join). 1 done.
int CarregaValorsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, char ***files,
                              uint32_t *n_registres, uint32_t *amplada);
// The position in the list of the field of that name (without regard to case), else -1 after
// message 9230 or 9231 (486 for a kind without fields).
int32_t CercaCampLlistaPerNom(const TAULA_BD *taula, const char *nom, const LLISTA_CAMPS_BD *llista);

// Comparisons for sorting and searching, in the qsort form: the first two take pointers to text
// pointers (the elements of a row table), the third pointers to u32. The numeric one reads both
// texts as numbers: two numbers by value; a text that is no number after any number; two such
// texts by bytes.
int ComparaTextos(const void *a, const void *b);
int ComparaTextosNumerics(const void *a, const void *b);
int ComparaU32(const void *a, const void *b);
