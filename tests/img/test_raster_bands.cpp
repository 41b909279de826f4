/*
 * Tests the creation, deep copy, comparison and release of raster bands and band sets, and the
 * linear maps between an extent and a reference envelope. A band with JoinTaulesTemporals set also
 * answers for its join files on disk; a copy duplicates the memory but not that duty, so the tests
 * release the copy first and check which files remain. AlliberaBanda empties a band and leaves its
 * struct to the caller, while AlliberaConjuntBandes also frees the set itself, which decides how
 * each test cleans up. The transform tests set EXTENT, call CalculaTransfEnvolupants and read the
 * result from transformacio.
 */
#include "img_fixture.h"

#include "img/extent.h"

#include <cmath>

using namespace kximg;

namespace
{
class Bandes : public ImgTest
{
};

// The entries are pairs of factor and offset: 0-1 take extent x to reference x, 2-3 do the same
// for y, and 4-5 and 6-7 go back from reference to extent. A pair of zeros stands for the
// identity, not for a map onto 0. The vector is indexed unchecked, so it must hold
// N_TRANSFORMACIONS_AMBIT values.
void ExpectTransformacions(const AMBIT &a, const std::vector<double> &t)
{
    for (int i = 0; i < N_TRANSFORMACIONS_AMBIT; i++)
    {
        EXPECT_TRUE(std::isfinite(a.transformacio[i])) << i;
        EXPECT_DOUBLE_EQ(t[i], a.transformacio[i]) << i;
    }
}
} // namespace

TEST_F(Bandes, NewBandsAndSetsHoldTheirDefaults)
{
    BANDA_RASTER *b = CreaBandes(2);
    ASSERT_NE(nullptr, b);
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(BANDA_VISIBLE, b[i].visible);
        EXPECT_EQ(TRACTAMENT_QUANTITATIU_CONTINU, b[i].TractamentVariable);
        EXPECT_STREQ("?", b[i].unitats);
        EXPECT_STREQ("?", b[i].ResolutionUnits);
        // The range starts inverted, minimum above maximum, so no value lies in it until real
        // statistics are stored.
        EXPECT_EQ(2.9e+301, b[i].estadistiques.minim);
        EXPECT_EQ(-2.9e+301, b[i].estadistiques.maxim);
        EXPECT_EQ(2.9e+301, b[i].IluminationElevationAngle);
        EXPECT_EQ(2.9e+301, b[i].IluminationAzimuthAngle);
        EXPECT_EQ(2.9e+301, b[i].ambit.EXTENT.MinX);
        EXPECT_EQ(-2.9e+301, b[i].ambit.EXTENT.MaxY);
        EXPECT_EQ(2.9e+301, b[i].ambit.CartographicPrincipalPointOfSymmetry[2]);
        EXPECT_EQ(0, b[i].ambit.AmbitGlobal.MaxX);
        EXPECT_EQ(nullptr, b[i].NomCamp);
        EXPECT_EQ(nullptr, b[i].TipusCompressio);
        EXPECT_EQ(nullptr, b[i].DescripcioBanda);
        EXPECT_EQ(0u, b[i].NJoinTaules);
    }
    // The contents of each band go first, since the array that holds their pointers is freed as
    // one block afterwards.
    for (int i = 0; i < 2; i++)
        AlliberaBanda(&b[i]);
    free(b);

    CONJUNT_BANDES *c = CreaConjuntBandes();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(0u, c->n_bandes);
    EXPECT_EQ(nullptr, c->bandes);
    EXPECT_EQ(0, c->TractamentVariable);
    // Zero-filling alone would not make a valid new set: this field starts at -1 and CalibRadiom
    // at 3.
    EXPECT_EQ(-1, c->ToneGradation);
    EXPECT_EQ(3, c->CalibRadiom);
    EXPECT_STREQ("?", c->unitats);
    EXPECT_STREQ("?", c->unitatsWavelength);
    EXPECT_STREQ("?", c->unitatsL);
    EXPECT_EQ(2.9e+301, c->IluminationAzimuthAngle);
    AlliberaConjuntBandes(c);
}

