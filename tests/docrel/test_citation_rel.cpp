/*
 * Exercises reading a citation from an INI section and writing it back, with numbered keys,
 * language suffixes and a subsection for each responsible party. The main case reads a source with
 * gaps, writes it over a larger citation, checks the file through an independent parser and reads
 * it again. Smaller cases cover a missing language list, gaps in party numbering and invalid
 * codes. Reading initialises the citation first, so one that holds data must be released before it
 * is reused. The INI layer caches files, so direct access to the disk needs a flush or a reset
 * around it.
 */
#include "helpers/rel_fixture.h"

#include "docrel/citation_rel.h"
#include "docrel/iso_code_lists.h"
#include "docrel/responsible_parties_rel.h"
#include "general/ini.h"

#include <cstdlib>
#include <cstring>

using namespace kxrel;

namespace
{
class CitacionsREL : public RelTest
{
  protected:
    SLOT_IDIOMA_MD idiomes[N_SLOTS_IDIOMA_MD]{};

    void SetUp() override
    {
        RelTest::SetUp();
        // The position here is the index into the multilingual texts: Titol_eng lands in Titol[2].
        // The first language uses the plain key, without suffix, unless a flag asks for one.
        strcpy(idiomes[0].codi, "cat");
        strcpy(idiomes[1].codi, "spa");
        strcpy(idiomes[2].codi, "eng");
    }

    // Reads the file with Python's parser, so that a mistake shared by the library's reader and
    // writer cannot cancel itself out. The lines are sorted, which leaves the order of sections
    // and keys out of the comparison.
    std::string Configparser(const std::string &fitxer)
    {
        // strict=False accepts repeated sections and keys, interpolation=None keeps percent signs
        // literal, and optionxform = str stops the keys from being lower-cased.
        return Python("import configparser\n"
                      "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
                      "c.optionxform = str\n"
                      "c.read(r'" +
                      (dir / fitxer).string() +
                      "', encoding='cp1252')\n"
                      "linies = []\n"
                      "for s in c.sections():\n"
                      "    linies.append('[%s]' % s)\n"
                      "    for k, v in c.items(s):\n"
                      "        linies.append('[%s] %s=%s' % (s, k, v))\n"
                      "print('\\n'.join(sorted(linies)))\n");
    }

