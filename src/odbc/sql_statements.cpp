/*
 * Recognises, takes apart and writes the SQL texts sent to ODBC connections, and turns a driver's
 * column descriptions into CAMP_ODBC values. The functions keep no state between calls: they work
 * on the texts and structures passed in and on one constant table of keyword pairs. The name of
 * the DBMS selects the variants, such as the alias added to a derived table for SQL Server or the
 * result codes accepted after an execution. Column data goes from the driver through
 * DescriuColumnaODBC, which applies AjustaColumnaDescritaODBC before handing back the name.
 */
#include "odbc/sql_statements.h"

#include "general/dialog_helpers.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_texts.h"
#include "odbc/sql_names.h"
#include "win32/codepages.h"
#include "win32/ui.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The first words of a statement kind and the second words that join them.
struct PARELLA_PARAULES
{
    const char *primera;
    // Sized for the longest list, that of CREATE. Shorter lists are filled up with null pointers,
    // which JuntaParaules has to skip.
    const char *segones[5];
};
const PARELLA_PARAULES kParelles[] = {
    {"ALTER", {"TABLE"}},    {"CREATE", {"DATABASE", "INDEX", "TABLE", "VIEW", "UNIQUE"}},
    {"DELETE", {"FROM"}},    {"DROP", {"DATABASE", "INDEX", "TABLE"}},
    {"GROUP", {"BY"}},       {"INSERT", {"INTO"}},
    {"ORDER", {"BY"}},       {"SELECT", {"DISTINCT", "INTO"}},
    {"TRUNCATE", {"TABLE"}},
};

bool Igual(const std::string &a, const std::string &b)
{
    return KxIgualsSenseCas1252(a, b);
}

bool JuntaParaules(const std::string &primera, const std::string &segona)
{
    for (const PARELLA_PARAULES &p : kParelles)
        if (Igual(primera, p.primera))
            for (const char *s : p.segones)
                if (s && Igual(segona, s)) return true;
    return false;
}

// The word of `text` from `i` (spaces and tabs before it skipped) up to the next space; false
// when no space follows it.
bool SeguentParaula(const char *text, size_t &i, std::string &paraula)
{
    while (text[i] == ' ' || text[i] == '\t')
        i++;
    const char *fi = strchr(text + i, ' ');
    // On success i is left on the space that ends the word, so the next call starts by skipping
    // it. On failure paraula keeps its former value.
    if (!fi) return false;
    paraula.assign(text + i, fi);
    i = static_cast<size_t>(fi - text);
    return true;
}

bool EsCaracterNom(unsigned char c)
{
    // Bytes from 0x80 count as letters, so an accented letter continues a name. The parameter is
    // unsigned for this: as a negative char such a byte would fail the test.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c >= 0x80;
}

// The closing delimiter of an opening one; '\0' for a character that opens nothing.
char TancamentDe(char c, const CONNEXIO_ODBC *con)
{
    if (c == '"' || c == '`') return c;
    if (c == '[') return ']';
    // A blank is how an ODBC driver says that it has no quoting character, so it must not open a
    // name.
    if (con && c == con->DelimitadorCampSQL && c != ' ' && c != '\0') return c;
    return '\0';
}

bool ComencaPer(const std::string &text, size_t inici, const char *nom, size_t l)
{
    // The length is tested first because substr throws when its start lies beyond the end of the
    // text.
    return text.size() >= inici + l && Igual(text.substr(inici, l), std::string(nom, l));
}
} // namespace

// The kind replaces the text in the caller's own buffer, in the case it was written: "select
// distinct a from t" becomes "select distinct". A word counts only with a space after it, so
// "DELETE FROM" with nothing behind it gives "DELETE".
char *DonaTipusSentenciaSQL(char *text)
{
    if (!text) return text;
    TreuBlancsEsquerra(text);
    size_t i = 0;
    std::string primera, segona, tercera;
    if (!SeguentParaula(text, i, primera)) return text; // one word: the whole text
    std::string tipus = primera;
    if (SeguentParaula(text, i, segona) && JuntaParaules(primera, segona))
    {
        tipus += " " + segona;
        // CREATE UNIQUE INDEX counts when a blank follows INDEX, as for the second word.
        if (Igual(primera, "CREATE") && Igual(segona, "UNIQUE") && SeguentParaula(text, i, tercera) &&
            Igual(tercera, "INDEX"))
            tipus += " " + tercera;
    }
    // The kind always fits: each word in it was followed by a space in the text, so the kind is
    // shorter than what it overwrites, and the extra byte is the terminator.
    memcpy(text, tipus.c_str(), tipus.size() + 1);
    return text;
}

