/*
 * Reads and writes old documentation files, whose lines hold a padded key, a colon, a blank and a
 * value. For reading, CercaClauDoc matches a key and leaves the file at its value, which one of
 * the readers for a line, word, integer or real then takes; the file name has to be set
 * beforehand, because the messages quote it. For writing, EscriuTextDoc puts the keys, a blank
 * line and the comment into a replacement file that is confirmed at the end. The file name and the
 * flag for the program's trace are shared by all callers until ReiniciaFitxersDoc clears them.
 */
#include "docrel/doc_keys.h"

#include "general/charsets.h"
#include "general/file_dates.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Fourteen characters with the colon and the blank, the same length that LlegeixComentariDoc takes
// as the least for a line to be kept.
const char PREFIX_COMENTARI_DOC[] = "comment     : ";

namespace
{
char FITXER_DOC_LLEGINT[MIDA_CAMI];
// Set after a trace was appended. It does not prevent another one by itself: the comment at hand
// must also contain the trace.
bool TRACA_AFEGIDA = false;

// A longer value makes the read fail; it is not shortened.
const size_t MAXIM_VALOR_CLAU = 511;
const double NO_VALOR = 2.9e+301;

// These limits serve the table shown in messages. The reading itself checks against the buffer
// size that the caller passes.
struct LIMIT_DOC
{
    const char *clau;
    int limit;
};
// Printed side by side with LIMITS_DRETA by one index that runs over this array, so the right one
// needs at least as many entries. A null key there leaves the right half of the row empty.
const LIMIT_DOC LIMITS_ESQUERRA[] = {{"file title  ", 254}, {"data type   ", 17}, {"file type   ", 13},
                                     {"ref. system ", 79},  {"ref. units  ", 65}, {"pos'n error ", 19},
                                     {"resolution  ", 19},  {"value units ", 65}, {"value error ", 24}};
const LIMIT_DOC LIMITS_DRETA[] = {{"flag value  ", 24},  {"flag def'n  ", 65},  {"category ## ", 255},
                                  {"comment     ", 255}, {nullptr, 0},          {"id type     ", 11},
                                  {"tolerance   ", 19},  {"ARC source  ", 260}, {"Ciclat ###  ", 260}};

std::string AmbFitxer(const std::string &text)
{
    return FormataText("%s (%s)", text.c_str(), FITXER_DOC_LLEGINT);
}

bool EsFiLinia(int c)
{
    return c == '\n' || c == '\r';
}
} // namespace

// Null clears the name, and one longer than the buffer is cut.
void FixaFitxerDocLlegint(const char *fitxer)
{
    snprintf(FITXER_DOC_LLEGINT, sizeof FITXER_DOC_LLEGINT, "%s", fitxer ? fitxer : "");
}

// The pointer leads to the shared buffer, so its text changes with the next FixaFitxerDocLlegint
// or ReiniciaFitxersDoc.
const char *DonaFitxerDocLlegint()
{
    return FITXER_DOC_LLEGINT;
}

// With the flag down, the next write appends a new trace even to a comment that already has one.
void ReiniciaFitxersDoc()
{
    FITXER_DOC_LLEGINT[0] = '\0';
    TRACA_AFEGIDA = false;
}

std::string DonaTaulaLimitsDoc()
{
    std::string t = FormataText("\n\n%s:\n", DonaTextMissatge(msg_general::Limits_predefinits).c_str());
    for (size_t i = 0; i < sizeof LIMITS_ESQUERRA / sizeof LIMITS_ESQUERRA[0]; i++)
    {
        if (LIMITS_DRETA[i].clau)
            t += FormataText("  %s: %4d\t  |       %s: %4d\n", LIMITS_ESQUERRA[i].clau,
                             LIMITS_ESQUERRA[i].limit, LIMITS_DRETA[i].clau, LIMITS_DRETA[i].limit);
        else
            t += FormataText("  %s: %4d\t  |\n", LIMITS_ESQUERRA[i].clau, LIMITS_ESQUERRA[i].limit);
    }
    return t;
}

