/*
 * Builds one SELECT over the source of the first query, runs it as a temporary query on the first
 * connection and packs the fetched values into rows that the caller owns. The composing step
 * yields a text with '?' markers and a list of parameters in the same order. The reading step
 * binds them, opens the query, counts its records through a second statement, fetches, measures
 * and copies, and then removes the temporary query. The in-memory table is filled on top of that
 * reading and depends on its row layout. Two global switches alter the conditions and the
 * trimming.
 */
#include "odbc/select_values.h"

#include "dbf/dbf_fields.h"
#include "general/arrays.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/join_values.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_queries.h"
#include "odbc/odbc_texts.h"
#include "odbc/sql_fetch.h"
#include "odbc/sql_names.h"
#include "odbc/sql_open.h"
#include "odbc/sql_statements.h"
#include "odbc/sql_text_hook.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Looked at while the statement is composed, where it changes the equal, different and
// not-contains conditions. With it on, an equal condition with a blank value becomes "is null" and
// binds no parameter.
uint8_t VALOR_BLANC_ES_NULL_ODBC = 0;
// Applied while values are copied, after the widths have been measured, so a column keeps its
// width even when its values get shorter.
uint8_t TREU_BLANCS_ESQUERRA_VALORS_ODBC = 0;

namespace
{
// Also null when the first query exists without a description, so one test covers every case
// before fields are read.
const TAULA_ODBC *Consulta0(const BD_ODBC *bd)
{
    return bd && bd->ConsultaSQL && bd->NConsultesSQL > 0 ? bd->ConsultaSQL[0].taula_odbc : nullptr;
}

// The composer passes a null result on to the quoting functions; reading values stops when there
// is no connection or its handle is null.
const CONNEXIO_ODBC *Connexio0(const BD_ODBC *bd)
{
    return bd && bd->Connexio && bd->Num_Connec > 0 ? &bd->Connexio[0] : nullptr;
}

// A finite number alone (blanks around it allowed).
bool EsNumero(const std::string &valor)
{
    std::string literal;
    const char *p = valor.c_str();
    char *fi = nullptr;
    // strtod reports an overflow such as "1e999" through errno and never clears it, so an old
    // error would reject a good number.
    errno = 0;
    double d = strtod(p, &fi);
    (void)d;
    // When nothing was converted, as with "" or "abc", the end pointer stays at the start.
    if (fi == p || errno != 0) return false;
    while (*fi == ' ' || *fi == '\t')
        fi++;
    // "12 " passes, "12 m" does not because of what is left over. The finite test is needed
    // because strtod accepts "inf" and "nan" without an error.
    return *fi == '\0' && std::isfinite(d);
}

// The FROM source: the name of the first query's table, or its statement in parentheses.
std::string Origen(const BD_ODBC *bd)
{
    // The first query must exist; the composer makes sure of it before calling. The name in the
    // catalog entry goes first, then the name in the result description, and the statement text
    // serves only when neither has one.
    const CONSULTA_SQL &q = bd->ConsultaSQL[0];
    const CONNEXIO_ODBC *con = Connexio0(bd);
    const char *nom = nullptr;
    if (q.taula_odbc_ori && q.taula_odbc_ori->taula)
        nom = q.taula_odbc_ori->taula;
    else if (q.taula_odbc && q.taula_odbc->taula)
        nom = q.taula_odbc->taula;
    if (nom) return DelimitaNomCampSQL(nom, con);
    std::string sql = q.taula_odbc && q.taula_odbc->remarks ? q.taula_odbc->remarks : "";
    std::string origen = "(" + sql + ")";
    // SQL Server rejects a subquery in FROM that has no alias.
    if (EsSGBDConnexioODBC(con, SGBD_SQL_SERVER)) origen += " as " SQL_ALIES_TAULA_DERIVADA;
    return origen;
}

// The module and the detail that this unit's internal errors show.
const char MODUL[] = "odbc_sql";
const char CAMP_FORA_DE_CONSULTA[] = " j>taula_odbc_ori->ncamps";

// Binds the parameters to the statement; the texts must live until the statement has run.
bool LligaParametres(SQLHSTMT s, const std::vector<PARAMETRE_SQL_ODBC> &parametres,
                     std::vector<std::string> &texts, std::vector<double> &numeros,
                     std::vector<SQLLEN> &indicadors)
{
    // Sized once, before any address is taken: SQLBindParameter keeps pointers to these elements
    // and the driver reads them when the statement runs. Growing a vector inside the loop could
    // move the elements already bound.
    texts.resize(parametres.size());
    numeros.resize(parametres.size());
    indicadors.resize(parametres.size());
    for (size_t i = 0; i < parametres.size(); i++)
    {
        SQLRETURN r;
        // ODBC numbers parameter markers from 1.
        SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
        if (parametres[i].numeric)
        {
            numeros[i] = strtod(parametres[i].valor.c_str(), nullptr);
            // The length of a C double is fixed, so this only has to differ from SQL_NULL_DATA,
            // which would send a NULL.
            indicadors[i] = 0;
            r = SQLBindParameter(s, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &numeros[i], 0,
                                 &indicadors[i]);
        }
        else
        {
            texts[i] = TextAODBC(parametres[i].valor.c_str());
            // The length is counted in bytes after the conversion: "é" is one byte in Windows-1252
            // and two in UTF-8.
            indicadors[i] = static_cast<SQLLEN>(texts[i].size());
            // A column size of 0 can be refused as an invalid precision, so an empty text declares
            // 1 while its indicator stays 0 and the value sent is still empty.
            SQLULEN mida = texts[i].empty() ? 1 : texts[i].size();
            r = SQLBindParameter(s, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, mida, 0, texts[i].data(),
                                 static_cast<SQLLEN>(texts[i].size()), &indicadors[i]);
        }
        if (!SQL_SUCCEEDED(r))
        {
            InformaErrorODBC(nullptr, nullptr, s);
            return false;
        }
    }
    return true;
}

// The records of the statement with its parameters, through a statement of its own. False after
// the diagnostics.
bool ComptaRegistresAmbParametres(BD_ODBC *bd, const std::string &text,
                                  const std::vector<PARAMETRE_SQL_ODBC> &parametres, uint32_t *n)
{
    CONNEXIO_ODBC *con = &bd->Connexio[0];
    // The count needs its own statement because the one of the temporary query already holds the
    // open result that is fetched later.
    SQLHSTMT s = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con->hdbc, &s)))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_sentencia_ODBC);
        InformaErrorODBC(nullptr, con->hdbc, nullptr);
        return false;
    }
    // Bound by address, so these stay in scope until the statement has been freed.
    std::vector<std::string> texts;
    std::vector<double> numeros;
    std::vector<SQLLEN> indicadors;
    std::string sql = TextComptaRegistresODBC(text.c_str(), con->DBMS_Nom);
    bool ok = LligaParametres(s, parametres, texts, numeros, indicadors);
    SQLINTEGER valor = 0;
    SQLLEN indicador = 0;
    if (ok)
    {
        // Each step runs only if the one before it succeeded, so the diagnostics shown below
        // belong to the step that failed.
        ok = SQL_SUCCEEDED(ExecutaTextSQLODBC(s, sql.c_str())) &&
             SQL_SUCCEEDED(SQLFetch(s)) &&
             SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_SLONG, &valor, 0, &indicador));
        if (!ok) InformaErrorODBC(nullptr, nullptr, s);
    }
    // Freed only after its diagnostics have been read. A NULL or negative count then becomes 0
    // without being an error.
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    *n = ok && indicador != SQL_NULL_DATA && valor > 0 ? static_cast<uint32_t>(valor) : 0;
    return ok;
}

