/*
 * Executes a SELECT on a table, a given SQL text or the user's choice in a dialog, and describes
 * the result in a query slot. ObreTaulaOSelectODBC settles the text, finds the connection and the
 * statement, executes, and then has the fields filled in a fixed order: DescriuColumnes, the copy
 * from a table of origin, and the column labels for the fields that the copy did not reach.
 * Failures after the slot is prepared go through FallaObreTaulaODBC, except a refused execution
 * with `mantenir`. The reason stays in g_error_obre until DonaErrorObreTaulaODBC reads it.
 */
#include "odbc/sql_open.h"
#include "odbc/sql_fetch.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_fields.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_queries.h"
#include "odbc/odbc_texts.h"
#include "odbc/sql_dialog.h"
#include "odbc/sql_names.h"
#include "odbc/sql_statements.h"
#include "odbc/sql_text_hook.h"
#include "win32/codepages.h"
#include "win32/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// With 0, DescriuColumnes renames a repeated column with a numeric suffix; any other value keeps
// the names as the driver gives them.
uint8_t CONSERVA_NOMS_CAMPS_REPETITS_ODBC = 0;

namespace
{
// Written by failures and by the two functions that reset it; a successful opening leaves it
// untouched.
uint8_t g_error_obre = ERROR_OBRE_TAULA_ODBC_CAP;

// Sizes of the texts of a column description.
const size_t kMidaDescripcio = 360;
const size_t kMidaTipusOriginal = 80;
// Room for a text of those sizes as the driver gives it, in UTF-8.
const size_t kFactorUTF8 = 4;
// Renamings tried for one repeated column name.
const uint32_t kMaxSufixos = 65535;

// Common exit of a failed opening: the query is removed first, and the null handle returned lets
// the caller leave in one statement.
SQLHSTMT FallaObreTaulaODBC(BD_ODBC *bd, uint32_t i_consulta, uint8_t tipus)
{
    TreuConsultaODBC(bd, i_consulta);
    g_error_obre = tipus;
    return nullptr;
}

CONNEXIO_ODBC *Connexio(BD_ODBC *bd, uint16_t i_con)
{
    // With Num_Connec 3 the indexes 0 to 2 are accepted; a null database or a missing connection
    // list gives null as well.
    return bd && bd->Connexio && i_con < bd->Num_Connec ? &bd->Connexio[i_con] : nullptr;
}

// A maximum length of the driver (SQLGetInfo, two bytes), 0 when it tells none.
uint16_t MaximDriver(const CONNEXIO_ODBC *con, SQLUSMALLINT info)
{
    // Drivers also answer 0 for a limit that is absent or unknown, so callers can treat a failed
    // call and that answer alike.
    SQLUSMALLINT maxim = 0;
    if (!con || !con->hdbc || !SQL_SUCCEEDED(SQLGetInfo(con->hdbc, info, &maxim, sizeof maxim, nullptr)))
        return 0;
    return maxim;
}

// A text read from the driver, converted and cut to `mida` - 1 bytes.
std::string TextDriver(char *text, size_t mida)
{
    // The conversion comes before the cut: the limit then counts converted bytes, and no
    // multi-byte UTF-8 character is split. With `mida` 80 at most 79 bytes remain.
    TextDesDeODBC(text);
    std::string s = text;
    if (s.size() > mida - 1) s.resize(mida - 1);
    return s;
}

// Gives catalog table k of the connection to query i as its table of origin, after the dBASE
// question when it applies. 1 done, 0 refused.
int AssignaTaulaOrigenConsultaODBC(BD_ODBC *bd, uint16_t k, CONNEXIO_ODBC *con, uint32_t i_consulta,
                                   const char **nom)
{
    // k is not checked here, so the caller must pass a valid catalog position. The query keeps a
    // pointer into the catalog, and `*nom` points at the catalog's own text; neither is a copy, so
    // both depend on the catalog staying in place.
    TAULA_ODBC *t = &con->TaulaCataleg[k];
    *nom = t->taula ? t->taula : "";
    if (CalPreguntaTaulaDBASEODBC(con->DBMS_Nom, *nom) && !PreguntaTaulaDBASEODBC()) return 0;
    bd->ConsultaSQL[i_consulta].taula_odbc_ori = t;
    return 1;
}

// The catalog of tables of a connection, read through a statement of its own that is dropped
// afterwards, so that no statement in use is touched.
int LlegeixCatalegConnexio(BD_ODBC *bd, uint16_t i_con)
{
    uint16_t s = 0;
    if (!CreaSentenciaODBC(bd, i_con, -1, &s)) return 0;
    int resultat = LlegeixTaulesODBC(bd, i_con, s, 0);
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    if (s < con->NSentencies && con->hstmt[s]) AlliberaSentenciaODBC(bd, i_con, s, 1);
    // The count goes down only when the released statement was the last one, because the others
    // are known by their index. With 3 statements and s = 2 the count returns to 2; with s = 1 it
    // stays 3 and the empty position can be filled later.
    if (s + 1 == con->NSentencies && !con->hstmt[s]) con->NSentencies--;
    return resultat;
}

// The longest value of a long text column, by a query of its own. 255 when it cannot be known;
// false when its statement cannot be made or released.
bool LongitudMaximaColumna(BD_ODBC *bd, uint16_t i_con, uint32_t i_consulta, const char *camp, int64_t *maxim)
{
    // A separate statement is needed because the caller is still describing the result held by its
    // own one.
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    std::string text = TextLongitudMaximaODBC(camp, EscriuOrigenFromODBC(bd, i_con, i_consulta), con);
    SQLHSTMT s = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, con->hdbc, &s)))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_sentencia_ODBC);
        // Without a statement handle the diagnostics can only be on the connection, so hdbc is
        // passed in that case alone.
        InformaErrorODBC(nullptr, s ? SQL_NULL_HDBC : con->hdbc, s);
        return false;
    }
    char valor[512] = {0};
    SQLLEN indicador = 0;
    // Each step runs only if the one before it succeeded. A failure at any of them is no error for
    // the caller: it leads to the default length below.
    bool ok = AcceptaExecucioLongitudMaximaODBC(ExecutaTextSQLODBC(s, text.c_str()), con->DBMS_Nom) &&
              SQL_SUCCEEDED(SQLBindCol(s, 1, SQL_C_CHAR, valor, sizeof valor, &indicador)) &&
              SQL_SUCCEEDED(SQLFetchScroll(s, SQL_FETCH_NEXT, 1));
    *maxim = ok && indicador != SQL_NULL_DATA ? atol(valor) : 0;
    // A NULL maximum, as a table without rows gives, a longest value of length 0 and a failed
    // query all arrive here as 0 and take the default.
    if (*maxim <= 0) *maxim = DISPLAY_SIZE_DESCONEGUT_ODBC;
    if (!SQL_SUCCEEDED(SQLFreeHandle(SQL_HANDLE_STMT, s)))
    {
        InformaErrorODBC(nullptr, nullptr, s);
        return false;
    }
    return true;
}

