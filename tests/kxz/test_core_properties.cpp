// The core properties of a package filled from a layer's metadata: every field from a record,
// and the first layer among a document's files whose metadata reads, with messages silenced
// and the silent flags restored.
#include "kxz_gather_fixture.h"

#include "kxz/core_properties.h"
#include "rel/metadata_record.h"
#include "settings/responsible_parties.h"

using namespace kxztest;

namespace
{
// Each test fills the one record p, from a metadata record built in memory or from the files named
// in llista, and then compares its fields. TearDown also runs after a failed ASSERT, so what p
// holds and the user name set by a test are released there rather than in the tests.
class PropietatsNucli : public RecollidaKXZ
{
  protected:
    // Zeroed, so that TearDown and the null checks on its fields meet null pointers rather than
    // indeterminate ones when nothing was filled.
    PROPIETATS_NUCLI_OPC p{};

    void TearDown() override
    {
        AlliberaPropietatsNucli(&p);
        ReiniciaNomUsuariActual();
        RecollidaKXZ::TearDown();
    }

    // Building a std::string from a null pointer is undefined, so an unset field becomes "(null)"
    // and shows up as a plain mismatch.
    static std::string T(const char *text) { return text ? text : "(null)"; }
};

TEST_F(PropietatsNucli, EveryFieldFromTheRecord)
{
    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_NE(nullptr, md);
    strcpy(md->FileIdentifier, "roads_0001");
    strcpy(md->Identificacio.DatasetTitle[0], "Carreteres");
    // The CR LF pair must come out as one space: "Xarxa\r\nviària" is expected back as "Xarxa
    // viària".
    md->DescripcioGeneral.summary.text[0] = strdup("Xarxa\r\nviària");
    md->DescripcioGeneral.AspectesTecnics.comment.text[0] = strdup("Primer\r\nSegon");
    // The count must match the array allocated next. calloc leaves the unset names empty, so the
    // first party has only an organisation and the second only a person; expecting "Institut"
    // shows that the first party is used, not the first personal name.
    md->DescripcioGeneral.nOrganismes = 2;
    md->DescripcioGeneral.Organismes = static_cast<RESPONSABLE *>(calloc(2, sizeof(RESPONSABLE)));
    strcpy(md->DescripcioGeneral.Organismes[0].OrganisationName, "Institut");
    strcpy(md->DescripcioGeneral.Organismes[1].IndividualName, "Second");
    // The two dates cross over: this creation date is expected in Modificat, while the start of
    // the content interval, 2019-01-02, is expected in Creat.
    md->DescripcioGeneral.CreationDate.inici.any = 2020;
    md->DescripcioGeneral.CreationDate.inici.mes = 5;
    md->DescripcioGeneral.CreationDate.inici.dia = 4;
    md->Ambit.nContentDate = 1;
    md->Ambit.ContentDate = static_cast<INTERVAL_DATES *>(calloc(1, sizeof(INTERVAL_DATES)));
    md->Ambit.ContentDate[0].inici.any = 2019;
    md->Ambit.ContentDate[0].inici.mes = 1;
    md->Ambit.ContentDate[0].inici.dia = 2;
    md->Identificacio.nLanguage = 1;
    md->Identificacio.language = static_cast<IDIOMA_MD *>(calloc(1, sizeof(IDIOMA_MD)));
    strcpy(md->Identificacio.language[0].codi, "cat");
    // Two separate bits, giving 5, so that the key words need a separator between two names.
    md->Identificacio.topicCategory.presencia = 1u | 4u;

    // With a null user argument, ModificatPer has to come from this global.
    NOM_USUARI_ACTUAL = strdup("current");
    ASSERT_EQ(0, OmplePropietatsNucliMD(&p, md, nullptr));
    EXPECT_EQ("Carreteres", T(p.Titol));
    EXPECT_EQ("Xarxa viària", T(p.Tema));
    EXPECT_EQ("Institut", T(p.Creador)); // an empty individual name gives the organisation
    EXPECT_EQ("current", T(p.ModificatPer));
    EXPECT_EQ("Primer Segon", T(p.Descripcio));
    EXPECT_EQ("cat", T(p.Idioma));
    // Two topic categories by their names, joined.
    EXPECT_NE(std::string::npos, T(p.ParaulesClau).find(", ")) << T(p.ParaulesClau);
    EXPECT_EQ("roads_0001", T(p.Identificador));
    EXPECT_EQ("Final", T(p.EstatContingut));
    EXPECT_EQ(1, p.Versio);
    EXPECT_EQ(0, p.SubVersio);
    EXPECT_EQ(0u, p.Revisio);
    // Finding the date at position 0 checks it as a prefix; whatever follows the day is left open.
    EXPECT_EQ(0u, std::string(p.Creat).find("2019-01-02"));
    EXPECT_EQ(0u, std::string(p.Modificat).find("2020-05-04"));

    // A given user name wins; the record is filled anew.
    ASSERT_EQ(0, OmplePropietatsNucliMD(&p, md, "given"));
    EXPECT_EQ("given", T(p.ModificatPer));
    AlliberaMetaDades(md);
}

TEST_F(PropietatsNucli, FirstLayerWhoseMetadataReads)
{
    Text("C:\\m\\other.txt", "x");
    Text("C:\\m\\broken.pnt", "x");
    // Metadata version 9 stands against the 5 of the layer that reads further down.
    Text("C:\\m\\brokenT.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=9\n");
    AfegeixFitxerLlistaDependencies(&llista, "C:\\m\\other.txt", -1, 0);
    AfegeixFitxerLlistaDependencies(&llista, "C:\\m\\brokenT.rel", -1, 0);
    AfegeixFitxerLlistaDependencies(&llista, "C:\\m\\absentT.rel", -1, 0);
    // The two flags start with different values, so restoring both to one fixed value would fail
    // the checks below.
    SENSE_MISSATGES = 0;
    SENSE_MISSATGES_SAC = 1;
    ASSERT_EQ(0, OmplePropietatsNucliDocument(&p, &llista, "user"));
    // Nothing read, nothing shown, the flags as they were.
    EXPECT_EQ(nullptr, p.Titol);
    // The user name was passed, yet it must stay out of the record when no layer could be read.
    EXPECT_EQ(nullptr, p.ModificatPer);
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
    EXPECT_EQ(0, SENSE_MISSATGES);
    EXPECT_EQ(1, SENSE_MISSATGES_SAC);
    SENSE_MISSATGES_SAC = 0;

    // A layer whose metadata reads fills the record.
    Text("C:\\m\\rius.pnt", "x");
    Text("C:\\m\\riusT.rel",
         "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
         "[METADADES]\nFileIdentifier=rius_00001\n[IDENTIFICATION]\nDatasetTitle=Rius\nlanguage=cat\n"
         "[OVERVIEW]\nsummary=Rius principals\nCreationDate=20200504\n"
         "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
         "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n");
    Taula("C:\\m\\riusT.dbf", {{"ID_GRAFIC", 4}}, {{"1"}});
    // Added after the three entries that gave nothing, so the search has to go past them to reach
    // this layer.
    AfegeixFitxerLlistaDependencies(&llista, "C:\\m\\riusT.rel", -1, 0);
    ASSERT_EQ(0, OmplePropietatsNucliDocument(&p, &llista, "user"));
    EXPECT_EQ("Rius", T(p.Titol));
    EXPECT_EQ("Rius principals", T(p.Tema));
    EXPECT_EQ("rius_00001", T(p.Identificador));
    EXPECT_EQ("user", T(p.ModificatPer));
    EXPECT_EQ(0u, std::string(p.Modificat).find("2020-05-04")) << p.Modificat;
    EXPECT_EQ(0, SENSE_MISSATGES);
}
} // namespace
