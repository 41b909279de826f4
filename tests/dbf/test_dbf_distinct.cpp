/*
 * Checks how the values read from a table column are reduced to the distinct ones and turned into
 * texts or lists. Test columns are built as a global block of numbers or a matrix of space-padded
 * rows, the two forms the functions accept, with the unused one passed as null.
 * DepuraValorsDiferents works in place: the distinct values end up sorted in the first n positions
 * and the repeats are marked behind them. Selections go back through AlliberaSeleccio, which nulls
 * the caller's pointer, while lists are freed by hand.
 */
#include "dbf/dbf_distinct.h"
#include "dbf/dbf_thesaurus.h"
#include "dbf_fixture.h"
#include "general/arrays.h"
#include "general/memory_blocks.h"
#include "win32/global_memory.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kxdbf;

namespace
{

class DistinctTest : public DbfTest
{
};

double *BlocNumeros(const std::vector<double> &valors)
{
    // An empty list still gets room for one number, so the block never has size 0.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(double) * (valors.size() ? valors.size() : 1));
    double *p = static_cast<double *>(GlobalLock(h));
    for (size_t i = 0; i < valors.size(); i++)
        p[i] = valors[i];
    return p;
}

char **MatriuTextos(const std::vector<std::string> &valors, uint32_t amplada)
{
    char **files = reinterpret_cast<char **>(AssignaMatriu2DGlobalZero(valors.size(), amplada + 1));
    for (size_t i = 0; i < valors.size(); i++)
    {
        // Rows look like DBF text values: filled with spaces to the width, cut if longer, and
        // closed by a zero in the extra byte.
        memset(files[i], ' ', amplada);
        memcpy(files[i], valors[i].data(), std::min<size_t>(valors[i].size(), amplada));
        files[i][amplada] = '\0';
    }
    return files;
}

} // namespace

TEST_F(DistinctTest, NumbersSortedRepeatsRemovedNotNumbersLeftAtTheEnd)
{
    // 3, 1, 3 read as numbers and one blank: the blank's slot stays 0 at the end.
    double *numeros = BlocNumeros({3, 1, 3, 0});
    uint32_t n = 99;
    // Of the 4 slots, 1 is declared not a number, so only 3, 1, 3 are sorted. The second 3 becomes
    // the mark, and the blank's 0 is neither counted nor taken for a value.
    DepuraValorsDiferents(nullptr, numeros, &n, 4, 1, 'N', 0);
    EXPECT_EQ(2u, n);
    EXPECT_EQ(1.0, numeros[0]);
    EXPECT_EQ(3.0, numeros[1]);
    EXPECT_EQ(VALOR_DIFERENT_ELIMINAT, numeros[2]);
    EXPECT_EQ(0.0, numeros[3]);
    AlliberaSeleccio(nullptr, &numeros);
    EXPECT_EQ(nullptr, numeros);
}

TEST_F(DistinctTest, RealValueEqualToTheRemovedMarkStaysDistinct)
{
    // Six values hold three distinct ones. The genuine value equal to the mark must be counted and
    // stay ahead of the three marked repeats, so n cannot be found by looking for the first mark.
    double *numeros = BlocNumeros({VALOR_DIFERENT_ELIMINAT, -2, -2, 5, 5, 5});
    uint32_t n = 0;
    DepuraValorsDiferents(nullptr, numeros, &n, 6, 0, 'N', 0);
    ASSERT_EQ(3u, n);
    EXPECT_EQ(-2.0, numeros[0]);
    EXPECT_EQ(5.0, numeros[1]);
    EXPECT_EQ(VALOR_DIFERENT_ELIMINAT, numeros[2]);
    AlliberaSeleccio(nullptr, &numeros);
}

TEST_F(DistinctTest, TextsSortedByUnsignedBytesRepeatsMarked)
{
    char **textos = MatriuTextos({"B", "A", "B", "A", "\xE0", "b"}, 3);
    uint32_t n = 0;
    // The last argument is the row size, the width of 3 plus the final zero. Compared as signed
    // bytes, the 0xE0 text would come first instead of last.
    DepuraValorsDiferents(textos, nullptr, &n, 6, 0, 'C', 4);
    ASSERT_EQ(4u, n);
    EXPECT_STREQ("A  ", textos[0]);
    EXPECT_STREQ("B  ", textos[1]);
    EXPECT_STREQ("b  ", textos[2]);
    EXPECT_STREQ("\xE0  ", textos[3]);
    EXPECT_EQ(0xFF, static_cast<unsigned char>(textos[4][0]));
    EXPECT_EQ(0xFF, static_cast<unsigned char>(textos[5][0]));
    AlliberaSeleccio(&textos, nullptr);
    EXPECT_EQ(nullptr, textos);
}

TEST_F(DistinctTest, TextStartingWithFFIsKeptAmongDistinctValues)
{
    // Both "\xFFZ" values and the repeated "A" must give 2 distinct values: the real 0xFF
    // value stays in the first n rows.
    char **textos = MatriuTextos({"\xFFZ", "A", "A", "\xFFZ", "A"}, 2);
    uint32_t n = 0;
    DepuraValorsDiferents(textos, nullptr, &n, 5, 0, 'C', 3);
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("A ", textos[0]);
    // Three of the five rows are repeats. Stopping the count at the first row that begins with
    // 0xFF would give 1 instead of 2.
    EXPECT_STREQ("\xFFZ", textos[1]);
    AlliberaSeleccio(&textos, nullptr);
}

