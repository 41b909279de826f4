/*
 * Creates and removes the program group's shortcuts, the desktop shortcut and the console
 * shortcut, and runs the dialog that chooses the group folder. Both group operations first settle
 * a scope (all users or current user), a group folder and its Programs folder, either through the
 * dialog or from defaults and a recorded folder. The dialog hands its choice back through the
 * caller's buffers and its result code. Shortcut files are written to a temporary file first and
 * then replace the target. Creation and removal build file names with the same helpers, so names
 * and scope have to match for a removal to find what was made.
 */
#include "inst_kxr/shortcuts.h"

#include "inst_kxr/uninstall_entry.h"
#include "inst_kxr/install_dialogs.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "messages/inst_kxr.h"
#include "win32/paths.h"
#include "win32/shell_link.h"
#include "win32/special_folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The suite's home page, target of the group's internet shortcut.
const char *const WEB_SUITE = "https://www.keraxon-bresk.example/reader/";

const char *const PROGRAMA_PRINCIPAL = "do32.exe";
const char *const VISOR_TAULES = "KeraV.exe";
const char *const NOM_ENLLAC_PRINCIPAL = "1 KeraXon.lnk";
const char *const NOM_ENLLAC_VISOR = "2 KeraVista.lnk";
// Probe file that is created and deleted again to find out whether a folder can be written to.
const char *const FITXER_PROVA = "-.";
const char *const SECCIO_URL = "InternetShortcut";

bool EsSep(char c)
{
    return c == '\\' || c == '/';
}

// An empty folder gives the name alone, and a folder that already ends in a separator gets no
// second one.
std::string Uneix(const std::string &carpeta, const std::string &nom)
{
    if (carpeta.empty() || EsSep(carpeta.back())) return carpeta + nom;
    return carpeta + "\\" + nom;
}

// "c:\kx\" becomes "c:\kx", while "c:\" stays whole because the character before its separator is
// a colon, and a lone "\" stays because of the length test.
std::string SenseSeparadorFinal(std::string cami)
{
    while (cami.size() > 1 && EsSep(cami.back()) && cami[cami.size() - 2] != ':')
        cami.pop_back();
    return cami;
}

// Turns null into an empty string, since building a std::string from a null pointer is undefined.
std::string Text(const char *t)
{
    return t ? t : "";
}

// The four items of the group, in their order.
std::string NomEnllacWeb()
{
    // The name depends on the message text, so a removal finds the file only while that text is
    // the same as when the shortcut was made.
    return "3 " + DonaTextMissatge(msg_inst_kxr::Web_KeraXon) + ".url";
}

std::string NomEnllacDesinstalacio()
{
    return "4 " + DonaTextMissatge(msg_inst_kxr::T_Desinstalar) + ".lnk";
}

// Writes the shortcut beside itself and puts it in place whole, so that an existing shortcut is
// never left half written.
bool SubstitueixFitxer(const char *fitxer, bool (*escriu)(const char *temporal, const void *dades),
                       const void *dades)
{
    if (!fitxer) return false;
    // The data pointer is untyped: EscriuLnk needs a KX_ENLLAC_SHELL and EscriuText a std::string,
    // and the compiler does not check that writer and data belong together.
    const std::string temporal = CreaFitxerTemporalGerma(fitxer);
    if (temporal.empty()) return false;
    // When the writer fails, the temporary file is dropped and the existing shortcut has not been
    // touched.
    if (!escriu(temporal.c_str(), dades))
    {
        DescartaFitxerTemporal(temporal.c_str());
        return false;
    }
    return SubstitueixFitxerPerTemporal(temporal.c_str(), fitxer);
}

bool EscriuLnk(const char *temporal, const void *dades)
{
    return KxEscriuEnllacShell(temporal, *static_cast<const KX_ENLLAC_SHELL *>(dades));
}

bool EscriuText(const char *temporal, const void *dades)
{
    const std::string &text = *static_cast<const std::string *>(dades);
    // Binary mode, so that the "\r\n" already in the text is written as it stands.
    FILE *f = ObreFitxer(temporal, "wb");
    if (!f) return false;
    bool escrit = fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write, and a failing close counts as a failure because
    // buffered data may reach the disk only then.
    return fclose(f) == 0 && escrit;
}

// ---- internet shortcuts: an INI file with the section "InternetShortcut" ----

// The lines of a text file without their line ends; false when it cannot be read.
bool LlegeixLinies(const char *fitxer, std::vector<std::string> &linies)
{
    FILE *f = ObreFitxer(fitxer, "rb");
    if (!f) return false;
    std::string linia;
    for (int c; (c = fgetc(f)) != EOF;)
    {
        if (c != '\n')
        {
            linia += static_cast<char>(c);
            continue;
        }
        // The file is read in binary, so the "\r" of a "\r\n" pair has to be taken off here.
        if (!linia.empty() && linia.back() == '\r') linia.pop_back();
        linies.push_back(linia);
        linia.clear();
    }
    // Keeps a last line that has no line end; a file that ends in "\n" gets no extra empty line.
    if (!linia.empty()) linies.push_back(linia);
    fclose(f);
    return true;
}

