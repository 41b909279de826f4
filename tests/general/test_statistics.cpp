/*
 * Tests basic statistics of series, correlation, regression and covariance, and the R2 and RMS
 * measures of fit. A record is first initialised, then given its number of values, then filled
 * from the series; the functions on pairs read two such records together with the same series, so
 * this order matters. The variants with a no-data value can also change the series and records
 * they receive. Expected values are worked by hand or computed by numpy through a Python script,
 * and failures are recognised by marker values or return codes.
 */
#include "general/statistics.h"

#include "general/matrix.h"

#include "numeric_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Marks a result that could not be computed, with either sign depending on the function. In an
// empty record the minimum is positive and the maximum negative, so real values lie below the one
// and above the other.
const double NO_VALOR = 2.9e+301;

// n_valors must be set after the initialisation, which puts it at 0, and before the filling, which
// takes from it how many values to read.
ESTADISTIQUES_BASIQUES Omple(const std::vector<double> &v)
{
    ESTADISTIQUES_BASIQUES e;
    InicialitzaEstadistiquesBasiques(&e);
    e.n_valors = (uint32_t)v.size();
    CalculaEstadistiquesBasiques(&e, v.data());
    return e;
}

TEST(BasicStatistics, EmptyRecordAndFilling)
{
    ESTADISTIQUES_BASIQUES e;
    EXPECT_EQ(&e, InicialitzaEstadistiquesBasiques(&e));
    EXPECT_EQ(0u, e.n_valors);
    EXPECT_EQ(0u, e.n_valors_usats);
    EXPECT_EQ(NO_VALOR, e.suma);
    EXPECT_EQ(NO_VALOR, e.suma_quadrats);
    EXPECT_EQ(NO_VALOR, e.minim);
    EXPECT_EQ(-NO_VALOR, e.maxim);

    std::vector<double> v = {1, 2, 3};
    e = Omple(v);
    EXPECT_EQ(3u, e.n_valors_usats);
    EXPECT_EQ(6.0, e.suma);
    EXPECT_EQ(14.0, e.suma_quadrats);
    EXPECT_EQ(1.0, e.minim);
    EXPECT_EQ(3.0, e.maxim);

    double no_dada = 2;
    // Filling again starts from nothing and does not add to the earlier sums: without the 2, the
    // sum is 1 + 3 = 4 and the squares give 1 + 9 = 10.
    CalculaEstadistiquesBasiquesAmbNoDada(&e, v.data(), &no_dada);
    EXPECT_EQ(2u, e.n_valors_usats);
    EXPECT_EQ(4.0, e.suma);
    EXPECT_EQ(10.0, e.suma_quadrats);
    EXPECT_EQ(1.0, e.minim);
    EXPECT_EQ(3.0, e.maxim);

    // A NaN counts as the no-data value.
    std::vector<double> amb_nan = {1, std::nan(""), 3};
    double nan_no_dada = std::nan("");
    CalculaEstadistiquesBasiquesAmbNoDada(&e, amb_nan.data(), &nan_no_dada);
    EXPECT_EQ(0u, e.n_valors_usats);

    // A series of no values empties the record.
    e.n_valors = 0;
    CalculaEstadistiquesBasiques(&e, v.data());
    EXPECT_EQ(NO_VALOR, e.suma);
    EXPECT_EQ(-NO_VALOR, e.maxim);
}

TEST(BasicStatistics, Comparison)
{
    ESTADISTIQUES_BASIQUES a = Omple({1, 2, 3}), b = a;
    // The number of values used takes no part in the comparison, whereas n_valors does, as seen
    // below.
    b.n_valors_usats = 1;
    EXPECT_EQ(0, ComparaEstadistiquesBasiques(&a, &b));
    EXPECT_EQ(0, ComparaEstadistiquesBasiques(nullptr, nullptr));
    // The result says equal or different and gives no order: a missing record differs from a
    // present one on either side.
    EXPECT_EQ(1, ComparaEstadistiquesBasiques(&a, nullptr));
    EXPECT_EQ(1, ComparaEstadistiquesBasiques(nullptr, &a));
    b = a;
    // Sums are compared with a relative tolerance, which lies somewhere between 1e-15 and 1e-13.
    b.suma = 6.0 * (1 + 1e-15);
    EXPECT_EQ(0, ComparaEstadistiquesBasiques(&a, &b));
    b.suma = 6.0 * (1 + 1e-13);
    EXPECT_EQ(1, ComparaEstadistiquesBasiques(&a, &b));
    b = a;
    b.n_valors = 4;
    EXPECT_EQ(1, ComparaEstadistiquesBasiques(&a, &b));
    b = a;
    b.maxim = 3.5;
    EXPECT_EQ(1, ComparaEstadistiquesBasiques(&a, &b));
}

