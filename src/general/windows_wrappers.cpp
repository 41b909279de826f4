/*
 * Gathers the program's Win32 calls behind thin functions, and adds queries about the Windows
 * version, processor width and environment. Many texts bound for the system pass through
 * TextAPISenseConversio, which returns them unchanged, so that is one point where a conversion
 * would take effect. The version tests rest on DonaVersioWindows, which picks Codi9x or CodiNT by
 * platform. Functions that may be missing from kernel32 are looked up at run time, and their
 * absence is reported with the system's last error.
 */
#include "general/windows_wrappers.h"

#include "general/charsets.h"
#include "general/memory_blocks.h"
#include "general/message_hooks.h"
#include "messages/general.h"
#include "win32/errors.h"
#include "win32/library_loading.h"
#include "win32/module.h"
#include "win32/process.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Default language of the system's texts: MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT).
const DWORD IDIOMA_SISTEMA_DEFECTE = 0x0400;

char *CopiaLimitada(char *desti, const char *font, size_t mida)
{
    // mida counts the terminator: size 4 cuts \"abcdef\" to \"abc\". Size 0 writes nothing, and at
    // most mida - 1 characters of the source are examined. The two areas must not overlap.
    if (mida == 0) return desti;
    size_t n = strnlen(font, mida - 1);
    memcpy(desti, font, n);
    desti[n] = '\0';
    return desti;
}

// The message of a function missing from kernel32, with the system's reason.
void MostraFuncioNoTrobada(const char *crida)
{
    char error[256] = "";
    // Reads the thread's last error, so callers must come here straight after the failed lookup,
    // before FreeLibrary can replace it.
    DonaTextDarrerErrorSistema(error, sizeof error);
    InformaError((std::string(crida) + ":\n" + error).c_str());
}

uint32_t CodiNT(const OSVERSIONINFO &v)
{
    if (v.dwMajorVersion < 5) return VERSIO_WINNT4;
    if (v.dwMajorVersion == 5)
    {
        if (v.dwMinorVersion == 0) return VERSIO_WIN2000;
        return v.dwMinorVersion == 1 ? VERSIO_WINXP : VERSIO_WIN2003;
    }
    // From version 6 on, workstation and server share their version numbers; just the product type
    // in the extended structure tells them apart.
    OSVERSIONINFOEX ex;
    memset(&ex, 0, sizeof ex);
    ex.dwOSVersionInfoSize = sizeof ex;
    if (!GetVersionEx(reinterpret_cast<LPOSVERSIONINFO>(&ex))) return VERSIO_WINDOWS_DESCONEGUDA;
    bool estacio = ex.wProductType == VER_NT_WORKSTATION;
    // Later versions than the table knows answer as the last one it lists.
    DWORD minor = v.dwMajorVersion > 6 ? 3 : v.dwMinorVersion;
    // Version 10.0 arrives here as minor 3 and answers 8.1 or 2012 R2; with its own minor 0 it
    // would be taken for Vista or 2008.
    switch (minor)
    {
    case 0:
        return estacio ? VERSIO_WINVISTA : VERSIO_WIN2008;
    case 1:
        return estacio ? VERSIO_WIN7 : VERSIO_WIN2008R2;
    case 2:
        return estacio ? VERSIO_WIN8 : VERSIO_WIN2012;
    default:
        return estacio ? VERSIO_WIN81 : VERSIO_WIN2012R2;
    }
}

uint32_t Codi9x(const OSVERSIONINFO &v)
{
    // Within major version 4 the minor decides: below 10 is 95, 10 to 89 is 98, and 90 or more is
    // ME.
    if (v.dwMajorVersion < 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion < 10)) return VERSIO_WIN95;
    if (v.dwMajorVersion == 4 && v.dwMinorVersion < 90) return VERSIO_WIN98;
    return VERSIO_WINME;
}

// The length of a whole text for the calls that take one (none for a null text).
int LongitudText(const char *text)
{
    return text ? static_cast<int>(std::min<size_t>(strlen(text), INT_MAX)) : 0;
}