// Characters read before a mismatch are not put back: looking for "flag value  " on a "flag def'n
// " line stops after "flag d". A caller that wants to try another key must restore the file
// position itself.
int CercaClauDoc(FILE *f, const char *clau, int mode)
{
    int c;
    do
        c = fgetc(f);
    while (EsFiLinia(c));
    int resultat = CLAU_DOC_TROBADA;
    if (c == EOF)
        resultat = CLAU_DOC_FINAL_FITXER;
    else
    {
        for (const char *k = clau; *k; k++)
        {
            // The first character was already read by the loop that skips line ends.
            if (k != clau) c = fgetc(f);
            // Both sides are compared as unsigned because fgetc returns 0 to 255 while a plain
            // char may be negative. A file that ends inside the key counts as another key, not as
            // the end of the file.
            if (c == EOF || c == '\n' || static_cast<unsigned char>(c) != static_cast<unsigned char>(*k))
            {
                resultat = CLAU_DOC_ALTRA_CLAU;
                break;
            }
        }
        if (resultat == CLAU_DOC_TROBADA)
        {
            // Whatever stands between the key and its colon (padding, an index) is skipped.
            do
                c = fgetc(f);
            while (c != EOF && c != ':');
            if (c == EOF)
                resultat = CLAU_DOC_FINAL_FITXER;
            else
            {
                c = fgetc(f);
                if (c != ' ')
                {
                    // The character belongs to the value, so it goes back and the value can still
                    // be read whole. At the end of the file there is nothing to return.
                    if (c != EOF) ungetc(c, f);
                    resultat = CLAU_DOC_SENSE_BLANC;
                }
            }
        }
    }
    // INFORMA_CLAU_DOC_CAP silences every message. The missing blank is reported only under
    // INFORMA_CLAU_DOC_TOT, so in other modes the caller learns of it from the result alone.
    if (mode == INFORMA_CLAU_DOC_CAP || resultat == CLAU_DOC_TROBADA) return resultat;
    if (resultat == CLAU_DOC_ALTRA_CLAU)
        MostraErrorFormat("%s%s (%s)", FormataMissatge(msg_general::No_trobo_clau_doc_s, clau).c_str(),
                          DonaTaulaLimitsDoc().c_str(), FITXER_DOC_LLEGINT);
    else if (resultat == CLAU_DOC_FINAL_FITXER)
        MostraError(AmbFitxer(DonaTextMissatge(msg_general::Error_lectura_DOC_format)).c_str());
    else if (resultat == CLAU_DOC_SENSE_BLANC && mode == INFORMA_CLAU_DOC_TOT)
        MostraErrorFormat("%s (%s)", FormataMissatge(msg_general::Falta_blanc_clau_doc_s, clau).c_str(),
                          FITXER_DOC_LLEGINT);
    return resultat;
}

// Returns 0 with the value stored, or 1 with `valor` untouched. A key without its blank is a
// failure here too.
int LlegeixValorClauDoc(char *valor, size_t mida, FILE *f, const char *clau, int mode)
{
    if (CercaClauDoc(f, clau, mode) != CLAU_DOC_TROBADA) return 1;
    std::string linia;
    bool llarga = false;
    bool llegit = LlegeixRestaLiniaDoc(f, &linia, MAXIM_VALOR_CLAU, &llarga);
    if (llegit && !llarga)
    {
        // Trimming comes before the size test, so padding cannot make a value too long. With
        // `mida` 20 up to 19 characters fit, plus the terminator.
        while (!linia.empty() && (linia.back() == ' ' || linia.back() == '\t'))
            linia.pop_back();
        if (mida > 0 && linia.size() <= mida - 1)
        {
            memcpy(valor, linia.c_str(), linia.size() + 1);
            return 0;
        }
    }
    std::string nom = FormataText("'%s' (%s)", clau, FITXER_DOC_LLEGINT);
    MostraErrorFormat("%s%s", FormataMissatge(msg_general::No_puc_llegir_clau_doc_s, nom).c_str(),
                      DonaTaulaLimitsDoc().c_str());
    return 1;
}

