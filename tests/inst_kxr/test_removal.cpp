// Removal of an installation: the program folder tree deleted after the question, never a folder
// without the main program, a drive root or a system folder, never through a symbolic link; the
// full removal takes the shortcuts and the uninstall entry too and leaves the data folders.
#include "inst_kxr_fixture.h"

#include "inst_kxr/uninstall_entry.h"
#include "inst_kxr/install_dialogs.h"
#include "inst_kxr/removal.h"
#include "inst_kxr/shortcuts.h"

#include "win32/paths.h"
#include "win32/registry.h"
#include "win32/shell_link.h"
#include "win32/special_folders.h"

namespace
{
using namespace insttest;

// These tests remove installations made up in a private folder that plays drive C:, then check
// what is gone, what stayed and which messages were shown. The first group calls
// DesinstalaPrograma directly; the second runs the whole flow through ExecutaDesinstalacio with a
// window, shortcuts and an uninstall entry; the last runs the real setup program in a sandbox.
// Message boxes and dialogs go to a recorder shared by the process: answers and dialog scripts are
// queued before the call, and the recorded boxes are read after it. A test that makes several
// calls empties the recorder between them, so that its counts cover one call.
class Desinstalacio : public InstKxrTest
{
  protected:
    fs::path c;

    void SetUp() override
    {
        // Set before the base set-up so that the user name is already in place there; the
        // system-folder test names folders of the profile Prova. TearDown undoes the two steps in
        // reverse order.
        setenv("USERNAME", "Prova", 1);
        InstKxrTest::SetUp();
        c = dir / "c";
    }

    void TearDown() override
    {
        InstKxrTest::TearDown();
        unsetenv("USERNAME");
    }

    // A program folder as an installation leaves it.
    void Instal_la(const fs::path &carpeta)
    {
        // DO32.exe is the file the removal looks for before it agrees to delete a folder. The tree
        // also has a nested folder and a file without write permission, so a successful removal
        // has to deal with both.
        EscriuFitxer(carpeta / "DO32.exe", "MZ main");
        EscriuFitxer(carpeta / "KeraV.exe", "MZ viewer");
        EscriuFitxer(carpeta / "inst_kxr.exe", "MZ setup");
        EscriuFitxer(carpeta / "USER" / "sub" / "notes.txt", "notes");
        EscriuFitxer(carpeta / "llegiu.txt", "read only");
        fs::permissions(carpeta / "llegiu.txt", fs::perms::owner_read | fs::perms::group_read);
    }