bool ExisteixA(const std::string &carpeta, const char *nom)
{
    // Attributes exist for folders too, so a folder of that name also counts as present.
    return GetFileAttributes((carpeta + nom).c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

intptr_t ValorAPISenseConversio(intptr_t valor)
{
    return valor;
}

void *PunterAPISenseConversio(void *punter)
{
    return punter;
}

intptr_t ValorSenseConversio(intptr_t valor)
{
    return valor;
}

const char *TextAPISenseConversio(const char *text)
{
    // The same pointer comes back: nothing is allocated, and the text must live as long as the
    // system call needs it.
    return text;
}

char *CopiaCadenaCapAAPI(char *desti, const char *font, size_t mida)
{
    return CopiaLimitada(desti, font, mida);
}

char *CopiaCadenaDesDeAPI(char *desti, const char *font, size_t mida)
{
    return CopiaLimitada(desti, font, mida);
}

LRESULT EnviaMissatgeFinestra(HWND finestra, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    // SendMessage returns after the window procedure has handled the message, so a busy window in
    // another thread blocks the caller.
    return SendMessage(finestra, missatge, wparam, lparam);
}

int LlegeixTextFinestra(HWND finestra, char *buffer, int mida)
{
    // mida includes the terminator, and longer texts are cut. A return of 0 can mean an empty
    // title or a failure.
    return GetWindowText(finestra, buffer, mida);
}

BOOL EscriuTextFinestra(HWND finestra, const char *text)
{
    return SetWindowText(finestra, TextAPISenseConversio(text));
}

UINT LlegeixTextDlgItem(HWND dialeg, int id, char *buffer, int mida)
{
    return GetDlgItemText(dialeg, id, buffer, mida);
}

BOOL EscriuTextDlgItem(HWND dialeg, int id, const char *text)
{
    return SetDlgItemText(dialeg, id, TextAPISenseConversio(text));
}

LRESULT DonaSeleccioLlistaDlgItem(HWND dialeg, int id, int maxim, int *items)
{
    // Meant for multiple-selection lists: items needs room for maxim integers, and the result is
    // the number filled in, or LB_ERR for a single-selection list.
    return SendDlgItemMessage(dialeg, id, LB_GETSELITEMS, static_cast<WPARAM>(maxim),
                              reinterpret_cast<LPARAM>(items));
}

LRESULT EscriuTextItemLlista(HWND llista, int item, int subitem, const char *text)
{
    LVITEM li;
    memset(&li, 0, sizeof li);
    li.iSubItem = subitem;
    // LVITEM has one non-const pointer for both reading and writing; this message just reads the
    // text, so dropping const does not alter it.
    li.pszText = const_cast<char *>(TextAPISenseConversio(text));
    // The row travels in wParam, which is why iItem is left at 0.
    return SendMessage(llista, LVM_SETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&li));
}

LRESULT LlegeixTextItemLlista(HWND llista, int item, int subitem, char *buffer, int mida)
{
    LVITEM li;
    memset(&li, 0, sizeof li);
    li.iSubItem = subitem;
    li.pszText = buffer;
    // Capacity of the buffer including the terminator; it keeps the control from writing past the
    // end.
    li.cchTextMax = mida;
    return SendMessage(llista, LVM_GETITEMTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&li));
}

LRESULT EnviaMissatgeUsuari1(HWND finestra, WPARAM wparam, LPARAM lparam)
{
    // Messages from WM_USER up are private to a window class, so the meaning of this one depends
    // on the receiving window.
    return SendMessage(finestra, WM_USER + 1, wparam, lparam);
}

INT_PTR MostraDialegModal(HINSTANCE instancia, LPCSTR plantilla, HWND propietari, DLGPROC procediment,
                          LPARAM parametre)
{
    // Returns once the dialog ends, with the value given to EndDialog; parametre reaches the
    // procedure as the lParam of WM_INITDIALOG.
    return DialogBoxParam(instancia, plantilla, propietari, procediment, parametre);
}

