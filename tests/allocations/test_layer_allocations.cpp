// The units that put a result layer in place of an earlier one, with each of their allocations
// failed in turn: a temporary layer is made whole or leaves nothing behind; a layer replaced
// takes its new files all or none.
#include "allocations/allocation_rounds.h"
#include "helpers/message_fixture.h"

#include "general/message_boxes.h"
#include "vector/layer_replacement.h"

#include <cstdlib>

using namespace kxassignacions;

namespace
{
class CapesSenseMemoria : public kxsuport::ProvaAmbMissatges
{
  protected:
    CapesSenseMemoria() : ProvaAmbMissatges({"kx_alloc_capa_"}) {}
};

TEST_F(CapesSenseMemoria, ATemporaryLayerIsMadeOrLeavesNothing)
{
    const std::string base = Nom("resultat_de_la_capa");
    char *feta = nullptr;
    // The layer's name comes back as a heap text; memory running out throws, as in the library.
    auto crea = [&] {
        try
        {
            feta = CreaCapaTemporal(base.c_str(), ".pnt");
            return feta ? 1 : 0;
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
            return 0;
        }
    };
    // What a layer made holds, taken away.
    auto desfes = [&] {
        DescartaCapaTemporal(feta);
        free(feta);
        feta = nullptr;
    };
    const auto abans = Fitxers(dir, true);
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(1, crea()); });
    ASSERT_EQ(abans.size() + 1, Fitxers(dir, true).size());
    desfes();
    for (int64_t k : RondesAProvar(total, 40))
    {
        KxGravadoraBuida();
        const RONDA r = FesRonda(k, crea);
        EXPECT_EQ("", r.excepcio) << k;
        EXPECT_EQ(abans.size() + r.resultat, Fitxers(dir, true).size()) << "allocation " << k;
        if (!r.resultat && r.fallida) EXPECT_TRUE(HiHaCaixaDeMemoria()) << "allocation " << k;
        desfes();
        if (HasFailure()) break;
    }
}
TEST_F(CapesSenseMemoria, AReplacedLayerIsAsItWasOrWholeAndNothingBeside)
{
    const std::string base = Nom("r"), temporal = Nom("t");
    auto posa = [&](const char *b, const char *marca) {
        Escriu(dir / (std::string(b) + ".pnt"), std::string("pnt ") + marca);
        Escriu(dir / (std::string(b) + "T.dbf"), std::string("dbf ") + marca);
        Escriu(dir / (std::string(b) + "T.rel"), std::string("[ETIQUETES]\r\nmarca=") + marca + "\r\n");
    };
    posa("r", "vell");
    const auto abans = Fitxers(dir, true);
    posa("t", "nou");
    const auto amb_temporal = Fitxers(dir, true);
    int r = -1;
    const int64_t total = KxCompteAssignacions([&] { r = SubstitueixCapaPerTemporal(temporal.c_str(), base.c_str(), ".pnt"); });
    DesaCacheINI();
    ASSERT_EQ(0, r);
    const auto complet = Fitxers(dir, true);
    for (int64_t k : RondesAProvar(total, 30))
    {
        SCOPED_TRACE("round " + std::to_string(k) + " of " + std::to_string(total));
        TornaA(dir, amb_temporal);
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(k, [&] { return SubstitueixCapaPerTemporal(temporal.c_str(), base.c_str(), ".pnt"); });
        DesaCacheINI();
        EXPECT_EQ("", ronda.excepcio);
        const auto ara = Fitxers(dir, true);
        if (ronda.resultat == 0)
            EXPECT_TRUE(ara == complet) << "differing: " << Diferents(ara, complet);
        else
        {
            EXPECT_TRUE(ara == abans) << "differing: " << Diferents(ara, abans);
            if (ronda.fallida) EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
        if (HasFailure()) break;
    }
}
} // namespace
