#include "dib_fixture.h"

#include "img/dib_transforms.h"

#include <cmath>

namespace
{
using namespace kximg;

class DIBTransforms : public DIBTest
{
  protected:
    std::vector<void *> blocs;
    void TearDown() override
    {
        for (void *b : blocs)
            AlliberaGlobal(b);
        EXPECT_EQ(0u, KxNombreBlocsGlobals());
        DIBTest::TearDown();
    }
    void *G(void *b)
    {
        if (b) blocs.push_back(b);
        return b;
    }
};

TEST_F(DIBTransforms, ConversionOf1And8BitSources)
{
    // 8 bits, 3 wide: rows of 12 bytes; index 2 is not in the table of 2 and becomes white.
    void *p8 = G(DIB(3, 2, 8, {0x112233, 0xAABBCC}, {0, 1, 2, 0, 1, 1, 0, 0}));
    void *r = G(ConverteixDIBa24Bits(p8, GMEM_MOVEABLE));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(24, LlegeixWordDIB(r, 14));
    EXPECT_EQ(0u, LlegeixDWordDIB(r, 32));
    EXPECT_EQ(24u, LlegeixDWordDIB(r, 20));
    EXPECT_EQ(40u + 24u, MidaBlocDIB(r));
    EXPECT_EQ((std::vector<uint32_t>{0x112233, 0xAABBCC, 0xFFFFFF, 0xAABBCC, 0xAABBCC, 0x112233}),
              (std::vector<uint32_t>{Pixel24(r, 0, 0), Pixel24(r, 1, 0), Pixel24(r, 2, 0), Pixel24(r, 0, 1),
                                     Pixel24(r, 1, 1), Pixel24(r, 2, 1)}));
    EXPECT_EQ(0, static_cast<uint8_t *>(r)[40 + 9]);
    // 1 bit, 10 wide: rows of 32 bytes, only 10 pixels written, the most significant bit first.
    void *p1 = G(DIB(10, 1, 1, {0x000000, 0xFFFFFF}, {0xA0, 0xC0, 0xFF, 0xFF}));
    r = G(ConverteixDIBa24Bits(p1, GMEM_MOVEABLE));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(72u, MidaBlocDIB(r));
    std::string bits;
    for (int x = 0; x < 10; ++x)
        bits += Pixel24(r, x, 0) ? '1' : '0';
    EXPECT_EQ("1010000011", bits);
    EXPECT_EQ(0, static_cast<uint8_t *>(r)[40 + 30]);
    // A 24-bit source gives null; a top-down one 251.
    EXPECT_EQ(nullptr, ConverteixDIBa24Bits(G(DIB24Gradient(2, 2)), GMEM_MOVEABLE));
    EXPECT_EQ(nullptr, ConverteixDIBa24Bits(G(DIB(3, -2, 8, {0}, std::vector<uint8_t>(8))), GMEM_MOVEABLE));
    EXPECT_EQ(nullptr, ConverteixDIBa24Bits(G(DIB(3, 2, 8, {0}, std::vector<uint8_t>(8), 3)), GMEM_MOVEABLE));
    EsperaMissatges({msg_general::Tipus_raster_no_suportat, msg_general::Encara_no_implementat});
}

TEST_F(DIBTransforms, CropAndEnlargementAgreeWithPillow)
{
    void *src = G(DIB24Gradient(7, 5));
    ASSERT_EQ(0, EscriuDIBaBMP(Nom("s.bmp").c_str(), src));
    // Stored rows 1 to 3 are rows 1 to 3 from the bottom: Pillow's box from the top is 5 - 4 .. 5 - 1.
    void *c = G(RetallaDIB24(src, GMEM_MOVEABLE, 2, 99, 1, 4));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(5, Amplada(c));
    EXPECT_EQ(3, Alcada(c));
    ASSERT_EQ(0, EscriuDIBaBMP(Nom("c.bmp").c_str(), c));
    void *a = G(AmpliaDIB24(src, GMEM_MOVEABLE, 2));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1890, static_cast<int32_t>(LlegeixDWordDIB(a, 24)));
    ASSERT_EQ(0, EscriuDIBaBMP(Nom("a.bmp").c_str(), a));
    std::string r = Python(R"(
from PIL import Image
s = Image.open("s.bmp").convert("RGB")
print(list(Image.open("c.bmp").convert("RGB").getdata()) == list(s.crop((2, 1, 7, 4)).getdata()))
print(list(Image.open("a.bmp").convert("RGB").getdata()) == list(s.resize((14, 10), Image.NEAREST).getdata()))
)");
    EXPECT_EQ("True\nTrue\n", r);
    void *u = G(AmpliaDIB24(src, GMEM_MOVEABLE, 1));
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(0, memcmp(static_cast<uint8_t *>(src) + 40, static_cast<uint8_t *>(u) + 40, 24 * 5));
    EXPECT_EQ(nullptr, RetallaDIB24(src, GMEM_MOVEABLE, 0, 7, 2, 2));
    EXPECT_EQ(nullptr, RetallaDIB24(src, GMEM_MOVEABLE, 9, 12, 0, 5));
    EXPECT_EQ(nullptr, AmpliaDIB24(src, GMEM_MOVEABLE, 0));
    EXPECT_EQ(nullptr,
              RetallaDIB24(G(DIB(3, 2, 8, {0}, std::vector<uint8_t>(8))), GMEM_MOVEABLE, 0, 1, 0, 1));
    // An enlargement too large to hold is refused before any allocation.
    EXPECT_EQ(nullptr, AmpliaDIB24(src, GMEM_MOVEABLE, 0x7FFFFFFF));
    EsperaMissatges({msg_general::No_mem});
}

