// The real setup program, run in a sandbox: its own drive C:, temporary folder, registry file and
// a script of answers that cancels the first dialog of the installation. What it shows goes to
// its standard error, and its window's painted client area to a BMP file.
#include "inst_kxr_support.h"

#include <functional>

namespace insttest
{
namespace
{
const char kGuioCancela[] = "# Cancel the first dialog of the installation.\n"
                            "dialog DialegTipusInstalacio\n"
                            "cancel\n";

class InstKxrExecucioTest : public InstKxrSandboxTest
{
  protected:
    void SetUp() override
    {
        InstKxrSandboxTest::SetUp();
        EscriuFitxer(dir / "guio", kGuioCancela);
    }

    // The sandbox, with the window's painted client area written to a BMP file.
    std::map<std::string, std::string> Entorn() const
    {
        std::map<std::string, std::string> entorn = InstKxrSandboxTest::Entorn();
        entorn["KX_INST_KXR_FINESTRA_BMP"] = (dir / "finestra.bmp").string();
        return entorn;
    }

    EXECUCIO Executa(const char *programa, const std::vector<std::string> &arguments = {},
                     std::map<std::string, std::string> canvis = {}, long limit_fitxers = -1) const
    {
        std::map<std::string, std::string> entorn = Entorn();
        for (const auto &[nom, valor] : canvis)
            entorn[nom] = valor;
        return insttest::Executa(programa, arguments, dir, entorn, limit_fitxers);
    }
};
} // namespace

TEST_F(InstKxrExecucioTest, UnpacksItsSuiteLoadsItsTablesAndPaintsTheSplash)
{
    EXECUCIO e = Executa(INST_KXR_EXE);
    ASSERT_EQ(2, e.codi) << e.errors;
    // The texts and the caption come from the unpacked tables.
    EXPECT_TRUE(HiHaCaixa(e, "KeraXon Map Reader setup", "Unfinished installation. -> IDOK")) << e.errors;
    EXPECT_EQ(std::string::npos, e.errors.find("General Error!")) << e.errors;
    EXPECT_EQ(std::string::npos, e.errors.find("Idioma mal definit")) << e.errors;

    // What the window showed is the splash of the package.
    IMATGE finestra, portada;
    ASSERT_TRUE(LlegeixBMP(dir / "finestra.bmp", finestra));
    ASSERT_TRUE(LlegeixBMP(fs::path(KX_DATA_DIR) / "suite" / "portada.bmp", portada));
    EXPECT_EQ(529, finestra.amplada);
    EXPECT_EQ(296, finestra.alcada);
    int diferents = 0;
    for (int y = 0; y < finestra.alcada; ++y)
        for (int x = 0; x < finestra.amplada; ++x)
        {
            const uint32_t esperat =
                x < portada.amplada && y < portada.alcada ? portada.Pixel(x, y) : 0xFFFFFFu;
            diferents += finestra.Pixel(x, y) != esperat;
        }
    EXPECT_EQ(0, diferents);

    // Nothing is left in the temporary folder: no ".KXZ" package, no unpacked member.
    EXPECT_TRUE(fs::is_directory(Temporal()));
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
    // Nothing was installed: drive C: holds only its Windows folder.
    std::vector<std::string> c;
    for (const auto &f : fs::directory_iterator(dir / "c"))
        c.push_back(f.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"WINDOWS"}, c);
}

TEST_F(InstKxrExecucioTest, TheRemovalSwitchWorksInAnyOrderOfTheSwitches)
{
    const std::vector<std::vector<std::string>> ordres = {
        {"/DT=d:\\suite", "/UNINSTALL"},
        {"/UNINSTALL", "/DT=d:\\suite", "/IDIOMA=spa"},
        {"/idioma=xx", "/uninstall"},
    };
    for (const std::vector<std::string> &arguments : ordres)
    {
        SCOPED_TRACE(arguments[0]);
        EXECUCIO e = Executa(INST_KXR_EXE, arguments);
        EXPECT_EQ(2, e.codi) << e.errors;
        EXPECT_TRUE(HiHaCaixa(e, "KeraXon Map Reader uninstall", "")) << e.errors;
        EXPECT_FALSE(HiHaCaixa(e, "KeraXon Map Reader setup", "")) << e.errors;
        EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
    }
}

