/*
 * Manages queries on the first connection of a BD_ODBC, each held in two slots: an entry of
 * ConsultaSQL with the description and row buffers, and a statement of the connection. The caller
 * keeps both indices and passes them back to fetch, reopen or close. Indices are positions in
 * shared arrays, so some paths empty a slot in place instead of removing it. Row buffers stay with
 * their entry between batches and can survive a reopening.
 */
#include "sdo/sdo_slots.h"

#include "general/dialog_helpers.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_queries.h"
#include "odbc/sql_fetch.h"
#include "odbc/sql_open.h"
#include "win32/windows.h"

namespace
{
CONNEXIO_ODBC *Connexio0(BD_ODBC *bd)
{
    return bd && bd->Connexio && bd->Num_Connec > 0 ? &bd->Connexio[0] : nullptr;
}

bool SlotConsultaLliure(const CONSULTA_SQL &q)
{
    // The row counts and buffer size must be zero as well as the pointers null, so an entry that
    // still holds rows is not reused.
    return !q.taula_odbc && !q.fila && q.NFilesLlegides == 0 && q.BytesTextFila == 0;
}

// Drops the statement of slot `i_sent`; the statement count shrinks when it was the last.
bool TreuSentencia(BD_ODBC *bd, uint16_t i_sent, bool redueix)
{
    CONNEXIO_ODBC *con = Connexio0(bd);
    // A statement outside the range leaves nothing to release, which counts as success.
    if (!con || i_sent >= con->NSentencies) return true;
    if (!AlliberaSentenciaODBC(bd, 0, i_sent, 1)) return false;
    if (redueix && i_sent + 1 == con->NSentencies) con->NSentencies--;
    return true;
}
} // namespace

// Appends both slots: the statement at index NSentencies, the query at NConsultesSQL. With `files`
// above 0 one first batch is read; with 0 CarregaFilesUnaAUnaODBC loads the rows. Each index is
// stored as soon as its slot exists, so after a later failure the caller still knows what to
// close.
int ObreConsultaNovaSDO(BD_ODBC *bd, const char *sql, int32_t *i_consulta, uint16_t *i_sent, uint32_t files)
{
    CONNEXIO_ODBC *con = Connexio0(bd);
    if (!con || !i_consulta || !i_sent) return 1;
    uint16_t s = con->NSentencies;
    if (!CreaSentenciaODBC(bd, 0, static_cast<int16_t>(s), &s)) return 1;
    *i_sent = s;
    if (!ObreTaulaOSelectODBC(bd, bd->NConsultesSQL, 0, s, sql, nullptr, 0)) return 1;
    *i_consulta = static_cast<int32_t>(bd->NConsultesSQL - 1);
    // Taken after the opening, which creates the entry it refers to.
    CONSULTA_SQL &q = bd->ConsultaSQL[*i_consulta];
    uint32_t llegides = 0;
    if (files > 0)
    {
        // The two loaders report in opposite ways: this one gives zero on failure, the other gives
        // zero on success.
        if (!LlegeixFilesODBC(con->hstmt[s], q.taula_odbc, &q.fila, files, CODI_FILES_PRIMERES_ODBC, 0,
                              &llegides, &q.EstatFila, &q.BytesTextFila))
            return 1;
    }
    else if (CarregaFilesUnaAUnaODBC(con->hstmt[s], q.taula_odbc, &q.fila, &llegides, &q.BytesTextFila, 0) !=
             0)
        return 1;
    q.NFilesLlegides = llegides;
    // The record count is that of the rows just loaded, so after a first batch it is not the total
    // of the query.
    q.taula_odbc->nregistres = llegides;
    return 0;
}

int ReobreConsultaSDO(BD_ODBC *bd, const char *sql, int32_t *i_consulta, uint16_t *i_sent)
{
    CONNEXIO_ODBC *con = Connexio0(bd);
    if (!con || !i_consulta || !i_sent) return 1;
    char **files = nullptr;
    uint32_t bytes = 0;
    // The cast also rejects negative indices: -1 becomes 4294967295, beyond any real count.
    if (*i_consulta != CONSULTA_SDO_NO_TRIADA && static_cast<uint32_t>(*i_consulta) < bd->NConsultesSQL)
    {
        CONSULTA_SQL &q = bd->ConsultaSQL[*i_consulta];
        files = q.fila;
        bytes = q.BytesTextFila;
        // Detached first, so that releasing the entry does not take the row buffers with it.
        q.fila = nullptr;
        AlliberaConsultaODBC(&q);
        // The statement count is not reduced, because the same index is filled again below.
        if (!TreuSentencia(bd, *i_sent, false))
        {
            // The buffers go back to their slot, which the caller frees.
            q.fila = files;
            return 1;
        }
    }
    else
        CercaSlotsLliuresSDO(bd, i_consulta, i_sent);
    // From here on every exit passes through this, since the detached buffers have no other owner.
    // They return to the entry if it exists; otherwise both blocks are freed, the text first
    // because its address is read from files[0].
    auto retorna = [&](int r)
    {
        if (files && static_cast<uint32_t>(*i_consulta) < bd->NConsultesSQL)
        {
            bd->ConsultaSQL[*i_consulta].fila = files;
            if (r == 0) bd->ConsultaSQL[*i_consulta].BytesTextFila = bytes;
        }
        else if (files)
        {
            free(files[0]);
            free(files);
        }
        return r;
    };
    if (!CreaSentenciaODBC(bd, 0, static_cast<int16_t>(*i_sent), i_sent)) return retorna(1);
    // A failed execution keeps the (empty) slot, so that the slots after it keep their places.
    if (!ObreTaulaOSelectODBC(bd, static_cast<uint32_t>(*i_consulta), 0, *i_sent, sql, nullptr, 1))
        return retorna(1);
    return retorna(0);
}

