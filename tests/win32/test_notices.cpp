/*
 * Checks that notices are formatted like printf, written to stderr exactly as given and kept in a
 * list that can be emptied.
 */
#include "win32/notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Avisos, NoticesAreWrittenAndKeptForTheTests)
{
    KxReiniciaAvisosCapa();
    testing::internal::CaptureStderr();
    KxAvisa("%s: %zu line(s)\n", "registry.reg", static_cast<size_t>(3));
    KxAvisa("%d%%", 50);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "registry.reg: 3 line(s)\n50%");
    EXPECT_EQ(KxAvisosCapa(), (std::vector<std::string>{"registry.reg: 3 line(s)\n", "50%"}));
    KxReiniciaAvisosCapa();
    EXPECT_TRUE(KxAvisosCapa().empty());
}

TEST(Avisos, OnlyTheLastNoticesAreKept)
{
    KxReiniciaAvisosCapa();
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < KX_MAXIM_AVISOS + 3; ++i)
        KxAvisa("%zu", i);
    testing::internal::GetCapturedStderr();
    std::vector<std::string> v = KxAvisosCapa();
    ASSERT_EQ(v.size(), KX_MAXIM_AVISOS);
    // Three more than the limit are sent, numbered from 0, so 0, 1 and 2 are dropped and 3 is the
    // oldest left.
    EXPECT_EQ(v.front(), "3");
    EXPECT_EQ(v.back(), std::to_string(KX_MAXIM_AVISOS + 2));
    KxReiniciaAvisosCapa();
}