// Every way the start can fail before the program's own tables are unpacked ends with code 3
// and one box in the words of the tables, naming the file or member at fault: no message number
// without its text, no empty box, nothing left in the temporary folder.
TEST_F(InstKxrExecucioTest, AStartThatCannotUnpackShowsOneClearBox)
{
    struct CAS
    {
        const char *nom;
        std::function<void()> prepara;
        std::map<std::string, std::string> entorn;
        long limit_fitxers;
        std::string text; // the box, whole
    };
    const std::string temporal = Windows(Temporal());
    const CAS casos[] = {
        {"no temporary folder",
         [] {},
         {{"TMPDIR", (dir / "absent" / "deeper").string()}},
         -1,
         "The temporary folder " + Windows(dir / "absent" / "deeper" / ("keraxon-" + std::to_string(getuid()))) +
             " does not exist and cannot be created."},
        {"no room for the package",
         [] {},
         {},
         4096,
         "Write error in file " + temporal +
             "\\TMP0000.KXZ. Disk error? Network error?\n"
             "Cannot create a temporary file " +
             temporal + "\\TMP0000.KXZ"},
        {"a member cannot be unpacked",
         [this]
         {
             // A folder with a file in it stands where the splash must be unpacked.
             EscriuFitxer(Temporal() / "portada.bmp" / "keep", "keep");
             fs::permissions(Temporal(), fs::perms::owner_all, fs::perm_options::replace);
         },
         {},
         -1,
         "Cannot create " + temporal + "\\portada.bmp file."},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        fs::remove_all(dir / "tmp");
        fs::create_directories(dir / "tmp");
        c.prepara();
        EXECUCIO e = Executa(INST_KXR_EXE, {}, c.entorn, c.limit_fitxers);
        EXPECT_EQ(3, e.codi) << e.errors;
        EXPECT_EQ("[KeraXon v.1.0 [1996-2025]] " + c.text + " -> IDOK\n", e.errors);
        EXPECT_FALSE(fs::exists(dir / "finestra.bmp"));
        // Neither the package nor a member stays behind, in the temporary folder or elsewhere.
        std::vector<std::string> restes;
        for (const auto &f : fs::recursive_directory_iterator(dir))
            if (f.is_regular_file() && f.path().filename() != "guio" && f.path().filename() != "keep" &&
                f.path().extension() != ".txt" &&
                f.path().parent_path().parent_path() != dir / "c" / "WINDOWS" &&
                f.path().parent_path() != dir / "c" / "WINDOWS")
                restes.push_back(f.path().string());
        EXPECT_EQ(std::vector<std::string>{}, restes);
    }
}

TEST_F(InstKxrExecucioTest, WithoutItsOwnTablesTheProgramEndsWithCode1)
{
    EXECUCIO e = Executa(INST_KXR_SENSE_TAULES_EXE);
    EXPECT_EQ(1, e.codi) << e.errors;
    EXPECT_EQ(std::string::npos, e.errors.find("General Error!")) << e.errors;
    EXPECT_EQ(std::string::npos, e.errors.find("installation flow")) << e.errors;
    EXPECT_FALSE(fs::exists(dir / "finestra.bmp"));
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
}

TEST_F(InstKxrExecucioTest, TablesInAnotherLanguageAreReportedAndTheStartGoesOn)
{
    EXECUCIO e = Executa(INST_KXR_CATALA_EXE);
    EXPECT_EQ(2, e.codi) << e.errors;
    EXPECT_NE(std::string::npos,
              e.errors.find(
                  "] Idioma mal definit entre el projecte i l'stb. Cal modificar #define IDIOMA_DESCONEGUT"))
        << e.errors;
    // The Catalan tables speak from then on (Windows-1252 text).
    EXPECT_TRUE(HiHaCaixa(e, "Instal\xB7laci\xF3 del KeraXon Map Reader", "Instal\xB7laci\xF3 no acabada."))
        << e.errors;
    EXPECT_TRUE(fs::exists(dir / "finestra.bmp"));
    EXPECT_EQ(std::vector<std::string>{}, FitxersTemporals());
}
} // namespace insttest
