// Installations by the real program that cannot finish: members whose path would be too long,
// a setup program that cannot copy itself for its removal, runs killed in the middle of a
// write. Each names what it did not install and ends as unfinished; nothing points at a missing
// program, and a later run removes what the killed ones left.
#include "inst_kxr_support.h"

namespace insttest
{
namespace
{
const char kCaption[] = "KeraXon Map Reader setup";
const char kNoAcabada[] = "Unfinished installation. -> IDOK";
const char kEntrada[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KeraXon Reader";

// Program files and the configuration with the shortcut dialog; no associations.
std::string Guio(const std::string &directoris = "")
{
    return "dialog DialegTipusInstalacio\nclick 701\n"
           "dialog DialegOpcionsInstalacio\nclick 712\nok\n"
           "dialog DialegDirectoriInstalacio\n" +
           directoris + "ok\ndialog DialegDirectoriAccessosDirectes\nok\n";
}

class NoAcabadaTest : public InstKxrSandboxTest
{
  protected:
    fs::path Grup() const
    {
        return C() / "Documents and Settings" / "All Users" / "Start Menu" / "Programs" /
               "KeraXon Map Reader";
    }

    // Files of a folder whose names an interrupted copy or unpacking leaves.
    static std::vector<std::string> Restes(const fs::path &carpeta)
    {
        std::vector<std::string> r;
        if (fs::exists(carpeta))
            for (const auto &f : fs::directory_iterator(carpeta))
            {
                const std::string nom = f.path().filename().string();
                if (nom.rfind("~kx", 0) == 0 || nom.rfind("TMP", 0) == 0) r.push_back(nom);
            }
        return r;
    }
};
} // namespace

TEST_F(NoAcabadaTest, MembersWhosePathWouldBeTooLongAreNamedWithTheFolder)
{
    // Short enough for the program files (and the temporary files their copies are written to),
    // too long for those below its sub-folders.
    const std::string carpeta = "C:\\" + std::string(237, 'L');
    EXECUCIO e = ExecutaAmbGuio(INST_KXR_EXE, Guio("set 604 to " + carpeta + "\n"));
    EXPECT_EQ(2, e.codi) << e.errors;
    std::string llista = "These files were not installed:";
    for (const char *m : {"Palettes\\Altituds.pal", "Palettes\\Grisos.p25"})
        llista += std::string("\n") + m + ": its path in " + carpeta + "\\Palettes would be too long";
    for (const char *m : {"Symbols\\Simbols.dbf"})
        llista += std::string("\n") + m + ": its path in " + carpeta + "\\Symbols would be too long";
    for (const char *m : {"Template\\Hori_Usuari.kxm", "Template\\Vert_Usuari.kxm"})
        llista += std::string("\n") + m + ": its path in " + carpeta + "\\Template would be too long";
    EXPECT_TRUE(HiHaCaixa(e, kCaption, llista + " -> IDOK")) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kNoAcabada)) << e.errors;
    // The rest is installed, the maps in their own folder.
    EXPECT_TRUE(fs::exists(C() / std::string(237, 'L') / "DO32.exe"));
    EXPECT_TRUE(fs::exists(C() / "Maps" / "FavoriteCollections" / "Demo.kxm"));
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
}

