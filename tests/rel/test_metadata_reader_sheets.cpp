// The metadata reader on a sheet record of a series: without [EXTENT] its extent comes from the
// sheets of its entity in the mosaic's polygon layer, and it reads no attribute table.
#include "rel/aggregation_fixture.h"

#include "docrel/hierarchy_levels.h"
#include "rel/metadata_aggregations.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

using namespace kxrel;

namespace
{
class LectorFullTest : public AgregacioTest
{
};

TEST_F(LectorFullTest, ASheetWithoutExtentTakesItFromItsSheets)
{
    CapaFulls("fulls", {{0, 10, 0, 10}, {10, 20, 0, 10}, {50, 60, 50, 60}},
              {{"0", "E1", "Full 0101"}, {"1", "E1", "Full 0102"}, {"2", "E2", "Full 0901"}});
    const std::string claus = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\n"
                              "[METADADES]\nFileIdentifier=full_E1\nhierarchyLevel=006\nhierarchyLevelName=##Full##\n"
                              "[OVERVIEW]\nobjects=P\n"
                              "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=fulls.pol\n"
                              "associationType=3\nEsRelDeSerie=1\nEsRelDeTall=1\naggregateDataSetIdEntitat=E1\n"
                              "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                              "[TAULA_PRINCIPAL]\nNomFitxer=no_hi_es.dbf\nIdGrafic=ID_GRAFIC\n";
    EscriuRel("full.rel", claus);
    METADADES_CAPA *md = nullptr;
    EXPECT_EQ(0u, LlegeixMetaDades(Nom("full.rel").c_str(), &md, nullptr, 0)) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, md);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(NIVELL_JERARQUIC_SERIE, md->hierarchyLevel);
    EXPECT_EQ(NOM_NIVELL_FULL, md->hierarchyLevelName);
    EXPECT_EQ('P', md->DescripcioGeneral.objects);
    EXPECT_EQ(1u, md->Identificacio.nAgregacions);
    EXPECT_DOUBLE_EQ(0, md->Ambit.EXTENT.MinX);
    EXPECT_DOUBLE_EQ(20, md->Ambit.EXTENT.MaxX);
    EXPECT_DOUBLE_EQ(0, md->Ambit.EXTENT.MinY);
    EXPECT_DOUBLE_EQ(10, md->Ambit.EXTENT.MaxY);
    EXPECT_EQ(ORIGEN_MD_TALL, md->Ambit.NivellJerarquicEXTENT);
    // A sheet has no table of its own to read.
    EXPECT_EQ(TAULA_BD_BUIDA, md->TaulaBD.tipus);
    AlliberaMetaDades(md);
}
} // namespace
