// Several SELECTs open at once on connection 0 of one data source: new slots, reopened slots
// that keep their row buffers, freed slots found free again, batches.
#include "helpers/sdo_fixture.h"

#include "odbc/odbc_connections.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_slots.h"

namespace kxsdo
{
namespace
{
class SdoSlotsTest : public SdoTest
{
  protected:
    BD_ODBC *bd = nullptr;
    void SetUp() override
    {
        SdoTest::SetUp();
        CreaCapa("ROADS");
        ASSERT_EQ(
            0, ObreFontDadesODBC(&bd, Nom("dades/capa.dsn").c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    }
    void TearDown() override
    {
        AlliberaBDODBC(bd);
        SdoTest::TearDown();
    }
    std::string Valor(int32_t q, uint32_t fila, uint32_t col)
    {
        const CONSULTA_SQL &c = bd->ConsultaSQL[q];
        return c.fila[fila] + c.taula_odbc->Camp[col].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
    }
};

TEST_F(SdoSlotsTest, OpenReopenFreeAndFindFreeSlots)
{
    int32_t q1 = CONSULTA_SDO_NO_TRIADA, q2 = CONSULTA_SDO_NO_TRIADA;
    uint16_t s1 = SENTENCIA_SDO_NO_TRIADA, s2 = SENTENCIA_SDO_NO_TRIADA;
    const uint16_t sentencies = bd->Connexio[0].NSentencies;
    ASSERT_EQ(0, ObreConsultaNovaSDO(bd, "SELECT ID, NAME FROM ROADS ORDER BY ID", &q1, &s1, 2));
    EXPECT_EQ(2u, bd->ConsultaSQL[q1].taula_odbc->nregistres);
    EXPECT_EQ(sentencies, s1);
    // Every row with 0.
    ASSERT_EQ(0, ObreConsultaNovaSDO(bd, "SELECT NAME FROM ROADS ORDER BY ID", &q2, &s2, 0));
    EXPECT_EQ(q1 + 1, q2);
    EXPECT_EQ(3u, bd->ConsultaSQL[q2].taula_odbc->nregistres);
    EXPECT_EQ("West", Valor(q2, 2, 0));
    // Both stay open: the next batch of the first.
    uint32_t cursor = 9, llegides = 0, lots = 0;
    EXPECT_EQ(2, LlegeixLotFilesSDO(bd, s1, q1, nullptr, 2, &cursor, &llegides, &lots));
    EXPECT_EQ(0u, cursor);
    EXPECT_EQ(1u, llegides);
    EXPECT_EQ(1u, lots);
    EXPECT_EQ("3", Valor(q1, 0, 0));

    // Reopening keeps the slot's row buffers for the next fetch.
    char **files = bd->ConsultaSQL[q1].fila;
    ASSERT_NE(nullptr, files);
    int32_t q = q1;
    uint16_t s = s1;
    ASSERT_EQ(0, ReobreConsultaSDO(bd, "SELECT ID FROM ROADS WHERE ID > 1 ORDER BY ID", &q, &s));
    EXPECT_EQ(q1, q);
    EXPECT_EQ(s1, s);
    EXPECT_EQ(files, bd->ConsultaSQL[q].fila);
    EXPECT_EQ(2, LlegeixLotFilesSDO(bd, s, q, nullptr, 5, &cursor, &llegides, &lots));
    EXPECT_EQ(2u, llegides);
    EXPECT_EQ("2", Valor(q, 0, 0));

    // A freed slot that is not the last is found free.
    const uint32_t consultes = bd->NConsultesSQL;
    ASSERT_EQ(0, AlliberaConsultaSDO(bd, &q, s));
    EXPECT_EQ(CONSULTA_SDO_NO_TRIADA, q);
    EXPECT_EQ(consultes, bd->NConsultesSQL);
    int32_t lliure = -5;
    uint16_t sent_lliure = 0;
    CercaSlotsLliuresSDO(bd, &lliure, &sent_lliure);
    EXPECT_EQ(q1, lliure);
    EXPECT_EQ(s1, sent_lliure);
    q = CONSULTA_SDO_NO_TRIADA;
    ASSERT_EQ(0, ReobreConsultaSDO(bd, "SELECT NAME FROM ROADS", &q, &s));
    EXPECT_EQ(q1, q);
    EXPECT_EQ(s1, s);

    // Closing the most recent query and statement.
    ASSERT_EQ(0, TancaConsultaSDO(bd, &q2, s2));
    EXPECT_EQ(CONSULTA_SDO_NO_TRIADA, q2);
    EXPECT_EQ(consultes - 1, bd->NConsultesSQL);
    EXPECT_EQ(s2, bd->Connexio[0].NSentencies);
}

TEST_F(SdoSlotsTest, FailuresAreReportedByTheOdbcLayer)
{
    int32_t q = CONSULTA_SDO_NO_TRIADA;
    uint16_t s = SENTENCIA_SDO_NO_TRIADA;
    EXPECT_EQ(1, ObreConsultaNovaSDO(bd, "SELECT NOTHING FROM NOWHERE", &q, &s, 1));
    EXPECT_FALSE(CaixesSDO().empty());
    EXPECT_EQ(0, LlegeixLotFilesSDO(bd, 0, 99, nullptr, 2, nullptr, nullptr, nullptr));
}

TEST_F(SdoSlotsTest, StatusLineWithoutDialogDoesNothing)
{
    MostraEstatSDO(nullptr, 7, "text");
    EXPECT_TRUE(CaixesSDO().empty());
}
} // namespace
} // namespace kxsdo