// Describes the columns of the result of query i into its result description. False after a
// message: 9514 for a column that cannot be described, 264 out of memory.
bool DescriuColumnes(BD_ODBC *bd, uint16_t i_con, uint32_t i_consulta, SQLHSTMT s)
{
    CONNEXIO_ODBC *con = &bd->Connexio[i_con];
    TAULA_ODBC *r = bd->ConsultaSQL[i_consulta].taula_odbc;
    SQLSMALLINT n = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(s, &n)) || n < 0) n = 0;
    // A statement without columns, or whose columns cannot be counted, is no error: Camp stays
    // null and ncamps 0.
    if (n == 0) return true;
    r->Camp = static_cast<CAMP_ODBC *>(calloc(static_cast<size_t>(n), sizeof(CAMP_ODBC)));
    if (!r->Camp)
    {
        MostraSenseMemoria();
        return false;
    }
    // ncamps holds the full count before the fields are filled, so the zeros of calloc matter: the
    // search for repeated names also covers fields not yet described.
    r->ncamps = static_cast<uint32_t>(n);
    uint16_t maxim = MaximDriver(con, SQL_MAX_COLUMN_NAME_LEN);
    // One byte more for the NUL: a driver limit of 64 gives 65, and the renaming below then keeps
    // names to 64 bytes.
    const size_t mida_nom = maxim == 0 ? 255 : static_cast<size_t>(maxim) + 1;
    const bool dbase = EsSGBDConnexioODBC(con, SGBD_DBASE);
    const char *sql = r->remarks ? r->remarks : "";

    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(n); c++)
    {
        CAMP_ODBC &camp = r->Camp[c - 1];
        std::string nom;
        if (!DescriuColumnaODBC(s, c, con->DBMS_Nom, mida_nom, false, &camp, &nom)) return false;
        // Tries the suffixes 1, 2, 3 and so on until the name is free. Each try starts from the
        // previous candidate, not from the driver's name, and shows its own message.
        for (uint32_t k = 1;
             !CONSERVA_NOMS_CAMPS_REPETITS_ODBC && k <= kMaxSufixos && ExisteixCampODBC(r, nom.c_str()); k++)
        {
            MostraInformacioMissatge(msg_general::Columna_SQL_repetida_s_s, sql, nom);
            char *nou = CreaNomAmbSufixNumeric(nom.c_str(), k, static_cast<uint32_t>(mida_nom - 1));
            if (!nou) return false;
            nom = nou;
            free(nou);
        }
        // For dBASE only the field name goes to capitals; the description keeps the letters as
        // given. A column "Codi" gets the name CODI and the description Codi.
        std::string nom_camp = nom;
        if (dbase)
            for (char &ch : nom_camp)
                ch = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(ch)));
        camp.descripcio.text[0] = strdup(nom.c_str());
        camp.nom = strdup(nom_camp.c_str());
        if (!camp.descripcio.text[0] || !camp.nom)
        {
            MostraSenseMemoria();
            return false;
        }

        char lletra = DonaTipusDBFDeCampODBC(&camp);
        // A column whose type has no known DBF letter gets no display size, visibility or variable
        // treatment here, but its original type name is still read.
        if (EsTipusCampDBFConegut(lletra))
        {
            SQLLEN display = 0;
            SQLColAttribute(s, c, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
            int64_t mida_display = display;
            // For a long text column the driver reports the limit of the type, not the length of
            // the data, so the longest stored value is measured instead. The query names the
            // column through camp.nom, which must be set by now.
            if ((camp.TipusDadaSQL == SQL_LONGVARCHAR || camp.TipusDadaSQL == SQL_WLONGVARCHAR) &&
                !LongitudMaximaColumna(bd, i_con, i_consulta, camp.nom, &mida_display))
                return false;
            PosaPresentacioCampODBC(&camp, lletra, mida_display, camp.TipusDadaSQL);
        }
        if (!LlegeixTipusOriginalCampODBC(s, c, &camp)) return false;
    }
    return true;
}

