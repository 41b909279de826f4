/*
 * Parses definition files, which give a descriptor its number, and message files, which give a
 * descriptor its quoted text, and joins the two on the descriptor. LlegeixTaulaMissatges reads
 * both files, sorts and merges their contents and has ConstrueixTaula lay out a table ordered by
 * number, which CercaEntradaMissatge then searches. CercaMissatgeEnFitxers finds a single message
 * by scanning the files, without a table. Both ways collect their errors, show them after the
 * reading and turn std::bad_alloc into an ordinary result.
 */
#include "general/message_loader.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/printf_text.h"
#include "general/sorting.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const char kActualitzar[] = "Probably this file should be updated.";
const char kAdreca[] = "support@keraxon.example";
const int kMaxInformesMostrats = 2;

// Format errors of one load: the first ones are shown, the rest only counted. They are shown
// once the files have been read, since a box may itself look a message up in those files.
struct Informes
{
    int n = 0;
    std::vector<std::string> mostrats;
    void Reporta(const std::string &text)
    {
        // Errors beyond the limit still count, so that the summary can give the total: after five
        // errors n is 5 and mostrats holds two texts.
        if (++n <= kMaxInformesMostrats) mostrats.push_back(text);
    }
    void Mostra()
    {
        for (const std::string &t : mostrats)
            MostraError(t.c_str());
        mostrats.clear();
        if (n == 0) return;
        std::string s;
        if (n >= 2)
            s = FormataTextPrintf("To many format error messages: %d.\nOnly the first %d were shown.\n\n", n,
                                  kMaxInformesMostrats);
        s += "There are some problems with message files.\nYou can continue normally but you should "
             "upgrade your program and,\nif the problem persists, submit this mistake to:\n";
        s += "\t";
        s += kAdreca;
        s += "\nfor its correction in next versions.";
        MostraError(s.c_str());
        n = 0;
    }
};

// Shows the reports; when memory is too short even for that, they are dropped.
void MostraInformesSenseMemoria(Informes &inf)
{
    try
    {
        inf.Mostra();
    }
    catch (const std::bad_alloc &)
    {
    }
}

// Definicio and Text both call their key descriptor; the templates and the sort lambda below work
// on either type through that name.
struct Definicio
{
    std::string descriptor;
    uint16_t numero;
};

struct Text
{
    std::string descriptor;
    std::string text;
};

