/*
 * Turns a condition set into text: an SQL predicate in the ODBC or SDE style, a compact or verbal
 * description, or numbered markers. Construeix picks one form from the style bits, walks the chain
 * making one piece per condition and one text per link, lets UneixPeces add the parentheses, and
 * stores the result in the caller's growing buffer through GuardaText. A null result means
 * failure, while a set without conditions gives an empty text. SDE names are delimited for the
 * connection in g_connexio_sde, which ConstrueixWhereSQLCondicionsConnexio sets for the length of
 * its call.
 */
#include "odbc/condition_texts.h"
#include "general/internal_error.h"
#include "odbc/condition_texts_internal.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_dates.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "general/systemtime.h"
#include "messages/general.h"
#include "odbc/sql_names.h"
#include "win32/global_memory.h"
#include "win32/gcc_diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace kxcondicions
{
const char MODUL[] = "f_dbf";

// Copies s into the caller's buffer and replaces the buffer only when it is missing or too small,
// so repeated calls can share one. The capacity counts the final zero and never shrinks: a text of
// 5 characters needs 6 bytes.
bool GuardaText(char **text, uint32_t *capacitat, const std::string &s)
{
    size_t cal = s.size() + 1;
    if (!*text || *capacitat < cal)
    {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, cal);
        char *nou = h ? static_cast<char *>(GlobalLock(h)) : nullptr;
        if (!nou)
        {
            // A block that could not be locked has no pointer yet, so it is freed by its handle.
            if (h) GlobalFree(h);
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        // The old buffer goes only once the new one exists; after a failure the caller still has
        // its previous text and capacity.
        if (*text) AlliberaGlobal(*text);
        *text = nou;
        *capacitat = static_cast<uint32_t>(cal);
    }
    memcpy(*text, s.c_str(), cal);
    return true;
}

namespace
{
bool EsBlancOTab(char c)
{
    // Line breaks are not trimmed by the functions below, only spaces and tabs.
    return c == ' ' || c == '\t';
}
} // namespace

std::string SenseBlancsDreta(std::string s)
{
    while (!s.empty() && EsBlancOTab(s.back()))
        s.pop_back();
    return s;
}

std::string SenseBlancsExtrems(const std::string &s)
{
    size_t i = 0;
    while (i < s.size() && EsBlancOTab(s[i]))
        i++;
    return SenseBlancsDreta(s.substr(i));
}
} // namespace kxcondicions

// The table name of a DBF table in SQL: its file name without the extension.
namespace
{
// The connection the text of ConstrueixWhereSQLCondicionsConnexio is built for, during the call.
const CONNEXIO_ODBC *g_connexio_sde = nullptr;
} // namespace

std::string kxcondicions::DelimitaNomSQLSDE(const std::string &nom)
{
    // Without a current connection the name goes between square brackets; with one, DelimitaNomSQL
    // decides how it is delimited.
    if (g_connexio_sde) return DelimitaNomSQL(nom.c_str(), g_connexio_sde);
    return DelimitaIdentificadorSQL(nom, '[', ']');
}

std::string kxcondicions::NomTaulaDBF(const BASE_DADES_XP *bd)
{
    std::string cami = bd->NomFitxer;
    size_t barra = cami.find_last_of("\\/:");
    // The folder is removed before the dot is searched, so a dot in a folder name cannot cut the
    // text. "C:\dades\rius.v2.dbf" gives "rius.v2".
    std::string nom = barra == std::string::npos ? cami : cami.substr(barra + 1);
    size_t punt = nom.rfind('.');
    // A dot in first position is kept, as removing from there would leave an empty table name.
    if (punt != std::string::npos && punt > 0) nom.resize(punt);
    return nom;
}

using namespace kxcondicions;

