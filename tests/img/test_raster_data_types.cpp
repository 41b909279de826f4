/*
 * Checks the table of raster cell types and the functions that answer from it: lookups by code or
 * name, the run-length test, row sizes, printing digits and text widths. TAULA repeats the table
 * row by row, so a change there must be made here too, order included. Some functions take the
 * code itself, while the width functions reach the type through the band's TipusCompressio, which
 * BandaDeTipus fills. Several outputs start with odd values, so that a call that must not write
 * can be told from one that does.
 */
#include "img/raster_bands.h"
#include "img/raster_data_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct FilaEsperada
{
    int codi;
    const char *nom;
    // Zero in the bit, 4-bit and string rows, so it can't serve as a divisor or a buffer size
    // without a check.
    int bytes;
    // Negative for run-length codes: -2 stands for 2-byte values stored that way. The 4-bit rows
    // hold 20 and -20, which repeat the code and are not byte counts.
    int mida;
};

// The table as the ".rel" files and the row routines know it, row by row.
const std::vector<FilaEsperada> TAULA = {
    {127, "string", 0, 0},
    {0, "bit", 0, 0},
    {10, "bit", 0, 0},
    {1, "byte", 1, 1},
    {-1, "byte-RLE", 1, -1},
    {2, "integer", 2, 2},
    {-2, "integer-RLE", 2, -2},
    {5, "uinteger", 2, 2},
    {-5, "uinteger-RLE", 2, -2},
    {3, "long", 4, 4},
    {-3, "long-RLE", 4, -4},
    {30, "integer", 4, 2},
    {4, "real", 4, 4},
    {-4, "real-RLE", 4, -4},
    {8, "double", 8, 8},
    {-8, "double-RLE", 8, -8},
    {40, "real", 4, 4},
    {50, "double", 8, 8},
    {11, "byte-JPEG", 1, 1},
    {12, "byte-JPEG2000", 1, 1},
    {13, "byte-MrSID", 1, 1},
    {14, "byte-ECW", 1, 1},
    {15, "byte-TIFF", 1, 1},
    {22, "integer-JPEG2000", 2, 2},
    {23, "integer-MrSID", 2, 2},
    {24, "integer-ECW", 2, 2},
    {25, "integer-TIFF", 2, 2},
    {52, "uinteger-JPEG2000", 2, 2},
    {53, "uinteger-MrSID", 2, 2},
    {54, "uinteger-ECW", 2, 2},
    {55, "uinteger-TIFF", 2, 2},
    {32, "long-JPEG2000", 4, 4},
    {33, "long-MrSID", 4, 4},
    {34, "long-ECW", 4, 4},
    {35, "long-TIFF", 4, 4},
    {42, "real-JPEG2000", 4, 4},
    {43, "real-MrSID", 4, 4},
    {44, "real-ECW", 4, 4},
    {45, "real-TIFF", 4, 4},
    {82, "double-JPEG2000", 4, 8},
    {83, "double-MrSID", 4, 8},
    {84, "double-ECW", 4, 8},
    {85, "double-TIFF", 4, 8},
    {20, "4 bits", 0, 20},
    {-20, "4 bits-RLE", 0, -20},
};

// Checks with EXPECT because gtest's ASSERT macros return without a value and compile only in void
// functions. A code without a row therefore fails the test, but the band is still returned.
BANDA_RASTER BandaDeTipus(int8_t codi)
{
    BANDA_RASTER b{};
    InicialitzaBanda(&b);
    EXPECT_EQ(1, DonaTipusDadaDeCodi(&b.TipusCompressio, codi)) << int(codi);
    return b;
}
} // namespace

TEST(TipusDadaRaster, TheTableHoldsEveryRowInItsOrder)
{
    // Must stop the test on a mismatch: the loop below indexes the program's table by the size of
    // TAULA and would run past the end of a shorter one.
    ASSERT_EQ(TAULA.size(), size_t(N_TIPUS_DADA_RASTER));
    for (size_t i = 0; i < TAULA.size(); i++)
    {
        const TIPUS_DADA_RASTER &t = TaulaTipusDadaRaster[i];
        EXPECT_EQ(TAULA[i].codi, t.codi) << i;
        EXPECT_STREQ(TAULA[i].nom, t.nom) << i;
        EXPECT_EQ(TAULA[i].bytes, t.BytesPerValor) << i;
        EXPECT_EQ(TAULA[i].mida, t.MidaAmbSigne) << i;
    }
}

