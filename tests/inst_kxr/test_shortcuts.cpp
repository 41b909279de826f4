// Shortcuts: the special folders of drive C:, ".lnk" files read back (by our reader and by
// lnkinfo), ".url" files in their INI form, the Start-menu group with its dialog, the desktop and
// console shortcuts, and their removal.
#include "inst_kxr_fixture.h"

#include "inst_kxr/shortcuts.h"

#include "general/paths.h"
#include "general/switches.h"
#include "win32/common_dialogs.h"
#include "win32/shell_link.h"
#include "win32/special_folders.h"

#include <array>
#include <memory>

namespace
{
using namespace insttest;

// The name most tests pass as the group. It also gives the desktop shortcut its file name, GRUP
// plus ".lnk", so one constant fixes both expected paths.
const char *const GRUP = "KeraXon Map Reader";

// Fixture for the tests below. The functions under test take Windows paths such as "C:\\k.lnk",
// while the checks look at the same file through the host path c / "k.lnk"; every expectation
// depends on the two naming the same place.
class Accessos : public InstKxrTest
{
  protected:
    // Host paths of the Programs and Desktop folders of all users (tots_) and of the current user
    // (usuari_). SetUp only computes them and creates none, so a test that needs one beforehand
    // makes it itself.
    fs::path c, tots_programes, usuari_programes, tots_escriptori, usuari_escriptori;

    void SetUp() override
    {
        // The current user's profile folder carries this name, as the "Prova" in the usuari_ paths
        // does. It is set before the base SetUp so that nothing started there sees another user;
        // changing it here alone would make the user paths miss.
        setenv("USERNAME", "Prova", 1);
        InstKxrTest::SetUp();
        // The script and record of the common dialogs are shared by the whole process. Clearing
        // them before and after each test keeps a folder choice that was queued but not used from
        // answering another test's dialog.
        KxReiniciaDialegsComuns();
        c = dir / "c";
        const fs::path perfils = c / "Documents and Settings";
        tots_programes = perfils / "All Users" / "Start Menu" / "Programs";
        usuari_programes = perfils / "Prova" / "Start Menu" / "Programs";
        tots_escriptori = perfils / "All Users" / "Desktop";
        usuari_escriptori = perfils / "Prova" / "Desktop";
    }

    // Undoes SetUp in reverse order. USERNAME goes last, so it still holds while the base class
    // cleans up.
    void TearDown() override
    {
        KxReiniciaDialegsComuns();
        InstKxrTest::TearDown();
        unsetenv("USERNAME");
    }

    static KX_ENLLAC_SHELL LlegeixLnk(const fs::path &p)
    {
        // The function returns a value, so it can only use EXPECT: the fatal ASSERT macros need a
        // void function. After a failed read the caller goes on with whatever is in e, and its
        // field checks then add failures of their own; the first one, with the path, is the one to
        // read.
        KX_ENLLAC_SHELL e;
        EXPECT_TRUE(KxLlegeixEnllacShell(Windows(p).c_str(), e)) << p;
        return e;
    }

    static std::string Text(const fs::path &p)
    {
        // The bytes are taken as they are, so the "\r\n" line ends of a ".url" file take part in
        // the comparisons.
        Bytes b = LlegeixFitxer(p);
        return std::string(b.begin(), b.end());
    }

    // The common profile made unavailable: a file where its folder would be.
    void TreuPerfilComu()
    {
        // The tree must go first, since a file cannot be created where a folder stands. This also
        // deletes whatever a test had already put under All Users, the common desktop included, so
        // call it before preparing anything there.
        fs::remove_all(c / "Documents and Settings" / "All Users");
        EscriuFitxer(c / "Documents and Settings" / "All Users", "no folder");
    }

