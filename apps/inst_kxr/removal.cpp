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
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "messages/inst_kxr.h"
#include "win32/files.h"
#include "win32/paths.h"
#include "win32/special_folders.h"
#include "win32/version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const char *const PROGRAMA_PRINCIPAL = "DO32.exe";
const char *const PROGRAMA_CLIENT_LAN = "KX_WNT.exe";
const char *const NOM_PROGRAMA_INSTALACIO = "inst_kxr";
const char *const CODI_EDICIO = "KXR";

// `nom` in the folder.
std::string Uneix(const char *carpeta, const char *nom)
{
    std::string r = carpeta ? carpeta : "";
    if (!r.empty() && r.back() != '\\' && r.back() != '/') r += '\\';
    return r + nom;
}

// The special folders that no removal may take, nor any folder that holds one of them.
const int kCarpetesSistema[] = {
    CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS,         CSIDL_PERSONAL,        CSIDL_STARTMENU,
    CSIDL_APPDATA,          CSIDL_COMMON_STARTMENU, CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_COMMON_APPDATA,   CSIDL_WINDOWS,          CSIDL_SYSTEM,          CSIDL_PROGRAM_FILES};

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

// The folder itself is a link (the layer reports one as a reparse point, whatever it points at).
bool EsEnllac(const char *windows)
{
    const DWORD atributs = DonaAtributsFitxer(windows);
    return atributs != INVALID_FILE_ATTRIBUTES && (atributs & FILE_ATTRIBUTE_REPARSE_POINT);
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
// The associations, the Start-menu items and the uninstall entry of the installation in DirDesti.
void DesfaRegistreInstalacio(HWND finestra);
// The removal of a LAN client's installation, whose program folder is the server's.
void DesinstalaClientLAN(HWND finestra, bool completa, const std::string &dir_configuracio);
// Whether DirDesti is the program folder of this computer's LAN client installation.
bool EsClientLAN(const char *dir_programa, std::string &dir_configuracio);
} // namespace

int DesinstalaPrograma(HWND propietari, const char *dir_programa)
{
    if (!dir_programa || !*dir_programa)
    {
        MostraErrorMissatge(msg_inst_kxr::No_trobat_fitxer_s_a_directori_s, "do32.exe", "");
        return 1;
    }
    std::string posix;
    if (KxRutaAPosix(dir_programa, posix))
    {
        // Refused whatever the folder holds.
        if (EsCarpetaProtegida(dir_programa, Canonic(posix)))
        {
            MostraErrorMissatge(msg_inst_kxr::Directori_s_no_es_pot_esborrar_arrel_sistema, dir_programa);
            return 1;
        }
        // Deleting a link would leave the installation where it points; following it would
        // delete outside the folder named.
        if (EsEnllac(dir_programa))
        {
            MostraErrorMissatge(msg_inst_kxr::Directori_s_es_enllac_no_esborrat, dir_programa);
            return 1;
        }
    }

    std::string principal = dir_programa;
    if (principal.back() != '\\' && principal.back() != '/') principal += '\\';
    principal += PROGRAMA_PRINCIPAL;
    if (ComprovaAccesFitxer(principal.c_str(), 0) != 0)
    {
        MostraErrorMissatge(msg_inst_kxr::No_trobat_fitxer_s_a_directori_s, "do32.exe", dir_programa);
        return 1;
    }

    const std::string pregunta =
        FormataMissatge(msg_general::Directori_s_i_subdirectoris_seran_esborrats, dir_programa) + " " +
        DonaTextMissatge(msg_general::Segur_q_vols_continuar);
    if (CaixaMissatge(propietari, pregunta.c_str(), TitolInstalador, MB_OKCANCEL | MB_ICONQUESTION, IDOK) !=
        IDOK)
        return 1;

    switch (EsborraFitxerAmbShell(propietari, dir_programa, ESBORRA_SHELL_DIFERIT))
    {
    case 0:
        return 0;
    case 2:
        MostraErrorMissatge(msg_inst_kxr::Fitxers_s_esborrats_alguns_en_reiniciar, NomVisible);
        return 0;
    default:
        return 1;
    }
}