// False only when the file has already ended; an empty line is true with an empty text. The line
// is consumed to its end even beyond the maximum: with a maximum of 5, "abcdefg" gives "abcde",
// sets `llarga` and leaves the file on the next line.
bool LlegeixRestaLiniaDoc(FILE *f, std::string *linia, size_t maxim, bool *llarga)
{
    linia->clear();
    *llarga = false;
    int c = fgetc(f);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = fgetc(f))
    {
        if (linia->size() < maxim)
            linia->push_back(static_cast<char>(c));
        else
            *llarga = true;
    }
    while (!linia->empty() && EsFiLinia(static_cast<unsigned char>(linia->back())))
        linia->pop_back();
    return true;
}

// `mida` counts the terminator: with 4, the word "abcdef" leaves "abc" and returns false, though
// the whole word is consumed. When the file ends before any word, `paraula` is not written.
bool LlegeixParaulaDoc(FILE *f, char *paraula, size_t mida)
{
    int c;
    do
        c = fgetc(f);
    while (c != EOF && isspace(c));
    if (c == EOF || mida == 0) return false;
    size_t n = 0;
    bool cap = true;
    for (; c != EOF && !isspace(c); c = fgetc(f))
    {
        if (n + 1 < mida)
            paraula[n++] = static_cast<char>(c);
        else
            cap = false;
    }
    // The separator goes back, so a line end after the word is still there for whatever reads
    // next.
    if (c != EOF) ungetc(c, f);
    paraula[n] = '\0';
    return cap;
}

// The whole word must be a number: "12a" fails and leaves `valor` as it was, but the word is
// already consumed.
bool LlegeixEnterDoc(FILE *f, int64_t *valor)
{
    char p[64];
    if (!LlegeixParaulaDoc(f, p, sizeof p)) return false;
    char *fi;
    // strtoll sets errno on overflow and never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    long long v = strtoll(p, &fi, 10);
    if (fi == p || *fi || errno == ERANGE) return false;
    *valor = v;
    return true;
}

// There is no range test: an overflowing number such as 1e999 is accepted as infinity, which
// EsNoValorDoc counts as no value.
bool LlegeixRealDoc(FILE *f, double *valor)
{
    char p[128];
    if (!LlegeixParaulaDoc(f, p, sizeof p)) return false;
    char *fi;
    double v = strtod(p, &fi);
    if (fi == p || *fi) return false;
    *valor = v;
    return true;
}

// Reads from the current position to the end of the file, so the keys must be read first. The
// result is allocated for the caller to free: empty when no line qualifies, null when memory runs
// out.
char *LlegeixComentariDoc(FILE *f)
{
    std::string comentari;
    char tros[254];
    while (fgets(tros, sizeof tros, f))
    {
        size_t n = strlen(tros);
        // The length includes the line feed. Blank lines, such as the one written between keys and
        // comment, are dropped here.
        if (n < 14) continue;
        comentari.append(tros, n);
        if (tros[n - 1] != '\n') comentari.push_back('\n');
    }
    char *text = strdup(comentari.c_str());
    if (text) ConverteixDocDesDeTextFitxer(text);
    return text;
}

// Converts in place and returns the same pointer. Without a conversion function in the table the
// text stays unchanged.
char *ConverteixDocATextFitxer(char *text)
{
    if (text && TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text)
        TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text(text);
    return text;
}

char *ConverteixDocDesDeTextFitxer(char *text)
{
    if (text && TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text)
        TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text(text);
    return text;
}

// The conversion writes straight into the string's own buffer, whose length is not adjusted
// afterwards, so it must not change the length of the text.
std::string DonaTextPerFitxerDoc(const char *text)
{
    std::string t(text ? text : "");
    ConverteixDocATextFitxer(t.data());
    return t;
}

