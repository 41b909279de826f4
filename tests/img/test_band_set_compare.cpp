/*
 * Checks which differences the comparisons of band sets, single bands and spectral descriptions
 * report (1) and which they ignore (0). The fixture builds a complete set and a copy of it, and
 * the tests then alter one side and compare again. The first test makes a new copy for each
 * change, so that a result depends on one item only. The others cover tolerances, equivalent file
 * names, join tables that are not in use, and null arguments. Since text members belong to the
 * set, they are replaced through a helper that frees the old text.
 */
#include "img_fixture.h"

#include <functional>

using namespace kximg;

namespace
{
// Starts each test with two equal sets, a and its copy b, which share no ownership and are
// released separately.
class ComparacioBandes : public ImgTest
{
  protected:
    CONJUNT_BANDES *a = nullptr;
    CONJUNT_BANDES *b = nullptr;

    void SetUp() override
    {
        ImgTest::SetUp();
        a = ConjuntComplet("a");
        // The copy is written into a zeroed set, so no member of the destination holds a stray
        // pointer beforehand.
        b = static_cast<CONJUNT_BANDES *>(calloc(1, sizeof(CONJUNT_BANDES)));
        ASSERT_EQ(0, CopiaConjuntBandes(b, a));
    }
    void TearDown() override
    {
        AlliberaConjuntBandes(b);
        AlliberaConjuntBandes(a);
        ImgTest::TearDown();
    }
};

using Canvi = std::function<void(CONJUNT_BANDES *)>;

// Replaces an owned text with a heap copy, or with null, so that the set can free it later like
// its other texts. The new text must not point into the old one, which is freed first.
void CanviaText(char **text, const char *nou)
{
    free(*text);
    *text = nou ? strdup(nou) : nullptr;
}
} // namespace

