// The descriptor: closing deletes a temporary link, duplicating moves that duty and copies or
// moves the data source, comparing follows its option bits.
#include "helpers/sdo_fixture.h"

#include "sdo/sdo_layer_link.h"

#include <cstring>

namespace kxsdo
{
namespace
{
class SdoLayerTest : public SdoTest
{
  protected:
    CAPA_SDO a{}, b{};
    void SetUp() override
    {
        SdoTest::SetUp();
        InicialitzaCapaSDO(&a);
        InicialitzaCapaSDO(&b);
    }
    void TearDown() override
    {
        TancaCapaSDO(&a);
        TancaCapaSDO(&b);
        SdoTest::TearDown();
    }
};

TEST_F(SdoLayerTest, DuplicateCopiesOrMovesTheDataSourceAndTheTemporaryLink)
{
    std::string rel = CreaCapa("ROADS");
    fs::copy_file(dir / "dades" / "capa.rel", dir / "dades" / "temp.rel");
    ASSERT_EQ(0, LlegeixRELCapaSDO(Nom("dades/temp.rel").c_str(), 1, &a))
        << ::testing::PrintToString(CaixesSDO());
    BD_ODBC *font = a.FontODBC;

    // A copy without moving: the same source without a live handle, equal under every option.
    ASSERT_EQ(0, DuplicaCapaSDO(&b, &a, 0)) << ::testing::PrintToString(CaixesSDO());
    ASSERT_NE(nullptr, b.FontODBC);
    EXPECT_NE(font, b.FontODBC);
    EXPECT_EQ(nullptr, b.FontODBC->henv);
    EXPECT_EQ(0, a.FitxerTemporal);
    EXPECT_EQ(1, b.FitxerTemporal);
    uint8_t totes = COMPARA_SDO_FONT_DADES | COMPARA_SDO_TAULA_ATRIBUTS | COMPARA_SDO_NREGISTRES;
    b.FitxerTemporal = 0;
    EXPECT_EQ(0, ComparaCapaSDO(&a, &b, &totes));
    b.FitxerTemporal = 1;

    // NRegistres counts only with option 4.
    b.NRegistres = 12;
    uint8_t cap = 0, compta = COMPARA_SDO_NREGISTRES;
    EXPECT_EQ(0, ComparaCapaSDO(&b, &b, &compta));
    CAPA_SDO c{};
    InicialitzaCapaSDO(&c);
    ASSERT_EQ(0, DuplicaCapaSDO(&c, &b, 1));
    EXPECT_EQ(0, b.FitxerTemporal);
    c.NRegistres = 13;
    // Only the copy deletes the temporary link; the rest is compared.
    c.FitxerTemporal = 0;
    EXPECT_EQ(0, ComparaCapaSDO(&b, &c, &cap));
    EXPECT_EQ(1, ComparaCapaSDO(&b, &c, &compta));
    // Moved: the copy holds the source; the data sources differ only under option 1.
    EXPECT_EQ(nullptr, b.FontODBC);
    c.NRegistres = 12;
    uint8_t font_dades = COMPARA_SDO_FONT_DADES;
    EXPECT_EQ(0, ComparaCapaSDO(&b, &c, &cap));
    EXPECT_EQ(1, ComparaCapaSDO(&b, &c, &font_dades));
    c.FitxerTemporal = 1;

    // The copy that holds the duty deletes the temporary link when it closes.
    TancaCapaSDO(&a);
    TancaCapaSDO(&b);
    EXPECT_TRUE(fs::exists(dir / "dades" / "temp.rel"));
    TancaCapaSDO(&c);
    EXPECT_FALSE(fs::exists(dir / "dades" / "temp.rel"));
    EXPECT_TRUE(fs::exists(dir / "dades" / "capa.rel"));
}
} // namespace
} // namespace kxsdo
