// The process-wide cache: identity of differently written paths, the time-stamp question at
// write-back, eviction, failures of the write-back and the end-of-process handler.
#include "kx_test_threads.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "win32/files.h"

#include "test_ini_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using kxini::AmbCRLF;
using kxini::IniTest;
using kxini::LlegeixBinari;
namespace fs = std::filesystem;

class IniCacheTest : public IniTest
{
  protected:
    std::string Escriu(const char *nom, const std::string &text)
    {
        kxini::EscriuBinari(dir / nom, AmbCRLF(text));
        return Nom(nom);
    }

    std::string Valor(const char *seccio, const char *clau, const std::string &fitxer)
    {
        char b[256];
        LlegeixCadenaINI(seccio, clau, VALOR_CLAU_ABSENT_INI, b, sizeof b, fitxer.c_str());
        return b;
    }

    // Another program rewrites the file: new content and a clearly different time.
    void CanviaDesDeFora(const char *nom, const std::string &text)
    {
        fs::file_time_type abans = fs::last_write_time(dir / nom);
        kxini::EscriuBinari(dir / nom, AmbCRLF(text));
        fs::last_write_time(dir / nom, abans + std::chrono::seconds(10));
    }

    std::string Pregunta(const std::string &fitxer) const
    {
        return "Disk file \"" + fitxer +
               "\" has been modified (date and time have been changed). It will be "
               "overwritten.";
    }
};

TEST_F(IniCacheTest, DifferentlyWrittenPathsAreOneFile)
{
    std::string f = Escriu("Config.ini", "[S]\nk=1\n");
    char actual[MAX_PATH];
    ASSERT_GT(GetCurrentDirectory(sizeof actual, actual), 0u);
    ASSERT_TRUE(SetCurrentDirectory(Nom("").c_str()));
    EXPECT_EQ("1", Valor("S", "k", "Config.ini"));
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", ".\\config.INI"));
    std::string majuscules = f;
    for (char &c : majuscules)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ("2", Valor("s", "K", majuscules));
    std::string barres = f;
    for (char &c : barres)
        if (c == '\\') c = '/';
    EXPECT_EQ("2", Valor("S", "k", barres));
    std::string punts = Nom("sub") + "\\..\\.\\Config.ini";
    EXPECT_EQ("2", Valor("S", "k", punts));
    EXPECT_EQ(1u, NombreFitxersINIEnCache());
    SetCurrentDirectory(actual);
    // Forgotten by any of its names.
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, majuscules.c_str()));
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    EXPECT_EQ(AmbCRLF("[S]\nk=2\n"), LlegeixBinari(dir / "Config.ini"));
}

TEST_F(IniCacheTest, CachedFileIsNotReadAgain)
{
    std::string f = Escriu("a.ini", "[S]\nk=1\n");
    EXPECT_EQ("1", Valor("S", "k", f));
    CanviaDesDeFora("a.ini", "[S]\nk=fora\n");
    EXPECT_EQ("1", Valor("S", "k", f));
    // Forgotten without write-back, it is read again.
    OblidaFitxerINI(f.c_str());
    EXPECT_EQ("fora", Valor("S", "k", f));
}

