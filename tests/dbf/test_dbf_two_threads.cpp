// Two threads of one process adding a field each to one table at once: the second waits for the
// first's change to end, so that both fields stand in the table and in its ".rel".
#include "dbf_rewrite_support.h"
#include "kx_test_threads.h"

#include "dbf/dbf_add_fields.h"
#include "general/ini.h"
#include "general/ini_cache.h"


using namespace kxdbf;

namespace
{
// Rounds enough for the two to meet in every order, run in batches of a test each (each round
// rewrites the table and its ".rel" twice under a journal).
const int RONDES_FILS = 10;
const int LOTS_FILS = 5;

class DbfDosFilsTest : public DbfTaulaRelTest, public ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_P(DbfDosFilsTest, TwoThreadsAddingAFieldEachKeepBothInTheTableAndItsRel)
{
    const CAMP_BD_XP camps[2] = {CampNou("ALT", "Altura"), CampNou("AMPLE", "Amplada")};
    for (int ronda = GetParam() * RONDES_FILS / LOTS_FILS; ronda < (GetParam() + 1) * RONDES_FILS / LOTS_FILS;
         ronda++)
    {
        TaulaDescrita();
        int resultats[2] = {-1, -1};
        KxFilsAlhora(2, [&](int i)
                     { resultats[i] = CreaCamp(taula.c_str(), 1, DESPRES_DARRER_CAMP, &camps[i], 1, 1, 1, 0, 0); });
        ASSERT_EQ(1, resultats[0]) << "round " << ronda;
        ASSERT_EQ(1, resultats[1]) << "round " << ronda;
        BASE_DADES_XP *bd = ObreDBFAmbREL(taula.c_str());
        ASSERT_NE(nullptr, bd) << "round " << ronda;
        const std::string camps_taula = NomsCamps(bd);
        EXPECT_EQ(2u, bd->nregistres);
        AlliberaBDXP(bd);
        EXPECT_TRUE(camps_taula == "ID,NOM,COTA,ALT,AMPLE" || camps_taula == "ID,NOM,COTA,AMPLE,ALT")
            << "round " << ronda << ": " << camps_taula;
        EXPECT_EQ("Altura", Valor("TAULA_PRINCIPAL:ALT", "descriptor")) << "round " << ronda;
        EXPECT_EQ("Amplada", Valor("TAULA_PRINCIPAL:AMPLE", "descriptor")) << "round " << ronda;
        EXPECT_EQ("Cota", Valor("TAULA_PRINCIPAL:COTA", "descriptor")) << "round " << ronda;
        EXPECT_TRUE(Caixes().empty()) << "round " << ronda;
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Lots, DbfDosFilsTest, ::testing::Range(0, LOTS_FILS));