namespace
{
const char FONT_NEXE[] = "<font color=\"#FF3030\" face=\"Arial\" size=3>";

// Words of the verbal style, by operator code.
const uint16_t PARAULA_OPERADOR[] = {msg_general::Igual_a,
                                     msg_general::Diferent_de,
                                     msg_general::Menor_que,
                                     msg_general::Major_que,
                                     msg_general::Menor_o_igual_que,
                                     msg_general::Major_o_igual_que,
                                     msg_general::En_interval,
                                     msg_general::Que_conte_exactament,
                                     msg_general::Que_no_conte_exactament,
                                     msg_general::Que_conte,
                                     msg_general::Que_no_conte,
                                     msg_general::Que_conte_aproximadament,
                                     msg_general::Que_no_conte_aproximadament};

FORMA_TEXT TriaForma(uint32_t estil)
{
    // If several style bits are set, the first one tested here wins, so an SQL style beats any
    // description. The HTML bit is not a form and is read apart by Construeix.
    if (estil & ESTIL_CONDICIONS_SQL_ODBC) return FORMA_SQL_ODBC;
    if (estil & ESTIL_CONDICIONS_SQL_SDE) return FORMA_SQL_SDE;
    if (estil & ESTIL_CONDICIONS_VERBAL) return FORMA_VERBAL;
    if (estil & ESTIL_CONDICIONS_COMPACTE) return FORMA_COMPACTE;
    if (estil & ESTIL_CONDICIONS_MARCADORS) return FORMA_MARCADORS;
    return FORMA_CAP;
}

bool EsFormaSQL(FORMA_TEXT forma)
{
    return forma == FORMA_SQL_ODBC || forma == FORMA_SQL_SDE;
}

// '&', '<' and '>' of a text shown inside an HTML description, as entities.
std::string EscapaHTML(const std::string &s, bool html)
{
    if (!html) return s;
    std::string r;
    // Working one character at a time keeps the '&' of an entity just written from being escaped
    // again: "a<b" becomes "a&lt;b".
    for (char c : s)
    {
        if (c == '&')
            r += "&amp;";
        else if (c == '<')
            r += "&lt;";
        else if (c == '>')
            r += "&gt;";
        else
            r += c;
    }
    return r;
}

// ---------------------------------------------------------------- fields of the conditions

struct CAMP_CONDICIO
{
    uint32_t link = MAX_TIPUS_NUMERADOR_CAMP_DBF; // REL1 link field, or the table itself
    uint32_t camp = MAX_TIPUS_NUMERADOR_CAMP_DBF;
};

bool EsCondicioPerNom(const CONDICIO_SELECCIO *c)
{
    // One of the two members at -4 is enough for the condition to be treated as named.
    return c->Taula == TAULA_CONDICIO_PER_NOM || c->Camp == TAULA_CONDICIO_PER_NOM;
}

// The field of a condition in a DBF table. A field named by text must be a field of the table
// itself: a path through associated tables needs the table handle. False after a message.
bool LocalitzaCamp(const BASE_DADES_XP *bd, const CONDICIO_SELECCIO *c, CAMP_CONDICIO *camp, bool informa)
{
    if (EsCondicioPerNom(c))
    {
        // A back quote in the name marks a path through other tables, which is refused here, as is
        // a missing name.
        if (!c->NomCamp || strchr(c->NomCamp, '`'))
        {
            if (informa) MostraErrorMissatge(msg_general::Operacio_no_possible_REL1_s, bd->NomFitxer);
            return false;
        }
        std::string nom = SenseBlancsExtrems(c->NomCamp);
        camp->link = MAX_TIPUS_NUMERADOR_CAMP_DBF;
        camp->camp = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, nom.c_str());
        if (camp->camp == MAX_TIPUS_NUMERADOR_CAMP_DBF)
        {
            if (informa) MostraErrorFormat("Wrong access to field (%s)", nom.c_str());
            return false;
        }
        return true;
    }
    camp->link =
        c->Taula == TAULA_CONDICIO_PROPIA ? MAX_TIPUS_NUMERADOR_CAMP_DBF : static_cast<uint32_t>(c->Taula);
    camp->camp = static_cast<uint32_t>(c->Camp);
    // The pointer is asked for only as a check that the numbers name an existing field.
    if (!DonaPunterCampBDXP(bd, camp->link, camp->camp))
    {
        if (informa) ErrorIntern(__LINE__, MODUL);
        return false;
    }
    return true;
}

// The label of a condition's field in a description: its description in the first language,
// or its name; "Attribute" without a table.
std::string EtiquetaCamp(const BASE_DADES_XP *bd, TAULA_BD *taula, const CONDICIO_SELECCIO *c, char *tipus,
                         bool *odbc)
{
    *tipus = 'N';
    *odbc = false;
    // The table handle comes before the DBF table when both are given, and it fills in the type
    // and the ODBC flag itself.
    if (taula) return EtiquetaCampTaulaBD(taula, c, tipus, odbc);
    if (!bd) return DonaTextMissatge(msg_general::Atribut);
    CAMP_CONDICIO camp;
    if (EsCondicioPerNom(c))
    {
        // A name that cannot be located is shown as it was written, with no message, and the type
        // stays 'N'.
        if (!LocalitzaCamp(bd, c, &camp, false)) return c->NomCamp ? c->NomCamp : "";
    }
    else
    {
        camp.link = c->Taula == TAULA_CONDICIO_PROPIA ? MAX_TIPUS_NUMERADOR_CAMP_DBF
                                                      : static_cast<uint32_t>(c->Taula);
        camp.camp = static_cast<uint32_t>(c->Camp);
    }
    *tipus = DonaTipusCampBDXP(bd, camp.link, camp.camp);
    return DonaDescripcioCampBDXP(bd, camp.link, camp.camp, true, 0);
}

// ---------------------------------------------------------------- SQL tables and literals

