// What the two units of the texts of a condition set share: the forms, the text block, the SQL
// comparison pieces with their validated literals, and the handle road of the pieces.
#pragma once

#include "odbc/condition_sets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxcondicions
{
enum FORMA_TEXT
{
    FORMA_CAP,
    FORMA_VERBAL,
    FORMA_MARCADORS,
    FORMA_COMPACTE,
    FORMA_SQL_ODBC,
    FORMA_SQL_SDE
};

// Result of building one piece.
enum RESULTAT_PECA
{
    PECA_FETA,
    PECA_FALLADA,    // the whole result is null
    PECA_SENSE_TAULA // "Cannot get table name." shown: the whole result is the empty text
};

extern const char MODUL[];

std::string SenseBlancsDreta(std::string s);
// A name of the SQL style 0x20 (a field or an alias): between the delimiters of the connection
// the text is being built for, or '[' and ']' when it is built for none.
std::string DelimitaNomSQLSDE(const std::string &nom);
// The table name of a DBF table in SQL: its file name without the extension.
std::string NomTaulaDBF(const BASE_DADES_XP *bd);
std::string SenseBlancsExtrems(const std::string &s);

// Puts the text into the caller's locked global block, growing it when too small. False after
// message 264 (the old block untouched).
bool GuardaText(char **text, uint32_t *capacitat, const std::string &s);

// The piece of one comparison of column `col` with `valor` in an SQL form; values are written
// as validated literals.
RESULTAT_PECA PecaSQLOperador(std::string &peca, const std::string &col, char tipus, const std::string &valor,
                              uint8_t operador, FORMA_TEXT forma);

// The piece that tests column `col` against a list of keys: "1=0 " for none (always false), one
// comparison, or the comparisons joined by OR within brackets.
RESULTAT_PECA PecaSQLLlistaClaus(std::string &peca, const std::string &col, char tipus,
                                 const std::vector<std::string> &claus, FORMA_TEXT forma);

// The SQL piece of a condition reached through the handle's field path.
RESULTAT_PECA PecaSQLTaulaBD(std::string &peca, TAULA_BD *taula, const CONDICIO_SELECCIO *c, FORMA_TEXT forma,
                             const char *text1, const char *text2);
// The label, type and kind of a condition's field reached through the handle's field path.
std::string EtiquetaCampTaulaBD(TAULA_BD *taula, const CONDICIO_SELECCIO *c, char *tipus, bool *odbc);
} // namespace kxcondicions
