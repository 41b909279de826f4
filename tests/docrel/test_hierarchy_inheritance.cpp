// The merge of identification, overview, metadata block and distribution across the levels of a
// map series: first present wins, unions of lists with origins, the kind check, zero-filled
// levels, and allocation failures that must fail the merge.
#include "img/alloc_failures.h"
#include "hierarchy_fixture.h"

#include "docrel/hierarchy_inheritance.h"
#include "rel/metadata_copy.h"

using namespace kxhier;

namespace
{
class Herencia : public HierarchyTest
{
};

void CodeSpace(METADADES_CAPA *m, const char *text)
{
    CopiaCadenaLimitada(m->Identificacio.codi.codeSpace, text, MIDA_TEXT_MD);
}

// Meant for one call per record: it sets a new array of exactly this size but goes on counting
// from nAlternateTitle, which must therefore be 0. The zeroed entries leave origen at 0, so the
// origins seen later are the merge's work.
void Titols(METADADES_CAPA *m, std::initializer_list<std::pair<const char *, uint8_t>> titols)
{
    IDENTIFICACIO_MD &id = m->Identificacio;
    id.AlternateTitle =
        static_cast<TITOL_ALTERNATIU_MD *>(calloc(titols.size(), sizeof(TITOL_ALTERNATIU_MD)));
    for (auto &[text, documental] : titols)
    {
        strcpy(id.AlternateTitle[id.nAlternateTitle].text, text);
        id.AlternateTitle[id.nAlternateTitle++].documental = documental;
    }
}

// Adds the bit of category k to the mask and keeps those already set, so several calls on one
// record build up a set.
void Categoria(METADADES_CAPA *m, int k)
{
    m->Identificacio.topicCategory.presencia |= 1u << k;
}

TEST_F(Herencia, CodeSpaceTakesTheFirstLevelThatHasOne)
{
    struct CAS
    {
        bool capa; // own record a layer-sheet, else a Series
        const char *propi, *full, *serie, *multi;
        const char *esperat;
        uint8_t origen;
    };
    // A text of spaces counts as missing, so the row with " " goes on to the Series. The origins
    // are 0 for the own record, 1 for the Sheet, 2 for the Series and 3 for the Multiseries. A
    // null text means that the level is not filled at all.
    const CAS casos[] = {
        {true, "own", "sheet", "series", "multi", "own", 0},
        {true, "", "sheet", "series", "multi", "sheet", 1},
        {true, " ", "", "series", "multi", "series", 2},
        {true, "", "", "", "multi", "multi", 3},
        {true, "", "", "", "  ", "  ", 3}, // blank everywhere: the Multiseries's blank text
        {false, "", nullptr, nullptr, "multi", "multi", 3},
        {false, "own", nullptr, nullptr, "multi", "own", 0},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(std::string(c.propi) + "/" + c.multi);
        // Discards the fixture of the previous round, or the one the framework made for the first,
        // so no text or origin passes from one row to the next.
        TearDown();
        SetUp();
        METADADES_CAPA *propi = c.capa ? CapaFull() : SeriePropia();
        CodeSpace(propi, c.propi);
        if (c.full) CodeSpace(Full(), c.full);
        // A Series record has no other Series above it, so its slot is filled for layer-sheets
        // only.
        if (c.serie && c.capa) CodeSpace(Serie(), c.serie);
        CodeSpace(Multi(), c.multi);
        ASSERT_EQ(0, HeretaIdentificacioMD(md, propi));
        EXPECT_STREQ(c.esperat, md->Identificacio.codi.codeSpace);
        EXPECT_EQ(c.origen, md->Identificacio.codi.origen);
    }
}

TEST_F(Herencia, AlternateTitlesAreAUnionInLevelOrder)
{
    METADADES_CAPA *propi = CapaFull();
    Titols(Multi(), {{"Common", 1}, {"Multi only", 0}});
    Titols(Full(), {{"Sheet only", 0}});
    Titols(Serie(), {{"Series only", 0}, {"Common", 0}});
    Titols(propi, {{"Common", 0}, {"Own", 0}});
    ASSERT_EQ(0, HeretaIdentificacioMD(md, propi));
    const IDENTIFICACIO_MD &id = md->Identificacio;
    ASSERT_EQ(5u, id.nAlternateTitle);
    // The levels are added as Multiseries, Sheet, Series and own record, each in its own order.
    // Common comes first from the Multiseries, so the later ones from the Series and the own
    // record are dropped. The documental flag differs between them and does not make them
    // distinct.
    const char *textos[] = {"Common", "Multi only", "Sheet only", "Series only", "Own"};
    const uint8_t origens[] = {3, 3, 1, 2, 0};
    for (uint32_t i = 0; i < 5; i++)
    {
        EXPECT_STREQ(textos[i], id.AlternateTitle[i].text);
        EXPECT_EQ(origens[i], id.AlternateTitle[i].origen);
    }
    EXPECT_EQ(1, id.AlternateTitle[0].documental); // the Multiseries's entry kept its flag
}

TEST_F(Herencia, TopicCategoriesOfALayerSheetOnlyWhereNoLevelGivesAny)
{
    METADADES_CAPA *propi = CapaFull();
    Categoria(propi, 4);
    Categoria(Full(), 7);
    ASSERT_EQ(0, HeretaIdentificacioMD(md, propi));
    const CATEGORIES_TEMATIQUES_MD &cat = md->Identificacio.topicCategory;
    // The exact mask shows that the own category 4 is discarded, not added, once the Sheet gives
    // category 7.
    EXPECT_EQ(1u << 7, cat.presencia);
    EXPECT_EQ(1, cat.origen[7]);

    TearDown();
    SetUp();
    propi = CapaFull();
    Categoria(propi, 4);
    Full(); // a level that sets none
    ASSERT_EQ(0, HeretaIdentificacioMD(md, propi));
    // With no category at any other level the layer-sheet's own one is used after all, with origin
    // 0.
    EXPECT_EQ(1u << 4, md->Identificacio.topicCategory.presencia);
    EXPECT_EQ(0, md->Identificacio.topicCategory.origen[4]);
}

TEST_F(Herencia, ASeriesSettingACategoryOfItsMultiseriesOwnsIt)
{
    METADADES_CAPA *propi = SeriePropia();
    Categoria(propi, 2);
    Categoria(Multi(), 2);
    Categoria(Multi(), 3);
    ASSERT_EQ(0, HeretaIdentificacioMD(md, propi));
    // A Series is merged differently from a layer-sheet: its categories join those of the
    // Multiseries. Category 2 is set in both and ends with origin 0, so the own setting overrides
    // the inherited origin, while category 3 keeps 3.
    EXPECT_EQ((1u << 2) | (1u << 3), md->Identificacio.topicCategory.presencia);
    EXPECT_EQ(0, md->Identificacio.topicCategory.origen[2]);
    EXPECT_EQ(3, md->Identificacio.topicCategory.origen[3]);
}

TEST_F(Herencia, ACategoryOriginBeyondThreeBitsIsRefused)
{
    CATEGORIES_TEMATIQUES_MD desti{}, font{};
    font.presencia = 1;
    // Three bits hold origins 0 to 7, so 8 is the first that does not fit. The call must report it
    // and leave the target untouched, since a truncated 8 would read as 0, the record's own.
    AfegeixCategoriesTematiques(&desti, &font, 8);
    EXPECT_EQ(0u, desti.presencia);
    ASSERT_EQ(1u, Caixes().size());
    // The message carries a line number this test does not know, given here as 0. Therefore just
    // the first ten characters are compared, and the module name is searched for separately.
    EXPECT_EQ(FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, 0L, "mdjerarq").substr(0, 10),
              Caixes()[0].substr(0, 10));
    EXPECT_NE(std::string::npos, Caixes()[0].find("mdjerarq"));
}