std::string NetejaBlancs(const std::string &s)
{
    // Only spaces and tabs count as blanks. A string made up of nothing else gives an empty
    // result.
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool EsCapcaleraSeccio(const std::string &linia, std::string &nom)
{
    // " [InternetShortcut] " gives the name InternetShortcut, and "[]" gives an empty one; nom is
    // left alone when the line is no header.
    std::string t = NetejaBlancs(linia);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    nom = t.substr(1, t.size() - 2);
    return true;
}

// Position of the key's line in the section [first, last), or npos.
size_t CercaClau(const std::vector<std::string> &linies, size_t primera, size_t fi, const char *clau)
{
    for (size_t i = primera; i < fi; ++i)
    {
        // The key is the trimmed text before the first '=', compared without regard to case, so
        // "url = x" matches "URL". With duplicates the first line wins.
        size_t igual = linies[i].find('=');
        if (igual != std::string::npos &&
            KxIgualsSenseCas1252(NetejaBlancs(linies[i].substr(0, igual)), clau))
            return i;
    }
    return std::string::npos;
}

// The section's body [primera, fi) in the lines; false when there is none.
bool CercaSeccio(const std::vector<std::string> &linies, const char *seccio, size_t &primera, size_t &fi)
{
    for (size_t i = 0; i < linies.size(); ++i)
    {
        std::string nom;
        if (!EsCapcaleraSeccio(linies[i], nom) || !KxIgualsSenseCas1252(nom, seccio)) continue;
        primera = i + 1;
        fi = primera;
        while (fi < linies.size() && !EsCapcaleraSeccio(linies[fi], nom))
            ++fi;
        return true;
    }
    return false;
}

// Each line gets "\r\n", the last one included, whatever line ends the file had when it was read.
std::string UneixLinies(const std::vector<std::string> &linies)
{
    std::string r;
    for (const std::string &l : linies)
        r += l + "\r\n";
    return r;
}

// ---- the group dialog ----

const DWORD kEstilDialeg = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;

// The captions are empty because the dialog's initialization sets them from the message table.
// WS_GROUP on the first radio button and on the check box marks where the radio group begins and
// ends, so the arrow keys move between the two scopes only.
const KX_CONTROL_DIALEG kControlsAccessos[] = {
    {ID_ACCESSOS_ETIQUETA, "STATIC", "", WS_VISIBLE | SS_LEFT, 7, 7, 200, 10},
    {ID_ACCESSOS_NOM_GRUP, "EDIT", "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 19, 200, 13},
    {ID_ACCESSOS_EXPLORA, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 212, 18, 55, 14},
    {ID_ACCESSOS_TOTS_USUARIS, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 7, 40,
     200, 10},
    {ID_ACCESSOS_USUARI, "BUTTON", "", WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 52, 200, 10},
    {ID_ACCESSOS_ESCRIPTORI, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 7, 68, 200,
     10},
    {IDOK, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 150, 86, 55, 14},
    {IDCANCEL, "BUTTON", "", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 212, 86, 55, 14},
};

const KX_PLANTILLA_DIALEG kPlantillaAccessos = {DIALEG_ACCESSOS_DIRECTES,
                                                0,
                                                "",
                                                kEstilDialeg,
                                                0,
                                                0,
                                                274,
                                                107,
                                                kControlsAccessos,
                                                sizeof kControlsAccessos / sizeof kControlsAccessos[0]};

// Parameters of the open dialog, set on WM_INITDIALOG and reset after the modal call. They live on
// the stack of TriaGrup, so the pointer must not outlast that call, and only one such dialog can
// be served at a time.
PARAMETRES_DIALEG_ACCESSOS *g_parametres = nullptr;

// The initial selection of the folder browser.
std::string g_seleccio_inicial;

// Whether a file can be created (and is deleted again) in the folder.
bool EsCarpetaEscrivible(const std::string &carpeta)
{
    std::string prova = Uneix(carpeta, FITXER_PROVA);
    FILE *f = ObreFitxer(prova.c_str(), "wt");
    if (!f) return false;
    fclose(f);
    EsborraFitxer(prova.c_str());
    return true;
}

// Shortcuts for all users are possible when the common Programs folder exists, is not the
// user's own and takes a file.
bool TotsUsuarisPossible()
{
    char comu[MAX_PATH], usuari[MAX_PATH];
    if (!DonaDirectoriProgrames(AMBIT_ACCESSOS_TOTS_USUARIS, comu)) return false;
    // When the user's own folder cannot be found there is nothing to compare, and the write test
    // alone decides.
    if (DonaDirectoriProgrames(AMBIT_ACCESSOS_USUARI, usuari) && KxIgualsSenseCas1252(comu, usuari))
        return false;
    return EsCarpetaEscrivible(comu);
}

// The group folder: the name resolved under the Programs folder (that folder for an empty name).
std::string DirectoriGrup(const char *programes, const char *nom)
{
    char cami[MIDA_CAMI];
    std::string net = NetejaBlancs(Text(nom));
    // A name of blanks only stands for the Programs folder itself. Otherwise, with "c:\P" as that
    // folder, "KX" leads to "c:\P\KX".
    if (net.empty()) return programes;
    CopiaCadenaLimitada(cami, net.c_str(), sizeof cami);
    ResolCamiRelatiu(programes, cami, true);
    return SenseSeparadorFinal(cami);
}

INT_PTR IniciaDialegAccessos(HWND dialeg, PARAMETRES_DIALEG_ACCESSOS *p)
{
    g_parametres = p;
    SetWindowText(dialeg, TITOL_PROGRAMA);
    SetDlgItemText(dialeg, ID_ACCESSOS_ETIQUETA,
                   FormataMissatge(msg_inst_kxr::Grup_programes_s, p ? p->NomGrup : nullptr).c_str());
    // A recorded name goes before the default group name even when it is empty, because an empty
    // name stands for the Programs folder itself.
    const char *proposat = p && p->NomProposat ? p->NomProposat : p ? p->NomGrup : nullptr;
    SetDlgItemText(dialeg, ID_ACCESSOS_NOM_GRUP, proposat ? proposat : "");
    SetDlgItemText(dialeg, ID_ACCESSOS_EXPLORA, DonaTextMissatge(msg_general::T_Explorar).c_str());
    SetDlgItemText(dialeg, IDOK, DonaTextMissatge(msg_general::T__Ok).c_str());
    SetDlgItemText(dialeg, IDCANCEL, DonaTextMissatge(msg_general::T_Ometre).c_str());
    SetDlgItemText(dialeg, ID_ACCESSOS_TOTS_USUARIS,
                   DonaTextMissatge(msg_inst_kxr::Visible_tots_usuaris).c_str());
    SetDlgItemText(dialeg, ID_ACCESSOS_USUARI, DonaTextMissatge(msg_inst_kxr::Visible_usuari_actual).c_str());
    // When shortcuts for all users are not possible, both radio buttons are disabled and the
    // user's scope is the one checked, so there is no choice left to make.
    const bool tots = TotsUsuarisPossible();
    EnableWindow(GetDlgItem(dialeg, ID_ACCESSOS_TOTS_USUARIS), tots);
    EnableWindow(GetDlgItem(dialeg, ID_ACCESSOS_USUARI), tots);
    const bool usuari = !tots || (p && p->AmbitProposat == AMBIT_ACCESSOS_USUARI);
    CheckRadioButton(dialeg, ID_ACCESSOS_TOTS_USUARIS, ID_ACCESSOS_USUARI,
                     usuari ? ID_ACCESSOS_USUARI : ID_ACCESSOS_TOTS_USUARIS);
    SetDlgItemText(dialeg, ID_ACCESSOS_ESCRIPTORI,
                   DonaTextMissatge(p && p->Desinstalacio ? msg_inst_kxr::Esborra_acces_escriptori
                                                          : msg_inst_kxr::Crea_acces_escriptori)
                       .c_str());
    CheckDlgButton(dialeg, ID_ACCESSOS_ESCRIPTORI, BST_CHECKED);
    // A nonzero result lets the dialog manager give the focus to the first control.
    return 1;
}

void AcceptaDialegAccessos(HWND dialeg)
{
    char nom[MIDA_CAMI] = "";
    GetDlgItemText(dialeg, ID_ACCESSOS_NOM_GRUP, nom, sizeof nom);
    const int ambit = IsDlgButtonChecked(dialeg, ID_ACCESSOS_TOTS_USUARIS) == BST_CHECKED
                          ? AMBIT_ACCESSOS_TOTS_USUARIS
                          : AMBIT_ACCESSOS_USUARI;
    char programes[MAX_PATH];
    // Returning without EndDialog keeps the dialog open, here and after a refused group folder, so
    // the user can change the entry or cancel.
    if (!DonaDirectoriProgrames(ambit, programes)) return;
    std::string grup = DirectoriGrup(programes, nom);
    // A removal takes away what is there: it neither offers nor makes a folder.
    const bool desinstalacio = g_parametres && g_parametres->Desinstalacio;
    if (!desinstalacio && !ComprovaDirectoriAccessos(dialeg, grup.c_str(), nom, true)) return;
    if (g_parametres)
    {
        // Each output buffer may be null; one that is given must hold MIDA_CAMI bytes.
        if (g_parametres->DirGrup) CopiaCadenaLimitada(g_parametres->DirGrup, grup.c_str(), MIDA_CAMI);
        if (g_parametres->NomEditat) CopiaCadenaLimitada(g_parametres->NomEditat, nom, MIDA_CAMI);
        if (g_parametres->DirProgrames) CopiaCadenaLimitada(g_parametres->DirProgrames, programes, MIDA_CAMI);
    }
    // The result carries two answers: the scope when the desktop box is checked, and otherwise a
    // separate code that keeps the group but leaves the desktop alone. The scope itself is lost in
    // that second case.
    EndDialog(dialeg, IsDlgButtonChecked(dialeg, ID_ACCESSOS_ESCRIPTORI) == BST_CHECKED
                          ? ambit
                          : AMBIT_ACCESSOS_SENSE_ESCRIPTORI);
}

// The name and scope under which a group folder is proposed: relative to the Programs folder of
// the scope that holds it, else the whole folder under the widest scope.
void NomIAmbitDeGrup(const std::string &grup, std::string &nom, int &ambit)
{
    nom = grup;
    // Stays 0 when neither Programs folder holds the group; nom is then the full path.
    ambit = 0;
    for (int a : {AMBIT_ACCESSOS_TOTS_USUARIS, AMBIT_ACCESSOS_USUARI})
    {
        char programes[MAX_PATH];
        if (!DonaDirectoriProgrames(a, programes)) continue;
        const std::string p = SenseSeparadorFinal(programes);
        if (KxIgualsSenseCas1252(grup, p))
        {
            nom.clear();
            ambit = a;
            return;
        }
        // The separator test keeps a folder with a similar name out. With "c:\P" as the Programs
        // folder, "c:\P\KX" has a separator at index 4 and gives "KX", while "c:\P2\KX" has a '2'
        // there and does not match.
        if (grup.size() > p.size() && KxIgualsSenseCas1252(grup.substr(0, p.size()), p) && EsSep(grup[p.size()]))
        {
            nom = grup.substr(p.size() + 1);
            ambit = a;
            return;
        }
    }
}

// The group folder and its Programs folder, from the dialog or, without it, the common folder
// (scope 2) or else the user's (scope 3). With `registrat` (the folder an installation recorded)
// that folder is proposed, and taken without the dialog. The scope, or 0 when the group is not to
// be touched.
int TriaGrup(HWND propietari, const char *nom_grup, const char *codi_edicio, bool mostra_dialeg,
             bool desinstalacio, char *dir_grup, char *programes, const char *registrat = nullptr)
{
    // Declared outside the dialog branch because the parameters keep a pointer to its text while
    // the dialog runs.
    std::string nom_registrat;
    int ambit_registrat = 0;
    if (registrat && *registrat) NomIAmbitDeGrup(SenseSeparadorFinal(registrat), nom_registrat, ambit_registrat);
    if (mostra_dialeg)
    {
        // The template has to be registered before DialogBoxParam asks for it by its identifier.
        RegistraPlantillaAccessosDirectes();
        char nom_editat[MIDA_CAMI] = "";
        PARAMETRES_DIALEG_ACCESSOS p = {nom_grup,    dir_grup,      nom_editat,
                                        codi_edicio, desinstalacio, programes};
        if (registrat && *registrat)
        {
            p.NomProposat = nom_registrat.c_str();
            p.AmbitProposat = ambit_registrat;
        }
        INT_PTR r = DialogBoxParam(INSTANCIA_PROGRAMA, DIALEG_ACCESSOS_DIRECTES, propietari,
                                   ProcDialegAccessosDirectes, reinterpret_cast<LPARAM>(&p));
        // The structure it points to goes out of scope on return.
        g_parametres = nullptr;
        // DialogBoxParam reports its own failures as 0 or -1, and both are treated like a skipped
        // group.
        return r > 0 ? static_cast<int>(r) : AMBIT_ACCESSOS_CAP;
    }
    // Starts from the scope of the recorded folder, or from all users when there is none, and
    // falls back to the current user if that Programs folder is not available.
    int ambit = ambit_registrat ? ambit_registrat : AMBIT_ACCESSOS_TOTS_USUARIS;
    if (!DonaDirectoriProgrames(ambit, programes))
    {
        ambit = AMBIT_ACCESSOS_USUARI;
        if (!DonaDirectoriProgrames(ambit, programes)) return AMBIT_ACCESSOS_CAP;
    }
    // A recorded folder is used as it is, even when the scope fell back; programes is still
    // filled, since the removal works out from it where to stop.
    const std::string grup =
        registrat && *registrat ? SenseSeparadorFinal(registrat) : DirectoriGrup(programes, nom_grup);
    CopiaCadenaLimitada(dir_grup, grup.c_str(), MIDA_CAMI);
    return ambit;
}

// Where the deletion of empty folders stops: the Programs folder, or the group's parent when the
// group was typed as a folder elsewhere.
std::string AturadaEsborrat(const std::string &dir_grup, const std::string &programes)
{
    // With "c:\P" as the Programs folder, the group "c:\P\A\KX" stops at "c:\P", so an emptied "A"
    // may go too. A group at "d:\X\KX" stops at "d:\X".
    std::string p = SenseSeparadorFinal(programes);
    if (dir_grup.size() > p.size() && KxIgualsSenseCas1252(dir_grup.substr(0, p.size()), p) &&
        EsSep(dir_grup[p.size()]))
        return p;
    // Shortcuts put straight into the Programs folder must not lead to the deletion of that
    // folder.
    if (KxIgualsSenseCas1252(dir_grup, p)) return p;
    return SenseSeparadorFinal(DonaDirectoriDeCami(dir_grup.c_str()));
}
} // namespace

// ---- shell-link files ----

int CreaEnllacLnk(const char *desti, const char *arguments, const char *fitxer_enllac,
                  const char *dir_treball, int mostra)
{
    // Returns 1 when the file was written, like the other .lnk and .url writers here. The desktop,
    // console and group functions use 0 for success, so the results must not be mixed.
    if (!desti || !fitxer_enllac) return 0;
    KX_ENLLAC_SHELL e;
    e.Desti = desti;
    e.Arguments = Text(arguments);
    e.DirTreball = Text(dir_treball);
    e.MostraFinestra = mostra;
    return SubstitueixFitxer(fitxer_enllac, EscriuLnk, &e) ? 1 : 0;
}

int PosaIconaEnllac(const char *fitxer_enllac, const char *fitxer_icona, int index)
{
    // The shortcut is read back, changed and written again, so it must already exist and have a
    // target: this call comes after CreaEnllacLnk.
    KX_ENLLAC_SHELL e;
    if (!fitxer_enllac || !KxLlegeixEnllacShell(fitxer_enllac, e) || e.Desti.empty()) return 0;
    e.FitxerIcona = Text(fitxer_icona);
    e.IndexIcona = index;
    return SubstitueixFitxer(fitxer_enllac, EscriuLnk, &e) ? 1 : 0;
}

int CreaEnllacUrl(const char *fitxer_enllac, const char *adreca, const char *dir_treball, int mostra)
{
    if (!fitxer_enllac || !adreca || !*adreca) return 0;
    // The smallest file is the section header and the URL line; the working folder and show
    // command are added only when they say something. SW_SHOWMAXIMIZED, for example, gives
    // "ShowCommand=3".
    std::vector<std::string> linies = {std::string("[") + SECCIO_URL + "]", std::string("URL=") + adreca};
    if (dir_treball && *dir_treball) linies.push_back(std::string("WorkingDirectory=") + dir_treball);
    // The normal show command is the default and is not written.
    if (mostra != SW_SHOWNORMAL) linies.push_back("ShowCommand=" + std::to_string(mostra));
    std::string text = UneixLinies(linies);
    return SubstitueixFitxer(fitxer_enllac, EscriuText, &text) ? 1 : 0;
}

int CreaEnllacUrlAmbIcona(const char *fitxer_enllac, const char *fitxer_icona, int index)
{
    std::vector<std::string> linies;
    size_t primera, fi;
    if (!fitxer_enllac || !LlegeixLinies(fitxer_enllac, linies) ||
        !CercaSeccio(linies, SECCIO_URL, primera, fi))
        return 0;
    // A shortcut without an address is refused rather than given an icon.
    size_t url = CercaClau(linies, primera, fi, "URL");
    if (url == std::string::npos || NetejaBlancs(linies[url].substr(linies[url].find('=') + 1)).empty())
        return 0;
    const std::pair<const char *, std::string> valors[] = {{"IconIndex", std::to_string(index)},
                                                           {"IconFile", Text(fitxer_icona)}};
    for (const auto &[clau, valor] : valors)
    {
        std::string linia = std::string(clau) + "=" + valor;
        // An existing line is replaced where it stands, so the other lines keep their order.
        size_t i = CercaClau(linies, primera, fi, clau);
        if (i != std::string::npos)
            linies[i] = linia;
        else
        {
            // After the section's last line that is not blank.
            size_t on = fi;
            while (on > primera && NetejaBlancs(linies[on - 1]).empty())
                --on;
            linies.insert(linies.begin() + static_cast<std::ptrdiff_t>(on), linia);
            ++fi;
        }
    }
    std::string text = UneixLinies(linies);
    return SubstitueixFitxer(fitxer_enllac, EscriuText, &text) ? 1 : 0;
}

int DonaPIDLDeCami(LPITEMIDLIST *llista, const char *cami)
{
    // On success the caller owns the list and frees it with ILFree; for an empty path or a failure
    // it is set to null.
    if (!llista) return 0;
    *llista = cami && *cami ? ILCreateFromPath(cami) : nullptr;
    return *llista ? 1 : 0;
}

// ---- special folders ----

int DonaDirectoriProgrames(int ambit, char *carpeta)
{
    // Any scope other than all users means the current user. The buffer needs MAX_PATH characters,
    // and FALSE keeps the system from creating a missing folder.
    int csidl = ambit == AMBIT_ACCESSOS_TOTS_USUARIS ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS;
    return SHGetSpecialFolderPath(nullptr, carpeta, csidl, FALSE) ? 1 : 0;
}

int DonaDirectoriEscriptori(int ambit, char *carpeta)
{
    // Without a common desktop folder the user's own is taken. Creation and removal both go
    // through this fallback, so the same scope leads both to the same place.
    if (ambit == AMBIT_ACCESSOS_TOTS_USUARIS &&
        SHGetSpecialFolderPath(nullptr, carpeta, CSIDL_COMMON_DESKTOPDIRECTORY, FALSE))
        return 1;
    return SHGetSpecialFolderPath(nullptr, carpeta, CSIDL_DESKTOPDIRECTORY, FALSE) ? 1 : 0;
}

// ---- the desktop and console shortcuts ----

namespace
{
// The desktop shortcut's file; its bare name when the scope has no desktop folder.
std::string FitxerEnllacEscriptori(int ambit, const char *nom)
{
    char escriptori[MAX_PATH];
    const std::string fitxer = Text(nom) + ".lnk";
    return DonaDirectoriEscriptori(ambit, escriptori) ? Uneix(escriptori, fitxer) : fitxer;
}
} // namespace

int CreaEnllacEscriptori(int ambit, const char *nom, const char *dir_programa, const char *dir_treball)
{
    char escriptori[MAX_PATH];
    if (!nom || !dir_programa || !DonaDirectoriEscriptori(ambit, escriptori)) return 1;
    const std::string enllac = Uneix(escriptori, std::string(nom) + ".lnk");
    const std::string programa = Uneix(SenseSeparadorFinal(dir_programa), PROGRAMA_PRINCIPAL);
    // The shortcut decides the result; a failure to set its icon afterwards is ignored, as the
    // shortcut works without it.
    if (!CreaEnllacLnk(programa.c_str(), "", enllac.c_str(), dir_treball, SW_SHOWMAXIMIZED)) return 1;
    PosaIconaEnllac(enllac.c_str(), programa.c_str(), 1);
    return 0;
}

int EsborraEnllacEscriptori(int ambit, const char *nom)
{
    char escriptori[MAX_PATH];
    // The scope and name must be those used at creation, since the path is built again from them.
    if (!nom || !DonaDirectoriEscriptori(ambit, escriptori)) return 1;
    const std::string enllac = Uneix(escriptori, std::string(nom) + ".lnk");
    return EsborraFitxer(enllac.c_str()) == 0 ? 0 : 1;
}

int CreaEnllacConsola(const char *carpeta, const char *dir_treball)
{
    char sistema[MAX_PATH];
    const std::string enllac = Uneix(Text(carpeta), NOM_ENLLAC_CONSOLA);
    UINT n = GetSystemDirectory(sistema, sizeof sistema);
    // GetSystemDirectory gives 0 on failure and the size it needs when the buffer is too small, so
    // only a length between the two means a usable path.
    const std::string cmd = n > 0 && n < sizeof sistema ? Uneix(sistema, "cmd.exe") : std::string();
    if (!carpeta || cmd.empty() || ComprovaAccesFitxer(cmd.c_str(), 0) != 0 ||
        !CreaEnllacLnk(cmd.c_str(), "", enllac.c_str(), dir_treball, SW_SHOWNORMAL))
    {
        MostraErrorMissatge(msg_inst_kxr::No_puc_crear_s_acces_cmd_a_s, enllac, carpeta);
        return 1;
    }
    return 0;
}

// ---- the group ----

int ComprovaDirectoriAccessos(HWND propietari, const char *carpeta, const char *nom_grup, bool pregunta)
{
    if (!carpeta || !*carpeta) return 0;
    // The messages show the name as the user typed it, or the folder when there is no name.
    const char *nom = nom_grup ? nom_grup : carpeta;
    if (pregunta && ComprovaAccesFitxer(carpeta, 0) != 0)
    {
        // Inside this block the string hides the bool parameter of the same name.
        const std::string pregunta = FormataMissatge(msg_inst_kxr::Grup_programes_s_no_existeix_Crear, nom);
        if (CaixaMissatge(propietari, pregunta.c_str(), TITOL_PROGRAMA, MB_YESNO | MB_ICONQUESTION, IDYES) !=
            IDYES)
            return 0;
    }
    // Opening the probe file also makes the folders that are missing. Deleting it leaves them in
    // place, so after a result of 1 the group folder exists and can take the shortcuts.
    const std::string prova = Uneix(carpeta, FITXER_PROVA);
    FILE *f = ObreFitxerCreantDirectoris(prova.c_str(), "wt");
    if (!f)
    {
        MostraErrorFormat("%s %s",
                          FormataMissatge(msg_inst_kxr::Nom_grup_programes_s_incorrecte, nom).c_str(),
                          DonaTextMissatge(msg_inst_kxr::Protegit_escriptura).c_str());
        return 0;
    }
    fclose(f);
    EsborraFitxer(prova.c_str());
    return 1;
}

int CreaAccessosDirectes(HWND propietari, const char *nom_grup, const char *codi_edicio,
                         const char *dir_programa, const char *dir_treball, const char *programa_instalacio,
                         bool mostra_dialeg, bool amb_desinstalacio, std::string *dir_grup_fet,
                         std::vector<std::string> *no_fets)
{
    // Emptied first, so that a caller sees an empty folder after any return before the group was
    // settled.
    if (dir_grup_fet) dir_grup_fet->clear();
    if (!nom_grup || !dir_programa || !programa_instalacio) return 1;
    char dir_grup[MIDA_CAMI] = "", programes[MIDA_CAMI] = "";
    const int triat = TriaGrup(propietari, nom_grup, codi_edicio, mostra_dialeg, false, dir_grup, programes);
    // Without the dialog the group goes where the common folders are, as far as they exist.
    const int ambit = triat == AMBIT_ACCESSOS_CAP && !mostra_dialeg ? AMBIT_ACCESSOS_TOTS_USUARIS : triat;

    const std::string dir = SenseSeparadorFinal(dir_programa);
    const std::string principal = Uneix(dir, PROGRAMA_PRINCIPAL);
    // The items in their order; the uninstall item only with the program it starts.
    std::vector<std::string> items = {Uneix(dir_grup, NOM_ENLLAC_PRINCIPAL),
                                      Uneix(dir_grup, NOM_ENLLAC_VISOR), Uneix(dir_grup, NomEnllacWeb())};
    if (amb_desinstalacio) items.push_back(Uneix(dir_grup, NomEnllacDesinstalacio()));
    // False when the dialog was accepted with the desktop box cleared; the group is still made
    // then.
    const bool escriptori = ambit == AMBIT_ACCESSOS_TOTS_USUARIS || ambit == AMBIT_ACCESSOS_USUARI;
    // What a stop leaves unmade: the items from `primer` on and the desktop shortcut.
    auto Atura = [&](size_t primer)
    {
        // Appends to the caller's list and returns 1, so a stop can be returned directly. If the
        // viewer shortcut fails, Atura(1) lists the viewer, the web shortcut, the uninstall item
        // if wanted, and the desktop shortcut.
        if (no_fets)
        {
            no_fets->insert(no_fets->end(), items.begin() + static_cast<std::ptrdiff_t>(primer), items.end());
            if (escriptori) no_fets->push_back(FitxerEnllacEscriptori(ambit, nom_grup));
        }
        return 1;
    };
    // Skipped in the dialog: the user's choice, nothing to report.
    if (triat == AMBIT_ACCESSOS_CAP) return mostra_dialeg ? 1 : Atura(0);
    // With the dialog this check was already made when the user pressed OK.
    if (!mostra_dialeg && !ComprovaDirectoriAccessos(propietari, dir_grup, nom_grup, false)) return Atura(0);
    // Recorded before the first item is written, so the caller knows the folder even if the loop
    // stops halfway.
    if (dir_grup_fet) *dir_grup_fet = SenseSeparadorFinal(dir_grup);

    for (size_t i = 0; i < items.size(); ++i)
    {
        const char *fitxer = items[i].c_str();
        bool fet;
        // The case numbers follow the order in which items was filled; a change to one needs the
        // same change to the other.
        switch (i)
        {
        case 0:
            fet = CreaEnllacLnk(principal.c_str(), "", fitxer, dir_treball, SW_SHOWMAXIMIZED);
            // Index 1 is the second icon of the program, as for the desktop shortcut; a failure
            // here does not stop the group.
            if (fet) PosaIconaEnllac(fitxer, principal.c_str(), 1);
            break;
        case 1:
            fet = CreaEnllacLnk(Uneix(dir, VISOR_TAULES).c_str(), "", fitxer, dir_treball, SW_SHOWNORMAL);
            break;
        case 2:
            fet = CreaEnllacUrl(fitxer, WEB_SUITE, dir_treball, SW_SHOWMAXIMIZED);
            break;
        default:
            // The same folder, quoted as in the uninstall entry, so that the removal finds this folder.
            fet = CreaEnllacLnk(DonaCamiProgramaDesinstalacio(dir.c_str(), programa_instalacio).c_str(),
                                DonaArgumentsDesinstalacio(dir.c_str()).c_str(), fitxer, dir_treball,
                                SW_SHOWNORMAL);
            break;
        }
        if (!fet) return Atura(i);
    }

    // Without the uninstall item the result is 1 even when the other shortcuts were made, and
    // nothing is added to no_fets for it.
    int r = amb_desinstalacio ? 0 : 1;
    if (escriptori && CreaEnllacEscriptori(ambit, nom_grup, dir.c_str(), dir_treball) != 0)
    {
        // The group stays in place when only the desktop shortcut fails.
        if (no_fets) no_fets->push_back(FitxerEnllacEscriptori(ambit, nom_grup));
        r = 1;
    }
    return r;
}

int EsborraAccessosDirectes(HWND propietari, const char *nom_grup, const char *codi_edicio,
                            bool mostra_dialeg, const char *dir_grup_registrat)
{
    if (!nom_grup) return 1;
    char dir_grup[MIDA_CAMI] = "", programes[MIDA_CAMI] = "";
    const int ambit =
        TriaGrup(propietari, nom_grup, codi_edicio, mostra_dialeg, true, dir_grup, programes, dir_grup_registrat);
    if (ambit == AMBIT_ACCESSOS_CAP) return 1;
    const std::string grup = SenseSeparadorFinal(dir_grup);
    // Worked out before the loop, as it limits how far up emptied folders may be deleted.
    const std::string aturada = AturadaEsborrat(grup, programes);
    // Only these four names are deleted, so a group folder holding anything else is not empty and
    // stays. The results are not looked at: an item already gone does not keep the others from
    // being removed.
    for (const std::string &nom : {std::string(NOM_ENLLAC_PRINCIPAL), std::string(NOM_ENLLAC_VISOR),
                                   NomEnllacWeb(), NomEnllacDesinstalacio()})
        EsborraFitxerIDirectorisBuits(Uneix(grup, nom).c_str(), aturada.c_str());
    // In the dialog, clearing the box keeps the desktop shortcut; without the dialog it is removed
    // along with the group.
    if (ambit == AMBIT_ACCESSOS_TOTS_USUARIS || ambit == AMBIT_ACCESSOS_USUARI)
        EsborraEnllacEscriptori(ambit, nom_grup);
    return 0;
}

// ---- the dialog and the folder browser ----

INT_PTR CALLBACK ProcDialegAccessosDirectes(HWND dialeg, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
        return IniciaDialegAccessos(dialeg, reinterpret_cast<PARAMETRES_DIALEG_ACCESSOS *>(lparam));
    case WM_COMMAND:
        switch (LOWORD(wparam))
        {
        case ID_ACCESSOS_EXPLORA:
        {
            const std::string titol = FormataMissatge(msg_inst_kxr::Selecciona_grup_programes_s,
                                                      g_parametres ? g_parametres->CodiEdicio : nullptr);
            // The browser starts from the scope checked at this moment, not from the one first
            // proposed.
            NavegaDirectoriAccessos(dialeg, ID_ACCESSOS_NOM_GRUP, titol.c_str(),
                                    IsDlgButtonChecked(dialeg, ID_ACCESSOS_TOTS_USUARIS) == BST_CHECKED);
            return 1;
        }
        case IDOK:
            AcceptaDialegAccessos(dialeg);
            return 1;
        case IDCANCEL:
            // Ends with the code for no group, which makes both group operations return without
            // touching a shortcut.
            EndDialog(dialeg, AMBIT_ACCESSOS_CAP);
            return 1;
        }
        break;
    }
    // Zero leaves the message to the dialog manager's default handling.
    return 0;
}

