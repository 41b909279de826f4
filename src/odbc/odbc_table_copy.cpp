/*
 * Copies a table or the result of a SELECT from one data source into a new table of another.
 * CopiaTaulaEntreFontsODBC opens both, refuses a name that the destination already has, loads the
 * type catalogs, creates the table and then sends the rows. Column types come from the
 * destination's catalog where a match exists and from a fixed table otherwise. The rows are taken
 * as text from the source's first query and bound one row at a time to a single prepared INSERT,
 * so the source must stay open until the last row has gone.
 */
#include "odbc/odbc_table_copy.h"

#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/systemtime.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_connections.h"
#include "odbc/odbc_data_types.h"
#include "odbc/odbc_diagnostics.h"
#include "odbc/odbc_texts.h"
#include "odbc/sql_names.h"
#include "odbc/sql_open.h"
#include "odbc/sql_source.h"
#include "odbc/sql_statements.h"
#include "odbc/sql_text_hook.h"
#include "win32/codepages.h"
#include "win32/time.h"
#include "win32/gcc_diagnostics.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char *const kAccess = "ACCESS";
const char *const kExcel = "EXCEL";

// The two are treated alike for the parameters of fixed types and for fractions of a second.
bool EsAccessOExcel(const CONNEXIO_ODBC *con)
{
    return EsSGBDConnexioODBC(con, kAccess) || EsSGBDConnexioODBC(con, kExcel);
}

// Opens a data source by a ".dsn" or a database path, with a table, a SELECT or nothing.
int ObreFont(BD_ODBC **bd, const char *cami, const char *taula_o_sql)
{
    // One of the two paths is always null, and so is at least one of table and SELECT. With a null
    // taula_o_sql both are null and no table or query is asked for.
    const bool dsn = EsCamiFitxerDSNODBC(cami);
    const bool sql = taula_o_sql && EsSentenciaSELECT(taula_o_sql);
    return ObreTaulaDeFontODBC(bd, dsn ? cami : nullptr, dsn ? nullptr : cami, sql ? nullptr : taula_o_sql,
                               sql ? taula_o_sql : nullptr, 0, 0, 1);
}

// The values of CREATE_PARAMS, one per parameter name, joined by ",".
std::string ParametresCatalog(const char *create_params, const CAMP_ODBC *camp)
{
    if (!create_params || EsCadenaEnBlanc(create_params)) return "";
    std::string valors;
    std::string llista = create_params;
    size_t i = 0;
    // The bound is <= because i lands one past the size after the last piece. "precision,scale"
    // has 15 characters: the pieces start at 0 and 10, then i becomes 16 and the loop ends. With
    // precision 10 and scale 2 the result is "(10,2)".
    while (i <= llista.size())
    {
        size_t j = llista.find(',', i);
        if (j == std::string::npos) j = llista.size();
        // A separate copy ending in NUL, because the blanks are trimmed in place.
        std::vector<char> nom(llista.begin() + static_cast<long>(i), llista.begin() + static_cast<long>(j));
        nom.push_back('\0');
        TreuBlancsExtrems(nom.data());
        std::string valor;
        if (KxIgualsSenseCas1252(nom.data(), "length") || KxIgualsSenseCas1252(nom.data(), "max length") ||
            KxIgualsSenseCas1252(nom.data(), "precision"))
            valor = std::to_string(camp->Precisio);
        else if (KxIgualsSenseCas1252(nom.data(), "scale"))
            valor = std::to_string(static_cast<int16_t>(camp->Escala_Original));
        // A parameter name that is not recognised gives no value and no comma.
        if (!valor.empty()) valors += (valors.empty() ? "" : ",") + valor;
        i = j + 1;
    }
    return valors.empty() ? "" : "(" + valors + ")";
}