TEST_F(Herencia, TheMultiseriesBecomesAnAggregationEntryReadFromItsFile)
{
    // The key code is present but empty, which is the case under test: the entry has to fall back
    // on FileIdentifier for its code while codeSpace is taken as written.
    Escriu("multi.rel", "[METADADES]\nFileIdentifier=MS_00001\n[IDENTIFICATION]\ncode=\ncodeSpace=ICC\n");
    METADADES_CAPA *propi = CapaFull();
    propi->Identificacio.Agregacions = static_cast<AGREGACIO_MD *>(calloc(1, sizeof(AGREGACIO_MD)));
    propi->Identificacio.nAgregacions = 1;
    strcpy(propi->Identificacio.Agregacions[0].code, "own entry");
    // The merge finds the file of the Multiseries through this path in the destination record, so
    // it has to be set before the call.
    CopiaCadenaLimitada(md->parentIdentifierFile, Nom("multi.rel").c_str(), MIDA_CAMI);
    ASSERT_EQ(0, HeretaIdentificacioMD(md, propi));
    ASSERT_EQ(2u, md->Identificacio.nAgregacions);
    // Own entries keep their place and the one for the Multiseries is appended after them, unlike
    // the alternate titles, where the Multiseries comes first.
    EXPECT_STREQ("own entry", md->Identificacio.Agregacions[0].code);
    const AGREGACIO_MD &a = md->Identificacio.Agregacions[1];
    EXPECT_EQ(Nom("multi.rel"), a.aggregateDatasetIdentifierFile);
    EXPECT_STREQ("MS_00001", a.FileIdentifier);
    EXPECT_STREQ("MS_00001", a.code); // blank code: the identifier stands for it
    EXPECT_STREQ("ICC", a.codeSpace);
    EXPECT_EQ(2, a.associationType);
    EXPECT_EQ(1, a.EsRelDeSerie);
    EXPECT_STREQ("##Multiserie##", a.aggregateDataSetIdEntitat);
    EXPECT_EQ(2, a.initiativeType);
}

