// The main window of the setup program, in process: what it sets up when it is created, the
// splash loaded, paletted and painted, its commands, its captions, the system version, the
// colour check of the display and the DIB helpers.
#include "inst_kxr_fixture.h"

#include "win32/version.h"

namespace insttest
{
namespace
{
// Drives the setup program's main window inside the test process and checks it through the
// program's globals, the recorded message boxes and the window's pixels. Creating the window posts
// two commands. Most tests drain them with Cua and then send one command at a time with Ordre, so
// each effect can be checked alone; one test runs a real message loop instead. A splash bitmap
// must be in the temporary folder before the command that loads it. The palette, the splash DIB
// and the folder strings are globals shared with the program, so the tests read them directly.
class InstKxrFinestraTest : public InstKxrTest
{
  protected:
    // A window as WinMain makes it, with the splash and the temporary folder of the test.
    HWND CreaFinestra()
    {
        // Tests that unpack a package first pass the address of DirTemporal, so a new folder is
        // made only while it is still null; replacing it would point the window away from the
        // unpacked files.
        if (!DirTemporal) DirTemporal = DonaDirectoriTemporal();
        HWND f = CreaFinestraInstalador(nullptr, nullptr, SW_SHOWNORMAL);
        // A fatal ASSERT cannot be used in a function that returns a value, so a null window still
        // reaches the caller.
        EXPECT_NE(nullptr, f);
        return f;
    }

    // Takes the queued messages (without dispatching them) until the queue is empty.
    static std::vector<MSG> Cua()
    {
        std::vector<MSG> r;
        MSG m;
        // Paint messages come from an invalid area and not from a post, so they are left out and
        // the result holds what the program itself queued.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_PAINT) r.push_back(m);
        return r;
    }

    // SendMessage returns only after the window procedure has handled the command, so its results
    // can be checked on the next line.
    static void Ordre(HWND f, WORD ordre) { SendMessage(f, WM_COMMAND, ordre, 0); }

    // The client area shows the bitmap at 0,0 and white elsewhere.
    static void EsperaPortada(HWND f, const IMATGE &portada)
    {
        int w = 0, h = 0;
        std::vector<COLORREF> pixels;
        ASSERT_TRUE(KxBitmapFinestra(f, w, h, pixels));
        int diferents = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // For a 300 by 120 splash, pixel (299, 119) must be the bitmap's last one, and
                // (300, 119) must already be white.
                const COLORREF esperat =
                    x < portada.amplada && y < portada.alcada ? portada.Pixel(x, y) : RGB(255, 255, 255);
                // The pixels are stored row by row, w to a row. Differences are counted so that a
                // bad painting gives one failure and not one for each pixel.
                if (pixels[static_cast<size_t>(y) * w + x] != esperat) ++diferents;
            }
        EXPECT_EQ(0, diferents);
    }
};
} // namespace