    // The four items of a group folder, checked against the program folder.
    static void ComprovaGrup(const fs::path &grup, const std::string &programa, const std::string &dades)
    {
        // A fatal failure here leaves only this helper, and the calling test carries on with its
        // next line.
        ASSERT_TRUE(fs::is_directory(grup)) << grup;
        KX_ENLLAC_SHELL u = LlegeixLnk(grup / "1 KeraXon.lnk");
        EXPECT_EQ(programa + "\\do32.exe", u.Desti);
        EXPECT_EQ("", u.Arguments);
        EXPECT_EQ(dades, u.DirTreball);
        // 3 is SW_SHOWMAXIMIZED and 1, in the items further down, is SW_SHOWNORMAL. Only the first
        // item has an icon set on it: picture 1 of do32.exe. The second keeps an empty icon file.
        EXPECT_EQ(3, u.MostraFinestra);
        EXPECT_EQ(programa + "\\do32.exe", u.FitxerIcona);
        EXPECT_EQ(1, u.IndexIcona);

        KX_ENLLAC_SHELL v = LlegeixLnk(grup / "2 KeraVista.lnk");
        EXPECT_EQ(programa + "\\KeraV.exe", v.Desti);
        EXPECT_EQ(dades, v.DirTreball);
        EXPECT_EQ(1, v.MostraFinestra);
        EXPECT_EQ("", v.FitxerIcona);

        std::string web = Text(grup / "3 KeraXon web site.url");
        EXPECT_EQ(0u, web.find("[InternetShortcut]\r\nURL=https://")) << web;
        EXPECT_NE(std::string::npos, web.find("\r\nWorkingDirectory=" + dades + "\r\nShowCommand=3\r\n"))
            << web;

        KX_ENLLAC_SHELL d = LlegeixLnk(grup / "4 Uninstall.lnk");
        EXPECT_EQ(programa + "\\inst_kxr.exe", d.Desti);
        EXPECT_EQ(dades, d.DirTreball);
        EXPECT_EQ(1, d.MostraFinestra);
        // The arguments give the setup program this very folder back.
        std::vector<char> linia(d.Arguments.begin(), d.Arguments.end());
        // The option parser gets a writable, null-terminated copy of the arguments. With
        // "/DT=\"C:\\My Suite\" /UNINSTALL" the blank inside the quotes must not end the value,
        // and once TreuCometes has taken the quotes away the result has to equal the program
        // folder, C:\My Suite.
        linia.push_back('\0');
        char valor[MIDA_CAMI] = "";
        ASSERT_TRUE(ExtreuOpcioLiniaOrdres(linia.data(), "/DT=", 0, 0, valor, sizeof valor, 0))
            << d.Arguments;
        TreuCometes(valor);
        EXPECT_EQ(programa, valor) << d.Arguments;
        EXPECT_NE(std::string::npos, d.Arguments.find("/UNINSTALL"));
    }
};

TEST_F(Accessos, SpecialFoldersLieOnDriveC)
{
    struct Cas
    {
        int csidl;
        const char *cami;
    } casos[] = {
        {CSIDL_COMMON_PROGRAMS, "C:\\Documents and Settings\\All Users\\Start Menu\\Programs"},
        {CSIDL_PROGRAMS, "C:\\Documents and Settings\\Prova\\Start Menu\\Programs"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, "C:\\Documents and Settings\\All Users\\Desktop"},
        {CSIDL_DESKTOPDIRECTORY, "C:\\Documents and Settings\\Prova\\Desktop"},
        {CSIDL_DESKTOP, "C:\\Documents and Settings\\Prova\\Desktop"},
        {CSIDL_APPDATA, "C:\\Documents and Settings\\Prova\\Application Data"},
        {CSIDL_PROGRAM_FILES, "C:\\Program Files"},
        {CSIDL_SYSTEM, "C:\\WINDOWS\\system32"},
    };
    // Each folder is looked up in two ways, directly as a path and through an item list turned
    // back into a path, and both must agree. The list belongs to the caller, so it is released
    // with ILFree in every round.
    for (const Cas &k : casos)
    {
        char cami[MAX_PATH];
        ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, cami, k.csidl, FALSE)) << k.cami;
        EXPECT_STREQ(k.cami, cami);
        LPITEMIDLIST llista = nullptr;
        ASSERT_EQ(S_OK, SHGetSpecialFolderLocation(nullptr, k.csidl, &llista)) << k.cami;
        char des_de_llista[MAX_PATH];
        EXPECT_TRUE(SHGetPathFromIDList(llista, des_de_llista));
        EXPECT_STREQ(k.cami, des_de_llista);
        ILFree(llista);
    }
    EXPECT_TRUE(fs::is_directory(tots_programes));
    EXPECT_TRUE(fs::is_directory(usuari_escriptori));

    char sistema[MAX_PATH];
    // On success the result is the length without the final null: "C:\\WINDOWS\\system32" has 19
    // characters. When the buffer is too small, 5 here, the result is the size needed with the
    // null, 20, so a caller tells the two apart by comparing the result with its buffer size.
    EXPECT_EQ(19u, GetSystemDirectory(sistema, sizeof sistema));
    EXPECT_STREQ("C:\\WINDOWS\\system32", sistema);
    EXPECT_EQ(20u, GetSystemDirectory(sistema, 5));

    // The pointer starts with a value that is not null, so the null checked afterwards proves that
    // the failing call cleared it. An unknown folder number gives E_INVALIDARG, while a known
    // folder that cannot be had gives E_FAIL further down.
    LPITEMIDLIST llista = reinterpret_cast<LPITEMIDLIST>(1);
    EXPECT_EQ(E_INVALIDARG, SHGetSpecialFolderLocation(nullptr, 0x77, &llista));
    EXPECT_EQ(nullptr, llista);
    TreuPerfilComu();
    EXPECT_EQ(E_FAIL, SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_PROGRAMS, &llista));
    char cami[MAX_PATH];
    // Asking for the folder to be created does not help when a file stands in place of the
    // profile. The user's own folder is still found, and the fallback to the user's folders rests
    // on that.
    EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, cami, CSIDL_COMMON_DESKTOPDIRECTORY, TRUE));
    EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, cami, CSIDL_PROGRAMS, TRUE));
}

