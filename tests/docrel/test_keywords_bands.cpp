// Keywords of a record against real thesauri (the suite's tables of data/ and user tables made
// with shapelib's tools), and the spectral description of a band in its ".rel" sub-section.
#include "rel/md_keys_fixture.h"

#include "helpers/layer_tables.h"

#include "docrel/band_description.h"
#include "docrel/band_description_rel.h"
#include "docrel/keywords.h"
#include "general/message_format.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "general/ini_cache.h"
#include "kx_test_process.h"

#include <cstring>

using namespace kxrel;

namespace
{
// Checks two readers and writers of ".rel" sections: the keywords of a record, looked up by
// identifier in thesaurus tables, and the description of a raster band, completed with defaults
// from its band set. Both fixtures have a Llegeix that writes the keys under the right section,
// reads them and drops the file from the INI cache, so the same name can be read again at once.
// The writing tests start from a file with leftover keys and compare the whole section after Desa,
// which also shows what was deleted.
class ParaulesClauTest : public MDClausTest
{
  protected:
    void SetUp() override
    {
        MDClausTest::SetUp();
        fs::create_directories(dir / "usuari");
        // The user's u_kw.dbf is looked for in this global folder. The old string is freed and
        // replaced by a heap copy, so whoever replaces it next can free it too. MDClausTest::SetUp
        // must come first, because dir is used here.
        free(DIRECTORI_TREBALL);
        DIRECTORI_TREBALL = strdup(W(dir / "usuari").c_str());
    }
    // The order of the codes fixes the index into keyword[]: with "cat", "spa", "eng" the English
    // text is keyword[2]. Old codes are cleared so that a shorter list leaves no language behind.
    void Idiomes(std::initializer_list<const char *> codis)
    {
        int k = 0;
        for (auto &s : md->MetaMetaDades.MDIdiom.idioma) memset(s.codi, 0, sizeof s.codi);
        for (const char *c : codis) strcpy(md->MetaMetaDades.MDIdiom.idioma[k++].codi, c);
    }
    // A user thesaurus in the user folder, written by shapelib's dbfcreate and dbfadd.
    void TesaureUsuari(const std::vector<std::vector<std::string>> &files, bool estructura_bona = true)
    {
        // Without estructura_bona the ORIGEN column is left out, and the rows passed in must then
        // have one value fewer.
        std::vector<std::string> camps = {"-n", "ID_KEYWORD", "10", "0"};
        if (estructura_bona)
            for (const char *c : {"-n", "ORIGEN", "2", "0"})
                camps.push_back(c);
        for (const char *camp : {"KEYWORD_CA", "KEYWORD_ES", "KEYWORD_US"})
            for (const std::string &c : {std::string("-s"), std::string(camp), std::string("80")})
                camps.push_back(c);
        kxsuport::CreaTaulaShapelib(dir / "usuari" / "u_kw.dbf", camps, files);
    }
    uint32_t Llegeix(const std::string &identificacio)
    {
        // Callers give only the keys, numbered from 1 as in the file, while P() counts from 0.
        const std::string rel = Rel("capa.rel", "[IDENTIFICATION]\n" + identificacio);
        const uint32_t r = LlegeixParaulesClau(rel.c_str(), md, 0);
        OblidaFitxerINI(rel.c_str());
        return r;
    }
    const PARAULA_CLAU &P(uint32_t i) const { return md->Identificacio.ParaulesClau[i]; }
};

TEST_F(ParaulesClauTest, ThesaurusIdentifiersSplitBetweenTheSuiteAndTheUserTables)
{
    Idiomes({"cat", "spa", "eng"});
    // The literal is split after \xF1 because a hex escape takes all the hex digits that follow,
    // and "ed" would be read as part of it.
    TesaureUsuari({{"1000001", "0", "Vinyes", "Vi\xF1" "edos", "Vineyards"}, {"1000005", "0", "Prats", "Prados", "Meadows"}});
    // 1000000 is still found in the suite's tables, with OrigenTesaure 1, while 1000001 comes from
    // the user table, with 3.
    ASSERT_EQ(0u, Llegeix("n_keywords=3\nkeyword_id1=1000000\nkeyword_id2=1000001\nkeyword_id3=1000005\n"));
    EXPECT_TRUE(Caixes().empty());
    ASSERT_EQ(3u, md->Identificacio.n_keywords);
    EXPECT_EQ(7u, md->Identificacio.nParaulesClauReservades);
    EXPECT_STREQ("L\xEDmits administratius", P(0).keyword[0]);
    EXPECT_STREQ("Administrative units", P(0).keyword[2]);
    EXPECT_EQ(1, P(0).OrigenTesaure);
    EXPECT_EQ(1000000u, P(0).keyword_id);
    EXPECT_STREQ("Vi\xF1" "edos", P(1).keyword[1]);
    EXPECT_EQ(3, P(1).OrigenTesaure);
    EXPECT_STREQ("Meadows", P(2).keyword[2]);
}

TEST_F(ParaulesClauTest, MissingRecordsAndUnreachableTablesDropOnlyTheirKeyword)
{
    Idiomes({"eng"});
    // Each row asks for an identifier without a record, 77 in the suite's thesaurus and 1000077 in
    // the user's. That keyword is dropped with a box and the free one, number 2 in the file, moves
    // to index 0; the result is still 0.
    struct CAS
    {
        const char *claus;
        bool tesaure_usuari;
        uint16_t missatge;
        long id;
    } casos[] = {
        {"keyword_id1=77\n", false, msg_general::Paraula_clau_tesaure_KX_sense_registre_ld, 77},
        {"keyword_id1=1000077\n", true, msg_general::Paraula_clau_tesaure_usuari_sense_registre_ld, 1000077},
    };
    for (const CAS &c : casos)
    {
        fs::remove(dir / "usuari" / "u_kw.dbf");
        if (c.tesaure_usuari) TesaureUsuari({{"1000001", "0", "a", "b", "c"}});
        KxGravadoraBuida();
        EXPECT_EQ(0u, Llegeix(std::string("n_keywords=2\n") + c.claus + "keyword2=Free text\n")) << c.claus;
        ASSERT_EQ(1u, md->Identificacio.n_keywords) << c.claus;
        EXPECT_STREQ("Free text", P(0).keyword[0]);
        ASSERT_EQ(1u, Caixes().size()) << c.claus;
        EXPECT_EQ(FormataMissatge(c.missatge, c.id), Caixes()[0]);
    }
}

TEST_F(ParaulesClauTest, AUserTableOfAnotherStructureIsIgnoredWithANotice)
{
    Idiomes({"eng"});
    // The table lacks ORIGEN, so it is ignored as a whole. The first box tells of the table and
    // the second of the keyword that can no longer be looked up, although its record is there.
    TesaureUsuari({{"1000001", "a", "b", "c"}}, false);
    Llegeix("n_keywords=1\nkeyword_id1=1000001\n");
    EXPECT_EQ(0u, md->Identificacio.n_keywords);
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Taula_usuari_paraules_clau_estructura_incorrecta) + " " + Msg(msg_general::Ignorat),
              Caixes()[0]);
    EXPECT_EQ(FormataMissatge(msg_general::Paraula_clau_tesaure_usuari_no_accessible_ld, 1000001L), Caixes()[1]);
}

