// The driver manager and its installer library are linked: every program needs them from its
// start, and the ODBC services work at the first call.
#include "helpers/odbc_fixture.h"
#include "win32/library_loading.h"

#include <algorithm>

namespace kxodbc
{
namespace
{
TEST_F(OdbcTest, TheDriverManagerIsLinked)
{
    const std::vector<std::string> necessaries = KxBibliotequesNecessaries("/proc/self/exe");
    for (const char *nom : {"libodbc.so.2", "libodbcinst.so.2"})
        EXPECT_NE(necessaries.end(), std::find(necessaries.begin(), necessaries.end(), nom)) << nom;
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(1, CreaBDODBC(&bd));
    EXPECT_NE(nullptr, bd->henv);
    AlliberaBDODBC(bd);
    char drivers[256];
    WORD n = 0;
    EXPECT_TRUE(SQLGetInstalledDrivers(drivers, sizeof drivers, &n));
}
} // namespace
} // namespace kxodbc