    static std::string Text(const fs::path &p)
    {
        Bytes b = LlegeixFitxer(p);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(Desinstalacio, TreeDeletedAfterQuestionAndNothingElse)
{
    // The blank matters: a path cut at it would name C:\My, which is installed next to it and must
    // survive.
    Instal_la(c / "My Suite");
    // A folder named like the first word of the one removed.
    Instal_la(c / "My");
    EscriuFitxer(c / "My Suite.txt", "beside");
    // No answer is queued here, yet the removal goes ahead, so the recorder's default reply to
    // this question counts as OK.
    ASSERT_EQ(0, DesinstalaPrograma(nullptr, "C:\\My Suite"));
    EXPECT_FALSE(fs::exists(c / "My Suite"));
    EXPECT_TRUE(fs::exists(c / "My" / "DO32.exe"));
    EXPECT_TRUE(fs::exists(c / "My" / "USER" / "sub" / "notes.txt"));
    EXPECT_EQ("beside", Text(c / "My Suite.txt"));
    auto caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ("Directori C:\\My Suite and all its subdirectories will be deleted. Are you sure you want to "
              "continue?",
              caixes[0].text);
    // The mask keeps the button and icon bits of the style, 0x01 and 0x20 here, and drops higher
    // bits such as the choice of default button.
    EXPECT_EQ(MB_OKCANCEL | MB_ICONQUESTION, caixes[0].estil & 0xFF);
    EXPECT_EQ(TitolInstalador, caixes[0].titol);
}

TEST_F(Desinstalacio, CancelKeepsEverything)
{
    Instal_la(c / "KeraXon");
    const auto abans = Fitxers(c / "KeraXon");
    // Has to be queued before the call, since the box is answered while DesinstalaPrograma runs.
    KxGravadoraResposta(IDCANCEL);
    EXPECT_EQ(1, DesinstalaPrograma(nullptr, "C:\\KeraXon"));
    EXPECT_EQ(abans, Fitxers(c / "KeraXon"));
    // Folders count as entries: four files at the top, USER, USER/sub and notes.txt make seven.
    // The check keeps the comparison above from passing on two empty lists.
    EXPECT_EQ(7u, abans.size());
}

// Only a folder that holds the suite's main program is removed.
TEST_F(Desinstalacio, FolderWithoutMainProgramIsNeverDeleted)
{
    // The viewer alone is not enough to make this a program folder; DO32.exe is what counts.
    EscriuFitxer(c / "Data" / "KeraV.exe", "MZ");
    EscriuFitxer(c / "Data" / "maps" / "a.kxm", "map");
    EXPECT_EQ(1, DesinstalaPrograma(nullptr, "C:\\Data"));
    auto caixes = KxGravadoraCaixes();
    // The single box is the message below, so the user was not asked to confirm anything.
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ("Setup program has not detected file do32.exe in C:\\Data directory.", caixes[0].text);
    EXPECT_EQ((std::vector<std::string>{"KeraV.exe", "maps/", "maps/a.kxm"}), Fitxers(c / "Data"));

    KxGravadoraBuida();
    EXPECT_EQ(1, DesinstalaPrograma(nullptr, "C:\\Missing"));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ("Setup program has not detected file do32.exe in C:\\Missing directory.",
              KxGravadoraCaixes()[0].text);

    // No folder at all: the same message, with both of its names.
    KxGravadoraBuida();
    EXPECT_EQ(1, DesinstalaPrograma(nullptr, ""));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ("Setup program has not detected file do32.exe in  directory.", KxGravadoraCaixes()[0].text);
}

// Drive roots and system folders are refused whatever they hold, before any question.
TEST_F(Desinstalacio, RootsAndSystemFoldersRefused)
{
    // The list mixes spellings of the root, system folders themselves and a folder below one of
    // them (Fonts\KeraXon), which is refused as well.
    const char *const carpetes[] = {
        "C:\\",
        "c:",
        "C:\\WINDOWS",
        "C:\\WINDOWS\\system32",
        "C:\\WINDOWS\\Fonts\\KeraXon",
        "C:\\Program Files",
        "C:\\Documents and Settings",
        "C:\\Documents and Settings\\All Users",
        "C:\\Documents and Settings\\All Users\\Start Menu\\Programs",
        "C:\\Documents and Settings\\Prova\\Desktop",
        "C:\\Documents and Settings\\Prova\\My Documents",
        "C:\\Documents and Settings\\Prova\\Application Data",
    };
    // Each folder gets a main program, so a refusal cannot come from the check for a missing
    // DO32.exe. The files are planted in a loop of their own, so that they are all in place before
    // the first removal is tried.
    for (const char *carpeta : carpetes)
    {
        std::string posix;
        ASSERT_TRUE(KxRutaAPosix(carpeta, posix));
        EscriuFitxer(fs::path(posix) / "DO32.exe", "MZ");
    }
    for (const char *carpeta : carpetes)
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, DesinstalaPrograma(nullptr, carpeta)) << carpeta;
        auto caixes = KxGravadoraCaixes();
        ASSERT_EQ(1u, caixes.size()) << carpeta;
        // The return value 1 also stands for a cancelled question and for a missing main program,
        // so the text is what proves the reason.
        EXPECT_NE(std::string::npos,
                  caixes[0].text.find("cannot be removed: it is a drive root or a system folder"))
            << caixes[0].text;
        std::string posix;
        ASSERT_TRUE(KxRutaAPosix(carpeta, posix));
        EXPECT_TRUE(fs::exists(fs::path(posix) / "DO32.exe")) << carpeta;
    }
    // The folder that holds drive C:, the POSIX root and its top folders.
    for (const std::string &carpeta : {Windows(dir), Windows(c), std::string("Z:\\"), std::string("Z:\\tmp")})
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, DesinstalaPrograma(nullptr, carpeta.c_str())) << carpeta;
        ASSERT_EQ(1u, KxGravadoraCaixes().size()) << carpeta;
        EXPECT_NE(std::string::npos, KxGravadoraCaixes()[0].text.find("drive root or a system folder"));
    }
    EXPECT_TRUE(fs::exists(c / "DO32.exe"));
}