// The parameters of a type named from the fixed table.
std::string ParametresFixos(const CAMP_ODBC *camp, bool access_excel)
{
    const uint32_t p = camp->Precisio;
    auto amb_escala = [&](const std::string &precisio)
    {
        // Precision 10 with scale 2 gives "(10,2)"; with scale 0 it gives "(10)".
        std::string s = "(" + precisio;
        if (camp->Escala_Original == 0) return s + ")";
        return s + "," + std::to_string(camp->Escala_Original) + ")";
    };
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    auto simple = [](uint32_t v) { return "(" + std::to_string(v) + ")"; };
    KX_FI_SENSE_AVIS_RESTRICT
    switch (camp->TipusDadaSQL)
    {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return !access_excel && p != 0 ? amb_escala(std::to_string(p)) : "";
    case SQL_CHAR:
    case SQL_WCHAR:
        return p != 0 ? simple(p) : "";
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
        // For Access and Excel a length is written only up to 255; from 256 on the type name
        // stands alone.
        return p != 0 && (!access_excel || p < 256) ? simple(p) : "";
    case SQL_FLOAT:
        return !access_excel && p != 0 ? simple(p) : "";
    case SQL_TYPE_TIME:
        // The precision is the width of the text. "hh:mm:ss" takes 8 characters and the decimal
        // point one more, so a width of 12 leaves 3 digits: "(3)".
        return !access_excel && p > 8 ? simple(p - 9) : "";
    case SQL_TYPE_TIMESTAMP:
        // The same reckoning with the 19 characters of "yyyy-mm-dd hh:mm:ss" and the point: a
        // width of 23 gives "(3)".
        return !access_excel && p > 19 ? simple(p - 20) : "";
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_TYPE_DATE:
    case SQL_LONGVARCHAR:
    case SQL_LONGVARBINARY:
    case SQL_BIGINT:
    case SQL_TINYINT:
    case SQL_BIT:
    case SQL_WLONGVARCHAR:
    case SQL_GUID:
        return "";
    default:
        return p != 0 ? amb_escala(std::to_string(static_cast<int32_t>(p))) : "";
    }
}

// One bound parameter of the INSERT: its C type, SQL type, sizes and the value's storage.
struct PARAMETRE_COPIA
{
    // The defaults describe a NULL text. The driver keeps the addresses of the value and of the
    // indicator from binding to execution, so a record must not move or be changed between the
    // two.
    SQLSMALLINT tipus_c = SQL_C_CHAR;
    SQLSMALLINT tipus_sql = SQL_VARCHAR;
    SQLULEN mida_columna = 0;
    SQLSMALLINT decimals = 0;
    std::string text;
    SQL_DATE_STRUCT data{};
    SQL_TIME_STRUCT hora{};
    SQL_TIMESTAMP_STRUCT moment{};
    SQLLEN indicador = SQL_NULL_DATA;
};

// Whether a value is blank: empty or only blanks and tabs.
bool EsValorBuit(const char *v)
{
    // A null pointer counts as blank too. Since blank values are bound as NULL, an empty text in
    // the source does not arrive as an empty text.
    return !v || EsCadenaEnBlanc(v);
}

