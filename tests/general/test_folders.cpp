/*
 * Checks the creation and deletion of folders, the scheduling of deletions that fail, and the
 * questions and probes made before a file is written or read. The evidence comes from three
 * places: the host folders behind C:, Q: and the network shares, the recorded message boxes, and
 * the list of pending operations in the registry or WININIT.INI. Answers to questions are queued
 * with KxGravadoraResposta before the call that asks, and KxGravadoraBuida empties the recorder so
 * that the next count starts from zero. Return codes differ between functions: for some 1 means go
 * ahead, for others 0 means success.
 */
#include "files_support.h"
#include "kx_test_unprivileged.h"

#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "win32/files.h"
#include "win32/dialogs.h"
#include "win32/handles.h"
#include "win32/network.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace kxfitxers;

namespace
{
// Adds to the common fixture a reader for the registry's pending operations and a way to hold a
// file open, both used by the tests on scheduled deletion.
class CarpetesTest : public FitxersTest
{
  protected:
    void TearDown() override
    {
        // The two silencing globals outlive a test. OverwriteQuestions sets them, and without this
        // reset later tests would run with their messages suppressed.
        SENSE_MISSATGES = 0;
        SENSE_MISSATGES_SAC = 0;
        FitxersTest::TearDown();
    }

    // The pending operations of the registry, one text each.
    std::vector<std::string> Pendents()
    {
        std::vector<std::string> r;
        HKEY k;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                         KEY_READ, &k) != ERROR_SUCCESS)
            return r;
        // A value longer than this buffer makes the query fail, and the list then comes back
        // empty, just as when nothing is pending.
        std::vector<char> dades(8192);
        DWORD tipus = 0, mida = static_cast<DWORD>(dades.size());
        if (RegQueryValueEx(k, "PendingFileRenameOperations", nullptr, &tipus,
                            reinterpret_cast<BYTE *>(dades.data()), &mida) == ERROR_SUCCESS)
        {
            size_t p = 0;
            // The walk is bounded by the byte count and does not stop at an empty string, because
            // an empty string is data here: as the second of a pair it means "delete".
            while (p < mida)
            {
                r.push_back(std::string(dades.data() + p));
                p += r.back().size() + 1;
            }
            // The NUL that closes the whole list is read as one more empty string. With one
            // deletion the walk gives the source, "" and "", three items; the odd count shows that
            // the last is surplus, and two remain. An even count is left alone so that a pair
            // keeps its empty target.
            while (!r.empty() && r.back().empty() && r.size() % 2 == 1)
                r.pop_back();
        }
        RegCloseKey(k);
        return r;
    }

    HANDLE Reten(const char *nom)
    {
        // Other openers may share reading but not deletion, so the file cannot be deleted until
        // the caller closes the handle.
        return CreateFile(nom, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    }
};
} // namespace