void RegistraPlantillaAccessosDirectes()
{
    // The template is a constant at file scope, so the registered pointer stays valid for the
    // whole run.
    KxRegistraPlantillaDialeg(&kPlantillaAccessos);
}

int CALLBACK ProcRetornNavegaAccessos(HWND finestra, UINT missatge, LPARAM lparam, LPARAM dades)
{
    if (missatge == BFFM_INITIALIZED)
    {
        const char *inicial = reinterpret_cast<const char *>(dades);
        LPITEMIDLIST llista = nullptr;
        if (inicial && DonaPIDLDeCami(&llista, inicial))
        {
            // FALSE says that lparam is an item list and not a path string. SendMessage returns
            // only after the selection has been handled, so the list can be freed right after it.
            SendMessage(finestra, BFFM_SETSELECTION, FALSE, reinterpret_cast<LPARAM>(llista));
            ILFree(llista);
        }
    }
    else if (missatge == BFFM_SELCHANGED)
    {
        // The status line and the OK button follow the selection as in the installation folders.
        ProcRetornNavegaDirectori(finestra, missatge, lparam, 0);
    }
    return 0;
}

void NavegaDirectoriAccessos(HWND dialeg, int id_edit, const char *titol, bool tots_usuaris)
{
    const int ambit = tots_usuaris ? AMBIT_ACCESSOS_TOTS_USUARIS : AMBIT_ACCESSOS_USUARI;
    char programes[MAX_PATH];
    // Without a Programs folder the button does nothing and the edit field keeps its text.
    if (!DonaDirectoriProgrames(ambit, programes)) return;
    LPITEMIDLIST arrel = nullptr;
    if (!DonaPIDLDeCami(&arrel, programes)) return;
    char nom[MIDA_CAMI] = "";
    GetDlgItemText(dialeg, id_edit, nom, sizeof nom);
    // Kept in a global string because the callback gets a raw pointer to its text and reads it
    // while the browser is open.
    g_seleccio_inicial = DirectoriGrup(programes, nom);

    char triat[MAX_PATH] = "";
    BROWSEINFO info = {};
    info.hwndOwner = dialeg;
    // As the root of the tree, the Programs folder limits the choice to itself and what lies below
    // it.
    info.pidlRoot = arrel;
    info.pszDisplayName = triat;
    info.lpszTitle = titol;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    info.lpfn = ProcRetornNavegaAccessos;
    info.lParam = reinterpret_cast<LPARAM>(g_seleccio_inicial.c_str());
    LPITEMIDLIST resultat = SHBrowseForFolder(&info);
    // Freed before the test for a cancelled browser, so both ways out release it.
    ILFree(arrel);
    if (!resultat) return;
    char cami[MAX_PATH];
    BOOL te_cami = SHGetPathFromIDList(resultat, cami);
    ILFree(resultat);
    if (!te_cami) return;

    // Relative to the Programs folder; empty for that folder itself.
    std::string elegit = SenseSeparadorFinal(cami), base = SenseSeparadorFinal(programes);
    // With "c:\P" as the Programs folder, choosing "c:\P\KX" writes "KX" into the field, which
    // DirectoriGrup later resolves to the same folder. A path outside it would be kept whole.
    std::string relatiu = elegit;
    if (KxIgualsSenseCas1252(elegit, base))
        relatiu.clear();
    else if (elegit.size() > base.size() && KxIgualsSenseCas1252(elegit.substr(0, base.size()), base) &&
             EsSep(elegit[base.size()]))
        relatiu = elegit.substr(base.size() + 1);
    SetDlgItemText(dialeg, id_edit, relatiu.c_str());
}