TEST_F(Accessos, LnkWrittenAndIconSetReadBack)
{
    fs::create_directories(c / "KeraXon");
    EscriuFitxer(c / "KeraXon" / "do32.exe", "MZ");
    ASSERT_EQ(
        1, CreaEnllacLnk("C:\\KeraXon\\do32.exe", "/X \"a b\"", "C:\\k.lnk", "C:\\Dades", SW_SHOWMAXIMIZED));
    KX_ENLLAC_SHELL e = LlegeixLnk(c / "k.lnk");
    EXPECT_EQ("C:\\KeraXon\\do32.exe", e.Desti);
    EXPECT_EQ("/X \"a b\"", e.Arguments);
    EXPECT_EQ("C:\\Dades", e.DirTreball);
    EXPECT_EQ(3, e.MostraFinestra);
    EXPECT_EQ("", e.FitxerIcona);

    // Setting the icon rewrites an existing shortcut, so all the other fields are read again to
    // show that target, arguments, working folder and show command survive it.
    ASSERT_EQ(1, PosaIconaEnllac("C:\\k.lnk", "C:\\KeraXon\\do32.exe", 1));
    e = LlegeixLnk(c / "k.lnk");
    EXPECT_EQ("C:\\KeraXon\\do32.exe", e.Desti);
    EXPECT_EQ("/X \"a b\"", e.Arguments);
    EXPECT_EQ("C:\\Dades", e.DirTreball);
    EXPECT_EQ(3, e.MostraFinestra);
    EXPECT_EQ("C:\\KeraXon\\do32.exe", e.FitxerIcona);
    EXPECT_EQ(1, e.IndexIcona);
    // No temporary file is left beside it.
    EXPECT_EQ((std::vector<std::string>{"KeraXon/", "KeraXon/do32.exe", "k.lnk"}), Fitxers(c));

    // Failures: no folder for the file, no shortcut to change, a target that is no full path.
    EXPECT_EQ(0, CreaEnllacLnk("C:\\KeraXon\\do32.exe", "", "C:\\missing\\k.lnk", "", 1));
    EXPECT_EQ(0, PosaIconaEnllac("C:\\none.lnk", "C:\\KeraXon\\do32.exe", 1));
    // A file that exists but is no shortcut must be refused and left byte for byte as it was, so
    // the reading has to succeed before anything is written over it.
    EscriuFitxer(c / "bad.lnk", "not a shortcut");
    EXPECT_EQ(0, PosaIconaEnllac("C:\\bad.lnk", "C:\\KeraXon\\do32.exe", 1));
    EXPECT_EQ("not a shortcut", Text(c / "bad.lnk"));
    EXPECT_EQ(0, CreaEnllacLnk("do32.exe", "", "C:\\r.lnk", "", 1));
}

