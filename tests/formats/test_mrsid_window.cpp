// Windows of MrSID images fitted to the resolution levels, DIBs checked by ImageMagick,
// and the values at a point.
#include "mrsid_fixture.h"

#include "general/memory_blocks.h"
#include "general/message_format.h"
#include "messages/general.h"

#include <cstring>

namespace kxformats
{
namespace
{
// Tests reading windows of MrSID images: fitting a window to a resolution level, turning it into a
// DIB, reading the values at a point and decoding into band buffers. Obre writes a text
// description of an image and opens it, and the test closes the handle with TancaImatgeMrSID. The
// formula line of a description gives each cell a value that depends on its band, row and column,
// so a misplaced cell shows up as a wrong number. DIBs are judged by ImageMagick through Magick,
// not by the code under test.
class FinestraMrSIDTest : public MrSIDTest
{
  protected:
    void SetUp() override
    {
        MrSIDTest::SetUp();
        UsaStandin();
    }

    IMATGE_MRSID *Obre(const std::string &claus)
    {
        const std::string cami = Descrita("w.sid", claus);
        IMATGE_MRSID *im = ObreImatgeMrSID(cami.c_str(), 0);
        // A null handle is only recorded as a failure here, so most callers assert on it before
        // going on.
        EXPECT_NE(nullptr, im) << ::testing::PrintToString(Caixes());
        return im;
    }

