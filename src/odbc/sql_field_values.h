// Values for a field of a table handle as they enter SQL, after the field's type: the literal
// forms of odbc/sql_names.h chosen by the table handle's field accessors.
#pragma once

#include "dbf/table_handle_types.h"

#include <cstdint>
#include <string>

// A value for a field of the table (query `consulta` of an ODBC source): quoted for the types
// 'C', 'D' and 'L', a number for every other type. False (message 393) when a value for a
// non-text field is not a number.
bool DelimitaValorSQLCampBD(const char *valor, const TAULA_BD *taula, uint32_t consulta, uint32_t camp,
                            std::string &literal);
// "'" for a field of type 'C', 'D' or 'L', else "". Only for presenting values: a value put
// into SQL goes through DelimitaValorSQLCampBD.
const char *DonaDelimitadorInicialValorSQL(const TAULA_BD *taula, uint32_t consulta, uint32_t camp);
const char *DonaDelimitadorFinalValorSQL(const TAULA_BD *taula, uint32_t consulta, uint32_t camp);
