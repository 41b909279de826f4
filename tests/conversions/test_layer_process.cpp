// The layer process: the dispatch by the address of the output extension, and the vector branch
// over two small line layers, with and without a frame.
#include "rasterproc/mosaic_fixture.h"

#include "general/html_texts.h"
#include "helpers/configparser.h"
#include "conversions/layer_process.h"
#include "vector/envelope_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kxmosaic
{
class ProcesCapa : public MosaicTest
{
};

TEST_F(ProcesCapa, DispatchByTheCanonicalExtension)
{
    RASTER_PROVA a{"a.img", 4, 2, 0, 0, 1};
    a.bandes = {{1, 2, 3, 4, 5, 6, 7, 8}};
    EscriuRaster(a);
    // ".jpeg" goes to the composites like ".jpg"
    Peticio("out.jpeg", {0, 4, 0, 2}, DonaExtensioCanonica("jpeg"));
    Entrades({"a.img"});
    ASSERT_EQ(0, ProcessaCapa(&p)) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(std::filesystem::exists(dir / "out.jpeg"));

    // ".tif", and an equal text at another address, are no kind the process makes
    const std::string jpg = ".jpg";
    for (const char *ext : {DonaExtensioCanonica("tif"), jpg.c_str(), static_cast<const char *>(nullptr)})
    {
        AlliberaPeticio();
        Peticio("res.jpg", {0, 4, 0, 2}, ext);
        Entrades({"a.img"});
        KxGravadoraBuida();
        EXPECT_EQ(1, ProcessaCapa(&p));
        EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Encara_no_implementat)}, Caixes());
        EXPECT_FALSE(std::filesystem::exists(dir / "res.jpg"));
    }
    EXPECT_NE(nullptr, DonaExtensioCanonica("kxzx"));
    EXPECT_STREQ(".kxzx", DonaExtensioCanonica("KXZX"));
}

TEST_F(ProcesCapa, VectorBranchOverlaysAndTitlesTheResult)
{
    const ENVOLUPANT r1 = {0, 10, 0, 10}, r2 = {5, 15, 5, 15};
    ASSERT_EQ(0, EscriuRectanglesVec(Nom("a.vec").c_str(), &r1, "1", "line", "plane", "m"));
    ASSERT_EQ(0, EscriuRectanglesVec(Nom("b.vec").c_str(), &r2, "2", "line", "plane", "m"));
    Peticio("res.arc", {1, 2, 3, 4}, DonaExtensioCanonica("arc"));
    p.ModeAmbit = 0;
    p.TitolResultat = "Two squares";
    Entrades({"a.vec", "b.vec"});
    ASSERT_EQ(0, ProcessaCapa(&p)) << ::testing::PrintToString(Caixes());
    // the requested extent reaches AmbitSortida whatever the mode
    EXPECT_EQ(1, p.AmbitSortida.MinX);
    EXPECT_EQ(4, p.AmbitSortida.MaxY);
    EXPECT_TRUE(std::filesystem::exists(dir / "res.arc"));
    ReiniciaCacheINI();
    EXPECT_EQ("Two squares",
              kxsuport::ClausConfigparser(dir, dir / "resA.rel").at("[IDENTIFICATION]DatasetTitle"));

    // with a frame of the requested extent the overlay clips to it, and the frame layer of the
    // run is gone afterwards
    AlliberaPeticio();
    Peticio("res2.arc", {0, 12, 0, 12}, DonaExtensioCanonica("arc"));
    p.ModeAmbit = 2;
    Entrades({"a.vec", "b.vec"});
    EXPECT_EQ(0, ProcessaCapa(&p)) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(std::filesystem::exists(dir / "res2.arc"));
    ReiniciaCacheINI();
    const auto claus = kxsuport::ClausConfigparser(dir, dir / "res2A.rel");
    EXPECT_LE(std::stod(claus.at("[EXTENT]MaxX")), 12.0) << "the second square passes the frame";
    EXPECT_LE(std::stod(claus.at("[EXTENT]MaxY")), 12.0);
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_NE(0u, e.path().filename().string().rfind("MARC", 0)) << e.path();
}

// The request's conditions reach the overlay, which takes them to choose the polygons of the
// limiting layer: the vector branch no longer refuses them.
TEST_F(ProcesCapa, VectorBranchPassesConditionsToTheOverlay)
{
    const ENVOLUPANT r1 = {0, 10, 0, 10}, r2 = {5, 15, 5, 15};
    ASSERT_EQ(0, EscriuRectanglesVec(Nom("a.vec").c_str(), &r1, "1", "line", "plane", "m"));
    ASSERT_EQ(0, EscriuRectanglesVec(Nom("l.vec").c_str(), &r2, "2", "polygon", "plane", "m"));
    Peticio("res.arc", {0, 20, 0, 20}, DonaExtensioCanonica("arc"));
    p.ModeAmbit = 3;
    const std::string limit = Nom("l.vec");
    p.CapaRetall = limit.c_str();
    p.HiHaCondicions = 1;
    Entrades({"a.vec"});
    KxGravadoraBuida();
    ProcessaCapa(&p);
    for (const auto &c : Caixes())
        EXPECT_NE(FormataMissatge(msg_general::Encara_no_implementat), c);
    p.HiHaCondicions = 0;
}
} // namespace kxmosaic
