// Band resampling through a transformation between reference systems: a geographic output grid
// over a UTM source, exactly at every cell or on a control grid, against PROJ's cct. The source
// bands hold the easting and the northing of their cell centres, so that the bilinear kernel
// gives back the source point under each output cell.
#include "resampling_fixture.h"

#include "refsys/proj_support.h"
#include "refsys/refsys_object.h"
#include "refsys/transformations.h"

#include <memory>

using namespace kximg;

namespace
{
struct SRDeleter
{
    void operator()(SISTEMA_REFERENCIA *sr) const { AlliberaSistemaReferencia(sr); }
};
struct TRDeleter
{
    void operator()(TRANSFORMACIO_SR *t) const { AlliberaTransformacioSistRef(t); }
};

// Source: 80 x 80 cells of 1000 m from (390000, 4520000); output: 9 x 9 cells of 0.05 degrees
// from (2.0, 41.0), which the fitting keeps.
constexpr double FONT_X = 390000, FONT_Y = 4600000, COSTAT = 1000;
constexpr int32_t COLS = 80, FILES = 80;
constexpr double GEO_X = 2.0, GEO_Y = 41.45, GRAU = 0.05;
constexpr int N = 9;

class RemostreigTransformacioTest : public RemostreigTest
{
  protected:
    std::unique_ptr<SISTEMA_REFERENCIA, SRDeleter> utm, geo;
    std::unique_ptr<TRANSFORMACIO_SR, TRDeleter> t;

    void SetUp() override
    {
        RemostreigTest::SetUp();
        utm.reset(CreaSistemaReferencia("UTM-31N-ETRS89", nullptr, nullptr, 0));
        geo.reset(CreaSistemaReferencia("lat/long-ETRS89", nullptr, nullptr, 0));
        ASSERT_TRUE(utm && geo);
        t.reset(CreaTransformacioSistRef(utm.get(), geo.get(), TRANSF_SR_DIRECTA | TRANSF_SR_INVERSA));
        ASSERT_TRUE(t);
        transformacio = t.get();
        metode = 1;
        font.min_x = FONT_X, font.max_x = FONT_X + COLS * COSTAT;
        font.min_y = FONT_Y - FILES * COSTAT, font.max_y = FONT_Y;
        font.costat_x = font.costat_y = COSTAT;
        desti.min_x = GEO_X, desti.max_x = GEO_X + N * GRAU;
        desti.min_y = GEO_Y - N * GRAU, desti.max_y = GEO_Y;
        desti.costat_x = desti.costat_y = GRAU;
    }

    // The source point under every output cell, row after row: easting and northing.
    std::vector<std::array<double, 2>> PuntsFont()
    {
        std::vector<double> e, n;
        for (int32_t r = 0; r < FILES; r++)
            for (int32_t c = 0; c < COLS; c++)
            {
                e.push_back(FONT_X + COSTAT * (c + 0.5));
                n.push_back(FONT_Y - COSTAT * (r + 0.5));
            }
        std::vector<std::array<double, 2>> punts(N * N);
        for (int k = 0; k < 2; k++)
        {
            EscriuFont(8, COLS, FILES, k == 0 ? e : n);
            TipusDesti(8, N);
            EXPECT_EQ(0, Remostreja());
            std::vector<double> v = LlegeixDesti(N, N);
            for (size_t i = 0; i < v.size() && i < punts.size(); i++)
                punts[i][k] = v[i];
        }
        return punts;
    }

    // The cell centres carried to UTM by cct.
    std::vector<kxsr::Punt> Cct()
    {
        std::vector<kxsr::Punt> centres;
        for (int i = 0; i < N; i++)
            for (int j = 0; j < N; j++)
                centres.push_back({GEO_X + GRAU * (j + 0.5), GEO_Y - GRAU * (i + 0.5), 0});
        return kxsr::ExecutaCct("+proj=utm +zone=31 +ellps=GRS80", centres, false, dir);
    }
};
} // namespace