namespace
{
bool EsClientLAN(const char *dir_programa, std::string &dir_configuracio)
{
    dir_configuracio.clear();
    switch (
        LlegeixClientLANEntrada(ClauDesinstalacio, dir_programa, NOM_PROGRAMA_INSTALACIO, dir_configuracio))
    {
    case 1:
        return true;
    case 0:
        return false;
    default:
        // Nothing recorded on this computer: a server's folder, known by its client marker, is
        // never deleted from here.
        return ComprovaAccesFitxer(Uneix(dir_programa, PROGRAMA_CLIENT_LAN).c_str(), 0) == 0;
    }
}
} // namespace

void ExecutaDesinstalacio(HWND finestra, uint32_t tipus)
{
    const bool completa = tipus != TIPUS_DESINSTALACIO_FITXERS;
    CopiaCadenaLimitada(DirDesti, DirInstalacio ? DirInstalacio : "c:\\KeraXon", MIDA_CAMI);
    if (MostraDialegDirectori(finestra, PLANTILLA_DIRECTORI_NOMES_PROGRAMA) != IDOK)
    {
        AbandonaInstalacio(finestra, msg_inst_kxr::Desinstalacio_no_acabada);
        return;
    }
    std::string dir_configuracio;
    if (EsClientLAN(DirDesti, dir_configuracio))
    {
        DesinstalaClientLAN(finestra, completa, dir_configuracio);
        return;
    }
    if (DesinstalaPrograma(finestra, DirDesti) != 0)
    {
        AbandonaInstalacio(finestra, completa ? msg_inst_kxr::Desinstalacio_no_acabada
                                              : msg_inst_kxr::Instalacio_no_acabada);
        return;
    }
    if (completa) DesfaRegistreInstalacio(finestra);
    PostMessage(finestra, WM_COMMAND, ORDRE_ABANDONA, 0);
}

namespace
{
void DesfaRegistreInstalacio(HWND finestra)
{
    // The group that the installation made, read before its entry goes.
    const std::string grup = DonaGrupEntradaDesinstalacio(ClauDesinstalacio, DirDesti, NOM_PROGRAMA_INSTALACIO);
    DesfaEnllacosExtensions(DirDesti);
    if (TeMenuInici())
        EsborraAccessosDirectes(finestra, NomVisible, CODI_EDICIO, true, grup.empty() ? nullptr : grup.c_str());
    EsborraEntradaDesinstalacio(ClauDesinstalacio);
}

void DesinstalaClientLAN(HWND finestra, bool completa, const std::string &dir_configuracio)
{
    // Only what this client's installation made goes; the program files are the server's.
    if (!completa)
    {
        MostraErrorMissatge(msg_inst_kxr::Client_LAN_no_esborra_fitxers_s, DirDesti);
        AbandonaInstalacio(finestra, msg_inst_kxr::Instalacio_no_acabada);
        return;
    }
    const std::string pregunta =
        FormataMissatge(msg_inst_kxr::Client_LAN_de_s_esborra_accessos, DirDesti, DirDesti) + " " +
        DonaTextMissatge(msg_general::Segur_q_vols_continuar);
    if (CaixaMissatge(finestra, pregunta.c_str(), TitolInstalador, MB_OKCANCEL | MB_ICONQUESTION, IDOK) !=
        IDOK)
    {
        AbandonaInstalacio(finestra, msg_inst_kxr::Desinstalacio_no_acabada);
        return;
    }
    DesfaRegistreInstalacio(finestra);
    // The console shortcut that the installation put into the client's configuration folder.
    if (!dir_configuracio.empty()) EsborraFitxer(Uneix(dir_configuracio.c_str(), NOM_ENLLAC_CONSOLA).c_str());
    PostMessage(finestra, WM_COMMAND, ORDRE_ABANDONA, 0);
}
} // namespace