int EsSentenciaSELECT(const char *text)
{
    if (!text) return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    // The length test guarantees a character at position 6, which must be a space: "select a"
    // passes, "SELECTED" and a bare "SELECT" do not.
    return strlen(text) > 6 && ComparaInsensibleN(text, SQL_SELECT, 6) == 0 && text[6] == ' ' ? 1 : 0;
}

bool EsSGBDODBC(const char *dbms, const char *nom)
{
    // A null name matches no DBMS, so callers may ask without knowing whether the connection
    // reported one.
    return dbms && nom && Igual(dbms, nom);
}

bool EsSGBDConnexioODBC(const CONNEXIO_ODBC *con, const char *nom)
{
    return con && EsSGBDODBC(con->DBMS_Nom, nom);
}

// Returns the catalog index plus one, since 0 means that no table was found: a match on entry 0
// gives 1. With prefix, more text may follow the table name; without it the name must be all that
// is left after "from".
int CercaTaulaDeSELECT(const char *text, const CONNEXIO_ODBC *con, uint8_t prefix)
{
    const std::string inici = std::string(SQL_SELECT) + " * from";
    // The head is compared character by character apart from case, so a column list or a doubled
    // space in it gives 0.
    if (!text || !con || !con->TaulaCataleg || strlen(text) < inici.size() ||
        !Igual(std::string(text, inici.size()), inici))
        return 0;
    // The keyword must end there: "SELECT * fromage" names no table.
    char seguent = text[inici.size()];
    if (seguent != '\0' && seguent != ' ' && seguent != '\t' && !TancamentDe(seguent, con)) return 0;
    std::string resta = text + inici.size();
    std::vector<char> b(resta.begin(), resta.end());
    b.push_back('\0');
    TreuBlancsExtrems(b.data());
    resta = b.data();

    int trobada = 0;
    size_t millor = 0;
    for (uint16_t k = 0; k < con->NTaulesCataleg; k++)
    {
        const char *nom = con->TaulaCataleg[k].taula;
        if (!nom) continue;
        size_t l = strlen(nom);
        if (l > resta.size()) continue;
        if (!prefix)
        {
            if (Igual(resta, nom)) return k + 1;
            continue;
        }
        // The name as it stands, not followed by more of a name; or right after an opening
        // delimiter and closed by its pair.
        bool coincideix = ComencaPer(resta, 0, nom, l) && (l == resta.size() || !EsCaracterNom(resta[l]));
        // For "[Clients] c" and the table Clients, of length 7, the name is compared from position
        // 1 and position 8 must hold "]".
        char tancament = resta.empty() ? '\0' : TancamentDe(resta[0], con);
        if (!coincideix && tancament && ComencaPer(resta, 1, nom, l) && resta.size() > l + 1 &&
            resta[l + 1] == tancament)
            coincideix = true;
        // The longest match wins: for "Clients 2020" both Clients and Clients 2020 fit, because a
        // blank ends a name, and the second replaces the first. Among equal lengths the first in
        // the catalog stays.
        if (coincideix && l > millor)
        {
            millor = l;
            trobada = k + 1;
        }
    }
    return trobada;
}

std::string EscriuOrigenFromODBC(const BD_ODBC *bd, uint16_t i_con, uint32_t i_consulta)
{
    if (!bd || !bd->ConsultaSQL || i_consulta >= bd->NConsultesSQL) return "";
    // An index out of range leaves con null, which is then treated as a connection of no known
    // DBMS.
    const CONNEXIO_ODBC *con = bd->Connexio && i_con < bd->Num_Connec ? &bd->Connexio[i_con] : nullptr;
    const CONSULTA_SQL *q = &bd->ConsultaSQL[i_consulta];
    // The original table is read directly when it is known; only otherwise is the whole statement
    // wrapped as a derived table.
    if (q->taula_odbc_ori && q->taula_odbc_ori->taula)
        return DelimitaNomCampSQL(q->taula_odbc_ori->taula, con);
    std::string sql = q->taula_odbc && q->taula_odbc->remarks ? q->taula_odbc->remarks : "";
    // SQL Server rejects a derived table without an alias.
    if (EsSGBDConnexioODBC(con, SGBD_SQL_SERVER)) return "(" + sql + ") as " SQL_ALIES_TAULA_DERIVADA;
    return "(" + sql + ")";
}

