/*
 * Exercises ordinary, weighted and exact linear fits, Gauss-Jordan elimination, covariance
 * spreading and Marquardt fitting against closed forms, loops written out here or numpy run as a
 * separate program. Failures are judged by both the return code and the texts of the message boxes
 * the routines raise. The linear fits work on matrix objects, while the elimination and Marquardt
 * routines take raw arrays addressed from 1, which small helper types build. Marquardt fitting
 * keeps state between calls, so the fixture resets it around each test, and the aborting model
 * needs its global counter set before use.
 */
#include "general/least_squares.h"

#include "general/matrix.h"
#include "numeric_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using kxnum::Matriu;
using kxnum::MatriuZero;

// The Marquardt state is reset on both sides of a test, so a test that stops early at an ASSERT
// leaves nothing for the next one, and the first test does not depend on what ran before.
class LeastSquares : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        kxnum::PreparaMissatges();
        ReiniciaEstatMarquardt();
    }
    void TearDown() override { ReiniciaEstatMarquardt(); }
    std::vector<std::string> Caixes() { return kxnum::TextsCaixes(); }
};

// A square table addressed from 1, filled from the rows given.
struct Taula1
{
    std::vector<double> elements;
    std::vector<double *> files;
    // Allocates n rows by m columns plus an unused row 0 and column 0. With n = 3 and m = 2 that
    // is 12 doubles in rows of 3, and valors[0][0] lands in elements[4], read as t()[1][1]. The
    // entries of files point into elements, so a copy of the table would still address the
    // original's storage.
    Taula1(int32_t n, int32_t m, std::vector<std::vector<double>> valors = {})
        : elements((size_t)(n + 1) * (m + 1), 0.0), files((size_t)n + 1)
    {
        for (int32_t i = 0; i <= n; i++)
            files[i] = &elements[(size_t)i * (m + 1)];
        // Cells not given stay 0. There is no bounds check, so valors must not exceed n rows or m
        // columns.
        for (size_t i = 0; i < valors.size(); i++)
            for (size_t j = 0; j < valors[i].size(); j++)
                files[i + 1][j + 1] = valors[i][j];
    }
    // The pointers are valid only while the table lives; usable indices run from 1 in both
    // directions.
    double **t() { return files.data(); }
};