TEST_F(RemostreigTransformacioTest, CadaCellaExactaAmbPas0i1)
{
    if (!kxsr::HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
    std::vector<kxsr::Punt> ref = Cct();
    ASSERT_EQ(static_cast<size_t>(N * N), ref.size());
    for (uint32_t p : {0u, 1u})
    {
        pas = p;
        std::vector<std::array<double, 2>> punts = PuntsFont();
        for (int i = 0; i < N * N; i++)
        {
            EXPECT_NEAR(ref[i][0], punts[i][0], 1e-3) << "step " << p << " cell " << i;
            EXPECT_NEAR(ref[i][1], punts[i][1], 1e-3) << "step " << p << " cell " << i;
        }
    }
}

// Step 4 over 9 x 9 cells: control columns at cells 0, 4 and 8 and control rows at 0, 4, 8 and
// 12; columns 0 to 7 are interpolated along each row between the control points, rows between
// control rows; column 8 lies past the last whole block and is transformed exactly.
TEST_F(RemostreigTransformacioTest, GraellaDeControlDePas4)
{
    if (!kxsr::HiHaCct()) GTEST_SKIP() << "PROJ's cct is not installed";
    std::vector<kxsr::Punt> ref = Cct();
    ASSERT_EQ(static_cast<size_t>(N * N), ref.size());
    // Control row 12 lies below the grid: its points from cct as well.
    std::vector<kxsr::Punt> fila12 = kxsr::ExecutaCct(
        "+proj=utm +zone=31 +ellps=GRS80",
        {{GEO_X + GRAU * 0.5, GEO_Y - GRAU * 12.5, 0}, {GEO_X + GRAU * 4.5, GEO_Y - GRAU * 12.5, 0},
         {GEO_X + GRAU * 8.5, GEO_Y - GRAU * 12.5, 0}},
        false, dir);
    ASSERT_EQ(3u, fila12.size());
    auto control = [&](int i, int j) -> kxsr::Punt { return i == 12 ? fila12[j / 4] : ref[i * N + j]; };

    pas = 4;
    std::vector<std::array<double, 2>> punts = PuntsFont();
    double maxim_interpolat = 0;
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++)
        {
            SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
            const kxsr::Punt &exacte = ref[i * N + j];
            std::array<double, 2> esperat;
            if (j == 8)
                esperat = {exacte[0], exacte[1]};
            else
            {
                int a = i / 4 * 4, b = j / 4 * 4, kr = i % 4, kc = j % 4;
                for (int k = 0; k < 2; k++)
                {
                    double l = ((4 - kr) * control(a, b)[k] + kr * control(a + 4, b)[k]) / 4;
                    double r = ((4 - kr) * control(a, b + 4)[k] + kr * control(a + 4, b + 4)[k]) / 4;
                    esperat[k] = l + kc * (r - l) / 4;
                }
                maxim_interpolat = std::max(maxim_interpolat, std::fabs(esperat[0] - exacte[0]) +
                                                                  std::fabs(esperat[1] - exacte[1]));
            }
            EXPECT_NEAR(esperat[0], punts[i * N + j][0], 1e-3);
            EXPECT_NEAR(esperat[1], punts[i * N + j][1], 1e-3);
        }
    // The interpolated points are measurably not the exact ones, so the test tells them apart.
    EXPECT_GT(maxim_interpolat, 0.05);
}

// A control point that cannot be transformed makes every cell of the blocks around it
// transformed exactly; cells whose own point fails are empty.
TEST_F(RemostreigTransformacioTest, PuntDeControlFallitFaExactesElsSeusBlocs)
{
    // An output grid crossing the pole: the control points of row 0 lie beyond 90 degrees.
    desti.min_y = 89.85, desti.max_y = 90.15;
    desti.min_x = 2.0, desti.max_x = 2.3;
    desti.costat_x = desti.costat_y = 0.05;
    // A source that covers everything near the pole of zone 31 in UTM: an easting and northing
    // band wide enough (northings up to 10,000 km).
    font.min_x = 400000, font.max_x = 600000, font.min_y = 9900000, font.max_y = 10100000;
    font.costat_x = font.costat_y = 50000;
    std::vector<double> e, n;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
        {
            e.push_back(400000 + 50000 * (c + 0.5));
            n.push_back(10100000 - 50000 * (r + 0.5));
        }
    pas = 2;
    EscriuFont(8, 4, 4, e);
    TipusDesti(8, 6);
    ASSERT_EQ(0, Remostreja());
    std::vector<double> amb_graella = LlegeixDesti(6, 6);
    pas = 1;
    ASSERT_EQ(0, Remostreja());
    std::vector<double> exactes = LlegeixDesti(6, 6);
    // Rows 0 to 3 lie in blocks with a failed corner (control rows 0 and 2 are beyond the pole):
    // exactly as without a grid. Rows 4 and 5 are interpolated between control rows 4 and 6.
    for (int i = 0; i < 36; i++)
    {
        if (i < 24)
            EXPECT_EQ(exactes[i], amb_graella[i]) << i;
        else
            EXPECT_NEAR(exactes[i], amb_graella[i], 1.0) << i;
    }
    // Rows beyond the pole are empty, the rest have values.
    EXPECT_EQ(1, desti.te_nodata);
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
        {
            if (i < 3)
                EXPECT_EQ(desti.nodata, exactes[i * 6 + j]) << i << ", " << j;
            else
                EXPECT_NEAR(500000, exactes[i * 6 + j], 1000) << i << ", " << j;
        }
}
