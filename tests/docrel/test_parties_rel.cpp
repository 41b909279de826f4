/*
 * Checks how a responsible party travels between a section of a ".rel" file and a RESPONSABLE
 * record, in both directions. A test writes a small file, calls the reader or the writer, and
 * compares the return code (0, or 16 when something was wrong), the fields and the message boxes
 * recorded meanwhile. What the writer leaves is judged by Python's configparser as well as by our
 * own reader, so that an error shared by our two sides would still show. The record owns heap
 * blocks, so a test releases it before filling it again.
 */
#include "helpers/rel_fixture.h"

#include "settings/responsible_parties.h"
#include "docrel/responsible_parties_rel.h"
#include "general/ini.h"
#include "messages/general.h"
#include "rel/metadata_record.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

using namespace kxrel;

namespace
{
class PartsREL : public RelTest
{
  protected:
    // A slot's position here is also its index in the text[] arrays of the contact, so "spa" at 1
    // goes with text[1]. The slots from 3 on keep an empty code, which stands for no language.
    SLOT_IDIOMA_MD idiomes[N_SLOTS_IDIOMA_MD]{};

    void SetUp() override
    {
        RelTest::SetUp();
        strcpy(idiomes[0].codi, "cat");
        strcpy(idiomes[1].codi, "spa");
        strcpy(idiomes[2].codi, "eng");
    }

    // Reads the section of the file into `r` (emptied first).
    int Llegeix(RESPONSABLE *r, const std::string &fitxer, const char *seccio, uint8_t rol = 13,
                const SLOT_IDIOMA_MD *llista = nullptr, uint32_t flags = 0)
    {
        // `r` may be an uninitialised local, so nothing it points to is released here. A record
        // that has already been read must go through AlliberaResponsable first, or its blocks are
        // lost.
        InicialitzaResponsable(r);
        // The documentary database is switched off here; the test that needs it calls the reader
        // directly. This overload also hides RelTest::Llegeix, which has to be called by its
        // qualified name.
        return LlegeixResponsableREL(r, seccio, Nom(fitxer).c_str(), rol, llista, flags, false, nullptr, 0,
                                     nullptr);
    }