// The points lie on y = 1 + 2x, and the intercept comes first in c although x has no column of
// ones. The normal matrix is [[3, 3], [3, 5]] with determinant 6, so the diagonal of its inverse
// is 5/6 and 1/2. The errors are the roots of those values, not scaled by the residuals, which are
// zero here.
TEST_F(LeastSquares, OrdinaryFitWithStandardErrors)
{
    auto x = Matriu({{0}, {1}, {2}}), y = Matriu({{1}, {3}, {5}});
    auto c = MatriuZero(2, 1), s = MatriuZero(2, 1);
    ASSERT_EQ(1, MinQuad(x.get(), y.get(), c.get(), s.get(), true));
    EXPECT_NEAR(1.0, c->dades[0][0], 1e-14);
    EXPECT_NEAR(2.0, c->dades[1][0], 1e-14);
    EXPECT_NEAR(sqrt(5.0 / 6), s->dades[0][0], 1e-14);
    EXPECT_NEAR(sqrt(0.5), s->dades[1][0], 1e-14);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LeastSquares, OrdinaryAndWeightedFitsAgainstNumpy)
{
    // Seven samples of two variables give three coefficients, the intercept and one per column.
    auto x = Matriu({{1, 0.5}, {2, -1}, {3, 2.5}, {4, 1}, {5, -0.5}, {6, 3}, {7, 0}});
    auto y = Matriu({{2.1}, {1.9}, {7.2}, {6.1}, {5.0}, {11.3}, {8.2}});
    std::vector<double> pesos = {1, 2, 0.5, 1, 3, 1, 0.25};
    auto w = MatriuZero(7, 7);
    for (int i = 0; i < 7; i++)
        w->dades[i][i] = pesos[i];

    // The program adds the column of ones itself and applies the weights directly in a'Wa, not as
    // square roots. Printing with 17 significant digits lets each double survive the trip through
    // text.
    std::string programa = "import numpy as np\n"
                           "x = " +
                           kxnum::MatriuPython(x.get()) +
                           "\n"
                           "y = " +
                           kxnum::MatriuPython(y.get()) +
                           "[:, 0]\n"
                           "w = np.diag(" +
                           kxnum::LlistaPython(pesos) +
                           ")\n"
                           "a = np.hstack([np.ones((7, 1)), x])\n"
                           "c = np.linalg.lstsq(a, y, rcond=None)[0]\n"
                           "s = np.sqrt(np.diag(np.linalg.inv(a.T @ a)))\n"
                           "cw = np.linalg.solve(a.T @ w @ a, a.T @ w @ y)\n"
                           "sw = np.sqrt(np.diag(np.linalg.inv(a.T @ w @ a)))\n"
                           "print(' '.join('%.17g' % v for v in np.concatenate([c, s, cw, sw])))\n";
    std::vector<double> e = kxnum::Nombres(kxnum::Python(programa));
    // Four vectors of three values: coefficients and errors of the ordinary fit, then those of the
    // weighted one. Stopping on a wrong count keeps the offsets 0, 3, 6 and 9 below within range.
    ASSERT_EQ(12u, e.size());

    auto c = MatriuZero(3, 1), s = MatriuZero(3, 1);
    ASSERT_EQ(1, MinQuad(x.get(), y.get(), c.get(), s.get(), true));
    auto cw = MatriuZero(3, 1), sw = MatriuZero(3, 1);
    ASSERT_EQ(1, MinQuadP(x.get(), w.get(), y.get(), cw.get(), sw.get()));
    for (int i = 0; i < 3; i++)
    {
        EXPECT_NEAR(e[i], c->dades[i][0], 1e-12) << i;
        EXPECT_NEAR(e[3 + i], s->dades[i][0], 1e-12) << i;
        EXPECT_NEAR(e[6 + i], cw->dades[i][0], 1e-12) << i;
        EXPECT_NEAR(e[9 + i], sw->dades[i][0], 1e-12) << i;
    }

    // With identity weights the weighted fit is the ordinary one.
    auto identitat = MatriuZero(7, 7);
    for (int i = 0; i < 7; i++)
        identitat->dades[i][i] = 1;
    auto ci = MatriuZero(3, 1);
    // A null matrix of errors asks for the coefficients alone.
    ASSERT_EQ(1, MinQuadP(x.get(), identitat.get(), y.get(), ci.get(), nullptr));
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(c->dades[i][0], ci->dades[i][0], 1e-12);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LeastSquares, DimensionChecksInOrder)
{
    auto x = Matriu({{1, 2, 3}, {4, 5, 6}}), y2 = Matriu({{1}, {2}}), y3 = Matriu({{1}, {2}, {3}});
    auto c4 = MatriuZero(4, 1), c3 = MatriuZero(3, 1), c42 = MatriuZero(4, 2);
    auto w = MatriuZero(2, 2), w3 = MatriuZero(3, 3), w23 = MatriuZero(2, 3);
    auto x1 = Matriu({{1}, {2}}), c2 = MatriuZero(2, 1);
    // Initialisers in braces are evaluated left to right, so the calls run in the order listed and
    // box i belongs to case i. Each case is meant to fail just one check: three variables need 4
    // coefficient rows, so c3 is refused, while c4 gets past that check and fails because 2
    // samples are too few for 3 variables.
    struct
    {
        int resultat;
        const char *missatge;
    } casos[] = {
        {MinQuad(x.get(), y3.get(), c4.get(), nullptr, false),
         "The number of rows of the independent variables is different from the number of rows "
         "of the dependent variable."},
        {MinQuad(x.get(), y2.get(), c3.get(), nullptr, false),
         "The number of rows in the coefficients matrix is incoherent with the number of "
         "independent variables."},
        {MinQuad(x.get(), y2.get(), c42.get(), nullptr, false),
         "The number of columns in the coefficients matrix has to be 1."},
        {MinQuad(x.get(), y2.get(), c4.get(), nullptr, false),
         "The number of samples is not enough to resolve the fitting."},
        {MinQuadP(x.get(), w.get(), y2.get(), c4.get(), nullptr),
         "The number of samples is not enough to resolve the fitting."},
        {MinQuadP(x1.get(), w23.get(), y2.get(), c2.get(), nullptr), "The matrix is no square"},
        {MinQuadP(x1.get(), w3.get(), y2.get(), c2.get(), nullptr),
         "The size of the weights matrix is different from the considered number of points."},
        {ResolAjustLinealExacte(x.get(), y3.get(), c4.get()),
         "The number of rows of the independent variables is different from the number of rows "
         "of the dependent variable."},
        {ResolAjustLinealExacte(y3.get(), y3.get(), c2.get()),
         "The number of equations is different from the number of unknowns."},
    };
    // The counts must match before pairing, since one missing or extra box would shift each later
    // text.
    auto caixes = Caixes();
    ASSERT_EQ(std::size(casos), caixes.size());
    for (size_t i = 0; i < caixes.size(); i++)
    {
        EXPECT_EQ(0, casos[i].resultat) << i;
        EXPECT_EQ(casos[i].missatge, caixes[i]) << i;
    }
}

