// The unpacking of a KXZ package and of a zip over files of an earlier unpacking, with one write
// failed in turn (one failed write, or a full disk from that write on): an unpacking that failed
// (no directory, or a member counted as failed) says so and leaves every file as it was before or
// as a run without failure writes it (a main document may stay as it was packed, its references
// not rewritten), never another way, and nothing in the temporary folder; one that succeeded
// leaves what a run without failure leaves. Every round with KX_TOTES_LES_RONDES=1.
#include "kxz/kxz_packages.h"
#include "kxz/kxz_zip.h"
#include "writes/write_rounds.h"

#include "kxz/dependencies.h"
#include "kxz/unpack.h"

using namespace kxescriptures;
using kxztest::Bytes;
using kxztest::MEMBRE_ZIP;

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

    // The package of the case, with files of an earlier unpacking where members land.
    ::testing::AssertionResult Paquet(bool zip, fs::path *paquet)
    {
        const Bytes gran = kxztest::Dades(kxztest::DADES_TEXT, 40000);
        const std::string text_gran(gran.begin(), gran.end());
        if (!zip)
        {
            kxztest::EscriuFitxer(dir / "font/m.kxm", std::string("[VECTOR_1]\r\nFitxer=..\\capes\\rius.arc\r\n"
                                                               "[RASTER_1]\r\nFitxer=..\\img\\o.img\r\n"));
            kxztest::EscriuFitxer(dir / "font/rius.arc", std::string("arc"));
            kxztest::EscriuFitxer(dir / "font/o.img", gran);
            kxztest::EscriuFitxer(dir / "font/a.txt", std::string("nou"));
            kxztest::EscriuFitxer(desti / "docs/a.txt", std::string("vell"));
            kxztest::EscriuFitxer(desti / "img/o.img", std::string("imatge vella"));
            *paquet = dir / "p.kxz";
            if (kxztest::EscriuPaquet(*paquet, {{"mapes\\m.kxm", dir / "font/m.kxm", 2, 1},
                                                {"capes\\rius.arc", dir / "font/rius.arc", 2, 0},
                                                {"img\\o.img", dir / "font/o.img", 2, 0},
                                                {"docs\\a.txt", dir / "font/a.txt", 2, 0}}) != 0)
                return ::testing::AssertionFailure() << "package not written";
            // The map as packed: whole, but with its references not yet rewritten.
            empaquetats_["desti/mapes/m.kxm"] = kxztest::Text(kxztest::LlegeixFitxer(dir / "font/m.kxm"));
            fs::remove_all(dir / "font");
            return ::testing::AssertionSuccess();
        }
        kxztest::EscriuFitxer(desti / "rius.dbf", std::string("vell"));
        kxztest::EscriuFitxer(desti / "rius.shp", std::string("shp vell"));
        *paquet = dir / "capes.zip";
        return kxztest::FesZipPython(*paquet,
                                     {MEMBRE_ZIP{"rius.shp", text_gran}, MEMBRE_ZIP{"rius.dbf", "d1"},
                                      kxztest::Carpeta("v/"), MEMBRE_ZIP{"v/camins.shp", "s2"},
                                      MEMBRE_ZIP{"r/mdt.tif", "t1"}},
                                     dir / "zip");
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
    ASSERT_TRUE(Paquet(GetParam().zip, &paquet));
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
