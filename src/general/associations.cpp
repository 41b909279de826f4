/*
 * Answers which program, icon file or MIME type the registry gives a file extension, and reads or
 * sets the Explorer value that hides extensions. DonaProgramaAssociat drives the search for a
 * program: the user's own choice first, then the class key under HKEY_CLASSES_ROOT, then WIN.INI.
 * The command found goes through NetejaOrdreAssociada, which leaves the program in the caller's
 * buffer and hands its arguments over as a heap text. Default values are read through
 * LlegeixDefecteClasses, which converts the key to the API's code page and the text back. Nothing
 * is cached, so a later call sees the registry as it then is.
 */
#include "general/associations.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/windows_wrappers.h"
#include "win32/profile.h"
#include "win32/codepages.h"
#include "win32/registry.h"
#include "messages/general.h"
#include "win32/gcc_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Also the limit used when writing the caller's command and icon buffers, whose real size is not
// passed in; raising it raises the size that callers must reserve.
const size_t kMida = 260;
const char *const kClauAvancat = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
// The order counts: NetejaOrdreAssociada takes the first entry of this list that appears anywhere
// in the command, so ".exe" wins over a ".bat" standing earlier in the text.
const char *const kExecutables[] = {".exe", ".pif", ".bat", ".com", ".cmd"};

// A locked global block of 260 bytes for registry reads; released with AlliberaGlobal.
char *BlocOrdre()
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kMida);
    if (!g) return nullptr;
    char *p = static_cast<char *>(GlobalLock(g));
    // The handle is known only inside this function, so a block that cannot be locked has to be
    // freed here.
    if (!p) GlobalFree(g);
    return p;
}

// The default value of `clau` under HKEY_CLASSES_ROOT into a 260-byte buffer; the result of
// RegQueryValue (a key without default value reads as the empty text).
LONG LlegeixDefecteClasses(const char *clau, char *buffer)
{
    char clau_api[kMida];
    CopiaCadenaCapAAPI(clau_api, clau, sizeof clau_api);
    char *bloc = BlocOrdre();
    if (!bloc) return ERROR_NOT_ENOUGH_MEMORY;
    LONG mida = static_cast<LONG>(kMida);
    LONG r = RegQueryValue(HKEY_CLASSES_ROOT, clau_api, bloc, &mida);
    // With ERROR_MORE_DATA `mida` comes back as the size needed, so the second read uses a string
    // of that size and the first 259 bytes are kept.
    if (r == ERROR_MORE_DATA)
    {
        // Longer texts are cut to the buffer.
        std::string tot(static_cast<size_t>(mida), '\0');
        r = RegQueryValue(HKEY_CLASSES_ROOT, clau_api, tot.data(), &mida);
        if (r == ERROR_SUCCESS) snprintf(bloc, kMida, "%s", tot.c_str());
    }
    // ERROR_INVALID_DATA empties the buffer but is still returned as the result. After other
    // errors the buffer is not written, so callers must look at the result before reading it.
    if (r == ERROR_SUCCESS || r == ERROR_INVALID_DATA)
        CopiaCadenaDesDeAPI(buffer, r == ERROR_SUCCESS ? bloc : "", kMida);
    AlliberaGlobal(bloc);
    return r;
}

// The comparison covers the whole text, dot included: ".EXE" matches, "exe" does not.
bool EsExtensioExecutable(const char *amb_punt)
{
    for (const char *e : kExecutables)
        if (KxIgualsSenseCas1252(amb_punt, e)) return true;
    return false;
}

// Removes every occurrence of `que` from `text`.
void TreuTotes(std::string &text, const std::string &que)
{
    // The search restarts from the beginning after each removal, so an occurrence formed by
    // joining the two sides goes too. `que` must not be empty: an empty text is found at once each
    // time and the loop would not end.
    size_t p;
    while ((p = text.find(que)) != std::string::npos)
        text.erase(p, que.size());
}

// The first place of a file name (or extension) in a text, without regard to case.
size_t CercaSenseCas(const std::string &text, const char *que)
{
    size_t n = strlen(que);
    // Writing the limit as i + n avoids subtracting unsigned sizes, which would wrap round when
    // the text is shorter than `que`.
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (KxIgualsSenseCas1252(text.substr(i, n), que)) return i;
    return std::string::npos;
}
} // namespace