// Releases the statement of the temporary query and the query; the slot of a statement made last
// goes too.
void NetejaTemporal(BD_ODBC *bd, uint16_t i_sent, uint32_t i_consulta)
{
    // Fit for any stage of failure: each part checks that its object exists, so a statement
    // without a query is cleaned up as well.
    CONNEXIO_ODBC *con = &bd->Connexio[0];
    if (i_sent < con->NSentencies && con->hstmt[i_sent])
    {
        // The bindings point into vectors of the caller, so they are dropped before the statement
        // is released.
        SQLFreeStmt(con->hstmt[i_sent], SQL_RESET_PARAMS);
        AlliberaSentenciaODBCPerHandle(bd, 0, con->hstmt[i_sent], 1);
    }
    // Only the last slot can go, since removing an inner one would shift the indexes of later
    // statements. With 3 statements and slot 2 emptied, the count becomes 2.
    if (i_sent + 1 == con->NSentencies && !con->hstmt[i_sent]) con->NSentencies--;
    // The index is the query count from before the opening. If the opening added nothing, the
    // index equals the count and no query of the caller is touched.
    if (i_consulta < bd->NConsultesSQL) TreuConsultaODBCPerPunter(bd, &bd->ConsultaSQL[i_consulta]);
}

// The value of one field of a fetched row into its place in an output row.
void CopiaValor(const char *font, char *desti, uint32_t amplada, uint8_t opcions)
{
    // A value may fill its whole width without a NUL, hence the bounded length. The destination
    // must arrive zeroed, because the bytes after a shorter value are not written here.
    size_t l = strnlen(font, amplada);
    memcpy(desti, font, l);
    if (opcions & VALORS_ODBC_TREU_BLANCS_DRETA) TreuBlancsDretaN(desti, amplada);
    if (TREU_BLANCS_ESQUERRA_VALORS_ODBC)
    {
        size_t k = 0;
        while (k < amplada && (desti[k] == ' ' || desti[k] == '\t'))
            k++;
        // The regions overlap, hence memmove. With width 6 and two leading blanks before "ab", 4
        // bytes move to the front and the last 2 are cleared. A value that is all blanks moves
        // nothing and is cleared whole.
        if (k)
        {
            memmove(desti, desti + k, amplada - k);
            memset(desti + amplada - k, 0, k);
        }
    }
}
} // namespace

