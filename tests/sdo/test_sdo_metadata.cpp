// The metadata reader over a link ".rel": the record holds the layer (database-layer block of
// kind 2), its objects letter, extent, reference system and attribute table; it is duplicated,
// compared, written and released.
#include "helpers/sdo_fixture.h"

#include "helpers/configparser.h"
#include "dbf/dbf_descriptors.h"

#include <memory>
#include "odbc/table_handle.h"
#include "rel/metadata_compare.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "sdo/sdo_layer_link.h"

namespace kxsdo
{
namespace
{
// Reads a link ".rel" made by the fixture's CreaCapa into a METADADES_CAPA record, then sends that
// record through copying, comparison and writing. LlegeixMetaDades allocates the record through
// its second argument and returns bits telling what went wrong. The caller owns the record and
// releases it with AlliberaMetaDades, and the same holds for the copy from DuplicaMetaDades.
class SdoMetadataTest : public SdoTest
{
};

TEST_F(SdoMetadataTest, ReadsTheLayerIntoARecord)
{
    std::string rel = CreaCapa("ROADS");
    METADADES_CAPA *md = nullptr;
    uint32_t m = LlegeixMetaDades(rel.c_str(), &md, nullptr, 0);
    // Holds the record from here on, so an ASSERT that leaves the test early still releases it.
    std::unique_ptr<METADADES_CAPA, void (*)(METADADES_CAPA *)> allibera(md, AlliberaMetaDades);
    ASSERT_NE(nullptr, md);
    // The result is masked because it may carry other bits; only these two would mean that the
    // record or its layer failed.
    EXPECT_EQ(0u, m & (MD_LLEGIDA_NO_USABLE | MD_LLEGIDA_CAPA_BD))
        << m << ::testing::PrintToString(CaixesSDO());
    ASSERT_NE(nullptr, md->CapaBD);
    // The tag says what the untyped capa pointer holds, so it is checked ahead of the cast below.
    EXPECT_EQ(CAPA_BD_MD_SDO, md->CapaBD->tipus);
    const auto *capa = static_cast<const CAPA_SDO *>(md->CapaBD->capa);
    EXPECT_STREQ("GEOM", capa->CampGeometria);
    EXPECT_EQ('A', md->DescripcioGeneral.objects);
    EXPECT_DOUBLE_EQ(-10, md->Ambit.EXTENT.MinX);
    EXPECT_DOUBLE_EQ(20.5, md->Ambit.EXTENT.MaxX);
    EXPECT_DOUBLE_EQ(0, md->Ambit.EXTENT.MinY);
    EXPECT_DOUBLE_EQ(50, md->Ambit.EXTENT.MaxY);
    EXPECT_STREQ("plane", md->SistRefHoritzontal.HorizontalSystemIdentifier);
    EXPECT_EQ(SIST_REF_LOCAL, md->SistRefHoritzontal.HorizontalSystemDefinition);
    ASSERT_EQ(TAULA_BD_DBF, md->TaulaBD.tipus);
    const auto *bd = static_cast<const BASE_DADES_XP *>(md->TaulaBD.taula);
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(2u, bd->ncamps);
    EXPECT_STREQ("ID", bd->Camp[0].NomCamp);
    EXPECT_EQ('N', bd->Camp[0].TipusCamp);
    EXPECT_STREQ("NAME", bd->Camp[1].NomCamp);
    EXPECT_EQ(40u, bd->Camp[1].BytesPerCamp);

    METADADES_CAPA *copia = DuplicaMetaDades(md, DUPLICA_MD_MANTE_IDENTIFICADOR);
    ASSERT_NE(nullptr, copia) << ::testing::PrintToString(CaixesSDO());
    EXPECT_EQ(0, ComparaMetaDades(md, copia, 0));

    fs::create_directories(dir / "sortida");
    // Only bits 8 to 15 of the result must be clear; the low byte is not judged here.
    EXPECT_EQ(0u, DesaMetaDades(Nom("sortida/capa.rel").c_str(), copia, nullptr, nullptr, 0) & 0xFF00u);
    auto claus = kxsuport::ClausConfigparser(dir, dir / "sortida" / "capa.rel");
    EXPECT_EQ("ODBC_SDO", claus["[TAULA_PRINCIPAL]via"]);
    AlliberaMetaDades(copia);
}

TEST_F(SdoMetadataTest, ALayerThatCannotBeOpenedEndsTheReading)
{
    std::string rel = CreaCapa("NOLAYER");
    METADADES_CAPA *md = nullptr;
    uint32_t m = LlegeixMetaDades(rel.c_str(), &md, nullptr, 0);
    // Comparing with the whole mask demands both bits, where a test for nonzero would accept
    // either alone.
    EXPECT_EQ(MD_LLEGIDA_CAPA_BD | MD_LLEGIDA_NO_USABLE, m & (MD_LLEGIDA_CAPA_BD | MD_LLEGIDA_NO_USABLE));
    EXPECT_EQ(Msg(msg_general::No_camp_geometria_SDO), CaixesSDO().back());
    AlliberaMetaDades(md);
}
} // namespace
} // namespace kxsdo
