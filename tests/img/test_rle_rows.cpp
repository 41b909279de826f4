#include "img_rows_fixture.h"

#include "img/img_cell_values.h"
#include "img/rle_rows.h"

#include <cmath>
#include <random>

namespace
{
using namespace kximg;

class RLERows : public FilesIMGTest
{
};

std::vector<uint8_t> CodificaBytes(const std::vector<uint8_t> &fila, int32_t opcio)
{
    std::vector<uint8_t> sortida(2 * fila.size());
    int32_t n = CodificaFilaRLE(-1, fila.data(), static_cast<int32_t>(fila.size()), sortida.data(), opcio);
    sortida.resize(static_cast<size_t>(n));
    return sortida;
}

// Cells of one row back from its encoding, in the plain type's bytes.
struct Descodificada
{
    RESULTAT_FILA_RLE resultat;
    std::vector<uint8_t> cells;
};
Descodificada Descodifica(const std::vector<uint8_t> &codificada, int32_t columnes, int s,
                          bool farciment = false)
{
    Descodificada d{FILA_RLE_CORRECTA, std::vector<uint8_t>(static_cast<size_t>(columnes) * s, 0xEE)};
    FONT_RLE_MEMORIA font{codificada.data(), codificada.data() + codificada.size()};
    struct
    {
        uint8_t *p;
        int s;
        void Repeteix(const uint8_t *v, int32_t n, int32_t primera)
        {
            for (int32_t i = 0; i < n; i++)
                memcpy(p + static_cast<size_t>(primera + i) * s, v, static_cast<size_t>(s));
        }
        void Copia(const uint8_t *v, int32_t m, int32_t primera)
        {
            memcpy(p + static_cast<size_t>(primera) * s, v, static_cast<size_t>(m) * s);
        }
    } desti{d.cells.data(), s};
    d.resultat = DescodificaFilaRLE(font, desti, columnes, s, farciment);
    return d;
}

TEST_F(RLERows, ByteRowsEncodeAsTheGrammarSays)
{
    struct
    {
        std::vector<uint8_t> fila;
        int32_t opcio;
        std::vector<uint8_t> esperat;
    } casos[] = {
        {{5, 5, 5, 7}, 0, {3, 5, 1, 7}},
        {{5, 5, 5, 7}, 1, {3, 5, 1, 7}},
        {{1, 2, 3, 4, 4}, 1, {0, 3, 1, 2, 3, 2, 4}},
        {{1, 2, 3, 4, 4}, 0, {1, 1, 1, 2, 1, 3, 2, 4}},
        {{1, 2, 3, 4, 5}, 1, {0, 5, 1, 2, 3, 4, 5}},
        {{1, 2}, 1, {1, 1, 1, 2}},
        {{1, 2, 3}, 1, {1, 1, 1, 2, 1, 3}},
        {{1, 2, 3, 4}, 1, {0, 4, 1, 2, 3, 4}},
        {{9}, 1, {1, 9}},
        // A literal group needs a pending single value and three more that differ in turn.
        {{1, 2, 2, 3, 4, 5}, 1, {1, 1, 2, 2, 1, 3, 1, 4, 1, 5}},
        {{2, 2, 1, 3, 4, 5}, 1, {2, 2, 0, 4, 1, 3, 4, 5}},
        {std::vector<uint8_t>(600, 8), 1, {255, 8, 255, 8, 90, 8}},
    };
    for (const auto &c : casos)
    {
        EXPECT_EQ(c.esperat, CodificaBytes(c.fila, c.opcio)) << c.fila.size() << " option " << c.opcio;
        Descodificada d = Descodifica(c.esperat, static_cast<int32_t>(c.fila.size()), 1);
        EXPECT_EQ(FILA_RLE_CORRECTA, d.resultat);
        EXPECT_EQ(c.fila, d.cells);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RLERows, LiteralGroupsStopAt255AndStartAgain)
{
    std::vector<uint8_t> fila(300);
    for (size_t i = 0; i < fila.size(); i++)
        fila[i] = static_cast<uint8_t>(i % 250);
    std::vector<uint8_t> c = CodificaBytes(fila, 1);
    ASSERT_EQ(2u + 255 + 2 + 45, c.size());
    EXPECT_EQ(0, c[0]);
    EXPECT_EQ(255, c[1]);
    EXPECT_EQ(0, c[257]);
    EXPECT_EQ(45, c[258]);
    EXPECT_EQ(fila, Descodifica(c, 300, 1).cells);

    // 256 different values: the group is full when it reaches the last one, which goes as a run.
    fila.resize(256);
    for (size_t i = 0; i < fila.size(); i++)
        fila[i] = static_cast<uint8_t>(i);
    c = CodificaBytes(fila, 1);
    ASSERT_EQ(2u + 255 + 2, c.size());
    EXPECT_EQ(1, c[257]);
    EXPECT_EQ(255, c[258]);
}

// Every code, both options, rows with runs, literals and lone values: the encoding never passes
// (s + 1) x columns bytes and decodes to the row; the encoder from doubles gives the same bytes
// for values that the type holds exactly.
TEST_F(RLERows, EveryCodeRoundTripsWithinTheWorstCaseSize)
{
    std::mt19937 atzar(49);
    for (int8_t codi : {-1, -2, -3, -4, -5, -8})
    {
        const int s = MidaValorCodiIMG(codi);
        for (int32_t columnes : {1, 2, 3, 4, 5, 17, 255, 256, 257, 600, 1000})
            for (int alfabet : {1, 2, 3, 200})
            {
                std::vector<double> dobles(static_cast<size_t>(columnes));
                std::uniform_int_distribution<int> tria(0, alfabet - 1), repeteix(0, 3);
                for (size_t i = 0; i < dobles.size(); i++)
                    dobles[i] =
                        i && repeteix(atzar) == 0 ? dobles[i - 1] : tria(atzar) - (codi == -2 ? 100 : 0);
                std::vector<uint8_t> propi(static_cast<size_t>(columnes) * s);
                for (int32_t i = 0; i < columnes; i++)
                    PosaValorCellaIMG(codi, &propi[static_cast<size_t>(i) * s], dobles[i]);
                for (int32_t opcio : {0, 1})
                {
                    std::vector<uint8_t> a(static_cast<size_t>(s + 1) * columnes + 16, 0xCD);
                    std::vector<uint8_t> b(a.size(), 0xCD);
                    int32_t na = CodificaFilaRLE(codi, propi.data(), columnes, a.data(), opcio);
                    int32_t nb = CodificaFilaRLEDesDeDouble(codi, dobles.data(), columnes, b.data(), opcio);
                    ASSERT_LE(na, (s + 1) * columnes);
                    ASSERT_EQ(na, nb);
                    a.resize(static_cast<size_t>(na));
                    b.resize(static_cast<size_t>(nb));
                    ASSERT_EQ(a, b) << int(codi) << " " << columnes;
                    Descodificada d = Descodifica(a, columnes, s);
                    ASSERT_EQ(FILA_RLE_CORRECTA, d.resultat);
                    ASSERT_EQ(propi, d.cells) << int(codi) << " " << columnes << " " << opcio;
                }
            }
    }
    EXPECT_TRUE(Caixes().empty());
}

// Byte rows take a path of their own that looks at eight cells at a time; the encoder from doubles
// compares cell by cell, so both must give the same bytes wherever a run or a literal group ends
// within or across those eight cells, and at the limits of 255 cells and of the row.
TEST_F(RLERows, ByteRowsMatchTheCellByCellEncoderAtEveryOffset)
{
    std::vector<std::vector<uint8_t>> files;
    std::mt19937 atzar(7);
    // Noisy gradients (mostly literal groups broken by short runs), every length up to 40.
    for (int32_t n = 1; n <= 40; n++)
        for (int soroll : {2, 12})
        {
            std::vector<uint8_t> f(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; i++)
                f[i] = static_cast<uint8_t>(i / 7 + static_cast<int>(atzar() % soroll));
            files.push_back(f);
        }
    // Runs of lengths about 8, 32, 64, 255 and 510 after 0 to 40 other values, so that they start
    // and end at every place within a word and across the 64 marks looked at together.
    for (int32_t llarg : {1, 2, 3, 7, 8, 9, 15, 16, 17, 20, 31, 32, 33, 40, 47, 48, 49, 56, 63, 64, 65, 100, 253,
                          254, 255, 256, 257, 509, 510, 511})
        for (int32_t davant = 0; davant <= 40; davant++)
            for (int32_t darrere : {0, 1, 2, 3, 9})
            {
                std::vector<uint8_t> f;
                for (int32_t i = 0; i < davant; i++)
                    f.push_back(static_cast<uint8_t>(100 + i));
                f.insert(f.end(), static_cast<size_t>(llarg), 7);
                for (int32_t i = 0; i < darrere; i++)
                    f.push_back(static_cast<uint8_t>(200 + i));
                files.push_back(f);
            }
    // Literal stretches of about 255 cells ending at the row end, before a pair or before a run.
    for (int32_t llarg = 248; llarg <= 262; llarg++)
        for (int final : {0, 1, 2})
        {
            std::vector<uint8_t> f(static_cast<size_t>(llarg));
            for (int32_t i = 0; i < llarg; i++)
                f[i] = static_cast<uint8_t>(i % 3);
            if (final >= 1) f.push_back(f.back());
            if (final == 2) f.insert(f.end(), 5, f.back());
            files.push_back(f);
        }
    // Long noisy rows as images give, one wider than the marks kept on the stack.
    for (size_t columnes : {8192, 40000})
    {
        std::vector<uint8_t> llarga(columnes);
        for (size_t i = 0; i < llarga.size(); i++)
            llarga[i] = static_cast<uint8_t>(i / 37 + atzar() % 12);
        files.push_back(llarga);
    }

    for (const auto &f : files)
    {
        const int32_t n = static_cast<int32_t>(f.size());
        std::vector<double> dobles(f.begin(), f.end());
        for (int32_t opcio : {0, 1})
        {
            std::vector<uint8_t> esperat(2 * f.size() + 16);
            esperat.resize(static_cast<size_t>(
                CodificaFilaRLEDesDeDouble(-1, dobles.data(), n, esperat.data(), opcio)));
            ASSERT_EQ(esperat, CodificaBytes(f, opcio)) << "length " << n << " option " << opcio;
        }
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RLERows, FloatingValuesCompareAsNumbers)
{
    // 0.0 and -0.0 share a run that keeps the first one's bytes; NaNs share a run too, so that no
    // run of count 0 (a literal marker) is ever written.
    float f[] = {-0.0f, 0.0f, 0.0f, NAN, NAN, 1.0f};
    uint8_t sortida[6 * 5];
    ASSERT_EQ(15, CodificaFilaRLE(-4, f, 6, sortida, 1));
    EXPECT_EQ(3, sortida[0]);
    EXPECT_EQ(0x80, sortida[4]);
    EXPECT_EQ(2, sortida[5]);
    EXPECT_TRUE(std::isnan(std::bit_cast<float>(TreuU32IMG(sortida + 6))));
    EXPECT_EQ(1, sortida[10]);

    double d[] = {NAN, NAN, NAN};
    uint8_t sd[3 * 9];
    ASSERT_EQ(9, CodificaFilaRLE(-8, d, 3, sd, 0));
    EXPECT_EQ(3, sd[0]);
    ASSERT_EQ(9, CodificaFilaRLEDesDeDouble(-8, d, 3, sd, 0));
    EXPECT_EQ(3, sd[0]);
}

TEST_F(RLERows, DoublesAreComparedBeforeTheyAreConverted)
{
    struct
    {
        int8_t codi;
        std::vector<double> fila;
        std::vector<uint8_t> esperat;
    } casos[] = {
        // 1.2 and 1.7 both store 1 but open separate runs.
        {-1, {1.2, 1.7}, {1, 1, 1, 1}},
        // Truncation toward zero keeping the low 8 bits; NaN and infinities store 0.
        {-1, {-1.7, 2.9, 256.0, 300.7}, {0, 4, 255, 2, 0, 44}},
        {-1, {NAN, INFINITY, -INFINITY}, {1, 0, 1, 0, 1, 0}},
        // Beyond 64 bits: the low bits of the integer part (1e20 = 0x56BC75E2D63100000).
        {-3, {1e20}, {1, 0x00, 0x00, 0x10, 0x63}},
        {-2, {-32769.0}, {1, 0xFF, 0x7F}},
        {-5, {65536.9}, {1, 0, 0}},
    };
    for (const auto &c : casos)
    {
        std::vector<uint8_t> s(9 * c.fila.size());
        int32_t n = CodificaFilaRLEDesDeDouble(c.codi, c.fila.data(), static_cast<int32_t>(c.fila.size()),
                                               s.data(), 1);
        s.resize(static_cast<size_t>(n));
        EXPECT_EQ(c.esperat, s) << int(c.codi) << " " << c.fila[0];
    }
}

TEST_F(RLERows, UnknownCodesAndOptionsAreInternalErrors)
{
    uint8_t fila[] = {1, 2};
    uint8_t sortida[8] = {};
    EXPECT_EQ(0, CodificaFilaRLE(1, fila, 2, sortida, 1));
    EXPECT_EQ(0, CodificaFilaRLE(-20, fila, 2, sortida, 1));
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(2u, caixes.size());
    EXPECT_NE(std::string::npos, caixes[0].find("LibImg"));
    KxGravadoraBuida();

    // Option 2: each group that would close is an error and is passed over; only the final run
    // is written.
    EXPECT_EQ(2, CodificaFilaRLE(-1, fila, 2, sortida, 2));
    EXPECT_EQ(1, sortida[0]);
    EXPECT_EQ(1, sortida[1]);
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(RLERows, DecoderFollowsTheGrammarAndRefusesGroupsPastTheRow)
{
    struct
    {
        std::vector<uint8_t> bytes;
        int32_t columnes;
        bool farciment;
        RESULTAT_FILA_RLE resultat;
        std::vector<uint8_t> cells;
    } casos[] = {
        // An empty literal group covers nothing.
        {{0, 0, 2, 7, 0, 1, 9}, 3, false, FILA_RLE_CORRECTA, {7, 7, 9}},
        // Padding after a literal group of odd count.
        {{0, 1, 5, 0xAA, 1, 6}, 2, true, FILA_RLE_CORRECTA, {5, 6}},
        {{0, 2, 5, 6, 1, 7}, 3, true, FILA_RLE_CORRECTA, {5, 6, 7}},
        // A run or a literal group that covers more cells than remain.
        {{3, 7}, 2, false, FILA_RLE_MALMESA, {0xEE, 0xEE}},
        {{1, 7, 0, 3, 1, 2, 3}, 3, false, FILA_RLE_MALMESA, {7, 0xEE, 0xEE}},
        // The bytes end inside a group.
        {{2}, 2, false, FILA_RLE_CURTA, {0xEE, 0xEE}},
        {{0, 3, 1, 2}, 3, false, FILA_RLE_CURTA, {0xEE, 0xEE, 0xEE}},
    };
    for (const auto &c : casos)
    {
        Descodificada d = Descodifica(c.bytes, c.columnes, 1, c.farciment);
        EXPECT_EQ(c.resultat, d.resultat);
        EXPECT_EQ(c.cells, d.cells);
    }
}
} // namespace