// Stays within the line: unlike EsEspai it does not take a newline for a blank.
bool EsBlanc(char c)
{
    return c == ' ' || c == '\t';
}
bool EsEspai(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A word and an unsigned 16-bit number separated by white space, as scanf("%s %hu") reads them.
bool LlegeixParaulaINumero(const char *p, std::string &paraula, uint16_t &numero,
                           const char **resta = nullptr)
{
    while (EsEspai(*p))
        ++p;
    const char *inici = p;
    while (*p && !EsEspai(*p))
        ++p;
    if (p == inici) return false;
    paraula.assign(inici, p);
    while (EsEspai(*p))
        ++p;
    // At least one digit must follow the word; a sign or a letter fails the read.
    if (*p < '0' || *p > '9') return false;
    unsigned long v = 0;
    while (*p >= '0' && *p <= '9')
    {
        v = v * 10 + static_cast<unsigned long>(*p - '0');
        // Tested after each digit, so v never passes 655359 and cannot wrap, however long the
        // number is: 65535 is accepted and 65536 refused.
        if (v > 65535) return false;
        ++p;
    }
    numero = static_cast<uint16_t>(v);
    // Points just behind the last digit. What follows is not looked at, so "12abc" reads as 12.
    if (resta) *resta = p;
    return true;
}

// Collects the "#define" lines and passes over all others without a report. A bad definition is
// reported and skipped, so the rest still loads. The number must suit the set: below 10000 for set
// 0, 10000 to 49999 for set 1, from 50000 for set 2. Lookups choose the set from the number alone
// by the same bounds, so an entry outside them could not be found.
void LlegeixDefinicions(FILE *f, const char *nom_conjunt, int conjunt, const char *nom_definicio,
                        std::vector<Definicio> &defs, Informes &inf)
{
    char linia[MIDA_PECA_LINIA_STB + 1];
    unsigned long n_linia = 0;
    // A line of more than 335 characters arrives in pieces, and each piece is handled and counted
    // as a line.
    while (fgets(linia, sizeof linia, f))
    {
        ++n_linia;
        const char *p = linia;
        while (EsBlanc(*p))
            ++p;
        if (strncmp(p, "#define", 7) != 0) continue;
        Definicio d;
        if (!LlegeixParaulaINumero(p + 7, d.descriptor, d.numero))
        {
            inf.Reporta(FormataTextPrintf("Wrong line format %lu in the %s DST file (%s)\n%s", n_linia,
                                          nom_conjunt, nom_definicio, kActualitzar));
            continue;
        }
        if (conjunt == 0 && d.numero >= 10000)
        {
            inf.Reporta(
                FormataTextPrintf("Wrong message code %hu in the %s DST file (%s)\nMust be less than %hu\n%s",
                                  d.numero, nom_conjunt, nom_definicio, (unsigned short)10000, kActualitzar));
            continue;
        }
        if (conjunt == 1 && (d.numero < 10000 || d.numero >= 50000))
        {
            inf.Reporta(FormataTextPrintf(
                "Wrong message code %hu in the %s DST file (%s)\nMust be in between [%hu,%hu)\n%s", d.numero,
                nom_conjunt, nom_definicio, (unsigned short)10000, (unsigned short)50000, kActualitzar));
            continue;
        }
        if (conjunt == 2 && d.numero < 50000)
        {
            inf.Reporta(FormataTextPrintf(
                "Wrong message code %hu in the %s DST file (%s)\nMust be bigger or equal than %hu\n%s",
                d.numero, nom_conjunt, nom_definicio, (unsigned short)50000, kActualitzar));
            continue;
        }
        defs.push_back(std::move(d));
    }
}

// Moves `p` past the comments of this line; `dins` carries an open comment across lines.
const char *SaltaComentaris(const char *p, bool &dins)
{
    for (;;)
    {
        if (!dins)
        {
            const char *q = strstr(p, "/*");
            if (!q) return p;
            dins = true;
            p = q + 2;
        }
        const char *q = strstr(p, "*/");
        // The comment goes on in the next line; the caller must test dins before it uses the
        // returned pointer.
        if (!q) return p;
        dins = false;
        p = q + 2;
    }
}

// Reads messages of the form DESCRIPTOR, "text", one to a line. A malformed line is reported and
// skipped; one with extra characters after the text, or with too long a text, is reported but
// kept.
void LlegeixTextos(FILE *f, const char *nom_conjunt, const char *nom_missatges, std::vector<Text> &textos,
                   Informes &inf)
{
    char linia[MIDA_PECA_LINIA_STB + 1];
    unsigned long n_linia = 0;
    bool dins = false;
    while (fgets(linia, sizeof linia, f))
    {
        ++n_linia;
        size_t llargada = strlen(linia);
        if (llargada < 3) continue;
        const char *p = SaltaComentaris(linia, dins);
        if (dins) continue;
        while (EsEspai(*p))
            ++p;
        if (!*p) continue;

        // Whichever comes first decides: a comma ends the descriptor, while a quotation mark ahead
        // of it means that the comma is missing.
        const char *q = strpbrk(p, ",\"");
        if (!q || *q == '"')
        {
            inf.Reporta(FormataTextPrintf("ERROR: Wrong line %lu in %s.", n_linia, nom_missatges) +
                        " Missing comment token (/*) or comma (,).");
            continue;
        }
        Text t;
        // Blanks before the comma stay in the descriptor. Those of the definition file hold no
        // white space, so the comma must follow at once for the two to match.
        t.descriptor.assign(p, q);
        p = q + 1;
        while (EsBlanc(*p))
            ++p;
        if (*p != '"')
        {
            inf.Reporta(FormataTextPrintf(
                "ERROR: Wrong line %lu form descriptor %s in %s. Missing comment token (/*) or "
                "quotation marks (\").",
                n_linia, t.descriptor.c_str(), nom_missatges));
            continue;
        }
        ++p;
        bool tancat = false;
        while (*p)
        {
            if (*p == '"')
            {
                tancat = true;
                ++p;
                break;
            }
            // A backslash takes the next character with it, so an escaped quotation mark joins the
            // text instead of ending it. A backslash right before the line end is copied as it is.
            if (*p == '\\' && p[1] && p[1] != '\n' && p[1] != '\r')
            {
                t.text += CaracterEscapat(p[1]);
                p += 2;
                continue;
            }
            t.text += *p++;
        }
        unsigned short n_curt = static_cast<unsigned short>(n_linia);
        if (!tancat)
        {
            // fgets delivers at most 335 bytes, so this is true just for a piece that filled the
            // buffer: the text is then taken as cut by the reading, not as left open in the file.
            if (llargada >= MIDA_PECA_LINIA_STB)
                inf.Reporta(FormataTextPrintf(
                    "Text message too long (descriptor '%s', line: %hu) in %s message file (%s).",
                    t.descriptor.c_str(), n_curt, nom_conjunt, nom_missatges));
            else
                inf.Reporta(FormataTextPrintf(
                    "%sthe end of text message (descriptor '%s', line: %hu) in %s message file "
                    "(%s).",
                    "ERROR: Cannot find ", t.descriptor.c_str(), n_curt, nom_conjunt, nom_missatges));
            continue;
        }
        while (EsEspai(*p))
            ++p;
        if (*p)
            inf.Reporta(FormataTextPrintf(
                "There are some extra characters after the end of the message\n (descriptor '%s', "
                "line: %hu, message:\n%s\n) in %s message file (%s).",
                t.descriptor.c_str(), n_curt, t.text.c_str(), nom_conjunt, nom_missatges));
        // The text is kept in full all the same; CopiaTallada applies the limit of 255 bytes when
        // a lookup copies it out.
        if (t.text.size() > MAX_TEXT_MISSATGE)
            inf.Reporta(FormataTextPrintf(
                "Text message too long (descriptor '%s', line: %hu) in %s message file (%s).",
                t.descriptor.c_str(), n_curt, nom_conjunt, nom_missatges));
        textos.push_back(std::move(t));
    }
}

template <typename T>
void InformaDescriptorsIguals(const std::vector<T> &v, const char *nom_conjunt, const char *nom_fitxer,
                              Informes &inf)
{
    // Compares neighbours, so the vector must already be sorted by descriptor. A run of three
    // equal ones gives two reports.
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i].descriptor == v[i - 1].descriptor)
            inf.Reporta(
                FormataTextPrintf("There are 2 equal descriptors (descriptor '%s') in %s message file (%s).",
                                  v[i].descriptor.c_str(), nom_conjunt, nom_fitxer));
}