bool SonDigits(const std::string &t, size_t inici, size_t n)
{
    // The length is tested first, so callers may ask about positions beyond the end of the text
    // and simply get false.
    if (inici + n > t.size()) return false;
    for (size_t i = inici; i < inici + n; i++)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// A DBF date (eight digits, year, month, day) as a validated date; false after message 356.
bool LlegeixDataDBF(const std::string &valor, SYSTEMTIME *temps)
{
    std::string t = SenseBlancsExtrems(valor);
    // Eight digits are not enough: after the rearrangement to day, month and year,
    // ValidaSystemTime must also return 0. Anything else reaches the message below.
    if (t.size() == 8 && SonDigits(t, 0, 8))
    {
        char dma[16];
        CopiaCadenaLimitada(dma, t.c_str(), sizeof dma);
        FormataDataDBF_a_Normal(dma);
        *temps = SYSTEMTIME{};
        LlegeixSystemTimeDMA(dma, temps, false);
        if (ValidaSystemTime(temps, false) == 0) return true;
    }
    MostraErrorMissatge(msg_general::Format_data_incorrecte_s, t);
    return false;
}

// An ODBC timestamp text "yyyy-mm-dd[ hh:mm:ss[.f...]]", validated.
bool EsTextTimestampODBC(const std::string &t, SYSTEMTIME *temps)
{
    // The length test comes first and protects the fixed positions read after it.
    if (t.size() < 10 || !SonDigits(t, 0, 4) || t[4] != '-' || !SonDigits(t, 5, 2) || t[7] != '-' ||
        !SonDigits(t, 8, 2))
        return false;
    if (t.size() > 10)
    {
        // Between 11 and 18 characters the text is refused, so a time must include its seconds.
        if (t.size() < 19 || t[10] != ' ' || !SonDigits(t, 11, 2) || t[13] != ':' || !SonDigits(t, 14, 2) ||
            t[16] != ':' || !SonDigits(t, 17, 2))
            return false;
        // A fraction has a point and from 1 to 9 digits, which allows total lengths of 21 to 29.
        // "2024-03-15 10:20:30.5" has 21 and passes; the same text ending at the point has 20 and
        // fails.
        if (t.size() > 19 &&
            (t[19] != '.' || t.size() == 20 || t.size() > 29 || !SonDigits(t, 20, t.size() - 20)))
            return false;
    }
    *temps = SYSTEMTIME{};
    LlegeixSystemTimeISO(temps, t.c_str(), false);
    return ValidaSystemTime(temps, false) == 0;
}

// The date literal of an SQL style; false after message 356.
bool LiteralData(const std::string &valor, FORMA_TEXT forma, std::string &literal)
{
    SYSTEMTIME temps{};
    char b[64];
    if (forma == FORMA_SQL_SDE)
    {
        // This style accepts only the eight-digit date: "20240315" gives {d '2024-03-15'}.
        if (!LlegeixDataDBF(valor, &temps)) return false;
        snprintf(b, sizeof b, "{d '%04d-%02d-%02d'}", temps.wYear, temps.wMonth, temps.wDay);
        literal = b;
        return true;
    }
    // The ODBC style takes the value as written when it is a timestamp or a date of the source;
    // a DBF date becomes the timestamp of its midnight.
    std::string t = SenseBlancsExtrems(valor);
    // The trimmed text goes into the literal unchanged, which is possible because the test has
    // limited it to digits and fixed separators. "2024-03-15" gains " 00:00:00", and "20240315"
    // falls through to the DBF reading and gives the same literal.
    if (EsTextTimestampODBC(t, &temps))
    {
        literal = "{ts '" + t + (t.size() == 10 ? " 00:00:00" : "") + "'}";
        return true;
    }
    if (!LlegeixDataDBF(t, &temps)) return false;
    snprintf(b, sizeof b, "{ts '%04d-%02d-%02d 00:00:00'}", temps.wYear, temps.wMonth, temps.wDay);
    literal = b;
    return true;
}

// The literal of a value compared for equality: dates as date literals, everything else
// quoted (a number in its canonical form).
bool LiteralIgualtat(const std::string &valor, char tipus, FORMA_TEXT forma, std::string &literal)
{
    if (tipus == 'D') return LiteralData(valor, forma, literal);
    if (tipus == 'N')
    {
        std::string n;
        // A text that LiteralNumeroSQL does not accept as a number makes the whole piece fail; it
        // is not quoted as it stands.
        if (!LiteralNumeroSQL(valor, n)) return false;
        literal = LiteralTextSQL(n);
        return true;
    }
    literal = LiteralTextSQL(valor);
    return true;
}

// The literal of a value compared for order: dates as date literals, numbers canonically and
// unquoted, every other type quoted as a text.
bool LiteralOrdre(const std::string &valor, char tipus, FORMA_TEXT forma, std::string &literal)
{
    if (tipus == 'D') return LiteralData(valor, forma, literal);
    if (tipus == 'N') return LiteralNumeroSQL(valor, literal);
    literal = LiteralTextSQL(valor);
    return true;
}

} // namespace