TEST_F(DIBTransforms, RotationSizingCases)
{
    void *s42 = G(DIB24Gradient(4, 2));
    const double quart = M_PI / 2, zero = 0;
    void *r = G(GiraDIB24(s42, &quart, GMEM_MOVEABLE, OPCIO_PATRO_MIDA_PER_CANTONADES));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2, Amplada(r));
    EXPECT_EQ(4, Alcada(r));
    // By 0, nearest: unchanged. Bilinear: the first column and stored row take the second's.
    r = G(GiraDIB24(s42, &zero, GMEM_MOVEABLE, OPCIO_PATRO_MIDA_PER_CANTONADES | 0x4));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(0, memcmp(static_cast<uint8_t *>(s42) + 40, static_cast<uint8_t *>(r) + 40, 24));
    r = G(GiraDIB24(s42, &zero, GMEM_MOVEABLE, OPCIO_PATRO_MIDA_PER_CANTONADES));
    ASSERT_NE(nullptr, r);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel24(s42, x == 0 ? 1 : x, 1), Pixel24(r, x, y)) << x << " " << y;
    // 12 x 2 by 0: bit 10 stays clear and two columns go at each end.
    void *s122 = G(DIB24Gradient(12, 2));
    r = G(GiraDIB24(s122, &zero, GMEM_MOVEABLE, OPCIO_PATRO_MIDA_PER_CANTONADES | 0x4));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(8, Amplada(r));
    EXPECT_EQ(2, Alcada(r));
    EXPECT_EQ(Pixel24(s122, 2, 0), Pixel24(r, 0, 0));
    EXPECT_EQ(Pixel24(s122, 9, 1), Pixel24(r, 7, 1));
    // By the axis: 12 x 2 by a quarter turn is as wide as the pattern is high, the axis centred.
    r = G(GiraDIB24(s122, &quart, GMEM_MOVEABLE, 0x4));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(2, Amplada(r));
    EXPECT_EQ(8, Alcada(r));
    // A 45-degree turn leaves white corners.
    const double octau = M_PI / 4;
    void *s88 = G(DIB24Gradient(8, 8));
    r = G(GiraDIB24(s88, &octau, GMEM_MOVEABLE, OPCIO_PATRO_MIDA_PER_CANTONADES));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(11, Amplada(r));
    EXPECT_EQ(11, Alcada(r));
    EXPECT_EQ(0xFFFFFFu, Pixel24(r, 0, 0));
    EXPECT_EQ(0xFFFFFFu, Pixel24(r, 10, 10));
    EXPECT_NE(0xFFFFFFu, Pixel24(r, 5, 5));
}

