// The reference systems across the levels of a map series: which level's system the layer gets,
// the boxes that tell the user of a disagreement, resolution, scale and quality trees.
#include "hierarchy_fixture.h"

#include "docrel/hierarchy_refsys.h"
#include "docrel/quality_trees.h"

using namespace kxhier;

namespace
{
// Checks how a reference system is filled in from the levels above a layer. The inheritance tests
// give systems, units or quality measures to the record itself and to Sheet, Series and
// Multiseries slots, run the call that fills md, then compare the value, its origin number and the
// boxes recorded. Origins read 0 for the record itself, 1 Sheet, 2 Series and 3 Multiseries. A
// test with several scenarios calls TearDown and SetUp between them, so slots and pointers have to
// be fetched again afterwards. The last test calls the comparison helpers directly.
class SistemesReferencia : public HierarchyTest
{
  protected:
    // Two systems made here can differ only in their identifier, as the definition and both units
    // are the same. A disagreement between them therefore comes from the identifier alone.
    static void Sistema(METADADES_CAPA *m, const char *id)
    {
        SIST_REF_HORITZONTAL &s = m->SistRefHoritzontal;
        s.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
        CopiaCadenaLimitada(s.HorizontalSystemIdentifier, id, sizeof s.HorizontalSystemIdentifier);
        CopiaCadenaLimitada(s.unitats, "m", sizeof s.unitats);
        CopiaCadenaLimitada(s.unitatsY, "m", sizeof s.unitatsY);
    }
    // The message has a place for a level name and nivell is the message id of that name, so the
    // expected text also fixes which level is said to disagree.
    static std::string Nivell(uint16_t missatge, uint16_t nivell)
    {
        return FormataMissatge(missatge, DonaTextMissatge(nivell));
    }
};

TEST_F(SistemesReferencia, TheHigherLevelWinsAndTheUserIsTold)
{
    const std::string sheet_series = Msg(msg_general::SistRef_serie_i_full_diferents);
    const std::string contra_full =
        Nivell(msg_general::SistRef_nivell_s_diferent_full, msg_general::T_CapaFull);
    const std::string contra_serie =
        Nivell(msg_general::SistRef_nivell_s_diferent_serie, msg_general::T_CapaFull);
    struct CAS
    {
        const char *nom;
        const char *propi, *full, *serie, *multi; // null: undefined (or, for the Sheet, no slot)
        const char *esperat;
        uint8_t origen;
        std::vector<std::string> caixes;
    };
    // In the first row layer and Sheet hold UTM-31N and the Multiseries UTM-30N: the result is
    // UTM-30N, origin 3, with one box that names the layer and none for the Sheet. In the third
    // row the Sheet beats the Series, and as the layer agrees with the Sheet, only the
    // Series/Sheet box is left.
    const CAS casos[] = {
        {"layer against Multiseries",
         "UTM-31N",
         "UTM-31N",
         nullptr,
         "UTM-30N",
         "UTM-30N",
         3,
         {Nivell(msg_general::SistRef_nivell_s_diferent_multiserie, msg_general::T_CapaFull)}},
        {"all agree with the Multiseries", "UTM-30N", nullptr, nullptr, "UTM-30N", "UTM-30N", 3, {}},
        {"Series and Sheet differ", "UTM-31N", "UTM-31N", "UTM-30N", nullptr, "UTM-31N", 1, {sheet_series}},
        {"Series only, layer differs", "UTM-31N", "", "UTM-30N", nullptr, "UTM-30N", 2, {contra_serie}},
        {"nothing above", "UTM-31N", "", nullptr, nullptr, "UTM-31N", 0, {}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        // Boxes are compared as a complete list and a Sheet slot made by one row would change the
        // next, so each row starts from a new fixture. propi is fetched only after SetUp for the
        // same reason.
        TearDown();
        SetUp();
        METADADES_CAPA *propi = CapaFull();
        if (c.propi) Sistema(propi, c.propi);
        // "" stands for a Sheet that is there and undefined.
        if (c.full) *c.full ? Sistema(Full(), c.full) : (void)Full();
        // Series and Multiseries have a slot in each row, defined or not; only the Sheet's may be
        // missing. "Series only" needs the empty Sheet slot to reach origin 2, because a missing
        // slot would count as a defined Sheet and win.
        Serie();
        Multi();
        if (c.serie) Sistema(Serie(), c.serie);
        if (c.multi) Sistema(Multi(), c.multi);
        // A disagreement is not a failure: the call returns 0 also in the rows that raise a box.
        ASSERT_EQ(0, HeretaSistRefHoritzontalMD(md, propi));
        EXPECT_STREQ(c.esperat, md->SistRefHoritzontal.HorizontalSystemIdentifier);
        EXPECT_EQ(c.origen, md->SistRefHoritzontal.OrigenUnitats);
        EXPECT_EQ(c.caixes, Caixes());
    }
    // The Series/Sheet disagreement is information, the others errors.
    TearDown();
    SetUp();
    METADADES_CAPA *propi = CapaFull();
    Sistema(propi, "UTM-30N");
    // The Sheet beats the Series, so the layer is compared with UTM-31N and gets an error box
    // although it agrees with the Series. The Series/Sheet box comes first.
    Sistema(Full(), "UTM-31N");
    Sistema(Serie(), "UTM-30N");
    Multi();
    ASSERT_EQ(0, HeretaSistRefHoritzontalMD(md, propi));
    ASSERT_EQ(2u, KxGravadoraCaixes().size());
    EXPECT_TRUE(EsInformacio(KxGravadoraCaixes()[0]));
    EXPECT_EQ(sheet_series, KxGravadoraCaixes()[0].text);
    EXPECT_FALSE(EsInformacio(KxGravadoraCaixes()[1]));
    EXPECT_EQ(contra_full, KxGravadoraCaixes()[1].text);
}

TEST_F(SistemesReferencia, ASeriesAgreeingWithItsMultiseriesStillTakesOrigin3)
{
    // The record being filled is now the Series itself. Equal systems raise no box, yet the origin
    // is 3 and not 0, because agreement still counts as inherited.
    METADADES_CAPA *propi = SeriePropia();
    Sistema(propi, "UTM-31N");
    Sistema(Multi(), "UTM-31N");
    ASSERT_EQ(0, HeretaSistRefHoritzontalMD(md, propi));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(3, md->SistRefHoritzontal.OrigenUnitats);

    // A Sheet differing from its Multiseries names itself.
    TearDown();
    SetUp();
    propi = FullPropi();
    Sistema(propi, "UTM-31N");
    Sistema(Multi(), "UTM-30N");
    ASSERT_EQ(0, HeretaSistRefHoritzontalMD(md, propi));
    EXPECT_EQ(std::vector<std::string>{Nivell(msg_general::SistRef_nivell_s_diferent_multiserie,
                                              msg_general::T_Full)},
              Caixes());
}

TEST_F(SistemesReferencia, AMissingSheetSlotCountsAsADefinedSystem)
{
    // Multiseries undefined, Series with a system, no Sheet slot: the zero-filled Sheet wins.
    METADADES_CAPA *propi = CapaFull();
    // Full() must not be called in this test, since it would create the slot. Without it the Sheet
    // is read as zeros, and definition 0 is SIST_REF_CARTOGRAFIC, which counts as defined, so it
    // beats UTM-30N with an empty identifier and origin 1.
    Sistema(Serie(), "UTM-30N");
    Multi();
    ASSERT_EQ(0, HeretaSistRefHoritzontalMD(md, propi));
    const SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    EXPECT_EQ(SIST_REF_CARTOGRAFIC, s.HorizontalSystemDefinition);
    EXPECT_STREQ("", s.HorizontalSystemIdentifier);
    EXPECT_STREQ("", s.unitats);
    EXPECT_EQ(0.0, s.FactorDistorsio);
    EXPECT_EQ(1, s.OrigenUnitats);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::SistRef_serie_i_full_diferents)}, Caixes());

    TearDown();
    SetUp();
    propi = CapaFull();
    // Now that the layer has a system of its own, it disagrees with the zero-filled Sheet too, and
    // a second box follows.
    Sistema(propi, "UTM-31N");
    Sistema(Serie(), "UTM-30N");
    Multi();
    ASSERT_EQ(0, HeretaSistRefHoritzontalMD(md, propi));
    EXPECT_EQ((std::vector<std::string>{
                  Msg(msg_general::SistRef_serie_i_full_diferents),
                  Nivell(msg_general::SistRef_nivell_s_diferent_full, msg_general::T_CapaFull)}),
              Caixes());
}

