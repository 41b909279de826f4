// The ".rel" of a converted layer: extent from the bounds or the data, reference system, title
// rules, table, kind letter, arc source and cycle keys both ways, the lineage run, symbolisation.
#include "helpers/sdo_fixture.h"

#include "general/strings.h"
#include "helpers/configparser.h"
#include "sdo/sdo_columns.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_layer_metadata.h"

namespace kxsdo
{
namespace
{
class SdoLayerMetadataTest : public CapaSdoTest
{
  protected:
    void Obre(const std::string &taula, const std::string &rel_mes = "") { LlegeixEnllac(taula, "", rel_mes); }
    std::map<std::string, std::string> Claus(const std::string &rel)
    {
        return kxsuport::ClausConfigparser(dir, dir / "sortida" / rel);
    }
    int Desa(const std::string &sortida, int tipus, const char *arcs = nullptr)
    {
        Sortida(sortida);
        BASE_DADES_XP *bd = nullptr;
        EXPECT_EQ(0, CreaTaulaAtributsSDO(&capa, &bd));
        const int r = DesaMetaDadesCapaSDO(&capa, &bd, tipus, arcs);
        EXPECT_EQ(nullptr, bd);
        return r;
    }
};

TEST_F(SdoLayerMetadataTest, ArcsOfALayerWithoutTitle)
{
    Obre("KX.ROADS", "[COLOR_TEXT]\nSimb_Vers=4\nSimb_SubVers=10\nColor=(255,0,0)\n");
    ASSERT_EQ(1, Desa("vies.arc", METADADES_SDO_ARCS)) << ::testing::PrintToString(Caixes());
    auto c = Claus("viesA.rel");
    EXPECT_EQ("KX.ROADS (" + Msg(msg_general::T_Arcs) + ")", c["[IDENTIFICATION]DatasetTitle"]);
    EXPECT_EQ("-10", c["[EXTENT]MinX"]);
    EXPECT_EQ("20.5", c["[EXTENT]MaxX"]);
    EXPECT_EQ("50", c["[EXTENT]MaxY"]);
    EXPECT_EQ("(255,0,0)", c["[COLOR_TEXT]Color"]);
    EXPECT_EQ("plane", c["[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]HorizontalSystemIdentifier"]);
    EXPECT_EQ("Imported from ORACLE SPATIAL (ODBC SDO)", c["[QUALITY:LINEAGE:PROCESS1]history"]);
    EXPECT_EQ("ID", c["[TAULA_PRINCIPAL]IdGrafic"]);
}

// The layer's own title; the extent of the metadata when all four values are set; the polygon
// file names its arcs and the arcs' .rel lists the polygon file.
TEST_F(SdoLayerMetadataTest, PolygonsWithTheLayersTitleAndGivenExtent)
{
    Obre("KX.ROADS", "[IDENTIFICATION]\nDatasetTitle=Carreteres\n");
    capa.AmbitMetaDades = ENVOLUPANT{1, 2, 3, 4};
    ASSERT_EQ(1, Desa("vies.arc", METADADES_SDO_ARCS));
    ASSERT_EQ(1, Desa("vies.pol", METADADES_SDO_POLIGONS, Nom("sortida/vies.arc").c_str()))
        << ::testing::PrintToString(Caixes());
    auto p = Claus("viesP.rel");
    EXPECT_EQ("Carreteres", p["[IDENTIFICATION]DatasetTitle"]);
    EXPECT_EQ("1", p["[EXTENT]MinX"]);
    EXPECT_EQ("4", p["[EXTENT]MaxY"]);
    auto a = Claus("viesA.rel");
    EXPECT_EQ("vies.arc", p["[OVERVIEW:ASPECTES_TECNICS]ArcSource"]);
    EXPECT_EQ("vies.pol", a["[OVERVIEW:ASPECTES_TECNICS]Ciclat1"]);
    EXPECT_EQ(0u, a.count("[OVERVIEW:ASPECTES_TECNICS]Ciclat2"));
    // Without a readable link the title stays empty.
    CopiaCadenaLimitada(capa.NomRel, Nom("no_hi_es.rel").c_str(), sizeof capa.NomRel);
    capa.AmbitMetaDades = ENVOLUPANT{VALOR_ENVOLUPANT_BUIT, 2, 3, 4};
    capa.AmbitCapa = ENVOLUPANT{5, 6, 7, 8};
    ASSERT_EQ(1, Desa("punts.pnt", METADADES_SDO_PUNTS));
    auto t = Claus("puntsT.rel");
    EXPECT_EQ("", t["[IDENTIFICATION]DatasetTitle"]);
    EXPECT_EQ("5", t["[EXTENT]MinX"]);
}
} // namespace
} // namespace kxsdo
