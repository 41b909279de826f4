/*
 * Looks at, creates and deletes files and folders by name. Folder deletions list the entries
 * first, descend into real folders only and remove a link without following it; one group of them
 * falls back on a deletion at the next start of Windows when the immediate one fails. That group
 * answers 0 for deleted, 2 for scheduled and 3 for failed, so the larger code is the worse one and
 * two steps combine with std::max. The shared state is one hook into the INI cache, which the
 * deletion routines call before removing a file themselves. The read and write checks end by
 * really opening or creating a file.
 */
#include "general/folders.h"

#include "general/charsets.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "win32/network.h"
#include "win32/shell_files.h"
#include "win32/system_info.h"
#include "win32/ui.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const uint32_t kAtributsProtegits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

bool EsSep(char c)
{
    return c == '\\' || c == '/';
}

// Null until RegistraOblitFitxerCache sets it; OblidaDeCacheINI then does nothing.
void (*g_oblida_fitxer_cache)(const char *fitxer) = nullptr;

// The INI cache writes the file back and forgets it, so that a deleted settings file is not
// written again later.
void OblidaDeCacheINI(const char *fitxer)
{
    if (g_oblida_fitxer_cache) g_oblida_fitxer_cache(fitxer);
}

std::string Uneix(const char *carpeta, const char *nom)
{
    std::string r(carpeta);
    // A folder ending in ':' gets no separator, which would turn the drive's current folder into
    // its root: "C:" and "a.txt" give "C:a.txt". An empty folder leaves the name alone.
    if (!r.empty() && !EsSep(r.back()) && r.back() != ':') r += DonaSeparadorCami(carpeta, '\\');
    return r + nom;
}

// A "*.*" search also returns these two; following them in a recursive deletion would revisit the
// same folder or climb to its parent.
bool EsPunts(const char *nom)
{
    return !strcmp(nom, ".") || !strcmp(nom, "..");
}

// One entry of a folder as the deletions see it.
struct Entrada
{
    std::string nom;
    uint32_t atributs;
};

// The entries of a folder ("*.*"), without "." and "..", read before anything is deleted.
std::vector<Entrada> Entrades(const char *carpeta)
{
    std::vector<Entrada> r;
    DADES_CERCA_FITXER d;
    std::string patro = Uneix(carpeta, "*.*");
    // The loop stops on 1 (no more) and on 2 (error) alike, so a folder that cannot be listed
    // yields whatever was read so far, perhaps nothing.
    for (int e = TrobaPrimerFitxer(patro.c_str(), &d); e == 0; e = TrobaSeguentFitxer(&d))
        if (!EsPunts(d.nom)) r.push_back({d.nom, d.atributs});
    TancaCercaFitxers(&d);
    return r;
}