    // Every section and key as configparser sees the file: "[section] key=value" lines, sorted.
    std::string Configparser(const std::string &fitxer)
    {
        // The parser is set to show the file as it is: strict=False accepts repeated sections and
        // keys, interpolation=None leaves "%" alone, and optionxform=str keeps the case of the
        // keys, which configparser would otherwise lower. A section also gets a line of its own,
        // so one left without keys is still seen.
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
};

TEST_F(PartsREL, RoleAndOrigen)
{
    // The codes cover a missing role, two known ones, one outside the table, two outside the range
    // of a byte and one that is not a number. The last two sections try "origen" with another
    // section's name and with their own name in a different case.
    Escriu("p.rel", "[SENSE_ROL]\nOrganisationName=Org\n"
                    "[PUBLICADOR]\nrole=010\nIndividualName=Anna\n"
                    "[COORDINADOR]\nrole=091\n"
                    "[FORA_TAULA]\nrole=012\n"
                    "[GRAN]\nrole=266\n"
                    "[NEGATIU]\nrole=-5\n"
                    "[ERRONI]\nrole=abc\nIndividualName=Not read\n"
                    "[ALTRA]\norigen=PUBLICADOR\nIndividualName=Not read\n"
                    "[Propia]\norigen=PROPIA\nIndividualName=Read\n");
    struct Cas
    {
        const char *seccio;
        // The default counts just when the key is missing: SENSE_ROL gives 6 or 13 as asked. A
        // number that no row holds gives 13 whatever the default, as FORA_TAULA shows with 3 and
        // NEGATIU with 0. For GRAN, 266 is 10 modulo 256, so narrowing it to a byte before the
        // check would turn it into the publisher's 010.
        uint8_t rol_defecte;
        int resultat;
        uint8_t rol;
        const char *individu;
    } casos[] = {
        {"SENSE_ROL", 6, 0, 6, ""},    {"SENSE_ROL", 13, 0, 13, ""}, {"PUBLICADOR", 13, 0, 2, "Anna"},
        {"COORDINADOR", 13, 0, 0, ""}, {"FORA_TAULA", 3, 0, 13, ""}, {"GRAN", 13, 0, 13, ""},
        {"NEGATIU", 0, 0, 13, ""},     {"ERRONI", 13, 16, 13, ""},   {"ALTRA", 13, 16, 13, ""},
        {"Propia", 13, 0, 13, "Read"},
    };
    for (const Cas &c : casos)
    {
        // Boxes accumulate, so the recorder is emptied for each row; otherwise the count of one
        // box below would include those of earlier rows.
        KxGravadoraBuida();
        RESPONSABLE r;
        EXPECT_EQ(c.resultat, Llegeix(&r, "p.rel", c.seccio, c.rol_defecte)) << c.seccio;
        EXPECT_EQ(c.rol, r.rol) << c.seccio;
        EXPECT_STREQ(c.individu, r.IndividualName) << c.seccio;
        if (c.resultat == 16)
        {
            ASSERT_EQ(1u, Caixes().size()) << c.seccio;
            // The box names the key at fault. In both failing sections the name that follows is
            // left unread, so a wrong role or origen stops the reading of the party.
            const char *clau = strcmp(c.seccio, "ERRONI") == 0 ? "role" : "origen";
            EXPECT_EQ(FormataMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, clau,
                                      c.seccio, Nom("p.rel")),
                      Caixes()[0]);
        }
        else
            EXPECT_TRUE(Caixes().empty()) << c.seccio;
        AlliberaResponsable(&r);
    }
}

TEST_F(PartsREL, NumberedKeysAndResources)
{
    // Longer than the fixed-size fields, to show that a delivery point is stored whole while
    // IndividualName is cut.
    std::string llarg(700, 'x');
    Escriu("p.rel", "[A]\nphoneVoice1=\nphoneVoice2=93 000\nphoneFacsimile1= \ncity=Girona\n"
                    "deliveryPoint1=  Street 1  \ndeliveryPoint2=\ndeliveryPoint3=" +
                        llarg +
                        "\n"
                        "electronicMailAddress1=a@b.c\nelectronicMailAddress3=beyond a gap\n"
                        "IndividualName=" +
                        std::string(200, 'i') +
                        "\n"
                        "n_onlineResource=3\n"
                        "[A:ONLINE_RESOURCE_1]\nprotocol=http\n"
                        "[A:ONLINE_RESOURCE_2]\nfunction=001\n"
                        "[A:ONLINE_RESOURCE_3]\ndescription=   \nlinkage=http://x\nfunction=012\n"
                        "[A:ONLINE_RESOURCE_4]\nlinkage=http://not.counted\n"
                        "[B]\nphoneVoice1=\ncountry=ES\n");
    RESPONSABLE r;
    EXPECT_EQ(0, Llegeix(&r, "p.rel", "A"));
    const CONTACTE_RESPONSABLE &c = r.contacte;
    // An empty value is skipped and the search goes on, so phoneVoice2 lands at index 0. A missing
    // key ends the search instead: electronicMailAddress3 is not reached because there is no
    // number 2.
    ASSERT_EQ(1u, c.nPhoneVoice);
    EXPECT_STREQ("93 000", c.phoneVoice[0]);
    EXPECT_EQ(0u, c.nPhoneFacsimile);
    // A value of blanks counts as empty, and a list without entries has a null pointer as well as
    // a zero count.
    EXPECT_EQ(nullptr, c.phoneFacsimile);
    ASSERT_EQ(2u, c.nDeliveryPoint);
    // The blanks around the value are trimmed, and the entries close up: deliveryPoint1 and
    // deliveryPoint3 become indices 0 and 1.
    EXPECT_STREQ("Street 1", c.deliveryPoint[0]);
    EXPECT_EQ(llarg, c.deliveryPoint[1]);
    ASSERT_EQ(1u, c.nElectronicMailAddress);
    EXPECT_STREQ("a@b.c", c.electronicMailAddress[0]);
    EXPECT_STREQ("Girona", c.city);
    // The 200 characters written are cut to 159, without a box and without changing the result of
    // 0.
    EXPECT_EQ(std::string(159, 'i'), r.IndividualName);
    // Resource 1 has only a protocol and is dropped; 2 is a download; 3 a linkage with a function
    // no row holds (row 0); 4 lies beyond the count.
    ASSERT_EQ(2u, c.nOnlineResource);
    EXPECT_EQ(1, c.onlineResource[0].function);
    EXPECT_STREQ("", c.onlineResource[0].linkage);
    EXPECT_STREQ("http://x", c.onlineResource[1].linkage);
    EXPECT_EQ(0, c.onlineResource[1].function);
    // A blank description is stored as null, whereas a missing linkage is an empty string, so code
    // that uses the description has to test the pointer.
    EXPECT_EQ(nullptr, c.onlineResource[1].description);
    AlliberaResponsable(&r);

    // An empty phone alone gives no phones, and the rest is still read.
    EXPECT_EQ(0, Llegeix(&r, "p.rel", "B"));
    EXPECT_EQ(0u, r.contacte.nPhoneVoice);
    EXPECT_STREQ("ES", r.contacte.country);
    AlliberaResponsable(&r);
    // The function 012, which no row holds, passes in silence; a function that is not a number
    // gives a box, as the next test shows.
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(PartsREL, WrongResourceValuesLeaveTheRestRead)
{
    // Three ways for the resources to be wrong: a negative count, a function that is not a number
    // in one of two resources, and a count with almost no sections behind it.
    Escriu("p.rel", "[A]\nn_onlineResource=-1\nhoursOfService=9-17\nOrganisationName=Org\n"
                    "[A:ONLINE_RESOURCE_1]\nlinkage=http://x\n"
                    "[B]\nn_onlineResource=2\ncontactInstructions=  call  \n"
                    "[B:ONLINE_RESOURCE_1]\nlinkage=http://a\nfunction=abc\n"
                    "[B:ONLINE_RESOURCE_2]\nlinkage=http://b\nfunction=004\n"
                    "[C]\nn_onlineResource=2000000000\n"
                    "[C:ONLINE_RESOURCE_7]\nlinkage=http://seven\n"
                    "[C:ONLINE_RESOURCE_07]\nlinkage=http://not.a.number\n");
    RESPONSABLE r;
    // The 16 here does not mean that the party is unusable: the count is taken as 0 and the
    // remaining keys are still read. This differs from a wrong role or origen.
    EXPECT_EQ(16, Llegeix(&r, "p.rel", "A"));
    EXPECT_EQ(0u, r.contacte.nOnlineResource);
    EXPECT_STREQ("Org", r.OrganisationName);
    // Without a list of languages the text of the key without suffix goes to slot 0.
    EXPECT_STREQ("9-17", r.contacte.hoursOfService.text[0]);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, "n_onlineResource",
                              "A", Nom("p.rel")),
              Caixes()[0]);
    AlliberaResponsable(&r);

