/*
 * Chooses the SQL form of a field's value from its type letter; one shared test decides both the
 * literal put into a statement and the quote shown around a value.
 */
#include "odbc/sql_field_values.h"

#include "odbc/sql_names.h"
#include "odbc/table_handle.h"

namespace
{
bool EsTipusValorCitat(char tipus)
{
    return tipus == 'C' || tipus == 'D' || tipus == 'L';
}
} // namespace

bool DelimitaValorSQLCampBD(const char *valor, const TAULA_BD *taula, uint32_t consulta, uint32_t camp,
                            std::string &literal)
{
    // A null becomes an empty text: '' for a quoted type, a refusal for a number.
    std::string v = valor ? valor : "";
    if (EsTipusValorCitat(DonaTipusCampBD(taula, consulta, camp)))
    {
        literal = LiteralTextSQL(v);
        return true;
    }
    return LiteralNumeroSQL(v, literal);
}

const char *DonaDelimitadorInicialValorSQL(const TAULA_BD *taula, uint32_t consulta, uint32_t camp)
{
    return EsTipusValorCitat(DonaTipusCampBD(taula, consulta, camp)) ? "'" : "";
}

const char *DonaDelimitadorFinalValorSQL(const TAULA_BD *taula, uint32_t consulta, uint32_t camp)
{
    return DonaDelimitadorInicialValorSQL(taula, consulta, camp);
}