// Descriptions from the column labels, and the desired widths, of the fields from `primer` on.
bool DescripcionsDesDeEtiquetesODBC(SQLHSTMT s, TAULA_ODBC *r, uint32_t primer)
{
    for (uint32_t i = primer; i < r->ncamps; i++)
    {
        CAMP_ODBC &camp = r->Camp[i];
        std::vector<char> etiqueta(kFactorUTF8 * kMidaDescripcio, '\0');
        SQLSMALLINT l = 0;
        // A label that cannot be read is no error: the description keeps the column name that
        // DescriuColumnes put there. The buffer takes 1440 bytes of UTF-8, and the converted text
        // is cut to 359.
        if (SQL_SUCCEEDED(SQLColAttribute(s, static_cast<SQLUSMALLINT>(i + 1), SQL_DESC_LABEL,
                                          etiqueta.data(), static_cast<SQLSMALLINT>(etiqueta.size()), &l,
                                          nullptr)))
        {
            char *text = strdup(TextDriver(etiqueta.data(), kMidaDescripcio).c_str());
            if (!text)
            {
                MostraSenseMemoria();
                return false;
            }
            // The old text is released only once its replacement exists, so running out of memory
            // leaves the field with a valid description.
            free(camp.descripcio.text[0]);
            camp.descripcio.text[0] = text;
        }
        camp.AmpladaDesitjada = camp.AmpladaOriginalDesitjada =
            static_cast<uint8_t>(DonaAmpladaDesitjadaCampODBC(&camp));
    }
    return true;
}

