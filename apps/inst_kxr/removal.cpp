#include "inst_kxr/removal.h"

#include "inst_kxr/associations.h"
#include "inst_kxr/uninstall_entry.h"
#include "inst_kxr/install_dialogs.h"
#include "inst_kxr/installation.h"
#include "inst_kxr/main_window.h"
#include "inst_kxr/shortcuts.h"
#include "inst_kxr/startup.h"

#include "general/file_system.h"
#include "general/folders.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/strings.h"
#include "win32/paths.h"
#include "win32/special_folders.h"
#include "win32/version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace
{
namespace fs = std::filesystem;

char g_missatge[1024];

const char *const PROGRAMA_PRINCIPAL = "DO32.exe";
const char *const CODI_EDICIO = "KXR";

const uint16_t kDesinstalacioNoAcabada = 10109;
const uint16_t kInstalacioNoAcabada = 10107;
const uint16_t kEsborratEnReiniciar = 10071;
const uint16_t kNoTrobatFitxer = 10517;
const uint16_t kArrelOSistema = 10519;
const uint16_t kEsEnllac = 10520;
const uint16_t kDirectoriSeraEsborrat = 877;
const uint16_t kSegurContinuar = 510;

// The special folders that no removal may take, nor any folder that holds one of them.
const int kCarpetesSistema[] = {
    CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS,         CSIDL_PERSONAL,        CSIDL_STARTMENU,
    CSIDL_APPDATA,          CSIDL_COMMON_STARTMENU, CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_COMMON_APPDATA,   CSIDL_WINDOWS,          CSIDL_SYSTEM,          CSIDL_PROGRAM_FILES};

void MostraAmbCami(uint16_t numero, const char *cami)
{
    snprintf(g_missatge, sizeof g_missatge, stb(0, numero, 3), cami);
    MostraError(g_missatge);
}

// The real location of a path (links of the folders above resolved), for comparisons.
fs::path Canonic(const std::string &posix)
{
    std::error_code e;
    fs::path p = fs::weakly_canonical(fs::path(posix), e);
    if (e) p = fs::path(posix).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return fs::path(s);
}

fs::path CanonicDeWindows(const std::string &windows)
{
    std::string posix;
    if (windows.empty() || !KxRutaAPosix(windows.c_str(), posix)) return fs::path();
    return Canonic(posix);
}

// True when `a` is `b` or one of the folders above it.
bool ConteOEsIgual(const fs::path &a, const fs::path &b)
{
    if (a.empty() || b.empty()) return false;
    const std::string sa = a.string(), sb = b.string();
    if (sa == "/") return true;
    return sb == sa || (sb.size() > sa.size() && sb.compare(0, sa.size(), sa) == 0 && sb[sa.size()] == '/');
}

// A drive root, a top folder of the file system, a folder of Windows or of the user profiles, the
// home or temporary folder, or a folder that holds any of them.
bool EsCarpetaProtegida(const char *windows, const fs::path &carpeta)
{
    if (EsArrelCami(windows) || carpeta.empty() || carpeta == "/" || carpeta.parent_path() == "/")
        return true;
    std::vector<fs::path> protegides;
    for (int csidl : kCarpetesSistema)
        protegides.push_back(CanonicDeWindows(KxCamiCarpetaEspecial(csidl)));
    for (char unitat = 'A'; unitat <= 'Z'; ++unitat)
    {
        std::string arrel = KxCarpetaUnitat(unitat);
        if (!arrel.empty()) protegides.push_back(Canonic(arrel));
    }
    protegides.push_back(Canonic(KxArrelUNC()));
    if (const char *home = getenv("HOME"); home && *home) protegides.push_back(Canonic(home));
    char temporal[MIDA_CAMI];
    if (DonaDirectoriTemporalSistema(sizeof temporal, temporal) > 0)
        protegides.push_back(CanonicDeWindows(temporal));
    for (const fs::path &p : protegides)
        if (ConteOEsIgual(carpeta, p)) return true;
    // Nothing inside the Windows folder either.
    return ConteOEsIgual(CanonicDeWindows(KxCamiCarpetaEspecial(CSIDL_WINDOWS)), carpeta);
}

bool EsEnllacSimbolic(const std::string &posix)
{
    std::string net = posix;
    while (net.size() > 1 && net.back() == '/')
        net.pop_back();
    struct stat st;
    return lstat(net.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Windows 95 family, or NT 4 and later: the systems with a Start menu.
bool TeMenuInici()
{
    OSVERSIONINFO versio = {};
    if (VersioSistema)
        versio = *VersioSistema;
    else
    {
        versio.dwOSVersionInfoSize = sizeof versio;
        if (!GetVersionEx(&versio)) return false;
    }
    return versio.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ||
           (versio.dwPlatformId == VER_PLATFORM_WIN32_NT && versio.dwMajorVersion >= 4);
}
} // namespace

int DesinstalaPrograma(HWND propietari, const char *dir_programa)
{
    if (!dir_programa || !*dir_programa)
    {
        snprintf(g_missatge, sizeof g_missatge, stb(0, kNoTrobatFitxer, 3), "do32.exe", "");
        MostraError(g_missatge);
        return 1;
    }
    std::string posix;
    if (KxRutaAPosix(dir_programa, posix))
    {
        // Refused whatever the folder holds.
        if (EsCarpetaProtegida(dir_programa, Canonic(posix)))
        {
            MostraAmbCami(kArrelOSistema, dir_programa);
            return 1;
        }
        // Deleting a link would leave the installation where it points; following it would
        // delete outside the folder named.
        if (EsEnllacSimbolic(posix))
        {
            MostraAmbCami(kEsEnllac, dir_programa);
            return 1;
        }
    }

    std::string principal = dir_programa;
    if (principal.back() != '\\' && principal.back() != '/') principal += '\\';
    principal += PROGRAMA_PRINCIPAL;
    if (ComprovaAccesFitxer(principal.c_str(), 0) != 0)
    {
        snprintf(g_missatge, sizeof g_missatge, stb(0, kNoTrobatFitxer, 3), "do32.exe", dir_programa);
        MostraError(g_missatge);
        return 1;
    }

    snprintf(g_missatge, sizeof g_missatge, stb(0, kDirectoriSeraEsborrat, 3), dir_programa);
    AfegeixCadenaLimitada(g_missatge, " ", sizeof g_missatge);
    AfegeixCadenaLimitada(g_missatge, stb(0, kSegurContinuar, 3), sizeof g_missatge);
    if (CaixaMissatge(propietari, g_missatge, TitolInstalador, MB_OKCANCEL | MB_ICONQUESTION, IDOK) != IDOK)
        return 1;

    switch (EsborraFitxerAmbShell(propietari, dir_programa, ESBORRA_SHELL_DIFERIT))
    {
    case 0:
        return 0;
    case 2:
        MostraAmbCami(kEsborratEnReiniciar, NomVisible);
        return 0;
    default:
        return 1;
    }
}

void ExecutaDesinstalacio(HWND finestra, uint32_t tipus)
{
    const bool completa = tipus != TIPUS_DESINSTALACIO_FITXERS;
    CopiaCadenaLimitada(DirDesti, DirInstalacio ? DirInstalacio : "c:\\KeraXon", MIDA_CAMI);
    if (MostraDialegDirectori(finestra, PLANTILLA_DIRECTORI_NOMES_PROGRAMA) != IDOK)
    {
        AbandonaInstalacio(finestra, kDesinstalacioNoAcabada);
        return;
    }
    if (DesinstalaPrograma(finestra, DirDesti) != 0)
    {
        AbandonaInstalacio(finestra, completa ? kDesinstalacioNoAcabada : kInstalacioNoAcabada);
        return;
    }
    if (completa)
    {
        DesfaEnllacosExtensions();
        if (TeMenuInici()) EsborraAccessosDirectes(finestra, NomVisible, CODI_EDICIO, true);
        EsborraEntradaDesinstalacio(ClauDesinstalacio);
    }
    PostMessage(finestra, WM_COMMAND, ORDRE_ABANDONA, 0);
}