// The text grows from left to right: field list, source, condition, order. Every index is checked
// before the first piece is written, so a return of 0 leaves both outputs empty. Each '?' added
// needs one call of Parametre in the same order, because binding goes by position.
int ComposaSelectValorsCampsODBC(const BD_ODBC *bd, uint32_t n_camps, const uint32_t *camps,
                                 uint32_t camp_condicio, uint8_t operador, const char *valor, uint8_t opcions,
                                 std::string &text, std::vector<PARAMETRE_SQL_ODBC> &parametres)
{
    text.clear();
    parametres.clear();
    const TAULA_ODBC *t = Consulta0(bd);
    if (!t)
    {
        ErrorIntern(__LINE__, MODUL, CAMP_FORA_DE_CONSULTA);
        return 0;
    }
    const CONNEXIO_ODBC *con = Connexio0(bd);
    bool tots = n_camps == TOTS_ELS_CAMPS_ODBC;
    // When all fields are asked for, the list is not read and may be null.
    for (uint32_t i = 0; !tots && i < n_camps; i++)
        if (!camps || camps[i] >= t->ncamps)
        {
            ErrorIntern(__LINE__, MODUL, CAMP_FORA_DE_CONSULTA);
            return 0;
        }
    // Operators 0 to 8 carry a condition. Any higher one, such as OPERADOR_ODBC_CAP, gives no
    // WHERE, and the condition field is then neither checked nor used.
    bool amb_condicio = operador <= OPERADOR_ODBC_NO_CONTE;
    if (amb_condicio && camp_condicio >= t->ncamps)
    {
        ErrorIntern(__LINE__, MODUL, CAMP_FORA_DE_CONSULTA);
        return 0;
    }
    auto Nom = [&](uint32_t i) { return DelimitaNomSQL(t->Camp[i].nom ? t->Camp[i].nom : "", con); };
    // The list starts with a blank so that it can follow a keyword directly: fields 2 and 0 of a,
    // b, c give " c, a".
    auto Llista = [&](bool tots_noms)
    {
        std::string l;
        uint32_t n = tots_noms ? t->ncamps : n_camps;
        for (uint32_t i = 0; i < n; i++)
            l += (i ? ", " : " ") + Nom(tots_noms ? i : camps[i]);
        return l;
    };

    text = SQL_SELECT;
    if (opcions & VALORS_ODBC_DIFERENTS) text += " DISTINCT";
    text += tots ? std::string(" *") : Llista(false);
    text += " from " + Origen(bd);

    // A null value counts as an empty text, and so as a blank one in the conditions below.
    std::string v = valor ? valor : "";
    bool blanc = EsCadenaEnBlanc(v.c_str());
    bool nul = VALOR_BLANC_ES_NULL_ODBC != 0;
    std::string c = amb_condicio ? Nom(camp_condicio) : "";
    // The first test also guards the array access, since the field index has been checked only
    // when there is a condition.
    bool numeric = amb_condicio && DonaTipusDBFDeCampODBC(&t->Camp[camp_condicio]) == 'N';
    // Binds as a number only when the operator allows it, the field is numeric and the text is a
    // number. Otherwise the value goes as text, so "abc" against a numeric field is left to the
    // database to judge.
    auto Parametre = [&](const std::string &valor_parametre, bool pot_ser_numero) {
        parametres.push_back({valor_parametre, pot_ser_numero && numeric && EsNumero(valor_parametre)});
    };
    switch (operador)
    {
    case OPERADOR_ODBC_IGUAL:
        if (blanc && nul)
            text += " WHERE (" + c + " is null)";
        else
        {
            // Equality and inequality bind the value as text even for a numeric field; only the
            // order comparisons and the interval may bind a number.
            text += " WHERE (" + c + "=?)";
            Parametre(v, false);
        }
        break;
    case OPERADOR_ODBC_DIFERENT:
        if (blanc && nul)
            text += " WHERE (" + c + " is NOT null)";
        else
        {
            // In SQL a comparison with NULL is neither true nor false, so "<>" alone drops the
            // NULL records; the second half brings them back when the switch is on.
            text += nul ? " WHERE (" + c + "<>? OR " + c + " is null)" : " WHERE (" + c + "<>?)";
            Parametre(v, false);
        }
        break;
    case OPERADOR_ODBC_MENOR:
    case OPERADOR_ODBC_MAJOR:
    case OPERADOR_ODBC_MENOR_O_IGUAL:
    case OPERADOR_ODBC_MAJOR_O_IGUAL:
    {
        // The order must follow the operator constants 2 to 5: OPERADOR_ODBC_MENOR_O_IGUAL is 4,
        // and 4 - 2 picks "<=".
        static const char *const simbols[] = {"<", ">", "<=", ">="};
        text += " WHERE (" + c + simbols[operador - OPERADOR_ODBC_MENOR] + "?)";
        Parametre(v, true);
        break;
    }
    case OPERADOR_ODBC_INTERVAL:
    {
        // Split at the first comma: "10,20" gives 10 and 20, while "7" without a comma gives 7 for
        // both ends. Further commas stay in the upper end. Each end decides for itself whether it
        // is bound as a number.
        size_t coma = v.find(',');
        std::string a = coma == std::string::npos ? v : v.substr(0, coma);
        std::string b = coma == std::string::npos ? v : v.substr(coma + 1);
        text += " WHERE (" + c + ">=? AND " + c + "<=?)";
        Parametre(a, true);
        Parametre(b, true);
        break;
    }
    case OPERADOR_ODBC_CONTE:
    case OPERADOR_ODBC_NO_CONTE:
    {
        // The value's own wildcards stand for themselves.
        bool escapat = false;
        // The ESCAPE clause is added only when the pattern holds an escaped character. The pattern
        // is bound as text whatever the field's type.
        std::string patro = PatroLIKESQL(v, true, &escapat);
        std::string like = escapat ? std::string(" LIKE ?" ESCAPE_LIKE_SQL) : std::string(" LIKE ?");
        if (operador == OPERADOR_ODBC_CONTE)
            text += " WHERE (" + c + like + ")";
        else
            text += nul ? " WHERE (" + c + " NOT" + like + " OR " + c + " is null)"
                        : " WHERE (" + c + " NOT" + like + ")";
        Parametre(patro, false);
        break;
    }
    default:
        break;
    }
    // ORDER BY cannot take "*", so the names of all the fields are written out when every field is
    // selected.
    if (opcions & VALORS_ODBC_DIFERENTS) text += " ORDER BY" + Llista(tots);
    return 1;
}

