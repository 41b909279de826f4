/*
 * Tests how the first table associated with a raster band becomes a list of category names, and
 * how such tables are released. A case fills a table through Prepara, changes field or band
 * visibility in place and calls Crea, which copies the C result into a value that outlives its
 * release. The recorded message boxes tell a silent refusal from a reported one. The last case
 * follows the names into the documentation record and its written ".doc" file.
 */
#include "rel/band_table_fixture.h"

#include "docrel/band_legend.h"
#include "docrel/doc_from_metadata.h"
#include "docrel/raster_doc.h"
#include "img/raster_bands.h"
#include "rel/metadata_record.h"

#include <filesystem>
#include <map>

namespace kxrel
{
namespace
{
// The legend of a band read from its first associated table.
class LlegendaBandaTest : public TaulaBandaTest
{
  protected:
    // Holds a copy of one result, so checks can run after the C list is freed. Slots without a
    // name are absent from noms, while n still counts them.
    struct Llegenda
    {
        std::map<int32_t, std::string> noms;
        int32_t n = 0;
        bool hi_ha = false;
        std::string capcalera;
        // Starts at a value that no case expects, so an output the call never sets cannot pass for
        // a field index.
        uint32_t primer = 99;
    };
    Llegenda Crea()
    {
        Llegenda l;
        // Non-null and invalid on purpose: the call must overwrite it even when there is no
        // legend, or the loop and the release below would work on address 1.
        char **noms = reinterpret_cast<char **>(1);
        char capcalera[MIDA_CAPCALERA_LLEGENDA_BANDA];
        CreaLlegendaBandaDeTaula(&noms, &l.n, capcalera, ", ", md, 0, &l.primer);
        l.hi_ha = noms != nullptr;
        l.capcalera = capcalera;
        for (int32_t i = 0; noms && i < l.n; i++)
            if (noms[i]) l.noms[i] = noms[i];
        // Also reached with a null list when no legend was made, so the release has to accept
        // null.
        AlliberaLlegendaBanda(noms, l.n);
        return l;
    }
};

TEST_F(LlegendaBandaTest, VisibleFieldsAreJoinedUnderTheCategoryOfTheRelationalField)
{
    // The last argument is the index of the relational field, here VALUE. Its value 2 occurs in
    // two rows, to show what happens to duplicates.
    Prepara({"-n", "VALUE", "5", "0", "-s", "NOM", "20", "-s", "TIPUS", "10"},
            {{"1", "Forest", "A"}, {"3", "Water", "B"}, {"2", "Crop", "C"}, {"2", "Orchard", "D"}}, 0);
    Llegenda l = Crea();
    ASSERT_TRUE(l.hi_ha);
    // The count is the highest category plus one, 3 + 1 = 4, although slot 0 has no name.
    EXPECT_EQ(4, l.n);
    // The rows of category 2 are appended in table order, with the same separator that joins
    // fields: "Crop, C" and then "Orchard, D".
    std::map<int32_t, std::string> esperat = {
        {1, "Forest, A"}, {2, "Crop, C, Orchard, D"}, {3, "Water, B"}};
    EXPECT_EQ(esperat, l.noms);
    EXPECT_EQ("NOM, TIPUS", l.capcalera);
    // Field 0 supplies the category, so the first field that supplies text is index 1.
    EXPECT_EQ(1u, l.primer);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LlegendaBandaTest, WithoutRelationalFieldTheFirstVisibleFieldGivesTheCategory)
{
    // With -1 there is no relational field, and the category is taken from NOM, the first visible
    // one.
    Prepara({"-s", "NOM", "20", "-n", "CODI", "6", "0", "-s", "GRUP", "8"},
            {{"Urban", "7", "u"}, {"Rock", "0", "r"}}, -1);
    Llegenda l = Crea();
    // "Urban" and "Rock" are no category numbers: no row gives a name.
    EXPECT_FALSE(l.hi_ha);
    EXPECT_EQ(0, l.n);

    // Hiding the text field leaves the number first.
    Camp(0).visible = CAMP_DBF_OCULT;
    // The rows are unchanged; with NOM hidden, CODI now supplies the categories 7 and 0.
    l = Crea();
    ASSERT_TRUE(l.hi_ha);
    std::map<int32_t, std::string> esperat = {{0, "r"}, {7, "u"}};
    EXPECT_EQ(esperat, l.noms);
    // Highest category 7 gives 8 slots, and 0 counts as a valid category.
    EXPECT_EQ(8, l.n);
    // NOM is hidden and CODI is used up as the category, which leaves GRUP at index 2.
    EXPECT_EQ(2u, l.primer);
}

TEST_F(LlegendaBandaTest, LargeNumbersGrowTheListAndTooLargeOnesAreSkipped)
{
    // The row that is too large comes first, so skipping it must not end the reading. The blank
    // value is dropped too, not taken as category 0.
    Prepara({"-n", "VALUE", "8", "0", "-s", "NOM", "10"},
            {{"1000000", "Too far"}, {"300", "Far"}, {"5", "Near"}, {"-1", "Negative"}, {"", "Blank"}}, 0);
    Llegenda l = Crea();
    ASSERT_TRUE(l.hi_ha);
    // 300 + 1 slots: the skipped 1000000 does not raise the count.
    EXPECT_EQ(301, l.n);
    std::map<int32_t, std::string> esperat = {{5, "Near"}, {300, "Far"}};
    EXPECT_EQ(esperat, l.noms);
}

TEST_F(LlegendaBandaTest, HiddenCharacterFieldsNameTheCategoriesWhenNoOtherFieldIsVisible)
{
    struct Cas
    {
        const char *nom;
        uint8_t visible_text; // visibility of the text field
        uint8_t visible_area; // visibility of the numeric field
        bool llegenda;
    } casos[] = {
        {"text field hidden by its name", CAMP_DBF_VISIBLE, CAMP_DBF_OCULT, true},
        {"text field hidden", CAMP_DBF_OCULT, CAMP_DBF_OCULT, false},
        {"only a numeric field visible", CAMP_DBF_OCULT, CAMP_DBF_VISIBLE, true},
    };
    // _NOM counts as hidden by its name even when its flag says visible. It then serves only as a
    // fallback, while an explicit hidden flag rules it out altogether.
    Prepara({"-n", "VALUE", "4", "0", "-s", "_NOM", "12", "-n", "AREA", "6", "1"},
            {{"1", "Sand", "2.5"}, {"4", "Clay", "10.0"}}, 0);
    for (const Cas &c : casos)
    {
        // Drops the boxes of the previous case, so the counts below belong to this call alone.
        KxGravadoraBuida();
        Camp(1).visible = c.visible_text;
        Camp(2).visible = c.visible_area;
        Llegenda l = Crea();
        EXPECT_EQ(c.llegenda, l.hi_ha) << c.nom;
        if (c.llegenda)
        {
            EXPECT_EQ(5, l.n) << c.nom;
            EXPECT_TRUE(Caixes().empty()) << c.nom;
        }
        else
        {
            EXPECT_EQ(0, l.n) << c.nom;
            // With both fields explicitly hidden nothing can describe the categories, and a single
            // box says so and names the table.
            ASSERT_EQ(1u, Caixes().size()) << c.nom;
            EXPECT_TRUE(CaixaAmb(Msg(msg_general::Taula_sense_camps_descriptius_llegenda))) << c.nom;
            EXPECT_TRUE(CaixaAmb(Nom("cat.dbf"))) << c.nom;
        }
    }
    Camp(1).visible = CAMP_DBF_VISIBLE;
    Camp(2).visible = CAMP_DBF_OCULT;
    // The loop checks presence and size only; this call and the next check which field gave the
    // text.
    Llegenda l = Crea();
    std::map<int32_t, std::string> noms = {{1, "Sand"}, {4, "Clay"}};
    EXPECT_EQ(noms, l.noms);
    Camp(2).visible = CAMP_DBF_VISIBLE;
    l = Crea();
    // Numbers keep the decimals of their field: 10.0 does not become 10.
    std::map<int32_t, std::string> arees = {{1, "2.5"}, {4, "10.0"}};
    EXPECT_EQ(arees, l.noms);
}

TEST_F(LlegendaBandaTest, NoLegendWithoutTablesOrRecords)
{
    Prepara({"-n", "VALUE", "4", "0", "-s", "NOM", "12"}, {}, 0);
    Llegenda l = Crea();
    EXPECT_FALSE(l.hi_ha);
    EXPECT_TRUE(Caixes().empty());

    // Takes the band out of its joined-tables state, which is restored afterwards so that the next
    // call depends on the band index alone.
    Banda().visible = BANDA_VISIBLE;
    l = Crea();
    EXPECT_FALSE(l.hi_ha);
    Banda().visible = BANDA_AMB_TAULES_JOIN;
    // Band index past the set.
    char **noms = nullptr;
    // Starts at 5 so that the zero checked below must come from the call.
    int32_t n = 5;
    CreaLlegendaBandaDeTaula(&noms, &n, nullptr, ", ", md, 1, nullptr);
    EXPECT_EQ(nullptr, noms);
    EXPECT_EQ(0, n);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LlegendaBandaTest, ReleasingTheTablesDeletesOnlyTemporaryOnes)
{
    Prepara({"-n", "VALUE", "4", "0", "-s", "NOM", "12"}, {{"1", "a"}}, 0);
    Toca("cat.rel");
    // A band index past the set and null metadata both return 1 and leave the band's table alone;
    // a completed release returns 0.
    EXPECT_EQ(1, AlliberaTaulesAssociadesBanda(md, 1));
    EXPECT_EQ(1, AlliberaTaulesAssociadesBanda(nullptr, 0));
    EXPECT_EQ(0, AlliberaTaulesAssociadesBanda(md, 0));
    EXPECT_EQ(0u, Banda().NJoinTaules);
    EXPECT_EQ(nullptr, Banda().JoinTaules);
    EXPECT_TRUE(fs::exists(dir / "cat.dbf"));
    // A band without tables just keeps none.
    EXPECT_EQ(0, AlliberaTaulesAssociadesBanda(md, 0));

    // The first metadata is freed before Prepara builds another, and md is cleared so it never
    // points at freed memory in between.
    AlliberaMetaDades(md);
    md = nullptr;
    Prepara({"-n", "VALUE", "4", "0", "-s", "NOM", "12"}, {{"1", "a"}}, 0);
    // Marked as temporary, the table loses its files on release, both the .dbf and the .rel named
    // in NomRel.
    Banda().JoinTaulesTemporals = 1;
    Banda().JoinTaules[0].NomRel = strdup(Nom("cat.rel").c_str());
    EXPECT_EQ(0, AlliberaTaulesAssociadesBanda(md, 0));
    EXPECT_FALSE(fs::exists(dir / "cat.dbf"));
    EXPECT_FALSE(fs::exists(dir / "cat.rel"));
}
} // namespace
} // namespace kxrel

