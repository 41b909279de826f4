// Installations by the real setup program with its sample suite, in a sandbox, driven by a script
// of answers: where every member lands, the parameter file, the overwrite question, an earlier
// installation, a LAN client, and the user stopping at each dialog.
#include "inst_kxr_support.h"

#include <chrono>

namespace insttest
{
namespace
{
const char kCaption[] = "KeraXon Map Reader setup";
const char kCorrecta[] = "Installation successful. -> IDOK";
const char kNoAcabada[] = "Unfinished installation. -> IDOK";

const char kGuioTipica[] = "dialog DialegTipusInstalacio\n"
                           "click 700\n"
                           "dialog DialegDirectoriInstalacio\n"
                           "ok\n";

fs::path Suite()
{
    return fs::path(KX_DATA_DIR) / "suite";
}

std::string Contingut(const fs::path &p)
{
    Bytes b = LlegeixFitxer(p);
    return std::string(b.begin(), b.end());
}

// The lines of a text file without their CR LF.
std::vector<std::string> Linies(const fs::path &p)
{
    std::vector<std::string> r;
    std::string s = Contingut(p), l;
    for (char c : s)
        if (c == '\n')
        {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            r.push_back(l);
            l.clear();
        }
        else
            l += c;
    if (!l.empty()) r.push_back(l);
    return r;
}

bool TeLinia(const fs::path &p, const std::string &linia)
{
    std::vector<std::string> l = Linies(p);
    return std::find(l.begin(), l.end(), linia) != l.end();
}

class InstalacioTest : public InstKxrSandboxTest
{
  protected:
    EXECUCIO Instal_la(const std::string &guio, const std::vector<std::string> &arguments = {},
                       std::map<std::string, std::string> canvis = {}) const
    {
        return ExecutaAmbGuio(INST_KXR_EXE, guio, arguments, canvis);
    }

    // Nothing of the suite was copied below the folder.
    static bool SenseProgrames(const fs::path &carpeta)
    {
        return !fs::exists(carpeta / "DO32.exe") && !fs::exists(carpeta / "KeraV.exe");
    }