// Three samples for three variables pass the count check even though there are four coefficients,
// so the failure shows up only when the normal matrix is inverted. The last argument decides
// whether that singular matrix raises a box; the dimension checks report even when it is false.
TEST_F(LeastSquares, AsManySamplesAsVariablesLeavesItToTheInversion)
{
    // A variable that is always 0 leaves a zero row in the normal matrix.
    auto x = Matriu({{0, 1, 2}, {0, 3, 4}, {0, 5, 7}}), y = Matriu({{1}, {2}, {3}});
    auto c = MatriuZero(4, 1);
    EXPECT_EQ(0, MinQuad(x.get(), y.get(), c.get(), nullptr, false));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0, MinQuad(x.get(), y.get(), c.get(), nullptr, true));
    EXPECT_EQ((std::vector<std::string>{"Singular matrix in a descomposition."}), Caixes());
}

TEST_F(LeastSquares, NegativeVarianceEndsTheWeightedFit)
{
    // Negative weights make the normal matrix indefinite.
    auto x = Matriu({{0}, {1}}), y = Matriu({{1}, {2}});
    // The normal matrix is -[[2, 1], [1, 1]], whose inverse has -1 and -2 on its diagonal, so no
    // standard error can be taken as a square root.
    auto w = Matriu({{-1, 0}, {0, -1}});
    auto c = MatriuZero(2, 1), s = MatriuZero(2, 1);
    EXPECT_EQ(0, MinQuadP(x.get(), w.get(), y.get(), c.get(), s.get()));
    EXPECT_EQ((std::vector<std::string>{"Negative value in MinQuadP()"}), Caixes());
    // Without standard errors nothing is checked.
    EXPECT_EQ(1, MinQuadP(x.get(), w.get(), y.get(), c.get(), nullptr));
    // The factor -1 cancels on both sides of the normal equations, leaving the unweighted solution
    // y = 1 + x.
    EXPECT_NEAR(1.0, c->dades[0][0], 1e-14);
    EXPECT_NEAR(1.0, c->dades[1][0], 1e-14);
}

// Two points fix two unknowns: 5 = 3 + 2·1 and 9 = 3 + 2·3. Repeating the same x makes the two
// equations' left sides equal, hence singular.
TEST_F(LeastSquares, ExactLinearFit)
{
    auto x = Matriu({{1}, {3}}), y = Matriu({{5}, {9}});
    auto c = MatriuZero(2, 1);
    ASSERT_EQ(1, ResolAjustLinealExacte(x.get(), y.get(), c.get()));
    EXPECT_NEAR(3.0, c->dades[0][0], 1e-14);
    EXPECT_NEAR(2.0, c->dades[1][0], 1e-14);
    auto singular = Matriu({{1}, {1}});
    EXPECT_EQ(0, ResolAjustLinealExacte(singular.get(), y.get(), c.get()));
    EXPECT_EQ((std::vector<std::string>{"Singular matrix in a descomposition."}), Caixes());
}

