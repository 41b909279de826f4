/*
 * Writes the registry entries that tie file extensions to programs, and takes them back.
 * EnllacaExtensions fills a table of document types, lets the dialog or fixed defaults decide each
 * row, and then either stores a per-user program choice or goes through AplicaTipusDocument and
 * RegistraExtensio to write the extension, its class and its verbs. An earlier value that gets
 * replaced is saved beside the new one under VALOR_COPIA_ENLLAC, and DesfaEnllacosExtensions
 * relies on that copy to put it back. Nothing is transactional: a write that fails ends the work
 * on its row and leaves what was already written. Extensions are passed without their dot.
 */
#include "inst_kxr/associations.h"

#include "inst_kxr/association_dialog.h"
#include "inst_kxr/browser_viewers.h"

#include "general/associations.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "messages/inst_kxr.h"
#include "win32/codepages.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/shell_files.h"
#include "win32/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Ends in the dot, so the extension is appended bare: "TXT" gives a key ending in "FileExts\.TXT".
const char *const kClauFileExts = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
const char *const kGestorMiniatura = "{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";

// A program path as it goes into a command line: in double quotes when it holds a blank.
std::string Ordre(const char *programa)
{
    std::string r = programa ? programa : "";
    // C:\My Apps\a.exe gets quotes, C:\a.exe does not, and a path that already starts with a quote
    // is kept. The whole string is quoted, so it must be a path without switches. Null becomes an
    // empty string.
    if (r.find(' ') != std::string::npos && r[0] != '"') r = "\"" + r + "\"";
    return r;
}

