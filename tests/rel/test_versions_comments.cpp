/*
 * Checks how .rel files, which are INI texts, store the metadata version and the technical
 * comments of each language, along with helpers for data extensions, unknown words and record
 * identifiers. A test usually writes a small file in its folder, calls the library on it, and
 * looks at the outcome through single keys, the raw text or a second read. The Comentaris tests
 * share one metadata record whose language slots and comment texts go by the same index. Comments
 * are stored one line per numbered key, so a text is split when written and joined again when
 * read.
 */
#include "helpers/rel_fixture.h"

#include "general/ini.h"
#include "general/random.h"
#include "messages/general.h"
#include "rel/metadata_languages.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_versions.h"
#include "rel/technical_comments.h"

#include <cstdlib>
#include <cstring>
#include <regex>

using namespace kxrel;

namespace
{
class VersionsMD : public RelTest
{
};
class Comentaris : public RelTest
{
  protected:
    // Owned by the fixture: SetUp makes a new one for each test and TearDown releases it, so a
    // test may change it but must not free it.
    METADADES_CAPA *md = nullptr;

    void SetUp() override
    {
        RelTest::SetUp();
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        // Only slots 0 and 1 get a language. The writing test relies on the empty code of slot 2
        // to have that slot's text left out.
        PosaIdiomes({"cat", "spa", "", ""});
    }
    void TearDown() override
    {
        AlliberaMetaDades(md);
        RelTest::TearDown();
    }
    // Fills the slots from 0 upwards in the order of the list. Slots past its end keep their
    // earlier codes, so a list of one code changes slot 0 alone.
    void PosaIdiomes(std::initializer_list<const char *> codis)
    {
        int k = 0;
        for (const char *c : codis)
            strcpy(md->MetaMetaDades.MDIdiom.idioma[k++].codi, c);
    }
    CADENA_MULTIIDIOMA &Comentari() { return md->DescripcioGeneral.AspectesTecnics.comment; }
    // The default "(absent)" tells a missing key from one that is present with an empty value,
    // which an empty default could not do.
    std::string Clau(const std::string &rel, const std::string &clau)
    {
        char valor[2048];
        LlegeixCadenaINI(SECCIO_ASPECTES_TECNICS, clau.c_str(), "(absent)", valor, sizeof valor, rel.c_str());
        return valor;
    }
};

TEST_F(VersionsMD, VersionKeys)
{
    // An absent key means version 1. Text after leading digits is dropped, so `4b` gives 4, while
    // `abc` has no digits and gives 0. A value that opens with `*` counts as absent: `*6` gives
    // version 1 and a subversion of `*2` gives 0.
    struct Cas
    {
        const char *versio;
        uint32_t vers, subvers;
        // The first two are lower bounds, the last an exact match: 5.1 passes both bounds but is
        // not 5.0.
        int almenys4, almenys5, es50;
    } casos[] = {
        {"", 1, 0, 0, 0, 0},
        {"VersMetaDades=5\n", 5, 0, 1, 1, 1},
        {"VersMetaDades=5\nSubVersMetaDades=1\n", 5, 1, 1, 1, 0},
        {"VersMetaDades=4\nSubVersMetaDades=x\n", 4, 0, 1, 0, 0},
        {"VersMetaDades=4b\n", 4, 0, 1, 0, 0},
        {"VersMetaDades=abc\n", 0, 0, 0, 0, 0},
        {"VersMetaDades=*6\n", 1, 0, 0, 0, 0},
        {"VersMetaDades=6\nSubVersMetaDades=*2\n", 6, 0, 1, 1, 0},
        {"VersMetaDades=3\n", 3, 0, 0, 0, 0},
    };
    int i = 0;
    for (const Cas &c : casos)
    {
        // One file per row, so that no row can see the keys of another.
        std::string nom = "v" + std::to_string(i++) + ".rel";
        Escriu(nom, std::string("[VERSIO]\nVers=4\n") + c.versio);
        std::string rel = Nom(nom);
        EXPECT_EQ(c.vers, LlegeixVersMetaDades(rel.c_str())) << c.versio;
        EXPECT_EQ(c.subvers, LlegeixSubVersMetaDades(rel.c_str())) << c.versio;
        EXPECT_EQ(c.almenys4, EsVersMetaDadesAlmenys4(rel.c_str())) << c.versio;
        EXPECT_EQ(c.almenys5, EsVersMetaDadesAlmenys5(rel.c_str())) << c.versio;
        EXPECT_EQ(c.es50, EsVersMetaDades50(rel.c_str())) << c.versio;
    }
    // A file that does not exist reads like one without the key, as version 1, and a null path is
    // simply not at least 4.
    std::string absent = Nom("absent.rel");
    EXPECT_EQ(1u, LlegeixVersMetaDades(absent.c_str()));
    EXPECT_EQ(0, EsVersMetaDadesAlmenys4(absent.c_str()));
    EXPECT_EQ(0, EsVersMetaDadesAlmenys4(nullptr));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(VersionsMD, WritesTheCurrentVersionBesideOtherKeys)
{
    // The version key is there with an older value and the subversion key is missing, so one write
    // has to replace the first and add the second.
    Escriu("w.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=4\n[TAULA_PRINCIPAL]\nNomFitxer=w.dbf\n");
    std::string rel = Nom("w.rel");
    ASSERT_EQ(1, EscriuVersMetaDades(rel.c_str()));
    // In the Win32 profile functions a call with null section, key and value flushes the cached
    // file. The call here has that form and comes before the raw text is read.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    EXPECT_EQ(5u, LlegeixVersMetaDades(rel.c_str()));
    EXPECT_EQ(1, EsVersMetaDades50(rel.c_str()));
    std::string text = Llegeix("w.rel");
    // One search string for all four lines also checks their order: the new subversion key
    // directly follows the version key, with nothing in between.
    EXPECT_NE(std::string::npos, text.find("Vers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"));
    EXPECT_NE(std::string::npos, text.find("NomFitxer=w.dbf"));
    EXPECT_EQ(0, EscriuVersMetaDades(nullptr));
}

TEST_F(Comentaris, LanguageSuffixes)
{
    PosaIdiomes({"cat", "SPA", "eng", "fra"});
    // Slot 0 has no suffix unless the flag asks for one, and the flag changes nothing for the
    // other slots tried. The suffix is in lower case even for `SPA`, and `fra`, which has no
    // suffix of its own, gives `_alt`.
    struct Cas
    {
        int slot;
        uint32_t flags;
        const char *sufix;
    } casos[] = {
        {0, 0, ""},
        {0, SUFIX_IDIOMA_MD_PRIMER, "_cat"},
        {1, 0, "_spa"},
        {2, 0, "_eng"},
        {3, 0, "_alt"},
        {3, SUFIX_IDIOMA_MD_PRIMER, "_alt"},
        {1, SUFIX_IDIOMA_MD_PRIMER, "_spa"},
    };
    for (const Cas &c : casos)
        EXPECT_STREQ(c.sufix, DonaSufixIdiomaMD(md, c.slot, c.flags)) << c.slot << " " << c.flags;
    // Slot 0 now holds `eng`, which shows that the suffix follows the code in the slot and not its
    // position.
    PosaIdiomes({"eng"});
    EXPECT_STREQ("_eng", DonaSufixIdiomaMD(md, 0, SUFIX_IDIOMA_MD_PRIMER));
    // Without a record the last argument alone decides between no suffix and `_alt`.
    EXPECT_STREQ("", DonaSufixIdiomaLlistaMD(nullptr, 0, false));
    EXPECT_STREQ("_alt", DonaSufixIdiomaLlistaMD(nullptr, 0, true));
}

TEST_F(Comentaris, MonolingualRecords)
{
    // The zeros of the initialiser would mean slot 0, so the languages that are not in use must be
    // set to SLOT_IDIOMA_MD_CAP explicitly.
    IDIOMES_MD id{};
    id.SlotCatala = 0;
    id.SlotCastella = id.SlotAngles = id.SlotAlternatiu = SLOT_IDIOMA_MD_CAP;
    EXPECT_EQ(1, EsMDMonolingue(&id));
    id.SlotAngles = 1;
    EXPECT_EQ(0, EsMDMonolingue(&id));
    // Now no language has a slot, and that counts as monolingual too.
    id.SlotCatala = id.SlotAngles = SLOT_IDIOMA_MD_CAP;
    EXPECT_EQ(1, EsMDMonolingue(&id));
}

TEST_F(Comentaris, AppendingLines)
{
    CADENA_MULTIIDIOMA c{};
    // The text starts as null, so the first append has to create it. The line break that `X`
    // already carries is not doubled by the ending.
    EXPECT_EQ(0, AfegeixLiniaTextIdioma(&c, "X\r\n", "\r\n", 1));
    EXPECT_STREQ("X\r\n", c.text[1]);
    // A whole run of line breaks at the end, here LF and CR LF, gives way to the single ending.
    EXPECT_EQ(0, AfegeixLiniaTextIdioma(&c, "Y\n\r\n", "\r\n", 1));
    EXPECT_STREQ("X\r\nY\r\n", c.text[1]);
    // An empty line still adds its ending, whereas the null line below adds nothing; both return
    // 0.
    EXPECT_EQ(0, AfegeixLiniaTextIdioma(&c, "", "|", 1));
    EXPECT_STREQ("X\r\nY\r\n|", c.text[1]);
    EXPECT_EQ(0, AfegeixLiniaTextIdioma(&c, nullptr, "\r\n", 1));
    EXPECT_STREQ("X\r\nY\r\n|", c.text[1]);
    EXPECT_EQ(nullptr, c.text[0]);
    AlliberaCadenaMultiidioma(&c);
}

TEST_F(Comentaris, WrittenAsNumberedKeysOverOlderOnes)
{
    std::string rel = Nom("capaI.rel");
    // The old keys cover three cases. Those with a new line are overwritten, those of `_eng`,
    // `_cat` and `_alt` have no new text and must go, and comment5 lies behind the missing
    // comment4, where the clearing does not reach.
    Escriu("capaI.rel",
           "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=a.arc\ncomment1=old\ncomment2=\ncomment3=old\n"
           "comment5=beyond a gap\ncomment_spa1=vell\ncomment_spa2=vell\ncomment_eng1=old\n"
           "comment_cat1=old\ncomment_alt1=old\n");
    // Three lines, the middle one empty. The final CR LF ends the third line and does not open a
    // fourth.
    Comentari().text[0] = strdup("A\r\n\r\nB\r\n");
    // A lone CR and a lone LF each end a line, so this text takes three keys.
    Comentari().text[1] = strdup("x\ry\nz");
    Comentari().text[2] = strdup("not written: the slot has no language");
    EXPECT_EQ(0, EscriuComentarisTecnicsMD(md, rel.c_str(), 0));
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());

    struct ClauEsperada
    {
        const char *clau, *valor;
    } claus[] = {
        {"comment1", "A"},
        {"comment2", ""},
        {"comment3", "B"},
        {"comment4", "(absent)"},
        {"comment5", "beyond a gap"},
        {"comment_spa1", "x"},
        {"comment_spa2", "y"},
        {"comment_spa3", "z"},
        {"comment_eng1", "(absent)"},
        {"comment_cat1", "(absent)"},
        {"comment_alt1", "(absent)"},
        {"ArcSource", "a.arc"},
    };
    for (const ClauEsperada &c : claus)
        EXPECT_EQ(c.valor, Clau(rel, c.clau)) << c.clau;

    // Read back, each line ends with CR LF.
    AlliberaCadenaMultiidioma(&Comentari());
    // The texts were released just before, so whatever is found now comes from the file.
    EXPECT_EQ(0, LlegeixComentarisTecnicsMD(md, rel.c_str(), 0));
    // The surviving comment5 is not part of the text, because reading stops at the first missing
    // number, comment4.
    EXPECT_STREQ("A\r\n\r\nB\r\n", Comentari().text[0]);
    EXPECT_STREQ("x\r\ny\r\nz\r\n", Comentari().text[1]);
    EXPECT_EQ(nullptr, Comentari().text[2]);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Comentaris, LineBreaksLongLinesAndTheFirstSuffix)
{
    std::string rel = Nom("llarg.rel");
    // The lengths sit around the limit. A line of 1022 characters is kept whole; those of 1023 and
    // 1500 are cut to 1020 and get "...", which makes 1023.
    std::string de1022(1022, 'a'), de1023(1023, 'b'), de1500(1500, 'c');
    CADENA_MULTIIDIOMA c{};
    c.text[0] = strdup((de1022 + "\r\n" + de1023 + "\n" + de1500 + "\rlast\nmixed\r\nend").c_str());
    // The result is one past the last key written: six lines fill comment_cat1 to comment_cat6, so
    // it is 7. The reader below returns the number of lines, 6.
    EXPECT_EQ(7, EscriuComentarisIdioma(&c, "S", rel.c_str(), "_cat", 0));
    auto Valor = [&](const char *clau)
    {
        char valor[2048];
        LlegeixCadenaINI("S", clau, "(absent)", valor, sizeof valor, rel.c_str());
        return std::string(valor);
    };
    EXPECT_EQ(de1022, Valor("comment_cat1"));
    EXPECT_EQ(std::string(1020, 'b') + "...", Valor("comment_cat2"));
    EXPECT_EQ(std::string(1020, 'c') + "...", Valor("comment_cat3"));
    EXPECT_EQ("last", Valor("comment_cat4"));
    EXPECT_EQ("mixed", Valor("comment_cat5"));
    EXPECT_EQ("end", Valor("comment_cat6"));
    // Values longer than the read buffer come back whole.
    CADENA_MULTIIDIOMA llegit{};
    // The text written from slot 0 is read into slot 2: the suffix selects the keys, and the slot
    // only says where the text goes.
    EXPECT_EQ(6, LlegeixComentarisIdioma(&llegit, "S", rel.c_str(), "\r\n", "_cat", 2));
    EXPECT_EQ(de1022 + "\r\n" + std::string(1020, 'b') + "...\r\n" + std::string(1020, 'c') +
                  "...\r\nlast\r\nmixed\r\nend\r\n",
              llegit.text[2]);
    // Nothing for an empty slot or one that is only a line break.
    CADENA_MULTIIDIOMA buit{};
    EXPECT_EQ(0, EscriuComentarisIdioma(&buit, "S", rel.c_str(), "", 0));
    buit.text[0] = strdup("\r\n");
    EXPECT_EQ(0, EscriuComentarisIdioma(&buit, "S", rel.c_str(), "", 0));
    EXPECT_EQ("(absent)", Valor("comment1"));
    AlliberaCadenaMultiidioma(&c);
    AlliberaCadenaMultiidioma(&llegit);
    AlliberaCadenaMultiidioma(&buit);

    // With the suffix flag the first slot's comments take its language's suffix.
    PosaIdiomes({"cat", "", "", ""});
    Comentari().text[0] = strdup("u\r\nv");
    std::string rel2 = Nom("sufix.rel");
    EXPECT_EQ(0, EscriuComentarisTecnicsMD(md, rel2.c_str(), SUFIX_IDIOMA_MD_PRIMER));
    EXPECT_EQ("u", Clau(rel2, "comment_cat1"));
    EXPECT_EQ("v", Clau(rel2, "comment_cat2"));
    EXPECT_EQ("(absent)", Clau(rel2, "comment1"));
    AlliberaCadenaMultiidioma(&Comentari());
    // Reading needs the flag used for writing. Without it the reader looks for comment1, while the
    // file has only comment_cat1 and comment_cat2, so the text stays null.
    LlegeixComentarisTecnicsMD(md, rel2.c_str(), 0);
    EXPECT_EQ(nullptr, Comentari().text[0]);
    LlegeixComentarisTecnicsMD(md, rel2.c_str(), SUFIX_IDIOMA_MD_PRIMER);
    EXPECT_STREQ("u\r\nv\r\n", Comentari().text[0]);
}

TEST_F(VersionsMD, DataExtensionsUnknownWordsAndReferenceKind)
{
    // One leading dot and the case of the letters do not matter, and the answer is in lower case
    // with a dot. Some extensions lead to another, as `dvt` to `.pnt` or `doc` to `.img`, while
    // image formats such as `tif` stay themselves. Text that is not recognised, including a second
    // dot, gives an empty string and not null.
    struct Cas
    {
        const char *extensio, *dades;
    } casos[] = {
        {"DVT", ".pnt"}, {".dvt", ".pnt"},  {"pnt", ".pnt"},   {"dvc", ".vec"},  {".VEC", ".vec"},
        {"dva", ".arc"}, {"dvn", ".nod"},   {".dvp", ".pol"},  {"doc", ".img"},  {"IMG", ".img"},
        {"tif", ".tif"}, {"TIFF", ".tiff"}, {"jpeg", ".jpeg"}, {".J2C", ".j2c"}, {"ecw", ".ecw"},
        {"txt", ""},     {"", ""},          {".", ""},         {"..dvt", ""},
    };
    for (const Cas &c : casos)
        EXPECT_STREQ(c.dades, DonaExtensioDadesDeExtensio(c.extensio)) << c.extensio;
    EXPECT_STREQ("", DonaExtensioDadesDeExtensio(nullptr));

    // The whole word has to match, without regard to case: a trailing blank or the unlisted form
    // `desconeguts` is enough to fail.
    for (const char *si : {"unknown", "DESCONEGUT", "Desconeguda", "desconegudes", "Unspecified"})
        EXPECT_EQ(1, EsParaulaDesconegut(si)) << si;
    for (const char *no : {"unknown ", "desconeguts", "", "?"})
        EXPECT_EQ(0, EsParaulaDesconegut(no)) << no;
    EXPECT_EQ(0, EsParaulaDesconegut(nullptr));

    METADADES_CAPA *md = CreaMetaDades();
    EXPECT_EQ(0, EsSistRefCartograficMD(md));
    md->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
    EXPECT_EQ(1, EsSistRefCartograficMD(md));
    EXPECT_EQ(0, EsSistRefCartograficMD(nullptr));
    // The reader's way out releases what it is given and keeps the mask.
    EXPECT_EQ(0x14u, SurtLlegeixMetaDades(0x14, strdup("text"), md));
    EXPECT_EQ(4u, SurtLlegeixMetaDades(4, nullptr, nullptr));
}

TEST_F(VersionsMD, IdentifiersOfNewRecords)
{
    // The first call seeds the generator from the clock; then a fixed seed gives known digits.
    std::string primer = CreaIdentificadorMD("c:\\dades\\carreteres.arc");
    EXPECT_TRUE(std::regex_match(primer, std::regex("carreteres_[0-9]{5}"))) << primer;
    // A seed whose first draw has fewer than five digits shows the zero padding.
    unsigned llavor = 1;
    // Each pass seeds again and looks only at the first draw. A draw under 10000 has at most four
    // digits, as 42, which must appear as 00042.
    for (;; llavor++)
    {
        FixaLlavorAtzar(llavor);
        if (DonaEnterAtzar(100000) < 10000) break;
    }
    // The loop has used up the first draw of this seed. Seeding again here, and once more before
    // the identifier is made, gives both the same number.
    FixaLlavorAtzar(llavor);
    char esperat[32];
    snprintf(esperat, sizeof esperat, "carreteres_%05d", DonaEnterAtzar(100000));
    FixaLlavorAtzar(llavor);
    EXPECT_STREQ(esperat, CreaIdentificadorMD("c:/dades/carreteres.arc"));
    // "carreteres_" has 11 characters, so index 11 is the first of the five digits.
    EXPECT_EQ('0', esperat[11]);
    // Long names are cut to 248 characters; the identifier fits its 255 bytes.
    std::string llarg = CreaIdentificadorMD(("c:\\" + std::string(300, 'n') + ".img").c_str());
    // The 6 are the underscore and five digits. That makes 254 characters, and 255 bytes with the
    // terminator.
    EXPECT_EQ(248u + 6u, llarg.size());
    EXPECT_TRUE(
        std::regex_match(CreaIdentificadorMD("sense_extensio"), std::regex("sense_extensio_[0-9]{5}")));
}
} // namespace
