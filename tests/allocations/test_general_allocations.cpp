// The general services with each of their allocations failed in turn: a call answers with its
// failure after the memory message, never with an exception; it leaves the user's file as it was
// and nothing beside it, or does its work whole.
#include "allocations/allocation_rounds.h"
#include "helpers/message_fixture.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/message_boxes.h"

#include <cstdio>
#include <cstring>
#include <functional>

using namespace kxassignacions;

namespace
{
class ServeisGeneralsSenseMemoria : public kxsuport::ProvaAmbMissatges
{
  protected:
    ServeisGeneralsSenseMemoria() : ProvaAmbMissatges({"kx_alloc_gen_"}) {}

    // Walks every allocation of `operacio` (true when it did its work) on the folder that holds
    // `abans`: each round leaves the folder as `abans` (the call failing, after the memory box
    // when the failure was reached) or as the whole run leaves it (the call succeeding).
    void Recorre(const char *nom, const std::map<std::string, std::string> &abans,
                 const std::function<bool()> &operacio)
    {
        SCOPED_TRACE(nom);
        TornaA(dir, abans);
        const int64_t total = KxCompteAssignacions([&] { ASSERT_TRUE(operacio()); });
        DesaCacheINI();
        const auto complet = Fitxers(dir, true);
        ASSERT_NE(abans, complet);
        for (int64_t k = 0; k < total && !HasFailure(); k++)
        {
            TornaA(dir, abans);
            KxGravadoraBuida();
            const RONDA r = FesRonda(k, [&] { return operacio() ? 1 : 0; });
            DesaCacheINI();
            EXPECT_EQ("", r.excepcio) << "allocation " << k;
            const auto ara = Fitxers(dir, true);
            if (r.resultat)
                EXPECT_EQ(complet, ara) << "allocation " << k << ", differing: " << Diferents(ara, complet);
            else
            {
                EXPECT_EQ(abans, ara) << "allocation " << k << ", differing: " << Diferents(ara, abans);
                if (r.fallida) EXPECT_TRUE(HiHaCaixaDeMemoria()) << "allocation " << k << "\n" << TextCaixes();
            }
        }
        TornaA(dir, abans);
    }
};

TEST_F(ServeisGeneralsSenseMemoria, ReplacingAFile)
{
    const std::string desti = Nom("a.txt");
    const std::map<std::string, std::string> abans = {{"a.txt", "vell\r\n"}};
    Recorre("through a stream", abans, [&] {
        SUBSTITUCIO_FITXER s;
        FILE *f = ObreSubstitucioFitxer(&s, desti.c_str(), "wt");
        return f && fputs("nou\n", f) >= 0 && ConfirmaSubstitucioFitxer(&s);
    });
    // The name comes back as a C++ text: memory running out there throws, with nothing made.
    Recorre("through a sibling file", abans, [&] {
        std::string temporal;
        try
        {
            temporal = CreaFitxerTemporalGerma(desti.c_str());
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
            return false;
        }
        if (temporal.empty()) return false;
        FILE *f = ObreFitxer(temporal.c_str(), "wb");
        const bool escrit = f && fputs("nou\r\n", f) >= 0;
        if (f) fclose(f);
        if (!escrit)
        {
            DescartaFitxerTemporal(temporal.c_str());
            return false;
        }
        return SubstitueixFitxerPerTemporal(temporal.c_str(), desti.c_str());
    });
}
} // namespace
