// The general keys of [METADADES]: documents (templates and output files per language), the
// date stamp, the declared character set and the contact organisations, read into the record and
// written back, the written file checked with Python's configparser.
#include "rel/md_keys_fixture.h"

#include "helpers/fixed_clock.h"

#include "settings/responsible_parties.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "rel/metadata_settings.h"

#include <cstdlib>
#include <ctime>

using namespace kxrel;

namespace
{
// Runs every test with the time zone set to UTC, because the date stamp made from a file's time
// would otherwise depend on the machine.
class ConfiguracioMDTest : public MDClausTest
{
  protected:
    std::string tz_original;
    // Tells a TZ that was not set from one that was set but empty, since the two must be restored
    // differently.
    bool tenia_tz = false;

    void SetUp() override
    {
        MDClausTest::SetUp();
        const char *tz = getenv("TZ");
        tenia_tz = tz != nullptr;
        // Copied at once, as the pointer from getenv may no longer hold the old value after
        // setenv.
        if (tz) tz_original = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ for the local time conversions that follow.
        tzset();
    }
    void TearDown() override
    {
        // The process environment is shared with the tests that run later, so it must go back
        // exactly to what it was.
        if (tenia_tz)
            setenv("TZ", tz_original.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        MDClausTest::TearDown();
    }

    // Reads the general keys of a ".rel" whose [METADADES] holds `linies` into the record.
    int Llegeix(const std::string &linies, const std::string &altres = "", uint32_t flags = 0)
    {
        const std::string rel = Rel("capaT.rel", "[METADADES]\n" + linies + altres);
        const int r = LlegeixConfiguracioMD(rel.c_str(), md, flags);
        // Every call rewrites the same file name, so the INI cache has to drop it or the next read
        // could return the previous contents.
        OblidaFitxerINI(rel.c_str());
        return r;
    }
    // The full path of a template in the default "Template" folder, which is the form the record
    // holds after a marker has been resolved.
    std::string Plantilla(const char *nom) const { return W(fs::path(KX_DATA_DIR) / "Template" / nom); }
    static std::string Text(const char *t) { return t ? t : "(null)"; }
};

TEST_F(ConfiguracioMDTest, TemplatesAndOutputFilesGoToTheirEntries)
{
    // A reference into the record, so it shows the result of each later Llegeix. The same record
    // is read into three times, and what an earlier read left must be gone after the next.
    const METAMETADADES_MD &mm = md->MetaMetaDades;
    // An XML template named in the HTML key takes the first XML entry; PlantillaXML1 the second.
    ASSERT_EQ(0, Llegeix("MDIdiom=cat,eng\nPlantillaHTM1=#PLANTILLA_INSPIRE_XML#\nFitxerHTM1=ins.xml\n"
                         "FitxerHTM1_eng=ins_en.xml\nPlantillaXML1=meva.xml\nPlantillaXML2=altra.xml\n"
                         "ActualitzarFitxerHTM1=0\n"));
    EXPECT_EQ(Plantilla("PlantillaInspire.xml"), Text(mm.ExportacioXML[0].PlantillaXML));
    EXPECT_EQ(Nom("ins.xml"), Text(mm.ExportacioXML[0].FitxerXML.text[0]));
    // Slot 1 is English because MDIdiom lists cat first and eng second; the key without a suffix
    // fills slot 0.
    EXPECT_EQ(Nom("ins_en.xml"), Text(mm.ExportacioXML[0].FitxerXML.text[1]));
    // The update policy was given under the HTML key and follows the template to its XML entry.
    EXPECT_EQ(0, mm.ExportacioXML[0].ActualitzarFitxerXML);
    EXPECT_EQ(Nom("meva.xml"), Text(mm.ExportacioXML[1].PlantillaXML));
    // No policy key was given for this entry, and one with a template is then updated by default.
    EXPECT_EQ(1, mm.ExportacioXML[1].ActualitzarFitxerXML);
    // Once the XML template has moved away, the HTML entry keeps neither the template nor the
    // files.
    EXPECT_EQ(nullptr, mm.ExportacioHTM[0].PlantillaHTM);
    EXPECT_EQ(nullptr, mm.ExportacioHTM[0].FitxerHTM.text[0]);

    // An ".xml" file in the second HTML key goes to the first XML entry, with its files and its
    // update policy; the templates folder of the settings counts from the program's folder.
    Escriu("KeraXon.par", "[KeraXon]\nPlantillaDir=plantilles\n");
    ASSERT_EQ(0,
              Llegeix("PlantillaHTM1=#PLANTILLA_RESUM_HTM#\nMostrarBuidesHTM1=1\nPlantillaHTM2=sub\\exp.XML\n"
                      "FitxerHTM2=out.xml\nActualitzarFitxerHTM2=0\nPlantillaXML1=#PLANTILLA_RESUM_HTM#\n"));
    EXPECT_EQ(W(fs::path(KX_DATA_DIR) / "plantilles" / "PlantillaResum.htm"),
              Text(mm.ExportacioHTM[0].PlantillaHTM));
    EXPECT_EQ(1, mm.ExportacioHTM[0].MostrarBuidesHTM);
    EXPECT_EQ(1, mm.ExportacioHTM[0].ActualitzarFitxerHTM);
    EXPECT_EQ(nullptr, mm.ExportacioHTM[1].PlantillaHTM);
    // The extension is recognised in capitals too, and the backslash of the key becomes a forward
    // slash in a path that starts from the folder of the ".rel".
    EXPECT_EQ(Nom("sub/exp.XML"), Text(mm.ExportacioXML[0].PlantillaXML));
    EXPECT_EQ(Nom("out.xml"), Text(mm.ExportacioXML[0].FitxerXML.text[0]));
    EXPECT_EQ(0, mm.ExportacioXML[0].ActualitzarFitxerXML);
    // An HTML marker in an XML key is a file name like any other.
    EXPECT_EQ(Nom("#PLANTILLA_RESUM_HTM#"), Text(mm.ExportacioXML[1].PlantillaXML));
    // The settings must leave both the cache and the disk, or the next read would still look for
    // templates in "plantilles".
    OblidaFitxerINI(Nom("KeraXon.par").c_str());
    fs::remove(dir / "KeraXon.par");

    // Only the second HTML entry: it becomes the first. Without the folder key: "Template".
    ASSERT_EQ(0, Llegeix("PlantillaHTM2=#PLANTILLA_COMPLETA_HTM#\nFitxerHTM2=o.htm\nMostrarBuidesHTM2=1\n"
                         "FitxerXML2=x.xml\n"));
    EXPECT_EQ(Plantilla("PlantillaCompleta.htm"), Text(mm.ExportacioHTM[0].PlantillaHTM));
    EXPECT_EQ(Nom("o.htm"), Text(mm.ExportacioHTM[0].FitxerHTM.text[0]));
    // The flag was given under key 2 and moves to the first entry with its template and file.
    EXPECT_EQ(1, mm.ExportacioHTM[0].MostrarBuidesHTM);
    EXPECT_EQ(nullptr, mm.ExportacioHTM[1].PlantillaHTM);
    EXPECT_EQ(nullptr, mm.ExportacioHTM[1].FitxerHTM.text[0]);
    // The second XML key's files move to the first XML entry, which has no template.
    EXPECT_EQ(nullptr, mm.ExportacioXML[0].PlantillaXML);
    EXPECT_EQ(Nom("x.xml"), Text(mm.ExportacioXML[0].FitxerXML.text[0]));
    // An entry without a template gets policy 0, unlike one with a template and no policy key,
    // which gets 1 as in the first read.
    EXPECT_EQ(0, mm.ExportacioXML[0].ActualitzarFitxerXML);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ConfiguracioMDTest, TheDeclaredCharacterSetIsCheckedAgainstTheProgramsOne)
{
    const std::string rel = Nom("capaT.rel");
    // The extra warning comes only when both character sets are 8-bit ones that differ. For codes
    // 004 and 023 the message stands without it.
    const std::string vuit = Msg(msg_general::Accents_poden_no_mostrar_be);
    // ansi is the character set of the program: 1 goes with 8859part1 and code 006, 0 with oem850
    // and code 850. A missing or matching code raises no box. A code that is not valid is reported
    // together with the one used in its place, "006" or "850" depending on ansi.
    struct CAS
    {
        uint8_t ansi;
        std::string linia;
        std::vector<std::string> caixes;
    };
    const std::vector<CAS> casos = {
        {1, "", {}},
        {0, "", {}},
        {1, "characterSet=006\n", {}},
        {0, "characterSet=850\n", {}},
        {1,
         "characterSet=850\n",
         {FormataMissatge(msg_general::Joc_caracters_programa_s_metadades_s, "8859part1", "oem850") +
          "\r\n\r\n" + vuit}},
        {0,
         "characterSet=006\n",
         {FormataMissatge(msg_general::Joc_caracters_programa_s_metadades_s, "oem850", "8859part1") +
          "\r\n\r\n" + vuit}},
        {1,
         "characterSet=004\n",
         {FormataMissatge(msg_general::Joc_caracters_programa_s_metadades_s, "8859part1", "utf8")}},
        {1,
         "characterSet=023\n",
         {FormataMissatge(msg_general::Joc_caracters_programa_s_metadades_s, "8859part1", "shiftJS")}},
        // No such code (ISO's 017 is left out), nor a code that only begins like one.
        {1,
         "characterSet=017\n",
         {FormataMissatge(msg_general::Param_s_s_s_incorrecte_Usare_s, "characterSet", "METADADES", rel,
                          "006")}},
        {0,
         "characterSet=0061\n",
         {FormataMissatge(msg_general::Param_s_s_s_incorrecte_Usare_s, "characterSet", "METADADES", rel,
                          "850")}},
    };
    for (const CAS &c : casos)
    {
        // A global that the reader compares with the declared code, so it has to be set before
        // each read.
        JOC_CARAC_TXT_ANSI = c.ansi;
        KxGravadoraBuida();
        // A mismatch or a wrong code only warns; the read itself still succeeds.
        ASSERT_EQ(0, Llegeix(c.linia));
        // Comparing the whole list also catches a box too many, for instance in the rows that
        // expect none.
        EXPECT_EQ(c.caixes, Caixes()) << c.linia << " ansi " << int(c.ansi);
    }
}

TEST_F(ConfiguracioMDTest, DateStampAndOrganisationsAreRead)
{
    ASSERT_EQ(0, Llegeix("dateStamp=20240305 14070000\nnOrganismes=3\n",
                         "[METADADES:ORGANISME_1]\nOrganisationName=Zeta\nrole=006\n"
                         "[METADADES:ORGANISME_2]\n"
                         "[METADADES:ORGANISME_3]\nOrganisationName=Alfa\nrole=006\n"));
    const METAMETADADES_MD &mm = md->MetaMetaDades;
    // "20240305 14070000" is the date followed by hours, minutes, seconds and hundredths.
    EXPECT_EQ(2024, mm.dateStamp.inici.any);
    EXPECT_EQ(5, mm.dateStamp.inici.dia);
    EXPECT_EQ(14, mm.dateStamp.inici.hora);
    // Three sections are declared but the second is empty and is skipped, so two remain. They come
    // out ordered by name, Alfa before Zeta, although the file has them the other way round.
    ASSERT_EQ(2u, mm.nOrganismes);
    EXPECT_STREQ("Alfa", mm.Organismes[0].OrganisationName);
    EXPECT_STREQ("Zeta", mm.Organismes[1].OrganisationName);

    // A second read into the same record: the date and the organisations of the first must not
    // survive it. The count is a word, so it is reported in a box and no organisation is read, but
    // the call still returns 0.
    ASSERT_EQ(0, Llegeix("nOrganismes=dos\n"));
    EXPECT_EQ(0, mm.dateStamp.inici.any);
    EXPECT_EQ(0u, mm.nOrganismes);
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s,
                                                       "dos", "nOrganismes", "METADADES", Nom("capaT.rel"))},
              Caixes());
}

