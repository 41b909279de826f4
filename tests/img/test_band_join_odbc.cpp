// Temporary join tables of a band held in SQLite and reached through the real ODBC driver
// manager: releasing the band that owns them deletes the data source they were made of, a copy
// leaves it in place, and a band whose tables are not temporary deletes nothing.
#include "helpers/odbc_fixture.h"

#include "img/raster_bands.h"
#include "odbc/odbc_connections.h"
#include "odbc/table_handle.h"

namespace kxodbc
{
namespace
{
class JoinODBCBanda : public OdbcTest
{
  protected:
    // A band joined to one table of an SQLite source opened through a ".dsn" named `nom`.
    BANDA_RASTER Banda(const std::string &nom, uint8_t temporals)
    {
        const fs::path dsn = CreaFontDades(nom);
        BANDA_RASTER b{};
        InicialitzaBanda(&b);
        b.visible = BANDA_AMB_TAULES_JOIN;
        b.NJoinTaules = 1;
        b.JoinTaules = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
        InicialitzaTaulaBD(&b.JoinTaules[0], TAULA_BD_ODBC, ObreFont(dsn), RELACIO_N_1_DICC);
        b.JoinTaulesTemporals = temporals;
        KxGravadoraBuida(); // the notice about a driver not tested with the suite
        return b;
    }
};

TEST_F(JoinODBCBanda, TheOwnerDeletesTheDataSourceItMadeACopyDoesNot)
{
    BANDA_RASTER b = Banda("join.dsn", 1);
    ASSERT_NE(nullptr, b.JoinTaules[0].taula);
    const std::string font = DonaNomFontDadesBD(&b.JoinTaules[0]);
    ASSERT_EQ(W(dir / "dades" / "join.dsn"), font);

    BANDA_RASTER copia{};
    ASSERT_EQ(0, CopiaBanda(&copia, &b));
    AlliberaBanda(&copia);
    EXPECT_TRUE(fs::exists(dir / "dades" / "join.dsn"));

    AlliberaBanda(&b);
    EXPECT_FALSE(fs::exists(dir / "dades" / "join.dsn"));
    EXPECT_EQ(nullptr, b.JoinTaules);
    EXPECT_EQ(0u, b.NJoinTaules);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(JoinODBCBanda, TablesThatAreNotTemporaryKeepTheirSource)
{
    BANDA_RASTER b = Banda("propia.dsn", 0);
    AlliberaTaulesJoinBanda(&b);
    EXPECT_TRUE(fs::exists(dir / "dades" / "propia.dsn"));
    EXPECT_TRUE(fs::exists(dir / "dades" / "prova.db"));
    EXPECT_EQ(nullptr, b.JoinTaules);
    AlliberaBanda(&b);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}
} // namespace
} // namespace kxodbc
