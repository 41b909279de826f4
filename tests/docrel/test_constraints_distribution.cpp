// Constraints and distribution information of a ".rel": read, written back over a file that held
// more, and checked on disk with Python's configparser.
#include "rel/md_keys_fixture.h"

#include "docrel/constraints_distribution_rel.h"
#include "general/ini_cache.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "general/multilingual_text.h"

#include <cstring>

using namespace kxrel;

namespace
{
// Each test reads a text into md, writes md over another file and may read that file back. The
// steps depend on one another: DesaSobre writes whatever the last read left in md, and Rellegeix
// needs the file that DesaSobre made.
class RestriccionsDistribucioTest : public MDClausTest
{
  protected:
    void SetUp() override
    {
        MDClausTest::SetUp();
        // Clearing the codes leaves just the two languages set below. Their positions matter:
        // text[0] is Catalan, written here with plain keys such as useLimitation1, and text[1] is
        // English, written with _eng.
        for (auto &s : md->MetaMetaDades.MDIdiom.idioma)
            memset(s.codi, 0, sizeof s.codi);
        strcpy(md->MetaMetaDades.MDIdiom.idioma[0].codi, "cat");
        strcpy(md->MetaMetaDades.MDIdiom.idioma[1].codi, "eng");
    }
    // Reads constraints and distribution from a new file; the mask of both readers.
    uint32_t LlegeixDe(const std::string &text)
    {
        // Each call reuses the name capa.rel, so the cached content of the earlier file has to be
        // dropped before the new text is read.
        if (!rel.empty()) OblidaFitxerINI(rel.c_str());
        rel = Rel("capa.rel", text);
        // The | operator does not short-circuit, so both readers run even when one reports an
        // error, and md gets both parts.
        return LlegeixRestriccionsREL(rel.c_str(), md, 0) | LlegeixDistribucioREL(rel.c_str(), md, 0);
    }
    // Writes both back into `desti` (made with `abans`), to disk; its keys as configparser reads them.
    std::map<std::string, std::string> DesaSobre(const std::string &abans)
    {
        // The file starts with the old content, which lets a test see whether keys that md no
        // longer has are removed.
        const std::string desti = Rel("desti.rel", abans);
        EXPECT_EQ(0u, DesaRestriccionsREL(desti.c_str(), md, 0));
        EXPECT_EQ(0u, DesaDistribucioREL(desti.c_str(), md, 0));
        // The writers' changes must be on disk before the file is read back here and by Claus.
        Desa(desti);
        const std::string disc = Llegeix("desti.rel");
        for (size_t i = 0; i < disc.size(); i++)
        {
            if (disc[i] == '\n')
            {
                // Testing i > 0 first keeps disc[i - 1] in range when the file begins with a line
                // feed.
                EXPECT_TRUE(i > 0 && disc[i - 1] == '\r') << "lines end in CR LF";
            }
        }
        return Claus("desti.rel");
    }
    // The layer's own file re-read after a rewrite.
    void Rellegeix()
    {
        // This is the file made by DesaSobre, not the one in rel. It is dropped from the cache so
        // that the values come from disk.
        const std::string desti = Nom("desti.rel");
        OblidaFitxerINI(desti.c_str());
        EXPECT_EQ(0u,
                  LlegeixRestriccionsREL(desti.c_str(), md, 0) | LlegeixDistribucioREL(desti.c_str(), md, 0));
    }
    // The index is not checked, so the tests assert nConstraints before using it.
    const RESTRICCIO_MD &R(uint32_t i) const { return md->DescripcioGeneral.Constraints[i]; }
    // Path of the file last read, empty until the first LlegeixDe. The expected messages quote it.
    std::string rel;
};

// Old content with more of everything than the layers written over it: spare constraints, a second
// distributor, a third format, nested sections, and keys with and without number or language. Its
// values must be gone after a rewrite, including those in sections that the new data does not
// reach.
const char *const ANTIC_AMB_MES =
    "[OVERVIEW]\nnConstraints=3\n"
    "[OVERVIEW:CONSTRAINTS1]\nuseLimitation_cat1=vell\nuseLimitation_cat2=vell\ntipusConstraints=1\n"
    "accessConstraints=002\notherConstraints_eng1=old\n"
    "[OVERVIEW:CONSTRAINTS2]\nuseLimitation=vell\ntipusConstraints=0\n"
    "[OVERVIEW:CONSTRAINTS3]\nuseLimitation_eng1=old\n"
    "[DISTRIBUTION_INFO]\nnDistributors=2\n"
    "[DISTRIBUTION_INFO:ORGANISME_1]\nOrganisationName=Vell\nnFormat=3\n"
    "[DISTRIBUTION_INFO:ORGANISME_1:FORMAT_3]\nversion=9\n"
    "[DISTRIBUTION_INFO:ORGANISME_1:TRANSFER_OPTIONS_2:ONLINE_RESOURCE_1]\nlinkage=http://old\n"
    "[DISTRIBUTION_INFO:ORGANISME_2]\nOrganisationName=Un altre\n"
    "[DISTRIBUTION_INFO:ORGANISME_2:ORDER_PROCESS_1]\nfees_cat=antic\n";

TEST_F(RestriccionsDistribucioTest, ConstraintsReadAndWrittenBackOverAFileThatHeldMore)
{
    // No count but a first section; one unnumbered limitation; a legal constraint whose other
    // constraints add "otherRestrictions" to both sets; a security constraint.
    ASSERT_EQ(0u, LlegeixDe("[OVERVIEW:CONSTRAINTS1]\nuseLimitation_eng=Free use\n"
                            "[OVERVIEW:CONSTRAINTS2]\nuseLimitation1=Citeu\nuseLimitation_eng1="
                            "Cite\nuseLimitation_eng2=Cite 2\n"
                            "tipusConstraints=1\naccessConstraints=001\notherConstraints1=Altres\n"
                            "[OVERVIEW:CONSTRAINTS3]\ntipusConstraints=2\n"));
    // The third section is a security constraint, which would raise a message, but without
    // nConstraints it is not reached.
    EXPECT_TRUE(Caixes().empty());
    ASSERT_EQ(1u, md->DescripcioGeneral.nConstraints) << "without a count only the first section is taken";
    ASSERT_EQ(1u, R(0).nUseLimitation);
    // The key without a number fills the first limitation, in the English position.
    EXPECT_STREQ("Free use", R(0).useLimitation[0].text[1]);

    const std::string tres =
        "[OVERVIEW]\nnConstraints=3\n"
        "[OVERVIEW:CONSTRAINTS1]\nuseLimitation_eng=Free use\n"
        "[OVERVIEW:CONSTRAINTS2]\nuseLimitation1=Citeu\nuseLimitation_eng1=Cite\nuseLimitation_eng2=Cite 2\n"
        "tipusConstraints=1\naccessConstraints=001\notherConstraints1=Altres\n"
        "[OVERVIEW:CONSTRAINTS3]\ntipusConstraints=2\n";
    ASSERT_EQ(0u, LlegeixDe(tres));
    ASSERT_EQ(3u, md->DescripcioGeneral.nConstraints);
    // Catalan has one limitation and English two, so there are two entries.
    ASSERT_EQ(2u, R(1).nUseLimitation) << "the largest count over the languages";
    EXPECT_STREQ("Citeu", R(1).useLimitation[0].text[0]);
    EXPECT_STREQ("Cite", R(1).useLimitation[0].text[1]);
    // A language without a text at this position is null, not an empty string.
    EXPECT_EQ(nullptr, R(1).useLimitation[1].text[0]);
    EXPECT_STREQ("Cite 2", R(1).useLimitation[1].text[1]);
    ASSERT_EQ(1, R(1).tipus);
    ASSERT_NE(nullptr, R(1).RestriccioLegal);
    // Code 1 from the file is bit 0, and code 8, added because of otherConstraints1, is bit 7:
    // 0x01 + 0x80 = 0x81. The useConstraints key is absent, so that set holds only 0x80.
    EXPECT_EQ(0x81, R(1).RestriccioLegal->accessConstraints);
    EXPECT_EQ(0x80, R(1).RestriccioLegal->useConstraints);
    EXPECT_EQ(2, R(2).tipus) << "a security constraint keeps its kind";
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("SECURITY_CONSTRAINTS " + Msg(msg_general::Encara_no_implementat), Caixes()[0]);

    auto claus = DesaSobre(ANTIC_AMB_MES);
    // The rewrite normalises the keys: the unnumbered useLimitation_eng returns as
    // useLimitation_eng1, and tipusConstraints is written as 0 for the first section, which had
    // none. The sets 0x81 and 0x80 become "001,008" and "008".
    std::map<std::string, std::string> esperat = {
        {"[OVERVIEW]nConstraints", "3"},
        {"[OVERVIEW:CONSTRAINTS1]useLimitation_eng1", "Free use"},
        {"[OVERVIEW:CONSTRAINTS1]tipusConstraints", "0"},
        {"[OVERVIEW:CONSTRAINTS2]useLimitation1", "Citeu"},
        {"[OVERVIEW:CONSTRAINTS2]useLimitation_eng1", "Cite"},
        {"[OVERVIEW:CONSTRAINTS2]useLimitation_eng2", "Cite 2"},
        {"[OVERVIEW:CONSTRAINTS2]tipusConstraints", "1"},
        {"[OVERVIEW:CONSTRAINTS2]accessConstraints", "001,008"},
        {"[OVERVIEW:CONSTRAINTS2]useConstraints", "008"},
        {"[OVERVIEW:CONSTRAINTS2]otherConstraints1", "Altres"},
        {"[OVERVIEW:CONSTRAINTS3]tipusConstraints", "2"},
    };
    std::map<std::string, std::string> restriccions;
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    for (const auto &kv : claus)
        if (kv.first.rfind("[OVERVIEW", 0) == 0) restriccions.insert(kv);
    // Comparing whole maps catches a leftover old key as well as a missing new one.
    EXPECT_EQ(esperat, restriccions);

    Rellegeix();
    ASSERT_EQ(3u, md->DescripcioGeneral.nConstraints);
    EXPECT_EQ(2, R(2).tipus) << "the kind survives a rewrite";
    // The numbered key written by the rewrite must fill the same position as the unnumbered one
    // did.
    EXPECT_STREQ("Free use", R(0).useLimitation[0].text[1]);
}

// With nothing to write, not even a count of 0 is stored. The old numbered sections have to go as
// well, since a first section without a count would be read as one constraint. The same is
// expected of the distributors.
TEST_F(RestriccionsDistribucioTest, NoConstraintsLeftDeletesEveryConstraintKey)
{
    ASSERT_EQ(0u, LlegeixDe("[OVERVIEW]\nnConstraints=0\n"));
    EXPECT_EQ(0u, md->DescripcioGeneral.nConstraints);
    auto claus = DesaSobre(ANTIC_AMB_MES);
    for (const auto &kv : claus)
        EXPECT_NE(0u, kv.first.rfind("[OVERVIEW", 0)) << kv.first;
    EXPECT_EQ(0u, claus.count("[DISTRIBUTION_INFO]nDistributors"));
    for (const auto &kv : claus)
        EXPECT_NE(0u, kv.first.rfind("[DISTRIBUTION_INFO", 0)) << kv.first;
}

TEST_F(RestriccionsDistribucioTest, WrongCountsAndKindsAreReportedAndReadAsNone)
{
    struct Cas
    {
        // The last three are the arguments of the expected message: the refused value, its key and
        // its section.
        const char *text, *valor, *clau, *seccio;
        // How many entries remain after the error. A wrong count reads as 0, and "-1" must not
        // turn into a huge unsigned number; a wrong kind keeps its constraint.
        uint32_t constraints, distribuidors;
    } casos[] = {
        {"[OVERVIEW]\nnConstraints=dos\n", "dos", "nConstraints", "OVERVIEW", 0, 0},
        {"[OVERVIEW]\nnConstraints=-1\n", "-1", "nConstraints", "OVERVIEW", 0, 0},
        {"[OVERVIEW]\nnConstraints=1\n[OVERVIEW:CONSTRAINTS1]\ntipusConstraints=legal\n", "legal",
         "tipusConstraints", "OVERVIEW:CONSTRAINTS1", 1, 0},
        {"[DISTRIBUTION_INFO]\nnDistributors=1a\n", "1a", "nDistributors", "DISTRIBUTION_INFO", 0, 0},
    };
    for (const Cas &c : casos)
    {
        // The recorder is emptied so that the single box expected below comes from this case.
        KxGravadoraBuida();
        EXPECT_EQ(0x10u, LlegeixDe(c.text)) << c.text;
        EXPECT_EQ(c.constraints, md->DescripcioGeneral.nConstraints) << c.text;
        // R(0) exists only when a constraint was kept; its refused kind then reads as 0.
        if (c.constraints)
        {
            EXPECT_EQ(0, R(0).tipus);
        }
        EXPECT_EQ(c.distribuidors, md->nDistribuidors);
        ASSERT_EQ(1u, Caixes().size()) << c.text;
        EXPECT_EQ(FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, c.valor, c.clau,
                                  c.seccio, rel.c_str()),
                  Caixes()[0]);
        OblidaFitxerINI(rel.c_str());
    }
}

