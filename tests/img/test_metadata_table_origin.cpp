// The origin marks of a main table taken over from another metadata record: the handle, its
// fields and the fields of an associated table all take the code, and the descriptions move to
// the language slots of the record that takes the table.
#include "img_fixture.h"

#include "img/metadata_table_origin.h"
#include "rel/metadata_languages.h"

using namespace kximg;

namespace
{
class OrigenTaula : public ImgTest
{
  protected:
    TAULA_BD taula{};
    BASE_DADES_XP *bd = nullptr, *associada = nullptr;

    void SetUp() override
    {
        ImgTest::SetUp();
        bd = CreaBDXP(2);
        associada = CreaBDXP(1);
        for (BASE_DADES_XP *b : {bd, associada})
            for (uint32_t i = 0; i < b->ncamps; i++)
                for (int s = 0; s < 4; s++)
                    snprintf(b->Camp[i].descripcio[s], MIDA_DESCRIPCIO_CAMP_DBF, "%s%u-%d",
                             b == bd ? "t" : "a", i, s);
        InicialitzaTaulaBD(&taula, TAULA_BD_DBF, bd, 0);
        CAMP_BD_XP &c = bd->Camp[1];
        c.NTaulesAssociades = 1;
        c.TaulaAssociada = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
        InicialitzaTaulaBD(&c.TaulaAssociada[0], TAULA_BD_DBF, associada, RELACIO_N_1_DICC);
    }
    void TearDown() override
    {
        // The associated tables are their maker's to release.
        CAMP_BD_XP &c = bd->Camp[1];
        AlliberaTaulaBD(&c.TaulaAssociada[0]);
        free(c.TaulaAssociada);
        c.TaulaAssociada = nullptr;
        c.NTaulesAssociades = 0;
        AlliberaTaulaBD(&taula);
        ImgTest::TearDown();
    }

    static IDIOMES_MD Idiomes(int32_t cat, int32_t spa, int32_t eng, int32_t alt)
    {
        IDIOMES_MD i{};
        i.SlotCatala = cat;
        i.SlotCastella = spa;
        i.SlotAngles = eng;
        i.SlotAlternatiu = alt;
        return i;
    }
};

TEST_F(OrigenTaula, DescriptionsMoveByLanguageAndEveryFieldTakesOrigin7)
{
    // From (Catalan 0, English 1, alternative 2) to (English 0, Catalan 1): the alternative goes.
    IDIOMES_MD font = Idiomes(0, SLOT_IDIOMA_MD_CAP, 1, 2);
    IDIOMES_MD desti = Idiomes(1, SLOT_IDIOMA_MD_CAP, 0, SLOT_IDIOMA_MD_CAP);
    ASSERT_EQ(0, AdaptaTaulaBDIdiomesMD(&taula, &desti, &font));
    EXPECT_EQ(7, taula.NoEscriureAlREL);
    EXPECT_EQ(7, bd->Camp[1].TaulaAssociada[0].NoEscriureAlREL);
    for (BASE_DADES_XP *b : {bd, associada})
        for (uint32_t i = 0; i < b->ncamps; i++)
        {
            std::string arrel = (b == bd ? "t" : "a") + std::to_string(i);
            EXPECT_EQ(7, b->Camp[i].NivellJerarquic);
            EXPECT_EQ(arrel + "-1", b->Camp[i].descripcio[0]);
            EXPECT_EQ(arrel + "-0", b->Camp[i].descripcio[1]);
            EXPECT_STREQ("", b->Camp[i].descripcio[2]);
            EXPECT_STREQ("", b->Camp[i].descripcio[3]);
        }
    EXPECT_EQ(1, AdaptaTaulaBDIdiomesMD(nullptr, &desti, &font));
    EXPECT_EQ(1, AdaptaTaulaBDIdiomesMD(&taula, nullptr, &font));
}

TEST_F(OrigenTaula, MarkingReachesEveryTableAndField)
{
    MarcaOrigenTaulaBD(&taula, 3);
    EXPECT_EQ(3, taula.NoEscriureAlREL);
    EXPECT_EQ(3, bd->Camp[0].NivellJerarquic);
    EXPECT_EQ(3, bd->Camp[1].NivellJerarquic);
    EXPECT_EQ(3, bd->Camp[1].TaulaAssociada[0].NoEscriureAlREL);
    EXPECT_EQ(3, associada->Camp[0].NivellJerarquic);
    EXPECT_STREQ("t0-0", bd->Camp[0].descripcio[0]); // descriptions untouched
    MarcaOrigenTaulaBD(nullptr, 3);
}
} // namespace