TEST_F(IniCacheTest, ChangedFileAnsweredCancelKeepsTheOtherProgramsFile)
{
    std::string f = Escriu("a.ini", "[S]\nk=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "nostre", f.c_str()));
    CanviaDesDeFora("a.ini", "[S]\nk=seu\n");
    KxGravadoraResposta(IDCANCEL);
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nk=seu\n"), LlegeixBinari(dir / "a.ini"));
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ(Pregunta(f), caixes[0].text);
    EXPECT_EQ(std::string(TITOL_PROGRAMA), caixes[0].titol);
    EXPECT_EQ(MB_OKCANCEL | MB_ICONEXCLAMATION, caixes[0].estil);
    EXPECT_EQ(IDCANCEL, caixes[0].resultat);
    EXPECT_EQ(0u, NombreFitxersINIEnCache()); // dropped all the same
}

TEST_F(IniCacheTest, ChangedFileAnsweredOkIsOverwritten)
{
    std::string f = Escriu("a.ini", "[S]\nk=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "nostre", f.c_str()));
    CanviaDesDeFora("a.ini", "[S]\nk=seu\n");
    KxGravadoraResposta(IDOK);
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nk=nostre\n"), LlegeixBinari(dir / "a.ini"));
    EXPECT_EQ(Caixes(), std::vector<std::string>{Pregunta(f)});
}

TEST_F(IniCacheTest, SilencedBoxesTakeOk)
{
    std::string f = Escriu("a.ini", "[S]\nk=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "nostre", f.c_str()));
    CanviaDesDeFora("a.ini", "[S]\nk=seu\n");
    SENSE_MISSATGES = 1;
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    SENSE_MISSATGES = 0;
    EXPECT_EQ(AmbCRLF("[S]\nk=nostre\n"), LlegeixBinari(dir / "a.ini"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IniCacheTest, AWriteBackKeepsWhatAnotherProgramWroteElsewhereMeanwhile)
{
    std::string f = Escriu("a.ini", "; notes\n[S]\nk=1\nj=1\n\n[U]\nz=1\n");
    // Written twice, each key: what it wrote last is what goes.
    for (const char *v : {"primer", "nostre"})
        ASSERT_EQ(1, EscriuCadenaINI("S", "k", v, f.c_str()));
    for (const char *v : {"primer", "nou"})
        ASSERT_EQ(1, EscriuCadenaINI("N", "x", v, f.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("U", nullptr, nullptr, f.c_str()));
    // Another program changes another key, adds a section and a key where this one wrote.
    CanviaDesDeFora("a.ini", "; notes\n[S]\nk=1\nj=seu\ni=seu\n\n[T]\ny=2\n\n[U]\nz=1\n");
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("; notes\n\n[S]\nk=nostre\nj=seu\ni=seu\n\n[T]\ny=2\n\n[N]\nx=nou\n"),
              LlegeixBinari(dir / "a.ini"));
    EXPECT_TRUE(Caixes().empty());

    // What it changed in a section that this one deletes is a change at the same place: asked.
    ASSERT_EQ(1, EscriuCadenaINI("T", nullptr, nullptr, f.c_str()));
    CanviaDesDeFora("a.ini", "[S]\nk=nostre\n\n[T]\ny=3\n");
    KxGravadoraResposta(IDCANCEL);
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nk=nostre\n\n[T]\ny=3\n"), LlegeixBinari(dir / "a.ini"));
    EXPECT_EQ(Caixes(), std::vector<std::string>{Pregunta(f)});
}

TEST_F(IniCacheTest, DeletedOrAppearedFileAsksFirst)
{
    std::string f = Escriu("esborrat.ini", "[S]\nk=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", f.c_str()));
    fs::remove(dir / "esborrat.ini");
    KxGravadoraResposta(IDCANCEL);
    EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str());
    EXPECT_FALSE(fs::exists(dir / "esborrat.ini"));

    std::string g = Nom("aparegut.ini");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "nostre", g.c_str()));
    Escriu("aparegut.ini", "[S]\nk=seu\n");
    KxGravadoraResposta(IDCANCEL);
    EscriuCadenaINI(nullptr, nullptr, nullptr, g.c_str());
    EXPECT_EQ(AmbCRLF("[S]\nk=seu\n"), LlegeixBinari(dir / "aparegut.ini"));
    EXPECT_EQ(Caixes(), (std::vector<std::string>{Pregunta(f), Pregunta(g)}));

    // A new file that nobody else created is written without a question.
    KxGravadoraBuida();
    std::string h = Nom("nou.ini");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "v", h.c_str()));
    EscriuCadenaINI(nullptr, nullptr, nullptr, h.c_str());
    EXPECT_EQ(AmbCRLF("[S]\nk=v\n"), LlegeixBinari(dir / "nou.ini"));
    EXPECT_TRUE(Caixes().empty());
}

