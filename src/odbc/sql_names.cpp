#include "odbc/sql_names.h"

#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
std::string SenseBlancsExtrems(const std::string &s)
{
    size_t i = 0, f = s.size();
    while (i < f && EsBlanc(s[i]))
        i++;
    while (f > i && EsBlanc(s[f - 1]))
        f--;
    return s.substr(i, f - i);
}

// The identifier quote of a connection; a driver that gives none (or a blank, its way of saying
// that it has none) gets the standard one.
char CometaIdentificador(const CONNEXIO_ODBC *con)
{
    char c = con->DelimitadorCampSQL;
    return c == '\0' || c == ' ' ? '"' : c;
}
} // namespace

bool EsIdentificadorSQLSimple(const std::string &nom)
{
    if (nom.empty() || (nom[0] >= '0' && nom[0] <= '9')) return false;
    for (char c : nom)
    {
        bool paraula = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!paraula) return false;
    }
    return true;
}

std::string DelimitaIdentificadorSQL(const std::string &nom_brut, char obertura, char tancament)
{
    size_t i = 0;
    while (i < nom_brut.size() && EsBlanc(nom_brut[i]))
        i++;
    // A NUL inside the name would end the statement's text there, closing delimiter and all that
    // follows included: the name stops at it, as a C text does.
    const size_t fi = nom_brut.find('\0', i);
    std::string nom = nom_brut.substr(i, fi == std::string::npos ? std::string::npos : fi - i);
    if (EsIdentificadorSQLSimple(nom)) return nom;
    std::string r(1, obertura);
    for (char c : nom)
    {
        r += c;
        if (c == tancament) r += c;
    }
    r += tancament;
    return r;
}

std::string DelimitaNomSQL(const char *nom, const CONNEXIO_ODBC *con)
{
    if (!con) return DelimitaIdentificadorSQL(nom ? nom : "", '[', ']');
    char cometa = CometaIdentificador(con);
    return DelimitaIdentificadorSQL(nom ? nom : "", cometa, cometa);
}

std::string DelimitaNomCampSQL(const char *nom, const CONNEXIO_ODBC *con)
{
    return DelimitaNomSQL(nom, con);
}

std::string LiteralTextSQL(const std::string &valor)
{
    std::vector<char> b(2 * valor.size() + 3, '\0');
    memcpy(b.data(), valor.data(), valor.size());
    // A NUL inside the value would end the text early: the literal stops there as C texts do.
    DelimitaCadenaDuplicant(b.data(), '\'', '\'');
    return b.data();
}

std::string PatroLIKESQL(const std::string &valor, bool conte, bool *escapat)
{
    std::string patro = conte ? "%" : "";
    bool cal = false;
    for (char c : valor)
    {
        if (c == '%' || c == '_' || c == CARACTER_ESCAPE_LIKE_SQL)
        {
            patro += CARACTER_ESCAPE_LIKE_SQL;
            cal = true;
        }
        patro += c;
    }
    if (conte) patro += "%";
    if (escapat) *escapat = cal;
    return patro;
}

bool LiteralNumeroSQL(const std::string &valor, std::string &literal)
{
    std::string t = SenseBlancsExtrems(valor);
    const char *p = t.c_str(), *fi = p + t.size();
    if (*p == '+' && p + 1 < fi && *(p + 1) != '-') p++;
    double x = 0;
    auto llegit = std::from_chars(p, fi, x, std::chars_format::general);
    if (t.empty() || llegit.ec != std::errc() || llegit.ptr != fi || !std::isfinite(x))
    {
        MostraErrorMissatge(msg_general::Caracters_invalids_camp_N);
        return false;
    }
    char b[64];
    auto escrit = std::to_chars(b, b + sizeof b - 1, x);
    *escrit.ptr = '\0';
    literal = b;
    return true;
}