TEST(BasicStatistics, SumsInOrder)
{
    std::vector<double> v = {1, 2, 3};
    EXPECT_EQ(6.0, DonaSuma(3, v.data()));
    EXPECT_EQ(14.0, DonaSumaQuadrats(3, v.data()));
    // An empty series adds up to 0 here, while an emptied record holds NO_VALOR as its sum.
    EXPECT_EQ(0.0, DonaSuma(0, v.data()));
    EXPECT_EQ(0.0, DonaSumaQuadrats(0, nullptr));
}

TEST(BasicStatistics, CorrelationAndRegressionAgainstNumpy)
{
    std::vector<double> x = {1.5, 2.25, 3.0, 4.75, 5.5, 7.0, 8.25};
    std::vector<double> y = {2.0, 2.9, 4.1, 5.2, 7.9, 8.4, 11.0};
    // polyfit gives the highest power first, so b is the slope and a the intercept. bias=True
    // divides by n and not by n - 1, to match CalculaCovariancia. Seventeen digits are enough to
    // read back the same double.
    std::string sortida = kxnum::Python("import numpy as np\n"
                                        "x = np.array(" +
                                        kxnum::LlistaPython(x) +
                                        ")\n"
                                        "y = np.array(" +
                                        kxnum::LlistaPython(y) +
                                        ")\n"
                                        "r = np.corrcoef(x, y)[0, 1]\n"
                                        "b, a = np.polyfit(x, y, 1)\n"
                                        "c = np.cov(x, y, bias=True)[0, 1]\n"
                                        "print('%.17g %.17g %.17g %.17g' % (r, b, a, c))\n");
    std::vector<double> esperat = kxnum::Nombres(sortida);
    // Fatal because the values are indexed below; the output of the script is shown when it did
    // not give four numbers.
    ASSERT_EQ(4u, esperat.size()) << sortida;

    ESTADISTIQUES_BASIQUES ex = Omple(x), ey = Omple(y);
    EXPECT_NEAR(esperat[0], CalculaCorrelacio(&ex, x.data(), &ey, y.data()), 1e-12);
    double pendent = CalculaPendentRegressio(&ex, x.data(), &ey, y.data());
    EXPECT_NEAR(esperat[1], pendent, 1e-12);
    EXPECT_NEAR(esperat[2], CalculaOrdenadaOrigenRegressio(&ex, &ey, pendent), 1e-12);
    double covariancia;
    // The means come from the caller, here from the sums of the filled records.
    ASSERT_EQ(0, CalculaCovariancia((uint32_t)x.size(), x.data(), y.data(), &covariancia, ex.suma / x.size(),
                                    ey.suma / y.size()));
    EXPECT_NEAR(esperat[3], covariancia, 1e-12);
}

TEST(BasicStatistics, RegressionLineAndFailureValues)
{
    // The points lie on y = 2x + 1, so slope, intercept and correlation are 2, 1 and 1.
    std::vector<double> x = {1, 2, 3}, y = {3, 5, 7};
    ESTADISTIQUES_BASIQUES ex = Omple(x), ey = Omple(y);
    double pendent = CalculaPendentRegressio(&ex, x.data(), &ey, y.data());
    EXPECT_DOUBLE_EQ(2.0, pendent);
    EXPECT_DOUBLE_EQ(1.0, CalculaOrdenadaOrigenRegressio(&ex, &ey, pendent));
    EXPECT_NEAR(1.0, CalculaCorrelacio(&ex, x.data(), &ey, y.data()), 1e-12);

    // A constant series has no variance.
    std::vector<double> c = {4, 4, 4};
    ESTADISTIQUES_BASIQUES ec = Omple(c);
    // The correlation reports failure with the positive marker, while the slope and the intercept
    // use the negative one.
    EXPECT_EQ(NO_VALOR, CalculaCorrelacio(&ex, x.data(), &ec, c.data()));
    EXPECT_EQ(-NO_VALOR, CalculaPendentRegressio(&ec, c.data(), &ey, y.data()));

    // Different lengths and empty series.
    std::vector<double> curta = {1, 2};
    ESTADISTIQUES_BASIQUES ecurta = Omple(curta);
    EXPECT_EQ(NO_VALOR, CalculaCorrelacio(&ex, x.data(), &ecurta, curta.data()));
    EXPECT_EQ(-NO_VALOR, CalculaPendentRegressio(&ex, x.data(), &ecurta, curta.data()));
    EXPECT_EQ(-NO_VALOR, CalculaOrdenadaOrigenRegressio(&ex, &ecurta, 1.0));
    ESTADISTIQUES_BASIQUES buit = Omple({});
    EXPECT_EQ(NO_VALOR, CalculaCorrelacio(&buit, nullptr, &buit, nullptr));
    EXPECT_EQ(-NO_VALOR, CalculaOrdenadaOrigenRegressio(&buit, &buit, 1.0));
}