// Junctions and symbolic links carry the directory bit too. Descending into one would delete the
// contents of its target, so the recursive deletions ask this first.
bool EsCarpetaReal(uint32_t a)
{
    return (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The removal of attributes is requested only for entries that have one to remove; Windows refuses
// to delete a read-only file.
int FlagsAtributs(uint32_t a)
{
    return (a & kAtributsProtegits) ? ESBORRA_TREU_ATRIBUTS : 0;
}

// Schedules the deletion in the "rename" section of WININIT.INI. The section holds one "NUL="
// line per file and its keys repeat, so it is edited as text, keeping every other byte of the
// file, and written back through a replacement.
int ProgramaAWininit(const char *cami)
{
    char windows[MIDA_CAMI];
    UINT n = GetWindowsDirectory(windows, sizeof windows);
    // GetWindowsDirectory returns the size it needs when the buffer is too small, hence the upper
    // test as well as the one for 0.
    if (n == 0 || n >= sizeof windows) return 3;
    std::string ini = Uneix(windows, "WININIT.INI");
    // Must come before the reading below: pending changes reach the disk first, and the cache
    // holds no old copy that could later overwrite the new entry.
    OblidaDeCacheINI(ini.c_str());
    std::string text;
    if (ComprovaAccesFitxer(ini.c_str(), 0) == 0)
    {
        char *contingut = LlegeixFitxerACadena(ini.c_str(), true);
        if (!contingut) return 3;
        text = contingut;
        free(contingut);
    }
    char absolut[MIDA_CAMI];
    if (!DonaCamiAbsolut(absolut, cami)) CopiaCadenaLimitada(absolut, cami, sizeof absolut);
    // The short form is asked for only when the path exists and is not a root; otherwise the
    // absolute path is written as it is.
    if (!EsArrelCami(absolut) && ComprovaAccesFitxer(absolut, 0) == 0) DonaCamiCurt(absolut);
    std::string entrada = std::string("NUL=") + absolut + "\r\n";

    // The end of the section's last line that is not blank.
    size_t on = std::string::npos;
    bool dins = false;
    // Walks line by line; `on` ends as the offset just after the section's last line with text.
    // With "[rename]\r\nNUL=A\r\n\r\n[x]\r\n" it becomes 10 after the heading and 17 after NUL=A,
    // stays 17 on the blank line, and "[x]" ends the walk, so the new line goes in at 17, ahead of
    // the blank one.
    for (size_t p = 0; p < text.size();)
    {
        size_t fi = text.find('\n', p);
        fi = fi == std::string::npos ? text.size() : fi + 1;
        std::string linia = text.substr(p, fi - p);
        char net[512];
        CopiaCadenaLimitada(net, linia.c_str(), sizeof net);
        TreuSaltsLiniaFinals(net);
        TreuBlancsExtrems(net);
        if (net[0] == '[')
        {
            // Any heading after the section closes it.
            if (dins) break;
            dins = ComparaANSI(net, "[rename]") == 0;
            if (dins) on = fi;
        }
        else if (dins && net[0])
            on = fi;
        p = fi;
    }
    if (on == std::string::npos)
    {
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += "[rename]\r\n" + entrada;
    }
    else
    {
        // When the section's last line ends the file without a line break, one is put in front, or
        // the entry would be glued to that line.
        if (on > 0 && text[on - 1] != '\n') entrada = "\r\n" + entrada;
        text.insert(on, entrada);
    }
    // A drive without its Windows folder gets it with its first WININIT.INI, as with WIN.INI.
    CreaCamiDirectoris(windows);
    return EscriuCadenaAFitxer(ini.c_str(), text.c_str(), true) == 0 ? 2 : 3;
}
} // namespace

// Holds a single hook: a second call replaces the first, and null turns the notification off.
void RegistraOblitFitxerCache(void (*oblida)(const char *fitxer))
{
    g_oblida_fitxer_cache = oblida;
}

// ---- Folders ----

int CreaCamiDirectoris(const char *cami)
{
    // Works from the deepest folder upwards. For C:\A\B\C with only C:\A present, making C fails,
    // the call for C:\A\B makes B, and C is then made at the second attempt. Gives 0 when the path
    // exists at the end, 1 otherwise.
    if (!cami) return 1;
    // A root cannot be made, only looked for, so the recursion ends here at the latest for a path
    // with a drive.
    if (EsArrelCami(cami)) return ComprovaAccesFitxer(cami, 0) == 0 ? 0 : 1;
    char *copia = strdup(cami);
    if (!copia) return 1;
    int r;
    // Called mostly for a folder that is missing: made first, looked at only when that fails.
    if (CreaDirectori(copia) == 0 || ComprovaAccesFitxer(copia, 0) == 0)
        r = 0;
    else
    {
        std::string pare = DonaDirectoriDeCami(copia);
        // A path that is its own parent, or has none, would recurse without end.
        if (pare == copia || pare.empty())
            r = 1;
        else if (CreaCamiDirectoris(pare.c_str()) == 0)
            r = CreaDirectori(copia) == 0 || ComprovaAccesFitxer(copia, 0) == 0 ? 0 : 1;
        else
            r = 1;
    }
    free(copia);
    return r;
}

// The open comes first, so the folders cost nothing in the usual case. If the folder was already
// there, the second open simply repeats the failure and leaves its error for the caller.
FILE *ObreFitxerCreantDirectoris(const char *nom, const char *mode)
{
    FILE *f = ObreFitxer(nom, mode);
    if (f || !nom) return f;
    std::string carpeta = DonaDirectoriDeCami(nom);
    if (carpeta.empty() || CreaCamiDirectoris(carpeta.c_str()) != 0) return nullptr;
    return ObreFitxer(nom, mode);
}

int ComprovaOCreaDirectori(const char *cami, bool mostra, bool crea)
{
    // Gives 1 when the folder is there or has just been made, otherwise 0. Only the last level is
    // created: a missing parent makes CreaDirectori fail.
    if (!cami) return 0;
    DADES_CERCA_FITXER d;
    int e = TrobaPrimerFitxer(cami, &d);
    TancaCercaFitxers(&d);
    if (e == 0)
    {
        // Something with this name exists; a plain file is reported as a missing folder and
        // nothing is created in its place.
        if ((d.atributs & FILE_ATTRIBUTE_DIRECTORY) && !EsPunts(d.nom)) return 1;
        if (mostra) MostraErrorMissatge(msg_general::Directori_s_no_existeix, cami);
        return 0;
    }
    if (!crea) return 0;
    if (mostra)
    {
        std::string text = FormataMissatge(msg_general::Directori_s_no_existeix, cami) + " " +
                           DonaTextMissatge(msg_general::Vols_que_sigui_creat);
        if (CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA, 0x0134, IDNO) != IDYES) return 0;
    }
    if (CreaDirectori(cami) != 0)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_crear_directori_s, cami);
        return 0;
    }
    return 1;
}