TEST_F(ParaulesClauTest, AFrenchSlotGoesThroughKeywordAltAndIsWrittenAlone)
{
    Idiomes({"cat", "fre"});
    // The thesaurus gives the Catalan text from identifier 3, but the French slot is filled from
    // keyword_alt1.
    ASSERT_EQ(0u, Llegeix("n_keywords=1\nkeyword_id1=3\nkeyword_alt1=Altitude\nkeyword_type1=9\n"));
    ASSERT_EQ(1u, md->Identificacio.n_keywords);
    EXPECT_STREQ("Elevaci\xF3", P(0).keyword[0]);
    EXPECT_STREQ("Altitude", P(0).keyword[1]);
    EXPECT_EQ(2, P(0).OrigenTesaure);
    EXPECT_EQ(0, P(0).keyword_type) << "type 9 is not in the type table";

    // Leftovers of several kinds: a free text, a type, a language suffix, a second identifier.
    // Saving removes the keyword keys that are not written again and leaves Altra, which is no
    // keyword key.
    const std::string rel = Rel("escrit.rel", "[IDENTIFICATION]\nn_keywords=3\nkeyword1=x\nkeyword_type1=9\n"
                                              "keyword_cat2=y\nkeyword3=z\nkeyword_id3=4\nAltra=1\n");
    ASSERT_EQ(0, DesaParaulesClau(rel.c_str(), md, 0));
    Desa(rel);
    auto claus = DeSeccio(Claus("escrit.rel"), "IDENTIFICATION");
    // The Catalan text is not written, as the identifier brings it back from the thesaurus; only
    // the French one needs a key.
    std::map<std::string, std::string> esperat = {
        {"n_keywords", "1"}, {"keyword_id1", "3"}, {"keyword_alt1", "Altitude"}, {"Altra", "1"}};
    EXPECT_EQ(esperat, claus);
    // The class name is needed because the Llegeix of this fixture hides the one of RelTest, which
    // gives the raw text of the file.
    EXPECT_NE(std::string::npos, RelTest::Llegeix("escrit.rel").find("\r\n"));
}