    // A file dated `segons` after the packaged one of the same name in the sample suite.
    static void DataRelativa(const fs::path &fitxer, const fs::path &model, int segons)
    {
        fs::last_write_time(fitxer, fs::last_write_time(model) + std::chrono::seconds(segons));
    }
};
} // namespace

TEST_F(InstalacioTest, ATypicalInstallationPutsEveryMemberWhereItBelongs)
{
    EXECUCIO e = Instal_la(kGuioTipica);
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
    EXPECT_FALSE(HiHaCaixa(e, kCaption, kNoAcabada)) << e.errors;
    // The folders that did not exist were offered for creation (and the default answer is yes).
    EXPECT_TRUE(
        HiHaCaixa(e, kCaption, "Directory c:\\KeraXon doesn't exist. Do you want to create it? -> IDYES"))
        << e.errors;

    // Program files below the program folder; maps, collections, palettes, symbols and templates
    // in their data folders, whatever the case of their stored folder names.
    const std::pair<const char *, const char *> llocs[] = {
        {"DO32.exe", "KeraXon/DO32.exe"},
        {"KeraV.exe", "KeraXon/KeraV.exe"},
        {"DozireZU.exe", "KeraXon/DozireZU.exe"},
        {"wkxz.exe", "KeraXon/wkxz.exe"},
        {"Maps/Demo.kxm", "Maps/Demo.kxm"},
        {"Maps/FavoriteCollections/Demo.kxm", "Maps/FavoriteCollections/Demo.kxm"},
        {"Palettes/Altituds.pal", "KeraXon/Palettes/Altituds.pal"},
        {"Symbols/Simbols.dbf", "KeraXon/Symbols/Simbols.dbf"},
        {"Template/Hori_Usuari.kxm", "KeraXon/Template/Hori_Usuari.kxm"},
    };
    for (const auto &[origen, desti] : llocs)
    {
        SCOPED_TRACE(desti);
        ASSERT_TRUE(fs::exists(C() / desti));
        EXPECT_EQ(LlegeixFitxer(Suite() / origen), LlegeixFitxer(C() / desti));
    }
    // The tables of the setup program stay behind; their language variants and the shared tables
    // are installed; the setup program copies itself for its removal.
    EXPECT_FALSE(fs::exists(C() / "KeraXon" / "inst_kxr.STB"));
    EXPECT_FALSE(fs::exists(C() / "KeraXon" / "inst_kxr.DST"));
    EXPECT_FALSE(fs::exists(C() / "KeraXon" / "portada.bmp"));
    EXPECT_EQ(LlegeixFitxer(fs::path(KX_DATA_DIR) / "inst_kxr.sca"),
              LlegeixFitxer(C() / "KeraXon" / "inst_kxr.sca"));
    EXPECT_EQ(LlegeixFitxer(fs::path(KX_DATA_DIR) / "general.STB"),
              LlegeixFitxer(C() / "KeraXon" / "general.STB"));
    EXPECT_EQ(LlegeixFitxer(INST_KXR_EXE), LlegeixFitxer(C() / "KeraXon" / "inst_kxr.exe"));

    // The parameter file keeps the suite's keys and gains the five folders, relative to it.
    const fs::path par = C() / "KeraXon" / "KeraXon.par";
    EXPECT_TRUE(TeLinia(par, "JocCaracTXTPerDefecte=1252"));
    for (const char *clau : {"ImgDir=..\\Maps", "CollecDir=..\\Maps\\FavoriteCollections", "PalDir=Palettes",
                             "SimbolDir=Symbols", "PlantillaDir=Template"})
        EXPECT_TRUE(TeLinia(par, clau)) << clau << "\n" << Contingut(par);
    // No backup without an earlier file.
    EXPECT_FALSE(fs::exists(C() / "KeraXon" / "KeraXon.PAK"));
    // The temporary folder is left empty.
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
}

// A folder given with its drive but without the drive's root is completed as Windows completes it
// (the root of C:, which has no current folder of its own here): everything lands there, the six
// shortcuts are made and the uninstall entry names the folder whole. (The document types, which
// take most of an installation's time, are left out.)
TEST_F(InstalacioTest, ADriveRelativeFolderIsCompletedAsWindowsCompletesIt)
{
    EXECUCIO e =
        Instal_la("dialog DialegTipusInstalacio\nclick 701\n"
                  "dialog DialegOpcionsInstalacio\nclick 712\nok\n"
                  "dialog DialegDirectoriInstalacio\nok\ndialog DialegDirectoriAccessosDirectes\nok\n",
                  {"/DT=c:Suite"});
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, "Directory C:\\Suite doesn't exist.")) << e.errors;
    EXPECT_TRUE(fs::exists(C() / "Suite" / "DO32.exe"));
    const fs::path perfil = C() / "Documents and Settings" / "All Users";
    for (const fs::path &p :
         {perfil / "Start Menu" / "Programs" / "KeraXon Map Reader" / "1 KeraXon.lnk",
          perfil / "Start Menu" / "Programs" / "KeraXon Map Reader" / "2 KeraVista.lnk",
          perfil / "Start Menu" / "Programs" / "KeraXon Map Reader" / "3 KeraXon web site.url",
          perfil / "Start Menu" / "Programs" / "KeraXon Map Reader" / "4 Uninstall.lnk",
          perfil / "Desktop" / "KeraXon Map Reader.lnk", C() / "Suite" / "kx_app.lnk"})
        EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ("C:\\Suite\\inst_kxr.exe /DT=C:\\Suite /UNINSTALL",
              Registre(HKEY_LOCAL_MACHINE,
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KeraXon Reader",
                       "UninstallString"));
}

