// The extent across the levels of a map series: the excess of a box beyond its container, the box
// chosen level by level with its containment checks (reported or absorbed into the tolerance),
// zero-filled levels and the other EXTENT values.
#include "hierarchy_fixture.h"

#include "docrel/hierarchy_extent.h"
#include "docrel/quality_trees.h"

#include <cmath>
#include <limits>

using namespace kxhier;

namespace
{
// Marks a side without value in the boxes below, with either sign. DonaExcesEnvolupant also
// returns -SV when no side sticks out.
const double SV = 2.9e+301;

// Two numberings meet in these tests and must not be mixed. The slots passed to Fora are 0 for the
// layer-sheet, 1 for the Series, 2 for the Sheet and 3 for the Multiseries. In
// NivellJerarquicEXTENT 0 is the record's own box, 1 the Sheet's, 2 the Series's, 3 the
// Multiseries's and 4 the Cut's.
class Ambits : public HierarchyTest
{
  protected:
    static void Caixa(METADADES_CAPA *m, double min_x, double max_x, double min_y, double max_y,
                      double toler = 0)
    {
        m->Ambit.EXTENT = {min_x, max_x, min_y, max_y};
        m->Ambit.toler_env = toler;
    }
    // Message 1730 in its long form for two levels and two slots.
    std::string Fora(const std::string &interior, const std::string &exterior, int slot_i, int slot_e,
                     const char *exces) const
    {
        return FormataMissatge(msg_general::Ambit_s_no_contingut_en_ambit_s, interior, exterior) + "\r\n(" +
               Fitxer(slot_i) + " / " + Fitxer(slot_e) + " / max. dif.=" + exces + ")";
    }
    // Names a level whose box was taken from another one. The containment messages use this label
    // instead of the bare level name, so the reader can tell where the box really came from.
    static std::string Heretat(uint16_t nivell, uint16_t de)
    {
        return Msg(nivell) + " " + FormataMissatge(msg_general::Heretat_de_s, Msg(de));
    }
};

TEST(ExcesEnvolupant, LargestSideBeyondTheReferenceAndTheTolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct CAS
    {
        const char *nom;
        ENVOLUPANT ref, provat;
        double toler, esperat;
    };
    // In the row where the largest side counts, the overruns are 1 at min x, 0.5 at max x, 3 at
    // min y and 2 at max y, so 3 is returned. The tolerance is a threshold and is not subtracted:
    // 0.5 beyond with a tolerance of 0.1 still gives 0.5.
    const CAS casos[] = {
        {"inside, equal minima", {0, 20, 0, 20}, {0, 10, 0, 10}, 0, -SV},
        {"max x beyond", {0, 20, 0, 20}, {0, 20.5, 0, 10}, 0.1, 0.5},
        {"the largest side counts", {0, 20, 0, 20}, {-1, 20.5, -3, 22}, 0, 3},
        {"an excess equal to the tolerance", {0, 20, 0, 20}, {0, 20.5, 0, 10}, 0.5 * (1 + 1e-15), -SV},
        {"within the tolerance", {0, 20, 0, 20}, {0, 20.5, 0, 10}, 0.6, -SV},
        {"no-value side skipped", {0, SV, 0, 20}, {0, 30, 0, 10}, 0, -SV},
        {"no-value in the tested box", {0, 20, 0, 20}, {0, -SV, 0, 10}, 0, -SV},
        {"no-value within relative epsilon", {0, 20, 0, 20}, {0, SV * (1 - 1e-15), 0, 10}, 0, -SV},
        {"not finite", {0, 20, 0, 20}, {0, nan, -INFINITY, 10}, 0, -SV},
        {"min y below", {0, 20, 5, 20}, {0, 10, 4, 10}, 0, 1},
    };
    // The side SV * (1 - 1e-15) must still pass for no value, so the comparison with SV has to be
    // relative. With exact equality that row would return an excess of about 2.9e+301.
    for (const CAS &c : casos)
        EXPECT_DOUBLE_EQ(c.esperat, DonaExcesEnvolupant(&c.ref, &c.provat, c.toler)) << c.nom;
    ENVOLUPANT e = {0, 1, 0, 1};
    // A null box gives 0 and not the -SV of a box that fits, so the two outcomes can be told
    // apart, and neither is a positive excess.
    EXPECT_EQ(0.0, DonaExcesEnvolupant(nullptr, &e, 0));
    EXPECT_EQ(0.0, DonaExcesEnvolupant(&e, nullptr, 0));
}

TEST_F(Ambits, ALayerSheetBeyondItsSheetIsReportedOrAbsorbed)
{
    // Fills the levels again for each part, because TearDown and SetUp start the fixture afresh.
    // The own MaxX of 20.5 passes the Sheet's 20 by 0.5, more than the tolerance of 0.1. The
    // Series and the Multiseries are wide enough to raise no message of their own.
    auto prepara = [this]()
    {
        METADADES_CAPA *propi = CapaFull();
        Caixa(propi, 0, 20.5, 0, 10, 0.1);
        Caixa(Full(), 0, 20, 0, 20);
        Caixa(Serie(), -100, 100, -100, 100);
        Caixa(Multi(), -100, 100, -100, 100);
        return propi;
    };
    METADADES_CAPA *propi = prepara();
    // Without the flag an overrun is not a failure: the merge returns 0, reports it, and leaves
    // the box and the tolerance as they were.
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    EXPECT_EQ(
        std::vector<std::string>{Fora(Msg(msg_general::T_CapaFull), Msg(msg_general::T_Full), 0, 2, "0.5")},
        Caixes());
    EXPECT_EQ(0.1, md->Ambit.toler_env);
    EXPECT_EQ(20.5, md->Ambit.EXTENT.MaxX);
    EXPECT_EQ(0, md->Ambit.NivellJerarquicEXTENT);

    TearDown();
    SetUp();
    propi = prepara();
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, HERETA_AMBIT_ABSORBEIX));
    EXPECT_TRUE(Caixes().empty());
    // Absorbing sets the tolerance to the whole excess, 0.5, and not to the old 0.1 plus 0.5.
    EXPECT_DOUBLE_EQ(0.5, md->Ambit.toler_env);
}