// Last element of the run of equal descriptors that starts at `i`.
template <typename T> size_t FiDeTirada(const std::vector<T> &v, size_t i)
{
    while (i + 1 < v.size() && v[i + 1].descriptor == v[i].descriptor)
        ++i;
    return i;
}

// The key is a bare number and the element a whole entry, so the arguments cannot be exchanged.
int CompareEntrada(const void *clau, const void *element)
{
    uint16_t n = *static_cast<const uint16_t *>(clau);
    uint16_t e = static_cast<const ENTRADA_MISSATGE *>(element)->numero;
    return n < e ? -1 : (n > e ? 1 : 0);
}

// Builds the table from the matched pairs: entries sorted by number, texts and descriptors in
// two pools. False when memory ran out.
bool ConstrueixTaula(const std::vector<std::pair<const Definicio *, const Text *>> &parells,
                     TAULA_MISSATGES *taula)
{
    size_t mida_textos = 0, mida_descriptors = 0;
    // Each string takes one byte more for its NUL: the texts "Yes" and "No" need 7 bytes, with
    // "No" starting at offset 4.
    for (const auto &pr : parells)
    {
        mida_textos += pr.second->text.size() + 1;
        mida_descriptors += pr.first->descriptor.size() + 1;
    }
    size_t n = parells.size();
    // At least one element is asked for, since malloc(0) may return null. That would look like a
    // lack of memory here, and a null entrades means elsewhere that the set is not loaded, which
    // an empty set is not.
    taula->entrades =
        static_cast<ENTRADA_MISSATGE *>(malloc(std::max<size_t>(n, 1) * sizeof(ENTRADA_MISSATGE)));
    taula->pool_textos = static_cast<char *>(malloc(std::max<size_t>(mida_textos, 1)));
    taula->pool_descriptors = static_cast<char *>(malloc(std::max<size_t>(mida_descriptors, 1)));
    if (!taula->entrades || !taula->pool_textos || !taula->pool_descriptors)
    {
        // Some of the three may have been obtained; free ignores the null ones.
        AlliberaTaulaMissatges(taula);
        return false;
    }
    char *pt = taula->pool_textos, *pd = taula->pool_descriptors;
    for (size_t i = 0; i < n; ++i)
    {
        const std::string &d = parells[i].first->descriptor, &t = parells[i].second->text;
        memcpy(pd, d.c_str(), d.size() + 1);
        memcpy(pt, t.c_str(), t.size() + 1);
        taula->entrades[i] = {parells[i].first->numero, pd, pt};
        pd += d.size() + 1;
        pt += t.size() + 1;
    }
    // Moves only the entries. Their pointers still lead into the pools, whose strings stay where
    // they were copied. The binary search in CercaEntradaMissatge depends on this order.
    std::stable_sort(taula->entrades, taula->entrades + n,
                     [](const ENTRADA_MISSATGE &a, const ENTRADA_MISSATGE &b)
                     { return a.numero < b.numero; });
    taula->n_entrades = n;
    return true;
}
} // namespace