TEST_F(Herencia, TheKindOfObjectsMustAgreeWithTheSeries)
{
    struct CAS
    {
        uint8_t capa, serie;
        bool caixa;
    };
    // The comparison is not symmetric. A layer of kind 0 raises no message against a Series of P,
    // but a Series of kind 0 does against a layer of A. The pair N and A passes although the two
    // differ.
    const CAS casos[] = {
        {'N', 'A', false}, {'P', 'P', false}, {0, 'P', false}, {'T', 'P', true}, {'A', 0, true}};
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(std::to_string(c.capa) + "/" + std::to_string(c.serie));
        TearDown();
        SetUp();
        METADADES_CAPA *propi = CapaFull();
        propi->DescripcioGeneral.objects = c.capa;
        Serie()->DescripcioGeneral.objects = c.serie;
        ASSERT_EQ(0, HeretaVisioGeneralMD(md, propi));
        // The disagreement is only reported: the step returns 0 and the record keeps the kind of
        // the layer, whatever the Series says.
        EXPECT_EQ(c.capa, md->DescripcioGeneral.objects);
        EXPECT_EQ(c.caixa ? 1u : 0u, Caixes().size());
    }
    TearDown();
    SetUp();
    METADADES_CAPA *propi = CapaFull();
    propi->DescripcioGeneral.objects = 'T';
    Serie()->DescripcioGeneral.objects = 'P';
    ASSERT_EQ(0, HeretaVisioGeneralMD(md, propi));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("The Series informs that the type of object is \"Polygons\" (P).\n\n"
              "The Layer-Sheet informs that the type of object \"Points\" (T).\n\n"
              "These two values should be equal. Continuing is allowed but it is necessary to correct this "
              "divergence (documenting the correct object type in the Series or detaching the Layer of this "
              "Series).",
              Caixes()[0]);

    // Without a Series ".rel" name there is nothing to compare with.
    TearDown();
    SetUp();
    propi = CapaFull();
    propi->DescripcioGeneral.objects = 'T';
    // Writes into the slot directly instead of through Serie(), so the slot has a kind but no file
    // name. T against P would otherwise raise the message checked above.
    md->MetaDadesPares[SLOT_NIVELL_SERIE].DescripcioGeneral.objects = 'P';
    ASSERT_EQ(0, HeretaVisioGeneralMD(md, propi));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Herencia, LevelsThatAreNotThereGiveNothing)
{
    // A layer-sheet without Sheet or Series: those slots stay zero-filled.
    METADADES_CAPA *propi = CapaFull();
    Multi()->DescripcioGeneral.purpose.text[0] = strdup("multi purpose");
    Multi()->MetaMetaDades.dateStamp.inici.any = 2020;
    propi->DescripcioGeneral.summary.text[1] = strdup("own summary");
    ASSERT_EQ(0, HeretaVisioGeneralMD(md, propi));
    ASSERT_EQ(0, HeretaMetaDadesMD(md, propi));
    EXPECT_STREQ("own summary", md->DescripcioGeneral.summary.text[1]);
    // Summary and purpose are settled one by one: the own summary stays with origin 0 while the
    // purpose comes from the Multiseries with origin 3.
    EXPECT_EQ(0, md->DescripcioGeneral.OrigenSummary);
    EXPECT_STREQ("multi purpose", md->DescripcioGeneral.purpose.text[0]);
    EXPECT_EQ(3, md->DescripcioGeneral.OrigenPurpose);
    EXPECT_EQ(2020, md->MetaMetaDades.dateStamp.inici.any);
    // In a merged date stamp marca holds the level it came from.
    EXPECT_EQ(3, md->MetaMetaDades.dateStamp.marca);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Herencia, ASummaryFromTheMultiseriesOnlyWhenItHasOne)
{
    METADADES_CAPA *propi = CapaFull();
    // The flag is set without any summary text. It must not be enough to make the Multiseries the
    // source, because the flag travels with the text it describes.
    Multi()->DescripcioGeneral.DocumentalSummary = 1;
    Full()->DescripcioGeneral.summary.text[2] = strdup("sheet summary");
    Full()->DescripcioGeneral.DocumentalSummary = 1;
    ASSERT_EQ(0, HeretaVisioGeneralMD(md, propi));
    EXPECT_STREQ("sheet summary", md->DescripcioGeneral.summary.text[2]);
    EXPECT_EQ(1, md->DescripcioGeneral.OrigenSummary);
    EXPECT_EQ(1, md->DescripcioGeneral.DocumentalSummary);

    TearDown();
    SetUp();
    propi = CapaFull();
    Multi()->DescripcioGeneral.DocumentalSummary = 1;
    // An arbitrary mark, so the check below can tell an origin left alone from one written as 0.
    md->DescripcioGeneral.OrigenSummary = 9;
    ASSERT_EQ(0, HeretaVisioGeneralMD(md, propi));
    EXPECT_EQ(0, HiHaTextMultiidioma(&md->DescripcioGeneral.summary));
    EXPECT_EQ(9, md->DescripcioGeneral.OrigenSummary); // nothing taken
    EXPECT_EQ(0, md->DescripcioGeneral.DocumentalSummary);
}

