/*
 * Checks the reading and writing of world files, the six-line texts that place an image on the
 * ground by its cell size, rotation and the centre of its top left pixel. Reading combines that
 * centre with the image's columns and rows into an extent of cell edges, and writing goes from the
 * top left corner back to the centre. The fixture gathers all outputs of one reading in a Lectura,
 * so that accepted and refused files are checked the same way. The last test holds both directions
 * against GDAL.
 */
#include "helpers/rel_fixture.h"

#include "rel/world_files.h"

#include <cmath>
#include <cstring>

using namespace kxrel;

namespace
{
class WorldFiles : public RelTest
{
  protected:
    using RelTest::Llegeix;
    // The starting values are ones that no test expects, so an output the library leaves unwritten
    // shows up as a failure.
    struct Lectura
    {
        const char *nom = nullptr;
        double env[4] = {-1, -1, -1, -1};
        double cx = -1, cy = -1;
        uint8_t geo = 9;
    };
    // Overloads the Llegeix of RelTest that returns a file's text. Without the using declaration
    // above, this one would hide it.
    Lectura Llegeix(const std::string &imatge, int32_t columnes, int32_t files)
    {
        Lectura l;
        l.nom = LlegeixFitxerMon(Nom(imatge).c_str(), columnes, files, &l.env[0], &l.env[1], &l.env[2],
                                 &l.env[3], &l.cx, &l.cy, &l.geo);
        return l;
    }
};

TEST_F(WorldFiles, ReadsTheExtentOfCellEdges)
{
    // The extent is in the order minimum x, maximum x, minimum y, maximum y. In the first row the
    // left edge is 1005 - 10/2 = 1000 and the right one 1000 + 100 * 10 = 2000; the top is 2995 +
    // 5 = 3000 and the bottom 3000 - 50 * 10 = 2500. Decimal commas are accepted. With no columns
    // or rows, as in the last row, the right and bottom edges are 0.
    struct
    {
        const char *imatge, *mon, *text;
        int32_t columnes, files;
        double env[4], cx, cy;
        uint8_t geo;
    } casos[] = {
        {"a.tif", "a.TFW", "10\n0\n0\n-10\n1005\n2995\n", 100, 50, {1000, 2000, 2500, 3000}, 10, 10, 0},
        {"b.tif",
         "b.TIFW",
         "10\r\n0\r\n0\r\n-10\r\n1005\r\n2995\r\n",
         100,
         50,
         {1000, 2000, 2500, 3000},
         10,
         10,
         0},
        {"c.png", "c.PGW", "0,5\n0\n0\n-0,5\n0,25\n9,75\n", 20, 20, {0, 10, 0, 10}, 0.5, 0.5, 1},
        {"d.jpg",
         "d.jgw",
         "0.001\n0\n0\n-0.001\n2.0005\n41.9995\n",
         1000,
         1000,
         {2, 3, 41, 42},
         0.001,
         0.001,
         1},
        {"e.gif", "e.GFW", "10\n0\n0\n-10\n1005\n2995\n", 0, 0, {1000, 0, 0, 3000}, 10, 10, 0},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.imatge);
        Escriu(c.mon, c.text);
        Lectura l = Llegeix(c.imatge, c.columnes, c.files);
        ASSERT_NE(nullptr, l.nom);
        EXPECT_TRUE(KxIgualsSenseCas1252(Nom(c.mon), l.nom)) << l.nom;
        // The edges come from sums such as 2.0005 - 0.0005, which binary fractions do not give
        // exactly, hence the tolerance. Cell sizes are compared as doubles.
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(c.env[i], l.env[i], 1e-9) << i;
        EXPECT_DOUBLE_EQ(c.cx, l.cx);
        EXPECT_DOUBLE_EQ(c.cy, l.cy);
        EXPECT_EQ(c.geo, l.geo);
    }
}

