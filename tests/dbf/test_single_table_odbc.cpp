// A single table whose associated table is held in SQLite and read through the real ODBC driver
// manager: it is exported to a temporary DBF table, joined, and the export removed.
#include "dbf_fixture.h"
#include "helpers/odbc_fixture.h"

#include "rel/single_table.h"
#include "odbc/associated_tables.h"
#include "odbc/sql_source.h"

namespace kxodbc
{
namespace
{
// Holds the root of the table tree. It starts zeroed so that its state is defined even if a test
// stops before filling it in.
class TaulaUnicaODBC : public OdbcTest
{
  protected:
    TAULA_BD arrel{};

    void TearDown() override
    {
        // The tree is released before the base fixture ends, since it still holds the ODBC table
        // opened by the test.
        AlliberaTaulaBD(&arrel);
        OdbcTest::TearDown();
    }
};

TEST_F(TaulaUnicaODBC, AnAssociatedTableInSqliteIsExportedJoinedAndRemoved)
{
    const fs::path db = dir / "codis.db";
    // The code 10 appears twice, so one record of the main table can match two rows, and 30 is
    // missing on purpose.
    const std::string dades = "create table s(codi integer, descr varchar(8));"
                              "insert into s values(10,'deu');insert into s values(20,'vint');"
                              "insert into s values(10,'DEU2');";
    CreaBaseDades(db, dades);
    BASE_DADES_XP *p = kxdbf::CreaTaula({{"ID", 'N', 3, 0}, {"CODI", 'N', 3, 0}});
    ASSERT_TRUE(kxdbf::EscriuTaula(p, W(dir / "p.dbf"), {"   1 10", "   2 20", "   3 30", "   4 10"}));
    AlliberaBDXP(p);
    BASE_DADES_XP *bd = ObreDBF(W(dir / "p.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    InicialitzaTaulaBD(&arrel, TAULA_BD_DBF, bd, RELACIO_1_1);

    BD_ODBC *odbc = nullptr;
    ASSERT_EQ(0, ObreTaulaDeFontODBC(&odbc, nullptr, W(db).c_str(), "s", nullptr, 0, 0, 1));
    TAULA_BD s;
    // The relation is 1 to N because of the repeated code; each record with code 10 must give two
    // rows.
    InicialitzaTaulaBD(&s, TAULA_BD_ODBC, odbc, RELACIO_1_N);
    ASSERT_EQ(0, CreaAliesTaulaAssociada(&arrel, &s, &bd->Camp[1], nullptr, nullptr, nullptr));
    // Joins field 0 of the ODBC table, codi, to the field CODI, to which the line before attached
    // the table.
    ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&s, 0, &bd->Camp[1], nullptr, nullptr));
    // Emptied here so that the texts printed on a failure come from the join alone.
    KxGravadoraBuida();

    // The first flag keeps the record with code 30, which has no match; the second concerns the
    // origin recorded for the fields.
    uint8_t flags = TAULA_UNICA_CONSERVA_SENSE_PARELLA | TAULA_UNICA_ETIQUETA_ORIGEN;
    TAULA_BD r{};
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, &r, W(dir / "u.dbf").c_str(), nullptr, &flags,
                                   nullptr, nullptr))
        << ::testing::PrintToString(KxTextsCaixesProva());
    auto *u = static_cast<BASE_DADES_XP *>(r.taula);
    // ID, CODI and descr: the key of the associated table is not repeated.
    ASSERT_EQ(3u, u->ncamps);
    // The ODBC field's origin is its data source.
    EXPECT_EQ(W(db), u->Camp[2].TaulaOrigen);
    // Released before another program reads the file it wrote.
    AlliberaTaulaBD(&r);

    int codi = -1;
    // SQLite computes the reference with a left join on the same data. Records 1 and 4 give two
    // rows each and 2 and 3 one each, six in all, in the order of both tables.
    const std::string esperat = Executa(
        {"sqlite3", (dir / "ref.db").string(),
         dades + "create table p(id integer, codi integer);"
                 "insert into p values(1,10);insert into p values(2,20);insert into p values(3,30);"
                 "insert into p values(4,10);"
                 "select p.id,p.codi,s.descr from p left join s on s.codi=p.codi order by p.rowid,s.rowid;"},
        &codi);
    ASSERT_EQ(0, codi);
    // Prints the fields with the same separator as the sqlite3 shell and without padding, so both
    // outputs can be compared as plain text.
    const std::string llegit =
        Executa({"/usr/bin/python3", "-c",
                 "import sys\nfrom dbfread import DBF\n"
                 "for r in DBF(sys.argv[1], raw=True):\n"
                 "    print('|'.join(v.decode('latin-1').strip() for v in r.values()))\n",
                 (dir / "u.dbf").string()},
                &codi);
    ASSERT_EQ(0, codi) << llegit;
    EXPECT_EQ(esperat, llegit);
    // The export and the intermediate tables are gone.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    // The tree still holds its ODBC table.
    EXPECT_EQ(TAULA_BD_ODBC, bd->Camp[1].TaulaAssociada[0].tipus);
}
} // namespace
} // namespace kxodbc