// Prepares parameter p of a row from the source field and its value text (null when the row
// holds no value for the field: a type the rows do not carry).
void PreparaParametre(PARAMETRE_COPIA &p, const CAMP_ODBC &camp, const char *valor,
                      const CONNEXIO_ODBC *desti)
{
    // Clears what the previous row left; above all, the indicator goes back to SQL_NULL_DATA,
    // which is what the early returns below rely on.
    p = PARAMETRE_COPIA();
    const int16_t t = camp.TipusDadaSQL;
    const bool access_excel = EsAccessOExcel(desti);
    // A field without a precision is declared with size 1, so the size bound is not zero.
    p.mida_columna = camp.Precisio ? camp.Precisio : 1;
    switch (t)
    {
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    {
        p.tipus_sql = t;
        if (EsValorBuit(valor))
        {
            // A NULL still needs a C type that fits the SQL type, although no value is read.
            p.tipus_c = t == SQL_TYPE_DATE   ? SQL_C_TYPE_DATE
                        : t == SQL_TYPE_TIME ? SQL_C_TYPE_TIME
                                             : SQL_C_TYPE_TIMESTAMP;
            return;
        }
        // Blank values have already left, so this catches only dates and timestamps too early for
        // Excel. A time never gets here as NULL, hence the choice between two types.
        if (ValorCopiaNulODBC(valor, t, desti))
        {
            p.tipus_c = t == SQL_TYPE_DATE ? SQL_C_TYPE_DATE : SQL_C_TYPE_TIMESTAMP;
            return;
        }
        SYSTEMTIME st{};
        LlegeixSystemTimeISO(&st, valor, false);
        if (t == SQL_TYPE_DATE)
        {
            p.tipus_c = SQL_C_TYPE_DATE;
            p.mida_columna = 10;
            p.data = {static_cast<SQLSMALLINT>(st.wYear), st.wMonth, st.wDay};
            p.indicador = sizeof p.data;
        }
        else if (t == SQL_TYPE_TIME)
        {
            // The ODBC time structure holds no fraction of a second.
            p.tipus_c = SQL_C_TYPE_TIME;
            p.mida_columna = 8;
            // The value is the time alone ("10:30:00"), or a date and a time.
            unsigned h = 0, m = 0, sec = 0;
            // The hour starts two characters before the first colon. In "2024-05-06 10:30:00" the
            // colon is at 13, so reading starts at 11. In "9:30:00" that would fall before the
            // text, and the next line moves it back to the start.
            const char *hora = strchr(valor, ':') ? strchr(valor, ':') - 2 : valor;
            if (hora < valor) hora = valor;
            sscanf(hora, "%u:%u:%u", &h, &m, &sec);
            p.hora = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(m),
                      static_cast<SQLUSMALLINT>(sec)};
            p.indicador = sizeof p.hora;
        }
        else
        {
            p.tipus_c = SQL_C_TYPE_TIMESTAMP;
            // A fraction is sent only when the source's width has room for the point. Width 23
            // gives 3 decimals, and 250 milliseconds become 250000000, as the structure counts
            // billionths of a second.
            const bool fraccio = !access_excel && camp.Precisio >= 20;
            p.mida_columna = fraccio ? camp.Precisio : 19;
            p.decimals = fraccio ? static_cast<SQLSMALLINT>(camp.Precisio - 20) : 0;
            p.moment = {static_cast<SQLSMALLINT>(st.wYear),
                        st.wMonth,
                        st.wDay,
                        st.wHour,
                        st.wMinute,
                        st.wSecond,
                        fraccio ? static_cast<SQLUINTEGER>(st.wMilliseconds) * 1000000u : 0u};
            p.indicador = sizeof p.moment;
        }
        return;
    }
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        // A number goes as its text: the destination reads it, nothing parses it into SQL.
        p.tipus_sql = t;
        p.decimals = static_cast<SQLSMALLINT>(camp.Escala_Original);
        if (EsValorBuit(valor)) return;
        p.text = valor;
        // The text may be longer than the precision, because the sign and the point count here:
        // "-123.45" with precision 5 needs size 7.
        if (p.text.size() > p.mida_columna) p.mida_columna = p.text.size();
        break;
    default:
        // Texts, and any type outside those above, as text.
        p.tipus_sql = SQL_VARCHAR;
        if (EsValorBuit(valor)) return;
        // Converted before it is measured, so that the size and the indicator describe the bytes
        // really sent.
        p.text = TextAODBC(valor);
        if (p.text.size() > p.mida_columna) p.mida_columna = p.text.size();
        break;
    }
    // Reached only by values sent as text; the date and time branches have set their own indicator
    // and returned.
    p.indicador = static_cast<SQLLEN>(p.text.size());
}

