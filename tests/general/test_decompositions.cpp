/*
 * Runs the LU, inverse, determinant, singular value, eigenvalue and hypotenuse routines on small
 * matrices worked out by hand and on generated ones compared with numpy. For the numpy cases the
 * matrix is written out as Python source, the script is run, and its %.17g output, precise enough
 * to restore a double exactly, is parsed back into numbers. Return codes are checked together with
 * the texts of the recorded message boxes, so a failure has to be both signalled and reported as
 * asked. Some routines overwrite their input, which fixes the order of several steps.
 */
#include "general/decompositions.h"

#include "general/matrix.h"
#include "numeric_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using kxnum::Matriu;
using kxnum::MatriuZero;

// Both texts are compared whole with the recorded boxes, so a change of wording in the library has
// to be repeated here letter by letter.
const std::string SINGULAR = "Singular matrix in a descomposition.";
const std::string NO_QUADRADA = "The matrix is no square";

class Decompositions : public ::testing::Test
{
  protected:
    // Runs before each test body, so the message checks start from prepared messages instead of
    // what an earlier test left.
    void SetUp() override { kxnum::PreparaMissatges(); }
    std::vector<std::string> Caixes() { return kxnum::TextsCaixes(); }
};

// A well-conditioned matrix with varied entries.
kxnum::MatriuTest Prova(int32_t files, int32_t columnes, double llavor)
{
    kxnum::MatriuTest m(CreaMatriu(files, columnes));
    // Off the diagonal the entries lie between -3 and 3, and the added 4 moves the diagonal to
    // between 1 and 7. The j * j term keeps the columns from being plain shifts of one another.
    // The same seed gives the same matrix, so a failure can be repeated.
    for (int32_t i = 0; i < files; i++)
        for (int32_t j = 0; j < columnes; j++)
            m->dades[i][j] = sin(llavor + 1.7 * i + 2.3 * j * j) * 3 + (i == j ? 4 : 0);
    return m;
}

TEST_F(Decompositions, LUExchangesRowsAndReportsSingularPivots)
{
    // The first pivot is 0, so the rows must be exchanged: indexs[0] becomes 1, the row swapped
    // with row 0, and the single exchange turns the sign in d to -1.
    auto a = Matriu({{0, 1}, {1, 0}});
    int32_t indexs[2];
    double d = 0;
    EXPECT_EQ(1, DescomposicioLU(a->dades, 2, indexs, &d, true));
    EXPECT_EQ(1, indexs[0]);
    EXPECT_EQ(-1.0, d);

    // Row 2 4 becomes the pivot row, the multiplier is 0.5, and the last pivot is 2 - 0.5 * 4 = 0.
    // It is replaced by 1e-300 in the matrix, while the return value 0 still tells the caller that
    // the matrix is singular.
    auto s = Matriu({{1, 2}, {2, 4}});
    EXPECT_EQ(0, DescomposicioLU(s->dades, 2, indexs, &d, true));
    EXPECT_EQ(1e-300, s->dades[1][1]);
    EXPECT_EQ((std::vector<std::string>{SINGULAR}), Caixes());

    KxGravadoraBuida();
    // A row of zeros and two proportional rows are separate ways of being singular. With false as
    // the last argument both give 0 without a box; the later call with true returns the same 0 and
    // adds one.
    auto zero = Matriu({{1, 2}, {0, 0}});
    EXPECT_EQ(0, DescomposicioLU(zero->dades, 2, indexs, &d, false));
    auto s2 = Matriu({{1, 2}, {2, 4}});
    EXPECT_EQ(0, DescomposicioLU(s2->dades, 2, indexs, &d, false));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0, DescomposicioLU(zero->dades, 2, indexs, &d, true));
    EXPECT_EQ((std::vector<std::string>{SINGULAR}), Caixes());
}