char CaracterEscapat(char c)
{
    switch (c)
    {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    // Covers the escaped quotation mark and the escaped backslash, so a text can hold either.
    default:
        return c;
    }
}

// The buffer needs max + 1 bytes: with max 255, a text of 300 bytes fills desti[0] to desti[254]
// and the NUL goes to desti[255]. A null text gives an empty string.
void CopiaTallada(char *desti, const char *text, size_t max)
{
    size_t n = text ? strnlen(text, max) : 0;
    if (n) memcpy(desti, text, n);
    desti[n] = '\0';
}

// Leaves the table empty with null pointers, so it can be released again without effect and counts
// as not loaded.
void AlliberaTaulaMissatges(TAULA_MISSATGES *taula)
{
    free(taula->entrades);
    free(taula->pool_textos);
    free(taula->pool_descriptors);
    *taula = TAULA_MISSATGES{};
}

// The entries must be sorted by number. The index in pista tells the search where to start and is
// moved only on a hit, so a failed lookup keeps the last good place. A null or empty table gives
// KX_INDEX_NO_TROBAT.
size_t CercaEntradaMissatge(const ENTRADA_MISSATGE *entrades, size_t n, uint16_t numero, size_t *pista)
{
    if (!entrades || n == 0) return KX_INDEX_NO_TROBAT;
    size_t i = CercaBinariaDesDePista(&numero, entrades, n, sizeof(ENTRADA_MISSATGE), CompareEntrada, *pista);
    if (i == KX_INDEX_NO_TROBAT || entrades[i].numero != numero) return KX_INDEX_NO_TROBAT;
    *pista = i;
    return i;
}

