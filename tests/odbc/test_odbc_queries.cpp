// The array of query records of a data source and the release of what a query owns.
#include "messages/general.h"
#include "helpers/odbc_fixture.h"

namespace kxodbc
{
namespace
{
using Consultes = OdbcTest;

// A query as the fetching code leaves it: a result description, a row block with its table and
// a row status array, all on the heap.
void OmpleConsulta(CONSULTA_SQL *q, const char *taula)
{
    q->taula_odbc = static_cast<TAULA_ODBC *>(calloc(1, sizeof(TAULA_ODBC)));
    q->taula_odbc->taula = strdup(taula);
    q->taula_odbc->ncamps = 1;
    q->taula_odbc->Camp = static_cast<CAMP_ODBC *>(calloc(1, sizeof(CAMP_ODBC)));
    q->taula_odbc->Camp[0].nom = strdup("x");
    q->fila = static_cast<char **>(malloc(2 * sizeof(char *)));
    q->fila[0] = static_cast<char *>(malloc(20));
    q->fila[1] = q->fila[0] + 10;
    q->NFilesLlegides = 2;
    q->EstatFila = static_cast<uint16_t *>(calloc(2, sizeof(uint16_t)));
}

std::string Noms(const BD_ODBC &bd)
{
    std::string s;
    for (uint32_t i = 0; i < bd.NConsultesSQL; i++)
        s += bd.ConsultaSQL[i].taula_odbc ? bd.ConsultaSQL[i].taula_odbc->taula : "-";
    return s;
}

TEST_F(Consultes, PreparingASlotMakesItAndTheOnesBeforeItExistAndEmpty)
{
    BD_ODBC bd;
    memset(&bd, 0, sizeof bd);
    // Slot 5 of an object without queries: the caller goes on to use slot 5.
    ASSERT_EQ(1, PreparaConsultaODBC(&bd, 5));
    EXPECT_EQ(6u, bd.NConsultesSQL);
    EXPECT_EQ("------", Noms(bd));
    OmpleConsulta(&bd.ConsultaSQL[2], "c");
    OmpleConsulta(&bd.ConsultaSQL[5], "f");
    ASSERT_EQ(1, PreparaConsultaODBC(&bd, 7));
    EXPECT_EQ("--c--f--", Noms(bd));
    ASSERT_EQ(1, PreparaConsultaODBC(&bd, 2)); // an existing slot is emptied
    EXPECT_EQ("-----f--", Noms(bd));
    EXPECT_EQ(nullptr, bd.ConsultaSQL[2].fila);
    EXPECT_EQ(0u, bd.ConsultaSQL[2].NFilesLlegides);
    AlliberaConsultesODBC(&bd);
    EXPECT_EQ(0u, bd.NConsultesSQL);
    EXPECT_EQ(nullptr, bd.ConsultaSQL);
    EXPECT_EQ(0, PreparaConsultaODBC(nullptr, 0));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_intern_objecte_ODBC)}), Caixes());
}

TEST_F(Consultes, RemovingQueriesClosesTheGap)
{
    BD_ODBC bd;
    memset(&bd, 0, sizeof bd);
    ASSERT_EQ(1, PreparaConsultaODBC(&bd, 3));
    const char *noms[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; i++)
        OmpleConsulta(&bd.ConsultaSQL[i], noms[i]);
    TreuConsultaODBC(&bd, 1);
    EXPECT_EQ("acd", Noms(bd));
    TreuConsultaODBC(&bd, 7); // past the end: nothing
    EXPECT_EQ("acd", Noms(bd));
    TreuConsultaODBCPerPunter(&bd, &bd.ConsultaSQL[2]);
    EXPECT_EQ("ac", Noms(bd));
    CONSULTA_SQL fora;
    TreuConsultaODBCPerPunter(&bd, &fora);
    EXPECT_EQ("ac", Noms(bd));
    TreuDarreraConsultaODBC(&bd);
    EXPECT_EQ("a", Noms(bd));
    TreuDarreraConsultaODBC(&bd);
    EXPECT_EQ(0u, bd.NConsultesSQL);
    EXPECT_EQ(nullptr, bd.ConsultaSQL);
    TreuDarreraConsultaODBC(&bd);
    AlliberaConsultaODBC(nullptr);
}

TEST_F(Consultes, ReleasingAnObjectReleasesItsQueries)
{
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(1, CreaBDODBC(&bd));
    ASSERT_EQ(1, PreparaConsultaODBC(bd, 1));
    OmpleConsulta(&bd->ConsultaSQL[0], "a");
    OmpleConsulta(&bd->ConsultaSQL[1], "b");
    AlliberaBDODBC(bd);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxodbc
