/*
 * Runs a table or statement of a data source as its query 0 and loads the rows into that query's
 * row buffer. A source already open is first stripped of its queries and statements and given a
 * new statement 0; otherwise one is opened from the DSN or the file. The executed statement is
 * then counted, if all rows are wanted, and fetched in one rowset or in blocks. Counting goes
 * through a temporary query and statement, so the opened one is still unread when the fetch
 * begins. The functions here return 0 for success, while several helpers they call return non-zero
 * for it.
 */
#include "odbc/sql_source.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_queries.h"
#include "odbc/sql_fetch.h"
#include "odbc/sql_open.h"
#include "odbc/sql_statements.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Releases every statement of connection 0, from the last, and makes statement 0 again.
int RenovaSentencies(BD_ODBC *bd)
{
    if (!bd->Connexio || bd->Num_Connec == 0)
    {
        MostraErrorMissatge(msg_general::Index_connexio_ODBC_fora_rang);
        return 1;
    }
    CONNEXIO_ODBC *con = &bd->Connexio[0];
    if (!con->hdbc)
    {
        MostraErrorMissatge(msg_general::Connexio_ODBC_inexistent);
        return 1;
    }
    // The count drops only after a handle has been released, so after a failure it still includes
    // the statement that could not be freed, and the array stays allocated.
    for (; con->NSentencies > 0; con->NSentencies--)
    {
        SQLHSTMT &s = con->hstmt[con->NSentencies - 1];
        if (s && !SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_STMT, s)))
        {
            InformaErrorODBC(nullptr, nullptr, s);
            return 1;
        }
        s = SQL_NULL_HSTMT;
    }
    free(con->hstmt);
    con->hstmt = nullptr;
    return CreaSentenciaODBC(bd, 0, -1, nullptr) ? 0 : 1;
}
} // namespace

int ComptaRegistresConsultaODBC(BD_ODBC *bd, uint16_t i_con, uint32_t i_consulta)
{
    if (!bd || !bd->ConsultaSQL || i_consulta >= bd->NConsultesSQL || !bd->ConsultaSQL[i_consulta].taula_odbc)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 1;
    }
    if (!bd->Connexio || i_con >= bd->Num_Connec)
    {
        MostraErrorMissatge(msg_general::Index_connexio_ODBC_fora_rang);
        return 1;
    }
    TAULA_ODBC *r = bd->ConsultaSQL[i_consulta].taula_odbc;
    // Zeroed before anything can fail from here on: an error leaves 0 instead of an earlier count.
    r->nregistres = 0;
    if (!EsSentenciaSELECT(r->remarks)) return 0;
    std::string text = TextComptaRegistresODBC(r->remarks, bd->Connexio[i_con].DBMS_Nom);
    uint16_t s = 0;
    // The count needs a statement of its own, because query i_consulta may still have its result
    // open on the other one.
    if (!CreaSentenciaODBC(bd, i_con, -1, &s)) return 1;
    uint32_t j = bd->NConsultesSQL;
    SQLHSTMT h = ObreTaulaOSelectODBC(bd, j, i_con, s, text.c_str(), nullptr, 0);
    if (!h)
    {
        AlliberaSentenciaODBC(bd, i_con, s, 1);
        return 1;
    }
    // The slot j exists only once the opening has succeeded. It was the first free index, so it is
    // also the last query, the one TreuDarreraConsultaODBC takes away below.
    CONSULTA_SQL *q = &bd->ConsultaSQL[j];
    unsigned valor = 0;
    // One row is asked for and its text is parsed as an unsigned number: "42" gives 42. No row, or
    // text that is not a number, counts as an error.
    bool ok = LlegeixFilesODBC(h, q->taula_odbc, &q->fila, 1, SQL_FETCH_NEXT, 0, &q->NFilesLlegides, nullptr,
                               nullptr) &&
              q->NFilesLlegides > 0 && q->fila && sscanf(q->fila[0], "%u", &valor) == 1;
    TreuDarreraConsultaODBC(bd);
    if (!ok)
    {
        AlliberaSentenciaODBC(bd, i_con, s, 1);
        return 1;
    }
    bd->ConsultaSQL[i_consulta].taula_odbc->nregistres = valor;
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    // The list is shortened only when the freed statement is its last: with s 1 and two
    // statements, one remains. Otherwise the indices of later statements would no longer fit.
    if (AlliberaSentenciaODBC(bd, i_con, s, 1) && s + 1 == con->NSentencies) con->NSentencies--;
    return 0;
}

int ObreTaulaFontODBC(BD_ODBC **bd, const char *cami_dsn, const char *fitxer, const char *taula,
                      const char *sql, uint32_t files_bloc, uint8_t mantenir, uint8_t sense_estat,
                      uint32_t files)
{
    if (!bd)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 1;
    }
    // With a source already open, cami_dsn and fitxer are not looked at.
    if (*bd)
    {
        AlliberaConsultesODBC(*bd);
        if (RenovaSentencies(*bd) != 0) return 1;
    }
    else if (cami_dsn)
    {
        if (ObreFontDadesODBC(bd, cami_dsn, nullptr, nullptr, nullptr, 0, nullptr) != 0) return 1;
    }
    else if (ObreFitxerBDODBC(bd, fitxer) != 0)
        return 1;
    BD_ODBC *b = *bd;
    std::string text;
    if (sql)
        text = sql;
    else
    {
        // With neither statement nor table the call succeeds with the source open and no query on
        // it.
        if (!taula) return 0;
        if (!ComprovaNomTaulaODBC(&b->Connexio[0], taula)) return 1;
        text = TextSelectTaulaAliesODBC(taula, &b->Connexio[0]);
    }
    uint32_t i = b->NConsultesSQL;
    SQLHSTMT h = ObreTaulaOSelectODBC(b, i, 0, 0, text.c_str(), nullptr, mantenir);
    if (!h) return 1;
    uint32_t n = files;
    if (files == TOTES_LES_FILES_ODBC)
    {
        if (ComptaRegistresConsultaODBC(b, 0, i) != 0) return 1;
        n = b->ConsultaSQL[i].taula_odbc->nregistres;
        // An empty result, or a statement that is not a SELECT, ends here as a success without any
        // fetch.
        if (n == 0) return 0;
    }
    // Taken after the count, which adds a query to the list and removes it again.
    CONSULTA_SQL *q = &b->ConsultaSQL[i];
    int ok;
    // Only the single rowset can report row states; sense_estat 1 leaves them out by passing null.
    if (files_bloc == 0)
        ok = LlegeixFilesODBC(h, q->taula_odbc, &q->fila, n,
                              files == TOTES_LES_FILES_ODBC ? SQL_FETCH_NEXT : CODI_FILES_SEGUENTS_ODBC, 0,
                              &q->NFilesLlegides, sense_estat == 1 ? nullptr : &q->EstatFila,
                              &q->BytesTextFila);
    else
        ok = CarregaTotesFilesODBC(h, q->taula_odbc, &q->fila, n, files_bloc, &q->NFilesLlegides,
                                   &q->BytesTextFila);
    return ok ? 0 : 1;
}

int ObreTaulaDeFontODBC(BD_ODBC **bd, const char *cami_dsn, const char *fitxer, const char *taula,
                        const char *sql, uint32_t files_bloc, uint8_t mantenir, uint8_t sense_estat)
{
    return ObreTaulaFontODBC(bd, cami_dsn, fitxer, taula, sql, files_bloc, mantenir, sense_estat,
                             TOTES_LES_FILES_ODBC);
}