// The layer has two formats, two transfer options and two order processes, with different fields
// filled in each, so an entry that is lost, merged or written under the wrong number changes the
// expected keys.
TEST_F(RestriccionsDistribucioTest, EveryFormatTransferOptionAndOrderProcessSurvivesARewrite)
{
    ASSERT_EQ(0u,
              LlegeixDe("[DISTRIBUTION_INFO]\nnDistributors=1\n"
                        "[DISTRIBUTION_INFO:ORGANISME_1]\nOrganisationName=Servei\nnFormat=2\n"
                        "nTransferOptions=2\nnOrderProcess=2\n"
                        "[DISTRIBUTION_INFO:ORGANISME_1:FORMAT_1]\nname=GeoTIFF\nversion=1.1\n"
                        "[DISTRIBUTION_INFO:ORGANISME_1:FORMAT_2]\nname_eng=Shapefile\namendmentNumber=3\n"
                        "specification=Norma\nfileDecompressionTechnique=zip\n"
                        "[DISTRIBUTION_INFO:ORGANISME_1:TRANSFER_OPTIONS_1]\nunitsOfDistribution=fulls\n"
                        "[DISTRIBUTION_INFO:ORGANISME_1:TRANSFER_OPTIONS_2]\ntransferSize=12.5\n"
                        "n_onlineResource=1\n"
                        "[DISTRIBUTION_INFO:ORGANISME_1:TRANSFER_OPTIONS_2:ONLINE_RESOURCE_1]\n"
                        "linkage=http://a.example/b\nprotocol=http\nfunction=001\n"
                        "[DISTRIBUTION_INFO:ORGANISME_1:TRANSFER_OPTIONS_2:MEDIUM]\nname=014\nvolumes=2\n"
                        "mediumNote_eng=two discs\n"
                        "[DISTRIBUTION_INFO:ORGANISME_1:ORDER_PROCESS_1]\nfees=Gratu\xEF"
                        "t\n"
                        "[DISTRIBUTION_INFO:ORGANISME_1:ORDER_PROCESS_2]\nplannedAvailableDateTime=20240315\n"
                        "turnaround_eng=a week\n"));
    EXPECT_TRUE(Caixes().empty());
    ASSERT_EQ(1u, md->nDistribuidors);
    const DISTRIBUIDOR_MD &d = md->Distribuidors[0];
    EXPECT_STREQ("Servei", d.distribuidor.OrganisationName);
    ASSERT_EQ(2u, d.nFormats);
    EXPECT_STREQ("Shapefile", d.Formats[1].name.text[1]);
    ASSERT_EQ(2u, d.nTransferOptions);
    // Written as a negated comparison so that it holds for a marker above 1e300 and for a NaN,
    // which compares false with anything.
    EXPECT_FALSE(d.TransferOptions[0].transferSize < 1e300) << "no size stays without value";
    EXPECT_DOUBLE_EQ(12.5, d.TransferOptions[1].transferSize);
    ASSERT_EQ(1u, d.TransferOptions[1].nOnlineResource);
    // The medium is a separate object that may be null, so it is checked before its volumes are
    // read.
    ASSERT_NE(nullptr, d.TransferOptions[1].medium);
    EXPECT_EQ(2u, d.TransferOptions[1].medium->volumes);
    ASSERT_EQ(2u, d.nOrderProcess);
    EXPECT_EQ(2024, d.OrderProcess[1].plannedAvailableDateTime.any);

    auto claus = DesaSobre(ANTIC_AMB_MES);
    // The bracket is left open so that subsection names can be appended before closing it.
    const std::string o = "[DISTRIBUTION_INFO:ORGANISME_1";
    // Some values change form on the way. The first transfer option gains n_onlineResource=0 and
    // has no transferSize, since it has no value. 12.5 is written with six decimals, and the
    // single byte EF in fees comes back from Claus as the UTF-8 pair C3 AF.
    std::map<std::string, std::string> esperat = {
        {"[DISTRIBUTION_INFO]nDistributors", "1"},
        {o + "]OrganisationName", "Servei"},
        {o + "]nFormat", "2"},
        {o + "]nTransferOptions", "2"},
        {o + "]nOrderProcess", "2"},
        {o + ":FORMAT_1]name", "GeoTIFF"},
        {o + ":FORMAT_1]version", "1.1"},
        {o + ":FORMAT_2]name_eng", "Shapefile"},
        {o + ":FORMAT_2]amendmentNumber", "3"},
        {o + ":FORMAT_2]specification", "Norma"},
        {o + ":FORMAT_2]fileDecompressionTechnique", "zip"},
        {o + ":TRANSFER_OPTIONS_1]unitsOfDistribution", "fulls"},
        {o + ":TRANSFER_OPTIONS_1]n_onlineResource", "0"},
        {o + ":TRANSFER_OPTIONS_2]transferSize", "12.500000"},
        {o + ":TRANSFER_OPTIONS_2]n_onlineResource", "1"},
        {o + ":TRANSFER_OPTIONS_2:ONLINE_RESOURCE_1]linkage", "http://a.example/b"},
        {o + ":TRANSFER_OPTIONS_2:ONLINE_RESOURCE_1]protocol", "http"},
        {o + ":TRANSFER_OPTIONS_2:ONLINE_RESOURCE_1]function", "001"},
        {o + ":TRANSFER_OPTIONS_2:MEDIUM]name", "014"},
        {o + ":TRANSFER_OPTIONS_2:MEDIUM]volumes", "2"},
        {o + ":TRANSFER_OPTIONS_2:MEDIUM]mediumNote_eng", "two discs"},
        {o + ":ORDER_PROCESS_1]fees", "Gratu\xC3\xAFt"},
        {o + ":ORDER_PROCESS_2]plannedAvailableDateTime", "20240315"},
        {o + ":ORDER_PROCESS_2]turnaround_eng", "a week"},
    };
    std::map<std::string, std::string> distribucio;
    for (const auto &kv : claus)
        if (kv.first.rfind("[DISTRIBUTION_INFO", 0) == 0) distribucio.insert(kv);
    EXPECT_EQ(esperat, distribucio);

    Rellegeix();
    // Reading the rewritten file must restore the same counts, which shows that counts and section
    // numbers agree.
    ASSERT_EQ(1u, md->nDistribuidors);
    EXPECT_EQ(2u, md->Distribuidors[0].nFormats);
    EXPECT_EQ(2u, md->Distribuidors[0].nTransferOptions);
    EXPECT_EQ(2u, md->Distribuidors[0].nOrderProcess);
    EXPECT_STREQ("zip", md->Distribuidors[0].Formats[1].fileDecompressionTechnique);
}