size_t DonaLongitudOrigenFromODBC(const BD_ODBC *bd, uint16_t i_con, uint32_t i_consulta)
{
    if (!bd || !bd->ConsultaSQL || i_consulta >= bd->NConsultesSQL) return 0;
    const CONSULTA_SQL *q = &bd->ConsultaSQL[i_consulta];
    // The two extra places are for the delimiters around the name.
    if (q->taula_odbc_ori && q->taula_odbc_ori->taula) return strlen(q->taula_odbc_ori->taula) + 2;
    const CONNEXIO_ODBC *con = bd->Connexio && i_con < bd->Num_Connec ? &bd->Connexio[i_con] : nullptr;
    size_t sql = q->taula_odbc && q->taula_odbc->remarks ? strlen(q->taula_odbc->remarks) : 0;
    size_t n = sql + 2; // "(" and ")"
    if (EsSGBDConnexioODBC(con, SGBD_SQL_SERVER)) n += strlen(" as " SQL_ALIES_TAULA_DERIVADA);
    // For a derived table the result is two more than EscriuOrigenFromODBC writes: a statement of
    // 15 characters gives a text of 17 and a length of 19. Any change to the text written there
    // has to be repeated here.
    return n + 2;
}

std::string TextComptaRegistresODBC(const char *sql, const char *dbms)
{
    // The statement is counted from outside, as a derived table, so its own WHERE, DISTINCT or
    // GROUP BY still decide which rows count.
    std::string text =
        std::string(SQL_SELECT) + " COUNT(*) AS " SQL_ALIES_NREGISTRES " from (" + (sql ? sql : "") + ")";
    if (EsSGBDODBC(dbms, SGBD_SQL_SERVER)) text += " as " SQL_ALIES_TAULA_DERIVADA;
    return text;
}

std::string TextLongitudMaximaODBC(const char *camp, const std::string &origen, const CONNEXIO_ODBC *con)
{
    // {fn LENGTH()} is the ODBC escape that the driver translates into its own function. The
    // column is delimited here but origen is inserted as it comes, so it must already be a
    // complete FROM source.
    return std::string(SQL_SELECT) + " Max({fn LENGTH(" + DelimitaNomSQL(camp, con) + ")}) AS " +
           DelimitaNomSQL(SQL_ALIES_LONGITUD_MAXIMA, con) + " FROM " + origen;
}

std::string TextSelectTaulaAliesODBC(const char *taula, const CONNEXIO_ODBC *con)
{
    return std::string(SQL_SELECT) + " " SQL_ALIES_TAULA ".* from " + DelimitaNomCampSQL(taula, con) +
           " " SQL_ALIES_TAULA;
}

std::string TextSelectTaulaODBC(const char *taula, const CONNEXIO_ODBC *con)
{
    // This form starts with the head that CercaTaulaDeSELECT looks for; the alias form above does
    // not, so no table would be found in it.
    return std::string(SQL_SELECT) + " * from " + DelimitaNomCampSQL(taula, con);
}

bool AcceptaExecucioODBC(SQLRETURN r, const char *dbms)
{
    // SQL_NO_DATA is what an UPDATE or DELETE that touches no row returns, so it is no failure.
    // Success with information is accepted just for the two DBMS named below and refused for
    // others.
    if (r == SQL_SUCCESS || r == SQL_NO_DATA) return true;
    return r == SQL_SUCCESS_WITH_INFO && (EsSGBDODBC(dbms, SGBD_SQL_SERVER) || EsSGBDODBC(dbms, SGBD_ORACLE));
}

bool AcceptaExecucioLongitudMaximaODBC(SQLRETURN r, const char *dbms)
{
    if (r == SQL_SUCCESS || r == SQL_NO_DATA) return true;
    // Stricter than AcceptaExecucioODBC: information from Oracle is refused here.
    return r == SQL_SUCCESS_WITH_INFO && EsSGBDODBC(dbms, SGBD_SQL_SERVER);
}

void AjustaColumnaDescritaODBC(CAMP_ODBC *camp, const char *dbms)
{
    if (!camp) return;
    AjustaEscalaCampODBC(camp, EsSGBDODBC(dbms, SGBD_DBASE));
    // Oracle gives the precision of its FLOAT in binary digits.
    if (EsSGBDODBC(dbms, SGBD_ORACLE) && camp->Radix == 2)
        camp->Precisio = static_cast<uint32_t>(camp->Precisio / log10(2.0));
}