RESULTAT_PECA kxcondicions::PecaSQLLlistaClaus(std::string &peca, const std::string &col, char tipus,
                                               const std::vector<std::string> &claus, FORMA_TEXT forma)
{
    // An empty list still has to give a valid predicate that no row satisfies, since the piece may
    // be joined to others by AND or OR.
    if (claus.empty())
    {
        peca = "1=0 ";
        return PECA_FETA;
    }
    peca.clear();
    for (size_t i = 0; i < claus.size(); i++)
    {
        std::string p;
        // Each key becomes an equality, so a blank key turns into "is null" and dates and numbers
        // get their own literals. Two text keys A and B give (col='A' OR col='B' ), and the
        // parentheses keep the ORs together beside an AND. A single key needs none.
        RESULTAT_PECA rp = PecaSQLOperador(p, col, tipus, claus[i], EQ, forma);
        if (rp != PECA_FETA) return rp;
        if (claus.size() == 1)
            peca = p;
        else if (i == 0)
            peca = "(" + p;
        else if (i + 1 < claus.size())
            peca += "OR " + p;
        else
            peca += "OR " + p + ")";
    }
    return PECA_FETA;
}

// Builds the predicate of one column and one value. The pieces made here end with a blank, on
// which Construeix relies: in the SQL styles its link texts start directly with AND or OR.
RESULTAT_PECA kxcondicions::PecaSQLOperador(std::string &peca, const std::string &col, char tipus,
                                            const std::string &valor, uint8_t operador, FORMA_TEXT forma)
{
    bool blanc = EsCadenaEnBlanc(valor.c_str());
    std::string v, v2;
    switch (operador)
    {
    case EQ:
        // A blank value asks for cells without data, which SQL does not find with '=' and needs
        // "is null" for.
        if (blanc)
        {
            peca = col + " is null ";
            return PECA_FETA;
        }
        if (!LiteralIgualtat(valor, tipus, forma, v)) return PECA_FALLADA;
        peca = col + "=" + v + " ";
        return PECA_FETA;
    case NO_EQ:
        if (blanc)
        {
            peca = col + " is not null ";
            return PECA_FETA;
        }
        if (!LiteralIgualtat(valor, tipus, forma, v)) return PECA_FALLADA;
        // In SQL a comparison with null is not true, so the second half is needed for rows without
        // data to count as different.
        peca = "(" + col + "<>" + v + " OR " + col + " is null) ";
        return PECA_FETA;
    case LT:
    case GT:
    case LT_EQ:
    case GT_EQ:
    {
        static const char *const simbol[] = {"<", ">", "<=", ">="};
        if (!LiteralOrdre(valor, tipus, forma, v)) return PECA_FALLADA;
        // The subtraction works because the four codes are consecutive and in the order of the
        // array: GT_EQ is 5, LT is 2, and index 3 is ">=".
        peca = col + simbol[operador - LT] + v + " ";
        return PECA_FETA;
    }
    case INTERVAL:
    {
        // The first comma separates the bounds: "10,20" on a numeric column gives (col>=10 AND
        // col<=20). Without a comma the value serves as both bounds, which amounts to an equality.
        size_t coma = valor.find(',');
        std::string inferior = coma == std::string::npos ? valor : valor.substr(0, coma);
        std::string superior = coma == std::string::npos ? valor : valor.substr(coma + 1);
        if (!LiteralOrdre(inferior, tipus, forma, v) || !LiteralOrdre(superior, tipus, forma, v2))
            return PECA_FALLADA;
        peca = "(" + col + ">=" + v + " AND " + col + "<=" + v2 + ") ";
        return PECA_FETA;
    }
    case EQ_SUBCADENA:
    case NO_EQ_SUBCADENA:
    {
        // The value's own wildcards stand for themselves.
        bool escapat = false;
        std::string patro;
        // The ODBC style searches for the value with its trailing blanks. The other style drops
        // them, and a value made only of blanks then searches for texts that contain a blank.
        if (forma == FORMA_SQL_ODBC)
            patro = PatroLIKESQL(valor, true, &escapat);
        else
        {
            std::string t = SenseBlancsDreta(valor);
            patro = t.empty() ? "% %" : PatroLIKESQL(t, true, &escapat);
        }
        // PatroLIKESQL reports through escapat whether the pattern uses an escape, and only then
        // is the escape clause added.
        std::string like = LiteralTextSQL(patro) + (escapat ? ESCAPE_LIKE_SQL : "");
        if (operador == EQ_SUBCADENA)
            peca = col + " LIKE " + like + " ";
        else
            peca = "(" + col + " NOT LIKE " + like + " OR " + col + " is null) ";
        return PECA_FETA;
    }
    default:
        ErrorIntern(__LINE__, MODUL);
        return PECA_FALLADA;
    }
}

