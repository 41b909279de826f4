/*
 * Checks text drawing and measuring by rendering into a 200 x 120 window and reading its pixels
 * back. The fixture makes the window and its device context anew for each test, and its helpers
 * turn the bitmap into rows of characters or into the rectangle that holds the ink. The expected
 * coordinates rest on a cell 6 pixels wide and 13 high, with a capital's ink in rows 3 to 9 and
 * columns 0 to 4. Pixels stay between draws, so tests that draw repeatedly clear the window first,
 * while colours and background mode carry over on the context.
 */
#include "win32/gdi_text.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Both pixel helpers take white as "nothing drawn". A new window must read as white too, since one
// test looks for ink without clearing first.
const COLORREF kBlanc = RGB(255, 255, 255);

class TextDC : public ::testing::Test
{
  protected:
    HWND finestra = nullptr;
    HDC dc = nullptr;

    void SetUp() override
    {
        // Each test registers the same class name and requires success, so window and text state
        // are reset before as well as after it.
        KxReiniciaFinestres();
        KxReiniciaTextDC();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "prova_text";
        ASSERT_NE(RegisterClass(&wc), 0);
        finestra =
            CreateWindow("prova_text", "", WS_POPUP, 0, 0, 200, 120, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(finestra, nullptr);
        dc = GetDC(finestra);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override
    {
        // The context is released while its window still exists; the windows are reset only
        // afterwards.
        ReleaseDC(finestra, dc);
        KxReiniciaFinestres();
        KxReiniciaTextDC();
    }

    // The size is checked here because callers index the result as y * 200 + x. The checks are
    // EXPECT since a fatal ASSERT cannot be used in a function that returns a value.
    std::vector<COLORREF> Pixels() const
    {
        int w, h;
        std::vector<COLORREF> px;
        EXPECT_TRUE(KxBitmapFinestra(finestra, w, h, px));
        EXPECT_EQ(200, w);
        EXPECT_EQ(120, h);
        return px;
    }

    // Rows of a region as text: '#' the colour `tinta`, '.' white, 'o' any other colour.
    std::vector<std::string> Regio(int x, int y, int w, int h, COLORREF tinta = RGB(0, 0, 0)) const
    {
        // The region must lie inside the 200 x 120 window, as nothing below clips it.
        std::vector<COLORREF> px = Pixels();
        std::vector<std::string> r;
        for (int j = y; j < y + h; ++j)
        {
            std::string fila;
            for (int i = x; i < x + w; ++i)
            {
                COLORREF c = px[static_cast<size_t>(j) * 200 + i];
                fila += c == tinta ? '#' : c == kBlanc ? '.' : 'o';
            }
            r.push_back(fila);
        }
        return r;
    }

    // Smallest rectangle holding every pixel that is not white (right and bottom excluded).
    RECT Tinta() const
    {
        std::vector<COLORREF> px = Pixels();
        // The rectangle starts inside out, so the first inked pixel sets all four edges. With no
        // ink it stays that way, and left >= right means a blank window.
        RECT r{200, 120, 0, 0};
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                if (px[static_cast<size_t>(y) * 200 + x] != kBlanc)
                {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }

    // Only pixels are reset: the context keeps its text colour, background colour and mode. The
    // stock white brush is used, so the background colour set on the context does not matter.
    void Esborra()
    {
        RECT tot{0, 0, 200, 120};
        FillRect(dc, &tot, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
};

TEST_F(TextDC, TextOutDrawsTheGlyphInItsCellOverTheBackground)
{
    EXPECT_TRUE(TextOut(dc, 10, 20, "H", 1));
    // 'H' takes rows 3 to 9 of its 13-row cell, columns 0 to 4 of 6; the opaque white background
    // leaves the rest of the cell white.
    std::vector<std::string> esperat = {"......", "......", "......", "#...#.", "#...#.", "#...#.", "#####.",
                                        "#...#.", "#...#.", "#...#.", "......", "......", "......"};
    EXPECT_EQ(esperat, Regio(10, 20, 6, 13));

    Esborra();
    // Both setters return the previous colour, so these lines also check the defaults, white
    // background and black text.
    EXPECT_EQ(kBlanc, SetBkColor(dc, RGB(255, 0, 0)));
    EXPECT_EQ(RGB(0, 0, 0), SetTextColor(dc, RGB(0, 0, 255)));
    EXPECT_TRUE(TextOut(dc, 10, 20, "Hi", 2));
    RECT r = Tinta();
    EXPECT_EQ((std::vector<LONG>{10, 20, 22, 33}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}))
        << "the background fills both cells, 12 x 13";
    // Row 26 is row 6 of the cell, the crossbar of the 'H'. The stem of the 'i' falls in column 2
    // of the second cell, and the sixth column of the 'H' cell shows only background.
    std::vector<std::string> fila = Regio(10, 26, 12, 1, RGB(0, 0, 255));
    EXPECT_EQ("#####ooo#ooo", fila[0]) << "blue ink on red";

    Esborra();
    EXPECT_EQ(OPAQUE, SetBkMode(dc, TRANSPARENT));
    EXPECT_TRUE(TextOut(dc, 10, 20, "H", 1));
    r = Tinta();
    // Ink covers columns 10 to 14 and rows 23 to 29; right and bottom are one past the last inked
    // pixel, hence 15 and 30.
    EXPECT_EQ((std::vector<LONG>{10, 23, 15, 30}), (std::vector<LONG>{r.left, r.top, r.right, r.bottom}))
        << "a transparent background leaves all but the ink";
}

TEST_F(TextDC, AccentedLettersAndUnknownCharacters)
{
    // With the background transparent, the rectangle from Tinta() measures the glyph alone and not
    // its whole cell.
    SetBkMode(dc, TRANSPARENT);
    struct Cas
    {
        const char *text;
        int dalt, baix; // first and last rows with ink, in the cell
    } casos[] = {
        {"E", 3, 9},     {"\xC9", 1, 9}, // the acute sits above the capital
        {"e", 5, 9},     {"\xE8", 3, 9}, // and above the small letter
        {"\xE7", 5, 11},                 // the cedilla goes below the baseline
        {"g", 5, 11},    {"\xB7", 6, 6}, // the middle dot of "l\xB7l"
        {"\x01", 3, 9},                  // no glyph: a box
    };
    for (const Cas &c : casos)
    {
        Esborra();
        // The length is counted in bytes, and each accented letter is a single byte.
        ASSERT_TRUE(TextOut(dc, 0, 0, c.text, 1));
        RECT r = Tinta();
        EXPECT_EQ(c.dalt, r.top) << c.text;
        EXPECT_EQ(c.baix, r.bottom - 1) << c.text;
    }
    Esborra();
    TextOut(dc, 0, 0, "\x01", 1);
    std::vector<std::string> caixa = {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"};
    EXPECT_EQ(caixa, Regio(0, 3, 5, 7));

    // Letters with and without their marks differ only in the marks.
    Esborra();
    TextOut(dc, 0, 0, "a\xE0\xE1\xE4", 4);
    // The cells start at x = 0 and 6. Rows 5 to 9 hold the body of the letter, while rows 3 and 4,
    // compared below, hold its mark.
    std::vector<std::string> a = Regio(0, 5, 5, 5), agreu = Regio(6, 5, 5, 5);
    EXPECT_EQ(a, agreu);
    EXPECT_NE(Regio(6, 3, 5, 2), Regio(12, 3, 5, 2)) << "grave and acute";
    EXPECT_NE(Regio(12, 3, 5, 2), Regio(18, 3, 5, 2)) << "acute and diaeresis";
}

TEST_F(TextDC, TextExtent)
{
    struct Cas
    {
        const char *text;
        int n;
        // The width is 6 pixels for each character counted by n, not by the string's length:
        // "abcdef" with n = 2 gives 12. A tab counts as one ordinary cell here.
        LONG cx;
    } casos[] = {{"", 0, 0}, {"a", 1, 6}, {"abc", 3, 18}, {"abcdef", 2, 12}, {"a\tb", 3, 18}};
    for (const Cas &c : casos)
    {
        // The -1 values would show a field left unwritten; empty text must still give a width of 0
        // and a height of 13.
        SIZE s{-1, -1};
        EXPECT_TRUE(GetTextExtentPoint32(dc, c.text, c.n, &s)) << c.text;
        EXPECT_EQ(c.cx, s.cx) << c.text;
        EXPECT_EQ(13, s.cy) << c.text;
    }
    SIZE s;
    EXPECT_FALSE(GetTextExtentPoint32(dc, "a", -1, &s));
    EXPECT_FALSE(GetTextExtentPoint32(dc, "a", 1, nullptr));
    EXPECT_FALSE(GetTextExtentPoint32(nullptr, "a", 1, &s));
    HDC pantalla = GetDC(nullptr);
    ASSERT_NE(pantalla, nullptr);
    EXPECT_TRUE(GetTextExtentPoint32(pantalla, "ab", 2, &s)) << "a display context measures too";
    EXPECT_TRUE(TextOut(pantalla, 0, 0, "ab", 2)) << "and draws nowhere";
    ReleaseDC(nullptr, pantalla);
    // The handle is used after its release on purpose: calls on it must fail, each with its own
    // failure value.
    EXPECT_FALSE(TextOut(pantalla, 0, 0, "ab", 2)) << "a released context";
    EXPECT_EQ(CLR_INVALID, SetTextColor(pantalla, 0));
    // Mode 3 is neither TRANSPARENT nor OPAQUE, so it is refused with 0.
    EXPECT_EQ(0, SetBkMode(dc, 3));
}

TEST_F(TextDC, DrawTextPlacesASingleLine)
{
    SetBkMode(dc, TRANSPARENT);
    struct Cas
    {
        UINT format;
        // The rectangle is 120 x 40 at (10, 20) and "HHH" is 18 wide, so centring gives x = 10 +
        // 51 = 61. The result runs from the rectangle's top to the bottom of the text: centred
        // vertically, 13 rows of offset plus 13 of text give 26.
        LONG x, y; // top left corner of the first cell
        int resultat;
    } casos[] = {
        {DT_LEFT, 10, 20, 13},
        {DT_CENTER, 10 + (120 - 18) / 2, 20, 13},
        {DT_RIGHT, 130 - 18, 20, 13},
        {DT_SINGLELINE | DT_VCENTER, 10, 20 + (40 - 13) / 2, (40 - 13) / 2 + 13},
        {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 130 - 18, 60 - 13, 40},
        {DT_VCENTER, 10, 20, 13}, // only a single line is placed vertically
    };
    for (const Cas &c : casos)
    {
        Esborra();
        RECT r{10, 20, 130, 60};
        EXPECT_EQ(c.resultat, DrawText(dc, "HHH", -1, &r, c.format)) << c.format;
        RECT t = Tinta();
        EXPECT_EQ(c.x, t.left) << c.format;
        // A capital leaves the top three rows of its cell empty, and the last column of the third
        // cell is blank, so the ink ends at 17 and not 18.
        EXPECT_EQ(c.y + 3, t.top) << c.format;
        EXPECT_EQ(c.x + 17, t.right) << c.format;
        // Without DT_CALCRECT the rectangle must come back unchanged.
        EXPECT_EQ((std::vector<LONG>{10, 20, 130, 60}),
                  (std::vector<LONG>{r.left, r.top, r.right, r.bottom}));
    }
    RECT r{0, 0, 10, 10};
    EXPECT_EQ(0, DrawText(nullptr, "a", 1, &r, 0));
    EXPECT_EQ(0, DrawText(dc, "a", 1, nullptr, 0));
    // Length -1 means the text ends at its null character; another negative length is refused.
    EXPECT_EQ(0, DrawText(dc, "a", -2, &r, 0));
}

TEST_F(TextDC, DrawTextMeasuresLinesWordsAndTabs)
{
    struct Cas
    {
        const char *text;
        UINT format;
        LONG amplada; // of the rectangle given
        // These are sizes, added to the rectangle's corner below. Tab stops lie 8 cells, or 48
        // pixels, apart: "a\tb" ends at 48 + 6 = 54, and nine letters (54) move on to 96 and end
        // at 102. With DT_SINGLELINE a line break takes a cell, so "a\nbb" is 4 cells wide.
        LONG right, bottom;
    } casos[] = {
        {"", 0, 100, 0, 0},
        {"abc", 0, 100, 18, 13},
        {"abc", DT_SINGLELINE, 5, 18, 13},
        {"a\r\nbb\nccc\rd", 0, 100, 18, 52}, // CR LF, LF and CR each end a line
        {"a\n", 0, 100, 6, 13},              // a final line break opens no line
        {"a\n\nb", 0, 100, 6, 39},
        {"a\nbb", DT_SINGLELINE, 100, 24, 13},
        {"one two three", DT_WORDBREAK, 50, 42, 26}, // "one two" / "three"
        {"one two three", 0, 50, 78, 13},
        {"one   two", DT_WORDBREAK, 30, 18, 26},       // the blanks at the break go
        {"abcdefghijkl xy", DT_WORDBREAK, 30, 72, 26}, // a long word stays whole
        {"a\tb", DT_EXPANDTABS, 100, 54, 13},
        {"abcdefghi\tb", DT_EXPANDTABS, 100, 102, 13},
        {"a\tb", 0, 100, 18, 13},
        {"&File", 0, 100, 24, 13},
        {"&File", DT_NOPREFIX, 100, 30, 13},
        {"a&&b", 0, 100, 18, 13},
        {"&File", DT_HIDEPREFIX, 100, 24, 13},
    };
    for (const Cas &c : casos)
    {
        // The corner is off the origin to show that left and top stay put, and the height of 1
        // ensures that the bottom found afterwards was computed.
        RECT r{5, 7, 5 + c.amplada, 8};
        EXPECT_EQ(c.bottom, DrawText(dc, c.text, -1, &r, c.format | DT_CALCRECT)) << c.text;
        EXPECT_EQ(5, r.left) << c.text;
        EXPECT_EQ(7, r.top) << c.text;
        EXPECT_EQ(5 + c.right, r.right) << c.text;
        EXPECT_EQ(7 + c.bottom, r.bottom) << c.text;
    }
    RECT t = Tinta();
    EXPECT_GE(t.left, t.right) << "measuring draws nothing";
}

TEST_F(TextDC, DrawTextLinesClippingAndPrefix)
{
    SetBkMode(dc, TRANSPARENT);
    RECT r{10, 10, 70, 100};
    EXPECT_EQ(26, DrawText(dc, "H\nH", -1, &r, DT_CENTER));
    RECT t = Tinta();
    // The 'H' cell is centred in 60 pixels: 10 + 27 = 37. The second line starts at y = 23, so its
    // ink ends at 33.
    EXPECT_EQ((std::vector<LONG>{37, 13, 42, 33}), (std::vector<LONG>{t.left, t.top, t.right, t.bottom}))
        << "each line centred, one below the other";

    Esborra();
    r = {0, 0, 20, 13};
    DrawText(dc, "HHHHHHHHHH", -1, &r, DT_SINGLELINE);
    EXPECT_EQ(20, Tinta().right) << "clipped to the rectangle";
    Esborra();
    DrawText(dc, "HHHHHHHHHH", -1, &r, DT_SINGLELINE | DT_NOCLIP);
    // Ten cells take 60 pixels, the last column blank, so unclipped ink ends at 59.
    EXPECT_EQ(59, Tinta().right);

    // The prefixed letter is underlined at the bottom of its cell, under the letter alone.
    Esborra();
    r = {0, 0, 100, 20};
    DrawText(dc, "a&Bc", -1, &r, 0);
    // Row 11 lies below the letters, and the line spans all six columns of the 'B' cell, including
    // the gap that its glyph leaves.
    EXPECT_EQ((std::vector<std::string>{"......######......"}), Regio(0, 11, 18, 1));
    Esborra();
    DrawText(dc, "a&Bc", -1, &r, DT_HIDEPREFIX);
    EXPECT_EQ((std::vector<std::string>{".................."}), Regio(0, 11, 18, 1));
    std::vector<std::string> sense = Regio(0, 0, 18, 13);
    Esborra();
    TextOut(dc, 0, 0, "aBc", 3);
    EXPECT_EQ(sense, Regio(0, 0, 18, 13)) << "the '&' takes no room";
}

TEST_F(TextDC, EllipsesShowWhatTheTextWouldBe)
{
    struct Cas
    {
        const char *text;
        UINT format;
        LONG amplada;
        const char *vist;
    } casos[] = {
        {"abcdefghij", DT_END_ELLIPSIS | DT_SINGLELINE, 36, "abc..."},
        {"abcdefghij", DT_END_ELLIPSIS | DT_SINGLELINE, 60, "abcdefghij"},
        {"C:\\folder\\sub\\file.txt", DT_PATH_ELLIPSIS | DT_SINGLELINE, 90, "C:\\...\\file.txt"},
        {"C:\\folder\\sub\\file.txt", DT_PATH_ELLIPSIS | DT_SINGLELINE, 60, "...\\fil..."},
        {"nopath_at_all", DT_PATH_ELLIPSIS | DT_SINGLELINE, 48, "nopat..."},
    };
    for (const Cas &c : casos)
    {
        Esborra();
        std::string text = c.text;
        RECT r{0, 0, c.amplada, 13};
        DrawText(dc, text.c_str(), -1, &r, c.format);
        EXPECT_EQ(c.text, text) << "the caller's text is left as it was";
        // 150 columns exceed the 132 that the longest text would take whole, so ink outside the
        // rectangle would be seen too.
        std::vector<std::string> dibuixat = Regio(0, 0, 150, 13);
        Esborra();
        TextOut(dc, 0, 0, c.vist, static_cast<int>(strlen(c.vist)));
        EXPECT_EQ(Regio(0, 0, 150, 13), dibuixat) << c.vist;
    }
}

TEST_F(TextDC, ChildWindowsDrawAtTheirPlaceAndWithinThem)
{
    HWND filla = CreateWindow("prova_text", "", WS_CHILD | WS_VISIBLE, 50, 40, 30, 20, finestra, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(filla, nullptr);
    HDC dcf = GetDC(filla);
    SetBkMode(dcf, TRANSPARENT);
    EXPECT_TRUE(TextOut(dcf, 0, 0, "HHHHHHHHHH", 10));
    // The pixels read are those of the parent window, so the child's text shows at the child's
    // offset.
    RECT t = Tinta();
    // The child is 30 wide, room for five cells; the fifth ends in a blank column, so ink stops at
    // 50 + 29 = 79.
    EXPECT_EQ((std::vector<LONG>{50, 43, 79, 50}), (std::vector<LONG>{t.left, t.top, t.right, t.bottom}));
    ReleaseDC(filla, dcf);
}
} // namespace
