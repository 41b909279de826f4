/*
 * Checks an emulated Win32 windowing layer on a POSIX host: message order, window lifetime,
 * geometry, painting, menus, the clipboard, display capabilities, palettes and name lookup. Every
 * test runs in one fixture, which resets the layer and registers the class "prova" before the body
 * starts. Windows of that class send their messages to a procedure that appends the named ones to
 * a global log, and the ordering tests clear that log, drive the API and compare the whole log
 * with an expected list. Painting is checked through pixels read back from the window's bitmap and
 * through the BMP file saved from it.
 */
#include "win32/global_memory.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Global because a window procedure is a plain function and has no access to the fixture object.
// Creating a window fills it too, so tests clear it again just before the step they measure.
std::vector<std::string> g_registre;

// Doubles as the log's filter: a message with no case here yields an empty string and is not
// recorded. A new case can therefore break the tests that compare the whole log.
std::string Nom(UINT m)
{
    switch (m)
    {
    case WM_NCCREATE:
        return "NCCREATE";
    case WM_CREATE:
        return "CREATE";
    case WM_DESTROY:
        return "DESTROY";
    case WM_NCDESTROY:
        return "NCDESTROY";
    case WM_PAINT:
        return "PAINT";
    case WM_CLOSE:
        return "CLOSE";
    case WM_USER:
        return "USER";
    case WM_USER + 1:
        return "USER1";
    case WM_COMMAND:
        return "COMMAND";
    default:
        return "";
    }
}