// The outputs are cleared first, so every failure leaves them null. Once the statement slot
// exists, each way out goes through NetejaTemporal, and a new exit must do the same.
int LlegeixValorsCampsODBC(BD_ODBC *bd, uint32_t n_camps, const uint32_t *camps, uint32_t camp_condicio,
                           uint8_t operador, const char *valor, char ***files, uint32_t *n_registres,
                           uint32_t **amplades, uint8_t opcions)
{
    *files = nullptr;
    *amplades = nullptr;
    if (n_registres) *n_registres = 0;
    const TAULA_ODBC *t0 = Consulta0(bd);
    if (!t0)
    {
        ErrorIntern(__LINE__, MODUL, CAMP_FORA_DE_CONSULTA);
        return 0;
    }
    // With no records or no fields there is nothing to run: success with null outputs.
    if (t0->nregistres == 0 || n_camps == 0) return 1;
    std::string text;
    std::vector<PARAMETRE_SQL_ODBC> parametres;
    if (!ComposaSelectValorsCampsODBC(bd, n_camps, camps, camp_condicio, operador, valor, opcions, text,
                                      parametres))
        return 0;
    if (!Connexio0(bd) || !bd->Connexio[0].hdbc)
    {
        MostraErrorMissatge(msg_general::Connexio_ODBC_inexistent);
        return 0;
    }
    // The fields of the first query that the temporary query reads, in its order.
    std::vector<uint32_t> origen;
    uint32_t n = n_camps == TOTS_ELS_CAMPS_ODBC ? t0->ncamps : n_camps;
    for (uint32_t i = 0; i < n; i++)
        origen.push_back(n_camps == TOTS_ELS_CAMPS_ODBC ? i : camps[i]);

    uint16_t i_sent = 0;
    if (!CreaSentenciaODBC(bd, 0, -1, &i_sent)) return 0;
    // The index that the temporary query will get, and the mark by which the cleanup tells whether
    // it was added.
    uint32_t j = bd->NConsultesSQL;
    // They must outlive every execution of the statement, which keeps their addresses until the
    // cleanup resets them.
    std::vector<std::string> texts;
    std::vector<double> numeros;
    std::vector<SQLLEN> indicadors;
    SQLHSTMT h = nullptr;
    if (LligaParametres(bd->Connexio[0].hstmt[i_sent], parametres, texts, numeros, indicadors))
    {
        // A global setting, changed for this opening alone and put back at once, so that other
        // queries are not affected.
        uint8_t abans = CONSERVA_NOMS_CAMPS_REPETITS_ODBC;
        CONSERVA_NOMS_CAMPS_REPETITS_ODBC = 1;
        h = ObreTaulaOSelectODBC(bd, j, 0, i_sent, text.c_str(), nullptr, 0);
        CONSERVA_NOMS_CAMPS_REPETITS_ODBC = abans;
    }
    // Reached both when the binding failed and when the query could not be opened.
    if (!h)
    {
        MostraInformacio("Error in SQL execution. No records?");
        NetejaTemporal(bd, i_sent, j);
        return 0;
    }
    // Counted before fetching because the fetch takes the number of rows; no matching record is a
    // success with null outputs.
    uint32_t comptats = 0;
    if (!ComptaRegistresAmbParametres(bd, text, parametres, &comptats))
    {
        NetejaTemporal(bd, i_sent, j);
        return 0;
    }
    if (comptats == 0)
    {
        NetejaTemporal(bd, i_sent, j);
        return 1;
    }
    CONSULTA_SQL *q = &bd->ConsultaSQL[j];
    TAULA_ODBC *t = q->taula_odbc;
    // A long text column was measured over the source by a statement without the condition's
    // values: the first query's measure of the same column bounds it.
    for (uint32_t i = 0; i < t->ncamps && i < origen.size(); i++)
        if (t->Camp[i].Display_Size < t0->Camp[origen[i]].Display_Size &&
            t->Camp[i].TipusDadaSQL == t0->Camp[origen[i]].TipusDadaSQL)
            t->Camp[i].Display_Size = t0->Camp[origen[i]].Display_Size;
    if (!LlegeixFilesODBC(h, t, &q->fila, comptats, SQL_FETCH_NEXT, 0, &q->NFilesLlegides, &q->EstatFila,
                          &q->BytesTextFila))
    {
        NetejaTemporal(bd, i_sent, j);
        return 0;
    }
    if (t->BytesPerRegistre == 0) t->BytesPerRegistre = DonaAmpladaRegistreODBC(t);
    if (t->BytesPerRegistre == 0)
    {
        MostraInformacio("Unknown number of bytes per record");
        NetejaTemporal(bd, i_sent, j);
        return 0;
    }
    // The rows fetched: a table that lost records since the count gives fewer.
    uint32_t llegides = q->NFilesLlegides < comptats ? q->NFilesLlegides : comptats;
    uint32_t k = t->ncamps;
    bool amb_nul = (opcions & VALORS_ODBC_ACABA_AMB_NUL) != 0;
    // At least one element is asked for, so a null result means lack of memory and not a request
    // of size 0.
    uint32_t *a = static_cast<uint32_t *>(calloc(k ? k : 1, sizeof(uint32_t)));
    std::vector<uint32_t> lloc(k);
    uint64_t total = 0;
    for (uint32_t i = 0; a && i < k; i++)
    {
        // The width is the longest value fetched, not the declared size, and a field of unknown
        // type gets 0. Widths 3, 0 and 5 with a NUL after each start at 0, 4 and 5 and add up to
        // 11; without NULs they start at 0, 3 and 3 and add up to 8.
        a[i] = EsTipusCampODBCConegut(t, i) ? t->Camp[i].AmpladaReal : 0;
        lloc[i] = static_cast<uint32_t>(total);
        total += a[i] + (amb_nul ? 1 : 0);
    }
    // The extra byte keeps a row from having size 0 when all widths are 0. A null matrix is an
    // error only if rows were fetched.
    char **r = a && llegides ? reinterpret_cast<char **>(AssignaMatriu2DZero(llegides, total + 1)) : nullptr;
    if (!a || (llegides && !r))
    {
        MostraSenseMemoria();
        free(a);
        NetejaTemporal(bd, i_sent, j);
        return 0;
    }
    // The NULs between values are not written here: they are the zero bytes that the allocation
    // left in place.
    for (uint32_t f = 0; f < llegides; f++)
        for (uint32_t i = 0; i < k; i++)
            if (a[i] && EsTipusCampODBCConegut(t, i))
                CopiaValor(q->fila[f] + t->Camp[i].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles,
                           r[f] + lloc[i], a[i], opcions);
    // Only now, because the fetched rows and the field descriptions belong to the temporary query.
    NetejaTemporal(bd, i_sent, j);
    *files = r;
    *amplades = a;
    if (n_registres) *n_registres = llegides;
    return 1;
}

