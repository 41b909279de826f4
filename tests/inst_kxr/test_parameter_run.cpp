// The parameter file in runs of the real program: a read-only file that the user lets replace is
// merged and backed up like any other; one that the user keeps is never half written, and the run
// says so when the file does not name the chosen folders.
#include "inst_kxr_support.h"

namespace insttest
{
namespace
{
const char kCaption[] = "KeraXon Map Reader setup";

std::string Contingut(const fs::path &p)
{
    Bytes b = LlegeixFitxer(p);
    return std::string(b.begin(), b.end());
}

class ParametresExecucioTest : public InstKxrSandboxTest
{
  protected:
    // Program files and the configuration, without associations and shortcuts.
    static std::string Guio(const std::string &directoris, const char *resposta)
    {
        return "dialog DialegTipusInstalacio\nclick 701\n"
               "dialog DialegOpcionsInstalacio\nclick 712\nclick 713\nok\n"
               "dialog DialegDirectoriInstalacio\n" +
               directoris + "ok\nbox " + resposta + "\n";
    }
};
} // namespace

TEST_F(ParametresExecucioTest, AReadOnlyParameterFileIsMergedWhenReplacedAndNeverHalfWritten)
{
    const fs::path par = C() / "KeraXon" / "KeraXon.par", pak = C() / "KeraXon" / "KeraXon.PAK";
    const std::string vell =
        "[KeraXon]\r\nUserKey=1\r\nImgDir=Maps\r\nCollecDir=Maps\\Fav\r\nPalDir=Palettes\r\n"
        "SimbolDir=Symbols\r\nPlantillaDir=Template\r\n[Mine]\r\nA=b\r\n";
    const auto nomes_lectura = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    // Every folder exists: the only question is the one about the read-only file.
    for (const char *carpeta : {"KeraXon/Palettes", "KeraXon/Symbols", "KeraXon/Template", "KeraXon/Maps/Fav",
                                "Other/FavoriteCollections"})
        fs::create_directories(C() / carpeta);
    const std::string pregunta =
        "c:\\KeraXon\\KeraXon.par is a read-only file.\nOverwrite c:\\KeraXon\\KeraXon.par file? -> ";
    struct CAS
    {
        const char *nom;
        std::string directoris; // what the user changes in the folder dialog
        const char *resposta;
        int codi;
    };
    const CAS casos[] = {
        {"kept, naming other folders", "set 622 to C:\\Other\n", "IDNO", 2},
        {"kept, naming the same folders", "", "IDNO", 0},
        {"replaced", "", "IDYES", 0},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        fs::remove(pak);
        if (fs::exists(par)) fs::permissions(par, fs::perms::owner_write, fs::perm_options::add);
        EscriuFitxer(par, vell);
        fs::permissions(par, nomes_lectura, fs::perm_options::replace);
        fs::remove(C() / "KeraXon" / "DO32.exe");
        EXECUCIO e = ExecutaAmbGuio(INST_KXR_EXE, Guio(c.directoris, c.resposta));
        EXPECT_EQ(c.codi, e.codi) << e.errors;
        EXPECT_TRUE(HiHaCaixa(e, kCaption, pregunta + c.resposta)) << e.errors;
        // The INI layer is never asked to write the kept file.
        EXPECT_EQ(std::string::npos, e.errors.find("Cannot create c:\\KeraXon\\KeraXon.par")) << e.errors;
        EXPECT_TRUE(fs::exists(C() / "KeraXon" / "DO32.exe"));
        EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
        if (std::string(c.resposta) == "IDNO")
        {
            EXPECT_EQ(vell, Contingut(par));
            EXPECT_FALSE(fs::exists(pak));
            EXPECT_EQ(c.codi != 0,
                      HiHaCaixa(e, kCaption,
                                "The settings file c:\\KeraXon\\KeraXon.par is read-only and was "
                                "not updated. -> IDOK"))
                << e.errors;
            EXPECT_EQ(c.codi != 0, HiHaCaixa(e, kCaption, "Unfinished installation. -> IDOK")) << e.errors;
            continue;
        }
        // The user's keys and sections join the new file; the old one is the backup.
        EXPECT_TRUE(HiHaCaixa(e, kCaption, "Installation successful. -> IDOK")) << e.errors;
        EXPECT_EQ(vell, Contingut(pak));
        const std::string nou = Contingut(par);
        for (const char *linia : {"JocCaracTXTPerDefecte=1252\r\n", "UserKey=1\r\n", "[Mine]\r\nA=b\r\n",
                                  "ImgDir=Maps\r\n", "PalDir=Palettes\r\n"})
            EXPECT_NE(std::string::npos, nou.find(linia)) << linia << "\n" << nou;
    }
}
} // namespace insttest
