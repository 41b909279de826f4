// The unpacking of KXZ, zip and ".kxzx" packages with one allocation failed in turn: the call
// answers with its directory or null, never an exception; an unpacking that failed (null, or a
// member counted as failed) shows the memory box and leaves every file either as it was before
// or as a run without failure writes it (a main document may stay as it was packed, its
// references not rewritten), never another way; one that succeeded leaves what a run without
// failure leaves. Every round with KX_TOTES_LES_RONDES=1 (allocation_rounds.h).
#include "allocations/allocation_rounds.h"
#include "kxz/kxz_packages.h"
#include "kxz/kxz_zip.h"

#include "kxz/dependencies.h"
#include "kxz/opc.h"
#include "kxz/own_gatherers.h"
#include "kxz/unpack.h"

using namespace kxassignacions;
using kxztest::Bytes;
using kxztest::MEMBRE_ZIP;

namespace
{
enum TIPUS_PAQUET
{
    PAQUET_KXZ,
    PAQUET_ZIP,
    PAQUET_KXZX
};

struct CAS_PAQUET
{
    const char *nom; // of the case, for messages
    TIPUS_PAQUET tipus;
};

std::ostream &operator<<(std::ostream &o, const CAS_PAQUET &c)
{
    return o << c.nom;
}

class DesempaquetaAssignacionsTest : public kxztest::ZipKxzTest, public ::testing::WithParamInterface<CAS_PAQUET>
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
        ReiniciaGestorsDependencies();
        ZipKxzTest::TearDown();
    }

    // The package of the case, with a file of an earlier unpacking where one member lands.
    ::testing::AssertionResult Paquet(TIPUS_PAQUET tipus, fs::path *paquet)
    {
        const Bytes gran = kxztest::Dades(kxztest::DADES_TEXT, 40000);
        const std::string text_gran(gran.begin(), gran.end());
        if (tipus == PAQUET_KXZ)
        {
            kxztest::EscriuFitxer(dir / "font/m.kxm", std::string("[VECTOR_1]\r\nFitxer=..\\capes\\rius.arc\r\n"
                                                               "[RASTER_1]\r\nFitxer=..\\img\\o.img\r\n"));
            kxztest::EscriuFitxer(dir / "font/rius.arc", std::string("arc"));
            kxztest::EscriuFitxer(dir / "font/o.img", gran);
            kxztest::EscriuFitxer(dir / "font/a.txt", std::string("nou"));
            kxztest::EscriuFitxer(desti / "docs/a.txt", std::string("vell"));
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
        if (tipus == PAQUET_ZIP)
        {
            *paquet = dir / "capes.zip";
            return kxztest::FesZipPython(*paquet,
                                         {MEMBRE_ZIP{"rius.shp", text_gran}, MEMBRE_ZIP{"rius.dbf", "d1"},
                                          kxztest::Carpeta("v/"), MEMBRE_ZIP{"v/camins.shp", "s2"},
                                          MEMBRE_ZIP{"r/mdt.tif", "t1"}},
                                         dir / "zip");
        }
        *paquet = dir / "p.kxzx";
        const std::string rels =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" TIPUS_RELACIO_ARREL_KXZX "\" Target=\"mapes/m.kxm\"/>"
            "</Relationships>\r\n";
        return kxztest::FesZipPython(*paquet,
                                     {MEMBRE_ZIP{"[Content_Types].xml", "<Types/>"}, MEMBRE_ZIP{"_rels/.rels", rels},
                                      MEMBRE_ZIP{"rius.dbf", text_gran}, MEMBRE_ZIP{"mapes/m.kxm", "[KeraXon]\r\n"},
                                      MEMBRE_ZIP{"kxzProps/core.xml", "<cp:coreProperties/>"}},
                                     dir / "zip");
    }

    // Unpacks the package into the target folder: 0 when every member was unpacked, 1 when the
    // directory came back with members that failed, 2 for no directory. The names are made
    // before the round: only the call's own allocations are counted.
    static int Desempaqueta(const std::string &carpeta, const std::string &paquet)
    {
        DIRECTORI_KXZ *d = DescomprimeixPaquet(carpeta.c_str(), paquet.c_str(), 0, 0, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr);
        if (!d) return 2;
        const int r = d->nEntradesFallides == 0 ? 0 : 1;
        AlliberaDirectoriKXZ(d);
        return r;
    }

    // Members whose file an unpacking that failed may leave as they were packed.
    std::map<std::string, std::string> empaquetats_;
};

TEST_P(DesempaquetaAssignacionsTest, NoExceptionAndEveryFileWholeOrAsBefore)
{
    const CAS_PAQUET &c = GetParam();
    fs::path paquet;
    ASSERT_TRUE(Paquet(c.tipus, &paquet));
    KxGravadoraBuida();
    const auto abans = Fitxers(dir), abans_tal = Fitxers(dir, true);

    const std::string carpeta = kxztest::Windows(desti), nom_paquet = kxztest::Windows(paquet);
    int r = -1;
    const int64_t total = KxCompteAssignacions([&] { r = Desempaqueta(carpeta, nom_paquet); });
    DesaCacheINI();
    ASSERT_EQ(0, r) << TextCaixes();
    ASSERT_TRUE(KxGravadoraCaixes().empty()) << TextCaixes();
    const auto complet = Fitxers(dir);
    ASSERT_FALSE(complet == abans);
    TornaA(dir, abans_tal);

    COMPTE_RONDES compte{total};
    for (int64_t n : RondesAProvar(total, 12))
    {
        const int inici = compte.Inici();
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(n, [&] { return Desempaqueta(carpeta, nom_paquet); });
        DesaCacheINI();
        SCOPED_TRACE("round " + std::to_string(n) + " of " + std::to_string(total));
        EXPECT_EQ("", ronda.excepcio);
        const auto ara = Fitxers(dir);
        if (ronda.resultat == 0)
            EXPECT_TRUE(ara == complet) << "differing: " << Diferents(ara, complet);
        else
        {
            if (ronda.fallida)
            {
                EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
            }
            for (const auto &[nom, dades] : ara)
            {
                const bool com_abans = abans.count(nom) && abans.at(nom) == dades;
                const bool com_complet = complet.count(nom) && complet.at(nom) == dades;
                const bool empaquetat = empaquetats_.count(nom) && empaquetats_.at(nom) == dades;
                EXPECT_TRUE(com_abans || com_complet || empaquetat) << nom << " neither as before nor whole";
            }
            for (const auto &[nom, dades] : abans)
                EXPECT_TRUE(ara.count(nom)) << nom << " was there before";
        }
        TornaA(dir, abans_tal);
        if (!compte.Segueix(n, ronda, inici)) break;
    }
}

INSTANTIATE_TEST_SUITE_P(KxzZipIKxzx, DesempaquetaAssignacionsTest,
                         ::testing::Values(CAS_PAQUET{"kxz", PAQUET_KXZ}, CAS_PAQUET{"zip", PAQUET_ZIP},
                                           CAS_PAQUET{"kxzx", PAQUET_KXZX}),
                         [](const ::testing::TestParamInfo<CAS_PAQUET> &i) { return std::string(i.param.nom); });
} // namespace