TEST_F(Accessos, LnkinfoReadsTheUninstallShortcut)
{
    // lnkinfo is an outside program that may be absent. The test is then skipped and not failed,
    // since the other tests read the same shortcuts with our own reader.
    if (system("command -v lnkinfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "lnkinfo is not installed";
    fs::create_directories(c / "My Suite");
    // Mind the two conventions: CreaAccessosDirectes and EsborraAccessosDirectes return 0 when all
    // went well, while CreaEnllacLnk, CreaEnllacUrl and the functions that set icons return 1.
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\My Suite", "C:\\Dades", "inst_kxr", false));
    const fs::path grup = tots_programes / GRUP;
    for (const auto &[fitxer, esperats] : std::vector<std::pair<fs::path, std::vector<std::string>>>{
             {grup / "4 Uninstall.lnk",
              {"C:\\My Suite\\inst_kxr.exe", "/DT=\"C:\\My Suite\" /UNINSTALL", "C:\\Dades"}},
             {grup / "1 KeraXon.lnk", {"C:\\My Suite\\do32.exe", "C:\\Dades", "Icon location"}}})
    {
        // The single quotes keep the blanks of "Documents and Settings" inside one shell argument.
        // Standard error is joined to the output so that the search for "Error" below also sees
        // what lnkinfo complains about.
        std::string ordre = "lnkinfo '" + fitxer.string() + "' 2>&1";
        // The pointer owns the pipe and closes it with pclose on every way out, including the
        // early return of a failed ASSERT.
        std::unique_ptr<FILE, int (*)(FILE *)> canal(popen(ordre.c_str(), "r"), pclose);
        ASSERT_TRUE(canal);
        std::string sortida;
        std::array<char, 512> buf;
        while (fgets(buf.data(), buf.size(), canal.get()))
            sortida += buf.data();
        for (const std::string &s : esperats)
            EXPECT_NE(std::string::npos, sortida.find(s)) << s << "\n" << sortida;
        EXPECT_EQ(std::string::npos, sortida.find("Error")) << sortida;
    }
}

TEST_F(Accessos, UrlShortcutInIniForm)
{
    ASSERT_EQ(1, CreaEnllacUrl("C:\\w.url", "https://example.org/kx", "C:\\Dades", SW_SHOWMAXIMIZED));
    EXPECT_EQ(
        "[InternetShortcut]\r\nURL=https://example.org/kx\r\nWorkingDirectory=C:\\Dades\r\nShowCommand=3\r\n",
        Text(c / "w.url"));
    // The icon keys are added after those already there, the index before the file, and the lines
    // written by CreaEnllacUrl keep their order and values.
    ASSERT_EQ(1, CreaEnllacUrlAmbIcona("C:\\w.url", "C:\\KeraXon\\do32.exe", 2));
    EXPECT_EQ(
        "[InternetShortcut]\r\nURL=https://example.org/kx\r\nWorkingDirectory=C:\\Dades\r\nShowCommand=3\r\n"
        "IconIndex=2\r\nIconFile=C:\\KeraXon\\do32.exe\r\n",
        Text(c / "w.url"));
    // Setting it again replaces the values; other sections stay.
    EscriuFitxer(c / "x.url",
                 "[Altre]\r\nA=1\r\n[InternetShortcut]\r\nURL=http://a/\r\nIconIndex=0\r\n\r\n[B]\r\n");
    // IconIndex exists and changes in its place from 0 to 4. IconFile does not, and goes in at the
    // end of its own section, before the blank line that precedes [B]. Written after that section
    // it would belong to [B].
    ASSERT_EQ(1, CreaEnllacUrlAmbIcona("C:\\x.url", "C:\\i.ico", 4));
    EXPECT_EQ("[Altre]\r\nA=1\r\n[InternetShortcut]\r\nURL=http://a/"
              "\r\nIconIndex=4\r\nIconFile=C:\\i.ico\r\n\r\n[B]\r\n",
              Text(c / "x.url"));
    // The normal show command is the default, not written; no address, no shortcut.
    ASSERT_EQ(1, CreaEnllacUrl("C:\\n.url", "http://a/", "", SW_SHOWNORMAL));
    EXPECT_EQ("[InternetShortcut]\r\nURL=http://a/\r\n", Text(c / "n.url"));
    EXPECT_EQ(0, CreaEnllacUrl("C:\\e.url", "", "", 1));
    EXPECT_EQ(0, CreaEnllacUrlAmbIcona("C:\\none.url", "C:\\i.ico", 1));
    // A URL key under another section does not make the file an Internet shortcut: without
    // [InternetShortcut] the icon is refused.
    EscriuFitxer(c / "s.url", "[Other]\r\nURL=http://a/\r\n");
    EXPECT_EQ(0, CreaEnllacUrlAmbIcona("C:\\s.url", "C:\\i.ico", 1));
}

// Without the dialog the group goes to the common Programs folder and the desktop shortcut to the
// common desktop; a folder with a blank is carried whole into the uninstall shortcut.
TEST_F(Accessos, GroupForAllUsersWithoutDialog)
{
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\My Suite", "C:\\Dades", "inst_kxr", false));
    ComprovaGrup(tots_programes / GRUP, "C:\\My Suite", "C:\\Dades");
    EXPECT_EQ((std::vector<std::string>{"1 KeraXon.lnk", "2 KeraVista.lnk", "3 KeraXon web site.url",
                                        "4 Uninstall.lnk"}),
              Fitxers(tots_programes / GRUP));
    KX_ENLLAC_SHELL e = LlegeixLnk(tots_escriptori / (std::string(GRUP) + ".lnk"));
    EXPECT_EQ("C:\\My Suite\\do32.exe", e.Desti);
    EXPECT_EQ("C:\\Dades", e.DirTreball);
    EXPECT_EQ(3, e.MostraFinestra);
    EXPECT_EQ(1, e.IndexIcona);
    EXPECT_EQ("/DT=\"C:\\My Suite\" /UNINSTALL",
              LlegeixLnk(tots_programes / GRUP / "4 Uninstall.lnk").Arguments);
    // Nothing may be made for the current user as well, or the group would show twice in that
    // user's menu. The run must also be silent, without a single box.
    EXPECT_TRUE(Fitxers(usuari_programes).empty());
    EXPECT_TRUE(KxGravadoraCaixes().empty());

    // A second installation rewrites the same items.
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "d:\\Suite\\", "C:\\Dades", "inst_kxr", false));
    // The call passed "d:\\Suite\\" and the items must show "d:\\Suite": the last backslash is
    // dropped before names are joined, otherwise the targets would hold a double one. This folder
    // has no blank, so the argument below carries no quotes.
    ComprovaGrup(tots_programes / GRUP, "d:\\Suite", "C:\\Dades");
    EXPECT_EQ("/DT=d:\\Suite /UNINSTALL", LlegeixLnk(tots_programes / GRUP / "4 Uninstall.lnk").Arguments);
    EXPECT_EQ(4u, Fitxers(tots_programes / GRUP).size());
}

