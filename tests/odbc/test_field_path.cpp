// Field paths: comparison, copy and release of the step arrays.
#include "odbc/field_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// A path that owns a heap copy of the steps given.
ACCES_A_CAMP_BD4 Cami(const std::vector<PAS_ACCES_A_CAMP_BD4> &passos)
{
    // An empty list leaves the array null under a count of 0, the same form that the tests below
    // expect of a released path and of a copied empty one.
    ACCES_A_CAMP_BD4 a{static_cast<uint16_t>(passos.size()), nullptr};
    if (!passos.empty())
    {
        // The caller owns this block and gives it back through AlliberaAccesACampBD4, so the path
        // outlives the vector it was built from.
        a.passos = static_cast<PAS_ACCES_A_CAMP_BD4 *>(malloc(passos.size() * sizeof(PAS_ACCES_A_CAMP_BD4)));
        memcpy(a.passos, passos.data(), passos.size() * sizeof(PAS_ACCES_A_CAMP_BD4));
    }
    return a;
}
} // namespace

TEST(FieldPathTest, TheLastStepCarriesAliasMinusOne)
{
    PAS_ACCES_A_CAMP_BD4 p{7, ALIES_DARRER_PAS_BD4};
    uint16_t bits;
    memcpy(&bits, &p.i_alies, sizeof bits);
    EXPECT_EQ(65535u, bits);
}

TEST(FieldPathTest, EqualityComparesCountFieldAndAliasOfEveryStep)
{
    ACCES_A_CAMP_BD4 a = Cami({{3, 0}, {1, -1}});
    ACCES_A_CAMP_BD4 igual = Cami({{3, 0}, {1, -1}});
    ACCES_A_CAMP_BD4 altre_camp = Cami({{3, 0}, {2, -1}});
    ACCES_A_CAMP_BD4 altre_alies = Cami({{3, 1}, {1, -1}});
    ACCES_A_CAMP_BD4 mes_curt = Cami({{3, -1}});
    ACCES_A_CAMP_BD4 buit = Cami({}), buit2 = Cami({});
    struct CAS
    {
        const ACCES_A_CAMP_BD4 *x, *y;
        int igual;
    } casos[] = {
        {nullptr, nullptr, 1}, {&a, nullptr, 0},      {nullptr, &a, 0},      {&a, &a, 1},
        {&a, &igual, 1},       {&a, &altre_camp, 0},  {&a, &altre_alies, 0}, {&a, &mes_curt, 0},
        {&buit, &buit2, 1},    {&buit, &mes_curt, 0},
    };
    for (const CAS &c : casos)
    {
        EXPECT_EQ(c.igual, EsIgualAccesACampBD4(c.x, c.y));
        // CoincideixAccesACampBD4 is tried on two real paths alone. The null rows fix the rule of
        // EsIgualAccesACampBD4: two nulls are equal, one null is not.
        if (c.x && c.y)
        {
            EXPECT_EQ(c.igual, CoincideixAccesACampBD4(c.x, c.y));
        }
    }
    for (ACCES_A_CAMP_BD4 *p : {&a, &igual, &altre_camp, &altre_alies, &mes_curt, &buit, &buit2})
        AlliberaAccesACampBD4(p);
}

TEST(FieldPathTest, CopyOwnsItsStepsAndAnEmptyPathCopiesToNoArray)
{
    ACCES_A_CAMP_BD4 font = Cami({{5, 2}, {0, 1}, {9, -1}});
    // The count of 99 over a null array must be overwritten by the copy, whatever the destination
    // held before.
    ACCES_A_CAMP_BD4 copia{99, nullptr};
    ASSERT_EQ(1, CopiaAccesACampBD4(&copia, &font));
    ASSERT_NE(font.passos, copia.passos);
    EXPECT_EQ(1, EsIgualAccesACampBD4(&font, &copia));
    font.passos[1].camp = 4; // the copy does not follow the source
    EXPECT_EQ(0u, copia.passos[1].camp);
    // The source goes first: if both paths shared one array, the 9 expected from the copy's last
    // step would be read from freed memory.
    AlliberaAccesACampBD4(&font);
    EXPECT_EQ(0u, font.n_passos);
    EXPECT_EQ(nullptr, font.passos);
    EXPECT_EQ(9u, copia.passos[2].camp);

    AlliberaAccesACampBD4(&copia);
    ACCES_A_CAMP_BD4 buit{0, nullptr};
    // A stale count of 7 shows that copying an empty path writes the count as well as the pointer.
    copia.n_passos = 7;
    ASSERT_EQ(1, CopiaAccesACampBD4(&copia, &buit));
    EXPECT_EQ(0u, copia.n_passos);
    EXPECT_EQ(nullptr, copia.passos);
    AlliberaAccesACampBD4(&copia);
    AlliberaAccesACampBD4(nullptr);
}
