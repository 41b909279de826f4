// The unpacking of a KXZ package, a zip and a ".kxzx" package over files of an earlier unpacking,
// with one write failed in turn (one failed write, two, a full disk from that write on), or the
// process killed or the power cut right after it: an unpacking that failed (no directory, or a
// member counted as failed) says so and leaves every file as it was before or as a run without
// failure writes it (a main document may stay as it was packed, its references not rewritten),
// never another way, and nothing in the temporary folder; one that succeeded leaves what a run
// without failure leaves. A killed or cut unpacking leaves, after the next use of the folders, the
// same: each member whole or not there, each earlier file as it was or replaced whole (the
// members it completed stay), and no part of a member under any name. Every round with
// KX_TOTES_LES_RONDES=1.
#include "kxz/kxz_earlier_unpacking.h"
#include "writes/write_rounds.h"

#include "general/file_protection.h"
#include "kxz/dependencies.h"
#include "kxz/unpack.h"

using namespace kxescriptures;

namespace
{
struct CAS_PAQUET
{
    kxztest::TIPUS_PAQUET_ANTERIOR tipus;
    MODE_FALLADA_ESCRIPTURA mode;
};

std::ostream &operator<<(std::ostream &o, const CAS_PAQUET &c)
{
    static const char *const TIPUS[] = {"kxz", "zip", "kxzx"};
    std::string mode = NomMode(c.mode);
    for (char &ch : mode)
        if (ch == ' ') ch = '_';
    return o << TIPUS[c.tipus] << "_" << mode;
}

class EscripturesFallidesDesempaquetat : public kxztest::ZipKxzTest, public ::testing::WithParamInterface<CAS_PAQUET>
{
  protected:
    void SetUp() override
    {
        ZipKxzTest::SetUp();
        ReiniciaDescompressioKXZ();
        // The map names layers without the companions their own gatherers require.
        for (GESTOR_DEPENDENCIES g : {GESTOR_DEP_ARC, GESTOR_DEP_POL, GESTOR_DEP_IMG})
            EstableixGestorDependencies(g, nullptr);
    }

    void TearDown() override
    {
        KxFallaEscriptura(-1);
        ReiniciaGestorsDependencies();
        ZipKxzTest::TearDown();
    }

    // `oberts`: the write-side calls counted when each member's file is open.
    static int Desempaqueta(const std::string &carpeta, const std::string &paquet,
                            std::vector<int64_t> *oberts = nullptr)
    {
        const FUNCIO_PROGRES_KXZ progres = [](const char *text, uint32_t, uint32_t, void *dades)
        {
            // A member's path ends in its name; the texts between members are not paths.
            const char *punt = text ? strrchr(text, '.') : nullptr;
            if (punt && strcmp(punt, ".txt") == 0)
                static_cast<std::vector<int64_t> *>(dades)->push_back(KxEscripturesComptades());
            return 0;
        };
        DIRECTORI_KXZ *d =
            DescomprimeixPaquet(carpeta.c_str(), paquet.c_str(), 0, 0, oberts, oberts ? progres : nullptr,
                                nullptr, nullptr, nullptr, nullptr);
        if (!d) return 1;
        const int r = d->nEntradesFallides == 0 ? 0 : 1;
        AlliberaDirectoriKXZ(d);
        return r;
    }