    KxGravadoraBuida();
    EXPECT_EQ(16, Llegeix(&r, "p.rel", "B"));
    // The resource with the wrong function is dropped whole, though its linkage was good, and the
    // second one moves to index 0.
    ASSERT_EQ(1u, r.contacte.nOnlineResource);
    EXPECT_STREQ("http://b", r.contacte.onlineResource[0].linkage);
    EXPECT_EQ(4, r.contacte.onlineResource[0].function);
    EXPECT_STREQ("call", r.contacte.contactInstructions.text[0]);
    ASSERT_EQ(1u, Caixes().size());
    // The section named in the box is the resource's sub-section, not "B", so that the user finds
    // the wrong line.
    EXPECT_EQ(FormataMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, "function",
                              "B:ONLINE_RESOURCE_1", Nom("p.rel")),
              Caixes()[0]);
    AlliberaResponsable(&r);

    // A count far beyond the sections the file holds reads those it holds.
    KxGravadoraBuida();
    EXPECT_EQ(0, Llegeix(&r, "p.rel", "C"));
    // Section 7 is within the count and is read even though 1 to 6 do not exist. "07" is not the
    // form in which the number 7 is written, so that section is not taken as a resource.
    ASSERT_EQ(1u, r.contacte.nOnlineResource);
    EXPECT_STREQ("http://seven", r.contacte.onlineResource[0].linkage);
    AlliberaResponsable(&r);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(PartsREL, LanguageSuffixesOfTheContactTexts)
{
    // Slot 0 has two candidate keys, with and without "_cat", and their texts differ so that the
    // test can tell which was read. The "_alt" key matches no language of the list.
    Escriu("p.rel", "[A]\nhoursOfService=cat\nhoursOfService_cat=cat with suffix\nhoursOfService_spa=spa\n"
                    "hoursOfService_eng=eng\nhoursOfService_alt=alt\ncontactInstructions_spa=\n");
    RESPONSABLE r;
    EXPECT_EQ(0, Llegeix(&r, "p.rel", "A", 13, idiomes, 0));
    EXPECT_STREQ("cat", r.contacte.hoursOfService.text[0]);
    EXPECT_STREQ("spa", r.contacte.hoursOfService.text[1]);
    EXPECT_STREQ("eng", r.contacte.hoursOfService.text[2]);
    EXPECT_EQ(nullptr, r.contacte.hoursOfService.text[3]);
    // Null means that the key is absent, and an empty string that it is present without a value.
    // The next line depends on that difference.
    EXPECT_EQ(nullptr, r.contacte.contactInstructions.text[0]);
    EXPECT_STREQ("", r.contacte.contactInstructions.text[1]); // present and empty
    AlliberaResponsable(&r);
    // With this flag slot 0 is read from the key with its language suffix, like the other slots,
    // and the key without suffix is passed over.
    EXPECT_EQ(0, Llegeix(&r, "p.rel", "A", 13, idiomes, RESPONSABLE_REL_SUFIX_PRIMER));
    EXPECT_STREQ("cat with suffix", r.contacte.hoursOfService.text[0]);
    AlliberaResponsable(&r);
    EXPECT_EQ(0, Llegeix(&r, "p.rel", "A"));
    EXPECT_STREQ("cat", r.contacte.hoursOfService.text[0]);
    // With no list the suffixed keys are not looked for, so slot 1 stays null although the file
    // holds hoursOfService_spa.
    EXPECT_EQ(nullptr, r.contacte.hoursOfService.text[1]);
    AlliberaResponsable(&r);
}

