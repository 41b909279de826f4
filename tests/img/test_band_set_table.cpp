// A band set reached, copied, compared and released through the table handle, its bands read as
// the fields of a table.
#include "img_fixture.h"

#include "messages/general.h"

using namespace kximg;

namespace
{
// Puts a complete band set behind a table handle. The handle owns the set, and c is only a
// shortcut to it that must not be released separately.
class TaulaBandes : public ImgTest
{
  protected:
    TAULA_BD taula{};
    CONJUNT_BANDES *c = nullptr;

    void SetUp() override
    {
        ImgTest::SetUp();
        InicialitzaTaulaBD(&taula, TAULA_BD_BUIDA, nullptr, 0);
        c = CreaTaulaBDBandes(&taula);
        ASSERT_NE(nullptr, c);
        // CreaTaulaBDBandes gives the handle its type and a set of its own. That set is freed and
        // the complete one takes its place at once, so the handle never keeps a dangling pointer.
        AlliberaConjuntBandes(c);
        c = ConjuntComplet();
        taula.taula = c;
        taula.NomRel = Txt(Nom("capaI.rel"));
        // The three bands are made to differ: band 0 stays numeric, band 1 becomes text, and band
        // 2 loses its name and gets another type.
        c->bandes[1].TipusCompressio = Tipus(CODI_TIPUS_RASTER_TEXT);
        free(c->bandes[2].NomCamp);
        c->bandes[2].NomCamp = nullptr;
        c->bandes[2].TipusCompressio = Tipus(8);
        // Slot 1 of band 0 is now empty and slot 3 holds a single blank, the two forms of a
        // description that says nothing.
        c->bandes[0].descriptor[1][0] = '\0';
        snprintf(c->bandes[0].descriptor[3], MIDA_DESCRIPTOR_BANDA, " ");
    }
    void TearDown() override
    {
        // One test has already released the handle by this point, so a second release must do no
        // harm.
        AlliberaTaulaBD(&taula);
        ImgTest::TearDown();
    }
};
} // namespace

TEST_F(TaulaBandes, BandsAreTheFieldsOfTheTable)
{
    EXPECT_EQ(3u, DonaNCampsBD(&taula));
    EXPECT_EQ(nullptr, DonaBDXPDeTaulaBD(&taula));
    EXPECT_STREQ("B1", DonaNomCampBD(&taula, 0, false));
    // A band without a name and an index past the last band both give an empty text, so the answer
    // does not tell them apart.
    EXPECT_STREQ("", DonaNomCampBD(&taula, 2, false));
    EXPECT_STREQ("", DonaNomCampBD(&taula, 3, false));
    EXPECT_EQ('N', DonaTipusCampBD(&taula, 0, 0));
    EXPECT_EQ('C', DonaTipusCampBD(&taula, 0, 1));
    // The address is that of the band's own member, so changes made through it reach the set.
    EXPECT_EQ(&c->bandes[2].Qualitat, DonaParametresQualitatCampBD(&taula, 2));
    EXPECT_EQ(nullptr, DonaParametresQualitatCampBD(&taula, 3));

    EXPECT_EQ(&c->bandes[1], DonaBandaConjunt(c, 1));
    EXPECT_EQ(nullptr, DonaBandaConjunt(c, 3));
    EXPECT_STREQ("desc 0 slot 2", DonaDescripcioCampBandes(c, 0, 2, false));
    // A blank description falls back on the name, unless strictly asked.
    EXPECT_STREQ("B1", DonaDescripcioCampBandes(c, 0, 1, false));
    EXPECT_STREQ("B1", DonaDescripcioCampBandes(c, 0, 3, false));
    // The strict form returns what is stored, the blank included, and never the name.
    EXPECT_STREQ(" ", DonaDescripcioCampBandes(c, 0, 3, true));
    EXPECT_STREQ("", DonaDescripcioCampBandes(c, 0, 1, true));
    EXPECT_STREQ("", DonaDescripcioCampBandes(c, 9, 0, false));
    EXPECT_EQ(3u, DonaAmpladaCampConsultaBandes(c, 0));
    // Width 0 is the answer both for the text band and for band 3, which does not exist.
    EXPECT_EQ(0u, DonaAmpladaCampConsultaBandes(c, 1));
    EXPECT_EQ(40u, DonaAmpladaCampConsultaBandes(c, 2));
    EXPECT_EQ(0u, DonaAmpladaCampConsultaBandes(c, 3));

    EXPECT_EQ(Msg(msg_general::Raster_multibanda), DonaNomOrigenConjuntBandes(c));
    c->n_bandes = 1;
    EXPECT_EQ(Msg(msg_general::Raster_una_banda), DonaNomOrigenConjuntBandes(c));
    // The count was lowered only to obtain the single-band name. It must be 3 again before
    // release, or the other two bands would be left out.
    c->n_bandes = 3;

    // The handle's accessors give the same answers.
    EXPECT_STREQ("desc 0 slot 2", DonaDescripcioCampBD(&taula, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, false, 2));
    EXPECT_STREQ("B1", DonaDescripcioCampBD(&taula, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, false, 1));
    EXPECT_STREQ(" ", DonaDescripcioEstrictaCampBD(&taula, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, false, 3));
    // The band index is the last argument here: 2 asks for the third band, whose width is 40.
    EXPECT_EQ(40u, DonaAmpladaCampConsultaBD(&taula, 0, 2));
    EXPECT_EQ(Msg(msg_general::Raster_multibanda), DonaNomOrigenTaulaBD(&taula));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TaulaBandes, ABandShowsAWidthButHoldsNoRecordWidth)
{
    // The width a band shows with as a field, for every question about display.
    EXPECT_EQ(3u, DonaAmpladaCampConsultaBD(&taula, 0, 0));
    EXPECT_EQ(40u, DonaAmpladaCampConsultaBD(&taula, 0, 2));
    EXPECT_TRUE(Caixes().empty());
    // A record width is no question for a band set: the internal error, and 0.
    EXPECT_EQ(0u, DonaAmpladaCampBD(&taula, 0));
    // No message was pending before the call above, so this single one comes from it.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("odbc_dbf")) << Caixes()[0];
}