TEST_F(Decompositions, LUSolvesSystemsLikeNumpy)
{
    auto a = Prova(5, 5, 0.3);
    std::vector<double> b = {1, -2, 3.5, 0, 7};
    // The script text has to be complete before the decomposition, because DescomposicioLU
    // replaces the entries of a by its factors and SubstitucioLU replaces b by the solution.
    std::string programa = "import numpy as np\n"
                           "a = " +
                           kxnum::MatriuPython(a.get()) +
                           "\n"
                           "x = np.linalg.solve(a, np.array(" +
                           kxnum::LlistaPython(b) +
                           "))\n"
                           "print(' '.join('%.17g' % v for v in x))\n";
    std::vector<double> esperat = kxnum::Nombres(kxnum::Python(programa));
    ASSERT_EQ(5u, esperat.size());
    int32_t indexs[5];
    double d;
    ASSERT_EQ(1, DescomposicioLU(a->dades, 5, indexs, &d, true));
    // The row exchanges recorded in indexs must come from the decomposition that filled a, since
    // the right-hand side is reordered by them. The solution comes back in b itself.
    SubstitucioLU(a->dades, 5, indexs, b.data());
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(esperat[i], b[i], 1e-12) << i;

    // Leading zeros of the right-hand side are skipped without harm.
    auto u = Matriu({{2, 0, 0}, {1, 3, 0}, {0, 1, 4}});
    // The first two equations, 2x = 0 and x + 3y = 0, leave x and y at 0, and the third, y + 4z =
    // 8, gives z = 2.
    std::vector<double> c = {0, 0, 8};
    ASSERT_EQ(1, DescomposicioLU(u->dades, 3, indexs, &d, true));
    SubstitucioLU(u->dades, 3, indexs, c.data());
    EXPECT_NEAR(0.0, c[0], 1e-15);
    EXPECT_NEAR(0.0, c[1], 1e-15);
    EXPECT_NEAR(2.0, c[2], 1e-15);
}

