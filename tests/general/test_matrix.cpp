/*
 * Checks matrix creation, copying, arithmetic, text output and the correlation helpers, both for
 * their results and for the message boxes they raise. The fixture prepares message handling and a
 * private folder before each test; Caixes then gives the box texts, which tests compare in the
 * order the calls were made. Expected numbers are worked out by hand or computed by numpy through
 * Python. Most operations return 1 for success and 0 for refusal, but EscriuCorrelacionsMesGrans
 * returns 0 for success and 1 for a matrix that is not square.
 */
#include "general/matrix.h"

#include "general/file_system.h"
#include "numeric_support.h"
#include "win32/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;
using kxnum::Matriu;
using kxnum::MatriuZero;

// Compared whole with the library's boxes, so wording and punctuation must match exactly, even
// where only some of the texts end in a full stop.
const std::string FILES = "Invalid operation for matrices of different size (Rows).";
const std::string COLUMNES = "Invalid operation for matrices of different size (Columns).";
const std::string DIFERENTS = "Result and origin matrix have to be different";
const std::string NO_QUADRADA = "The matrix is no square";

class Matrix : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        kxnum::PreparaMissatges();
        dir = KxCarpetaPrivadaProva("kx_matrix_");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> Caixes() { return kxnum::TextsCaixes(); }
    // Writes through `escriu` into a text file and gives back its bytes.
    template <typename F> std::string Escriu(F escriu)
    {
        fs::path p = dir / "sortida.txt";
        FILE *f = ObreFitxer(KxRutaAWindows(p.string()).c_str(), "w");
        // The ASSERT macros need a function returning void, so a failed open is recorded here and
        // the next line leaves by hand.
        EXPECT_NE(nullptr, f);
        if (f == nullptr) return "";
        escriu(f);
        // Closing comes before reading, as buffered output may not have reached the disk until
        // then.
        fclose(f);
        // Binary mode keeps the line ends as they are on disk, which is why the expected texts
        // spell out \r\n.
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(Matrix, CreationAndRelease)
{
    auto z = MatriuZero(3, 4);
    ASSERT_NE(nullptr, z);
    EXPECT_EQ(3, z->n_files);
    EXPECT_EQ(4, z->n_columnes);
    for (double v : kxnum::Elements(z.get()))
        EXPECT_EQ(0.0, v);
    // One contiguous block of rows.
    EXPECT_EQ(z->dades[0] + 4, z->dades[1]);
    MATRIU *m = CreaMatriu(2, 2);
    ASSERT_NE(nullptr, m);
    // A matrix from CreaMatriu belongs to the caller, who releases it with AlliberaMatriu.
    // Releasing null is accepted and does nothing.
    AlliberaMatriu(m);
    AlliberaMatriu(nullptr);
}

TEST_F(Matrix, CopyChecksSizes)
{
    auto a = Matriu({{1, 2}, {3, 4}});
    // Copying a matrix onto itself succeeds without a box, unlike the arithmetic functions, which
    // refuse a result that is also an operand.
    EXPECT_EQ(1, CopiaMatriu(a.get(), a.get()));
    EXPECT_TRUE(Caixes().empty());
    auto b = MatriuZero(2, 2);
    EXPECT_EQ(1, CopiaMatriu(a.get(), b.get()));
    EXPECT_EQ(kxnum::Elements(a.get()), kxnum::Elements(b.get()));

    auto c = MatriuZero(3, 2), d = MatriuZero(2, 3);
    // The 3x2 target fails on rows and the 2x3 one on columns, one box each. The target's first
    // element stays 0 instead of becoming 1, so the sizes are checked before anything is written.
    EXPECT_EQ(0, CopiaMatriu(a.get(), c.get()));
    EXPECT_EQ(0, CopiaMatriu(a.get(), d.get()));
    EXPECT_EQ((std::vector<std::string>{FILES, COLUMNES}), Caixes());
    EXPECT_EQ(0.0, c->dades[0][0]);
}

TEST_F(Matrix, ElementWiseOperations)
{
    auto a = Matriu({{1, 2, 3}, {4, 5, 6}}), b = Matriu({{10, 20, 30}, {40, 50, 60}});
    auto c = MatriuZero(2, 3);
    EXPECT_EQ(1, SumaMatrius(a.get(), b.get(), c.get()));
    EXPECT_EQ((std::vector<double>{11, 22, 33, 44, 55, 66}), kxnum::Elements(c.get()));
    EXPECT_EQ(1, RestaMatrius(b.get(), a.get(), c.get()));
    EXPECT_EQ((std::vector<double>{9, 18, 27, 36, 45, 54}), kxnum::Elements(c.get()));
    EXPECT_EQ(1, EscalaMatriu(-0.5, a.get(), c.get()));
    EXPECT_EQ((std::vector<double>{-0.5, -1, -1.5, -2, -2.5, -3}), kxnum::Elements(c.get()));
    auto t = MatriuZero(3, 2);
    EXPECT_EQ(1, TransposaMatriu(a.get(), t.get()));
    // Elements are listed row by row, so the 3x2 result reads 1 4, then 2 5, then 3 6.
    EXPECT_EQ((std::vector<double>{1, 4, 2, 5, 3, 6}), kxnum::Elements(t.get()));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Matrix, ElementWiseChecksInOrder)
{
    auto a = Matriu({{1, 2}, {3, 4}}), b = Matriu({{5, 6}, {7, 8}});
    auto fila = MatriuZero(3, 2), columna = MatriuZero(2, 3);
    std::vector<double> abans = kxnum::Elements(a.get());

    // The calls run while the array is being initialised. Braces guarantee left-to-right
    // evaluation, so box number i belongs to row i. The row adding fila into a breaks two rules,
    // size and distinct result, and expects the size message, which fixes the order of the checks.
    struct
    {
        int resultat;
        std::string missatge;
    } casos[] = {
        {SumaMatrius(a.get(), b.get(), a.get()), DIFERENTS},
        {SumaMatrius(a.get(), b.get(), b.get()), DIFERENTS},
        {SumaMatrius(a.get(), b.get(), fila.get()), FILES},
        {SumaMatrius(a.get(), fila.get(), a.get()), FILES},
        {SumaMatrius(a.get(), b.get(), columna.get()), COLUMNES},
        {RestaMatrius(a.get(), b.get(), a.get()), DIFERENTS},
        {RestaMatrius(a.get(), columna.get(), b.get()), COLUMNES},
        {EscalaMatriu(2.0, a.get(), a.get()), DIFERENTS},
        {EscalaMatriu(2.0, a.get(), fila.get()), FILES},
        {TransposaMatriu(a.get(), a.get()), DIFERENTS},
        {TransposaMatriu(a.get(), columna.get()), "Wrong size of the result matrix"},
        // Size first: a non-square matrix into itself is a size error.
        {TransposaMatriu(fila.get(), fila.get()), "Wrong size of the result matrix"},
    };
    auto caixes = Caixes();
    // Equal counts show that no refused call raised more or fewer boxes than one overall, and they
    // keep the indexing below within range.
    ASSERT_EQ(std::size(casos), caixes.size());
    for (size_t i = 0; i < caixes.size(); i++)
    {
        EXPECT_EQ(0, casos[i].resultat) << i;
        EXPECT_EQ(casos[i].missatge, caixes[i]) << i;
    }
    // Several refused calls named this matrix as their result, so it must still hold its original
    // values.
    EXPECT_EQ(abans, kxnum::Elements(a.get()));
}

TEST_F(Matrix, ProductAgainstNumpy)
{
    auto a = Matriu({{1.5, -2, 3}, {0.25, 5, -6}});
    auto b = Matriu({{1, 2, 3, 4}, {-5, 6, 7, 8}, {9, 10, -11, 0.5}});
    // Starting from 99 shows that the product replaces the old contents and does not add to them.
    auto c = Matriu({{99, 99, 99, 99}, {99, 99, 99, 99}});
    ASSERT_EQ(1, MultiplicaMatrius(a.get(), b.get(), c.get()));
    // Seventeen significant digits are enough to carry a double through text and back without
    // loss.
    std::string sortida = kxnum::Python("import numpy as np\n"
                                        "p = " +
                                        kxnum::MatriuPython(a.get()) + " @ " + kxnum::MatriuPython(b.get()) +
                                        "\n"
                                        "print(' '.join('%.17g' % v for v in p.flatten()))\n");
    std::vector<double> esperat = kxnum::Nombres(sortida);
    // The text from Python is shown on failure, so a broken script can be told apart from a wrong
    // product.
    ASSERT_EQ(8u, esperat.size()) << sortida;
    std::vector<double> obtingut = kxnum::Elements(c.get());
    for (size_t i = 0; i < 8; i++)
        EXPECT_DOUBLE_EQ(esperat[i], obtingut[i]) << i;

    auto d = MatriuZero(3, 4), e = MatriuZero(2, 3), f = MatriuZero(2, 2);
    EXPECT_EQ(0, MultiplicaMatrius(a.get(), b.get(), d.get()));
    // This call has two faults: 3 columns against 2 rows between the factors, and 3 columns
    // against 4 in the result. Only the first is reported, so the factors are compared before the
    // result's columns.
    EXPECT_EQ(0, MultiplicaMatrius(a.get(), a.get(), c.get()));
    EXPECT_EQ(0, MultiplicaMatrius(a.get(), b.get(), e.get()));
    EXPECT_EQ(0, MultiplicaMatrius(a.get(), b.get(), f.get()));
    EXPECT_EQ((std::vector<std::string>{
                  "The number of rows in first matrix is different from the number of rows of the "
                  "product matrix.",
                  "The number of columns in first matrix is different from the number of rows of "
                  "second matrix.",
                  "The number of columns in second matrix is different from the number of columns "
                  "of the product matrix.",
                  "The number of columns in second matrix is different from the number of columns "
                  "of the product matrix."}),
              Caixes());
}

TEST_F(Matrix, Trace)
{
    auto a = Matriu({{1, 2}, {3, 4}});
    EXPECT_EQ(5.0, TracaMatriu(a.get()));
    EXPECT_TRUE(Caixes().empty());
    auto b = MatriuZero(2, 3);
    // The returned 0.0 could also be a genuine trace, so only the box tells the refusal apart.
    EXPECT_EQ(0.0, TracaMatriu(b.get()));
    EXPECT_EQ((std::vector<std::string>{NO_QUADRADA}), Caixes());
}

TEST_F(Matrix, WritingByDigitsOrFormat)
{
    auto a = Matriu({{1.5, -2, 1234.6}, {0.25, 0, 1.0 / 3}});
    // A plain number asks for that many significant digits: 1234.6 becomes 1235 and 0.25 becomes
    // 0.2500, while zero gets four decimals. Elements are separated by a space.
    EXPECT_EQ("1.500 -2.000 1235\r\n0.2500 0.0000 0.3333\r\n",
              Escriu([&](FILE *f) { EscriuMatriu(a.get(), f, "4"); }));
    // A printf format is applied to each element as it stands, with no separator added.
    EXPECT_EQ("[1.50][-2.00][1234.60]\r\n[0.25][0.00][0.33]\r\n",
              Escriu([&](FILE *f) { EscriuMatriu(a.get(), f, "[%.2f]"); }));
    // Asking for 25 digits gives 17.
    EXPECT_EQ("0.33333333333333331\r\n", Escriu(
                                             [&](FILE *f)
                                             {
                                                 auto t = Matriu({{1.0 / 3}});
                                                 EscriuMatriu(t.get(), f, "25");
                                             }));
}

TEST_F(Matrix, LargestCorrelations)
{
    auto r = Matriu({{1, 0.5, -0.9, 0.1}, {0.5, 1, 0.2, -0.7}, {-0.9, 0.2, 1, 0.3}, {0.1, -0.7, 0.3, 1}});
    // Pairs are ranked by magnitude but printed with their sign, and variables are numbered from
    // 1. The 0.9 at row 0, column 2 is therefore listed first, as 1- 3 with -0.90.
    EXPECT_EQ("Correlation of variables\t 1- 3\t-0.90\r\n"
              "Correlation of variables\t 2- 4\t-0.70\r\n"
              "Correlation of variables\t 1- 2\t0.50\r\n",
              Escriu([&](FILE *f) { EXPECT_EQ(0, EscriuCorrelacionsMesGrans(r.get(), f, "%.2f", 3)); }));

    // Count 0 lists every element above the diagonal (up to 300).
    auto r3 = Matriu({{1, 0.2, 0.8}, {0.2, 1, -0.5}, {0.8, -0.5, 1}});
    std::string tres = Escriu([&](FILE *f) { EscriuCorrelacionsMesGrans(r3.get(), f, "3", 0); });
    EXPECT_EQ("Correlation of variables\t 1- 3\t0.800\r\n"
              "Correlation of variables\t 2- 3\t-0.500\r\n"
              "Correlation of variables\t 1- 2\t0.200\r\n",
              tres);

    auto rect = MatriuZero(2, 3);
    Escriu([&](FILE *f) { EXPECT_EQ(1, EscriuCorrelacionsMesGrans(rect.get(), f, "3", 0)); });
    EXPECT_EQ((std::vector<std::string>{NO_QUADRADA}), Caixes());
}

TEST_F(Matrix, LargestCorrelationsOfAManyVariableMatrix)
{
    // 30 variables: 435 pairs, more than the 300 listed by default.
    const int n = 30;
    MATRIU *m = CreaMatriu(n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            m->dades[i][j] = i == j ? 1.0 : sin(i * 31.0 + j * 17.0 + i * j) * 0.999;
    // The formula is not symmetric in i and j, so the upper half is mirrored down to give the
    // shape of a correlation matrix.
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            m->dades[i][j] = m->dades[j][i];
    kxnum::MatriuTest propietari(m);
    std::string text = Escriu([&](FILE *f) { EscriuCorrelacionsMesGrans(m, f, "%.17g", 0); });
    std::vector<double> llistats;
    size_t inici = 0;
    while (inici < text.size())
    {
        size_t fi = text.find("\r\n", inici);
        std::string linia = text.substr(inici, fi - inici);
        // The label contains a tab too, so the value is what follows the last one: in "1-
        // 3\t-0.90" that is -0.90.
        llistats.push_back(atof(linia.substr(linia.rfind('\t') + 1).c_str()));
        inici = fi + 2;
    }
    ASSERT_EQ(300u, llistats.size());
    std::vector<double> tots;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            tots.push_back(m->dades[i][j]);
    // Builds the same ranking independently from all 30 * 29 / 2 = 435 pairs. The listing must
    // match its first 300, which shows that the limit drops the smallest values and not simply the
    // last ones met.
    std::sort(tots.begin(), tots.end(), [](double a, double b) { return fabs(a) > fabs(b); });
    // Only magnitudes are compared, because the order of two values that differ just in sign is
    // not fixed by the ranking.
    for (size_t k = 0; k < 300; k++)
        EXPECT_EQ(fabs(tots[k]), fabs(llistats[k])) << k;
}

TEST_F(Matrix, CompareByMagnitudeDescending)
{
    // Only the third field decides the order. A larger magnitude gives -1 and so sorts first,
    // while -0.9 and 0.9 compare equal even though their other fields differ.
    ELEMENT_CORRELACIO a = {0, 0, -0.9}, b = {0, 0, 0.5}, c = {1, 1, 0.9};
    EXPECT_EQ(-1, ComparaValorAbsDescendent(&a, &b));
    EXPECT_EQ(1, ComparaValorAbsDescendent(&b, &a));
    EXPECT_EQ(0, ComparaValorAbsDescendent(&a, &c));
}

TEST_F(Matrix, CorrelationsFromCovariances)
{
    auto c = Matriu({{4, 2}, {2, 9}});
    MATRIU *r = nullptr;
    // The function creates the result matrix itself and hands it over through the pointer, so the
    // test must see to its release.
    ASSERT_EQ(1, CorrelacionsDeCovariancies(c.get(), &r));
    kxnum::MatriuTest propietari(r);
    EXPECT_EQ(1.0, r->dades[0][0]);
    EXPECT_EQ(1.0, r->dades[1][1]);
    // The covariance is divided by both standard deviations: 2 / (2 * 3) = 1/3.
    EXPECT_DOUBLE_EQ(1.0 / 3, r->dades[0][1]);
    EXPECT_EQ(r->dades[0][1], r->dades[1][0]);

    auto gran = Matriu({{2.5, 0.3, -1.2}, {0.3, 1.7, 0.4}, {-1.2, 0.4, 3.1}});
    MATRIU *rg = nullptr;
    ASSERT_EQ(1, CorrelacionsDeCovariancies(gran.get(), &rg));
    kxnum::MatriuTest propietari_g(rg);
    std::string sortida = kxnum::Python("import numpy as np\n"
                                        "c = " +
                                        kxnum::MatriuPython(gran.get()) +
                                        "\n"
                                        "d = np.sqrt(np.diag(c))\n"
                                        "r = c / np.outer(d, d)\n"
                                        "print(' '.join('%.17g' % v for v in r.flatten()))\n");
    std::vector<double> esperat = kxnum::Nombres(sortida);
    ASSERT_EQ(9u, esperat.size()) << sortida;
    std::vector<double> obtingut = kxnum::Elements(rg);
    // A tiny tolerance is allowed because numpy may round in a different order of operations.
    for (size_t i = 0; i < 9; i++)
        EXPECT_NEAR(esperat[i], obtingut[i], 1e-15) << i;

    // Three inputs that are refused: a zero variance, a negative variance and a matrix that is not
    // square.
    for (auto &dolenta : {Matriu({{0, 0}, {0, 9}}), Matriu({{-4, 2}, {2, 9}}), Matriu({{1, 2, 3}})})
    {
        // A pointer that is not null, never to be dereferenced, shows that the function itself
        // sets the result to null when it refuses.
        MATRIU *no = (MATRIU *)1;
        EXPECT_EQ(0, CorrelacionsDeCovariancies(dolenta.get(), &no));
        EXPECT_EQ(nullptr, no);
    }
    // These refusals raise no box, so the return value and the null pointer are the caller's only
    // signs of failure.
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
