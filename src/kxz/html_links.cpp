/*
 * Scans a page held in memory from one "<" to the next, either to copy it with its links rewritten
 * or to add the files it names to a dependency list. Both walks take the same path: comments are
 * stepped over whole, a tag outside the table is skipped up to its ">", and a tag in the table
 * goes to an attribute routine. Positions are indexes into two parallel arrays, characters and
 * marks. A cursor handed to an attribute routine comes back on the ">", and the caller steps past
 * it.
 */
#include "kxz/html_links.h"

#include "kxz/path_variables.h"
#include "kxz/references.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstring>
#include <string>

namespace
{
struct ETIQUETA_HTML
{
    const char *nom;
    const char *atribut;
};

const ETIQUETA_HTML kEtiquetes[] = {
    {"a", "href"}, {"link", "href"}, {"script", "src"}, {"img", "src"}, {"body", "background"}};

// Links that name no local file.
const char *const kDeixats[] = {"#",       "http://", "ftp://",    "gopher://",
                                "mailto:", "news:",   "telnet://", "javascript:"};

// The two memmove calls that strip this prefix have its length, 7, written out, so a change here
// must be made there too.
const char kPrefixFitxer[] = "file://";

bool EsBlancHTML(char c)
{
    // Line ends need no test here, because LlegeixPaginaHTML has already stored them as blanks.
    return c == ' ' || c == '\t';
}

bool EsDeixat(const char *valor)
{
    while (EsBlancHTML(*valor))
        ++valor;
    for (const char *p : kDeixats)
        if (ComencaSenseCasKXZ(valor, p)) return true;
    return false;
}

bool ComencaA(const PAGINA_HTML *p, size_t i, const char *text)
{
    // The page's characters have no terminating zero, so the range is checked first and the piece
    // is then copied into a string that has one.
    const size_t n = strlen(text);
    if (i + n > p->Caracters.size()) return false;
    return ComencaSenseCasKXZ(std::string(p->Caracters.data() + i, n).c_str(), text);
}

// The tag (index into kEtiquetes) whose name follows the "<" at i, with a blank after it; -1.
int EtiquetaA(const PAGINA_HTML *p, size_t i)
{
    for (int e = 0; e < static_cast<int>(sizeof kEtiquetes / sizeof kEtiquetes[0]); ++e)
    {
        const size_t n = strlen(kEtiquetes[e].nom);
        // The blank after the name keeps "a" from matching "<area". A tag broken right after its
        // name still matches, since the line end is stored as a blank. "<a>" gives -1, having no
        // attribute to look at.
        if (ComencaA(p, i + 1, kEtiquetes[e].nom) && i + 1 + n < p->Caracters.size() &&
            EsBlancHTML(p->Caracters[i + 1 + n]))
            return e;
    }
    return -1;
}

// Where the attribute's value begins when a blank at i is followed by "name=" and one more
// character; 0 otherwise.
size_t IniciValor(const PAGINA_HTML *p, size_t i, const char *atribut)
{
    // Zero can mean "none" because a real start is at least 2 plus the name's length. In "<a
    // href=x" the blank is at 2 and the name has 4 characters, so the value starts at 8. The "="
    // must follow the name directly.
    if (!atribut || !EsBlancHTML(p->Caracters[i])) return 0;
    const size_t n = strlen(atribut);
    if (!ComencaA(p, i + 1, atribut) || i + 1 + n >= p->Caracters.size() || p->Caracters[i + 1 + n] != '=')
        return 0;
    const size_t v = i + 2 + n;
    return v < p->Caracters.size() ? v : 0;
}

// The value from v on; the cursor goes past it (and past a closing quote).
std::string LlegeixValor(const PAGINA_HTML *p, size_t *v)
{
    const std::vector<char> &c = p->Caracters;
    std::string valor;
    size_t i = *v;
    // Reading c[i] unchecked relies on IniciValor, which returns only positions inside the page.
    if (c[i] == '"')
    {
        for (++i; i < c.size() && c[i] != '"'; ++i)
            valor += c[i];
        // The closing quote is consumed here, so the callers' own quote flag stays false when they
        // go on from the new position.
        if (i < c.size()) ++i;
    }
    else
        for (; i < c.size() && !EsBlancHTML(c[i]) && c[i] != '>'; ++i)
            valor += c[i];
    *v = i;
    return valor;
}

// Index of the ">" that closes the tag (outside quotes) from i on, or the end of the page.
size_t FinalEtiqueta(const PAGINA_HTML *p, size_t i)
{
    // The scan assumes that i lies outside quotes. In <b title="x>y"> the first ">" is passed over
    // and the last one is returned.
    bool cometes = false;
    for (; i < p->Caracters.size(); ++i)
    {
        if (p->Caracters[i] == '"')
            cometes = !cometes;
        else if (!cometes && p->Caracters[i] == '>')
            break;
    }
    return i;
}

// Index just past the "-->" that closes a comment opened at i, or the end of the page.
size_t FinalComentari(const PAGINA_HTML *p, size_t i)
{
    const std::vector<char> &c = p->Caracters;
    // The search starts after the four characters of "<!--", so its own dashes cannot serve as the
    // closing ones. The bound keeps c[i + 2] inside the page.
    for (i += 4; i + 3 <= c.size(); ++i)
        if (c[i] == '-' && c[i + 1] == '-' && c[i + 2] == '>') return i + 3;
    return c.size();
}

char *ConverteixHTMLAIntern(char *text)
{
    // A table entry may have no function, and the text then stays as it is. Callers ignore the
    // returned pointer and go on using their buffer, so they depend on the conversion being done
    // in place.
    auto f = TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text;
    return f ? f(text) : text;
}

char *ConverteixInternAHTML(char *text)
{
    auto f = TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text;
    return f ? f(text) : text;
}

bool Escriu(FILE *f, const std::string &text)
{
    return fwrite(text.data(), 1, text.size(), f) == text.size();
}

// Copies page characters [inici, fi) as they are. 0, or 1 on a write failure.
int CopiaTros(FILE *f, const PAGINA_HTML *p, size_t inici, size_t fi)
{
    // The check against the page's size is needed: callers pass the position after the ">", which
    // is one past the end when the tag is never closed.
    for (size_t i = inici; i < fi && i < p->Caracters.size(); ++i)
        if (EscriuCaracterHTML(f, p, i) != 0) return 1;
    return 0;
}
} // namespace

