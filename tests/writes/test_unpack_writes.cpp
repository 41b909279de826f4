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

    static int Desempaqueta(const std::string &carpeta, const std::string &paquet)
    {
        DIRECTORI_KXZ *d = DescomprimeixPaquet(carpeta.c_str(), paquet.c_str(), 0, 0, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr);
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

    // Ends the unpacking as `mode` right after the first write-side call on a file whose path holds
    // `filtre` (one that `operacio` makes after the unpacking, or one of the unpacking's own), then
    // makes the next use of the folders.
    RONDA Interromp(MODE_FALLADA_ESCRIPTURA mode, const char *filtre, const std::function<int()> &operacio)
    {
        const fs::path ombra = dir.string() + ".cut";
        fs::create_directories(ombra);
        KxFixaTall(dir.string().c_str(), ombra.string().c_str());
        KxFiltreEscriptures(filtre);
        const RONDA r = FesRondaEnFill(0, mode, operacio);
        KxFiltreEscriptures(nullptr);
        fs::remove_all(ombra);
        UsaCarpetes(dir);
        return r;
    }

    FITXERS complet_;
    std::string carpeta_, paquet_;
};

// The process killed while the second member is written: that member is not there, under its name
// or any other, the first is whole, nothing stays in the temporary folder, and the unpacking run
// again completes them.
TEST_F(DesempaquetatInterromput, AMemberKilledWhileWrittenIsNotThere)
{
    const RONDA r = Interromp(FALLADA_MORT, "segon", [&] { return Desempaqueta(carpeta_, paquet_); });
    ASSERT_EQ(-1, r.resultat) << "the second member's file was never written";
    EXPECT_EQ((FITXERS{{"a.txt", "aaa"}}), Fitxers(desti));
    EXPECT_EQ(FITXERS{}, Fitxers(temporal));
    EXPECT_EQ(0, Desempaqueta(carpeta_, paquet_)) << TextCaixes();
    EXPECT_TRUE(Fitxers(desti) == complet_);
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

std::vector<CAS_PAQUET> Casos()
{
    std::vector<CAS_PAQUET> v;
    for (kxztest::TIPUS_PAQUET_ANTERIOR t :
         {kxztest::PAQUET_ANTERIOR_KXZ, kxztest::PAQUET_ANTERIOR_ZIP, kxztest::PAQUET_ANTERIOR_KXZX})
        for (MODE_FALLADA_ESCRIPTURA m :
             {FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT, FALLADA_TALL})
            v.push_back({t, m});
    return v;
}

INSTANTIATE_TEST_SUITE_P(KxzZipIKxzx, EscripturesFallidesDesempaquetat, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CAS_PAQUET> &i) { return ::testing::PrintToString(i.param); });
} // namespace