TEST(TipusDadaRaster, LookupsTakeTheFirstRowThatMatches)
{
    // Every code finds its own row.
    for (size_t i = 0; i < TAULA.size(); i++)
    {
        const TIPUS_DADA_RASTER *t = nullptr;
        ASSERT_EQ(1, DonaTipusDadaDeCodi(&t, static_cast<int8_t>(TAULA[i].codi)));
        // Comparing addresses shows that the lookup gives a pointer into the table, not a copy,
        // and that no code is repeated, since a repeated one would give the earlier row.
        EXPECT_EQ(&TaulaTipusDadaRaster[i], t);
    }
    // Names that two codes share give the first code.
    const std::vector<std::pair<const char *, int>> noms = {
        {"bit", 0}, {"integer", 2}, {"real", 4}, {"double", 8}, {"string", 127}, {"4 bits-RLE", -20}};
    for (const auto &[nom, codi] : noms)
    {
        const TIPUS_DADA_RASTER *t = nullptr;
        ASSERT_EQ(1, DonaTipusDadaDeNom(&t, nom)) << nom;
        EXPECT_EQ(codi, t->codi) << nom;
    }
    // Misses leave the pointer alone: a code without row, a name in other capitals, no name.
    const TIPUS_DADA_RASTER *intacte = &TaulaTipusDadaRaster[3];
    // Starts at a real row, so a miss that set the pointer to null would also be noticed.
    const TIPUS_DADA_RASTER *t = intacte;
    EXPECT_EQ(0, DonaTipusDadaDeCodi(&t, 9));
    EXPECT_EQ(0, DonaTipusDadaDeCodi(&t, -6));
    EXPECT_EQ(0, DonaTipusDadaDeNom(&t, "Byte"));
    EXPECT_EQ(0, DonaTipusDadaDeNom(&t, "byt"));
    EXPECT_EQ(0, DonaTipusDadaDeNom(&t, nullptr));
    EXPECT_EQ(intacte, t);
}

TEST(TipusDadaRaster, RunLengthCodes)
{
    // The counter is an int because an int8_t can't exceed 127 and the loop would not end.
    for (int codi = -128; codi <= 127; codi++)
    {
        // The sign alone does not decide: -6 and -7 are negative but not run-length codes.
        bool rle =
            codi == -1 || codi == -2 || codi == -3 || codi == -4 || codi == -5 || codi == -8 || codi == -20;
        EXPECT_EQ(rle ? 1 : 0, EsTipusRLE(static_cast<int8_t>(codi))) << codi;
    }
}

TEST(TipusDadaRaster, BytesOfAnUncompressedRow)
{
    struct Cas
    {
        int codi;
        uint32_t columnes;
        int resultat;
        uint32_t bytes;
    };
    // Result 1 with 0 bytes marks an accepted code whose row size can't be told from the columns,
    // such as -1 or 15. Result 0 leaves the 777 in place; codes 20, 30, 40 and 50 get it although
    // the table has them. Bits round up: (17 + 7) / 8 = 3. At UINT32_MAX columns, adding 7 in 32
    // bits would wrap to 6 and give 0 bytes. For doubles, 536870911 * 8 = 4294967288 fits, and one
    // column more reaches 2^32.
    const std::vector<Cas> casos = {{0, 17, 1, 3},
                                    {0, 16, 1, 2},
                                    {0, 0, 1, 0},
                                    {1, 17, 1, 17},
                                    {2, 17, 1, 34},
                                    {5, 3, 1, 6},
                                    {3, 5, 1, 20},
                                    {4, 5, 1, 20},
                                    {8, 5, 1, 40},
                                    {-1, 5, 1, 0},
                                    {-8, 5, 1, 0},
                                    {10, 17, 1, 0},
                                    {15, 5, 1, 0},
                                    {25, 5, 1, 0},
                                    {55, 5, 1, 0},
                                    {35, 5, 1, 0},
                                    {45, 5, 1, 0},
                                    {85, 5, 1, 0},
                                    {127, 5, 1, 0},
                                    {20, 5, 0, 777},
                                    {-20, 5, 0, 777},
                                    {30, 5, 0, 777},
                                    {40, 5, 0, 777},
                                    {50, 5, 0, 777},
                                    {-6, 5, 0, 777},
                                    {-7, 5, 0, 777},
                                    {21, 5, 0, 777},
                                    // The widest rows that the count holds, and one column more.
                                    {1, UINT32_MAX, 1, UINT32_MAX},
                                    {0, UINT32_MAX, 1, 536870912},
                                    {8, 536870911, 1, 4294967288u},
                                    {8, 536870912, 0, 777},
                                    {2, 2147483648u, 0, 777}};
    for (const Cas &c : casos)
    {
        uint32_t bytes = 777;
        EXPECT_EQ(c.resultat, DonaBytesFilaTipus(&bytes, static_cast<int8_t>(c.codi), c.columnes)) << c.codi;
        EXPECT_EQ(c.bytes, bytes) << c.codi;
    }
}

