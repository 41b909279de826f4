// A LAN client installed and removed by the real program, in one sandbox: the server's folder is
// drive S:, the client's configuration folder C:\KeraXon. The installation replaces the server's
// parameter file and the client's each with its own settings merged in; the client's removal
// takes back only what the client's installation made (its entry, shortcuts and associations,
// per-user choices included) and never a file of the server's folder, even when nothing on the
// computer records the client.
#include "inst_kxr_support.h"

#include <chrono>

namespace insttest
{
namespace
{
const char kCaption[] = "KeraXon Map Reader setup";
const char kCaptionDesinstalacio[] = "KeraXon Map Reader uninstall";
const char kEntrada[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KeraXon Reader";
const char kFileExts[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";

std::string Contingut(const fs::path &p)
{
    Bytes b = LlegeixFitxer(p);
    return std::string(b.begin(), b.end());
}

// Every file below a folder with its contents (the program's copy, large, by its size and date).
std::map<std::string, std::string> Arbre(const fs::path &carpeta)
{
    std::map<std::string, std::string> r;
    for (const auto &f : fs::recursive_directory_iterator(carpeta))
    {
        std::string &v = r[fs::relative(f.path(), carpeta).generic_string()];
        if (!f.is_regular_file())
            v = "/";
        else if (f.file_size() > 1000000)
            v = std::to_string(f.file_size()) + " " +
                std::to_string(f.last_write_time().time_since_epoch().count());
        else
            v = Contingut(f.path());
    }
    return r;
}

class ClientLANTest : public InstKxrSandboxTest
{
  protected:
    fs::path servidor;

    void SetUp() override
    {
        InstKxrSandboxTest::SetUp();
        servidor = dir / "share" / "KeraXon";
        fs::create_directories(servidor / "Projects");
        fs::copy_file(INST_KXR_EXE, servidor / "inst_kxr.exe");
        EscriuFitxer(servidor / "KX_WNT.exe", "client marker");
        EscriuFitxer(servidor / "DO32.exe", "server's");
        fs::last_write_time(servidor / "DO32.exe",
                            fs::last_write_time(fs::path(KX_DATA_DIR) / "suite" / "DO32.exe") -
                                std::chrono::hours(72));
        EscriuFitxer(servidor / "KeraXon.par", "[KeraXon]\r\nServerKey=1\r\n");
        EscriuFitxer(servidor / "Projects" / "shared.kxm", "a project of the whole office");
        EscriuFitxer(C() / "KeraXon" / "KeraXon.par", "[KeraXon]\r\nClientKey=1\r\n");
        // The user's own earlier choice for maps, which the installation keeps aside.
        EscriuFitxer(dir / "registry.reg",
                     "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                         std::string(kFileExts) +
                         "kxm]\r\n\"Application\"=\"C:\\\\Other\\\\viewer.exe\"\r\n\r\n");
    }

    EXECUCIO ExecutaServidor(const std::string &guio, const std::vector<std::string> &arguments = {}) const
    {
        return ExecutaAmbGuio((servidor / "inst_kxr.exe").string(), guio, arguments,
                              {{"KX_DRIVE_S", (dir / "share").string()}});
    }
};
} // namespace

TEST_F(ClientLANTest, TheServersFilesSurviveTheClientsInstallationAndRemoval)
{
    // A full installation from the server: associations for the current user only, shortcuts.
    std::string guio = "dialog DialegTipusInstalacio\nclick 702\n"
                       "dialog DialegDirectoriInstalacio\nok\n"
                       "dialog DialegEnllacExtensions\nclick 181\n";
    for (int i = 0; i < 8; ++i)
        guio += "click 301\n";
    guio += "ok\ndialog DialegDirectoriAccessosDirectes\nok\n";
    EXECUCIO e = ExecutaServidor(guio);
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaption, "Installation successful. -> IDOK")) << e.errors;
    EXPECT_EQ(std::string::npos, e.errors.find("Cannot create")) << e.errors;

    // Each parameter file that was replaced keeps its own settings and has its own backup.
    const std::string par_servidor = Contingut(servidor / "KeraXon.par"),
                      par_client = Contingut(C() / "KeraXon" / "KeraXon.par");
    EXPECT_EQ("[KeraXon]\r\nServerKey=1\r\n", Contingut(servidor / "KeraXon.PAK"));
    EXPECT_EQ("[KeraXon]\r\nClientKey=1\r\n", Contingut(C() / "KeraXon" / "KeraXon.PAK"));
    for (const std::string *par : {&par_servidor, &par_client})
        EXPECT_NE(std::string::npos, par->find("JocCaracTXTPerDefecte=1252\r\n")) << *par;
    EXPECT_NE(std::string::npos, par_servidor.find("ServerKey=1\r\n")) << par_servidor;
    EXPECT_EQ(std::string::npos, par_servidor.find("ClientKey")) << par_servidor;
    EXPECT_NE(std::string::npos, par_client.find("ClientKey=1\r\n")) << par_client;
    EXPECT_EQ(std::string::npos, par_client.find("ServerKey")) << par_client;
    EXPECT_NE(std::string::npos, par_client.find("PalDir=S:\\KeraXon\\Palettes\r\n")) << par_client;

