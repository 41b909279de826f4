// Rewriting one key of a documentation file with each of its allocations failed in turn: nothing
// is thrown, the call answers 0 with the key written or 1 with the file as it was and the memory
// box shown, and no temporary file stays beside it. Every round with KX_TOTES_LES_RONDES=1
// (allocation_rounds.h).
#include "allocations/allocation_rounds.h"
#include "docrel/doc_files_fixture.h"

#include "docrel/doc_utilities.h"

#include <filesystem>
#include <fstream>
#include <string>

using namespace kxassignacions;

namespace
{
class AssignacionsClauDoc : public kxdoc::DocTest
{
};

TEST_F(AssignacionsClauDoc, RewritingOneKey)
{
    const std::string abans = "file title  : T\r\nref. system : x\r\nref. units  : m\r\n";
    const std::string despres = "file title  : T\r\nref. system : UTM-31N-ETRS89\r\nref. units  : m\r\n";
    const std::string base = Nom("k");
    auto escriu = [&] { return EscriuClauDoc(base.c_str(), ".doc", "ref. system", "UTM-31N-ETRS89", 1); };
    std::ofstream(dir / "k.doc", std::ios::binary) << abans;
    const int64_t total = KxCompteAssignacions([&] { ASSERT_EQ(0, escriu()); });
    ASSERT_EQ(despres, Llegeix("k.doc"));
    COMPTE_RONDES compte{total};
    for (int64_t n : RondesAProvar(total, 40))
    {
        const int inici = compte.Inici();
        std::ofstream(dir / "k.doc", std::ios::binary) << abans;
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(n, escriu);
        SCOPED_TRACE("round " + std::to_string(n) + " of " + std::to_string(total));
        EXPECT_EQ("", ronda.excepcio);
        EXPECT_TRUE(ronda.resultat == 0 || ronda.resultat == 1) << ronda.resultat;
        EXPECT_EQ(ronda.resultat == 0 ? despres : abans, Llegeix("k.doc"));
        if (ronda.resultat != 0 && ronda.fallida)
        {
            EXPECT_TRUE(HiHaCaixaDeMemoria()) << TextCaixes();
        }
        for (const auto &e : fs::directory_iterator(dir))
            EXPECT_TRUE(e.path().filename() == "k.doc" || e.path().filename() == "tmp") << e.path();
        if (!compte.Segueix(n, ronda, inici)) break;
    }
}
} // namespace