// A value of a key as text. False when the key or the value is absent.
bool LlegeixText(HKEY arrel, const std::string &clau, const char *nom, std::string &valor)
{
    HKEY h;
    if (RegOpenKeyEx(arrel, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    DWORD tipus = 0, mida = 0;
    // The first query only asks for the size, the second reads the data. The output is assigned
    // only on success, so a caller's string keeps its content when this returns false.
    LONG r = RegQueryValueEx(h, nom, nullptr, &tipus, nullptr, &mida);
    if (r == ERROR_SUCCESS)
    {
        // One zero byte more than the registry reports, because a stored string may lack its
        // terminator. The text is then cut at the first zero.
        std::string dades(mida + 1, '\0');
        r = RegQueryValueEx(h, nom, nullptr, &tipus, reinterpret_cast<BYTE *>(dades.data()), &mida);
        if (r == ERROR_SUCCESS) valor = dades.c_str();
    }
    RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

// The default value of a key; false when the key has none.
bool LlegeixDefecte(HKEY arrel, const std::string &clau, std::string &valor)
{
    return LlegeixText(arrel, clau, "", valor);
}

// Writes through an open key that needs both read and write access, since the current value is
// compared first.
bool PosaTextClau(HKEY h, const char *nom, const std::string &valor)
{
    // A value that already reads so is left alone: the registry file is rewritten on each change.
    DWORD tipus = 0, mida = 0;
    // The stored size counts the terminator, so "abc" matches only a value of 4 bytes. A value of
    // another type, such as REG_EXPAND_SZ, fails the test and is rewritten as REG_SZ.
    if (RegQueryValueEx(h, nom, nullptr, &tipus, nullptr, &mida) == ERROR_SUCCESS && tipus == REG_SZ &&
        mida == valor.size() + 1)
    {
        std::string actual(mida, '\0');
        if (RegQueryValueEx(h, nom, nullptr, &tipus, reinterpret_cast<BYTE *>(actual.data()), &mida) ==
                ERROR_SUCCESS &&
            actual.compare(0, valor.size(), valor) == 0)
            return true;
    }
    // REG_SZ data must include the terminating zero, hence the + 1.
    return RegSetValueEx(h, nom, 0, REG_SZ, reinterpret_cast<const BYTE *>(valor.c_str()),
                         static_cast<DWORD>(valor.size() + 1)) == ERROR_SUCCESS;
}

// Sets a text value of a key, creating the key when missing.
bool PosaText(HKEY arrel, const std::string &clau, const char *nom, const std::string &valor)
{
    HKEY h;
    // KEY_READ is asked for along with KEY_WRITE because PosaTextClau queries before it writes.
    // Missing parent keys are created on the way.
    if (RegCreateKeyEx(arrel, clau.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ,
                       nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = PosaTextClau(h, nom, valor);
    RegCloseKey(h);
    return ok;
}

bool PosaDefecte(HKEY arrel, const std::string &clau, const std::string &valor)
{
    return PosaText(arrel, clau, "", valor);
}

// False also when the key or the value was not there, so a false result does not by itself mean
// that something went wrong.
bool EsborraValor(HKEY arrel, const std::string &clau, const char *nom)
{
    HKEY h;
    if (RegOpenKeyEx(arrel, clau.c_str(), 0, KEY_WRITE | KEY_READ, &h) != ERROR_SUCCESS) return false;
    bool ok = RegDeleteValue(h, nom) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

std::string ClauFileExts(const char *extensio)
{
    return std::string(kClauFileExts) + extensio;
}

// "EditFlags" of the class: bit 0x10000 set or cleared by `posa` when the value is there;
// written as 0x10000 when it is absent and `posa` is set.
bool ActualitzaEditFlags(HKEY h, bool posa)
{
    // Starts at zero so that a stored value shorter than four bytes reads with its high bytes
    // clear. A value that is present but empty is left as it is, and so is an absent one when the
    // bit is not wanted; both count as success.
    BYTE dades[4] = {0, 0, 0, 0};
    DWORD tipus = 0, mida = sizeof dades;
    LONG r = RegQueryValueEx(h, "EditFlags", nullptr, &tipus, dades, &mida);
    uint32_t valor;
    if (r == ERROR_SUCCESS && mida > 0)
    {
        // Low byte first. Stored 02 00 00 00 reads as 2; setting the bit gives 0x10002, which is
        // written back as 02 00 01 00. The other bits survive.
        valor = dades[0] | (dades[1] << 8) | (dades[2] << 16) | (static_cast<uint32_t>(dades[3]) << 24);
        valor = posa ? (valor | 0x10000u) : (valor & ~0x10000u);
    }
    else if (r == ERROR_SUCCESS || !posa)
        return true;
    else
        valor = 0x10000u;
    const BYTE escrit[4] = {static_cast<BYTE>(valor), static_cast<BYTE>(valor >> 8),
                            static_cast<BYTE>(valor >> 16), static_cast<BYTE>(valor >> 24)};
    return RegSetValueEx(h, "EditFlags", 0, REG_BINARY, escrit, sizeof escrit) == ERROR_SUCCESS;
}

// The open or print command: the program, a blank (or " /p "), then the switches and the
// document in double quotes, or the bare "%1".
std::string OrdreDocument(const char *programa, const char *opcions, const char *mig)
{
    // With "a.exe", switches "/o " and a blank this gives a.exe /o "%1"; without switches, a.exe
    // %1. Nothing is put between the switches and the quote, so they must bring their own trailing
    // blank.
    std::string r = Ordre(programa) + mig;
    if (opcions)
        r += std::string(opcions) + "\"%1\"";
    else
        r += "%1";
    return r;
}

// The program that edits text files, for the edit verb without an edit program of its own.
std::string ProgramaEdicioText()
{
    char programa[MIDA_CAMI] = "";
    // Follows whatever program is associated with TXT at that moment, quoted if needed; the fixed
    // path below serves when there is none.
    if (DonaProgramaAssociat(programa, "TXT", nullptr) && programa[0]) return Ordre(programa);
    return "c:\\windows\\notepad.exe";
}

// The class, its icon, WIN.INI line and verbs (steps after the extension points at its class).
bool EscriuClasse(const char *e, const std::string &classe, const char *programa, const char *nom_curt,
                  const char *fitxer_icona, int32_t index_icona, uint32_t fr, const char *opcions,
                  const char *programa_edicio, uint32_t fa)
{
    HKEY h;
    // This handle serves the values directly on the class key and is closed before the subkeys are
    // written by path. The first write that fails ends the function, so later verbs are then
    // missing.
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, classe.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_WRITE | KEY_READ, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = true;
    // Explorer goes by the presence of this value, not by its text.
    if (fa & ENLLAC_MOSTRA_EXTENSIO) ok = PosaTextClau(h, "AlwaysShowExt", "");
    // Only a class of the suite's own has its flags changed; a class that belongs to another
    // program is not altered here.
    if (ok && (fr & REG_TIPUS_PROPI) && !(fr & REG_TIPUS_SENSE_MIME))
        ok = ActualitzaEditFlags(h, (fr & REG_TIPUS_EDITFLAGS) != 0);
    RegCloseKey(h);
    if (!ok) return false;

    if (fr & REG_TIPUS_PROPI)
    {
        // -1 means that no icon is written. Otherwise the value is file and index, as in
        // "a.exe,3", with the program standing in for a missing icon file. The path goes in
        // without quotes.
        if (index_icona != -1)
        {
            char index[16];
            snprintf(index, sizeof index, "%d", static_cast<int>(index_icona));
            std::string icona = std::string(fitxer_icona ? fitxer_icona : programa) + "," + index;
            if (!PosaDefecte(HKEY_CLASSES_ROOT, classe + "\\DefaultIcon", icona)) return false;
        }
        // The line in the Extensions section of WIN.INI, for example kxz=a.exe ^.kxz. Its result
        // is not looked at, so it cannot fail the registration.
        WriteProfileString("Extensions", e, (Ordre(programa) + " ^." + e).c_str());
        if (!PosaDefecte(HKEY_CLASSES_ROOT, classe + "\\shell\\open",
                         DonaTextMissatge(msg_inst_kxr::Verb_obrir)) ||
            !PosaDefecte(HKEY_CLASSES_ROOT, classe + "\\shell\\open\\command",
                         OrdreDocument(programa, opcions, " ")))
            return false;
    }
    // The short name is part of the verb's key, so the entry is added beside the class's own
    // "open" instead of replacing it.
    if (fr & REG_TIPUS_OBRE_AMB)
    {
        const std::string verb = classe + "\\shell\\open_" + (nom_curt ? nom_curt : "");
        if (!PosaDefecte(HKEY_CLASSES_ROOT, verb,
                         DonaTextMissatge(msg_inst_kxr::Verb_obrir_amb) + " " + (nom_curt ? nom_curt : "")) ||
            !PosaDefecte(HKEY_CLASSES_ROOT, verb + "\\command", Ordre(programa) + " %1"))
            return false;
    }
    if (fr & REG_TIPUS_EDITA)
    {
        char edita[256];
        // The message is written for a menu, so its mark is removed before it becomes the verb's
        // text.
        TreuMarcaMenu(edita, DonaTextMissatge(msg_general::T__Editar).c_str());
        // A given edit program goes in exactly as it is, without passing through Ordre, so any
        // quotes must already be there; the fallback comes back quoted when it needs to be.
        std::string ordre = (programa_edicio ? std::string(programa_edicio) : ProgramaEdicioText()) + " %1";
        if (!PosaDefecte(HKEY_CLASSES_ROOT, classe + "\\shell\\edit\\command", ordre) ||
            !PosaDefecte(HKEY_CLASSES_ROOT, classe + "\\shell\\edit", edita))
            return false;
    }
    // The same command as for opening, with " /p " before the switches, as in a.exe /p "%1" when
    // the switches are empty but not null.
    if (fr & REG_TIPUS_IMPRIMEIX)
    {
        if (!PosaDefecte(HKEY_CLASSES_ROOT, classe + "\\shell\\print",
                         DonaTextMissatge(msg_inst_kxr::Verb_imprimir)) ||
            !PosaDefecte(HKEY_CLASSES_ROOT, classe + "\\shell\\print\\command",
                         OrdreDocument(programa, opcions, " /p ")))
            return false;
    }
    return true;
}
} // namespace

// Stores the program for the current user only. Bit 1 of flags asks for the earlier choice to be
// saved first. Returns 1 when the program was written, 0 otherwise.
int DesaAplicacioFileExts(const char *extensio, const char *programa, uint32_t flags)
{
    if (!extensio || !programa) return 0;
    HKEY h;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, ClauFileExts(extensio).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_WRITE | KEY_READ, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return 0;
    bool ok = true;
    std::string actual;
    // A choice that already names this program is not saved: on a second installation that would
    // replace the real earlier program in the copy with our own.
    if ((flags & 1) && LlegeixText(HKEY_CURRENT_USER, ClauFileExts(extensio), "Application", actual) &&
        !actual.empty() && !KxIgualsSenseCas1252(actual, programa))
        ok = PosaTextClau(h, VALOR_COPIA_ENLLAC, actual);
    // Skipped when the copy could not be written, so the earlier choice is not lost.
    ok = ok && PosaTextClau(h, "Application", programa);
    RegCloseKey(h);
    return ok ? 1 : 0;
}

// Removes the user's program choice, moving it to the copy when bit 1 is set. Returns 0 also when
// there was no choice to remove, which RegistraExtensio takes as normal.
int TreuAplicacioFileExts(const char *extensio, uint32_t flags)
{
    if (!extensio) return 0;
    HKEY h;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, ClauFileExts(extensio).c_str(), 0, KEY_WRITE | KEY_READ, &h) !=
        ERROR_SUCCESS)
        return 0;
    std::string actual;
    if ((flags & 1) && LlegeixText(HKEY_CURRENT_USER, ClauFileExts(extensio), "Application", actual) &&
        !actual.empty())
        PosaTextClau(h, VALOR_COPIA_ENLLAC, actual);
    int r = RegDeleteValue(h, "Application") == ERROR_SUCCESS ? 1 : 0;
    RegCloseKey(h);
    return r;
}

// Puts the saved choice back, or, without a copy, deletes the current one only if it names the
// given program; a program the user picked later stays. With a null program that second step is
// skipped. Returns 1 once the key opens, whether or not anything changed.
int RestauraAplicacioFileExts(const char *extensio, const char *programa)
{
    if (!extensio) return 0;
    HKEY h;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, ClauFileExts(extensio).c_str(), 0, KEY_WRITE | KEY_READ, &h) !=
        ERROR_SUCCESS)
        return 0;
    std::string copia, actual;
    if (LlegeixText(HKEY_CURRENT_USER, ClauFileExts(extensio), VALOR_COPIA_ENLLAC, copia) && !copia.empty())
    {
        // The copy goes only after the value has been restored, so a failed write can be tried
        // again.
        if (PosaTextClau(h, "Application", copia)) RegDeleteValue(h, VALOR_COPIA_ENLLAC);
    }
    // No earlier choice: the one the installation wrote would name a program that is gone.
    else if (programa && *programa &&
             LlegeixText(HKEY_CURRENT_USER, ClauFileExts(extensio), "Application", actual) &&
             KxIgualsSenseCas1252(actual, programa))
        RegDeleteValue(h, "Application");
    RegCloseKey(h);
    return 1;
}

// Works in three steps: decide which class the extension points at, fill in type and description
// for a class of its own, then let EscriuClasse write icon and verbs. Returns 1 only if all the
// checked writes succeeded.
int RegistraExtensio(const char *extensio, const char *prog_id, const char *programa, const char *nom_curt,
                     const char *fitxer_icona, int32_t index_icona, uint32_t fr, const char *descripcio,
                     const char *tipus_mime, const char *opcions, const char *programa_edicio, uint32_t fa)
{
    if (!extensio || !programa) return 0;
    const std::string e = extensio, punt_e = "." + e;
    // The user's own choice takes precedence in Explorer over the class, so it is moved aside to
    // let the registration below take effect. The copy allows it to be restored.
    if (fa & ENLLAC_TREU_TRIA_USUARI) TreuAplicacioFileExts(extensio, 1);

    std::string classe, actual;
    // True also when the extension's default value exists but is empty; then, for a row without
    // its own class, the key ".ext" itself serves as the class.
    const bool te_classe = LlegeixDefecte(HKEY_CLASSES_ROOT, punt_e, actual);
    if (!(fr & REG_TIPUS_PROPI) && te_classe)
        classe = actual.empty() ? punt_e : actual;
    else
    {
        // A row without a class of its own (a verb added to another program's extension) names
        // the class as the shell does for an extension without one.
        classe = prog_id ? prog_id : e + "file";
        // The previous class is saved only when it differs from the new one, ignoring case.
        // Registering twice therefore keeps the first copy instead of saving our own class over
        // it.
        if ((fa & ENLLAC_DESA_ANTERIOR) && te_classe && !actual.empty() &&
            !KxIgualsSenseCas1252(actual, classe))
        {
            // Stops before the extension is redirected: without a copy the previous link could not
            // be restored.
            if (!PosaText(HKEY_CLASSES_ROOT, punt_e, VALOR_COPIA_ENLLAC, actual)) return 0;
        }
        if (!PosaDefecte(HKEY_CLASSES_ROOT, punt_e, classe)) return 0;
    }

    if (fr & REG_TIPUS_PROPI)
    {
        if (!(fr & REG_TIPUS_SENSE_MIME) && tipus_mime)
        {
            if (!PosaText(HKEY_CLASSES_ROOT, punt_e, "Content Type", tipus_mime)) return 0;
            // The reverse entry, from MIME type to extension. A type has a single one, so just the
            // rows flagged for it write it.
            if ((fr & REG_TIPUS_BASE_MIME) &&
                !PosaText(HKEY_CLASSES_ROOT, std::string("MIME\\Database\\Content Type\\") + tipus_mime,
                          "Extension", punt_e))
                return 0;
        }
        std::string nom_classe;
        if (descripcio)
        {
            // A given description replaces the current one. Without it the class gets a name such
            // as "kxm File", and only when it has none yet.
            if (!PosaDefecte(HKEY_CLASSES_ROOT, classe, descripcio)) return 0;
        }
        else if (!LlegeixDefecte(HKEY_CLASSES_ROOT, classe, nom_classe) || nom_classe.empty())
        {
            if (!PosaDefecte(HKEY_CLASSES_ROOT, classe, e + " File")) return 0;
        }
    }
    if (!EscriuClasse(extensio, classe, programa, nom_curt, fitxer_icona, index_icona, fr, opcions,
                      programa_edicio, fa))
        return 0;
    return 1;
}

// Adds one more verb to whatever class the extension already has, without redirecting the
// extension. The verb name serves both as key and as the text shown.
int AfegeixVerbExtensio(const char *extensio, const char *ordre, const char *nom_verb)
{
    if (!extensio || !ordre || !nom_verb) return 0;
    const std::string e = extensio, punt_e = "." + e;
    std::string classe;
    // An extension without a class gets one made from its name, so "abc" points at "abcfile"; one
    // whose default value is empty uses ".abc" itself.
    if (!LlegeixDefecte(HKEY_CLASSES_ROOT, punt_e, classe))
    {
        classe = e + "file";
        if (!PosaDefecte(HKEY_CLASSES_ROOT, punt_e, classe)) return 0;
    }
    else if (classe.empty())
        classe = punt_e;
    std::string nom_classe;
    if ((!LlegeixDefecte(HKEY_CLASSES_ROOT, classe, nom_classe) || nom_classe.empty()) &&
        !PosaDefecte(HKEY_CLASSES_ROOT, classe, e + " File"))
        return 0;
    const std::string verb = classe + "\\shell\\" + nom_verb;
    if (!PosaDefecte(HKEY_CLASSES_ROOT, verb, nom_verb) ||
        !PosaDefecte(HKEY_CLASSES_ROOT, verb + "\\command", ordre))
        return 0;
    return 1;
}

// Gives an extension the thumbnail and property support that is registered for .pptx. Unlike the
// functions above, it returns 0 on success and 1 on failure.
int RegistraGestorsOPC(const char *extensio)
{
    if (!extensio) return 1;
    const std::string e = extensio;
    const std::string gestors[] = {std::string(kGestorMiniatura), "PropertyHandler"};
    for (const std::string &g : gestors)
    {
        std::string valor;
        // Copies the handler that this machine has for .pptx. Where none is registered the entry
        // is skipped and does not count as a failure.
        if (LlegeixDefecte(HKEY_CLASSES_ROOT, ".pptx\\ShellEx\\" + g, valor) && !valor.empty() &&
            !PosaDefecte(HKEY_CLASSES_ROOT, "." + e + "\\ShellEx\\" + g, valor))
            return 1;
    }
    if (!PosaText(HKEY_CLASSES_ROOT, "." + e, "PerceivedType", "document")) return 1;
    // Explorer looks here by extension, so these property lists apply whichever class the
    // extension points at.
    const std::string clau = "SystemFileAssociations\\." + e;
    const char *const textos[][2] = {
        {"PreviewDetails",
         "prop:System.Title;System.Author;*System.Size;*System.DateModified;System.Keywords;System.Category;"
         "System.ContentStatus;System.ContentType;*System.OfflineAvailability;*System.OfflineStatus;"
         "*System.File.Owner;*System.Document.PageCount;System.Subject;System.Comment;*System.DateCreated;"
         "*System.DateAccessed;*System.Attributes;*System.SharedWith;*System.ComputerName;"
         "*System.Document.LastAuthor;*System.Document.DateCreated;*System.Document.DateSaved;"
         "*System.Document.DatePrinted;*System.Document.TotalEditingTime"},
        {"FullDetails",
         "prop:System.PropGroup.Description;System.Title;System.Subject;System.Keywords;System.Category;"
         "System.Comment;System.PropGroup.Origin;System.Author;System.Document.LastAuthor;"
         "System.Document.RevisionNumber;System.Document.Version;System.ApplicationName;System.Company;"
         "System.Document.Manager;System.Document.DateCreated;System.Document.DateSaved;"
         "System.Document.DatePrinted;System.Document.TotalEditingTime;System.PropGroup.Content;"
         "System.ContentStatus;System.ContentType;System.Document.PageCount;System.Document.WordCount;"
         "System.Document.CharacterCount;System.Document.LineCount;System.Document.ParagraphCount;"
         "System.Document.Template;System.Document.Scale;System.Document.LinksDirty;System.Language;"
         "System.PropGroup.FileSystem;System.DisplayName;System.CanonicalType;System.DisplayFolder;System."
         "Size;"
         "System.DateCreated;System.DateModified;System.DateAccessed;System.Attributes;"
         "System.OfflineAvailability;System.OfflineStatus;System.SharedWith;System.File.Owner;System."
         "ComputerName"},
        {"ExtendedTileInfo", "prop:System.CanonicalType;System.Size;System.DateModified;System.Author;System."
                             "OfflineAvailability"},
        {"InfoTip", "prop:Type;DocAuthor;DocTitle;DocSubject;DocComments;Size;Write"},
    };
    for (const auto &t : textos)
        if (!PosaText(HKEY_CLASSES_ROOT, clau, t[0], t[1])) return 1;
    return 0;
}

// Carries out the choice held in the row's state. 0 means either that nothing was to be done or
// that a write failed, so the caller has to look at the state to tell them apart.
int AplicaTipusDocument(TIPUS_DOCUMENT *t)
{
    if (!t) return 0;
    // Tested first, so "leave alone" wins over any other state bit.
    if (t->estat & ESTAT_NO_TOCA) return 0;
    if (t->estat & ESTAT_ENLLACA)
    {
        int r = RegistraExtensio(t->extensio, t->prog_id, t->programa, t->nom_curt, t->fitxer_icona,
                                 t->index_icona, t->flags_registre, t->descripcio, t->tipus_mime, t->opcions,
                                 t->programa_edicio, t->flags_associacio);
        if (r)
        {
            // Extra verbs go onto the class just registered, so they are added only after success;
            // their own failure does not change the result.
            if (t->ordre_verb1) AfegeixVerbExtensio(t->extensio, t->ordre_verb1, t->nom_verb1);
            if (t->ordre_verb2) AfegeixVerbExtensio(t->extensio, t->ordre_verb2, t->nom_verb2);
        }
        return r;
    }
    if (t->estat & ESTAT_MANTE)
    {
        // Keeping the other program means adding a single "open with" entry. With the own-class
        // bit removed, RegistraExtensio uses the class that the extension already has, and without
        // the edit and print bits that program's verbs are not replaced.
        uint32_t fr = (t->flags_registre & ~(REG_TIPUS_PROPI | REG_TIPUS_EDITA | REG_TIPUS_IMPRIMEIX)) |
                      REG_TIPUS_OBRE_AMB;
        // No class name and no description are passed, and the icon index is -1, so nothing that
        // identifies the other program's type is overwritten.
        return RegistraExtensio(t->extensio, nullptr, t->programa, t->nom_curt, nullptr, -1, fr, nullptr,
                                nullptr, t->opcions, t->programa_edicio, t->flags_associacio);
    }
    return 0;
}

// Returns 1 when the choices were applied and 2 when the dialog was cancelled. Rows that the
// registry refused do not change the result; they are reported only through no_escrites, as
// ".ext".
int EnllacaExtensions(const char *nom_curt, const char *dir_programa, const char *dir_dades, uint32_t flags,
                      std::vector<std::string> *no_escrites)
{
    if (no_escrites) no_escrites->clear();
    // A type the registry refused, named once.
    auto NoEscrita = [no_escrites](const char *extensio)
    {
        if (!no_escrites || !extensio) return;
        const std::string e = std::string(".") + extensio;
        for (const std::string &x : *no_escrites)
            if (KxIgualsSenseCas1252(x, e)) return;
        no_escrites->push_back(e);
    };
    TAULA_TIPUS_DOCUMENT taula;
    // Zeroing by bytes holds only while the table is a plain structure; a member with a
    // constructor, such as a std::string, would be corrupted here.
    memset(&taula, 0, sizeof taula);
    OmpleTaulaTipusDocument(&taula, nom_curt, dir_programa, dir_dades, (flags & ENLLACA_ES_WIN32) ? 1 : 0);

    // Over an earlier installation, all rows but 1 and 2 are reduced to the "open with" entry at
    // most, so they no longer claim the extension with a class of their own.
    if (flags & ENLLACA_INSTALACIO_ANTERIOR)
        for (int i = 0; i < N_TIPUS_DOCUMENT; ++i)
            if (i != 1 && i != 2) taula.tipus[i].flags_registre &= REG_TIPUS_OBRE_AMB;

    int r;
    if (flags & ENLLACA_MOSTRA_DIALEG)
        r = static_cast<int>(MostraDialegEnllacExtensions(GetActiveWindow(), &taula));
    else
    {
        // Without the dialog the rows get the same flags that Accepta would set with both boxes
        // checked: show the extension and move an existing user choice aside. The row states stay
        // as the table was filled.
        for (TIPUS_DOCUMENT &t : taula.tipus)
        {
            t.flags_associacio |= ENLLAC_MOSTRA_EXTENSIO;
            if (t.flags_associacio & ENLLAC_USUARI_TRIA) t.flags_associacio |= ENLLAC_TREU_TRIA_USUARI;
        }
        r = 1;
    }

    if (r == 1)
    {
        // Here only rows to be linked write anything. "Keep" and "leave alone" have no per-user
        // form, so they are passed over without being reported.
        if (taula.opcions & OPCIO_TAULA_NOMES_USUARI)
        {
            for (TIPUS_DOCUMENT &t : taula.tipus)
                if ((t.estat & ESTAT_ENLLACA) && !DesaAplicacioFileExts(t.extensio, t.programa, 1))
                    NoEscrita(t.extensio);
        }
        else
            for (TIPUS_DOCUMENT &t : taula.tipus)
            {
                // A row to register or keep that registered nothing was refused by the registry.
                const bool escriu = !(t.estat & ESTAT_NO_TOCA) && (t.estat & (ESTAT_ENLLACA | ESTAT_MANTE));
                if (!AplicaTipusDocument(&t) && escriu) NoEscrita(t.extensio);
            }

        // The browsers hand downloaded packages and maps to the suite: ".kxz", ".kxzx", ".kxm".
        const int files_visors[] = {1, 2, 0};
        // Runs in both modes, and also for rows that are kept; only "leave alone" skips it.
        for (int i : files_visors)
        {
            TIPUS_DOCUMENT &t = taula.tipus[i];
            if (t.estat & ESTAT_NO_TOCA) continue;
            RegistraVisorsIExplore(dir_programa, t.descripcio, t.extensio, t.tipus_mime);
            RegistraVisorsNetscape(t.extensio, (flags & ENLLACA_ES_WIN32) ? 1 : 0, t.tipus_mime);
            // Row 2 alone gets the handlers taken from .pptx. Their result is ignored, as the link
            // works without them.
            if (i == 2) RegistraGestorsOPC(t.extensio);
        }
    }

    // Reached after a cancel as well, so the table is released on both paths.
    AlliberaTaulaTipusDocument(&taula);
    // Tells Explorer to reload its associations; without it old icons and programs could stay in
    // view until the next session.
    SHChangeNotify(SHCNE_ASSOCCHANGED, 0, nullptr, nullptr);
    return r;
}

// Undoes one extension: the user's choice first, then the class. Verbs and class keys that were
// written are not removed; the extension merely stops pointing at them. Returns 0 only when the
// saved class could not be written back.
int RestauraEnllacExtensio(const char *extensio, uint32_t flags_registre, const char *prog_id,
                           const char *programa)
{
    if (!extensio) return 1;
    RestauraAplicacioFileExts(extensio, programa);
    const std::string punt_e = std::string(".") + extensio;
    std::string copia, actual;
    if (LlegeixText(HKEY_CLASSES_ROOT, punt_e, VALOR_COPIA_ENLLAC, copia) && !copia.empty())
    {
        // On failure the copy is still there, so the restoration can be repeated.
        if (!PosaDefecte(HKEY_CLASSES_ROOT, punt_e, copia)) return 0;
        EsborraValor(HKEY_CLASSES_ROOT, punt_e, VALOR_COPIA_ENLLAC);
        // Also removes a subkey of the same name, if there is one; its absence does no harm, as
        // the result is not used.
        RegDeleteKey(HKEY_CLASSES_ROOT, (punt_e + "\\" + VALOR_COPIA_ENLLAC).c_str());
    }
    else if (prog_id && LlegeixDefecte(HKEY_CLASSES_ROOT, punt_e, actual) &&
             KxIgualsSenseCas1252(actual, prog_id))
        EsborraValor(HKEY_CLASSES_ROOT, punt_e, "");
    // A null value makes WriteProfileString delete the line that EscriuClasse wrote for the
    // extension.
    if (flags_registre & REG_TIPUS_PROPI) WriteProfileString("Extensions", extensio, nullptr);
    return 1;
}

// Rebuilds the same table to learn which extensions and class names are involved, then restores
// them one by one. Returns 0 whatever happened to the individual rows.
int DesfaEnllacosExtensions(const char *dir_programa)
{
    TAULA_TIPUS_DOCUMENT taula;
    memset(&taula, 0, sizeof taula);
    // With the program folder the rows name the programs that the installation wrote.
    const bool amb_programa = dir_programa && *dir_programa;
    OmpleTaulaTipusDocument(&taula, "", amb_programa ? dir_programa : "", "", 0);
    // Without the program folder the rows cannot name the installed programs, so null is passed; a
    // user choice is then restored from its copy but never deleted for matching.
    for (TIPUS_DOCUMENT &t : taula.tipus)
        RestauraEnllacExtensio(t.extensio, t.flags_registre, t.prog_id, amb_programa ? t.programa : nullptr);
    AlliberaTaulaTipusDocument(&taula);
    SHChangeNotify(SHCNE_ASSOCCHANGED, 0, nullptr, nullptr);
    return 0;
}