// ---- Deletion ----

int EsborraFitxerIDirectorisBuits(const char *fitxer, const char *aturada)
{
    if (!fitxer) return -1;
    OblidaDeCacheINI(fitxer);
    if (EsborraFitxer(fitxer) != 0) return -1;
    char *copia = strdup(fitxer);
    if (!copia)
    {
        MostraSenseMemoria();
        return -1;
    }
    // Climbs from the deleted file and removes each parent until the system refuses one, normally
    // because it still has contents. For C:\A\B\f.txt with `aturada` C:\A, B is removed and A
    // stays. A folder that cannot be removed is no error: the result is still 0.
    for (;;)
    {
        std::string carpeta = DonaDirectoriDeCami(copia);
        if (carpeta == copia) break;
        // Relies on the parent being no longer than the path it came from, as the block was sized
        // for the whole name.
        strcpy(copia, carpeta.c_str());
        // Compared as text, so the stop folder has to be spelled as DonaDirectoriDeCami returns
        // it.
        if (aturada && ComparaANSI(copia, aturada) == 0) break;
        if (EsborraDirectori(copia) != 0) break;
    }
    free(copia);
    return 0;
}

// Hidden files, system files and subfolders do not prevent the attempt, but any other file does.
// The outcome of the removal is dropped: the result is 0 in every case.
int EsborraDirectoriSiNoTeFitxers(const char *directori)
{
    if (!directori) return 0;
    for (const Entrada &e : Entrades(directori))
        if (!(e.atributs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)))
            return 0;
    EsborraDirectori(directori);
    return 0;
}