TEST_F(Herencia, ContactsEqualButForTheirMarkerCountOnceAndComeOutSorted)
{
    METADADES_CAPA *propi = CapaFull();
    AfegeixPart(&Multi()->DescripcioGeneral.Organismes, &Multi()->DescripcioGeneral.nOrganismes,
                Part(8, "Zeta", 0));
    AfegeixPart(&Multi()->DescripcioGeneral.Organismes, &Multi()->DescripcioGeneral.nOrganismes,
                Part(2, "Beta", 0));
    // Differs from the Multiseries's Zeta in the marker alone, 5 against 0, so it must count as
    // the same contact. The entry that stays is the Multiseries's, with 3 in heretat.
    AfegeixPart(&propi->DescripcioGeneral.Organismes, &propi->DescripcioGeneral.nOrganismes,
                Part(8, "Zeta", 5));
    AfegeixPart(&propi->DescripcioGeneral.Organismes, &propi->DescripcioGeneral.nOrganismes,
                Part(2, "Alfa", 0));
    AfegeixPart(&Full()->MetaMetaDades.Organismes, &Full()->MetaMetaDades.nOrganismes, Part(1, "Sheet", 0));
    AfegeixPart(&propi->MetaMetaDades.Organismes, &propi->MetaMetaDades.nOrganismes, Part(1, "Sheet", 3));
    ASSERT_EQ(0, HeretaVisioGeneralMD(md, propi));
    ASSERT_EQ(0, HeretaMetaDadesMD(md, propi));
    const DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    ASSERT_EQ(3u, dg.nOrganismes);
    // The Multiseries's contacts were added as Zeta and Beta, and the own Alfa after them. Finding
    // Alfa first shows that the merged list is sorted after the union and that each entry carries
    // its origin along.
    EXPECT_STREQ("Alfa", dg.Organismes[0].OrganisationName);
    EXPECT_EQ(0, dg.Organismes[0].heretat);
    EXPECT_STREQ("Beta", dg.Organismes[1].OrganisationName);
    EXPECT_EQ(3, dg.Organismes[1].heretat);
    EXPECT_STREQ("Zeta", dg.Organismes[2].OrganisationName);
    EXPECT_EQ(3, dg.Organismes[2].heretat);
    ASSERT_EQ(1u, md->MetaMetaDades.nOrganismes);
    // The Sheet and the own record hold the same contact, so one remains and it is marked with the
    // Sheet's 1. The own marker 3 is not carried over.
    EXPECT_EQ(1, md->MetaMetaDades.Organismes[0].heretat);
}

