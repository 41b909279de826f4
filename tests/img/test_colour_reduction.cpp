#include "helpers/rel_fixture.h"

#include "general/random.h"
#include "img/colour_reduction.h"
#include "messages/general.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace kxrel;

// A colour cube of side n reached as cub[r][g][b].
class Cub
{
  public:
    explicit Cub(uint32_t n) : n_(n), valors_(static_cast<size_t>(n) * n * n, 0), files_(n * n), plans_(n)
    {
        for (uint32_t r = 0; r < n; r++)
        {
            for (uint32_t g = 0; g < n; g++)
                files_[r * n + g] = &valors_[(static_cast<size_t>(r) * n + g) * n];
            plans_[r] = &files_[r * n];
        }
    }
    int32_t ***Punter() { return plans_.data(); }
    int32_t &operator()(uint32_t r, uint32_t g, uint32_t b)
    {
        return valors_[(static_cast<size_t>(r) * n_ + g) * n_ + b];
    }

  private:
    uint32_t n_;
    std::vector<int32_t> valors_;
    std::vector<int32_t *> files_;
    std::vector<int32_t **> plans_;
};

typedef std::tuple<int, int, int> RGB;

// `n_cel` cells of a cube of side 32 chosen by a fixed sequence among those whose components are
// all at least `minim`, with counts from 1 to 1000; their counts by colour.
std::map<RGB, int32_t> Omple(Cub *c, uint32_t n_cel, uint32_t minim)
{
    std::map<RGB, int32_t> cels;
    uint64_t s = 12345;
    const uint32_t amplada = 32 - minim;
    while (cels.size() < n_cel)
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        const int r = static_cast<int>(minim + (s >> 20) % amplada),
                  g = static_cast<int>(minim + (s >> 30) % amplada),
                  b = static_cast<int>(minim + (s >> 40) % amplada);
        if (r == 31 && g == 31 && b == 31) continue;
        RGB k{r, g, b};
        if (cels.count(k)) continue;
        int32_t v = static_cast<int32_t>(1 + (s >> 50) % 1000);
        cels[k] = v;
        (*c)(r, g, b) = v;
    }
    return cels;
}

struct Progres
{
    std::vector<std::string> texts;
    static void Rep(void *context, const char *text)
    {
        static_cast<Progres *>(context)->texts.push_back(text);
    }
};

class ReduccioColorsTest : public RelTest
{
};