int EsborraOProgramaEsborrat(const char *cami, int flags)
{
    if (!cami) return 3;
    // Has to precede the deletion, which a read-only attribute would block.
    if (flags & ESBORRA_TREU_ATRIBUTS) TreuAtributsFitxer(cami);
    if (flags & ESBORRA_ES_DIRECTORI)
    {
        if (EsborraDirectori(cami) == 0) return 0;
    }
    else
    {
        OblidaDeCacheINI(cami);
        if (EsborraFitxer(cami) == 0) return 0;
    }
    uint32_t plataforma = 0, codi = 0;
    DonaVersioWindows(&plataforma, &codi);
    // Windows 95 and its successors have no delayed MoveFileEx, so platform 1 uses WININIT.INI,
    // and so does a version that could not be determined.
    if (plataforma == 1 || plataforma == VERSIO_WINDOWS_DESCONEGUDA) return ProgramaAWininit(cami);
    NomAPI api(cami);
    // A null target together with the delay flag means deletion at the next start.
    if (MoveFileEx(api.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return 2;
    // Taken at once, before another call can change the last error.
    DWORD error = GetLastError();
    char text[512] = "";
    // System texts may contain inserts such as %1; without the ignore flag FormatMessage would
    // look for arguments that are not passed.
    FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                  sizeof text, nullptr);
    TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(text);
    MostraError(text);
    return 3;
}

int EsborraContingutDirectoriDiferit(const char *directori)
{
    if (!directori) return 0;
    int r = 0;
    for (const Entrada &e : Entrades(directori))
    {
        std::string cami = Uneix(directori, e.nom.c_str());
        if (EsCarpetaReal(e.atributs))
        {
            // Contents go before their folder. If some were only scheduled, the folder still holds
            // them and is scheduled after them, the order in which Windows carries out the delayed
            // deletions.
            int contingut = EsborraContingutDirectoriDiferit(cami.c_str());
            // A failure below stops the whole run and leaves the remaining entries untouched.
            if (contingut == 3) return 3;
            int carpeta =
                EsborraOProgramaEsborrat(cami.c_str(), ESBORRA_ES_DIRECTORI | FlagsAtributs(e.atributs));
            r = std::max(contingut, carpeta);
        }
        else if (e.atributs & FILE_ATTRIBUTE_DIRECTORY)
            // A link to a folder goes, what it points to stays.
            r = EsborraOProgramaEsborrat(cami.c_str(), ESBORRA_ES_DIRECTORI);
        else
            r = EsborraOProgramaEsborrat(cami.c_str(), FlagsAtributs(e.atributs));
        if (r == 3) return 3;
    }
    return r;
}

namespace
{
// The path itself as one entry: its attributes, or false when nothing is there.
bool EntradaDeCami(const char *cami, std::string &net, uint32_t &atributs)
{
    net = cami;
    // A search for a name with a final separator finds nothing, so "C:\T\" is looked up as "C:\T";
    // a root such as "C:\" keeps its own.
    while (net.size() > 1 && EsSep(net.back()) && !EsArrelCami(net.c_str()))
        net.pop_back();
    DADES_CERCA_FITXER d;
    int e = TrobaPrimerFitxer(net.c_str(), &d);
    TancaCercaFitxers(&d);
    if (e != 0 || EsPunts(d.nom)) return false;
    atributs = d.atributs;
    return true;
}
} // namespace

int EsborraCamiDiferit(const char *cami)
{
    std::string net;
    uint32_t a;
    // A path that is not there counts as deleted and gives 0.
    if (!cami || !EntradaDeCami(cami, net, a)) return 0;
    if (!EsCarpetaReal(a))
        return EsborraOProgramaEsborrat(
            net.c_str(), (a & FILE_ATTRIBUTE_DIRECTORY ? ESBORRA_ES_DIRECTORI : 0) | FlagsAtributs(a));
    int contingut = EsborraContingutDirectoriDiferit(net.c_str());
    if (contingut == 3) return 3;
    return std::max(contingut,
                    EsborraOProgramaEsborrat(net.c_str(), ESBORRA_ES_DIRECTORI | FlagsAtributs(a)));
}

int EsborraCami(const char *cami)
{
    std::string net;
    uint32_t a;
    if (!cami || !EntradaDeCami(cami, net, a)) return 0;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY))
    {
        OblidaDeCacheINI(net.c_str());
        // Unlike EsborraCamiDiferit, a plain file is deleted now or not at all: its attributes are
        // left alone, nothing is scheduled, and failure is -1 rather than 3. Links and folders
        // still take the route that can schedule.
        return EsborraFitxer(net.c_str()) == 0 ? 0 : -1;
    }
    if (!EsCarpetaReal(a)) return EsborraOProgramaEsborrat(net.c_str(), ESBORRA_ES_DIRECTORI);
    int contingut = EsborraContingutDirectoriDiferit(net.c_str());
    if (contingut == 3) return 3;
    return std::max(contingut,
                    EsborraOProgramaEsborrat(net.c_str(), ESBORRA_ES_DIRECTORI | FlagsAtributs(a)));
}

// Empties the folder but leaves the folder itself. Nothing is scheduled, no attributes are
// removed, and a failure does not stop the remaining entries from being tried.
int EsborraArbreDirectori(const char *directori)
{
    if (!directori) return -1;
    int r = 0;
    for (const Entrada &e : Entrades(directori))
    {
        std::string cami = Uneix(directori, e.nom.c_str());
        if (EsCarpetaReal(e.atributs))
        {
            int contingut = EsborraArbreDirectori(cami.c_str());
            int carpeta = EsborraDirectori(cami.c_str());
            r = std::max(contingut, carpeta);
        }
        else if (e.atributs & FILE_ATTRIBUTE_DIRECTORY)
            r = EsborraDirectori(cami.c_str()); // the link only
        else
        {
            OblidaDeCacheINI(cami.c_str());
            r = EsborraFitxer(cami.c_str());
        }
    }
    return r;
}

