// Memory running out at each allocation of a copy, one allocation at a time: the copy fails (or,
// for the content dates, goes on without them), the destination shares nothing with the source,
// and both can be released with no leak and no double release, the temporary join files being
// deleted by the source alone.
#include "alloc_failures.h"
#include "img_fixture.h"

using namespace kximg;

namespace
{
class CopiesSenseMemoria : public ImgTest
{
  protected:
    CONJUNT_BANDES *font = nullptr;
    CONJUNT_BANDES referencia{};

    void SetUp() override
    {
        ImgTest::SetUp();
        font = ConjuntComplet();
        ASSERT_EQ(0, CopiaConjuntBandes(&referencia, font));
    }
    void TearDown() override
    {
        KxAcabaComptaAssignacions();
        for (uint32_t i = 0; i < referencia.n_bandes; i++)
            AlliberaBanda(&referencia.bandes[i]);
        free(referencia.bandes);
        free(referencia.NomFitxer);
        free(referencia.TextNODATA);
        AlliberaConjuntBandes(font);
        // The source alone deleted its temporary join files.
        EXPECT_FALSE(Existeix("j1a.dbf"));
        EXPECT_FALSE(Existeix("j3bT.rel"));
        ImgTest::TearDown();
    }

    // The source is as it was and its files are in place; every box said "Out of memory".
    void ComprovaFontIntacta(int64_t k)
    {
        EXPECT_EQ(0, ComparaConjuntBandes(font, &referencia, 0)) << k;
        EXPECT_TRUE(Existeix("j1a.dbf")) << k;
        EXPECT_TRUE(Existeix("j3bT.rel")) << k;
        for (const std::string &c : Caixes())
            EXPECT_EQ(Msg(msg_general::No_mem), c) << k;
        KxGravadoraBuida();
    }

    // Content dates that cannot be copied are left out of a copy that goes on (after message 264).
    static bool DatesDeixades() { return !Caixes().empty(); }

    // Runs `copia` once to count its allocations, then once more failing each in turn; `prepara`
    // readies the destination before each run, `comprova` checks and releases it after (true when
    // the run failed).
    template <typename P, typename C, typename K> void CadaAssignacioFalla(P prepara, C copia, K comprova)
    {
        prepara();
        KxIniciaComptaAssignacions(-1);
        int r = copia();
        int64_t n = KxAcabaComptaAssignacions();
        ASSERT_EQ(0, r);
        ASSERT_GT(n, 10);
        comprova(false, -1);
        ComprovaFontIntacta(-1);
        for (int64_t k = 0; k < n; k++)
        {
            prepara();
            KxIniciaComptaAssignacions(k);
            r = copia();
            KxAcabaComptaAssignacions();
            comprova(r != 0, k);
            ComprovaFontIntacta(k);
        }
    }
};
} // namespace

TEST_F(CopiesSenseMemoria, ACopyOfASetLeavesBothReleasable)
{
    CONJUNT_BANDES *copia = nullptr;
    int fallides = 0;
    CadaAssignacioFalla([&] { copia = static_cast<CONJUNT_BANDES *>(calloc(1, sizeof(CONJUNT_BANDES))); },
                        [&] { return CopiaConjuntBandes(copia, font); },
                        [&](bool fallada, int64_t k)
                        {
                            if (fallada)
                            {
                                fallides++;
                                EXPECT_EQ(0u, copia->n_bandes) << k;
                                EXPECT_EQ(nullptr, copia->bandes) << k;
                                EXPECT_EQ(nullptr, copia->NomFitxer) << k;
                                EXPECT_EQ(nullptr, copia->TextNODATA) << k;
                            }
                            else
                                EXPECT_EQ(3u, copia->n_bandes) << k;
                            AlliberaConjuntBandes(copia);
                        });
    EXPECT_GT(fallides, 30);
}

TEST_F(CopiesSenseMemoria, ACopyOfABandLeavesItReleased)
{
    BANDA_RASTER copia{};
    CadaAssignacioFalla([] {}, [&] { return CopiaBanda(&copia, &font->bandes[1]); },
                        [&](bool fallada, int64_t k)
                        {
                            if (fallada)
                            {
                                EXPECT_EQ(nullptr, copia.NomCamp) << k;
                                EXPECT_EQ(nullptr, copia.JoinTaules) << k;
                                EXPECT_EQ(nullptr, copia.DescripcioBanda) << k;
                                EXPECT_EQ(0, copia.JoinTaulesTemporals) << k;
                            }
                            else if (!DatesDeixades())
                            {
                                EXPECT_EQ(0, ComparaBanda(&copia, &font->bandes[1], 0)) << k;
                            }
                            AlliberaBanda(&copia);
                        });
}

TEST_F(CopiesSenseMemoria, AnAppendedCopyIsCountedOnlyWhenComplete)
{
    // Each run appends to the source itself; a failed run must leave it as it was.
    CadaAssignacioFalla([] {}, [&] { return AfegeixCopiaBanda(font, nullptr, Nom("nova.img").c_str(), 0); },
                        [&](bool fallada, int64_t k)
                        {
                            if (!fallada)
                            {
                                ASSERT_EQ(4u, font->n_bandes) << k;
                                EXPECT_STREQ("4", font->bandes[3].NomCamp);
                                EXPECT_STREQ("4", font->bandes[3].index);
                                // The appended copy does not own the temporary files.
                                EXPECT_EQ(0, font->bandes[3].JoinTaulesTemporals);
                                AlliberaBanda(&font->bandes[3]);
                                font->n_bandes = 3;
                            }
                            EXPECT_EQ(3u, font->n_bandes) << k;
                        });
}

TEST_F(CopiesSenseMemoria, ACopyOfABandSetHandleLeavesBothReleasable)
{
    TAULA_BD taula;
    InicialitzaTaulaBD(&taula, TAULA_BD_BANDES, font, 2);
    taula.NomRel = Txt("capa.rel");
    TAULA_BD copia;
    CadaAssignacioFalla([] {}, [&] { return CopiaTaulaBD(&copia, &taula); },
                        [&](bool fallada, int64_t k)
                        {
                            if (!fallada && !DatesDeixades())
                            {
                                EXPECT_EQ(0, ComparaTaulaBD(&copia, &taula, 0)) << k;
                            }
                            AlliberaTaulaBD(&copia);
                        });
    // The set goes back to the fixture, which releases it.
    free(taula.NomRel);
}