TEST_F(Decompositions, Inverses)
{
    auto a = Matriu({{4, 7}, {2, 6}});
    auto b = MatriuZero(2, 2);
    ASSERT_EQ(1, InverteixMatriu(a.get(), b.get()));
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is 6, -7, -2, 4 divided by 10.
    std::vector<double> esperat = {0.6, -0.7, -0.2, 0.4};
    std::vector<double> inversa = kxnum::Elements(b.get());
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(esperat[i], inversa[i], 1e-15) << i;
    // InverteixMatriu must leave its source unchanged. The destructive call below relies on this,
    // as it starts from the same a.
    EXPECT_EQ((std::vector<double>{4, 7, 2, 6}), kxnum::Elements(a.get()));

    auto b2 = MatriuZero(2, 2);
    ASSERT_EQ(1, InverteixMatriuDestructiva(a.get(), b2.get(), true));
    // The comparison is exact, without a tolerance: both variants have to go through the same
    // arithmetic, and differ just in what they leave in the source.
    EXPECT_EQ(inversa, kxnum::Elements(b2.get()));
    // A holds its LU decomposition: pivot row 4 7, multiplier 0.5, then 6 - 3.5.
    EXPECT_EQ((std::vector<double>{4, 7, 0.5, 2.5}), kxnum::Elements(a.get()));

    auto gran = Prova(6, 6, 1.1);
    auto inv = MatriuZero(6, 6);
    ASSERT_EQ(1, InverteixMatriu(gran.get(), inv.get()));
    // Here the matrix may be printed after the inversion, since InverteixMatriu keeps its source.
    // numpy's result is flattened row by row, the order in which Elements lists ours.
    std::vector<double> np =
        kxnum::Nombres(kxnum::Python("import numpy as np\n"
                                     "print(' '.join('%.17g' % v for v in np.linalg.inv(" +
                                     kxnum::MatriuPython(gran.get()) + ").flatten()))\n"));
    ASSERT_EQ(36u, np.size());
    std::vector<double> nostra = kxnum::Elements(inv.get());
    for (int i = 0; i < 36; i++)
        EXPECT_NEAR(np[i], nostra[i], 1e-12) << i;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Decompositions, InverseChecks)
{
    auto quadrada = MatriuZero(2, 2), rectangular = MatriuZero(2, 3), tres = MatriuZero(3, 3);
    // The calls fail for different reasons, in the order of the expected texts: source not square,
    // destination not square, both square but of different size, and a singular source.
    EXPECT_EQ(0, InverteixMatriu(rectangular.get(), quadrada.get()));
    EXPECT_EQ(0, InverteixMatriu(quadrada.get(), rectangular.get()));
    EXPECT_EQ(0, InverteixMatriu(quadrada.get(), tres.get()));
    auto singular = Matriu({{1, 2}, {2, 4}});
    EXPECT_EQ(0, InverteixMatriu(singular.get(), quadrada.get()));
    EXPECT_EQ((std::vector<std::string>{NO_QUADRADA, NO_QUADRADA,
                                        "Invalid operation for matrices of different size "
                                        "(Columns).",
                                        SINGULAR}),
              Caixes());
    KxGravadoraBuida();
    // With false the singular matrix is still refused with 0, but the emptied recorder must stay
    // empty.
    EXPECT_EQ(0, InverteixMatriuDestructiva(singular.get(), quadrada.get(), false));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Decompositions, Determinants)
{
    auto a = Matriu({{1, 2}, {3, 4}});
    // 1 * 4 - 2 * 3 = -2. The two functions signal failure differently, as the singular case below
    // shows, so both are checked on an ordinary matrix first.
    EXPECT_DOUBLE_EQ(-2.0, DeterminantMatriuControlat(a.get(), true));
    EXPECT_DOUBLE_EQ(-2.0, (double)DeterminantMatriu(a.get(), true));
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), kxnum::Elements(a.get()));

    auto p = Prova(5, 5, 2.0);
    double np = kxnum::Nombres(kxnum::Python("import numpy as np\nprint('%.17g' % np.linalg.det(" +
                                             kxnum::MatriuPython(p.get()) + "))\n"))
                    .at(0);
    // The tolerance is relative to the determinant, which grows with the size and entries of the
    // matrix. The destructive call comes last because the ones before it need p intact.
    EXPECT_NEAR(np, DeterminantMatriuControlat(p.get(), true), fabs(np) * 1e-13);
    EXPECT_NEAR(np, DeterminantMatriuDestructiu(p.get()), fabs(np) * 1e-13);
    EXPECT_TRUE(Caixes().empty());

    // A singular matrix does not yield 0 here: DeterminantMatriuControlat returns 2.9e301 and
    // DeterminantMatriu infinity, the same values as for a matrix that is not square. A caller
    // must test for them before using the result.
    auto singular = Matriu({{1, 2}, {2, 4}});
    EXPECT_EQ(2.9e301, DeterminantMatriuControlat(singular.get(), false));
    EXPECT_EQ(INFINITY, DeterminantMatriu(singular.get(), false));
    auto rect = MatriuZero(2, 3);
    EXPECT_EQ(2.9e301, DeterminantMatriuControlat(rect.get(), false));
    EXPECT_EQ(INFINITY, DeterminantMatriu(rect.get(), false));
    EXPECT_TRUE(Caixes().empty());
    // These four calls give the four expected boxes in this order. DeterminantMatriuDestructiu has
    // no flag to silence it, so its two failures are reported as well.
    EXPECT_EQ(INFINITY, DeterminantMatriu(rect.get(), true));
    EXPECT_EQ(2.9e301, DeterminantMatriuControlat(rect.get(), true));
    EXPECT_EQ(2.9e301, DeterminantMatriuDestructiu(rect.get()));
    EXPECT_EQ(2.9e301, DeterminantMatriuDestructiu(singular.get()));
    EXPECT_EQ((std::vector<std::string>{NO_QUADRADA, NO_QUADRADA, NO_QUADRADA, SINGULAR}), Caixes());
}

