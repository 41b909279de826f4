/*
 * Copies a document while passing the file references in it through a relocation callback. The
 * extension picks the copier: key lines for maps and ".rel", fixed-width documentation lines for
 * ".dvp" and ".dva", and separate modules for tables and pages. The output replaces the
 * destination only once it is complete, so source and destination may be the same path, as they
 * are when unpacking. The source's dates and attributes are read first and applied last. A second
 * path rebuilds the numbered list of cycled files of a ".dva".
 */
#include "kxz/document_rewrite.h"

#include "kxz/html_links.h"
#include "kxz/references.h"
#include "kxz/relocation.h"
#include "kxz/table_rewrite.h"

#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/text_lines.h"
#include "messages/general.h"
#include "win32/codepages.h"
#include "win32/files.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
enum TIPUS_DOCUMENT
{
    DOC_CAP,
    DOC_KXM,
    DOC_REL,
    DOC_DBF,
    DOC_DVP,
    DOC_DVA,
    DOC_HTM
};

TIPUS_DOCUMENT TipusDocument(const char *font)
{
    char ext[8];
    DonaExtensio(ext, sizeof ext, font);
    const struct
    {
        const char *ext;
        TIPUS_DOCUMENT tipus;
    } kTipus[] = {{"kxm", DOC_KXM}, {"rel", DOC_REL}, {"dbf", DOC_DBF}, {"dvp", DOC_DVP},
                  {"dva", DOC_DVA}, {"htm", DOC_HTM}, {"html", DOC_HTM}};
    for (const auto &t : kTipus)
        if (KxIgualsSenseCas1252(ext, t.ext)) return t.tipus;
    return DOC_CAP;
}

const char *const kClausKXM[] = {
    "Fitxer=", "FitxerR=", "FitxerG=", "FitxerB=", "SerieColorTextVisuLlegenda="};
const char *const kClausREL[] = {"NomFitxer=",
                                 "Serie_1=",
                                 "ArcSource=",
                                 "FitxerRELPropi=",
                                 "parentIdentifierFile1=",
                                 "aggregateDatasetIdentifierFile="};
const char *const kPrefixosPaleta[] = {"Color_",       "ColorVores_",   "VoresPoligons_", "Trames_",
                                       "ColorTrames_", "TipusSimbols_", "MidaSimbols_",   "Font_"};

const char kClauArcDVP[] = "ARC source  :";
const char kClauCiclat[] = "Ciclat ";
const char kClauNrCiclats[] = "Nr Ciclats  :";
const char kClauComentari[] = "comment     :";
// Width of a documentation key with its colon: the colon is character 13 and the value starts at
// offset 14, after one space, as in "Ciclat 3    : roads".
const size_t kLlargClauDoc = 13;

// Dates and attributes of a file, taken before it is rewritten and given to its copy.
struct DATES_FITXER
{
    bool dates = false;
    FILETIME creacio{}, escriptura{}, acces{};
    DWORD atributs = 0xFFFFFFFFu;

    void Llegeix(const char *cami)
    {
        dates = LlegeixDatesFitxerUTC(cami, &creacio, &escriptura, &acces) == 0;
        atributs = DonaAtributsFitxer(cami);
    }
    void Aplica(const char *cami) const
    {
        // Dates go first: once the attributes make the file read-only, opening it to change its
        // dates could fail.
        if (dates) CanviaDatesFitxerUTC(cami, &creacio, &escriptura, &acces);
        if (atributs != 0xFFFFFFFFu) CanviaAtributsFitxer(cami, atributs);
    }
};