TEST_F(Ambits, EachCheckSeesTheToleranceTheOneBeforeLeft)
{
    METADADES_CAPA *propi = CapaFull();
    Caixa(propi, 0, 10, 0, 10);
    Caixa(Full(), 0, 9, 0, 10);    // 1 beyond
    Caixa(Serie(), 0, 9.5, 0, 10); // 0.5 beyond: within the widened tolerance
    Caixa(Multi(), 0, 7, 0, 10);   // 3 beyond
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, HERETA_AMBIT_ABSORBEIX));
    // The tolerance starts at 0. The Sheet raises it to 1, the Series's 0.5 is then within it and
    // changes nothing, and the Multiseries's 3 raises it to 3. It ends as the largest excess, not
    // as the sum of 4.5.
    EXPECT_DOUBLE_EQ(3, md->Ambit.toler_env);

    TearDown();
    SetUp();
    propi = CapaFull();
    Caixa(propi, 0, 10, 0, 10);
    Caixa(Full(), 0, 9, 0, 10);
    Caixa(Serie(), 0, 9.5, 0, 10);
    Caixa(Multi(), 0, 7, 0, 10);
    // With no absorbing the tolerance stays 0 through all three checks, so the Series's 0.5 is now
    // reported too. The messages come in the order Sheet, Series, Multiseries, which is not the
    // order of the slot numbers.
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    std::string capa = Msg(msg_general::T_CapaFull);
    EXPECT_EQ((std::vector<std::string>{Fora(capa, Msg(msg_general::T_Full), 0, 2, "1"),
                                        Fora(capa, Msg(msg_general::T_Serie), 0, 1, "0.5"),
                                        Fora(capa, Msg(msg_general::T_Multiserie), 0, 3, "3")}),
              Caixes());
}