// Links inside the tree go, what they point to stays; a program folder that is itself a link is
// not removed at all.
TEST_F(Desinstalacio, SymbolicLinksAreNotFollowed)
{
    Instal_la(c / "KeraXon");
    const fs::path fora = dir / "outside";
    EscriuFitxer(fora / "precious" / "a.txt", "keep me");
    EscriuFitxer(fora / "single.txt", "keep me too");
    // Read-only on purpose: a removal that cleared the attribute through the link before deleting
    // would change these permissions, even if the file itself survived.
    fs::permissions(fora / "single.txt", fs::perms::owner_read);
    fs::create_directory_symlink(fora / "precious", c / "KeraXon" / "USER" / "link_folder");
    fs::create_symlink(fora / "single.txt", c / "KeraXon" / "link_file.txt");
    // This link leads to the folder that holds the other two targets, so following it would reach
    // everything outside the installation.
    fs::create_directory_symlink(fora, c / "KeraXon" / "USER" / "sub" / "up");

    ASSERT_EQ(0, DesinstalaPrograma(nullptr, "C:\\KeraXon"));
    // symlink_status looks at the entry itself, so a dangling link left under this name would be
    // noticed too, where a plain exists would follow it and report nothing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(c / "KeraXon")));
    EXPECT_EQ("keep me", Text(fora / "precious" / "a.txt"));
    EXPECT_EQ("keep me too", Text(fora / "single.txt"));
    // Not even its attributes were touched through the link.
    EXPECT_EQ(fs::perms::owner_read, fs::status(fora / "single.txt").permissions());

    // The program folder as a link to an installation elsewhere.
    Instal_la(fora / "real");
    fs::create_directory_symlink(fora / "real", c / "Linked");
    KxGravadoraBuida();
    EXPECT_EQ(1, DesinstalaPrograma(nullptr, "C:\\Linked"));
    // One box, the refusal: the link is detected before the user is asked to confirm.
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ("The C:\\Linked folder is a link to another place; it is not removed.",
              KxGravadoraCaixes()[0].text);
    // Both ends must survive, the link itself and the installation that it points to.
    EXPECT_TRUE(fs::is_symlink(c / "Linked"));
    EXPECT_TRUE(fs::exists(fora / "real" / "DO32.exe"));
}

// The removal flows of command 102.
class DesinstalacioFlux : public Desinstalacio
{
  protected:
    HWND finestra = nullptr;
    // Paths of the Programs and Desktop folders for all users, in the form the file system calls
    // of the test need, not as Windows paths.
    fs::path tots_programes, tots_escriptori;

    void SetUp() override
    {
        Desinstalacio::SetUp();
        // DirTemporal is a global that outlives one test, so it is filled only when it is still
        // empty.
        if (!DirTemporal) DirTemporal = DonaDirectoriTemporal();
        finestra = CreaFinestraInstalador(nullptr, nullptr, SW_SHOWNORMAL);
        ASSERT_NE(nullptr, finestra);
        // Throws away whatever creating the window left in the queue, so that later calls report
        // just the commands of the removal.
        Cua();
        const fs::path perfils = c / "Documents and Settings" / "All Users";
        tots_programes = perfils / "Start Menu" / "Programs";
        tots_escriptori = perfils / "Desktop";
    }

    // Empties the message queue without waiting and returns the wParam of each WM_COMMAND in order
    // of arrival. Those commands are collected and not dispatched, so ORDRE_ABANDONA can be
    // checked without the window acting on it; other messages are dispatched as usual.
    static std::vector<WPARAM> Cua()
    {
        std::vector<WPARAM> r;
        MSG m;
        // Painting validates the window; a bound guards against a message that never leaves.
        for (int i = 0; i < 1000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++i)
            if (m.message == WM_COMMAND)
                r.push_back(m.wParam);
            else
                DispatchMessage(&m);
        return r;
    }

    static void PosaDirInstalacio(const char *carpeta)
    {
        // The global owns a heap string, so the old one is freed and the new one must come from
        // strdup; a pointer to a literal would break the next free.
        free(DirInstalacio);
        DirInstalacio = strdup(carpeta);
    }

