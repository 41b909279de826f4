// The check of outside libraries against the system's loader: the files it judges are the ones the
// loader maps, found the way the loader finds them, and nothing else runs. The stand-ins record
// in a file every library whose code ran (marker_standin/marker.c).
#include "helpers/message_fixture.h"

#include "general/library_loader.h"
#include "general/message_format.h"
#include "messages/general.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class ComprovaBiblioteques : public kxsuport::ProvaAmbMissatges
{
  protected:
    ComprovaBiblioteques() : ProvaAmbMissatges({"kx_bibext_"}) {}

    fs::path marques;

    void SetUp() override
    {
        ProvaAmbMissatges::SetUp();
        marques = dir / "marques.txt";
        setenv("KX_MARCA_BIBLIOTEQUES", marques.c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv("KX_MARCA_BIBLIOTEQUES");
        ProvaAmbMissatges::TearDown();
    }

    static constexpr fs::perms kPropia = fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec;

    // The folder (created with its parents), only its owner writing it.
    static fs::path Carpeta(const fs::path &c)
    {
        fs::create_directories(c);
        fs::permissions(c, kPropia);
        return c;
    }

    // A stand-in built beside the tests copied to `desti`, only its owner writing it.
    static void Posa(const char *standin, const fs::path &desti)
    {
        Carpeta(desti.parent_path());
        fs::copy_file(fs::path(KX_MARCA_STANDIN_DIR) / standin, desti, fs::copy_options::overwrite_existing);
        fs::permissions(desti, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    }

    // The files whose code ran, as the loader mapped them.
    std::vector<std::string> Marques() const
    {
        std::vector<std::string> l;
        std::ifstream f(marques);
        for (std::string linia; std::getline(f, linia);)
            l.push_back(linia);
        return l;
    }

    // True when the files that ran are exactly `esperats`, in that order.
    bool HanCorregut(const std::vector<fs::path> &esperats) const
    {
        const std::vector<std::string> l = Marques();
        bool be = l.size() == esperats.size();
        for (size_t i = 0; be && i < l.size(); i++)
            be = fs::equivalent(l[i], esperats[i]);
        if (!be) fprintf(stderr, "ran: %s\n", ::testing::PrintToString(l).c_str());
        return be;
    }

    // "<objecte> needs <nom>, which the system looks for at <lloc>." followed by the folder that
    // others can change (the place as the library names it, the folder as it lies).
    static std::string Refus(const char *objecte, const char *nom, const fs::path &lloc,
                             const fs::path &carpeta)
    {
        return FormataMissatge(msg_general::Biblioteca_s_necessita_s_cercada_a_s, objecte, nom,
                               W(lloc).c_str()) +
               "\n" +
               FormataMissatge(msg_general::Carpeta_s_modificable_altres_usuaris,
                               W(carpeta.lexically_normal()).c_str());
    }

    // Loads `nom_dll` from `carpeta`: true when the result and the reason are the ones expected.
    static bool Carrega(const fs::path &carpeta, const char *nom_dll, int esperat,
                        const std::string &motiu_esperat)
    {
        HMODULE modul = nullptr;
        std::string motiu;
        const int r = CarregaBibliotecaExterna(W(carpeta).c_str(), nom_dll, &modul, &motiu);
        if (r == esperat && (esperat == 0 ? modul != nullptr : motiu == motiu_esperat)) return true;
        fprintf(stderr, "%s: %d\n%s\n", nom_dll, r, motiu.c_str());
        return false;
    }

    // The child ends without the fixture's tear-down.
    void Acaba()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// What the system's loader says of the capability subfolders it searches (its --help): a
// subfolder of glibc-hwcaps it searches, empty when none, and one of the older platform or
// capability subfolders it does not.
struct SUBCARPETES_SISTEMA
{
    std::string cercada, no_cercada;
};

SUBCARPETES_SISTEMA SubcarpetesSistema()
{
    const std::string interpret = KxCarregadorPrograma();
    const std::string ajuda = KxExecutaOrdreProva({interpret, "--help"});
    auto cercada = [&](const std::string &nom)
    {
        const size_t p = ajuda.find("\n  " + nom + " (");
        return p != std::string::npos &&
               ajuda.substr(p, ajuda.find('\n', p + 1) - p).find("searched") != std::string::npos;
    };
    SUBCARPETES_SISTEMA s;
    for (const char *nivell : {"x86-64-v4", "x86-64-v3", "x86-64-v2"})
        if (s.cercada.empty() && cercada(nivell)) s.cercada = std::string("glibc-hwcaps/") + nivell;
    for (const char *plataforma : {"xeon_phi", "haswell", "avx512_1"})
        if (s.no_cercada.empty() && !cercada(plataforma)) s.no_cercada = plataforma;
    return s;
}

// A client in lib/ needs libkxcappe.so through RUNPATH $ORIGIN/sub; one build of it needs in turn a
// library in a folder open to all ($ORIGIN/../oberta), the other nothing. The file judged is the one
// the loader takes: from the capability subfolder only when the loader searches that subfolder.
TEST_F(ComprovaBiblioteques, CapabilitySubfoldersAreOnlyThoseTheLoaderSearches)
{
    const SUBCARPETES_SISTEMA sistema = SubcarpetesSistema();
    ASSERT_FALSE(sistema.no_cercada.empty());
    struct CAS
    {
        const char *nom;
        std::string subcarpeta;
        bool oberta_a_la_subcarpeta; // else the one that needs the open folder lies in sub/ itself
        bool refusada;
    };
    // The one the loader takes without refusal last: once taken, the process keeps it under the
    // name it was needed by.
    const CAS casos[] = {
        {"a clean copy the loader never takes", sistema.no_cercada, false, true},
        {"a copy the loader takes first", sistema.cercada, true, true},
        {"a copy the loader never takes needing an open folder", sistema.no_cercada, true, false},
    };
    struct PREPARAT
    {
        const CAS *cas;
        fs::path lib, sub, oberta;
    };
    std::vector<PREPARAT> preparats;
    for (const CAS &c : casos)
    {
        if (c.subcarpeta.empty()) continue;
        const fs::path lib = Carpeta(dir / ("lib" + std::to_string(preparats.size()))), sub = lib / "sub",
                       copia = sub / c.subcarpeta;
        Posa("libkxcap.so", lib / "libkxcap.so");
        Posa(c.oberta_a_la_subcarpeta ? "libkxcappe.so" : "neta/libkxcappe.so", copia / "libkxcappe.so");
        Posa(c.oberta_a_la_subcarpeta ? "neta/libkxcappe.so" : "libkxcappe.so", sub / "libkxcappe.so");
        // As the stand-in names it: $ORIGIN/../oberta.
        const fs::path necessitada = c.oberta_a_la_subcarpeta ? copia : sub;
        const fs::path oberta = necessitada / ".." / "oberta";
        Posa("link/libkxobert.so", oberta / "libkxobert.so");
        fs::permissions(oberta, fs::perms::all);
        preparats.push_back({&c, lib, sub, oberta});
    }
    // In a process of its own: a library the loader once took stays in the process under its name.
    auto prova = [&]
    {
        bool be = true;
        for (const PREPARAT &p : preparats)
        {
            const bool cas = p.cas->refusada
                                 ? Carrega(p.lib, "kxcap.dll", BIBLIOTECA_INSEGURA,
                                           Refus("libkxcappe.so", "libkxobert.so", p.oberta / "libkxobert.so",
                                                 p.oberta)) &&
                                       HanCorregut({})
                                 : Carrega(p.lib, "kxcap.dll", 0, "") &&
                                       HanCorregut({p.sub / "libkxcappe.so", p.lib / "libkxcap.so"});
            if (!cas) fprintf(stderr, "failed: %s\n", p.cas->nom);
            be = be && cas;
        }
        Acaba();
        return be ? 0 : 1;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(prova()), ::testing::ExitedWithCode(0), "");
}

// A companion named "pe.dll" is loaded from that very file, not from the "libpe.so" beside it
// that the Windows layer would make of the name (and that anyone may write here).
TEST_F(ComprovaBiblioteques, ACompanionIsLoadedFromTheFileChecked)
{
    const fs::path lib = Carpeta(dir / "lib");
    Posa("libkxdll.so", lib / "libkxdll.so");
    Posa("link/pe.dll", lib / "pe.dll");
    Posa("libkxfulla.so", lib / "libpe.so");
    fs::permissions(lib / "libpe.so", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::group_write | fs::perms::others_read |
                                          fs::perms::others_write);
    auto prova = [&]
    {
        const bool be =
            Carrega(lib, "kxdll.dll", 0, "") && HanCorregut({lib / "pe.dll", lib / "libkxdll.so"});
        Acaba();
        return be ? 0 : 1;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(prova()), ::testing::ExitedWithCode(0), "");
}

// A process started with LD_LIBRARY_PATH naming a folder open to all, which clears the variable
// before the load: the loader still searches that folder first, so the check does too.
TEST_F(ComprovaBiblioteques, TheLibraryPathIsTheOneTheProcessStartedWith)
{
    // The child the death test starts inherits the open folder of the parent.
    const char *heretada = getenv("KX_PROVA_CAMI_INICIAL");
    const fs::path oberta = heretada ? fs::path(heretada) : dir / "oberta";
    const std::string anterior = getenv("LD_LIBRARY_PATH") ? getenv("LD_LIBRARY_PATH") : "";
    if (!heretada)
    {
        Posa("link/libkxentornc.so", oberta / "libkxentornc.so");
        fs::permissions(oberta, fs::perms::all);
        setenv("KX_PROVA_CAMI_INICIAL", oberta.c_str(), 1);
        setenv("LD_LIBRARY_PATH", (oberta.string() + (anterior.empty() ? "" : ":" + anterior)).c_str(), 1);
    }
    const fs::path lib = Carpeta(dir / "lib");
    Posa("libkxentorn.so", lib / "libkxentorn.so");
    Posa("link/libkxentornc.so", lib / "libkxentornc.so");
    auto prova = [&]
    {
        unsetenv("LD_LIBRARY_PATH");
        const bool be =
            Carrega(lib, "kxentorn.dll", BIBLIOTECA_INSEGURA,
                    Refus("libkxentorn.so", "libkxentornc.so", oberta / "libkxentornc.so", oberta)) &&
            HanCorregut({});
        Acaba();
        return be ? 0 : 1;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(prova()), ::testing::ExitedWithCode(0), "");
    unsetenv("KX_PROVA_CAMI_INICIAL");
    if (anterior.empty())
        unsetenv("LD_LIBRARY_PATH");
    else
        setenv("LD_LIBRARY_PATH", anterior.c_str(), 1);
}

// A process started with LD_LIBRARY_PATH naming a folder missing then and one open to all: the
// system's loader never looks into the first again, even once it exists. A companion checked and
// loaded first from there answers the library's need only under its soname; under none, or
// another, the loader searches again and takes the open folder's copy. So such a companion is
// refused before anything is mapped, and one under the name it is needed by is the only copy
// that runs.
TEST_F(ComprovaBiblioteques, ACompanionIsTakenOnlyUnderTheNameItIsNeededBy)
{
    // The child the death test starts inherits the folders of the parent.
    const char *heretada = getenv("KX_PROVA_CARPETES_INICIALS");
    const fs::path inici = heretada ? fs::path(heretada) : dir / "inici";
    const fs::path absent = inici / "absent", oberta = inici / "oberta";
    const std::string anterior = getenv("LD_LIBRARY_PATH") ? getenv("LD_LIBRARY_PATH") : "";
    if (!heretada)
    {
        Posa("sense_soname/libkxentornc.so", oberta / "libkxentornc.so");
        fs::permissions(oberta, fs::perms::all);
        setenv("KX_PROVA_CARPETES_INICIALS", inici.c_str(), 1);
        setenv("LD_LIBRARY_PATH",
               (absent.string() + ":" + oberta.string() + (anterior.empty() ? "" : ":" + anterior)).c_str(),
               1);
    }
    const fs::path lib = Carpeta(dir / "lib");
    Posa("libkxentorn.so", lib / "libkxentorn.so");
    const fs::path companya = absent / "libkxentornc.so";
    const std::string refus =
        FormataMissatge(msg_general::Biblioteca_s_necessita_s_cercada_a_s, "libkxentorn.so",
                        "libkxentornc.so", W(companya).c_str()) +
        "\n" + FormataMissatge(msg_general::Fitxer_s_no_es_nomena_s, W(companya).c_str(), "libkxentornc.so");
    // The one loaded last: once mapped, it stays.
    const struct
    {
        const char *standin;
        bool refusada;
    } casos[] = {
        {"sense_soname/libkxentornc.so", true},
        {"link/libkxobert.so", true},
        {"link/libkxentornc.so", false},
    };
    auto prova = [&]
    {
        bool be = true;
        for (const auto &c : casos)
        {
            Posa(c.standin, companya);
            const bool cas =
                c.refusada
                    ? Carrega(lib, "kxentorn.dll", BIBLIOTECA_INSEGURA, refus) && HanCorregut({})
                    : Carrega(lib, "kxentorn.dll", 0, "") && HanCorregut({companya, lib / "libkxentorn.so"});
            if (!cas) fprintf(stderr, "failed: %s\n", c.standin);
            be = be && cas;
        }
        Acaba();
        return be ? 0 : 1;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(prova()), ::testing::ExitedWithCode(0), "");
    unsetenv("KX_PROVA_CARPETES_INICIALS");
    if (anterior.empty())
        unsetenv("LD_LIBRARY_PATH");
    else
        setenv("LD_LIBRARY_PATH", anterior.c_str(), 1);
}

// Only root and the user running the program may own the library, its folder and the folders
// above: any other owner could replace it, even with no one else allowed to write.
TEST_F(ComprovaBiblioteques, AFolderOrFileOfAnotherUserIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const uid_t ningu = 65534;
    const fs::path carpeta_aliena = Carpeta(dir / "carpeta_aliena"),
                   fitxer_alie = Carpeta(dir / "fitxer_alie"),
                   superior_alie = Carpeta(dir / "superior_alie" / "lib"), propia = Carpeta(dir / "propia");
    for (const fs::path &c : {carpeta_aliena, fitxer_alie, superior_alie, propia})
        Posa("libkxfulla.so", c / "libkxfulla.so");
    ASSERT_EQ(0, chown(carpeta_aliena.c_str(), ningu, ningu));
    ASSERT_EQ(0, chown((fitxer_alie / "libkxfulla.so").c_str(), ningu, ningu));
    ASSERT_EQ(0, chown(superior_alie.parent_path().c_str(), ningu, ningu));
    const struct
    {
        fs::path carpeta;
        std::string motiu;
    } casos[] = {
        {carpeta_aliena,
         FormataMissatge(msg_general::Carpeta_s_modificable_altres_usuaris, W(carpeta_aliena).c_str())},
        {fitxer_alie, FormataMissatge(msg_general::Fitxer_s_modificable_altres_usuaris,
                                      W(fitxer_alie / "libkxfulla.so").c_str())},
        {superior_alie, FormataMissatge(msg_general::Carpeta_s_modificable_altres_usuaris,
                                        W(superior_alie.parent_path()).c_str())},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.carpeta);
        EXPECT_TRUE(Carrega(c.carpeta, "kxfulla.dll", BIBLIOTECA_INSEGURA, c.motiu));
    }
    EXPECT_TRUE(HanCorregut({}));
    EXPECT_TRUE(Carrega(propia, "kxfulla.dll", 0, ""));
    EXPECT_TRUE(HanCorregut({propia / "libkxfulla.so"}));
}
} // namespace