// Elimination works in place: a becomes its inverse and each column of b its solution. Success is
// 0 here, whereas the linear fits return 1 for it.
TEST_F(LeastSquares, GaussJordan)
{
    std::vector<std::vector<double>> valors = {{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}};
    // The second column of b is a unit vector, so its solution must equal the first column of the
    // inverse.
    Taula1 a(3, 3, valors), b(3, 2, {{8, 1}, {-11, 0}, {-3, 0}});
    ASSERT_EQ(0, EliminacioGaussJordan(a.t(), 3, b.t(), 2));
    std::vector<double> e = kxnum::Nombres(
        kxnum::Python("import numpy as np\n"
                      "a = np.array([[2, 1, -1], [-3, -1, 2], [-2, 1, 2]], dtype=float)\n"
                      "b = np.array([[8, 1], [-11, 0], [-3, 0]], dtype=float)\n"
                      "print(' '.join('%.17g' % v for v in np.concatenate([np.linalg.inv(a).flatten(), "
                      "np.linalg.solve(a, b).flatten()])))\n"));
    // Nine values of the inverse, row by row, then six of the solutions; this is why b is compared
    // from offset 9 with a stride of 2.
    ASSERT_EQ(15u, e.size());
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(e[i * 3 + j], a.t()[i + 1][j + 1], 1e-14) << i << j;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++)
            EXPECT_NEAR(e[9 + i * 2 + j], b.t()[i + 1][j + 1], 1e-14) << i << j;

    Taula1 zero(2, 2, {{0, 0}, {0, 0}}), bz(2, 1);
    EXPECT_EQ(1, EliminacioGaussJordan(zero.t(), 2, bz.t(), 1));
    // Row 2 is twice row 1, and these small numbers cancel exactly, so the pivot is a true zero
    // and not a rounding remnant.
    Taula1 singular(2, 2, {{1, 2}, {2, 4}}), bs(2, 1);
    EXPECT_EQ(1, EliminacioGaussJordan(singular.t(), 2, bs.t(), 1));
    EXPECT_EQ(
        (std::vector<std::string>{"Gauss-Jordan - Singular matrix.", "Gauss-Jordan - Singular matrix."}),
        Caixes());
}

TEST_F(LeastSquares, SpreadingCovariances)
{
    // Only the upper left 2 by 2 block holds input; the nines are filler that must be overwritten.
    Taula1 c(3, 3, {{1, 2, 9}, {2, 5, 9}, {9, 9, 9}});
    // Entry 0 is unused; parameters 1 and 3 are fitted and 2 is fixed. The variance 5 therefore
    // moves from [2][2] to [3][3], the covariance 2 moves to [1][3] and [3][1], and row and column
    // 2 become 0.
    int16_t ia[] = {0, 1, 0, 1};
    EXPECT_EQ(0, OrdenaCovariancies(c.t(), 3, ia, 2));
    std::vector<double> obtingut;
    for (int i = 1; i <= 3; i++)
        for (int j = 1; j <= 3; j++)
            obtingut.push_back(c.t()[i][j]);
    EXPECT_EQ((std::vector<double>{1, 0, 2, 0, 0, 0, 2, 0, 5}), obtingut);
}

// y = a1 exp(-a2 x) + a3
int Exponencial(double *y, double x, const double *a, double *dyda, int32_t)
{
    // The model sees its parameters and derivatives from index 0, although the fitting routines
    // are handed arrays that start at 1: a[0] here is a[1] in the tests.
    double e = exp(-a[1] * x);
    *y = a[0] * e + a[2];
    dyda[0] = e;
    dyda[1] = -a[0] * x * e;
    dyda[2] = 1.0;
    return 0;
}

// Number of model calls still let through. It goes on falling below zero, so once used up each
// further call aborts until a test sets it again.
int CRIDES_ABANS_AVORTAR = 0;
// With the counter at 3, three calls succeed and the fourth returns 1 without touching y or dyda.
int Avorta(double *y, double x, const double *a, double *dyda, int32_t ma)
{
    if (--CRIDES_ABANS_AVORTAR < 0) return 1;
    return Exponencial(y, x, a, dyda, ma);
}

// Holds samples for the Marquardt routines, with a dummy entry at index 0 so that real data start
// at 1.
struct Dades
{
    std::vector<double> x, y, sig;
    Dades()
    {
        x.push_back(0);
        y.push_back(0);
        sig.push_back(0);
        for (int i = 0; i < 12; i++)
        {
            double xi = i * 0.5;
            x.push_back(xi);
            // Exact samples of 5 exp(-0.7 x) + 1, with a small deterministic ripple.
            y.push_back(5 * exp(-0.7 * xi) + 1 + 0.01 * sin(3.0 * i));
            // The deviations grow from 0.1 to 0.21, so the weights differ between points and a fit
            // that ignored them would give other sums. They must not be 0, as they are divided by.
            sig.push_back(0.1 + 0.01 * i);
        }
    }
    // Leaves out the dummy entry, giving 12.
    int32_t n() const { return (int32_t)x.size() - 1; }
};