bool LlegeixPaginaHTML(const char *cami, PAGINA_HTML *pagina)
{
    pagina->Caracters.clear();
    pagina->Marques.clear();
    FILE *f = ObreFitxer(cami, "rb");
    if (!f) return false;
    std::string linia;
    bool ok = true;
    // Ends one line and stores it. The CR goes first, since it would hide a blank before it. "ab"
    // and "ab " followed by CR LF are both stored as "ab" and a blank marked 1; "ab" at the end of
    // the file gets a blank marked 2.
    auto acaba_linia = [&](bool salt)
    {
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        const bool blanc_final = !linia.empty() && linia.back() == ' ';
        if (salt && blanc_final) linia.pop_back();
        // Both arrays grow together and must stay the same length, because a character's index is
        // also used to read its mark.
        for (char c : linia)
        {
            pagina->Caracters.push_back(c);
            pagina->Marques.push_back(0);
        }
        // An empty line still leaves its blank, but a file that ends in a line break gets nothing
        // extra from the last call.
        if (salt || !linia.empty())
        {
            pagina->Caracters.push_back(' ');
            pagina->Marques.push_back(salt ? 1 : 2);
        }
        linia.clear();
    };
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while ((c = getc(f)) != EOF)
    {
        if (c == '\n')
            acaba_linia(true);
        else
            linia += static_cast<char>(c);
    }
    // getc returns EOF for a read error as well as for the end. The characters read so far stay in
    // the page even when the result is false.
    if (ferror(f)) ok = false;
    acaba_linia(false);
    fclose(f);
    return ok;
}

int EscriuCaracterHTML(FILE *sortida, const PAGINA_HTML *pagina, size_t cursor)
{
    if (cursor >= pagina->Caracters.size()) return 0;
    switch (pagina->Marques[cursor])
    {
    // Pages that came with bare LF line breaks are therefore written with CR LF.
    case 1:
        return Escriu(sortida, "\r\n") ? 0 : 1;
    case 2:
        return 0;
    default:
        return putc(pagina->Caracters[cursor], sortida) == EOF ? 1 : 0;
    }
}

