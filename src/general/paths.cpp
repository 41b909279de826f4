// Paths as texts, without asking the file system:
//   characters and names (valid names, reserved device names, URLs, 8.3 names, roots);
//   the parts of a path (name, extension, folder, roots, separators) and quoting;
//   absolute, resolved and relative paths and the cleaning of "." and "..".
// What asks the file system (unique and temporary names, the temporary folder, long and short
// names...) is in paths_file_system.cpp.
#include "general/paths.h"
#include "general/paths_intern.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/random.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/files.h"
#include "win32/find.h"
#include "win32/handles.h"
#include "win32/library_loading.h"
#include "win32/network.h"
#include "win32/shell_files.h"
#include "win32/ui.h"
#include "win32/gcc_diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace kxpaths;

namespace
{
// Results of the functions that return a pointer without taking a destination. The next call of
// the same function overwrites the text, so a caller that needs it longer must copy it.
char g_nom_fitxer[MIDA_CAMI];
char g_sense_extensio[MIDA_CAMI];
char g_directori[MIDA_CAMI];
char g_directori_sense_sep[MIDA_CAMI];
// Three characters and the terminator. DonaExtensio does not cut, so for "a.html"
// DonaExtensioCurta gives an empty text, not "htm".
char g_extensio_curta[4];
char g_extensio_hipervincle[6];
char g_buit[1];

const char *const kReservats[] = {"com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8",
                                  "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7",
                                  "lpt8", "lpt9", "prn",  "nul",  "con",  "aux"};
// The colon is part of each prefix, so "http:" does not match the start of "https:" and the order
// of the list does not matter.
const char *const kPrefixosURL[] = {
    "http:", "https:", "ftp:", "sftp:", "mailto:", "telnet:", "news:", "gopher:", "javascript:", "ecwp:"};

bool EsLletra(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// EsArrelCami also gives 1 for an empty text, "\" and "C:\"; the size and the first separator
// leave just the share roots.
bool EsArrelUNCText(const std::string &c)
{
    return EsArrelCami(c.c_str()) == 1 && c.size() >= 5 && EsSep(c[0]);
}
} // namespace

namespace kxpaths
{
bool EsSep(char c)
{
    return c == '\\' || c == '/';
}

bool IgualsSenseCas(const char *a, const char *b)
{
    return ComparaANSI(a, b) == 0;
}

// Copies a result into a path buffer: false when it does not fit 259 characters.
bool PosaResultat(char *desti, const std::string &text)
{
    // Tested before the copy, so on false the destination keeps its previous text.
    if (text.size() >= MIDA_CAMI) return false;
    memmove(desti, text.c_str(), text.size() + 1);
    return true;
}

// Length of the UNC root ("\\server\share") at the start of a UNC path, or 0.
size_t LongitudArrelUNC(const char *cami)
{
    // In "\\srv\dades\a" the server ends at 5 and the share at 11, so the result is 11, without
    // the separator that follows. A missing server or share gives 0.
    if (!cami || !EsSep(cami[0]) || !EsSep(cami[1])) return 0;
    const char *p = cami + 2;
    while (*p && !EsSep(*p))
        ++p;
    if (p == cami + 2 || !*p) return 0;
    const char *q = p + 1;
    while (*q && !EsSep(*q))
        ++q;
    if (q == p + 1) return 0;
    return static_cast<size_t>(q - cami);
}

// Index of the last '\' or '/' (also ':' when asked), or -1.
long DarrerSeparador(const char *cami, bool dos_punts)
{
    // Callers add 1 to the result to reach the name: without a separator, -1 + 1 = 0 and the whole
    // text is the name. The path must not be null.
    long r = -1;
    for (long i = 0; cami[i]; ++i)
        if (EsSep(cami[i]) || (dos_punts && cami[i] == ':')) r = i;
    return r;
}

// Index of the dot of the extension (after the last separator), or -1.
long PuntExtensio(const char *cami)
{
    long sep = DarrerSeparador(cami, false);
    const char *punt = strrchr(cami, '.');
    // In "a.b\c" the last dot is at 1 and the separator at 3: the dot belongs to the folder, so
    // there is no extension.
    if (!punt || punt - cami < sep) return -1;
    return punt - cami;
}

std::string Unir(const std::string &base, const std::string &nom)
{
    // An empty base adds no separator, which would turn a relative name into a rooted one. After
    // "C:" none is added either, because "C:a" and "C:\a" are different paths. Otherwise the first
    // separator of the base is repeated: "a/b" and "c" give "a/b/c".
    if (base.empty()) return nom;
    if ((base.size() == 2 && base[1] == ':') || EsSep(base.back())) return base + nom;
    return base + DonaSeparadorCami(base.c_str(), '\\') + nom;
}

bool Existeix(const char *cami)
{
    return ComprovaAccesFitxer(cami, 0) == 0;
}
} // namespace kxpaths

// ---- Characters and names ----

bool EsCaracterNomFitxer(char c)
{
    // Without the cast, characters above 127 would be negative where char is signed and would be
    // refused. The first test also discards the terminator, which strchr would find in any list.
    return static_cast<unsigned char>(c) > 31 && !strchr("\\/:*?\"<>|", c);
}

bool EsCaracterNomPatro(char c)
{
    // Like EsCaracterNomFitxer, but lets through the wildcards "*" and "?".
    return static_cast<unsigned char>(c) > 31 && !strchr("\\/:\"<>|", c);
}

bool EsCaracterCami(char c)
{
    return static_cast<unsigned char>(c) > 31 && !strchr("\"<>|", c);
}

// Compares the name without folder or extension, so "C:\a\CON.txt" is reserved. It is not a silent
// test: a match also shows an error message to the user.
int EsNomDispositiuReservat(const char *cami)
{
    if (!cami) return 0;
    char base[MIDA_CAMI];
    CopiaNomFitxerDeCami(base, sizeof base, cami);
    long punt = PuntExtensio(base);
    if (punt >= 0) base[punt] = '\0';
    for (const char *r : kReservats)
        if (IgualsSenseCas(base, r))
        {
            MostraErrorMissatge(msg_general::Nom_fitxer_s_reservat_disp_Usa_dif, cami);
            return 1;
        }
    return 0;
}

bool EsNomFitxerValid(const char *nom)
{
    if (!nom) return false;
    for (const char *p = nom; *p; ++p)
        if (!EsCaracterNomFitxer(*p)) return false;
    // Comes after the characters, so the message about reserved names appears only for a text
    // whose characters are all valid.
    return !EsNomDispositiuReservat(nom);
}

// Changes the caller's text while it checks it: blanks, quotes and separators are rewritten in
// place, and those changes stay even when the answer is false.
bool EsCamiExistentValid(char *cami, bool extensio_obligatoria)
{
    if (!cami) return false;
    TreuBlancsExtrems(cami);
    // Must come before the character loop, because EsCaracterCami refuses a quote and a quoted
    // path would fail.
    TreuCometes(cami);
    for (const char *p = cami; *p; ++p)
        if (!EsCaracterCami(*p)) return false;
    if (EsCadenaEnBlanc(cami) || EsURL(cami, true) > 0) return false;
    if (extensio_obligatoria)
    {
        // Room for five characters; DonaExtensio leaves the text empty for a longer extension, so
        // that is refused just like a missing one.
        char ext[6];
        if (!*DonaExtensio(ext, sizeof ext, cami)) return false;
    }
    PosaSeparadorsWindows(cami);
    return strlen(cami) < MIDA_CAMI && Existeix(cami);
}

bool EsCamiAbsolut(const char *cami)
{
    // The colon is enough, so "C:a" counts as absolute although it depends on the current folder
    // of the drive. "\a" does not count, nor does a text of one character.
    return cami && cami[0] && cami[1] && (cami[1] == ':' || (EsSep(cami[0]) && EsSep(cami[1])));
}

int EsURL(const char *text, bool ampli)
{
    if (!text) return 0;
    for (const char *p : kPrefixosURL)
        if (IgualsSenseCasANSIN(text, p, strlen(p))) return static_cast<int>(strlen(p));
    if (!ampli) return 0;
    if (IgualsSenseCasANSIN(text, "www.", 4)) return 4;
    if (strpbrk(text, " \t")) return 0;
    const char *arroba = strchr(text, '@');
    if (arroba && strchr(arroba + 1, '.')) return -1;
    return 0;
}

bool TeEspais(const char *text)
{
    if (!text) return false;
    // The trimming works in place, so it is done on a copy and the caller's text stays as it was.
    std::string t(text);
    char *c = t.data();
    TreuBlancsExtrems(c);
    return strchr(c, ' ') != nullptr;
}

// Takes the path component by component after the share root, whose names have no length limit
// here. Each one may have up to 8 characters, one dot and 3 characters behind it, without spaces.
// "informe1.html" fails because 13 - 8 - 1 = 4.
bool EsNomMSDOS(const char *cami)
{
    if (!cami) return false;
    // The first separator found splits the whole path; the other kind would count as an ordinary
    // character of a component.
    char sep = DonaSeparadorCami(cami, '\\');
    const char *p = cami + LongitudArrelUNC(cami);
    while (true)
    {
        const char *fi = strchr(p, sep);
        size_t n = fi ? static_cast<size_t>(fi - p) : strlen(p);
        std::string comp(p, n);
        if (comp.find(' ') != std::string::npos) return false;
        size_t punt = comp.find('.');
        if (punt == std::string::npos)
        {
            if (comp.size() > 8) return false;
        }
        else if (punt > 8 || comp.find('.', punt + 1) != std::string::npos || comp.size() - punt - 1 > 3)
            return false;
        if (!fi) return true;
        p = fi + 1;
    }
}

// ---- Parts of a path ----

char *CopiaNomFitxerDeCami(char *desti, size_t mida, const char *cami)
{
    if (!cami)
    {
        // The destination is emptied even though the result is null, so DonaNomFitxerDeCami, which
        // ignores the result, gives an empty text for a null path.
        if (desti && mida) desti[0] = '\0';
        return nullptr;
    }
    if (!desti || !mida) return desti;
    // The colon counts as a separator here, so "C:nota.txt" gives "nota.txt".
    const char *nom = cami + (DarrerSeparador(cami, true) + 1);
    CopiaCadenaLimitada(desti, nom, mida);
    return desti;
}

char *DonaNomFitxerDeCami(const char *cami)
{
    CopiaNomFitxerDeCami(g_nom_fitxer, sizeof g_nom_fitxer, cami);
    return g_nom_fitxer;
}

// Gives the file name in new memory that the caller must release with free. A null path gives an
// empty copy; null comes back only when there is no memory, after the message.
char *treu_adreca(const char *cami)
{
    const char *nom = cami ? cami + (DarrerSeparador(cami, true) + 1) : "";
    char *r = strdup(nom);
    if (!r) MostraSenseMemoria();
    return r;
}

char *CopiaCamiSenseExtensio(char *desti, size_t mida, const char *cami)
{
    if (!desti || !mida) return desti;
    // The destination is emptied before the path is read, so the two must not be the same buffer.
    desti[0] = '\0';
    if (!cami) return nullptr;
    long punt = PuntExtensio(cami);
    // A dot at position mida or beyond would put the terminator outside the buffer, so that case
    // takes the limited copy.
    if (punt < 0 || static_cast<size_t>(punt) >= mida)
        CopiaCadenaLimitada(desti, cami, mida);
    else
    {
        memmove(desti, cami, static_cast<size_t>(punt));
        desti[punt] = '\0';
    }
    return desti;
}

char *DonaCamiSenseExtensio(const char *cami)
{
    CopiaCamiSenseExtensio(g_sense_extensio, sizeof g_sense_extensio, cami);
    return g_sense_extensio;
}

// Gives the extension without its dot. One that does not fit is left empty, never cut, so that a
// long extension cannot pass for a shorter one. Null comes back only for bad arguments.
char *DonaExtensio(char *desti, size_t n, const char *cami)
{
    if (!cami || n == 0 || !desti) return nullptr;
    desti[0] = '\0';
    long punt = PuntExtensio(cami);
    if (punt < 0) return desti;
    const char *ext = cami + punt + 1;
    if (strlen(ext) > n - 1) return desti;
    memmove(desti, ext, strlen(ext) + 1);
    return desti;
}

char *DonaExtensioCurta(const char *cami)
{
    // With a null path DonaExtensio returns without touching the buffer, which would still hold
    // the result of the previous call.
    if (!DonaExtensio(g_extensio_curta, sizeof g_extensio_curta, cami)) g_extensio_curta[0] = '\0';
    return g_extensio_curta;
}

char *DonaExtensioHipervincle(const char *cami)
{
    g_extensio_hipervincle[0] = '\0';
    if (!cami) return g_extensio_hipervincle;
    long punt = PuntExtensio(cami);
    if (punt < 0) return g_extensio_hipervincle;
    size_t i = 0;
    // Stops at the anchor of a link: "doc.html#cap" gives "html". Unlike DonaExtensio, it cuts a
    // longer extension to five characters.
    for (const char *p = cami + punt + 1; *p && *p != '#' && i < 5; ++p)
        g_extensio_hipervincle[i++] = *p;
    g_extensio_hipervincle[i] = '\0';
    return g_extensio_hipervincle;
}

// Appends in place, so the buffer needs room for the dot, the extension and the terminator. A
// blank extension, or the one that the path already has in any case, changes nothing.
char *AfegeixExtensioSiCal(char *cami, const char *extensio)
{
    if (!cami || !extensio) return nullptr;
    if (*extensio == '.') ++extensio;
    char actual[6];
    if (EsCadenaEnBlanc(extensio) || IgualsSenseCas(extensio, DonaExtensio(actual, sizeof actual, cami)))
        return cami;
    // A text such as "x.abc" already carries its dot and is joined directly: "nom" becomes
    // "nomx.abc".
    if (strlen(extensio) == 5 && extensio[1] == '.')
        strcat(cami, extensio);
    else
    {
        strcat(cami, ".");
        strcat(cami, extensio);
    }
    return cami;
}

char *CanviaExtensio(char *cami, const char *extensio)
{
    if (!cami) return nullptr;
    long punt = PuntExtensio(cami);
    // The old extension goes first, so a null or empty new one simply removes it. Both "txt" and
    // ".txt" turn "nota.doc" into "nota.txt".
    if (punt >= 0) cami[punt] = '\0';
    if (!extensio || !*extensio) return cami;
    if (!strchr(extensio, '.')) strcat(cami, ".");
    strcat(cami, extensio);
    return cami;
}

// Keeps the extension only if the filter names it. With a filter that holds "*.txt;*.doc",
// "nota.DOC" stays and "nota.xls" becomes "nota". A null filter, or an extension of more than five
// characters, always removes it.
char *TreuExtensioSiNoFiltre(char *cami, const char *filtre)
{
    if (!cami) return nullptr;
    char ext[6];
    long punt = PuntExtensio(cami);
    if (punt < 0) return cami;
    DonaExtensio(ext, sizeof ext, cami);
    if (filtre && *ext)
    {
        // The filter's texts, up to the empty one, within 259 bytes.
        for (size_t i = 0; i < MIDA_CAMI - 1; ++i)
        {
            if (filtre[i] == '\0')
            {
                // One terminator only separates two texts of the filter; two in a row end the
                // list.
                if (i + 1 >= MIDA_CAMI - 1 || filtre[i + 1] == '\0') break;
                continue;
            }
            if (filtre[i] != '.') continue;
            // The candidate runs from the dot to a quote, a space, a semicolon or the end of the
            // text. The test for the terminator must precede strchr, which would otherwise find
            // it.
            size_t j = i + 1;
            while (j < MIDA_CAMI - 1 && filtre[j] && !strchr("\" ;", filtre[j]))
                ++j;
            std::string candidat(filtre + i + 1, j - i - 1);
            if (candidat.size() <= 5 && IgualsSenseCas(candidat.c_str(), ext)) return cami;
        }
    }
    cami[punt] = '\0';
    return cami;
}

// Gives the folder without a final separator, except at a root, where it is kept: "C:\a\b.txt"
// gives "C:\a" and "C:\b.txt" gives "C:\". The destination is emptied first, so it must not be the
// path itself.
char *CopiaDirectoriDeCami(char *desti, size_t mida, const char *cami)
{
    if (!desti || mida == 0) return desti;
    desti[0] = '\0';
    if (!cami || EsCadenaEnBlanc(cami)) return desti;
    size_t n = strlen(cami);
    bool unc = EsSep(cami[0]) && EsSep(cami[1]);
    if (unc)
    {
        if (mida < n + 2)
        {
            CopiaCadenaLimitada(desti, cami, mida);
            return desti;
        }
        // A share root has no parent, so it is its own folder and gains a final separator. The
        // test above has made sure that the n characters, the separator and the terminator fit.
        if (EsArrelCami(cami) == 1 && n >= 5)
        {
            memcpy(desti, cami, n);
            desti[n] = DonaSeparadorCami(cami, '\\');
            desti[n + 1] = '\0';
            return desti;
        }
    }
    long i = DarrerSeparador(cami, true);
    if (i < 0) return desti;
    std::string r;
    // For "C:nota" the folder is "C:", colon included.
    if (cami[i] == ':')
        r.assign(cami, static_cast<size_t>(i) + 1);
    else if (i == 0 || i == 2)
        r.assign(cami, static_cast<size_t>(i) + 1);
    else
        r.assign(cami, static_cast<size_t>(i));
    if (r.size() > mida - 1) r.resize(mida - 1);
    // The folder of "\\srv\dades\a" is the share root, which takes back the separator that
    // followed it in the path. It is added only if it fits.
    if (unc && EsArrelUNCText(r) && r.size() + 1 < mida) r += cami[r.size()];
    memmove(desti, r.c_str(), r.size() + 1);
    return desti;
}

char *DonaDirectoriDeCami(const char *cami)
{
    CopiaDirectoriDeCami(g_directori, sizeof g_directori, cami);
    return g_directori;
}

// Like DonaDirectoriDeCami, but roots lose their separator too: "C:\nota" gives "C:" and "\nota"
// gives an empty text. A share root, with or without a final separator, gives the root itself.
char *DonaDirectoriSenseSeparador(const char *cami)
{
    g_directori_sense_sep[0] = '\0';
    if (!cami) return g_directori_sense_sep;
    std::string c(cami);
    // Cut to the size of the buffer, so the calls to PosaResultat below cannot fail.
    if (c.size() >= MIDA_CAMI) c.resize(MIDA_CAMI - 1);
    std::string sense = c;
    if (!sense.empty() && EsSep(sense.back())) sense.pop_back();
    if (EsArrelUNCText(sense))
    {
        PosaResultat(g_directori_sense_sep, sense);
        return g_directori_sense_sep;
    }
    long i = DarrerSeparador(c.c_str(), true);
    if (i < 0) return g_directori_sense_sep;
    std::string r = c[static_cast<size_t>(i)] == ':' ? c.substr(0, static_cast<size_t>(i) + 1)
                                                     : c.substr(0, static_cast<size_t>(i));
    PosaResultat(g_directori_sense_sep, r);
    return g_directori_sense_sep;
}

// Callers must use the returned pointer and not desti: with fewer than two characters it points to
// a shared empty text and desti is left untouched. A drive gives "C:" without separator, and a
// path with neither drive nor share gives an empty text.
char *DonaArrelCami(char *desti, const char *cami)
{
    if (!cami) return nullptr;
    if (strlen(cami) < 2)
    {
        g_buit[0] = '\0';
        return g_buit;
    }
    desti[0] = '\0';
    if (cami[1] == ':')
    {
        desti[0] = cami[0];
        desti[1] = ':';
        desti[2] = '\0';
    }
    else
        DonaArrelUNC(desti, cami);
    return desti;
}

char *DonaArrelUNC(char *desti, const char *cami)
{
    size_t n = LongitudArrelUNC(cami);
    if (n == 0)
    {
        desti[0] = '\0';
        return desti;
    }
    memmove(desti, cami, n);
    desti[n] = '\0';
    return desti;
}

// Returns 1 only when it adds the separator that a share root lacks. The destination may be the
// path itself, but it needs two bytes more than the length of the text: separator and terminator.
int CompletaArrelUNC(char *desti, const char *cami)
{
    size_t n = strlen(cami);
    if (EsArrelCami(cami) == 1 && n >= 5 && EsSep(cami[0]))
    {
        char sep = DonaSeparadorCami(cami, '\\');
        if (desti != cami) memcpy(desti, cami, n);
        desti[n] = sep;
        desti[n + 1] = '\0';
        return 1;
    }
    if (desti != cami) memmove(desti, cami, n + 1);
    return 0;
}

int TreuSeparadorArrelUNC(char *desti, const char *cami)
{
    std::string c(cami);
    // The shortest share root, "\\a\b", has 5 characters, so a final separator can be spared only
    // from 6 on. Working on a copy lets desti be the same buffer as cami.
    if (!c.empty() && EsSep(c.back()) && c.size() > 5) c.pop_back();
    if (EsArrelUNCText(c))
    {
        memmove(desti, c.c_str(), c.size() + 1);
        return 1;
    }
    // Paths that are not a share root are copied whole, with their final separator if they have
    // one.
    if (desti != cami) memmove(desti, cami, strlen(cami) + 1);
    return 0;
}

// The first separator decides for the whole path, so what is added follows the style already in
// use: "a/b\c" gives "/".
char DonaSeparadorCami(const char *cami, char defecte)
{
    if (!cami) return defecte;
    for (const char *p = cami; *p; ++p)
        if (EsSep(*p)) return *p;
    return defecte;
}

char *TreuSeparadorFinal(char *cami)
{
    if (!cami) return nullptr;
    size_t n = strlen(cami);
    // "C:\" and "\" keep their separator because without it they would mean something else.
    // "\\srv\dades\" does lose it, since with a final separator EsArrelCami does not take it for a
    // root.
    if (n && cami[n - 1] == DonaSeparadorCami(cami, '\\') && !EsArrelCami(cami)) cami[n - 1] = '\0';
    return cami;
}

// Needs one free byte behind the terminator. An empty text becomes "\".
char *PosaSeparadorFinal(char *cami)
{
    if (!cami) return nullptr;
    size_t n = strlen(cami);
    char sep = DonaSeparadorCami(cami, '\\');
    if (n == 0 || cami[n - 1] != sep)
    {
        cami[n] = sep;
        cami[n + 1] = '\0';
    }
    return cami;
}

char *PosaSeparadorsWindows(char *cami)
{
    return cami ? CanviaCaracter(cami, '/', '\\') : nullptr;
}

char *PosaSeparadorsURL(char *cami)
{
    return cami ? CanviaCaracter(cami, '\\', '/') : nullptr;
}

// ---- Quoting ----

char *PosaCometesSiCal(char *text)
{
    if (!text) return nullptr;
    TreuBlancsExtrems(text);
    if (text[0] != '"' && strchr(text, ' '))
    {
        size_t n = strlen(text);
        // Moves the n characters without the terminator, which is written again at the end. For "a
        // b", n is 3: the quotes go to 0 and 4 and the terminator to 5.
        memmove(text + 1, text, n);
        text[0] = '"';
        text[n + 1] = '"';
        text[n + 2] = '\0';
    }
    return text;
}

char *PosaCometesSiCalHeap(char **text)
{
    if (!text || !*text) return nullptr;
    if (strchr(*text, ' '))
    {
        // Two quotes and the terminator. When realloc fails the old block is still valid, so the
        // caller keeps its text, without quotes.
        char *nou = static_cast<char *>(realloc(*text, strlen(*text) + 3));
        if (!nou)
        {
            MostraSenseMemoria();
            return *text;
        }
        *text = nou;
    }
    return PosaCometesSiCal(*text);
}

char *TreuCometes(char *text)
{
    if (!text) return nullptr;
    // Compacts in place: the write position never gets ahead of the read position. Inner quotes go
    // as well as those at the ends.
    char *w = text;
    for (const char *r = text; *r; ++r)
        if (*r != '"') *w++ = *r;
    *w = '\0';
    return text;
}

// ---- Absolute, resolved and relative paths ----

char *DonaDirectoriActualUnitat(char *buffer, char unitat)
{
    if (!buffer) return nullptr;
    if (unitat == 0)
    {
        DWORD n = GetCurrentDirectory(MIDA_CAMI, buffer);
        // When the buffer is too small the function returns the size it needs, so a large value is
        // as much a failure as 0.
        return n == 0 || n >= MIDA_CAMI ? nullptr : buffer;
    }
    if (!EsLletra(unitat)) return nullptr;
    char drive[3] = {unitat, ':', '\0'};
    // A drive without separator resolves to the current folder of that drive.
    DWORD n = GetFullPathName(drive, MIDA_CAMI, buffer, nullptr);
    if (n == 0 || n >= MIDA_CAMI) return nullptr;
    // The current folder keeps no final separator except at the root.
    if (n > 3 && buffer[n - 1] == '\\') buffer[n - 1] = '\0';
    return buffer;
}

// Chooses by the first characters: empty, share, rooted, drive alone, drive with root, drive with
// relative path and, last, a plain relative path. The order matters, since each test counts on the
// earlier ones having failed. The destination needs MIDA_CAMI bytes, and a result that does not
// fit gives null.
char *DonaCamiAbsolut(char *desti, const char *cami)
{
    if (!desti) return nullptr;
    char actual[MIDA_CAMI];
    if (!cami || !*cami)
    {
        if (!DonaDirectoriActualUnitat(actual, 0)) return nullptr;
        strcpy(desti, actual);
        return PosaSeparadorsWindows(desti);
    }
    if (EsSep(cami[0]) && EsSep(cami[1]))
    {
        if (!cami[2]) return nullptr;
        return PosaResultat(desti, cami) ? desti : nullptr;
    }
    if (EsSep(cami[0]))
    {
        if (!DonaDirectoriActualUnitat(actual, 0)) return nullptr;
        // A rooted path lacks only the drive, which comes from the current folder: in "D:\feina",
        // "\a" gives "D:\a".
        std::string absolut = std::string(1, actual[0]) + ":" + cami;
        return PosaResultat(desti, absolut.c_str()) ? desti : nullptr;
    }
    if (cami[1] == ':' && !cami[2])
    {
        if (!DonaDirectoriActualUnitat(actual, cami[0])) return nullptr;
        strcpy(desti, actual);
        return PosaSeparadorsWindows(desti);
    }
    if (cami[1] == ':' && EsSep(cami[2]))
    {
        if (!EsLletra(cami[0])) return nullptr;
        return PosaResultat(desti, cami) ? desti : nullptr;
    }
    if (cami[1] == ':')
    {
        if (!DonaDirectoriActualUnitat(actual, cami[0])) return nullptr;
        std::string r(1, cami[0]);
        r += ':';
        // Skips the drive of the current folder, since the letter is already written. With
        // "D:\feina" as the current folder of D, "D:nota" gives "D:\feina\nota"; at the root the
        // separator is already there and is not repeated.
        r += actual + 2;
        if (!r.empty() && !EsSep(r.back())) r += DonaSeparadorCami(cami, '\\');
        r += cami + 2;
        return PosaResultat(desti, r) ? desti : nullptr;
    }
    if (!DonaDirectoriActualUnitat(actual, 0)) return nullptr;
    PosaSeparadorsWindows(actual);
    std::string copia(cami);
    if (copia.size() >= MIDA_CAMI) copia.resize(MIDA_CAMI - 1);
    memmove(desti, copia.c_str(), copia.size() + 1);
    // Resolution works in place on desti, which is why the relative path was copied there first.
    // Only its success counts, because it may return a pointer into the middle of the buffer.
    return ResolCamiRelatiu(actual, desti, true) ? desti : nullptr;
}

namespace
{
// Levels climbed by a run of dots and the text after the dots and separators.
void ComptaNivells(const char *p, int &nivells, const char *&resta)
{
    // A run of k dots climbs k - 1 levels: "." none, ".." one, "..." two. "..\...\a" gives 3
    // levels and the rest "a".
    nivells = 0;
    while (*p == '.')
    {
        const char *q = p;
        while (*q == '.')
            ++q;
        if (*q && !EsSep(*q)) break; // a name that begins with dots
        int punts = static_cast<int>(q - p);
        nivells += punts - 1;
        p = q;
        while (EsSep(*p))
            ++p;
    }
    resta = p;
}
} // namespace

// Resolves cami in place against the base; its buffer needs MIDA_CAMI bytes. It returns cami when
// it has written a result, a pointer into cami, past a skipped prefix, when it leaves the text as
// it was, and null when the result does not fit or the text cannot be interpreted.
char *ResolCamiRelatiu(const char *base_donada, char *cami, bool normalitza)
{
    if (!base_donada || !cami) return nullptr;
    char *p = cami;
    int url = EsURL(p, true);
    if (url > 0) p += url;
    std::string base(base_donada);
    if (normalitza)
    {
        size_t b = 0;
        // Removes each leading ".\", here from the base and below from the path, so ".\.\docs"
        // counts as "docs".
        while (base.size() >= b + 2 && base[b] == '.' && EsSep(base[b + 1]))
            b += 2;
        base.erase(0, b);
        while (p[0] == '.' && EsSep(p[1]))
            p += 2;
    }
    if (base.empty()) return p;
    bool base_unitat = base.size() >= 2 && base[1] == ':';
    char arrel_unc[MIDA_CAMI];
    DonaArrelUNC(arrel_unc, base.c_str());
    bool base_unc = arrel_unc[0] != '\0';
    std::string r;

    // A lone separator asks for the root of the base: "C:\a" gives "C:\". A base with neither
    // drive nor share has no root to offer, and the path stays as it is.
    if (EsSep(p[0]) && !p[1])
    {
        if (base_unitat)
            r = base.substr(0, 2) + p[0];
        else if (base_unc)
            r = arrel_unc;
        else
            return p;
        return PosaResultat(cami, r) ? cami : nullptr;
    }
    if (p[0] == '.' && !p[1])
    {
        r = base;
        // "." is the base itself, without its final separator unless that would spoil a root such
        // as "C:\".
        if (r.size() > 1 && EsSep(r.back()) && EsArrelCami(r.c_str()) != 1) r.pop_back();
        return PosaResultat(cami, r) ? cami : nullptr;
    }
    // A plain name, wildcards included, or one that begins with a single dot. The second character
    // is checked so that "C:x", whose colon is not valid in a name, goes on to the drive cases.
    bool nom_pla = (p[0] != '.' && EsCaracterNomPatro(p[0]) &&
                    (!p[1] || EsCaracterNomPatro(p[1]) || EsSep(p[1]) || p[1] == '.')) ||
                   (p[0] == '.' && (EsSep(p[1]) || (p[1] != '.' && p[1] && EsCaracterNomPatro(p[1]))));
    if (nom_pla) return PosaResultat(cami, Unir(base, p)) ? cami : nullptr;
    if (EsSep(p[0]) && !EsSep(p[1]))
    {
        if (base_unitat)
            r = base.substr(0, 2) + p;
        else if (base_unc)
            r = std::string(arrel_unc) + p;
        else
            return p;
        return PosaResultat(cami, r) ? cami : nullptr;
    }
    if ((EsLletra(p[0]) && p[1] == ':' && EsSep(p[2])) || (EsSep(p[0]) && EsSep(p[1]))) return p;
    if (EsLletra(p[0]) && p[1] == ':')
    {
        // "C:nota" on the base "C:\feina" gives "C:\feina\nota"; a base on another drive says
        // nothing about the current folder of this one, so the path stays.
        if (!base_unitat || base[0] != p[0]) return p;
        r = p[2] ? Unir(base, p + 2) : base;
        return PosaResultat(cami, r) ? cami : nullptr;
    }
    if (p[0] == '.' && p[1] == '.')
    {
        if (!normalitza) return PosaResultat(cami, Unir(base, p)) ? cami : nullptr;
        int nivells;
        const char *resta;
        ComptaNivells(p, nivells, resta);
        std::string b = base;
        bool tenia_sep_unitat = base.size() >= 3 && base[1] == ':' && EsSep(base[2]);
        char sep_unitat = tenia_sep_unitat ? base[2] : '\\';
        bool atura = false;
        for (int n = 1; n <= nivells; ++n)
        {
            // Starts one character before the last so that a final separator is not taken for the
            // parent's: both "C:\a\b" and "C:\a\b\" climb to "C:\a".
            long i = static_cast<long>(b.size()) - 2;
            while (i >= 0 && !EsSep(b[static_cast<size_t>(i)]) && b[static_cast<size_t>(i)] != ':')
                --i;
            if (i >= 0 && EsSep(b[static_cast<size_t>(i)]))
            {
                b.resize(static_cast<size_t>(i));
                continue;
            }
            // The last level may use up a relative base whole: "docs" and "..\nota" give "nota".
            if (i < 0 && n == nivells && !(base.size() && EsSep(base[0])))
            {
                b.clear();
                continue;
            }
            atura = true;
            break;
        }
        // There were more levels than folders, so the path is joined with its dots unresolved:
        // "docs" and "..\..\x" give "docs\..\..\x".
        if (atura)
            r = Unir(base, p);
        else if (b.empty())
            r = resta;
        else if (b.size() == 2 && b[1] == ':' && tenia_sep_unitat)
            r = b + sep_unitat + resta;
        else
            r = *resta ? Unir(b, resta) : b;
        return PosaResultat(cami, r) ? cami : nullptr;
    }
    // Reached by an empty text and by one whose first characters fit no case, such as a quote.
    MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, p);
    return nullptr;
}