    // Initialises without releasing, so the caller must free an earlier result first. It hides the
    // base class method of the same name, which has to be called as RelTest::Llegeix.
    int Llegeix(CITACIO_MD *c, const std::string &fitxer, const SLOT_IDIOMA_MD *llista, uint32_t flags = 0)
    {
        InicialitzaCitacioMD(c);
        return LlegeixCitacioREL(c, "SW", Nom(fitxer).c_str(), llista, flags);
    }
};

// Goes field by field, because texts and lists lie behind pointers. The counts are asserted before
// their loops so that neither list is read past its end; a failed assertion leaves this function,
// not the calling test.
void ComparaCitacions(const CITACIO_MD &a, const CITACIO_MD &b)
{
    for (int k = 0; k < N_IDIOMES_CADENA_MULTIIDIOMA; k++)
    {
        EXPECT_STREQ(a.Titol[k], b.Titol[k]) << k;
        EXPECT_STREQ(a.Edition[k], b.Edition[k]) << k;
        EXPECT_STREQ(a.CollectiveTitle[k], b.CollectiveTitle[k]) << k;
    }
    EXPECT_EQ(0, ComparaCadenaMultiidioma(&a.OtherCitationDetails, &b.OtherCitationDetails));
    ASSERT_EQ(a.nAlternateTitle, b.nAlternateTitle);
    for (uint32_t i = 0; i < a.nAlternateTitle; i++)
        EXPECT_STREQ(a.AlternateTitle[i].text, b.AlternateTitle[i].text);
    // These calls ask whether the intervals differ, so 0 means equal, the opposite of the list
    // comparison below.
    EXPECT_EQ(0, ComprovaIntervalsDiferents(&a.CreationDate, &b.CreationDate));
    EXPECT_EQ(0, ComprovaIntervalsDiferents(&a.EditionDate, &b.EditionDate));
    // 1: the lists are equal.
    EXPECT_EQ(1, ComparaLlistesIntervals(a.nActualizationDate, a.ActualizationDate, b.nActualizationDate,
                                         b.ActualizationDate));
    EXPECT_EQ(1, ComparaLlistesIntervals(a.nPublicationDate, a.PublicationDate, b.nPublicationDate,
                                         b.PublicationDate));
    ASSERT_EQ(a.nIdentificadors, b.nIdentificadors);
    for (uint32_t i = 0; i < a.nIdentificadors; i++)
    {
        EXPECT_STREQ(a.identificador[i].code, b.identificador[i].code);
        EXPECT_STREQ(a.identificador[i].codeSpace, b.identificador[i].codeSpace);
    }
    ASSERT_EQ(a.nOrganismes, b.nOrganismes);
    for (uint32_t i = 0; i < a.nOrganismes; i++)
        EXPECT_EQ(0, ComparaResponsables(&a.Organismes[i], &b.Organismes[i], 1)) << i;
    EXPECT_EQ(a.PresentationFormCode, b.PresentationFormCode);
    EXPECT_STREQ(a.ISBN, b.ISBN);
    EXPECT_STREQ(a.ISSN, b.ISSN);
}

// Read from a file, written over an older and larger citation, and read back.
TEST_F(CitacionsREL, RoundTripOverAnOlderCitation)
{
    // Long enough to show a value cut short by a small buffer in either direction.
    std::string detalls(700, 'd');
    Escriu("font.rel", "[SW]\nTitol=Eina\nTitol_spa=Herramienta\nTitol_eng=Tool\nTitol_alt=no language\n"
                       "AlternateTitle1=\nAlternateTitle2=Alt two\n"
                       "CreationDate=20050315\nActualizationDate=20060101;20070101,20071231\n"
                       "PublicationDate=20080101\nEditionDate=20090101\nEdition=1a\nEdition_eng=1st\n"
                       "code1=\ncodeSpace1=lost\ncode2=ID-2\ncodeSpace2=urn:x\ncode3=ID-3\n"
                       "PresentationFormCode=005\nOtherCitationDetails=" +
                           detalls +
                           "\nOtherCitationDetails_spa=   \nCollectiveTitle_eng=Collection\n"
                           "ISBN=978-84-000\nISSN=1234-5678\n"
                           "[SW:ORGANISME_1]\nrole=006\nOrganisationName=Lab\n"
                           "[SW:ORGANISME_2]\ncity=Only a city\n"
                           "[SW:ORGANISME_3]\nIndividualName=Joan\n");
    CITACIO_MD c;
    ASSERT_EQ(0, Llegeix(&c, "font.rel", idiomes));
    EXPECT_STREQ("Eina", c.Titol[0]);
    EXPECT_STREQ("Tool", c.Titol[2]);
    // The suffix "_alt" matches none of the listed languages, so its text is not taken.
    EXPECT_STREQ("", c.Titol[3]);
    // An empty AlternateTitle1 does not end the numbering: key 2 is still read and becomes entry
    // 0.
    ASSERT_EQ(1u, c.nAlternateTitle);
    EXPECT_STREQ("Alt two", c.AlternateTitle[0].text);
    EXPECT_EQ(2005, c.CreationDate.inici.any);
    // A semicolon separates entries and a comma the two ends of an interval: one single day, then
    // 20070101 to 20071231.
    EXPECT_EQ(2u, c.nActualizationDate);
    EXPECT_EQ(1u, c.nPublicationDate);
    EXPECT_EQ(2009, c.EditionDate.inici.any);
    // The empty code1 is dropped together with its codeSpace1, so code2 and code3 become entries 0
    // and 1.
    ASSERT_EQ(2u, c.nIdentificadors);
    EXPECT_STREQ("ID-2", c.identificador[0].code);
    EXPECT_STREQ("urn:x", c.identificador[0].codeSpace);
    EXPECT_STREQ("", c.identificador[1].codeSpace);
    // The party with only a city counts as empty and is skipped.
    ASSERT_EQ(2u, c.nOrganismes);
    // Role 006 is held as 1, not as 6, and is turned back into 006 on writing.
    EXPECT_EQ(1, c.Organismes[0].rol);
    EXPECT_STREQ("Joan", c.Organismes[1].IndividualName);
    // Form n is kept as bit n - 1, so 005 gives 1 << 4 = 16.
    EXPECT_EQ(1u << (5 - 1), c.PresentationFormCode);
    EXPECT_EQ(detalls, c.OtherCitationDetails.text[0]);
    EXPECT_EQ(nullptr, c.OtherCitationDetails.text[1]);
    EXPECT_STREQ("Collection", c.CollectiveTitle[2]);
    EXPECT_STREQ("1234-5678", c.ISSN);

    // The target holds more than will replace it: four parties against two, extra phones, nested
    // online resources and an unknown key. The unrelated section ALTRA has to survive.
    Escriu("desti.rel", "[SW]\nTitol_alt=old\nextra=gone with the section\n"
                        "[SW:ORGANISME_1]\nrole=010\nIndividualName=Old\nphoneVoice1=1\nphoneVoice2=2\n"
                        "n_onlineResource=1\n"
                        "[SW:ORGANISME_1:ONLINE_RESOURCE_1]\nlinkage=old\n"
                        "[SW:ORGANISME_2]\nOrganisationName=old2\n"
                        "[SW:ORGANISME_3]\nOrganisationName=old3\n"
                        "[SW:ORGANISME_3:ONLINE_RESOURCE_1]\nlinkage=old3\n"
                        "[SW:ORGANISME_3:ONLINE_RESOURCE_2]\nlinkage=old3b\n"
                        "[SW:ORGANISME_4]\nOrganisationName=old4\n"
                        "[ALTRA]\nk=v\n");
    // Of several presentation forms the lowest is written.
    c.PresentationFormCode |= 1u << (11 - 1);
    std::string desti = Nom("desti.rel");
    ASSERT_EQ(0, EscriuCitacioREL(&c, "SW", desti.c_str(), idiomes, 0));
    // Null section, key and value ask for pending changes to be written out, as in the Windows
    // profile functions. Python reads from disk and could otherwise see the old content.
    EscriuCadenaINI(nullptr, nullptr, nullptr, desti.c_str());
    EXPECT_TRUE(Caixes().empty());

    // Nothing of the old citation is left, nested resources included. Numbers are closed up from
    // 1: source party 3 is now ORGANISME_2 and code3 is code2, with no codeSpace2 because that
    // text is empty.
    EXPECT_EQ("[ALTRA]\n"
              "[ALTRA] k=v\n"
              "[SW:ORGANISME_1]\n"
              "[SW:ORGANISME_1] OrganisationName=Lab\n"
              "[SW:ORGANISME_1] role=006\n"
              "[SW:ORGANISME_2]\n"
              "[SW:ORGANISME_2] IndividualName=Joan\n"
              "[SW]\n"
              "[SW] ActualizationDate=20060101;20070101,20071231\n"
              "[SW] AlternateTitle1=Alt two\n"
              "[SW] CollectiveTitle_eng=Collection\n"
              "[SW] CreationDate=20050315\n"
              "[SW] Edition=1a\n"
              "[SW] EditionDate=20090101\n"
              "[SW] Edition_eng=1st\n"
              "[SW] ISBN=978-84-000\n"
              "[SW] ISSN=1234-5678\n"
              "[SW] OtherCitationDetails=" +
                  detalls +
                  "\n"
                  "[SW] PresentationFormCode=005\n"
                  "[SW] PublicationDate=20080101\n"
                  "[SW] Titol=Eina\n"
                  "[SW] Titol_eng=Tool\n"
                  "[SW] Titol_spa=Herramienta\n"
                  "[SW] code1=ID-2\n"
                  "[SW] code2=ID-3\n"
                  "[SW] codeSpace1=urn:x\n",
              Configparser("desti.rel"));
    std::string disc = RelTest::Llegeix("desti.rel");
    // The parser above accepts either line ending, so CR LF is checked on the raw text.
    for (size_t i = disc.find('\n'); i != std::string::npos; i = disc.find('\n', i + 1))
        EXPECT_EQ('\r', disc[i - 1]) << "a line without CR at " << i;

    CITACIO_MD llegida;
    ASSERT_EQ(0, Llegeix(&llegida, "desti.rel", idiomes));
    // Form 011 was set in memory but only 005 reached the file, so the extra bit is removed before
    // comparing.
    c.PresentationFormCode = 1u << (5 - 1);
    ComparaCitacions(c, llegida);
    AlliberaCitacioMD(&c);
    AlliberaCitacioMD(&llegida);
}

TEST_F(CitacionsREL, KeysWithoutALanguageList)
{
    CITACIO_MD c;
    InicialitzaCitacioMD(&c);
    strcpy(c.Titol[0], "Title");
    // Without a language list only slot 0 has a key, so this text is left out of the file and
    // reads back empty.
    strcpy(c.Titol[1], "not written without a list");
    // The details are held by pointer, unlike the fixed title arrays, so they need their own
    // allocation.
    c.OtherCitationDetails.text[0] = strdup("details");
    std::string rel = Nom("c.rel");
    ASSERT_EQ(0, EscriuCitacioREL(&c, "SW", rel.c_str(), nullptr, 0));
    EXPECT_TRUE(ExisteixClauINI("SW", "Titol", rel.c_str()));
    EXPECT_TRUE(ExisteixClauINI("SW", "OtherCitationDetails", rel.c_str()));
    EXPECT_FALSE(ExisteixClauINI("SW", "Titol_spa", rel.c_str()));
    CITACIO_MD llegida;
    ASSERT_EQ(0, Llegeix(&llegida, "c.rel", nullptr));
    EXPECT_STREQ("Title", llegida.Titol[0]);
    EXPECT_STREQ("", llegida.Titol[1]);
    EXPECT_STREQ("details", llegida.OtherCitationDetails.text[0]);
    AlliberaCitacioMD(&llegida);
    // With the suffix flag and no list the first slot's language is not known: "_alt".
    ASSERT_EQ(0, EscriuCitacioREL(&c, "SW", rel.c_str(), nullptr, CITACIO_REL_SUFIX_PRIMER));
    // Writing replaces the whole section, so the plain key of the first write does not linger
    // beside the suffixed one.
    EXPECT_FALSE(ExisteixClauINI("SW", "Titol", rel.c_str()));
    EXPECT_TRUE(ExisteixClauINI("SW", "Titol_alt", rel.c_str()));
    // Takes the same flag as the write, so that the title is looked for under Titol_alt.
    ASSERT_EQ(0, Llegeix(&llegida, "c.rel", nullptr, CITACIO_REL_SUFIX_PRIMER));
    EXPECT_STREQ("Title", llegida.Titol[0]);
    AlliberaCitacioMD(&llegida);
    // An empty citation leaves an empty section.
    AlliberaCitacioMD(&c);
    // Initialised again after the release, so the writer meets defined, empty fields.
    InicialitzaCitacioMD(&c);
    ASSERT_EQ(0, EscriuCitacioREL(&c, "SW", rel.c_str(), nullptr, 0));
    char claus[64];
    // A null key asks for the names of the section's keys; length 0 means that none remains from
    // the earlier writes.
    EXPECT_EQ(0u, LlegeixCadenaINI("SW", nullptr, "", claus, sizeof claus, rel.c_str()));
}

TEST_F(CitacionsREL, PartiesWithoutTheFirstAndPresentationForms)
{
    Escriu("c.rel", "[SW]\nPresentationFormCode=014\n[SW:ORGANISME_2]\nOrganisationName=Second\n");
    CITACIO_MD c;
    ASSERT_EQ(0, Llegeix(&c, "c.rel", idiomes));
    // Without ORGANISME_1 the reading ends before it reaches ORGANISME_2. A numbered section that
    // exists but is empty or unreadable is only passed over.
    EXPECT_EQ(0u, c.nOrganismes);
    EXPECT_EQ(nullptr, c.Organismes);
    // 014 is the highest form accepted and sets bit 14 - 1 = 13.
    EXPECT_EQ(1u << 13, c.PresentationFormCode);
    AlliberaCitacioMD(&c);
    // One above the range, zero, text and a negative number: each leaves the mask at 0 without
    // making the read fail.
    for (const char *forma : {"015", "000", "x", "-1"})
    {
        Escriu("f.rel", std::string("[SW]\nPresentationFormCode=") + forma + "\n");
        // Each pass rewrites the same file name, so the cache must be dropped or an earlier form
        // could be read again.
        ReiniciaCacheINI();
        ASSERT_EQ(0, Llegeix(&c, "f.rel", idiomes));
        EXPECT_EQ(0u, c.PresentationFormCode) << forma;
        AlliberaCitacioMD(&c);
    }
    // A party that cannot be read is skipped, the others are kept.
    Escriu("p.rel", "[SW:ORGANISME_1]\nrole=bad\nOrganisationName=Bad\n"
                    "[SW:ORGANISME_2]\nOrganisationName=Good\n");
    // The role "bad" makes the first party fail, yet the read as a whole returns 0 and the second
    // party becomes entry 0.
    ASSERT_EQ(0, Llegeix(&c, "p.rel", idiomes));
    ASSERT_EQ(1u, c.nOrganismes);
    EXPECT_STREQ("Good", c.Organismes[0].OrganisationName);
    // The box comes from the bad role. Since nothing cleared the recorder before, it also shows
    // that the invalid forms above were ignored silently.
    EXPECT_EQ(1u, Caixes().size());
    AlliberaCitacioMD(&c);
}
} // namespace
