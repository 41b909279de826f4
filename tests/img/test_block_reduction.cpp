/*
 * Checks the functions that reduce a k x k block of cells to one value: the central cell, the
 * accumulated mean, maximum and minimum, their colour forms, the median and the mode. A criterion
 * record says what to compute, a work buffer serves the median and the mode, and a result record
 * gathers the range and whether NODATA came out. The accumulators live outside these records, so
 * they are reset, then chosen for the criterion, before a block is accumulated.
 */
#include "img/block_reduction.h"

#include "img_rows_fixture.h"

#include "general/value_measures.h"
#include "img/row_nodata.h"

#include <cmath>
#include <vector>

namespace
{
using namespace kximg;

// ReiniciaAcumuladorsReduccio takes no record, so its state would outlive a test; resetting it on
// both sides keeps tests independent of their order. t starts zeroed because NoDataOfEachCriterion
// never creates the buffer, yet TearDown frees it.
class BlockReduction : public FilesIMGTest
{
  protected:
    void SetUp() override
    {
        FilesIMGTest::SetUp();
        ReiniciaAcumuladorsReduccio();
        InicialitzaResultatsReduccio(&r);
    }
    void TearDown() override
    {
        AlliberaTreballReduccio(&t);
        ReiniciaAcumuladorsReduccio();
        FilesIMGTest::TearDown();
    }

    CRITERI_REDUCCIO Criteri(char criteri, int32_t k, uint32_t flags, double nodata, int8_t codi = 2)
    {
        CRITERI_REDUCCIO c{};
        c.criteri = criteri;
        c.k = k;
        c.flags = flags;
        c.te_nodata = 1;
        c.nodata = nodata;
        c.codi = codi;
        c.columnes_sortida = 10;
        c.opcio_mediana = MESURA_PROMITJA;
        // Tests call Criteri repeatedly in loops, so the buffer is created on the first call only
        // and kept until TearDown. It is sized with 4, the largest k in these tests.
        if (!t.valors)
        {
            EXPECT_TRUE(CreaTreballReduccio(&t, 4));
        }
        return c;
    }

