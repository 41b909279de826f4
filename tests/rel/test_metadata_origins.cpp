// Forgetting where the parts of a record came from: the whole tree of tables below the main
// table is walked, a band set and the tables joined to its bands included, so that nothing
// inherited from a parent still counts as inherited once the record stands on its own.
#include "rel/band_table_fixture.h"

#include "docrel/quality_trees.h"
#include "rel/metadata_copy.h"

namespace kxrel
{
namespace
{
class OrigensTest : public TaulaBandaTest
{
  protected:
    static const MESURA_QUALITAT &PrimeraMesura(const ARBRE_QUALITAT &a)
    {
        return a.parametre[0].indicador[0].mesura[0];
    }
};

TEST_F(OrigensTest, ABandSetAndItsJoinedTablesLoseTheirOrigins)
{
    Prepara({"-n", "CODI", "3", "0", "-s", "NOM", "10"}, {{"1", "u"}}, 0);
    md->TaulaBD.NoEscriureAlREL = 1;
    BANDA_RASTER &b = Banda();
    ASSERT_EQ(0, AfegeixMesuraQualitat(&b.QualitatHoritzontal, "P", "I", "M", 'N', "1", "m", 3, 3, true));
    ASSERT_EQ(0, AfegeixMesuraQualitat(&b.ambit.QualitatTemporal, "P", "I", "M", 'N', "2", "s", 4, 4, true));
    b.ambit.NivellJerarquicEXTENT = b.ambit.NivellJerarquicContentDate = 2;
    INTERVAL_DATES data{};
    data.marca = 1;
    size_t n = 0;
    ASSERT_EQ(0, CopiaIntervalsDates(&b.ambit.ContentDate, &n, &data, 1));
    b.ambit.nContentDate = static_cast<uint32_t>(n);
    TAULA_BD &join = b.JoinTaules[0];
    join.NoEscriureAlREL = 1;
    Camp(1).NivellJerarquic = 2;
    ASSERT_EQ(0, AfegeixMesuraQualitat(&Camp(1).ParametresQualitat, "P", "I", "M", 'N', "3", "", 5, 5, true));

    NetejaOrigensMetaDades(md);

    EXPECT_EQ(0, md->TaulaBD.NoEscriureAlREL);
    EXPECT_EQ(0, PrimeraMesura(b.QualitatHoritzontal).origen);
    EXPECT_EQ(0, PrimeraMesura(b.QualitatHoritzontal).OrigenValor);
    EXPECT_EQ(0, PrimeraMesura(b.ambit.QualitatTemporal).origen);
    EXPECT_EQ(0, b.ambit.NivellJerarquicEXTENT);
    EXPECT_EQ(0, b.ambit.NivellJerarquicContentDate);
    EXPECT_EQ(0, b.ambit.ContentDate[0].marca);
    EXPECT_EQ(0, join.NoEscriureAlREL);
    EXPECT_EQ(0, Camp(1).NivellJerarquic);
    EXPECT_EQ(0, PrimeraMesura(Camp(1).ParametresQualitat).OrigenValor);
    // Only origins go: the values stay.
    EXPECT_STREQ("1", DonaValorMesuraQualitat(&b.QualitatHoritzontal, "P", "I", "M"));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxrel
