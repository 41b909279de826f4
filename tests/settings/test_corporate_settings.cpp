// The corporate configuration: a table of users and groups named by the common parameter file,
// group and user files beside it that override the common values, the refusal of users who are
// not in the table, and the corporate readers and writer. Tables are written by Python's dbf
// package, parameter files by configparser.
#include "parameter_file_fixture.h"

#include "helpers/fixed_clock.h"

#include "general/file_system.h"
#include "general/ini.h"

#include <pwd.h>
#include <unistd.h>

using namespace kxpar;

namespace
{
// Gives each test a common file, a folder for the users table and a saved environment. The tests
// write the common file, the table and the group or user files first, then read through Estat for
// the status and paths, or through Inicia and Llegeix for the values that end up in p.
class CorporatiuTest : public ParametresTest
{
  protected:
    fs::path comu;
    fs::path corp;

    void SetUp() override
    {
        ParametresTest::SetUp();
        comu = dir / "KeraXon.par";
        corp = dir / "corp";
        fs::create_directories(corp);
        // The line logged for a refused user ends in date and time, so the clock must stand still
        // for the whole log to be compared.
        FixaRellotgeConfiguracioCorporativa(kxsuport::RellotgeProva);
        // The value is copied because a later setenv can invalidate the pointer from getenv. The
        // flag tells an unset USER from an empty one, which the string alone could not.
        const char *u = getenv("USER");
        usuari_entorn = u ? u : "";
        amb_usuari_entorn = u != nullptr;
    }

    void TearDown() override
    {
        // Runs even when a test stopped at a failed ASSERT, so a changed USER does not reach the
        // next test in the process.
        if (amb_usuari_entorn)
            setenv("USER", usuari_entorn.c_str(), 1);
        else
            unsetenv("USER");
        unsetenv("USERNAME");
        unsetenv("USERDOMAIN");
        ParametresTest::TearDown();
    }

    std::string usuari_entorn;
    bool amb_usuari_entorn = false;

    // The common file with the corporate keys and `altres` more keys of [KeraXon].
    void EscriuComu(const std::vector<std::pair<std::string, std::string>> &altres,
                    const std::string &taula = "corp\\usuaris.dbf")
    {
        std::vector<std::pair<std::string, std::string>> claus = {
            {"cfg_corporativa", taula},
            {"msg_queixa_grup", "Ask the administrator."},
            {"path_log", "refusos.log"}};
        // Added last on purpose: EscriuINI sets keys one by one and configparser replaces a
        // repeated key, so a key in `altres` wins over the same key above.
        claus.insert(claus.end(), altres.begin(), altres.end());
        EscriuINI(comu, {{"KeraXon", claus}});
    }

    // `files` is Python source, a list of (user, group) tuples, so names go in through U or
    // Literal to be quoted. A failed ASSERT here leaves only this helper, and the calling test
    // goes on.
    void EscriuUsuaris(const std::string &files)
    {
        ASSERT_TRUE(EscriuTaula(corp / "usuaris.dbf", "USUARI C(20); GRUP C(20)", files));
    }

    // Reads the configuration into local buffers and copies out just what the caller asks for. The
    // copies are unbounded, so `grup` and `usuari` need MIDA_CAMI characters and `nom` needs
    // MIDA_NOM_USUARI_CORPORATIU.
    int Estat(char *grup = nullptr, char *usuari = nullptr, char *nom = nullptr)
    {
        char g[MIDA_CAMI], u[MIDA_CAMI], n[MIDA_NOM_USUARI_CORPORATIU], t[MIDA_CAMI], q[MIDA_TEXT_CORPORATIU],
            i[MIDA_TEXT_CORPORATIU], l[MIDA_CAMI];
        const std::string c = Windows(comu);
        int e = LlegeixConfiguracioCorporativa(c.c_str(), g, u, n, t, q, i, l, true);
        if (grup) strcpy(grup, g);
        if (usuari) strcpy(usuari, u);
        if (nom) strcpy(nom, n);
        return e;
    }

    // Passes "-" as the default, so a result of "-" means that no file in force holds the key.
    std::string Llegit(const char *seccio, const char *clau)
    {
        char valor[64];
        const std::string c = Windows(comu);
        LlegeixCadenaCorporativaINI(seccio, clau, "-", valor, sizeof valor, c.c_str(), false);
        return valor;
    }

