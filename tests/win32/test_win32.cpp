/*
 * Checks the Windows layer on top of POSIX: paths, file names in Windows-1252, text streams, the
 * program's own path and message boxes. The file tests share a fixture that maps drive Q: to a
 * temporary folder, so a file can be reached by its Windows name and then checked by its real one.
 * The message box tests need no folder; they pick a recorder or a script and leave the recorder
 * running.
 */
#include "kx_test_records.h"
#include "win32/module.h"
#include "win32/paths.h"
#include "win32/stdio.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Gives each test an empty folder as drive Q:. The variable must be set before the drives are
// reset, so that the new mapping is the one picked up.
class Win32Test : public ::testing::Test
{
protected:
    fs::path dir;
    void SetUp() override
    {
        // Process id and test name keep runs side by side, and tests within a run, out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("kx_win32_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder left by an earlier run may have this very
        // name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        setenv("KX_DRIVE_Q", dir.c_str(), 1);
        KxReiniciaUnitats();
    }
    void TearDown() override
    {
        unsetenv("KX_DRIVE_Q");
        fs::remove_all(dir);
    }
    std::string Llegeix(const fs::path &p)
    {
        return KxLlegeixFitxerProva(p);
    }
};
} // namespace

TEST_F(Win32Test, DriveLettersAndCaseInsensitiveLookup)
{
    fs::create_directories(dir / "Dades" / "Mapes");
    std::ofstream(dir / "Dades" / "Mapes" / "Comarques.TXT") << "x";
    std::string p;
    // Each part of the path is matched without regard to case, and the result carries the spelling
    // found on disk.
    ASSERT_TRUE(KxRutaAPosix("q:\\DADES\\mapes\\comarques.txt", p));
    EXPECT_EQ(p, (dir / "Dades" / "Mapes" / "Comarques.TXT").string());
    // A path that does not exist still translates: "dades" takes the spelling of the existing
    // folder, and the rest is kept as given. Forward slashes serve as well.
    ASSERT_TRUE(KxRutaAPosix("Q:/dades/nou/Fitxer.Txt", p));
    EXPECT_EQ(p, (dir / "Dades" / "nou" / "Fitxer.Txt").string()); // new names keep their case
    EXPECT_FALSE(KxRutaAPosix("K:\\x", p));                       // unmapped drive
    // A path that is already POSIX passes through unchanged.
    ASSERT_TRUE(KxRutaAPosix("/etc/hostname", p));
    EXPECT_EQ(p, "/etc/hostname");
    // A folder under a mapped drive gets that drive's letter; anything else falls to Z:, which
    // stands for the root.
    EXPECT_EQ(KxRutaAWindows((dir / "Dades" / "Mapes").string()), "Q:\\Dades\\Mapes");
    EXPECT_EQ(KxRutaAWindows("/usr/lib"), "Z:\\usr\\lib");
}

TEST_F(Win32Test, NamesAreWindows1252OnTheWay)
{
    std::string p;
    // The single byte E0 becomes C3 A0 in UTF-8, and 80, the euro sign, becomes three bytes.
    ASSERT_TRUE(KxRutaAPosix("Q:\\Catal\xE0 \x80.txt", p));
    EXPECT_EQ(p, (dir / "Catal\xC3\xA0 \xE2\x82\xAC.txt").string());
    // There and back must give the same bytes. The literals are split after \xD1 because the "a"
    // that follows is a hex digit and would join the escape.
    EXPECT_EQ(KxUtf8AAnsi(KxAnsiAUtf8("\xD1" "and\xFA \x80\x9F")), "\xD1" "and\xFA \x80\x9F");
    // An accented capital finds its small-letter twin.
    std::ofstream(dir / "\xC3\xA0rea.txt") << "x";
    // C0 is the capital of E0, so the case folding has to go beyond ASCII.
    ASSERT_TRUE(KxRutaAPosix("Q:\\\xC0REA.TXT", p));
    EXPECT_EQ(p, (dir / "\xC3\xA0rea.txt").string());
}

TEST_F(Win32Test, TextModeWritesAndReadsCrLf)
{
    FILE *f = KxObreFitxerWindows("Q:\\a.txt", "w");
    ASSERT_NE(f, nullptr);
    fputs("one\ntwo\n", f);
    fprintf(f, "%d\n", 3);
    fclose(f);
    EXPECT_EQ(Llegeix(dir / "a.txt"), "one\r\ntwo\r\n3\r\n");

    // Reading gives "one\n", 4 characters, while the file position moves by the 5 bytes of
    // "one\r\n".
    f = KxObreFitxerWindows("q:\\A.TXT", "rt");
    ASSERT_NE(f, nullptr);
    char linia[32];
    ASSERT_NE(fgets(linia, sizeof linia, f), nullptr);
    EXPECT_STREQ(linia, "one\n");
    EXPECT_EQ(ftell(f), 5); // the raw position, after CR LF
    fclose(f);

    // Appending translates line ends too, and leaves the earlier lines as they were.
    f = KxObreFitxerWindows("Q:\\a.txt", "a");
    fputs("4\n", f);
    fclose(f);
    EXPECT_EQ(Llegeix(dir / "a.txt"), "one\r\ntwo\r\n3\r\n4\r\n");

    // Binary mode shows the CR bytes that text mode hides.
    f = KxObreFitxerWindows("Q:\\a.txt", "rb");
    std::string tot;
    int c;
    while ((c = fgetc(f)) != EOF) tot += static_cast<char>(c);
    fclose(f);
    EXPECT_EQ(tot, "one\r\ntwo\r\n3\r\n4\r\n");
}