    // An installation in C:\My Suite with its shortcuts and entry, and data beside it.
    void InstalacioCompleta()
    {
        Instal_la(c / "My Suite");
        EscriuFitxer(c / "KeraXon data" / "KeraXon.par", "[KeraXon]\r\n");
        ASSERT_EQ(
            0, CreaEntradaDesinstalacio(NomVisible, ClauDesinstalacio, "C:\\My Suite", "inst_kxr", "Reader"));
        ASSERT_EQ(0, CreaAccessosDirectes(finestra, NomVisible, "KXR", "C:\\My Suite", "C:\\KeraXon data",
                                          "inst_kxr", false));
        // Drops the boxes shown while the installation was built, so that the tests count those of
        // the removal alone.
        KxGravadoraBuida();
    }

    // Tells whether the uninstall key can be opened for reading; a failure of whatever kind counts
    // as no entry.
    static bool ExisteixEntrada()
    {
        HKEY h;
        std::string clau = std::string(CLAU_DESINSTALACIO_PARE) + "\\" + ClauDesinstalacio;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
        RegCloseKey(h);
        return true;
    }
};

TEST_F(DesinstalacioFlux, FullRemovalLeavesNoShortcutEntryOrProgramFile)
{
    InstalacioCompleta();
    // Proves that the shortcuts were there to begin with; without it, the checks for their absence
    // could pass for the wrong reason.
    ASSERT_TRUE(fs::exists(tots_programes / NomVisible / "4 Uninstall.lnk"));
    PosaDirInstalacio("C:\\My Suite");
    // The dialog script has to be complete before the flow starts. The order is that of the full
    // removal: first the program folder, then the shortcut group, each accepted with OK.
    for (const char *l :
         {"dialog " PLANTILLA_DIRECTORI_NOMES_PROGRAMA, "ok", "dialog " DIALEG_ACCESSOS_DIRECTES, "ok"})
        KxGravadoraDialeg(l);
    ExecutaDesinstalacio(finestra, TIPUS_DESINSTALACIO_COMPLETA);

    auto dialegs = KxGravadoraDialegs();
    ASSERT_EQ(2u, dialegs.size());
    // The controls as they were when the dialog opened, so this checks the folder proposed from
    // DirInstalacio and not one typed by the script.
    for (const KX_CONTROL_GRAVAT &k : dialegs[0].inicial)
        if (k.id == ID_EDIT_DESTI)
        {
            EXPECT_EQ("C:\\My Suite", k.text);
        }
    EXPECT_FALSE(fs::exists(c / "My Suite"));
    // The suite's own group goes, while the Programs folder that held it has to stay, as the next
    // line checks.
    EXPECT_FALSE(fs::exists(tots_programes / NomVisible));
    EXPECT_TRUE(fs::is_directory(tots_programes));
    EXPECT_FALSE(fs::exists(tots_escriptori / (std::string(NomVisible) + ".lnk")));
    EXPECT_FALSE(ExisteixEntrada());
    EXPECT_EQ("[KeraXon]\r\n", Text(c / "KeraXon data" / "KeraXon.par"));
    EXPECT_EQ((std::vector<WPARAM>{ORDRE_ABANDONA}), Cua());
    // No closing message.
    EXPECT_EQ(1u, KxGravadoraCaixes().size());
}

TEST_F(DesinstalacioFlux, RemoveFilesOnlyKeepsShortcutsAndEntry)
{
    InstalacioCompleta();
    PosaDirInstalacio("C:\\My Suite");
    // One dialog is enough here: this kind of removal does not ask about the shortcut group,
    // because it leaves the shortcuts alone.
    KxGravadoraDialeg("dialog " PLANTILLA_DIRECTORI_NOMES_PROGRAMA);
    KxGravadoraDialeg("ok");
    ExecutaDesinstalacio(finestra, TIPUS_DESINSTALACIO_FITXERS);
    EXPECT_FALSE(fs::exists(c / "My Suite"));
    EXPECT_TRUE(fs::exists(tots_programes / NomVisible / "1 KeraXon.lnk"));
    EXPECT_TRUE(ExisteixEntrada());
    EXPECT_EQ((std::vector<WPARAM>{ORDRE_ABANDONA}), Cua());
}