// The fields whose descriptions come from: the fields of the table of origin, else the result
// of another query with the same field names in the same order; null when there is none.
const TAULA_ODBC *FontDescripcions(const BD_ODBC *bd, uint32_t i_consulta)
{
    const CONSULTA_SQL *q = &bd->ConsultaSQL[i_consulta];
    // The opening asks for a source only when the query has a table of origin, so in that path the
    // search below runs when the fields of that table are not loaded.
    if (q->taula_odbc_ori && q->taula_odbc_ori->Camp) return q->taula_odbc_ori;
    const TAULA_ODBC *r = q->taula_odbc;
    for (uint32_t j = 0; j < bd->NConsultesSQL; j++)
    {
        // Two results without fields would match trivially, so an empty one is never compared.
        if (j == i_consulta || DonaNCampsConsultaODBC(bd, j) != r->ncamps || r->ncamps == 0) continue;
        const TAULA_ODBC *t = bd->ConsultaSQL[j].taula_odbc;
        bool iguals = true;
        // Names are compared position by position without regard to case: (A, B) matches (a, b)
        // but not (B, A). A missing name on either side is a mismatch.
        for (uint32_t i = 0; iguals && i < r->ncamps; i++)
            iguals = t->Camp[i].nom && r->Camp[i].nom && KxIgualsSenseCas1252(t->Camp[i].nom, r->Camp[i].nom);
        if (iguals) return t;
    }
    return nullptr;
}

// Copies the descriptive members of the source fields into the result's fields. The number of
// fields copied (never past either list), 0 when there is no source; -1 out of memory.
int64_t CopiaDescripcionsTaulaOrigenODBC(BD_ODBC *bd, uint32_t i_consulta)
{
    const TAULA_ODBC *font = FontDescripcions(bd, i_consulta);
    if (!font) return 0;
    TAULA_ODBC *r = bd->ConsultaSQL[i_consulta].taula_odbc;
    // Fields are paired by position, not by name. With 3 source fields and 5 in the result, 3 are
    // copied and the caller describes fields 3 and 4 from their labels.
    uint32_t n = font->ncamps < r->ncamps ? font->ncamps : r->ncamps;
    for (uint32_t i = 0; i < n; i++)
    {
        const CAMP_ODBC &f = font->Camp[i];
        CAMP_ODBC &c = r->Camp[i];
        for (int l = 0; l < N_IDIOMES_CADENA_MULTIIDIOMA; l++)
        {
            // A language without text in the source keeps what the result has, which for language
            // 0 is the column name.
            if (!f.descripcio.text[l]) continue;
            std::string d = f.descripcio.text[l];
            if (d.size() > kMidaDescripcio - 1) d.resize(kMidaDescripcio - 1);
            char *text = strdup(d.c_str());
            if (!text)
            {
                MostraSenseMemoria();
                return -1;
            }
            free(c.descripcio.text[l]);
            c.descripcio.text[l] = text;
        }
        c.AmpladaDesitjada = c.AmpladaOriginalDesitjada = f.AmpladaDesitjada;
        AlliberaCadenaMultiidioma(&c.separador);
        if (DuplicaCadenaMultiidioma(&c.separador, &f.separador) != 0) return -1;
        c.TractamentVariable = f.TractamentVariable;
        memcpy(c.unitats, f.unitats, sizeof c.unitats);
        c.MostrarUnitats = f.MostrarUnitats;
        c.TipusCampGeoTopo = f.TipusCampGeoTopo;
        c.estadistiques = f.estadistiques;
    }
    return n;
}
} // namespace

void PosaPresentacioCampODBC(CAMP_ODBC *camp, char lletra, int64_t display, int16_t tipus_sql)
{
    camp->Display_Size = LimitaDisplaySizeODBC(display, tipus_sql);
    camp->visible = camp->simbolitzable = 1;
    camp->TractamentVariable = DonaTractamentVariableDefecte(lletra);
    // These units are provisional: for a field with a source, the copy from the table of origin
    // replaces them together with the treatment.
    if (camp->TractamentVariable == 3) CopiaCadenaLimitada(camp->unitats, "?", sizeof camp->unitats);
}

bool LlegeixTipusOriginalCampODBC(SQLHSTMT s, SQLUSMALLINT columna, CAMP_ODBC *camp)
{
    std::vector<char> tipus_original(kFactorUTF8 * kMidaTipusOriginal, '\0');
    SQLSMALLINT lt = 0;
    // A type name that the driver does not give is no error, and TipusOriginal stays as it was;
    // false means out of memory. The pointer is overwritten without a release, so the field must
    // not own an earlier text.
    if (!SQL_SUCCEEDED(SQLColAttribute(s, columna, SQL_DESC_TYPE_NAME, tipus_original.data(),
                                       static_cast<SQLSMALLINT>(tipus_original.size()), &lt, nullptr)))
        return true;
    camp->TipusOriginal = strdup(TextDriver(tipus_original.data(), kMidaTipusOriginal).c_str());
    if (camp->TipusOriginal) return true;
    MostraSenseMemoria();
    return false;
}