// Replaces each folder that ends in a separator with a climb: "a\b\" becomes "..\..\", and what
// follows the last separator is kept. A one-letter folder grows from 2 characters to 3, so the
// destination must be larger than the source. Rooted paths are copied unchanged.
char *PujaNivellsCami(char *desti, const char *cami)
{
    if (!desti || !cami) return desti;
    if (EsCamiAbsolut(cami) && cami[1] == ':' && EsSep(cami[2])) return strcpy(desti, cami);
    if (EsSep(cami[0])) return strcpy(desti, cami);
    const bool unitat = EsLletra(cami[0]) && cami[1] == ':';
    std::string r(cami, unitat ? 2 : 0);
    const char *p = cami + r.size();
    const char *inici = p;
    for (; *p; ++p)
    {
        if (*p == '\\')
            r += "..\\", inici = p + 1;
        else if (*p == '/')
            r += "../", inici = p + 1;
    }
    r += inici;
    strcpy(desti, r.c_str());
    return desti;
}

// Makes both paths absolute, drops what they share and climbs from what is left of the folder.
// From "C:\feina\a" to "C:\feina\b\n.txt" the last common separator is at 8; "a\" turns into "..\"
// and the result is "..\b\n.txt".
char *FesCamiRelatiu(const char *carpeta, char *cami)
{
    if (!carpeta || !cami) return nullptr;
    if (!*cami) return PosaResultat(cami, carpeta) ? cami : nullptr;
    std::string c_abs(MIDA_CAMI + 2, '\0'), p_abs(MIDA_CAMI + 2, '\0');
    if (!DonaCamiAbsolut(c_abs.data(), carpeta) || !DonaCamiAbsolut(p_abs.data(), cami)) return nullptr;
    c_abs.resize(strlen(c_abs.c_str()));
    p_abs.resize(strlen(p_abs.c_str()));
    char arrel_c[MIDA_CAMI], arrel_p[MIDA_CAMI];
    char *ac = DonaArrelCami(arrel_c, c_abs.c_str());
    char *ap = DonaArrelCami(arrel_p, p_abs.c_str());
    std::string rc(ac ? ac : ""), rp(ap ? ap : "");
    // Roots are compared in the OEM set and in capitals, so that case does not make them differ.
    auto a850 = [](std::string &s)
    {
        TaulaConversioJocCaracters[CONV_JC_INTERN_A_OEM].text(s.data());
        PosaMajusculesOEM(s.data());
    };
    a850(rc);
    a850(rp);
    // No relative path leads from one root to another, so the absolute form is the answer.
    if (rc != rp) return PosaResultat(cami, p_abs) ? cami : nullptr;

    // Makes room for the separator that PosaSeparadorFinal may write; the resize then drops the
    // spare terminator if it was not used. The final separator lets the last folder be compared
    // whole, so "C:\ab" does not pass for a parent of "C:\abc".
    c_abs.push_back('\0');
    PosaSeparadorFinal(c_abs.data());
    c_abs.resize(strlen(c_abs.c_str()));
    size_t inici = strlen(ac ? ac : "");
    // "\" and "/" are the same separator: a path made absolute from a rooted "/..." keeps its
    // slashes, and a folder in the other form must still be found to share them.
    auto caracter = [](char ch)
    {
        if (EsSep(ch)) return '\\';
        return MajusculaOEM(TaulaConversioJocCaracters[CONV_JC_CARACTER_INTERN_A_OEM].caracter(ch));
    };
    size_t i = inici;
    long darrer_comu = -1;
    while (i < c_abs.size() && i < p_abs.size() && caracter(c_abs[i]) == caracter(p_abs[i]))
    {
        if (EsSep(c_abs[i])) darrer_comu = static_cast<long>(i);
        ++i;
    }
    // Nothing shared after the root: no relative form, the absolute path stays whole (joining
    // the rests from the start would glue one absolute path onto the other).
    if (darrer_comu < 0 && !(i == p_abs.size() && i < c_abs.size() && EsSep(c_abs[i])))
        return PosaResultat(cami, p_abs) ? cami : nullptr;
    std::string resta_carpeta, resta_cami;
    // The path is the folder itself or one of its parents, so only climbing remains. From "C:\a\b"
    // to "C:\a", i stops at 4 and the rest "b\" gives "..\".
    if (i == p_abs.size() && i < c_abs.size() && EsSep(c_abs[i]))
    {
        resta_carpeta = c_abs.substr(i + 1);
        resta_cami.clear();
    }
    else
    {
        size_t des = static_cast<size_t>(darrer_comu + 1);
        resta_carpeta = c_abs.substr(std::min(des, c_abs.size()));
        resta_cami = p_abs.substr(std::min(des, p_abs.size()));
    }
    char pujada[MIDA_CAMI * 2];
    // Bounds the text that PujaNivellsCami expands into pujada, which has no size check of its
    // own.
    if (resta_carpeta.size() >= MIDA_CAMI) return nullptr;
    PujaNivellsCami(pujada, resta_carpeta.c_str());
    std::string r = std::string(pujada) + resta_cami;
    // Turns "..\" into "..". When the path is the folder itself nothing remains, and "." stands
    // for it.
    if (!r.empty() && EsSep(r.back())) r.pop_back();
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    if (r.empty()) r = ".";
    KX_FI_SENSE_AVIS_RESTRICT
    return PosaResultat(cami, r) ? cami : nullptr;
}

