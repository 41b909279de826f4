// The SQL text hook: none until a test sets one; a rewritten text is what the driver runs; a
// refused text fails as an execution that failed, and nothing reaches the driver.
#include "helpers/odbc_fixture.h"

#include "odbc/odbc_connections.h"
#include "odbc/sql_open.h"
#include "odbc/sql_text_hook.h"

namespace kxodbc
{
namespace
{
TEST(SqlTextHook, TheLibraryStartsWithoutAHook)
{
    EXPECT_FALSE(HiHaGanxoTextSQLODBC());
}

class SqlTextHookTest : public OdbcTest
{
  protected:
    void TearDown() override
    {
        ReiniciaGanxoTextSQLODBC();
        OdbcTest::TearDown();
    }
};

TEST_F(SqlTextHookTest, RewritesOrRefusesTheTextsSentToTheDriver)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    std::vector<std::string> vists;
    FixaGanxoTextSQLODBC(
        [&](std::string &t)
        {
            vists.push_back(t);
            if (t.find("drop") != std::string::npos) return false;
            if (t == "SELECT 1") t = "SELECT nom FROM t WHERE id=2";
            return true;
        });
    ASSERT_TRUE(HiHaGanxoTextSQLODBC());
    ASSERT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, "SELECT 1", nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{"SELECT 1"}, vists);
    EXPECT_EQ(std::string("nom"), bd->ConsultaSQL[0].taula_odbc->Camp[0].nom);

    KxGravadoraBuida();
    EXPECT_EQ(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, "select * from t; drop table t", nullptr, 0));
    EXPECT_EQ(2u, vists.size());
    ReiniciaGanxoTextSQLODBC();
    EXPECT_FALSE(HiHaGanxoTextSQLODBC());
    EXPECT_EQ("2", Consulta(bd, 0, 0, "SELECT count(*) FROM t"));
    AlliberaBDODBC(bd);
}
} // namespace
} // namespace kxodbc