// Binds parameter number `n` (from 1) of the statement.
SQLRETURN LligaParametre(SQLHSTMT s, SQLUSMALLINT n, PARAMETRE_COPIA &p)
{
    // The pointers lead into p itself and not to a copy. Assigning p.text again can move its
    // buffer, which is why the caller binds again after preparing each row.
    SQLPOINTER valor = nullptr;
    SQLLEN mida = 0;
    switch (p.tipus_c)
    {
    case SQL_C_TYPE_DATE:
        valor = &p.data;
        mida = sizeof p.data;
        break;
    case SQL_C_TYPE_TIME:
        valor = &p.hora;
        mida = sizeof p.hora;
        break;
    case SQL_C_TYPE_TIMESTAMP:
        valor = &p.moment;
        mida = sizeof p.moment;
        break;
    default:
        valor = p.text.data();
        mida = static_cast<SQLLEN>(p.text.size());
        break;
    }
    return SQLBindParameter(s, n, SQL_PARAM_INPUT, p.tipus_c, p.tipus_sql, p.mida_columna, p.decimals, valor,
                            mida, &p.indicador);
}

// Writes every row of the source's first query through one INSERT prepared on a statement of its
// own. False after a message.
bool InsereixFiles(BD_ODBC *font, BD_ODBC *desti, const char *taula_desti)
{
    const CONSULTA_SQL *q = &font->ConsultaSQL[0];
    const TAULA_ODBC *r = q->taula_odbc;
    CONNEXIO_ODBC *con = &desti->Connexio[0];
    // No column names are listed, so the values must follow the column order of the CREATE TABLE;
    // both are built from the same field array. Three fields give "VALUES (?, ?, ?)".
    std::string sql = "INSERT INTO " + DelimitaNomCampSQL(taula_desti, con) + " VALUES (";
    for (uint32_t i = 0; i < r->ncamps; i++)
        sql += i + 1 < r->ncamps ? "?, " : "?)";
    uint16_t i_sent = 0;
    if (!CreaSentenciaODBC(desti, 0, -1, &i_sent)) return false;
    SQLHSTMT s = con->hstmt[i_sent];
    bool ok = SQL_SUCCEEDED(PreparaSentenciaSQLODBC(s, sql.c_str()));
    if (!ok) InformaErrorODBC(nullptr, nullptr, s);
    // Sized once, before the first bind. Growing it later would leave the driver with addresses of
    // freed records.
    std::vector<PARAMETRE_COPIA> parametres(r->ncamps);
    // A source without rows skips the loop and counts as success.
    for (uint32_t f = 0; ok && q->fila && f < q->NFilesLlegides; f++)
    {
        for (uint32_t i = 0; ok && i < r->ncamps; i++)
        {
            const CAMP_ODBC &camp = r->Camp[i];
            // A row is one run of text in which each field has a fixed offset. Fields of an
            // unknown type have no text there and are sent as NULL.
            const char *valor = EsTipusCampODBCConegut(r, i)
                                    ? q->fila[f] + camp.BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles
                                    : nullptr;
            PreparaParametre(parametres[i], camp, valor, con);
            if (!SQL_SUCCEEDED(LligaParametre(s, static_cast<SQLUSMALLINT>(i + 1), parametres[i])))
            {
                InformaErrorODBC(nullptr, nullptr, s);
                ok = false;
            }
        }
        SQLRETURN e = ok ? SQLExecute(s) : SQL_ERROR;
        // SQL_NO_DATA means that the statement affected no rows, which is not treated as an error.
        if (ok && !SQL_SUCCEEDED(e) && e != SQL_NO_DATA)
        {
            InformaErrorODBC(nullptr, nullptr, s);
            ok = false;
        }
        // Closes the result but keeps the statement prepared for the next row.
        if (ok) SQLFreeStmt(s, SQL_CLOSE);
    }
    // Drops the bound addresses while the vector they point into still exists.
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    // The count goes down only when the freed statement was the last; otherwise later indexes
    // would fall outside it.
    if (AlliberaSentenciaODBC(desti, 0, i_sent, 1) && i_sent + 1 == con->NSentencies) con->NSentencies--;
    return ok;
}
} // namespace

bool EsCamiFitxerDSNODBC(const char *cami)
{
    if (!cami) return false;
    char extensio[MIDA_CAMI];
    DonaExtensio(extensio, sizeof extensio, cami);
    return KxIgualsSenseCas1252(extensio, "dsn");
}