namespace
{
// The column of a field in an SQL style.
std::string ColumnaSQL(const BASE_DADES_XP *bd, const std::string &nom_camp, FORMA_TEXT forma,
                       const char *text1, const char *text2)
{
    // The ODBC style always qualifies the field with the table name and ignores both texts. In the
    // other style a text1 that is not blank replaces the field name, and a text2 that is not blank
    // goes in front as qualifier.
    if (forma == FORMA_SQL_ODBC)
        return DelimitaIdentificadorSQL(NomTaulaDBF(bd), '"', '"') + "." +
               DelimitaIdentificadorSQL(nom_camp, '"', '"');
    std::string nom = text1 && !EsCadenaEnBlanc(text1) ? text1 : nom_camp;
    std::string col = DelimitaNomSQLSDE(nom);
    if (text2 && !EsCadenaEnBlanc(text2)) col = DelimitaNomSQLSDE(text2) + "." + col;
    return col;
}

// A condition on a field of the associated table of a REL1 link field: the link field compared
// with the keys of the associated records that satisfy the condition. No such record gives a
// predicate that is always false.
RESULTAT_PECA PecaSQLViaRelacioREL1(std::string &peca, BASE_DADES_XP *bd, const CONDICIO_SELECCIO *c,
                                    FORMA_TEXT forma, const char *text2)
{
    uint32_t link = static_cast<uint32_t>(c->Taula);
    // A negative Taula has become a very large number in the conversion, so the range test refuses
    // it too. The remaining tests require a link field with a named associated table and an
    // existing field in it.
    if (link >= bd->ncamps || !bd->Camp || bd->Camp[link].visible != CAMP_DBF_LINK_REL1 ||
        !bd->Camp[link].TaulaAssociadaREL1.NomFitxer ||
        !DonaPunterCampBDXP(bd, link, static_cast<uint32_t>(c->Camp)))
    {
        ErrorIntern(__LINE__, MODUL);
        return PECA_FALLADA;
    }
    const TAULA_ASSOCIADA_REL1 &rel = bd->Camp[link].TaulaAssociadaREL1;
    // The keys will be compared with the link field, so it is that field's type, and not that of
    // the condition's field, that decides how they are written.
    char tipus_link = DonaTipusCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, link);
    std::string col =
        ColumnaSQL(bd, DonaNomCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, link, false), forma, nullptr, text2);

    BASE_DADES_XP *associada = ObreDBF(rel.NomFitxer, OBRE_DBF_SENSE_REL);
    if (!associada) return PECA_FALLADA;
    // The zeroed set has NEXE_CAP in its first link and is therefore a chain of one condition. It
    // lives on the heap because the structure holds room for a hundred.
    auto *u = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    char *valor = u ? strdup(c->Valor) : nullptr;
    if (!valor)
    {
        free(u);
        AlliberaBDXP(associada);
        MostraErrorMissatge(msg_general::No_mem);
        return PECA_FALLADA;
    }
    u->Estat = 0;
    // Seen from the associated table, opened here by itself, the field is its own, so the link
    // number is replaced by -1 while Camp stays the same.
    u->Condicio[0].Taula = TAULA_CONDICIO_PROPIA;
    u->Condicio[0].Camp = c->Camp;
    u->Condicio[0].Valor = valor;
    u->Condicio[0].Operador = c->Operador;
    uint32_t n = 0, *registres = nullptr;
    int r = SeleccionaRegistresCondicio(associada, nullptr, u, nullptr, &n, &registres);
    // Only the value was allocated for this temporary set, so it is freed directly, whether or not
    // the selection succeeded.
    free(u->Condicio[0].Valor);
    free(u);
    if (r != 0)
    {
        free(registres);
        AlliberaBDXP(associada);
        return PECA_FALLADA;
    }

    std::vector<std::string> claus;
    uint32_t amplada = DonaAmpladaCampBDXP(associada, MAX_TIPUS_NUMERADOR_CAMP_DBF, rel.CampClau);
    // The buffer has spare room beyond the field width and is zeroed before each cell, so the text
    // is terminated and keeps nothing of the previous key.
    std::vector<char> cella(static_cast<size_t>(amplada) + 32, '\0');
    for (uint32_t i = 0; i < n; i++)
    {
        std::fill(cella.begin(), cella.end(), '\0');
        if (!LlegeixCellaDBFObrintFitxer(associada, rel.CampClau, registres[i], cella.data())) continue;
        TreuBlancsExtrems(cella.data());
        if (tipus_link == 'N') TreuZerosFinalsNombre(cella.data());
        // Several associated records may share a key, and each key is listed once, in order of
        // first appearance. The search is linear, so its cost grows with the number of different
        // keys.
        if (std::find(claus.begin(), claus.end(), cella.data()) == claus.end())
            claus.emplace_back(cella.data());
    }
    free(registres);
    AlliberaBDXP(associada);

    return PecaSQLLlistaClaus(peca, col, tipus_link, claus, forma);
}