TEST_F(InstKxrFinestraTest, CreatingTheWindowSetsItsStateAndPostsTheSplashThenTheInstallation)
{
    HWND f = CreaFinestra();
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ("KeraXon Reader", ClauDesinstalacio);
    ASSERT_NE(nullptr, PaletaPortada);
    EXPECT_EQ(0x300, PaletaPortada->palVersion);
    // The palette exists before any splash is loaded, but with no entries; loading an 8-bit bitmap
    // is what fills it.
    EXPECT_EQ(0, PaletaPortada->palNumEntries);
    ASSERT_NE(nullptr, VersioSistema);
    // The ANSI structure has five 4-byte fields and a 128-byte text: 20 + 128 = 148.
    EXPECT_EQ(148u, VersioSistema->dwOSVersionInfoSize);
    EXPECT_EQ(1u, EsWin32);
    // The strings must be allocated and empty, which is not the same as null: DirDesti becomes
    // null again once the window closes.
    for (char *d : {DirDesti, DirPaletesServidor, DirSimbolsServidor, DirPlantillesServidor, DirDades, ImgDir,
                    CollecDir, PalDir, SimbolDir, PlantillaDir})
    {
        ASSERT_NE(nullptr, d);
        EXPECT_STREQ("", d);
    }
    EXPECT_EQ(Windows(Temporal() / "portada.bmp"), CamiPortada);
    char titol[100];
    GetWindowText(f, titol, sizeof titol);
    EXPECT_STREQ("KeraXon Map Reader setup", titol);
    RECT r;
    GetWindowRect(f, &r);
    // The rectangle is given by its edges, frame and caption included: 585 - 50 = 535 wide and 371
    // - 50 = 321 high.
    EXPECT_EQ((std::vector<LONG>{50, 50, 585, 371}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
    // WS_VISIBLE is masked out because the window is created shown. Equality with the rest also
    // rules out a system menu and a sizing border.
    EXPECT_EQ(static_cast<LONG>(WS_CAPTION), GetWindowLong(f, GWL_STYLE) & ~static_cast<LONG>(WS_VISIBLE));

    std::vector<MSG> cua = Cua();
    // Posted messages keep their order, so the splash is loaded before the installation starts.
    ASSERT_EQ(2u, cua.size());
    EXPECT_EQ(static_cast<UINT>(WM_COMMAND), cua[0].message);
    EXPECT_EQ(static_cast<WPARAM>(ORDRE_CARREGA_PORTADA), cua[0].wParam);
    EXPECT_EQ(static_cast<WPARAM>(ORDRE_INSTALACIO), cua[1].wParam);
}

TEST_F(InstKxrFinestraTest, AnEightBitSplashGetsAFullPaletteAndIsPaintedUnscaled)
{
    // The bitmap is smaller than the client area, so a stretched painting would cover pixels that
    // must stay white.
    EscriuFitxer(Temporal() / "portada.bmp", BMP8Bits(300, 120));
    IMATGE portada;
    ASSERT_TRUE(LlegeixBMP(Temporal() / "portada.bmp", portada));
    HWND f = CreaFinestra();
    Cua();
    Ordre(f, ORDRE_CARREGA_PORTADA);
    ASSERT_NE(nullptr, DIBPortada);
    ASSERT_EQ(256, PaletaPortada->palNumEntries);
    // The three channels differ, so a swap would show: a BMP colour table stores blue first, a
    // PALETTEENTRY red first.
    EXPECT_EQ(200, PaletaPortada->palPalEntry[200].peRed);
    EXPECT_EQ(55, PaletaPortada->palPalEntry[200].peGreen);
    EXPECT_EQ(100, PaletaPortada->palPalEntry[200].peBlue);
    // UpdateWindow sends WM_PAINT straight to the window procedure, so no message loop is needed.
    UpdateWindow(f);
    EsperaPortada(f, portada);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(InstKxrFinestraTest, ATrueColourSplashIsPaintedWithoutPalette)
{
    // A row of 529 pixels takes 529 * 3 = 1587 bytes and is padded to 1588, so this width also
    // exercises row alignment.
    EscriuFitxer(Temporal() / "portada.bmp", BMP24Bits(529, 296));
    IMATGE portada;
    ASSERT_TRUE(LlegeixBMP(Temporal() / "portada.bmp", portada));
    HWND f = CreaFinestra();
    Cua();
    Ordre(f, ORDRE_CARREGA_PORTADA);
    ASSERT_NE(nullptr, DIBPortada);
    EXPECT_EQ(0, PaletaPortada->palNumEntries);
    UpdateWindow(f);
    EsperaPortada(f, portada);
}

TEST_F(InstKxrFinestraTest, AMissingOrForeignSplashLeavesTheWindowWhite)
{
    for (bool present : {false, true})
    {
        SCOPED_TRACE(present);
        fs::remove(Temporal() / "portada.bmp");
        // The second round has a file of the right name without the BMP signature; it must end
        // like the missing one, with no DIB and no message box.
        if (present) EscriuFitxer(Temporal() / "portada.bmp", "GIF89a not a bitmap at all");
        HWND f = CreaFinestra();
        Cua();
        Ordre(f, ORDRE_CARREGA_PORTADA);
        EXPECT_EQ(nullptr, DIBPortada);
        UpdateWindow(f);
        EsperaPortada(f, IMATGE{});
        EXPECT_TRUE(KxGravadoraCaixes().empty());
        // The window is closed and the queue emptied so that the second round starts without
        // messages from the first.
        DestroyWindow(f);
        Cua();
    }
}

TEST_F(InstKxrFinestraTest, AbandoningDeletesTheUnpackedFilesAndClosesTheWindow)
{
    PreparaPaquet({{"a.txt", "alpha"}, {"Maps\\FavoriteCollections\\c.kxm", "c"}, {"Palettes\\p.pal", "p"}});
    DirectoriDescomprimit = DescomprimeixArxiuIncrustat(&DirTemporal);
    ASSERT_NE(nullptr, DirectoriDescomprimit);
    // A file that the package did not write stays where it is.
    EscriuFitxer(Temporal() / "mine.txt", "mine");
    HWND f = CreaFinestra();
    Cua();
    Ordre(f, ORDRE_ABANDONA);
    EXPECT_FALSE(IsWindow(f));
    EXPECT_EQ((std::vector<std::string>{"mine.txt"}), Fitxers(Temporal()));
    MSG m;
    // The command was sent directly, with no loop running, so the quit message is still in the
    // queue.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), m.message);
    EXPECT_EQ(0u, m.wParam);
    // The window has let go of what it held.
    EXPECT_EQ(nullptr, ClauDesinstalacio);
    EXPECT_EQ(nullptr, PaletaPortada);
    EXPECT_EQ(nullptr, DirDesti);
}

TEST_F(InstKxrFinestraTest, FinishingClosesTheWindowAndKeepsTheFiles)
{
    PreparaPaquet({{"a.txt", "alpha"}});
    DirectoriDescomprimit = DescomprimeixArxiuIncrustat(&DirTemporal);
    ASSERT_NE(nullptr, DirectoriDescomprimit);
    HWND f = CreaFinestra();
    Cua();
    Ordre(f, 101); // not a command of the window
    EXPECT_TRUE(IsWindow(f));
    Ordre(f, ORDRE_ACABA);
    EXPECT_FALSE(IsWindow(f));
    // Unlike ORDRE_ABANDONA, this command leaves the unpacked files in place.
    EXPECT_EQ((std::vector<std::string>{"a.txt"}), Fitxers(Temporal()));
}

TEST_F(InstKxrFinestraTest, TheLoopPaintsTheSplashRunsCommand102AndEndsUnfinished)
{
    Bytes bmp = BMP8Bits(200, 100);
    PreparaPaquet({{"portada.bmp", std::string(bmp.begin(), bmp.end())}, {"a.txt", "alpha"}});
    DirectoriDescomprimit = DescomprimeixArxiuIncrustat(&DirTemporal);
    ASSERT_NE(nullptr, DirectoriDescomprimit);
    IMATGE portada;
    // The expected picture is read now because the run deletes the unpacked files, the splash
    // among them.
    ASSERT_TRUE(LlegeixBMP(Temporal() / "portada.bmp", portada));
    // The window no longer exists when the loop ends, so its picture is checked through the file
    // named here.
    setenv(ENTORN_DESA_FINESTRA, (dir / "finestra.bmp").c_str(), 1);
    HWND f = CreaFinestra();
    ASSERT_NE(nullptr, f);
    MSG m{};
    // GetMessage gives 0 for WM_QUIT and -1 on error; the comparison ends the loop in both cases.
    while (GetMessage(&m, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // Abandoned: the quit message carries the code of an unfinished run.
    EXPECT_EQ(static_cast<WPARAM>(CODI_SORTIDA_NO_ACABADA), m.wParam);
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ("Unfinished installation.", caixes[0].text);
    EXPECT_EQ("KeraXon Map Reader setup", caixes[0].titol);
    EXPECT_EQ(static_cast<UINT>(MB_ICONASTERISK), caixes[0].estil & MB_ICONMASK);
    EXPECT_TRUE(Fitxers(Temporal()).empty());
    IMATGE finestra;
    ASSERT_TRUE(LlegeixBMP(dir / "finestra.bmp", finestra));
    // The saved picture must be at least as large as the splash before its pixels are compared at
    // the same coordinates.
    ASSERT_GE(finestra.amplada, portada.amplada);
    ASSERT_GE(finestra.alcada, portada.alcada);
    int diferents = 0;
    for (int y = 0; y < portada.alcada; ++y)
        for (int x = 0; x < portada.amplada; ++x)
            diferents += finestra.Pixel(x, y) != portada.Pixel(x, y);
    EXPECT_EQ(0, diferents);
    EXPECT_EQ(0xFFFFFFu, finestra.Pixel(finestra.amplada - 1, finestra.alcada - 1));
}

TEST_F(InstKxrFinestraTest, CaptionsFollowTheRemovalFlag)
{
    const char *const anterior = TITOL_PROGRAMA;
    PosaTitolsInstalador(1);
    EXPECT_STREQ("KeraXon Map Reader uninstall", TitolInstalador);
    EXPECT_STREQ("KeraXon Map Reader uninstall", TITOL_PROGRAMA);
    EXPECT_STREQ("KeraXon Map Reader", NomVisible);
    PosaTitolsInstalador(0);
    EXPECT_STREQ("KeraXon Map Reader setup", TitolInstalador);
    EXPECT_STREQ("KeraXon Map Reader setup", TITOL_PROGRAMA);
    // Library boxes take the caption as their banner.
    MostraInformacio("x");
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ("KeraXon Map Reader setup", KxGravadoraCaixes()[0].titol);
    ReiniciaFinestraInstalador();
    // This compares the pointers and not the texts: the reset must put back the very string that
    // was in use before.
    EXPECT_EQ(anterior, TITOL_PROGRAMA);
}

TEST_F(InstKxrFinestraTest, TheSystemVersionHasAFallbackWhenItCannotBeAsked)
{
    OSVERSIONINFO *v = DonaVersioSistema();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), v->dwPlatformId);
    // The structure is allocated for the caller, who must free it.
    free(v);

    setenv("KX_WINDOWS_VERSION", "fail", 1);
    v = DonaVersioSistema();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(10000u, v->dwPlatformId);
    EXPECT_EQ(3u, v->dwMajorVersion);
    EXPECT_EQ(1u, v->dwMinorVersion);
    EXPECT_EQ(0u, v->dwBuildNumber);
    EXPECT_STREQ("Without Win32s", v->szCSDVersion);
    free(v);
    HWND f = CreaFinestra();
    ASSERT_NE(nullptr, f);
    // The flag is 0 for the fallback version and also, below, for a system that reports Win32s.
    EXPECT_EQ(0u, EsWin32);
    DestroyWindow(f);

    setenv("KX_WINDOWS_VERSION", "1.30 win32s", 1);
    f = CreaFinestra();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0u, EsWin32);
}

TEST_F(InstKxrFinestraTest, FewerThan65536ColoursAskWhetherToShowHowToChangeThem)
{
    struct CAS
    {
        int bits;
        uint32_t colors;
        bool pregunta;
    };
    // The limit itself does not ask: 65536 colours are enough and 32768 are not. A count of 0 does
    // not ask either. Depths 24 and 32 give the same 1 << 24 colours.
    const CAS casos[] = {{32, 1u << 24, false}, {24, 1u << 24, false}, {16, 65536, false},
                         {15, 32768, true},     {8, 256, true},        {0, 0, false}};
    snprintf(TitolInstalador, sizeof TitolInstalador, "%s", "Setup caption");
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.bits);
        KxFixaPantalla(1024, 768, c.bits, 96);
        EXPECT_EQ(c.colors, NColorsPantalla());
        KxGravadoraBuida();
        // The answer is set before the call, because the box is answered while AvisaColorsPantalla
        // is still running.
        KxGravadoraResposta(IDNO);
        AvisaColorsPantalla(nullptr);
        std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
        ASSERT_EQ(c.pregunta ? 1u : 0u, caixes.size());
        // With no box recorded, caixes[0] would read past the end of an empty vector.
        if (!c.pregunta) continue;
        EXPECT_EQ("The display is showing only " + std::to_string(c.colors) +
                      " colors: maps and images need 65536 colors or more to look right.\n\n"
                      "Do you want to know how to change the number of colors of the display?",
                  caixes[0].text);
        EXPECT_EQ("Setup caption", caixes[0].titol);
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION),
                  caixes[0].estil & (MB_TYPEMASK | MB_ICONMASK));
    }

    KxFixaPantalla(1024, 768, 8, 96);
    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    AvisaColorsPantalla(nullptr);
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(2u, caixes.size());
    // A position of 0 means that the text begins with these words; finding them further on would
    // fail too.
    EXPECT_EQ(0u,
              caixes[1].text.find("To change the number of colors of the display: open the Control Panel"))
        << caixes[1].text;
    EXPECT_EQ(static_cast<UINT>(MB_ICONASTERISK), caixes[1].estil & MB_ICONMASK);
}

} // namespace insttest