    // "'name'" for Python.
    static std::string U(const std::string &sufix = "", const std::string &prefix = "")
    {
        // The suffix is the first argument: U("x") quotes the name followed by x, while U("", "x")
        // quotes x followed by the name.
        return Literal(prefix + Usuari() + sufix);
    }
};
} // namespace

TEST_F(CorporatiuTest, TheUsersFileOverridesTheGroupsWhichOverridesTheCommonFile)
{
    // Each key stops at a different level: DigitsDecimals goes 3, 4, 5 through common, group and
    // user file; RadiPnt goes 3, 4 and ends at the group; PalExt stays at the common 0.
    EscriuComu({{"DigitsDecimals", "3"}, {"RadiPnt", "3"}, {"PalExt", "0"}});
    // Rows whose names hold the user's as a part are other users.
    EscriuUsuaris("[(" + U("x") + ", 'Altres'), (" + U("", "x") + ", 'Altres'), (" + U() + ", 'Admin')]");
    EscriuINI(corp / "Admin_KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "4"}, {"RadiPnt", "4"}}}});
    EscriuINI(corp / (Usuari() + "_KeraXon.par"),
              {{"KeraXon", {{"DigitsDecimals", "5"}}}, {"Metrica", {{"PercentPantallaSeleccio", "0.6"}}}});
    // Bait for a partial name match: were either of the first two rows taken as the user's, PalExt
    // would come out as 2.
    EscriuINI(corp / "Altres_KeraXon.par", {{"KeraXon", {{"PalExt", "2"}}}});

    char grup[MIDA_CAMI], usuari[MIDA_CAMI], nom[MIDA_NOM_USUARI_CORPORATIU];
    EXPECT_EQ(CORPORATIU_GRUP_I_USUARI, Estat(grup, usuari, nom));
    EXPECT_EQ(Windows(corp / "Admin_KeraXon.par"), grup);
    EXPECT_EQ(Windows(corp / (Usuari() + "_KeraXon.par")), usuari);
    EXPECT_EQ(Usuari(), nom);

    Inicia();
    ASSERT_EQ(1, Llegeix(comu));
    EXPECT_EQ(5, p.DigitsDecimals);
    EXPECT_EQ(4, p.RadiPnt);
    EXPECT_EQ(0, p.PalExt);
    EXPECT_DOUBLE_EQ(0.6, p.PercentPantallaSeleccio);
    EXPECT_TRUE(Caixes().empty());

    // The readers of single keys must follow the same precedence as the full reading above, for
    // text, integer and floating-point values.
    const std::string c = Windows(comu);
    EXPECT_EQ("5", Llegit("KeraXon", "DigitsDecimals"));
    EXPECT_EQ("4", Llegit("KeraXon", "RadiPnt"));
    EXPECT_EQ("-", Llegit("KeraXon", "Absent"));
    EXPECT_EQ(4, LlegeixLongCorporatiuINI(c.c_str(), "KeraXon", "RadiPnt", 0, 255, 1, false));
    EXPECT_DOUBLE_EQ(
        0.6, LlegeixDoubleCorporatiuINI(c.c_str(), "Metrica", "PercentPantallaSeleccio", 0.5, 1, 1, false));
}

TEST_F(CorporatiuTest, AUserOutsideTheTableIsLoggedAndGetsTheCommonFile)
{
    setenv("USERDOMAIN", "DOMINI", 1);
    // The user name comes from the account, never from the environment.
    setenv("USERNAME", "Admin", 1);
    // Both variables name a user who is in the table and whose group file would give 4. Getting 3
    // and the complaint shows that they were ignored. This needs the tests to run under an account
    // not called Admin.
    setenv("USER", "Admin", 1);
    EscriuComu({{"DigitsDecimals", "3"}});
    EscriuUsuaris("[('Admin', 'Admin'), (" + U("x") + ", 'Admin')]");
    EscriuINI(corp / "Admin_KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "4"}}}});
    Inicia();
    // A refused user does not make the reading fail: it returns 1 with the common values, and the
    // text of msg_queixa_grup is shown.
    ASSERT_EQ(1, Llegeix(comu));
    EXPECT_EQ(3, p.DigitsDecimals);
    EXPECT_EQ(std::vector<std::string>{"Ask the administrator."}, Caixes());

    char ordinador[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD mida = sizeof ordinador;
    ASSERT_TRUE(GetComputerName(ordinador, &mida));
    // Fields are user, computer, domain, date and time, separated by semicolons and closed by CR
    // LF. The domain is the one USERDOMAIN was given above.
    const std::string linia = Usuari() + ";" + ordinador + ";DOMINI;2024-03-05;14:07\r\n";
    EXPECT_EQ(linia, KxLlegeixFitxerProva(dir / "refusos.log"));
    // A second reading appends a second line.
    ASSERT_EQ(1, Llegeix(comu));
    EXPECT_EQ(linia + linia, KxLlegeixFitxerProva(dir / "refusos.log"));
}

TEST_F(CorporatiuTest, ATableWithoutItsFieldsStopsTheReading)
{
    EscriuComu({{"DigitsDecimals", "3"}});
    // The first column is called NOM instead of USUARI, so the table opens but the user cannot be
    // looked up in it.
    ASSERT_TRUE(EscriuTaula(corp / "usuaris.dbf", "NOM C(20); GRUP C(20)", "[(" + U() + ", 'Admin')]"));
    Inicia();
    EXPECT_EQ(0, Llegeix(comu));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_llegir_camp_s, "USUARI")},
              Caixes());
    // Still 2 and not the file's 3: the reading stopped before the common value was applied.
    EXPECT_EQ(2, p.DigitsDecimals);
    KxGravadoraBuida();
    EXPECT_EQ(CORPORATIU_ATURA, Estat());
}

