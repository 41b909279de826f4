/*
 * Starts real child processes through several layers, from argument lists and command lines to the
 * Windows calls and the shell, and checks exit codes, message boxes and the files the children
 * write. The helper program kx_child does what its first argument says, such as args, exit or
 * sleep, which makes the outcome of each start predictable. Calls that do not wait for the child
 * are followed by polling its output file or by waitpid. The queue of temporary folders is state
 * that outlives a test, so the fixture empties it on both sides.
 */
#include "general/processes.h"

#include "general_ui_fixture.h"
#include "win32/process.h"
#include "messages/general.h"

#include <chrono>
#include <sys/wait.h>
#include <thread>

using namespace kxui;

namespace
{
class Processos : public GeneralUiTest
{
  protected:
    fs::path fill;        // the child program built with the tests
    std::string fill_win; // its Windows path
    void SetUp() override
    {
        GeneralUiTest::SetUp();
        // A queue left by earlier code in the same process would show up in the answers of the
        // queue test.
        AlliberaCuaTemporals();
        // The helper is found from the test program itself and not from the current folder: two
        // levels up, then into helpers.
        fill = fs::canonical("/proc/self/exe").parent_path().parent_path() / "helpers" / "kx_child";
        ASSERT_TRUE(fs::exists(fill)) << fill;
        fill_win = KxRutaAWindows(fill.string());
    }
    void TearDown() override
    {
        // The queue is released before the base class undoes its own set-up, the reverse of the
        // order in SetUp.
        AlliberaCuaTemporals();
        GeneralUiTest::TearDown();
    }
    // Waits (up to 10 s) for a file that a child writes and returns its lines.
    static std::vector<std::string> EsperaLinies(const fs::path &p, size_t n)
    {
        std::vector<std::string> linies;
        for (int i = 0; i < 1000; ++i)
        {
            // The file is read again from its start in each round, so the lines of the previous
            // round have to go.
            linies.clear();
            std::string text = Llegeix(p);
            size_t ini = 0, fi;
            // Only text that ends in a newline counts as a line, so a line the child is still
            // writing is not returned half done.
            while ((fi = text.find('\n', ini)) != std::string::npos)
            {
                linies.push_back(text.substr(ini, fi - ini));
                ini = fi + 1;
            }
            // After 1000 rounds of 10 ms the lines found so far are returned, and the caller's
            // comparison then fails instead of hanging.
            if (linies.size() >= n) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return linies;
    }
};
} // namespace

TEST_F(Processos, JoinedArgumentsReachTheChildOneByOne)
{
    fs::path sortida = dir / "args.txt";
    // Text that a shell would take as commands stays one plain argument.
    EXPECT_EQ(UneixArguments(EXECUTA_I_ESPERA, fill_win.c_str(), fill_win.c_str(), "args", sortida.c_str(),
                             "a b", "", "x;touch fet>y", "Cam\xED", nullptr),
              0);
    EXPECT_EQ(Llegeix(sortida), "a b\n\nx;touch fet>y\nCam\xC3\xAD\n");
    // A shell would have run touch and sent its output to a file y, in one of these two folders.
    EXPECT_FALSE(fs::exists(dir / "y"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "y"));

    char a0[] = "kx_child", a1[] = "exit", a2[] = "7";
    char *v[] = {a0, a1, a2};
    // A bare name is not searched for, so this start fails, while the full path below gives the
    // child's exit code 7.
    EXPECT_EQ(ExecutaArgumentsV(EXECUTA_I_ESPERA, 3, v), ERROR_EXECUTA_PROGRAMA); // no folder, no search
    v[0] = fill_win.data();
    EXPECT_EQ(ExecutaArgumentsV(EXECUTA_I_ESPERA, 3, v), 7);
    // The one box belongs to the failed start; an exit code other than zero is not reported.
    EXPECT_EQ(Caixes().size(), 1u);
}

TEST_F(Processos, NoWaitGivesTheChild)
{
    intptr_t pid = UneixArguments(EXECUTA_SENSE_ESPERAR, fill_win.c_str(), "kx_child", "exit", "3", nullptr);
    ASSERT_GT(pid, 0);
    ASSERT_NE(pid, ERROR_EXECUTA_PROGRAMA);
    int st = 0;
    // The returned number is a real process id, and since nothing has waited for the child, the
    // test must collect it.
    ASSERT_EQ(waitpid(static_cast<pid_t>(pid), &st, 0), pid);
    EXPECT_EQ(WEXITSTATUS(st), 3);
}

TEST_F(Processos, SpawnFailuresAreReported)
{
    Escriu(dir / "text.exe", "no program");
    std::string text_exe = Windows(dir / "text.exe");
    // The messages are filled in below because they are built from the program's own message
    // texts; the indexes there follow the order of these rows. The last row has a good program but
    // an unknown mode.
    struct Cas
    {
        int mode;
        std::string programa;
        std::string missatge;
    } casos[] = {
        {EXECUTA_I_ESPERA, "C:\\no\\hi_es.exe", ""},
        {EXECUTA_I_ESPERA, text_exe, ""},
        {7, fill_win, ""},
    };
    char buf[600];
    snprintf(buf, sizeof buf, Msg(msg_general::No_trobo_el_programa_s_Es_al_path).c_str(),
             "C:\\no\\hi_es.exe");
    casos[0].missatge = buf;
    snprintf(buf, sizeof buf, Msg(msg_general::Executable_s_invalid_o_inexistent).c_str(), text_exe.c_str());
    casos[1].missatge = buf;
    casos[2].missatge = Msg(msg_general::No_puc_fer_una_crida_al_sistema) + "/n(Invalid argument)";
    for (const Cas &c : casos)
    {
        // The recorder is emptied for each row, so the whole list can be compared with one
        // message.
        KxGravadoraBuida();
        EXPECT_EQ(UneixArguments(c.mode, c.programa.c_str(), "x", nullptr), ERROR_EXECUTA_PROGRAMA)
            << c.programa;
        EXPECT_EQ(Caixes(), std::vector<std::string>{c.missatge}) << c.programa;
    }
}

TEST_F(Processos, WaitingWithATimeOut)
{
    auto inici = std::chrono::steady_clock::now();
    // 258 is the value of WAIT_TIMEOUT: the child would sleep 20 seconds and the limit is 100 ms.
    EXPECT_EQ(ExecutaIEsperaProces(("\"" + fill_win + "\" sleep 20000").c_str(), 100), 258);
    EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::seconds(10)); // ended, not waited for
    EXPECT_EQ(ExecutaIEsperaProces(("\"" + fill_win + "\" sleep 50 3").c_str(), -1), 0);
    // The child's exit code is not passed on: 0 means that it ended in time. A start that fails
    // gives -1 and, unlike UneixArguments, no box.
    EXPECT_EQ(ExecutaIEsperaProces(("\"" + fill_win + "\" exit 4").c_str(), 10000), 0);
    EXPECT_EQ(ExecutaIEsperaProces("C:\\no\\hi_es.exe x", 100), -1);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Processos, ProcessHandlesOfTheWindowsLayer)
{
    std::string linia = "\"" + fill_win + "\" sleep 20000";
    STARTUPINFO si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcess may write into the command line, so it gets the string's own buffer and not a
    // constant.
    ASSERT_TRUE(CreateProcess(nullptr, linia.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    DWORD codi = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &codi));
    EXPECT_EQ(codi, STILL_ACTIVE);
    // A time-out of zero asks for the state without waiting.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateProcess(pi.hProcess, 9));
    // TerminateProcess only starts the end of the process, so the exit code is read after this
    // wait.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &codi));
    EXPECT_EQ(codi, 9u);
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1)); // already ended
    EXPECT_EQ(WaitForInputIdle(pi.hProcess, INFINITE), WAIT_FAILED);
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);

    // Named events: the second creation finds the first.
    HANDLE a = CreateEvent(nullptr, TRUE, FALSE, "KxProvaEsdeveniment");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateEvent(nullptr, TRUE, FALSE, "KxProvaEsdeveniment");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    CloseHandle(a);
    CloseHandle(b);
    HANDLE c = CreateEvent(nullptr, FALSE, TRUE, "KxProvaEsdeveniment");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)); // the name went with its handles
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT); // an automatic event resets itself
    CloseHandle(c);
}