TEST_F(Accessos, UserFoldersWhenNoCommonOnes)
{
    TreuPerfilComu();
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", false));
    ComprovaGrup(usuari_programes / GRUP, "C:\\KeraXon", "C:\\Dades");
    EXPECT_TRUE(fs::exists(usuari_escriptori / (std::string(GRUP) + ".lnk")));

    // The removal is not told where the installation put its items. With the common profile still
    // unavailable it has to fall back to the user's folders by itself, or the shortcuts would stay
    // behind.
    EXPECT_EQ(0, EsborraAccessosDirectes(nullptr, GRUP, "KXR", false));
    EXPECT_FALSE(fs::exists(usuari_programes / GRUP));
    EXPECT_TRUE(fs::is_directory(usuari_programes));
    EXPECT_FALSE(fs::exists(usuari_escriptori / (std::string(GRUP) + ".lnk")));
}

// A group that cannot be made a folder stops the shortcuts after the message of an incorrect group
// name that asks about write protection.
TEST_F(Accessos, UnusableGroupFolder)
{
    fs::create_directories(tots_programes);
    // "Blocked\\Sub" needs a folder where this file stands, so the group cannot be created. The
    // file must come through with its text unchanged.
    EscriuFitxer(tots_programes / "Blocked", "a file");
    EXPECT_EQ(1, CreaAccessosDirectes(nullptr, "Blocked\\Sub", "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr",
                                      false));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ("Incorrect program group name Blocked\\Sub. Is it write protected (read only)?",
              KxGravadoraCaixes()[0].text);
    EXPECT_EQ("a file", Text(tots_programes / "Blocked"));
    EXPECT_FALSE(fs::exists(tots_escriptori / "Blocked\\Sub.lnk"));
}

// What a stop leaves unmade is named: the item that could not be written (a folder where its file
// goes), those after it and the desktop shortcut; a group without any Programs folder names them
// all; the uninstall item left out for want of its program, and a group skipped in the dialog,
// are no failure to name.
TEST_F(Accessos, ShortcutsNotMadeAreNamed)
{
    const std::string grup =
        "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\" + std::string(GRUP);
    const std::string escriptori =
        "C:\\Documents and Settings\\All Users\\Desktop\\" + std::string(GRUP) + ".lnk";
    // With a folder in the place of the second item, the first is written and the second fails.
    // The list then holds items 2, 3 and 4 and the desktop shortcut, as full Windows paths in the
    // order they would have been made. What was made before the stop is not undone.
    fs::create_directories(tots_programes / GRUP / "2 KeraVista.lnk");
    std::vector<std::string> no_fets;
    EXPECT_EQ(1, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", false,
                                      true, nullptr, &no_fets));
    EXPECT_EQ((std::vector<std::string>{grup + "\\2 KeraVista.lnk", grup + "\\3 KeraXon web site.url",
                                        grup + "\\4 Uninstall.lnk", escriptori}),
              no_fets);
    EXPECT_TRUE(fs::exists(tots_programes / GRUP / "1 KeraXon.lnk"));
    EXPECT_FALSE(fs::exists(tots_escriptori / (std::string(GRUP) + ".lnk")));

    // The desktop shortcut alone: a folder where its file goes.
    fs::remove_all(tots_programes / GRUP);
    fs::create_directories(tots_escriptori / (std::string(GRUP) + ".lnk"));
    // Emptied between the calls so that each comparison sees the names from its own call only.
    no_fets.clear();
    EXPECT_EQ(1, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", false,
                                      true, nullptr, &no_fets));
    EXPECT_EQ(std::vector<std::string>{escriptori}, no_fets);
    // Removes the folder that blocked the desktop shortcut, so that the next call can write it
    // again.
    fs::remove_all(tots_escriptori);

    // Without the uninstall item, the rest made: nothing to name.
    no_fets.clear();
    // Leaving the uninstall item out also returns 1, although everything else was made. The result
    // alone therefore does not tell a failure from an omission; the list of names does, and here
    // it must stay empty.
    EXPECT_EQ(1, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", false,
                                      false, nullptr, &no_fets));
    EXPECT_EQ(std::vector<std::string>{}, no_fets);

    // Skipped in the dialog: nothing to name.
    KxGravadoraDialeg("dialog " DIALEG_ACCESSOS_DIRECTES);
    KxGravadoraDialeg("cancel");
    EXPECT_EQ(1, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", true,
                                      true, nullptr, &no_fets));
    EXPECT_EQ(std::vector<std::string>{}, no_fets);

    // No Programs folder at all: every item by its name, and the desktop shortcut.
    TreuPerfilComu();
    fs::remove_all(c / "Documents and Settings" / "Prova");
    // Now both profiles are files, so there is no folder from which to build a full path. The
    // names are reported bare, "1 KeraXon.lnk" and not a path ending in it.
    EscriuFitxer(c / "Documents and Settings" / "Prova", "no folder");
    EXPECT_EQ(1, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", false,
                                      true, nullptr, &no_fets));
    EXPECT_EQ((std::vector<std::string>{"1 KeraXon.lnk", "2 KeraVista.lnk", "3 KeraXon web site.url",
                                        "4 Uninstall.lnk", std::string(GRUP) + ".lnk"}),
              no_fets);
}

