// Shared projection formulas: the tolerances, the series of the ellipsoid checked against closed
// forms and numerical integrals computed here, and the message of a set-up refused on a sphere.
#include "messages/general.h"
#include "refsys/projection_formulas.h"
#include "refsys_fixture.h"
#include "refsys_manual.h"

#include <cmath>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;

// The meridian arc by Simpson's rule over dM/dphi = a (1 - e2) / (1 - e2 sin^2 phi)^1.5.
double ArcMeridiaIntegral(double a, double e2, double fi)
{
    const int n = 20000;
    double h = fi / n, s = 0.0;
    auto f = [&](double t) { return a * (1 - e2) / std::pow(1 - e2 * std::sin(t) * std::sin(t), 1.5); };
    for (int i = 0; i <= n; i++)
        s += f(i * h) * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
    return s * h / 3.0;
}
} // namespace

TEST(FormulesProjeccio, Tolerancies)
{
    EXPECT_TRUE(SonIgualsTolerantFloat(0.0, 0.0));
    EXPECT_FALSE(SonIgualsTolerantFloat(1e-300, 0.0));
    EXPECT_TRUE(SonIgualsTolerantFloat(1.5707963267, PI / 2));
    EXPECT_FALSE(SonIgualsTolerantDouble(1.5707963267, PI / 2));
    EXPECT_TRUE(SonIgualsTolerantDouble(PI / 2 * (1 + 1e-15), PI / 2));
    EXPECT_TRUE(EsZeroAbsolut(2.9e-6));
    EXPECT_FALSE(EsZeroAbsolut(3.0e-6));
    EXPECT_EQ(1.0, DonaSigneZeroPositiu(0.0));
    EXPECT_EQ(1.0, DonaSigneZeroPositiu(2.0));
    EXPECT_EQ(-1.0, DonaSigneZeroPositiu(-1e-300));
}

TEST(FormulesProjeccio, SeriesDeLEllipsoideContraFormesTancades)
{
    SistemaManual tm("Transverse_Mercator", A_WGS84, INV_F_WGS84, {0, 0, 1, 0, 0});
    ASSERT_EQ(0, tm.preparat);
    const SISTEMA_REFERENCIA *sr = &tm.sr;
    const double e2 = sr->ellipsoide.e2, e = sr->ellipsoide.e;
    for (double graus = -89.0; graus <= 90.0; graus += 7.0)
    {
        double fi = graus * PI / 180;
        // Meridian arc: the series is good to a few millimetres.
        EXPECT_NEAR(ArcMeridiaIntegral(A_WGS84, e2, fi), CalculaArcMeridia(sr, fi), 5e-3) << graus;
        EXPECT_NEAR(A_WGS84 / std::sqrt(1 - e2 * std::sin(fi) * std::sin(fi)), CalculaGranNormal(sr, fi),
                    1e-6);
        // Footpoint latitude inverts the arc.
        double mu = CalculaArcMeridia(sr, fi) / DonaDivisorLatitudRectificant(sr);
        EXPECT_NEAR(fi, CalculaLatitudPeu(sr, mu, 1), 5e-10) << graus;
        // Conformal latitude and back.
        double s = std::sin(fi);
        double chi =
            2 * std::atan(std::tan(PI / 4 + fi / 2) * std::pow((1 - e * s) / (1 + e * s), e / 2)) - PI / 2;
        EXPECT_NEAR(fi, CalculaLatitudDesDeConforme(sr, chi), 1e-11) << graus;
        // Authalic latitude and back.
        auto q = [&](double t)
        {
            double st = std::sin(t);
            return (1 - e2) * (st / (1 - e2 * st * st) - 1 / (2 * e) * std::log((1 - e * st) / (1 + e * st)));
        };
        double beta = std::asin(q(fi) / q(PI / 2));
        EXPECT_NEAR(fi, CalculaLatitudDesDeAutalica(sr, beta), 1e-9) << graus;
    }
    // A prime-vertical radius where the square root would vanish falls back on a.
    SistemaManual pla("Transverse_Mercator", 1.0, 1.0, {0, 0, 1, 0, 0}, nullptr, false);
    pla.sr.ellipsoide.e2 = 1.0;
    EXPECT_EQ(1.0, CalculaGranNormal(&pla.sr, PI / 2));
}

TEST_F(SistRefTest, PreparacioDUnaProjeccioElipsoidalSobreEsfera)
{
    SistemaManual tm("Transverse_Mercator", 6371000.0, 0.0, {3, 0, 1, 0, 0});
    EXPECT_EQ(1, tm.preparat);
    EXPECT_EQ(nullptr, tm.sr.projeccio.ProjeccioDirecta);
    EXPECT_EQ(nullptr, tm.sr.projeccio.ProjeccioInversa);
    EXPECT_EQ(
        std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_ellipsoide, "Transverse_Mercator")},
        TextsCaixes());
    SistemaManual utm("UTM", 6371000.0, 0.0, {0.9996, 31, 0});
    EXPECT_EQ(1, utm.preparat);
    EXPECT_EQ(0u, utm.sr.projeccio.N_CONSTANTS);
}