TEST_F(TaulaBandes, ABandSetIsCopiedComparedAndReleasedThroughItsHandle)
{
    // The copy starts uninitialized, so CopiaTaulaBD has to fill it without reading or releasing
    // any earlier content.
    TAULA_BD copia;
    ASSERT_EQ(0, CopiaTaulaBD(&copia, &taula));
    EXPECT_EQ(TAULA_BD_BANDES, copia.tipus);
    // The copy has a set of its own, which is why the edits below leave the original unchanged.
    EXPECT_NE(taula.taula, copia.taula);
    EXPECT_EQ(0, ComparaTaulaBD(&taula, &copia, 0));
    // A difference inside a band is a difference of the tables, with any flags.
    auto *cc = static_cast<CONJUNT_BANDES *>(copia.taula);
    cc->bandes[0].MostrarUnitats = 1;
    EXPECT_EQ(1, ComparaTaulaBD(&taula, &copia, 0));
    EXPECT_EQ(1, ComparaTaulaBD(&taula, &copia, 1));
    cc->bandes[0].MostrarUnitats = 0;
    cc->MostrarUnitats = 1;
    EXPECT_EQ(1, ComparaTaulaBD(&copia, &taula, 0));
    cc->MostrarUnitats = 0;
    EXPECT_EQ(0, ComparaTaulaBD(&copia, &taula, 0));
    AlliberaTaulaBD(&copia);
    EXPECT_EQ(TAULA_BD_BUIDA, copia.tipus);
    EXPECT_EQ(nullptr, copia.taula);
    // The copy does not own the temporary join files, so its release leaves them on disk for the
    // original.
    EXPECT_TRUE(Existeix("j1a.dbf"));

    // An array of associated tables with a band set among them.
    TAULA_BD *taules = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(0, CopiaTaulesAssociades(&taules, &n, &taula, 1));
    ASSERT_EQ(1u, n);
    EXPECT_EQ(0, ComparaTaulaBD(&taules[0], &taula, 0));
    // The contents of the element go first, then the array that holds it.
    AlliberaTaulaBD(&taules[0]);
    free(taules);
    EXPECT_TRUE(Existeix("j1a.dbf"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TaulaBandes, TheHandleReleasesTheSetWithItsTemporaryFiles)
{
    AlliberaTaulaBD(&taula);
    // Unlike a copy, the original set owns its temporary files, and releasing it deletes them.
    EXPECT_FALSE(Existeix("j1a.dbf"));
    EXPECT_FALSE(Existeix("j2bT.rel"));
    // The cleared pointers are what allows TearDown to release the same handle again.
    EXPECT_EQ(nullptr, taula.taula);
    EXPECT_EQ(nullptr, taula.NomRel);
    EXPECT_TRUE(Caixes().empty());
}
