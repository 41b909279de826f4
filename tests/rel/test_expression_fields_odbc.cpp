// An expression field of an SQLite table reached through the SQLite ODBC driver: its documents
// lie beside the data source, and the joined table hangs from the ODBC field.

#include "../odbc/sql_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "messages/general.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "relformat/table_rel_keys.h"

namespace kxodbc
{
namespace
{
// Both hooks call ReiniciaSeccionsRELEnCurs while the base fixture is up: after its SetUp and
// before its TearDown, so each test starts and ends with that state reset.
class CampsExpressioODBC : public SqlTest
{
  protected:
    void SetUp() override
    {
        SqlTest::SetUp();
        ReiniciaSeccionsRELEnCurs();
    }
    void TearDown() override
    {
        ReiniciaSeccionsRELEnCurs();
        SqlTest::TearDown();
    }
};

TEST_F(CampsExpressioODBC, TheFieldOfAnOdbcTableGetsItsJoinedTable)
{
    // The table and rius.xml go in the subfolder, while the REL file and fora.xml stay one level
    // up. Since fora.xml really exists at the path row 2 names, its refusal can't be put down to a
    // missing file.
    fs::create_directories(dir / "dades");
    db = dir / "dades" / "punts.db";
    // Rows 1 and 3 hold the same expression on purpose, which lets the record count below show
    // that a repeated document isn't joined twice.
    CreaBaseDades(db, "create table punts(n integer, doc varchar(60));"
                      "insert into punts values(1,'xpath(\"rius.xml\",\"//riu/@nom\")');"
                      "insert into punts values(2,'xpath(\"../fora.xml\",\"//x\")');"
                      "insert into punts values(3,'xpath(\"rius.xml\",\"//riu/@nom\")');");
    Escriu(dir / "dades" / "punts.dsn", "[ODBC]\nDriver={SQLite3}\nDatabase=punts.db\n");
    Escriu(dir / "dades" / "rius.xml", "<rius><riu nom=\"Ter\"/><riu nom=\"Segre\"/></rius>");
    Escriu(dir / "fora.xml", "<r><x>FORA</x></r>");
    Escriu(dir / "PUNTS.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nvia=odbc\r\n"
                              "NomFitxer=dades\\punts.dsn\r\nTaula=punts\r\nIdGrafic=n\r\n"
                              "[TAULA_PRINCIPAL:doc]\r\nEsExpressio=1\r\ndescriptor=Riu\r\n");
    KxGravadoraResposta(IDYES); // a driver not tested with the suite may be announced
    TAULA_BD t;
    // Opening must return 0 even though row 2 is refused: one bad document costs a message, not
    // the table.
    ASSERT_EQ(0, ObreTaulaDeREL(W(dir / "PUNTS.rel").c_str(), &t, nullptr, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    ASSERT_EQ(TAULA_BD_ODBC, t.tipus);
    // The document outside the folder of the data source is refused.
    std::string fora = FormataMissatge(msg_general::Document_s_fora_carpeta_taula_s, "../fora.xml",
                                       (W(dir / "dades") + "\\").c_str());
    // The whole list is searched, not just the last box, because the driver announcement may also
    // be in it.
    std::vector<std::string> caixes = Caixes();
    EXPECT_NE(caixes.end(), std::find(caixes.begin(), caixes.end(), fora));

    const TAULA_ODBC *r = static_cast<const TAULA_ODBC *>(DonaBDXPDeTaulaBD(&t));
    ASSERT_NE(nullptr, r);
    // Guards the Camp[1] access that follows; doc is the second column, after n.
    ASSERT_EQ(2u, r->ncamps);
    const CAMP_ODBC &doc = r->Camp[1];
    EXPECT_EQ(0, doc.simbolitzable);
    ASSERT_EQ(1u, doc.NTaulesAssociades);
    EXPECT_EQ(3, doc.visible);
    const TAULA_BD &join = doc.TaulaAssociada[0];
    EXPECT_EQ(RELACIO_N_N, join.TipusRelacio);
    const BASE_DADES_XP *e = static_cast<const BASE_DADES_XP *>(join.taula);
    ASSERT_NE(nullptr, e);
    // Ter and Segre from row 1; row 2 adds nothing because it is refused, nor does row 3 because
    // it repeats row 1.
    EXPECT_EQ(2u, e->nregistres);
    EXPECT_STREQ("doc", e->Camp[1].NomCamp);
    EXPECT_STREQ("Riu", e->Camp[1].descripcio[0]);
    // The names are read back from the joined table's file on disk, so this must run before
    // AlliberaTaulaBD releases t, through which e was reached.
    std::string dump = KxExecutaOrdreProva({"dbfdump", "-m",
                                            [&]
                                            {
                                                std::string p;
                                                KxRutaAPosix(e->NomFitxer, p);
                                                return p;
                                            }()});
    EXPECT_NE(std::string::npos, dump.find("doc: Ter")) << dump;
    EXPECT_NE(std::string::npos, dump.find("doc: Segre")) << dump;
    AlliberaTaulaBD(&t);
}
} // namespace
} // namespace kxodbc