int EsborraFitxerAmbShell(HWND propietari, const char *cami, int flags)
{
    if (!cami) return 3;
    // Either flag selects the library's own deletion instead of the shell's; with both set, the
    // one that can schedule wins. A refusal in the box gives 1.
    if (flags & (ESBORRA_SHELL_DIFERIT | ESBORRA_SHELL_CAMI))
    {
        if (flags & ESBORRA_SHELL_CONFIRMA)
        {
            std::string text = FormataMissatge(msg_general::s_sera_esborrat, cami) + " " +
                               DonaTextMissatge(msg_general::Segur_q_vols_continuar);
            if (CaixaMissatge(propietari, text.c_str(), TITOL_PROGRAMA, 0x24, IDYES) == IDNO) return 1;
        }
        return (flags & ESBORRA_SHELL_DIFERIT) ? EsborraCamiDiferit(cami) : EsborraCami(cami);
    }
    NomAPI api(cami);
    char absolut[MIDA_CAMI + 2];
    // The shell needs a full path to be able to send a file to the Recycle Bin.
    if (!DonaCamiAbsolut(absolut, api.c_str())) CopiaCadenaLimitada(absolut, api.c_str(), MIDA_CAMI);
    size_t n = strlen(absolut);
    // pFrom is a list of names closed by a second zero. "C:\T\a" has n = 6: byte 6 already ends
    // the name and byte 7 closes the list, which is why the buffer has room beyond MIDA_CAMI.
    absolut[n + 1] = '\0';
    SHFILEOPSTRUCT op = {};
    op.hwnd = propietari ? propietari : GetActiveWindow();
    op.wFunc = FO_DELETE;
    op.pFrom = absolut;
    op.pTo = nullptr;
    if (!(flags & ESBORRA_SHELL_CONFIRMA) || SENSE_MISSATGES_SAC)
        op.fFlags |= FOF_SILENT | FOF_NOCONFIRMATION;
    if ((flags & ESBORRA_SHELL_PAPERERA) || SENSE_MISSATGES) op.fFlags |= FOF_ALLOWUNDO;
    if (SHFileOperation(&op) != 0)
    {
        char text[512];
        if (DonaTextDarrerErrorSistema(text, sizeof text) != 0) text[0] = '\0';
        MostraError(text);
        return 3;
    }
    // A cancelled operation can still return 0, so it is recognised by this member and answered
    // like a refusal.
    if (op.fAnyOperationsAborted) return 1;
    SHChangeNotify(0x1000, 0x0014, absolut, nullptr);
    return 0;
}

// ---- Network ----

void ConnectaRecursXarxa(const char *cami)
{
    // Only names that begin with two separators, and that cannot be read yet, need a connection.
    if (!cami || !EsSep(cami[0]) || !EsSep(cami[1]) || ComprovaAccesFitxer(cami, 4) == 0) return;
    char recurs[MIDA_CAMI];
    DonaArrelUNC(recurs, cami);
    // Tries the current user's own name and password first. Only a rejected password opens the
    // connection dialog; other failures pass silently and show up when the caller uses the path.
    if (WNetAddConnection(recurs, nullptr, nullptr) == ERROR_INVALID_PASSWORD)
    {
        MostraErrorMissatge(msg_general::Cal_connect_amb_adreca_xarxa_s, recurs);
        WNetConnectionDialog(GetActiveWindow(), RESOURCETYPE_DISK);
    }
}

// ---- Checks ----

int ComprovaSobreescripturaFitxer(const char *cami, int flags)
{
    // The answer is 1 to go on writing and 0 to leave the file alone; a reserved device name gives
    // 0 without a question.
    if (!cami || EsNomDispositiuReservat(cami)) return 0;
    if (SENSE_MISSATGES && SENSE_MISSATGES_SAC) return 1;
    // A missing file has nothing to overwrite, so no question is asked.
    if (ComprovaAccesFitxer(cami, 2) != 0) return 1;
    if (flags == 0) return 0;
    std::string text;
    if (flags == SOBREESCRIU_DIRECTORI)
    {
        // An empty folder needs no confirmation.
        if (Entrades(cami).empty()) return 1;
        MessageBeep(0xFFFFFFFF);
        text = FormataMissatge(msg_general::Sobreescriure_fitxers_dir_s, cami);
    }
    else
    {
        MessageBeep(0xFFFFFFFF);
        text = FormataMissatge(msg_general::Sobreescriure_s, cami);
    }
    if (CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA, 0x24, IDYES) == IDNO) return 0;
    return 1;
}

