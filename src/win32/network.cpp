/*
 * Answers the network calls from folders and environment variables, with no traffic of its own.
 * WNetAddConnection checks a share's folder and stores it in KX_DRIVE_X; ConnexioUnitat reads that
 * variable back and turns it into a UNC name, on which WNetGetConnection and WNetGetUniversalName
 * rest. The dialog is a front end to the same WNetAddConnection: its procedure fills the drive
 * list and Connecta makes the connection or shows the failure. The environment is the only state
 * shared between calls, so a mapping holds for this process and is seen by the next lookup.
 */
#include "win32/network.h"

#include "win32/codepages.h"
#include "win32/dialogs.h"
#include "win32/errors.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// "\\server\share\rest" of a drive whose folder lies below the UNC root; empty otherwise.
std::string ConnexioUnitat(char lletra)
{
    // Variable names are case-sensitive, so the letter is raised first: 'x' and 'X' both read
    // KX_DRIVE_X.
    const std::string var =
        std::string("KX_DRIVE_") + static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(lletra)));
    const char *v = getenv(var.c_str());
    // C: and Z: have a folder even without a variable, but such a default is no connection.
    if (!v || !*v) return std::string();
    std::string carpeta = KxCarpetaUnitat(lletra);
    std::string arrel = KxArrelUNC();
    // The "/" belongs to the comparison: with the root /srv/unc, a drive at /srv/unc2 must not
    // pass as lying below it. A match also proves that the substr below starts within the text.
    if (carpeta.compare(0, arrel.size() + 1, arrel + "/") != 0) return std::string();
    std::string resta = carpeta.substr(arrel.size() + 1);
    // Server and share at least.
    size_t b = resta.find('/');
    // With the root /srv/unc, the folder /srv/unc/nas/data leaves "nas/data" and gives
    // "\\nas\data"; "nas" or "nas/" alone names no share.
    if (b == std::string::npos || b == 0 || b + 1 >= resta.size()) return std::string();
    return "\\\\" + KxNomsAWindows(resta);
}

// Tests the first two characters only, so a path passes as well as a bare drive; callers that want
// the bare drive also test that nom[2] ends the text.
bool EsUnitat(LPCSTR nom)
{
    return nom && isalpha(static_cast<unsigned char>(nom[0])) && nom[1] == ':';
}

bool EsSep(char c)
{
    return c == '\\' || c == '/';
}