TEST_F(Decompositions, DeterminantBeyondDoubleRangeIsTruncatedWithAWarning)
{
    const std::string avis = "\nThe determinant has a value of 1.000000E+400, higher than\n"
                             "a double precision number.It will be truncated to 1.000000E+299\n"
                             "It is suggested to divide higher variables by, for example, 10.";
    // The product 1e200 * 1e200 = 1e400 exceeds the largest double, about 1.8e308. The warning
    // appears although the last argument is false: that flag does not silence the notice of
    // truncation.
    auto gran = Matriu({{1e200, 0}, {0, 1e200}});
    EXPECT_EQ(1e299, DeterminantMatriuControlat(gran.get(), false));
    auto negatiu = Matriu({{-1e200, 0}, {0, 1e200}});
    EXPECT_EQ(1e299, DeterminantMatriuControlat(negatiu.get(), false));
    auto caixes = Caixes();
    ASSERT_EQ(2u, caixes.size());
    EXPECT_EQ(avis, caixes[0]);
    EXPECT_NE(std::string::npos, caixes[1].find("-1.000000E+400"));
    // Without range control the extended value comes back.
    EXPECT_TRUE(fabsl(DeterminantMatriu(gran.get(), false) - 1e400L) < 1e390L);
}

TEST_F(Decompositions, Pythagoras)
{
    // Squaring 3e300 directly would give 9e600 and overflow to infinity, so the larger side has to
    // be factored out before squaring.
    EXPECT_DOUBLE_EQ(5e300, Pitagores(3e300, 4e300));
    EXPECT_DOUBLE_EQ(5.0, Pitagores(-3, 4));
    EXPECT_DOUBLE_EQ(5.0, Pitagores(4, -3));
    // Two zero sides need their own case, because scaling by the larger one would divide 0 by 0.
    EXPECT_EQ(0.0, Pitagores(0, 0));
    // At the other end 3e-300 squared would underflow to 0 and the hypotenuse would be lost.
    EXPECT_DOUBLE_EQ(5e-300, Pitagores(3e-300, 4e-300));
}

// U x diag(w) x transpose(V) for an m x n decomposition.
std::vector<double> Recompon(const MATRIU *u, const std::vector<double> &w, const MATRIU *v, int32_t m,
                             int32_t n)
{
    // Entries are appended row by row, so the result can be compared index by index with Elements.
    std::vector<double> r;
    for (int32_t i = 0; i < m; i++)
        for (int32_t j = 0; j < n; j++)
        {
            double s = 0;
            // Column k of U and column k of V belong to w[k], so the values must be passed in the
            // order of the columns and not sorted. Reading V as [j][k] supplies the transpose.
            for (int32_t k = 0; k < n; k++)
                s += u->dades[i][k] * w[k] * v->dades[j][k];
            r.push_back(s);
        }
    return r;
}