TEST_F(InstalacioTest, AnEarlierParameterFileIsMergedAndKeptAsBackup)
{
    const std::string llarg(600, 'v');
    const std::string vell =
        "[KeraXon]\r\nJocCaracTXTPerDefecte=850\r\nExtra=1\r\nImgDir=OldMaps\r\nLlarg=" + llarg +
        "\r\n[Antiga]\r\nA=b\r\nC=d\r\n";
    EscriuFitxer(C() / "Suite" / "KeraXon.par", vell);
    // Typing the program folder moves the configuration folder there, whose parameter file
    // names the maps folder.
    EXECUCIO e = Instal_la("dialog DialegTipusInstalacio\nclick 700\n"
                           "dialog DialegDirectoriInstalacio\nset 604 to C:\\Suite\nok\n");
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;

    const fs::path par = C() / "Suite" / "KeraXon.par";
    EXPECT_EQ(vell, Contingut(C() / "Suite" / "KeraXon.PAK"));
    // The new value wins; keys and sections only the old file had are added, long ones whole.
    EXPECT_TRUE(TeLinia(par, "JocCaracTXTPerDefecte=1252")) << Contingut(par);
    EXPECT_FALSE(TeLinia(par, "JocCaracTXTPerDefecte=850"));
    EXPECT_TRUE(TeLinia(par, "Extra=1"));
    EXPECT_TRUE(TeLinia(par, "Llarg=" + llarg));
    EXPECT_TRUE(TeLinia(par, "[Antiga]"));
    EXPECT_TRUE(TeLinia(par, "A=b"));
    EXPECT_TRUE(TeLinia(par, "C=d"));
    // The maps go where the old file said.
    EXPECT_TRUE(TeLinia(par, "ImgDir=OldMaps"));
    EXPECT_TRUE(fs::exists(C() / "Suite" / "OldMaps" / "Demo.kxm"));
    EXPECT_TRUE(fs::exists(C() / "Suite" / "DO32.exe"));
    EXPECT_FALSE(fs::exists(C() / "KeraXon"));
}

TEST_F(InstalacioTest, GoingBackFromTheOverwriteQuestionLeavesTheOldParameterFileAlone)
{
    const std::string vell = "[KeraXon]\r\nExtra=1\r\n";
    EscriuFitxer(C() / "KeraXon" / "KeraXon.par", vell);
    EscriuFitxer(C() / "KeraXon" / "DO32.exe", "newer");
    DataRelativa(C() / "KeraXon" / "DO32.exe", Suite() / "DO32.exe", 2 * 24 * 3600);
    // No, then the folder dialog again, cancelled.
    EXECUCIO e = Instal_la(std::string(kGuioTipica) + "dialog DialegSobreEscriure\nclick 7\n"
                                                      "dialog DialegDirectoriInstalacio\ncancel\n");
    EXPECT_EQ(2, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kNoAcabada)) << e.errors;
    EXPECT_EQ(vell, Contingut(C() / "KeraXon" / "KeraXon.par"));
    EXPECT_FALSE(fs::exists(C() / "KeraXon" / "KeraXon.PAK"));
    EXPECT_EQ("newer", Contingut(C() / "KeraXon" / "DO32.exe"));
    EXPECT_FALSE(fs::exists(C() / "KeraXon" / "KeraV.exe"));
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
}

TEST_F(InstalacioTest, ANewerProgramFileIsReplacedOnlyWhenTheUserSaysSo)
{
    EscriuFitxer(C() / "KeraXon" / "DO32.exe", "newer");
    DataRelativa(C() / "KeraXon" / "DO32.exe", Suite() / "DO32.exe", 2 * 24 * 3600);
    EXECUCIO e = Instal_la(std::string(kGuioTipica) + "dialog DialegSobreEscriure\nclick 6\n");
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
    EXPECT_EQ(LlegeixFitxer(Suite() / "DO32.exe"), LlegeixFitxer(C() / "KeraXon" / "DO32.exe"));
}

TEST_F(InstalacioTest, ATargetExactlyOneHourNewerIsReplacedWithoutAQuestion)
{
    EscriuFitxer(C() / "KeraXon" / "DO32.exe", "one hour");
    DataRelativa(C() / "KeraXon" / "DO32.exe", Suite() / "DO32.exe", 3600);
    EscriuFitxer(C() / "KeraXon" / "KeraV.exe", "older");
    DataRelativa(C() / "KeraXon" / "KeraV.exe", Suite() / "KeraV.exe", -3 * 24 * 3600);
    // The script has no answer for an overwrite question: one would stop the installation.
    EXECUCIO e = Instal_la(kGuioTipica);
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
    EXPECT_EQ(std::string::npos, e.errors.find("DialegSobreEscriure")) << e.errors;
    EXPECT_EQ(LlegeixFitxer(Suite() / "DO32.exe"), LlegeixFitxer(C() / "KeraXon" / "DO32.exe"));
    EXPECT_EQ(LlegeixFitxer(Suite() / "KeraV.exe"), LlegeixFitxer(C() / "KeraXon" / "KeraV.exe"));
}