bool EsNomTipusSQLPla(const char *nom)
{
    // The name goes unquoted into the CREATE TABLE text, so only a narrow form passes: a letter
    // first, then letters, digits and blanks, and perhaps one list of numbers. "DOUBLE PRECISION"
    // and "NUMBER(10, 2)" pass; "VARCHAR()" and "CHAR(10) BINARY" do not.
    if (!nom || !isalpha(static_cast<unsigned char>(nom[0]))) return false;
    const char *c = nom;
    for (; *c && *c != '('; c++)
        if (!isalnum(static_cast<unsigned char>(*c)) && *c != ' ') return false;
    if (!*c) return true;
    // One list of numbers between parentheses, then only blanks.
    c++;
    bool xifra = false;
    for (; *c && *c != ')'; c++)
    {
        if (isdigit(static_cast<unsigned char>(*c)))
            xifra = true;
        else if (*c != ',' && *c != ' ')
            return false;
    }
    if (*c != ')' || !xifra) return false;
    for (c++; *c; c++)
        if (*c != ' ') return false;
    return true;
}

void DonaTipusColumnaCopiaODBC(const CAMP_ODBC *camp, const CONNEXIO_ODBC *font, const CONNEXIO_ODBC *desti,
                               bool fonts_diferents, std::string &nom_tipus, std::string &parametres)
{
    nom_tipus.clear();
    parametres.clear();
    // Texts of 256 or more that enter Access or Excel from another system skip the catalog and
    // take their name from the fixed table. A length of 255 still uses the catalog.
    const bool varchar_llarg =
        (camp->TipusDadaSQL == SQL_VARCHAR || camp->TipusDadaSQL == SQL_WVARCHAR) && camp->Precisio >= 256;
    const bool cataleg =
        !(varchar_llarg && ((EsSGBDConnexioODBC(desti, kAccess) && !EsSGBDConnexioODBC(font, kAccess)) ||
                            (EsSGBDConnexioODBC(desti, kExcel) && !EsSGBDConnexioODBC(font, kExcel))));
    if (cataleg)
    {
        // Within one source the type is looked up directly in the destination's catalog. Between
        // two, it is found in the source's catalog and then matched to the nearest destination
        // type, so both catalogs must have been loaded.
        int32_t i = DonaIndexTipusODBC(fonts_diferents ? font : desti, camp->TipusOriginal);
        if (i >= 0 && fonts_diferents) i = TriaTipusODBCMesSemblant(&font->Tipus[i], desti);
        if (i >= 0 && desti->Tipus[i].TYPE_NAME)
        {
            nom_tipus = desti->Tipus[i].TYPE_NAME;
            parametres = ParametresCatalog(desti->Tipus[i].CREATE_PARAMS, camp);
            return;
        }
    }
    // Also the way out when the catalog has no match or the matched entry has no name.
    nom_tipus = DonaNomTipusSQLSegonsSGBD(camp, desti ? desti->DBMS_Nom : nullptr);
    parametres = ParametresFixos(camp, EsAccessOExcel(desti));
}

bool ValorCopiaNulODBC(const char *valor, int16_t tipus_sql, const CONNEXIO_ODBC *desti)
{
    if (EsValorBuit(valor)) return true;
    if ((tipus_sql != SQL_TYPE_DATE && tipus_sql != SQL_TYPE_TIMESTAMP) || !EsSGBDConnexioODBC(desti, kExcel))
        return false;
    SYSTEMTIME st{};
    LlegeixSystemTimeISO(&st, valor, false);
    // Excel's calendar starts in 1900, so 1899-12-31 becomes NULL and 1900-01-01 is kept.
    return st.wYear < 1900;
}