TEST_F(Ambits, TheBoxComesFromTheFirstLevelThatHasOne)
{
    // An empty own box: the Sheet's box and tolerance, checked against the Series and the
    // Multiseries only, the latter with the Sheet's own tolerance.
    METADADES_CAPA *propi = CapaFull();
    Caixa(Full(), 0, 20, 0, 20, 0.25);
    Caixa(Serie(), 0, 19, 0, 20);
    Caixa(Multi(), 0, 19.5, 0, 20);
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    EXPECT_EQ(20, md->Ambit.EXTENT.MaxX);
    EXPECT_EQ(0.25, md->Ambit.toler_env);
    EXPECT_EQ(1, md->Ambit.NivellJerarquicEXTENT);
    std::string de_full = Heretat(msg_general::T_CapaFull, msg_general::T_Full);
    // The Sheet's MaxX of 20 passes the Series's 19 by 1 and the Multiseries's 19.5 by 0.5, both
    // over 0.25. The inner file is that of slot 2, because the box is the Sheet's and no longer
    // the layer-sheet's.
    EXPECT_EQ((std::vector<std::string>{Fora(de_full, Msg(msg_general::T_Serie), 2, 1, "1"),
                                        Fora(de_full, Msg(msg_general::T_Multiserie), 2, 3, "0.5")}),
              Caixes());

    // A Sheet box derived from the Cut keeps its origin.
    TearDown();
    SetUp();
    propi = CapaFull();
    Caixa(Full(), 0, 20, 0, 20);
    Full()->Ambit.NivellJerarquicEXTENT = 4;
    Caixa(Serie(), -100, 100, -100, 100);
    Caixa(Multi(), -100, 100, -100, 100);
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    // Taking the box from the Sheet would normally set origin 1. A non-zero origin already on the
    // Sheet's box wins, so the record still tells that the box goes back to the Cut.
    EXPECT_EQ(4, md->Ambit.NivellJerarquicEXTENT);

    // Then the Series, then the Multiseries.
    TearDown();
    SetUp();
    propi = CapaFull();
    // The call matters although no box is set: it fills the Sheet slot with an empty box, which is
    // passed over. A slot left zero-filled would count as a box at the origin and be taken before
    // the Series's.
    Full();
    Caixa(Serie(), 0, 30, 0, 30);
    Caixa(Multi(), 0, 25, 0, 40);
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    EXPECT_EQ(30, md->Ambit.EXTENT.MaxX);
    EXPECT_EQ(2, md->Ambit.NivellJerarquicEXTENT);
    // In x the Series's 30 passes the Multiseries's 25 by 5, while in y 30 stays within 40. The
    // Sheet takes no part, as it has no box.
    EXPECT_EQ(std::vector<std::string>{Fora(Heretat(msg_general::T_CapaFull, msg_general::T_Serie),
                                            Msg(msg_general::T_Multiserie), 1, 3, "5")},
              Caixes());

    TearDown();
    SetUp();
    propi = CapaFull();
    Full();
    Serie();
    Caixa(Multi(), 0, 25, 0, 40);
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    EXPECT_EQ(40, md->Ambit.EXTENT.MaxY);
    EXPECT_EQ(3, md->Ambit.NivellJerarquicEXTENT);
    // A box taken from the outermost level has no container left to be checked against.
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Ambits, ZeroFilledLevelsHoldABoxAtTheOrigin)
{
    // No Sheet slot and an empty own box: the Sheet's (0, 0, 0, 0) with origin 1.
    METADADES_CAPA *propi = CapaFull();
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, HERETA_AMBIT_ABSORBEIX));
    EXPECT_EQ(0, md->Ambit.EXTENT.MinX);
    EXPECT_EQ(0, md->Ambit.EXTENT.MaxY);
    EXPECT_EQ(1, md->Ambit.NivellJerarquicEXTENT);

    // An own box at positive coordinates against that zero box: the larger of its maxima.
    TearDown();
    SetUp();
    propi = CapaFull();
    Caixa(propi, 2, 7, 3, 9);
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, HERETA_AMBIT_ABSORBEIX));
    // The minima 2 and 3 lie above 0, so they do not stick out. The maxima do, by 7 and 9, and the
    // larger one becomes the tolerance.
    EXPECT_EQ(9, md->Ambit.toler_env);
}

