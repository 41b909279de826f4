/*
 * Keeps the query records of a data source in one contiguous array whose length is NConsultesSQL.
 * Growing, shrinking and removing may move the records, so a pointer to one must be fetched again
 * after such a call. Removal and full release go through AlliberaConsultaODBC, which frees what a
 * record owns but not the record's slot.
 */
#include "odbc/odbc_queries.h"

#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"

#include <cstdlib>
#include <cstring>

void AlliberaConsultaODBC(CONSULTA_SQL *consulta)
{
    if (!consulta) return;
    if (consulta->taula_odbc)
    {
        AlliberaTaulaODBC(consulta->taula_odbc);
        free(consulta->taula_odbc);
    }
    if (consulta->fila)
    {
        // The row texts are freed through the first row pointer, so this must come before the
        // table of pointers goes.
        free(consulta->fila[0]);
        free(consulta->fila);
    }
    free(consulta->EstatFila);
    // Leaves only nulls, so releasing the same record again frees nothing.
    memset(consulta, 0, sizeof *consulta);
}

int PreparaConsultaODBC(BD_ODBC *bd, uint32_t i)
{
    if (!bd)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 0;
    }
    if (!bd->ConsultaSQL) bd->NConsultesSQL = 0;
    if (i < bd->NConsultesSQL)
    {
        AlliberaConsultaODBC(&bd->ConsultaSQL[i]);
        return 1;
    }
    // Every slot up to i exists afterwards, so that the caller can use slot i.
    uint32_t capacitat = bd->NConsultesSQL;
    if (!AmpliaVector(bd->ConsultaSQL, capacitat, static_cast<size_t>(i) + 1, 1)) return 0;
    // Only the new slots are cleared: with 2 queries and i = 4, slots 2, 3 and 4.
    memset(bd->ConsultaSQL + bd->NConsultesSQL, 0,
           (static_cast<size_t>(i) + 1 - bd->NConsultesSQL) * sizeof *bd->ConsultaSQL);
    bd->NConsultesSQL = i + 1;
    return 1;
}

void TreuConsultaODBC(BD_ODBC *bd, uint32_t i)
{
    if (!bd || !bd->ConsultaSQL || i >= bd->NConsultesSQL) return;
    AlliberaConsultaODBC(&bd->ConsultaSQL[i]);
    bd->NConsultesSQL--;
    // The count is already lowered: removing slot 1 of 4 moves 3 - 1 = 2 records.
    memmove(bd->ConsultaSQL + i, bd->ConsultaSQL + i + 1, (bd->NConsultesSQL - i) * sizeof *bd->ConsultaSQL);
    if (bd->NConsultesSQL == 0)
    {
        free(bd->ConsultaSQL);
        bd->ConsultaSQL = nullptr;
        return;
    }
    CONSULTA_SQL *nou =
        static_cast<CONSULTA_SQL *>(realloc(bd->ConsultaSQL, bd->NConsultesSQL * sizeof *bd->ConsultaSQL));
    // If shrinking fails, the old, larger block stays in use.
    if (nou) bd->ConsultaSQL = nou;
}

void TreuDarreraConsultaODBC(BD_ODBC *bd)
{
    if (bd && bd->ConsultaSQL && bd->NConsultesSQL > 0) TreuConsultaODBC(bd, bd->NConsultesSQL - 1);
}

void TreuConsultaODBCPerPunter(BD_ODBC *bd, CONSULTA_SQL *consulta)
{
    if (!bd || !bd->ConsultaSQL || !consulta) return;
    for (uint32_t i = 0; i < bd->NConsultesSQL; i++)
        if (&bd->ConsultaSQL[i] == consulta)
        {
            TreuConsultaODBC(bd, i);
            return;
        }
}

void AlliberaConsultesODBC(BD_ODBC *bd)
{
    if (!bd) return;
    for (uint32_t i = bd->NConsultesSQL; bd->ConsultaSQL && i > 0; i--)
        AlliberaConsultaODBC(&bd->ConsultaSQL[i - 1]);
    free(bd->ConsultaSQL);
    bd->ConsultaSQL = nullptr;
    bd->NConsultesSQL = 0;
}