TEST_F(NoAcabadaTest, KilledRunsLeaveNothingALaterRunKeepsAndAFailedSelfCopyRegistersNothing)
{
    // Room for the suite, not for the setup program's own copy.
    const long sense_lloc = static_cast<long>(fs::file_size(INST_KXR_EXE) / 2);

    // Killed while it writes its package, then while it copies itself.
    EXECUCIO e = ExecutaAmbGuio(INST_KXR_EXE, Guio(), {}, {}, 4096, true);
    EXPECT_EQ(128 + SIGXFSZ, e.codi) << e.errors;
    EXPECT_EQ(std::vector<std::string>{"TMP0000.KXZ"}, Restes(Temporal()));
    e = ExecutaAmbGuio(INST_KXR_EXE, Guio(), {}, {}, sense_lloc, true);
    EXPECT_EQ(128 + SIGXFSZ, e.codi) << e.errors;
    ASSERT_EQ(1u, Restes(C() / "KeraXon").size());
    EXPECT_FALSE(FitxersTemporals().empty());

    // The same room without the kill: the copy fails, is reported, and neither the uninstall
    // entry nor a shortcut starts a program that is not there.
    e = ExecutaAmbGuio(INST_KXR_EXE, Guio(), {}, {}, sense_lloc);
    EXPECT_EQ(2, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption,
                          "These files were not installed:\ninst_kxr.exe: it could not be copied -> IDOK"))
        << e.errors;
    EXPECT_TRUE(
        HiHaCaixa(e, kCaption,
                  "The uninstall entry and shortcut were not created: c:\\KeraXon\\inst_kxr.exe does not "
                  "exist. -> IDOK"))
        << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kNoAcabada)) << e.errors;
    EXPECT_FALSE(fs::exists(C() / "KeraXon" / "inst_kxr.exe"));
    EXPECT_EQ("<absent>", Registre(HKEY_LOCAL_MACHINE, kEntrada, "UninstallString"));
    EXPECT_TRUE(fs::exists(Grup() / "1 KeraXon.lnk"));
    EXPECT_FALSE(fs::exists(Grup() / "4 Uninstall.lnk"));
    // What the killed runs left is gone, and this run left nothing.
    EXPECT_EQ(std::vector<std::string>{}, Restes(C() / "KeraXon"));
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());

    // With room, the installation ends well and registers its removal.
    e = ExecutaAmbGuio(INST_KXR_EXE, Guio());
    EXPECT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, "Installation successful. -> IDOK")) << e.errors;
    EXPECT_EQ(std::string::npos, e.errors.find("Cannot create")) << e.errors;
    EXPECT_EQ("c:\\KeraXon\\inst_kxr.exe /DT=c:\\KeraXon /UNINSTALL",
              Registre(HKEY_LOCAL_MACHINE, kEntrada, "UninstallString"));
    EXPECT_TRUE(fs::exists(Grup() / "4 Uninstall.lnk"));
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
}
} // namespace insttest

namespace insttest
{
// A registry that cannot be written (a read-only file, a file whose folder cannot take its
// replacement, HKEY_LOCAL_MACHINE read-only) leaves the suite without its uninstall entry and
// associations: the user is told what was not written and the run ends as unfinished.
class RegistreNoEscrit : public NoAcabadaTest
{
  protected:
    const std::string registre = "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_LOCAL_MACHINE\\Software\\Classes\\.kxm]\r\n@=\"Other.Map\"\r\n\r\n";

    // A typical installation with the environment changed: it installs the files and says what the
    // registry did not take.
    EXECUCIO Instal_la(const std::map<std::string, std::string> &entorn = {})
    {
        EXECUCIO e = ExecutaAmbGuio(INST_KXR_EXE,
                                    "dialog DialegTipusInstalacio\nclick 700\n"
                                    "dialog DialegDirectoriInstalacio\nok\n",
                                    {}, entorn);
        EXPECT_EQ(2, e.codi) << e.errors;
        EXPECT_TRUE(fs::exists(C() / "KeraXon" / "DO32.exe"));
        EXPECT_TRUE(HiHaCaixa(e, kCaption,
                              "The registry could not be written: the uninstall entry was not created, so the "
                              "suite is missing from the list of installed programs. -> IDOK"))
            << e.errors;
        EXPECT_TRUE(HiHaCaixa(e, kCaption,
                              "The registry could not be written: these document types were not associated "
                              "with the suite: .kxm"))
            << e.errors;
        EXPECT_TRUE(HiHaCaixa(e, kCaption, kNoAcabada)) << e.errors;
        EXPECT_FALSE(HiHaCaixa(e, kCaption, "Installation successful.")) << e.errors;
        EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
        return e;
    }
};

// A read-only registry file is left as it is, permissions included.
TEST_F(RegistreNoEscrit, AReadOnlyFileIsToldAndLeftAsItIs)
{
    EscriuFitxer(dir / "registry.reg", registre);
    const auto nomes_lectura = fs::perms::owner_read | fs::perms::group_read;
    fs::permissions(dir / "registry.reg", nomes_lectura, fs::perm_options::replace);
    Instal_la();
    EXPECT_EQ(Bytes(registre.begin(), registre.end()), LlegeixFitxer(dir / "registry.reg"));
    EXPECT_EQ(nomes_lectura, fs::status(dir / "registry.reg").permissions());
    EXPECT_EQ("<absent>", Registre(HKEY_LOCAL_MACHINE, kEntrada, "UninstallString"));
}

TEST_F(RegistreNoEscrit, AFolderThatCannotTakeTheFileIsTold)
{
    EscriuFitxer(dir / "no_folder", "x");
    Instal_la({{"KX_REGISTRY", (dir / "no_folder" / "registry.reg").string()}});
}

TEST_F(RegistreNoEscrit, ReadOnlyMachineKeysAreTold)
{
    EscriuFitxer(dir / "registry.reg", registre);
    Instal_la({{"KX_REGISTRY_HKLM_READONLY", "1"}});
    EXPECT_EQ("<absent>", Registre(HKEY_LOCAL_MACHINE, kEntrada, "UninstallString"));
}
} // namespace insttest