TEST_F(RestriccionsDistribucioTest, WrongTransferValuesAreReportedAndDefaulted)
{
    const std::string s = "DISTRIBUTION_INFO:ORGANISME_1:TRANSFER_OPTIONS_1";
    // No nTransferOptions is given, yet the first section is read, as with a constraint section
    // that has no count. The three wrong values add up to one mask, 0x10.
    EXPECT_EQ(0x10u, LlegeixDe("[DISTRIBUTION_INFO]\nnDistributors=1\n[" + s + "]\ntransferSize=gran\n[" + s +
                               ":MEDIUM]\nname=cd\nvolumes=x\n"));
    const OPCIO_TRANSFERENCIA_MD &t = md->Distribuidors[0].TransferOptions[0];
    EXPECT_FALSE(t.transferSize < 1e300);
    ASSERT_NE(nullptr, t.medium);
    // A refused medium name leaves code 0, while refused volumes become 1 rather than 0.
    EXPECT_EQ(0, t.medium->name);
    EXPECT_EQ(1u, t.medium->volumes);
    // %f writes a large double out in full, up to 309 digits before the point, so the buffer has
    // to be far longer than for an ordinary number.
    char defecte[400];
    snprintf(defecte, sizeof defecte, "%f", VALOR_SENSE_MD);
    // The order matters, as the vectors are compared whole: the size first, then the medium's name
    // and its volumes. The name is reported as ignored, the other two with the default that
    // replaces them.
    const std::vector<std::string> esperat = {
        FormataMissatge(msg_general::Param_s_s_incorrecte_Usare_s, "transferSize", rel.c_str(), defecte),
        FormataMissatge(msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, "name",
                        (s + ":MEDIUM").c_str(), rel.c_str()),
        FormataMissatge(msg_general::Param_s_s_incorrecte_Usare_s, "volumes", rel.c_str(), "1"),
    };
    EXPECT_EQ(esperat, Caixes());
}