TEST_F(DistinctTest, WidthZeroAndEmptyInputs)
{
    // Rows of width 0 hold just their final zero, so the three are equal and count as one empty
    // value.
    char **textos = MatriuTextos({"", "", ""}, 0);
    uint32_t n = 0;
    DepuraValorsDiferents(textos, nullptr, &n, 3, 0, 'C', 1);
    EXPECT_EQ(1u, n);
    DepuraValorsDiferents(textos, nullptr, &n, 0, 0, 'C', 1);
    EXPECT_EQ(0u, n);
    AlliberaSeleccio(&textos, nullptr);

    double *numeros = BlocNumeros({0, 0});
    n = 7;
    // Both slots are declared not numbers, which leaves nothing to count in spite of the two equal
    // zeros.
    DepuraValorsDiferents(nullptr, numeros, &n, 2, 2, 'N', 0);
    EXPECT_EQ(0u, n);
    AlliberaSeleccio(nullptr, &numeros);
    AlliberaSeleccio(nullptr, nullptr);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(DistinctTest, NumbersConvertedToFixedWidthTexts)
{
    double *numeros = BlocNumeros({1.5, -12.25, 123456.0});
    char **textos = nullptr;
    ASSERT_EQ(0u, ConverteixValorsACadenes(&textos, &numeros, 3, 6, 1, 0));
    ASSERT_NE(nullptr, textos);
    EXPECT_STREQ("   1.5", textos[0]);
    EXPECT_STREQ(" -12.2", textos[1]); // an exact tie, rounded to even
    EXPECT_STREQ("123456", textos[2]); // cut at the width
    EXPECT_NE(nullptr, numeros);
    AlliberaSeleccio(&textos, nullptr);

    ASSERT_EQ(0u, ConverteixValorsACadenes(&textos, &numeros, 1, 3, 0, 1));
    // 1.5 is also an exact tie and goes to the even 2.
    EXPECT_STREQ("  2", textos[0]);
    EXPECT_EQ(nullptr, numeros); // released on request
    AlliberaSeleccio(&textos, nullptr);

    EXPECT_EQ(1u, ConverteixValorsACadenes(nullptr, nullptr, 1, 3, 0, 0));
    // The pointer starts as rubbish to show that a conversion of no values still sets it to null.
    textos = reinterpret_cast<char **>(1);
    double *cap = nullptr;
    EXPECT_EQ(0u, ConverteixValorsACadenes(&textos, &cap, 0, 3, 0, 0));
    EXPECT_EQ(nullptr, textos);
}

TEST_F(DistinctTest, ListOfSeparateEntries)
{
    // Blanks and tabs are trimmed at both ends but kept inside, and a blank value stays as an
    // empty entry.
    char **textos = MatriuTextos({" a b ", "\tc", ""}, 5);
    char **llista = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, textos, nullptr, 3, 5, 0, 0));
    ASSERT_EQ(3u, n);
    EXPECT_STREQ("a b", llista[0]);
    EXPECT_STREQ("c", llista[1]);
    EXPECT_STREQ("", llista[2]);
    // With a last argument of 0 each entry is its own allocation, so all are freed before the
    // list.
    for (uint32_t i = 0; i < n; i++)
        free(llista[i]);
    free(llista);
    AlliberaSeleccio(&textos, nullptr);

    double numeros[] = {2.0, -0.5};
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, nullptr, numeros, 2, 5, 2, 0));
    ASSERT_EQ(2u, n);
    // Numbers keep the leading space that fills them to the width; only texts are trimmed.
    EXPECT_STREQ(" 2.00", llista[0]);
    EXPECT_STREQ("-0.50", llista[1]);
    for (uint32_t i = 0; i < n; i++)
        free(llista[i]);
    free(llista);
}

TEST_F(DistinctTest, ListInOneBlock)
{
    // Entries cut at the width, then trimmed, lying one after another.
    std::vector<char> a = {'x', ' ', 'l', 'o', 'n', 'g', '\0'};
    std::vector<char> b = {' ', 'y', ' ', '\0'};
    char *textos[] = {a.data(), b.data()};
    char **llista = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, textos, nullptr, 2, 4, 0, 1));
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("x lo", llista[0]);
    EXPECT_STREQ("y", llista[1]);
    EXPECT_EQ(llista[0] + strlen(llista[0]) + 1, llista[1]);
    // Both texts share the block that starts at the first entry, so freeing llista[0] releases
    // them all; freeing llista[1] would be an error.
    free(llista[0]);
    free(llista);

    double numeros[] = {1e300, 7};
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, nullptr, numeros, 2, 3, 0, 1));
    ASSERT_EQ(2u, n);
    // 1e300 without decimals has 301 digits, so the block must be sized by the written length and
    // not by the width of 3.
    EXPECT_EQ(301u, strlen(llista[0])); // a long number is written whole, not overflowing
    EXPECT_STREQ("  7", llista[1]);
    free(llista[0]);
    free(llista);

    // llista still holds a freed address here, so an empty list has to overwrite it with null.
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, nullptr, nullptr, 0, 3, 0, 1));
    EXPECT_EQ(nullptr, llista);
    EXPECT_EQ(0u, n);
}