TEST_F(DIBTransforms, BilinearSampleStaysInsideItsBlock)
{
    void *s = G(DIB24Gradient(4, 3));
    const uint8_t *px = static_cast<uint8_t *>(s) + 40;
    struct
    {
        double x, y, xm, ym;
        uint8_t b, g;
    } casos[] = {{0.5, 0.5, 1.5, 1.5, 1, 1},
                 {1.5, 1.5, 1.5, 1.5, 1, 1},
                 {2.0, 1.0, 2.0, 1.0, 2, 1},
                 {3.9, 2.9, 2.9, 1.9, 2, 1},
                 {1.75, 1.25, 1.75, 1.25, 1, 1}};
    for (auto c : casos)
    {
        double x = c.x, y = c.y;
        uint8_t bgr[3];
        InterpolaBilinealPixelDIB24(&x, &y, 4, 3, px, 12, bgr);
        EXPECT_EQ(c.xm, x);
        EXPECT_EQ(c.ym, y);
        EXPECT_EQ(c.b, bgr[0]) << c.x << " " << c.y;
        EXPECT_EQ(c.g, bgr[1]) << c.x << " " << c.y;
        EXPECT_EQ(7, bgr[2]);
    }
}

TEST_F(DIBTransforms, PatternsAlongASegment)
{
    void *p = G(DIB24Gradient(4, 2));
    const POINT a{10, 10}, b{10, 10}, c{30, 10}, d{10, 30};
    double angle = 9;
    void *r = G(RepeteixPatroDIB24(p, &a, &b, &angle, GMEM_MOVEABLE, 0));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(0, angle);
    EXPECT_EQ(4, Amplada(r));
    EXPECT_EQ(0, memcmp(static_cast<uint8_t *>(p) + 40, static_cast<uint8_t *>(r) + 40, 24));
    // Three whole lengths whatever the segment; 20 pixels long is five patterns.
    r = G(RepeteixPatroDIB24(p, &a, &c, &angle, GMEM_MOVEABLE, 3 << 4));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(12, Amplada(r));
    EXPECT_EQ(Pixel24(p, 1, 1), Pixel24(r, 9, 1));
    r = G(RepeteixPatroDIB24(p, &a, &d, &angle, GMEM_MOVEABLE, 3 << 8));
    ASSERT_NE(nullptr, r);
    EXPECT_DOUBLE_EQ(-M_PI / 2, angle);
    EXPECT_EQ(50, Amplada(r));
    EXPECT_EQ(Pixel24(p, 1, 0), Pixel24(r, 49, 0));
    // The line pattern of an 8-bit source: converted, repeated downward, turned upright.
    void *p8 = G(DIB(4, 2, 8, {0x0000FF, 0x00FF00}, {0, 1, 0, 1, 1, 0, 1, 0}));
    r = G(CreaDIBPatroSegment(p8, &a, &d, GMEM_MOVEABLE, OPCIO_PATRO_MIDA_PER_CANTONADES | 0x4));
    ASSERT_NE(nullptr, r);
    // The strip is 20 long; a pattern height is left out at each end.
    EXPECT_EQ(2, Amplada(r));
    EXPECT_EQ(16, Alcada(r));
    EXPECT_EQ(nullptr, CreaDIBPatroSegment(p8, &a, nullptr, GMEM_MOVEABLE, 0));
    EXPECT_EQ(blocs.size(), KxNombreBlocsGlobals());
}
} // namespace