TEST_F(SistemesReferencia, ResolutionAndScaleComeFromTheFirstLevelThatHasThem)
{
    METADADES_CAPA *propi = CapaFull();
    Sistema(propi, "UTM-31N");
    // Resolution and scale are looked up separately, Multiseries first, then Sheet, then Series.
    // The scale 50000 is found at once, origin 3; the Multiseries has no resolution, so the Sheet
    // gives 25, origin 1, ahead of the 10 of the Series.
    Multi()->SistRefHoritzontal.EquivalentScaleDenominator = 50000;
    Serie()->SistRefHoritzontal.resolution = 10;
    Full()->SistRefHoritzontal.resolution = 25;
    Full()->SistRefHoritzontal.ResolutionY = 25;
    strcpy(Full()->SistRefHoritzontal.ResolutionUnits, "m");
    ASSERT_EQ(0, HeretaSistRefHoritzontalMD(md, propi));
    const SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    EXPECT_EQ(25.0, s.resolution);
    EXPECT_EQ(25.0, s.ResolutionY);
    EXPECT_STREQ("m", s.ResolutionUnits);
    EXPECT_EQ(1, s.OrigenResolution);
    EXPECT_EQ(50000, s.EquivalentScaleDenominator);
    EXPECT_EQ(3, s.OrigenEscala);

    // A Series with scale 0 under a Multiseries with scale 0: 0, origin left alone.
    TearDown();
    SetUp();
    propi = SeriePropia();
    Multi();
    // 9 is no level's origin, so it shows whether the call wrote the field. When no value is
    // found, neither origin may change.
    md->SistRefHoritzontal.OrigenEscala = 9;
    md->SistRefHoritzontal.OrigenResolution = 9;
    ASSERT_EQ(0, HeretaSistRefHoritzontalMD(md, propi));
    EXPECT_EQ(0, md->SistRefHoritzontal.EquivalentScaleDenominator);
    EXPECT_EQ(9, md->SistRefHoritzontal.OrigenEscala);
    EXPECT_EQ(9, md->SistRefHoritzontal.OrigenResolution);
}