TEST_F(Accessos, RemovalDeletesItemsAndEmptyGroupOnly)
{
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", false));
    // Neighbours in the same two folders, which the removal must not touch: it may delete only
    // what belongs to the group and its own desktop shortcut.
    EscriuFitxer(tots_programes / "Other.lnk", "other program");
    EscriuFitxer(tots_escriptori / "Other.lnk", "other program");
    ASSERT_EQ(0, EsborraAccessosDirectes(nullptr, GRUP, "KXR", false));
    EXPECT_EQ((std::vector<std::string>{"Other.lnk"}), Fitxers(tots_programes));
    EXPECT_EQ((std::vector<std::string>{"Other.lnk"}), Fitxers(tots_escriptori));

    // A file of the user's own in the group keeps the group.
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", false));
    EscriuFitxer(tots_programes / GRUP / "notes.txt", "mine");
    ASSERT_EQ(0, EsborraAccessosDirectes(nullptr, GRUP, "KXR", false));
    EXPECT_EQ((std::vector<std::string>{"notes.txt"}), Fitxers(tots_programes / GRUP));
}

// The dialog as it is first seen, and OK with its defaults.
TEST_F(Accessos, DialogDefaults)
{
    // The answers are queued before the call because the dialog opens and closes inside it. The
    // first line names the dialog that the following actions are for.
    KxGravadoraDialeg("dialog " DIALEG_ACCESSOS_DIRECTES);
    KxGravadoraDialeg("ok");
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", true));
    auto dialegs = KxGravadoraDialegs();
    ASSERT_EQ(1u, dialegs.size());
    const KX_DIALEG_GRAVAT &d = dialegs[0];
    EXPECT_EQ(DIALEG_ACCESSOS_DIRECTES, d.plantilla);
    EXPECT_EQ(AMBIT_ACCESSOS_TOTS_USUARIS, d.resultat);
    // Indexed by control number for the checks below. A control that was not recorded gives an
    // empty entry, and the check of its text then fails.
    std::map<int, KX_CONTROL_GRAVAT> c0;
    for (const KX_CONTROL_GRAVAT &k : d.inicial)
        c0[k.id] = k;
    EXPECT_EQ("KeraXon Map Reader program group:", c0[650].text);
    EXPECT_EQ(GRUP, c0[651].text);
    EXPECT_EQ("E&xplore...", c0[652].text);
    EXPECT_EQ("Visible for all users", c0[653].text);
    EXPECT_EQ("Visible for the current user only", c0[654].text);
    EXPECT_TRUE(c0[653].habilitat);
    EXPECT_EQ(BST_CHECKED, c0[653].marcat);
    EXPECT_EQ(BST_UNCHECKED, c0[654].marcat);
    EXPECT_EQ("Create shortcut on your desktop", c0[656].text);
    EXPECT_EQ(BST_CHECKED, c0[656].marcat);
    EXPECT_EQ("&Ok", c0[IDOK].text);
    EXPECT_EQ("S&kip", c0[IDCANCEL].text);
    ComprovaGrup(tots_programes / GRUP, "C:\\KeraXon", "C:\\Dades");
    EXPECT_TRUE(fs::exists(tots_escriptori / (std::string(GRUP) + ".lnk")));
}