RESULTAT_PECA PecaSQL(std::string &peca, BASE_DADES_XP *bd, const CONDICIO_SELECCIO *c, FORMA_TEXT forma,
                      const char *text1, const char *text2)
{
    // Operators above NO_EQ_SUBCADENA have no SQL form here. The value is checked at this point
    // because the functions called below use it without testing it again.
    if (!c->Valor || c->Operador > NO_EQ_SUBCADENA)
    {
        ErrorIntern(__LINE__, MODUL);
        return PECA_FALLADA;
    }
    // A condition with a link number is solved by looking up keys in the associated table; one by
    // name or with -1 goes on to a direct comparison.
    if (!EsCondicioPerNom(c) && c->Taula != TAULA_CONDICIO_PROPIA)
        return PecaSQLViaRelacioREL1(peca, bd, c, forma, text2);
    CAMP_CONDICIO camp;
    if (!LocalitzaCamp(bd, c, &camp, true)) return PECA_FALLADA;
    std::string nom = DonaNomCampBDXP(bd, camp.link, camp.camp, false);
    char tipus = DonaTipusCampBDXP(bd, camp.link, camp.camp);
    std::string valor = c->Valor;
    if (forma == FORMA_SQL_SDE) valor = SenseBlancsDreta(valor);
    return PecaSQLOperador(peca, ColumnaSQL(bd, nom, forma, text1, text2), tipus, valor, c->Operador, forma);
}

// ---------------------------------------------------------------- descriptions

std::string ValorCompacte(const std::string &valor, char tipus, uint8_t operador, bool odbc)
{
    // A blank value is shown as a pair of quotes whatever its type, so that the description does
    // not end at the operator.
    if (EsCadenaEnBlanc(valor.c_str())) return "\"\"";
    if (tipus == 'D')
    {
        auto data = [odbc](const std::string &t)
        {
            char b[MIDA_TEXT_SYSTEMTIME > 32 ? MIDA_TEXT_SYSTEMTIME : 32];
            if (odbc) return std::string(ReformataTextDataISO(t.c_str(), b, 1));
            // The limit of 9 leaves the eight digits of the date and the final zero.
            CopiaCadenaLimitada(b, t.c_str(), 9);
            return std::string(FormataDataDBF_a_Normal(b));
        };
        size_t coma = valor.find(',');
        // In an interval each bound is a date of its own and is formatted separately, with the
        // comma put back between them.
        if (operador == INTERVAL && coma != std::string::npos)
            return data(valor.substr(0, coma)) + "," + data(valor.substr(coma + 1));
        return data(valor);
    }
    if (tipus == 'L') return "'" + valor + "'";
    if (tipus == 'N') return valor;
    return "\"" + valor + "\"";
}

RESULTAT_PECA PecaCompacta(std::string &peca, const BASE_DADES_XP *bd, TAULA_BD *taula,
                           const CONDICIO_SELECCIO *c, bool html)
{
    char tipus;
    bool odbc;
    std::string etiqueta = EtiquetaCamp(bd, taula, c, &tipus, &odbc);
    // PosaCometesSiCal works in place, so the buffer has room for two quotes and the final zero.
    std::vector<char> b(etiqueta.size() + 3, '\0');
    memcpy(b.data(), etiqueta.data(), etiqueta.size());
    PosaCometesSiCal(b.data());
    etiqueta = b.data();
    // Double quotes around a value mark a text, so those around a label are changed to single
    // ones.
    if (etiqueta.size() >= 2 && etiqueta.front() == '"' && etiqueta.back() == '"')
        etiqueta.front() = etiqueta.back() = '\'';

    peca = html ? "<b>" : "";
    peca += EscapaHTML(etiqueta, html);
    if (html) peca += "</b>";
    // The substring operators are words and need blanks around them, while the symbols are written
    // without any. An interval puts its value in brackets instead, as in Area=[10,20].
    if (c->Operador == EQ_SUBCADENA || c->Operador == NO_EQ_SUBCADENA)
        peca += std::string(" ") + DonaSimbolOperadorCondicio(c->Operador, 0) + " ";
    else if (c->Operador == INTERVAL)
        peca += "=[";
    else
        peca += DonaSimbolOperadorCondicio(c->Operador, html ? 1 : 0);
    peca += EscapaHTML(ValorCompacte(c->Valor ? c->Valor : "", tipus, c->Operador, odbc), html);
    if (c->Operador == INTERVAL) peca += "]";
    return PECA_FETA;
}