TEST_F(ParaulesClauTest, FreeKeywordsRenumberAndKnownTypesStay)
{
    Idiomes({"cat", "eng"});
    // Keyword 2 has a type but no text, so it is dropped together with its type and "Llacs" takes
    // its place.
    ASSERT_EQ(0u, Llegeix("n_keywords=3\nkeyword1=Rius\nkeyword_eng1=Rivers\nkeyword_type1=2\n"
                          "keyword_type2=3\nkeyword3=Llacs\n"));
    ASSERT_EQ(2u, md->Identificacio.n_keywords);
    EXPECT_EQ(2, P(0).keyword_type);
    EXPECT_STREQ("Rivers", P(0).keyword[1]);
    EXPECT_STREQ("Llacs", P(1).keyword[0]);
    md->Identificacio.ParaulesClau[1].origen = 0;

    // keyword_id5 and keyword_eng6 lie beyond the n_keywords=4 of the file, so deleting only up to
    // that count would leave them behind.
    const std::string rel = Rel("escrit.rel", "[IDENTIFICATION]\nn_keywords=4\nkeyword4=vell\nkeyword_id5=1\nkeyword_eng6=x\n");
    ASSERT_EQ(0, DesaParaulesClau(rel.c_str(), md, 0));
    Desa(rel);
    std::map<std::string, std::string> esperat = {{"n_keywords", "2"},     {"keyword1", "Rius"},
                                                  {"keyword_eng1", "Rivers"}, {"keyword_type1", "2"},
                                                  {"keyword2", "Llacs"}};
    EXPECT_EQ(esperat, DeSeccio(Claus("escrit.rel"), "IDENTIFICATION"));
}

TEST_F(ParaulesClauTest, AWrongCountReadsNothing)
{
    // The count is checked before any keyword is taken: keyword1 is there, but nothing of it
    // reaches the record.
    EXPECT_EQ(static_cast<uint32_t>(PARAULES_CLAU_ERROR), Llegeix("n_keywords=dos\nkeyword1=x\n"));
    EXPECT_EQ(0u, md->Identificacio.n_keywords);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "dos", "n_keywords",
                              "IDENTIFICATION", Nom("capa.rel")),
              Caixes()[0]);
}

TEST(ReservaParaulesClau, SevensAboveTheCount)
{
    // The reservation is the next multiple of 7 strictly above the count, so 7 keywords already
    // ask for 14 and a free place always remains.
    EXPECT_EQ(7u, DonaParaulesClauReservades(6));
    EXPECT_EQ(14u, DonaParaulesClauReservades(7));
    EXPECT_EQ(14u, DonaParaulesClauReservades(8));
}