HWND NovaFinestra(DWORD estil_ex, LPCSTR classe, LPCSTR titol, DWORD estil, int x, int y, int amplada,
                  int alcada, HWND pare, HMENU menu, HINSTANCE instancia, void *parametre)
{
    // Only the title goes through the text conversion point; a class argument may be an atom
    // instead of a text pointer.
    return CreateWindowEx(estil_ex, classe, TextAPISenseConversio(titol), estil, x, y, amplada, alcada, pare,
                          menu, instancia, parametre);
}

int DibuixaText(HDC dc, const char *text, int longitud, RECT *rect, UINT format)
{
    // A length of -1 tells DrawText to find the terminator itself.
    return DrawText(dc, TextAPISenseConversio(text), longitud, rect, format);
}

int DibuixaTextComplet(HDC dc, const char *text, RECT *rect, UINT format)
{
    return DibuixaText(dc, text, LongitudText(text), rect, format);
}

BOOL EscriuTextDC(HDC dc, int x, int y, const char *text, int longitud)
{
    // TextOut needs the real character count, unlike DrawText with its -1; EscriuTextCompletDC
    // works it out.
    return TextOut(dc, x, y, TextAPISenseConversio(text), longitud);
}

BOOL EscriuTextCompletDC(HDC dc, int x, int y, const char *text)
{
    return EscriuTextDC(dc, x, y, text, LongitudText(text));
}

BOOL MidaTextDC(HDC dc, const char *text, int longitud, SIZE *mida)
{
    return GetTextExtentPoint32(dc, TextAPISenseConversio(text), longitud, mida);
}

BOOL AfegeixMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
    // The flags decide whether the last argument is a text, a bitmap handle or owner-draw data, so
    // it is not necessarily readable as a string.
    return AppendMenu(menu, flags, id, text);
}

BOOL InsereixMenu(HMENU menu, UINT posicio, UINT flags, UINT_PTR id, LPCSTR text)
{
    return InsertMenu(menu, posicio, flags, id, TextAPISenseConversio(text));
}

DWORD DonaNomModul(HMODULE modul, char *buffer, DWORD mida)
{
    // A result equal to mida means the path was cut.
    return GetModuleFileName(modul, buffer, mida);
}

HANDLE ObreFitxerWin32(LPCSTR nom, DWORD acces, DWORD compartir, const struct _SECURITY_ATTRIBUTES *seguretat,
                       DWORD creacio, DWORD atributs, HANDLE plantilla)
{
    // Failure is INVALID_HANDLE_VALUE, not null; the caller closes a valid handle with
    // CloseHandle.
    return CreateFile(TextAPISenseConversio(nom), acces, compartir, seguretat, creacio, atributs, plantilla);
}

BOOL MostraDialegObrirFitxer(OPENFILENAME *ofn)
{
    // FALSE covers both a cancelled dialog and an error; CommDlgExtendedError tells them apart.
    return GetOpenFileName(ofn);
}

BOOL MostraDialegDesarFitxer(OPENFILENAME *ofn)
{
    return GetSaveFileName(ofn);
}

BOOL DonaCamiDeLlistaID(LPCITEMIDLIST llista, char *cami)
{
    // The call takes no buffer size: cami must have room for MAX_PATH characters. The identifier
    // list remains the caller's to free.
    return SHGetPathFromIDList(llista, cami);
}

int DonaTextDarrerErrorSistema(char *buffer, size_t mida)
{
    if (!buffer || mida == 0) return 1;
    DWORD mida_api = mida > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(mida);
    // GetLastError is read before any other system call can change it. Inserts are ignored because
    // no arguments are supplied for the placeholders that some system messages contain.
    if (FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(),
                      IDIOMA_SISTEMA_DEFECTE, buffer, mida_api, nullptr) == 0)
        return 1;
    TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(buffer);
    return 0;
}

