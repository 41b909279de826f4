// SDE filter shapes from local layers written by the independent generator of tests/vector: the
// shape the stand-in receives, the points and part offsets handed back, the rectangle of rings
// the server refuses, and the files that are refused without reading past them.
#include "sde_layers_fixture.h"

#include "general/memory_blocks.h"
#include "sde/sde_filter_shapes.h"
#include "refsys/envelope.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/ui_backend.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
class FiltresSDE : public CapesSDE
{
  protected:
    void SetUp() override
    {
        CapesSDE::SetUp();
        ASSERT_EQ(CarregaDLLSDE(), 0);
        int codi = -1;
        Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/sde/make_filter_fixtures.py", dir.string()},
                &codi);
        ASSERT_EQ(codi, 0);
        ASSERT_EQ(TaulaFuncionsSDE.pSE_shape_create(nullptr, &forma), SE_SUCCESS);
    }
    void TearDown() override
    {
        Buida();
        if (forma) TaulaFuncionsSDE.pSE_shape_free(forma);
        EXPECT_EQ(Creats(SDESTUB_SHAPE), Alliberats(SDESTUB_SHAPE));
        CapesSDE::TearDown();
    }
    void Buida()
    {
        if (offsets) AlliberaGlobal(offsets);
        if (punts) AlliberaGlobal(punts);
        offsets = nullptr;
        punts = nullptr;
    }
    int Forma(const char *nom)
    {
        Buida();
        n_punts = n_parts = -1;
        return FormaSDEDeFitxer(Nom(nom).c_str(), forma, &n_punts, &n_parts, &offsets, &punts);
    }
    int32_t TipusForma()
    {
        int32_t t = -1;
        EXPECT_EQ(TaulaFuncionsSDE.pSE_shape_get_type(forma, &t), SE_SUCCESS);
        return t;
    }
    std::vector<double> Coordenades()
    {
        std::vector<double> c;
        for (int32_t i = 0; i < n_punts; i++)
        {
            c.push_back(punts[i].x);
            c.push_back(punts[i].y);
        }
        return c;
    }

    SE_SHAPE forma = nullptr;
    int32_t n_punts = 0, n_parts = 0;
    int32_t *offsets = nullptr;
    SE_POINT *punts = nullptr;
};

