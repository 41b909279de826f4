/*
 * Checks how rows treat NODATA on the way from stored cells to doubles and back. Cells equal to
 * the NODATA are left out when the range of a stored row is taken; in a row of doubles they are
 * replaced by the common mark ValorNoDadaRaster, and later the mark is turned back into the NODATA
 * of the raster or, if it has none, into a default for the type. That default is then recorded as
 * defined, state that passes from row to row, so later rows reuse it. Results for whole rows are
 * compared with a plain rule applied to each cell.
 */
#include "img_rows_fixture.h"

#include "docrel/raster_doc.h"
#include "general/number_texts.h"
#include "img/img_cell_values.h"
#include "img/raster_bands.h"
#include "img/row_nodata.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using namespace kximg;

class RowNoData : public FilesIMGTest
{
};

// A range starts reversed, the maximum very low and the minimum very high, so that the first cell
// accepted replaces both. A row that gives no cell leaves the two values as they are.
const double MAXIM_INICIAL = -2.9e+301, MINIM_INICIAL = 2.9e+301;

// CalculaMinMaxFila widens the range it is given, so each call here begins from a fresh one. A
// null nodata leaves no cell out.
std::pair<double, double> Rang(int16_t codi, int32_t columnes, const std::vector<uint8_t> &fila,
                               const double *nodata)
{
    double mn = MINIM_INICIAL, mx = MAXIM_INICIAL;
    EXPECT_EQ(0, CalculaMinMaxFila(codi, columnes, fila.data(), &mn, &mx, nodata));
    return {mn, mx};
}

// For a negative code this gives only the bytes of the values, without run counts; a caller that
// wants a run-length row has to add them.
std::vector<uint8_t> Cells(int8_t codi, const std::vector<double> &v)
{
    const int s = MidaValorCodiIMG(codi);
    std::vector<uint8_t> b(v.size() * s);
    for (size_t i = 0; i < v.size(); i++)
        PosaValorCellaIMG(codi, &b[i * s], v[i]);
    return b;
}

TEST_F(RowNoData, RangesOfPlainAndRunLengthRows)
{
    const double n255 = 255, n200 = 200, n7 = 7;
    EXPECT_EQ(std::make_pair(0.0, 7.0), Rang(1, 3, {0, 7, 255}, &n255));
    EXPECT_EQ(std::make_pair(0.0, 255.0), Rang(1, 3, {0, 7, 255}, nullptr));
    // Bit row of 16 cells whose cell 7 (the only one set in the first byte) is NODATA (1 here):
    // the second byte is still read.
    const double n1 = 1;
    EXPECT_EQ(std::make_pair(0.0, 0.0), Rang(0, 16, {0x80, 0x00}, &n1));
    EXPECT_EQ(std::make_pair(0.0, 1.0), Rang(0, 16, {0x80, 0x00}, nullptr));
    // Nine cells need two bytes. Only the lowest bit of the second is a cell; the seven zeros
    // above it are padding, and counting them would bring the minimum down to 0.
    EXPECT_EQ(std::make_pair(1.0, 1.0), Rang(0, 9, {0xFF, 0x01}, nullptr));
    // Run 3 of 10, then the literal 4 200 with NODATA 200.
    EXPECT_EQ(std::make_pair(4.0, 10.0), Rang(-1, 5, {3, 10, 0, 2, 4, 200}, &n200));
    // Empty literal groups, and a group past the row that contributes nothing.
    EXPECT_EQ(std::make_pair(3.0, 9.0), Rang(-1, 3, {0, 0, 2, 9, 1, 3}, nullptr));
    // The run of 5 does not fit in the one cell left, so its value 1 stays out of the range, yet
    // the call still returns 0, as Rang checks.
    EXPECT_EQ(std::make_pair(9.0, 9.0), Rang(-1, 3, {2, 9, 5, 1}, nullptr));
    // Exact NODATA for the integer types, at their own width.
    EXPECT_EQ(std::make_pair(-7.0, -7.0), Rang(2, 3, Cells(2, {-7, 7, 7}), &n7));
    // Counts take one byte and values two, lowest byte first: one cell of 0xFFF9, which is -7, and
    // then two cells of 7, the NODATA.
    EXPECT_EQ(std::make_pair(-7.0, -7.0), Rang(-2, 3, {1, 0xF9, 0xFF, 2, 7, 0}, &n7));
    EXPECT_EQ(std::make_pair(65535.0, 65535.0), Rang(5, 2, Cells(5, {65535, 7}), &n7));
    EXPECT_EQ(std::make_pair(-2147483648.0, -2147483648.0), Rang(-3, 1, {1, 0, 0, 0, 0x80}, nullptr));

    double mn = 0, mx = 0;
    uint8_t fila[4] = {};
    // Codes without a row reader return 1, and each raises its own message.
    EXPECT_EQ(1, CalculaMinMaxFila(10, 4, fila, &mn, &mx, nullptr));
    EXPECT_EQ(1, CalculaMinMaxFila(7, 4, fila, &mn, &mx, nullptr));
    EsperaMissatges({msg_general::Cas_no_previst, msg_general::Cas_no_previst});
}

