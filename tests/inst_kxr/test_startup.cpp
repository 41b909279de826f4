// Start-up of the setup program, in process: the switches, the command line handed to WinMain,
// the unpacking of the embedded package by the preparing dialog, the temporary folder and the
// deletion of the temporary files.
#include "inst_kxr_fixture.h"

#include "kxz/embedded.h"
#include "messages/general.h"
#include "messages/inst_kxr.h"

namespace insttest
{
namespace
{
struct CAS_OPCIONS
{
    const char *linia;
    const char *valor_dt; // null: no "/DT="
    uint8_t desinstalacio;
    int32_t idioma;
    const char *dir_instalacio;
};

const CAS_OPCIONS kCasosOpcions[] = {
    {"/DT=d:\\suite /UNINSTALL", "d:\\suite", 1, IDIOMA_CAP, "d:\\suite"},
    {"/UNINSTALL /DT=d:\\suite", "d:\\suite", 1, IDIOMA_CAP, "d:\\suite"},
    {"/IDIOMA=spa /uninstall /dt=D:\\Suite", "D:\\Suite", 1, IDIOMA_CASTELLA, "D:\\Suite"},
    {"/DT=\"c:\\My folder\\\"", "c:\\My folder\\", 0, IDIOMA_CAP, "c:\\My folder"},
    {"/DT=e:\\", "e:\\", 0, IDIOMA_CAP, "e:\\"},
    // A folder of a drive without its root is completed as Windows does, from the current folder of
    // that drive (its root here); a POSIX path stays as given.
    {"/DT=c:Suite", "c:Suite", 0, IDIOMA_CAP, "C:\\Suite"},
    {"/DT=c:Suite\\..\\Kx\\", "c:Suite\\..\\Kx\\", 0, IDIOMA_CAP, "C:\\Kx"},
    {"/DT=/srv/Suite", "/srv/Suite", 0, IDIOMA_CAP, "/srv/Suite"},
    {"/DTf:\\suite\\ /IDIOMA=CAT", "f:\\suite\\", 0, IDIOMA_CATALA, "f:\\suite"},
    {"", nullptr, 0, IDIOMA_CAP, "c:\\KeraXon"},
    {"/IDIOMA=xx", nullptr, 0, IDIOMA_CAP, "c:\\KeraXon"},
    {"/IDIOMA=eng", nullptr, 0, IDIOMA_ANGLES, "c:\\KeraXon"},
};
} // namespace

TEST_F(InstKxrTest, SwitchesChooseTheInstallationFolderRemovalAndLanguage)
{
    for (const CAS_OPCIONS &c : kCasosOpcions)
    {
        SCOPED_TRACE(c.linia);
        ReiniciaEstatInstalador();
        std::vector<char> linia(c.linia, c.linia + strlen(c.linia) + 1);
        LlegeixOpcionsInstalador(linia.data());
        if (c.valor_dt)
        {
            ASSERT_NE(nullptr, ValorDT);
            EXPECT_STREQ(c.valor_dt, ValorDT);
        }
        else
            EXPECT_EQ(nullptr, ValorDT);
        EXPECT_EQ(c.desinstalacio, EsDesinstalacio);
        EXPECT_EQ(c.idioma, IdiomaInstalacio);
        ASSERT_EQ(0, TriaDirInstalacio());
        EXPECT_STREQ(c.dir_instalacio, DirInstalacio);
        // The switches are blanked out of the line.
        EXPECT_EQ(std::string::npos, std::string(linia.data()).find('/'));
    }
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(InstKxrTest, WinMainGetsWhatFollowsTheProgramWithSwitchValuesQuotedAfterTheirSign)
{
    const std::pair<const char *, const char *> casos[] = {
        {"inst_kxr /DT=c:\\x /UNINSTALL", "/DT=c:\\x /UNINSTALL"},
        {"\"Z:\\a b\\inst_kxr.exe\" \"/DT=c:\\My folder\\\\\"", "/DT=\"c:\\My folder\\\""},
        {"inst_kxr \"plain word\" /IDIOMA=spa", "\"plain word\" /IDIOMA=spa"},
        {"inst_kxr", ""},
    };
    for (const auto &[completa, esperada] : casos)
        EXPECT_EQ(esperada, DonaLiniaOrdresWinMain(completa)) << completa;

    // What the user typed as one argument reaches the switch intact.
    std::string linia = DonaLiniaOrdresWinMain("inst_kxr \"/DT=c:\\My folder\\\\\" /UNINSTALL");
    LlegeixOpcionsInstalador(linia.data());
    ASSERT_EQ(0, TriaDirInstalacio());
    EXPECT_STREQ("c:\\My folder", DirInstalacio);
    EXPECT_EQ(1, EsDesinstalacio);
}

TEST_F(InstKxrTest, ThePreparingDialogUnpacksTheEmbeddedPackageIntoTheTemporaryFolder)
{
    PreparaPaquet({{"inst_kxr.STB", "Titol, \"x\"\r\n"},
                   {"portada.bmp", "BM"},
                   {"Maps\\FavoriteCollections\\a.kxm", "A"}});
    RegistraPlantillesPreparant();
    EXPECT_EQ(0, DialogBoxParam(nullptr, "DialegPreparantInstalacioUS", nullptr, ProcDialegPreparant, 0));

    ASSERT_NE(nullptr, DirectoriDescomprimit);
    ASSERT_NE(nullptr, DirTemporal);
    EXPECT_EQ(Windows(Temporal()), DirTemporal); // no trailing separator
    EXPECT_EQ(3u, DirectoriDescomprimit->nEntrades);
    EXPECT_EQ((std::vector<std::string>{"Maps/", "Maps/FavoriteCollections/",
                                        "Maps/FavoriteCollections/a.kxm", "inst_kxr.STB", "portada.bmp"}),
              Fitxers(Temporal()));
    EXPECT_EQ("A", std::string(reinterpret_cast<const char *>(
                                   LlegeixFitxer(Temporal() / "Maps/FavoriteCollections/a.kxm").data()),
                               1));
    EXPECT_TRUE(KxGravadoraCaixes().empty());

    // The dialog is the small English box with its two texts, ended by the unpacking itself.
    std::vector<KX_DIALEG_GRAVAT> dialegs = KxGravadoraDialegs();
    ASSERT_EQ(1u, dialegs.size());
    EXPECT_EQ("DialegPreparantInstalacioUS", dialegs[0].plantilla);
    EXPECT_FALSE(dialegs[0].sense_resposta);
    std::vector<std::string> textos;
    for (const KX_CONTROL_GRAVAT &c : dialegs[0].final)
        textos.push_back(c.text);
    EXPECT_EQ((std::vector<std::string>{"Preparing files for the instalation.", "Please, wait..."}), textos);
}

TEST_F(InstKxrTest, UnpackingLeavesNoTemporaryPackageAndMayKeepTheFolderText)
{
    PreparaPaquet({{"a.txt", "alpha"}, {"Palettes\\b.pal", "beta"}});
    DIRECTORI_KXZ *d = DescomprimeixArxiuIncrustat(nullptr);
    ASSERT_NE(nullptr, d);
    for (uint32_t i = 0; i < d->nEntrades; ++i)
    {
        EXPECT_EQ(1, d->Entrada[i].Extret);
        EXPECT_EQ(0,
                  strncmp(d->Entrada[i].CamiExtret, Windows(Temporal()).c_str(), Windows(Temporal()).size()));
    }
    AlliberaDirectoriKXZ(d);
    for (const std::string &f : Fitxers(Temporal()))
        EXPECT_EQ(std::string::npos, f.find(".KXZ")) << f;
    EXPECT_EQ("alpha",
              std::string(reinterpret_cast<const char *>(LlegeixFitxer(Temporal() / "a.txt").data()), 5));
}

TEST_F(InstKxrTest, AMemberThatCannotBeWrittenFailsTheUnpacking)
{
    PreparaPaquet({{"a.txt", "alpha"}, {"portada.bmp", "BM"}});
    // A folder stands where the splash must go.
    fs::create_directories(Temporal() / "portada.bmp");
    EscriuFitxer(Temporal() / "portada.bmp" / "x", "x");
    char *carpeta = nullptr;
    EXPECT_EQ(nullptr, DescomprimeixArxiuIncrustat(&carpeta));
    free(carpeta);
    std::vector<std::string> caixes = TextsCaixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_NE(std::string::npos, caixes[0].find("Cannot create")) << caixes[0];
    for (const std::string &f : Fitxers(Temporal()))
        EXPECT_EQ(std::string::npos, f.find(".KXZ")) << f;
}

// A package that fails in its own members means that the setup program itself is damaged: the
// member is named and nothing of the package stays behind. A member that would land outside the
// temporary folder stops the run before anything is written, without calling itself ignored.
TEST_F(InstKxrTest, ADamagedPackageNamesTheMemberAndTheSetupProgram)
{
    const std::string malmes = "The member %s of the package inside the setup program is damaged: the setup "
                               "program itself is damaged. Get a new copy of it.";
    auto Malmes = [&](const std::string &membre)
    {
        std::string t = malmes;
        return t.replace(t.find("%s"), 2, membre);
    };
    // The deflated data of the second member changed in the package.
    PreparaPaquet({{"a.txt", "alpha"}, {"b.txt", std::string(300, 'b')}, {"portada.bmp", "BM"}},
                  [](const fs::path &paquet)
                  {
                      FILE *f = fopen(paquet.c_str(), "r+b");
                      ASSERT_NE(nullptr, f);
                      DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(f);
                      ASSERT_NE(nullptr, d);
                      const uint32_t on = d->Entrada[1].OffsetDades;
                      AlliberaDirectoriKXZ(d);
                      uint8_t b[2];
                      ASSERT_EQ(0, fseek(f, on, SEEK_SET));
                      ASSERT_EQ(2u, fread(b, 1, 2, f));
                      b[0] ^= 0xFF;
                      b[1] ^= 0x5A;
                      ASSERT_EQ(0, fseek(f, on, SEEK_SET));
                      ASSERT_EQ(2u, fwrite(b, 1, 2, f));
                      fclose(f);
                  });
    char *carpeta = nullptr;
    EXPECT_EQ(nullptr, DescomprimeixArxiuIncrustat(&carpeta));
    free(carpeta);
    std::vector<std::string> caixes = TextsCaixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(Malmes("b.txt"), caixes.back());
    EXPECT_EQ(std::vector<std::string>{}, Fitxers(Temporal()));

    // A stored name that climbs out of the folder.
    ReiniciaEstatKXZ();
    PreparaPaquet({{"a.txt", "alpha"}, {"..\\fora.txt", "out"}, {"portada.bmp", "BM"}});
    carpeta = nullptr;
    EXPECT_EQ(nullptr, DescomprimeixArxiuIncrustat(&carpeta));
    free(carpeta);
    EXPECT_EQ((std::vector<std::string>{"The package member \"..\\fora.txt\" would be written outside the "
                                        "destination folder.",
                                        Malmes("..\\fora.txt")}),
              TextsCaixes());
    EXPECT_EQ(std::vector<std::string>{}, Fitxers(Temporal()));
    EXPECT_FALSE(fs::exists(dir / "tmp" / "fora.txt"));
}

// A temporary folder that cannot be had is named in its box.
TEST_F(InstKxrTest, TheBoxOfAnUnusableTemporaryFolderNamesIt)
{
    PreparaPaquet({{"a.txt", "alpha"}});
    const fs::path absent = dir / "absent" / "deeper";
    setenv("TMPDIR", absent.c_str(), 1);
    EXPECT_EQ(nullptr, DescomprimeixArxiuIncrustat(nullptr));
    EXPECT_EQ((std::vector<std::string>{"The temporary folder " +
                                        Windows(absent / ("keraxon-" + std::to_string(getuid()))) +
                                        " does not exist and cannot be created."}),
              TextsCaixes());

    // Someone else's folder, or a link put in its place, is not used.
    KxGravadoraBuida();
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    fs::remove_all(Temporal());
    fs::create_directories(dir / "parany");
    fs::create_directory_symlink(dir / "parany", Temporal());
    EXPECT_EQ(nullptr, DescomprimeixArxiuIncrustat(nullptr));
    EXPECT_EQ((std::vector<std::string>{"The temporary folder " + Windows(Temporal()) +
                                        " cannot be used: it cannot be written to, or it belongs to another "
                                        "user."}),
              TextsCaixes());
    EXPECT_TRUE(fs::is_empty(dir / "parany"));
    fs::remove(Temporal());

    // A folder whose name has no Windows form leading back to it is neither made nor used.
    KxGravadoraBuida();
    const fs::path estranya = dir / "a" / "\xC0\xAE\xC0\xAE";
    fs::create_directories(estranya);
    setenv("TMPDIR", estranya.c_str(), 1);
    EXPECT_EQ(nullptr, DescomprimeixArxiuIncrustat(nullptr));
    EXPECT_EQ((std::vector<std::string>{"The temporary folder " +
                                        Windows(estranya / ("keraxon-" + std::to_string(getuid()))) +
                                        " has a name that cannot be written in Windows characters, so it is "
                                        "not used."}),
              TextsCaixes());
    EXPECT_TRUE(fs::is_empty(estranya));
}

// An image whose piece table does not add up is refused at start and leaves no image: the box
// says that the setup program is damaged, as for a package that cannot be read, and no temporary
// package is written.
TEST_F(InstKxrTest, ADamagedPieceTableNamesTheSetupProgramAsDamaged)
{
    PreparaPaquet({{"a.txt", "alpha"}});
    const std::string malmes =
        "The package inside the setup program is damaged: the setup program itself is damaged. Get a new "
        "copy of it.";
    Bytes llarg = imatge, curt = imatge;
    llarg[16] = 0xFF; // the first piece claims more than the image holds
    curt.pop_back();  // the pieces end before the image does
    for (Bytes *malmesa : {&llarg, &curt})
    {
        KxGravadoraBuida();
        ReiniciaArxiuIncrustat();
        ASSERT_EQ(1, EstableixArxiuIncrustat(malmesa->data(), malmesa->size()));
        EXPECT_EQ(nullptr, DescomprimeixArxiuIncrustat(nullptr));
        EXPECT_EQ(std::vector<std::string>{malmes}, TextsCaixes());
        EXPECT_EQ(std::vector<std::string>{}, Fitxers(Temporal()));
    }
}

TEST_F(InstKxrTest, TheTemporaryFolderLosesItsFinalSeparator)
{
    char *t = DonaDirectoriTemporal();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(Windows(Temporal()), t);
    free(t);

    setenv("TMPDIR", (dir / "absent" / "deeper").c_str(), 1);
    EXPECT_EQ(nullptr, DonaDirectoriTemporal());
    EXPECT_EQ((std::vector<std::string>{"Case not foreseen: (TempPath error)"}), TextsCaixes());
}

TEST_F(InstKxrTest, TemporaryFilesAreDeletedTheSharedTablesOnlyWhenFlagged)
{
    const std::vector<std::string> propis = {"portada.bmp",  "inst_kxr.STB", "inst_kxr.sca",
                                             "inst_kxr.ses", "inst_kxr.sus", "inst_kxr.DST"};
    const std::vector<std::string> compartits = {
        "general.STB",  "general.sca",  "general.ses",  "general.sus",  "general.DST", "metadata.STB",
        "metadata.sca", "metadata.ses", "metadata.sus", "metadata.DST", "other.txt"};
    for (bool marcats : {false, true})
    {
        SCOPED_TRACE(marcats);
        for (const std::string &f : propis)
            EscriuFitxer(Temporal() / f, "x");
        for (const std::string &f : compartits)
            EscriuFitxer(Temporal() / f, "x");
        free(DirTemporal);
        DirTemporal = DonaDirectoriTemporal();
        std::fill(std::begin(EsborraTaulaTemporal), std::end(EsborraTaulaTemporal), marcats ? 1 : 0);
        EsborraFitxersTemporals();
        std::vector<std::string> queden = marcats ? std::vector<std::string>{"other.txt"} : compartits;
        std::sort(queden.begin(), queden.end());
        EXPECT_EQ(queden, Fitxers(Temporal()));
    }
}
} // namespace insttest

namespace insttest
{
// Before its tables are unpacked the program speaks with the general texts it carries, exactly as
// the tables have them; the tables loaded afterwards take their place.
TEST_F(InstKxrTest, TheCarriedTextsAreTheGeneralTablesUntilTheTablesLoad)
{
    const std::string amb_taules =
        FormataMissatge(msg_general::No_puc_crear_temporal_s, "C:\\t\\TMP0000.KXZ");
    const std::string escriptura = DonaTextMissatge(msg_general::Error_escriptura_s_Disc_ple);
    FinalitzaStb();
    ReiniciaMissatges();
    ASSERT_EQ(0, CarregaTextosInicials());
    EXPECT_EQ(amb_taules, FormataMissatge(msg_general::No_puc_crear_temporal_s, "C:\\t\\TMP0000.KXZ"));
    EXPECT_EQ("Cannot create a temporary file C:\\t\\TMP0000.KXZ", amb_taules);
    EXPECT_EQ(escriptura, DonaTextMissatge(msg_general::Error_escriptura_s_Disc_ple));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
    // Loading them again changes nothing; the real tables replace them.
    EXPECT_EQ(0, CarregaTextosInicials());
    std::string programa = Windows(fs::path(KX_DATA_DIR) / "inst_kxr") + ".exe";
    ASSERT_EQ(0, IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA));
    EXPECT_EQ("KeraXon Map Reader setup", DonaTextMissatge(msg_inst_kxr::Titol_instalador));
}

TEST_F(InstKxrTest, TheMessagesOfTheUnpackingAreJoinedWithoutRepeats)
{
    EXPECT_EQ("", UneixMissatgesSenseRepetir(nullptr));
    EXPECT_EQ("a\nb\na", UneixMissatgesSenseRepetir("a\na\n\nb\na\n"));
}
} // namespace insttest