TEST_F(Herencia, MetadataBlockLanguagesDateStampAndOwnValues)
{
    METADADES_CAPA *propi = CapaFull();
    // Each record holds the language of its slot 0; the Multiseries adds another.
    METADADES_CAPA *multi = Multi();
    multi->MetaMetaDades.language =
        static_cast<IDIOMA_MD *>(realloc(multi->MetaMetaDades.language, 2 * sizeof(IDIOMA_MD)));
    strcpy(multi->MetaMetaDades.language[1].codi, "fra");
    multi->MetaMetaDades.nLanguage = 2;
    // With no start year the stamp must still count as present, otherwise the Sheet's 1999 would
    // be taken.
    propi->MetaMetaDades.dateStamp.fi.any = 2001; // present by its end year
    propi->MetaMetaDades.dateStamp.marca = 0;
    Full()->MetaMetaDades.dateStamp.inici.any = 1999;
    propi->MetaMetaDades.ExportacioHTM[1].PlantillaHTM = strdup("plantilla.htm");
    propi->MetaMetaDades.MDIdiom.IdiomaMostrar = 2;
    ASSERT_EQ(0, HeretaMetaDadesMD(md, propi));
    const METAMETADADES_MD &mm = md->MetaMetaDades;
    // The language of slot 0 is the same in all the records and appears once, with the
    // Multiseries's origin 3. Adding fra makes two.
    ASSERT_EQ(2u, mm.nLanguage);
    EXPECT_STREQ(multi->MetaMetaDades.language[0].codi, mm.language[0].codi);
    EXPECT_EQ(3, mm.language[0].origen);
    EXPECT_STREQ("fra", mm.language[1].codi);
    EXPECT_EQ(2001, mm.dateStamp.fi.any);
    EXPECT_EQ(0, mm.dateStamp.marca);
    ASSERT_NE(nullptr, mm.ExportacioHTM[1].PlantillaHTM);
    EXPECT_STREQ("plantilla.htm", mm.ExportacioHTM[1].PlantillaHTM);
    // The template name must be a copy, since both records hold a pointer to it and are released
    // separately.
    EXPECT_NE(propi->MetaMetaDades.ExportacioHTM[1].PlantillaHTM, mm.ExportacioHTM[1].PlantillaHTM);
    EXPECT_EQ(2u, mm.MDIdiom.IdiomaMostrar);
}

TEST_F(Herencia, DistributorsAndConstraintsAreUnionsWithTheirOrigins)
{
    METADADES_CAPA *propi = CapaFull();
    auto distribuidor = [](METADADES_CAPA *m, const char *nom)
    {
        // realloc may move the array and leaves the new element uninitialised. Hence the reference
        // is taken after it, and the element is zeroed before its contact is initialised and
        // named.
        m->Distribuidors = static_cast<DISTRIBUIDOR_MD *>(
            realloc(m->Distribuidors, (m->nDistribuidors + 1) * sizeof(DISTRIBUIDOR_MD)));
        DISTRIBUIDOR_MD &d = m->Distribuidors[m->nDistribuidors++];
        memset(&d, 0, sizeof d);
        InicialitzaResponsable(&d.distribuidor);
        strcpy(d.distribuidor.OrganisationName, nom);
    };
    auto restriccio = [](METADADES_CAPA *m, const char *text)
    {
        DESCRIPCIO_GENERAL_MD &dg = m->DescripcioGeneral;
        dg.Constraints = static_cast<RESTRICCIO_MD *>(
            realloc(dg.Constraints, (dg.nConstraints + 1) * sizeof(RESTRICCIO_MD)));
        RESTRICCIO_MD &r = dg.Constraints[dg.nConstraints++];
        memset(&r, 0, sizeof r);
        r.nUseLimitation = 1;
        // The array has one element to match nUseLimitation. Zeroing it leaves the other language
        // slots without text, so two constraints with the same words compare as equal.
        r.useLimitation = static_cast<CADENA_MULTIIDIOMA *>(calloc(1, sizeof(CADENA_MULTIIDIOMA)));
        r.useLimitation[0].text[0] = strdup(text);
    };
    distribuidor(Multi(), "Shop");
    distribuidor(Serie(), "Archive");
    distribuidor(propi, "Shop");
    Multi()->Distribuidors[0].origen = 6; // origins take no part in the equality
    restriccio(Full(), "free use");
    restriccio(propi, "free use");
    restriccio(propi, "no resale");
    ASSERT_EQ(0, HeretaDistribucioMD(md, propi));
    ASSERT_EQ(0, HeretaVisioGeneralMD(md, propi));
    ASSERT_EQ(2u, md->nDistribuidors);
    EXPECT_STREQ("Shop", md->Distribuidors[0].distribuidor.OrganisationName);
    // The merge writes its own origin over the 6 set above. The Shop of the own record is the same
    // distributor and adds nothing, which is why the list ends with two entries.
    EXPECT_EQ(3, md->Distribuidors[0].origen);
    EXPECT_STREQ("Archive", md->Distribuidors[1].distribuidor.OrganisationName);
    EXPECT_EQ(2, md->Distribuidors[1].origen);
    const DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    ASSERT_EQ(2u, dg.nConstraints);
    EXPECT_STREQ("free use", dg.Constraints[0].useLimitation[0].text[0]);
    // The Sheet gives free use before the own record does, so its entry stays with origin 1. The
    // own no resale is new and is added with origin 0.
    EXPECT_EQ(1, dg.Constraints[0].origen);
    EXPECT_STREQ("no resale", dg.Constraints[1].useLimitation[0].text[0]);
    EXPECT_EQ(0, dg.Constraints[1].origen);
}