// Takes over `comentari`, which must be null or come from malloc: the caller has to replace its
// pointer by the result, even when that is null. A null text returns the comment unchanged.
char *AfegeixLiniaComentariDoc(char *comentari, const char *text)
{
    if (!text) return comentari;
    size_t n = comentari ? strlen(comentari) : 0;
    size_t llarg = strlen(text);
    // A text of 255 characters stays whole; one of 300 keeps its first 251 and gets three dots,
    // 254 in all.
    bool talla = llarg > 255;
    size_t afegit =
        (n > 0 && comentari[n - 1] != '\n' ? 1 : 0) + strlen(PREFIX_COMENTARI_DOC) + (talla ? 254 : llarg);
    // Adding 10 characters to a 1-character comment without a line feed needs 1 + 14 + 10 = 25
    // more, and 27 bytes with the old text and the terminator.
    char *nou = static_cast<char *>(realloc(comentari, n + afegit + 1));
    if (!nou)
    {
        // A failed realloc leaves the old block allocated, and the caller is about to lose its
        // pointer to it.
        free(comentari);
        return nullptr;
    }
    char *p = nou + n;
    // The separator is written ahead of the new line, so a finished comment does not end in a line
    // feed unless the text brought one.
    if (n > 0 && nou[n - 1] != '\n') *p++ = '\n';
    memcpy(p, PREFIX_COMENTARI_DOC, strlen(PREFIX_COMENTARI_DOC));
    p += strlen(PREFIX_COMENTARI_DOC);
    if (talla)
    {
        memcpy(p, text, 251);
        memcpy(p + 251, "...", 3);
        p += 254;
    }
    else
    {
        memcpy(p, text, llarg);
        p += llarg;
    }
    *p = '\0';
    return nou;
}

namespace
{
std::string NomProgramaTraca()
{
    char modul[MIDA_CAMI] = "";
    DonaNomModul(nullptr, modul, sizeof modul);
    std::string nom = DonaNomFitxerDeCami(modul);
    // Quotes keep a program name with blanks together as one word of the command line.
    if (nom.find(' ') != std::string::npos) nom = "\"" + nom + "\"";
    return nom;
}

// Whether the comment holds a line that begins with `inici` directly followed by the line `segona`.
bool TeTraca(const char *comentari, const std::string &inici, const std::string &segona)
{
    if (!comentari) return false;
    const char *p = comentari;
    while (*p)
    {
        const char *fi = strchr(p, '\n');
        size_t n = fi ? static_cast<size_t>(fi - p) : strlen(p);
        // The first line is compared only by its beginning, because the date that follows differs
        // between traces. It needs a line feed, as the program line must come after it.
        if (n >= inici.size() && strncmp(p, inici.c_str(), inici.size()) == 0 && fi)
        {
            const char *q = fi + 1;
            const char *fq = strchr(q, '\n');
            size_t m = fq ? static_cast<size_t>(fq - q) : strlen(q);
            // The second line must match in full, so a longer program name that starts the same is
            // not taken for this one.
            if (m == segona.size() && strncmp(q, segona.c_str(), m) == 0) return true;
        }
        if (!fi) break;
        p = fi + 1;
    }
    return false;
}

// The two lines of a trace: the beginning of the first (the command, then the date) and the
// whole second (the program).
std::string IniciPrimeraLiniaTraca()
{
    return std::string(PREFIX_COMENTARI_DOC) + DonaTextMissatge(msg_general::Comanda) + " ";
}

std::string SegonaLiniaTraca()
{
    return std::string(PREFIX_COMENTARI_DOC) + "   -> " + NomProgramaTraca();
}
} // namespace

// On failure the comment is already freed and the caller's pointer is null, so earlier lines are
// gone as well.
int AfegeixLiniesTracaDoc(char **comentari)
{
    std::string comanda = DonaTextMissatge(msg_general::Comanda);
    std::string data = FormataText("%s %s :", comanda.c_str(), DonaTextDataHoraZona());
    *comentari = AfegeixLiniaComentariDoc(*comentari, data.c_str());
    if (*comentari)
        *comentari = AfegeixLiniaComentariDoc(*comentari, ("   -> " + NomProgramaTraca()).c_str());
    return *comentari ? 0 : 1;
}

