/*
 * Rewrites a selection by cutting it into tokens and joining them again, with only name tests and
 * whole-number indexes changed. Tokenitza classifies each token by the one before it and by the
 * characters that follow, so the order of the token list carries the context that the later steps
 * look back on. TradueixXPathXML then walks that list once, asking EsEixAtribut and TradueixNom
 * about names and IndexDesDeZero about numbers. For example, "Rule[0]" becomes
 * "*[name()='Rule'][1]".
 */
#include "general/xml_xpath.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The translation rewrites T_NOM and some T_NOMBRE tokens; the other kinds exist so that
// functions, node types, axes and literals are not mistaken for name tests.
enum TIPUS_TOKEN
{
    T_PUNTUACIO, // ( ) [ ] . .. @ , ::
    T_OPERADOR,  // / // | + - = != < <= > >= * and or mod div
    T_NOM,       // a name test: *, NCName:* or QName
    T_TIPUS_NODE,
    T_FUNCIO,
    T_EIX,
    T_LITERAL,
    T_NOMBRE,
    T_VARIABLE
};

struct TOKEN
{
    TIPUS_TOKEN tipus;
    // The exact source text, including the quotes of a literal and the "$" of a variable.
    std::string text;
    bool espai_previ;
};

bool EsIniciNom(unsigned char c)
{
    // Bytes from 0x80 up count as letters, so UTF-8 sequences pass whole without being decoded.
    // The parameter is unsigned because a signed char would make those bytes negative.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool EsCaracterNom(unsigned char c)
{
    return EsIniciNom(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool EsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EsEspai(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The token before the current one decides whether "*" multiplies and a name is an operator.
bool DemanaOperador(const std::vector<TOKEN> &t)
{
    // At the start there is no left operand, so "*" or a name can only be a name test.
    if (t.empty()) return false;
    const TOKEN &p = t.back();
    if (p.tipus == T_OPERADOR) return false;
    if (p.tipus == T_PUNTUACIO &&
        (p.text == "@" || p.text == "::" || p.text == "(" || p.text == "[" || p.text == ","))
        return false;
    return true;
}

size_t SaltaEspais(const char *s, size_t i)
{
    while (s[i] && EsEspai(s[i]))
        i++;
    return i;
}

size_t LlegeixNCName(const char *s, size_t i)
{
    while (s[i] && EsCaracterNom(static_cast<unsigned char>(s[i])))
        i++;
    return i;
}

// Appends the tokens of `s` to `t`; false at the first character that cannot start or complete a
// token. An empty or blank text gives true with no tokens.
bool Tokenitza(const char *s, std::vector<TOKEN> &t)
{
    size_t i = 0;
    while (true)
    {
        size_t j = SaltaEspais(s, i);
        bool espai = j > i;
        i = j;
        char c = s[i];
        if (!c) return true;
        // It advances `i`, so lengths and lookahead must be worked out from the old `i` before the
        // call.
        auto afegeix = [&](TIPUS_TOKEN tipus, size_t llarg)
        {
            t.push_back({tipus, std::string(s + i, llarg), espai});
            i += llarg;
        };
        if (c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == '@')
            afegeix(T_PUNTUACIO, 1);
        else if (c == '.')
        {
            if (s[i + 1] == '.')
                afegeix(T_PUNTUACIO, 2);
            else if (EsDigit(s[i + 1]))
            {
                size_t k = i + 1;
                while (EsDigit(s[k]))
                    k++;
                afegeix(T_NOMBRE, k - i);
            }
            else
                afegeix(T_PUNTUACIO, 1);
        }
        else if (c == ':')
        {
            if (s[i + 1] != ':') return false;
            afegeix(T_PUNTUACIO, 2);
        }
        else if (c == '/')
            afegeix(T_OPERADOR, s[i + 1] == '/' ? 2 : 1);
        else if (c == '|' || c == '+' || c == '-' || c == '=')
            afegeix(T_OPERADOR, 1);
        else if (c == '!')
        {
            if (s[i + 1] != '=') return false;
            afegeix(T_OPERADOR, 2);
        }
        else if (c == '<' || c == '>')
            afegeix(T_OPERADOR, s[i + 1] == '=' ? 2 : 1);
        else if (c == '*')
            afegeix(DemanaOperador(t) ? T_OPERADOR : T_NOM, 1);
        else if (c == '"' || c == '\'')
        {
            // XPath 1.0 literals have no escapes: the next quote of the same kind ends the text,
            // and the other kind may appear inside.
            const char *fi = strchr(s + i + 1, c);
            if (!fi) return false;
            afegeix(T_LITERAL, static_cast<size_t>(fi - (s + i)) + 1);
        }
        else if (EsDigit(c))
        {
            size_t k = i;
            while (EsDigit(s[k]))
                k++;
            if (s[k] == '.')
            {
                k++;
                while (EsDigit(s[k]))
                    k++;
            }
            afegeix(T_NOMBRE, k - i);
        }
        else if (c == '$')
        {
            if (!EsIniciNom(static_cast<unsigned char>(s[i + 1]))) return false;
            size_t k = LlegeixNCName(s, i + 1);
            if (s[k] == ':' && EsIniciNom(static_cast<unsigned char>(s[k + 1]))) k = LlegeixNCName(s, k + 1);
            afegeix(T_VARIABLE, k - i);
        }
        else if (EsIniciNom(static_cast<unsigned char>(c)))
        {
            size_t k = LlegeixNCName(s, i);
            // In "div div div" the first and last are element names and the middle one is the
            // operator, because only it follows an operand.
            bool operador = DemanaOperador(t);
            if (!operador && s[k] == ':' && s[k + 1] == '*')
                k += 2;
            else if (!operador && s[k] == ':' && EsIniciNom(static_cast<unsigned char>(s[k + 1])))
                k = LlegeixNCName(s, k + 1);
            std::string nom(s + i, k - i);
            // Spaces may stand between a name and its "(" or "::", so the lookahead skips them
            // without consuming them.
            size_t seguent = SaltaEspais(s, k);
            TIPUS_TOKEN tipus;
            if (operador)
            {
                // Two operands in a row, as in "a b", end here.
                if (nom != "and" && nom != "or" && nom != "mod" && nom != "div") return false;
                tipus = T_OPERADOR;
            }
            else if (s[seguent] == '(')
                tipus =
                    (nom == "comment" || nom == "text" || nom == "processing-instruction" || nom == "node")
                        ? T_TIPUS_NODE
                        : T_FUNCIO;
            else if (s[seguent] == ':' && s[seguent + 1] == ':')
                tipus = T_EIX;
            else
                tipus = T_NOM;
            afegeix(tipus, k - i);
        }
        else
            return false;
    }
}

// Whether the name test at `i` stands on the attribute or namespace axis.
bool EsEixAtribut(const std::vector<TOKEN> &t, size_t i, bool *espai_noms)
{
    *espai_noms = false;
    if (i == 0) return false;
    if (t[i - 1].tipus == T_PUNTUACIO && t[i - 1].text == "@") return true;
    if (i >= 2 && t[i - 1].text == "::" && t[i - 2].tipus == T_EIX)
    {
        *espai_noms = t[i - 2].text == "namespace";
        return t[i - 2].text == "attribute";
    }
    return false;
}

// A name test matched against the name as written.
std::string TradueixNom(const std::string &nom, bool atribut)
{
    if (nom == "*") return nom;
    size_t dos_punts = nom.find(':');
    // "dc:*" becomes "*[starts-with(name(),'dc:')]"; the colon is kept so that a prefix such as
    // "dcx" does not match.
    if (dos_punts != std::string::npos && nom.compare(dos_punts, 2, ":*") == 0)
        return "*[starts-with(name(),'" + nom.substr(0, dos_punts + 1) + "')]";
    // An attribute written without prefix has no namespace: the plain test already matches.
    if (atribut && dos_punts == std::string::npos) return nom;
    // The name needs no escaping, since the tokenizer admits no quote in it. An index written
    // after it counts only the elements that passed this test.
    return "*[name()='" + nom + "']";
}

// "[n]" with a whole number counts from 0 in the callers' language.
bool IndexDesDeZero(const std::vector<TOKEN> &t, size_t i, std::string &nou)
{
    if (t[i].tipus != T_NOMBRE || i == 0 || i + 1 >= t.size()) return false;
    if (t[i - 1].text != "[" || t[i - 1].tipus != T_PUNTUACIO || t[i + 1].text != "]") return false;
    // "[1.0]" and "[.5]" stay as written.
    if (t[i].text.find('.') != std::string::npos) return false;
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // value would be taken for a failure.
    errno = 0;
    unsigned long long n = strtoull(t[i].text.c_str(), nullptr, 10);
    if (errno != 0 || n >= 1000000000000ULL) return false;
    nou = std::to_string(n + 1);
    return true;
}
} // namespace

bool TradueixXPathXML(const char *selecio, std::string &xpath)
{
    xpath.clear();
    if (!selecio) return false;
    std::vector<TOKEN> t;
    // The token check also refuses an empty or blank selection; `xpath` is then left empty.
    if (!Tokenitza(selecio, t) || t.empty()) return false;
    for (size_t i = 0; i < t.size(); i++)
    {
        // A run of spaces shrinks to one but never vanishes between tokens, as "a and b" would
        // otherwise fuse into a single name.
        if (t[i].espai_previ && !xpath.empty()) xpath += ' ';
        std::string nou;
        if (t[i].tipus == T_NOM)
        {
            bool espai_noms;
            bool atribut = EsEixAtribut(t, i, &espai_noms);
            xpath += espai_noms ? t[i].text : TradueixNom(t[i].text, atribut);
        }
        else if (IndexDesDeZero(t, i, nou))
            xpath += nou;
        else
            xpath += t[i].text;
    }
    return true;
}