TEST_F(RowNoData, RealAndDoubleNoDataIsTolerant)
{
    const double n = 1234.5;
    for (int8_t codi : {4, -4, 8, -8})
    {
        SCOPED_TRACE(int(codi));
        // A tolerance of 25 x FLT_EPSILON is about 3e-6 of the value, so the first cell counts as
        // NODATA and the second, at 1e-5, does not and becomes the maximum.
        std::vector<double> v = {n * (1 + 1e-6), n * (1 + 1e-5), 3};
        std::vector<uint8_t> b = Cells(codi, v);
        std::vector<uint8_t> fila = b;
        if (codi < 0)
        {
            // Three runs of one.
            const int s = MidaValorCodiIMG(codi);
            fila.clear();
            for (int i = 0; i < 3; i++)
            {
                fila.push_back(1);
                fila.insert(fila.end(), b.begin() + i * s, b.begin() + (i + 1) * s);
            }
        }
        auto r = Rang(codi, 3, fila, &n);
        EXPECT_EQ(3.0, r.first);
        // Storing 1234.5 and its neighbours as float moves them by less than 1e-4, which the
        // margin of 1e-3 allows for.
        EXPECT_NEAR(n * (1 + 1e-5), r.second, 1e-3);
    }
}

// Long rows take quicker roads than a cell at a time (a row whose range cannot hold the NODATA is
// not compared cell by cell): rows of values at and around the NODATA, at the tolerance's edge,
// NaN, infinities and signed zeros, every length up to past the four-cell blocks, give what the
// rule applied to each cell gives.
TEST_F(RowNoData, WholeRowsAgreeWithTheRuleForEachCell)
{
    // The reference rule. Finite values are equal within 25 e of the larger magnitude, so only a
    // zero of either sign equals 0. Values that are not finite all equal one another, NaN and both
    // infinities alike, and never equal a finite one.
    auto iguals = [](double a, double b, double e)
    {
        const bool na = !std::isfinite(a), nb = !std::isfinite(b);
        if (na || nb) return na && nb;
        return std::fabs(a - b) <= 25.0 * e * std::max(std::fabs(a), std::fabs(b));
    };
    const double nodates[] = {0,   1.5,     -7, 1234.5, 1e300, ValorNoDadaRaster, ValorNoDadaRasterFloat,
                              NAN, INFINITY};
    // The fixed seed makes the same rows on each run, so a failure can be repeated from the trace
    // above the checks.
    std::mt19937 gen(4711);
    for (double nd : nodates)
        for (int32_t n : {0, 1, 3, 4, 5, 7, 8, 9, 13, 64, 257})
            for (int prova = 0; prova < 6; prova++)
            {
                SCOPED_TRACE(::testing::Message() << "nodata " << nd << " cells " << n << " row " << prova);
                // Offsets in units of the tolerance: 24 and 25 are inside it, 26 and more outside.
                const double k[] = {0, 1, -1, 24, -24, 26, -26, 40, 1e6};
                std::vector<double> fila(static_cast<size_t>(n));
                for (double &v : fila)
                {
                    // In row 0 each cell is drawn near the NODATA, so nearly everything may be
                    // left out; the other rows mix in special values and ordinary ones from -125
                    // to 125 in steps of 1/8.
                    const unsigned tria = gen() % (prova == 0 ? 1 : 12);
                    // The two units separate the two tolerances: a cell 26 DBL_EPSILON away is
                    // outside for code 8 but well inside for code 4 and for the range.
                    const double e = (gen() & 1) ? FLT_EPSILON : DBL_EPSILON;
                    if (tria < 5 && std::isfinite(nd))
                        v = nd == 0 ? k[gen() % 9] * 1e-300 : nd * (1 + k[gen() % 9] * e);
                    else if (tria < 5)
                        v = nd;
                    else if (tria == 5)
                        v = NAN;
                    else if (tria == 6)
                        v = (gen() & 1) ? INFINITY : -INFINITY;
                    else if (tria == 7)
                        v = (gen() & 1) ? 0.0 : -0.0;
                    else if (tria == 8)
                        v = ValorNoDadaRaster;
                    else
                        v = static_cast<double>(static_cast<int32_t>(gen() % 2001) - 1000) / 8;
                }
                if (prova == 1 && n > 0) fila[static_cast<size_t>(n) - 1] = nd; // the last, past the blocks

                // The range leaving out the NODATA (tolerant with FLT_EPSILON for doubles).
                double mn = 1e308, mx = -1e308, emn = 1e308, emx = -1e308;
                // NaN fails both comparisons and so never enters the range, while an infinity does
                // unless the NODATA is itself not finite. If every cell is left out, both ends
                // keep their starting values.
                for (double v : fila)
                {
                    if (iguals(v, nd, FLT_EPSILON)) continue;
                    if (v < emn) emn = v;
                    if (v > emx) emx = v;
                }
                ASSERT_EQ(0, CalculaMinMaxFila(8, n, fila.data(), &mn, &mx, &nd));
                EXPECT_EQ(emn, mn);
                EXPECT_EQ(emx, mx);

                for (int8_t codi : {8, 4})
                {
                    // The row holds doubles in both passes; the code only chooses how close a cell
                    // must be to the NODATA to be marked.
                    const double e = codi == 8 ? DBL_EPSILON : FLT_EPSILON;
                    std::vector<double> marcada = fila, esperada = fila;
                    for (double &v : esperada)
                        if (iguals(v, nd, e)) v = ValorNoDadaRaster;
                    MarcaNoDataFilaValor(n, 0, nd, codi, marcada.data());
                    // Bits are compared because NaN is not equal to itself and 0.0 equals -0.0: a
                    // cell that is not marked must keep its exact bits.
                    for (int32_t i = 0; i < n; i++)
                        EXPECT_EQ(std::bit_cast<uint64_t>(esperada[i]), std::bit_cast<uint64_t>(marcada[i]))
                            << "code " << int(codi) << " cell " << i << " " << fila[i];
                }

                // The no-value back to the NODATA.
                std::vector<double> posada = fila, esperada = fila;
                for (double &v : esperada)
                    if (iguals(v, ValorNoDadaRaster, FLT_EPSILON)) v = nd;
                // With te already 1 the NODATA given is used and no default is looked up, hence
                // the result 0 even when that NODATA is NaN.
                uint8_t te = 1;
                double valor = nd;
                EXPECT_EQ(0, PosaNoDataPerDefecteFilaValors(n, &te, &valor, 8, posada.data()));
                for (int32_t i = 0; i < n; i++)
                    EXPECT_EQ(std::bit_cast<uint64_t>(esperada[i]), std::bit_cast<uint64_t>(posada[i]))
                        << "cell " << i << " " << fila[i];
            }
}