TEST_F(Processos, DocumentsOpenThroughTheirAssociation)
{
    fs::path sortida = dir / "document.txt";
    // The command of the association: %1 is the document, in quotes because its name has a blank,
    // and %* the remaining parameters.
    std::string ordre = "\\\"" + fill_win + "\\\" args " + sortida.string() + " \\\"%1\\\" %*";
    // The .reg text doubles every backslash of the value.
    std::string valor;
    for (size_t i = 0; i < ordre.size(); ++i)
    {
        // An escaped quote is copied as a pair; doubling its backslash would end the value at the
        // quote. Other backslashes are doubled, so "C:\x" becomes "C:\\x".
        if (ordre[i] == '\\' && i + 1 < ordre.size() && ordre[i + 1] == '"')
        {
            valor += "\\\"";
            ++i;
        }
        else if (ordre[i] == '\\')
            valor += "\\\\";
        else
            valor += ordre[i];
    }
    Escriu(dir / "registry.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_CLASSES_ROOT\\.kxt]\r\n@=\"KeraXon.Prova\"\r\n\r\n"
                                 "[HKEY_CLASSES_ROOT\\KeraXon.Prova\\shell\\open\\command]\r\n@=\"" +
                                     valor + "\"\r\n\r\n");
    Escriu(dir / "Mapa Prova.kxt", "x");
    std::string document = Windows(dir / "Mapa Prova.kxt");
    EXPECT_EQ(ObreAmbShell(document.c_str(), "p1 \"p 2\"", SW_SHOWNORMAL), 0);
    // ObreAmbShell returns before the child has finished, so the output is polled for. The
    // document arrives first and "p 2" as one argument.
    EXPECT_EQ(EsperaLinies(sortida, 3), (std::vector<std::string>{document, "p1", "p 2"}));

    Escriu(dir / "sense.zzz", "x");
    EXPECT_EQ(ObreAmbShell(Windows(dir / "sense.zzz").c_str(), "", SW_SHOWNORMAL), SE_ERR_NOASSOC);
    // The extension has an association here, so the error is about the missing file.
    EXPECT_EQ(ObreAmbShell(Windows(dir / "no_hi_es.kxt").c_str(), "", SW_SHOWNORMAL), SE_ERR_FNF);
    // A program is started with the parameters.
    fs::path sortida2 = dir / "programa.txt";
    EXPECT_EQ(ObreAmbShell(fill_win.c_str(), ("args " + sortida2.string() + " u").c_str(), SW_SHOWNORMAL), 0);
    EXPECT_EQ(EsperaLinies(sortida2, 1), std::vector<std::string>{"u"});
}