TEST(TipusDadaRaster, PrintingDigits)
{
    // Code 41 has no row in the table and still gets 15 and 1, like the integer codes, so this
    // function also answers for codes that the lookups reject.
    const std::vector<std::tuple<int, uint32_t, uint32_t>> casos = {
        {4, 9, 0},   {-4, 9, 0},  {40, 9, 0},  {42, 9, 0},  {45, 9, 0}, {41, 15, 1}, {8, 17, 0},
        {-8, 17, 0}, {50, 17, 0}, {82, 17, 0}, {85, 17, 0}, {1, 15, 1}, {3, 15, 1},  {127, 15, 1}};
    for (const auto &[codi, xifres, treu] : casos)
    {
        // Neither start value is an expected one, so the checks pass only if both outputs are
        // written.
        uint32_t x = 0, t = 7;
        // Success is 0 here, whereas the lookups and DonaBytesFilaTipus report it with 1.
        EXPECT_EQ(0, DonaXifresTipus(static_cast<int8_t>(codi), &x, &t));
        EXPECT_EQ(xifres, x) << codi;
        EXPECT_EQ(treu, t) << codi;
    }
    uint32_t x = 5;
    EXPECT_EQ(1, DonaXifresTipus(4, &x, nullptr));
    EXPECT_EQ(1, DonaXifresTipus(4, nullptr, &x));
    EXPECT_EQ(5u, x);
}

TEST(TipusDadaRaster, FieldWidthOfABand)
{
    // The integer widths fit the longest value with its sign: -2147483648 takes 11 characters,
    // -32768 takes 6 and 255 takes 3. The last group has rows in the table but no width, hence 0.
    const std::vector<std::pair<std::vector<int>, uint32_t>> grups = {
        {{-8, 8, 82, 83, 84, 85}, 40},    {{-4, 4, 42, 43, 44, 45}, 20},
        {{-3, 3, 32, 33, 34, 35}, 11},    {{-2, 2, -5, 5, 22, 23, 24, 25, 52, 53, 54, 55}, 6},
        {{-1, 1, 11, 12, 13, 14, 15}, 3}, {{0, 10}, 1},
        {{127, 20, -20, 30, 40, 50}, 0}};
    for (const auto &[codis, amplada] : grups)
        for (int codi : codis)
        {
            BANDA_RASTER b = BandaDeTipus(static_cast<int8_t>(codi));
            EXPECT_EQ(amplada, DonaAmpladaCampBanda(&b)) << codi;
        }
    // Its TipusCompressio is null, which must give 0 just as a null band does.
    BANDA_RASTER sense_tipus{};
    EXPECT_EQ(0u, DonaAmpladaCampBanda(&sense_tipus));
    EXPECT_EQ(0u, DonaAmpladaCampBanda(nullptr));
}