TEST_F(ParaulesClauTest, CopyKeepsTheReservationAndEveryField)
{
    PARAULA_CLAU font[2] = {};
    strcpy(font[0].keyword[3], "alt");
    font[0].keyword_id = 1000001;
    font[0].OrigenTesaure = 3;
    font[1].keyword_type = 4;
    font[1].origen = 2;
    // Neither 9 is an expected result, so both counts must have been written by the call.
    uint32_t n = 9, r = 9;
    PARAULA_CLAU *c = CopiaParaulesClau(&n, &r, 2, 7, font);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2u, n);
    EXPECT_EQ(7u, r);
    // Whole structures are compared, which covers each field, also the last languages and the two
    // origins.
    EXPECT_EQ(0, memcmp(&font[0], &c[0], sizeof(PARAULA_CLAU)));
    EXPECT_EQ(0, memcmp(&font[1], &c[1], sizeof(PARAULA_CLAU)));
    free(c);
    // A reservation of 0 gives no array, and then both counts go to 0 even though 2 keywords were
    // passed.
    EXPECT_EQ(nullptr, CopiaParaulesClau(&n, &r, 2, 0, font));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0u, r);
}

// ---- Band descriptions

class DescripcioBandaTest : public MDClausTest
{
  protected:
    // Holds the defaults for the bands: a value missing from a band's section comes from here, and
    // a value equal to it is not written.
    CONJUNT_BANDES *conjunt = nullptr;
    BANDA_RASTER banda{};
    const char *S = "ATTRIBUTE_DATA:b1:BAND";

    void SetUp() override
    {
        MDClausTest::SetUp();
        conjunt = CreaConjuntBandes();
        ASSERT_NE(nullptr, conjunt);
        InicialitzaBanda(&banda);
        // Only the last part of this path, b1.img, appears in the boxes.
        banda.NomFitxer = strdup("c:\\dades\\b1.img");
    }
    void TearDown() override
    {
        // The band and its set were made after the base SetUp, so they are released before the
        // base TearDown.
        AlliberaBanda(&banda);
        AlliberaConjuntBandes(conjunt);
        MDClausTest::TearDown();
    }
    uint32_t Llegeix(const std::string &claus)
    {
        const std::string rel = Rel("imatge.rel", std::string("[") + S + "]\n" + claus);
        const uint32_t r = LlegeixDescripcioBandaREL(&banda, S, rel.c_str(), conjunt);
        OblidaFitxerINI(rel.c_str());
        return r;
    }
};

TEST_F(DescripcioBandaTest, InconsistentValuesAreReportedAndKept)
{
    // The wrong order of the limits is reported but not corrected: 0x10 comes back and both values
    // stay as read.
    ASSERT_EQ(0x10u, Llegeix("MinimumWavelength=0.52\nMaximumWavelength=0.45\n"));
    EXPECT_DOUBLE_EQ(0.45, banda.DescripcioBanda->MaximumWavelength);
    EXPECT_DOUBLE_EQ(0.52, banda.DescripcioBanda->MinimumWavelength);
    std::string base = FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, "0.45",
                                       "MaximumWavelength", S, Nom("imatge.rel"));
    // The last character of the general message gives way to the band name and the detail that
    // follows.
    base.pop_back();
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(base + " (" + Msg(msg_general::Banda) + ": b1.img):\r\n\tMaximumWavelength > 0.52 (MinimumWavelength)",
              Caixes()[0]);

    // With 8 bits 256 tones fit, but with NODATA one value is taken and only 255 are left, so the
    // same keys then give 0x10. Each read must start from new values: if the maximum of 2 and the
    // peak of 3 stayed from the second row, the third would fail.
    struct CAS
    {
        const char *claus;
        bool nodata;
        uint32_t resultat;
    } casos[] = {
        {"PeakResponse=3\n", false, 0},                                         // no interval: not checked
        {"MaximumWavelength=2\nPeakResponse=3\n", false, 0x10},                 // above the maximum alone
        {"BitsPerValue=8\nToneGradation=256\n", false, 0},                      // 2^8
        {"BitsPerValue=8\nToneGradation=256\n", true, 0x10},                    // 2^8 - 1 with NODATA
        {"BitsPerValue=8\nToneGradation=-2\n", false, 0x10},                    // taken unsigned
        {"MinL=5\nMaxL=4\n", false, 0x10},
    };
    for (const CAS &c : casos)
    {
        banda.TeNODATA = c.nodata;
        KxGravadoraBuida();
        EXPECT_EQ(c.resultat, Llegeix(c.claus)) << c.claus << c.nodata;
        EXPECT_EQ(c.resultat ? 1u : 0u, Caixes().size()) << c.claus;
    }
    banda.TeNODATA = 0;
    // Code 4 makes the band real; 100000 tones in 8 bits would be refused for the types tried
    // above.
    ASSERT_EQ(1, DonaTipusDadaDeCodi(&banda.TipusCompressio, 4));
    KxGravadoraBuida();
    EXPECT_EQ(0u, Llegeix("BitsPerValue=8\nToneGradation=100000\n")) << "a real band is never checked";
}