// Every allocation of a merge step that fails must fail the step after message 264: a merge never
// succeeds with entries missing.
TEST_F(Herencia, AnAllocationFailureAnywhereFailsTheStepWithOutOfMemory)
{
    // Gives the merge steps something to allocate: contact lists at three levels, titles in the
    // Series and an own purpose. It runs before the counting starts, so its allocations are not
    // among those numbered.
    auto prepara = [this]()
    {
        METADADES_CAPA *propi = CapaFull();
        for (METADADES_CAPA *m : {Multi(), Full(), propi})
        {
            AfegeixPart(&m->DescripcioGeneral.Organismes, &m->DescripcioGeneral.nOrganismes,
                        Part(4, m == propi ? "Own" : (m == Full() ? "Sheet" : "Multi")));
            // A text inside the contact makes copying it need a further allocation, so a failure
            // halfway through an entry is tried as well.
            m->DescripcioGeneral.Organismes[0].contacte.hoursOfService.text[0] = strdup("9-17");
            AfegeixPart(&m->MetaMetaDades.Organismes, &m->MetaMetaDades.nOrganismes, Part(1, "Meta"));
        }
        Titols(Serie(), {{"title", 0}});
        propi->DescripcioGeneral.purpose.text[0] = strdup("purpose");
        return propi;
    };
    using PAS = int (*)(METADADES_CAPA *, METADADES_CAPA *);
    for (PAS pas : {PAS(HeretaIdentificacioMD), PAS(HeretaVisioGeneralMD), PAS(HeretaMetaDadesMD)})
    {
        TearDown();
        SetUp();
        METADADES_CAPA *propi = prepara();
        // With -1 no allocation fails. This first run must succeed and is there to count how many
        // the step makes.
        KxIniciaComptaAssignacions(-1);
        ASSERT_EQ(0, pas(md, propi));
        int64_t n = KxAcabaComptaAssignacions();
        // With a count of 0 the loop below would not run at all and the test would pass without
        // having tried anything.
        ASSERT_GT(n, 0);
        // Same data in each round, so allocation k is the same one that the counting run saw. If n
        // is 12, for example, the step is run twelve times, failing in turn at allocations 0 to
        // 11.
        for (int64_t k = 0; k < n; k++)
        {
            SCOPED_TRACE(k);
            TearDown();
            SetUp();
            propi = prepara();
            // Drops messages recorded up to here, so the list checked below holds those of the
            // failing step alone.
            KxGravadoraBuida();
            KxIniciaComptaAssignacions(k);
            int r = pas(md, propi);
            // The counting ends before the checks, because building strings and vectors for them
            // allocates too.
            KxAcabaComptaAssignacions();
            EXPECT_EQ(1, r);
            // Exactly one message is expected: a failure deep inside a copy must not be reported
            // again on its way up.
            EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_mem)}, Caixes());
        }
    }
}
} // namespace