TEST(BasicStatistics, NoDataSpreadsToBothSeries)
{
    // Each series has its own marker, so the test can tell which one is written when a gap
    // spreads.
    const double nd_x = -9999, nd_y = -1;
    std::vector<double> x = {1, 2, 3, 4, 5}, y = {3, 5, nd_y, 9, 11};
    ESTADISTIQUES_BASIQUES ex, ey;
    InicialitzaEstadistiquesBasiques(&ex);
    InicialitzaEstadistiquesBasiques(&ey);
    ex.n_valors = ey.n_valors = 5;
    CalculaEstadistiquesBasiquesAmbNoDada(&ex, x.data(), &nd_x);
    CalculaEstadistiquesBasiquesAmbNoDada(&ey, y.data(), &nd_y);
    EXPECT_EQ(5u, ex.n_valors_usats);
    EXPECT_EQ(4u, ey.n_valors_usats);

    // This call also writes: the third x becomes nd_x and the record ex is brought up to date to
    // match.
    double r = CalculaCorrelacioAmbNoDada(&ex, x.data(), &ey, y.data(), &nd_x, &nd_y);
    EXPECT_NEAR(1.0, r, 1e-12);
    // The pair where only y was missing is dropped from x as well.
    EXPECT_EQ(nd_x, x[2]);
    EXPECT_EQ(4u, ex.n_valors_usats);
    // Without the 3, the sum is 1 + 2 + 4 + 5 = 12.
    EXPECT_EQ(12.0, ex.suma);
    EXPECT_EQ(1.0 + 4 + 16 + 25, ex.suma_quadrats);

    double pendent = CalculaPendentRegressioAmbNoDada(&ex, x.data(), &ey, y.data(), &nd_x, &nd_y);
    EXPECT_DOUBLE_EQ(2.0, pendent);
    // The intercept takes no series, so it depends on the records already updated by the calls
    // above.
    EXPECT_DOUBLE_EQ(1.0, CalculaOrdenadaOrigenRegressio(&ex, &ey, pendent));

    // Missing x spreads to y.
    std::vector<double> x2 = {nd_x, 2, 3}, y2 = {10, 20, 30};
    ESTADISTIQUES_BASIQUES ex2, ey2;
    InicialitzaEstadistiquesBasiques(&ex2);
    InicialitzaEstadistiquesBasiques(&ey2);
    ex2.n_valors = ey2.n_valors = 3;
    CalculaEstadistiquesBasiquesAmbNoDada(&ex2, x2.data(), &nd_x);
    CalculaEstadistiquesBasiquesAmbNoDada(&ey2, y2.data(), &nd_y);
    EXPECT_NEAR(1.0, CalculaCorrelacioAmbNoDada(&ex2, x2.data(), &ey2, y2.data(), &nd_x, &nd_y), 1e-12);
    // The gap in x2 is written into y2 with the marker of y2, not that of x2.
    EXPECT_EQ(nd_y, y2[0]);
    EXPECT_EQ(2u, ey2.n_valors_usats);
}

