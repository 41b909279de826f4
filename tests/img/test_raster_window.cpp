/*
 * Checks how a raster is addressed by map position and read, either whole into memory or one point
 * at a time. FINESTRA_RASTER ties rows, counted from the north, to map coordinates given by the
 * south-west corner, and the point reader takes the same georeference as loose arguments. Small
 * rasters are written through the shared fixture, read back and compared with values worked out by
 * hand, and some interior points with what gdallocationinfo prints. Refusals are checked both by
 * the returned value and by the messages raised.
 */
#include "img_rows_fixture.h"

#include "img/img_cell_values.h"
#include "img/map_to_pixel.h"
#include "img/raster_window.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace
{
using namespace kximg;

class RasterWindow : public FilesIMGTest
{
};

// Square cells, with no cell array and no NODATA, as this window serves here only to convert
// coordinates.
FINESTRA_RASTER Finestra(int32_t columnes, int32_t files, double costat, double min_x, double min_y)
{
    FINESTRA_RASTER f{};
    OmpleFinestraRaster(&f, nullptr, columnes, files, 0, nullptr, costat, costat, min_x, min_y);
    return f;
}

TEST_F(RasterWindow, FillingKeepsTheBlockMedianFields)
{
    FINESTRA_RASTER f{};
    double treball[4];
    // These two fields are set before the call and looked at after it, so OmpleFinestraRaster must
    // not clear the whole structure.
    f.treball = treball;
    f.IndicadorsMediana = 9;
    uint8_t cells[6] = {}, nodata = 255;
    OmpleFinestraRaster(&f, cells, 3, 2, 1, &nodata, 2.0, 3.0, 10.0, 20.0);
    EXPECT_EQ(cells, f.valors);
    EXPECT_EQ(3, f.columnes);
    EXPECT_EQ(2, f.files);
    EXPECT_EQ(1, f.TeNoData);
    EXPECT_EQ(&nodata, f.NoData);
    EXPECT_EQ(2.0, f.CostatX);
    EXPECT_EQ(3.0, f.CostatY);
    EXPECT_EQ(10.0, f.MinX);
    EXPECT_EQ(20.0, f.MinY);
    EXPECT_EQ(treball, f.treball);
    EXPECT_EQ(9u, f.IndicadorsMediana);
}

TEST_F(RasterWindow, MapPointsToPixelsAtTheEdges)
{
    // 4 columns, 5 rows of 10 from (100, 200): X 100 to 140, Y 200 to 250.
    const FINESTRA_RASTER f = Finestra(4, 5, 10, 100, 200);
    struct
    {
        // x and y are map coordinates; u is (x - 100) / 10 and v is (250 - y) / 10, as rows count
        // down from the north. For (105, 249.9) that gives 0.5 and 0.01.
        double x, y;
        int32_t resultat;
        double u, v;
    } casos[] = {
        {105, 249.9, 0, 0.5, 0.01}, // inside the north-west cell
        {105, 245, 0, 0.5, 0.5},    // its centre
        {100, 225, 0, 0, 2.5},      // western edge: inside
        {140, 225, 1, 4, 2.5},      // eastern edge: outside
        {105, 250, 0, 0.5, 0},      // northern edge: inside
        {105, 200, 1, 0.5, 5},      // southern edge: outside
        {90, 260, 1, -1, -1},       // outside, coordinates still written
        {139.999, 200.001, 0, 3.9999, 4.9999},
    };
    for (const auto &c : casos)
    {
        // The output starts at -7, which no case expects, so a call that returned 1 without
        // writing would be noticed.
        double m[2] = {c.x, c.y}, p[2] = {-7, -7};
        EXPECT_EQ(c.resultat, CoordMapaAPixel(p, m, &f)) << c.x << " " << c.y;
        EXPECT_NEAR(c.u, p[0], 1e-9);
        EXPECT_NEAR(c.v, p[1], 1e-9);
    }
    // NaN compares false with each limit, so a check that only asked whether the point is outside
    // would let it in.
    double m[2] = {NAN, 225}, p[2];
    EXPECT_EQ(1, CoordMapaAPixel(p, m, &f));
    m[0] = 105, m[1] = NAN;
    EXPECT_EQ(1, CoordMapaAPixel(p, m, &f));
}

TEST_F(RasterWindow, DoublesStoredAsCells)
{
    // Integer cells keep the low bits of the truncated value, lowest byte first: 300.7 becomes 300
    // and 300 - 256 = 44, while -2147483649 leaves 0x7FFFFFFF in 32 bits. NaN and infinities store
    // 0 there.
    struct
    {
        int8_t codi;
        double valor;
        std::vector<uint8_t> esperat;
    } casos[] = {
        {-2, -1.9, {0xFF, 0xFF}},
        {1, 300.7, {44}},
        {-1, -1.0, {255}},
        {5, 65537.2, {1, 0}},
        {3, -2147483649.0, {0xFF, 0xFF, 0xFF, 0x7F}},
        {3, NAN, {0, 0, 0, 0}},
        {2, -INFINITY, {0, 0}},
        {4, 0.5, {0, 0, 0, 0x3F}},
        {-8, 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const auto &c : casos)
    {
        // The cell sits in 8 bytes of 0xEE and the expected bytes are padded alike, so a write
        // past the width of the type also fails.
        std::vector<uint8_t> cella(8, 0xEE);
        EXPECT_EQ(0, ConverteixDoubleATipus(c.codi, cella.data(), c.valor));
        std::vector<uint8_t> esperat = c.esperat;
        esperat.resize(8, 0xEE);
        EXPECT_EQ(esperat, cella) << int(c.codi) << " " << c.valor;
    }
    uint8_t cella = 0xEE;
    // Codes without a conversion return 1 and must leave the byte as it was.
    for (int8_t codi : {0, 10, 20, -20, 11, 127, 6})
    {
        EXPECT_EQ(1, ConverteixDoubleATipus(codi, &cella, 1.0));
        EXPECT_EQ(0xEE, cella);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RasterWindow, WholeRasterInMemory)
{
    // Bit rows stay packed, a byte a row for 3 columns.
    EscriuRaster("b.img", 0, 3, 3, {1, 0, 1, 0, 1, 0, 1, 1, 1});
    FILE *f = Obre("b.img", "rb");
    // Starting at byte 2 shows that the reader goes back to the beginning itself; after three rows
    // of one byte it stands at 3.
    ASSERT_EQ(0, fseek(f, 2, SEEK_SET));
    // The arguments run rows, columns, bytes per row, code and bytes per cell, the last 0 for
    // bits. The caller owns the buffer and releases it with free. The first cell is the lowest
    // bit, so the middle row 0, 1, 0 reads as 0x02.
    uint8_t *b = static_cast<uint8_t *>(LlegeixImatgeIMGSencera(3, 3, 1, 0, 0, f));
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0x05, b[0]);
    EXPECT_EQ(0x02, b[1]);
    EXPECT_EQ(0x07, b[2]);
    EXPECT_EQ(3, ftell(f));
    free(b);

    // Plain and run-length bands give the same cells.
    std::vector<double> v;
    // Runs of seven equal values from -4 to 4. As 40 is not a multiple of 7, equal values also
    // continue across row ends.
    for (int i = 0; i < 40 * 6; i++)
        v.push_back((i / 7) % 9 - 4);
    EscriuRaster("p.img", 2, 40, 6, v);
    EscriuRaster("r.img", -2, 40, 6, v);
    FILE *p = Obre("p.img", "rb"), *r = Obre("r.img", "rb");
    int16_t *cp = static_cast<int16_t *>(LlegeixImatgeIMGSencera(6, 40, 80, 2, 2, p));
    // The bytes of a row passed for a run-length band do not make its rows be read as blocks.
    int16_t *cr = static_cast<int16_t *>(LlegeixImatgeIMGSencera(6, 40, 80, -2, 2, r));
    ASSERT_NE(nullptr, cp);
    ASSERT_NE(nullptr, cr);
    for (size_t i = 0; i < v.size(); i++)
    {
        ASSERT_EQ(v[i], cp[i]) << i;
        ASSERT_EQ(v[i], cr[i]) << i;
    }
    free(cp);
    free(cr);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RasterWindow, WholeRasterRefusals)
{
    EscriuRaster("p.img", 8, 4, 2, std::vector<double>(8, 1.0));
    FILE *f = Obre("p.img", "rb");
    // 2^16 x 2^16 doubles: refused before any allocation.
    EXPECT_EQ(nullptr, LlegeixImatgeIMGSencera(65536, 65536, 0, 8, 8, f));
    EsperaMissatges({msg_general::Prog_compilat_sense_suport_fitx_grans});
    EXPECT_EQ(nullptr, LlegeixImatgeIMGSencera(2, 4, 1, 10, 0, f));
    EXPECT_EQ(nullptr, LlegeixImatgeIMGSencera(2, 4, 1, 11, 1, f));
    // Each list names only the messages of the calls since the previous check.
    EsperaMissatges({msg_general::Encara_no_implementat, msg_general::Encara_no_implementat});
    // A file shorter than the band.
    EXPECT_EQ(nullptr, LlegeixImatgeIMGSencera(3, 4, 0, 8, 8, f));
    EsperaMissatges({msg_general::Error_lectura_fitxer});
    // The first row is a run of 4, which fits; the second claims 9 cells where there are 4
    // columns, and the failure is reported twice.
    EscriuBytes("r.img", {4, 1, 9, 2});
    FILE *r = Obre("r.img", "rb");
    EXPECT_EQ(nullptr, LlegeixImatgeIMGSencera(2, 4, 0, -1, 1, r));
    EsperaMissatges({msg_general::Error_lectura_fitxer, msg_general::Error_lectura_fitxer});
}

TEST_F(RasterWindow, ValueAtAPoint)
{
    // 4 columns, 3 rows of 10 from (100, 200); row r column c holds 10 r + c, NODATA 12.
    std::vector<double> v;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            v.push_back(10 * r + c);
    for (int8_t codi : {4, -3})
    {
        SCOPED_TRACE(int(codi));
        EscriuRaster("v.img", codi, 4, 3, v);
        FILE *f = Obre("v.img", "rb");
        // mapa chooses between map coordinates and column and row coordinates. The last argument,
        // -99, comes back when the point is outside, is NaN or falls on NODATA.
        auto valor = [&](double x, double y, uint8_t mapa, uint8_t te_nodata)
        {
            double punt[2] = {x, y};
            return DonaValorPuntIMG(punt, mapa, 4, 3, te_nodata, 12.0, 10, 10, 100, 200, codi, 0, 4, f,
                                    -99.0);
        };
        EXPECT_EQ(0.0, valor(100, 230, 1, 1)); // north-west corner
        // Column 39.9 / 10 = 3.99 and row (230 - 200.1) / 10 = 2.99 are cut to 3 and 2, the cell
        // that holds 23.
        EXPECT_EQ(23.0, valor(139.9, 200.1, 1, 1));
        EXPECT_EQ(-99.0, valor(140, 215, 1, 1)); // eastern edge
        EXPECT_EQ(-99.0, valor(105, 200, 1, 1)); // southern edge
        EXPECT_EQ(-99.0, valor(125, 215, 1, 1)); // the NODATA
        EXPECT_EQ(12.0, valor(125, 215, 1, 0));
        EXPECT_EQ(13.0, valor(3.99, 1.5, 0, 1)); // pixel mode
        EXPECT_EQ(-99.0, valor(4.0, 1.5, 0, 1));
        // Cutting -0.01 toward zero would give row 0, so the limits have to be tested before the
        // conversion to an integer.
        EXPECT_EQ(-99.0, valor(0, -0.01, 0, 1));
        EXPECT_EQ(-99.0, valor(NAN, 1, 0, 1));
        // The next code writes v.img again, so this handle is closed first.
        Tanca(f);
    }
    EXPECT_TRUE(Caixes().empty());
}

// Interior points against gdallocationinfo reading the same file through an ENVI header with the
// same georeference.
TEST_F(RasterWindow, InteriorPointsAgreeWithGdal)
{
    const int32_t columnes = 7, files = 5;
    std::vector<double> v;
    for (int i = 0; i < columnes * files; i++)
        v.push_back(i * 3 % 17);
    EscriuRaster("g.img", 1, columnes, files, v);
    // The header fixes the north-west corner at (500, 1250), while DonaValorPuntIMG takes the
    // southern limit: 1250 - 5 x 50 = 1000.
    Escriu("g.hdr", "ENVI\nsamples = 7\nlines = 5\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                    "data type = 1\ninterleave = bsq\nbyte order = 0\n"
                    "map info = {Arbitrary, 1, 1, 500, 1250, 25, 50, 0, North}\n");
    FILE *f = Obre("g.img", "rb");
    // (600, 1100) lies on a corner shared by four cells: column 100 / 25 = 4 and row 150 / 50 = 3
    // pick the south-eastern one, which holds 25 x 3 % 17 = 7.
    const double punts[][2] = {{512.5, 1225}, {674.9, 1001}, {501, 1249}, {600, 1100}, {550, 1150.5}};
    for (const auto &p : punts)
    {
        std::ostringstream x, y;
        // Seventeen significant digits carry a double through text unchanged, so both sides look
        // up the same point.
        x.precision(17);
        y.precision(17);
        x << p[0];
        y << p[1];
        std::string sortida = KxExecutaOrdreProva(
            {"gdallocationinfo", "-valonly", "-geoloc", (dir / "g.img").string(), x.str(), y.str()});
        double punt[2] = {p[0], p[1]};
        double nostre = DonaValorPuntIMG(punt, 1, columnes, files, 0, 0, 25, 50, 500, 1000, 1, 0, 1, f, -1);
        EXPECT_EQ(std::to_string(static_cast<int>(nostre)) + "\n", sortida) << p[0] << " " << p[1];
    }
}
} // namespace