TEST_F(FiltresSDE, PointsInAnyCaseOfTheExtension)
{
    for (const char *nom : {"pts.pnt", "CAPS.PNT"})
    {
        ASSERT_EQ(Forma(nom), 1) << nom;
        EXPECT_EQ(n_punts, 3);
        EXPECT_EQ(n_parts, -1); // left untouched
        EXPECT_EQ(Coordenades(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(TipusForma(), SG_MULTI_POINT_SHAPE);
    }
    // A point file written by the suite's own writers.
    FILE *f = nullptr;
    ASSERT_EQ(ObreNouFitxerTopologic(&f, Nom("own.pnt").c_str(), 48), 1);
    const PUNT_2D propis[2] = {{-7.5, 8.25}, {1e6, -2e6}};
    ASSERT_EQ(EscriuVertexs(f, propis, 2), 1);
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, ".pnt");
    cap.n_elements = 2;
    InicialitzaEnvolupantBuit(&cap.envolupant);
    AmpliaEnvolupantAmbVertexs(propis, 2, &cap.envolupant);
    ASSERT_EQ(EscriuCapcaleraVector(f, &cap), 0);
    fclose(f);
    ASSERT_EQ(Forma("own.pnt"), 1);
    EXPECT_EQ(Coordenades(), (std::vector<double>{-7.5, 8.25, 1e6, -2e6}));
    // No point: 0 and nothing said.
    EXPECT_EQ(Forma("empty.pnt"), 0);
    EXPECT_TRUE(Caixes().empty());
    // A count the file cannot hold is refused before anything is read.
    EXPECT_EQ(Forma("short.pnt"), 0);
    EXPECT_EQ(Caixes().size(), 1u);
}

TEST_F(FiltresSDE, ArcsBecomeOneLineOfParts)
{
    ASSERT_EQ(Forma("l3.arc"), 1);
    EXPECT_EQ(n_punts, 11);
    ASSERT_EQ(n_parts, 3);
    EXPECT_EQ(std::vector<int32_t>(offsets, offsets + 3), (std::vector<int32_t>{0, 2, 7}));
    EXPECT_EQ(punts[2].x, 1.0);
    EXPECT_EQ(punts[10].y, 2.0);
    EXPECT_EQ(TipusForma(), SG_MULTI_LINE_SHAPE);
    EXPECT_TRUE(Caixes().empty());
    // Vertices the file does not hold: refused, never read past its end.
    EXPECT_EQ(Forma("cut.arc"), 0);
    EXPECT_EQ(Caixes().size(), 1u);
}

TEST_F(FiltresSDE, PolygonRingsOrTheirRectangle)
{
    ASSERT_EQ(Forma("sq.pol"), 1) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(n_parts, 1);
    EXPECT_EQ(n_punts, 5);
    EXPECT_EQ(TipusForma(), SG_AREA_SHAPE);
    EXPECT_EQ(Crides("SE_shape_generate_rectangle"), 0);
    // An island: two rings of one polygon.
    ASSERT_EQ(Forma("island.pol"), 1) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(n_parts, 2);
    EXPECT_EQ(n_punts, 10);
    EXPECT_EQ(offsets[1], 5);
    EXPECT_EQ(TipusForma(), SG_MULTI_AREA_SHAPE);
    // A ring the server refuses: the rectangle around it, and no message.
    ASSERT_EQ(Forma("flat.pol"), 1) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Crides("SE_shape_generate_rectangle"), 1);
    EXPECT_EQ(TipusForma(), SG_AREA_SHAPE);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(FiltresSDE, EveryLineOfAVectorTextIsARing)
{
    ASSERT_EQ(Forma("rings.vec"), 1) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(n_parts, 2);
    EXPECT_EQ(n_punts, 9);
    EXPECT_EQ(offsets[1], 5);
    EXPECT_EQ(punts[5].x, 3.0);
    EXPECT_EQ(TipusForma(), SG_MULTI_AREA_SHAPE);
    EXPECT_EQ(Crides("SE_shape_generate_rectangle"), 0);
    // A line that closes nothing: its rectangle.
    ASSERT_EQ(Forma("open.vec"), 1) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Crides("SE_shape_generate_rectangle"), 1);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(FiltresSDE, ARasterBecomesPolygonsThatLeaveNoFileBehind)
{
    // A byte raster of 3 x 2 cells: two zones.
    Escriu(dir / "r.img", std::string("\1\1\2\1\1\2", 6));
    EscriuTextWindows(dir / "rI.rel",
                      "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\n"
                      "FileIdentifier=capa_00001\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=3\nrows=2\n"
                      "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=plane\nunitats=m\n"
                      "[EXTENT]\nMinX=0\nMaxX=3\nMinY=0\nMaxY=2\n[ATTRIBUTE_DATA]\nTipusCompressio=byte\n"
                      "IndexsNomsCamps=1\nNomCamp_1=valor\n[ATTRIBUTE_DATA:valor]\nNomFitxer=r.img\n");
    auto fitxers = [&]()
    {
        std::vector<std::string> noms;
        for (const std::filesystem::directory_entry &e : std::filesystem::recursive_directory_iterator(dir))
            noms.push_back(e.path().lexically_relative(dir).string());
        std::sort(noms.begin(), noms.end());
        return noms;
    };
    const std::vector<std::string> abans = fitxers();
    // Polygons from a raster are not made yet by the raster conversion, which says so (508) once
    // it has written the arcs: those are gone again.
    if (Forma("r.img") == 1)
        EXPECT_GE(n_parts, 2);
    else
        EXPECT_EQ(Caixes(), std::vector<std::string>{"Still not implemented."});
    EXPECT_EQ(fitxers(), abans);
    KxBuidaCaixesGravadora();
    // A raster that cannot be turned into polygons: 0, and nothing left either.
    ASSERT_EQ(Forma("no.img"), 0);
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(fitxers(), abans);
}

TEST_F(FiltresSDE, ExtensionsThatGiveNoFilter)
{
    EXPECT_EQ(Forma("pts"), 0);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(Forma("pts.txt"), 0);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Unavailable option."});
    // A missing out: 0 at once, nothing shown.
    KxBuidaCaixesGravadora();
    EXPECT_EQ(FormaSDEDeFitxer(Nom("pts.pnt").c_str(), forma, nullptr, &n_parts, &offsets, &punts), 0);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
