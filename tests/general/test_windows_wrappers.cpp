/*
 * Runs thin wrappers over Windows calls, and the system queries built on them, on a substitute
 * system steered by the tests. Environment variables choose the Windows version and the folder
 * behind drive C, registered entries take functions out of the kernel library, and queued commands
 * answer the dialogs. The dialog case works in two stages: its procedure stores what it reads in
 * g_vist, and the test compares that after the dialog has closed. Most of this state is global to
 * the process, so tests set it before the call and reset it afterwards.
 */
#include "general/windows_wrappers.h"

#include "core_support.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/library_loading.h"
#include "win32/module.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
using kxcore::NucliTest;

// A dialog whose procedure goes through the wrappers.
const KX_CONTROL_DIALEG kControls[] = {
    {604, "EDIT", "", WS_VISIBLE | WS_BORDER, 5, 5, 100, 12},
    {605, "LISTBOX", "", WS_VISIBLE | LBS_MULTIPLESEL, 5, 20, 100, 40},
    {606, "SysListView32", "", WS_VISIBLE | LVS_REPORT, 5, 65, 100, 40},
    {IDOK, "BUTTON", "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 5, 110, 40, 14},
};
// The count is derived from kControls, so a new control needs no second change. The identifiers
// 604, 605 and 606 are used by number in ProcEmbolcalls.
const KX_PLANTILLA_DIALEG kPlantilla = {"DialegEmbolcalls",
                                        0,
                                        "Embolcalls",
                                        WS_CAPTION,
                                        0,
                                        0,
                                        120,
                                        130,
                                        kControls,
                                        sizeof kControls / sizeof kControls[0]};

// What the dialog procedure read back, kept until the modal call returns so that the test body can
// check it.
struct Observat
{
    std::string edit, titol, columna;
    std::vector<int> seleccio;
    // Starts at -1 so that a dialog that never initialised cannot pass for one with an empty
    // selection.
    LRESULT n_seleccio = -1;
    WPARAM usuari1 = 0;
    LPARAM parametre = 0;
};
// Global because a dialog procedure has a fixed signature. The test clears it before showing the
// dialog.
Observat g_vist;

// Does the work in WM_INITDIALOG, writing through one wrapper and reading back through its
// partner, then waits for OK to close with 5.
INT_PTR CALLBACK ProcEmbolcalls(HWND dlg, UINT m, WPARAM w, LPARAM l)
{
    char buffer[64];
    switch (m)
    {
    case WM_INITDIALOG:
    {
        // For this message l is the last argument given to MostraDialegModal, 1234 in the test.
        g_vist.parametre = l;
        EscriuTextDlgItem(dlg, 604, "C:\\KeraXon");
        LlegeixTextDlgItem(dlg, 604, buffer, sizeof buffer);
        g_vist.edit = buffer;
        // The byte 0xED lies outside ASCII, so the title also shows that such a character survives
        // the round trip. The escape ends at the "t", which is not a hexadecimal digit.
        EscriuTextFinestra(dlg, "T\xEDtol");
        LlegeixTextFinestra(dlg, buffer, sizeof buffer);
        g_vist.titol = buffer;

        HWND llista = GetDlgItem(dlg, 605);
        for (const char *t : {"u", "dos", "tres", "quatre"})
            EnviaMissatgeFinestra(llista, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        // The third argument switches the selection on and the fourth is a zero-based index, so
        // "dos" and "quatre" are selected.
        EnviaMissatgeFinestra(llista, LB_SETSEL, TRUE, 1);
        EnviaMissatgeFinestra(llista, LB_SETSEL, TRUE, 3);
        int items[8] = {};
        g_vist.n_seleccio = DonaSeleccioLlistaDlgItem(dlg, 605, 8, items);
        // A list box error is negative. Clamping it to 0 keeps the end of the range from falling
        // before its start.
        g_vist.seleccio.assign(items, items + std::max<LRESULT>(0, g_vist.n_seleccio));

        HWND vista = GetDlgItem(dlg, 606);
        LVCOLUMN col;
        memset(&col, 0, sizeof col);
        // Only the fields named in the mask are read by the list view.
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 40;
        col.pszText = const_cast<char *>("A");
        SendMessage(vista, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
        col.pszText = const_cast<char *>("B");
        SendMessage(vista, LVM_INSERTCOLUMN, 1, reinterpret_cast<LPARAM>(&col));
        LVITEM item;
        memset(&item, 0, sizeof item);
        item.mask = LVIF_TEXT;
        item.pszText = const_cast<char *>("primer");
        // The row and column 1 must both exist before a text can be set at row 0, column 1.
        SendMessage(vista, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        EscriuTextItemLlista(vista, 0, 1, "segona columna");
        // Eight bytes leave room for seven characters and the terminator, so "segona columna"
        // comes back as "segona " with its trailing space.
        LlegeixTextItemLlista(vista, 0, 1, buffer, 8);
        g_vist.columna = buffer;

        // Arrives at the WM_USER + 1 case below, with 77 as w.
        EnviaMissatgeUsuari1(dlg, 77, 0);
        // TRUE lets the system give the focus to the default control.
        return TRUE;
    }
    case WM_USER + 1:
        g_vist.usuari1 = w;
        return TRUE;
    case WM_COMMAND:
        // The 5 becomes the return value of MostraDialegModal.
        if (LOWORD(w) == IDOK) EndDialog(dlg, 5);
        return TRUE;
    }
    // FALSE leaves the message to the default handling of dialogs.
    return FALSE;
}
namespace fs = std::filesystem;

// Starts and ends each test with no version override and with the system function table reset, so
// a function removed by one test is not missing in the next.
class EmbolcallsWindows : public NucliTest
{
  protected:
    void SetUp() override
    {
        NucliTest::SetUp();
        // A value inherited from the surrounding environment would replace the default version
        // that some tests rely on.
        unsetenv("KX_WINDOWS_VERSION");
        KxReiniciaFuncionsSistema();
    }
    void TearDown() override
    {
        unsetenv("KX_WINDOWS_VERSION");
        KxReiniciaFuncionsSistema();
        NucliTest::TearDown();
    }
};

TEST_F(EmbolcallsWindows, CodisDeVersio)
{
    // A null versio stands for the variable being unset. The two flags do not follow the major and
    // minor numbers alone: 6.0 as a workstation is not later than Vista, but 6.0 as a server is.
    struct Cas
    {
        const char *versio;
        uint32_t plataforma, codi;
        bool xp, vista;
    } casos[] = {
        {nullptr, 2, VERSIO_WIN81, true, true}, // the default: a modern workstation
        {"4.0.950 9x", 1, VERSIO_WIN95, false, false},
        {"4.10.2222 9x", 1, VERSIO_WIN98, false, false},
        {"4.90.3000 9x", 1, VERSIO_WINME, false, false},
        {"4.0.1381", 2, VERSIO_WINNT4, false, false},
        {"5.0.2195", 2, VERSIO_WIN2000, false, false},
        {"5.1.2600", 2, VERSIO_WINXP, true, false},
        {"5.2.3790 server", 2, VERSIO_WIN2003, true, false},
        {"6.0.6000 workstation", 2, VERSIO_WINVISTA, true, false},
        {"6.0.6001 server", 2, VERSIO_WIN2008, true, true},
        {"6.1.7601", 2, VERSIO_WIN7, true, true},
        {"6.1.7601 dc", 2, VERSIO_WIN2008R2, true, true},
        {"6.2.9200 workstation", 2, VERSIO_WIN8, true, true},
        {"6.2.9200 server", 2, VERSIO_WIN2012, true, true},
        {"6.3.9600", 2, VERSIO_WIN81, true, true},
        {"6.3.9600 server", 2, VERSIO_WIN2012R2, true, true},
        {"10.0.20348 server", 2, VERSIO_WIN2012R2, true, true},
        {"6.1 noex", 2, VERSIO_WINDOWS_DESCONEGUDA, false, false}, // the extended record refused
        {"5.1 noex", 2, VERSIO_WINXP, true, false},                // 5.x does not need it
        {"3.10 win32s", 0, 0, false, false},
        {"1.0 platform=7", 7, 7, true, true},
        {"fail", VERSIO_WINDOWS_DESCONEGUDA, VERSIO_WINDOWS_DESCONEGUDA, false, false},
        {"nonsense", 2, VERSIO_WIN81, true, true},
    };
    // The version changes within one process, so the functions must look it up again on each call;
    // a remembered answer would fail from the second case on.
    for (const Cas &c : casos)
    {
        if (c.versio)
            setenv("KX_WINDOWS_VERSION", c.versio, 1);
        else
            unsetenv("KX_WINDOWS_VERSION");
        uint32_t plataforma = 0, codi = 0;
        DonaVersioWindows(&plataforma, &codi);
        const char *nom = c.versio ? c.versio : "(default)";
        EXPECT_EQ(c.plataforma, plataforma) << nom;
        EXPECT_EQ(c.codi, codi) << nom;
        EXPECT_EQ(c.xp, EsWindowsXPOPosterior()) << nom;
        EXPECT_EQ(c.vista, EsWindowsPosteriorAVista()) << nom;
        // The code may be left out by passing null; the platform is still written.
        DonaVersioWindows(&plataforma, nullptr);
        EXPECT_EQ(c.plataforma, plataforma) << nom;
    }
}

TEST_F(EmbolcallsWindows, InfoDeVersio)
{
    setenv("KX_WINDOWS_VERSION", "6.1.7601", 1);
    // The record is allocated for the caller, who releases it with free.
    OSVERSIONINFO *v = DonaInfoVersioWindows();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(sizeof(OSVERSIONINFO), v->dwOSVersionInfoSize);
    EXPECT_EQ(6u, v->dwMajorVersion);
    EXPECT_EQ(1u, v->dwMinorVersion);
    EXPECT_EQ(7601u, v->dwBuildNumber);
    EXPECT_EQ(2u, v->dwPlatformId);
    free(v);

    // When the version query fails, a filled-in record still comes back instead of null: version
    // 3.1, build 0 and a text saying why.
    setenv("KX_WINDOWS_VERSION", "fail", 1);
    v = DonaInfoVersioWindows();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(3u, v->dwMajorVersion);
    EXPECT_EQ(1u, v->dwMinorVersion);
    EXPECT_EQ(0u, v->dwBuildNumber);
    EXPECT_EQ(1616u, v->dwPlatformId);
    EXPECT_STREQ("Without Win32s", v->szCSDVersion);
    free(v);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EmbolcallsWindows, SistemaDe64Bits)
{
    EXPECT_EQ(0, EsProcesWow64()) << "the process is native";
    SYSTEM_INFO info;
    // The fill pattern differs from the architecture expected below, so that check cannot pass
    // unless the call wrote the field.
    memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(0, DonaInfoSistemaNativa(&info));
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_NE(0u, info.dwPageSize);
#if defined(__x86_64__)
    EXPECT_EQ(PROCESSOR_ARCHITECTURE_AMD64, info.wProcessorArchitecture);
    EXPECT_EQ(64, DonaBitsSistema());
#endif
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EmbolcallsWindows, FuncionsQueFaltenAlKernel)
{
    // Registering null makes the lookup of that function fail. The library name is accepted with
    // or without its extension and in either case.
    KxRegistraFuncioSistema("kernel32.dll", "IsWow64Process", nullptr);
    KxRegistraFuncioSistema("KERNEL32", "GetNativeSystemInfo", nullptr);
    // A missing function gives the same 0 as a native process, while the next call reports its own
    // missing function as failure 1.
    EXPECT_EQ(0, EsProcesWow64());
    SYSTEM_INFO info;
    EXPECT_EQ(1, DonaInfoSistemaNativa(&info));
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(2u, caixes.size());
    // Position 0 means that the message begins with this text; what follows the line break is left
    // open.
    EXPECT_EQ(0u, caixes[0].find("GetProcAddress(hinst_lib_kernel, IsWow64Process):\n")) << caixes[0];
    EXPECT_EQ(0u, caixes[1].find("GetProcAddress(hinst_lib_kernel, GetNativeSystemInfo):\n")) << caixes[1];
}

// The answer depends on which files lie in the Windows folder. With none, or WIN.COM alone, it is
// 1; WIN.COM with SYSTEM32/KERNEL32.DLL gives 0; the same pair plus SYSTEM/KERNEL32.DLL gives 2.
TEST_F(EmbolcallsWindows, TipusDeSistemaSegonsLaCarpetaDeWindows)
{
    struct Cas
    {
        std::vector<const char *> fitxers;
        int esperat;
    } casos[] = {
        {{}, 1},
        {{"WIN.COM"}, 1},
        {{"WIN.COM", "SYSTEM32/KERNEL32.DLL"}, 0},
        {{"system32/kernel32.dll"}, 2},
        {{"SYSTEM/KERNEL32.DLL", "WIN.COM", "SYSTEM32/KERNEL32.DLL"}, 2},
        {{"KERNEL32.DLL"}, 2},
        {{"SYSTEM/WIN32S16.DLL"}, 2},
        {{"WIN32S16.DLL", "WIN.COM"}, 2},
    };
    int n = 0;
    for (const Cas &c : casos)
    {
        // A new drive folder for each case keeps the files of earlier cases out of the search. The
        // counter has already advanced when a failure prints it, so folder c0 is reported as 1.
        fs::path unitat = dir / ("c" + std::to_string(n++));
        fs::create_directories(unitat / "Windows");
        for (const char *f : c.fitxers)
        {
            fs::path p = unitat / "Windows" / f;
            fs::create_directories(p.parent_path());
            std::ofstream(p) << "x";
        }
        setenv("KX_DRIVE_C", unitat.c_str(), 1);
        // The drives have to be reset after the variable changes, both here and after the loop, so
        // that C: follows the new setting.
        KxReiniciaUnitats();
        EXPECT_EQ(c.esperat, DonaTipusSistemaWindows()) << n;
    }
    unsetenv("KX_DRIVE_C");
    KxReiniciaUnitats();
}

TEST_F(EmbolcallsWindows, TextDelDarrerError)
{
    char b[256];
    // The wrapper takes its code from the last error, so it is set just before the call.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(0, DonaTextDarrerErrorSistema(b, sizeof b));
    EXPECT_STREQ("The system cannot find the file specified.\r\n", b);
    SetLastError(ERROR_ACCESS_DENIED);
    char petit[8];
    // Eight bytes cannot hold the message, which is reported as failure 1. A code with no message
    // text, as below, fails in the same way.
    EXPECT_EQ(1, DonaTextDarrerErrorSistema(petit, sizeof petit));
    SetLastError(0x7777);
    EXPECT_EQ(1, DonaTextDarrerErrorSistema(b, sizeof b));
    EXPECT_EQ(1, DonaTextDarrerErrorSistema(b, 0));
}

TEST_F(EmbolcallsWindows, FitxerMassaGran)
{
    MostraErrorFitxerMassaGran();
    EXPECT_EQ(std::vector<std::string>{"Program compiled without support to files larger than 2-4 Gbytes."},
              Caixes());
}

TEST_F(EmbolcallsWindows, EmbolcallsDeFinestresIDialegs)
{
    KxRegistraPlantillaDialeg(&kPlantilla);
    g_vist = Observat{};
    // The answers are queued before the modal call, which does not return until the dialog ends.
    // The first names the dialog and the second presses OK.
    KxGravadoraDialeg("dialog DialegEmbolcalls");
    KxGravadoraDialeg("ok");
    EXPECT_EQ(5, MostraDialegModal(nullptr, "DialegEmbolcalls", nullptr, ProcEmbolcalls, 1234));
    EXPECT_EQ(1234, g_vist.parametre);
    EXPECT_EQ("C:\\KeraXon", g_vist.edit);
    EXPECT_EQ("T\xEDtol", g_vist.titol);
    EXPECT_EQ(2, g_vist.n_seleccio);
    EXPECT_EQ((std::vector<int>{1, 3}), g_vist.seleccio);
    EXPECT_EQ("segona ", g_vist.columna) << "cut to the buffer";
    EXPECT_EQ(77u, g_vist.usuari1);
    KxReiniciaDialegs();

    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "kx_embolcalls";
    // The class must be registered before NovaFinestra can create a window of it.
    ASSERT_NE(0, RegisterClass(&wc));
    HMENU menu = CreateMenu();
    ASSERT_TRUE(AfegeixMenu(menu, MF_STRING, 40, "&Fitxer"));
    EXPECT_EQ(1, GetMenuItemCount(menu));
    HWND h = NovaFinestra(0, "kx_embolcalls", "Finestra", WS_OVERLAPPED, 0, 0, 100, 50, nullptr, menu,
                          nullptr, nullptr);
    ASSERT_NE(nullptr, h);
    char titol[16];
    // The result counts the characters copied without the terminator: 8 for the whole title, and 3
    // when the buffer has four bytes.
    EXPECT_EQ(8, LlegeixTextFinestra(h, titol, sizeof titol));
    EXPECT_STREQ("Finestra", titol);
    EXPECT_EQ(3, LlegeixTextFinestra(h, titol, 4));
    EXPECT_STREQ("Fin", titol);
    DestroyWindow(h);
    KxReiniciaFinestres();
}

TEST_F(EmbolcallsWindows, EmbolcallsSenseConversio)
{
    int x = 0;
    EXPECT_EQ(42, ValorAPISenseConversio(42));
    EXPECT_EQ(-3, ValorSenseConversio(-3));
    // Pointers are compared by address here and in the next check, so returning a copy of the text
    // would fail.
    EXPECT_EQ(&x, PunterAPISenseConversio(&x));
    const char *t = "text";
    EXPECT_EQ(t, TextAPISenseConversio(t));

    char d[6];
    memset(d, 'z', sizeof d);
    // A size of 4 gives three characters and a terminator in d[3]; the "z" in d[4] must survive.
    EXPECT_EQ(d, CopiaCadenaCapAAPI(d, "abcdefgh", 4));
    EXPECT_STREQ("abc", d);
    EXPECT_EQ('z', d[4]) << "nothing written past the size";
    EXPECT_EQ(d, CopiaCadenaDesDeAPI(d, "xy", sizeof d));
    EXPECT_STREQ("xy", d);
    memset(d, 'z', sizeof d);
    // Size 0 writes nothing, not even a terminator, whereas size 1 writes the terminator alone.
    CopiaCadenaDesDeAPI(d, "abc", 0);
    EXPECT_EQ('z', d[0]);
    CopiaCadenaDesDeAPI(d, "abc", 1);
    EXPECT_EQ('\0', d[0]);

    char nom1[MAX_PATH], nom2[MAX_PATH];
    // A null module means the running program. The result is the length of its path, equal to that
    // of the direct call.
    DWORD n = DonaNomModul(nullptr, nom1, MAX_PATH);
    EXPECT_GT(n, 0u);
    EXPECT_EQ(n, GetModuleFileName(nullptr, nom2, MAX_PATH));
    EXPECT_STREQ(nom2, nom1);

    std::string fitxer = KxRutaAWindows((dir / "nou.txt").string());
    HANDLE h = ObreFitxerWin32(fitxer.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(fs::exists(dir / "nou.txt"));
    // CREATE_NEW refuses a file that exists. The wrapper must leave the last error as the system
    // call set it, because callers read it afterwards.
    h = ObreFitxerWin32(fitxer.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ((DWORD)ERROR_FILE_EXISTS, GetLastError());
}
TEST_F(EmbolcallsWindows, EmbolcallsDeTextIMenus)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "kx_embolcalls_text";
    ASSERT_NE(0, RegisterClass(&wc));
    HWND h =
        CreateWindow("kx_embolcalls_text", "", WS_POPUP, 0, 0, 100, 60, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, h);
    HDC dc = GetDC(h);
    // Takes a copy of the window's pixels, so that a wrapper's drawing can be compared with that
    // of the plain call.
    auto pixels = [&]
    {
        int w, hh;
        std::vector<COLORREF> px;
        EXPECT_TRUE(KxBitmapFinestra(h, w, hh, px));
        return px;
    };
    RECT tot{0, 0, 100, 60};
    // Needed before each drawing: a wrapper that drew nothing would otherwise match the pixels
    // left by the previous one.
    auto esborra = [&] { FillRect(dc, &tot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); };

    // Each wrapper draws what its call draws; the "complet" ones take the whole text.
    RECT r{5, 5, 95, 55};
    // The count of 10 takes in the line break and the one-byte accented letter.
    int alcada = DrawText(dc, "Dos\nl\xEDnies", 10, &r, DT_CENTER);
    std::vector<COLORREF> esperat = pixels();
    esborra();
    EXPECT_EQ(alcada, DibuixaText(dc, "Dos\nl\xEDnies", 10, &r, DT_CENTER));
    EXPECT_EQ(esperat, pixels());
    esborra();
    EXPECT_EQ(alcada, DibuixaTextComplet(dc, "Dos\nl\xEDnies", &r, DT_CENTER));
    EXPECT_EQ(esperat, pixels());
    // Two lines of 13 pixels, the height that MidaTextDC gives below.
    EXPECT_EQ(26, alcada);

    esborra();
    ASSERT_TRUE(TextOut(dc, 3, 4, "Text", 4));
    esperat = pixels();
    esborra();
    // Only the first 4 characters are drawn, so the result equals that of "Text".
    EXPECT_TRUE(EscriuTextDC(dc, 3, 4, "Text llarg", 4));
    EXPECT_EQ(esperat, pixels());
    esborra();
    EXPECT_TRUE(EscriuTextCompletDC(dc, 3, 4, "Text"));
    EXPECT_EQ(esperat, pixels());
    esborra();
    EXPECT_TRUE(EscriuTextCompletDC(dc, 3, 4, nullptr)) << "no text: nothing drawn";
    EXPECT_EQ(0, DibuixaTextComplet(dc, nullptr, &r, 0));
    EXPECT_EQ(std::vector<COLORREF>(100 * 60, RGB(255, 255, 255)), pixels());

    SIZE mida{0, 0};
    // Measures "Tex" only, the first three characters: 18 pixels wide.
    EXPECT_TRUE(MidaTextDC(dc, "Text", 3, &mida));
    EXPECT_EQ(18, mida.cx);
    EXPECT_EQ(13, mida.cy);
    EXPECT_FALSE(MidaTextDC(nullptr, "Text", 3, &mida));
    ReleaseDC(h, dc);

    HMENU menu = CreateMenu();
    ASSERT_TRUE(AfegeixMenu(menu, MF_STRING, 10, "Deu"));
    ASSERT_TRUE(AfegeixMenu(menu, MF_STRING, 30, "Trenta"));
    // By command, the new item goes in front of the one with identifier 30. The separator then
    // takes position 0, leaving separator, Deu, Vint, Trenta, so 20 is at position 2 and 10 at
    // position 1.
    EXPECT_TRUE(InsereixMenu(menu, 30, MF_BYCOMMAND | MF_STRING, 20, "Vint"));
    EXPECT_TRUE(InsereixMenu(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    ASSERT_EQ(4, GetMenuItemCount(menu));
    char text[16];
    EXPECT_EQ(20u, GetMenuItemID(menu, 2));
    GetMenuString(menu, 2, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ("Vint", text);
    EXPECT_EQ(10u, GetMenuItemID(menu, 1));
    EXPECT_FALSE(InsereixMenu(nullptr, 0, MF_BYPOSITION, 1, "x"));
    // This menu was never attached to a window, so no window destroys it.
    DestroyMenu(menu);
    KxReiniciaFinestres();
}

TEST_F(EmbolcallsWindows, EmbolcallsDeDialegsComuns)
{
    KxReiniciaDialegsComuns();
    fs::create_directories(dir / "dades");
    std::ofstream(dir / "dades" / "capa.rel") << "x";
    std::string carpeta = KxRutaAWindows((dir / "dades").string());
    char fitxer[MAX_PATH] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400;
    // Description and pattern are separated by a null, and the list ends with two: the one written
    // and the one that closes the literal.
    ofn.lpstrFilter = "Relationships files (*.rel)\0*.rel\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = fitxer;
    ofn.nMaxFile = sizeof fitxer;
    ofn.lpstrInitialDir = carpeta.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = "rel";

    // "nova" does not exist yet and OFN_FILEMUSTEXIST is set, so the open dialog goes on to
    // "capa". The default extension completes the name to capa.rel.
    KxGravadoraDialegComu("file nova");
    KxGravadoraDialegComu("file capa");
    ASSERT_TRUE(MostraDialegObrirFitxer(&ofn)) << "the missing file refused, the next answer taken";
    EXPECT_EQ(carpeta + "\\capa.rel", std::string(fitxer));

    // Without OFN_FILEMUSTEXIST the name of a new file is accepted for saving.
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    KxGravadoraDialegComu("file nova");
    ASSERT_TRUE(MostraDialegDesarFitxer(&ofn));
    EXPECT_EQ(carpeta + "\\nova.rel", std::string(fitxer));
    KxGravadoraDialegComu("cancel");
    EXPECT_FALSE(MostraDialegDesarFitxer(&ofn));
    // An extended error of 0 is what tells a cancelled dialog from one that failed.
    EXPECT_EQ(0u, CommDlgExtendedError());
    std::vector<KX_DIALEG_COMU_GRAVAT> dialegs = KxGravadoraDialegsComuns();
    // The refused name did not count as a dialog of its own: one open, one save and one cancelled
    // save.
    ASSERT_EQ(3u, dialegs.size());
    EXPECT_EQ("open", dialegs[0].tipus);
    EXPECT_EQ("save", dialegs[1].tipus);
    EXPECT_FALSE(dialegs[2].acceptat);

    LPITEMIDLIST llista = ILCreateFromPath((carpeta + "\\capa.rel").c_str());
    ASSERT_NE(nullptr, llista);
    char cami[MAX_PATH];
    EXPECT_TRUE(DonaCamiDeLlistaID(llista, cami));
    EXPECT_EQ(carpeta + "\\capa.rel", std::string(cami));
    ILFree(llista);
    // Two zero bytes are just the terminator of an identifier list, so there is no file path to
    // give.
    BYTE buida[2] = {0, 0};
    EXPECT_FALSE(DonaCamiDeLlistaID(reinterpret_cast<LPCITEMIDLIST>(buida), cami));
    EXPECT_TRUE(Caixes().empty());
    KxReiniciaDialegsComuns();
}
} // namespace
