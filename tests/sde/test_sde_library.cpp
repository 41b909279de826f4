#include "helpers/sde_fixture.h"

#include "general/internet_client.h"
#include "general/library_loader.h"
#include "general/message_format.h"
#include "helpers/local_servers.h"
#include "messages/general.h"
#include "win32/ui.h"

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

class CarregaSDE : public ProvaSDE
{
  protected:
    // A library folder of the test's own with the stand-in's files (`sde` from `origen`), less
    // the companion `treu`.
    fs::path CarpetaAmb(const char *nom, const fs::path &origen, const char *treu = nullptr)
    {
        const fs::path standin = KX_SDE_STANDIN_DIR;
        fs::path c = dir / nom;
        fs::create_directories(c);
        fs::permissions(c, fs::perms::owner_all);
        const fs::perms altres = fs::perms::group_write | fs::perms::others_write;
        fs::copy_file(origen / "libsde.so", c / "libsde.so");
        for (const char *f : {"libsg.so", "libpe.so", "libmsvcr71.so"})
            if (!treu || strcmp(f, treu) != 0) fs::copy_file(standin / f, c / f);
        for (const fs::directory_entry &e : fs::directory_iterator(c))
            fs::permissions(e.path(), altres, fs::perm_options::remove);
        return c;
    }
};

TEST_F(CarregaSDE, LoadsTheStandInByItsPathAndOnlyOnce)
{
    UsaStandin();
    ASSERT_EQ(CarregaDLLSDE(), 0);
    EXPECT_TRUE(DLLSDECarregada());
    EXPECT_NE(TaulaFuncionsSDE.pSE_stream_prepare_sql, nullptr);
    EXPECT_NE(TaulaFuncionsSDE.pSE_stream_get_raster_tile, nullptr);
    // The loader's table reaches the instance the test controls.
    SE_CONNECTION c = nullptr;
    SE_ERROR e;
    EXPECT_EQ(TaulaFuncionsSDE.pSE_connection_create("server", "5151", "", "user", "secret", &e, &c), 0);
    EXPECT_EQ(Creats(SDESTUB_CONNEXIO), 1);
    TaulaFuncionsSDE.pSE_connection_free(c);
    // A second call touches nothing: the folder may even be gone.
    EstableixCarpetaBibliotequesSDE("/nonexistent");
    EXPECT_EQ(CarregaDLLSDE(), 0);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CarregaSDE, AMissingFunctionIsNamedAndTheLibraryUnloaded)
{
    fs::path c = CarpetaAmb("lib", fs::path(KX_SDE_STANDIN_DIR) / "sense_prepare");
    EstableixCarpetaBibliotequesSDE(c.c_str());
    EXPECT_EQ(CarregaDLLSDE(), 1);
    EXPECT_FALSE(DLLSDECarregada());
    EXPECT_EQ(TaulaFuncionsSDE.pSE_stream_get_ext_error, nullptr);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0].rfind("GetProcAddress(hLib, SE_stream_prepare_sql):\n", 0), 0u) << Caixes()[0];
    // The next call starts again: with the whole library in the folder it loads.
    fs::copy_file(fs::path(KX_SDE_STANDIN_DIR) / "libsde.so", c / "libsde.so", fs::copy_options::overwrite_existing);
    // The unloaded file may stay mapped, so the new one gets a name of its own.
    fs::path d = CarpetaAmb("lib2", KX_SDE_STANDIN_DIR);
    EstableixCarpetaBibliotequesSDE(d.c_str());
    EXPECT_EQ(CarregaDLLSDE(), 0);
}