// A read-only destination would refuse its replacement: the attribute is lowered just before the
// finished copy takes its place (the copy gets the source's attributes after), and put back when
// the replacement fails.
struct PERMIS_SUBSTITUCIO
{
    const char *cami;
    DWORD atributs;
    explicit PERMIS_SUBSTITUCIO(const char *c) : cami(c), atributs(DonaAtributsFitxer(c))
    {
        if (atributs != 0xFFFFFFFFu && (atributs & FILE_ATTRIBUTE_READONLY))
            CanviaAtributsFitxer(cami, atributs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    void Fracas() const
    {
        if (atributs != 0xFFFFFFFFu && (atributs & FILE_ATTRIBUTE_READONLY))
            CanviaAtributsFitxer(cami, atributs);
    }
};

// The line without its line break.
std::string SenseSalt(const std::string &linia)
{
    size_t n = linia.size();
    while (n > 0 && (linia[n - 1] == '\n' || linia[n - 1] == '\r'))
        --n;
    return linia.substr(0, n);
}

bool ComencaAmb(const std::string &text, const char *prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// Callers ignore the returned pointer and go on with their own buffer, so a conversion has to work
// in place. Without one set, the text stays as it is.
char *HookEntrada(char *text)
{
    auto f = TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text;
    return f ? f(text) : text;
}

char *HookSortida(char *text)
{
    auto f = TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text;
    return f ? f(text) : text;
}

// The new value of a reference of a key-value document, or false when it is too long to be one
// (the line is then kept as read).
bool ReubicaValor(std::string valor, const char *extensio_defecte, const char *document,
                  const void *carpeta_o_taula, FUNCIO_REUBICA_REFERENCIA reubica, std::string *nou)
{
    // The 8 spare characters leave room for a default extension such as ".arc" and the terminator.
    if (valor.size() + 8 >= MIDA_REFERENCIA_KXZ) return false;
    char referencia[MIDA_REFERENCIA_KXZ], sortida[MIDA_REFERENCIA_KXZ];
    strcpy(referencia, valor.c_str());
    NetejaValorReferencia(referencia);
    if (extensio_defecte)
    {
        char ext[8];
        if (!*DonaExtensio(ext, sizeof ext, referencia)) strcat(referencia, extensio_defecte);
    }
    HookEntrada(referencia);
    // sortida starts as a copy of the reference, so it holds a valid value even if the callback
    // leaves it untouched.
    strcpy(sortida, referencia);
    reubica(sortida, referencia, document, carpeta_o_taula, nullptr, nullptr, nullptr);
    HookSortida(sortida);
    *nou = sortida;
    return true;
}

// Finds the key that opens the line and gives its length, so that the caller can keep the key and
// replace the rest. Symbolisation keys are tried first for both kinds of document, then the list
// of the kind. A palette line set to "<Automatic>" matches neither and is copied unchanged.
bool EsClauReescrita(const std::string &linia, TIPUS_DOCUMENT tipus, size_t *llarg_clau)
{
    const char *clau = DonaClauSimbolitzacioLinia(linia.c_str());
    if (!clau)
    {
        if (tipus == DOC_KXM)
        {
            for (const char *k : kClausKXM)
                if (ComencaAmb(linia, k)) clau = k;
        }
        else
            for (const char *k : kClausREL)
                if (ComencaAmb(linia, k)) clau = k;
    }
    if (!clau) return false;
    *llarg_clau = strlen(clau);
    return true;
}

// Maps and ".rel": the key lines that name files. 0, 1 on a write failure.
int CopiaDocumentClaus(FILE *in, FILE *out, TIPUS_DOCUMENT tipus, const char *document, const void *carpeta,
                       FUNCIO_REUBICA_REFERENCIA reubica)
{
    std::string linia, nou;
    while (LlegeixLiniaSencera(in, &linia))
    {
        size_t llarg_clau;
        // For "Fitxer=a.pol" the key length is 7: "Fitxer=" is kept and "a.pol" is relocated. Keys
        // hold no line break, so the stripped line is never shorter than its key. A rewritten line
        // ends in CR LF whatever it had before.
        if (EsClauReescrita(linia, tipus, &llarg_clau) &&
            ReubicaValor(SenseSalt(linia).substr(llarg_clau), nullptr, document, carpeta, reubica, &nou))
            linia = linia.substr(0, llarg_clau) + nou + "\r\n";
        if (fwrite(linia.data(), 1, linia.size(), out) != linia.size()) return 1;
    }
    return 0;
}

bool EsLiniaDocumentacio(const std::string &linia)
{
    return linia.size() >= kLlargClauDoc && linia[kLlargClauDoc - 1] == ':';
}

// ".dvp" and ".dva": the arc source and the cycled polygon files. Every line is kept: those
// after the first line that is not a "key   : value" line are copied as they are.
int CopiaDocumentacio(FILE *in, FILE *out, TIPUS_DOCUMENT tipus, const char *document, const void *carpeta,
                      FUNCIO_REUBICA_REFERENCIA reubica)
{
    std::string linia, nou;
    bool capcalera = true;
    while (LlegeixLiniaSencera(in, &linia))
    {
        const std::string text = SenseSalt(linia);
        // Once false it stays false, so a later line that happens to have a colon at character 13
        // is not taken for a key.
        if (capcalera && !EsLiniaDocumentacio(text)) capcalera = false;
        if (capcalera)
        {
            // A header line has at least 13 characters, so taking the text from offset 13 cannot
            // fail. The cycled value at offset 14 needs the size test, as a line may end at its
            // colon.
            if (tipus == DOC_DVP && ComencaAmb(text, kClauArcDVP) &&
                ReubicaValor(text.substr(kLlargClauDoc), ".arc", document, carpeta, reubica, &nou))
                linia = std::string(kClauArcDVP) + " " + nou + "\r\n";
            else if (tipus == DOC_DVA && ComencaAmb(text, kClauCiclat) &&
                     ReubicaValor(text.size() > 14 ? text.substr(14) : std::string(), ".pol", document,
                                  carpeta, reubica, &nou))
                linia = text.substr(0, kLlargClauDoc) + " " + nou + "\r\n";
        }
        if (fwrite(linia.data(), 1, linia.size(), out) != linia.size()) return 1;
    }
    return 0;
}

// Writes the settings files back and forgets them, so that the copy reads what is on the disk
// and later readers see the copy.
void OblidaDocumentINI(const char *cami)
{
    // Before a read or a replacement: nothing of the copy depends on what was pending, which the
    // writers that needed it on the disk wrote back themselves.
    if (CercaFitxerINIEnCache(cami)) EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    OblidaFitxerINI(cami);
}
} // namespace

// Returns the key in a static buffer that the next call overwrites, so it must be used or copied
// before then. Null means a null line, no symbolisation key, or the value "<Automatic>", which
// names no file.
const char *DonaClauSimbolitzacioLinia(const char *linia)
{
    static char clau[64];
    if (!linia) return nullptr;
    std::string trobada;
    for (const char *k : {"Paleta=", "TaulaSimbols=", "FitxerSimbol="})
        if (strncmp(linia, k, strlen(k)) == 0)
        {
            trobada = k;
            break;
        }
    for (size_t i = 0; trobada.empty() && i < sizeof kPrefixosPaleta / sizeof kPrefixosPaleta[0]; ++i)
    {
        const std::string k = std::string(kPrefixosPaleta[i]) + "Paleta=";
        if (strncmp(linia, k.c_str(), k.size()) == 0) trobada = k;
    }
    if (trobada.empty()) return nullptr;
    const char *valor = linia + trobada.size();
    while (*valor == ' ' || *valor == '\t')
        ++valor;
    if (strncmp(valor, "<Automatic>", 11) == 0) return nullptr;
    CopiaCadenaLimitada(clau, trobada.c_str(), sizeof clau);
    return clau;
}

// Returns 0 when the copy is in place, 1 on failure, and -1 when font is null or of a kind that is
// not rewritten; with -1 the destination has not been touched.
int RecullFitxersDocument(const char *desti, const char *font, const char *document,
                          const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                          void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu,
                          FUNCIO_REUBICA_REFERENCIA reubica)
{
    if (!font) return -1;
    const TIPUS_DOCUMENT tipus = TipusDocument(font);
    // The kind is tested before the other arguments, so a call with a null desti tells the
    // rewritable kinds (1) from the rest (-1) without touching a file.
    if (tipus == DOC_CAP) return -1;
    if (!desti || !reubica) return 1;
    // Both are dealt with before the source is read: its cached changes must be on the disk to be
    // copied, and those of the destination must not be written over the copy later.
    if (tipus == DOC_KXM || tipus == DOC_REL)
    {
        OblidaDocumentINI(font);
        OblidaDocumentINI(desti);
    }
    if (ComprovaAccesFitxer(font, 4) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, font);
        return 1;
    }
    DATES_FITXER dates;
    dates.Llegeix(font);

    if (tipus == DOC_DBF)
    {
        const std::string temporal = CreaFitxerTemporalGerma(desti);
        if (temporal.empty())
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
            return 1;
        }
        if (CopiaTaulaReescrita(temporal.c_str(), font, document, carpeta_o_taula, variables,
                                argument_interactiu, interactiu, reubica) != 0)
        {
            DescartaFitxerTemporal(temporal.c_str());
            return 1;
        }
        PERMIS_SUBSTITUCIO permis(desti);
        if (!SubstitueixFitxerPerTemporal(temporal.c_str(), desti))
        {
            permis.Fracas();
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
        dates.Aplica(desti);
        return 0;
    }

    SUBSTITUCIO_FITXER s;
    FILE *out = ObreSubstitucioFitxer(&s, desti, "wb");
    if (!out)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti);
        return 1;
    }
    int error = 0;
    if (tipus == DOC_HTM)
        error = CopiaPaginaHTMLReescrita(out, font, document, carpeta_o_taula, variables, argument_interactiu,
                                         interactiu, reubica);
    else
    {
        FILE *in = ObreFitxer(font, "rb");
        if (!in)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, font);
            return 1;
        }
        if (tipus == DOC_KXM || tipus == DOC_REL)
            error = CopiaDocumentClaus(in, out, tipus, document, carpeta_o_taula, reubica);
        else
            error = CopiaDocumentacio(in, out, tipus, document, carpeta_o_taula, reubica);
        // The line loop also ends on a read error; ferror tells that from the end of the file, so
        // that a half-read source does not replace the destination.
        if (!error && ferror(in))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, font);
            // The value 2 keeps this failure, already reported, from also getting the write
            // message below.
            error = 2;
        }
        // Closed before the substitution: when the source is also the destination, Windows may
        // refuse to replace a file that is still open.
        fclose(in);
        if (error == 1) MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    }
    if (error)
    {
        DescartaSubstitucioFitxer(&s);
        return 1;
    }
    PERMIS_SUBSTITUCIO permis(desti);
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        permis.Fracas();
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    dates.Aplica(desti);
    if (tipus == DOC_KXM || tipus == DOC_REL) OblidaFitxerINI(desti);
    return 0;
}

