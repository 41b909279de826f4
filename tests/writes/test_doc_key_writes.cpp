// Rewriting one key of a documentation file through failed writes, kills and power cuts: the call
// answers 0 with the key written or 1 with the file as it was (its callers tell why), the next use
// after a kill or a power cut finds it as it was or written, and no temporary file stays beside
// it. The same for a documentation file written whole. A spread of the rounds (each waits for the
// journal of temporaries on the disk; every round with KX_TOTES_LES_RONDES=1, kx_test_rounds.h).
#include "docrel/doc_files_fixture.h"
#include "writes/write_rounds.h"

#include "docrel/doc_keys.h"
#include "docrel/doc_utilities.h"

#include <cstdlib>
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

// A kill or a power cut forks a process a round: the first, the last and one between.
int64_t Rondes(MODE_FALLADA_ESCRIPTURA mode)
{
    return EsModeFinal(mode) ? 3 : 12;
}

TEST_P(EscripturesFallidesClauDoc, RewritingOneKey)
{
    std::ofstream(dir / "k.doc", std::ios::binary) << "file title  : T\r\nref. system : x\r\nref. units  : m\r\n";
    const std::string base = Nom("k");
    // The call tells its failure by its result alone: its callers name the file.
    CaminaEscriptures(
        dir, GetParam(), Rondes(GetParam()),
        [&] { return EscriuClauDoc(base.c_str(), ".doc", "ref. system", "UTM-31N-ETRS89", 1) == 0 ? 0 : 1; },
        [](const RONDA &ronda, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        {
            EXPECT_EQ("", ronda.excepcio);
            // A failure after the new file took the old one's name (its folder's flush) leaves it
            // in place, not yet durable.
            EXPECT_TRUE(ara == e.complet || (ronda.resultat != 0 && ara == e.abans)) << Diferents(ara, e.abans);
        });
}

// A documentation file written whole (its keys, then its comment with this program's trace): as it
// was or written, and no replacement beside it.
TEST_P(EscripturesFallidesClauDoc, WritingTheWholeFile)
{
    std::ofstream(dir / "w.doc", std::ios::binary) << "file title  : vell\n";
    const std::string fitxer = Nom("w.doc"), claus = "file title  : T\nref. system : x\n";
    // The trace holds the time: added once here, so that every round writes the same comment.
    char *comentari = nullptr;
    ASSERT_EQ(0, EscriuTextDoc(Nom("traca.doc").c_str(), claus, &comentari));
    fs::remove(dir / "traca.doc");
    CaminaEscriptures(dir, GetParam(), Rondes(GetParam()),
                      [&]
                      {
                          char *c = strdup(comentari);
                          const int r = EscriuTextDoc(fitxer.c_str(), claus, &c);
                          free(c);
                          return r == 0 ? 0 : 1;
                      });
    free(comentari);
}

INSTANTIATE_TEST_SUITE_P(Modes, EscripturesFallidesClauDoc,
                         ::testing::Values(FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT,
                                           FALLADA_TALL),
                         NomProvaMode);
} // namespace
