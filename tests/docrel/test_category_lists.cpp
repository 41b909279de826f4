/*
 * Checks creating, resizing and freeing a list of category names, an array of C strings with an
 * optional parallel array that is resized along with it. The resizing cases share one list, its
 * count and the parallel array: Omple fills them and TearDown frees what is left. Resizing takes
 * the addresses of all three, so they stay current if a block moves. Later cases follow the
 * no-data name, which has to end at a valid index.
 */
#include "doc_files_fixture.h"

#include "docrel/category_lists.h"

#include <cstdlib>
#include <cstring>

using namespace kxdoc;

namespace
{
class CategoryLists : public DocTest
{
  protected:
    // Null with a zero count is the empty list, from which a resize can also start.
    char **llista = nullptr;
    int32_t n = 0;
    void *paralel = nullptr;

    void TearDown() override
    {
        // Also runs after a case has emptied the list, so the release must accept null and zero.
        AlliberaLlistaCategories(&n, &llista, &paralel);
        DocTest::TearDown();
    }
    // A list of the names given, with a parallel array holding 100 + index.
    void Omple(std::initializer_list<const char *> noms)
    {
        n = static_cast<int32_t>(noms.size());
        llista = CreaLlistaCategories(&n);
        ASSERT_NE(nullptr, llista);
        int32_t i = 0;
        for (const char *nom : noms)
        {
            if (nom)
            {
                ASSERT_EQ(0, DuplicaNomCategoria(&llista[i], nom));
            }
            i++;
        }
        // Four bytes per entry, matching int32_t. The resize call is given no element size, so
        // this width must agree with the one it assumes.
        paralel = malloc(static_cast<size_t>(n) * 4);
        for (i = 0; i < n; i++)
            static_cast<int32_t *>(paralel)[i] = 100 + i;
    }
    // Gives an empty slot a readable text, since a std::string cannot be built from null.
    std::string Nom(int32_t i) const { return llista[i] ? llista[i] : "(null)"; }
};

TEST_F(CategoryLists, CreatedWithAtLeast256Slots)
{
    // Below, at and above the minimum. The count stays as requested: asking for 3 reports 3,
    // although 256 slots exist.
    for (int32_t mida : {3, 256, 300})
    {
        int32_t m = mida;
        char **l = CreaLlistaCategories(&m);
        ASSERT_NE(nullptr, l);
        EXPECT_EQ(mida, m);
        // Every slot up to the larger of 256 and the count exists and is null.
        for (int32_t i = 0; i < std::max(256, mida); i++)
            EXPECT_EQ(nullptr, l[i]);
        AlliberaLlistaCategories(&m, &l, nullptr);
        EXPECT_EQ(nullptr, l);
        EXPECT_EQ(0, m);
    }
}

TEST_F(CategoryLists, GrowAndShrink)
{
    Omple({"a", "b", "c"});
    int32_t nou = 10;
    // The assertion takes llista by reference and reads it after the call, so this checks that the
    // returned pointer is the updated one, not that the block stayed in place.
    ASSERT_EQ(llista, CanviaMidaLlistaCategories(&llista, &n, &nou, &paralel, 0, 0));
    EXPECT_EQ(10, n);
    EXPECT_EQ("a", Nom(0));
    EXPECT_EQ("c", Nom(2));
    for (int32_t i = 3; i < 10; i++)
        EXPECT_EQ(nullptr, llista[i]);
    EXPECT_EQ(102, static_cast<int32_t *>(paralel)[2]);

    nou = 2;
    ASSERT_NE(nullptr, CanviaMidaLlistaCategories(&llista, &n, &nou, &paralel, 0, 0));
    EXPECT_EQ(2, n);
    EXPECT_EQ("b", Nom(1));
    // Past the new count but still readable, and null instead of pointing at the dropped "c".
    EXPECT_EQ(nullptr, llista[2]);
    EXPECT_EQ(101, static_cast<int32_t *>(paralel)[1]);

    nou = 2;
    EXPECT_EQ(llista, CanviaMidaLlistaCategories(&llista, &n, &nou, &paralel, 0, 0));
    // Here a null return means emptied, not failed: both arrays are gone and no box appears.
    nou = 0;
    EXPECT_EQ(nullptr, CanviaMidaLlistaCategories(&llista, &n, &nou, &paralel, 0, 0));
    EXPECT_EQ(0, n);
    EXPECT_EQ(nullptr, llista);
    EXPECT_EQ(nullptr, paralel);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CategoryLists, NoDataNameWhileGrowing)
{
    // An empty list gets the name at its index.
    int32_t nou = 6;
    // The last two arguments switch the no-data name on and give its index. With no name to move,
    // slot 5 of 6 gets a default one.
    ASSERT_NE(nullptr, CanviaMidaLlistaCategories(&llista, &n, &nou, nullptr, 1, 5));
    EXPECT_EQ("NODATA", Nom(5));
    for (int32_t i = 0; i < 5; i++)
        EXPECT_EQ(nullptr, llista[i]);
    AlliberaLlistaCategories(&n, &llista, nullptr);

    // The last name, the no-data one, moves to its new index.
    Omple({"a", "b", "none"});
    nou = 10;
    ASSERT_NE(nullptr, CanviaMidaLlistaCategories(&llista, &n, &nou, &paralel, 1, 9));
    EXPECT_EQ("none", Nom(9));
    // The move must clear the old slot, or two slots would own one string and it would be freed
    // twice.
    EXPECT_EQ(nullptr, llista[2]);
    EXPECT_EQ("b", Nom(1));
    AlliberaLlistaCategories(&n, &llista, &paralel);

    // When it already stands at the index it keeps its name.
    Omple({"a", "b", "none"});
    nou = 10;
    ASSERT_NE(nullptr, CanviaMidaLlistaCategories(&llista, &n, &nou, &paralel, 1, 2));
    EXPECT_EQ("none", Nom(2));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CategoryLists, NoDataIndexBeyondTheNewCountIsRepaired)
{
    Omple({"a", "b", "c", "d", "e", "f", "g", "h", "i", "none"});
    // With 4 slots the last index is 3, so 7 cannot be used. The resize still succeeds, but
    // reports the bad index.
    int32_t nou = 4;
    ASSERT_NE(nullptr, CanviaMidaLlistaCategories(&llista, &n, &nou, &paralel, 1, 7));
    EXPECT_EQ(4, n);
    EXPECT_EQ("d", Nom(3));
    ASSERT_EQ(1u, Caixes().size());
    // Compares only the start of the message, because the line number further on need not be the 0
    // given here.
    EXPECT_EQ(FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, 0, "catgoria").substr(0, 10),
              Caixes()[0].substr(0, 10));
    EXPECT_NE(std::string::npos, Caixes()[0].find("'catgoria'"));

    // Growing with an index past the end puts the no-data name last.
    KxGravadoraBuida();
    nou = 8;
    // For 8 slots the last index is 7, so 8 is one too far; "d" moves from slot 3 to 7.
    ASSERT_NE(nullptr, CanviaMidaLlistaCategories(&llista, &n, &nou, &paralel, 1, 8));
    EXPECT_EQ("d", Nom(7));
    EXPECT_EQ(nullptr, llista[3]);
    EXPECT_EQ(1u, Caixes().size());
}
} // namespace
