/*
 * Checks that the running program's path comes with a drive letter and an ".exe" ending, and that
 * converting it back leads to an existing file.
 */
#include "win32/module.h"
#include "win32/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(Win32Module, ProgramPathIsWindowsFormWithExe)
{
    char buf[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    std::string p(buf);
    EXPECT_EQ(p.substr(1, 2), ":\\");
    EXPECT_EQ(p.substr(p.size() - 4), ".exe");
    std::string posix;
    ASSERT_TRUE(KxRutaAPosix(buf, posix));
    EXPECT_TRUE(fs::exists(posix)); // the ".exe" name finds the program again
}
