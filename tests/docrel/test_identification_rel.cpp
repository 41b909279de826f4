// Creation date and organisation count of the second level of a ".rel".
#include "rel/md_keys_fixture.h"

#include "docrel/identification_rel.h"
#include "settings/responsible_parties.h"
#include "general/ini_cache.h"
#include "general/message_format.h"
#include "kx_test_process.h"
#include "messages/general.h"

#include <cstring>

using namespace kxrel;

namespace
{
// Checks the second level of a ".rel" by writing small files, reading them into md, saving md over
// other files and looking at the keys that result. The first tests take the creation date and the
// count of organisations alone; Nivell2Test, built on this class, sends whole files through both
// directions. Saving has two steps: the Desa... functions change the keys, then Desa(rel) puts
// them on disk, where Claus reads them. File names are used again, so a path has to be dropped
// from the INI cache before new text under that name is read.
class IdentificacioTest : public MDClausTest
{
  protected:
    // Goes through md on each call, so it stays right when md is replaced by a new record.
    INTERVAL_DATES &Data() { return md->DescripcioGeneral.CreationDate; }
};

TEST_F(IdentificacioTest, CreationDateReadAsOneIntervalAndSolarTimeRefused)
{
    struct Cas
    {
        const char *text;
        uint32_t resultat;
        int any_inici, any_fi;
    } casos[] = {
        {"[VERSIO]\nVers=4\n", 0, 0, 0},
        {"[OVERVIEW]\nCreationDate=20200115\n", 0, 2020, 0},
        {"[OVERVIEW]\nCreationDate=20190101,20201231\n", 0, 2019, 2020},
        {"[OVERVIEW]\nCreationDate=20200115 12000000S\n", 0x10, 0, 0},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        // A leftover year the reader has to clear: the file without the key expects 0, not 1111.
        // The refused solar time, with its final S, ends at 0 as well.
        Data().inici.any = 1111;
        const std::string rel = Rel("capa.rel", c.text);
        EXPECT_EQ(c.resultat, LlegeixDataCreacio(rel.c_str(), md)) << c.text;
        EXPECT_EQ(c.any_inici, Data().inici.any) << c.text;
        EXPECT_EQ(c.any_fi, Data().fi.any) << c.text;
        // The user gets a box exactly when the result has a bit set; a missing key is silent.
        EXPECT_EQ(c.resultat != 0, !Caixes().empty()) << c.text;
        OblidaFitxerINI(rel.c_str());
    }
}

TEST_F(IdentificacioTest, CreationDateWrittenFromTheBandFileOrKeptUnchanged)
{
    Toca("capa.img");
    int codi = -1;
    // With flags 0 the date comes from the modification time of the band file, capa.img for
    // capaI.rel. Noon keeps the day at 15 even if a time zone shifts it by a few hours.
    KxExecutaOrdreProva({"/usr/bin/touch", "-d", "2015-06-15 12:00", (dir / "capa.img").string()}, &codi);
    ASSERT_EQ(0, codi);
    const std::string rel = Rel("capaI.rel", "[OVERVIEW]\nCreationDate=19990101\n");
    ASSERT_EQ(0, DesaDataCreacio(rel.c_str(), md, 0));
    EXPECT_EQ(2015, Data().inici.any);
    Desa(rel);
    // Only the start is compared, as a time of day may follow. rfind from position 0 gives 0 just
    // when the value begins with 20150615.
    EXPECT_EQ(0u, Claus("capaI.rel")["[OVERVIEW]CreationDate"].rfind("20150615", 0));

    // Unchanged: the record's own date; an unset date deletes the key.
    InicialitzaIntervalDates(&Data());
    // Only year, month and day are filled in after the reset, so the key is written without a time
    // part.
    Data().inici.any = 2001;
    Data().inici.mes = 2;
    Data().inici.dia = 3;
    ASSERT_EQ(0, DesaDataCreacio(rel.c_str(), md, NIVELL2_SENSE_CANVIS));
    Desa(rel);
    EXPECT_EQ("20010203", Claus("capaI.rel")["[OVERVIEW]CreationDate"]);
    InicialitzaIntervalDates(&Data());
    ASSERT_EQ(0, DesaDataCreacio(rel.c_str(), md, NIVELL2_SENSE_CANVIS));
    Desa(rel);
    EXPECT_EQ(0u, Claus("capaI.rel").count("[OVERVIEW]CreationDate"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(IdentificacioTest, OrganisationsToWriteLeaveInheritedAndLaterDocumentaryAuthorsOut)
{
    // Entries 3 and 5 drop out because heretat is not 0. Entries 0 and 1 both have role 4 with
    // origen 1, and only the first counts. With entries 2 and 4 that makes 3.
    struct Org
    {
        uint8_t rol, origen, heretat;
    } orgs[] = {{4, 1, 0}, {4, 1, 0}, {4, 0, 0}, {6, 0, 2}, {1, 0, 0}, {4, 1, 1}};
    md->DescripcioGeneral.Organismes = static_cast<RESPONSABLE *>(calloc(6, sizeof(RESPONSABLE)));
    md->DescripcioGeneral.nOrganismes = 6;
    for (int i = 0; i < 6; i++)
    {
        RESPONSABLE &r = md->DescripcioGeneral.Organismes[i];
        InicialitzaResponsable(&r);
        r.rol = orgs[i].rol;
        r.origen = orgs[i].origen;
        r.heretat = orgs[i].heretat;
    }
    EXPECT_EQ(3u, ComptaOrganismesADesar(md));
}
} // namespace

namespace
{
// Runs the whole second level through a read and a write. The record has two languages: keys
// without a suffix belong to the first slot, "cat", and keys ending in _eng to the second.
class Nivell2Test : public IdentificacioTest
{
  protected:
    void SetUp() override
    {
        IdentificacioTest::SetUp();
        for (auto &s : md->MetaMetaDades.MDIdiom.idioma)
            memset(s.codi, 0, sizeof s.codi);
        strcpy(md->MetaMetaDades.MDIdiom.idioma[0].codi, "cat");
        strcpy(md->MetaMetaDades.MDIdiom.idioma[1].codi, "eng");
        strcpy(md->FitxerRELPropi, "");
    }
    // Reads a new file into a fresh record; the mask.
    uint32_t LlegeixDe(const std::string &text, uint32_t flags = 0)
    {
        // rel is empty only before the first read; later the same name gets new text, so its
        // cached copy has to go first.
        if (!rel.empty()) OblidaFitxerINI(rel.c_str());
        // The whole record is replaced below, so the object type a test set beforehand is carried
        // over by hand.
        const uint8_t objects = md->DescripcioGeneral.objects;
        AlliberaMetaDades(md);
        md = CreaMetaDades();
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and
        // this method has to return the mask.
        EXPECT_NE(nullptr, md);
        for (auto &s : md->MetaMetaDades.MDIdiom.idioma)
            memset(s.codi, 0, sizeof s.codi);
        strcpy(md->MetaMetaDades.MDIdiom.idioma[0].codi, "cat");
        strcpy(md->MetaMetaDades.MDIdiom.idioma[1].codi, "eng");
        md->DescripcioGeneral.objects = objects;
        rel = Rel("capa.rel", text);
        return LlegeixMetaDadesNivell2(rel.c_str(), md, flags);
    }
    // Written (record unchanged) over `abans`, then to disk; the keys as configparser reads them.
    std::map<std::string, std::string> DesaSobre(const std::string &abans)
    {
        const std::string desti = Rel("desti.rel", abans);
        // Under this flag an unset creation date writes no key, so CreationDate does not turn up
        // among the keys expected below.
        EXPECT_EQ(0u, DesaMetaDadesNivell2(desti.c_str(), md, NIVELL2_SENSE_CANVIS));
        Desa(desti);
        return Claus("desti.rel");
    }
    std::string rel;
};

TEST_F(Nivell2Test, FilesReadAndWrittenBackOverAFileThatHeldMore)
{
    // An older file with more than any case writes: a third alternate title, a summary in a
    // language the record lacks, a second organisation with an online resource below it. Whatever
    // the record does not hold must be gone after saving.
    const std::string ple =
        "[IDENTIFICATION]\nAlternateTitle1=vell\nAlternateTitle2=vell\nAlternateTitle3=vell\n"
        "topicCategory=001\n"
        "[OVERVIEW]\nsummary=vell\nsummary_spa=viejo\nContentMaintenanceCode=001\n"
        "ContentMaintenance=vell\nCoordinador=Vell\nPromotor1=Vell\nnOrganismes=3\n"
        "[OVERVIEW:ORGANISME_1]\nOrganisationName=Vell\n"
        "[OVERVIEW:ORGANISME_2]\nOrganisationName=Vell\n"
        "[OVERVIEW:ORGANISME_2:ONLINE_RESOURCE_1]\nlinkage=http://vell\n"
        "[OVERVIEW:ASPECTES_TECNICS]\nMidaUsuari=12\nDescMidaUsuari_eng=old\n";
    // Lists close their gaps: "Segon" moves up to title 1, and of three organisations the empty
    // second one goes, so C becomes number 2 and nOrganismes 2. Promotor1 of a 4.1 file becomes an
    // organisation with role 006. Code 005 with a free text is written as 009, and 1.5e3 as 1500.
    struct Cas
    {
        const char *nom, *text;
        std::map<std::string, std::string> esperat; // every key of the sections written
    } casos[] = {
        {"a blank first alternate title and a second one",
         "[IDENTIFICATION]\nAlternateTitle1=\nAlternateTitle2=Segon\n",
         {{"[IDENTIFICATION]AlternateTitle1", "Segon"}}},
        {"old organisation keys of a 4.1 file",
         "[VERSIO]\nVersMetaDades=4\nSubVersMetaDades=1\n[OVERVIEW]\nPromotor1=Institut\n",
         {{"[OVERVIEW]nOrganismes", "1"},
          {"[OVERVIEW:ORGANISME_1]OrganisationName", "Institut"},
          {"[OVERVIEW:ORGANISME_1]role", "006"}}},
        {"an empty organisation section dropped, the rest renumbered",
         "[VERSIO]\nVersMetaDades=5\n[OVERVIEW]\nnOrganismes=3\n[OVERVIEW:ORGANISME_1]\nOrganisationName=A\n"
         "[OVERVIEW:ORGANISME_2]\n[OVERVIEW:ORGANISME_3]\nOrganisationName=C\n",
         {{"[OVERVIEW]nOrganismes", "2"},
          {"[OVERVIEW:ORGANISME_1]OrganisationName", "A"},
          {"[OVERVIEW:ORGANISME_2]OrganisationName", "C"}}},
        {"a maintenance code with a free text becomes asNeeded",
         "[OVERVIEW]\nContentMaintenanceCode=005\nContentMaintenance=Cada estiu\n",
         {{"[OVERVIEW]ContentMaintenanceCode", "009"}, {"[OVERVIEW]ContentMaintenance", "Cada estiu"}}},
        {"summary per language, a marker in another slot kept as text",
         "[OVERVIEW]\nsummary=Resum\nsummary_eng=#BD_DOCUMENTAL#\npurpose_eng=Aim\n",
         {{"[OVERVIEW]summary", "Resum"},
          {"[OVERVIEW]summary_eng", "#BD_DOCUMENTAL#"},
          {"[OVERVIEW]purpose_eng", "Aim"}}},
        {"user size with its descriptions and topic categories",
         "[IDENTIFICATION]\ntopicCategory=003,010\n[OVERVIEW:ASPECTES_TECNICS]\nMidaUsuari=1.5e3\n"
         "DescMidaUsuari=fulls\n",
         {{"[IDENTIFICATION]topicCategory", "003,010"},
          {"[OVERVIEW:ASPECTES_TECNICS]MidaUsuari", "1500"},
          {"[OVERVIEW:ASPECTES_TECNICS]DescMidaUsuari", "fulls"}}},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(0u, LlegeixDe(c.text)) << c.nom;
        EXPECT_TRUE(Caixes().empty()) << c.nom;
        std::map<std::string, std::string> escrit;
        // Other sections of the file take no part in the comparison. "[OVERVIEW" has no closing
        // bracket so that subsections such as [OVERVIEW:ORGANISME_1] match too.
        for (const auto &kv : DesaSobre(ple))
            if (kv.first.rfind("[IDENTIFICATION]", 0) == 0 || kv.first.rfind("[OVERVIEW", 0) == 0)
                escrit.insert(kv);
        EXPECT_EQ(c.esperat, escrit) << c.nom;
        // The next case writes desti.rel anew with the old content, so the cached result of this
        // one must not remain.
        OblidaFitxerINI(Nom("desti.rel").c_str());
    }
}

TEST_F(Nivell2Test, WrongValuesAreReportedAndReadAsNone)
{
    KxGravadoraBuida();
    EXPECT_EQ(0x10u, LlegeixDe("[OVERVIEW:ASPECTES_TECNICS]\nMidaUsuari=abc\nDescMidaUsuari=fulls\n"));
    // Written as "not below 1e300" so that a NaN would pass as no value too.
    EXPECT_FALSE(md->DescripcioGeneral.AspectesTecnics.MidaUsuari < 1e300);
    EXPECT_EQ(nullptr, md->DescripcioGeneral.AspectesTecnics.DescMidaUsuari.text[0])
        << "no size, no description";
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(
        FormataMissatge(msg_general::Param_s_s_incorrecte_Usare_s, "MidaUsuari", rel.c_str(), "2.9e+301"),
        Caixes()[0]);

    KxGravadoraBuida();
    // Unlike the two other wrong values here, this one shows a box but leaves the mask at 0.
    EXPECT_EQ(0u, LlegeixDe("[IDENTIFICATION]\ntopicCategory=\n")) << "a wrong category list sets no bit";
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "", "topicCategory",
                              "IDENTIFICATION", rel.c_str()),
              Caixes()[0]);

    KxGravadoraBuida();
    EXPECT_EQ(0x10u, LlegeixDe("[VERSIO]\nVersMetaDades=5\n[OVERVIEW]\nnOrganismes=x\n"));
    EXPECT_EQ(0u, md->DescripcioGeneral.nOrganismes);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "x", "nOrganismes",
                              "OVERVIEW", rel.c_str()),
              Caixes()[0]);
}

TEST_F(Nivell2Test, ContentKindBelongsToRastersOnly)
{
    // Has to be set before LlegeixDe, which copies it into the new record.
    md->DescripcioGeneral.objects = 'P';
    EXPECT_EQ(0u, LlegeixDe("[OVERVIEW]\nCoverageContentType=001\n"));
    EXPECT_EQ(0, md->DescripcioGeneral.CoverageContentType);
    // The target already holds the key, so this checks that saving removes it when the layer is
    // not a raster.
    EXPECT_EQ(0u, DesaSobre("[OVERVIEW]\nCoverageContentType=001\n").count("[OVERVIEW]CoverageContentType"));

    md->DescripcioGeneral.objects = 'I';
    EXPECT_EQ(0u, LlegeixDe("[OVERVIEW]\nCoverageContentType=001\n"));
    EXPECT_NE(0, md->DescripcioGeneral.CoverageContentType);
    OblidaFitxerINI(Nom("desti.rel").c_str());
    EXPECT_EQ("001", DesaSobre("")["[OVERVIEW]CoverageContentType"]);
}
} // namespace