TEST_F(ReduccioColorsTest, UpTo2500CellsAreListedUnchanged)
{
    Cub c(32);
    // 2498 cells and the two reserved corners make 2500.
    std::map<RGB, int32_t> cels = Omple(&c, 2498, 1);
    Progres pr;
    uint32_t n = 0;
    COLOR_LLISTA *l = SimplificaColors(&n, c.Punter(), 32, &pr, Progres::Rep, 0);
    ASSERT_NE(nullptr, l);
    ASSERT_EQ(2500u, n);
    ASSERT_EQ(1u, pr.texts.size());
    EXPECT_EQ(FormataMissatge(msg_general::Colors_sense_reduir_u, 2500u), pr.texts[0]);
    // Black and white first with their marks, then the counts descending as unsigned numbers.
    EXPECT_EQ((RGB{0, 0, 0}), (RGB{l[0].vermell, l[0].verd, l[0].blau}));
    EXPECT_EQ(-2 - 2500, l[0].n);
    EXPECT_EQ((RGB{31, 31, 31}), (RGB{l[1].vermell, l[1].verd, l[1].blau}));
    EXPECT_EQ(-3 - 2500, l[1].n);
    for (uint32_t i = 2; i < n; i++)
    {
        EXPECT_EQ(cels.at(RGB{l[i].vermell, l[i].verd, l[i].blau}), l[i].n);
        if (i > 2)
        {
            EXPECT_GE(l[i - 1].n, l[i].n);
        }
    }
    free(l);

    // Without reservation the corners are ordinary cells; no callback is fine.
    Cub d(32);
    Omple(&d, 100, 1);
    l = SimplificaColors(&n, d.Punter(), 32, nullptr, nullptr, SIMPLIFICA_COLORS_SENSE_RESERVA);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(100u, n);
    free(l);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ReduccioColorsTest, MoreThan2500CellsAreMergedTo2500TheSameWayEveryTime)
{
    std::vector<std::vector<std::tuple<int, int, int, int32_t>>> llistes;
    for (int vegada = 0; vegada < 2; vegada++)
    {
        Cub c(32);
        std::map<RGB, int32_t> cels = Omple(&c, 2598, 8);
        int64_t total = 0;
        for (const auto &e : cels)
            total += e.second;
        // Whatever the standard generator held before, the merge order is the same.
        FixaLlavorAtzar(vegada == 0 ? 7u : 99u);
        Progres pr;
        uint32_t n = 0;
        COLOR_LLISTA *l = SimplificaColors(&n, c.Punter(), 32, &pr, Progres::Rep, 0);
        ASSERT_NE(nullptr, l);
        ASSERT_EQ(2500u, n);
        ASSERT_EQ(2u, pr.texts.size());
        EXPECT_EQ(FormataMissatge(msg_general::Reduint_colors_u, 2600u), pr.texts[0]);
        EXPECT_EQ(Msg(msg_general::Colors_reduits), pr.texts[1]);
        EXPECT_EQ((RGB{0, 0, 0}), (RGB{l[0].vermell, l[0].verd, l[0].blau}));
        EXPECT_EQ(-2, l[0].n);
        EXPECT_EQ((RGB{31, 31, 31}), (RGB{l[1].vermell, l[1].verd, l[1].blau}));
        EXPECT_EQ(-3, l[1].n);
        int64_t suma = 0;
        std::vector<std::tuple<int, int, int, int32_t>> v;
        for (uint32_t i = 0; i < n; i++)
        {
            v.emplace_back(l[i].vermell, l[i].verd, l[i].blau, l[i].n);
            if (i < 2) continue;
            suma += l[i].n;
            // A survivor is a cell that was occupied, holding at least its own count.
            auto it = cels.find(RGB{l[i].vermell, l[i].verd, l[i].blau});
            ASSERT_NE(cels.end(), it);
            EXPECT_GE(l[i].n, it->second);
            if (i > 2)
            {
                EXPECT_GE(static_cast<uint32_t>(l[i - 1].n), static_cast<uint32_t>(l[i].n));
            }
        }
        EXPECT_EQ(total, suma) << "merged counts are added, none is lost";
        llistes.push_back(v);
        free(l);
    }
    EXPECT_EQ(llistes[0], llistes[1]);
}

TEST_F(ReduccioColorsTest, WithoutReservationTheCornersMergeLikeAnyCell)
{
    Cub c(32);
    std::map<RGB, int32_t> cels = Omple(&c, 2700, 0);
    c(0, 0, 0) = 5;
    c(31, 31, 31) = 6;
    int64_t total = 11;
    for (const auto &e : cels)
        total += e.second;
    uint32_t n = 0;
    COLOR_LLISTA *l = SimplificaColors(&n, c.Punter(), 32, nullptr, nullptr, SIMPLIFICA_COLORS_SENSE_RESERVA);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(2500u, n);
    int64_t suma = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        EXPECT_GT(l[i].n, 0);
        suma += l[i].n;
    }
    EXPECT_EQ(total, suma);
    free(l);
}

TEST_F(ReduccioColorsTest, NearestListedColour)
{
    const COLOR_LLISTA l[] = {
        {10, 10, 10, 5}, {20, 20, 20, 4}, {12, 10, 10, 3}, {8, 10, 10, 2}, {200, 0, 0, 1}};
    struct CAS
    {
        uint8_t t, r, g, b;
        uint32_t esperat;
    } casos[] = {
        {0, 20, 20, 20, 1},     // exact
        {0, 21, 20, 20, 0},     // t 0: only an exact colour
        {1, 21, 20, 20, 1},     // within 3
        {2, 10, 10, 10, 0},     // an exact colour returns at once
        {1, 11, 10, 10, 2},     // equal distances to entries 0 and 2: the later wins
        {3, 9, 10, 10, 3},      // entries 0 and 3 at 1: the later
        {10, 100, 100, 100, 0}, // none within 30
        {255, 190, 5, 0, 4},
    };
    for (const CAS &c : casos)
        EXPECT_EQ(c.esperat, CercaColorProper(l, 5, c.t, c.r, c.g, c.b))
            << int(c.t) << " " << int(c.r) << " " << int(c.g) << " " << int(c.b);
    EXPECT_EQ(0u, CercaColorProper(l, 0, 255, 1, 2, 3));
}