bool DonaDefinicioColumnaCopiaODBC(const CAMP_ODBC *camp, const CONNEXIO_ODBC *font,
                                   const CONNEXIO_ODBC *desti, bool fonts_diferents, std::string &definicio)
{
    definicio.clear();
    std::string tipus, parametres;
    DonaTipusColumnaCopiaODBC(camp, font, desti, fonts_diferents, tipus, parametres);
    // Only the type name is checked; the parameters were put together here from numbers.
    if (!EsNomTipusSQLPla(tipus.c_str()))
    {
        MostraErrorMissatge(msg_general::Tipus_SQL_s_camp_s_no_valid, tipus, camp->nom);
        return false;
    }
    // Unknown nullability leaves the column open to NULL, and Excel columns get no restriction.
    if (!EsSGBDConnexioODBC(desti, kExcel) && camp->Nullable == SQL_NO_NULLS) parametres += " NOT NULL";
    definicio = DelimitaNomSQL(camp->nom, desti) + " " + tipus + parametres;
    return true;
}

int CopiaTaulaEntreFontsODBC(const char *cami_desti, const char *taula_desti, const char *cami_font,
                             const char *taula_o_sql)
{
    if (!cami_desti || !taula_desti || !cami_font || !taula_o_sql)
    {
        MostraErrorMissatge(msg_general::Error_intern_objecte_ODBC);
        return 1;
    }
    BD_ODBC *font = nullptr, *desti = nullptr;
    // Serves every failure after this point, also while one or both sources are still null, and
    // gives the result to return.
    auto falla = [&]()
    {
        AlliberaBDODBC(font);
        AlliberaBDODBC(desti);
        return 1;
    };
    if (ObreFont(&font, cami_font, taula_o_sql) != 0 || !font || !font->ConsultaSQL ||
        !font->ConsultaSQL[0].taula_odbc)
        return falla();
    if (ObreFont(&desti, cami_desti, nullptr) != 0 || !desti) return falla();

    CONNEXIO_ODBC *con_desti = &desti->Connexio[0];
    if (!con_desti->TaulaCataleg)
    {
        uint16_t s = con_desti->NSentencies ? static_cast<uint16_t>(con_desti->NSentencies - 1) : 0;
        if (!CarregaTaulesConnexioODBC(desti, 0, &s)) return falla();
    }
    // Names are compared without regard to case, so "Clients" is refused when "CLIENTS" exists.
    for (uint16_t k = 0; k < con_desti->NTaulesCataleg; k++)
    {
        const char *nom = con_desti->TaulaCataleg[k].taula;
        if (nom && KxIgualsSenseCas1252(nom, taula_desti))
        {
            MostraErrorMissatge(msg_general::Taula_s_ja_existeix_desti, nom);
            return falla();
        }
    }

    // Equal paths mean one source, whose own type names can be reused without matching; the
    // source's catalog is then not loaded.
    const bool diferents = !KxIgualsSenseCas1252(cami_font, cami_desti);
    if (diferents && LlegeixTipusDadesODBC(font, 0) != 0) return falla();
    if (LlegeixTipusDadesODBC(desti, 0) != 0) return falla();

    const TAULA_ODBC *r = font->ConsultaSQL[0].taula_odbc;
    if (r->ncamps == 0 || !r->Camp)
    {
        MostraErrorMissatge(msg_general::Consulta_sense_camps);
        return falla();
    }
    std::string sql = "CREATE TABLE " + DelimitaNomCampSQL(taula_desti, con_desti) + " (";
    for (uint32_t i = 0; i < r->ncamps; i++)
    {
        std::string columna;
        if (!DonaDefinicioColumnaCopiaODBC(&r->Camp[i], &font->Connexio[0], con_desti, diferents, columna))
            return falla();
        sql += columna + (i + 1 < r->ncamps ? ", " : ")");
    }
    // Both paths are null because the statement runs on the destination that is already open.
    // InsereixFiles takes the connection from desti again and does not rely on con_desti.
    if (ObreTaulaDeFontODBC(&desti, nullptr, nullptr, nullptr, sql.c_str(), 0, 0, 1) != 0) return falla();
    if (!InsereixFiles(font, desti, taula_desti)) return falla();
    AlliberaBDODBC(font);
    AlliberaBDODBC(desti);
    return 0;
}