TEST_F(DescripcioBandaTest, WritingLeavesOutTheBandSetDefaultsAndReadsThemBack)
{
    strcpy(conjunt->unitatsWavelength, "um");
    conjunt->BitsPerValue = 8;
    // The file's own "nm" wins over the set's "um", while BitsPerValue, absent from the file,
    // takes the 8 of the set.
    ASSERT_EQ(0u, Llegeix("unitatsWavelength=nm\nMinimumWavelength=0.45\n"));
    DESCRIPCIO_BANDA *d = banda.DescripcioBanda;
    EXPECT_STREQ("nm", d->unitatsWavelength);
    EXPECT_EQ(8, d->BitsPerValue);
    // Now equal to the set's unit, so saving must leave the key out and also delete the "nm"
    // already in the file. PeakResponse=1 goes too, since the record has no such value.
    strcpy(d->unitatsWavelength, "um");
    d->CalibRadiom = 1;
    d->MaxL = 12.5;

    const std::string rel = Rel("escrit.rel", std::string("[") + S + "]\nunitatsWavelength=nm\nPeakResponse=1\n");
    ASSERT_EQ(0, EscriuDescripcioBandaREL(&banda, S, rel.c_str(), conjunt));
    Desa(rel);
    std::map<std::string, std::string> esperat = {{"MinimumWavelength", "0.45"}, {"CalibRadiom", "1"}, {"MaxL", "12.5"}};
    EXPECT_EQ(esperat, DeSeccio(Claus("escrit.rel"), S));

    DESCRIPCIO_BANDA *copia = nullptr;
    // Reading again may replace the description d points to, so a copy is kept to compare with.
    // Equality shows that the omitted unit and bits come back from the set.
    ASSERT_EQ(0, CopiaDescripcioBanda(&copia, d));
    ASSERT_EQ(0u, LlegeixDescripcioBandaREL(&banda, S, rel.c_str(), conjunt));
    EXPECT_EQ(0, ComparaDescripcionsBanda(copia, banda.DescripcioBanda));
    free(copia);

    free(banda.DescripcioBanda);
    // A band without a description empties its section. The pointer is set to null after the free
    // so that TearDown does not release it twice.
    banda.DescripcioBanda = nullptr;
    ASSERT_EQ(0, EscriuDescripcioBandaREL(&banda, S, rel.c_str(), conjunt));
    Desa(rel);
    EXPECT_TRUE(DeSeccio(Claus("escrit.rel"), S).empty());
}

TEST_F(DescripcioBandaTest, WithoutTheSubSectionTheDescriptionStays)
{
    banda.DescripcioBanda = CreaDescripcioBanda();
    banda.DescripcioBanda->PeakResponse = 7;
    // The file has the section of b1 but not its :BAND sub-section. The existing description is
    // then left alone, whereas a sub-section that is there replaces the earlier values.
    const std::string rel = Rel("imatge.rel", "[ATTRIBUTE_DATA:b1]\nMaxL=3\n");
    EXPECT_EQ(0u, LlegeixDescripcioBandaREL(&banda, S, rel.c_str(), conjunt));
    EXPECT_DOUBLE_EQ(7, banda.DescripcioBanda->PeakResponse);
}
} // namespace