TEST_F(ConfiguracioMDTest, DocumentsAndLanguagesAreWrittenWithoutTheirDefaults)
{
    // Fills the record through the reader, so that the paths it holds are already resolved to full
    // ones before they are written.
    ASSERT_EQ(
        0,
        Llegeix("MDIdiom=cat,eng\nlanguage=cat,spa\nPlantillaHTM1=#PLANTILLA_RESUM_HTM#\nFitxerHTM1=a.htm\n"
                "FitxerHTM1_eng=docs\\a_en.htm\nPlantillaHTM2=meva.htm\nMostrarBuidesHTM2=1\n"
                "ActualitzarFitxerHTM2=0\nPlantillaXML1=#PLANTILLA_ISO19139_IDEC_XML#\n"));
    METAMETADADES_MD &mm = md->MetaMetaDades;
    mm.language[0].origen = 1; // taken over: not written
    // The target already holds keys that the record does not: a Spanish file name, a second XML
    // entry and another character set. All of them must be removed or replaced.
    const std::string rel =
        Rel("escritT.rel", "[METADADES]\nFitxerHTM1_spa=vell.htm\nPlantillaXML2=vell.xml\nFitxerXML2=v.xml\n"
                           "ActualitzarFitxerXML2=0\ncharacterSet=850\n");
    ASSERT_EQ(0, EscriuMetaMetaDadesREL(rel.c_str(), md, ESCRIU_METAMETADADES_SENSE_DATA));
    Desa(rel);
    using M = std::map<std::string, std::string>;
    // The whole section is compared, so a leftover key fails the test as much as a missing one.
    // Full paths go back to markers or to paths relative to the ".rel" with backslashes, and flags
    // at their default are left out. In language, cat is dropped because it was marked as taken
    // over, and eng, given only in MDIdiom, is present.
    const M esperat = {{"PlantillaHTM1", "#PLANTILLA_RESUM_HTM#"},
                       {"FitxerHTM1", "a.htm"},
                       {"FitxerHTM1_eng", "docs\\a_en.htm"},
                       {"PlantillaHTM2", "meva.htm"},
                       {"MostrarBuidesHTM2", "1"},
                       {"ActualitzarFitxerHTM2", "0"},
                       {"PlantillaXML1", "#PLANTILLA_ISO19139_IDEC_XML#"},
                       {"language", "eng,spa"},
                       {"MDIdiom", "cat,eng"},
                       {"characterSet", "006"}};
    EXPECT_EQ(esperat, DeSeccio(Claus("escritT.rel"), "METADADES"));

    // With the first slot's suffix asked for.
    ASSERT_EQ(
        0, EscriuMetaMetaDadesREL(rel.c_str(), md, ESCRIU_METAMETADADES_SENSE_DATA | SUFIX_IDIOMA_MD_PRIMER));
    Desa(rel);
    const M claus = DeSeccio(Claus("escritT.rel"), "METADADES");
    // The key without a suffix must go when the suffixed one is written, or the file would hold
    // the same document twice.
    EXPECT_EQ(0u, claus.count("FitxerHTM1"));
    EXPECT_EQ("a.htm", claus.at("FitxerHTM1_cat"));

    // Our reader gets the same documents back.
    METADADES_CAPA *llegit = CreaMetaDades();
    // The reader needs the same flag, because the file name of the first language now stands under
    // FitxerHTM1_cat.
    ASSERT_EQ(0, LlegeixConfiguracioMD(rel.c_str(), llegit, SUFIX_IDIOMA_MD_PRIMER));
    EXPECT_EQ(Plantilla("PlantillaResum.htm"), Text(llegit->MetaMetaDades.ExportacioHTM[0].PlantillaHTM));
    EXPECT_EQ(Nom("docs/a_en.htm"), Text(llegit->MetaMetaDades.ExportacioHTM[0].FitxerHTM.text[1]));
    EXPECT_EQ(0, llegit->MetaMetaDades.ExportacioHTM[1].ActualitzarFitxerHTM);
    // The marker written for the IDEC template resolves again to the full path it came from.
    EXPECT_EQ(Plantilla("PlantillaISO19139_IDEC.xml"),
              Text(llegit->MetaMetaDades.ExportacioXML[0].PlantillaXML));
    AlliberaMetaDades(llegit);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ConfiguracioMDTest, TheDateStampIsThePreviousVersionsDate)
{
    // With a fixed clock, the stamp of a new file can be compared digit by digit.
    FixaRellotgeDataMetaDades(kxsuport::RellotgeProva);
    // A new file: now.
    const std::string nou = Nom("nouT.rel");
    ASSERT_EQ(0, EscriuMetaMetaDadesREL(nou.c_str(), md, 0));
    Desa(nou);
    EXPECT_EQ("20240305 14070000", DeSeccio(Claus("nouT.rel"), "METADADES").at("dateStamp"));

    // A file that exists: the date it had before this writing.
    const std::string vell = Rel("vellT.rel", "[METADADES]\ndateStamp=19990101\n");
    // Starts at a failing value, so the check below can't pass unless the script ran and reported
    // 0.
    int codi = -1;
    // Sets the access and modification times to 1622542830 seconds, which is 2021-06-01 10:20:30
    // in UTC.
    Python("import os\nos.utime(" + Literal((dir / "vellT.rel").string()) + ", (1622542830, 1622542830))\n",
           &codi);
    ASSERT_EQ(0, codi);
    ASSERT_EQ(0, EscriuMetaMetaDadesREL(vell.c_str(), md, 0));
    Desa(vell);
    // The file's modification time wins over the 19990101 written inside it. The first 17
    // characters are the date, a space and the time down to hundredths.
    EXPECT_EQ("20210601 10203000", DeSeccio(Claus("vellT.rel"), "METADADES").at("dateStamp").substr(0, 17));

    // Kept as the record holds it, or deleted when unset.
    md->MetaMetaDades.dateStamp.inici.any = 2001;
    // Only the year was changed by hand; the 0601 after it shows that the previous writing also
    // left its stamp in the record.
    ASSERT_EQ(0, EscriuMetaMetaDadesREL(vell.c_str(), md, ESCRIU_METAMETADADES_SENSE_DATA));
    Desa(vell);
    EXPECT_EQ("20010601", DeSeccio(Claus("vellT.rel"), "METADADES").at("dateStamp").substr(0, 8));
    // An interval in its initial state counts as unset, so the key is deleted from the file and
    // not written empty.
    InicialitzaIntervalDates(&md->MetaMetaDades.dateStamp);
    ASSERT_EQ(0, EscriuMetaMetaDadesREL(vell.c_str(), md, ESCRIU_METAMETADADES_SENSE_DATA));
    Desa(vell);
    EXPECT_EQ(0u, DeSeccio(Claus("vellT.rel"), "METADADES").count("dateStamp"));
}

