// Rewriting one key of a documentation file with one write failed in turn (one failed write, or a
// full disk from that write on): the call answers 0 with the key written or 1 with the file as it
// was (its callers tell why), and no temporary file stays beside it. Every round is walked.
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
    CaminaEscriptures(
        dir, GetParam(), 1000,
        [&] { return EscriuClauDoc(base.c_str(), ".doc", "ref. system", "UTM-31N-ETRS89", 1) == 0 ? 0 : 1; },
        [](const RONDA &ronda, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        {
            EXPECT_EQ("", ronda.excepcio);
            EXPECT_TRUE(ara == (ronda.resultat == 0 ? e.complet : e.abans)) << Diferents(ara, e.abans);
        });
}

INSTANTIATE_TEST_SUITE_P(Modes, EscripturesFallidesClauDoc, ::testing::Values(FALLADA_TRANSITORIA, FALLADA_DISC_PLE),
                         [](const ::testing::TestParamInfo<MODE_FALLADA_ESCRIPTURA> &i)
                         { return std::string(i.param == FALLADA_DISC_PLE ? "full_disk" : "one_failed_write"); });
} // namespace
