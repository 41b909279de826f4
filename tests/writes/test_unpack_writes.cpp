// The unpacking of a KXZ package and of a zip over files of an earlier unpacking, with one write
// failed in turn (one failed write, or a full disk from that write on): an unpacking that failed
// (no directory, or a member counted as failed) says so and leaves every file as it was before or
// as a run without failure writes it (a main document may stay as it was packed, its references
// not rewritten), never another way, and nothing in the temporary folder; one that succeeded
// leaves what a run without failure leaves. Every round with KX_TOTES_LES_RONDES=1.
#include "kxz/kxz_earlier_unpacking.h"
#include "writes/write_rounds.h"

#include "kxz/dependencies.h"
#include "kxz/unpack.h"

using namespace kxescriptures;

namespace
{
struct CAS_PAQUET
{
    bool zip;
    MODE_FALLADA_ESCRIPTURA mode;
};

std::ostream &operator<<(std::ostream &o, const CAS_PAQUET &c)
{
    return o << (c.zip ? "zip" : "kxz") << (c.mode == FALLADA_DISC_PLE ? "_full_disk" : "_one_failed_write");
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

    // Members whose file an unpacking that failed may leave as they were packed.
    FITXERS empaquetats_;
};

TEST_P(EscripturesFallidesDesempaquetat, EveryFileWholeOrAsBefore)
{
    fs::path paquet;
    ASSERT_TRUE(kxztest::PaquetSobreDesempaquetatAnterior(
        GetParam().zip ? kxztest::PAQUET_ANTERIOR_ZIP : kxztest::PAQUET_ANTERIOR_KXZ, dir, desti, &paquet, &empaquetats_));
    const std::string carpeta = kxztest::Windows(desti), nom_paquet = kxztest::Windows(paquet);
    CaminaEscriptures(dir, GetParam().mode, 12, [&] { return Desempaqueta(carpeta, nom_paquet); },
                      [&](const RONDA &ronda, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
                      {
                          EXPECT_EQ("", ronda.excepcio);
                          if (ronda.resultat == 0)
                          {
                              EXPECT_TRUE(ara == e.complet) << "differing: " << Diferents(ara, e.complet);
                              return;
                          }
                          EXPECT_FALSE(KxTextsCaixesProva().empty()) << "a failure that said nothing";
                          for (const auto &[nom, dades] : ara)
                          {
                              const bool com_abans = e.abans.count(nom) && e.abans.at(nom) == dades;
                              const bool com_complet = e.complet.count(nom) && e.complet.at(nom) == dades;
                              const bool empaquetat = empaquetats_.count(nom) && empaquetats_.at(nom) == dades;
                              EXPECT_TRUE(com_abans || com_complet || empaquetat)
                                  << nom << " neither as before nor whole\n"
                                  << TextCaixes();
                          }
                          for (const auto &[nom, dades] : e.abans)
                              EXPECT_TRUE(ara.count(nom)) << nom << " was there before";
                      });
}

INSTANTIATE_TEST_SUITE_P(KxzIZip, EscripturesFallidesDesempaquetat,
                         ::testing::Values(CAS_PAQUET{false, FALLADA_TRANSITORIA}, CAS_PAQUET{false, FALLADA_DISC_PLE},
                                           CAS_PAQUET{true, FALLADA_TRANSITORIA}, CAS_PAQUET{true, FALLADA_DISC_PLE}),
                         [](const ::testing::TestParamInfo<CAS_PAQUET> &i) { return ::testing::PrintToString(i.param); });
} // namespace