RESULTAT_PECA PecaVerbal(std::string &peca, const BASE_DADES_XP *bd, TAULA_BD *taula,
                         const CONDICIO_SELECCIO *c, bool html, const char *text1)
{
    // The table of words ends at NO_CONTE_APROX; a larger code, such as that of the list
    // operators, would read past it.
    if (c->Operador > NO_CONTE_APROX)
    {
        ErrorIntern(__LINE__, MODUL);
        return PECA_FALLADA;
    }
    char tipus;
    bool odbc;
    std::string etiqueta = EtiquetaCamp(bd, taula, c, &tipus, &odbc);
    std::string valor = c->Valor ? c->Valor : "";
    if (EsCadenaEnBlanc(valor.c_str())) valor = "\"\"";
    peca = text1 ? std::string(text1) + " " : "";
    if (html) peca += "<b>";
    peca += EscapaHTML(etiqueta, html);
    if (html) peca += "</b>";
    peca += std::string(" ") + DonaTextMissatge(PARAULA_OPERADOR[c->Operador]) + " ";
    if (c->Operador == INTERVAL) peca += "[";
    if (html) peca += "<b>";
    peca += EscapaHTML(valor, html);
    if (html) peca += "</b>";
    if (c->Operador == INTERVAL) peca += "]";
    return PECA_FETA;
}

// ---------------------------------------------------------------- parentheses

// Puts the parentheses that make the text mean what the links and their priorities say. The
// links are applied in priority order; each joins the groups of its two neighbours, and every
// group but the last one made gets one pair of parentheses, shared with a neighbour group of
// the same link kind instead of nesting.
std::string UneixPeces(const std::vector<std::string> &peces, const std::vector<std::string> &textos_nexe,
                       const std::vector<uint8_t> &nexes, const uint16_t *prioritat)
{
    size_t n = peces.size();
    std::vector<int> obre(n, 0), tanca(n, 0);
    // With links of one kind the order of application does not change the result, so no
    // parentheses are written. An empty list also passes, and the comparison with nexes[0] is then
    // never made.
    bool iguals = std::all_of(nexes.begin(), nexes.end(), [&](uint8_t x) { return x == nexes[0]; });
    if (!nexes.empty() && !iguals)
    {
        std::vector<size_t> ordre(nexes.size());
        for (size_t k = 0; k < ordre.size(); k++)
            ordre[k] = k;
        // Links with equal priority keep their order from left to right, thanks to the stable
        // sort.
        std::stable_sort(ordre.begin(), ordre.end(),
                         [&](size_t a, size_t b) { return prioritat[a] < prioritat[b]; });
        struct GRUP
        {
            size_t primer, darrer;
            uint8_t tipus;
        };
        std::vector<GRUP> grup(n);
        for (size_t i = 0; i < n; i++)
            grup[i] = {i, i, NEXE_CAP};
        // The group of a condition is kept at its first and last condition.
        for (size_t o = 0; o + 1 < ordre.size(); o++)
        {
            size_t k = ordre[o];
            uint8_t tipus = nexes[k];
            // The group on the left ends at k and the one on the right starts at k+1, so both are
            // found at one of their ends. Entries inside a group go stale but are not read again,
            // as each link is applied once.
            GRUP e = grup[k], d = grup[k + 1];
            bool ee = e.tipus == tipus, dd = d.tipus == tipus;
            if (ee && dd)
            {
                // Two groups of the same kind merge into one pair: (1 AND 2) AND (3 AND 4) loses
                // the parenthesis after 2 and the one before 3.
                tanca[e.darrer]--;
                obre[d.primer]--;
            }
            else if (ee)
            {
                // The left group is extended by moving its closing parenthesis to the end of the
                // right one: (1 AND 2) AND 3 becomes (1 AND 2 AND 3). The next case does the same
                // with the opening one.
                tanca[e.darrer]--;
                tanca[d.darrer]++;
            }
            else if (dd)
            {
                obre[d.primer]--;
                obre[e.primer]++;
            }
            else
            {
                // Neither side can share its pair, so a new one encloses both, and groups of the
                // other kind inside keep theirs.
                obre[e.primer]++;
                tanca[d.darrer]++;
            }
            GRUP nou = {e.primer, d.darrer, tipus};
            grup[nou.primer] = grup[nou.darrer] = nou;
        }
    }
    std::string text;
    for (size_t i = 0; i < n; i++)
    {
        text.append(static_cast<size_t>(std::max(obre[i], 0)), '(');
        text += peces[i];
        text.append(static_cast<size_t>(std::max(tanca[i], 0)), ')');
        if (i < textos_nexe.size()) text += textos_nexe[i];
    }
    return text;
}