TEST_F(Bandes, AHandleBecomesABandSet)
{
    TAULA_BD t;
    InicialitzaTaulaBD(&t, TAULA_BD_BUIDA, nullptr, 0);
    CONJUNT_BANDES *c = CreaTaulaBDBandes(&t);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(TAULA_BD_BANDES, t.tipus);
    // The handle points at the very set that was returned, so releasing the handle releases c,
    // which must not be freed again.
    EXPECT_EQ(c, t.taula);
    EXPECT_EQ(2, t.TipusRelacio);
    EXPECT_EQ(nullptr, CreaTaulaBDBandes(nullptr));
    AlliberaTaulaBD(&t);
    EXPECT_EQ(TAULA_BD_BUIDA, t.tipus);
    EXPECT_EQ(nullptr, t.taula);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Bandes, AFullSetIsCopiedComparedAndReleased)
{
    CONJUNT_BANDES *font = ConjuntComplet();
    CONJUNT_BANDES copia{};
    ASSERT_EQ(0, CopiaConjuntBandes(&copia, font));
    // Comparing in both directions catches a comparison that only looks at what its first argument
    // holds.
    EXPECT_EQ(0, ComparaConjuntBandes(font, &copia, 0));
    EXPECT_EQ(0, ComparaConjuntBandes(&copia, font, 0));

    // Nothing owned is shared.
    ASSERT_EQ(3u, copia.n_bandes);
    EXPECT_NE(font->bandes, copia.bandes);
    EXPECT_NE(font->NomFitxer, copia.NomFitxer);
    for (uint32_t i = 0; i < 3; i++)
    {
        const BANDA_RASTER &a = font->bandes[i], &b = copia.bandes[i];
        // Pointers to members let one loop check each text twice: a different address, so it was
        // duplicated, and equal content.
        for (auto p :
             {&BANDA_RASTER::index, &BANDA_RASTER::NomCamp, &BANDA_RASTER::NomFitxer,
              &BANDA_RASTER::UbicacioAlternativa, &BANDA_RASTER::BaseAlternativa, &BANDA_RASTER::TextNODATA})
        {
            EXPECT_NE(a.*p, b.*p);
            EXPECT_STREQ(a.*p, b.*p);
        }
        EXPECT_NE(a.Separa.text[1], b.Separa.text[1]);
        EXPECT_NE(a.JoinTaules, b.JoinTaules);
        EXPECT_NE(a.JoinTaules[0].taula, b.JoinTaules[0].taula);
        EXPECT_NE(a.ambit.ContentDate, b.ambit.ContentDate);
        EXPECT_EQ(2u, b.ambit.nContentDate);
        EXPECT_NE(a.ambit.description.text[0], b.ambit.description.text[0]);
        EXPECT_NE(a.DescripcioBanda, b.DescripcioBanda);
        EXPECT_NE(a.Qualitat.parametre, b.Qualitat.parametre);
        EXPECT_EQ(1, a.JoinTaulesTemporals);
        EXPECT_EQ(0, b.JoinTaulesTemporals);
    }

    // The copy goes first: the temporary join files stay for the source.
    CONJUNT_BANDES *c = static_cast<CONJUNT_BANDES *>(malloc(sizeof copia));
    *c = copia;
    // The release frees the set struct too, so the stack copy was moved bit by bit into a malloc
    // block. From here copia holds dangling pointers and must not be released.
    AlliberaConjuntBandes(c);
    EXPECT_TRUE(Existeix("j1a.dbf"));
    EXPECT_TRUE(Existeix("j3bT.rel"));
    AlliberaConjuntBandes(font);
    for (const char *f : {"j1a.dbf", "j1aT.rel", "j1b.dbf", "j2a.dbf", "j3b.dbf", "j3bT.rel"})
        EXPECT_FALSE(Existeix(f)) << f;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Bandes, OnlyTheOwnerOfTemporaryJoinTablesDeletesTheirFiles)
{
    CONJUNT_BANDES *c = ConjuntComplet();
    BANDA_RASTER copia{};
    ASSERT_EQ(0, CopiaBanda(&copia, &c->bandes[0]));
    EXPECT_EQ(0, copia.JoinTaulesTemporals);
    AlliberaBanda(&copia);
    EXPECT_TRUE(Existeix("j1a.dbf"));
    EXPECT_TRUE(Existeix("j1aT.rel"));

    AlliberaBanda(&c->bandes[0]);
    EXPECT_FALSE(Existeix("j1a.dbf"));
    EXPECT_FALSE(Existeix("j1aT.rel"));
    EXPECT_FALSE(Existeix("j1b.dbf"));
    // j2a.dbf belongs to the second band, so releasing the first must leave it alone.
    EXPECT_TRUE(Existeix("j2a.dbf"));
    // A second release finds nothing left to free or delete; files made since stay.
    Toca("j1a.dbf");
    // This works because the first release reset the table count and the pointers; stale ones
    // would mean a double free and the loss of the new j1a.dbf.
    AlliberaBanda(&c->bandes[0]);
    EXPECT_TRUE(Existeix("j1a.dbf"));
    EXPECT_EQ(0u, c->bandes[0].NJoinTaules);
    EXPECT_EQ(nullptr, c->bandes[0].NomCamp);
    AlliberaConjuntBandes(c);
}