TEST_F(PartsREL, DocumentaryParties)
{
    // The same marker under three roles: author (011), publisher (010) and none, which takes the
    // default 13. The role decides what the marker leads to.
    Escriu("p.rel", "[AUTOR]\nrole=011\norigen=#BD_DOCUMENTAL#\nIndividualName=Not read\n"
                    "[EDITOR]\nrole=010\norigen=#BD_DOCUMENTAL#\n"
                    "[ALTRE]\norigen=#BD_DOCUMENTAL#\n");
    METADADES_CAPA *md = CreaMetaDades();
    std::string rel = Nom("p.rel");
    RESPONSABLE r;
    InicialitzaResponsable(&r);
    uint8_t autor = 0;
    // For an author the reader opens no database: it sets the record's origen and the caller's
    // flag to 1 and leaves the name empty, ignoring the IndividualName of the section.
    EXPECT_EQ(0, LlegeixResponsableREL(&r, "AUTOR", rel.c_str(), 13, nullptr, 0, true, md, 0, &autor));
    EXPECT_EQ(1, autor);
    EXPECT_EQ(1, r.origen);
    EXPECT_EQ(4, r.rol);
    EXPECT_STREQ("", r.IndividualName);
    EXPECT_TRUE(Caixes().empty());

    // The publisher is asked of the documentary database; a record that names none gives 16
    // without opening anything (the database road is tested with the ODBC queries).
    InicialitzaResponsable(&r);
    EXPECT_EQ(16, LlegeixResponsableREL(&r, "EDITOR", rel.c_str(), 13, nullptr, 0, true, md, 0, &autor));
    EXPECT_TRUE(Caixes().empty());
    // After the failure the record is not marked as documentary, although the section carries the
    // marker.
    EXPECT_EQ(0, r.origen);

    KxGravadoraBuida();
    InicialitzaResponsable(&r);
    // A role that is neither author nor publisher cannot come from the documentary database, and
    // this time a box tells the user. The last argument may be null.
    EXPECT_EQ(16, LlegeixResponsableREL(&r, "ALTRE", rel.c_str(), 13, nullptr, 0, true, md, 0, nullptr));
    EXPECT_EQ(1u, Caixes().size());
    // Without the documentary database the marker is a wrong "origen".
    KxGravadoraBuida();
    // The first call left this at 1, so it has to be cleared for the check below to prove that the
    // reader did not set it.
    autor = 0;
    InicialitzaResponsable(&r);
    EXPECT_EQ(16, LlegeixResponsableREL(&r, "AUTOR", rel.c_str(), 13, nullptr, 0, false, md, 0, &autor));
    EXPECT_EQ(0, autor);
    EXPECT_EQ(
        FormataMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, "origen", "AUTOR", rel),
        Caixes().at(0));
    AlliberaMetaDades(md);
}