char *Construeix(char **text, uint32_t *capacitat, CONDICIONS_SELECCIO *condicions, BASE_DADES_XP *bd,
                 TAULA_BD *taula, const char *text1, const char *text2, uint32_t estil)
{
    FORMA_TEXT forma = TriaForma(estil);
    if (forma == FORMA_CAP)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return nullptr;
    }
    bool sql = EsFormaSQL(forma);
    // Having nothing to describe is not an error: the caller gets an empty text and not null. The
    // same holds for an SQL style without a table to name the columns.
    if (!condicions || condicions->Estat == ESTAT_SENSE_CONDICIONS || DonaNCondicions(condicions, 0) == 0 ||
        (sql && !bd && !taula))
        return GuardaText(text, capacitat, "") ? *text : nullptr;
    bool html = (estil & ESTIL_CONDICIONS_HTML) != 0;
    std::vector<std::string> peces, textos_nexe;
    std::vector<uint8_t> nexes;
    for (size_t c = 0; c < N_MAX_CONDICIONS; c++)
    {
        const CONDICIO_SELECCIO *cd = &condicions->Condicio[c];
        std::string peca;
        RESULTAT_PECA r = PECA_FETA;
        if (forma == FORMA_MARCADORS)
        {
            KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
            peca = "{" + std::to_string(c + 1) + "}";
            KX_FI_SENSE_AVIS_RESTRICT
        }
        else if (forma == FORMA_COMPACTE)
            r = PecaCompacta(peca, bd, taula, cd, html);
        else if (forma == FORMA_VERBAL)
            r = PecaVerbal(peca, bd, taula, cd, html, text1);
        else if (taula)
            r = PecaSQLTaulaBD(peca, taula, cd, forma, text1, text2);
        else
            r = PecaSQL(peca, bd, cd, forma, text1, text2);
        // A failed piece leaves the caller's buffer untouched, whereas PECA_SENSE_TAULA empties
        // the text and counts as success.
        if (r == PECA_FALLADA) return nullptr;
        if (r == PECA_SENSE_TAULA) return GuardaText(text, capacitat, "") ? *text : nullptr;
        peces.push_back(peca);

        // The index is tested first because condition 99 has no element in Nexe.
        if (c == N_MAX_NEXES || condicions->Nexe[c] == NEXE_CAP) break;
        uint8_t nexe = condicions->Nexe[c];
        if (nexe != NEXE_AND && nexe != NEXE_OR)
        {
            ErrorIntern(__LINE__, MODUL);
            // An unknown link code also shortens the caller's set: the chain is cut here and the
            // text covers the conditions up to this one.
            condicions->Nexe[c] = NEXE_CAP;
            break;
        }
        // What precedes the link depends on the form: a comma in the verbal one, nothing in SQL,
        // and a blank in the others.
        std::string t = forma == FORMA_VERBAL ? ", " : (sql ? "" : " ");
        if (html) t += FONT_NEXE;
        // SQL needs the fixed words AND and OR, while descriptions use the word in the user's
        // language. That comes from a static buffer and is appended at once.
        t += sql ? (nexe == NEXE_AND ? "AND" : "OR") : DonaTextNexe(nexe);
        if (html) t += "</font>";
        t += " ";
        textos_nexe.push_back(t);
        nexes.push_back(nexe);
    }
    std::string resultat = UneixPeces(peces, textos_nexe, nexes, condicions->Prioritat);
    return GuardaText(text, capacitat, resultat) ? *text : nullptr;
}
} // namespace

char *ConstrueixWhereSQLCondicions(char **text, uint32_t *capacitat, CONDICIONS_SELECCIO *condicions,
                                   BASE_DADES_XP *bd, TAULA_BD *taula, const char *text1, const char *text2,
                                   uint32_t estil)
{
    if (!text || !capacitat)
    {
        ErrorIntern(__LINE__, MODUL);
        return nullptr;
    }
    // The strings and vectors used while building may throw when memory runs out; the exception
    // ends here as a message and a null result.
    try
    {
        return Construeix(text, capacitat, condicions, bd, taula, text1, text2, estil);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
}

char *ConstrueixWhereSQLCondicionsConnexio(char **text, uint32_t *capacitat, CONDICIONS_SELECCIO *condicions,
                                           BASE_DADES_XP *bd, TAULA_BD *taula, const char *text1,
                                           const char *text2, uint32_t estil, const CONNEXIO_ODBC *con)
{
    // The destructor puts back the previous connection on every way out, so nested calls work. The
    // variable is shared by the whole program, so calls from different threads must not overlap. A
    // null con gives the square brackets of DelimitaNomSQLSDE.
    struct CONNEXIO_EN_CURS
    {
        const CONNEXIO_ODBC *anterior;
        explicit CONNEXIO_EN_CURS(const CONNEXIO_ODBC *c) : anterior(g_connexio_sde) { g_connexio_sde = c; }
        ~CONNEXIO_EN_CURS() { g_connexio_sde = anterior; }
    } en_curs(con);
    return ConstrueixWhereSQLCondicions(text, capacitat, condicions, bd, taula, text1, text2, estil);
}
