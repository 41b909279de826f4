// Loading of the decoding library: from the library folder only, every entry point looked up, and
// the verified download of what is missing from a loopback HTTPS server of the test.
#include "ecw_fixture.h"

#include "general/library_state.h"
#include "general/messages.h"
#include "helpers/local_servers.h"
#include "general/internet_client.h"
#include "messages/general.h"

#include <fstream>

namespace kxformats
{
namespace
{
const char *const kDlls[] = {"NCSEcw4_RO.dll", "NCSUtil4.dll", "NCScnet4.dll", "tbb.dll", "msvcp60.dll"};

class CarregaECWTest : public CarregaStandinTest<ECWTest>
{
  protected:
    // The server offering the stand-in's files under their Windows names.
    void IniciaServidor()
    {
        const fs::path dlls = CarpetaServidor();
        const fs::path origen = KX_ECW_STANDIN_DIR;
        fs::copy_file(origen / "libNCSEcw4_RO.so", dlls / "NCSEcw4_RO.dll");
        fs::copy_file(origen / "libNCSUtil4.so", dlls / "NCSUtil4.dll");
        fs::copy_file(origen / "libmsvcp60.so", dlls / "msvcp60.dll");
        EscriuFitxer(dlls / "NCScnet4.dll", "network companion");
        EscriuFitxer(dlls / "tbb.dll", "threading companion");
        EngegaServidor();
        if (HasFatalFailure()) return;
        std::vector<std::pair<std::string, std::string>> resums;
        for (const char *nom : kDlls)
            resums.emplace_back(nom, Resum(dlls / nom));
        KxReiniciaBibliotequesExternes(resums);
    }

    std::string Servidor() const { return "https://127.0.0.1:" + std::to_string(https.Port()) + "/files"; }

    int CompanyaNomesQuanCal();