    TREBALL_REDUCCIO t{};
    RESULTATS_REDUCCIO r{};
};

const double ND = -9999;

TEST_F(BlockReduction, CentralCell)
{
    // k = 2: block row 1, column 0; k = 3: the centre; k = 4: row 2, column 1.
    std::vector<double> b2 = {1, 2, 3, 4}, b3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<double> b4(16);
    for (int i = 0; i < 16; i++)
        b4[i] = i;
    CRITERI_REDUCCIO c = Criteri('C', 2, 0, ND);
    EXPECT_EQ(3, ReduccioCentral(&c, b2.data(), &r));
    c.k = 3;
    EXPECT_EQ(5, ReduccioCentral(&c, b3.data(), &r));
    c.k = 4;
    EXPECT_EQ(9, ReduccioCentral(&c, b4.data(), &r));
    // r was not reset between the three calls, so its range spans their outputs 3, 5 and 9.
    EXPECT_EQ(3, r.minim);
    EXPECT_EQ(9, r.maxim);
    // A NODATA centre leaves the range alone; without a band NODATA it is a value.
    b2[2] = ND;
    c.k = 2;
    EXPECT_EQ(ND, ReduccioCentral(&c, b2.data(), &r));
    EXPECT_EQ(3, r.minim);
    c.te_nodata = 0;
    ReduccioCentral(&c, b2.data(), &r);
    EXPECT_EQ(ND, r.minim);
}

TEST_F(BlockReduction, MeanMaximumMinimumOfGreyCells)
{
    // {2, 3, 2, 3} has mean 10 / 4 = 2.5: type code 2 rounds it to 3, and -2.5 to -3, while code 4
    // keeps the fraction. ND * (1 + 1e-6) is -9999.009999, near enough to NODATA to be left out,
    // so the mean is 4. With REDUCCIO_MEITAT_DADES, 4 valid cells of 9 give NODATA, 5 give 10 / 5
    // = 2, and 2 of 4, exactly half, suffice.
    struct
    {
        char criteri;
        int32_t k;
        uint32_t flags;
        int8_t codi;
        std::vector<double> bloc;
        double sortida; // after the row rounding
        double rang;    // what the range saw (ND: nothing)
    } casos[] = {
        {'m', 2, 0, 2, {2, 3, 2, 3}, 3, 2.5},
        {'m', 2, 0, 2, {-2, -3, -2, -3}, -3, -2.5},
        {'m', 2, 0, 4, {2, 3, 2, 3}, 2.5, 2.5},
        {'m', 2, 0, 2, {ND, ND * (1 + 1e-6), 4, ND}, 4, 4},
        {'m', 2, 0, 2, {ND, ND, ND, ND}, ND, ND},
        {'m', 3, REDUCCIO_MEITAT_DADES, 2, {1, 1, 1, 1, ND, ND, ND, ND, ND}, ND, ND},
        {'m', 3, REDUCCIO_MEITAT_DADES, 2, {1, 1, 1, 1, 6, ND, ND, ND, ND}, 2, 2},
        {'m', 2, REDUCCIO_MEITAT_DADES, 2, {1, 3, ND, ND}, 2, 2},
        {'X', 2, 0, 2, {-5, ND, -7, -6}, -5, -5},
        {'i', 2, 0, 2, {5, ND, 7, 6}, 5, 5},
        {'i', 2, 0, 4, {5.25, 9, 7, 6}, 5.25, 5.25},
    };
    for (const auto &cas : casos)
    {
        SCOPED_TRACE(std::string(1, cas.criteri) + " " + std::to_string(cas.bloc[0]));
        ReiniciaAcumuladorsReduccio();
        InicialitzaResultatsReduccio(&r);
        CRITERI_REDUCCIO c = Criteri(cas.criteri, cas.k, cas.flags, ND, cas.codi);
        ASSERT_TRUE(TriaAcumuladorsReduccio(cas.criteri));
        // The range is fed with the unrounded value and the row is rounded afterwards, which is
        // why the first case expects 3 in the row but 2.5 in the range.
        double fila[1] = {ReduccioAcumulada(&c, cas.bloc.data(), &r)};
        ArrodoneixFilaReduccio(&c, fila, 1);
        EXPECT_EQ(cas.sortida, fila[0]);
        if (cas.rang == ND)
        {
            EXPECT_TRUE(ReduccioNomesNoData(&r));
        }
        else
        {
            EXPECT_EQ(cas.rang, r.minim);
            EXPECT_EQ(cas.rang, r.maxim);
        }
    }
    EXPECT_FALSE(TriaAcumuladorsReduccio('C'));
    EXPECT_FALSE(TriaAcumuladorsReduccio('d'));
}

TEST_F(BlockReduction, ColourChannels)
{
    // A colour is one double holding three channels, red lowest: color(40, 1, 200) is 40 + 256 +
    // 13107200 = 13107496.
    auto color = [](int r_, int g, int b) { return r_ + 256.0 * g + 65536.0 * b; };
    std::vector<double> bloc = {color(40, 1, 200), color(50, 2, 201), color(60, 3, 202), color(70, 4, 255)};
    struct
    {
        char criteri;
        double sortida;
    } casos[] = {
        {'i', color(40, 1, 200)},
        {'X', color(70, 4, 255)},
        {'m', color(55, 3, 215)}, // 2.5 and 214.5 round up
    };
    for (const auto &cas : casos)
    {
        SCOPED_TRACE(cas.criteri);
        ReiniciaAcumuladorsReduccio();
        CRITERI_REDUCCIO c = Criteri(cas.criteri, 2, 0, ND);
        ASSERT_TRUE(TriaAcumuladorsReduccio(cas.criteri));
        EXPECT_EQ(cas.sortida, ReduccioAcumuladaColor(&c, bloc.data()));
    }
    // Median of each channel, leaving out channel bytes equal to the NODATA (here 255).
    CRITERI_REDUCCIO c = Criteri('d', 2, 0, 255);
    // Red gives (50 + 60) / 2 = 55 and green 2.5, rounded to 3; blue loses its 255 and takes the
    // middle of 200, 201 and 202. The cell with blue 255 still counts in the other two channels.
    EXPECT_EQ(color(55, 3, 201), ReduccioMedianaColor(&c, bloc.data(), &t));
}

TEST_F(BlockReduction, Median)
{
    CRITERI_REDUCCIO c = Criteri('d', 3, 0, ND);
    std::vector<double> bloc = {9, 1, ND, 4, 7, ND, 3, 2, ND};
    // 1 2 3 4 7 9: the median 3.5 rounds away from zero on an integer band.
    EXPECT_EQ(4, ReduccioMediana(&c, bloc.data(), &t, &r));
    // Here the rounding comes before the range is updated, unlike the mean, whose range sees the
    // raw value.
    EXPECT_EQ(4, r.minim);
    c.codi = -4;
    EXPECT_EQ(3.5, ReduccioMediana(&c, bloc.data(), &t, &r));
    std::vector<double> buit(9, ND);
    EXPECT_EQ(ND, ReduccioMediana(&c, buit.data(), &t, &r));
    // With half of the block needed, 4 of 9 cells are too few.
    c.flags = REDUCCIO_MEITAT_DADES;
    std::vector<double> pocs = {1, 2, 3, 4, ND, ND, ND, ND, ND};
    EXPECT_EQ(ND, ReduccioMediana(&c, pocs.data(), &t, &r));
    // The range saw the rounded 4 and the real 3.5, and nothing of the NODATA outputs.
    EXPECT_EQ(3.5, r.minim);
    EXPECT_EQ(4, r.maxim);
}

TEST_F(BlockReduction, ModeOfByteBlocksAndTies)
{
    const std::vector<uint8_t> empat = {3, 3, 7, 7};
    // Both 3 and 7 fill two cells. By default the output cell's number picks among the tied values
    // in rising order: 0 gives 3, 1 gives 7, 2 gives 3 again. The flags replace this rotation by
    // the smaller value or by NODATA.
    struct
    {
        uint32_t flags;
        std::vector<double> sortides; // output cells 0 to 3 of row 0
        bool nodata;
    } casos[] = {
        {0, {3, 7, 3, 7}, false},
        {REDUCCIO_EMPAT_MINIM, {3, 3, 3, 3}, false},
        {REDUCCIO_EMPAT_NODATA, {255, 255, 255, 255}, true},
    };
    for (const auto &cas : casos)
    {
        SCOPED_TRACE(cas.flags);
        InicialitzaResultatsReduccio(&r);
        CRITERI_REDUCCIO c = Criteri('M', 2, cas.flags, 255, 1);
        for (uint32_t j = 0; j < 4; j++)
            EXPECT_EQ(cas.sortides[j], ReduccioModaByte(&c, empat.data(), 0, j, nullptr, &t, &r)) << j;
        EXPECT_EQ(cas.nodata, r.hi_ha_nodata);
        EXPECT_EQ(cas.nodata, ReduccioNomesNoData(&r));
    }
    // The last case left hi_ha_nodata set, so the EXPECT_FALSE below needs a fresh record.
    InicialitzaResultatsReduccio(&r);
    CRITERI_REDUCCIO c = Criteri('M', 2, 0, 255, 1);
    // The next row carries on the rotation: cell number 10 x 1 + 1 = 11.
    EXPECT_EQ(7, ReduccioModaByte(&c, empat.data(), 1, 1, nullptr, &t, &r));
    // NODATA never wins unless it fills more than half of the block with flag 0x2.
    const std::vector<uint8_t> mucs = {255, 255, 255, 4};
    // Three of the four cells are 255, yet the single 4 wins; with the flag, 3 is more than half
    // of 4 and 255 comes out.
    EXPECT_EQ(4, ReduccioModaByte(&c, mucs.data(), 0, 0, nullptr, &t, &r));
    EXPECT_FALSE(r.hi_ha_nodata);
    c.flags = REDUCCIO_MEITAT_DADES;
    EXPECT_EQ(255, ReduccioModaByte(&c, mucs.data(), 0, 0, nullptr, &t, &r));
    EXPECT_TRUE(r.hi_ha_nodata);
    const std::vector<uint8_t> buit = {255, 255, 255, 255};
    c.flags = 0;
    EXPECT_EQ(255, ReduccioModaByte(&c, buit.data(), 0, 0, nullptr, &t, &r));
    // A clear winner, found after the early stop of the counter scan.
    const std::vector<uint8_t> guanya = {0, 200, 200, 200};
    EXPECT_EQ(200, ReduccioModaByte(&c, guanya.data(), 0, 0, nullptr, &t, &r));
}

TEST_F(BlockReduction, ModeWithGuide)
{
    const std::vector<uint8_t> empat = {3, 3, 7, 7};
    const std::vector<double> empat_double = {3, 7, 3, 7};
    // A guide value found among the tied ones wins before the rotation: 7 wins at column 0, where
    // the rotation would give 3, and 3.9, cut to 3, wins at column 1, where it would give 7.
    struct
    {
        double guia;
        uint32_t flags;
        uint32_t columna;
        double sortida;
    } casos[] = {
        {7, 0, 0, 7},
        {3.9, 0, 1, 3}, // truncated toward zero
        {5, 0, 1, 7},   // matches nothing: rotating choice
        {5, REDUCCIO_EMPAT_MINIM, 1, 3},
        {5, REDUCCIO_EMPAT_NODATA, 0, 255},
        {255, 0, 0, 3}, // guide NODATA: rotating choice
    };
    for (const auto &cas : casos)
    {
        SCOPED_TRACE(cas.guia);
        CRITERI_REDUCCIO c = Criteri('M', 2, cas.flags, 255, 1);
        EXPECT_EQ(cas.sortida, ReduccioModaByte(&c, empat.data(), 0, cas.columna, &cas.guia, &t, &r));
        c.codi = 2;
        EXPECT_EQ(cas.sortida,
                  ReduccioModaDouble(&c, empat_double.data(), 0, cas.columna, &cas.guia, &t, &r));
    }

    // Category labels: the guide's value names a label, matched by text to the band's labels.
    const char *etiquetes[8] = {nullptr, nullptr, nullptr, "aigua", nullptr, nullptr, nullptr, "bosc"};
    const char *etiquetes_guia[2] = {"bosc", "prat"};
    // REDUCCIO_EMPAT_NODATA makes a failed match show as 255 rather than as a rotated 3 or 7.
    CRITERI_REDUCCIO c = Criteri('M', 2, REDUCCIO_EMPAT_NODATA, 255, 1);
    c.etiquetes = etiquetes;
    c.n_etiquetes = 8;
    c.etiquetes_guia = etiquetes_guia;
    c.n_etiquetes_guia = 2;
    // Guide value 0 is labelled "bosc", the band's label for 7, so 7 wins although the numbers
    // differ.
    double g = 0;
    EXPECT_EQ(7, ReduccioModaByte(&c, empat.data(), 0, 0, &g, &t, &r));
    g = 1; // "prat": no candidate carries it
    EXPECT_EQ(255, ReduccioModaByte(&c, empat.data(), 0, 0, &g, &t, &r));
    g = 3; // beyond the guide's labels: matched by value
    EXPECT_EQ(3, ReduccioModaByte(&c, empat.data(), 0, 0, &g, &t, &r));
}

TEST_F(BlockReduction, ModeOfOtherRows)
{
    CRITERI_REDUCCIO c = Criteri('M', 3, 0, ND, 4);
    // 0.1 + 0.2 and 0.3 are one value under the double rule; NODATA is left out.
    std::vector<double> bloc = {0.1 + 0.2, 5, ND, 0.3, ND, ND, ND, 5, 0.3};
    // 0.1 + 0.2 is stored as 0.30000000000000004. Merged with the two 0.3 it makes 3 votes against
    // 2 for 5; kept apart, 0.3 and 5 would tie. The comparison accepts either stored form.
    EXPECT_DOUBLE_EQ(0.3, ReduccioModaDouble(&c, bloc.data(), 0, 0, nullptr, &t, &r));
    EXPECT_FALSE(r.hi_ha_nodata);
    // With flag 0x2 the NODATA cells vote.
    c.flags = REDUCCIO_MEITAT_DADES;
    // NODATA has 4 votes against 3, which is enough here although 4 is less than half of 9.
    EXPECT_EQ(ND, ReduccioModaDouble(&c, bloc.data(), 0, 0, nullptr, &t, &r));
    EXPECT_TRUE(r.hi_ha_nodata);
    std::vector<double> buit(9, ND);
    c.flags = 0;
    EXPECT_EQ(ND, ReduccioModaDouble(&c, buit.data(), 0, 0, nullptr, &t, &r));
    // Three-way tie {-1, 2, 8}: cells take them in turn.
    std::vector<double> empat = {8, 2, -1, 8, 2, -1, 8, 2, -1};
    // The candidates are ranked by value, not by their place in the block, and cell 3 wraps round
    // to the first of the three.
    for (uint32_t j = 0; j < 4; j++)
        EXPECT_EQ((std::vector<double>{-1, 2, 8, -1})[j],
                  ReduccioModaDouble(&c, empat.data(), 0, j, nullptr, &t, &r));
}
TEST_F(BlockReduction, NoDataOfEachCriterion)
{
    // A band's own NODATA, -7 in the call, is kept. Without one, 'C' goes without and 'd' takes
    // ValorNoDadaRaster. The mode looks for a value outside the band's range: 255 if the maximum
    // is 254, 0 if the minimum is 1. When 0 to 255 is all taken, the JPEG case moves on to 256,
    // beyond a byte, and the plain byte band fails.
    struct
    {
        char criteri;
        bool jpeg;
        uint8_t te_banda;
        double minim, maxim;
        int8_t codi;
        bool fet;
        uint8_t te;
        double nodata;
    } casos[] = {
        {'m', false, 1, 0, 10, 1, true, 1, -7}, // the band's own
        {'C', false, 0, 0, 10, 1, true, 0, 0},   {'d', false, 0, 0, 10, 1, true, 1, ValorNoDadaRaster},
        {'M', true, 0, 0, 254, 1, true, 1, 255}, {'M', true, 0, 1, 255, 1, true, 1, 0},
        {'M', true, 0, 0, 255, 1, true, 1, 256}, {'M', false, 0, 0, 254, 1, true, 1, 255},
        {'M', false, 0, 0, 255, 1, false, 1, 0}, // a byte band filling its type
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(std::string(1, c.criteri) + " " + std::to_string(c.maxim));
        // No case expects 9, so an output left unwritten would show.
        uint8_t te = 9;
        double nodata = 0;
        EXPECT_EQ(c.fet, DonaNoDataCriteriReduccio(c.criteri, c.jpeg, c.te_banda, -7, c.minim, c.maxim,
                                                   c.codi, &te, &nodata));
        if (c.fet)
        {
            EXPECT_EQ(c.te, te);
            EXPECT_EQ(c.nodata, nodata);
            EXPECT_TRUE(Caixes().empty());
        }
        else
        {
            ASSERT_EQ(1u, Caixes().size());
            EXPECT_NE(std::string::npos, Caixes()[0].find("0.000000 to 255.000000")) << Caixes()[0];
            KxGravadoraBuida();
        }
    }
}
} // namespace