int OmpleValorsCampsODBC(BD_ODBC *bd, TAULA_BD_MEMORIA *memoria)
{
    // Cleared first so that AlliberaTaulaBDMemoria can release a record that was filled only in
    // part.
    memset(memoria, 0, sizeof *memoria);
    const TAULA_ODBC *t0 = Consulta0(bd);
    if (!t0) return 0;
    memoria->NRegistres = t0->nregistres;
    std::vector<uint32_t> camps;
    // Fields of unknown type are left out, so a column's position may differ from its field index.
    // If field 1 of 0 to 2 is unknown, the list is 0, 2.
    for (uint32_t i = 0; i < t0->ncamps; i++)
        if (EsTipusCampDBFConegut(DonaTipusCampODBC(t0, i))) camps.push_back(i);
    if (camps.empty()) return 0;
    memoria->camp = static_cast<uint32_t *>(malloc(camps.size() * sizeof(uint32_t)));
    if (!memoria->camp)
    {
        MostraSenseMemoria();
        return 0;
    }
    memcpy(memoria->camp, camps.data(), camps.size() * sizeof(uint32_t));
    memoria->NCamps = static_cast<uint32_t>(camps.size());
    uint32_t llegits = 0;
    // Without a condition, the field 0 and the null value are ignored. The NUL after each value is
    // what the offsets below count on.
    if (!LlegeixValorsCampsODBC(bd, memoria->NCamps, memoria->camp, 0, OPERADOR_ODBC_CAP, nullptr,
                                &memoria->fila, &llegits, &memoria->amplada,
                                VALORS_ODBC_TREU_BLANCS_DRETA | VALORS_ODBC_ACABA_AMB_NUL))
    {
        AlliberaTaulaBDMemoria(memoria);
        return 0;
    }
    // The rows describe the records read.
    memoria->NRegistres = memoria->fila ? llegits : 0;
    memoria->desplacament = static_cast<uint32_t *>(calloc(memoria->NCamps, sizeof(uint32_t)));
    if (!memoria->desplacament || !memoria->amplada)
    {
        AlliberaTaulaBDMemoria(memoria);
        MostraSenseMemoria();
        return 0;
    }
    uint32_t suma = 0;
    for (uint32_t i = 0; i < memoria->NCamps; i++)
    {
        // Must match the row layout of LlegeixValorsCampsODBC: each value takes its width plus one
        // NUL, so widths 3, 0 and 5 start at 0, 4 and 5.
        memoria->desplacament[i] = i ? memoria->desplacament[i - 1] + memoria->amplada[i - 1] + 1 : 0;
        suma += memoria->amplada[i];
    }
    // One NUL per field plus the extra byte of the row: widths 3, 0 and 5 give 3 + 1 + 8 = 12.
    memoria->LongitudFila = memoria->NCamps + 1 + suma;
    return 1;
}

uint32_t CercaPosicioCampODBC(const BD_ODBC *bd, const char *nom, const LLISTA_CAMPS_BD *llista)
{
    // The result is a position in the list, not a field index: in a list of fields 4 and 7, the
    // name of field 7 gives 1. A null name, list or query skips the search and ends in the
    // message.
    const TAULA_ODBC *t0 = Consulta0(bd);
    for (uint32_t i = 0; t0 && nom && llista && llista->camp && i < llista->n; i++)
        if (strcmp(DonaNomCampODBC(t0, llista->camp[i]), nom) == 0) return i;
    const TAULA_ODBC *ori =
        bd && bd->ConsultaSQL && bd->NConsultesSQL ? bd->ConsultaSQL[0].taula_odbc_ori : nullptr;
    if (ori && ori->taula)
        MostraErrorMissatge(msg_general::No_trobo_camp_s_taula_s, nom ? nom : "", ori->taula);
    else
        MostraErrorMissatge(msg_general::No_trobo_camp_s, nom ? nom : "");
    return 0xFFFFFFFFu;
}

void ReiniciaValorsCampsODBC()
{
    VALOR_BLANC_ES_NULL_ODBC = 0;
    TREU_BLANCS_ESQUERRA_VALORS_ODBC = 0;
}