void MostraErrorFitxerMassaGran()
{
    InformaErrorMissatge(msg_general::Prog_compilat_sense_suport_fitx_grans);
}

void DonaVersioWindows(uint32_t *plataforma, uint32_t *codi)
{
    OSVERSIONINFO v;
    memset(&v, 0, sizeof v);
    // GetVersionEx checks this size to know which structure it was given and fails if it is not
    // set.
    v.dwOSVersionInfoSize = sizeof v;
    uint32_t p, c;
    if (!GetVersionEx(&v))
        p = c = VERSIO_WINDOWS_DESCONEGUDA;
    else
    {
        p = v.dwPlatformId;
        if (p == VER_PLATFORM_WIN32_WINDOWS)
            c = Codi9x(v);
        else if (p == VER_PLATFORM_WIN32_NT)
            c = CodiNT(v);
        else
            c = p;
    }
    // Either pointer may be null when the caller wants one value. If the query fails, both values
    // are VERSIO_WINDOWS_DESCONEGUDA.
    if (plataforma) *plataforma = p;
    if (codi) *codi = c;
}

bool EsWindowsXPOPosterior()
{
    uint32_t p, c;
    DonaVersioWindows(&p, &c);
    if (p == VERSIO_WINDOWS_DESCONEGUDA || c == VERSIO_WINDOWS_DESCONEGUDA || p == VER_PLATFORM_WIN32_WINDOWS)
        return false;
    // Works by exclusion, so server 2003 and later codes pass. The test against 0 covers a
    // platform number 0, which DonaVersioWindows copies into the code.
    return c != 0 && c != VERSIO_WIN95 && c != VERSIO_WIN98 && c != VERSIO_WINME && c != VERSIO_WINNT4 &&
           c != VERSIO_WIN2000;
}

bool EsWindowsPosteriorAVista()
{
    if (!EsWindowsXPOPosterior()) return false;
    uint32_t c;
    DonaVersioWindows(nullptr, &c);
    return c != VERSIO_WINXP && c != VERSIO_WIN2003 && c != VERSIO_WINVISTA;
}

int EsProcesWow64()
{
    HMODULE kernel = LoadLibrary("kernel32.dll");
    if (!kernel) return 0;
    typedef BOOL (*FUNCIO_IS_WOW64)(HANDLE, PBOOL);
    // Looked up at run time because old systems lack this export; a direct import would stop the
    // program from loading there.
    FUNCIO_IS_WOW64 f = reinterpret_cast<FUNCIO_IS_WOW64>(GetProcAddress(kernel, "IsWow64Process"));
    if (!f)
    {
        MostraFuncioNoTrobada("GetProcAddress(hinst_lib_kernel, IsWow64Process)");
        FreeLibrary(kernel);
        return 0;
    }
    BOOL wow64 = FALSE;
    if (!f(GetCurrentProcess(), &wow64)) wow64 = FALSE;
    // The library is released after the last use of f, whose address is tied to it.
    FreeLibrary(kernel);
    return wow64 ? 1 : 0;
}

int DonaInfoSistemaNativa(SYSTEM_INFO *info)
{
    HMODULE kernel = LoadLibrary("kernel32.dll");
    if (!kernel) return 1;
    typedef void (*FUNCIO_INFO_NATIVA)(LPSYSTEM_INFO);
    FUNCIO_INFO_NATIVA f =
        reinterpret_cast<FUNCIO_INFO_NATIVA>(GetProcAddress(kernel, "GetNativeSystemInfo"));
    if (!f)
    {
        // Shown before FreeLibrary so that the reason is still that of the failed lookup; info is
        // left unwritten on this path.
        MostraFuncioNoTrobada("GetProcAddress(hinst_lib_kernel, GetNativeSystemInfo)");
        FreeLibrary(kernel);
        return 1;
    }
    f(info);
    FreeLibrary(kernel);
    return 0;
}