TEST_F(CarregaSDE, LibrariesThatCannotBeLoadedAreReported)
{
    struct CAS
    {
        const char *nom;
        std::string carpeta;
        const char *esperat;
    };
    fs::path no_elf = dir / "no_elf";
    fs::create_directories(no_elf);
    fs::permissions(no_elf, fs::perms::owner_all);
    Escriu(no_elf / "libsde.so", "not a shared object\n");
    fs::permissions(no_elf / "libsde.so", fs::perms::owner_read | fs::perms::owner_write);
    fs::path oberta = CarpetaAmb("oberta", KX_SDE_STANDIN_DIR);
    fs::permissions(oberta, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    const CAS casos[] = {
        // Without a folder of its own, the client is looked for in that of every outside library.
        {"no folder set", "", "Cannot open sde.dll file.\nInstall sde.dll in the library folder ("},
        {"no library there", (dir / "buida").string(), "Cannot open sde.dll file.\n"},
        {"not a shared object", no_elf.string(), "Cannot open sde.dll file.\n"},
        {"a folder others can write", oberta.string(), "Cannot open sde.dll file.\nThe folder "},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        EstableixCarpetaBibliotequesSDE(c.carpeta.c_str());
        EXPECT_EQ(CarregaDLLSDE(), 1);
        EXPECT_FALSE(DLLSDECarregada());
        ASSERT_EQ(Caixes().size(), 1u);
        EXPECT_EQ(Caixes()[0].rfind(c.esperat, 0), 0u) << Caixes()[0];
        if (!c.carpeta.empty() && strcmp(c.nom, "a folder others can write") != 0)
        {
            EXPECT_NE(Caixes()[0].find("Install sde.dll in the library folder (" + c.carpeta + ")."),
                      std::string::npos)
                << Caixes()[0];
        }
    }
}

TEST_F(CarregaSDE, AMissingClientIsFetchedVerifiedFromTheDownloadServer)
{
    // The loopback HTTPS server offers the stand-in's files under their Windows names.
    const fs::path standin = KX_SDE_STANDIN_DIR;
    const fs::path arrel = dir / "servidor", dlls = arrel / "kxupdate" / "v8" / "win32" / "dlls";
    fs::create_directories(dlls);
    std::vector<std::pair<std::string, std::string>> resums;
    for (const char *nom : {"sde", "sg", "pe", "msvcr71"})
    {
        const fs::path f = dlls / (std::string(nom) + ".dll");
        fs::copy_file(standin / ("lib" + std::string(nom) + ".so"), f);
        resums.emplace_back(f.filename().string(), Executa({"/usr/bin/sha256sum", f.string()}).substr(0, 64));
    }
    const fs::path cert = dir / "cert.pem", clau = dir / "key.pem", registre = dir / "peticions.log";
    int codi = -1;
    Executa({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", clau.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1"},
            &codi);
    ASSERT_EQ(0, codi);
    kxsuport::PreparaInternetLocal();
    KxFixaCertificatsConfiatsInternet(W(cert).c_str());
    kxsuport::ServidorLocal https;
    ASSERT_TRUE(https.Inicia(dir / "servidor.py", kxsuport::kServidorHttp,
                             {arrel.string(), registre.string(), cert.string(), clau.string()}));
    KxReiniciaBibliotequesExternes(resums);
    EstableixServidorBibliotequesExternes(
        ("https://127.0.0.1:" + std::to_string(https.Port()) + "/files").c_str());
    fs::path carpeta = dir / "client";
    fs::create_directories(carpeta);
    fs::permissions(carpeta, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    EstableixCarpetaBibliotequesSDE(carpeta.c_str());
    for (int i = 0; i < 4; i++)
        KxGravadoraResposta(IDYES);
    EXPECT_EQ(CarregaDLLSDE(), 0) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(DLLSDECarregada());
    const std::string peticions = Llegeix(registre);
    size_t p = 0;
    for (const char *nom : {"sde.dll", "sg.dll", "pe.dll"})
    {
        p = peticions.find(std::string("/files/kxupdate/v8/win32/dlls/") + nom, p);
        EXPECT_NE(std::string::npos, p) << nom;
    }
    for (const char *f : {"libsde.so", "libsg.so", "libpe.so"})
        EXPECT_TRUE(fs::exists(carpeta / f)) << f;
    https.Atura();
    kxsuport::ReiniciaInternetLocal();
    KxReiniciaClientInternet();
    KxReiniciaBibliotequesExternes();
}
} // namespace

namespace
{
// Run in a process of its own: a companion another test loaded would satisfy the load here.
int CarregaSenseCompanya(const std::string &carpeta)
{
    EstableixCarpetaBibliotequesSDE(carpeta.c_str());
    if (CarregaDLLSDE() != 1 || DLLSDECarregada()) return 1;
    const std::vector<std::string> caixes = KxTextsCaixesProva();
    return caixes.size() == 1 && caixes[0].rfind("Cannot open sde.dll file.\n", 0) == 0 ? 0 : 2;
}

TEST_F(CarregaSDE, AMissingCompanionFailsTheLoadForARealReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::path c = CarpetaAmb("sense_msvcr71", KX_SDE_STANDIN_DIR, "libmsvcr71.so");
    EXPECT_EXIT(_exit(CarregaSenseCompanya(c.string())), ::testing::ExitedWithCode(0), "");
}
} // namespace

namespace
{
// Each file the client brings with it from its folder, and the real file behind a link, are
// checked as the client itself is: refused with the file or folder named, nothing loaded.
TEST_F(CarregaSDE, CompanionsAndTheTargetsOfLinksAreCheckedToo)
{
    const fs::path standin = KX_SDE_STANDIN_DIR;
    const fs::perms altres = fs::perms::group_write | fs::perms::others_write;
    fs::path pe = CarpetaAmb("pe", standin);
    fs::permissions(pe / "libpe.so", fs::perms::all);
    fs::path msvcr = CarpetaAmb("msvcr", standin);
    fs::permissions(msvcr / "libmsvcr71.so",
                    fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read);
    // A link to a file in a folder others can write, and a link to a file others can write.
    fs::path oberta = dir / "oberta", tancada = dir / "tancada";
    fs::create_directories(oberta);
    fs::copy_file(standin / "libsde.so", oberta / "libsde.so");
    fs::permissions(oberta / "libsde.so", altres, fs::perm_options::remove);
    fs::permissions(oberta, fs::perms::all);
    fs::create_directories(tancada);
    fs::permissions(tancada, fs::perms::owner_all);
    fs::copy_file(standin / "libsde.so", tancada / "libsde.so");
    fs::permissions(tancada / "libsde.so", fs::perms::all);
    fs::path enllac = CarpetaAmb("enllac", standin), enllac2 = CarpetaAmb("enllac2", standin);
    for (const fs::path &c : {enllac, enllac2})
        fs::remove(c / "libsde.so");
    fs::create_symlink(oberta / "libsde.so", enllac / "libsde.so");
    fs::create_symlink(tancada / "libsde.so", enllac2 / "libsde.so");
    const struct
    {
        fs::path carpeta;
        std::string motiu;
    } casos[] = {
        // Each needed library is named with the library that needs it and where it is looked for.
        {pe, "libsde.so needs libpe.so, which the system looks for at " + W(pe / "libpe.so") + ".\n" +
                 FormataMissatge(msg_general::Fitxer_s_modificable_altres_usuaris, W(pe / "libpe.so").c_str())},
        {msvcr, "libpe.so needs libmsvcr71.so, which the system looks for at " + W(msvcr / "libmsvcr71.so") +
                    ".\n" +
                    FormataMissatge(msg_general::Fitxer_s_modificable_altres_usuaris,
                                    W(msvcr / "libmsvcr71.so").c_str())},
        {enllac, FormataMissatge(msg_general::Carpeta_s_modificable_altres_usuaris, W(oberta).c_str())},
        {enllac2,
         FormataMissatge(msg_general::Fitxer_s_modificable_altres_usuaris, W(tancada / "libsde.so").c_str())},
    };
    // In a process of its own: one that has loaded the stand-in keeps its companions, and the
    // system takes those instead of the files in these folders.
    auto refusats = [&]
    {
        for (const auto &c : casos)
        {
            KxGravadoraBuida();
            EstableixCarpetaBibliotequesSDE(c.carpeta.c_str());
            const std::vector<std::string> esperat{"Cannot open sde.dll file.\n" + c.motiu};
            if (CarregaDLLSDE() != 1 || DLLSDECarregada() || Caixes() != esperat)
            {
                fprintf(stderr, "%s: %s\n", c.carpeta.c_str(), ::testing::PrintToString(Caixes()).c_str());
                return 1;
            }
        }
        // The child ends without the fixture's tear-down.
        std::error_code ec;
        fs::remove_all(dir, ec);
        return 0;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(refusats()), ::testing::ExitedWithCode(0), "");
    // A link to a file and folder only the owner can write loads.
    fs::permissions(tancada / "libsde.so", altres, fs::perm_options::remove);
    KxGravadoraBuida();
    EstableixCarpetaBibliotequesSDE(enllac2.c_str());
    EXPECT_EQ(CarregaDLLSDE(), 0) << ::testing::PrintToString(Caixes());
}
} // namespace

namespace
{
// A client that needs a library found in a subfolder through its RUNPATH ($ORIGIN/sub): every
// place the system would look for it, the file it finds and the folders above the client's are
// checked as the client itself is; refused with the needed library named, nothing loaded.
TEST_F(CarregaSDE, LibrariesFoundThroughTheSearchPathAndTheFoldersAboveAreChecked)
{
    const fs::path standin = fs::path(KX_SDE_STANDIN_DIR) / "runpath_sub";
    const fs::perms altres = fs::perms::group_write | fs::perms::others_write;
    // The client in `dalt`/lib (only its owner can write either) with its companion in lib/sub.
    auto carpeta = [&](const char *nom, fs::perms dalt)
    {
        const fs::path c = dir / nom / "lib";
        fs::create_directories(c / "sub");
        fs::copy_file(standin / "libsde.so", c / "libsde.so");
        fs::copy_file(standin / "sub" / "libsdesub.so", c / "sub" / "libsdesub.so");
        for (const fs::path &p : {c / "libsde.so", c / "sub" / "libsdesub.so"})
            fs::permissions(p, altres, fs::perm_options::remove);
        fs::permissions(c / "sub", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(c, fs::perms::owner_all);
        fs::permissions(dir / nom, dalt);
        return c;
    };
    const fs::perms propietari = fs::perms::owner_all;
    const fs::path sub_oberta = carpeta("sub_oberta", propietari);
    fs::permissions(sub_oberta / "sub", fs::perms::all);
    const fs::path fitxer_obert = carpeta("fitxer_obert", propietari);
    fs::permissions(fitxer_obert / "sub" / "libsdesub.so", fs::perms::all);
    // A subfolder the system tries before the folder itself, empty but open to all.
    const fs::path capacitats = carpeta("capacitats", propietari);
    const fs::path v3 = capacitats / "sub" / "glibc-hwcaps" / "x86-64-v3";
    fs::create_directories(v3);
    fs::permissions(v3, fs::perms::all);
    const fs::path pare_obert = carpeta("pare_obert", fs::perms::all);
    const std::string necessita = "libsde.so needs libsdesub.so, which the system looks for at ";
    const struct
    {
        fs::path carpeta;
        std::string motiu;
    } casos[] = {
        {sub_oberta, necessita + W(sub_oberta / "sub" / "libsdesub.so") + ".\n" +
                         FormataMissatge(msg_general::Carpeta_s_modificable_altres_usuaris,
                                         W(sub_oberta / "sub").c_str())},
        {fitxer_obert, necessita + W(fitxer_obert / "sub" / "libsdesub.so") + ".\n" +
                           FormataMissatge(msg_general::Fitxer_s_modificable_altres_usuaris,
                                           W(fitxer_obert / "sub" / "libsdesub.so").c_str())},
        {capacitats, necessita + W(v3 / "libsdesub.so") + ".\n" +
                         FormataMissatge(msg_general::Carpeta_s_modificable_altres_usuaris, W(v3).c_str())},
        // Whoever may write the folder above may put another folder in place of the client's.
        {pare_obert, FormataMissatge(msg_general::Carpeta_s_modificable_altres_usuaris,
                                     W(dir / "pare_obert").c_str())},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.carpeta);
        KxGravadoraBuida();
        EstableixCarpetaBibliotequesSDE(c.carpeta.c_str());
        EXPECT_EQ(CarregaDLLSDE(), 1);
        EXPECT_FALSE(DLLSDECarregada());
        EXPECT_EQ(Caixes(), std::vector<std::string>{"Cannot open sde.dll file.\n" + c.motiu});
    }
    // Nothing of the subfolder was loaded; the sticky bit of a folder above keeps others from
    // replacing what they do not own, so the same client below one loads, companion and all.
    EXPECT_EQ(dlopen("libsdesub.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
    const fs::path pegat = carpeta("pegat", fs::perms::all | fs::perms::sticky_bit);
    KxGravadoraBuida();
    EstableixCarpetaBibliotequesSDE(pegat.c_str());
    EXPECT_EQ(CarregaDLLSDE(), 0) << ::testing::PrintToString(Caixes());
    EXPECT_NE(TaulaFuncionsSDE.pSE_stream_prepare_sql, nullptr);
}
} // namespace
