// The driver manager and its installer library are loaded at the first ODBC call: a program does
// not ask for them at its start, and without them the ODBC services fail as when the driver
// manager cannot start, until they can be loaded again.
#include "helpers/odbc_fixture.h"
#include "odbc/odbc_library.h"
#include "win32/library_loading.h"

#include <algorithm>

namespace kxodbc
{
namespace
{
class BibliotequesODBC : public OdbcTest
{
  protected:
    void TearDown() override
    {
        FixaBibliotequesODBC(nullptr, nullptr);
        OdbcTest::TearDown();
    }
};

TEST_F(BibliotequesODBC, AProgramStartsWithoutTheDriverManager)
{
    const std::vector<std::string> necessaries = KxBibliotequesNecessaries("/proc/self/exe");
    ASSERT_FALSE(necessaries.empty());
    for (const char *nom : {"libodbc.so.2", "libodbcinst.so.2"})
        EXPECT_EQ(necessaries.end(), std::find(necessaries.begin(), necessaries.end(), nom)) << nom;
}

TEST_F(BibliotequesODBC, WithoutTheDriverManagerTheServicesFailUntilItCanBeLoaded)
{
    FixaBibliotequesODBC("libkx-absent.so.0", "libkx-absent.so.0");
    BD_ODBC *bd = nullptr;
    EXPECT_EQ(0, CreaBDODBC(&bd));
    EXPECT_EQ(nullptr, bd);
    char drivers[256];
    WORD n = 0;
    EXPECT_FALSE(SQLGetInstalledDrivers(drivers, sizeof drivers, &n));

    FixaBibliotequesODBC(nullptr, nullptr);
    ASSERT_EQ(1, CreaBDODBC(&bd));
    EXPECT_NE(nullptr, bd->henv);
    AlliberaBDODBC(bd);
    EXPECT_TRUE(SQLGetInstalledDrivers(drivers, sizeof drivers, &n));
}
} // namespace
} // namespace kxodbc