int DonaBitsSistema()
{
    SYSTEM_INFO info;
    // Under WOW64 GetSystemInfo describes the emulated 32-bit processor, so a 32-bit program on
    // 64-bit Windows has to ask for the native data.
    if (EsProcesWow64())
    {
        if (DonaInfoSistemaNativa(&info) != 0) return 0;
    }
    else
        GetSystemInfo(&info);
    switch (info.wProcessorArchitecture)
    {
    case PROCESSOR_ARCHITECTURE_INTEL:
        return 32;
    case PROCESSOR_ARCHITECTURE_IA64:
    case PROCESSOR_ARCHITECTURE_AMD64:
        return 64;
    // An architecture outside the list answers 0, the same as a failed native query.
    default:
        return 0;
    }
}

int DonaTipusSistemaWindows()
{
    char buffer[MAX_PATH];
    UINT n = GetWindowsDirectory(buffer, sizeof buffer);
    // A result as large as the buffer is the size required, not a path that was written.
    if (n == 0 || n >= sizeof buffer) return 0;
    std::string carpeta(buffer, n);
    // The names added below begin with a backslash, so the one ending a root folder is removed
    // first.
    if (!carpeta.empty() && (carpeta.back() == '\\' || carpeta.back() == '/')) carpeta.pop_back();
    bool win_com = ExisteixA(carpeta, "\\WIN.COM");
    bool kernel_system32 = ExisteixA(carpeta, "\\SYSTEM32\\KERNEL32.DLL");
    bool kernel_system = ExisteixA(carpeta, "\\SYSTEM\\KERNEL32.DLL") || ExisteixA(carpeta, "\\KERNEL32.DLL");
    bool win32s = ExisteixA(carpeta, "\\SYSTEM\\WIN32S16.DLL") || ExisteixA(carpeta, "\\WIN32S16.DLL");
    // The order decides: a kernel under SYSTEM or a WIN32S16.DLL gives 2 whatever else exists.
    // Otherwise a kernel in SYSTEM32 gives 0 together with WIN.COM and 2 without it, and no kernel
    // found gives 1.
    if (kernel_system || win32s) return 2;
    if (win_com && kernel_system32) return 0;
    if (kernel_system32) return 2;
    return 1;
}

OSVERSIONINFO *DonaInfoVersioWindows()
{
    // The caller owns the block and releases it with free; null comes back just when memory runs
    // out.
    OSVERSIONINFO *v = static_cast<OSVERSIONINFO *>(calloc(1, sizeof(OSVERSIONINFO)));
    if (!v)
    {
        InformaSenseMemoria();
        return nullptr;
    }
    v->dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    if (!GetVersionEx(v))
    {
        // A failed query still yields a filled structure, version 3.1 with its own platform mark,
        // so callers recognise it by dwPlatformId.
        v->dwMajorVersion = 3;
        v->dwMinorVersion = 1;
        v->dwBuildNumber = 0;
        v->dwPlatformId = PLATAFORMA_WINDOWS_SENSE_VERSIO;
        CopiaLimitada(v->szCSDVersion, DonaTextMissatgeInforme(msg_general::Sense_win32s).c_str(), 128);
    }
    return v;
}

std::string DonaVariableEntorn(const char *nom)
{
    std::string valor(64, '\0');
    DWORD n = GetEnvironmentVariable(nom, &valor[0], static_cast<DWORD>(valor.size()));
    // When the value fits, n is its length without the terminator; when it does not, n is the size
    // needed with it. A value of 100 characters first returns 101, then 100 into the 101-byte
    // buffer, and is trimmed to 100.
    if (n >= valor.size())
    {
        valor.assign(n, '\0');
        n = GetEnvironmentVariable(nom, &valor[0], n);
        if (n >= valor.size()) n = 0; // changed meanwhile
    }
    // Cuts the padding and terminator. An undefined variable gives n = 0, so it cannot be told
    // from an empty one.
    valor.resize(n);
    return valor;
}