TEST_F(InstalacioTest, ARegisteredInstallationInTheChosenFolderSendsTheUserBack)
{
    EscriuFitxer(C() / "Old" / "DO32.exe", "registered");
    fs::create_directories(C() / "Old" / "USER");
    EXECUCIO e = Instal_la("dialog DialegTipusInstalacio\nclick 700\n"
                           "dialog DialegDirectoriInstalacio\nset 604 to C:\\Old\nok\n"
                           "dialog DialegDirectoriInstalacio\nset 604 to C:\\New\nok\n");
    ASSERT_EQ(0, e.codi) << e.errors;
    // The report names what it found, then the user chose another folder.
    EXPECT_TRUE(HiHaCaixa(
        e, kCaption,
        "The program detects a registered version of KeraXon. Found files:\n\nC:\\Old\\DO32.exe\n10 "
        "bytes, modified on "))
        << e.errors;
    EXPECT_NE(std::string::npos,
              e.errors.find("\n\nC:\\Old\\USER\n\n\nThe installation is not possible in this "
                            "directory. -> IDOK"))
        << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
    EXPECT_EQ("registered", Contingut(C() / "Old" / "DO32.exe"));
    EXPECT_FALSE(fs::exists(C() / "Old" / "KeraV.exe"));
    EXPECT_TRUE(fs::exists(C() / "New" / "KeraV.exe"));
    EXPECT_TRUE(TeLinia(C() / "New" / "KeraXon.par", "PalDir=Palettes"));
}

TEST_F(InstalacioTest, AnEarlierInstallationInTheInstallationFolderIsAskedAbout)
{
    EscriuFitxer(C() / "Reg" / "DO32.exe", "registered");
    fs::create_directories(C() / "Reg" / "USER");
    const std::string pregunta = "This program detects a registered version of KeraXon in C:\\Reg directory.";
    // Declined (the default answer).
    EXECUCIO no = Instal_la(kGuioTipica, {"/DT=C:\\Reg"});
    EXPECT_EQ(2, no.codi) << no.errors;
    EXPECT_TRUE(HiHaCaixa(no, kCaption, pregunta)) << no.errors;
    EXPECT_NE(std::string::npos, no.errors.find("Continue? (NOT CONTINUE recommended). -> IDNO"))
        << no.errors;
    EXPECT_TRUE(HiHaCaixa(no, kCaption, kNoAcabada)) << no.errors;
    EXPECT_FALSE(fs::exists(C() / "Reg" / "KeraV.exe"));

    // Accepted: the folder is still refused for the copy, so the user picks another.
    EXECUCIO si = Instal_la("box IDYES\n" + std::string(kGuioTipica) +
                                "dialog DialegDirectoriInstalacio\nset 604 to C:\\Other\nok\n",
                            {"/DT=C:\\Reg"});
    ASSERT_EQ(0, si.codi) << si.errors;
    EXPECT_NE(std::string::npos, si.errors.find("Continue? (NOT CONTINUE recommended). -> IDYES"))
        << si.errors;
    EXPECT_TRUE(HiHaCaixa(si, kCaption, kCorrecta)) << si.errors;
    EXPECT_TRUE(fs::exists(C() / "Other" / "KeraV.exe"));
    EXPECT_EQ("registered", Contingut(C() / "Reg" / "DO32.exe"));
}