TEST_F(ComparacioBandes, EachItemOfABandMakesADifference)
{
    // Each entry pairs a label for failure messages with one change. CellY grows by a factor of 1
    // + 1e-12, some 4,500 machine epsilons, far beyond the 25 that still count as equal. A change
    // must really alter the value that ConjuntComplet gives, or its case fails.
    const std::vector<std::pair<const char *, Canvi>> canvis = {
        {"index", [](CONJUNT_BANDES *c) { CanviaText(&c->bandes[0].index, "x"); }},
        {"index null", [](CONJUNT_BANDES *c) { CanviaText(&c->bandes[0].index, nullptr); }},
        {"NomCamp", [](CONJUNT_BANDES *c) { CanviaText(&c->bandes[1].NomCamp, "b2"); }},
        {"NomFitxer", [](CONJUNT_BANDES *c) { CanviaText(&c->bandes[2].NomFitxer, "altre.img"); }},
        {"canal", [](CONJUNT_BANDES *c) { c->bandes[0].canal = 9; }},
        {"descriptor", [](CONJUNT_BANDES *c) { c->bandes[0].descriptor[3][0] = 'X'; }},
        {"rows", [](CONJUNT_BANDES *c) { c->bandes[0].rows++; }},
        {"CellY", [](CONJUNT_BANDES *c) { c->bandes[0].CellY *= 1 + 1e-12; }},
        {"DPI", [](CONJUNT_BANDES *c) { c->bandes[0].ResolucioEscanneig_Y_DPI = 300; }},
        {"type", [](CONJUNT_BANDES *c) { c->bandes[0].TipusCompressio = Tipus(-1); }},
        {"BytesFila", [](CONJUNT_BANDES *c) { c->bandes[0].BytesFila++; }},
        {"BaseAlternativa", [](CONJUNT_BANDES *c) { CanviaText(&c->bandes[0].BaseAlternativa, nullptr); }},
        {"Separa", [](CONJUNT_BANDES *c) { CanviaText(&c->bandes[0].Separa.text[2], "-"); }},
        {"visible", [](CONJUNT_BANDES *c) { c->bandes[0].visible = BANDA_VISIBLE_2; }},
        {"join table", [](CONJUNT_BANDES *c) { CanviaText(&c->bandes[0].JoinTaules[1].alies, "z"); }},
        {"join count", [](CONJUNT_BANDES *c) { c->bandes[0].NJoinTaules = 1; }},
        {"MostrarUnitats", [](CONJUNT_BANDES *c) { c->bandes[0].MostrarUnitats = 1; }},
        {"TextNODATA", [](CONJUNT_BANDES *c) { CanviaText(&c->bandes[0].TextNODATA, "-9999.0"); }},
        {"ValorNODATA", [](CONJUNT_BANDES *c) { c->bandes[0].ValorNODATA = -9998; }},
        {"ResolutionUnits", [](CONJUNT_BANDES *c) { strcpy(c->bandes[0].ResolutionUnits, "m"); }},
        {"EquivalentScaleDenominator",
         [](CONJUNT_BANDES *c) { c->bandes[0].EquivalentScaleDenominator = 5000; }},
        {"QualitatHoritzontal",
         [](CONJUNT_BANDES *c) { AlliberaArbreQualitat(&c->bandes[0].QualitatHoritzontal); }},
        {"extent", [](CONJUNT_BANDES *c) { c->bandes[0].ambit.EXTENT.MaxX = 7; }},
        {"extent level", [](CONJUNT_BANDES *c) { c->bandes[0].ambit.NivellJerarquicDescription = 2; }},
        {"content dates", [](CONJUNT_BANDES *c) { c->bandes[0].ambit.nContentDate = 1; }},
        {"statistics", [](CONJUNT_BANDES *c) { c->bandes[0].estadistiques.maxim = 254; }},
        {"Qualitat", [](CONJUNT_BANDES *c) { AlliberaArbreQualitat(&c->bandes[2].Qualitat); }},
        {"azimuth", [](CONJUNT_BANDES *c) { c->bandes[0].IluminationAzimuthAngle = 180; }},
        {"spectral", [](CONJUNT_BANDES *c) { c->bandes[0].DescripcioBanda->MinimumWavelength = 0.46; }},
        {"spectral null",
         [](CONJUNT_BANDES *c)
         {
             free(c->bandes[0].DescripcioBanda);
             // The pointer is cleared because the copy is released at the end of the case and
             // would free the description again.
             c->bandes[0].DescripcioBanda = nullptr;
         }},
        {"set NomFitxer", [](CONJUNT_BANDES *c) { CanviaText(&c->NomFitxer, nullptr); }},
        {"set type", [](CONJUNT_BANDES *c) { c->TipusCompressio = Tipus(2); }},
        {"set MostrarUnitats", [](CONJUNT_BANDES *c) { c->MostrarUnitats = 1; }},
        {"set TextNODATA", [](CONJUNT_BANDES *c) { CanviaText(&c->TextNODATA, "1"); }},
        {"set NODATADef", [](CONJUNT_BANDES *c) { strcpy(c->NODATADef, "fill"); }},
        {"set elevation", [](CONJUNT_BANDES *c) { c->IluminationElevationAngle = 45; }},
        {"set unitatsWavelength", [](CONJUNT_BANDES *c) { strcpy(c->unitatsWavelength, "nm"); }},
        {"set ToneGradation", [](CONJUNT_BANDES *c) { c->ToneGradation = 256; }},
        {"set CalibRadiom", [](CONJUNT_BANDES *c) { c->CalibRadiom = 1; }},
        {"set unitatsL", [](CONJUNT_BANDES *c) { strcpy(c->unitatsL, "W"); }},
    };
    for (const auto &[nom, canvi] : canvis)
    {
        CONJUNT_BANDES *c = static_cast<CONJUNT_BANDES *>(calloc(1, sizeof(CONJUNT_BANDES)));
        ASSERT_EQ(0, CopiaConjuntBandes(c, a)) << nom;
        // Being equal before the change proves that the difference found afterwards comes from the
        // change alone.
        ASSERT_EQ(0, ComparaConjuntBandes(a, c, 0)) << nom;
        canvi(c);
        EXPECT_EQ(1, ComparaConjuntBandes(a, c, 0)) << nom;
        // Both orders are tried because some changes leave a member null on one side only, and
        // either argument may be the one lacking it.
        EXPECT_EQ(1, ComparaConjuntBandes(c, a, 0)) << nom;
        // Two cases hid join tables; the copy still owns them.
        c->bandes[0].NJoinTaules = 2;
        // Release relies on the count and on this mode to reach the join tables, so both are put
        // back before freeing the copy.
        c->bandes[0].visible = BANDA_AMB_TAULES_JOIN;
        AlliberaConjuntBandes(c);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ComparacioBandes, WhatTakesNoPartAndWhatCountsAsEqual)
{
    // The owner flag of temporary join tables is not compared (the copy has it clear).
    EXPECT_EQ(1, a->bandes[0].JoinTaulesTemporals);
    // With the flag clear, releasing the copy does not remove the temporary files, which still
    // belong to the original.
    EXPECT_EQ(0, b->bandes[0].JoinTaulesTemporals);
    EXPECT_EQ(0, ComparaConjuntBandes(a, b, 0));
    // The same file written otherwise is the same file.
    CanviaText(&b->bandes[0].NomFitxer, Nom("sub/../banda1.img").c_str());
    // Here only the letter case differs, while the band's name above takes a detour through a
    // parent folder.
    CanviaText(&b->NomFitxer, Nom("COMU.IMG").c_str());
    EXPECT_EQ(0, ComparaConjuntBandes(a, b, 0));
    // Numbers within 25 epsilons, and two non-finite values, are equal.
    b->bandes[1].CellX *= 1 + 1e-15;
    a->bandes[2].IluminationElevationAngle = INFINITY;
    // NaN is unequal even to itself, so this pair passes only if non-finite values are handled
    // apart from the numeric tolerance.
    b->bandes[2].IluminationElevationAngle = NAN;
    EXPECT_EQ(0, ComparaConjuntBandes(a, b, 0));
    // Join tables are compared only while the band has them.
    a->bandes[1].visible = b->bandes[1].visible = BANDA_VISIBLE;
    CanviaText(&b->bandes[1].JoinTaules[0].alies, "other");
    EXPECT_EQ(0, ComparaBanda(&a->bandes[1], &b->bandes[1], 0));
    // Back in this mode, the alias changed above counts as a difference. It also lets TearDown
    // free the join tables of both bands.
    a->bandes[1].visible = b->bandes[1].visible = BANDA_AMB_TAULES_JOIN;
    EXPECT_EQ(1, ComparaBanda(&a->bandes[1], &b->bandes[1], 0));
    // Structure-only comparisons of the join tables leave their aliases out.
    EXPECT_EQ(0, ComparaBanda(&a->bandes[1], &b->bandes[1], 1));

    EXPECT_EQ(0, ComparaConjuntBandes(nullptr, nullptr, 0));
    // Two nulls are equal, but a null against a real set or band is a difference and not an error.
    EXPECT_EQ(1, ComparaConjuntBandes(a, nullptr, 0));
    EXPECT_EQ(0, ComparaBanda(nullptr, nullptr, 0));
    EXPECT_EQ(1, ComparaBanda(nullptr, &a->bandes[0], 0));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ComparacioBandes, SpectralDescriptions)
{
    DESCRIPCIO_BANDA *d = CreaDescripcioBanda();
    ASSERT_NE(nullptr, d);
    // A new description starts from marker values and not from zeros. The steps below put these
    // same values back to make the two descriptions equal again.
    EXPECT_EQ(2.9e+301, d->MinimumWavelength);
    EXPECT_EQ(2.9e+301, d->MaxL);
    EXPECT_STREQ("?", d->unitatsWavelength);
    EXPECT_STREQ("?", d->unitatsL);
    EXPECT_EQ(-1, d->ToneGradation);
    EXPECT_EQ(3, d->CalibRadiom);
    EXPECT_EQ(0, d->BitsPerValue);

    // Without a source the destination keeps its description.
    DESCRIPCIO_BANDA *e = nullptr;
    EXPECT_EQ(0, CopiaDescripcioBanda(&e, nullptr));
    EXPECT_EQ(nullptr, e);
    d->PeakResponse = 0.55;
    ASSERT_EQ(0, CopiaDescripcioBanda(&e, d));
    EXPECT_EQ(0, ComparaDescripcionsBanda(d, e));
    // The address is remembered to show that a null source neither frees nor replaces the existing
    // description.
    DESCRIPCIO_BANDA *abans = e;
    EXPECT_EQ(0, CopiaDescripcioBanda(&e, nullptr));
    EXPECT_EQ(abans, e);

    e->ToneGradation = 255;
    EXPECT_EQ(1, ComparaDescripcionsBanda(d, e));
    // Each field returns to its default before the next one changes, so every 1 is due to a single
    // field.
    e->ToneGradation = -1;
    strcpy(e->unitatsL, "W/m2");
    EXPECT_EQ(1, ComparaDescripcionsBanda(d, e));
    strcpy(e->unitatsL, "?");
    e->MaxL = 1e-300;
    EXPECT_EQ(1, ComparaDescripcionsBanda(d, e));
    // The gap is about 2.9e+286 in absolute terms but only some 5 epsilons relative to the value,
    // so the tolerance has to scale with the magnitude.
    e->MaxL = 2.9e+301 * (1 + 1e-15);
    EXPECT_EQ(0, ComparaDescripcionsBanda(d, e));
    EXPECT_EQ(1, ComparaDescripcionsBanda(d, nullptr));
    EXPECT_EQ(0, ComparaDescripcionsBanda(nullptr, nullptr));
    free(d);
    free(e);
}