// Reduces the command to its program. For `"C:\A\v.exe" /p "%1"` the placeholder and its empty
// quotes go, the final blank is trimmed, the text is split after `.exe"`, and `/p` becomes the
// arguments. `ordre` must be a writable buffer of 260 bytes, since the result is written back with
// that limit.
int NetejaOrdreAssociada(char *ordre, char **arguments)
{
    if (arguments) *arguments = nullptr;
    if (!ordre) return 0;
    std::string o(ordre);
    const char *extensio = nullptr;
    for (const char *e : kExecutables)
        if (CercaSenseCas(o, e) != std::string::npos)
        {
            extensio = e;
            break;
        }
    // With no known executable extension the program is the quoted text, quotes kept, or else the
    // text up to the first blank. The rest is dropped without being returned as arguments. An
    // opening quote that is not closed gives 0 and leaves the command as it was.
    if (!extensio)
    {
        if (o[0] == '"')
        {
            size_t tanca = o.find('"', 1);
            if (tanca == std::string::npos) return 0;
            ordre[tanca + 1] = '\0';
        }
        else
        {
            size_t blanc = o.find(' ');
            if (blanc != std::string::npos) ordre[blanc] = '\0';
        }
        return ordre[0] ? 1 : 0;
    }
    // The placeholders %1, %2... with the quotes left empty around them.
    int treure = 0;
    // Numbers are tried from 1 and the loop stops at the first one absent: a command with %1 and
    // %3 but no %2 keeps its %3.
    for (unsigned n = 1;; ++n)
    {
        char marca[16];
        snprintf(marca, sizeof marca, "%%%u", n);
        if (o.find(marca) == std::string::npos) break;
        TreuTotes(o, marca);
        TreuTotes(o, "\"\"");
        ++treure;
    }
    // Doubled blanks are reduced to one only if some placeholder was removed; a command without
    // placeholders keeps its spacing.
    for (int i = 0; i < treure; ++i)
    {
        size_t p;
        while ((p = o.find("  ")) != std::string::npos)
            o.erase(p, 1);
    }
    while (!o.empty() && (o.back() == ' ' || o.back() == '\t'))
        o.pop_back();
    // Searched for again in the edited text, because the removals may have shifted it.
    size_t punt = CercaSenseCas(o, extensio);
    if (punt != std::string::npos)
    {
        punt += strlen(extensio);
        // The closing quote belongs to the program and must not start the arguments.
        if (punt < o.size() && o[punt] == '"') ++punt;
        if (punt < o.size())
        {
            // The character at `punt` is the separator and is skipped. If the copy fails, the
            // message is shown and the arguments stay null, but the program is still returned with
            // 1.
            if (arguments && punt + 1 < o.size())
            {
                *arguments = strdup(o.c_str() + punt + 1);
                if (!*arguments) MostraErrorMissatge(msg_general::No_mem);
            }
            o.resize(punt);
        }
    }
    snprintf(ordre, kMida, "%s", o.c_str());
    TreuCometes(ordre);
    return 1;
}

int EsVisibleExtensioExplorador()
{
    HKEY k;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kClauAvancat, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    DWORD tipus = 0, valor = 1, mida = sizeof valor;
    LONG r = RegQueryValueEx(k, "HideFileExt", nullptr, &tipus, reinterpret_cast<BYTE *>(&valor), &mida);
    RegCloseKey(k);
    // The query accepts a value of another type that fits in four bytes, so type and size are
    // checked before the number is believed. A missing value counts as hidden.
    return r == ERROR_SUCCESS && tipus == REG_DWORD && mida == sizeof valor && valor == 0 ? 1 : 0;
}

// Only the registry value is written; no change notice is sent to Explorer windows already open.
int EstableixVisibleExtensioExplorador(int mostra)
{
    HKEY k;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kClauAvancat, 0, KEY_WRITE, &k) != ERROR_SUCCESS) return 0;
    DWORD valor = mostra ? 0 : 1;
    LONG r =
        RegSetValueEx(k, "HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&valor), sizeof valor);
    RegCloseKey(k);
    return r == ERROR_SUCCESS ? 1 : 0;
}

// Works in two steps: the "Application" value under the user's FileExts key names an executable,
// and that name leads to its open command. With "v.exe" the command is read from
// Applications\v.exe\shell\open\command. `ordre` is not written until a command has been found.
int DonaProgramaAssociatUsuari(char *ordre, const char *extensio, char **arguments)
{
    if (arguments) *arguments = nullptr;
    if (!ordre || !extensio) return 0;
    char clau[kMida];
    snprintf(clau, sizeof clau, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.%s",
             extensio);
    char clau_api[kMida];
    CopiaCadenaCapAAPI(clau_api, clau, sizeof clau_api);
    HKEY k;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, clau_api, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    char aplicacio[kMida];
    DWORD tipus = 0, mida = sizeof aplicacio;
    LONG r = RegQueryValueEx(k, "Application", nullptr, &tipus, reinterpret_cast<BYTE *>(aplicacio), &mida);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || tipus != REG_SZ || mida == 0 || !aplicacio[0]) return 0;
    aplicacio[sizeof aplicacio - 1] = '\0';
    char nom[kMida];
    CopiaCadenaDesDeAPI(nom, aplicacio, sizeof nom);
    std::string cami = "Applications\\" + std::string(nom) + "\\shell\\open\\command";
    char buffer[kMida];
    if (LlegeixDefecteClasses(cami.c_str(), buffer) != ERROR_SUCCESS || !buffer[0]) return 0;
    snprintf(ordre, kMida, "%s", buffer);
    return NetejaOrdreAssociada(ordre, arguments);
}