bool ComprovaNomTaulaODBC(const CONNEXIO_ODBC *con, const char *nom)
{
    uint16_t maxim = MaximDriver(con, SQL_MAX_TABLE_NAME_LEN);
    // The length is counted in bytes and the limit itself is allowed: with a maximum of 8, a name
    // of 8 bytes passes and one of 9 is refused. A null name or an unknown limit passes.
    if (!nom || maxim == 0 || strlen(nom) <= maxim) return true;
    MostraErrorMissatge(msg_general::Nom_ODBC_s_massa_llarg_u, nom, static_cast<uint32_t>(maxim));
    return false;
}

uint8_t DonaErrorObreTaulaODBC()
{
    // Reading clears the reason: a second call without a new failure in between returns
    // ERROR_OBRE_TAULA_ODBC_CAP.
    uint8_t e = g_error_obre;
    g_error_obre = ERROR_OBRE_TAULA_ODBC_CAP;
    return e;
}

void ReiniciaObreTaulaODBC()
{
    g_error_obre = ERROR_OBRE_TAULA_ODBC_CAP;
    CONSERVA_NOMS_CAMPS_REPETITS_ODBC = 0;
}

int CarregaTaulesConnexioODBC(BD_ODBC *bd, uint16_t i_con, uint16_t *i_sent)
{
    if (!i_sent || !LlegeixTaulesODBC(bd, i_con, *i_sent, 0)) return 0;
    // The catalog was read through this statement, so it is requested again at the same index
    // before the caller uses it.
    return CreaSentenciaODBC(bd, i_con, static_cast<int16_t>(*i_sent), i_sent);
}

