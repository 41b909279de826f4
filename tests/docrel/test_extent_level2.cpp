// Second-level extent keys of a ".rel": read into the record's extent, written back over a file
// that held more, checked on disk with Python's configparser.
#include "rel/aggregation_fixture.h"
#include "rel/md_keys_fixture.h"

#include "docrel/extent_level2_rel.h"
#include "docrel/hierarchy_levels.h"
#include "general/dates.h"
#include "general/ini_cache.h"
#include "img/extent.h"
#include "img/raster_bands.h"
#include "rel/metadata_aggregations.h"

#include <cstring>

using namespace kxrel;

namespace
{
// Tests on a record with two language slots and a fixed layer extent. They read a small source
// ".rel" into md and then save md over a destination that already has keys, so the outcome depends
// on what md holds and on what the destination held before.
class AmbitNivell2Test : public MDClausTest
{
  protected:
    void SetUp() override
    {
        MDClausTest::SetUp();
        // Clearing the codes first leaves just cat in slot 0 and eng in slot 1. The tests rely on
        // it: a key without suffix lands in slot 0, description_eng in slot 1, and the _spa keys
        // of ANTIC match no slot.
        for (auto &s : md->MetaMetaDades.MDIdiom.idioma)
            memset(s.codi, 0, sizeof s.codi);
        strcpy(md->MetaMetaDades.MDIdiom.idioma[0].codi, "cat");
        strcpy(md->MetaMetaDades.MDIdiom.idioma[1].codi, "eng");
        md->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
        // The order is MinX, MaxX, MinY, MaxY: x from 100 to 200 and y from 1000 to 2000. The
        // global extents below are judged against these numbers.
        md->Ambit.EXTENT = {100, 200, 1000, 2000};
    }
    std::map<std::string, std::string> DesaSobre(const std::string &abans)
    {
        const std::string desti = Rel("desti.rel", abans);
        // Starts as true so that the check after the save proves that the save itself cleared the
        // flag.
        bool fallida = true;
        EXPECT_EQ(0u, DesaAmbitNivell2(desti.c_str(), md, 0, &fallida));
        EXPECT_FALSE(fallida);
        Desa(desti);
        return Claus("desti.rel");
    }
    static INTERVAL_DATES Interval(int any_inici, int any_fi, uint8_t marca)
    {
        INTERVAL_DATES i;
        InicialitzaIntervalDates(&i);
        i.inici.any = static_cast<int16_t>(any_inici);
        i.inici.mes = 1;
        i.inici.dia = 1;
        // Zero in any_fi means no end date, and fi stays as InicialitzaIntervalDates left it.
        // Otherwise the interval closes on 31 December: Interval(2020, 2021, 0) runs from 1
        // January 2020 to 31 December 2021.
        if (any_fi)
        {
            i.fi.any = static_cast<int16_t>(any_fi);
            i.fi.mes = 12;
            i.fi.dia = 31;
        }
        i.marca = marca;
        return i;
    }
};

// Old content of the destination. Its values differ from those the tests put in the record, so a
// key found after a save shows whether it was replaced, removed or left alone.
const char *const ANTIC =
    "[OVERVIEW]\nContentDate=19990101\n"
    "[EXTENT]\nGeographicIdentifierCode=vell\nGeographicIdentifierCode_spa=viejo\ndescription_spa=vieja\n"
    "CentreEscenaNominal=vell\nCartographicPrincipalPointOfSymmetry=9,9,9\nMinXGlobal=1\nMaxXGlobal=2\n"
    "MinYGlobal=3\nMaxYGlobal=4\n";

TEST_F(AmbitNivell2Test, RasterKeysReadAndWrittenBackOverAFileThatHeldMore)
{
    md->DescripcioGeneral.objects = 'I';
    const std::string rel = Rel("capa.rel", "[EXTENT]\nGeographicIdentifierCode=08019\ndescription_eng=City\n"
                                            "CentreEscenaNominal=41.4N 2.2E\n"
                                            "CartographicPrincipalPointOfSymmetry=430000.5,4580000\n");
    ASSERT_EQ(0u, LlegeixAmbitNivell2(rel.c_str(), md, 0));
    const AMBIT &a = md->Ambit;
    EXPECT_STREQ("08019", a.GeographicIdentifierCode[0]);
    EXPECT_STREQ("", a.GeographicIdentifierCode[1]);
    EXPECT_STREQ("City", a.description.text[1]);
    EXPECT_STREQ("41.4N 2.2E", a.CentreEscenaNominal);
    EXPECT_DOUBLE_EQ(430000.5, a.CartographicPrincipalPointOfSymmetry[0]);
    EXPECT_DOUBLE_EQ(4580000, a.CartographicPrincipalPointOfSymmetry[1]);
    // The negated comparison holds for a huge no-value number and for NaN alike, so the check does
    // not depend on which of them is stored.
    EXPECT_FALSE(a.CartographicPrincipalPointOfSymmetry[2] < 1e300) << "two numbers leave z without value";
    // The source has no Global keys and this test adds no bands, so the global extent comes out
    // equal to the layer's own.
    EXPECT_DOUBLE_EQ(100, a.AmbitGlobal.MinX);

    // The global extent reaches beyond the layer's in x only; one content date is the caller's.
    md->Ambit.AmbitGlobal.MaxX = 250.125;
    // The third argument is the flag. The 1980 interval carries 1 and must stay out of the saved
    // ContentDate, although nContentDate counts all three.
    INTERVAL_DATES dates[] = {Interval(2020, 2021, 0), Interval(1980, 0, 1), Interval(2023, 0, 0)};
    md->Ambit.ContentDate = static_cast<INTERVAL_DATES *>(malloc(sizeof dates));
    memcpy(md->Ambit.ContentDate, dates, sizeof dates);
    md->Ambit.nContentDate = 3;

    auto claus = DesaSobre(ANTIC);
    auto extent = DeSeccio(claus, "EXTENT");
    const std::string punt = extent["CartographicPrincipalPointOfSymmetry"];
    // A result of 0 from rfind with position 0 is a prefix test. What follows the second comma is
    // left open, and the key is then erased so that the rest of the section can be compared
    // exactly.
    EXPECT_EQ(0u, punt.rfind("430000.5,4580000,", 0)) << punt;
    extent.erase("CartographicPrincipalPointOfSymmetry");
    std::map<std::string, std::string> esperat = {
        {"GeographicIdentifierCode", "08019"},
        {"description_eng", "City"},
        {"CentreEscenaNominal", "41.4N 2.2E"},
        {"MaxXGlobal", "250.125"},
    };
    // Comparing whole maps also proves removal: vell, the _spa keys and the old Global values must
    // be gone. Of the global box just MaxX is written, since 250.125 exceeds 200 while the other
    // three sides equal the layer's.
    EXPECT_EQ(esperat, extent);
    const std::string data = claus["[OVERVIEW]ContentDate"];
    EXPECT_NE(std::string::npos, data.find("2020")) << data;
    EXPECT_NE(std::string::npos, data.find("2023")) << data;
    EXPECT_EQ(std::string::npos, data.find("1980")) << "a flagged interval is left out: " << data;

    const std::string desti = Nom("desti.rel");
    OblidaFitxerINI(desti.c_str());
    // Reads the saved file back into the same record. The first number must survive, and whatever
    // was written for the missing z must come back as no value again.
    ASSERT_EQ(0u, LlegeixAmbitNivell2(desti.c_str(), md, 0));
    EXPECT_DOUBLE_EQ(430000.5, md->Ambit.CartographicPrincipalPointOfSymmetry[0]);
    EXPECT_FALSE(md->Ambit.CartographicPrincipalPointOfSymmetry[2] < 1e300);
}

TEST_F(AmbitNivell2Test, VectorLayerLeavesRasterKeysAlone)
{
    md->DescripcioGeneral.objects = 'P';
    const std::string rel = Rel("capa.rel", "[EXTENT]\nCartographicPrincipalPointOfSymmetry=1,2,3\n");
    ASSERT_EQ(0u, LlegeixAmbitNivell2(rel.c_str(), md, 0));
    EXPECT_FALSE(md->Ambit.CartographicPrincipalPointOfSymmetry[0] < 1e300);
    auto claus = DeSeccio(DesaSobre(ANTIC), "EXTENT");
    // The principal point and the four Global keys keep the old values of ANTIC, because the save
    // leaves them alone for this kind. The identifier code, the description and
    // CentreEscenaNominal are handled for a vector layer too, and as the record has none their old
    // keys go.
    std::map<std::string, std::string> esperat = {{"CartographicPrincipalPointOfSymmetry", "9,9,9"},
                                                  {"MinXGlobal", "1"},
                                                  {"MaxXGlobal", "2"},
                                                  {"MinYGlobal", "3"},
                                                  {"MaxYGlobal", "4"}};
    EXPECT_EQ(esperat, claus);
    EXPECT_EQ(0u, Claus("desti.rel").count("[OVERVIEW]ContentDate")) << "no content date: the key goes";
}

TEST_F(AmbitNivell2Test, TheGlobalExtentOfARasterIsTheUnionOfItsBands)
{
    md->DescripcioGeneral.objects = 'I';
    CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
    ASSERT_NE(nullptr, c);
    c->bandes = CreaBandes(2);
    ASSERT_NE(nullptr, c->bandes);
    c->n_bandes = 2;
    // In x the bands cover 100 to 200 and 150 to 260.5, in y 1000 to 2000 and 900 to 1500. The
    // union is therefore 100 to 260.5 by 900 to 2000, and the MinXGlobal=1 of the source file has
    // no say in it.
    c->bandes[0].ambit.EXTENT = {100, 200, 1000, 2000};
    c->bandes[1].ambit.EXTENT = {150, 260.5, 900, 1500};
    const std::string rel = Rel("capa.rel", "[EXTENT]\nMinXGlobal=1\n");
    ASSERT_EQ(0u, LlegeixAmbitNivell2(rel.c_str(), md, 0));
    const ENVOLUPANT &g = md->Ambit.AmbitGlobal;
    EXPECT_DOUBLE_EQ(100, g.MinX);
    EXPECT_DOUBLE_EQ(260.5, g.MaxX);
    EXPECT_DOUBLE_EQ(900, g.MinY);
    EXPECT_DOUBLE_EQ(2000, g.MaxY);
    // Written back, only what reaches beyond the layer's own extent is kept.
    std::map<std::string, std::string> esperat = {{"MaxXGlobal", "260.5"}, {"MinYGlobal", "900"}};
    // MaxX 260.5 passes 200 and MinY 900 lies below 1000, so these two are written. MinX and MaxY
    // equal the layer's sides, so they get no key and the old MinXGlobal=1 is removed.
    EXPECT_EQ(esperat, DeSeccio(DesaSobre("[EXTENT]\nMinXGlobal=1\n"), "EXTENT"));

    // A layer of another kind: its own extent.
    md->DescripcioGeneral.objects = 'P';
    // The bands are still in the record, yet reading it as kind P sets the global box back to the
    // layer's: MaxX drops from 260.5 to 200 and MinY rises from 900 to 1000.
    ASSERT_EQ(0u, LlegeixAmbitNivell2(rel.c_str(), md, 0));
    EXPECT_DOUBLE_EQ(200, md->Ambit.AmbitGlobal.MaxX);
    EXPECT_DOUBLE_EQ(1000, md->Ambit.AmbitGlobal.MinY);
}

TEST_F(AmbitNivell2Test, WrongPrincipalPointIsAWrongValue)
{
    md->DescripcioGeneral.objects = 'I';
    const std::string rel = Rel("capa.rel", "[EXTENT]\nCartographicPrincipalPointOfSymmetry=1\n");
    // Two numbers were accepted as x and y in the raster test. A single one does not make a point,
    // and the read says so in its return value.
    EXPECT_EQ(0x10u, LlegeixAmbitNivell2(rel.c_str(), md, 0));
}

// A sheet of a series names the polygon layer of its mosaic: without codes of its own, the names
// of its sheets there stand for them, and they are never written back as its own.
class AmbitFullsAgregats : public AgregacioTest
{
  protected:
    METADADES_CAPA *md = nullptr;
    void SetUp() override
    {
        AgregacioTest::SetUp();
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        for (auto &s : md->MetaMetaDades.MDIdiom.idioma)
            memset(s.codi, 0, sizeof s.codi);
        strcpy(md->MetaMetaDades.MDIdiom.idioma[0].codi, "cat");
        // The level and its name work together here: the test later changes the name alone, and
        // the sheet names are then no longer taken.
        md->hierarchyLevel = NIVELL_JERARQUIC_SERIE;
        md->hierarchyLevelName = NOM_NIVELL_FULL;
        // The second column of the rows is the entity. E1 has Full 0101 and Full 0102, E2 has Full
        // 0901, so the aggregation entry below, which names E1, must yield two names out of three.
        CapaFulls("fulls", {{0, 10, 0, 10}, {10, 20, 0, 10}, {50, 60, 50, 60}},
                  {{"0", "E1", "Full 0101"}, {"1", "E1", "Full 0102"}, {"2", "E2", "Full 0901"}});
        auto *a = static_cast<AGREGACIO_MD *>(calloc(1, sizeof(AGREGACIO_MD)));
        ASSERT_NE(nullptr, a);
        strcpy(a->aggregateDatasetIdentifierFile, Nom("fulls.pol").c_str());
        a->associationType = ASSOCIACIO_MD_BD_CONTINUA;
        a->EsRelDeTall = 1;
        strcpy(a->aggregateDataSetIdEntitat, "E1");
        md->Identificacio.Agregacions = a;
        md->Identificacio.nAgregacions = 1;
    }
    void TearDown() override
    {
        AlliberaMetaDades(md);
        AgregacioTest::TearDown();
    }
};

TEST_F(AmbitFullsAgregats, TheSheetNamesStandForTheCodesOfASheetWithoutThem)
{
    EscriuRel("fullS.rel", "[EXTENT]\ndescription=Full\n");
    const std::string rel = Nom("fullS.rel");
    ASSERT_EQ(0u, LlegeixAmbitNivell2(rel.c_str(), md, 0));
    // The names of the two E1 sheets are joined with a spaced hyphen. The origin checked next
    // marks the text as derived, not as a code read from the file.
    EXPECT_STREQ("Full 0101 - Full 0102", md->Ambit.GeographicIdentifierCode[0]);
    EXPECT_EQ(ORIGEN_MD_TALL, md->Ambit.NivellJerarquicGeographicIdentifierCode);
    // The streamed Caixes()[0] is evaluated only when the check fails, that is, when there is at
    // least one message, so an empty list is not indexed.
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

    bool fallida = true;
    EscriuRel("desti.rel", "[EXTENT]\nGeographicIdentifierCode=vell\n");
    EXPECT_EQ(0u, DesaAmbitNivell2(Nom("desti.rel").c_str(), md, 0, &fallida));
    EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("desti.rel").c_str());
    // The search runs over the raw text, so a suffixed form of the key would be caught too. The
    // old value vell must go even though md holds a text for it, because that text is derived.
    EXPECT_EQ(std::string::npos, Llegeix("desti.rel").find("GeographicIdentifierCode")) << Llegeix("desti.rel");

    // Codes of its own are kept; a layer that is not a sheet of a series takes nothing.
    EscriuRel("propiS.rel", "[EXTENT]\nGeographicIdentifierCode=08019\n");
    ASSERT_EQ(0u, LlegeixAmbitNivell2(Nom("propiS.rel").c_str(), md, 0));
    EXPECT_STREQ("08019", md->Ambit.GeographicIdentifierCode[0]);
    EXPECT_EQ(0, md->Ambit.NivellJerarquicGeographicIdentifierCode);
    md->hierarchyLevelName = NOM_NIVELL_SERIE;
    // The source without codes is read again into the same record. The read has to clear the 08019
    // left by the one before, not just refrain from filling in the sheet names.
    ASSERT_EQ(0u, LlegeixAmbitNivell2(rel.c_str(), md, 0));
    EXPECT_STREQ("", md->Ambit.GeographicIdentifierCode[0]);
    EXPECT_EQ(0, md->Ambit.NivellJerarquicGeographicIdentifierCode);
}
} // namespace