TEST_F(LeastSquares, MarquardtCoefficients)
{
    Dades d;
    double a[] = {0, 4, 0.5, 0.5};
    // The third parameter is held at 0.5: it still enters the model value but gets no row in alpha
    // or beta.
    int16_t ia[] = {0, 1, 1, 0};
    Taula1 alpha(3, 3);
    double beta[4] = {0}, chi2 = -1;
    ASSERT_EQ(0, CoeficientsMarquardt(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, ia, 3, alpha.t(), beta,
                                      &chi2, Exponencial));
    // Independent sums for the two free parameters: alpha adds products of derivatives, beta adds
    // residual times derivative, and chi2 adds squared residuals, each divided by the squared
    // deviation.
    double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0, x2 = 0;
    for (int i = 1; i <= d.n(); i++)
    {
        double e = exp(-0.5 * d.x[i]), w = 1 / (d.sig[i] * d.sig[i]);
        double dy = d.y[i] - (4 * e + 0.5);
        double d1 = e, d2 = -4 * d.x[i] * e;
        a11 += d1 * d1 * w;
        a12 += d1 * d2 * w;
        a22 += d2 * d2 * w;
        b1 += dy * d1 * w;
        b2 += dy * d2 * w;
        x2 += dy * dy * w;
    }
    EXPECT_NEAR(a11, alpha.t()[1][1], 1e-9 * a11);
    EXPECT_NEAR(a12, alpha.t()[1][2], 1e-9 * fabs(a12));
    // Compared exactly, because both triangles must hold the same value and not two separately
    // rounded sums.
    EXPECT_EQ(alpha.t()[1][2], alpha.t()[2][1]);
    EXPECT_NEAR(a22, alpha.t()[2][2], 1e-9 * a22);
    EXPECT_NEAR(b1, beta[1], 1e-9 * fabs(b1));
    EXPECT_NEAR(b2, beta[2], 1e-9 * fabs(b2));
    EXPECT_NEAR(x2, chi2, 1e-9 * x2);
    EXPECT_EQ(0.0, alpha.t()[3][3]); // the fixed parameter has no row

    // There are 12 points, so the fourth evaluation aborts partway through the sums and the
    // model's 1 must come back to the caller.
    CRIDES_ABANS_AVORTAR = 3;
    EXPECT_EQ(1, CoeficientsMarquardt(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, ia, 3, alpha.t(), beta,
                                      &chi2, Avorta));
}

