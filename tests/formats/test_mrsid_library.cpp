// Loading of the MrSID decoding library: from the library folder only, every entry point looked
// up, and the verified download of both files from a loopback HTTPS server of the test.
#include "mrsid_fixture.h"

#include "general/internet_client.h"
#include "general/library_state.h"
#include "general/message_format.h"
#include "helpers/local_servers.h"
#include "messages/general.h"

#include <fstream>

namespace kxformats
{
namespace
{
// Exercises CarregaDLLMrSID and AlliberaDLLMrSID with small shared objects built for the tests. A
// test either puts the two library files in a folder itself or calls IniciaServidor, which
// publishes them on the local HTTPS server and registers their digests and base address, and calls
// Consent before a load that has to download. The outcome is read from shared state: the global
// table FuncionsMrSID, the messages recorded in Caixes() and the requests recorded in Peticions().
class CarregaMrSIDTest : public CarregaStandinTest<MrSIDTest>
{
  protected:
    fs::path dlls;

    // The server offering the stand-in's files under their Windows names; the digests carried
    // are those of its files.
    void IniciaServidor(const char *cdll = "liblti_dsdk_cdll.so", bool amb_dll = true)
    {
        dlls = CarpetaServidor();
        const fs::path origen = KX_MRSID_STANDIN_DIR;
        if (fs::exists(origen / cdll))
            fs::copy_file(origen / cdll, dlls / "lti_dsdk_cdll.dll");
        else
            kxsuport::ProvaAmbMissatges::Escriu(dlls / "lti_dsdk_cdll.dll", cdll);
        if (amb_dll) fs::copy_file(origen / "liblti_dsdk_dll.so", dlls / "lti_dsdk_dll.dll");
        EngegaServidor();
        // A fatal failure inside EngegaServidor returns only from that function, so it is tested
        // here before the port is used.
        if (HasFatalFailure()) return;
        std::vector<std::pair<std::string, std::string>> resums;
        // The digest is computed only for files that were published; an absent one still gets a
        // 64-character entry, so both names stay listed.
        for (const char *nom : {"lti_dsdk_cdll.dll", "lti_dsdk_dll.dll"})
            resums.emplace_back(nom, fs::exists(dlls / nom) ? Resum(dlls / nom) : std::string(64, '0'));
        KxReiniciaBibliotequesExternes(resums);
        EstableixServidorBibliotequesExternes(
            ("https://127.0.0.1:" + std::to_string(https.Port()) + "/files").c_str());
    }
};

TEST_F(CarregaMrSIDTest, LoadsFromTheProgramFolderOnceWithEveryEntryPoint)
{
    for (const char *f : {"liblti_dsdk_cdll.so", "liblti_dsdk_dll.so"})
        fs::copy_file(fs::path(KX_MRSID_STANDIN_DIR) / f, programa / f);
    NomesPropietari(programa);
    ASSERT_EQ(0, CarregaDLLMrSID()) << ::testing::PrintToString(Caixes());
    // The table is walked as an array of pointers, which works only while every member, hLib
    // included, has the size of a pointer.
    const void *const *entrades = reinterpret_cast<const void *const *>(&FuncionsMrSID);
    for (size_t i = 0; i < sizeof FuncionsMrSID / sizeof(void *); i++)
        EXPECT_NE(nullptr, entrades[i]) << i;
    // A second call touches no file: the folder may even be gone.
    fs::remove_all(programa);
    EXPECT_EQ(0, CarregaDLLMrSID());
    EXPECT_TRUE(Caixes().empty());
    AlliberaDLLMrSID();
    // entrades still points at the same global table, so this sees that the release cleared hLib
    // and all the entry points.
    for (size_t i = 0; i < sizeof FuncionsMrSID / sizeof(void *); i++)
        EXPECT_EQ(nullptr, entrades[i]) << i;
}

TEST_F(CarregaMrSIDTest, AMissingEntryPointUnloadsAndTheNextCallLoadsWithoutDownloading)
{
    IniciaServidor();
    const fs::path c = CarpetaStandin("sense", "sense_decode");
    EstableixCarpetaBibliotequesExternes(W(c).c_str());
    EXPECT_EQ(1, CarregaDLLMrSID());
    ASSERT_EQ(1u, Caixes().size());
    // rfind with position 0 matches only at the start of the message; the system's text after the
    // line break is left open.
    EXPECT_EQ(0u, Caixes()[0].rfind("GetProcAddress(hLib, ltic_decode):\n", 0)) << Caixes()[0];
    EXPECT_EQ(nullptr, FuncionsMrSID.hLib);
    // Entry points already looked up must be cleared as well, because they would point into an
    // unloaded library.
    EXPECT_EQ(nullptr, FuncionsMrSID.ltic_openMrSIDImageFile);
    fs::copy_file(fs::path(KX_MRSID_STANDIN_DIR) / "liblti_dsdk_cdll.so", c / "liblti_dsdk_cdll.so",
                  fs::copy_options::overwrite_existing);
    NomesPropietari(c);
    EXPECT_EQ(0, CarregaDLLMrSID()) << ::testing::PrintToString(Caixes());
    // The server was up with matching digests, so an empty list proves that neither the failed
    // lookup nor the second load tried to download.
    EXPECT_TRUE(Peticions().empty());
}

TEST_F(CarregaMrSIDTest, BothFilesAreFetchedAgainWhenTheLoadFails)
{
    IniciaServidor();
    // A damaged copy is there: both files are fetched again over it.
    kxsuport::ProvaAmbMissatges::Escriu(programa / "liblti_dsdk_cdll.so", "damaged\n");
    NomesPropietari(programa);
    Consent(2);
    ASSERT_EQ(0, CarregaDLLMrSID()) << ::testing::PrintToString(Caixes());
    // Both files are requested, in this order, although only the first one was present and
    // damaged.
    EXPECT_EQ((std::vector<std::string>{Demanat("lti_dsdk_cdll.dll"), Demanat("lti_dsdk_dll.dll")}), Peticions());
    EXPECT_EQ(Resum(dlls / "lti_dsdk_cdll.dll"), Resum(programa / "liblti_dsdk_cdll.so"));
    EXPECT_TRUE(fs::exists(programa / "liblti_dsdk_dll.so"));
    // The downloaded library opens images.
    const std::string cami = Descrita("a.sid", "size 3 2\n");
    uint32_t columnes = 0;
    EXPECT_EQ(0, DonaMidaImatgeMrSID(cami.c_str(), 0, &columnes, nullptr, nullptr, nullptr));
    EXPECT_EQ(3u, columnes);
}

TEST_F(CarregaMrSIDTest, AFailedSecondDownloadKeepsTheFirstFile)
{
    IniciaServidor("liblti_dsdk_cdll.so", false);
    Consent(2);
    EXPECT_EQ(1, CarregaDLLMrSID());
    EXPECT_EQ(nullptr, FuncionsMrSID.hLib);
    EXPECT_EQ((std::vector<std::string>{Demanat("lti_dsdk_cdll.dll"), Demanat("lti_dsdk_dll.dll")}), Peticions());
    // The file that arrived stays on disk even though the load as a whole fails and the table
    // stays empty.
    EXPECT_TRUE(fs::exists(programa / "liblti_dsdk_cdll.so"));
    EXPECT_FALSE(fs::exists(programa / "liblti_dsdk_dll.so"));
    EXPECT_FALSE(Caixes().empty());
}

TEST_F(CarregaMrSIDTest, ADownloadThatDoesNotLoadShowsMessage3WithTheSystemText)
{
    IniciaServidor("not a shared object\n");
    Consent(2);
    EXPECT_EQ(1, CarregaDLLMrSID());
    ASSERT_FALSE(Caixes().empty());
    const std::string esperat = FormataMissatge(msg_general::No_puc_obrir_s, "lti_dsdk_cdll.dll") + "\n";
    EXPECT_EQ(0u, Caixes().back().rfind(esperat, 0)) << Caixes().back();
    // The system's explanation varies, so only its presence after the first line is checked.
    EXPECT_GT(Caixes().back().size(), esperat.size());
    EXPECT_EQ(nullptr, FuncionsMrSID.hLib);
}
} // namespace
} // namespace kxformats