// Current user only, no desktop shortcut, and an emptied name: the items go straight into the
// user's Programs folder; the removal dialog then deletes them and never that folder.
TEST_F(Accessos, DialogUserScopeEmptyNameNoDesktop)
{
    // Box 656 starts checked, so one click clears it. The "set" line ends right after "to ", which
    // empties the group name.
    for (const char *l : {"dialog " DIALEG_ACCESSOS_DIRECTES, "click 654", "click 656", "set 651 to ", "ok"})
        KxGravadoraDialeg(l);
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", true));
    EXPECT_EQ(AMBIT_ACCESSOS_SENSE_ESCRIPTORI, KxGravadoraDialegs().at(0).resultat);
    ComprovaGrup(usuari_programes, "C:\\KeraXon", "C:\\Dades");
    EXPECT_TRUE(Fitxers(usuari_escriptori).empty());
    EXPECT_TRUE(Fitxers(tots_escriptori).empty());
    EXPECT_TRUE(Fitxers(tots_programes).empty());

    // Forgets the dialog of the installation, so that the count of one below is about the removal
    // dialog alone.
    KxGravadoraBuidaDialegs();
    for (const char *l : {"dialog " DIALEG_ACCESSOS_DIRECTES, "click 654", "set 651 to ", "ok"})
        KxGravadoraDialeg(l);
    ASSERT_EQ(0, EsborraAccessosDirectes(nullptr, GRUP, "KXR", true));
    auto d = KxGravadoraDialegs();
    ASSERT_EQ(1u, d.size());
    // Starts false, so the test also fails if control 656 is missing from the dialog. The same
    // template serves both directions, and this text shows that it was changed for a removal.
    bool texte_esborra = false;
    for (const KX_CONTROL_GRAVAT &k : d[0].inicial)
        if (k.id == 656) texte_esborra = k.text == "Remove shortcut on your desktop";
    EXPECT_TRUE(texte_esborra);
    // With an empty name the group folder is the Programs folder itself. It is empty after the
    // removal, just as a finished group would be, and still has to stay.
    EXPECT_TRUE(fs::is_directory(usuari_programes));
    EXPECT_TRUE(Fitxers(usuari_programes).empty());
}