TEST_F(WorldFiles, RefusedFilesLeaveThePixelFrame)
{
    // Reasons for refusal: a negative width, a positive height, a missing sixth line, text that is
    // not a finite number, an image type without a world file, and an extension that belongs to
    // another image type.
    struct
    {
        const char *imatge, *mon, *text;
    } casos[] = {
        {"a.tif", "a.tfw", "-10\n0\n0\n-10\n1005\n2995\n"},
        {"b.tif", "b.tfw", "10\n0\n0\n10\n1005\n2995\n"},
        {"c.tif", "c.tfw", "10\n0\n0\n-10\n1005\n"},
        {"d.tif", "d.tfw", "MM\n0\n0\n-10\n1005\n2995\n"},
        {"e.jpg", "e.jgw", "\xFF\xD8\n"},
        {"f.png", "f.pgw", "ten\n0\n0\n-10\n1005\n2995\n"},
        {"g.png", "g.pgw", "inf\n0\n0\n-10\n1005\n2995\n"},
        {"h.xyz", "h.xyw", "10\n0\n0\n-10\n1005\n2995\n"},
        {"i.png", "i.tfw", "10\n0\n0\n-10\n1005\n2995\n"},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.mon);
        Escriu(c.mon, c.text);
        Lectura l = Llegeix(c.imatge, 40, 30);
        EXPECT_EQ(nullptr, l.nom);
        // A refused file still sets all outputs: the extent is the image in pixels, 40 by 30 from
        // 0, with cells of 1.
        EXPECT_EQ(0, l.env[0]);
        EXPECT_EQ(40, l.env[1]);
        EXPECT_EQ(0, l.env[2]);
        EXPECT_EQ(30, l.env[3]);
        EXPECT_EQ(1, l.cx);
        EXPECT_EQ(1, l.cy);
        EXPECT_EQ(0, l.geo);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(WorldFiles, WritesPixelCentres)
{
    // The arguments are the top left corner, 1000 and 3000, and the cell sizes. The file holds the
    // pixel's centre instead, 1005 and 2995.
    const char *nom = EscriuFitxerMon(Nom("map.png").c_str(), nullptr, 1000, 3000, 10, 10);
    ASSERT_NE(nullptr, nom);
    EXPECT_EQ(Nom("map.PGW"), nom);
    std::string esperat;
    // Each number is right-aligned in 35 characters, so the padding depends on its length.
    for (const char *v : {"10.000000000000000", "0.000000000000000", "0.000000000000000",
                          "-10.000000000000000", "1005.000000000000000", "2995.000000000000000"})
        esperat += std::string(35 - strlen(v), ' ') + v + "\r\n";
    EXPECT_EQ(esperat, Llegeix("map.PGW"));
    // Writing has no default extension for a gif, though reading accepts `.GFW`. An extension
    // passed in is used for any of these images, with or without its dot.
    EXPECT_EQ(nullptr, EscriuFitxerMon(Nom("map.gif").c_str(), nullptr, 0, 0, 1, 1));
    EXPECT_FALSE(fs::exists(dir / "map.GFW"));
    EXPECT_EQ(nullptr, EscriuFitxerMon(Nom("map.xyz").c_str(), nullptr, 0, 0, 1, 1));
    EXPECT_EQ(Nom("map.wld"), EscriuFitxerMon(Nom("map.gif").c_str(), ".wld", 0, 0, 1, 1));
    EXPECT_EQ(Nom("map.jgw"), EscriuFitxerMon(Nom("map.png").c_str(), "jgw", 0, 0, 1, 1));
    EXPECT_EQ(nullptr, EscriuFitxerMon(Nom("no/such/map.png").c_str(), nullptr, 0, 0, 1, 1));
    EXPECT_TRUE(Caixes().empty());
}

// An independent reader and writer of world files agrees with ours.
TEST_F(WorldFiles, AgreesWithGdal)
{
    // Four columns and three rows of 10 from the lower left corner give 1000 to 1040 and 2000 to
    // 2030.
    Escriu("a.asc",
           "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 10\n1 2 3 4\n5 6 7 8\n9 10 11 12\n");
    int codi = -1;
    KxExecutaOrdreProva({"gdal_translate", "-q", "-of", "GTiff", "-co", "TFW=YES", (dir / "a.asc").string(),
                         (dir / "a.tif").string()},
                        &codi);
    ASSERT_EQ(0, codi);
    Lectura l = Llegeix("a.tif", 4, 3);
    ASSERT_NE(nullptr, l.nom);
    EXPECT_DOUBLE_EQ(1000, l.env[0]);
    EXPECT_DOUBLE_EQ(1040, l.env[1]);
    EXPECT_DOUBLE_EQ(2000, l.env[2]);
    EXPECT_DOUBLE_EQ(2030, l.env[3]);
    EXPECT_DOUBLE_EQ(10, l.cx);

    KxExecutaOrdreProva(
        {"gdal_translate", "-q", "-of", "PNG", (dir / "a.asc").string(), (dir / "b.png").string()}, &codi);
    ASSERT_EQ(0, codi);
    // GDAL keeps a PNG's position in this side file. It has to go so that gdalinfo takes the
    // position from the world file.
    fs::remove(dir / "b.png.aux.xml");
    // Unequal cell sizes would reveal a swap of width and height.
    ASSERT_NE(nullptr, EscriuFitxerMon(Nom("b.png").c_str(), nullptr, 500000, 4600000, 2.5, 5));
    std::string info = KxExecutaOrdreProva({"gdalinfo", (dir / "b.png").string()}, &codi);
    ASSERT_EQ(0, codi);
    EXPECT_NE(std::string::npos, info.find("Origin = (500000.000000000000000,4600000.000000000000000)"))
        << info;
    EXPECT_NE(std::string::npos, info.find("Pixel Size = (2.500000000000000,-5.000000000000000)")) << info;
}
} // namespace
