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
} // namespace
