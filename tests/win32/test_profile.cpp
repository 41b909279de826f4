#include "files_fixture.h"

#include "win32/paths.h"
#include "win32/profile.h"
#include "win32/system_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kxfitxers
{
namespace
{
class Win32Perfil : public EntornFitxers
{
};

// A fresh drive C: has no Windows folder yet; the first WIN.INI setting makes it, as every
// Windows system has one.
TEST_F(Win32Perfil, FirstSettingOnAFreshDriveCreatesWinIni)
{
    ASSERT_TRUE(fs::is_empty(c));
    char buffer[64];
    EXPECT_EQ(3u, GetProfileString("Extensions", "kxm", "cap", buffer, sizeof buffer));
    EXPECT_STREQ("cap", buffer);
    ASSERT_TRUE(WriteProfileString("Extensions", "kxm", "C:\\KeraXon\\do32.exe ^.kxm"));
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectory(windows, sizeof windows), 0u);
    std::string posix;
    ASSERT_TRUE(KxRutaAPosix((std::string(windows) + "\\WIN.INI").c_str(), posix));
    ASSERT_TRUE(fs::exists(posix));
    EXPECT_EQ(c, fs::path(posix).parent_path().parent_path());
    std::ifstream f(posix, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_NE(std::string::npos, s.str().find("[Extensions]"));
    EXPECT_EQ(25u, GetProfileString("Extensions", "KXM", "", buffer, sizeof buffer));
    EXPECT_STREQ("C:\\KeraXon\\do32.exe ^.kxm", buffer);
}
} // namespace
} // namespace kxfitxers
