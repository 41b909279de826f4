// The unpacking of KXZ, zip and ".kxzx" packages with one allocation failed in turn: the call
// answers with its directory or null, never an exception; an unpacking that failed (null, or a
// member counted as failed) shows the memory box and leaves every file either as it was before
// or as a run without failure writes it (a main document may stay as it was packed, its
// references not rewritten), never another way; one that succeeded leaves what a run without
// failure leaves. Every round with KX_TOTES_LES_RONDES=1 (allocation_rounds.h).
#include "allocations/allocation_rounds.h"
#include "kxz/kxz_earlier_unpacking.h"

#include "kxz/dependencies.h"
#include "kxz/opc.h"
#include "kxz/own_gatherers.h"
#include "kxz/unpack.h"

using namespace kxassignacions;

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

    // The package of the case, with files of an earlier unpacking where members land.
    ::testing::AssertionResult Paquet(TIPUS_PAQUET tipus, fs::path *paquet)
    {
        const kxztest::TIPUS_PAQUET_ANTERIOR t = tipus == PAQUET_KXZ   ? kxztest::PAQUET_ANTERIOR_KXZ
                                                 : tipus == PAQUET_ZIP ? kxztest::PAQUET_ANTERIOR_ZIP
                                                                       : kxztest::PAQUET_ANTERIOR_KXZX;
        return kxztest::PaquetSobreDesempaquetatAnterior(t, dir, desti, paquet, &empaquetats_);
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