// Makes one change in each pass and starts again, until a pass finds nothing. Every change
// shortens the text, so the loop ends and the result always fits in the caller's buffer.
// "a\.\b\..\c" becomes "a\b\..\c" and then "a\c". Returns whether anything changed.
bool NetejaPuntsCami(char *cami)
{
    if (!cami) return false;
    bool canviat = false;
    for (;;)
    {
        std::string s(cami);
        bool ara = false;
        if (s == ".")
            s.clear(), ara = true;
        else if (s.size() >= 2 && s[0] == '.' && EsSep(s[1]))
            s.erase(0, 2), ara = true;
        else
        {
            size_t i = 0;
            // The drive is not part of the first component: "C:.\a" must become "C:a".
            if (s.size() >= 2 && s[1] == ':' && EsLletra(s[0])) i = 2;
            if (i == 2 && s.size() >= 4 && s[2] == '.' && EsSep(s[3]))
                s.erase(2, 2), ara = true;
            else
            {
                // Climbs at the start have no earlier folder to cancel, so they are stepped over
                // and kept.
                while (s.size() >= i + 3 && s[i] == '.' && s[i + 1] == '.' && EsSep(s[i + 2]))
                    i += 3;
                size_t inici_net = i;
                size_t a = i;
                size_t anterior = std::string::npos; // start of the previous component
                while (a <= s.size() && !ara)
                {
                    size_t b = a;
                    while (b < s.size() && !EsSep(s[b]))
                        ++b;
                    std::string comp = s.substr(a, b - a);
                    if (comp == ".")
                    {
                        // Inside the path the separator goes with the dot; at the end only the dot
                        // goes, so "a\." gives "a\".
                        if (b < s.size())
                            s.erase(a, 2), ara = true;
                        else if (a > 0 && EsSep(s[a - 1]))
                            s.erase(a, 1), ara = true;
                        else
                            break;
                    }
                    else if (comp == "..")
                    {
                        // ".." cannot cancel an empty component, which marks a root or a double
                        // separator, nor the drive: "C:\..\a" stays as it is.
                        bool anterior_buit = anterior == std::string::npos || a - 1 == anterior;
                        bool anterior_unitat = anterior == 0 && a - 1 == 2 && s[1] == ':';
                        if (a == inici_net || anterior_buit || anterior_unitat) break;
                        // Takes the previous folder, ".." and the separator behind it. In
                        // "a\b\..\c" it erases from 2 up to 7 and leaves "a\c".
                        size_t fi = b < s.size() ? b + 1 : b;
                        s.erase(anterior, fi - anterior);
                        ara = true;
                    }
                    else if (!comp.empty() && comp[0] == '.')
                        break;
                    if (ara || b >= s.size()) break;
                    anterior = a;
                    a = b + 1;
                }
            }
        }
        if (!ara) break;
        strcpy(cami, s.c_str());
        canviat = true;
    }
    return canviat;
}