TEST_F(Accessos, DialogSkipAndNewGroupQuestion)
{
    KxGravadoraDialeg("dialog " DIALEG_ACCESSOS_DIRECTES);
    KxGravadoraDialeg("cancel");
    EXPECT_EQ(1, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", true));
    EXPECT_EQ(AMBIT_ACCESSOS_CAP, KxGravadoraDialegs().at(0).resultat);
    EXPECT_FALSE(fs::exists(tots_programes / GRUP));
    EXPECT_TRUE(Fitxers(tots_escriptori).empty());

    // A new group is offered for creation; No keeps the dialog open, Yes creates it.
    KxGravadoraBuidaDialegs();
    // Two "ok" lines are needed because the first meets the answer No and leaves the dialog open.
    // The second meets Yes. The answers are used in the order they are queued.
    for (const char *l : {"dialog " DIALEG_ACCESSOS_DIRECTES, "set 651 to New", "ok", "ok"})
        KxGravadoraDialeg(l);
    KxGravadoraResposta(IDNO);
    KxGravadoraResposta(IDYES);
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", true));
    auto caixes = KxGravadoraCaixes();
    ASSERT_EQ(2u, caixes.size());
    EXPECT_EQ("Program group New doesn't exist. Do you want to create it?", caixes[0].text);
    // The low byte holds the buttons and the icon, here 0x04 + 0x20 = 0x24. The mask ignores flags
    // above it, such as the default button.
    EXPECT_EQ(MB_YESNO | MB_ICONQUESTION, caixes[0].estil & 0xFF);
    ComprovaGrup(tots_programes / "New", "C:\\KeraXon", "C:\\Dades");
    // The desktop shortcut keeps the name the caller gave.
    EXPECT_TRUE(fs::exists(tots_escriptori / (std::string(GRUP) + ".lnk")));
}

// The common folder without room for a file: only the current user can be chosen.
TEST_F(Accessos, DialogWithoutCommonFolder)
{
    TreuPerfilComu();
    KxGravadoraDialeg("dialog " DIALEG_ACCESSOS_DIRECTES);
    KxGravadoraDialeg("ok");
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", true));
    auto d = KxGravadoraDialegs().at(0);
    // The script only presses OK, so the user scope was already chosen by the dialog. Both scope
    // buttons are disabled, as there is nothing left to choose between.
    EXPECT_EQ(AMBIT_ACCESSOS_USUARI, d.resultat);
    for (const KX_CONTROL_GRAVAT &k : d.inicial)
    {
        if (k.id == 653)
        {
            EXPECT_FALSE(k.habilitat);
        }
        if (k.id == 654)
        {
            EXPECT_FALSE(k.habilitat);
            EXPECT_EQ(BST_CHECKED, k.marcat);
        }
    }
    ComprovaGrup(usuari_programes / GRUP, "C:\\KeraXon", "C:\\Dades");
    EXPECT_TRUE(fs::exists(usuari_escriptori / (std::string(GRUP) + ".lnk")));
}

// Explore: the browser is rooted at the Programs folder, starts on the group and puts the
// choice back relative to that folder.
TEST_F(Accessos, DialogExploreGivesRelativeGroup)
{
    fs::create_directories(tots_programes / GRUP);
    fs::create_directories(tots_programes / "Suites" / "GIS");
    for (const char *l : {"dialog " DIALEG_ACCESSOS_DIRECTES, "click 652", "ok"})
        KxGravadoraDialeg(l);
    // The choice is given from the folder where the browser starts, the group: one step up to
    // Programs, then down to Suites\GIS. Relative to Programs, that is the "Suites\\GIS" expected
    // in the edit box.
    KxGravadoraDialegComu("folder ..\\Suites\\GIS");
    ASSERT_EQ(0, CreaAccessosDirectes(nullptr, GRUP, "KXR", "C:\\KeraXon", "C:\\Dades", "inst_kxr", true));
    auto comuns = KxGravadoraDialegsComuns();
    ASSERT_EQ(1u, comuns.size());
    EXPECT_EQ("folder", comuns[0].tipus);
    EXPECT_EQ("Select KXR program group", comuns[0].titol);
    EXPECT_EQ(BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT, comuns[0].flags);
    EXPECT_EQ("C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\" + std::string(GRUP),
              comuns[0].inicial);
    EXPECT_TRUE(comuns[0].acceptat);
    ASSERT_FALSE(comuns[0].estats.empty());
    // The status line is limited to 38 characters. The whole path of the chosen folder would take
    // 66, so it cannot be shown in full.
    EXPECT_LE(comuns[0].estats.back().size(), 38u);
    const auto dialegs = KxGravadoraDialegs();
    ASSERT_EQ(1u, dialegs.size());
    for (const KX_CONTROL_GRAVAT &k : dialegs[0].final)
        if (k.id == 651)
        {
            EXPECT_EQ("Suites\\GIS", k.text);
        }
    ComprovaGrup(tots_programes / "Suites" / "GIS", "C:\\KeraXon", "C:\\Dades");
}

TEST_F(Accessos, ConsoleShortcut)
{
    fs::create_directories(c / "KeraXon");
    // There is no cmd.exe in the system folder yet, so no shortcut is made, and the box tells the
    // user to make one by hand.
    EXPECT_EQ(1, CreaEnllacConsola("C:\\KeraXon", "C:\\Dades"));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ("Cannot create C:\\KeraXon\\kx_app.lnk. Please, create a shortcut to CMD.EXE in C:\\KeraXon "
              "directory manually.",
              KxGravadoraCaixes()[0].text);
    EXPECT_FALSE(fs::exists(c / "KeraXon" / "kx_app.lnk"));

    // Clears the recorded box, so that the checks after the next call count only what that call
    // shows.
    KxGravadoraBuida();
    EscriuFitxer(c / "WINDOWS" / "system32" / "cmd.exe", "MZ");
    EXPECT_EQ(0, CreaEnllacConsola("C:\\KeraXon", "C:\\Dades"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    KX_ENLLAC_SHELL e = LlegeixLnk(c / "KeraXon" / "kx_app.lnk");
    EXPECT_EQ("C:\\WINDOWS\\system32\\cmd.exe", e.Desti);
    EXPECT_EQ("", e.Arguments);
    EXPECT_EQ("C:\\Dades", e.DirTreball);
    EXPECT_EQ(1, e.MostraFinestra);

    // A folder that does not exist.
    EXPECT_EQ(1, CreaEnllacConsola("C:\\Missing", "C:\\Dades"));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_NE(std::string::npos, KxGravadoraCaixes()[0].text.find("C:\\Missing\\kx_app.lnk"));
}

TEST_F(Accessos, PidlOfPath)
{
    fs::create_directories(c / "KeraXon");
    LPITEMIDLIST l = nullptr;
    ASSERT_EQ(1, DonaPIDLDeCami(&l, "C:\\KeraXon"));
    char cami[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDList(l, cami));
    EXPECT_STREQ("C:\\KeraXon", cami);
    ILFree(l);
    // After ILFree the variable still holds the old address. The failing call must set it to null,
    // or a caller that frees the list afterwards would free it twice.
    EXPECT_EQ(0, DonaPIDLDeCami(&l, "C:\\Missing"));
    EXPECT_EQ(nullptr, l);
    EXPECT_EQ(0, DonaPIDLDeCami(&l, ""));
}
} // namespace