TEST_F(InstalacioTest, ALanClientKeepsItsResourcesOnTheServerAndCopiesNothing)
{
    const fs::path servidor = dir / "server";
    fs::create_directories(servidor);
    fs::copy_file(INST_KXR_EXE, servidor / "inst_kxr");
    EscriuFitxer(servidor / "KX_WNT.exe", "client");
    EscriuFitxer(servidor / "DO32.exe", "server");
    const std::string programa = (servidor / "inst_kxr").string();
    // Customised: the program files are not offered; the client keeps the configuration only.
    const char guio[] = "dialog DialegTipusInstalacio\nclick 701\n"
                        "dialog DialegOpcionsInstalacio\nclick 712\nclick 713\nok\n"
                        "dialog DialegDirectoriInstalacioClientLAN\nok\n";
    EXECUCIO e = ExecutaAmbGuio(programa, guio);
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
    // Nothing copied to the server nor to the client.
    EXPECT_EQ("server", Contingut(servidor / "DO32.exe"));
    EXPECT_FALSE(fs::exists(servidor / "KeraV.exe"));
    EXPECT_TRUE(SenseProgrames(C() / "KeraXon"));
    // The client's parameter file names the server's resources, absolute (another drive).
    const fs::path par = C() / "KeraXon" / "KeraXon.par";
    const std::string arrel = Windows(servidor);
    EXPECT_TRUE(TeLinia(par, "PalDir=" + arrel + "\\Palettes")) << Contingut(par);
    EXPECT_TRUE(TeLinia(par, "SimbolDir=" + arrel + "\\Symbols")) << Contingut(par);
    EXPECT_TRUE(TeLinia(par, "PlantillaDir=" + arrel + "\\Template")) << Contingut(par);
    EXPECT_TRUE(TeLinia(par, "ImgDir=..\\Maps")) << Contingut(par);
    EXPECT_TRUE(fs::is_directory(C() / "Maps"));

    // Without the server's main program a client cannot be installed.
    fs::remove(servidor / "DO32.exe");
    EXECUCIO sense = ExecutaAmbGuio(programa, guio);
    EXPECT_EQ(2, sense.codi) << sense.errors;
    EXPECT_TRUE(HiHaCaixa(sense, kCaption, "Setup program has not detected file do32.exe in " + arrel))
        << sense.errors;
    EXPECT_NE(std::string::npos,
              sense.errors.find("A client installation must be made from a pre-installed server."))
        << sense.errors;
    EXPECT_TRUE(HiHaCaixa(sense, kCaption, kNoAcabada)) << sense.errors;
}

TEST_F(InstalacioTest, StoppingAtAnyDialogInstallsNothing)
{
    struct CAS
    {
        const char *nom;
        const char *guio;
        const char *missatge;
    };
    const CAS casos[] = {
        {"type dialog", "dialog DialegTipusInstalacio\ncancel\n", kNoAcabada},
        {"options, then type dialog",
         "dialog DialegTipusInstalacio\nclick 701\ndialog DialegOpcionsInstalacio\ncancel\n"
         "dialog DialegTipusInstalacio\ncancel\n",
         kNoAcabada},
        {"no component",
         "dialog DialegTipusInstalacio\nclick 701\ndialog DialegOpcionsInstalacio\n"
         "click 710\nclick 712\nclick 713\nok\n",
         "You haven't chosen any option. -> IDOK"},
        {"folder dialog",
         "dialog DialegTipusInstalacio\nclick 700\ndialog DialegDirectoriInstalacio\ncancel\n", kNoAcabada},
        {"folder not created, then folder dialog",
         "dialog DialegTipusInstalacio\nclick 700\ndialog DialegDirectoriInstalacio\nok\nbox IDNO\n"
         "dialog DialegDirectoriInstalacio\ncancel\n",
         kNoAcabada},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXECUCIO e = Instal_la(c.guio);
        EXPECT_EQ(2, e.codi) << e.errors;
        EXPECT_TRUE(HiHaCaixa(e, kCaption, c.missatge)) << e.errors;
        EXPECT_FALSE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
        // No script line was left over, nor a dialog unanswered.
        EXPECT_EQ(std::string::npos, e.errors.find("does not answer")) << e.errors;
        EXPECT_TRUE(SenseProgrames(C() / "KeraXon"));
        EXPECT_FALSE(fs::exists(C() / "Maps"));
        EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
        EXPECT_FALSE(fs::exists(dir / "registry.reg") &&
                     Contingut(dir / "registry.reg").find("Uninstall") != std::string::npos);
    }
}
TEST_F(InstalacioTest, TheReadOnlyQuestionNamesTheFileThatWouldBeReplaced)
{
    const auto nomes_lectura = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    EscriuFitxer(C() / "Maps" / "Demo.kxm", "mine");
    fs::permissions(C() / "Maps" / "Demo.kxm", nomes_lectura, fs::perm_options::replace);
    // A read-only file where the map would lie below the program folder is not the target.
    EscriuFitxer(C() / "KeraXon" / "Maps" / "Demo.kxm", "decoy");
    fs::permissions(C() / "KeraXon" / "Maps" / "Demo.kxm", nomes_lectura, fs::perm_options::replace);
    EscriuFitxer(C() / "Maps" / "FavoriteCollections" / "Demo.kxm", "replace me");
    fs::permissions(C() / "Maps" / "FavoriteCollections" / "Demo.kxm", nomes_lectura,
                    fs::perm_options::replace);
    // Every folder exists: the first boxes are the questions, No for the map, Yes for the collection.
    for (const char *carpeta : {"Palettes", "Symbols", "Template"})
        fs::create_directories(C() / "KeraXon" / carpeta);
    EXECUCIO e = Instal_la(std::string(kGuioTipica) + "box IDNO\nbox IDYES\n");
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(
        e, kCaption, "c:\\Maps\\Demo.kxm is a read-only file.\nOverwrite c:\\Maps\\Demo.kxm file? -> IDNO"))
        << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption,
                          "c:\\Maps\\FavoriteCollections\\Demo.kxm is a read-only file.\nOverwrite "
                          "c:\\Maps\\FavoriteCollections\\Demo.kxm file? -> IDYES"))
        << e.errors;
    EXPECT_EQ(std::string::npos, e.errors.find("KeraXon\\Maps")) << e.errors;
    // Declining a file is the user's choice, not a failure.
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
    EXPECT_EQ("mine", Contingut(C() / "Maps" / "Demo.kxm"));
    EXPECT_EQ("decoy", Contingut(C() / "KeraXon" / "Maps" / "Demo.kxm"));
    EXPECT_EQ(LlegeixFitxer(Suite() / "Maps" / "FavoriteCollections" / "Demo.kxm"),
              LlegeixFitxer(C() / "Maps" / "FavoriteCollections" / "Demo.kxm"));
}