// Codes 30 and 82-85 keep 4 bytes per value in the table, but their values are not 4-byte
// samples: 82-85 are doubles in every other answer (17 digits, 40 characters, signed size 8), so
// buffers of samples must be sized from the value type of the code, never from this field.
TEST(TipusDadaRaster, TheBytesFieldOfTheWideCodesIsNotTheirSampleSize)
{
    for (int codi : {82, 83, 84, 85})
    {
        const TIPUS_DADA_RASTER *t = nullptr;
        ASSERT_EQ(1, DonaTipusDadaDeCodi(&t, static_cast<int8_t>(codi)));
        EXPECT_EQ(4, t->BytesPerValor) << codi;
        EXPECT_EQ(8, t->MidaAmbSigne) << codi;
        EXPECT_NE(nullptr, strstr(t->nom, "double")) << codi;
        uint32_t xifres = 0, treu = 0;
        DonaXifresTipus(t->codi, &xifres, &treu);
        EXPECT_EQ(17u, xifres);
        EXPECT_EQ(sizeof(double), static_cast<size_t>(t->MidaAmbSigne));
    }
    // Code 30 shares the name "integer" with code 2, so only the lookup by code reaches this row.
    const TIPUS_DADA_RASTER *t = nullptr;
    ASSERT_EQ(1, DonaTipusDadaDeCodi(&t, 30));
    EXPECT_EQ(4, t->BytesPerValor);
    EXPECT_EQ(2, t->MidaAmbSigne);
}

TEST(TipusDadaRaster, WidthOfPrintedValues)
{
    struct Cas
    {
        double minim, maxim;
        uint8_t decimals;
        uint8_t te_nodata;
        double nodata;
        int amplada;
    };
    // The widest of the values decides. Whole digits are the integer part of log10 plus 1, so 1000
    // gives 3 + 1 = 4, and a minus sign adds one: -1e6 takes 7 + 1 = 8. The result stops at 20,
    // though 1e30 would need 31 and 255 with 17 decimals 3 + 17 + 1 = 21.
    const std::vector<Cas> casos = {
        {0, 255, 0, 0, 0, 3},     {0, 1000, 0, 0, 0, 4},
        {-5, 9, 0, 0, 0, 2},      {0, 255, 2, 0, 0, 6}, // 3 + 2 decimals + the point
        {0, 999, 0, 1, -9999, 5},                       // NODATA with its sign is the widest
        {0, 999, 0, 0, -9999, 3},                       // without NODATA only its sign counts
        {-1e6, 255, 0, 0, 0, 8},  {0, 1, 0, 0, 0, 1},
        {0, 0.5, 0, 0, 0, 1}, // a maximum below 1: its logarithm counts as 0
        {0.25, 0.5, 3, 0, 0, 5},  {-3, -2, 0, 0, 0, 2},
        {0, 1e30, 0, 0, 0, 20},   {0, 255, 17, 0, 0, 20},
    };
    for (const Cas &c : casos)
    {
        BANDA_RASTER b = BandaDeTipus(4);
        b.TeNODATA = c.te_nodata;
        b.ValorNODATA = c.nodata;
        EXPECT_EQ(c.amplada, DonaAmpladaValorsBanda(&b, c.minim, c.maxim, c.decimals))
            << c.minim << " " << c.maxim << " " << int(c.decimals);
    }
}

TEST(TipusDadaRaster, UnsetLimitsTakeTheBandStatistics)
{
    BANDA_RASTER b = BandaDeTipus(2);
    b.estadistiques.minim = -300;
    b.estadistiques.maxim = 12000;
    // Each of these counts as a limit not set and gives way to the band's own statistic. In the
    // first call 12000 replaces it and needs 5 characters; in the second -300 does and needs 4, so
    // the maximum still decides. Left in place, 2.9e+301 would give 20.
    for (double sense : {2.9e+301, -2.9e+301, double(INFINITY), double(-INFINITY), double(NAN)})
    {
        EXPECT_EQ(5, DonaAmpladaValorsBanda(&b, 0, sense, 0)) << sense;
        EXPECT_EQ(5, DonaAmpladaValorsBanda(&b, sense, 12000, 0)) << sense;
    }
    // Nothing set at all: the widest value there is, cut to 20.
    BANDA_RASTER buida = BandaDeTipus(2);
    EXPECT_EQ(20, DonaAmpladaValorsBanda(&buida, 2.9e+301, 2.9e+301, 0));
}