TEST(BasicStatistics, NoDataWithoutValidValuesFails)
{
    // With 0 as the marker both x values are missing, and once this spreads to y no pair is left.
    const double nd = 0;
    std::vector<double> x = {0, 0}, y = {1, 2};
    ESTADISTIQUES_BASIQUES ex, ey;
    InicialitzaEstadistiquesBasiques(&ex);
    InicialitzaEstadistiquesBasiques(&ey);
    ex.n_valors = ey.n_valors = 2;
    CalculaEstadistiquesBasiquesAmbNoDada(&ex, x.data(), &nd);
    CalculaEstadistiquesBasiquesAmbNoDada(&ey, y.data(), &nd);
    // The slope works on copies because the call may write into its series; the correlation then
    // gets them as first filled.
    std::vector<double> x1 = x, y1 = y;
    EXPECT_EQ(-NO_VALOR, CalculaPendentRegressioAmbNoDada(&ex, x1.data(), &ey, y1.data(), &nd, &nd));
    // Here the correlation fails with the negative marker, unlike CalculaCorrelacio, which gives
    // the positive one.
    EXPECT_EQ(-NO_VALOR, CalculaCorrelacioAmbNoDada(&ex, x.data(), &ey, y.data(), &nd, &nd));
}

TEST(BasicStatistics, CovarianceMatrix)
{
    std::vector<double> a = {1, 2, 3, 4}, b = {2, 4, 5, 9}, c = {7, 1, 3, 2};
    double *series[] = {a.data(), b.data(), c.data()};
    double mitjanes_v[3] = {2.5, 5.0, 3.25};
    // A MATRIU reaches its values through an array of row pointers: the means are three rows of
    // one column, and the covariances three rows over one block of nine.
    double *files_m[3] = {&mitjanes_v[0], &mitjanes_v[1], &mitjanes_v[2]};
    MATRIU mitjanes = {files_m, 3, 1};
    double cov_v[9] = {0};
    double *files_c[3] = {cov_v, cov_v + 3, cov_v + 6};
    MATRIU cov = {files_c, 3, 3};
    ASSERT_EQ(0, CalculaMatriuCovariancies(4, series, &cov, &mitjanes));

    std::string sortida =
        kxnum::Python("import numpy as np\n"
                      "m = np.cov(np.array([" +
                      kxnum::LlistaPython(a) + ", " + kxnum::LlistaPython(b) + ", " + kxnum::LlistaPython(c) +
                      "]), bias=True)\n"
                      "print(' '.join('%.17g' % v for v in m.flatten()))\n");
    std::vector<double> esperat = kxnum::Nombres(sortida);
    ASSERT_EQ(9u, esperat.size()) << sortida;
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(esperat[i], cov_v[i], 1e-12) << i;
    // Elements 1 and 3 are row 0, column 1 and row 1, column 0. Exact equality is asked for, so
    // the two halves must hold the same number and not two separately rounded ones.
    EXPECT_EQ(cov_v[1], cov_v[3]);
    double no_importa;
    EXPECT_EQ(1, CalculaCovariancia(0, a.data(), b.data(), &no_importa, 0, 0));
}

// Sets up the messages before each test, so that TextsCaixes can show which warnings were given.
class GoodnessOfFit : public ::testing::Test
{
  protected:
    void SetUp() override { kxnum::PreparaMissatges(); }
};