TEST_F(CarpetesTest, CreatingFolderPaths)
{
    EXPECT_EQ(CreaCamiDirectoris("Q:\\a\\b\\c"), 0);
    EXPECT_TRUE(fs::is_directory(q / "a" / "b" / "c"));
    // A folder that already exists, a final separator and a bare drive root all count as success.
    EXPECT_EQ(CreaCamiDirectoris("Q:\\a\\b\\c\\"), 0);
    EXPECT_EQ(CreaCamiDirectoris("Q:\\"), 0);
    EXPECT_EQ(CreaCamiDirectoris("K:\\x"), 1);
    EXPECT_EQ(CreaCamiDirectoris(nullptr), 1);
    // Both missing parents, x and y, are made before the file is opened for writing.
    FILE *f = ObreFitxerCreantDirectoris("Q:\\x\\y\\f.txt", "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(fs::exists(q / "x" / "y" / "f.txt"));
}

TEST_F(CarpetesTest, CheckingOrCreatingAFolder)
{
    fs::create_directories(q / "d");
    Escriu(q / "f.txt", "f");
    // The first flag asks the user and the second permits creation. With both, a missing folder
    // brings a question; with creation alone it is made silently; with the question alone the
    // answer is a silent 0.
    EXPECT_EQ(ComprovaOCreaDirectori("Q:\\d", true, false), 1);
    // A file is in the way, so no folder can be made there: a plain message appears in place of
    // the question, although creation is permitted.
    EXPECT_EQ(ComprovaOCreaDirectori("Q:\\f.txt", true, true), 0);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Directory 'Q:\\f.txt' does not exist.");
    KxGravadoraBuida();
    EXPECT_EQ(ComprovaOCreaDirectori("Q:\\nova", true, false), 0);
    EXPECT_TRUE(Caixes().empty());

    KxGravadoraResposta(IDNO);
    EXPECT_EQ(ComprovaOCreaDirectori("Q:\\nova", true, true), 0);
    EXPECT_FALSE(fs::exists(q / "nova"));
    ASSERT_EQ(KxGravadoraCaixes().size(), 1u);
    EXPECT_EQ(KxGravadoraCaixes()[0].text, "Directory 'Q:\\nova' does not exist. Do you want to create it?");
    EXPECT_EQ(KxGravadoraCaixes()[0].estil, 0x0134u);
    // Nobody answers: No is the default.
    KxGravadoraBuida();
    EXPECT_EQ(ComprovaOCreaDirectori("Q:\\nova", true, true), 0);
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(ComprovaOCreaDirectori("Q:\\nova", true, true), 1);
    EXPECT_TRUE(fs::is_directory(q / "nova"));
    KxGravadoraBuida();
    EXPECT_EQ(ComprovaOCreaDirectori("Q:\\altra", false, true), 1);
    EXPECT_TRUE(Caixes().empty());
    KxGravadoraResposta(IDYES);
    // The user's Yes is the first box and the failure the second: the parent Q:\falta is missing
    // and is not made on the way.
    EXPECT_EQ(ComprovaOCreaDirectori("Q:\\falta\\sub", true, true), 0); // one level only
    ASSERT_EQ(Caixes().size(), 2u);
    EXPECT_EQ(Caixes()[1], "Cannot create directory 'Q:\\falta\\sub'.");
}

TEST_F(CarpetesTest, DeletionEmptiesParentsUpToTheStopFolder)
{
    Escriu(c / "a" / "b" / "c" / "f.txt", "f");
    // The folders c and b are empty once the file has gone and are removed. The climb ends at the
    // stop folder, which is kept even though it is empty too; the two spellings, C:\a and c:\A,
    // are matched without regard to case.
    EXPECT_EQ(EsborraFitxerIDirectorisBuits("C:\\a\\b\\c\\f.txt", "c:\\A"), 0);
    EXPECT_FALSE(fs::exists(c / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(c / "a"));

    // Without a stop folder: up to the first folder that is not empty.
    Escriu(q / "x" / "queda.txt", "q");
    Escriu(q / "x" / "y" / "z" / "f.txt", "f");
    EXPECT_EQ(EsborraFitxerIDirectorisBuits("Q:\\x\\y\\z\\f.txt", nullptr), 0);
    EXPECT_FALSE(fs::exists(q / "x" / "y"));
    EXPECT_TRUE(fs::exists(q / "x" / "queda.txt"));
    // Never the drive's root.
    Escriu(q / "sol" / "f.txt", "f");
    // Clears what the previous case left, so that the root itself is empty once "sol" goes and its
    // survival is not owed to other contents.
    fs::remove_all(q / "x");
    EXPECT_EQ(EsborraFitxerIDirectorisBuits("Q:\\sol\\f.txt", nullptr), 0);
    EXPECT_FALSE(fs::exists(q / "sol"));
    EXPECT_TRUE(fs::is_directory(q));

    // A read-only file is not deleted: -1 and nothing else happens.
    Escriu(q / "r" / "ro.txt", "r");
    ASSERT_TRUE(SetFileAttributes("Q:\\r\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(EsborraFitxerIDirectorisBuits("Q:\\r\\ro.txt", nullptr), -1);
    EXPECT_TRUE(fs::exists(q / "r" / "ro.txt"));
}

TEST_F(CarpetesTest, DeletedSettingsFileIsNotWrittenAgain)
{
    Escriu(q / "cfg.ini", "[S]\r\nk=vell\r\n");
    // The new value waits in the settings cache. The deletion must also drop that entry, or
    // DesaIOblidaFitxersINI would write the file out again.
    ASSERT_EQ(EscriuCadenaINI("S", "k", "nou", "Q:\\cfg.ini"), 1);
    ASSERT_EQ(EsborraFitxerIDirectorisBuits("Q:\\cfg.ini", "Q:"), 0);
    EXPECT_FALSE(fs::exists(q / "cfg.ini"));
    DesaIOblidaFitxersINI();
    EXPECT_FALSE(fs::exists(q / "cfg.ini"));

    Escriu(q / "d" / "cfg.ini", "[S]\r\nk=vell\r\n");
    ASSERT_EQ(EscriuCadenaINI("S", "k", "nou", "Q:\\d\\cfg.ini"), 1);
    // The same rule through the other deletion route, which has to drop the cached file as well.
    EXPECT_EQ(EsborraCami("Q:\\d\\cfg.ini"), 0);
    DesaIOblidaFitxersINI();
    EXPECT_FALSE(fs::exists(q / "d" / "cfg.ini"));
}

TEST_F(CarpetesTest, FolderWithoutFilesIsRemoved)
{
    fs::create_directories(q / "buida");
    fs::create_directories(q / "amb_ocults" / "sub");
    Escriu(q / "amb_ocults" / ".ocult", "");
    Escriu(q / "amb_fitxer" / "f.txt", "");
    // The result is 0 whether or not the folder was removed, so the outcome can be read only from
    // the disk. A hidden file counts as a file and keeps its folder.
    for (const char *d : {"Q:\\buida", "Q:\\amb_ocults", "Q:\\amb_fitxer"})
        EXPECT_EQ(EsborraDirectoriSiNoTeFitxers(d), 0);
    EXPECT_FALSE(fs::exists(q / "buida"));
    EXPECT_TRUE(fs::exists(q / "amb_ocults" / ".ocult"));
    EXPECT_TRUE(fs::exists(q / "amb_fitxer" / "f.txt"));
}

TEST_F(CarpetesTest, DeletionOrScheduling)
{
    Escriu(q / "ro.txt", "r");
    ASSERT_TRUE(SetFileAttributes("Q:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(EsborraOProgramaEsborrat("Q:\\ro.txt", ESBORRA_TREU_ATRIBUTS), 0);
    EXPECT_FALSE(fs::exists(q / "ro.txt"));

    // What cannot be deleted now is left to the next start of Windows.
    Escriu(q / "ro2.txt", "r");
    ASSERT_TRUE(SetFileAttributes("Q:\\ro2.txt", FILE_ATTRIBUTE_READONLY));
    // Without ESBORRA_TREU_ATRIBUTS the read-only bit stays and blocks the deletion; 2 means that
    // it was scheduled, against 0 for done now.
    EXPECT_EQ(EsborraOProgramaEsborrat("Q:\\ro2.txt", 0), 2);
    Escriu(q / "obert.txt", "o");
    HANDLE h = Reten("Q:\\obert.txt");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Here clearing the attributes does not help, since the open handle is what prevents the
    // deletion.
    EXPECT_EQ(EsborraOProgramaEsborrat("Q:\\obert.txt", ESBORRA_TREU_ATRIBUTS), 2);
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(q / "obert.txt"));
    Escriu(q / "plena" / "f", "");
    EXPECT_EQ(EsborraOProgramaEsborrat("Q:\\plena", ESBORRA_ES_DIRECTORI), 2);
    EXPECT_EQ(Pendents(), (std::vector<std::string>{"\\??\\Q:\\ro2.txt", "", "\\??\\Q:\\obert.txt", "",
                                                    "\\??\\Q:\\plena", ""}));
    EXPECT_TRUE(Caixes().empty());

    // Neither deleted nor scheduled: the system's text, once, and 3.
    setenv("KX_REGISTRY_HKLM_READONLY", "1", 1);
    // Comes after the variable is set, so that the registry starts again with its machine branch
    // read-only and the scheduling has nowhere to write.
    KxReiniciaRegistre();
    EXPECT_EQ(EsborraOProgramaEsborrat("Q:\\ro2.txt", 0), 3);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Access is denied.\r\n");
    unsetenv("KX_REGISTRY_HKLM_READONLY");
}

TEST_F(CarpetesTest, SchedulingInWininitOnTheWindows95Family)
{
    setenv("KX_WINDOWS_VERSION", "4.10 9x", 1);
    // A fresh drive: the Windows folder ("C:\\Windows") is made with WININIT.INI.
    ASSERT_FALSE(fs::exists(c / "Windows"));
    Escriu(q / "ro.txt", "r");
    Escriu(q / "ro2.txt", "r");
    ASSERT_TRUE(SetFileAttributes("Q:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributes("Q:\\ro2.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(EsborraOProgramaEsborrat("Q:\\ro.txt", 0), 2);
    EXPECT_EQ(EsborraOProgramaEsborrat("Q:\\ro2.txt", 0), 2);
    std::string wininit = Llegeix(c / "Windows" / "WININIT.INI");
    EXPECT_NE(wininit.find("[rename]\r\n"), std::string::npos) << wininit;
    // In this file the target stands on the left, so NUL as the key means deletion. The same key
    // occurs twice, once for each file, and the second entry must not replace the first.
    EXPECT_NE(wininit.find("NUL=Q:\\ro.txt\r\n"), std::string::npos) << wininit;
    EXPECT_NE(wininit.find("NUL=Q:\\ro2.txt\r\n"), std::string::npos) << wininit;
    // The registry list stays empty: on this family WININIT.INI takes its place.
    EXPECT_TRUE(Pendents().empty());
    EXPECT_TRUE(Caixes().empty());

    // An existing file: the entry joins its section, every other byte stays.
    std::string abans = "; comentari\r\n[Rename]\r\nNUL=C:\\VELL.TXT\r\n\r\n[altres]\r\nx=1\r\n";
    Escriu(c / "Windows" / "WININIT.INI", abans);
    Escriu(q / "ro3.txt", "r");
    ASSERT_TRUE(SetFileAttributes("Q:\\ro3.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(EsborraOProgramaEsborrat("Q:\\ro3.txt", 0), 2);
    // The section is found although it is spelled [Rename] here. The new line goes after the last
    // entry and before the blank line, and the old NUL entry remains beside it.
    EXPECT_EQ(Llegeix(c / "Windows" / "WININIT.INI"),
              "; comentari\r\n[Rename]\r\nNUL=C:\\VELL.TXT\r\nNUL=Q:\\ro3.txt\r\n\r\n[altres]\r\nx=1\r\n");
}

TEST_F(CarpetesTest, TreesAreDeletedWithoutFollowingLinks)
{
    // Lies outside the tree and is reached through the link placed in it. It must survive each
    // deletion below, which would not be so if the link were followed.
    Escriu(dir / "fora" / "valuos.txt", "v");
    // Builds one tree with the awkward cases together: a hidden file, a read-only file in a
    // subfolder, a nested folder and a link to a folder outside.
    auto arbre = [&](const fs::path &arrel)
    {
        Escriu(arrel / "a.txt", "a");
        Escriu(arrel / ".ocult", "o");
        Escriu(arrel / "sub" / "ro.txt", "r");
        Escriu(arrel / "sub" / "sub2" / "b.txt", "b");
        fs::create_directory_symlink(dir / "fora", arrel / "sub" / "enllac");
        fs::permissions(arrel / "sub" / "ro.txt",
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
    arbre(q / "t1");
    // The read-only file does not stop this call, and the final separator in the path is accepted.
    EXPECT_EQ(EsborraCamiDiferit("Q:\\t1\\"), 0);
    EXPECT_FALSE(fs::exists(q / "t1"));
    EXPECT_EQ(Llegeix(dir / "fora" / "valuos.txt"), "v");

    arbre(q / "t2");
    EXPECT_EQ(EsborraCami("Q:\\t2"), 0);
    EXPECT_FALSE(fs::exists(q / "t2"));
    EXPECT_EQ(Llegeix(dir / "fora" / "valuos.txt"), "v");

    arbre(q / "t3");
    EXPECT_EQ(EsborraContingutDirectoriDiferit("Q:\\t3"), 0);
    EXPECT_TRUE(fs::is_directory(q / "t3"));
    EXPECT_TRUE(fs::is_empty(q / "t3"));

    // The plain tree deletion keeps the folder and what it cannot delete.
    arbre(q / "t4");
    EsborraArbreDirectori("Q:\\t4");
    EXPECT_TRUE(fs::exists(q / "t4" / "sub" / "ro.txt"));
    EXPECT_FALSE(fs::exists(q / "t4" / "a.txt"));
    EXPECT_FALSE(fs::exists(q / "t4" / "sub" / "sub2"));
    // symlink_status looks at the link itself; a plain exists would follow it and answer for the
    // folder it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(q / "t4" / "sub" / "enllac")));
    EXPECT_EQ(Llegeix(dir / "fora" / "valuos.txt"), "v");
    EXPECT_EQ(EsborraArbreDirectori("Q:\\buida_no"), 0);

    // A held file is scheduled, and so is every folder above it, in that order.
    Escriu(q / "t5" / "s" / "obert.txt", "o");
    HANDLE h = Reten("Q:\\t5\\s\\obert.txt");
    EXPECT_EQ(EsborraCamiDiferit("Q:\\t5"), 2);
    CloseHandle(h);
    // The order matters: a folder can be removed only when it is empty, so the file has to come
    // before s, and s before t5.
    EXPECT_EQ(Pendents(), (std::vector<std::string>{"\\??\\Q:\\t5\\s\\obert.txt", "", "\\??\\Q:\\t5\\s", "",
                                                    "\\??\\Q:\\t5", ""}));
    EXPECT_EQ(EsborraCamiDiferit("Q:\\falta"), 0);
    EXPECT_EQ(EsborraCami("Q:\\falta"), 0);
    Escriu(q / "ro.txt", "r");
    ASSERT_TRUE(SetFileAttributes("Q:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    // A read-only file named directly is refused, although the same call removed the one inside
    // t2.
    EXPECT_EQ(EsborraCami("Q:\\ro.txt"), -1);
}

TEST_F(CarpetesTest, DeletionThroughTheShell)
{
    Escriu(q / "d" / "f.txt", "f");
    KxGravadoraResposta(IDNO);
    // The result 1 means that the user declined, and the folder and its file are untouched.
    EXPECT_EQ(EsborraFitxerAmbShell(nullptr, "Q:\\d", ESBORRA_SHELL_CAMI | ESBORRA_SHELL_CONFIRMA), 1);
    ASSERT_EQ(KxGravadoraCaixes().size(), 1u);
    EXPECT_EQ(KxGravadoraCaixes()[0].text, "Q:\\d will be deleted. Are you sure you want to continue?");
    EXPECT_EQ(KxGravadoraCaixes()[0].estil, 0x24u);
    EXPECT_TRUE(fs::exists(q / "d" / "f.txt"));
    // No new answer is queued for this call, and it still deletes the folder with its contents.
    EXPECT_EQ(EsborraFitxerAmbShell(nullptr, "Q:\\d", ESBORRA_SHELL_DIFERIT | ESBORRA_SHELL_CONFIRMA), 0);
    EXPECT_FALSE(fs::exists(q / "d"));

    // The shell itself, without a question.
    Escriu(q / "e" / "f.txt", "f");
    ASSERT_TRUE(SetCurrentDirectory("Q:\\"));
    KxGravadoraBuida();
    EXPECT_EQ(EsborraFitxerAmbShell(nullptr, "e", 0), 0);
    EXPECT_FALSE(fs::exists(q / "e"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    ASSERT_EQ(KxNotificacionsShell().size(), 1u);
    EXPECT_EQ(KxNotificacionsShell()[0].event, 0x1000);
    EXPECT_EQ(KxNotificacionsShell()[0].flags, 0x0014u);
    // The call was given the relative name "e"; the notification carries the full path, worked out
    // from the current folder.
    EXPECT_EQ(KxNotificacionsShell()[0].element1, "Q:\\e");

    // The shell asks; No leaves everything.
    Escriu(q / "g.txt", "g");
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(EsborraFitxerAmbShell(nullptr, "Q:\\g.txt", ESBORRA_SHELL_CONFIRMA), 1);
    EXPECT_TRUE(fs::exists(q / "g.txt"));
    // To the recycle bin.
    EXPECT_EQ(EsborraFitxerAmbShell(nullptr, "Q:\\g.txt", ESBORRA_SHELL_PAPERERA), 0);
    EXPECT_FALSE(fs::exists(q / "g.txt"));
    EXPECT_TRUE(fs::exists(q / "$Recycle.Bin"));
    KxGravadoraBuida();
    // A failure gives 3 and shows the system's text, which sets it apart from the 1 of a declined
    // question.
    EXPECT_EQ(EsborraFitxerAmbShell(nullptr, "Q:\\falta.txt", 0), 3);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "The system cannot find the file specified.\r\n");
}

TEST_F(CarpetesTest, OverwriteQuestions)
{
    Escriu(q / "f.txt", "f");
    // Here 1 means that writing may go on. A missing file has nothing to lose, so it passes
    // without a question, while an existing one with flag 0 is refused just as quietly.
    EXPECT_EQ(ComprovaSobreescripturaFitxer("Q:\\falta.txt", 1), 1);
    EXPECT_EQ(ComprovaSobreescripturaFitxer("Q:\\f.txt", 0), 0);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(ComprovaSobreescripturaFitxer("Q:\\f.txt", 1), 0);
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(ComprovaSobreescripturaFitxer("Q:\\f.txt", 1), 1);
    ASSERT_EQ(KxGravadoraCaixes().size(), 2u);
    EXPECT_EQ(KxGravadoraCaixes()[0].text, "Overwrite Q:\\f.txt file?");
    EXPECT_EQ(KxGravadoraCaixes()[0].estil, 0x24u);
    // Two questions were shown, and two sounds were recorded with them.
    EXPECT_EQ(KxGravadoraSons().size(), 2u);

    fs::create_directories(q / "buida");
    Escriu(q / "plena" / "x", "");
    KxGravadoraBuida();
    // An empty folder holds nothing to overwrite, so there is no question; the one with a file in
    // it does ask.
    EXPECT_EQ(ComprovaSobreescripturaFitxer("Q:\\buida", SOBREESCRIU_DIRECTORI), 1);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(ComprovaSobreescripturaFitxer("Q:\\plena", SOBREESCRIU_DIRECTORI), 0);
    ASSERT_EQ(KxGravadoraCaixes().size(), 1u);
    EXPECT_EQ(KxGravadoraCaixes()[0].text, "Overwrite files in directory Q:\\plena?");

    // A read-only file would not be overwritten: nothing to ask.
    ASSERT_TRUE(SetFileAttributes("Q:\\f.txt", FILE_ATTRIBUTE_READONLY));
    KxGravadoraBuida();
    EXPECT_EQ(ComprovaSobreescripturaFitxer("Q:\\f.txt", 1), 1);
    // A device name is refused with a message even with flag 0 and with an extension after it, and
    // no such file needs to exist.
    EXPECT_EQ(ComprovaSobreescripturaFitxer("Q:\\con.txt", 0), 0);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("device reserved name"), std::string::npos);
    Escriu(q / "g.txt", "g");
    SENSE_MISSATGES = SENSE_MISSATGES_SAC = 1;
    // With both globals set the question is skipped and counts as a Yes.
    EXPECT_EQ(ComprovaSobreescripturaFitxer("Q:\\g.txt", 1), 1);
}

TEST_F(CarpetesTest, WritableCheckLeavesNoTrace)
{
    EXPECT_EQ(ComprovaFitxerEscrivible("  ", true), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "File name is empty.");

    fs::create_directories(q / "d");
    // For this check 0 is success, unlike the overwrite check. The name is new, and the folder
    // must be empty again afterwards.
    EXPECT_EQ(ComprovaFitxerEscrivible("Q:\\d\\nou.txt", true), 0);
    EXPECT_TRUE(fs::is_empty(q / "d"));
    // A folder may be given with or without its final separator; either way nothing may remain
    // inside it.
    EXPECT_EQ(ComprovaFitxerEscrivible("Q:\\d\\", true), 0);
    EXPECT_EQ(ComprovaFitxerEscrivible("Q:\\d", true), 0);
    EXPECT_TRUE(fs::is_empty(q / "d"));

    // An existing file keeps its three times.
    Escriu(q / "f.txt", "dades");
    // The third field is the day of the week, which the conversion ignores, so the day is 5. Using
    // 2003, 2004 and 2005 for the three times makes any mix-up between them show.
    SYSTEMTIME st = {2003, 4, 0, 5, 6, 7, 8, 900};
    FILETIME creacio, acces, escriptura;
    SystemTimeToFileTime(&st, &creacio);
    st.wYear = 2004;
    SystemTimeToFileTime(&st, &acces);
    st.wYear = 2005;
    SystemTimeToFileTime(&st, &escriptura);
    HANDLE h =
        CreateFile("Q:\\f.txt", GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_TRUE(SetFileTime(h, &creacio, &acces, &escriptura));
    CloseHandle(h);
    EXPECT_EQ(ComprovaFitxerEscrivible("Q:\\f.txt", true), 0);
    FILETIME c, a, w;
    h = CreateFile("Q:\\f.txt", GENERIC_READ, 3, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    CloseHandle(h);
    EXPECT_EQ(CompareFileTime(&c, &creacio), 0);
    EXPECT_EQ(CompareFileTime(&a, &acces), 0);
    EXPECT_EQ(CompareFileTime(&w, &escriptura), 0);
    EXPECT_EQ(Llegeix(q / "f.txt"), "dades");

    // A file whose creation time is the file system's own gets nothing written beside it.
    Escriu(q / "g.txt", "g");
    EXPECT_EQ(ComprovaFitxerEscrivible("Q:\\g.txt", false), 0);
    // With a null buffer getxattr returns the length of the attribute, or a negative value when
    // there is none. f.txt above had its creation time set explicitly; g.txt did not.
    EXPECT_LT(getxattr((q / "g.txt").c_str(), "user.keraxon.creation", nullptr, 0), 0);

    KxGravadoraBuida();
    ASSERT_TRUE(SetFileAttributes("Q:\\f.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ComprovaFitxerEscrivible("Q:\\f.txt", true), 1);
    EXPECT_EQ(ComprovaFitxerEscrivible("Q:\\falta\\x.txt", true), 1);
    EXPECT_EQ(ComprovaFitxerEscrivible("Q:\\falta\\x.txt", false), 1);
    // Three failures but two texts: the call with false as its second argument stays silent.
    EXPECT_EQ(Caixes(), (std::vector<std::string>{"Cannot write on file Q:\\f.txt",
                                                  "Cannot write on file Q:\\falta\\x.txt"}));
}

TEST_F(CarpetesTest, ReadableCheck)
{
    Escriu(q / "f.txt", "f");
    EXPECT_EQ(ComprovaFitxerLlegible("Q:\\f.txt", true), 0);
    EXPECT_EQ(ComprovaFitxerLlegible("", true), 1);
    EXPECT_EQ(ComprovaFitxerLlegible("Q:\\falta.txt", true), 1);
    EXPECT_EQ(ComprovaFitxerLlegible("Q:\\falta.txt", false), 1);
    // The path has 3 + 270 = 273 characters. It gets a longer message than a merely missing file,
    // with the text about over-long names added after a blank line.
    std::string llarg = "Q:\\" + std::string(270, 'x');
    EXPECT_EQ(ComprovaFitxerLlegible(llarg.c_str(), true), 1);
    ASSERT_EQ(Caixes().size(), 3u);
    EXPECT_EQ(Caixes()[0], "File name is empty.");
    EXPECT_EQ(Caixes()[1], "Cannot open Q:\\falta.txt file.");
    EXPECT_EQ(Caixes()[2],
              "Cannot open " + llarg + " file.\n\n" + stb(0, msg_general::Nom_o_ruta_massa_llarga, 3));
    fs::create_directories(q / "d");
    // On Linux a folder can be opened for reading, so a successful open alone would not be enough
    // to tell it from a file.
    EXPECT_EQ(ComprovaFitxerLlegible("Q:\\d", false), 1); // a folder is not opened as a file
}

TEST_F(CarpetesTest, NetworkShareIsConnectedQuietly)
{
    fs::create_directories(unc / "srv" / "sh");
    // The share exists and just the file is missing, which is no reason for a message; a path on a
    // local drive is left in peace as well.
    ConnectaRecursXarxa("\\\\srv\\sh\\falta.txt");
    ConnectaRecursXarxa("Q:\\falta.txt");
    EXPECT_TRUE(Caixes().empty());
}

// A share that refuses the user: message 515 naming it, then the dialog to connect a drive.
TEST_F(CarpetesTest, AShareThatRefusesTheUserAsksForAConnection)
{
    fs::create_directories(unc / "srv" / "privat");
    Escriu(unc / "srv" / "privat" / "f.txt", "f");
    // Has to follow the writing of f.txt, since nothing could be put into the folder once its
    // permissions are gone.
    fs::permissions(unc / "srv" / "privat", fs::perms::none);
    // The answers are queued in order: first the dialog that is expected, then the action to take
    // in it.
    KxGravadoraDialeg("dialog " KX_TEMPLATE_MAP_NETWORK_DRIVE);
    KxGravadoraDialeg("cancel");
    bool ok = false;
    // Runs without privileges because root is not held back by permission bits. The boxes and
    // dialogs are turned into text inside the lambda, as its returned string is what the
    // comparison below works on.
    std::string s = KxExecutaSensePrivilegis(
        []
        {
            ConnectaRecursXarxa("\\\\srv\\privat\\f.txt");
            std::string r;
            for (const std::string &caixa : KxTextsCaixesProva())
                r += "box: " + caixa + "\n";
            for (const KX_DIALEG_GRAVAT &d : KxGravadoraDialegs())
                r += "dialog: " + d.plantilla + " " + std::to_string(d.resultat) + "\n";
            return r;
        },
        ok);
    ASSERT_TRUE(ok) << s;
    std::string missatge = DonaTextMissatge(msg_general::Cal_connect_amb_adreca_xarxa_s);
    // The message names the share, not the whole path of the file that was asked for.
    missatge.replace(missatge.find("%s"), 2, "\\\\srv\\privat");
    // Comparing the whole text also fixes the order, box before dialog, and rules out further
    // boxes or dialogs.
    EXPECT_EQ("box: " + missatge + "\ndialog: " KX_TEMPLATE_MAP_NETWORK_DRIVE " " + std::to_string(IDCANCEL) +
                  "\n",
              s);
}