// A program in a folder whose name is not ASCII starts through the shell: its Windows name is
// passed on as it stands, not read again as if it were UTF-8.
TEST_F(Processos, AProgramInAFolderWithAnAccentedNameStarts)
{
    const fs::path carpeta = dir / "Cam\xC3\xAD";
    fs::create_directories(carpeta);
    // copy_file carries the permission bits over, so the copy can still be run.
    fs::copy_file(fill, carpeta / "kx_child");
    const std::string programa = Windows(carpeta / "kx_child");
    // On disk the letter is two UTF-8 bytes, in the Windows name the single byte ED.
    EXPECT_NE(std::string::npos, programa.find("\\Cam\xED\\kx_child")) << programa;
    const fs::path sortida = dir / "accent.txt";
    EXPECT_EQ(ObreAmbShell(programa.c_str(), ("args " + sortida.string() + " u").c_str(), SW_SHOWNORMAL), 0);
    EXPECT_EQ(EsperaLinies(sortida, 1), std::vector<std::string>{"u"});
}

TEST_F(Processos, StartingAProgramAndFindingItsWindow)
{
    std::string linia = "\"" + fill_win + "\" exit 0";
    // Started directly: only the windows of the child's thread count, and it has none.
    EXPECT_EQ(ExecutaProgramaIEsperaFinestra(linia.c_str(), "VisorKX", 100, 0), nullptr);
    // Through the shell: a top-level window of the class is looked for.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "VisorKX";
    RegisterClass(&wc);
    auto inici = std::chrono::steady_clock::now();
    EXPECT_EQ(ExecutaProgramaIEsperaFinestra(linia.c_str(), "VisorKX", 400, 1), nullptr);
    // No window of the class exists yet, so the whole 400 ms must have been spent looking.
    EXPECT_GE(std::chrono::steady_clock::now() - inici, std::chrono::milliseconds(400));
    // The test makes the window itself, so h is the handle the search has to find.
    HWND h = CreateWindow("VisorKX", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ExecutaProgramaIEsperaFinestra(linia.c_str(), "VisorKX", 400, 1 | 2), h);
    // The program is taken to be running now: its window is looked for without starting it.
    fs::path sortida = dir / "no.txt";
    std::string altra = "\"" + fill_win + "\" args " + sortida.string() + " x";
    EXPECT_EQ(ExecutaProgramaIEsperaFinestra(altra.c_str(), "VisorKX", 100, 1 | 2), h);
    // A child started by mistake gets time to write its file; without the pause its absence would
    // prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(sortida));
    EXPECT_EQ(ExecutaProgramaIEsperaFinestra("\"C:\\no\\hi_es.exe\" x", "Cap", 100, 1), nullptr);
}