    // Each file as it was before, as a run without failure leaves it, or as packed; every file that
    // was there before still there.
    void CadaFitxerComAbansOComplet(const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
    {
        for (const auto &[nom, dades] : ara)
        {
            const bool com_abans = e.abans.count(nom) && e.abans.at(nom) == dades;
            const bool com_complet = e.complet.count(nom) && e.complet.at(nom) == dades;
            const bool empaquetat = empaquetats_.count(nom) && empaquetats_.at(nom) == dades;
            EXPECT_TRUE(com_abans || com_complet || empaquetat) << nom << " neither as before nor whole\n"
                                                                << TextCaixes();
        }
        for (const auto &[nom, dades] : e.abans)
            EXPECT_TRUE(ara.count(nom)) << nom << " was there before";
    }

    // Members whose file an unpacking that failed may leave as they were packed.
    FITXERS empaquetats_;
};

TEST_P(EscripturesFallidesDesempaquetat, EveryFileWholeOrAsBefore)
{
    fs::path paquet;
    ASSERT_TRUE(kxztest::PaquetSobreDesempaquetatAnterior(GetParam().tipus, dir, desti, &paquet, &empaquetats_));
    const std::string carpeta = kxztest::Windows(desti), nom_paquet = kxztest::Windows(paquet);
    // A walk that forks a process a round costs more: the first write, the last and one between.
    const int64_t rondes = EsModeFinal(GetParam().mode) ? 3 : 12;
    CaminaEscriptures(
        dir, GetParam().mode, rondes, [&] { return Desempaqueta(carpeta, nom_paquet); },
        [&](const RONDA &ronda, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        {
            EXPECT_EQ("", ronda.excepcio);
            if (ronda.resultat == 0)
            {
                EXPECT_TRUE(ara == e.complet) << "differing: " << Diferents(ara, e.complet);
                return;
            }
            EXPECT_FALSE(KxTextsCaixesProva().empty()) << "a failure that said nothing";
            CadaFitxerComAbansOComplet(ara, e);
        },
        nullptr, [&](const FITXERS &ara, const ESTATS_ESCRIPTURES &e) { CadaFitxerComAbansOComplet(ara, e); });
}

// The smallest package: a member, and a second one in a folder of its own, so that the writes of
// the second alone can be counted (KxFiltreEscriptures).
class DesempaquetatInterromput : public EscripturesFallidesDesempaquetat
{
  protected:
    void SetUp() override
    {
        EscripturesFallidesDesempaquetat::SetUp();
        kxztest::EscriuFitxer(dir / "font/a.txt", std::string("aaa"));
        const kxztest::Bytes b = kxztest::Dades(kxztest::DADES_TEXT, 20000);
        kxztest::EscriuFitxer(dir / "font/b.txt", b);
        ASSERT_EQ(0, kxztest::EscriuPaquet(dir / "p.kxz", {{"a.txt", dir / "font/a.txt", 2, 0},
                                                            {"segon\\b.txt", dir / "font/b.txt", 2, 0}}));
        complet_ = {{"a.txt", "aaa"}, {"segon/b.txt", std::string(b.begin(), b.end())}};
        fs::remove_all(dir / "font");
        carpeta_ = kxztest::Windows(desti);
        paquet_ = kxztest::Windows(dir / "p.kxz");
    }

    void TearDown() override
    {
        KxFiltreEscriptures(nullptr);
        EscripturesFallidesDesempaquetat::TearDown();
    }

    // Ends the unpacking as `mode` right after the write-side call `n` on a file whose path holds
    // `filtre` (one that `operacio` makes after the unpacking, or one of the unpacking's own), then
    // makes the next use of the folders.
    RONDA Interromp(MODE_FALLADA_ESCRIPTURA mode, const char *filtre, const std::function<int()> &operacio,
                    int64_t n = 0)
    {
        const fs::path ombra = dir.string() + ".cut";
        fs::create_directories(ombra);
        KxFixaTall(dir.string().c_str(), ombra.string().c_str());
        KxFiltreEscriptures(filtre);
        const RONDA r = FesRondaEnFill(n, mode, operacio);
        KxFiltreEscriptures(nullptr);
        fs::remove_all(ombra);
        UsaCarpetes(dir);
        return r;
    }

    FITXERS complet_;
    std::string carpeta_, paquet_;
};

// The process killed while the second member is written: that member is not there, under its name
// or any other, nor is the first, which waits under its temporary name to take its name with the
// others once their data reached the disk; nothing stays in the temporary folder, and the unpacking
// run again completes them. Killed right after the first write of the member's data, and right after
// the last write of the journals of temporaries before the first member is opened: the target is
// named there, with every folder below it, before any member's temporary file is made, so that a
// process killed between making one and naming it leaves nothing the next use does not delete.
TEST_F(DesempaquetatInterromput, AMemberKilledWhileWrittenIsNotThere)
{
    // The journals' writes counted when each member's file is open.
    std::vector<int64_t> oberts;
    KxFiltreEscriptures(CARPETA_DIARIS);
    KxCompteEscriptures([&] { Desempaqueta(carpeta_, paquet_, &oberts); }, FALLADA_MORT);
    KxFiltreEscriptures(nullptr);
    ASSERT_EQ(2u, oberts.size());
    ASSERT_GT(oberts[0], 0) << "the target not named before its first member";
    struct INTERRUPCIO
    {
        const char *filtre;
        int64_t n;
        FITXERS queda;
    };
    const INTERRUPCIO interrupcions[] = {{"segon", 0, {}}, {CARPETA_DIARIS, oberts[0] - 1, {}}};
    for (const INTERRUPCIO &i : interrupcions)
    {
        SCOPED_TRACE(::testing::Message() << i.filtre << ", call " << i.n);
        fs::remove_all(desti);
        fs::create_directories(desti);
        const RONDA r = Interromp(
            FALLADA_MORT, i.filtre, [&] { return Desempaqueta(carpeta_, paquet_); }, i.n);
        ASSERT_EQ(-1, r.resultat) << "the call was not reached";
        EXPECT_EQ(i.queda, Fitxers(desti));
        EXPECT_EQ(FITXERS{}, Fitxers(temporal));
        EXPECT_EQ(0, Desempaqueta(carpeta_, paquet_)) << TextCaixes();
        EXPECT_TRUE(Fitxers(desti) == complet_);
    }
}

// The power cut right after an unpacking told success: every member and the folder it made are
// still there, whole.
TEST_F(DesempaquetatInterromput, AnUnpackingThatSucceededOutlivesAPowerCut)
{
    const fs::path marca = dir / "marca";
    const RONDA r = Interromp(FALLADA_TALL, "marca",
                              [&]
                              {
                                  const int resultat = Desempaqueta(carpeta_, paquet_);
                                  FILE *f = fopen(marca.c_str(), "wb");
                                  fputs("x", f);
                                  fclose(f);
                                  return resultat;
                              });
    ASSERT_EQ(-1, r.resultat) << "the write after the unpacking was not reached";
    fs::remove(marca);
    EXPECT_TRUE(Fitxers(desti) == complet_) << Diferents(Fitxers(desti), complet_);
}

// The flushes of an unpacking over the files of an earlier one: however many members replace
// files, it waits for the disk a few times, their data together and then their names, not once a
// member; a small package's flushes are those of its own files and folders, never one of a whole
// file system, which would wait for every other program's unwritten data there too.
class BolcatsDesempaquetat : public kxztest::ZipKxzTest
{
};

TEST_F(BolcatsDesempaquetat, AFewFlushesWhateverTheMembersAndOnlyItsOwnForAFew)
{
    for (const int n : {10, 100})
    {
        SCOPED_TRACE(std::to_string(n) + " members in 4 folders");
        std::vector<kxztest::MEMBRE_ZIP> membres;
        for (int i = 0; i < n; ++i)
            membres.push_back(
                {"c" + std::to_string(i % 4) + "/m" + std::to_string(i) + ".txt", std::to_string(i)});
        const fs::path paquet = dir / ("p" + std::to_string(n) + ".zip");
        ASSERT_TRUE(kxztest::FesZipPython(paquet, membres, dir / "zip"));
        fs::remove_all(dir / "zip");
        fs::remove_all(desti);
        const std::string carpeta = kxztest::Windows(desti), nom_paquet = kxztest::Windows(paquet);
        auto Desempaqueta = [&]
        {
            DIRECTORI_KXZ *d = DescomprimeixPaquet(carpeta.c_str(), nom_paquet.c_str(), 0, 0, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(nullptr, d);
            EXPECT_EQ(0u, d->nEntradesFallides) << TextCaixes();
            AlliberaDirectoriKXZ(d);
        };
        Desempaqueta();
        KX_BOLCATS b;
        KxCompteEscriptures(Desempaqueta, FALLADA_TRANSITORIA, &b);
        EXPECT_EQ(static_cast<size_t>(n), Fitxers(desti).size());
        EXPECT_EQ("7", Fitxers(desti)["c3/m7.txt"]);
        // Each folder whose names changed once; and the line of the journal of temporaries that
        // names the tree, before the first member: its file, its folder and the temporary folder
        // that holds that folder.
        EXPECT_EQ(4 + 2, b.carpetes);
        if (n == 10)
        {
            EXPECT_EQ(10 + 1, b.fitxers);
            EXPECT_EQ(0, b.sistemes);
        }
        else
        {
            EXPECT_EQ(0 + 1, b.fitxers);
            EXPECT_EQ(1, b.sistemes);
        }
    }
}

std::vector<CAS_PAQUET> Casos(std::initializer_list<MODE_FALLADA_ESCRIPTURA> modes)
{
    std::vector<CAS_PAQUET> v;
    for (kxztest::TIPUS_PAQUET_ANTERIOR t :
         {kxztest::PAQUET_ANTERIOR_KXZ, kxztest::PAQUET_ANTERIOR_ZIP, kxztest::PAQUET_ANTERIOR_KXZX})
        for (MODE_FALLADA_ESCRIPTURA m : modes)
            v.push_back({t, m});
    return v;
}

std::string NomCas(const ::testing::TestParamInfo<CAS_PAQUET> &i)
{
    return ::testing::PrintToString(i.param);
}

INSTANTIATE_TEST_SUITE_P(KxzZipIKxzx, EscripturesFallidesDesempaquetat,
                         ::testing::ValuesIn(Casos({FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE,
                                                    FALLADA_MORT, FALLADA_TALL, FALLADA_TALL_NOMS})),
                         NomCas);

// The smallest package of each kind with a member that replaces an earlier file and a new one in a
// folder it makes, the power cut at calls on the target's files, both ways: whether or not the
// names reach the disk ahead of the data, each member is absent or whole and the earlier file as
// it was or replaced whole. A spread of 8 of the 18 calls, the first and the last, those that
// flush and those that rename among them; every call with KX_TOTES_LES_RONDES=1.
class DesempaquetatTallat : public EscripturesFallidesDesempaquetat
{
  protected:
    void TearDown() override
    {
        KxFiltreEscriptures(nullptr);
        EscripturesFallidesDesempaquetat::TearDown();
    }
};

TEST_P(DesempaquetatTallat, NewAndReplacingMembersWholeOrAbsentAtEveryCut)
{
    const std::string nou = "bbb";
    fs::path paquet;
    if (GetParam().tipus == kxztest::PAQUET_ANTERIOR_KXZ)
    {
        kxztest::EscriuFitxer(dir / "font/a.txt", std::string("aaa"));
        kxztest::EscriuFitxer(dir / "font/b.txt", nou);
        paquet = dir / "p.kxz";
        ASSERT_EQ(0, kxztest::EscriuPaquet(paquet, {{"a.txt", dir / "font/a.txt", 2, 0},
                                                    {"segon\\b.txt", dir / "font/b.txt", 2, 0}}));
        fs::remove_all(dir / "font");
    }
    else
    {
        paquet = dir / "p.zip";
        ASSERT_TRUE(kxztest::FesZipPython(paquet, {{"a.txt", "aaa"}, {"segon/b.txt", nou}}, dir / "zip"));
        fs::remove_all(dir / "zip");
    }
    kxztest::EscriuFitxer(desti / "a.txt", std::string("vell"));
    const std::string carpeta = kxztest::Windows(desti), nom_paquet = kxztest::Windows(paquet);
    // The calls on the target's files (those of the journal of temporaries are walked above).
    KxFiltreEscriptures(desti.string().c_str());
    CaminaEscriptures(
        dir, GetParam().mode, 8, [&] { return Desempaqueta(carpeta, nom_paquet); }, nullptr, nullptr,
        [&](const FITXERS &ara, const ESTATS_ESCRIPTURES &e) { CadaFitxerComAbansOComplet(ara, e); });
}

// A ".kxzx" package takes the zip's road (walked above, both ways, at a spread of cuts).
INSTANTIATE_TEST_SUITE_P(KxzIZip, DesempaquetatTallat,
                         ::testing::Values(CAS_PAQUET{kxztest::PAQUET_ANTERIOR_KXZ, FALLADA_TALL},
                                           CAS_PAQUET{kxztest::PAQUET_ANTERIOR_KXZ, FALLADA_TALL_NOMS},
                                           CAS_PAQUET{kxztest::PAQUET_ANTERIOR_ZIP, FALLADA_TALL},
                                           CAS_PAQUET{kxztest::PAQUET_ANTERIOR_ZIP, FALLADA_TALL_NOMS}),
                         NomCas);
} // namespace