    // The DIB as a .bmp file (a 14-byte file header before it), read by ImageMagick: "RGB width
    // height" and the pixels "r,g,b" from the top row, left to right.
    std::string Magick(const void *dib, const std::string &fitxer)
    {
        const auto *cap = static_cast<const uint8_t *>(dib);
        uint32_t mida_cap, mida_imatge;
        uint16_t bits;
        // The DIB header holds its own size at byte 0, the bits per pixel at byte 14 and the size
        // of the pixel data at byte 20. Copying the bytes out avoids unaligned reads.
        memcpy(&mida_cap, cap, 4);
        memcpy(&bits, cap + 14, 2);
        memcpy(&mida_imatge, cap + 20, 4);
        // An 8-bit DIB carries 256 colour entries of 4 bytes between header and pixels.
        const uint32_t taula = bits == 8 ? 1024 : 0;
        // despl is where the pixels start in the file. A 4 x 3 grey image with a 40-byte header
        // has despl 14 + 40 + 1024 = 1078 and, with 3 rows of 4 bytes, a total of 1090.
        const uint32_t total = 14 + mida_cap + taula + mida_imatge, despl = 14 + mida_cap + taula;
        std::string bmp = "BM";
        bmp.append(reinterpret_cast<const char *>(&total), 4);
        // Four reserved bytes sit between the file size and the pixel offset.
        bmp.append(4, '\0');
        bmp.append(reinterpret_cast<const char *>(&despl), 4);
        bmp.append(reinterpret_cast<const char *>(cap), mida_cap + taula + mida_imatge);
        kxsuport::ProvaAmbMissatges::Escriu(dir / fitxer, bmp);
        const std::string mida = Eina({"/usr/bin/identify", "-format", "%w %h", P(fitxer)});
        const std::string rgb = Eina({"/usr/bin/convert", P(fitxer), "-depth", "8", "rgb:-"});
        std::string text = "RGB " + mida;
        // The cast to uint8_t is needed because plain char may be signed, and 200 would then print
        // as -56.
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            text += " " + std::to_string(static_cast<uint8_t>(rgb[i])) + "," +
                    std::to_string(static_cast<uint8_t>(rgb[i + 1])) + "," +
                    std::to_string(static_cast<uint8_t>(rgb[i + 2]));
        return text + "\n";
    }
};

TEST_F(FinestraMrSIDTest, WindowsAndMagnificationsOfTheFit)
{
    IMATGE_MRSID *im = Obre("size 4000 4000\nmagnification 0.0625 1\n");
    ASSERT_NE(nullptr, im);
    struct Cas
    {
        // Windows are given as MinX, MaxX, MinY, MaxY; without a georeference a cell measures 1,
        // so these are also cell positions counted from the bottom left.
        double finestra[4];
        int32_t columnes, files;
        int resultat;
        // The level is the smallest power of two that gives at least the cells asked for: 1000 /
        // 4000 is exactly 0.25, while 1001 / 4000 is just above it and takes 0.5. When the two
        // axes differ the larger ratio decides.
        double m;
        // c0 and r0 are the first column and row at the chosen level, counted from the top left.
        // For 2001 to 3999 at 0.5, column 2001 / 2 rounds down to 1000 and the end 3999 / 2 rounds
        // up to 2000, giving 1000 columns from 1000.
        int32_t c, r, c0, r0;
        double ajustada[4];
    } casos[] = {
        {{0, 4000, 0, 4000}, 1000, 1000, 0, 0.25, 1000, 1000, 0, 0, {0, 4000, 0, 4000}},
        {{0, 4000, 0, 4000}, 1001, 1001, 0, 0.5, 2000, 2000, 0, 0, {0, 4000, 0, 4000}},
        {{0, 4000, 0, 4000}, 4000, 4000, 0, 1, 4000, 4000, 0, 0, {0, 4000, 0, 4000}},
        // Beyond the library's limits: 1/64 raised to 1/16, 2 lowered to 1.
        {{0, 4000, 0, 4000}, 60, 60, 0, 0.0625, 250, 250, 0, 0, {0, 4000, 0, 4000}},
        {{0, 4000, 0, 4000}, 8000, 8000, 0, 1, 4000, 4000, 0, 0, {0, 4000, 0, 4000}},
        // A quarter in the north-east, snapped to cells of 2.
        {{2001, 3999, 2001, 3999}, 999, 999, 0, 0.5, 1000, 1000, 1000, 0, {2000, 4000, 2000, 4000}},
        // Overhanging the image: clipped to it; an inner edge on a cell boundary takes that cell too.
        {{-100, 1000, 3000, 5000}, 275, 250, 0, 0.25, 251, 251, 0, 0, {0, 1004, 2996, 4000}},
        // East of the image: no columns, the window untouched.
        {{4100, 4200, 0, 100}, 10, 10, 0, 0, 0, 10, 0, 0, {4100, 4200, 0, 100}},
        // No width: refused.
        {{10, 10, 0, 100}, 10, 10, 1, 0, 10, 10, 0, 0, {10, 10, 0, 100}},
    };
    for (const Cas &c : casos)
    {
        // The call rewrites the window and the sizes in place, so it works on copies of the case.
        double f[4];
        memcpy(f, c.finestra, sizeof f);
        int32_t columnes = c.columnes, files = c.files, c0 = -1, r0 = -1;
        double m = 0;
        EXPECT_EQ(c.resultat, AjustaFinestraMrSID(im, &m, f, &columnes, &files, &c0, &r0)) << c.finestra[0];
        EXPECT_EQ(c.c, columnes) << c.columnes;
        EXPECT_EQ(c.r, files) << c.files;
        for (int i = 0; i < 4; i++)
            EXPECT_DOUBLE_EQ(c.ajustada[i], f[i]) << c.columnes << " " << i;
        // A window outside the image also returns 0, with no columns, so callers must test the
        // column count before using the level or the start cell.
        if (c.resultat == 0 && columnes > 0)
        {
            EXPECT_DOUBLE_EQ(c.m, m) << c.columnes;
            EXPECT_EQ(c.c0, c0);
            EXPECT_EQ(c.r0, r0);
        }
    }
    EXPECT_EQ(1, AjustaFinestraMrSID(im, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    TancaImatgeMrSID(im);
}

TEST_F(FinestraMrSIDTest, RgbAndGreyDibsOpenInImageMagick)
{
    // The first three numbers of the formula multiply band, row and column: band 1, row 2, column
    // 3 gives 100 + 20 + 3 = 123.
    IMATGE_MRSID *im = Obre("size 4 3\nbands 3\ncolorspace 1\nformula 100 10 1 0 256\n");
    ASSERT_NE(nullptr, im);
    double f[4] = {0, 4, 0, 3};
    int32_t columnes = 4, files = 3;
    // Starts at a value other than 0 to show that the call writes it.
    uint32_t extra = 7;
    void *dib = CreaDIBMrSID(im, f, &columnes, &files, nullptr, &extra, 0);
    ASSERT_NE(nullptr, dib);
    EXPECT_EQ(0u, extra);
    std::string esperat = "RGB 4 3";
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            esperat += " " + std::to_string(10 * r + c) + "," + std::to_string(100 + 10 * r + c) + "," +
                       std::to_string(200 + 10 * r + c);
    EXPECT_EQ(esperat + "\n", Magick(dib, "rgb.bmp"));
    EXPECT_EQ("BMP3 4x3 8-bit sRGB\n", Eina({"/usr/bin/identify", "-format", "%m %wx%h %z-bit %[colorspace]\\n",
                                           P("rgb.bmp")}));
    AlliberaGlobal(dib);
    // Band 2 as grey: an 8-bit DIB with its table.
    dib = CreaDIBMrSID(im, f, &columnes, &files, nullptr, nullptr, 2);
    ASSERT_NE(nullptr, dib);
    // Element 7 of the 16-bit view is byte 14, the bits per pixel.
    EXPECT_EQ(8, static_cast<const uint16_t *>(dib)[7]);
    esperat = "RGB 4 3";
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
        {
            const std::string v = std::to_string(200 + 10 * r + c);
            esperat += " " + v + "," + v + "," + v;
        }
    EXPECT_EQ(esperat + "\n", Magick(dib, "grey.bmp"));
    AlliberaGlobal(dib);
    TancaImatgeMrSID(im);
}

TEST_F(FinestraMrSIDTest, WideSamplesAreScaledByTheirRangeAndUnhandledColourSpacesRefused)
{
    // The samples are 100, 1100, 2100 and 3100. The lowest maps to 0 and the highest to 255, so
    // 1100 becomes 1000 * 255 / 3000 = 85.
    IMATGE_MRSID *im = Obre("size 2 2\ndatatype 3\nformula 0 2000 1000 100 0\n");
    ASSERT_NE(nullptr, im);
    double f[4] = {0, 2, 0, 2};
    int32_t columnes = 2, files = 2;
    void *dib = CreaDIBMrSID(im, f, &columnes, &files, nullptr, nullptr, 0);
    ASSERT_NE(nullptr, dib);
    EXPECT_EQ("RGB 2 2 0,0,0 85,85,85 170,170,170 255,255,255\n", Magick(dib, "w.bmp"));
    AlliberaGlobal(dib);
    TancaImatgeMrSID(im);
    im = Obre("size 2 2\ncolorspace 3\n");
    dib = CreaDIBMrSID(im, f, &columnes, &files, nullptr, nullptr, 0);
    EXPECT_EQ(nullptr, dib);
    // A refused image sets the column count to 0, which is why the sizes are set again before the
    // next call.
    EXPECT_EQ(0, columnes);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(DonaTextMissatge(msg_general::Encara_no_implementat), Caixes()[0]);
    TancaImatgeMrSID(im);
    // A refused decode is silent and leaves nothing.
    im = Obre("size 2 2\nfail decode 3\n");
    columnes = files = 2;
    EXPECT_EQ(nullptr, CreaDIBMrSID(im, f, &columnes, &files, nullptr, nullptr, 0));
    // The count is still the one message of the colour space.
    EXPECT_EQ(1u, Caixes().size());
    TancaImatgeMrSID(im);
}

TEST_F(FinestraMrSIDTest, PointValuesOfEverySampleType)
{
    struct Cas
    {
        int tipus;
        const char *formula;
        // The value is band, row and column times the first three numbers of the formula, plus the
        // fourth. For the first case, band 1 gives 7 + 10 * 1 + 1 * 2 = 19.
        double valors[2]; // at cell (column 2, row 1) of bands 0 and 1
    } casos[] = {
        {1, "formula 7 10 1 0 0", {12, 19}},
        {2, "formula -100 -10 -1 0 0", {-12, -112}},
        {4, "formula 1000 -1000 -1 0 0", {-1002, -2}},
        {5, "formula 3000000000 0 1 0 0", {2, 3000000002.0}},
        {6, "formula 0 -100000 0 -5 0", {-100005, -100005}},
        {7, "formula 0.5 0.25 0 0 0", {0.25, 0.75}},
        {8, "formula 0 0.125 1e10 0 0", {2e10 + 0.125, 2e10 + 0.125}},
    };
    for (const Cas &c : casos)
    {
        IMATGE_MRSID *im = Obre("size 4 3\nbands 2\norigin 100.5 202.5\ndatatype " + std::to_string(c.tipus) + "\n" +
                                c.formula + "\nmagnification 1 1\n");
        ASSERT_NE(nullptr, im);
        double *valors = nullptr;
        // The call returns the number of bands and hands over an array that the test frees. With
        // the first cell centred on 100.5 202.5 the image covers 100 to 104 by 200 to 203, so this
        // point is in column 2 and row 1.
        ASSERT_EQ(2, DonaValorsPuntMrSID(im, 102.5, 201.5, &valors)) << c.tipus;
        EXPECT_DOUBLE_EQ(c.valors[0], valors[0]) << c.tipus;
        EXPECT_DOUBLE_EQ(c.valors[1], valors[1]) << c.tipus;
        AlliberaGlobal(valors);
        // The top edge and the west of the image are outside; east of it nothing is fitted.
        EXPECT_EQ(0, DonaValorsPuntMrSID(im, 102.5, 203, &valors));
        EXPECT_EQ(0, DonaValorsPuntMrSID(im, 99.9, 201.5, &valors));
        EXPECT_EQ(0, DonaValorsPuntMrSID(im, 110, 201.5, &valors));
        // A missing output gives -1, kept apart from the 0 of a point without values.
        EXPECT_EQ(-1, DonaValorsPuntMrSID(im, 102.5, 201.5, nullptr));
        TancaImatgeMrSID(im);
    }
}

TEST_F(FinestraMrSIDTest, EnvelopeWindowDecodesFromTheExtentCorner)
{
    IMATGE_MRSID *im = Obre("size 40 40\norigin 1005 2395\nincrement 10 -10\nformula 0 1 0 0 0\n");
    ASSERT_NE(nullptr, im);
    void **b = CreaBuffersFinestraMrSID(im, 10, 10);
    const double f[4] = {1100, 1300, 2100, 2300}; // 20 x 20 cells at 10 x 10: magnification 0.5
    ASSERT_EQ(0, LlegeixFinestraEnvolupantMrSID(im, b, f, 10, 10));
    // The image starts at 1000 on the left and 2400 at the top, so the window begins at column
    // (1100 - 1000) / 10 = 10 and row (2400 - 2300) / 10 = 10, which at 0.5 is cell 5, 5 of the
    // level.
    EXPECT_EQ((std::vector<double>{5, 5, 10, 10, 0.5}), DarrerDecode());
    EXPECT_EQ(10, static_cast<uint8_t *>(b[0])[0]); // row 10 of the image at the window's top
    AlliberaBuffersMrSID(b);
    TancaImatgeMrSID(im);
}
} // namespace
} // namespace kxformats