TEST_F(Decompositions, SingularValues)
{
    // Singular values are not negative, so -3 must come out as 3 with its sign moved into U or V.
    // The 7s put in w show which entries the routine writes.
    auto a = Matriu({{-3, 0}, {0, 2}});
    auto u = MatriuZero(2, 2), w = Matriu({{7, 7}, {7, 7}}), v = MatriuZero(2, 2);
    ASSERT_EQ(1, DescomposaValorsSingulars(a.get(), u.get(), w.get(), v.get()));
    std::vector<double> valors = {w->dades[0][0], w->dades[1][1]};
    // No order of the values is assumed, so a sorted copy is compared, while valors keeps the
    // column order that Recompon needs.
    std::vector<double> ordenats = valors;
    std::sort(ordenats.begin(), ordenats.end());
    EXPECT_NEAR(2.0, ordenats[0], 1e-15);
    EXPECT_NEAR(3.0, ordenats[1], 1e-15);
    EXPECT_EQ(7.0, w->dades[0][1]); // off the diagonal untouched
    std::vector<double> r = Recompon(u.get(), valors, v.get(), 2, 2);
    std::vector<double> original = kxnum::Elements(a.get());
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(original[i], r[i], 1e-14) << i;

    // More rows than columns: U then has the shape of the source, 6 x 4, while W and V are 4 x 4.
    const int32_t m = 6, n = 4;
    auto b = Prova(m, n, 0.7);
    auto ub = MatriuZero(m, n), wb = MatriuZero(n, n), vb = MatriuZero(n, n);
    ASSERT_EQ(1, DescomposaValorsSingulars(b.get(), ub.get(), wb.get(), vb.get()));
    std::vector<double> np =
        kxnum::Nombres(kxnum::Python("import numpy as np\n"
                                     "print(' '.join('%.17g' % v for v in np.linalg.svd(" +
                                     kxnum::MatriuPython(b.get()) + ", compute_uv=False)))\n"));
    ASSERT_EQ((size_t)n, np.size());
    std::vector<double> wv;
    for (int32_t i = 0; i < n; i++)
        wv.push_back(wb->dades[i][i]);
    // numpy lists singular values from largest to smallest, so ours are sorted the same way in a
    // copy.
    std::vector<double> desc = wv;
    std::sort(desc.begin(), desc.end(), std::greater<double>());
    for (int32_t i = 0; i < n; i++)
    {
        EXPECT_NEAR(np[i], desc[i], 1e-12) << i;
        EXPECT_GE(wv[i], 0.0);
    }
    std::vector<double> rb = Recompon(ub.get(), wv, vb.get(), m, n);
    std::vector<double> ob = kxnum::Elements(b.get());
    for (size_t i = 0; i < ob.size(); i++)
        EXPECT_NEAR(ob[i], rb[i], 1e-12) << i;
    // V is orthogonal.
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++)
        {
            // The dot product of columns i and j of V must be 1 for a column with itself and 0 for
            // two different ones.
            double s = 0;
            for (int32_t k = 0; k < n; k++)
                s += vb->dades[k][i] * vb->dades[k][j];
            EXPECT_NEAR(i == j ? 1.0 : 0.0, s, 1e-13);
        }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Decompositions, SymmetricEigenvalues)
{
    // The eigenvalues are 2 + 1 = 3 and 2 - 1 = 1, with vectors along (1, 1) and (1, -1). An
    // eigenvector may come back with either sign, so the checks compare components with each other
    // and test the length, not fixed values.
    auto a = Matriu({{2, 1}, {1, 2}});
    auto d = Matriu({{9, 9}, {9, 9}}), v = MatriuZero(2, 2);
    ASSERT_EQ(1, ValorsPropisSimetrica(a.get(), d.get(), v.get()));
    EXPECT_NEAR(3.0, d->dades[0][0], 1e-15);
    EXPECT_NEAR(1.0, d->dades[1][1], 1e-15);
    EXPECT_EQ(9.0, d->dades[0][1]);
    EXPECT_NEAR(v->dades[0][0], v->dades[1][0], 1e-15);
    EXPECT_NEAR(v->dades[0][1], -v->dades[1][1], 1e-15);
    EXPECT_NEAR(1.0, hypot(v->dades[0][0], v->dades[1][0]), 1e-15);
    EXPECT_EQ((std::vector<double>{2, 1, 1, 2}), kxnum::Elements(a.get()));

    const int32_t n = 6;
    auto s = Prova(n, n, 0.4);
    // The upper triangle is copied exactly onto the lower one, because a difference as small as
    // 1e-7 makes ValorsPropisSimetrica refuse the matrix.
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < i; j++)
            s->dades[i][j] = s->dades[j][i];
    auto ds = MatriuZero(n, n), vs = MatriuZero(n, n);
    ASSERT_EQ(1, ValorsPropisSimetrica(s.get(), ds.get(), vs.get()));
    // eigh returns ascending eigenvalues with the vectors in columns. Sorting on -w makes the
    // order descending, and the transpose prints one whole vector after another.
    std::vector<double> np =
        kxnum::Nombres(kxnum::Python("import numpy as np\n"
                                     "w, v = np.linalg.eigh(" +
                                     kxnum::MatriuPython(s.get()) +
                                     ")\n"
                                     "o = np.argsort(-w)\n"
                                     "print(' '.join('%.17g' % x for x in w[o]))\n"
                                     "print(' '.join('%.17g' % x for x in v[:, o].T.flatten()))\n"));
    // The 6 values are followed by 6 vectors of 6 components, 42 numbers in all.
    ASSERT_EQ((size_t)(n + n * n), np.size());
    for (int32_t k = 0; k < n; k++)
    {
        EXPECT_NEAR(np[k], ds->dades[k][k], 1e-12) << k;
        if (k > 0)
        {
            EXPECT_GE(ds->dades[k - 1][k - 1], ds->dades[k][k]);
        }
        // Eigenvectors agree up to their sign.
        double signe = np[n + k * n] * vs->dades[0][k] < 0 ? -1 : 1;
        // Component 3 of vector 2 is np[6 + 2 * 6 + 3] = np[21], while ours stands in row 3 of
        // column 2.
        for (int32_t i = 0; i < n; i++)
            EXPECT_NEAR(np[n + k * n + i], signe * vs->dades[i][k], 1e-10) << k << " " << i;
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Decompositions, EigenvaluesNeedASymmetricMatrix)
{
    auto a = Matriu({{2, 1}, {1.0000001, 2}});
    auto d = MatriuZero(2, 2), v = MatriuZero(2, 2);
    EXPECT_EQ(0, ValorsPropisSimetrica(a.get(), d.get(), v.get()));
    // A matrix that is not square gets the same refusal and text as an asymmetric one.
    auto r = MatriuZero(2, 3);
    EXPECT_EQ(0, ValorsPropisSimetrica(r.get(), d.get(), v.get()));
    const std::string text =
        "It is not possible to get eigenvalues and vectors from a non-symmetrical matrix.";
    EXPECT_EQ((std::vector<std::string>{text, text}), Caixes());
}