bool DescriuColumnaODBC(SQLHSTMT s, SQLUSMALLINT c, const char *dbms, size_t mida_nom, bool nomes_error,
                        CAMP_ODBC *camp, std::string *nom)
{
    // Room for a description of 360 bytes as the driver gives it, in UTF-8.
    const size_t mida_descripcio = 360;
    std::vector<char> nom_driver(4 * mida_descripcio, '\0');
    SQLSMALLINT l = 0, tipus = 0, decimals = 0, nullable = 0;
    SQLULEN precisio = 0;
    SQLRETURN r = SQLDescribeCol(s, c, reinterpret_cast<SQLCHAR *>(nom_driver.data()),
                                 static_cast<SQLSMALLINT>(nom_driver.size()), &l, &tipus, &precisio,
                                 &decimals, &nullable);
    // With nomes_error only SQL_ERROR stops the description; without it every code other than the
    // two success codes does.
    if (nomes_error ? r == SQL_ERROR : !SQL_SUCCEEDED(r))
    {
        MostraErrorMissatge(msg_general::Descripcio_camp_ODBC_illegible);
        return false;
    }
    camp->TipusDadaSQL = tipus;
    // SQLULEN has 64 bits in a 64-bit build. A larger precision is held at the maximum, as a plain
    // cast would turn 4294967296 into 0.
    camp->Precisio = precisio > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(precisio);
    camp->Escala = camp->Escala_Original = static_cast<uint16_t>(decimals);
    camp->Nullable = static_cast<uint16_t>(nullable);
    SQLLEN radix = 0;
    SQLColAttribute(s, c, SQL_DESC_NUM_PREC_RADIX, nullptr, 0, nullptr, &radix);
    camp->Radix = static_cast<uint32_t>(radix);
    // Has to come after Precisio, Escala and Radix are filled in, since it works on those values.
    AjustaColumnaDescritaODBC(camp, dbms);
    TextDesDeODBC(nom_driver.data());
    *nom = nom_driver.data();
    // Cut after the conversion, so the limits apply to the converted text. Each keeps one byte for
    // a terminator: mida_nom 65 leaves at most 64 bytes. mida_nom must be at least 1.
    if (nom->size() > mida_descripcio - 1) nom->resize(mida_descripcio - 1);
    if (nom->size() > mida_nom - 1) nom->resize(mida_nom - 1);
    return true;
}

uint32_t LimitaDisplaySizeODBC(int64_t display_size, int16_t tipus_sql)
{
    if (display_size < 0) return DISPLAY_SIZE_DESCONEGUT_ODBC;
    uint64_t maxim = tipus_sql == SQL_LONGVARCHAR || tipus_sql == SQL_WLONGVARCHAR
                         ? DISPLAY_SIZE_MAXIM_TEXT_LLARG_ODBC
                         : DISPLAY_SIZE_MAXIM_ODBC;
    // Compared in 64 bits before narrowing, so a huge size becomes the maximum instead of wrapping
    // to a small number.
    return static_cast<uint64_t>(display_size) >= maxim ? static_cast<uint32_t>(maxim)
                                                        : static_cast<uint32_t>(display_size);
}

bool CalPreguntaTaulaDBASEODBC(const char *dbms, const char *taula)
{
    return EsSGBDODBC(dbms, SGBD_DBASE) && taula && !EsNomMSDOS(taula) && TeEspais(taula);
}

bool PreguntaTaulaDBASEODBC()
{
    std::string text = DonaTextMissatge(msg_general::Nom_taula_dBASE_amb_blancs);
    std::string titol = DonaTextMissatge(msg_general::T_Atencio);
    // No is the default button, so pressing Enter at once declines; only Yes gives true.
    return CaixaMissatge(GetActiveWindow(), text.c_str(), titol.c_str(),
                         MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO) == IDYES;
}

uint32_t DonaAmpladaDesitjadaCampODBC(const CAMP_ODBC *camp)
{
    if (!camp) return 0;
    size_t amplada = DonaAmpladaCampODBC(camp);
    size_t nom = camp->nom ? strlen(camp->nom) : 0;
    size_t descripcio = camp->descripcio.text[0] ? strlen(camp->descripcio.text[0]) : 0;
    if (nom > amplada) amplada = nom;
    if (descripcio > amplada) amplada = descripcio;
    const int32_t h = PIXELS_PANTALLA_X;
    // About 0.094 characters per pixel: 1024 pixels allow 96 and 1920 allow 180, while 3840 would
    // allow 360 and is held at 255 below. A field 10 wide with a description of 200 characters
    // thus gets 96 on the first screen. An unknown screen width allows 80.
    size_t limit = h <= 0 ? 80 : static_cast<size_t>(h * 0.00125 * 80 * 0.94);
    // The desired widths are kept in single bytes.
    if (limit > 255) limit = 255;
    return static_cast<uint32_t>(amplada < limit ? amplada : limit);
}