SQLHSTMT ObreTaulaOSelectODBC(BD_ODBC *bd, uint32_t i_consulta, uint16_t i_con, uint16_t i_sent,
                              const char *sql, const char *taula, uint8_t mantenir)
{
    if (!PreparaConsultaODBC(bd, i_consulta))
    {
        // The slot was not prepared, so there is no query to remove and only the reason is stored.
        g_error_obre = ERROR_OBRE_TAULA_ODBC_ERROR;
        return nullptr;
    }
    CONNEXIO_ODBC *con = Connexio(bd, i_con);
    if (!con)
    {
        MostraErrorMissatge(msg_general::Index_connexio_ODBC_fora_rang);
        return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
    }
    if (i_sent == NOVA_SENTENCIA_ODBC && !CreaSentenciaODBC(bd, i_con, -1, &i_sent))
        return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);

    // The text of the statement.
    std::string text;
    const char *nom_origen = nullptr;
    // `sql` wins over `taula`, which then only names the result; with neither, the user chooses in
    // the dialog.
    if (sql || taula)
    {
        if (sql)
            text = sql;
        else
        {
            if (!ComprovaNomTaulaODBC(con, taula))
                return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
            if (CalPreguntaTaulaDBASEODBC(con->DBMS_Nom, taula) && !PreguntaTaulaDBASEODBC())
                return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_CANCEL_LAT);
            text = TextSelectTaulaODBC(taula, con);
        }
        // The search returns a position counted from 1, with 0 for no catalog table: k = 1 means
        // entry 0. Without a match the query has no table of origin and its descriptions come from
        // the labels.
        if (int k = CercaTaulaDeSELECT(text.c_str(), con, 1))
            if (!AssignaTaulaOrigenConsultaODBC(bd, static_cast<uint16_t>(k - 1), con, i_consulta,
                                                &nom_origen))
                return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
    }
    else
    {
        if (!con->TaulaCataleg && !LlegeixCatalegConnexio(bd, i_con))
            return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
        if (con->NTaulesCataleg == 0)
        {
            MostraInformacioMissatge(msg_general::Font_ODBC_sense_taules);
            return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
        }
        // The dialog lists the catalog of the connection of this opening.
        char *escrit = nullptr;
        // The dialog takes its parameter as text, so both addresses are written in it. Two 64-bit
        // addresses with prefixes, the space and the NUL need under 40 bytes.
        char parametre[64];
        snprintf(parametre, sizeof parametre, "%p %p", static_cast<void *>(con),
                 static_cast<void *>(&escrit));
        // 0 is a cancellation, a positive result is a catalog position counted from 1, and a
        // negative one means that the user's SQL text is in `escrit`, to be freed here.
        INT_PTR r = DialegTriaTaula_o_SQL(parametre);
        if (r == 0) return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_CANCEL_LAT);
        if (r > 0)
        {
            // The range is checked before the result is narrowed to 16 bits, where a larger number
            // could pass for a valid position.
            if (static_cast<uint64_t>(r) > con->NTaulesCataleg ||
                !AssignaTaulaOrigenConsultaODBC(bd, static_cast<uint16_t>(r - 1), con, i_consulta,
                                                &nom_origen))
                return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
            text = TextSelectTaulaODBC(nom_origen, con);
        }
        else
        {
            if (!escrit)
            {
                MostraSenseMemoria();
                return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
            }
            text = escrit;
            free(escrit);
        }
    }
    {
        std::vector<char> b(text.begin(), text.end());
        b.push_back('\0');
        // The trimming works in place on a NUL-ended text, hence the copy. The trimmed text is
        // both executed and stored in the result.
        TreuBlancsExtrems(b.data());
        text = b.data();
    }

    // The handles.
    if (!con->hdbc)
    {
        MostraErrorMissatge(msg_general::Connexio_ODBC_inexistent);
        return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
    }
    if (i_sent >= con->NSentencies)
    {
        MostraErrorMissatge(msg_general::Index_sentencia_ODBC_fora_rang);
        return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
    }
    // An index within range may still have no handle, as when its statement was released from the
    // middle of the list; it is then made again at the same index.
    if (!con->hstmt[i_sent] && !CreaSentenciaODBC(bd, i_con, static_cast<int16_t>(i_sent), nullptr))
    {
        MostraErrorMissatge(msg_general::Sentencia_ODBC_incorrecta);
        return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
    }
    SQLHSTMT s = con->hstmt[i_sent];

    // A cursor left open on the statement would refuse the new one.
    SQLFreeStmt(s, SQL_CLOSE);
    // The readers remember a position for this handle; without this they would count rows from
    // where the previous cursor stood.
    OblidaPosicioFilesODBC(s);
    SQLRETURN r = ExecutaTextSQLODBC(s, text.c_str());
    if (!AcceptaExecucioODBC(r, con->DBMS_Nom))
    {
        // The diagnostics are read before the cursor is closed, because another ODBC call on the
        // same handle discards them.
        InformaErrorODBC(nullptr, nullptr, s);
        SQLFreeStmt(s, SQL_CLOSE);
        // `mantenir` acts only here: the query survives a refused statement and no reason is
        // stored. Other failures remove the query even with it.
        if (mantenir) return nullptr;
        return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
    }

    // The result description.
    auto *resultat = static_cast<TAULA_ODBC *>(calloc(1, sizeof(TAULA_ODBC)));
    if (!resultat)
    {
        MostraSenseMemoria();
        return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
    }
    // Attached before it is filled: DescriuColumnes finds the description through the query, and a
    // later failure can then remove both together.
    bd->ConsultaSQL[i_consulta].taula_odbc = resultat;
    resultat->remarks = strdup(text.c_str());
    resultat->tipus_taula = strdup(text.c_str());
    if (!resultat->remarks || !resultat->tipus_taula || (taula && !(resultat->taula = strdup(taula))))
    {
        MostraSenseMemoria();
        return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
    }
    // tipus_taula began as a second copy of the whole text because this call works on it in place;
    // remarks keeps the complete statement.
    DonaTipusSentenciaSQL(resultat->tipus_taula);
    if (EsSentenciaSELECT(text.c_str()))
    {
        if (!DescriuColumnes(bd, i_con, i_consulta, s))
            return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
        int64_t copiats =
            bd->ConsultaSQL[i_consulta].taula_odbc_ori ? CopiaDescripcionsTaulaOrigenODBC(bd, i_consulta) : 0;
        // The -1 of a failed copy is tested before the cast, which would turn it into a huge first
        // field.
        if (copiats < 0 || !DescripcionsDesDeEtiquetesODBC(s, resultat, static_cast<uint32_t>(copiats)))
            return FallaObreTaulaODBC(bd, i_consulta, ERROR_OBRE_TAULA_ODBC_ERROR);
    }
    else
        for (char *c = resultat->tipus_taula; *c; c++)
            *c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(*c)));
    SQLLEN n = 0;
    // A count that cannot be read is no error: nregistres keeps the 0 from calloc.
    if (SQL_SUCCEEDED(SQLRowCount(s, &n))) resultat->nregistres = static_cast<uint32_t>(n);
    return s;
}