namespace
{
// Makes a probe file at `cami` exclusively, so that only what the probe made is deleted again,
// and deletes it by the system path its making gave, which needs no memory: memory running out
// never leaves the probe behind. 0 made and deleted, 1 not made (errno says why), -1 made and not
// deleted.
int ProvaCreacio(const char *cami)
{
    std::string ruta;
    // The "x" makes the open fail with EEXIST when the name is taken, so an existing file is
    // neither truncated nor deleted below.
    FILE *f = ObreFitxerAmbRuta(cami, "wbx", &ruta);
    if (!f) return 1;
    // Closed first, since Windows does not delete a file that this stream still holds open.
    fclose(f);
    return EsborraPreparat(ruta) == 0 ? 0 : -1;
}
} // namespace

int ComprovaFitxerEscrivible(const char *cami, bool mostra)
{
    if (!cami || EsCadenaEnBlanc(cami))
    {
        if (mostra) MostraErrorMissatge(msg_general::Nom_de_fitxer_buit, "");
        return 1;
    }
    auto falla = [&]()
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_escriure_a_s, cami);
        return 1;
    };
    // A file the system had no memory to open says nothing of the file: as in the access checks,
    // memory running out goes to the entry point instead of being told as a file that cannot be
    // written.
    auto falla_obrint = [&]()
    {
        // Must run before falla, whose message box could replace the last error it reads.
        FallaSiSenseMemoriaWindows();
        return falla();
    };
    NomAPI api(cami);
    if (ComprovaAccesFitxer(cami, 0) != 0)
    {
        // For a missing file the test is to make one and delete it again; a probe that cannot be
        // deleted counts as not writable.
        const int r = ProvaCreacio(cami);
        if (r != 1) return r == 0 ? 0 : falla();
        // A file made meanwhile is looked at as one that was there.
        if (errno != EEXIST) return falla();
    }
    if (ComprovaAccesFitxer(cami, 2) != 0) return falla();
    size_t n = strlen(cami);
    // The blank test above guarantees at least one character here.
    bool carpeta = EsSep(cami[n - 1]);
    if (!carpeta)
    {
        DADES_CERCA_FITXER d;
        if (TrobaPrimerFitxer(cami, &d) == 0 && (d.atributs & FILE_ATTRIBUTE_DIRECTORY) && !EsPunts(d.nom))
            carpeta = true;
        TancaCercaFitxers(&d);
    }
    if (carpeta)
    {
        // Freed however the probe ends, memory running out included.
        const std::unique_ptr<char, decltype(&free)> prova(DonaNomFitxerUnic(cami, "TMP_"), &free);
        if (!prova) return falla();
        return ProvaCreacio(prova.get()) == 0 ? 0 : falla();
    }
    // The file's times are read before the test opening and put back after it, so the check leaves
    // its dates as they were. Failing to set them also means not writable.
    FILETIME c, a, w;
    HANDLE h = CreateFile(api.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return falla_obrint();
    bool ok = GetFileTime(h, &c, &a, &w);
    CloseHandle(h);
    if (!ok) return falla();
    // "r+b" asks for write access without truncating the file or creating a missing one.
    FILE *f = ObreFitxer(cami, "r+b");
    if (!f) return falla();
    fclose(f);
    h = CreateFile(api.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return falla_obrint();
    ok = SetFileTime(h, &c, &a, &w);
    CloseHandle(h);
    return ok ? 0 : falla();
}

int ComprovaFitxerLlegible(const char *cami, bool mostra)
{
    if (!cami || EsCadenaEnBlanc(cami))
    {
        if (mostra) MostraErrorMissatge(msg_general::Nom_de_fitxer_buit, "");
        return 1;
    }
    if (ComprovaAccesFitxer(cami, 4) != 0)
    {
        if (mostra)
        {
            char text[512];
            CopiaCadenaLimitada(text, FormataMissatge(msg_general::No_puc_obrir_s, cami).c_str(),
                                sizeof text);
            // Works on the buffer in place, which is why the message is copied into a fixed array
            // first.
            AfegeixAvisCamiLlarg(cami, text, sizeof text);
            MostraError(text);
        }
        return 1;
    }
    // The access check can pass on a file that still refuses to open, for instance one locked by
    // another process, so only a real open settles it.
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    fclose(f);
    return 0;
}