TEST_F(RestriccionsDistribucioTest, PreparedDistributorHasOneEmptyEntryOfEachKind)
{
    DISTRIBUIDOR_MD d;
    // Filled with a non-zero pattern so that a field the function does not set shows up as garbage
    // instead of passing as null or 0.
    memset(&d, 0xAB, sizeof d);
    // An assertion that stops the test, because the entries read below exist only if the
    // preparation succeeded.
    ASSERT_EQ(0, InicialitzaDistribuidor(&d));
    EXPECT_EQ(1u, d.nFormats);
    EXPECT_EQ(1u, d.nTransferOptions);
    EXPECT_EQ(1u, d.nOrderProcess);
    EXPECT_EQ(nullptr, d.Formats[0].version);
    EXPECT_EQ(nullptr, d.TransferOptions[0].medium);
    EXPECT_EQ(0, d.OrderProcess[0].plannedAvailableDateTime.any);
    EXPECT_EQ(0, d.origen);
    // The struct is a local variable, so this call is for releasing what it points to, not the
    // struct itself.
    AlliberaDistribuidorMD(&d);
}
} // namespace

namespace
{
// The first format has no section at all, but its place must be kept: if it were skipped on
// writing, the second would move to FORMAT_1 or fall outside the count.
TEST_F(RestriccionsDistribucioTest, AFormatAfterAnEmptyOneIsNotLostThroughTwoRewrites)
{
    ASSERT_EQ(0u, LlegeixDe("[DISTRIBUTION_INFO]\nnDistributors=1\n"
                            "[DISTRIBUTION_INFO:ORGANISME_1]\nOrganisationName=Servei\nnFormat=2\n"
                            "[DISTRIBUTION_INFO:ORGANISME_1:FORMAT_2]\nversion=2.0\n"));
    ASSERT_EQ(2u, md->Distribuidors[0].nFormats);
    EXPECT_STREQ("2.0", md->Distribuidors[0].Formats[1].version);
    // The second round starts from what the first one wrote and read back, so a loss that only
    // appears after a rewrite is seen too.
    for (int vegada = 0; vegada < 2; vegada++)
    {
        // Written over an empty file, so the keys found can only come from md.
        auto claus = DesaSobre("");
        // The [] operator yields an empty string for a missing key, so a lost key fails as a
        // mismatch and the test goes on.
        EXPECT_EQ("2", claus["[DISTRIBUTION_INFO:ORGANISME_1]nFormat"]);
        EXPECT_EQ("2.0", claus["[DISTRIBUTION_INFO:ORGANISME_1:FORMAT_2]version"]);
        Rellegeix();
        ASSERT_EQ(2u, md->Distribuidors[0].nFormats);
        EXPECT_STREQ("2.0", md->Distribuidors[0].Formats[1].version);
    }
}
} // namespace
