/*
 * Turns the Oracle Spatial statements of the tests into SQLite over plain columns and side tables.
 * Tradueix, called by the installed hook, records the text, has Reescriu rewrite it, and replaces
 * it only if FormaServidor finds no server form left. Reescriu is a chain of regular expressions,
 * each working on the result of the one before, so their order matters.
 */
#include "helpers/sql_translator.h"

#include "odbc/sql_text_hook.h"

#include <gtest/gtest.h>

#include <regex>

namespace kxsdo
{
namespace
{
// A quoted or bare identifier. Its inner groups don't capture, so patterns that embed it can
// number their own groups.
const std::string NOM = R"re((?:"(?:[^"]|"")*"|[A-Za-z_][A-Za-z0-9_$#]*))re";

// The name with a suffix inside its delimiters.
std::string Sufixa(const std::string &nom, const std::string &sufix)
{
    if (!nom.empty() && nom.front() == '"') return nom.substr(0, nom.size() - 1) + sufix + "\"";
    return nom + sufix;
}

// A bare name comes back as it is; "a""b" in quotes gives a"b, the second of two doubled quotes
// being skipped.
std::string SenseDelimitadors(const std::string &nom)
{
    if (nom.size() < 2 || nom.front() != '"') return nom;
    std::string t = nom.substr(1, nom.size() - 2);
    std::string r;
    for (size_t i = 0; i < t.size(); i++)
    {
        r += t[i];
        if (t[i] == '"' && i + 1 < t.size() && t[i + 1] == '"') i++;
    }
    return r;
}

std::string Delimita(const std::string &nom)
{
    std::string r = "\"";
    for (char c : nom)
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

// The owners of the fixture are schemas of the server: SQLite sees every table in one.
std::string TreuPropietaris(const std::string &text)
{
    // The character before the owner may not belong to a name, so XGIS.T stays whole; $1 puts that
    // character back. "GIS"."CITIES" becomes "CITIES".
    static const std::regex propietari(R"re((^|[^A-Za-z0-9_$#."])(?:"?(?:GIS|KX|OTHER)"?)\.(?=["A-Za-z_]))re",
                                       std::regex::icase);
    return std::regex_replace(text, propietari, "$1");
}

// The table whose geometry a source reads: the table itself, or the first after FROM of a
// statement.
std::string TaulaDeFont(const std::string &font)
{
    // For (SELECT * FROM CITIES WHERE ...) this gives CITIES; the side tables are named after it.
    std::smatch m;
    static const std::regex from(R"(\bfrom\s+()" + NOM + ")", std::regex::icase);
    if (font.size() && font[0] == '(' && std::regex_search(font, m, from))
        return SenseDelimitadors(m[1].str());
    return SenseDelimitadors(font);
}

// The side tables keep a ROWID key in a column called ROWID_, since ROWID in SQLite already names
// its own row number.
std::string ClauDeTaulaAuxiliar(const std::string &clau)
{
    return SenseDelimitadors(clau) == "ROWID" ? std::string("ROWID_") : SenseDelimitadors(clau);
}
} // namespace

std::string TraductorSQLSDO::SentenciaEmbolcallada(const std::string &text)
{
    static const std::regex maxim(
        R"re(^SELECT Max\(\{fn LENGTH\(.*\)\}\) AS MaximaLongCamp FROM \((.*)\)$)re");
    std::smatch m;
    return std::regex_search(text, m, maxim) ? m[1].str() : std::string();
}

std::string TraductorSQLSDO::Reescriu(const std::string &original)
{
    const std::string dins = SentenciaEmbolcallada(original);
    // The inner statement ends just before the last parenthesis, so the kept head includes the
    // opening one. It is rewritten by itself because some patterns below are anchored to the start
    // of the text.
    if (!dins.empty()) return original.substr(0, original.size() - dins.size() - 1) + Reescriu(dins) + ")";
    // Owners go first: the patterns below expect a single name where a table stands.
    std::string t = TreuPropietaris(original);
    std::smatch m;

    // Geometry methods of the first row.
    static const std::regex metode("KK\\.(" + NOM + ")\\.Get_(Dims|GType)\\(\\) from \\((" + NOM +
                                   ")\\) KK WHERE rownum<=1");
    // KK."GEOM".Get_Dims() from (CITIES) KK WHERE rownum<=1 becomes KK."GEOM_DIMS" from CITIES KK
    // LIMIT 1. The match points into t, so the new text is built whole before the assignment and
    // the search is run again.
    while (std::regex_search(t, m, metode))
    {
        std::string col = Sufixa(m[1].str(), m[2].str() == "Dims" ? "_DIMS" : "_GTYPE");
        t = m.prefix().str() + "KK." + col + " from " + m[3].str() + " KK LIMIT 1" + m.suffix().str();
    }
    // A table in parentheses as a source.
    static const std::regex entre_parentesis("FROM \\((" + NOM + ")\\) KK");
    t = std::regex_replace(t, entre_parentesis, "FROM $1 KK");
    // The point of a point geometry.
    static const std::regex punt("KK\\.(" + NOM + ")\\.sdo_point\\.([XYZ])");
    while (std::regex_search(t, m, punt))
        t = m.prefix().str() + "KK." + Sufixa(m[1].str(), "_P" + m[2].str()) + m.suffix().str();
    static const std::regex punt_nul("KK\\.(" + NOM + ")\\.sdo_point IS NOT NULL");
    // A point counts as present when its X column is not null.
    while (std::regex_search(t, m, punt_nul))
        t = m.prefix().str() + "KK." + Sufixa(m[1].str(), "_PX") + " IS NOT NULL" + m.suffix().str();
    // The element information of each geometry.
    static const std::regex elem("^SELECT KK\\.(" + NOM + "), X\\.\\* FROM (.*) KK, TABLE\\(KK\\.(" + NOM +
                                 ")\\.SDO_ELEM_INFO\\) X(.*)$");
    if (std::regex_search(t, m, elem))
    {
        const std::string k = m[1].str(), font = m[2].str(), g = SenseDelimitadors(m[3].str());
        const std::string clau_aux = Delimita(ClauDeTaulaAuxiliar(k));
        // For key CODE and geometry GEOM of CITIES the join is with "CITIES_GEOM_ELEMINFO" on
        // "CODE". The order is added after the original tail, which therefore can't hold an ORDER
        // BY; it keeps the numbers of one geometry together and in sequence.
        t = "SELECT KK." + k + ", X.COLUMN_VALUE FROM " + font + " KK JOIN " +
            Delimita(TaulaDeFont(font) + "_" + g + "_ELEMINFO") + " X ON X." + clau_aux + " = KK." + k +
            m[4].str() + " ORDER BY KK." + k + ", X.SEQ";
    }
    // The vertices of each geometry: the key is the first column of the statement, or the
    // primary key of the table of the fixture.
    static const std::regex vertexs("^SELECT (.*) FROM (.*) KK, TABLE\\(SDO_UTIL\\.GETVERTICES\\(KK\\.(" +
                                    NOM + ")\\)\\) T(.*)$");
    if (std::regex_search(t, m, vertexs))
    {
        const std::string camps = m[1].str(), font = m[2].str(), g = SenseDelimitadors(m[3].str());
        const std::string taula = TaulaDeFont(font);
        // A fixture table whose key is not ID needs a case here, unless its statements begin with
        // the key followed by T.X, which takes precedence.
        std::string k = taula == "CITIES" ? "CODE" : taula == "PARKS" ? "ROWID" : "ID";
        std::smatch mk;
        static const std::regex primer("^\\s*KK\\.(" + NOM + "), T\\.X");
        if (std::regex_search(camps, mk, primer)) k = SenseDelimitadors(mk[1].str());
        t = "SELECT " + camps + " FROM " + font + " KK JOIN " + Delimita(taula + "_" + g + "_VERTICES") +
            " T ON T." + Delimita(ClauDeTaulaAuxiliar(k)) + " = KK." + Delimita(k) + m[4].str() +
            " ORDER BY KK." + Delimita(k) + ", T.VID";
    }
    // The bounds of each dimension.
    static const std::regex dim("FROM (USER|ALL)_SDO_GEOM_METADATA G, TABLE\\(G\\.DIMINFO\\) E");
    t = std::regex_replace(
        t, dim,
        "FROM $1_SDO_GEOM_METADATA G JOIN SDO_DIMINFO E ON E.TABLE_NAME = G.TABLE_NAME AND "
        "E.OWNER = G.OWNER");
    // A window: an overlap of envelopes.
    static const std::regex filtre(
        "SDO_FILTER\\(KK\\.(" + NOM +
        "), MDSYS\\.SDO_GEOMETRY\\(2003, (NULL|[0-9]+), "
        "NULL,MDSYS\\.SDO_ELEM_INFO_ARRAY\\(1,1003,3\\),MDSYS\\.SDO_ORDINATE_ARRAY\\(([-0-9.]+),"
        "([-0-9.]+),([-0-9.]+),([-0-9.]+)\\)\\), 'querytype = WINDOW'\\) = 'TRUE'");
    // Group 2, the reference system, is ignored. A window 0,10,20,30 asks for MAXX >= 0, MINX <=
    // 20, MAXY >= 10 and MINY <= 30, so envelopes that only touch it count. Windows in the tail of
    // the joins above are rewritten here too.
    while (std::regex_search(t, m, filtre))
    {
        const std::string g = m[1].str();
        t = m.prefix().str() + "(KK." + Sufixa(g, "_MAXX") + " >= " + m[3].str() + " AND KK." +
            Sufixa(g, "_MINX") + " <= " + m[5].str() + " AND KK." + Sufixa(g, "_MAXY") + " >= " + m[4].str() +
            " AND KK." + Sufixa(g, "_MINY") + " <= " + m[6].str() + ")" + m.suffix().str();
    }
    return t;
}

std::string TraductorSQLSDO::FormaServidor(const std::string &text)
{
    // Searched as plain substrings without regard to case, so the names that Reescriu produces
    // must not contain them: hence _ELEMINFO passes where SDO_ELEM_INFO would not.
    static const char *const formes[] = {"Get_Dims",    "Get_GType",     "rownum",    "sdo_point",  "TABLE(",
                                         "GETVERTICES", "SDO_ELEM_INFO", "G.DIMINFO", "SDO_FILTER", "MDSYS"};
    std::string majuscules = text;
    for (char &c : majuscules)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (const char *f : formes)
    {
        std::string fm = f;
        for (char &c : fm)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (majuscules.find(fm) != std::string::npos) return f;
    }
    return std::string();
}

bool TraductorSQLSDO::Tradueix(std::string &text)
{
    originals.push_back(text);
    if (SentenciaEmbolcallada(text).empty()) sentencies.push_back(text);
    std::string t = Reescriu(text);
    std::string resta = FormaServidor(t);
    if (!resta.empty())
    {
        // ADD_FAILURE doesn't stop the test, so false is returned as well; the text stays as sent
        // and traduits gets no entry, though originals already has one.
        ADD_FAILURE() << "the translator left \"" << resta << "\" in: " << t;
        return false;
    }
    traduits.push_back(t);
    text = t;
    return true;
}

void TraductorSQLSDO::Installa()
{
    // The hook holds this object's address, so the translator must stay in place while installed.
    FixaGanxoTextSQLODBC([this](std::string &text) { return Tradueix(text); });
}

TraductorSQLSDO::~TraductorSQLSDO()
{
    ReiniciaGanxoTextSQLODBC();
}
} // namespace kxsdo