TEST_F(Bandes, JoinTablesAreOwnedOnlyWhileTheBandSaysSo)
{
    // A band that lists tables without the join-table code does not own them: neither its copy
    // nor its release touches them.
    CONJUNT_BANDES *c = ConjuntComplet();
    BANDA_RASTER &b = c->bandes[1];
    b.visible = BANDA_VISIBLE;
    BANDA_RASTER copia{};
    ASSERT_EQ(0, CopiaBanda(&copia, &b));
    // The count drops to 0 along with the null array, so a loop over NJoinTaules never reaches the
    // missing tables.
    EXPECT_EQ(0u, copia.NJoinTaules);
    EXPECT_EQ(nullptr, copia.JoinTaules);
    AlliberaBanda(&copia);
    // Restoring the code lets the set's release free the tables and delete their files; without it
    // they would be skipped and leak.
    b.visible = BANDA_AMB_TAULES_JOIN;
    AlliberaConjuntBandes(c);
}

TEST_F(Bandes, ASetWithoutBandsCopiesWithoutABandArray)
{
    CONJUNT_BANDES *font = CreaConjuntBandes();
    font->NomFitxer = Txt("a.img");
    CONJUNT_BANDES copia{};
    ASSERT_EQ(0, CopiaConjuntBandes(&copia, font));
    EXPECT_EQ(0u, copia.n_bandes);
    EXPECT_EQ(nullptr, copia.bandes);
    EXPECT_STREQ("a.img", copia.NomFitxer);
    EXPECT_EQ(nullptr, copia.TextNODATA);
    EXPECT_EQ(0, ComparaConjuntBandes(font, &copia, 0));
    // NomFitxer is the one allocation this copy owns, and copia itself is on the stack, so
    // AlliberaConjuntBandes cannot be used on it.
    free(copia.NomFitxer);
    AlliberaConjuntBandes(font);
}

TEST_F(Bandes, TransformsBetweenAnExtentAndAReferenceEnvelope)
{
    AMBIT a;
    InicialitzaAmbit(&a);
    a.EXTENT = {0, 100, 0, 50};
    ENVOLUPANT referencia = {0, 200, 0, 100};
    EXPECT_EQ(0, CalculaTransfEnvolupants(&referencia, &a));
    // Reference width 200 over extent width 100 gives 2, and 0.5 the other way; both start at 0,
    // so the offsets are 0.
    ExpectTransformacions(a, {2, 0, 2, 0, 0.5, 0, 0.5, 0});

    // Offsets: reference (10, 30) onto extent (100, 140) on x.
    a.EXTENT = {100, 140, -10, 10};
    referencia = {10, 30, 0, 20};
    CalculaTransfEnvolupants(&referencia, &a);
    ExpectTransformacions(a, {0.5, 10 - 100 * 0.5, 1, 0 - (-10) * 1, 2, 100 - 10 * 2, 1, -10});
    // Applying both maps gives the point back.
    double x = 137;
    double y = x * a.transformacio[0] + a.transformacio[1];
    // 137 * 0.5 - 40 = 28.5 in the reference, and 28.5 * 2 + 80 = 137 again.
    EXPECT_DOUBLE_EQ(x, y * a.transformacio[4] + a.transformacio[5]);

    // The same envelope: the identity everywhere.
    a.EXTENT = referencia;
    CalculaTransfEnvolupants(&referencia, &a);
    ExpectTransformacions(a, {0, 0, 0, 0, 0, 0, 0, 0});
}