namespace insttest
{
// Shortcuts and document types that a typical installation was to make and did not: the user is
// told which, and the run ends as unfinished.
class AccessosNoFets : public NoAcabadaTest
{
  protected:
    // A typical installation, or (quicker) one without the document types, whose shortcuts come
    // through their dialog.
    EXECUCIO Instal_la(const std::map<std::string, std::string> &entorn = {}, bool tipica = false)
    {
        EXECUCIO e = ExecutaAmbGuio(INST_KXR_EXE,
                                    tipica ? "dialog DialegTipusInstalacio\nclick 700\n"
                                             "dialog DialegDirectoriInstalacio\nok\n"
                                           : Guio(),
                                    {}, entorn);
        EXPECT_EQ(2, e.codi) << e.errors;
        EXPECT_TRUE(fs::exists(C() / "KeraXon" / "DO32.exe"));
        EXPECT_TRUE(HiHaCaixa(e, kCaption, kNoAcabada)) << e.errors;
        EXPECT_FALSE(HiHaCaixa(e, kCaption, "Installation successful.")) << e.errors;
        return e;
    }
};

// A version of Windows that cannot be read makes neither the Start-menu group nor the types'
// content types; a version without a Start menu makes no group.
TEST_F(AccessosNoFets, AnUnreadableVersionOfWindowsIsTold)
{
    EXECUCIO e = Instal_la({{"KX_WINDOWS_VERSION", "fail"}}, true);
    EXPECT_TRUE(HiHaCaixa(e, kCaption,
                          "The document types were registered without their content types (MIME types): the "
                          "version of Windows could not be read. -> IDOK"))
        << e.errors;
    EXPECT_TRUE(
        HiHaCaixa(e, kCaption,
                  "These shortcuts were not created:\nThe Start-menu group KeraXon Map Reader and its "
                  "desktop shortcut: the version of Windows could not be read -> IDOK"))
        << e.errors;
    EXPECT_FALSE(fs::exists(Grup()));
}

TEST_F(AccessosNoFets, AVersionWithoutAStartMenuIsTold)
{
    EXECUCIO e = Instal_la({{"KX_WINDOWS_VERSION", "3.51"}});
    EXPECT_TRUE(
        HiHaCaixa(e, kCaption,
                  "These shortcuts were not created:\nThe Start-menu group KeraXon Map Reader and its "
                  "desktop shortcut: this version of Windows has no Start menu -> IDOK"))
        << e.errors;
    EXPECT_FALSE(HiHaCaixa(e, kCaption, "The document types were registered without")) << e.errors;
    EXPECT_TRUE(fs::exists(C() / "KeraXon" / "kx_app.lnk"));
}

// An item that cannot be written (a folder where its file goes) stops the group there: it, those
// after it and the desktop shortcut are named.
TEST_F(AccessosNoFets, AnItemThatCannotBeWrittenIsNamedWithThoseAfterIt)
{
    fs::create_directories(Grup() / "3 KeraXon web site.url");
    EXECUCIO e = Instal_la();
    const std::string grup =
        "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\KeraXon Map Reader\\";
    EXPECT_TRUE(HiHaCaixa(e, kCaption,
                          "These shortcuts were not created:\n" + grup + "3 KeraXon web site.url\n" + grup +
                              "4 Uninstall.lnk\nC:\\Documents and Settings\\All Users\\Desktop\\KeraXon Map "
                              "Reader.lnk -> IDOK"))
        << e.errors;
    EXPECT_TRUE(fs::exists(Grup() / "2 KeraVista.lnk"));
}

// The console shortcut without cmd.exe: its own message, and no success.
TEST_F(AccessosNoFets, AConsoleShortcutThatCannotBeMadeIsTold)
{
    fs::remove(C() / "WINDOWS" / "system32" / "cmd.exe");
    EXECUCIO e = Instal_la();
    EXPECT_TRUE(HiHaCaixa(e, kCaption, "Cannot create c:\\KeraXon\\kx_app.lnk.")) << e.errors;
    EXPECT_FALSE(HiHaCaixa(e, kCaption, "These shortcuts were not created")) << e.errors;
}
} // namespace insttest