// The group the installation made, wherever the user put it, is the one the removal proposes and
// empties; a removal never makes a folder, not even for a group that is not there.
TEST_F(DesinstalacioFlux, TheRemovalProposesTheGroupMadeAndCreatesNoFolder)
{
    Instal_la(c / "My Suite");
    ASSERT_EQ(0, CreaEntradaDesinstalacio(NomVisible, ClauDesinstalacio, "C:\\My Suite", "inst_kxr", "Reader"));
    char programes[MIDA_CAMI];
    // This call reports success with 1, unlike the calls around it, where 0 means success.
    ASSERT_EQ(1, DonaDirectoriProgrames(AMBIT_ACCESSOS_USUARI, programes));
    std::string posix;
    ASSERT_TRUE(KxRutaAPosix(programes, posix));
    const fs::path usuari = posix;
    // The scripted choices put the group two levels below the user's own Programs folder, away
    // from the default place and name, so a removal that merely guessed the default would fail the
    // test.
    for (const char *l : {"dialog " DIALEG_ACCESSOS_DIRECTES, "click 654", "set 651 to Suites\\GIS", "ok"})
        KxGravadoraDialeg(l);
    // Agrees to the creation of the new group folder, a question that the installation may ask and
    // the removal below must not.
    KxGravadoraResposta(IDYES);
    std::string grup;
    ASSERT_EQ(0, CreaAccessosDirectes(finestra, NomVisible, "KXR", "C:\\My Suite", "C:\\KeraXon data",
                                      "inst_kxr", true, true, &grup));
    EXPECT_EQ(std::string(programes) + "\\Suites\\GIS", grup);
    // Stores the full path of the group in the uninstall entry made above, which is how the later
    // removal learns where the shortcuts went.
    ASSERT_EQ(0, DesaGrupEntradaDesinstalacio(ClauDesinstalacio, grup.c_str()));
    ASSERT_TRUE(fs::exists(usuari / "Suites" / "GIS" / "4 Uninstall.lnk"));
    KxGravadoraBuida();
    KxGravadoraBuidaDialegs();

    PosaDirInstalacio("C:\\My Suite");
    for (const char *l :
         {"dialog " PLANTILLA_DIRECTORI_NOMES_PROGRAMA, "ok", "dialog " DIALEG_ACCESSOS_DIRECTES, "ok"})
        KxGravadoraDialeg(l);
    ExecutaDesinstalacio(finestra, TIPUS_DESINSTALACIO_COMPLETA);
    const auto dialegs = KxGravadoraDialegs();
    ASSERT_EQ(2u, dialegs.size());
    std::string proposat;
    // Starts at -1, which is not BST_CHECKED, so the test fails if the dialog has no such control.
    int marcat_usuari = -1;
    for (const KX_CONTROL_GRAVAT &k : dialegs[1].inicial)
    {
        if (k.id == ID_ACCESSOS_NOM_GRUP) proposat = k.text;
        if (k.id == ID_ACCESSOS_USUARI) marcat_usuari = k.marcat;
    }
    // The entry holds the full path, but the dialog shows the part below the Programs folder and
    // expresses the rest through the user option.
    EXPECT_EQ("Suites\\GIS", proposat);
    EXPECT_EQ(BST_CHECKED, marcat_usuari);
    // Suites goes together with GIS, so a parent left empty is removed as well, though not the
    // Programs folder above it.
    EXPECT_FALSE(fs::exists(usuari / "Suites"));
    EXPECT_TRUE(fs::is_directory(usuari));
    EXPECT_FALSE(fs::exists(usuari / NomVisible));
    EXPECT_FALSE(fs::exists(tots_programes / NomVisible));
    EXPECT_FALSE(ExisteixEntrada());
    EXPECT_EQ((std::vector<WPARAM>{ORDRE_ABANDONA}), Cua());
    // The confirmation only: nobody was asked to create a group.
    EXPECT_EQ(1u, KxGravadoraCaixes().size());

    // Without a recorded group the default is proposed; its OK creates nothing.
    KxGravadoraBuida();
    KxGravadoraBuidaDialegs();
    for (const char *l : {"dialog " DIALEG_ACCESSOS_DIRECTES, "ok"})
        KxGravadoraDialeg(l);
    // The full removal above deleted the entry and the recorded group with it. Finding nothing to
    // delete still counts as success, hence the 0.
    EXPECT_EQ(0, EsborraAccessosDirectes(finestra, NomVisible, "KXR", true));
    EXPECT_FALSE(fs::exists(tots_programes / NomVisible));
    EXPECT_FALSE(fs::exists(usuari / NomVisible));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

// Every way of stopping leaves the installation as it was and says which removal was unfinished.
TEST_F(DesinstalacioFlux, StoppedRemovalsChangeNothing)
{
    // Installed once for the whole table: since no case may change anything, each one starts from
    // the same state and would show damage done by the one before.
    InstalacioCompleta();
    // The closing text depends on the kind of removal and on the step where it stopped: a
    // files-only removal ends with one text when its dialog is cancelled and with another when the
    // deletion is refused or declined. The rows for C:\KeraXon data need no answer, because a
    // folder without DO32.exe is turned down before the question.
    struct Cas
    {
        uint32_t tipus;
        const char *carpeta;
        bool cancel_la_dialeg;
        int resposta; // answer to the confirmation, 0 none
        const char *final;
    } casos[] = {
        {TIPUS_DESINSTALACIO_COMPLETA, "C:\\My Suite", true, 0, "Unfinished uninstallation."},
        {TIPUS_DESINSTALACIO_FITXERS, "C:\\My Suite", true, 0, "Unfinished uninstallation."},
        {TIPUS_DESINSTALACIO_COMPLETA, "C:\\My Suite", false, IDCANCEL, "Unfinished uninstallation."},
        {TIPUS_DESINSTALACIO_FITXERS, "C:\\My Suite", false, IDCANCEL, "Unfinished installation."},
        {TIPUS_DESINSTALACIO_COMPLETA, "C:\\KeraXon data", false, 0, "Unfinished uninstallation."},
        {TIPUS_DESINSTALACIO_FITXERS, "C:\\KeraXon data", false, 0, "Unfinished installation."},
    };
    for (const Cas &k : casos)
    {
        KxGravadoraBuida();
        KxGravadoraBuidaDialegs();
        PosaDirInstalacio(k.carpeta);
        KxGravadoraDialeg("dialog " PLANTILLA_DIRECTORI_NOMES_PROGRAMA);
        KxGravadoraDialeg(k.cancel_la_dialeg ? "cancel" : "ok");
        if (k.resposta) KxGravadoraResposta(k.resposta);
        ExecutaDesinstalacio(finestra, k.tipus);
        auto caixes = KxGravadoraCaixes();
        // Guards the back() call below, which is undefined on an empty vector.
        ASSERT_FALSE(caixes.empty());
        EXPECT_EQ(k.final, caixes.back().text) << k.tipus << " " << k.carpeta;
        // A stopped removal closes the program too. Reading the queue also empties it for the next
        // case.
        EXPECT_EQ((std::vector<WPARAM>{ORDRE_ABANDONA}), Cua());
        EXPECT_TRUE(fs::exists(c / "My Suite" / "DO32.exe"));
        EXPECT_TRUE(fs::exists(c / "KeraXon data" / "KeraXon.par"));
        EXPECT_TRUE(fs::exists(tots_programes / NomVisible / "4 Uninstall.lnk"));
        EXPECT_TRUE(ExisteixEntrada());
    }
}
} // namespace

