/*
 * Runs MessageBox against the different ways of answering it: a recorder, a script file, no user
 * at all, and a console. The chosen way and the list of notices outlive a test, so tests that pick
 * another way start the recorder again at the end, and those that check notices clear them before
 * and after.
 */
#include "win32/notices.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

TEST(Win32Ui, RecorderAnswersAndDefaults)
{
    KxGravadoraInicia();
    // No answer has been queued, so the box returns its default button, here the second.
    EXPECT_EQ(MessageBox(nullptr, "t", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(MessageBox(nullptr, "q", "c", MB_YESNO), IDYES);
    MessageBeep(MB_ICONHAND);
    auto caixes = KxGravadoraCaixes();
    ASSERT_EQ(caixes.size(), 2u);
    EXPECT_EQ(caixes[1].text, "q");
    EXPECT_EQ(KxGravadoraSons(), std::vector<UINT>{MB_ICONHAND});
}

// MB_DEFBUTTON2 and MB_DEFBUTTON3 pick a button by position in the box: the second of abort, retry
// and ignore is IDRETRY. A position the box lacks falls back to the first button, and icon bits
// change nothing.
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
    for (const Cas &c : casos)
        EXPECT_EQ(KxBotoPerDefecte(c.estil), c.boto) << c.estil;
}

TEST(Win32Ui, ScriptAnswersBoxesInOrder)
{
    fs::path guio = fs::temp_directory_path() / ("kx_guio_" + std::to_string(getpid()));
    // The unnamed stream closes at the end of the statement, so the script is on disk before it is
    // chosen. An answer may be a name or a number: 2 is IDCANCEL.
    std::ofstream(guio) << "# answers\nbox IDNO\nbox 2\ndialog press 1\nbox default\n";
    KxTriaBackendUI(KX_UI_GUIO, guio.c_str());
    EXPECT_EQ(MessageBox(nullptr, "a", "c", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "b", "c", MB_OKCANCEL), IDCANCEL);
    // The next line is not for a box: the box takes its default and leaves the line.
    EXPECT_EQ(MessageBox(nullptr, "c", "c", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    std::string resta;
    // Taking the dialog line brings "box default" to the front for the next box.
    EXPECT_TRUE(KxGuioSeguent("dialog", resta));
    EXPECT_EQ(resta, "press 1");
    EXPECT_EQ(MessageBox(nullptr, "d", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    fs::remove(guio);
    KxGravadoraInicia();
}

TEST(Win32Ui, BoxesWithoutAUserAreTold)
{
    KxReiniciaAvisosCapa();
    KxTriaBackendUI(KX_UI_DEFECTE);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Replace it?", "Setup", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Setup] Replace it? -> IDNO\n");
    EXPECT_EQ(KxAvisosCapa(), std::vector<std::string>{"[Setup] Replace it? -> IDNO\n"});
    KxReiniciaAvisosCapa();
    KxGravadoraInicia();
}

TEST(Win32Ui, TheConsoleAsksAgainUntilABoxButtonIsNamed)
{
    // Standard input replaced by a pipe that holds what a user types.
    int tub[2];
    ASSERT_EQ(pipe(tub), 0);
    const char entrada[] = "IDOK\nyes\n";
    ASSERT_EQ(write(tub[1], entrada, sizeof entrada - 1), static_cast<ssize_t>(sizeof entrada - 1));
    // With the write end closed, reading past the two lines gives end of file instead of waiting
    // for ever.
    close(tub[1]);
    // Keeps the real standard input so it can be put back below.
    int desat = dup(0);
    dup2(tub[0], 0);
    close(tub[0]);
    // Clears an end-of-file mark left by earlier reads, which could stop stdin from reading the
    // pipe.
    clearerr(stdin);
    KxReiniciaAvisosCapa();
    KxTriaBackendUI(KX_UI_CONSOLA);
    testing::internal::CaptureStderr();
    int r = MessageBox(nullptr, "Replace it?", "Setup", MB_YESNO | MB_DEFBUTTON2);
    std::string dit = testing::internal::GetCapturedStderr();
    dup2(desat, 0);
    close(desat);
    clearerr(stdin);
    // IDOK is no button of a yes/no box, so the question is put twice; "yes" then counts without
    // its ID prefix and in small letters. The asterisk in the prompt marks the default.
    EXPECT_EQ(r, IDYES);
    const std::vector<std::string> avisos = {"\n[Setup]\nReplace it?\n",
                                             "Answer IDYES IDNO*: ", "Answer IDYES IDNO*: "};
    EXPECT_EQ(KxAvisosCapa(), avisos);
    EXPECT_EQ(dit, avisos[0] + avisos[1] + avisos[2]);
    KxReiniciaAvisosCapa();
    KxGravadoraInicia();
}