// A party written over a section that held a larger one: what is not in the new party is gone,
// keys equal to their defaults are absent, and our reader and configparser read it back.
TEST_F(PartsREL, WrittenOverALargerParty)
{
    // The empty phoneVoice2 stands between two filled ones, so a clean-up that stopped at the
    // first empty value would leave phoneVoice3 behind. The key "extra" and the section ALTRA are
    // not the party's and have to survive.
    Escriu("p.rel", "[P]\nrole=010\norigen=#BD_DOCUMENTAL#\nIndividualName=Old\nPositionName=Old\n"
                    "phoneVoice1=1\nphoneVoice2=\nphoneVoice3=3\nphoneFacsimile1=f1\nphoneFacsimile2=f2\n"
                    "deliveryPoint1=d1\ndeliveryPoint2=d2\ncity=Old\ncountry=Old\n"
                    "electronicMailAddress1=e1\nelectronicMailAddress2=e2\nelectronicMailAddress3=e3\n"
                    "n_onlineResource=3\nhoursOfService_eng=old\nhoursOfService_cat=old\n"
                    "contactInstructions_alt=old\nextra=kept\n"
                    "[P:ONLINE_RESOURCE_1]\nlinkage=old1\nprotocol=ftp\nfunction=003\n"
                    "[P:ONLINE_RESOURCE_2]\nlinkage=old2\n"
                    "[P:ONLINE_RESOURCE_3]\nlinkage=old3\n"
                    "[ALTRA]\nclau=valor\n");
    RESPONSABLE r;
    InicialitzaResponsable(&r);
    strcpy(r.OrganisationName, "Institut");
    strcpy(r.IndividualName, "Anna");
    CONTACTE_RESPONSABLE &c = r.contacte;
    // Three places are counted but one is filled; the writer renumbers, so index 1 comes out as
    // phoneVoice1. The blocks come from calloc and strdup and belong to the record until
    // AlliberaResponsable.
    c.nPhoneVoice = 3;
    c.phoneVoice = static_cast<char(*)[MIDA_TELEFON_RESPONSABLE]>(calloc(3, MIDA_TELEFON_RESPONSABLE));
    strcpy(c.phoneVoice[1], "93 111"); // blank phones around it are not written
    c.nDeliveryPoint = 2;
    c.deliveryPoint = static_cast<char **>(calloc(2, sizeof(char *)));
    // Index 0 stays a null pointer, which the writer has to skip like a blank phone; this entry
    // becomes deliveryPoint1.
    c.deliveryPoint[1] = strdup("Carrer 2");
    strcpy(c.country, "ES");
    c.nElectronicMailAddress = 1;
    c.electronicMailAddress = static_cast<char(*)[MIDA_EMAIL_RESPONSABLE]>(calloc(1, MIDA_EMAIL_RESPONSABLE));
    strcpy(c.electronicMailAddress[0], "a@b.c");
    c.nOnlineResource = 1;
    c.onlineResource = static_cast<RECURS_EN_LINIA *>(calloc(1, sizeof(RECURS_EN_LINIA)));
    // The other members stay zero, so linkage is the one key expected, and the old protocol and
    // function of that same section have to go.
    strcpy(c.onlineResource[0].linkage, "http://new");
    c.hoursOfService.text[0] = strdup("9-17");
    c.contactInstructions.text[1] = strdup("truqueu");
    c.contactInstructions.text[3] = strdup("not written: no language");

    std::string rel = Nom("p.rel");
    // The record still has the default role 13, equal to the one passed, so no role key is written
    // and the old "010" is removed. A reader must be given the same default to recover it.
    EXPECT_EQ(0, EscriuResponsableREL(&r, "P", rel.c_str(), 13, idiomes, 0));
    // The call with null section, key and value comes before the file is opened from outside:
    // configparser reads it from disk and not through the INI functions.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());

    // The order is that of Python's sort: ':' comes before ']', so the sub-section precedes "[P]",
    // and capitals precede small letters. The old hoursOfService_cat is gone too, although slot 0
    // is now written without suffix.
    EXPECT_EQ("[ALTRA]\n"
              "[ALTRA] clau=valor\n"
              "[P:ONLINE_RESOURCE_1]\n"
              "[P:ONLINE_RESOURCE_1] linkage=http://new\n"
              "[P]\n"
              "[P] IndividualName=Anna\n"
              "[P] OrganisationName=Institut\n"
              "[P] contactInstructions_spa=truqueu\n"
              "[P] country=ES\n"
              "[P] deliveryPoint1=Carrer 2\n"
              "[P] electronicMailAddress1=a@b.c\n"
              "[P] extra=kept\n"
              "[P] hoursOfService=9-17\n"
              "[P] n_onlineResource=1\n"
              "[P] phoneVoice1=93 111\n",
              Configparser("p.rel"));
    std::string disc = RelTest::Llegeix("p.rel");
    EXPECT_NE(std::string::npos, disc.find("\r\n"));
    // A lone line feed would mean that the writer had mixed its line ends with those of the file.
    for (size_t i = disc.find('\n'); i != std::string::npos; i = disc.find('\n', i + 1))
        EXPECT_EQ('\r', disc[i - 1]) << "a line without CR at " << i;

    RESPONSABLE llegit;
    EXPECT_EQ(0, Llegeix(&llegit, "p.rel", "P", 13, idiomes, 0));
    EXPECT_EQ(13, llegit.rol);
    EXPECT_STREQ("Anna", llegit.IndividualName);
    ASSERT_EQ(1u, llegit.contacte.nPhoneVoice);
    EXPECT_STREQ("93 111", llegit.contacte.phoneVoice[0]);
    ASSERT_EQ(1u, llegit.contacte.nDeliveryPoint);
    EXPECT_STREQ("Carrer 2", llegit.contacte.deliveryPoint[0]);
    ASSERT_EQ(1u, llegit.contacte.nOnlineResource);
    EXPECT_STREQ("http://new", llegit.contacte.onlineResource[0].linkage);
    EXPECT_STREQ("9-17", llegit.contacte.hoursOfService.text[0]);
    EXPECT_STREQ("truqueu", llegit.contacte.contactInstructions.text[1]);
    EXPECT_EQ(nullptr, llegit.contacte.contactInstructions.text[3]);
    AlliberaResponsable(&llegit);

    // A role other than the default is written as its code; the suffix flag suffixes slot 0.
    r.rol = ROL_RESPONSABLE_PUBLICADOR;
    EXPECT_EQ(0, EscriuResponsableREL(&r, "P", rel.c_str(), 13, idiomes, RESPONSABLE_REL_SUFIX_PRIMER));
    char valor[64];
    // Read through the INI functions, which see the change without the flush that configparser
    // needed.
    LlegeixCadenaINI("P", "role", "", valor, sizeof valor, rel.c_str());
    EXPECT_STREQ("010", valor);
    LlegeixCadenaINI("P", "hoursOfService_cat", "", valor, sizeof valor, rel.c_str());
    EXPECT_STREQ("9-17", valor);
    // The first write left this key. If it stayed beside hoursOfService_cat, the file would hold
    // two texts for the same language.
    EXPECT_FALSE(ExisteixClauINI("P", "hoursOfService", rel.c_str()));
    AlliberaResponsable(&r);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(PartsREL, DocumentaryPartyWritesRoleAndOrigenOnly)
{
    // Names, contact keys and resource sections are all present beforehand, because the writer
    // treats the three groups differently.
    Escriu("p.rel", "[P]\nIndividualName=Old\nPositionName=Old\nOrganisationName=Old\nphoneVoice1=1\ncity=C\n"
                    "n_onlineResource=2\n"
                    "[P:ONLINE_RESOURCE_1]\nlinkage=old1\n"
                    "[P:ONLINE_RESOURCE_2]\nlinkage=old2\n");
    RESPONSABLE r;
    InicialitzaResponsable(&r);
    r.rol = ROL_RESPONSABLE_AUTOR;
    // This value makes the writer put the marker in "origen" and leave out the names, even though
    // IndividualName is filled below.
    r.origen = 1;
    strcpy(r.IndividualName, "Not written");
    std::string rel = Nom("p.rel");
    EXPECT_EQ(0, EscriuResponsableREL(&r, "P", rel.c_str(), 13, nullptr, 0));
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    // The three old names and both resource sections are gone, while the contact keys of the
    // section stay as they were, the count of 2 among them.
    EXPECT_EQ("[P]\n"
              "[P] city=C\n"
              "[P] n_onlineResource=2\n"
              "[P] origen=#BD_DOCUMENTAL#\n"
              "[P] phoneVoice1=1\n"
              "[P] role=011\n",
              Configparser("p.rel"));
}
} // namespace