// Tries each source in turn and moves on when one has no command. Once a command is found in the
// class key or WIN.INI, the result of cleaning it is final, even if it is 0.
int DonaProgramaAssociat(char *ordre, const char *extensio, char **arguments)
{
    if (arguments) *arguments = nullptr;
    if (!ordre || !extensio) return 0;
    std::string classe;
    // "mailto" is a URL scheme and has its own class key, so the steps that need a dotted
    // extension are skipped.
    if (KxIgualsSenseCas1252(extensio, "mailto"))
        classe = "mailto";
    else
    {
        KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
        std::string amb_punt = "." + std::string(extensio);
        KX_FI_SENSE_AVIS_RESTRICT
        if (EsExtensioExecutable(amb_punt.c_str()))
        {
            // Such a file is itself the program to run. Callers must therefore treat 1 with an
            // empty command as a case of its own.
            ordre[0] = '\0';
            return 1;
        }
        if (DonaProgramaAssociatUsuari(ordre, extensio, arguments)) return 1;
        char nom_classe[kMida];
        // An extension key without default value acts as its own class, so the command is looked
        // for under ".ext\shell". If the key cannot be read, the class stays empty and only
        // WIN.INI is left.
        if (LlegeixDefecteClasses(amb_punt.c_str(), nom_classe) == ERROR_SUCCESS)
            classe = nom_classe[0] ? nom_classe : amb_punt;
    }
    if (!classe.empty())
    {
        char verb[kMida];
        std::string clau_ordre;
        // The default value of "shell" names the preferred verb: class "txtfile" with "edit" gives
        // txtfile\shell\edit\command. Without one, "open" is used.
        if (LlegeixDefecteClasses((classe + "\\shell").c_str(), verb) == ERROR_SUCCESS && verb[0])
            clau_ordre = classe + "\\shell\\" + verb + "\\command";
        else
            clau_ordre = classe + "\\shell\\open\\command";
        char buffer[kMida];
        if (LlegeixDefecteClasses(clau_ordre.c_str(), buffer) == ERROR_SUCCESS && buffer[0])
        {
            snprintf(ordre, kMida, "%s", buffer);
            return NetejaOrdreAssociada(ordre, arguments);
        }
    }
    // Last: the "Extensions" section of WIN.INI.
    char buffer[kMida];
    // An entry such as `notepad.exe ^.txt` ends up as notepad.exe with `^.txt` as its arguments.
    GetProfileString("Extensions", extensio, "", buffer, sizeof buffer);
    if (!buffer[0]) return 0;
    CopiaCadenaDesDeAPI(ordre, buffer, kMida);
    return NetejaOrdreAssociada(ordre, arguments);
}

// Follows extension, class and DefaultIcon, then splits the value into file and index. The outputs
// are written only on success, and `index` may be null.
int DonaIconaAssociada(char *fitxer_icona, int *index, const char *extensio)
{
    if (!fitxer_icona || !extensio) return 0;
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    std::string amb_punt = "." + std::string(extensio);
    KX_FI_SENSE_AVIS_RESTRICT
    char nom_classe[kMida];
    if (LlegeixDefecteClasses(amb_punt.c_str(), nom_classe) != ERROR_SUCCESS) return 0;
    std::string classe = nom_classe[0] ? nom_classe : amb_punt;
    char icona[kMida] = "";
    LONG r = LlegeixDefecteClasses((classe + "\\DefaultIcon").c_str(), icona);
    if ((r != ERROR_SUCCESS && r != ERROR_INVALID_DATA) || !icona[0]) return 0;
    int n = 0;
    // The last comma is taken, so that commas in folder names survive: `C:\a,b\v.dll,-3` gives
    // `C:\a,b\v.dll` and -3. With no comma the index is 0.
    if (char *coma = strrchr(icona, ','))
    {
        n = atoi(coma + 1); // leading blanks and a sign allowed
        *coma = '\0';
    }
    TreuCometes(icona);
    snprintf(fitxer_icona, kMida, "%s", icona);
    if (index) *index = n;
    return 1;
}

int DonaTipusContingut(char *tipus, size_t mida, const char *extensio)
{
    if (!tipus || mida == 0 || !extensio) return 0;
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    std::string clau = extensio[0] == '.' ? std::string(extensio) : "." + std::string(extensio);
    KX_FI_SENSE_AVIS_RESTRICT
    char clau_api[kMida];
    CopiaCadenaCapAAPI(clau_api, clau.c_str(), sizeof clau_api);
    HKEY k;
    // When the extension has no key, `tipus` is left unwritten; the later failure below empties
    // it.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, clau_api, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
    // The string holds a zero of its own after the `mida` bytes, so a value stored without
    // terminator still ends. A value that does not fit makes the query fail, which gives 0 and not
    // a cut text.
    std::string buffer(mida, '\0');
    DWORD tipus_valor = 0, n = static_cast<DWORD>(mida);
    LONG r = RegQueryValueEx(k, "Content Type", nullptr, &tipus_valor,
                             reinterpret_cast<BYTE *>(buffer.data()), &n);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || !buffer[0])
    {
        tipus[0] = '\0';
        return 0;
    }
    CopiaCadenaDesDeAPI(tipus, buffer.c_str(), mida);
    return 1;
}