// Deleted by another program meanwhile and answered OK: the file comes back whole as this process
// held it, with its changes, not only the keys it wrote.
TEST_F(IniCacheTest, ADeletedFileAnsweredOkComesBackWhole)
{
    std::string f = Escriu("esborrat.ini", "; notes\n[VERSIO]\nVers=4\n\n[S]\nk=1\nj=1\n\n[U]\nz=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", f.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("N", "x", "nou", f.c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("U", nullptr, nullptr, f.c_str()));
    fs::remove(dir / "esborrat.ini");
    KxGravadoraResposta(IDOK);
    ASSERT_EQ(0, DesaEscripturesIOblidaFitxerINI(f.c_str()));
    EXPECT_EQ(AmbCRLF("; notes\n\n[VERSIO]\nVers=4\n\n[S]\nk=2\nj=1\n\n[N]\nx=nou\n"),
              LlegeixBinari(dir / "esborrat.ini"));
    EXPECT_EQ(Caixes(), std::vector<std::string>{Pregunta(f)});
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
}

// Two threads writing a key each into one file and writing it back, each also into a file of its
// own: the cache serves them one after the other, and no key is lost.
TEST_F(IniCacheTest, TwoThreadsWritingOneFileKeepEveryKey)
{
    const std::string f = Escriu("comu.ini", "[VERSIO]\nVers=4\n");
    const std::string propis[2] = {Nom("propi0.ini"), Nom("propi1.ini")};
    for (int ronda = 0; ronda < 8; ronda++)
    {
        int resultats[2][2] = {{-1, -1}, {-1, -1}};
        KxFilsAlhora(2,
                     [&](int i)
                     {
                         const std::string clau = "k" + std::to_string(i), valor = std::to_string(ronda);
                         resultats[i][0] = EscriuCadenaINI("S", clau.c_str(), valor.c_str(), f.c_str());
                         EscriuCadenaINI("P", "r", valor.c_str(), propis[i].c_str());
                         resultats[i][1] = DesaEscripturesIOblidaFitxerINI(f.c_str());
                         DesaEscripturesIOblidaFitxerINI(propis[i].c_str());
                     });
        for (int i = 0; i < 2; i++)
        {
            EXPECT_EQ(1, resultats[i][0]) << "round " << ronda;
            EXPECT_EQ(0, resultats[i][1]) << "round " << ronda;
        }
        const std::string esperat =
            "[VERSIO]\nVers=4\n\n[S]\nk0=" + std::to_string(ronda) + "\nk1=" + std::to_string(ronda) + "\n";
        const std::string girat =
            "[VERSIO]\nVers=4\n\n[S]\nk1=" + std::to_string(ronda) + "\nk0=" + std::to_string(ronda) + "\n";
        const std::string llegit = LlegeixBinari(dir / "comu.ini");
        EXPECT_TRUE(llegit == AmbCRLF(esperat) || llegit == AmbCRLF(girat))
            << "round " << ronda << ": " << llegit;
        EXPECT_EQ(0u, NombreFitxersINIEnCache());
        if (HasFailure()) return;
    }
    EXPECT_TRUE(Caixes().empty());
}

// The journals drop a file they put back while another thread holds the cache: they never wait
// for it, and the file is dropped before the holder lets the cache go.
TEST_F(IniCacheTest, ADropAskedWhileAnotherThreadHoldsTheCacheIsDoneWhenItLetsGo)
{
    const std::string f = Escriu("a.ini", "[S]\nk=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "nostre", f.c_str()));
    {
        BLOQUEIG_CACHE_INI bloqueig;
        std::thread([&] { OblidaFitxerINISenseEspera(f.c_str()); }).join();
        EXPECT_NE(nullptr, CercaFitxerINIEnCache(f.c_str()));
    }
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    // Dropped unwritten; on this thread, or with the cache free, at once.
    EXPECT_EQ(AmbCRLF("[S]\nk=1\n"), LlegeixBinari(dir / "a.ini"));
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "nostre", f.c_str()));
    OblidaFitxerINISenseEspera(f.c_str());
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
}

TEST_F(IniCacheTest, FailedWriteBackLeavesTheFileAsItWas)
{
    std::string f = Escriu("nomes_lectura.ini", "[S]\nk=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", f.c_str()));
    ASSERT_TRUE(SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nk=1\n"), LlegeixBinari(dir / "nomes_lectura.ini"));
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Cannot create " + f + " file."});
    // No temporary file is left behind.
    size_t n = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(dir))
    {
        (void)e;
        n++;
    }
    EXPECT_EQ(1u, n);
    SetFileAttributes(f.c_str(), FILE_ATTRIBUTE_NORMAL);

    // A folder that does not exist: the creation is tried again, then reported.
    KxGravadoraBuida();
    std::string g = Nom("no_hi_es/x.ini");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "v", g.c_str()));
    auto inici = std::chrono::steady_clock::now();
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, g.c_str()));
    EXPECT_GE(std::chrono::steady_clock::now() - inici, std::chrono::milliseconds(5 * 130));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Cannot create "));
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
}

