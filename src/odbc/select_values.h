// The values of some fields of an ODBC table by one SELECT over the source of a data source's
// first query: every record, the distinct values in order, or the records that meet one
// condition. The condition value never enters the SQL text: it is bound as a parameter (a LIKE
// pattern is built first and then bound), so that no value can change the statement.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TAULA_BD_MEMORIA;
struct LLISTA_CAMPS_BD;

// Field count that selects every field of the first query.
#define TOTS_ELS_CAMPS_ODBC 0xFFFFFFFFu

// Option bits of LlegeixValorsCampsODBC.
#define VALORS_ODBC_TREU_BLANCS_DRETA 1 // trailing blanks and tabs of each value removed
#define VALORS_ODBC_ACABA_AMB_NUL 2     // one NUL after each value
#define VALORS_ODBC_DIFERENTS 4         // DISTINCT, ordered by the selected fields

// Condition operators.
#define OPERADOR_ODBC_IGUAL 0
#define OPERADOR_ODBC_DIFERENT 1
#define OPERADOR_ODBC_MENOR 2
#define OPERADOR_ODBC_MAJOR 3
#define OPERADOR_ODBC_MENOR_O_IGUAL 4
#define OPERADOR_ODBC_MAJOR_O_IGUAL 5
#define OPERADOR_ODBC_INTERVAL 6 // "a,b": from a to b
#define OPERADOR_ODBC_CONTE 7
#define OPERADOR_ODBC_NO_CONTE 8
#define OPERADOR_ODBC_CAP 99

// Process-wide switches, off unless set: a blank condition value stands for NULL and a NULL is
// different from any value; each value read loses its leading blanks and tabs.
extern uint8_t VALOR_BLANC_ES_NULL_ODBC;
extern uint8_t TREU_BLANCS_ESQUERRA_VALORS_ODBC;

// A value bound to a parameter marker of the statement.
struct PARAMETRE_SQL_ODBC
{
    std::string valor; // Windows-1252 text
    bool numeric;      // bound as a number (a numeric field compared with a number)
};

// The statement of LlegeixValorsCampsODBC with its parameters. 1 done, 0 after message 486 (a
// field index out of range).
int ComposaSelectValorsCampsODBC(const BD_ODBC *bd, uint32_t n_camps, const uint32_t *camps,
                                 uint32_t camp_condicio, uint8_t operador, const char *valor, uint8_t opcions,
                                 std::string &text, std::vector<PARAMETRE_SQL_ODBC> &parametres);

// The values of the fields (n_camps of `camps`, or TOTS_ELS_CAMPS_ODBC) of the records of the
// first query's source that meet the condition, in new AssignaMatriu2D rows (each field at the
// sum of the widths before it, plus its index with VALORS_ODBC_ACABA_AMB_NUL) with a new array of
// the widths (the longest value of each field). The temporary query and its statement are gone
// on return. 1 done (both outputs null without records), 0 error (reported, nothing kept).
int LlegeixValorsCampsODBC(BD_ODBC *bd, uint32_t n_camps, const uint32_t *camps, uint32_t camp_condicio,
                           uint8_t operador, const char *valor, char ***files, uint32_t *n_registres,
                           uint32_t **amplades, uint8_t opcions);
// Every field of a known type of the first query into the record. 1 done, 0 error.
int OmpleValorsCampsODBC(BD_ODBC *bd, TAULA_BD_MEMORIA *memoria);
// The position in the list of the field of the first query of that name (case counts), else
// 0xFFFFFFFF after message 9230 (or 9231 when the query has no table of origin).
uint32_t CercaPosicioCampODBC(const BD_ODBC *bd, const char *nom, const LLISTA_CAMPS_BD *llista);

// Puts both switches back to off (tests).
void ReiniciaValorsCampsODBC();