    std::string Installeu(const char *nom, const fs::path &carpeta) const
    {
        return FormataMissatge(msg_general::No_puc_obrir_s, nom) + "\n" +
               FormataMissatge(msg_general::Installeu_s_carpeta_s, nom, W(carpeta).c_str());
    }
};

// The load without the companion, then the downloads with and without it. Run in a process of its
// own: a companion once mapped stays mapped for the life of the process, and the loader would find
// it by name. 0, or the number of the check that failed (told on the error output).
int CarregaECWTest::CompanyaNomesQuanCal()
{
#define COMPROVA(condicio, n)                                                                                  \
    if (!(condicio))                                                                                           \
    {                                                                                                          \
        fprintf(stderr, "check %d failed: %s\n%s\n", n, #condicio, ::testing::PrintToString(Caixes()).c_str()); \
        return n;                                                                                              \
    }
    IniciaServidor();
    // Without a server, a decoder that lacks its companion is reported as not installed.
    const fs::path sense = CarpetaStandin("sense_msvcp", nullptr, "libmsvcp60.so");
    EstableixCarpetaBibliotequesExternes(W(sense).c_str());
    COMPROVA(CarregaDLLsECW() == 1, 1);
    COMPROVA(Caixes().size() == 1 && Caixes()[0].rfind(Installeu("NCSEcw4_RO.dll", sense), 0) == 0, 2);
    COMPROVA(Peticions().empty(), 3);
    KxGravadoraBuida();
    EstableixCarpetaBibliotequesExternes(nullptr);

    // The four files, then the companion the decoder still needs.
    EstableixServidorBibliotequesExternes(Servidor().c_str());
    Consent(5);
    COMPROVA(CarregaDLLsECW() == 0, 4);
    std::vector<std::string> esperades;
    for (const char *nom : kDlls)
        esperades.push_back(Demanat(nom));
    COMPROVA(esperades == Peticions(), 5);
    for (const char *f : {"libNCSEcw4_RO.so", "libNCSUtil4.so", "libNCScnet4.so", "libtbb.so", "libmsvcp60.so"})
        COMPROVA(fs::exists(programa / f), 6);
    for (const fs::directory_entry &e : fs::directory_iterator(programa))
        COMPROVA(e.path().string().find(".part") == std::string::npos, 7);
    COMPROVA(KxGravadoraCaixes().size() == 5, 8); // the five questions, nothing else

    // With the companion already there, the four files are enough.
    AlliberaDLLsECW();
    fs::path segona = dir / "segona";
    fs::create_directories(segona);
    fs::copy_file(fs::path(KX_ECW_STANDIN_DIR) / "libmsvcp60.so", segona / "libmsvcp60.so");
    NomesPropietari(segona);
    EstableixCarpetaBibliotequesExternes(W(segona).c_str());
    KxGravadoraBuida();
    Consent(4);
    COMPROVA(CarregaDLLsECW() == 0, 9);
    COMPROVA(Peticions().size() == 9 && Peticions().back() == Demanat("tbb.dll"), 10);
#undef COMPROVA
    return 0;
}

TEST_F(CarregaECWTest, MissingFilesAreFetchedVerifiedAndTheCompanionOnlyWhenNeeded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The server is stopped before the process ends: it would hold the test's pipe open. The
    // child ends without the fixture's tear-down, so it removes its own folder.
    EXPECT_EXIT(
        {
            const int r = CompanyaNomesQuanCal();
            https.Atura();
            std::error_code ec;
            fs::remove_all(dir, ec);
            _exit(r);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CarregaECWTest, LoadsFromTheProgramFolderOnceWithEveryEntryPoint)
{
    for (const char *f : {"libNCSEcw4_RO.so", "libNCSUtil4.so", "libmsvcp60.so"})
        fs::copy_file(fs::path(KX_ECW_STANDIN_DIR) / f, programa / f);
    NomesPropietari(programa);
    ASSERT_EQ(0, CarregaDLLsECW()) << ::testing::PrintToString(Caixes());
    const FUNCIONS_ECW &f = FuncionsECW;
    for (const void *p : {(const void *)f.hEcw, (const void *)f.hUtil, (const void *)f.pNCScbmOpenFileView,
                          (const void *)f.pNCScbmCloseFileView, (const void *)f.pNCScbmGetViewFileInfoEx,
                          (const void *)f.pNCScbmSetFileView, (const void *)f.pNCScbmGetViewInfo,
                          (const void *)f.pNCSGetEPSGCode, (const void *)f.pNCSGetProjectionAndDatum,
                          (const void *)f.pNCScbmReadViewLineBILEx, (const void *)f.pNCSFreeFileInfoEx,
                          (const void *)f.pNCScbmCloseFileViewEx, (const void *)f.pNCSGetErrorText})
        EXPECT_NE(nullptr, p);
    EXPECT_STREQ("Invalid set view", f.pNCSGetErrorText(ECW_ERROR_VISTA_REFUSADA));
    // A second call touches no file: the folder may even be gone.
    fs::remove_all(programa);
    EXPECT_EQ(0, CarregaDLLsECW());
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0, AlliberaDLLsECW());
    EXPECT_EQ(nullptr, FuncionsECW.hEcw);
    EXPECT_EQ(nullptr, FuncionsECW.pNCSGetErrorText);
}

TEST_F(CarregaECWTest, AnEntryPointNeverCalledStillFailsTheLoadAndUnloads)
{
    const fs::path c = CarpetaStandin("sense", "sense_allibera");
    EstableixCarpetaBibliotequesExternes(W(c).c_str());
    EXPECT_EQ(1, CarregaDLLsECW());
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].rfind("GetProcAddress(hLib, NCSFreeFileInfoEx):\n", 0)) << Caixes()[0];
    EXPECT_EQ(nullptr, FuncionsECW.hEcw);
    EXPECT_EQ(nullptr, FuncionsECW.hUtil);
    EXPECT_EQ(nullptr, FuncionsECW.pNCScbmOpenFileView);
}

TEST_F(CarregaECWTest, WithoutAServerNothingIsFetchedAndTheUserIsToldWhatToInstall)
{
    IniciaServidor();
    KxReiniciaBibliotequesExternes({{"NCSEcw4_RO.dll", std::string(64, '0')}}); // no server set
    fs::path no_elf = dir / "no_elf";
    fs::create_directories(no_elf);
    EscriuFitxer(no_elf / "libNCSEcw4_RO.so", "not a shared object\n");
    NomesPropietari(no_elf);
    fs::path compartida = CarpetaStandin("compartida");
    fs::permissions(compartida, fs::perms::group_write, fs::perm_options::add);
    fs::path fitxer = dir / "fitxer";
    EscriuFitxer(fitxer, "a file where the folder should be");
    struct CAS
    {
        fs::path carpeta;
        std::string caixa;
    } casos[] = {
        // Nothing installed (the program folder by default).
        {programa, Installeu("NCSEcw4_RO.dll", programa)},
        {dir / "nova", Installeu("NCSEcw4_RO.dll", dir / "nova")},
        // Present but not loadable: neither a shared object nor with its companion.
        {no_elf, Installeu("NCSEcw4_RO.dll", no_elf)},
        // The error texts missing: told at once, nothing downloaded.
        {CarpetaStandin("sense_util", nullptr, "libNCSUtil4.so"),
         FormataMissatge(msg_general::No_puc_obrir_s, "NCSUtil4.dll") + "\n"},
        // A folder others can change is refused, and nothing is written into it.
        {compartida, FormataMissatge(msg_general::No_puc_obrir_s, "NCSEcw4_RO.dll") + "\n" +
                         FormataMissatge(msg_general::Carpeta_s_modificable_altres_usuaris, W(compartida).c_str())},
        {fitxer, FormataMissatge(msg_general::No_puc_crear_carpeta_s, W(fitxer).c_str())},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EstableixCarpetaBibliotequesExternes(c.carpeta == programa ? nullptr : W(c.carpeta).c_str());
        EXPECT_EQ(1, CarregaDLLsECW()) << c.carpeta;
        EXPECT_EQ(nullptr, FuncionsECW.hEcw) << c.carpeta;
        ASSERT_EQ(1u, Caixes().size()) << c.carpeta << ::testing::PrintToString(Caixes());
        EXPECT_EQ(0u, Caixes()[0].rfind(c.caixa, 0)) << Caixes()[0] << "\n---\n" << c.caixa;
    }
    EXPECT_TRUE(fs::exists(dir / "nova"));
    EXPECT_TRUE(Peticions().empty());
    // The next call starts again: with the error texts in place it loads.
    fs::copy_file(fs::path(KX_ECW_STANDIN_DIR) / "libNCSUtil4.so", dir / "sense_util" / "libNCSUtil4.so");
    NomesPropietari(dir / "sense_util");
    EstableixCarpetaBibliotequesExternes(W(dir / "sense_util").c_str());
    EXPECT_EQ(0, CarregaDLLsECW()) << ::testing::PrintToString(Caixes());
}

TEST_F(CarregaECWTest, ATamperedOrUnsafeDownloadIsNeverUsed)
{
    IniciaServidor();
    EstableixServidorBibliotequesExternes(Servidor().c_str());
    // The server's copy of the error texts is not the one whose digest the program carries.
    EscriuFitxer(arrel / "kxupdate" / "v8" / "win32" / "dlls" / "NCSUtil4.dll", "tampered");
    Consent(2);
    EXPECT_EQ(1, CarregaDLLsECW());
    EXPECT_EQ(nullptr, FuncionsECW.hEcw);
    EXPECT_EQ((std::vector<std::string>{Demanat("NCSEcw4_RO.dll"), Demanat("NCSUtil4.dll")}), Peticions());
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(FormataMissatge(msg_general::Fitxer_s_no_coincideix_resum, "NCSUtil4.dll"), Caixes().back());
    EXPECT_FALSE(fs::exists(programa / "libNCSUtil4.so"));
    for (const fs::directory_entry &e : fs::directory_iterator(programa))
        EXPECT_EQ(std::string::npos, e.path().string().find(".part")) << e.path();

    // A file the server does not have: the manual way names the page in the user's language.
    fs::remove(arrel / "kxupdate" / "v8" / "win32" / "dlls" / "NCSEcw4_RO.dll");
    fs::remove(programa / "libNCSEcw4_RO.so");
    KxGravadoraBuida();
    Consent(1);
    EXPECT_EQ(1, CarregaDLLsECW());
    ASSERT_FALSE(Caixes().empty());
    EXPECT_NE(std::string::npos, Caixes().back().find("/kxupdate/v8/win32/dlls/eng/index.htm")) << Caixes().back();

    // Plain http is never used, whatever the setting says.
    KxGravadoraBuida();
    const size_t abans = Peticions().size();
    const std::string http = "http://127.0.0.1:" + std::to_string(https.Port()) + "/files";
    EstableixServidorBibliotequesExternes(http.c_str());
    EXPECT_EQ(1, CarregaDLLsECW());
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos,
              Caixes()[0].find(FormataMissatge(msg_general::Servidor_s_no_https, http.c_str())))
        << Caixes()[0];
    EXPECT_EQ(abans, Peticions().size());
}
TEST_F(CarregaECWTest, TheManualPageIsThatOfTheMessagesLanguage)
{
    const std::pair<int, const char *> casos[] = {{0, "cat"}, {2, "spa"}, {1, "eng"}};
    for (const auto &[idioma, codi] : casos)
    {
        ASSERT_EQ(0, CanviaIdiomaStb(idioma)) << idioma;
        ASSERT_EQ(idioma, DonaIdiomaStb());
        EXPECT_EQ(std::string(CAMI_SERVIDOR_DLLS_ECW) + codi + "/index.htm",
                  DonaPaginaBibliotequesExternes(CAMI_SERVIDOR_DLLS_ECW));
    }
}

// The decoder's companion in its folder is checked as the decoder is: one others can write is
// refused by name, with the library that needs it, and nothing is fetched over it.
TEST_F(CarregaECWTest, ACompanionOthersCanWriteIsRefused)
{
    // In a process of its own: one that has loaded the decoder keeps its companion, and the
    // system takes that one instead of the file here. The server is stopped before the process
    // ends, and the child removes its own folder.
    auto refusat = [&]
    {
        IniciaServidor();
        fs::path c = CarpetaStandin("companya");
        fs::permissions(c / "libmsvcp60.so", fs::perms::all);
        EstableixCarpetaBibliotequesExternes(W(c).c_str());
        const std::string companya = W(c / "libmsvcp60.so");
        const std::vector<std::string> esperat{
            FormataMissatge(msg_general::No_puc_obrir_s, "NCSEcw4_RO.dll") + "\n" +
            "libNCSEcw4_RO.so needs libmsvcp60.so, which the system looks for at " + companya + ".\n" +
            FormataMissatge(msg_general::Fitxer_s_modificable_altres_usuaris, companya.c_str())};
        const bool be = CarregaDLLsECW() == 1 && !FuncionsECW.hEcw && Caixes() == esperat && Peticions().empty();
        if (!be) fprintf(stderr, "%s\n", ::testing::PrintToString(Caixes()).c_str());
        https.Atura();
        std::error_code ec;
        fs::remove_all(dir, ec);
        return be ? 0 : 1;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(refusat()), ::testing::ExitedWithCode(0), "");
}
} // namespace
} // namespace kxformats
