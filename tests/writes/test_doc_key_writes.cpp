// Rewriting one key of a documentation file through failed writes, kills and power cuts: the call
// answers 0 with the key written or 1 with the file as it was (its callers tell why), the next use
// after a kill or a power cut finds it as it was or written, and no temporary file stays beside
// it. Every round is walked in the failing modes, a spread in the others.
#include "docrel/doc_files_fixture.h"
#include "writes/write_rounds.h"

#include "docrel/doc_utilities.h"

#include <fstream>

using namespace kxescriptures;

namespace
{
class EscripturesFallidesClauDoc : public kxdoc::DocTest, public ::testing::WithParamInterface<MODE_FALLADA_ESCRIPTURA>
{
  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        DocTest::TearDown();
    }
};

TEST_P(EscripturesFallidesClauDoc, RewritingOneKey)
{
    std::ofstream(dir / "k.doc", std::ios::binary) << "file title  : T\r\nref. system : x\r\nref. units  : m\r\n";
    const std::string base = Nom("k");
    // The call tells its failure by its result alone: its callers name the file.
    // A kill or a power cut forks a process a round: the first, the last and one between.
    CaminaEscriptures(
        dir, GetParam(), EsModeFinal(GetParam()) ? 3 : 1000,
        [&] { return EscriuClauDoc(base.c_str(), ".doc", "ref. system", "UTM-31N-ETRS89", 1) == 0 ? 0 : 1; },
        [](const RONDA &ronda, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        {
            EXPECT_EQ("", ronda.excepcio);
            EXPECT_TRUE(ara == (ronda.resultat == 0 ? e.complet : e.abans)) << Diferents(ara, e.abans);
        });
}

INSTANTIATE_TEST_SUITE_P(Modes, EscripturesFallidesClauDoc,
                         ::testing::Values(FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT,
                                           FALLADA_TALL),
                         [](const ::testing::TestParamInfo<MODE_FALLADA_ESCRIPTURA> &i)
                         {
                             std::string m = NomMode(i.param);
                             for (char &c : m)
                                 if (c == ' ') c = '_';
                             return m;
                         });
} // namespace