TEST_F(CorporatiuTest, AMissingTableIsReportedAndTheCommonFileApplies)
{
    // An empty cfg_corporativa counts as a table that cannot be opened, with an empty name in the
    // message. It differs from a file without the key, which gives CORPORATIU_NO.
    for (const char *taula : {"corp\\no_hi_es.dbf", ""})
    {
        KxGravadoraBuida();
        // Python rewrites the common file behind the library's back, so cached contents from the
        // previous round must be dropped.
        ReiniciaCacheINI();
        EscriuComu({{"DigitsDecimals", "3"}}, taula);
        EscriuINI(corp / "Admin_KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "4"}}}});
        EXPECT_EQ(CORPORATIU_CAP, Estat()) << taula;
        const std::string cami = *taula ? Windows(dir / "corp" / "no_hi_es.dbf") : "";
        EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, cami.c_str())},
                  Caixes());
        // From the second round on, p still holds what the previous Inicia set up, and it has to
        // be released before it is initialised again.
        if (iniciat) AlliberaParametresGenerals(&p);
        Inicia();
        ASSERT_EQ(1, Llegeix(comu));
        EXPECT_EQ(3, p.DigitsDecimals);
    }
}

TEST_F(CorporatiuTest, WithoutACorporateTableNoGroupOrUserFileIsRead)
{
    EscriuINI(comu, {{"KeraXon", {{"DigitsDecimals", "3"}}}});
    EscriuUsuaris("[(" + U() + ", 'Admin')]");
    EscriuINI(corp / "Admin_KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "4"}}}});
    // Files are laid both beside the table and beside the common file, so a search in either
    // folder would change the expected 3.
    EscriuINI(dir / "Admin_KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "4"}}}});
    EscriuINI(dir / (Usuari() + "_KeraXon.par"), {{"KeraXon", {{"DigitsDecimals", "5"}}}});
    // Starting from "x" shows that the paths come back as empty strings rather than being left
    // untouched.
    char grup[MIDA_CAMI] = "x", usuari[MIDA_CAMI] = "x";
    EXPECT_EQ(CORPORATIU_NO, Estat(grup, usuari));
    EXPECT_STREQ("", grup);
    EXPECT_STREQ("", usuari);
    Inicia();
    ASSERT_EQ(1, Llegeix(comu));
    EXPECT_EQ(3, p.DigitsDecimals);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CorporatiuTest, StatusesFollowWhichFilesCanBeRead)
{
    struct CAS
    {
        const char *grup;
        bool fitxer_grup, fitxer_usuari;
        int estat;
    };
    // The last two cases have no group name: a DBF character field is padded with blanks, so ""
    // and "  " are stored alike. The final one has Admin's file on disk and still gets
    // CORPORATIU_CAP, since nothing links the user to it.
    for (const CAS &c : std::vector<CAS>{{"Admin", true, true, CORPORATIU_GRUP_I_USUARI},
                                         {"Admin", false, true, CORPORATIU_USUARI},
                                         {"Admin", true, false, CORPORATIU_GRUP},
                                         {"Admin", false, false, CORPORATIU_CAP},
                                         {"", false, true, CORPORATIU_USUARI},
                                         {"  ", true, false, CORPORATIU_CAP}})
    {
        // Starts from an empty folder, as a file left from an earlier case would change the
        // status: the group file of the first would turn the second into CORPORATIU_GRUP_I_USUARI.
        fs::remove_all(corp);
        fs::create_directories(corp);
        ReiniciaCacheINI();
        EscriuComu({});
        EscriuUsuaris("[(" + U() + ", " + Literal(c.grup) + ")]");
        if (c.fitxer_grup) EscriuINI(corp / "Admin_KeraXon.par", {{"KeraXon", {}}});
        if (c.fitxer_usuari) EscriuINI(corp / (Usuari() + "_KeraXon.par"), {{"KeraXon", {}}});
        EXPECT_EQ(c.estat, Estat()) << "'" << c.grup << "' " << c.fitxer_grup << c.fitxer_usuari;
    }
    // A group or user file that is absent is passed over silently, unlike an absent table.
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CorporatiuTest, AGroupNameCannotLeadOutOfTheTablesFolder)
{
    EscriuComu({{"DigitsDecimals", "3"}});
    // After C++ and Python unescaping the stored group is ..\fora. Only its last part, fora, is
    // used to build the file name.
    EscriuUsuaris("[(" + U() + ", '..\\\\fora')]");
    // The file the name points at lies outside; the table's folder has none.
    EscriuINI(dir / "fora_KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "9"}}}});
    char grup[MIDA_CAMI];
    EXPECT_EQ(CORPORATIU_CAP, Estat(grup));
    // The path is filled in even though the file does not exist and the status is CORPORATIU_CAP.
    EXPECT_EQ(Windows(corp / "fora_KeraXon.par"), grup);
    Inicia();
    ASSERT_EQ(1, Llegeix(comu));
    EXPECT_EQ(3, p.DigitsDecimals);
    // Inside the table's folder the file serves.
    EscriuINI(corp / "fora_KeraXon.par", {{"KeraXon", {{"DigitsDecimals", "8"}}}});
    // The cache is not reset here: a group file that appears after a first reading must be picked
    // up by the next one.
    ASSERT_EQ(1, Llegeix(comu));
    EXPECT_EQ(8, p.DigitsDecimals);
}

TEST_F(CorporatiuTest, WritingGoesToTheUsersFileOrNowhere)
{
    const std::string c = Windows(comu);
    const fs::path fitxer_usuari = corp / (Usuari() + "_KeraXon.par");
    // With a user file of its own.
    EscriuComu({});
    EscriuUsuaris("[(" + U() + ", 'Admin')]");
    EscriuINI(fitxer_usuari, {{"KeraXon", {}}});
    std::string abans = KxLlegeixFitxerProva(comu);
    EXPECT_EQ(1, EscriuCadenaCorporativaINI("KeraXon", "Clau", "U", c.c_str(), true));
    // The all-null call is the flushing form known from WritePrivateProfileString. Both files are
    // flushed before being read from disk, so a write that strayed into the common file would show
    // up too.
    EscriuCadenaINI(nullptr, nullptr, nullptr, Windows(fitxer_usuari).c_str());
    EscriuCadenaINI(nullptr, nullptr, nullptr, c.c_str());
    EXPECT_NE(std::string::npos, KxLlegeixFitxerProva(fitxer_usuari).find("Clau=U"));
    EXPECT_EQ(abans, KxLlegeixFitxerProva(comu));

    // Outside the table (2), and with a group file alone (4): nothing is written.
    for (const char *files : {"[('Admin', 'Admin')]", "[(USUARI, 'Admin')]"})
    {
        // The previous round's outcome is kept process-wide, so it must be forgotten before the
        // changed table and files can count.
        ReiniciaConfiguracioCorporativa();
        ReiniciaCacheINI();
        fs::remove(fitxer_usuari);
        EscriuINI(corp / "Admin_KeraXon.par", {{"KeraXon", {}}});
        std::string f = files;
        // The word USUARI stands for the account's name, known only at run time. U() brings its
        // own quotes, giving [('name', 'Admin')]; the first list has no such word and is used as
        // it is.
        size_t pos = f.find("USUARI");
        if (pos != std::string::npos) f.replace(pos, 6, U());
        EscriuUsuaris(f);
        KxGravadoraBuida();
        abans = KxLlegeixFitxerProva(comu);
        EXPECT_EQ(0, EscriuCadenaCorporativaINI("KeraXon", "Clau", "C", c.c_str(), true)) << files;
        EscriuCadenaINI(nullptr, nullptr, nullptr, c.c_str());
        EXPECT_EQ(abans, KxLlegeixFitxerProva(comu)) << files;
        EXPECT_FALSE(fs::exists(fitxer_usuari));
        EXPECT_EQ(std::vector<std::string>{"Ask the administrator."}, Caixes()) << files;
    }

    // Without a corporate configuration the common file takes it.
    ReiniciaConfiguracioCorporativa();
    // With cfg_corporativa gone from the rewritten file, the same call that was refused above
    // returns 1.
    ReiniciaCacheINI();
    EscriuINI(comu, {{"KeraXon", {}}});
    EXPECT_EQ(1, EscriuCadenaCorporativaINI("KeraXon", "Clau", "C", c.c_str(), true));
    EscriuCadenaINI(nullptr, nullptr, nullptr, c.c_str());
    EXPECT_NE(std::string::npos, KxLlegeixFitxerProva(comu).find("Clau=C"));
}

TEST_F(CorporatiuTest, TheUsersFileReachesTheMeasureAndCreationSettings)
{
    EscriuComu({});
    // Replaces the whole common file, so cfg_corporativa has to be given again next to the KSA
    // section.
    EscriuINI(comu, {{"KeraXon", {{"cfg_corporativa", "corp\\usuaris.dbf"}}},
                     {"KSA", {{"CampsAmbMesuresEllipsoidals", "1"}, {"VersioEnCrearREL", "4"}}}});
    EscriuUsuaris("[(" + U() + ", '')]");
    EscriuINI(corp / (Usuari() + "_KeraXon.par"),
              {{"KSA", {{"CampsAmbMesuresEllipsoidals", "0"}, {"VersioEnCrearREL", "4+doc"}}}});
    // The two functions below take no path and work from this global. It owns heap memory, hence
    // free before strdup.
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = strdup(Windows(comu).c_str());
    // The common file says 1 and the user's says 0, so false can only come from the user's file.
    // Likewise, the 3 below is the reading of the user's "4+doc".
    EXPECT_FALSE(EsCampsAmbMesuresEllipsoidals());
    EXPECT_EQ(3, DonaVersioEnCrearREL());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CorporatiuTest, AWritableParameterPath)
{
    fs::create_directories(dir / "tmp");
    FixaDirectoriTemporal(Windows(dir / "tmp").c_str());
    char desti[MIDA_CAMI];
    DonaCamiParametresEscrivible(desti, "Meu", Windows(dir).c_str(), false);
    EXPECT_EQ(Windows(dir / "Meu.par"), desti);
    // The folder asked for does not exist, so the file name is kept and the path moves to the
    // temporary folder fixed above.
    DonaCamiParametresEscrivible(desti, "Meu", Windows(dir / "no" / "hi_es").c_str(), false);
    EXPECT_EQ(Windows(dir / "tmp" / "Meu.par"), desti);
    EXPECT_TRUE(Caixes().empty());
    OblidaDirectoriTemporal();
}

TEST_F(CorporatiuTest, TheUserNameIsTheAccountsWhateverTheEnvironmentSays)
{
    setenv("USERNAME", "Admin", 1);
    setenv("USER", "Admin", 1);
    // The expected name comes straight from the system's account database, independently of the
    // wrapper under test.
    const struct passwd *compte = getpwuid(geteuid());
    ASSERT_NE(nullptr, compte);
    char nom[MIDA_NOM_USUARI_CORPORATIU];
    DWORD mida = sizeof nom;
    ASSERT_TRUE(GetUserName(nom, &mida));
    EXPECT_STREQ(compte->pw_name, nom);
    // The size returned counts the terminating null, both on success and, below, when the buffer
    // is too small.
    EXPECT_EQ(strlen(compte->pw_name) + 1, mida);
    // Too small a buffer: the size needed, nothing written.
    char petit[2] = {'z', 'z'};
    // One character holds just the terminating null, so any account name fails to fit. The 'z'
    // filling shows whether the buffer was touched.
    mida = 1;
    EXPECT_FALSE(GetUserName(petit, &mida));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(strlen(compte->pw_name) + 1, mida);
    EXPECT_EQ('z', petit[0]);
}