    // The entry starts the server's copy and says that it is this client's.
    const std::string clau = std::string(kEntrada);
    EXPECT_EQ("S:\\KeraXon\\inst_kxr.exe /DT=S:\\KeraXon /UNINSTALL",
              Registre(HKEY_LOCAL_MACHINE, clau, "UninstallString"));
    EXPECT_EQ("c:\\KeraXon", Registre(HKEY_LOCAL_MACHINE, clau, "LANClient"));
    EXPECT_EQ("S:\\KeraXon\\do32.exe",
              Registre(HKEY_CURRENT_USER, std::string(kFileExts) + "kxm", "Application"));
    EXPECT_EQ("S:\\KeraXon\\KeraV.exe",
              Registre(HKEY_CURRENT_USER, std::string(kFileExts) + "dbf", "Application"));
    const fs::path grup =
        C() / "Documents and Settings" / "All Users" / "Start Menu" / "Programs" / "KeraXon Map Reader";
    ASSERT_TRUE(fs::exists(grup / "4 Uninstall.lnk"));
    ASSERT_TRUE(fs::exists(C() / "KeraXon" / "kx_app.lnk"));
    const std::map<std::string, std::string> instal_lat = Arbre(servidor);

    // "Remove files" is refused: the program files are the server's.
    const char kNomesPrograma[] = "dialog DialegDirectoriNomesPrograma\nok\n";
    e = ExecutaServidor("dialog DialegTipusInstalacio\nclick 723\n"
                        "dialog DialegDirectoriNomesPrograma\nset 604 to S:\\KeraXon\nok\n");
    EXPECT_EQ(2, e.codi) << e.errors;
    EXPECT_TRUE(
        HiHaCaixa(e, kCaptionDesinstalacio,
                  "The program files in S:\\KeraXon belong to the LAN server: a client does not remove "
                  "them. -> IDOK"))
        << e.errors;
    EXPECT_EQ(instal_lat, Arbre(servidor));

    // The removal that the entry starts.
    e = ExecutaServidor(std::string(kNomesPrograma) + "dialog DialegDirectoriAccessosDirectes\nok\n",
                        {"/DT=S:\\KeraXon", "/UNINSTALL"});
    ASSERT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(
        HiHaCaixa(e, kCaptionDesinstalacio,
                  "This computer is a LAN client of the installation in S:\\KeraXon: its shortcuts, "
                  "document associations and uninstall entry will be removed; no file of S:\\KeraXon is "
                  "deleted. Are you sure you want to continue? -> IDOK"))
        << e.errors;
    EXPECT_EQ(instal_lat, Arbre(servidor));
    EXPECT_EQ("<absent>", Registre(HKEY_LOCAL_MACHINE, clau, "UninstallString"));
    EXPECT_FALSE(fs::exists(grup));
    EXPECT_FALSE(fs::exists(C() / "KeraXon" / "kx_app.lnk"));
    // The per-user choices: the earlier one is back, those the installation wrote are gone.
    EXPECT_EQ("C:\\Other\\viewer.exe",
              Registre(HKEY_CURRENT_USER, std::string(kFileExts) + "kxm", "Application"));
    EXPECT_EQ("<absent>", Registre(HKEY_CURRENT_USER, std::string(kFileExts) + "kxm", "KeraXon.bak"));
    const std::string registre = Contingut(dir / "registry.reg");
    EXPECT_EQ(std::string::npos, registre.find("S:\\\\KeraXon")) << registre;
    // The client's own settings stay, as any removal leaves the configuration folder.
    EXPECT_EQ(par_client, Contingut(C() / "KeraXon" / "KeraXon.par"));

    // Nothing on this computer records the client any more: the server's folder is still known
    // by its marker, and the command typed by hand deletes nothing.
    e = ExecutaServidor(std::string(kNomesPrograma) + "dialog DialegDirectoriAccessosDirectes\nok\n",
                        {"/DT=S:\\KeraXon", "/UNINSTALL"});
    EXPECT_EQ(0, e.codi) << e.errors;
    EXPECT_TRUE(HiHaCaixa(e, kCaptionDesinstalacio, "This computer is a LAN client")) << e.errors;
    EXPECT_EQ(instal_lat, Arbre(servidor));
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
}
} // namespace insttest