char *LlegeixAtributEtiquetaHTML(const PAGINA_HTML *pagina, size_t *cursor, const char *atribut,
                                 char *sortida)
{
    const std::vector<char> &c = pagina->Caracters;
    bool cometes = false;
    char *resultat = nullptr;
    size_t i = *cursor;
    while (i < c.size())
    {
        if (c[i] == '"')
            cometes = !cometes;
        else if (!cometes && c[i] == '>')
            break;
        else if (!cometes && !resultat)
        {
            // Tried only outside quotes and until the first match, so text such as alt=" href=x"
            // is not taken for the attribute.
            size_t v = IniciValor(pagina, i, atribut);
            if (v)
            {
                std::string valor = LlegeixValor(pagina, &v);
                CopiaCadenaLimitada(sortida, valor.c_str(), MIDA_REFERENCIA_KXZ);
                resultat = sortida;
                // No step forward here: after an unquoted value the position may already be the
                // ">" that has to end the loop.
                i = v;
                continue;
            }
        }
        ++i;
    }
    *cursor = i;
    return resultat;
}

int ReescriuAtributEtiquetaHTML(const PAGINA_HTML *pagina, FILE *sortida, size_t *cursor, const char *atribut,
                                const char *document, const void *carpeta_o_taula,
                                EXTENSIO_DIRECTORI_KXZ *variables, void *argument_interactiu,
                                FUNCIO_INTERACTIVA_KXZ interactiu, FUNCIO_REUBICA_REFERENCIA reubica)
{
    const std::vector<char> &c = pagina->Caracters;
    bool cometes = false, fet = false;
    size_t i = *cursor;
    while (i < c.size())
    {
        if (c[i] == '"')
            cometes = !cometes;
        else if (!cometes && c[i] == '>')
            break;
        else if (!cometes && !fet)
        {
            size_t v = IniciValor(pagina, i, atribut);
            if (v)
            {
                // Only the first occurrence in the tag is rewritten; a repeated one is copied. The
                // name is written as the table spells it, not as the page does.
                fet = true;
                // The blank before the name keeps its role of line end.
                if (EscriuCaracterHTML(sortida, pagina, i) != 0 ||
                    !Escriu(sortida, std::string(atribut) + "="))
                    return 1;
                std::string valor = LlegeixValor(pagina, &v);
                std::string nou = valor;
                // A value that would not fit the fixed buffers with its terminating zero is left
                // unchanged, which is what makes the strcpy below fit.
                if (!EsDeixat(valor.c_str()) && valor.size() < MIDA_REFERENCIA_KXZ)
                {
                    char referencia[MIDA_REFERENCIA_KXZ], resultat[MIDA_REFERENCIA_KXZ];
                    strcpy(referencia, valor.c_str());
                    NetejaValorReferencia(referencia);
                    const bool fitxer = ComencaSenseCasKXZ(referencia, kPrefixFitxer);
                    if (fitxer) memmove(referencia, referencia + 7, strlen(referencia + 7) + 1);
                    NetejaValorReferencia(referencia);
                    ConverteixHTMLAIntern(referencia);
                    // The result starts as the reference itself, so a callback that changes
                    // nothing yields the same link. Its return value is not looked at.
                    strcpy(resultat, referencia);
                    reubica(resultat, referencia, document, carpeta_o_taula, variables, argument_interactiu,
                            interactiu);
                    ConverteixInternAHTML(resultat);
                    CanviaCaracter(resultat, '\\', '/');
                    nou = std::string(fitxer ? kPrefixFitxer : "") + resultat;
                }
                // The value is written in quotes even if the page had none, so href=#top comes out
                // as href="#top". A blank in a rewritten path would otherwise end the value.
                if (!Escriu(sortida, "\"" + nou + "\"")) return 1;
                i = v;
                continue;
            }
        }
        if (EscriuCaracterHTML(sortida, pagina, i) != 0) return 1;
        ++i;
    }
    *cursor = i;
    return 0;
}