TEST_F(RowNoData, NoDataInsideARange)
{
    struct
    {
        double nodata;
        int32_t esperat;
    } casos[] = {{255, 1}, {255.00001, 1}, {100, 1}, {0, 1}, {-0.00001, 0}, {300, 0}, {256, 0}, {NAN, 0}};
    // The tolerance is relative: 255.00001 is about 4e-8 of its value past the limit and counts as
    // inside, but near 0 there is no margin, so -0.00001 is outside.
    for (const auto &c : casos)
        EXPECT_EQ(c.esperat, NoDataDinsRang(0, 255, &c.nodata)) << c.nodata;
    EXPECT_EQ(0, NoDataDinsRang(0, 255, nullptr));
}

TEST_F(RowNoData, MarkingAfterReading)
{
    const double n = 1234.5;
    // The exact NODATA, one cell within the float tolerance, one beyond it and an unrelated value.
    std::vector<double> base = {n, n * (1 + 1e-6), n * (1 + 1e-5), 1};

    BANDA_RASTER banda{};
    banda.columns = 4;
    banda.TeNODATA = 1;
    banda.ValorNODATA = n;
    const TIPUS_DADA_RASTER *t = nullptr;
    // The band carries a pointer to the type, and the type decides the tolerance: as double only
    // the exact cell is marked, as float also the one 1e-6 away.
    ASSERT_EQ(1, DonaTipusDadaDeCodi(&t, 8));
    banda.TipusCompressio = t;
    std::vector<double> v = base;
    EXPECT_EQ(0, MarcaNoDataFilaBanda(&banda, v.data()));
    EXPECT_EQ((std::vector<double>{ValorNoDadaRaster, base[1], base[2], 1}), v);
    ASSERT_EQ(1, DonaTipusDadaDeCodi(&t, 4));
    banda.TipusCompressio = t;
    v = base;
    MarcaNoDataFilaBanda(&banda, v.data());
    EXPECT_EQ((std::vector<double>{ValorNoDadaRaster, ValorNoDadaRaster, base[2], 1}), v);
    // Without the flag the row must stay as read, although ValorNODATA still holds the value.
    banda.TeNODATA = 0;
    v = base;
    MarcaNoDataFilaBanda(&banda, v.data());
    EXPECT_EQ(base, v);

    DOC_RASTER doc{};
    doc.columns = 4;
    doc.type_code = -8;
    // The document keeps its NODATA as text, which has to be converted before the cells are
    // compared; code -8 then uses the narrow double tolerance, so the second cell stays.
    strcpy(doc.flag_value, "1234.5");
    doc.flag_defined = 1;
    v = base;
    EXPECT_EQ(0, MarcaNoDataFilaDouble(&doc, v.data()));
    EXPECT_EQ(ValorNoDadaRaster, v[0]);
    EXPECT_EQ(base[1], v[1]);

    v = base;
    // A second argument of 1 leaves the row alone, even the cell that equals the NODATA.
    EXPECT_EQ(0, MarcaNoDataFilaValor(4, 1, n, 1, v.data()));
    EXPECT_EQ(base, v);
    // Code 1 takes the wider tolerance, so the cell 1e-6 away is marked too.
    EXPECT_EQ(0, MarcaNoDataFilaValor(4, 0, n, 1, v.data()));
    EXPECT_EQ(ValorNoDadaRaster, v[1]);
}