// The sign of lambda drives the routine: negative starts a fit, positive takes one more step, and
// zero ends it by producing the covariance. The calls must follow that order on the same arrays,
// as state carries over between them.
TEST_F(LeastSquares, MarquardtConvergesAndSpreadsTheCovariance)
{
    Dades d;
    double a[] = {0, 3, 0.3, 0.5};
    int16_t ia[] = {0, 1, 1, 1};
    Taula1 covariancia(3, 3), alpha(3, 3);
    double chi2 = 0, lambda = -1;
    ASSERT_EQ(0, PasMarquardt(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, ia, 3, covariancia.t(),
                              alpha.t(), &chi2, Exponencial, &lambda));
    // The start sets 0.001; the first step then lowers or raises it tenfold.
    EXPECT_TRUE(lambda == 0.001 * 0.1 || lambda == 0.001 * 10) << lambda;
    double anterior = chi2;
    for (int pas = 0; pas < 60; pas++)
    {
        double lambda_abans = lambda;
        ASSERT_EQ(0, PasMarquardt(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, ia, 3, covariancia.t(),
                                  alpha.t(), &chi2, Exponencial, &lambda));
        // A step counts only if chi2 falls strictly. Near the minimum chi2 can no longer drop, so
        // the steps go to the other branch, where lambda grows tenfold and the old chi2 must come
        // back unchanged.
        if (chi2 < anterior)
            EXPECT_DOUBLE_EQ(lambda_abans * 0.1, lambda);
        else
        {
            EXPECT_DOUBLE_EQ(lambda_abans * 10, lambda);
            EXPECT_EQ(anterior, chi2); // restored
        }
        anterior = chi2;
    }
    // The ripple of up to 0.01 in the data moves the minimum slightly away from 5, 0.7 and 1,
    // hence tolerances far wider than rounding needs.
    EXPECT_NEAR(5.0, a[1], 0.05);
    EXPECT_NEAR(0.7, a[2], 0.01);
    EXPECT_NEAR(1.0, a[3], 0.02);

    // Zero asks for the final call, which must follow the steps because the covariance is taken at
    // the parameters they reached.
    lambda = 0;
    ASSERT_EQ(0, PasMarquardt(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, ia, 3, covariancia.t(),
                              alpha.t(), &chi2, Exponencial, &lambda));
    // The covariance is the inverse of J' W J at the solution, computed independently.
    std::string programa = "import numpy as np\n"
                           "x = np.array(" +
                           kxnum::LlistaPython(std::vector<double>(d.x.begin() + 1, d.x.end())) +
                           ")\n"
                           "s = np.array(" +
                           kxnum::LlistaPython(std::vector<double>(d.sig.begin() + 1, d.sig.end())) +
                           ")\n"
                           "a = " +
                           kxnum::LlistaPython({a[1], a[2], a[3]}) +
                           "\n"
                           "e = np.exp(-a[1] * x)\n"
                           "j = np.stack([e, -a[0] * x * e, np.ones_like(x)], axis=1) / s[:, None]\n"
                           "print(' '.join('%.17g' % v for v in np.linalg.inv(j.T @ j).flatten()))\n";
    std::vector<double> e = kxnum::Nombres(kxnum::Python(programa));
    ASSERT_EQ(9u, e.size());
    // The tolerance is relative, with a small absolute floor for entries close to zero.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(e[i * 3 + j], covariancia.t()[i + 1][j + 1], 1e-6 * fabs(e[i * 3 + j]) + 1e-12)
                << i << j;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LeastSquares, MarquardtWithAFixedParameter)
{
    Dades d;
    double a[] = {0, 3, 0.7, 1.0};
    int16_t ia[] = {0, 1, 0, 1};
    Taula1 covariancia(3, 3), alpha(3, 3);
    double chi2 = 0, lambda = -1;
    for (int pas = 0; pas < 30; pas++)
        ASSERT_EQ(0, PasMarquardt(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, ia, 3, covariancia.t(),
                                  alpha.t(), &chi2, Exponencial, &lambda));
    // Exact equality, since a fixed parameter must not be touched at all, not even by rounding.
    EXPECT_EQ(0.7, a[2]);
    EXPECT_NEAR(5.0, a[1], 0.05);
    lambda = 0;
    ASSERT_EQ(0, PasMarquardt(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, ia, 3, covariancia.t(),
                              alpha.t(), &chi2, Exponencial, &lambda));
    // Two parameters were fitted, so their covariances have to be spread around an empty row and
    // column 2.
    for (int k = 1; k <= 3; k++)
    {
        EXPECT_EQ(0.0, covariancia.t()[2][k]);
        EXPECT_EQ(0.0, covariancia.t()[k][2]);
    }
    EXPECT_GT(covariancia.t()[1][1], 0.0);
    EXPECT_GT(covariancia.t()[3][3], 0.0);
}

TEST_F(LeastSquares, MarquardtAbortedByTheModel)
{
    Dades d;
    double a[] = {0, 3, 0.3, 0.5};
    int16_t ia[] = {0, 1, 1, 1};
    Taula1 covariancia(3, 3), alpha(3, 3);
    double chi2 = 0, lambda = -1;
    // Five calls do not cover the 12 points, so the very first evaluation of the sums fails,
    // before any step is tried.
    CRIDES_ABANS_AVORTAR = 5;
    EXPECT_EQ(1, PasMarquardt(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, ia, 3, covariancia.t(),
                              alpha.t(), &chi2, Avorta, &lambda));
    // A step before any start has nothing to work on.
    ReiniciaEstatMarquardt();
    // A positive lambda claims that a fit is under way, but the reset has just cleared it, so the
    // call must return 1 even with a model that works.
    lambda = 0.01;
    EXPECT_EQ(1, PasMarquardt(d.x.data(), d.y.data(), d.sig.data(), d.n(), a, ia, 3, covariancia.t(),
                              alpha.t(), &chi2, Exponencial, &lambda));
}
} // namespace