// Takes the entry out of the list whatever its position. AlliberaConsultaSDO is the choice while
// indices of later entries are still in use.
int TancaConsultaSDO(BD_ODBC *bd, int32_t *i_consulta, uint16_t i_sent)
{
    CONNEXIO_ODBC *con = Connexio0(bd);
    if (!con || !i_consulta) return 1;
    if (*i_consulta >= 0 && static_cast<uint32_t>(*i_consulta) < bd->NConsultesSQL)
        TreuConsultaODBC(bd, static_cast<uint32_t>(*i_consulta));
    if (i_sent < con->NSentencies)
    {
        if (!AlliberaSentenciaODBC(bd, 0, i_sent, 1)) return 1;
        if (i_sent + 1 == con->NSentencies) con->NSentencies--;
    }
    *i_consulta = CONSULTA_SDO_NO_TRIADA;
    return 0;
}

int AlliberaConsultaSDO(BD_ODBC *bd, int32_t *i_consulta, uint16_t i_sent)
{
    if (!Connexio0(bd) || !i_consulta) return 1;
    if (*i_consulta >= 0 && static_cast<uint32_t>(*i_consulta) < bd->NConsultesSQL)
    {
        // Only the last entry is removed; an earlier one is emptied in place, so the indices after
        // it stay valid.
        if (static_cast<uint32_t>(*i_consulta) + 1 == bd->NConsultesSQL)
            TreuConsultaODBC(bd, static_cast<uint32_t>(*i_consulta));
        else
            AlliberaConsultaODBC(&bd->ConsultaSQL[*i_consulta]);
    }
    *i_consulta = CONSULTA_SDO_NO_TRIADA;
    return TreuSentencia(bd, i_sent, true) ? 0 : 1;
}

// The two searches are independent, so the indices may differ. With no free slot the index equals
// the count, one past the last: 3 taken entries give 3. Without a connection the outputs keep
// their values.
void CercaSlotsLliuresSDO(BD_ODBC *bd, int32_t *i_consulta, uint16_t *i_sent)
{
    CONNEXIO_ODBC *con = Connexio0(bd);
    if (!con) return;
    uint32_t q = 0;
    while (q < bd->NConsultesSQL && !SlotConsultaLliure(bd->ConsultaSQL[q]))
        q++;
    *i_consulta = static_cast<int32_t>(q);
    uint16_t s = 0;
    while (s < con->NSentencies && con->hstmt[s])
        s++;
    *i_sent = s;
}

int LlegeixLotFilesSDO(BD_ODBC *bd, uint16_t i_sent, int32_t i_consulta, TAULA_ODBC *taula, uint32_t files,
                       uint32_t *cursor, uint32_t *llegides, uint32_t *lots)
{
    CONNEXIO_ODBC *con = Connexio0(bd);
    // Reset before the checks, so the caller starts at the first row of the new batch.
    if (cursor) *cursor = 0;
    if (!con || i_sent >= con->NSentencies || i_consulta < 0 ||
        static_cast<uint32_t>(i_consulta) >= bd->NConsultesSQL)
        return 0;
    CONSULTA_SQL &q = bd->ConsultaSQL[i_consulta];
    uint32_t n = 0;
    // Reads into the buffers the entry already holds; a `taula` given by the caller replaces the
    // entry's own description.
    if (!LlegeixFilesODBC(con->hstmt[i_sent], taula ? taula : q.taula_odbc, &q.fila, files,
                          CODI_FILES_SEGUENTS_ODBC, 0, &n, &q.EstatFila, &q.BytesTextFila))
        return 0;
    q.NFilesLlegides = n;
    if (llegides) *llegides = n;
    if (lots) (*lots)++;
    // 2 means a batch was read; 0 covers unusable indices as well as a read that did not succeed,
    // and then leaves the previous row count.
    return 2;
}

void MostraEstatSDO(HWND dialeg, uint32_t control, const char *text)
{
    if (!dialeg) return;
    // The wait cursor lasts only while the text is delivered; the previous one is put back
    // afterwards. A null text clears the control.
    HCURSOR anterior = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    EnviaMissatgeControlIBuidaCua(dialeg, static_cast<int>(control), WM_SETTEXT, 0,
                                  reinterpret_cast<LPARAM>(text ? text : ""));
    SetCursor(anterior);
}