TEST_F(RowNoData, DefaultNoDataOfEachType)
{
    struct
    {
        int8_t codi;
        double nodata;
        // The text expected in the document, or null for real types, where it is made with the
        // formatter.
        const char *text;
    } casos[] = {
        {0, 0, "0"},
        {1, 255, "255"},
        {-1, 255, "255"},
        {2, -32768, "-32768"},
        {5, 65535, "65535"},
        {-3, -2147483648.0, "-2147483648"},
        {4, static_cast<double>(ValorNoDadaRasterFloat), nullptr},
        {-8, -2.9e+301, nullptr},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(int(c.codi));
        uint8_t te = 0;
        double nodata = 0;
        // The third cell is 1e-7 away from the mark, inside the float tolerance, and must be
        // replaced as well.
        std::vector<double> v = {1, ValorNoDadaRaster, ValorNoDadaRaster * (1 + 1e-7)};
        // The result 1 tells the caller that a NODATA has just been assigned; te and nodata then
        // hold it for the following rows.
        EXPECT_EQ(1, PosaNoDataPerDefecteFilaValors(3, &te, &nodata, c.codi, v.data()));
        EXPECT_EQ(1, te);
        EXPECT_EQ(c.nodata, nodata);
        EXPECT_EQ((std::vector<double>{1, c.nodata, c.nodata}), v);

        DOC_RASTER doc{};
        doc.columns = 3;
        doc.type_code = c.codi;
        // The document version stores the default in its flag fields, as text, and also replaces
        // the cell.
        v = {ValorNoDadaRaster, 2, 3};
        EXPECT_EQ(1, PosaNoDataPerDefecteFilaDocRaster(&doc, v.data()));
        EXPECT_EQ(1, doc.flag_defined);
        EXPECT_STREQ("NODATA", doc.flag_defn);
        char text[64];
        if (c.text)
        {
            EXPECT_STREQ(c.text, doc.flag_value);
        }
        else
        {
            EXPECT_STREQ(FormataDouble9Xifres(text, c.nodata), doc.flag_value);
        }
        EXPECT_EQ(c.nodata, v[0]);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RowNoData, PuttingNoDataBack)
{
    // An integer row: the flag set once, later rows keep that NODATA and give 0.
    uint8_t te = 0;
    double nodata = 0;
    std::vector<double> v = {5, ValorNoDadaRaster};
    EXPECT_EQ(1, PosaNoDataPerDefecteFilaValors(2, &te, &nodata, 2, v.data()));
    EXPECT_EQ(-32768.0, nodata);
    // te is now 1, so the default stays and the result is 0: nothing new for the caller to record.
    v = {ValorNoDadaRaster, 6};
    EXPECT_EQ(0, PosaNoDataPerDefecteFilaValors(2, &te, &nodata, 2, v.data()));
    EXPECT_EQ(-32768.0, v[0]);
    // An existing NODATA is used as it is; a row without the no-value changes nothing.
    nodata = 77;
    v = {ValorNoDadaRaster, 6};
    EXPECT_EQ(0, PosaNoDataPerDefecteFilaValors(2, &te, &nodata, 2, v.data()));
    EXPECT_EQ(77.0, v[0]);
    // Even with no NODATA defined, a default is assigned only when a cell needs it, so te stays 0
    // here.
    te = 0;
    v = {5, 6};
    EXPECT_EQ(0, PosaNoDataPerDefecteFilaValors(2, &te, &nodata, 2, v.data()));
    EXPECT_EQ(0, te);

    DOC_RASTER doc{};
    doc.columns = 2;
    doc.type_code = 1;
    strcpy(doc.flag_value, "3");
    doc.flag_defined = 1;
    v = {ValorNoDadaRaster, 6};
    EXPECT_EQ(0, PosaNoDataPerDefecteFilaDocRaster(&doc, v.data()));
    EXPECT_EQ(3.0, v[0]);

    // No default for the type: 480 and 2 at the first no-value cell; earlier cells stay as they
    // were and nothing is assigned.
    te = 0;
    v = {1, ValorNoDadaRaster};
    // The result 2 sets this failure apart from 1, a default assigned, and 0, nothing new to
    // record.
    EXPECT_EQ(2, PosaNoDataPerDefecteFilaValors(2, &te, &nodata, 11, v.data()));
    EXPECT_EQ(0, te);
    EsperaMissatges({msg_general::Cas_no_previst});
    // The same code works once a NODATA is defined, because no default has to be found for it.
    te = 1;
    nodata = 9;
    v = {ValorNoDadaRaster};
    EXPECT_EQ(0, PosaNoDataPerDefecteFilaValors(1, &te, &nodata, 11, v.data()));
    EXPECT_EQ(9.0, v[0]);
}

TEST_F(RowNoData, DefaultsOfCompressedForms)
{
    // The accepted codes share the default of the type in their first digit: 13 gives 255 as type
    // 1 does, and 85 gives the same mark as type 8. With formes false, 13 is refused.
    double n = 0;
    struct
    {
        int8_t codi;
        bool formes;
        bool te;
        double nodata;
    } casos[] = {
        {13, true, true, 255},
        {23, true, true, -32768},
        {55, true, true, 65535},
        {34, true, true, -2147483648.0},
        {42, true, true, ValorNoDadaRasterFloat},
        {85, true, true, ValorNoDadaRaster},
        {11, true, false, 0},
        {13, false, false, 0},
        {30, true, false, 0},
        {-20, true, false, 0},
    };
    for (const auto &c : casos)
    {
        // Reset before each call, so a refused code is expected to leave this 0 in place.
        n = 0;
        EXPECT_EQ(c.te, DonaNoDataPerDefecteTipus(c.codi, c.formes, &n)) << int(c.codi);
        EXPECT_EQ(c.nodata, n) << int(c.codi);
    }
}
// Rows without NODATA take a typed pass; it must give what the cell-by-cell walk gives (forced
// here by a NODATA that no cell holds), widening a running range and never taking NaN.
TEST_F(RowNoData, PlainRowsWithoutNoDataMatchTheCellWalk)
{
    const double inf = INFINITY, nan = NAN, absent = 0.25;
    const struct
    {
        int8_t codi;
        std::vector<double> valors;
    } casos[] = {
        {1, {0,  255, 17, 3,  200, 1,  9,  254, 128, 77, 5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
             15, 16,  17, 18, 19,  20, 21, 22,  23,  24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34}},
        {2, {-32768, 32767, -1, 0, 5, -300, 12000}},
        {5, {65535, 0, 1, 40000, 2}},
        {3, {-2147483648.0, 2147483647.0, -5, 70000}},
        {4, {nan, -1.5, 3e38, -inf, 0.125, nan}},
        {4, {nan, nan}},
        {8, {1e300, -1e-300, inf, nan, -42}},
    };
    for (const auto &c : casos)
        for (const auto &[mn0, mx0] :
             {std::pair{MINIM_INICIAL, MAXIM_INICIAL}, std::pair{-1e9, 1e9}, std::pair{100.0, 101.0}})
        {
            SCOPED_TRACE(testing::Message() << int(c.codi) << " " << mn0 << " " << mx0);
            const std::vector<uint8_t> fila = Cells(c.codi, c.valors);
            const auto n = static_cast<int32_t>(c.valors.size());
            double mn_rapid = mn0, mx_rapid = mx0, mn_cel = mn0, mx_cel = mx0;
            EXPECT_EQ(0, CalculaMinMaxFila(c.codi, n, fila.data(), &mn_rapid, &mx_rapid, nullptr));
            // A NODATA of 0.25 is equal to no cell, so both calls must find the same range while
            // only this one has to compare cells with it.
            EXPECT_EQ(0, CalculaMinMaxFila(c.codi, n, fila.data(), &mn_cel, &mx_cel, &absent));
            EXPECT_EQ(mn_cel, mn_rapid);
            EXPECT_EQ(mx_cel, mx_rapid);
        }
    // What the walk gives, written out for the real rows.
    const auto r = Rang(4, 6, Cells(4, {nan, -1.5, 3e38, -inf, 0.125, nan}), nullptr);
    EXPECT_EQ(-inf, r.first);
    // The cell was stored as float, so the expected maximum is the float nearest to 3e38 widened
    // to double, not the double 3e38 itself.
    EXPECT_EQ(static_cast<double>(3e38f), r.second);
    // A row with nothing but NaN leaves the reversed starting range, and so does a row of no cells
    // below.
    EXPECT_EQ(std::make_pair(MINIM_INICIAL, MAXIM_INICIAL), Rang(4, 2, Cells(4, {nan, nan}), nullptr));
    EXPECT_EQ(std::make_pair(MINIM_INICIAL, MAXIM_INICIAL), Rang(1, 0, {}, nullptr));
}

} // namespace