namespace insttest
{
namespace
{
// The real program: a typical installation into a folder with a blank, then the removal that the
// uninstall entry starts.
class DesinstalacioExecucio : public InstKxrSandboxTest
{
};

TEST_F(DesinstalacioExecucio, UninstallSwitchRemovesWhatTheInstallationMade)
{
    // Gives .kxm an earlier owner before the program first runs, so that the removal has an
    // association to put back.
    EscriuFitxer(dir / "registry.reg",
                 "Windows Registry Editor Version 5.00\r\n\r\n"
                 "[HKEY_LOCAL_MACHINE\\Software\\Classes\\.kxm]\r\n@=\"Old.kxm\"\r\n\r\n");
    EXECUCIO e =
        ExecutaAmbGuio(INST_KXR_EXE, "dialog DialegTipusInstalacio\nclick 700\n"
                                     "dialog DialegDirectoriInstalacio\nset 604 to C:\\My Suite\nok\n");
    ASSERT_EQ(0, e.codi) << e.errors;
    const fs::path programes = C() / "Documents and Settings" / "All Users" / "Start Menu" / "Programs";
    const fs::path escriptori = C() / "Documents and Settings" / "All Users" / "Desktop";
    ASSERT_TRUE(fs::exists(C() / "My Suite" / "DO32.exe")) << e.errors;
    ASSERT_TRUE(fs::exists(programes / "KeraXon Map Reader" / "4 Uninstall.lnk")) << e.errors;
    ASSERT_TRUE(fs::exists(escriptori / "KeraXon Map Reader.lnk"));
    Bytes registre = LlegeixFitxer(dir / "registry.reg");
    // The registry file escapes quotes and backslashes, and the literal escapes them once more.
    // The value itself is "C:\My Suite\inst_kxr.exe" /DT="C:\My Suite" /UNINSTALL, with quotes
    // because of the blank in the folder name.
    ASSERT_NE(std::string::npos, std::string(registre.begin(), registre.end())
                                     .find("\"UninstallString\"=\"\\\"C:\\\\My Suite\\\\inst_kxr.exe\\\" "
                                           "/DT=\\\"C:\\\\My Suite\\\" /UNINSTALL\""));
    // Another installation beside it, which the removal must not touch.
    EscriuFitxer(C() / "My" / "DO32.exe", "MZ");

    // The uninstall shortcut's command line, as Windows hands it to the program.
    KX_ENLLAC_SHELL d;
    ASSERT_TRUE(
        KxLlegeixEnllacShell(Windows(programes / "KeraXon Map Reader" / "4 Uninstall.lnk").c_str(), d));
    ASSERT_EQ("/DT=\"C:\\My Suite\" /UNINSTALL", d.Arguments);
    // Windows runs any ".exe"; here the copy needs its execute permission.
    fs::permissions(C() / "My Suite" / "inst_kxr.exe", fs::perms::owner_exec, fs::perm_options::add);
    // The copy is started from inside the folder that it has to delete. The arguments are separate
    // list elements, so /DT needs no quotes around the blank here, unlike in the shortcut.
    e = ExecutaAmbGuio(
        (C() / "My Suite" / "inst_kxr.exe").string(),
        "dialog DialegDirectoriNomesPrograma\nok\ndialog DialegDirectoriAccessosDirectes\nok\n",
        {"/DT=C:\\My Suite", "/UNINSTALL"});
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, "KeraXon Map Reader uninstall",
                          "Directori C:\\My Suite and all its subdirectories will be deleted."))
        << e.errors;
    EXPECT_FALSE(fs::exists(C() / "My Suite")) << e.errors;
    EXPECT_TRUE(fs::exists(C() / "My" / "DO32.exe"));
    EXPECT_FALSE(fs::exists(programes / "KeraXon Map Reader"));
    EXPECT_TRUE(fs::is_directory(programes));
    EXPECT_FALSE(fs::exists(escriptori / "KeraXon Map Reader.lnk"));
    registre = LlegeixFitxer(dir / "registry.reg");
    const std::string text(registre.begin(), registre.end());
    // The closing bracket ties the search to the header line of the entry's own key.
    EXPECT_EQ(std::string::npos, text.find("CurrentVersion\\Uninstall\\KeraXon Reader]")) << text;
    // Extensions name no class of the suite any more; the one another program had is back.
    std::string clau;
    // Walks the file line by line and remembers the last key header in clau, so that each value
    // line can be judged by the key it belongs to. The backslash and dot in the search text limit
    // the check to keys of file extensions.
    for (size_t p = 0; p < text.size();)
    {
        size_t fi = text.find("\r\n", p);
        // A last line without CR LF runs to the end of the text; p then passes the size and the
        // loop ends.
        if (fi == std::string::npos) fi = text.size();
        const std::string linia = text.substr(p, fi - p);
        p = fi + 2;
        if (!linia.empty() && linia[0] == '[')
            clau = linia;
        else if (clau.find("\\Classes\\.") != std::string::npos)
        {
            // With start position 0, rfind can match only at the beginning of the line, so a
            // result of 0 means that the default value names a class starting with KeraXon.
            EXPECT_NE(0u, linia.rfind("@=\"KeraXon.", 0)) << clau << " " << linia;
        }
    }
    EXPECT_NE(std::string::npos,
              text.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\.kxm]\r\n@=\"Old.kxm\"\r\n"))
        << text;
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
}
} // namespace
} // namespace insttest
