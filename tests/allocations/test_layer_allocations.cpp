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
} // namespace
