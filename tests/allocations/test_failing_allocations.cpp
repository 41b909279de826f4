// The allocator that fails on request: what the other tests of this program stand on.
#include "allocations/failing_allocations.h"

#include <gtest/gtest.h>
#include <shapefil.h>

#include <filesystem>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
TEST(AssignacionsFallides, TheChosenAllocationFailsAndTheOthersSucceed)
{
    KxFallaAssignacio(1);
    void *a = malloc(16);
    errno = 0;
    char *b = strdup("ab");
    const int error = errno; // ENOMEM, as the C library's allocator sets it
    void *c = calloc(4, 4);
    const bool fallida = KxAssignacioFallida();
    const int64_t comptades = KxAssignacionsComptades();
    KxFallaAssignacio(-1);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(ENOMEM, error);
    EXPECT_NE(c, nullptr);
    EXPECT_TRUE(fallida);
    EXPECT_EQ(comptades, 3);
    free(a);
    free(c);
}

TEST(AssignacionsFallides, OperatorNewThrowsAndItsNothrowFormAnswersNull)
{
    KxFallaAssignacio(0);
    EXPECT_THROW((void)std::vector<int>(8), std::bad_alloc);
    KxFallaAssignacio(0);
    int *p = new (std::nothrow) int[4];
    KxFallaAssignacio(-1);
    EXPECT_EQ(p, nullptr);
    std::string s(100, 'x'); // nothing fails once disarmed
    EXPECT_EQ(s.size(), 100u);
}

TEST(AssignacionsFallides, CountsAndSpreadsRounds)
{
    const int64_t n = KxCompteAssignacions([] {
        std::vector<std::string> v;
        for (int i = 0; i < 5; ++i)
            v.emplace_back(50, 'a');
    });
    EXPECT_GE(n, 5);
    EXPECT_EQ(KxRondesAssignacions(3, 10), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(KxRondesAssignacions(101, 5), (std::vector<int64_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(KxRondesAssignacions(7, 1), (std::vector<int64_t>{0}));
    EXPECT_TRUE(KxRondesAssignacions(0, 5).empty());
}
// Shapelib opens and reads through what its allocations give without looking: they are left
// alone, so that a walk over an import fails only what the library can answer for.
TEST(AssignacionsFallides, ShapelibsOwnAllocationsAreLeftAlone)
{
    const std::string base = (std::filesystem::temp_directory_path() / ("kx_alloc_shp_" + std::to_string(getpid()))).string();
    SHPHandle h = SHPCreate(base.c_str(), SHPT_POINT);
    ASSERT_NE(nullptr, h);
    double x = 1, y = 2;
    SHPObject *o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
    SHPWriteObject(h, -1, o);
    SHPDestroyObject(o);
    SHPClose(h);
    h = SHPOpen(base.c_str(), "rb");
    ASSERT_NE(nullptr, h);
    KxFallaAssignacio(0);
    o = SHPReadObject(h, 0);
    const int64_t comptades = KxAssignacionsComptades();
    KxFallaAssignacio(-1);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(0, comptades);
    EXPECT_EQ(2.0, o->padfY[0]);
    SHPDestroyObject(o);
    SHPClose(h);
    std::filesystem::remove(base + ".shp");
    std::filesystem::remove(base + ".shx");
}
} // namespace
