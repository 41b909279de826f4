// An SQLite table reached through the SQLite ODBC driver: described in a ".rel", read back and
// opened as a table handle, its rows as isql prints them.

#include "../odbc/sql_fixture.h"

#include "general/ini.h"
#include "odbc/odbc_copies.h"
#include "odbc/sql_fetch.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "relformat/table_rel_keys.h"
#include "rel/table_rel_write.h"

namespace kxodbc
{
namespace
{
class TaulaRelODBC : public SqlTest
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
    static std::string Clau(const std::string &rel, const char *seccio, const char *clau)
    {
        char v[512];
        LlegeixCadenaINI(seccio, clau, VALOR_CLAU_ABSENT_INI, v, sizeof v, rel.c_str());
        return v;
    }
    static bool CaixaAmb(const std::string &text)
    {
        for (const std::string &c : Caixes())
            if (c.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(TaulaRelODBC, AnSqliteTableIsDescribedReadBackAndOpened)
{
    CreaBaseProva();
    KxGravadoraResposta(IDYES); // a driver not tested with the suite may be announced
    std::string rel = W(dir / "TIPUS.rel");
    Escriu(dir / "TIPUS.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nvia=odbc\r\n"
                              "NomFitxer=dades\\prova.dsn\r\nTaula=moltes ;\r\nIdGrafic=n\r\n");
    TAULA_BD t;
    ASSERT_EQ(0, ObreTaulaDeREL(rel.c_str(), &t, nullptr, 0)) << (Caixes().empty() ? "" : Caixes().back());
    // "via" is taken without regard to case; the ';' that ends "Taula" is reported and dropped.
    EXPECT_TRUE(CaixaAmb("A  ';'  is at the end of the key: \"Taula=\""));
    ASSERT_EQ(TAULA_BD_ODBC, t.tipus);
    const TAULA_ODBC *r = static_cast<const TAULA_ODBC *>(DonaBDXPDeTaulaBD(&t));
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(2u, r->ncamps);
    EXPECT_EQ(0u, r->IdGrafic);
    std::vector<std::string> compte = Isql("select count(*) from moltes");
    ASSERT_FALSE(compte.empty());
    EXPECT_EQ(compte[0], std::to_string(r->nregistres));

    // Described with its structure into another ".rel", then read back and opened again.
    std::string rel2 = W(dir / "COPIA.rel");
    ASSERT_EQ(1, EscriuSeccioTaulaREL("TAULA_PRINCIPAL", &t, rel2.c_str(), nullptr, 8));
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel2.c_str());
    EXPECT_EQ("ODBC", Clau(rel2, "TAULA_PRINCIPAL", "via"));
    EXPECT_EQ("dades\\prova.dsn", Clau(rel2, "TAULA_PRINCIPAL", "NomFitxer"));
    EXPECT_EQ("moltes", Clau(rel2, "TAULA_PRINCIPAL", "Taula"));
    EXPECT_EQ(compte[0], Clau(rel2, "TAULA_PRINCIPAL", "nFitxes"));
    EXPECT_EQ("n", Clau(rel2, "TAULA_PRINCIPAL", "NomCamp_1"));
    EXPECT_EQ("t", Clau(rel2, "TAULA_PRINCIPAL", "NomCamp_2"));
    EXPECT_EQ(std::string(VALOR_CLAU_ABSENT_INI), Clau(rel2, "TAULA_PRINCIPAL", "Contrasenya"));
    EXPECT_NE(std::string(VALOR_CLAU_ABSENT_INI), Clau(rel2, "TAULA_PRINCIPAL:n", "Tipus"));

    TAULA_BD copia;
    KxGravadoraResposta(IDYES);
    ASSERT_EQ(0, ObreTaulaDeREL(rel2.c_str(), &copia, nullptr, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(0, ComparaTaulaBD(&t, &copia, COMPARA_ODBC_ESTRUCTURA));

    // The rows of the opened handle are those isql prints.
    BD_ODBC *bd = static_cast<BD_ODBC *>(copia.taula);
    CONSULTA_SQL &q = bd->ConsultaSQL[0];
    SQLHSTMT h = bd->Connexio[0].hstmt[0];
    SQLFreeStmt(h, SQL_CLOSE);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        h, reinterpret_cast<SQLCHAR *>(const_cast<char *>("select n, t from moltes")), SQL_NTS)));
    ASSERT_EQ(1, CarregaTotesFilesODBC(h, q.taula_odbc, &q.fila, q.taula_odbc->nregistres, 16,
                                       &q.NFilesLlegides, &q.BytesTextFila));
    EXPECT_EQ(Isql("select n, t from moltes"), AUTF8(Files(q)));
    AlliberaTaulaBD(&copia);
    AlliberaTaulaBD(&t);
}
} // namespace
} // namespace kxodbc