// stat follows links, so a link to a folder counts as a folder.
bool EsCarpeta(const std::string &posix)
{
    struct stat st;
    return stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of a UNC name ("\\\\server\\share..."), without a final separator; empty when it
// has none.
std::string CarpetaUNC(const std::string &unc)
{
    // A result does not mean that the folder exists: the mapping matches existing names without
    // regard to case and keeps missing ones as given. Callers test it with EsCarpeta.
    std::string complet, posix;
    if (!KxCamiComplet(unc.c_str(), complet) || !KxRutaAPosix(complet.c_str(), posix)) return std::string();
    // WNetAddConnection cuts the share's name off at the last '/', which a final separator would
    // spoil.
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return posix;
}

// ---- The "Map Network Drive" dialog ----

const DWORD kText = WS_VISIBLE | SS_LEFT;
const KX_CONTROL_DIALEG kControlsConnexio[] = {
    {103, "STATIC", "Specify the drive letter for the connection and the folder that you want to connect to:",
     kText, 8, 8, 256, 18},
    {104, "STATIC", "Drive:", kText, 8, 32, 40, 9},
    {KX_ID_DRIVE_MAP_NETWORK, "LISTBOX", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL, 52, 30, 50,
     60},
    {105, "STATIC", "Folder:", kText, 8, 96, 40, 9},
    {KX_ID_FOLDER_MAP_NETWORK, "EDIT", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 52, 94, 212,
     12},
    {106, "STATIC", "Example: \\\\server\\share", kText, 52, 110, 212, 9},
    {IDOK, "BUTTON", "Finish", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 150, 128, 54, 14},
    {IDCANCEL, "BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 210, 128, 54, 14},
};
const char kTitolConnexio[] = "Map Network Drive";
// The control count comes from the array, so a row added there needs no change here.
const KX_PLANTILLA_DIALEG kPlantillaConnexio = {KX_TEMPLATE_MAP_NETWORK_DRIVE,
                                                0,
                                                kTitolConnexio,
                                                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                                    DS_CENTER,
                                                0,
                                                0,
                                                272,
                                                150,
                                                kControlsConnexio,
                                                sizeof kControlsConnexio / sizeof kControlsConnexio[0]};

std::string TextControl(HWND dialeg, int id)
{
    char text[MAX_PATH];
    GetDlgItemText(dialeg, id, text, sizeof text);
    return text;
}

// Finish: the chosen drive is connected to the share typed, or the failure is shown.
void Connecta(HWND dialeg)
{
    HWND llista = GetDlgItem(dialeg, KX_ID_DRIVE_MAP_NETWORK);
    const LRESULT triat = SendMessage(llista, LB_GETCURSEL, 0, 0);
    char unitat[8] = "";
    // LB_GETTEXT is told no buffer size, so the length is asked for first: under 8 it fits
    // `unitat` with its NUL.
    if (triat != LB_ERR && SendMessage(llista, LB_GETTEXTLEN, static_cast<WPARAM>(triat), 0) < 8)
        SendMessage(llista, LB_GETTEXT, static_cast<WPARAM>(triat), reinterpret_cast<LPARAM>(unitat));
    std::string carpeta = TextControl(dialeg, KX_ID_FOLDER_MAP_NETWORK);
    const size_t inici = carpeta.find_first_not_of(" \t"), fi = carpeta.find_last_not_of(" \t");
    // Blanks around the name are typing noise; a text of blanks only becomes empty, which
    // WNetAddConnection refuses.
    carpeta = inici == std::string::npos ? std::string() : carpeta.substr(inici, fi - inici + 1);
    const DWORD r = WNetAddConnection(carpeta.c_str(), nullptr, unitat);
    if (r == NO_ERROR)
    {
        EndDialog(dialeg, IDOK);
        return;
    }
    char text[512];
    // A code without a system text is shown by its number. The dialog is not ended on this way, so
    // the user can correct the entry.
    if (!FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, r, 0, text,
                       sizeof text, nullptr))
        snprintf(text, sizeof text, "Error %lu.", static_cast<unsigned long>(r));
    MessageBox(dialeg, text, kTitolConnexio, MB_OK | MB_ICONERROR);
}

INT_PTR CALLBACK ProcConnexio(HWND dialeg, UINT missatge, WPARAM w, LPARAM)
{
    switch (missatge)
    {
    case WM_INITDIALOG:
    {
        // The free drives; the last one is proposed, as Windows does.
        HWND llista = GetDlgItem(dialeg, KX_ID_DRIVE_MAP_NETWORK);
        for (char lletra = 'D'; lletra <= 'Z'; ++lletra)
        {
            // A drive that has a folder is in use. Z: falls back to "/" when its variable is
            // unset, so the last drive offered is Y: at best.
            if (!KxCarpetaUnitat(lletra).empty()) continue;
            const char nom[3] = {lletra, ':', '\0'};
            SendMessage(llista, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(nom));
        }
        const LRESULT n = SendMessage(llista, LB_GETCOUNT, 0, 0);
        if (n > 0) SendMessage(llista, LB_SETCURSEL, static_cast<WPARAM>(n - 1), 0);
        // Finish waits for a folder.
        EnableWindow(GetDlgItem(dialeg, IDOK), FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(w))
        {
        case KX_ID_FOLDER_MAP_NETWORK:
            if (HIWORD(w) == EN_CHANGE)
            {
                const std::string carpeta = TextControl(dialeg, KX_ID_FOLDER_MAP_NETWORK);
                // Uses the same blanks as the trimming in Connecta, so Finish is enabled only for
                // a text that is not empty once trimmed.
                EnableWindow(GetDlgItem(dialeg, IDOK), carpeta.find_first_not_of(" \t") != std::string::npos);
            }
            return TRUE;
        case IDOK:
            Connecta(dialeg);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialeg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
} // namespace

DWORD WNetGetConnection(LPCSTR local, LPSTR remot, DWORD *longitud)
{
    if (!EsUnitat(local) || local[2] != '\0' || !longitud) return ERROR_BAD_DEVICE;
    std::string unc = ConnexioUnitat(local[0]);
    if (unc.empty()) return ERROR_NOT_CONNECTED;
    // The length must leave room for the NUL: "\\nas\data" has 10 characters and needs 11, the
    // size reported back. A null buffer asks for that size.
    if (!remot || *longitud <= unc.size())
    {
        *longitud = static_cast<DWORD>(unc.size() + 1);
        return ERROR_MORE_DATA;
    }
    memcpy(remot, unc.c_str(), unc.size() + 1);
    return NO_ERROR;
}

DWORD WNetGetUniversalName(LPCSTR cami, DWORD nivell, void *buffer, DWORD *mida)
{
    if (!mida || (nivell != UNIVERSAL_NAME_INFO_LEVEL && nivell != REMOTE_NAME_INFO_LEVEL))
        return ERROR_INVALID_PARAMETER;
    if (!cami || !*cami) return ERROR_BAD_DEVICE;
    // A relative name lies on the current drive.
    std::string complet;
    // `complet` is declared outside this test because `cami` points into it from here on. A UNC
    // path is left as it is and refused just below, having no drive.
    if (!EsUnitat(cami) && !(cami[0] == '\\' && cami[1] == '\\') && KxCamiComplet(cami, complet))
        cami = complet.c_str();
    if (!EsUnitat(cami)) return ERROR_BAD_DEVICE;
    std::string connexio = ConnexioUnitat(cami[0]);
    if (connexio.empty()) return ERROR_NOT_CONNECTED;
    // With X: on "\\nas\data", the path "X:\a/b" leaves "\a\b" and gives "\\nas\data\a\b"; "X:"
    // alone leaves nothing and gives the share itself.
    std::string resta = cami + 2;
    for (char &c : resta)
        if (c == '/') c = '\\';
    if (!resta.empty() && resta[0] != '\\') resta = "\\" + resta;
    std::string universal = connexio + resta;
    size_t cap = nivell == UNIVERSAL_NAME_INFO_LEVEL ? sizeof(UNIVERSAL_NAME_INFO) : sizeof(REMOTE_NAME_INFO);
    // Must count just what is written below, a NUL for each text. For "X:\a" on "\\nas\data" with
    // 8-byte pointers, the first level takes 8 + 13 = 21 bytes and the second 24 + 13 + 11 + 3 =
    // 51.
    size_t cal = cap + universal.size() + 1;
    if (nivell == REMOTE_NAME_INFO_LEVEL) cal += connexio.size() + 1 + resta.size() + 1;
    if (!buffer || *mida < cal)
    {
        *mida = static_cast<DWORD>(cal);
        return ERROR_MORE_DATA;
    }
    char *p = static_cast<char *>(buffer) + cap;
    // Copies a text to `p` and moves `p` past its NUL, so each call continues where the last one
    // ended. The pointers returned lie in the caller's buffer and last only as long as it does.
    auto posa = [&p](const std::string &s)
    {
        char *inici = p;
        memcpy(p, s.c_str(), s.size() + 1);
        p += s.size() + 1;
        return inici;
    };
    if (nivell == UNIVERSAL_NAME_INFO_LEVEL)
        static_cast<LPUNIVERSAL_NAME_INFO>(buffer)->lpUniversalName = posa(universal);
    else
    {
        LPREMOTE_NAME_INFO r = static_cast<LPREMOTE_NAME_INFO>(buffer);
        r->lpUniversalName = posa(universal);
        r->lpConnectionName = posa(connexio);
        r->lpRemainingPath = posa(resta);
    }
    return NO_ERROR;
}

// The order of the checks decides the error reported: the form of the name, the network, the
// server, the share and folder, access, and last the drive. Nothing is changed until all have
// passed.
DWORD WNetAddConnection(LPCSTR remot, LPCSTR, LPCSTR local)
{
    // A server and a share at least.
    if (!remot || !EsSep(remot[0]) || !EsSep(remot[1])) return ERROR_BAD_NET_NAME;
    const std::string nom = remot;
    // In "\\nas\data\sub" the server ends at 5 and the share at 10. "\\nas", "\\nas\" and
    // "\\nas\\data" are refused here; without a third part `fi_recurs` is npos and the share is
    // the whole name.
    const size_t fi_servidor = nom.find_first_of("\\/", 2);
    if (fi_servidor == std::string::npos || fi_servidor == 2 || fi_servidor + 1 >= nom.size() ||
        EsSep(nom[fi_servidor + 1]))
        return ERROR_BAD_NET_NAME;
    const size_t fi_recurs = nom.find_first_of("\\/", fi_servidor + 1);
    // "." and ".." name no server, share or folder of one.
    for (size_t p = 2; p < nom.size();)
    {
        size_t q = nom.find_first_of("\\/", p);
        if (q == std::string::npos) q = nom.size();
        const std::string part = nom.substr(p, q - p);
        // Tested before any mapping: the path completion keeps server and share as they stand, so
        // "\\..\data" would name a folder beside the UNC root.
        if (part == "." || part == "..") return ERROR_BAD_NET_NAME;
        p = q + 1;
    }
    if (!EsCarpeta(KxArrelUNC())) return ERROR_NO_NETWORK;
    const std::string recurs = CarpetaUNC(nom.substr(0, fi_recurs));
    // The share's parent is the server: /srv/unc/nas/data gives /srv/unc/nas. Testing it first
    // tells an unknown server from a missing share.
    const size_t barra = recurs.rfind('/');
    if (barra == std::string::npos || barra == 0 || !EsCarpeta(recurs.substr(0, barra)))
        return ERROR_NO_NET_OR_BAD_PATH;
    const std::string posix = CarpetaUNC(nom);
    if (!EsCarpeta(recurs) || posix.empty() || !EsCarpeta(posix)) return ERROR_BAD_NET_NAME;
    // A share this process may not enter asks for credentials that it cannot give.
    if (access(recurs.c_str(), R_OK | X_OK) != 0 || access(posix.c_str(), R_OK | X_OK) != 0)
        return ERROR_INVALID_PASSWORD;
    // Without a drive name the share is only checked and nothing is recorded.
    if (!local || !*local) return NO_ERROR;
    if (!EsUnitat(local) || local[2] != '\0') return ERROR_BAD_DEVICE;
    if (!KxCarpetaUnitat(local[0]).empty()) return ERROR_ALREADY_ASSIGNED;
    const std::string var =
        std::string("KX_DRIVE_") + static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(local[0])));
    // The variable is the drive table itself: KxCarpetaUnitat reads it at each call, so the drive
    // works at once. The stored path has the case of the folders found, not the case typed.
    setenv(var.c_str(), posix.c_str(), 1);
    return NO_ERROR;
}

DWORD WNetConnectionDialog(HWND owner, DWORD type)
{
    if (type != RESOURCETYPE_DISK) return ERROR_INVALID_PARAMETER;
    if (!EsCarpeta(KxArrelUNC())) return ERROR_NO_NETWORK;
    // DialogBoxParam asks for the template by name, so it is registered first.
    KxRegistraPlantillaDialeg(&kPlantillaConnexio);
    switch (DialogBoxParam(nullptr, KX_TEMPLATE_MAP_NETWORK_DRIVE, owner, ProcConnexio, 0))
    {
    case IDOK:
        return NO_ERROR;
    case IDCANCEL:
        return 0xFFFFFFFFu;
    // The procedure ends the dialog with IDOK or IDCANCEL only, so another value means that it did
    // not run.
    default:
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