TEST_F(InstalacioTest, WithoutKeepingTheConfigurationTheNewParameterFileReplacesTheOld)
{
    EscriuFitxer(C() / "KeraXon" / "KeraXon.par", "[KeraXon]\r\nOld=1\r\nImgDir=OldMaps\r\n");
    EXECUCIO e = Instal_la("dialog DialegTipusInstalacio\nclick 701\n"
                           "dialog DialegOpcionsInstalacio\nclick 711\nclick 712\nclick 713\nok\n"
                           "dialog DialegDirectoriInstalacio\nok\n");
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
    // No question about a changed file, no backup, nothing of the old file but the folder it named.
    EXPECT_EQ(std::string::npos, e.errors.find("changed")) << e.errors;
    const fs::path par = C() / "KeraXon" / "KeraXon.par";
    EXPECT_FALSE(fs::exists(C() / "KeraXon" / "KeraXon.PAK"));
    EXPECT_TRUE(TeLinia(par, "JocCaracTXTPerDefecte=1252")) << Contingut(par);
    EXPECT_FALSE(TeLinia(par, "Old=1")) << Contingut(par);
    EXPECT_TRUE(TeLinia(par, "ImgDir=OldMaps")) << Contingut(par);
    EXPECT_TRUE(TeLinia(par, "PalDir=Palettes")) << Contingut(par);
}

TEST_F(InstalacioTest, AFileThatCannotBeCopiedMakesNoSuccessfulInstallation)
{
    // A folder stands where a program file must go.
    fs::create_directories(C() / "KeraXon" / "wkxz.exe" / "inside");
    EXECUCIO e = Instal_la(kGuioTipica);
    ASSERT_EQ(2, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, "Cannot create c:\\KeraXon\\wkxz.exe file.")) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, kNoAcabada)) << e.errors;
    EXPECT_FALSE(HiHaCaixa(e, kCaption, kCorrecta)) << e.errors;
    // The rest was installed and written.
    EXPECT_TRUE(fs::is_directory(C() / "KeraXon" / "wkxz.exe" / "inside"));
    EXPECT_EQ(LlegeixFitxer(Suite() / "DO32.exe"), LlegeixFitxer(C() / "KeraXon" / "DO32.exe"));
    EXPECT_TRUE(TeLinia(C() / "KeraXon" / "KeraXon.par", "PalDir=Palettes"));
}

} // namespace insttest