int LlegeixTaulaMissatges(FILE *f_definicio, FILE *f_missatges, const char *nom_conjunt, int conjunt,
                          const char *nom_definicio, const char *nom_missatges, TAULA_MISSATGES *taula)
{
    *taula = TAULA_MISSATGES{};
    // The names serve only for the reports, where they are printed as strings, so null becomes
    // empty.
    if (!nom_definicio) nom_definicio = "";
    if (!nom_missatges) nom_missatges = "";
    // Declared outside the try block so that the handler can still show what was gathered before
    // memory ran out.
    Informes inf;
    try
    {
        std::vector<Definicio> defs;
        std::vector<Text> textos;
        defs.reserve(1024);
        textos.reserve(1024);
        LlegeixDefinicions(f_definicio, nom_conjunt, conjunt, nom_definicio, defs, inf);
        LlegeixTextos(f_missatges, nom_conjunt, nom_missatges, textos, inf);

        auto per_descriptor = [](const auto &a, const auto &b) { return a.descriptor < b.descriptor; };
        // Both lists must be in the same descriptor order for the merge below. A stable sort also
        // keeps equal descriptors in file order.
        std::stable_sort(defs.begin(), defs.end(), per_descriptor);
        std::stable_sort(textos.begin(), textos.end(), per_descriptor);
        InformaDescriptorsIguals(defs, nom_conjunt, nom_definicio, inf);
        InformaDescriptorsIguals(textos, nom_conjunt, nom_missatges, inf);

        // The pairs point into defs and textos, so neither vector may change until the table has
        // been built.
        std::vector<std::pair<const Definicio *, const Text *>> parells;
        parells.reserve(std::min(defs.size(), textos.size()));
        size_t i = 0, j = 0;
        // Merges the two sorted lists. With definitions A, B, D and texts B, C, D, A is reported
        // as missing from the message file and C from the definition file, while B and D become
        // pairs.
        while (i < defs.size() || j < textos.size())
        {
            // Of equal descriptors the last one counts, which after the stable sort is the one
            // furthest down in its file.
            if (i < defs.size()) i = FiDeTirada(defs, i);
            if (j < textos.size()) j = FiDeTirada(textos, j);
            // A list that has run out compares as the greater one, so what remains of the other is
            // reported entry by entry.
            int c = i >= defs.size()
                        ? 1
                        : (j >= textos.size() ? -1 : defs[i].descriptor.compare(textos[j].descriptor));
            if (c < 0)
            {
                inf.Reporta(FormataTextPrintf("Cannot find descriptor '%s' in %s message file (%s).",
                                              defs[i].descriptor.c_str(), nom_conjunt, nom_missatges));
                ++i;
            }
            else if (c > 0)
            {
                inf.Reporta(FormataTextPrintf("Cannot find descriptor '%s' in %s message file (%s).",
                                              textos[j].descriptor.c_str(), nom_conjunt, nom_definicio));
                ++j;
            }
            else
            {
                parells.emplace_back(&defs[i], &textos[j]);
                ++i;
                ++j;
            }
        }
        // Thrown so that a failed malloc goes through the same handler as a failed vector or
        // string.
        if (!ConstrueixTaula(parells, taula)) throw std::bad_alloc();
        // The table is now in number order, so equal numbers are neighbours. They are only
        // reported; both entries stay.
        for (size_t k = 1; k < taula->n_entrades; ++k)
            if (taula->entrades[k].numero == taula->entrades[k - 1].numero)
                inf.Reporta(
                    FormataTextPrintf("There are 2 equal indices (descriptor '%hu') in %s message file (%s).",
                                      (unsigned short)taula->entrades[k].numero, nom_conjunt, nom_definicio));
    }
    catch (const std::bad_alloc &)
    {
        // The table may be complete already when the text of a report fails to fit in memory. It
        // is still released, because a result of 1 promises an empty one.
        AlliberaTaulaMissatges(taula);
        MostraInformesSenseMemoria(inf);
        return 1;
    }
    MostraInformesSenseMemoria(inf);
    return 0;
}