TEST_F(Ambits, ASeriesOrSheetIsCheckedAgainstItsMultiseries)
{
    METADADES_CAPA *propi = SeriePropia();
    Caixa(propi, 0, 10, 0, 10);
    Caixa(Multi(), 0, 8, 0, 10);
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    // For a record that is itself a Series the sole container is the Multiseries, and its own file
    // is found in slot 1. The excess is 10 - 8 = 2.
    EXPECT_EQ(
        std::vector<std::string>{Fora(Msg(msg_general::T_Serie), Msg(msg_general::T_Multiserie), 1, 3, "2")},
        Caixes());

    // A Sheet whose box came from the Cut: the short form names the Multiseries's file only.
    TearDown();
    SetUp();
    propi = FullPropi();
    Caixa(propi, 0, 10, 0, 10);
    propi->Ambit.NivellJerarquicEXTENT = 4;
    Caixa(Multi(), 0, 8, 0, 10);
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    // The box is the record's own, yet its origin stays 4 and is not reset to 0, and the message
    // label below depends on that.
    EXPECT_EQ(4, md->Ambit.NivellJerarquicEXTENT);
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Ambit_s_no_contingut_en_ambit_s,
                                                       Heretat(msg_general::T_Full, msg_general::T_Tall),
                                                       Msg(msg_general::T_Multiserie)) +
                                       "\r\n(multi.rel / max. dif.=2)"},
              Caixes());

    // An empty own box takes the Multiseries's, unchecked.
    TearDown();
    SetUp();
    propi = FullPropi();
    Caixa(Multi(), 0, 8, 0, 10);
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    EXPECT_EQ(8, md->Ambit.EXTENT.MaxX);
    EXPECT_EQ(3, md->Ambit.NivellJerarquicEXTENT);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Ambits, OtherExtentValuesAndTheGlobalBox)
{
    METADADES_CAPA *propi = CapaFull();
    Caixa(propi, 0, 10, 0, 10);
    for (METADADES_CAPA *m : {Full(), Serie(), Multi()})
        Caixa(m, -100, 100, -100, 100);
    // The Sheet fills slot 1 and the Multiseries slot 0. The codes are taken as a set from the
    // first level that has one, so slot 0 must come out empty and not be completed with ES.
    strcpy(Full()->Ambit.GeographicIdentifierCode[1], "ES-B");
    Full()->Ambit.NivellJerarquicGeographicIdentifierCode = 1;
    strcpy(Multi()->Ambit.GeographicIdentifierCode[0], "ES");
    Serie()->Ambit.description.text[0] = strdup("series description");
    Multi()->Ambit.nContentDate = 1;
    Multi()->Ambit.ContentDate = static_cast<INTERVAL_DATES *>(calloc(1, sizeof(INTERVAL_DATES)));
    Multi()->Ambit.ContentDate[0].inici.any = 2010;
    strcpy(propi->Ambit.CentreEscenaNominal, "41N 2E");
    ASSERT_EQ(0, AfegeixMesuraQualitat(&Multi()->Ambit.QualitatTemporal, "Temporal", "Lag", "Days", 'N', "3",
                                       "d", 0, 0, false));
    propi->DescripcioGeneral.objects = 'A';
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    const AMBIT &a = md->Ambit;
    EXPECT_STREQ("ES-B", a.GeographicIdentifierCode[1]);
    EXPECT_STREQ("", a.GeographicIdentifierCode[0]);
    EXPECT_EQ(1, a.NivellJerarquicGeographicIdentifierCode);
    ASSERT_NE(nullptr, a.description.text[0]);
    EXPECT_STREQ("series description", a.description.text[0]);
    // Different pointers show that the text was copied. The merged record and the Series can then
    // be released independently.
    EXPECT_NE(Serie()->Ambit.description.text[0], a.description.text[0]);
    EXPECT_EQ(2, a.NivellJerarquicDescription);
    ASSERT_EQ(1u, a.nContentDate);
    EXPECT_EQ(2010, a.ContentDate[0].inici.any);
    EXPECT_EQ(3, a.NivellJerarquicContentDate);
    EXPECT_STREQ("41N 2E", a.CentreEscenaNominal);
    ASSERT_EQ(1u, a.QualitatTemporal.nParametres);
    EXPECT_EQ(3, a.QualitatTemporal.parametre[0].indicador[0].mesura[0].origen);
    // For a vector layer the global box is made equal to the merged extent, here compared byte by
    // byte.
    EXPECT_EQ(0, memcmp(&a.EXTENT, &a.AmbitGlobal, sizeof(ENVOLUPANT))); // a vector layer

    TearDown();
    SetUp();
    propi = CapaFull();
    Caixa(propi, 0, 10, 0, 10);
    // Unlike any box the levels could give, so the MaxX of 2 seen after the merge can come from
    // nowhere but the raster's own global box. The extent proper still ends as 0 to 10.
    propi->Ambit.AmbitGlobal = {1, 2, 3, 4};
    propi->DescripcioGeneral.objects = 'I';
    for (METADADES_CAPA *m : {Full(), Serie(), Multi()})
        Caixa(m, -100, 100, -100, 100);
    ASSERT_EQ(0, HeretaAmbitMD(md, propi, 0));
    EXPECT_EQ(2, md->Ambit.AmbitGlobal.MaxX); // a raster keeps its own
    EXPECT_EQ(10, md->Ambit.EXTENT.MaxX);
}
} // namespace
