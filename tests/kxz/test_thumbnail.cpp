// The thumbnail request, against a stand-in for the main program's window in this process (the
// window layer delivers sent messages to windows of the process), and against a real program
// started as "do32.exe".
#include "kxz_zip.h"

#include "general/library_state.h"
#include "kxz/thumbnail.h"
#include "win32/process.h"
#include "win32/windows.h"
#include "messages/general.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>

using namespace kxztest;

namespace
{
typedef std::tuple<std::string, WPARAM, LPARAM> MISSATGE_REBUT;

// What the stand-in main program saw and how it behaves.
struct PROGRAMA_PRINCIPAL
{
    std::vector<MISSATGE_REBUT> rebuts; // every registered message but the idle question
    int preguntes = 0;                  // idle questions
    int ocupat = 0;                     // questions still answered "busy" (-1: always)
    bool escriu_jpeg = true;
    std::string comanda; // text of the command file when it was announced
    fs::path carpeta_temporal;
};

PROGRAMA_PRINCIPAL *g_programa = nullptr;

std::string NomMissatge(UINT m)
{
    MISSATGES_DO32 r;
    RegistraMissatgesDO32(&r);
    if (m == r.Plega) return "Plega";
    if (m == r.Comanda) return "Comanda";
    if (m == r.EstasLliure) return "EstasLliure";
    if (m == r.CanviaMida) return "CanviaMida";
    return "";
}

// The value of "key=" in an INI text.
std::string Valor(const std::string &text, const std::string &clau)
{
    size_t p = text.find("\n" + clau + "=");
    if (p == std::string::npos) return "";
    p += clau.size() + 2;
    return text.substr(p, text.find_first_of("\r\n", p) - p);
}

LRESULT CALLBACK ProcPrograma(HWND h, UINT m, WPARAM w, LPARAM l)
{
    const std::string nom = NomMissatge(m);
    if (nom.empty()) return DefWindowProc(h, m, w, l);
    PROGRAMA_PRINCIPAL &p = *g_programa;
    if (nom == "EstasLliure")
    {
        ++p.preguntes;
        if (p.ocupat < 0) return 0;
        if (p.ocupat > 0)
        {
            --p.ocupat;
            return 0;
        }
        return 1;
    }
    p.rebuts.emplace_back(nom, w, l);
    if (nom == "Comanda")
    {
        char fitxer[32];
        snprintf(fitxer, sizeof fitxer, "EXKX%04ld.mse", static_cast<long>(l));
        p.comanda = Text(LlegeixFitxer(p.carpeta_temporal / fitxer));
        if (p.escriu_jpeg && Valor(p.comanda, "Comanda") == "CapturaPantallaFitxer")
            EscriuFitxer(Posix(Valor(p.comanda, "Fitxer")), Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9});
    }
    return 0;
}

class MiniaturaDO32 : public ZipKxzTest
{
  protected:
    PROGRAMA_PRINCIPAL programa;
    char *directori_programa = nullptr;

    void SetUp() override
    {
        ZipKxzTest::SetUp();
        KxReiniciaFinestres();
        programa.carpeta_temporal = temporal;
        g_programa = &programa;
        directori_programa = DIRECTORI_PROGRAMA;
        DIRECTORI_PROGRAMA = nullptr;
    }

    void TearDown() override
    {
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = directori_programa;
        g_programa = nullptr;
        KxReiniciaFinestres();
        ZipKxzTest::TearDown();
    }

    HWND FinestraPrograma()
    {
        WNDCLASS wc{};
        wc.lpfnWndProc = ProcPrograma;
        wc.lpszClassName = CLASSE_FINESTRA_DO32;
        EXPECT_NE(0, RegisterClass(&wc));
        HWND h = CreateWindow(CLASSE_FINESTRA_DO32, "KeraXon", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                              nullptr, nullptr, nullptr);
        EXPECT_NE(nullptr, h);
        return h;
    }