TEST_F(IniCacheTest, LongPathsAreWrittenBack)
{
    std::string nom = Nom("x");
    nom = std::string(255 - nom.size() - 4 + 1, 'n') + ".ini";
    std::string f = Nom(nom);
    ASSERT_EQ(255u, f.size());
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "v", f.c_str()));
    EXPECT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[S]\nk=v\n"), LlegeixBinari(dir / nom));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IniCacheTest, LeastRecentlyUsedFileIsEvictedBeyondTheLimit)
{
    for (int i = 0; i < MAX_FITXERS_INI_CACHE; i++)
        ASSERT_EQ(1, EscriuCadenaINI("S", "k", std::to_string(i).c_str(),
                                     Nom("f" + std::to_string(i) + ".ini").c_str()));
    EXPECT_EQ(static_cast<size_t>(MAX_FITXERS_INI_CACHE), NombreFitxersINIEnCache());
    // f0 is used again: f1 becomes the least recently used.
    EXPECT_EQ("0", Valor("S", "k", Nom("f0.ini")));
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "nou", Nom("nou.ini").c_str()));
    EXPECT_EQ(static_cast<size_t>(MAX_FITXERS_INI_CACHE), NombreFitxersINIEnCache());
    EXPECT_EQ(AmbCRLF("[S]\nk=1\n"), LlegeixBinari(dir / "f1.ini"));
    EXPECT_FALSE(fs::exists(dir / "f0.ini"));
    EXPECT_FALSE(fs::exists(dir / "f2.ini"));
    EXPECT_EQ(nullptr, CercaFitxerINIEnCache(Nom("f1.ini").c_str()));
    EXPECT_NE(nullptr, CercaFitxerINIEnCache(Nom("f0.ini").c_str()));
}

TEST_F(IniCacheTest, AFileWrittenBackIsNotWrittenAgain)
{
    // Saved at once (as the layer extents are), then removed by someone else: the end of the
    // process has nothing left to write, so it neither asks nor brings the file back.
    std::string f = Escriu("desat.ini", "[S]\nk=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", f.c_str()));
    ASSERT_EQ(0, DesaFitxerINI(CercaFitxerINIEnCache(f.c_str())));
    EXPECT_EQ(AmbCRLF("[S]\nk=2\n"), LlegeixBinari(dir / "desat.ini"));
    fs::remove(dir / "desat.ini");
    FinalitzaINI();
    EXPECT_FALSE(fs::exists(dir / "desat.ini"));
    EXPECT_TRUE(Caixes().empty());

    // A change after the save makes it due again.
    f = Escriu("desat2.ini", "[S]\nk=1\n");
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "2", f.c_str()));
    ASSERT_EQ(0, DesaFitxerINI(CercaFitxerINIEnCache(f.c_str())));
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "3", f.c_str()));
    FinalitzaINI();
    EXPECT_EQ(AmbCRLF("[S]\nk=3\n"), LlegeixBinari(dir / "desat2.ini"));
}

TEST_F(IniCacheTest, EndOfProcessWritesBackEveryFile)
{
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "a", Nom("a.ini").c_str()));
    ASSERT_EQ(1, EscriuCadenaINI("S", "k", "b", Nom("b.ini").c_str()));
    FinalitzaINI();
    EXPECT_EQ(0u, NombreFitxersINIEnCache());
    EXPECT_EQ(AmbCRLF("[S]\nk=a\n"), LlegeixBinari(dir / "a.ini"));
    EXPECT_EQ(AmbCRLF("[S]\nk=b\n"), LlegeixBinari(dir / "b.ini"));
}

TEST_F(IniCacheTest, HandlerRunsAtExit)
{
    std::string f = Nom("sortida.ini");
    EXPECT_EXIT(
        {
            EscriuCadenaINI("S", "k", "en sortir", f.c_str());
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(AmbCRLF("[S]\nk=en sortir\n"), LlegeixBinari(dir / "sortida.ini"));
}
} // namespace

// A file whose folder has no Windows name of its own is not written under another name: the
// folder "\xC0\xAE\xC0\xAE" was once taken for "..", and its file written back two folders up.
TEST_F(IniCacheTest, AFileWhoseFolderHasNoWindowsNameIsNotWrittenElsewhere)
{
    const fs::path carpeta = dir / "B" / "a" / "\xC0\xAE\xC0\xAE";
    fs::create_directories(carpeta);
    kxini::EscriuBinari(carpeta / "t.ini", AmbCRLF("[S]\nk=1\n"));
    const std::string f = Nom(fs::path("B") / "a" / "\xC0\xAE\xC0\xAE" / "t.ini");
    const bool escrit = EscriuCadenaINI("S", "k", "2", f.c_str()) == 1;
    const bool desat = DesaEscripturesIOblidaFitxerINI(f.c_str()) == 0;
    EXPECT_FALSE(escrit && desat);
    EXPECT_FALSE(fs::exists(dir / "B" / "t.ini"));
    EXPECT_FALSE(fs::exists(dir / "B" / "a" / "t.ini"));
    EXPECT_EQ(AmbCRLF("[S]\nk=1\n"), LlegeixBinari(carpeta / "t.ini"));
    EXPECT_FALSE(Caixes().empty());
}