namespace kxrel
{
namespace
{
TEST_F(LlegendaBandaTest, TheLegendGoesIntoTheBandsDocumentationRecord)
{
    Prepara({"-n", "VALUE", "4", "0", "-s", "NOM", "12"}, {{"0", "Water"}, {"2", "Forest"}}, 0);
    DOC_RASTER *docs = CreaDocsRasterDesDeMD(md, Nom("solsI.rel").c_str());
    ASSERT_NE(nullptr, docs);
    // Highest category 2 gives three entries. The unused 1 stays as a null slot, so that index and
    // category remain equal.
    ASSERT_EQ(3, docs[0].legend_cats);
    EXPECT_STREQ("Water", docs[0].categories[0]);
    EXPECT_EQ(nullptr, docs[0].categories[1]);
    EXPECT_STREQ("Forest", docs[0].categories[2]);
    // Written out as the categories of a ".doc" file.
    EXPECT_EQ(0, EscriuDocRaster(docs, Nom("sols.img").c_str()));
    std::string doc = Llegeix("sols.doc");
    EXPECT_NE(std::string::npos, doc.find("Water")) << doc;
    EXPECT_NE(std::string::npos, doc.find("Forest")) << doc;
    AlliberaDocRaster(docs);
}
} // namespace
} // namespace kxrel