bool AcabaAmbTracaDoc(const char *comentari)
{
    if (!comentari) return false;
    // The last two lines, a final line feed left aside.
    std::string t = comentari;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    size_t fi_primera = t.rfind('\n');
    if (fi_primera == std::string::npos) return false;
    size_t inici_primera = t.rfind('\n', fi_primera - 1);
    // With only two lines no earlier line feed is found and the first starts at 0. A line feed at
    // position 0 needs its own test, because position - 1 wraps round and searches the whole text.
    // For "x\nA\nB" the line feeds are at 1 and 3, so the first line starts at 2.
    inici_primera = inici_primera == std::string::npos || fi_primera == 0 ? 0 : inici_primera + 1;
    const std::string primera = t.substr(inici_primera, fi_primera - inici_primera);
    const std::string segona = t.substr(fi_primera + 1);
    const std::string inici = IniciPrimeraLiniaTraca();
    return primera.compare(0, inici.size(), inici) == 0 && segona == SegonaLiniaTraca();
}

int AfegeixTracaProgramaDoc(char **comentari)
{
    // Both conditions are needed. The flag lets a trace from an earlier run be followed by a new
    // one, and the search lets a second file, whose comment has no trace yet, get its own.
    if (TRACA_AFEGIDA && TeTraca(*comentari, IniciPrimeraLiniaTraca(), SegonaLiniaTraca())) return 0;
    if (AfegeixLiniesTracaDoc(comentari) != 0) return 1;
    TRACA_AFEGIDA = true;
    return 0;
}

// Infinities and NaN count as no value, and so does 2.9e+301 with either sign. The margin is
// relative, about 1.6e287 at that size, so a value that lost its last digits in text form still
// matches while ordinary numbers stay far away.
bool EsNoValorDoc(double v)
{
    if (!std::isfinite(v)) return true;
    double tolerancia = 25.0 * DBL_EPSILON * std::fmax(std::fabs(v), NO_VALOR);
    return std::fabs(v - NO_VALOR) <= tolerancia || std::fabs(v + NO_VALOR) <= tolerancia;
}

// The leading line feed makes the blank line after the keys, and the result ends in a line feed. A
// null or empty comment gives just the blank line.
std::string TextComentariPerFitxerDoc(const char *comentari)
{
    std::string t = "\n";
    if (comentari && *comentari)
    {
        t += DonaTextPerFitxerDoc(comentari);
        if (t.back() != '\n') t += '\n';
    }
    return t;
}

// Returns 0, 3 when the replacement cannot be opened, or 4 when a later step fails. `claus` is
// written as it comes, so its texts must already be in the file's character set; the comment is
// converted here.
int EscriuTextDoc(const char *fitxer, const std::string &claus, char **comentari)
{
    // The replacement a process that dies leaves beside the file goes with the next use of it.
    AMBIT_TEMPORALS ambit;
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, fitxer, "wt");
    if (!f)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer);
        return 3;
    }
    bool bo = fwrite(claus.data(), 1, claus.size(), f) == claus.size();
    // The trace goes in before the comment is turned into text, so the file carries it and the
    // caller's comment keeps it. If memory runs out the pointer is null, and `bo` stops it from
    // being used.
    if (bo && AfegeixTracaProgramaDoc(comentari) != 0) bo = false;
    if (bo)
    {
        std::string c = TextComentariPerFitxerDoc(*comentari);
        bo = fwrite(c.data(), 1, c.size(), f) == c.size();
    }
    // The replacement is confirmed only after every write succeeded; otherwise it is discarded.
    if (!bo || !ConfirmaSubstitucioFitxer(&s))
    {
        DescartaSubstitucioFitxer(&s);
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, fitxer);
        return 4;
    }
    return 0;
}