// Records the message first and acts on it afterwards, so even a refused WM_CREATE is logged. An
// entry is the name, then the low word of wParam for WM_COMMAND, then "@id" for a child window:
// "COMMAND 101" for a top-level window, "DESTROY@5" for a child with id 5.
LRESULT CALLBACK ProcRegistra(HWND h, UINT m, WPARAM w, LPARAM l)
{
    std::string n = Nom(m);
    if (!n.empty())
    {
        // Room for any 32-bit int: "-2147483648" takes 11 characters and the terminator.
        char id[16];
        snprintf(id, sizeof id, "%d", GetDlgCtrlID(h));
        g_registre.push_back(n + (m == WM_COMMAND ? " " + std::to_string(LOWORD(w)) : "") +
                             (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD ? std::string("@") + id : ""));
    }
    if (m == WM_CREATE)
    {
        auto *cs = reinterpret_cast<CREATESTRUCT *>(l);
        // Returning -1 from WM_CREATE makes CreateWindow fail. A non-null creation parameter is
        // read as an int, so a test using this class must pass null or the address of an int.
        if (cs->lpCreateParams && *static_cast<int *>(cs->lpCreateParams) == -1) return -1;
    }
    // Only a top-level window ends the message loop; a child destroyed alone must not. The 7 comes
    // back as wParam of the quit message. The message still goes on to DefWindowProc.
    if (m == WM_DESTROY && !(GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) PostQuitMessage(7);
    return DefWindowProc(h, m, w, l);
}

// Tests leave windows and classes behind, so the layer is reset both before and after each one.
class Finestres : public ::testing::Test
{
  protected:
    fs::path dir;
    void SetUp() override
    {
        // Must come before RegisterClass below: registering a name that already exists returns 0,
        // which would fail the assertion.
        KxReiniciaFinestres();
        KxGravadoraInicia();
        g_registre.clear();
        // The process id and the test name keep the folders of tests running at the same time
        // apart.
        dir = fs::temp_directory_path() / ("kx_win_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        WNDCLASS wc{};
        wc.lpfnWndProc = ProcRegistra;
        // Win32 convention for a system colour used as a class brush; the 1 is added so that
        // colour number 0 does not look like a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "prova";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override
    {
        KxReiniciaFinestres();
        fs::remove_all(dir);
    }
};

// A packed DIB: information header, colour table, pixels (rows bottom-up, padded to 4 bytes).
std::vector<BYTE> Dib(int w, int h, int bits, const std::vector<RGBQUAD> &taula,
                      const std::vector<BYTE> &pixels)
{
    // Starts all zero, so the header fields not set below stay 0, among them the compression,
    // which then means uncompressed.
    std::vector<BYTE> d(40, 0);
    // Writes the low n bytes of v in little-endian order: posa(14, 24, 2) stores 18 00 in
    // hexadecimal. It overwrites bytes in place, so it must stay within the 40 of the header.
    auto posa = [&](size_t at, uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            d[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    posa(0, 40, 4);
    posa(4, static_cast<uint32_t>(w), 4);
    // A positive height is what marks the rows as bottom-up.
    posa(8, static_cast<uint32_t>(h), 4);
    posa(12, 1, 2);
    posa(14, static_cast<uint32_t>(bits), 2);
    // The number of colours used. With 0 a reader of an 8-bit image would assume a full table of
    // 256 entries and look for the pixels too far on.
    posa(32, static_cast<uint32_t>(taula.size()), 4);
    for (const RGBQUAD &q : taula)
    {
        d.push_back(q.rgbBlue);
        d.push_back(q.rgbGreen);
        d.push_back(q.rgbRed);
        d.push_back(0);
    }
    // Copied as given: the caller supplies the row padding. The pixels begin at 40 + 4 *
    // taula.size().
    d.insert(d.end(), pixels.begin(), pixels.end());
    return d;
}
} // namespace

TEST_F(Finestres, PostedMessagesComeBeforeAPendingPaint)
{
    HWND h = CreateWindow("prova", "t", WS_CAPTION | WS_VISIBLE, 50, 50, 200, 100, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(h, nullptr);
    g_registre.clear();
    PostMessage(h, WM_USER, 0, 0);
    PostMessage(h, WM_USER + 1, 0, 0);
    MSG msg;
    // The loop ends only because DefWindowProc validates the window on WM_PAINT; a window left
    // invalid would give a new paint message each time round.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_EQ(g_registre, (std::vector<std::string>{"USER", "USER1", "PAINT"}));

    // The quit request comes after the posted messages, and the loop ends with its code.
    g_registre.clear();
    PostMessage(h, WM_USER, 0, 0);
    SendMessage(h, WM_CLOSE, 0, 0); // DefWindowProc destroys; the procedure posts the quit
    EXPECT_FALSE(IsWindow(h));
    int n = 0;
    BOOL r;
    // GetMessage gives 0 for the quit message and -1 for an error. Both stop the loop, and the
    // check of r afterwards tells them apart.
    while ((r = GetMessage(&msg, nullptr, 0, 0)) > 0)
    {
        DispatchMessage(&msg); // for a destroyed window: dropped
        ++n;
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(msg.wParam, 7u);
    // The one message counted is the WM_USER posted before the close. It is still retrieved, but
    // its window is gone, so no "USER" reaches the log.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(g_registre, (std::vector<std::string>{"CLOSE", "DESTROY", "NCDESTROY"}));
}

TEST_F(Finestres, CreationAndDestructionOrder)
{
    int rebutja = -1;
    // The address of -1 travels as the creation parameter, and ProcRegistra answers WM_CREATE with
    // a refusal.
    EXPECT_EQ(CreateWindow("prova", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, &rebutja),
              nullptr);
    EXPECT_EQ(CreateWindow("cap", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    g_registre.clear();
    HWND pare =
        CreateWindow("prova", "pare", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // For a child window the menu argument carries the control id, here 5, which gives the "@5" in
    // the log.
    HWND filla = CreateWindow("prova", "f", WS_CHILD, 0, 0, 10, 10, pare, reinterpret_cast<HMENU>(5), nullptr,
                              nullptr);
    ASSERT_NE(filla, nullptr);
    EXPECT_EQ(GetParent(filla), pare);
    EXPECT_EQ(GetDlgCtrlID(filla), 5);
    EXPECT_TRUE(IsChild(pare, filla));
    g_registre.clear();
    EXPECT_TRUE(DestroyWindow(pare));
    // WM_DESTROY goes to the parent first, WM_NCDESTROY to the child first.
    EXPECT_EQ(g_registre, (std::vector<std::string>{"DESTROY", "DESTROY@5", "NCDESTROY@5", "NCDESTROY"}));
    EXPECT_FALSE(IsWindow(filla));
    // Handles of destroyed windows must be refused with a failure result, for a second destruction
    // as for a post.
    EXPECT_FALSE(DestroyWindow(pare));
    EXPECT_FALSE(PostMessage(pare, WM_USER, 0, 0));
}

TEST_F(Finestres, TextAndGeometry)
{
    // The text is 6 letters, the single byte 0xB7 and 5 letters, 12 in all. The buffer of 8 takes
    // the first 7 and the terminator.
    HWND h = CreateWindow("prova", "Instal\xB7lador", WS_CAPTION, 50, 50, 535, 321, nullptr, nullptr, nullptr,
                          nullptr);
    char buf[8];
    EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 7); // cut to the buffer
    EXPECT_STREQ(buf, "Instal\xB7");
    EXPECT_EQ(GetWindowTextLength(h), 12);
    RECT r;
    GetClientRect(h, &r);
    // The frame takes 3 pixels on each side and the caption 19 more at the top: 535 - 6 = 529
    // wide, 321 - 19 - 6 = 296 high.
    EXPECT_EQ(r.right, 535 - 2 * 3);
    EXPECT_EQ(r.bottom, 321 - 19 - 2 * 3);
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.bottom, 50 + 321);
    POINT p{0, 0};
    ClientToScreen(h, &p);
    EXPECT_EQ(p.x, 53);
    EXPECT_EQ(p.y, 50 + 3 + 19);
    int w, hh;
    std::vector<COLORREF> px;
    // The bitmap covers the client area alone, so its size matches GetClientRect and not the outer
    // 535 x 321.
    ASSERT_TRUE(KxBitmapFinestra(h, w, hh, px));
    EXPECT_EQ(w, 529);
    EXPECT_EQ(hh, 296);
}

TEST_F(Finestres, PaintingGoesIntoTheBitmap)
{
    // Static so that the procedure of the local struct below, which cannot capture locals, can
    // reach them.
    static std::vector<BYTE> dib24, dib8;
    // 2 x 2, 24 bits: bottom row blue, red; top row green, white.
    dib24 = Dib(2, 2, 24, {}, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0});
    // 4 x 1, 8 bits with a 3-colour table.
    dib8 = Dib(4, 1, 8, {{0, 0, 0, 0}, {0x10, 0x20, 0x30, 0}, {0xFF, 0xFF, 0xFF, 0}}, {1, 2, 0, 1});
    struct Pintor
    {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m != WM_PAINT) return DefWindowProc(h, m, w, l);
            PAINTSTRUCT ps;
            // BeginPaint erases the background with the class brush and validates the window; the
            // later checks of pixel (30, 15) and of the empty queue depend on it.
            HDC dc = BeginPaint(h, &ps);
            auto *i24 = reinterpret_cast<const BITMAPINFO *>(dib24.data());
            SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, dib24.data() + 40, i24, DIB_RGB_COLORS);
            auto *i8 = reinterpret_cast<const BITMAPINFO *>(dib8.data());
            // The pixels follow the header and the table of 3 colours at 4 bytes each, hence 40 +
            // 12.
            SetDIBitsToDevice(dc, 10, 5, 4, 1, 0, 0, 0, 1, dib8.data() + 40 + 12, i8, DIB_RGB_COLORS);
            EndPaint(h, &ps);
            return 0;
        }
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = Pintor::Proc;
    wc.hbrBackground = CreateSolidBrush(RGB(1, 2, 3));
    wc.lpszClassName = "pintor";
    RegisterClass(&wc);
    HWND h = CreateWindow("pintor", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 40, 20, nullptr, nullptr, nullptr,
                          nullptr);
    // Sends WM_PAINT straight to the procedure, so the bitmap is ready without a message loop.
    UpdateWindow(h);
    int w, hh;
    std::vector<COLORREF> px;
    ASSERT_TRUE(KxBitmapFinestra(h, w, hh, px));
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
    // Rows are stored bottom-up, so the second row of the data, green and white, is the top one on
    // screen.
    EXPECT_EQ(at(0, 0), RGB(0, 0xFF, 0));
    EXPECT_EQ(at(1, 0), RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(at(0, 1), RGB(0, 0, 0xFF));
    EXPECT_EQ(at(1, 1), RGB(0xFF, 0, 0));
    // Index 1 picks the entry {0x10, 0x20, 0x30}. RGBQUAD holds blue first, so red is 0x30 and
    // blue 0x10.
    EXPECT_EQ(at(10, 5), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(at(11, 5), RGB(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(at(12, 5), RGB(0, 0, 0));
    EXPECT_EQ(at(30, 15), RGB(1, 2, 3)); // the class brush erased the background
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)); // painted: nothing pending

    // The saved file is a 24-bit BMP, bottom row first.
    fs::path bmp = dir / "finestra.bmp";
    ASSERT_TRUE(KxDesaBitmapFinestra(h, bmp.c_str()));
    std::ifstream in(bmp, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 14 bytes of file header and 40 of information header; it must hold before the bytes below
    // are indexed.
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Offsets 18, 22 and 28 hold the width, height and bit depth. Checking the low byte is enough,
    // as all three values are below 256.
    EXPECT_EQ(b[18], 40);
    EXPECT_EQ(b[22], 20);
    EXPECT_EQ(b[28], 24);
    // 120 bytes is already a multiple of 4, so rows have no padding and the file is 54 + 120 * 20
    // = 2454 bytes.
    size_t pas = 40 * 3;
    EXPECT_EQ(b.size(), 54 + pas * 20);
    size_t fila_0 = 54 + pas * 19;  // top row of the window
    EXPECT_EQ(b[fila_0 + 1], 0xFF); // green of pixel (0,0)
    EXPECT_EQ(b[fila_0 + 0], 0x00);
}

TEST_F(Finestres, HiddenWindowsAreNotPainted)
{
    HWND h = CreateWindow("prova", "", WS_OVERLAPPED, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
    InvalidateRect(h, nullptr, TRUE);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    ShowWindow(h, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), h);
    // The message is taken but not dispatched, so nothing validates the window and its paint stays
    // pending for the checks that follow.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    // A filter on other messages leaves the paint where it is.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    PostMessage(nullptr, WM_USER, 1, 2); // a message for the thread
    // A window filter of -1 selects only messages posted to the thread itself, which skips the
    // pending paint.
    ASSERT_TRUE(PeekMessage(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.lParam, 2);
}

TEST_F(Finestres, MenusKeepTheirItems)
{
    HMENU barra = CreateMenu();
    HMENU fitxer = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(fitxer, MF_STRING, 101, "&Obre"));
    ASSERT_TRUE(AppendMenu(fitxer, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenu(fitxer, MF_STRING | MF_GRAYED, 102, "&Surt"));
    // With MF_POPUP the id argument carries the submenu's handle. The bar owns that submenu from
    // here on, so only the bar is destroyed at the end.
    ASSERT_TRUE(AppendMenu(barra, MF_POPUP, reinterpret_cast<UINT_PTR>(fitxer), "&Fitxer"));
    EXPECT_EQ(GetMenuItemCount(barra), 1);
    EXPECT_EQ(GetSubMenu(barra, 0), fitxer);
    EXPECT_EQ(GetMenuItemID(fitxer, 2), 102u);

    char buf[8];
    MENUITEMINFO mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_TYPE | MIIM_SUBMENU;
    mii.dwTypeData = buf;
    // On input the size of the buffer, on output the length of the text: "&Fitxer" is 7 characters
    // and fills the 8 bytes with its terminator.
    mii.cch = sizeof buf;
    ASSERT_TRUE(GetMenuItemInfo(barra, 0, TRUE, &mii));
    EXPECT_STREQ(buf, "&Fitxer");
    EXPECT_EQ(mii.cch, 7u);
    EXPECT_EQ(mii.hSubMenu, fitxer);
    mii.dwTypeData = buf;
    // Set again because the previous call replaced it with the text length.
    mii.cch = sizeof buf;
    ASSERT_TRUE(GetMenuItemInfo(fitxer, 1, TRUE, &mii));
    EXPECT_EQ(mii.fType, MFT_SEPARATOR);
    EXPECT_EQ(mii.cch, 0u);

    MENUITEMINFO nou{};
    nou.cbSize = sizeof nou;
    nou.fMask = MIIM_TYPE;
    nou.fType = MFT_STRING;
    nou.dwTypeData = const_cast<char *>("&Open");
    ASSERT_TRUE(SetMenuItemInfo(fitxer, 101, FALSE, &nou)); // by command, found in the submenu too
    EXPECT_EQ(GetMenuString(barra, 101, buf, sizeof buf, MF_BYCOMMAND), 5);
    EXPECT_STREQ(buf, "&Open");
    // The result is the state before the call, and item 102 was added greyed.
    EXPECT_EQ(EnableMenuItem(barra, 102, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));

    EXPECT_TRUE(DestroyMenu(barra));
    EXPECT_EQ(GetMenuItemCount(fitxer), -1); // destroyed with its menu bar
    EXPECT_FALSE(GetMenuItemInfo(fitxer, 0, TRUE, &mii));
}

TEST_F(Finestres, ClipboardHoldsGlobalBlocks)
{
    // Movable memory, as the clipboard requires; the 4 bytes are "abc" and its terminator.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 4);
    memcpy(GlobalLock(g), "abc", 4);
    GlobalUnlock(g);
    EXPECT_EQ(SetClipboardData(CF_TEXT, g), nullptr); // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // On success the clipboard owns the block, so the test does not free it.
    EXPECT_EQ(SetClipboardData(CF_TEXT, g), g);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE d = GetClipboardData(CF_TEXT);
    ASSERT_EQ(d, g);
    EXPECT_STREQ(static_cast<char *>(GlobalLock(d)), "abc");
    GlobalUnlock(d);
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    CloseClipboard();
}

TEST_F(Finestres, DisplayCapabilities)
{
    KxFixaPantalla(1280, 1024, 16, 120);
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 1280);
    EXPECT_EQ(GetDeviceCaps(ic, VERTRES), 1024);
    EXPECT_EQ(GetDeviceCaps(ic, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(ic, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 120);
    EXPECT_TRUE(DeleteDC(ic));
    EXPECT_EQ(CreateIC("PRINTER", nullptr, nullptr, nullptr), nullptr);
    KxFixaPantalla(0, 0, 0, 0);
    EXPECT_EQ(CreateIC("DISPLAY", nullptr, nullptr, nullptr), nullptr);

    // Must be set before the reset below, which is where the layer takes it up. The checks confirm
    // 800 as the width and 8 as the bits per pixel.
    setenv("KX_DISPLAY", "800x600x8@96", 1);
    KxReiniciaFinestres();
    ic = CreateDC("display", nullptr, nullptr, nullptr);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 800);
    EXPECT_EQ(GetDeviceCaps(ic, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE, RC_PALETTE);
    DeleteDC(ic);
    // Removed so that the reset in a later test's SetUp does not pick this display up.
    unsetenv("KX_DISPLAY");
}

TEST_F(Finestres, PalettesSelectAndComeBack)
{
    HWND h = CreateWindow("prova", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 40, 20, nullptr, nullptr, nullptr,
                          nullptr);
    HDC dc = GetDC(h);
    // LOGPALETTE already contains one entry, so 255 more make room for 256; the test fills 2.
    std::vector<BYTE> mem(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto *lp = reinterpret_cast<LOGPALETTE *>(mem.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 2;
    lp->palPalEntry[0] = {10, 20, 30, 0};
    lp->palPalEntry[1] = {40, 50, 60, 0};
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, nullptr);
    HPALETTE abans = SelectPalette(dc, pal, FALSE);
    ASSERT_NE(abans, nullptr);
    EXPECT_EQ(RealizePalette(dc), 0u); // a true-colour display maps nothing
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
    // The old palette goes back before DeleteObject, since a palette should not be deleted while
    // it is selected into a device context.
    EXPECT_EQ(SelectPalette(dc, abans, FALSE), pal);
    EXPECT_TRUE(DeleteObject(pal));
    ReleaseDC(h, dc);
    lp->palVersion = 0x200;
    EXPECT_EQ(CreatePalette(lp), nullptr);
}

TEST_F(Finestres, RegisteredMessagesAndMouseLeave)
{
    UINT a = RegisterWindowMessage("EXE_A_KX_Plega");
    // Registered messages lie from 0xC000 up, clear of WM_USER and the private numbers above it.
    // Names differing only in case share one number.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("exe_a_kx_plega"), a);
    EXPECT_NE(RegisterWindowMessage("EXE_A_KX_Comanda"), a);
    HWND h = CreateWindow("prova", "", WS_OVERLAPPED, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, h, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&t));
    MSG msg;
    // The window was never shown, so the pointer cannot be over it, and the leave message is
    // expected at once.
    ASSERT_TRUE(PeekMessage(&msg, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSELEAVE));
    t.cbSize = 3;
    EXPECT_FALSE(TrackMouseEvent(&t));
}

TEST_F(Finestres, WindowLongsAndStyles)
{
    HWND h = CreateWindow("prova", "", WS_OVERLAPPED, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 42);
    LONG abans = SetWindowLong(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_BORDER));
    // WS_POPUP is the top bit, which makes a LONG negative, so styles are compared as unsigned
    // values.
    EXPECT_EQ(static_cast<DWORD>(abans), WS_OVERLAPPED);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)), WS_POPUP | WS_BORDER);
    EXPECT_EQ(GetWindowLong(h, 0), 0); // the class has no extra bytes
    // 0 is also a valid stored value, so the error code is what shows that the index was refused.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Finestres, ClassNamesFoldEveryWindows1252Letter)
{
    // "ŠKOLA" and "škola" in Windows-1252: the capitals of š, œ, ž and ÿ lie in 0x80-0x9F.
    WNDCLASS wc{};
    wc.lpfnWndProc = ProcRegistra;
    wc.lpszClassName = "\x8AKOLA\x8C\x8E\x9F";
    ASSERT_NE(RegisterClass(&wc), 0);
    WNDCLASS trobada{};
    ASSERT_TRUE(GetClassInfo(nullptr, "\x9Akola\x9C\x9E\xFF", &trobada));
    // Lookup ignores case, but the class keeps the spelling it was registered with.
    EXPECT_STREQ(trobada.lpszClassName, "\x8AKOLA\x8C\x8E\x9F");
    wc.lpszClassName = "\x9Akola\x9C\x9E\xFF";
    EXPECT_EQ(RegisterClass(&wc), 0) << "the same class under its small letters";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    HWND h = CreateWindow("\x9Akola\x9C\x9E\xFF", "", WS_OVERLAPPED, 0, 0, 40, 20, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FindWindow("\x9AKOLA\x9C\x9E\xFF", nullptr), h);
    // Names of registered messages fold the same way: both spellings must give the same number.
    EXPECT_EQ(RegisterWindowMessage("\x8A"
                                    "ola"),
              RegisterWindowMessage("\x9A"
                                    "OLA"));
}