namespace
{
// Holds a file for one lookup and closes it on leaving only when it was opened here. A file lent
// by the caller stays open, with its position moved.
struct FitxerCerca
{
    FILE *f = nullptr;
    bool propi = false; // opened here by name
    ~FitxerCerca() { Tanca(); }
    void Tanca()
    {
        if (propi && f) fclose(f);
        f = nullptr;
        propi = false;
    }
};

bool ObreORebobina(FitxerCerca &fc, FILE *obert, const char *nom)
{
    if (obert)
    {
        // An earlier lookup may have left the caller's file anywhere, and the scan must begin at
        // the first line.
        rewind(obert);
        fc.f = obert;
        fc.propi = false;
        return true;
    }
    fc.f = nom ? ObreFitxer(nom, "r") : nullptr;
    fc.propi = fc.f != nullptr;
    return fc.f != nullptr;
}

// The line of the definition file that gives `numero` its descriptor: '#', a word beginning
// with "def", the descriptor and the number.
bool CercaDescriptorDeNumero(FILE *f, uint16_t numero, std::string &descriptor)
{
    char linia[MIDA_PECA_LINIA_STB + 1];
    while (fgets(linia, sizeof linia, f))
    {
        const char *p = strchr(linia, '#');
        if (!p) continue;
        ++p;
        while (EsEspai(*p))
            ++p;
        const char *inici = p;
        while (*p && !EsEspai(*p))
            ++p;
        // Three letters are enough and white space may follow the '#', so "# define" is accepted
        // here as well as "#define".
        if (p == inici || strncmp(inici, "def", 3) != 0) continue;
        std::string desc;
        uint16_t n;
        if (!LlegeixParaulaINumero(p, desc, n)) continue;
        // The first line with the number ends the search; lines further down are not read.
        if (n == numero)
        {
            descriptor = desc;
            return true;
        }
    }
    return false;
}

// Resolves the escapes of the text between the quotes [p, fi); a backslash that ends it stays.
std::string ResolEscapes(const char *p, const char *fi)
{
    std::string t;
    while (p < fi)
    {
        if (*p == '\\' && p + 1 < fi)
        {
            t += CaracterEscapat(p[1]);
            p += 2;
        }
        else
            t += *p++;
    }
    return t;
}
} // namespace