TEST_F(SistemesReferencia, AMeasureFoundAtSeveralLevelsTakesTheOriginOfTheLowest)
{
    METADADES_CAPA *propi = CapaFull();
    for (METADADES_CAPA *m : {Multi(), propi})
        ASSERT_EQ(0, AfegeixMesuraQualitat(&m->SistRefHoritzontal.qualitat, "Accuracy", "RMS", "X", 'N', "1",
                                           "m", 0, 0, false));
    ASSERT_EQ(0, AfegeixMesuraQualitat(&Multi()->SistRefHoritzontal.qualitat, "Accuracy", "RMS", "Y", 'N',
                                       "2", "m", 0, 0, false));
    ASSERT_EQ(0, AfegeixMesuraQualitat(&Full()->SistRefHoritzontal.qualitat, "Accuracy", "RMS", "Z", 'N', "3",
                                       "m", 0, 0, false));
    ASSERT_EQ(0, HeretaSistRefHoritzontalMD(md, propi));
    // The four additions share the parameter "Accuracy" and the indicator "RMS", so they end in
    // one indicator. Measure "1", added at two levels, is kept once, which leaves three.
    const INDICADOR_QUALITAT &ind = md->SistRefHoritzontal.qualitat.parametre[0].indicador[0];
    ASSERT_EQ(3u, ind.nMesures);
    for (uint32_t i = 0; i < 3; i++)
    {
        const MESURA_QUALITAT &m = ind.mesura[i];
        // The value identifies a measure, so the test does not depend on their order. "1" is in
        // layer and Multiseries and takes 0, the lowest; "2" is only in the Multiseries, 3; "3"
        // only in the Sheet, 1.
        uint8_t esperat = strcmp(m.valor, "1") == 0 ? 0 : strcmp(m.valor, "2") == 0 ? 3 : 1;
        EXPECT_EQ(esperat, m.origen) << m.valor;
        EXPECT_EQ(esperat, m.OrigenValor) << m.valor;
    }
}