TEST_F(ConfiguracioMDTest, OrganisationSectionsBeyondThoseWrittenAreRemoved)
{
    // The second organisation has subsections of its own, and [ALTRA] has nothing to do with
    // organisations; the first must disappear and the other must stay.
    const std::string rel =
        Rel("orgT.rel", "[METADADES]\nnOrganismes=3\n[METADADES:ORGANISME_1]\nOrganisationName=A\n"
                        "[METADADES:ORGANISME_2]\nOrganisationName=B\nn_onlineResource=2\n"
                        "[METADADES:ORGANISME_2:ONLINE_RESOURCE_1]\nlinkage=http://b1\n"
                        "[METADADES:ORGANISME_2:ONLINE_RESOURCE_2]\nlinkage=http://b2\n"
                        "[METADADES:ORGANISME_3]\nOrganisationName=C\n[ALTRA]\nclau=1\n");
    RESPONSABLE r;
    InicialitzaResponsable(&r);
    CopiaCadenaLimitada(r.OrganisationName, "Nova", sizeof r.OrganisationName);
    // The record now holds one organisation against the three in the file, so sections 2 and 3 are
    // left over after the writing.
    ASSERT_EQ(0, AfegeixResponsable(&md->MetaMetaDades.Organismes, &md->MetaMetaDades.nOrganismes, &r));
    ASSERT_EQ(0, EscriuMetaMetaDadesREL(rel.c_str(), md, ESCRIU_METAMETADADES_SENSE_DATA));
    Desa(rel);
    const auto claus = Claus("orgT.rel");
    EXPECT_EQ("1", claus.at("[METADADES]nOrganismes"));
    EXPECT_EQ("Nova", claus.at("[METADADES:ORGANISME_1]OrganisationName"));
    // Looking for the name inside every key also covers the ONLINE_RESOURCE subsections of the
    // second organisation, which a check of its main section would miss.
    for (const auto &kv : claus)
    {
        EXPECT_EQ(std::string::npos, kv.first.find("ORGANISME_2")) << kv.first;
        EXPECT_EQ(std::string::npos, kv.first.find("ORGANISME_3")) << kv.first;
    }
    EXPECT_EQ("1", claus.at("[ALTRA]clau"));
}
} // namespace