namespace
{
// Works in two steps: the definition file turns the number into a descriptor, then the message
// file turns the descriptor into the text. If either step fails, text stays empty and so does the
// result. The result buffer needs 256 bytes.
char *CercaMissatgeEnFitxersIntern(char *resultat, uint16_t numero, const char *nom_definicio,
                                   const char *nom_missatges, FILE *f_definicio, FILE *f_missatges,
                                   const char *nom_conjunt, bool convertir, bool mostra_errors)
{
    if (!nom_conjunt) nom_conjunt = "";
    const char *nd = nom_definicio ? nom_definicio : "";
    const char *nm = nom_missatges ? nom_missatges : "";
    const char *cal = "ERROR: Cannot find ";
    // Errors are shown once the files are left: a box may itself look up a message in them.
    std::vector<std::string> errors;
    std::string text;
    bool trobat = false;
    FitxerCerca fd, fm;
    std::string descriptor;
    if (!ObreORebobina(fd, f_definicio, nom_definicio))
        errors.push_back(
            FormataTextPrintf("%s%s definition file (%s).", "ERROR: Cannot open ", nom_conjunt, nd));
    else if (!CercaDescriptorDeNumero(fd.f, numero, descriptor))
    {
        errors.push_back(FormataTextPrintf("%sindex message '%hu' in %s definition file (%s).\n%s", cal,
                                           numero, nom_conjunt, nd, kActualitzar));
        fd.Tanca();
    }
    else
    {
        // The descriptor has been copied out, so the definition file can be let go before the
        // message file is opened.
        fd.Tanca();
        if (!ObreORebobina(fm, f_missatges, nom_missatges))
            errors.push_back(
                FormataTextPrintf("%s%s message file (%s).", "ERROR: Cannot open ", nom_conjunt, nm));
        else
        {
            char linia[MIDA_PECA_LINIA_STB + 1];
            bool dins = false;
            size_t ld = descriptor.size();
            while (fgets(linia, sizeof linia, fm.f))
            {
                if (strlen(linia) < 3) continue;
                const char *obre = strstr(linia, "/*");
                // A line with an opening mark is skipped whole; dins records whether its comment
                // goes on below.
                if (obre)
                {
                    dins = strstr(obre + 2, "*/") == nullptr;
                    continue;
                }
                if (dins)
                {
                    if (strstr(linia, "*/")) dins = false;
                    continue;
                }
                // The descriptor must start in the first column, since leading blanks are not
                // skipped here.
                if (strncmp(linia, descriptor.c_str(), ld) != 0) continue;
                // The match may be a mere beginning: "No_mem" also fits a line that starts with
                // "No_memory", where the next character is not a comma.
                if (linia[ld] != ',')
                {
                    if (!strchr(linia, ','))
                        errors.push_back(FormataTextPrintf("ERROR: Wrong line format in %s.", nm) +
                                         " Missing comment token (/*) or comma (,).");
                    continue;
                }
                // Set before the quotation marks are examined, so that a malformed line gives its
                // own error and not also the one for a missing descriptor.
                trobat = true;
                const char *q1 = strchr(linia, '"');
                // The text runs from the first to the last quotation mark of the line, so escaped
                // ones in between need no search of their own.
                const char *q2 = strrchr(linia, '"');
                if (!q1)
                    errors.push_back(FormataTextPrintf(
                        "%sthe text message (descriptor '%s', id: %hu) in %s message file (%s).", cal,
                        descriptor.c_str(), numero, nom_conjunt, nm));
                else if (q1 == q2)
                    errors.push_back(FormataTextPrintf(
                        "%sthe end of text message (descriptor '%s', id: %hu) in %s message "
                        "file (%s).",
                        cal, descriptor.c_str(), numero, nom_conjunt, nm));
                else
                    text = ResolEscapes(q1 + 1, q2);
                break;
            }
            if (!trobat)
                errors.push_back(
                    FormataTextPrintf("%sdescriptor message '%s'\n(id: %hu) in %s message file (%s)\n%s", cal,
                                      descriptor.c_str(), numero, nom_conjunt, nm, kActualitzar));
            fm.Tanca();
        }
    }
    // The text is cut first and then converted in place, within the buffer.
    CopiaTallada(resultat, text.c_str(), MAX_TEXT_MISSATGE);
    if (convertir) ConverteixANSIaOEM(resultat, VARIANT_SUBSTITUCIO_OEM_1, CARACTER_SUBSTITUCIO_OEM);
    if (mostra_errors)
        for (const std::string &e : errors)
            MostraError(e.c_str());
    return resultat;
}
} // namespace

char *CercaMissatgeEnFitxers(char *resultat, uint16_t numero, const char *nom_definicio,
                             const char *nom_missatges, FILE *f_definicio, FILE *f_missatges,
                             const char *nom_conjunt, bool convertir, bool mostra_errors)
{
    // Gives the caller an empty string to rely on from the start.
    resultat[0] = '\0';
    try
    {
        return CercaMissatgeEnFitxersIntern(resultat, numero, nom_definicio, nom_missatges, f_definicio,
                                            f_missatges, nom_conjunt, convertir, mostra_errors);
    }
    catch (const std::bad_alloc &)
    {
        // The errors collected so far went with the inner call, so one fixed text, which needs no
        // formatting, is shown in their place.
        resultat[0] = '\0';
        if (mostra_errors) MostraError("\n\aNot enough memory to run the program.");
        return resultat;
    }
}