TEST_F(GoodnessOfFit, RSquared)
{
    std::vector<double> obs = {1, 2, 3, 4}, est = {1.1, 1.9, 3.2, 3.9};
    double r2 = -1;
    EXPECT_EQ(0, CalculaR2(&r2, 4, obs.data(), obs.data(), nullptr));
    EXPECT_EQ(1.0, r2);
    EXPECT_EQ(0, CalculaR2(&r2, 4, est.data(), obs.data(), nullptr));
    // 1 - 0.07 / 5
    EXPECT_NEAR(0.986, r2, 1e-12);

    std::vector<double> constant = {2, 2, 2, 2};
    // Constant observations have no variation to explain, so the division is not possible: code 2
    // and an R2 of 0.
    EXPECT_EQ(2, CalculaR2(&r2, 4, est.data(), constant.data(), nullptr));
    EXPECT_EQ(0.0, r2);
    r2 = 5;
    // A count of 0 has its own code, 1, and still overwrites the 5 left in r2.
    EXPECT_EQ(1, CalculaR2(&r2, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(0.0, r2);

    // Weights: twice the weight on the last pair.
    std::vector<double> w = {1, 1, 1, 2};
    EXPECT_EQ(0, CalculaR2(&r2, 4, est.data(), obs.data(), w.data()));
    // The mean is weighted too: 14 / 5 = 2.8. The total is then 6.8 and the residual 0.08, which
    // gives about 0.988.
    double mitjana = (1 + 2 + 3 + 8) / 5.0;
    double total = pow(1 - mitjana, 2) + pow(2 - mitjana, 2) + pow(3 - mitjana, 2) + 2 * pow(4 - mitjana, 2);
    double residual = 0.01 + 0.01 + 0.04 + 2 * 0.01;
    EXPECT_NEAR(1 - residual / total, r2, 1e-12);
    EXPECT_TRUE(kxnum::TextsCaixes().empty());
}

TEST_F(GoodnessOfFit, UnusableWeightsAreIgnoredWithAWarning)
{
    std::vector<double> obs = {1, 2, 3}, est = {1.5, 2, 2.5};
    double sense_pesos;
    ASSERT_EQ(0, CalculaR2(&sense_pesos, 3, est.data(), obs.data(), nullptr));

    // codi is the value both functions return, 3 for a negative weight and 5 for weights that add
    // up to 0. It is a warning, as the result is still computed without weights.
    struct
    {
        std::vector<double> pesos;
        int codi;
        const char *r2, *rms;
    } casos[] = {
        {{1, 1, -1},
         3,
         "Weights cannot be negative [CalculaR2()]. They will be ignored.",
         "Weights cannot be negative [CalculaRMS()]. They will be ignored."},
        {{0, 0, 0},
         5,
         "The sum of all weights cannot be 0 [CalculaR2()]. Weights will be ignored.",
         "The sum of all weights cannot be 0 [CalculaRMS()]. Weights will be ignored."},
    };
    for (const auto &c : casos)
    {
        KxGravadoraBuida();
        double r2, rms, error;
        EXPECT_EQ(c.codi, CalculaR2(&r2, 3, est.data(), obs.data(), c.pesos.data()));
        EXPECT_DOUBLE_EQ(sense_pesos, r2);
        EXPECT_EQ(c.codi, CalculaRMS(&rms, &error, 3, obs.data(), est.data(), c.pesos.data()));
        // The differences are 0.5, 0 and -0.5, whose squares add up to 0.5 over three values.
        EXPECT_DOUBLE_EQ(sqrt(0.5 / 3), rms);
        auto caixes = kxnum::TextsCaixes();
        ASSERT_EQ(2u, caixes.size());
        EXPECT_EQ(c.r2, caixes[0]);
        EXPECT_EQ(c.rms, caixes[1]);
    }
}

TEST_F(GoodnessOfFit, RootMeanSquareAndMeanError)
{
    std::vector<double> a = {1, 2}, b = {2, 4};
    double rms = 0, error = 0;
    EXPECT_EQ(0, CalculaRMS(&rms, &error, 2, a.data(), b.data(), nullptr));
    // The differences are second series minus first, 1 and 2: their mean is 1.5 and the mean of
    // their squares 2.5.
    EXPECT_DOUBLE_EQ(1.5, error);
    EXPECT_DOUBLE_EQ(sqrt(2.5), rms);
    std::vector<double> w = {1, 3};
    EXPECT_EQ(0, CalculaRMS(&rms, &error, 2, a.data(), b.data(), w.data()));
    // With weights 1 and 3 the mean error is (1 + 6) / 4 = 1.75 and the mean square (1 + 12) / 4 =
    // 3.25.
    EXPECT_DOUBLE_EQ(1.75, error);
    EXPECT_DOUBLE_EQ(sqrt(3.25), rms);

    EXPECT_EQ(0, CalculaRMS(&rms, &error, 2, a.data(), a.data(), nullptr));
    EXPECT_EQ(0.0, rms);
    EXPECT_EQ(0.0, error);

    // Values that differ only in the last bits of a float make no error.
    std::vector<double> c = {1000.0, 1.0}, d = {1000.0001, 1.0000001};
    EXPECT_EQ(0, CalculaRMS(&rms, &error, 2, c.data(), d.data(), nullptr));
    EXPECT_EQ(0.0, rms);
    EXPECT_EQ(0.0, error);

    error = 42;
    EXPECT_EQ(1, CalculaRMS(&rms, &error, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(NO_VALOR, rms);
    // With no values rms receives the marker, but error keeps what the caller had in it.
    EXPECT_EQ(42.0, error);
    EXPECT_TRUE(kxnum::TextsCaixes().empty());
}

} // namespace
