/*
 * Cleans a reference in place, splits off what follows the file name, and later puts it back.
 * PreparaReferenciaFitxer runs the chain: clean, read the extension, strip the suffix, normalise
 * against the base, test access. RestauraSufixReferencia reads the suffix from the original text,
 * so a caller must keep that text untouched beside its working buffer. Buffers passed in hold
 * MIDA_REFERENCIA_KXZ bytes.
 */
#include "kxz/references.h"

#include "general/file_system.h"
#include "general/html_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/switches.h"
#include "win32/codepages.h"

#include <cstring>
#include <string>

namespace
{
bool EsSeparador(char c)
{
    return c == '\\' || c == '/';
}

bool EsBlancReferencia(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the record switch of a table reference begins (the blank before "/R"), or npos. Only a
// switch after a blank counts, so that "/R" inside a path written with "/" stays part of it.
size_t PosicioOpcioRegistre(const std::string &r)
{
    // Three characters are needed, the blank and "/R"; "a.dbf /R12" gives 5. The "R" must be a
    // capital.
    for (size_t i = 0; i + 3 <= r.size(); ++i)
        if (EsBlancReferencia(r[i]) && r.compare(i + 1, 2, "/R") == 0) return i;
    return std::string::npos;
}

bool CopiaABuffer(char *desti, const std::string &text)
{
    // The terminator needs a byte too, so 260 characters is the longest text taken; on refusal
    // `desti` keeps its content.
    if (text.size() >= MIDA_REFERENCIA_KXZ) return false;
    memcpy(desti, text.c_str(), text.size() + 1);
    return true;
}
} // namespace

bool ComencaSenseCasKXZ(const char *text, const char *prefix)
{
    if (!text || !prefix) return false;
    // A text that ends before the prefix does not match, while an empty prefix matches any text.
    for (; *prefix; ++text, ++prefix)
        if (!*text || KxMajuscula1252(static_cast<unsigned char>(*text)) !=
                          KxMajuscula1252(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

char *NetejaValorReferencia(char *text)
{
    if (!text) return text;
    char *w = text;
    // The write position never passes the read position, so one buffer is enough. Trimming comes
    // last, so blanks that stood just inside the quotes go as well.
    for (const char *r = text; *r; ++r)
        if (*r != '"' && *r != '\r' && *r != '\n') *w++ = *r;
    *w = '\0';
    return TreuBlancsExtrems(text);
}

int EsTextCami(const char *text)
{
    if (!text) return 1;
    for (; *text; ++text)
        if (!EsCaracterCami(*text)) return 0;
    return 1;
}

int NormalitzaReferenciaFitxer(char *referencia, const char *document)
{
    if (!referencia) return 1;
    // The sign is looked for before cleaning, so it counts only as the very first character.
    bool sense_base = referencia[0] == '*' || referencia[0] == '?';
    // Moving strlen bytes from the second character on takes the terminator along: "*a.pal" moves
    // five characters and the zero.
    if (sense_base) memmove(referencia, referencia + 1, strlen(referencia));
    NetejaValorReferencia(referencia);
    if (EsCadenaEnBlanc(referencia) || EsURL(referencia, false) > 0) return 1;
    // A signed reference is accepted without its sign and is not resolved here.
    if (sense_base || !document) return 0;
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, document);
    std::string treball(MIDA_CAMI + 1, '\0');
    if (strlen(referencia) >= MIDA_CAMI) return 1;
    strcpy(treball.data(), referencia);
    const char *resultat = ResolCamiRelatiu(carpeta, treball.data(), true);
    if (!resultat) return 1;
    // A result that is too long leaves the reference cleaned but unresolved.
    return CopiaABuffer(referencia, resultat) ? 0 : 1;
}

const char *DonaExtensioReferencia(char *desti, size_t mida, const char *referencia)
{
    if (!desti || mida == 0) return desti;
    desti[0] = '\0';
    if (!referencia) return desti;
    std::string r(referencia);
    // The switch and the anchor are cut before the last dot is sought, so a dot inside them is not
    // taken for the extension's.
    size_t opcio = PosicioOpcioRegistre(r);
    if (opcio != std::string::npos) r.resize(opcio);
    size_t ancora = r.find('#');
    if (ancora != std::string::npos) r.resize(ancora);
    while (!r.empty() && EsBlancReferencia(r.back()))
        r.pop_back();
    size_t punt = r.find_last_of('.');
    if (punt == std::string::npos) return desti;
    // A separator after the last dot means the dot belongs to a folder, as in "C:\v1.2\page",
    // which has no extension.
    for (size_t i = punt + 1; i < r.size(); ++i)
        if (EsSeparador(r[i])) return desti;
    std::string ext = r.substr(punt + 1);
    // A longer extension is not shortened but treated as none.
    if (ext.empty() || ext.size() > 5 || ext.size() >= mida) return desti;
    memcpy(desti, ext.c_str(), ext.size() + 1);
    return desti;
}

char *TreuSufixReferencia(char *referencia, const char *extensio)
{
    if (!referencia) return referencia;
    if (extensio && (KxIgualsSenseCas1252(extensio, "htm") || KxIgualsSenseCas1252(extensio, "html")))
    {
        char *ancora = strrchr(referencia, '#');
        // A "#" with a separator or a dot after it is part of the path, as in "C:\a#b\page.htm",
        // and stays.
        if (ancora && !strpbrk(ancora + 1, "/\\.")) *ancora = '\0';
    }
    else if (extensio && KxIgualsSenseCas1252(extensio, "dbf"))
    {
        size_t opcio = PosicioOpcioRegistre(referencia);
        if (opcio != std::string::npos)
        {
            char valor[MIDA_REFERENCIA_KXZ];
            // Called for what it does to the text; the value read is not used here.
            ExtreuOpcioLiniaOrdres(referencia + opcio, "/R", 1, 0, valor, sizeof valor, 0);
        }
    }
    ConverteixHTMLATextPla(referencia, 0);
    return TreuBlancsExtrems(referencia);
}

char *RestauraSufixReferencia(char *sortida, const char *referencia, const char *extensio)
{
    if (!sortida || !referencia) return sortida;
    std::string r(referencia);
    while (!r.empty() && (EsBlancReferencia(r.back()) || r.back() == '"'))
        r.pop_back();
    std::string resultat(sortida);
    if (extensio && (KxIgualsSenseCas1252(extensio, "htm") || KxIgualsSenseCas1252(extensio, "html")))
    {
        const std::string marca = std::string(".") + extensio + "#";
        // In "page.htm#part2" the mark ".htm#" is found at 4, and 4 + 5 - 1 = 8 is where "#part2"
        // begins, so the "#" is kept.
        for (size_t i = 0; i + marca.size() <= r.size(); ++i)
            if (ComencaSenseCasKXZ(r.c_str() + i, marca.c_str()))
            {
                resultat += r.substr(i + marca.size() - 1);
                break;
            }
    }
    else if (extensio && KxIgualsSenseCas1252(extensio, "dbf"))
    {
        // The switch goes back after the name, where it was read: "/R" and its value put in
        // front of the name could not be told apart from the name when read again.
        size_t opcio = PosicioOpcioRegistre(r);
        if (opcio != std::string::npos)
        {
            // The switch is read from a copy, because `r` is searched again below for the argument
            // tag.
            std::string copia = r.substr(opcio);
            char valor[MIDA_REFERENCIA_KXZ] = "";
            ExtreuOpcioLiniaOrdres(copia.data(), "/R", 1, 0, valor, sizeof valor, 0);
            resultat += std::string(" /R") + valor;
        }
    }
    size_t arg = r.find("<ARG=");
    if (arg != std::string::npos)
    {
        // The tag is taken without its ">", which is then added, so an unclosed tag comes out
        // closed. It goes in front of the name.
        size_t fi = r.find('>', arg);
        std::string etiqueta = r.substr(arg, fi == std::string::npos ? std::string::npos : fi - arg);
        resultat = etiqueta + ">" + resultat;
    }
    CopiaABuffer(sortida, resultat);
    return sortida;
}

int EsCamiDinsDirectori(const char *cami, const char *carpeta)
{
    if (!cami || !carpeta || !*carpeta) return 0;
    size_t n = strlen(carpeta);
    if (strlen(cami) < n) return 0;
    for (size_t i = 0; i < n; ++i)
    {
        char a = cami[i], b = carpeta[i];
        if (EsSeparador(a) && EsSeparador(b)) continue;
        if (KxMajuscula1252(static_cast<unsigned char>(a)) != KxMajuscula1252(static_cast<unsigned char>(b)))
            return 0;
    }
    // The prefix must end at a folder boundary: "C:\Pal" holds "c:/pal/a.pal" but not
    // "C:\Palettes\a.pal". The folder itself, written without a final separator, gives 0.
    return EsSeparador(carpeta[n - 1]) || EsSeparador(cami[n]) ? 1 : 0;
}

int PreparaReferenciaFitxer(char *referencia, const char *base, const TAULA_UBICACIONS *ubicacions)
{
    if (!referencia) return 1;
    NetejaValorReferencia(referencia);
    if (EsURL(referencia, false) > 0) return 1;
    char extensio[8];
    // The extension has to be read first, since it decides which suffix is stripped.
    DonaExtensioReferencia(extensio, sizeof extensio, referencia);
    TreuSufixReferencia(referencia, extensio);
    // Only after the switch is gone, or "/R" would become "\R" and no longer be recognised.
    CanviaCaracter(referencia, '/', '\\');
    if (!base) return 0;
    if (!extensio[0]) return 1;
    if (NormalitzaReferenciaFitxer(referencia, base) != 0) return 1;
    char ubicacio[MIDA_REFERENCIA_KXZ];
    // The location serves only for the access test; `referencia` keeps the normalised path.
    CopiaCadenaLimitada(ubicacio, referencia, sizeof ubicacio);
    const char *fitxer = DonaUbicacioFitxer(ubicacio, ubicacions);
    return ComprovaAccesFitxer(fitxer, 4) == 0 ? 0 : 1;
}
