/*
 * Appends values to growable arrays kept as a pointer, a count and a capacity, using
 * AfegeixAVector, and frees them with AlliberaVector. The caller owns the three variables and
 * starts them at null and zero; the tests watch them for order, growth rate and refusal at the
 * limit of the count's type.
 */
#include "general/growable_array.h"

#include "numeric_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
class GrowableArray : public ::testing::Test
{
  protected:
    void SetUp() override { kxnum::PreparaMissatges(); }
    std::vector<std::string> Caixes() { return kxnum::TextsCaixes(); }
};

TEST_F(GrowableArray, AppendsKeepTheirOrderAcrossGrowths)
{
    for (size_t pas : {size_t{0}, size_t{1}, size_t{7}})
    {
        int32_t *v = nullptr;
        uint32_t n = 0, capacitat = 0;
        for (int32_t i = 0; i < 1000; i++)
            ASSERT_TRUE(AfegeixAVector(v, n, capacitat, i, pas));
        ASSERT_EQ(n, 1000u);
        EXPECT_GE(capacitat, n);
        for (int32_t i = 0; i < 1000; i++)
            ASSERT_EQ(v[i], i) << "step " << pas;
        AlliberaVector(v, n, capacitat);
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(n + capacitat, 0u);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(GrowableArray, DoublingGrowsLinearlyWithTheCount)
{
    double *v = nullptr;
    size_t n = 0, capacitat = 0;
    int creixements = 0;
    for (int i = 0; i < 100000; i++)
    {
        size_t abans = capacitat;
        ASSERT_TRUE(AfegeixAVector(v, n, capacitat, 1.0 * i));
        creixements += capacitat != abans;
    }
    // Doubling from 1 passes 100000 at 131072, which makes 18 changes of capacity. Growth by a
    // small fixed step would need thousands.
    EXPECT_LT(creixements, 20);
    AlliberaVector(v, n, capacitat);
}

TEST_F(GrowableArray, ASizeTheCountCannotHoldIsRefusedAndTheArrayKept)
{
    uint8_t *v = nullptr;
    uint8_t n = 0, capacitat = 0;
    for (int i = 0; i < 255; i++)
        ASSERT_TRUE(AfegeixAVector(v, n, capacitat, static_cast<uint8_t>(i)));
    EXPECT_TRUE(Caixes().empty());
    uint8_t *abans = v;
    // The 256th append needs a count that uint8_t cannot hold. Pointer, count and capacity stay as
    // they were, so the array can still be read and freed.
    EXPECT_FALSE(AfegeixAVector(v, n, capacitat, uint8_t{9}));
    EXPECT_EQ(v, abans);
    EXPECT_EQ(n, 255);
    EXPECT_EQ(capacitat, 255);
    EXPECT_EQ(v[254], 254);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_NE(Caixes()[0].find("memory"), std::string::npos) << Caixes()[0];
    AlliberaVector(v, n, capacitat);
}
} // namespace
