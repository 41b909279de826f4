/*
 * Checks which interpolation kernel the selector hands out for a type code, method and flags. A
 * table groups the type codes that share kernels, and a small function picks the expected kernel
 * from a group, or null where the selector must refuse. The first test compares that expectation
 * with both selector functions over the whole code range. The second uses the same table to count
 * distinct kernels and then compares alias addresses.
 */
#include "img/kernel_bilinear.h"
#include "img/kernel_cubic.h"
#include "img/kernel_majority.h"
#include "img/kernel_median.h"
#include "img/kernel_nearest.h"
#include "img/kernel_selector.h"
#include "img/kernel_unrounded.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// The position in k carries the meaning: Esperat indexes it by number, so each initialiser in
// Grups must keep the same order.
struct Grup
{
    std::vector<int> codis;
    // nearest, bilinear, bilinear bit 0, cubic, cubic bit 0, majority, median (or null)
    FUNCIO_INTERPOLACIO k[7];
};

// Built once and returned by reference, so the group pointers the first test keeps stay valid.
// Only the byte group has a median kernel. The double group repeats its bilinear and cubic kernels
// in the bit 0 slots, so there the flag changes nothing.
const std::vector<Grup> &Grups()
{
    static const std::vector<Grup> g = {
        {{1, -1, 11, 12, 13, 14, 15},
         {InterpolaVeiProperByte, InterpolaBilinealByte, InterpolaBilinealTolerantByte, InterpolaCubicaByte,
          InterpolaCubicaTolerantByte, InterpolaMajoritariaByte, InterpolaMedianaByte}},
        {{2, -2, 22, 23, 24, 25},
         {InterpolaVeiProperInteger, InterpolaBilinealInteger, InterpolaBilinealTolerantInteger,
          InterpolaCubicaInteger, InterpolaCubicaTolerantInteger, InterpolaMajoritariaInteger, nullptr}},
        {{5, -5, 52, 53, 54, 55},
         {InterpolaVeiProperUInteger, InterpolaBilinealUInteger, InterpolaBilinealTolerantUInteger,
          InterpolaCubicaUInteger, InterpolaCubicaTolerantUInteger, InterpolaMajoritariaUInteger, nullptr}},
        {{3, -3, 32, 33, 34, 35},
         {InterpolaVeiProperLong, InterpolaBilinealLong, InterpolaBilinealTolerantLong, InterpolaCubicaLong,
          InterpolaCubicaTolerantLong, InterpolaMajoritariaLong, nullptr}},
        {{4, -4, 42, 43, 44, 45},
         {InterpolaVeiProperReal, InterpolaBilinealReal, InterpolaBilinealTolerantReal, InterpolaCubicaReal,
          InterpolaCubicaTolerantReal, InterpolaMajoritariaReal, nullptr}},
        {{8, -8, 82, 83, 84, 85},
         {InterpolaVeiProperDouble, InterpolaBilinealDouble, InterpolaBilinealDouble, InterpolaCubicaDouble,
          InterpolaCubicaDouble, InterpolaMajoritariaDouble, nullptr}},
    };
    return g;
}

FUNCIO_INTERPOLACIO Esperat(const Grup &g, int metode, int indicadors)
{
    // Only bit 0 counts: flags 2 selects as 0 does, and 3 as 1 does. Methods 0, -1 and -2 ignore
    // it.
    bool bit0 = indicadors & 1;
    switch (metode)
    {
    case 0:
        return g.k[0];
    case 1:
        return g.k[bit0 ? 2 : 1];
    case 2:
        return g.k[bit0 ? 4 : 3];
    case -1:
        return g.k[5];
    case -2:
        // Null for every group but the byte one, which the test reads as a refusal, just like an
        // unknown method.
        return g.k[6];
    default:
        return nullptr;
    }
}

// Every type code (-128..127) by every method of interest and flags 0..3, under both names of
// the selector: the stored kernel, or 1 with the target untouched.
TEST(KernelSelector, EveryCodeMethodAndFlag)
{
    // A non-null start value also exposes a selector that clears the target when it refuses.
    const FUNCIO_INTERPOLACIO sentinella = InterpolaMedianaByte;
    // The counter is an int because an int8_t could never exceed 127 and the loop would not end.
    for (int codi = -128; codi <= 127; codi++)
    {
        // Stays null for a code in no group, such as 0, so every method must then be refused.
        const Grup *grup = nullptr;
        for (const auto &g : Grups())
            for (int c : g.codis)
                if (c == codi) grup = &g;
        for (int metode : {0, 1, 2, -1, -2, 3, -3, 4, 100, -100})
        {
            for (int indicadors = 0; indicadors < 4; indicadors++)
            {
                FUNCIO_INTERPOLACIO esperat = grup ? Esperat(*grup, metode, indicadors) : nullptr;
                for (int nom = 0; nom < 2; nom++)
                {
                    FUNCIO_INTERPOLACIO f = sentinella;
                    int r = nom == 0
                                ? TriaFuncioInterpolacio(&f, static_cast<int8_t>(codi), metode, indicadors)
                                : DonaFuncioInterpolacio(&f, static_cast<int8_t>(codi), metode,
                                                         static_cast<uint8_t>(indicadors));
                    SCOPED_TRACE(testing::Message() << "code " << codi << " method " << metode << " flags "
                                                    << indicadors << " name " << nom);
                    if (esperat == nullptr)
                    {
                        EXPECT_EQ(1, r);
                        EXPECT_EQ(sentinella, f);
                    }
                    else
                    {
                        EXPECT_EQ(0, r);
                        EXPECT_EQ(esperat, f);
                    }
                }
            }
        }
    }
}

// The 35 kernels are distinct functions and the other names are the same functions.
TEST(KernelSelector, ThirtyFiveKernelsAndTheirAliases)
{
    // The set merges the double group's repeats: 7 byte kernels, 6 for each of four groups and 4
    // for double make 35.
    std::set<FUNCIO_INTERPOLACIO> tots;
    for (const auto &g : Grups())
        for (auto k : g.k)
            if (k) tots.insert(k);
    EXPECT_EQ(35u, tots.size());
    // Addresses are compared, so a separate function that merely forwards the call would fail.
    EXPECT_EQ(&InterpolaCubicaByte, &InterpolaBicubicaByte);
    EXPECT_EQ(&InterpolaMajoritariaDouble, &InterpolaMajoritariDouble);
    EXPECT_EQ(&InterpolaBilinealTolerantLong, &InterpolaBilinealLongSenseArrodonir);
    EXPECT_EQ(&InterpolaBicubicaRealSenseArrodonir, &InterpolaCubicaTolerantReal);
    EXPECT_EQ(&DonaPesConvolucioCubica, &CalculaPesCubic);
}
} // namespace