// Drops the cycled files that cannot be reached and renumbers the rest from 1. With three
// announced and the second missing, the result is "Nr Ciclats  : 2" followed by lines numbered 1
// and 2. Returns the count, where 0 is a valid result, or -1 after a message.
int ReescriuCiclatsDVA(const char *dva)
{
    FILE *in = ObreFitxer(dva, "rb");
    if (!in)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, dva);
        return -1;
    }
    std::vector<std::string> linies;
    std::string linia;
    // All lines are held in memory because the count stands before the lines it depends on, and
    // because this same path is replaced at the end.
    while (LlegeixLiniaSencera(in, &linia))
        linies.push_back(linia);
    const bool error_lectura = ferror(in) != 0;
    fclose(in);
    if (error_lectura)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, dva);
        return -1;
    }
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, dva);

    // The "key   : value" lines with the cycled files checked; what follows them is kept as it is.
    std::vector<std::string> capcalera, resta;
    uint32_t n = 0;
    size_t i = 0;
    for (; i < linies.size(); ++i)
    {
        const std::string text = SenseSalt(linies[i]);
        if (!EsLiniaDocumentacio(text)) break;
        if (!ComencaAmb(text, kClauNrCiclats))
        {
            capcalera.push_back(linies[i]);
            continue;
        }
        // The old count line is not kept; a new one is inserted when the number of files left is
        // known. A missing or non-numeric count reads as 0.
        const uint32_t anunciats =
            static_cast<uint32_t>(strtoul(text.size() > 14 ? text.c_str() + 14 : "", nullptr, 10));
        for (uint32_t k = 0; k < anunciats; ++k)
        {
            // The announced lines must follow the count with nothing between them. Running out of
            // lines gives an empty string, which fails the test below and is reported as a format
            // error.
            const std::string ciclat = ++i < linies.size() ? SenseSalt(linies[i]) : std::string();
            if (!EsLiniaDocumentacio(ciclat) || !ComencaAmb(ciclat, kClauCiclat))
            {
                MostraErrorMissatge(msg_general::Error_format_d_fitxer_documentacio_s, 99, dva);
                return -1;
            }
            char valor[MIDA_REFERENCIA_KXZ];
            CopiaCadenaLimitada(valor, ciclat.size() > 14 ? ciclat.c_str() + 14 : "", sizeof valor);
            HookEntrada(valor);
            NetejaValorReferencia(valor);
            // Noted before the normalisation, so that a path read as relative is written back as
            // relative. A leading '*' or '?' is left out of the test: "*C:\a.pol" counts as
            // absolute.
            const bool relatiu = !EsCamiAbsolut(valor[0] == '*' || valor[0] == '?' ? valor + 1 : valor);
            if (NormalitzaReferenciaFitxer(valor, dva) != 0) continue;
            char ext[8];
            if (!*DonaExtensio(ext, sizeof ext, valor)) AfegeixCadenaLimitada(valor, ".pol", sizeof valor);
            // n grows only past this check, so a dropped file takes no number and the numbering
            // stays consecutive.
            if (ComprovaAccesFitxer(valor, 4) != 0) continue;
            char cami[MIDA_CAMI];
            CopiaCamiSenseExtensio(cami, sizeof cami, valor);
            if (relatiu) FesCamiRelatiu(carpeta, cami);
            char numero[16];
            // Left-aligned in 5 places after the 7 characters of "Ciclat ", a number up to 99999
            // keeps the colon at character 13, where EsLiniaDocumentacio looks for it.
            snprintf(numero, sizeof numero, "%-5" PRIu32, ++n);
            std::string nova = std::string(kClauCiclat) + numero + ": " + cami;
            std::vector<char> text_sortida(nova.begin(), nova.end());
            text_sortida.push_back('\0');
            HookSortida(text_sortida.data());
            capcalera.push_back(std::string(text_sortida.data()) + "\r\n");
        }
    }
    // i stands at the first line that is not a header line, or at the end of the file, which
    // leaves resta empty.
    resta.assign(linies.begin() + static_cast<std::ptrdiff_t>(std::min(i, linies.size())), linies.end());

    // The new count goes ahead of the first "Ciclat " or "comment     :" line, or at the end of
    // the header when there is neither.
    size_t posicio = capcalera.size();
    for (size_t k = 0; k < capcalera.size(); ++k)
        if (ComencaAmb(capcalera[k], kClauCiclat) || ComencaAmb(capcalera[k], kClauComentari))
        {
            posicio = k;
            break;
        }
    capcalera.insert(capcalera.begin() + static_cast<std::ptrdiff_t>(posicio),
                     std::string(kClauNrCiclats) + " " + std::to_string(n) + "\r\n");

    DATES_FITXER dates;
    dates.Llegeix(dva);
    SUBSTITUCIO_FITXER s;
    FILE *out = ObreSubstitucioFitxer(&s, dva, "wb");
    if (!out)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, dva);
        return -1;
    }
    bool ok = true;
    for (const std::vector<std::string> *part : {&capcalera, &resta})
        for (const std::string &l : *part)
            if (ok && fwrite(l.data(), 1, l.size(), out) != l.size()) ok = false;
    if (!ok)
    {
        DescartaSubstitucioFitxer(&s);
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return -1;
    }
    PERMIS_SUBSTITUCIO permis(dva);
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        permis.Fracas();
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return -1;
    }
    dates.Aplica(dva);
    return static_cast<int>(n);
}

// Rewrites the extracted file in place: one path serves as destination, source and document. The
// -1 of a kind that is not rewritten becomes 0, so the caller need not check the extension first.
int ReescriuDocumentDesempaquetat(const char *cami_extret, const TAULA_UBICACIONS *ubicacions,
                                  EXTENSIO_DIRECTORI_KXZ *variables, void *argument_interactiu,
                                  FUNCIO_INTERACTIVA_KXZ interactiu)
{
    return RecullFitxersDocument(cami_extret, cami_extret, cami_extret, ubicacions, variables,
                                 argument_interactiu, interactiu, ReubicaReferenciaDesempaquetant) > 0
               ? 1
               : 0;
}

// Has to run once the cycled files are on the disk, since those not found lose their lines. A list
// left with no files is still a success.
int ReparaDVADesempaquetat(const char *cami_extret)
{
    return ReescriuCiclatsDVA(cami_extret) < 0 ? 1 : 0;
}