TEST_F(ReduccioColorsTest, ColourSpaces)
{
    double h, s, i;
    RGBaIHS(128, 128, 128, &h, &s, &i);
    EXPECT_EQ(0.0, h);
    EXPECT_NEAR(2.0 / std::sqrt(6.0), s, 1e-12) << "blue nudged to 127";
    EXPECT_NEAR(384.0 / std::sqrt(3.0), i, 1e-12) << "from the given components";
    RGBaIHS(255, 255, 255, &h, &s, &i);
    EXPECT_GT(s, 0.0);
    RGBaIHS(0, 0, 0, &h, &s, &i);
    EXPECT_GT(s, 0.0) << "black moves red up";

    uint8_t h8, s8, i8;
    struct CAS8
    {
        uint8_t r, g, b, h, s, i;
    } casos[] = {
        {128, 128, 128, 0, 0, 128},
        {255, 0, 0, 171, 255, 85},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 255, 0, 255, 85}, // half a turn: 0 rather than 256
    };
    for (const CAS8 &c : casos)
    {
        RGBaIHS8(c.r, c.g, c.b, &h8, &s8, &i8);
        EXPECT_EQ(c.h, h8) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        EXPECT_EQ(c.s, s8);
        EXPECT_EQ(c.i, i8);
    }
    // A colour with x = 0 that is not grey keeps its hue.
    RGBaIHS8(0, 30, 15, &h8, &s8, &i8);
    EXPECT_NE(0, s8);

    struct LIMIT
    {
        double v;
        uint8_t esperat;
    } limits[] = {{255.9, 255}, {254.9, 254}, {-3, 0}, {0, 0}, {300, 255}, {0.7, 0}, {NAN, 0}, {1e300, 255}};
    for (const LIMIT &l : limits)
        EXPECT_EQ(l.esperat, LimitaByte(l.v)) << l.v;
}

TEST_F(ReduccioColorsTest, RoundTripsThroughIhs)
{
    int pitjor8 = 0, pitjor = 0;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
            {
                uint8_t h8, s8, i8, r2, g2, b2;
                RGBaIHS8(r, g, b, &h8, &s8, &i8);
                IHS8aRGB(h8, s8, i8, &r2, &g2, &b2);
                const int e = std::max({std::abs(r2 - r), std::abs(g2 - g), std::abs(b2 - b)});
                // A hue step of 1/256 of a turn moves a strongly saturated colour by up to 2.
                EXPECT_LE(e, s8 < 140 ? 1 : 2) << r << " " << g << " " << b;
                pitjor8 = std::max(pitjor8, e);

                double h, s, i;
                RGBaIHS(r, g, b, &h, &s, &i);
                IHSaRGB(h, s, i, &r2, &g2, &b2);
                pitjor = std::max(pitjor, std::max({std::abs(r2 - r), std::abs(g2 - g), std::abs(b2 - b)}));
            }
    EXPECT_LE(pitjor8, 2);
    EXPECT_LE(pitjor, 1);
}

TEST_F(ReduccioColorsTest, PaletteFilesAsColourLists)
{
    std::ofstream(dir / "p.p25", std::ios::binary) << "0 255 0 0\n1 0 255 0\n2 0 0 255\n";
    uint32_t n = 0;
    int32_t nodata = 7;
    COLOR_LLISTA *l = CarregaLlistaColorsPaleta(&n, &nodata, 32, Nom("p.p25").c_str());
    ASSERT_NE(nullptr, l);
    ASSERT_EQ(3u, n);
    EXPECT_EQ(-1, nodata);
    EXPECT_EQ(31, l[0].vermell);
    EXPECT_EQ(0, l[0].verd);
    EXPECT_EQ(31, l[1].verd);
    EXPECT_EQ(31, l[2].blau);
    EXPECT_EQ(3, l[0].n);
    EXPECT_EQ(1, l[2].n);
    free(l);
    EXPECT_EQ(nullptr, CarregaLlistaColorsPaleta(&n, &nodata, 32, Nom("cap.p25").c_str()));
    EXPECT_EQ(0u, n);
}
} // namespace
