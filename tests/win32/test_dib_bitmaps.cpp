#include "win32/dib_bitmaps.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(DIBBitmaps, ABitmapKeepsItsOwnCopyOfThePixels)
{
    KxReiniciaFinestres();
    // 3 x 2, 8 bits, bottom row first.
    std::vector<uint8_t> dib(40 + 8 + 8, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 3;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biClrUsed = 2;
    memcpy(dib.data(), &h, 40);
    const uint8_t taula[8] = {0, 0, 255, 0, 0, 255, 0, 0};
    memcpy(dib.data() + 40, taula, 8);
    const uint8_t px[8] = {0, 1, 1, 0, 1, 0, 0, 0};
    memcpy(dib.data() + 48, px, 8);
    HBITMAP b = CreateDIBitmap(nullptr, reinterpret_cast<BITMAPINFOHEADER *>(dib.data()), CBM_INIT,
                               dib.data() + 48, reinterpret_cast<BITMAPINFO *>(dib.data()), DIB_RGB_COLORS);
    ASSERT_NE(nullptr, b);
    std::fill(dib.begin(), dib.end(), 0);
    int w = 0, a = 0;
    std::vector<COLORREF> p;
    ASSERT_TRUE(KxPixelsBitmap(b, &w, &a, &p));
    EXPECT_EQ(3, w);
    EXPECT_EQ(2, a);
    const COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0);
    EXPECT_EQ((std::vector<COLORREF>{G, R, R, R, G, G}), p);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_FALSE(KxPixelsBitmap(b, nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, CreateDIBitmap(nullptr, &h, CBM_INIT, nullptr, nullptr, DIB_RGB_COLORS));
    HBITMAP buit = CreateDIBitmap(nullptr, &h, 0, nullptr, nullptr, DIB_RGB_COLORS);
    ASSERT_TRUE(KxPixelsBitmap(buit, &w, &a, &p));
    EXPECT_EQ(6u, p.size());
    DeleteObject(buit);
}

// The colour table is sized from the fields a header holds whole: colours used from 36 bytes,
// important colours from 40; the bytes after a shorter header are its table, never a field.
TEST(DIBBitmaps, TheColourCountReadsOnlyTheHeadersOwnFields)
{
    struct CAS
    {
        uint32_t mida;
        uint16_t bits;
        uint64_t colors;
    };
    const CAS casos[] = {{12, 8, 256}, {12, 24, 0},  {16, 8, 256}, {35, 8, 256},  {36, 8, 16}, {36, 24, 16},
                         {39, 8, 16},  {40, 8, 100}, {40, 4, 16},  {40, 24, 100}, {64, 8, 100}};
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.mida);
        // Colours used 16 at bytes 32-35 and 100 at 36-39, inside the header or not.
        std::vector<uint8_t> cap(64, 0);
        cap[0] = static_cast<uint8_t>(c.mida);
        cap[c.mida == 12 ? 10 : 14] = static_cast<uint8_t>(c.bits);
        if (c.mida != 12) cap[32] = 16;
        cap[36] = 100;
        EXPECT_EQ(c.colors, KxColorsTaulaDIB(cap.data()));
    }

    // The Windows layer's bitmap of a 36-byte header, colours used 1: the entry that follows the
    // header is index 0, and index 1 lies past the table (black).
    std::vector<uint8_t> dib(36 + 4 + 4, 0);
    dib[0] = 36;
    dib[4] = 2;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 8;
    dib[32] = 1;
    dib[36] = 100;
    dib[41] = 1;
    KxReiniciaFinestres();
    HBITMAP b = CreateDIBitmap(nullptr, reinterpret_cast<BITMAPINFOHEADER *>(dib.data()), CBM_INIT,
                               dib.data() + 40, reinterpret_cast<BITMAPINFO *>(dib.data()), DIB_RGB_COLORS);
    ASSERT_NE(nullptr, b);
    std::vector<COLORREF> p;
    ASSERT_TRUE(KxPixelsBitmap(b, nullptr, nullptr, &p));
    EXPECT_EQ((std::vector<COLORREF>{RGB(0, 0, 100), RGB(0, 0, 0)}), p);
    DeleteObject(b);
}
} // namespace