int CopiaPaginaHTMLReescrita(FILE *sortida, const char *font, const char *document,
                             const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                             void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu,
                             FUNCIO_REUBICA_REFERENCIA reubica)
{
    PAGINA_HTML p;
    // The page is read whole before anything is written, so a failure here leaves the output
    // stream untouched.
    if (!LlegeixPaginaHTML(font, &p))
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, font);
        return 1;
    }
    const std::vector<char> &c = p.Caracters;
    size_t i = 0;
    int error = 0;
    while (i < c.size() && !error)
    {
        if (c[i] != '<')
        {
            error = EscriuCaracterHTML(sortida, &p, i++);
            continue;
        }
        // Comments are tested before tags, so that a link inside one is copied and not rewritten.
        if (ComencaA(&p, i + 1, "!--"))
        {
            size_t fi = FinalComentari(&p, i);
            error = CopiaTros(sortida, &p, i, fi);
            i = fi;
            continue;
        }
        const int e = EtiquetaA(&p, i);
        if (e < 0)
        {
            size_t fi = FinalEtiqueta(&p, i + 1);
            error = CopiaTros(sortida, &p, i, fi + 1);
            i = fi + 1;
            continue;
        }
        // The cursor must stand on the blank after the name, since IniciValor looks for a blank
        // before the attribute. For "<img src=a.gif>" at 0 that is 4.
        size_t cursor = i + 1 + strlen(kEtiquetes[e].nom);
        error = CopiaTros(sortida, &p, i, cursor);
        if (!error)
            error = ReescriuAtributEtiquetaHTML(&p, sortida, &cursor, kEtiquetes[e].atribut, document,
                                                carpeta_o_taula, variables, argument_interactiu, interactiu,
                                                reubica);
        if (!error) error = CopiaTros(sortida, &p, cursor, cursor + 1);
        i = cursor + 1;
    }
    if (error) MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    return error ? 1 : 0;
}

int AfegeixHTMLIDependencies(LLISTA_DEPENDENCIES *llista, const char *pagina, int32_t pare, uint32_t tipus)
{
    int32_t index = CercaFitxerLlistaDependencies(llista, pagina);
    // A page already listed is not read again; it only gains a dependency from this parent.
    if (index >= 0)
    {
        AfegeixDependencia(llista, pare, index, tipus);
        return 0;
    }
    std::string ubicacio = pagina;
    const char *fitxer = DonaUbicacioFitxer(ubicacio.data(), llista->Ubicacions);
    PAGINA_HTML p;
    if (!LlegeixPaginaHTML(fitxer, &p))
    {
        AvisaNoPucObrir(fitxer);
        return 1;
    }
    // Added only once it has been read, so an unreadable page is not listed, and before its links,
    // which need its index as their parent.
    index = AfegeixFitxerLlistaDependencies(llista, pagina, pare, tipus);
    if (index < 0) return 1;
    const std::vector<char> &c = p.Caracters;
    size_t i = 0;
    while (i < c.size())
    {
        if (c[i] != '<')
        {
            ++i;
            continue;
        }
        if (ComencaA(&p, i + 1, "!--"))
        {
            i = FinalComentari(&p, i);
            continue;
        }
        const int e = EtiquetaA(&p, i);
        size_t cursor = i + 1;
        if (e < 0)
        {
            i = FinalEtiqueta(&p, cursor) + 1;
            continue;
        }
        cursor += strlen(kEtiquetes[e].nom);
        char valor[MIDA_REFERENCIA_KXZ];
        const char *llegit = LlegeixAtributEtiquetaHTML(&p, &cursor, kEtiquetes[e].atribut, valor);
        // Set before the tests below, so that each continue moves on to the next tag.
        i = cursor + 1;
        if (!llegit || EsDeixat(valor)) continue;
        NetejaValorReferencia(valor);
        if (ComencaSenseCasKXZ(valor, kPrefixFitxer)) memmove(valor, valor + 7, strlen(valor + 7) + 1);
        ConverteixHTMLAIntern(valor);
        if (PreparaReferenciaFitxer(valor, pagina, llista->Ubicacions) != 0 ||
            EsFitxerSotaVariablePath(valor, llista->VariablesPath))
            continue;
        AfegeixFitxerIDependencies(llista, valor, index, TIPUS_DEP_HIPERVINCLE);
        // The result of the call above is not tested; a null Noms is what stops the gathering as a
        // failure.
        if (!llista->Noms) return 1;
    }
    return 0;
}