TEST_F(SistemesReferencia, VerticalUnitsFollowTheSameRules)
{
    METADADES_CAPA *propi = CapaFull();
    strcpy(propi->SistRefVertical.unitats, "ft");
    strcpy(Multi()->SistRefVertical.unitats, "m");
    ASSERT_EQ(0, AfegeixMesuraQualitat(&propi->SistRefVertical.qualitat, "Accuracy", "RMS", "Z", 'N', "1",
                                       "m", 0, 0, false));
    ASSERT_EQ(0, HeretaSistRefVerticalMD(md, propi));
    EXPECT_STREQ("m", md->SistRefVertical.unitats);
    EXPECT_EQ(3, md->SistRefVertical.origen);
    EXPECT_EQ(std::vector<std::string>{Nivell(msg_general::SistRef_nivell_s_diferent_multiserie,
                                              msg_general::T_CapaFull)},
              Caixes());
    ASSERT_EQ(1u, md->SistRefVertical.qualitat.nParametres);
    // Units and quality are settled apart: the units came from the Multiseries, but the measure
    // that only the layer has keeps origin 0.
    EXPECT_EQ(0, md->SistRefVertical.qualitat.parametre[0].indicador[0].mesura[0].origen);

    // Undefined ("?") everywhere above: the layer keeps its own units.
    TearDown();
    SetUp();
    propi = CapaFull();
    strcpy(propi->SistRefVertical.unitats, "ft");
    for (METADADES_CAPA *m : {Multi(), Serie(), Full()})
        strcpy(m->SistRefVertical.unitats, "?");
    ASSERT_EQ(0, HeretaSistRefVerticalMD(md, propi));
    EXPECT_STREQ("ft", md->SistRefVertical.unitats);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(SistemesReferencia, DefinedAndUndefinedSystems)
{
    SIST_REF_HORITZONTAL s{};
    EXPECT_EQ(0, EsSistRefHoritzontalNoDefinit(&s)); // zero-filled: Cartographic, so defined
    // The undefined state joins a Local definition, "?" on both axes and an identifier of blanks.
    // A known unit on Y alone is enough to make the system defined again.
    s.HorizontalSystemDefinition = SIST_REF_LOCAL;
    strcpy(s.unitats, "?");
    strcpy(s.unitatsY, "?");
    strcpy(s.HorizontalSystemIdentifier, "  ");
    EXPECT_EQ(1, EsSistRefHoritzontalNoDefinit(&s));
    strcpy(s.unitatsY, "m");
    EXPECT_EQ(0, EsSistRefHoritzontalNoDefinit(&s));
    // Only the exact text "?" is unknown; a trailing blank or an empty string counts as known
    // units.
    EXPECT_EQ(1, EsUnitatsDesconegudes("?"));
    EXPECT_EQ(0, EsUnitatsDesconegudes("? "));
    EXPECT_EQ(0, EsUnitatsDesconegudes(""));

    SIST_REF_HORITZONTAL a{}, b{};
    a.FactorDistorsio = 1.0;
    // 1.0 + 1e-15 is still a different double from 1.0, so a result of 0 shows a tolerance. It
    // ends below 1e-12, where the systems count as different.
    b.FactorDistorsio = 1.0 + 1e-15;
    EXPECT_EQ(0, SonDiferentsSistRefHoritzontalsMD(&a, &b));
    b.FactorDistorsio = 1.0 + 1e-12;
    EXPECT_EQ(1, SonDiferentsSistRefHoritzontalsMD(&a, &b));
    b.FactorDistorsio = 1.0;
    b.resolution = 5; // resolution takes no part
    EXPECT_EQ(0, SonDiferentsSistRefHoritzontalsMD(&a, &b));
}
} // namespace