TEST_F(Processos, QueueOfTemporaryFolders)
{
    fs::create_directories(dir / "tmp" / "impqc_17");
    fs::create_directories(dir / "tmp" / "IMPQC_18" / "sub");
    Escriu(dir / "tmp" / "impqc_17" / "a.txt", "a");
    Escriu(dir / "tmp" / "IMPQC_18" / "sub" / "b.txt", "b");
    Escriu(dir / "font.txt", "f");
    // The queue starts with room for one entry, so the second addition has to enlarge it.
    ASSERT_EQ(IniciaCuaTemporals(1), 0);
    std::string font = Windows(dir / "font.txt");
    EXPECT_EQ(AfegeixCuaTemporals(font.c_str(), Windows(dir / "tmp" / "impqc_17" / "a.txt").c_str()), 0);
    EXPECT_EQ(AfegeixCuaTemporals(font.c_str(), Windows(dir / "tmp" / "IMPQC_18" / "b.txt").c_str()),
              0); // grows
    // Accepted without error, but its folder lacks the impqc_ prefix and does not appear in the
    // option text.
    EXPECT_EQ(AfegeixCuaTemporals(font.c_str(), Windows(dir / "altra" / "c.txt").c_str()), 0);
    EXPECT_EQ(AfegeixCuaTemporals(font.c_str(), font.c_str()), 0); // the same file
    char opcio[256];
    EXPECT_STREQ(DonaOpcioEsborraTemporals(opcio), "/ESBORRA_$IMPQC_=17,18");
    // The folder name alone decides, without regard to case; this folder does not even exist.
    EXPECT_EQ(EsFitxerCuaTemporal(Windows(dir / "tmp" / "Impqc_9" / "x").c_str()), 1);
    EXPECT_EQ(EsFitxerCuaTemporal(Windows(dir / "tmp" / "x").c_str()), 0);
    // The whole folders go, including sub/b.txt, which was never queued.
    EsborraCuaTemporals();
    EXPECT_FALSE(fs::exists(dir / "tmp" / "impqc_17"));
    EXPECT_FALSE(fs::exists(dir / "tmp" / "IMPQC_18"));
    EXPECT_STREQ(DonaOpcioEsborraTemporals(opcio), "/ESBORRA_$IMPQC_=17,18"); // the queue stays
    AlliberaCuaTemporals();
    EXPECT_STREQ(DonaOpcioEsborraTemporals(opcio), "");
    AlliberaCuaTemporals(); // nothing to free
}