TEST_F(Decompositions, JacobiAndSorting)
{
    auto a = Matriu({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}});
    auto v = MatriuZero(3, 3);
    double d[3];
    int32_t rotacions = -1;
    ASSERT_EQ(1, DiagonalitzaJacobi(a->dades, 3, d, v->dades, &rotacions));
    EXPECT_GT(rotacions, 0);
    // Rotations keep the trace, so the eigenvalues must add up to 4 + 3 + 2 = 9.
    EXPECT_NEAR(9.0, d[0] + d[1] + d[2], 1e-13);

    // A diagonal matrix needs no rotation.
    auto diag = Matriu({{1, 0}, {0, 5}});
    auto vd = MatriuZero(2, 2);
    double dd[2];
    ASSERT_EQ(1, DiagonalitzaJacobi(diag->dades, 2, dd, vd->dades, &rotacions));
    EXPECT_EQ(0, rotacions);
    // Without rotations the vectors stay the exact identity, so no tolerance is needed.
    EXPECT_EQ((std::vector<double>{1, 0, 0, 1}), kxnum::Elements(vd.get()));

    // Descending order; among equal largest values the last one found is taken.
    double valors[4] = {1, 5, 3, 5};
    auto vectors = Matriu({{10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31, 32, 33}, {40, 41, 42, 43}});
    // Columns move together with their values. For the first place the 5 at index 3 is chosen over
    // the one at index 1, so columns 0 and 3 change places and the first row reads 13 11 12 10.
    // Taking the earlier 5 would give 11 13 12 10 instead.
    OrdenaValorsPropis(valors, vectors->dades, 4);
    EXPECT_EQ((std::vector<double>{5, 5, 3, 1}), std::vector<double>(valors, valors + 4));
    EXPECT_EQ((std::vector<double>{13, 11, 12, 10, 23, 21, 22, 20, 33, 31, 32, 30, 43, 41, 42, 40}),
              kxnum::Elements(vectors.get()));
}
} // namespace