TEST_F(Win32Test, TextModeKeepsLoneCrAndStopsAtCtrlZ)
{
    // Three cases in one file: a CR alone stays, CR LF becomes a line feed, and 0x1A ends the text
    // before "d".
    std::ofstream(dir / "b.txt", std::ios::binary) << "a\rb\r\nc\x1A" "d";
    FILE *f = KxObreFitxerWindows("Q:\\b.txt", "r");
    ASSERT_NE(f, nullptr);
    std::string tot;
    int c;
    while ((c = fgetc(f)) != EOF) tot += static_cast<char>(c);
    fclose(f);
    EXPECT_EQ(tot, "a\rb\nc");
}

TEST_F(Win32Test, FoldersAreNotOpenedAsFiles)
{
    fs::create_directories(dir / "sub");
    // The folder exists, so this null comes from its being a folder; the next one comes from a
    // missing parent.
    EXPECT_EQ(KxObreFitxerWindows("Q:\\sub", "r"), nullptr);
    EXPECT_EQ(KxObreFitxerWindows("Q:\\missing\\x.txt", "r"), nullptr);
}

TEST(Win32Module, ProgramPathIsWindowsFormWithExe)
{
    char buf[MAX_PATH];
    // A null module means the running program.
    DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    std::string p(buf);
    // The drive letter itself is not checked, since it depends on where the program was built.
    EXPECT_EQ(p.substr(1, 2), ":\\");
    EXPECT_EQ(p.substr(p.size() - 4), ".exe");
    std::string posix;
    ASSERT_TRUE(KxRutaAPosix(buf, posix));
    EXPECT_TRUE(fs::exists(posix)); // the ".exe" name finds the program again
}

TEST(Win32Ui, RecorderAnswersAndDefaults)
{
    KxGravadoraInicia();
    EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(MessageBox(nullptr, "q", "c", MB_YESNO), IDYES);
    // Sounds are recorded apart from boxes, so the count of boxes below stays at 2.
    MessageBeep(MB_ICONHAND);
    auto caixes = KxGravadoraCaixes();
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[1].text, "q");
    EXPECT_EQ(KxGravadoraSons(), std::vector<UINT>{MB_ICONHAND});
}

// The style's low bits choose the buttons and MB_DEFBUTTON2 or 3 the position: yes/no/cancel with
// the third gives IDCANCEL. MB_OK with the third has one button only and gives IDOK.
TEST(Win32Ui, DefaultButtons)
{
    struct Cas
    {
        UINT estil;
        int boto;
    } casos[] = {{MB_OK, IDOK},
                 {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
                 {MB_YESNO | MB_ICONQUESTION, IDYES},
                 {MB_OK | MB_DEFBUTTON3, IDOK}};
    for (const Cas &c : casos) EXPECT_EQ(KxBotoPerDefecte(c.estil), c.boto) << c.estil;
}

TEST(Win32Ui, ScriptAnswersBoxesInOrder)
{
    fs::path guio = fs::temp_directory_path() / ("kx_guio_" + std::to_string(getpid()));
    // The line starting with '#' is skipped. Boxes take "box" lines in order, and a "dialog" line
    // at the front holds back the box lines after it.
    std::ofstream(guio) << "# answers\nbox IDNO\nbox 2\ndialog press 1\nbox default\n";
    KxTriaBackendUI(KX_UI_GUIO, guio.c_str());
    EXPECT_EQ(MessageBox(nullptr, "a", "c", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "b", "c", MB_OKCANCEL), IDCANCEL);
    // The next line is not for a box: the box takes its default and leaves the line.
    EXPECT_EQ(MessageBox(nullptr, "c", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    std::string resta;
    EXPECT_TRUE(KxGuioSeguent("dialog", resta));
    EXPECT_EQ(resta, "press 1");
    // "box default" asks for the box's own default, here the second button.
    EXPECT_EQ(MessageBox(nullptr, "d", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    fs::remove(guio);
    // The script file is gone by now, so the recorder takes over for whatever test runs next.
    KxGravadoraInicia();
}