TEST_F(Bandes, ADegenerateReferenceGivesTheIdentityNeverInfinities)
{
    AMBIT a;
    InicialitzaAmbit(&a);
    a.EXTENT = {0, 100, 0, 50};
    ENVOLUPANT buit;
    InicialitzaEnvolupantBuit(&buit);
    // Filling with 99 first proves that the zeros checked below are written by the call and not
    // left over from the initialisation.
    for (int i = 0; i < N_TRANSFORMACIONS_AMBIT; i++)
        a.transformacio[i] = 99;
    CalculaTransfEnvolupants(&buit, &a);
    ExpectTransformacions(a, {0, 0, 0, 0, 0, 0, 0, 0});

    // No width: x is the identity, y is mapped.
    ENVOLUPANT pla = {5, 5, 0, 100};
    CalculaTransfEnvolupants(&pla, &a);
    ExpectTransformacions(a, {0, 0, 2, 0, 0, 0, 0.5, 0});

    // An extent without height maps every reference y onto its one value.
    a.EXTENT = {0, 100, 7, 7};
    ENVOLUPANT referencia = {0, 200, 0, 100};
    CalculaTransfEnvolupants(&referencia, &a);
    // The y pair back to the extent is 0 and 7, so any reference y gives 7. The opposite direction
    // would divide by the zero height and stays the identity.
    ExpectTransformacions(a, {2, 0, 0, 0, 0.5, 0, 0, 7});

    // An empty extent, and values that would overflow, are not mapped either.
    InicialitzaEnvolupantBuit(&a.EXTENT);
    CalculaTransfEnvolupants(&referencia, &a);
    ExpectTransformacions(a, {0, 0, 0, 0, 0, 0, 0, 0});
    a.EXTENT = {0, 1e300, 0, 1};
    referencia = {1e10, 1e10 + 1e-5, 0, 1};
    // The x factor back to the extent, about 1e305, still fits a double, but its offset multiplies
    // it by 1e10 and would overflow, so x is left as the identity.
    CalculaTransfEnvolupants(&referencia, &a);
    ExpectTransformacions(a, {0, 0, 0, 0, 0, 0, 0, 0});
}

TEST_F(Bandes, ExtentsCompareByTheirItemsAndLevels)
{
    AMBIT a, b;
    InicialitzaAmbit(&a);
    InicialitzaAmbit(&b);
    EXPECT_EQ(0, ComparaAmbit(&a, &b));
    EXPECT_EQ(0, ComparaAmbits(nullptr, nullptr));
    EXPECT_EQ(1, ComparaAmbits(&a, nullptr));
    // Principal points that are all no-value compare as equal; one value differs.
    b.CartographicPrincipalPointOfSymmetry[1] = 3;
    EXPECT_EQ(1, ComparaAmbits(&a, &b));
    // Each change is undone before the next, so every result depends on a single field.
    b.CartographicPrincipalPointOfSymmetry[1] = 2.9e+301;
    b.NivellJerarquicToler = 2;
    EXPECT_EQ(1, ComparaAmbits(&a, &b));
    b.NivellJerarquicToler = 0;
    // The last level byte takes no part.
    b.NivellJerarquicQualitatTemporal = 5;
    EXPECT_EQ(0, ComparaAmbits(&a, &b));
    // The level byte above still differs but is ignored, so this small change in one factor is
    // what makes the extents unequal.
    b.transformacio[6] = 1e-3;
    EXPECT_EQ(1, ComparaAmbits(&a, &b));
}