    // The messages waiting in the queue for the window (or for the thread with null).
    std::vector<MISSATGE_REBUT> Cua(HWND h)
    {
        std::vector<MISSATGE_REBUT> v;
        MSG msg;
        while (PeekMessage(&msg, h, 0, 0, PM_REMOVE))
            if (msg.message != WM_PAINT) v.emplace_back(NomMissatge(msg.message), msg.wParam, msg.lParam);
        return v;
    }
};

TEST_F(MiniaturaDO32, ExchangeWithAMainProgramThatIsIdleAtOnce)
{
    HWND h = FinestraPrograma();
    const std::string jpeg = Windows(dir / "captura.jpeg");
    EXPECT_EQ(0, ConversaMiniaturaDO32(h, jpeg.c_str()));
    // Two resizes to 512 by 512 and one command; then the close, posted.
    ASSERT_EQ(3u, programa.rebuts.size());
    EXPECT_EQ(MISSATGE_REBUT("CanviaMida", 512, 512), programa.rebuts[0]);
    EXPECT_EQ(MISSATGE_REBUT("CanviaMida", 512, 512), programa.rebuts[1]);
    EXPECT_EQ("Comanda", std::get<0>(programa.rebuts[2]));
    EXPECT_EQ(0u, std::get<1>(programa.rebuts[2]));
    EXPECT_EQ(5, programa.preguntes);
    EXPECT_EQ(std::vector<MISSATGE_REBUT>{MISSATGE_REBUT("Plega", 1, 0)}, Cua(h));
    // The command file, announced by its number, stays for the main program.
    char nom[32];
    snprintf(nom, sizeof nom, "EXKX%04ld.mse", static_cast<long>(std::get<2>(programa.rebuts[2])));
    EXPECT_EQ((std::vector<std::string>{nom}), FitxersSota(temporal));
    const std::string &c = programa.comanda;
    EXPECT_EQ(0u, c.find("[COMANDA]\r\n")) << c;
    const char *claus[] = {"Comanda_Vers=1\r\n", "Comanda_SubVers=0\r\n", "Xerraire=0\r\n",
                           "Comanda=CapturaPantallaFitxer\r\n"};
    size_t abans = 0;
    for (const char *clau : claus)
    {
        size_t p = c.find(clau);
        ASSERT_NE(std::string::npos, p) << clau << c;
        EXPECT_GT(p, abans) << clau;
        abans = p;
    }
    EXPECT_EQ(jpeg, Valor(c, "Fitxer"));
    EXPECT_GT(c.find("Fitxer="), abans);
    EXPECT_TRUE(fs::exists(dir / "captura.jpeg"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(MiniaturaDO32, ABusyMainProgramIsAskedAgainAfterEachWait)
{
    HWND h = FinestraPrograma();
    programa.ocupat = 3;
    const auto inici = std::chrono::steady_clock::now();
    EXPECT_EQ(0, ConversaMiniaturaDO32(h, Windows(dir / "c.jpeg").c_str()));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inici);
    // The first wait: three busy answers, three sleeps of 100 ms, then idle.
    EXPECT_EQ(8, programa.preguntes);
    EXPECT_GE(ms.count(), 300);
    EXPECT_EQ(3u, programa.rebuts.size());
}

TEST_F(MiniaturaDO32, TheWaitGivesUpAtItsLimit)
{
    HWND h = FinestraPrograma();
    MISSATGES_DO32 m;
    RegistraMissatgesDO32(&m);
    programa.ocupat = -1;
    auto inici = std::chrono::steady_clock::now();
    EXPECT_EQ(0, EsperaLliureDO32(h, m.EstasLliure, 4, 20));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inici);
    EXPECT_EQ(5, programa.preguntes);
    EXPECT_GE(ms.count(), 80);
    programa.preguntes = 0;
    EXPECT_EQ(0, EsperaLliureDO32(h, m.EstasLliure, 0, 1000));
    EXPECT_EQ(1, programa.preguntes);
    programa.ocupat = 2;
    programa.preguntes = 0;
    EXPECT_EQ(1, EsperaLliureDO32(h, m.EstasLliure, 2, 1));
    EXPECT_EQ(3, programa.preguntes);

    // A main program that stays busy: every wait runs to its limit, the request goes on, and
    // the result depends only on the capture.
    FixaEscalaEsperesDO32(0);
    programa.ocupat = -1;
    programa.preguntes = 0;
    EXPECT_EQ(0, ConversaMiniaturaDO32(h, Windows(dir / "c.jpeg").c_str()));
    EXPECT_EQ(101 + 101 + 101 + 151 + 151, programa.preguntes);
    EXPECT_EQ(3u, programa.rebuts.size());
}

TEST_F(MiniaturaDO32, WithoutAWindowNothingIsCapturedUnlessTheFileExisted)
{
    FixaEscalaEsperesDO32(0);
    EXPECT_EQ(1, ConversaMiniaturaDO32(nullptr, Windows(dir / "c.jpeg").c_str()));
    EXPECT_TRUE(Cua(nullptr).empty());
    EscriuFitxer(dir / "c.jpeg", std::string("vella"));
    EXPECT_EQ(0, ConversaMiniaturaDO32(nullptr, Windows(dir / "c.jpeg").c_str()));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(MiniaturaDO32, NumberOfTheCommandFile)
{
    EXPECT_EQ(7u, NumeroFitxerComandaDO32("C:\\tmp\\EXKX0007.mse"));
    EXPECT_EQ(123u, NumeroFitxerComandaDO32("C:\\tmp.d\\exkx0123.mse"));
    EXPECT_EQ(0u, NumeroFitxerComandaDO32("EXKX.mse"));
}

TEST_F(MiniaturaDO32, MissingMainProgram)
{
    EXPECT_EQ(1, DemanaMiniaturaDO32(Windows(dir / "c.jpeg").c_str(), Windows(dir / "m.kxm").c_str()));
    fs::create_directories(dir / "programa");
    DIRECTORI_PROGRAMA = strdup((Windows(dir / "programa") + "\\").c_str());
    EXPECT_EQ(1, DemanaMiniaturaDO32(Windows(dir / "c.jpeg").c_str(), Windows(dir / "m.kxm").c_str()));
    std::string text = TextMissatge(msg_general::No_es_pot_executar_s_falten_fitxers);
    ASSERT_NE(std::string::npos, text.find("%s"));
    ASSERT_EQ(2u, KxGravadoraCaixes().size());
    text.replace(text.find("%s"), 2, Windows(dir / "programa" / "do32.exe"));
    EXPECT_EQ(text, TextsCaixes()[1]);
}

TEST_F(MiniaturaDO32, TheMainProgramIsStartedWithTheMap)
{
    // A program in place of the main program, which writes down its arguments; its window is in
    // another process, where this process's window layer cannot see it.
    fs::create_directories(dir / "programa");
    const fs::path arguments = dir / "arguments.txt";
    EscriuFitxer(dir / "programa" / "do32.exe",
                 "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + Cometes(arguments) +
                     ".part\n" + "mv " + Cometes(arguments) + ".part " + Cometes(arguments) + "\n");
    fs::permissions(dir / "programa" / "do32.exe", fs::perms::owner_all);
    DIRECTORI_PROGRAMA = strdup((Windows(dir / "programa") + "\\").c_str());
    EscriuFitxer(dir / "mapes/m.kxm", std::string("[KeraXon]\r\n"));
    KxFixaDirectoriActual(Windows(dir));
    FixaEscalaEsperesDO32(0);
    EXPECT_EQ(1, DemanaMiniaturaDO32(Windows(dir / "c.jpeg").c_str(), "mapes\\m.kxm"));
    for (int i = 0; i < 200 && !fs::exists(arguments); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Windows(dir / "mapes/m.kxm") + "\n/HWND_SKX\n/MUT\n/~\n", Text(LlegeixFitxer(arguments)));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}
} // namespace
