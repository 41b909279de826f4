// Interior points of random byte and float windows without NODATA, against independent
// computations in Python: scipy's map_coordinates (orders 0 and 1, which put cell centres on
// whole coordinates, hence the shift of half a cell), Pillow's bicubic upsampling of an "F" image
// and Keys' weights evaluated with numpy, numpy's and the statistics module's medians, and a
// brute-force vote.
#include "kernel_fixture.h"

#include "general/value_measures.h"
#include "img/kernel_bilinear.h"
#include "img/kernel_cubic.h"
#include "img/kernel_majority.h"
#include "img/kernel_median.h"
#include "img/kernel_nearest.h"
#include "img/kernel_unrounded.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace kxnucli;

namespace
{
// Unequal, so swapped axes show, and multiples of neither 2 nor 3, so whole blocks of either size
// do not fill an axis.
const int C = 23, F = 17;

// Returns what the program prints, or a text starting with ERROR if the temporary file cannot be
// made or the exit status is not 0. Callers look for that word before parsing.
std::string Python(const std::string &programa)
{
    char nom[] = "/tmp/kx_nucli_py_XXXXXX";
    int fd = mkstemp(nom);
    if (fd < 0) return "ERROR";
    FILE *f = fdopen(fd, "w");
    fputs(programa.c_str(), f);
    // Closing flushes the buffer; Python started before this could read a truncated program.
    fclose(f);
    std::string sortida;
    FILE *p = popen((std::string("/usr/bin/python3 ") + nom + " 2>&1").c_str(), "r");
    char linia[4096];
    while (p && fgets(linia, sizeof linia, p))
        sortida += linia;
    int estat = p ? pclose(p) : -1;
    remove(nom);
    return estat == 0 ? sortida : "ERROR: " + sortida;
}

// The cast makes uint8_t print as a number, not a character, and 17 digits carry a double to
// Python exactly. n must not exceed the size of v.
template <typename T> std::string LlistaPy(const std::vector<T> &v, size_t n)
{
    std::ostringstream s;
    s.precision(17);
    s << "[";
    for (size_t i = 0; i < n; i++)
        s << (i ? "," : "") << static_cast<double>(v[i]);
    s << "]";
    return s.str();
}

// Stops without complaint at the first token that is not a number, so callers check the count
// before indexing.
std::vector<double> Llegeix(const std::string &text)
{
    std::vector<double> v;
    std::istringstream s(text);
    double x;
    while (s >> x)
        v.push_back(x);
    return v;
}

// The seed is fixed, so two objects with the same marge hold the same cells and points. marge
// keeps points off the borders: 0.5 leaves them between the outer cell centres, where bilinear
// does not extrapolate, and 2.0 keeps the cubic's 4 x 4 cells inside the window.
struct Dades
{
    Finestra<uint8_t> b{C, F, std::vector<uint8_t>(C *F)};
    Finestra<float> r{C, F, std::vector<float>(C *F)};
    std::vector<double> xs, ys;
    Dades(double marge)
    {
        std::mt19937 atzar(51);
        for (int i = 0; i < C * F; i++)
        {
            b.cel[i] = static_cast<uint8_t>(atzar() % 256);
            r.cel[i] = static_cast<float>(std::uniform_real_distribution<double>(-1000, 1000)(atzar));
        }
        for (int i = 0; i < 400; i++)
        {
            xs.push_back(std::uniform_real_distribution<double>(marge, C - marge)(atzar));
            ys.push_back(std::uniform_real_distribution<double>(marge, F - marge)(atzar));
        }
    }
    std::string Py() const
    {
        return "import numpy as np\nC, F = " + std::to_string(C) + ", " + std::to_string(F) +
               "\nb = np.array(" + LlistaPy(b.cel, C * F) + ", dtype=np.float64).reshape(F, C)\n" +
               "r = np.array(" + LlistaPy(r.cel, C * F) + ", dtype=np.float64).reshape(F, C)\n" +
               "xs = np.array(" + LlistaPy(xs, xs.size()) + ")\nys = np.array(" + LlistaPy(ys, ys.size()) +
               ")\n";
    }
};

TEST(KernelReferences, NearestAndBilinearAgainstScipy)
{
    Dades d(0.5);
    // map_coordinates takes the row coordinate first, hence ys before xs. The output is n values
    // each for b at orders 0 and 1, then r at orders 0 and 1, found below at offsets 0, n, 2n and
    // 3n.
    std::string sortida = Python(d.Py() + R"(
from scipy import ndimage
for img in (b, r):
    for order in (0, 1):
        v = ndimage.map_coordinates(img, [ys - 0.5, xs - 0.5], order=order, mode='nearest', prefilter=False)
        print(' '.join(repr(float(x)) for x in v))
)");
    ASSERT_EQ(std::string::npos, sortida.find("ERROR")) << sortida;
    std::vector<double> ref = Llegeix(sortida);
    ASSERT_EQ(4 * d.xs.size(), ref.size());
    size_t n = d.xs.size();
    for (size_t i = 0; i < n; i++)
    {
        double x = d.xs[i], y = d.ys[i];
        EXPECT_EQ(ref[i], d.b.En(InterpolaVeiProperByte, x, y)) << x << "," << y;
        double bil = d.b.En(InterpolaBilinealByteSenseArrodonir, x, y);
        EXPECT_NEAR(ref[n + i], bil, 1e-9);
        EXPECT_NEAR(ref[n + i], d.b.En(InterpolaBilinealByte, x, y), 0.5 + 1e-9);
        EXPECT_EQ(ref[2 * n + i], d.r.En(InterpolaVeiProperReal, x, y));
        EXPECT_NEAR(ref[3 * n + i], d.r.En(InterpolaBilinealReal, x, y), 1e-9);
        EXPECT_NEAR(ref[3 * n + i], d.r.En(InterpolaBilinealRealSenseArrodonir, x, y), 1e-9);
    }
}

TEST(KernelReferences, CubicAgainstPillowAndNumpyWeights)
{
    // Pillow: upsampling by 4 puts output (i, j) at input ((j + 0.5) / 4, (i + 0.5) / 4).
    Dades d(2.0);
    // Prints the enlarged image row by row, then one value for each random point. That second part
    // weighs every row and column, with weight 0 from distance 2 on, so it needs no anchor.
    std::string sortida = Python(d.Py() + R"(
from PIL import Image
k = 4
im = Image.frombytes('F', (C, F), r.astype(np.float32).tobytes())
up = np.array(im.resize((C * k, F * k), Image.BICUBIC), dtype=np.float64)
print(' '.join(repr(float(x)) for x in up.ravel()))
def w(t):
    s = np.abs(t)
    return np.where(s <= 1, 1 - 2.5 * s**2 + 1.5 * s**3, np.where(s < 2, 2 - 4 * s + 2.5 * s**2 - 0.5 * s**3, 0.0))
out = []
for x, y in zip(xs, ys):
    cs = np.arange(C) + 0.5
    rs = np.arange(F) + 0.5
    out.append(w(rs - y) @ b @ w(cs - x))
print(' '.join(repr(float(v)) for v in out))
)");
    ASSERT_EQ(std::string::npos, sortida.find("ERROR")) << sortida;
    std::vector<double> ref = Llegeix(sortida);
    const size_t n_up = static_cast<size_t>(C) * 4 * F * 4;
    ASSERT_EQ(n_up + d.xs.size(), ref.size());
    int comparats = 0;
    for (int i = 0; i < F * 4; i++)
    {
        for (int j = 0; j < C * 4; j++)
        {
            double x = (j + 0.5) / 4, y = (i + 0.5) / 4;
            if (x < 2.5 || y < 2.5 || x > C - 2.5 || y > F - 2.5) continue; // Pillow renormalises at edges
            double esperat = ref[static_cast<size_t>(i) * C * 4 + j];
            EXPECT_NEAR(esperat, d.r.En(InterpolaCubicaReal, x, y), 1e-3) << x << "," << y;
            EXPECT_NEAR(esperat, d.r.En(InterpolaCubicaTolerantReal, x, y), 1e-3);
            comparats++;
        }
    }
    // Catches a skip condition that leaves too little to compare; 72 columns by 48 rows pass it,
    // 3456 points.
    EXPECT_GT(comparats, 1000);
    for (size_t i = 0; i < d.xs.size(); i++)
    {
        double x = d.xs[i], y = d.ys[i], esperat = ref[n_up + i];
        EXPECT_NEAR(esperat, d.b.En(InterpolaCubicaTolerantByte, x, y), 1e-9) << x << "," << y;
        // Repeats the byte kernel's last steps: half away from zero, then the clamp, since the
        // cubic can overshoot. 255.7 becomes 256, then 255.
        double rodo = esperat >= 0 ? std::trunc(esperat + 0.5) : std::trunc(esperat - 0.5);
        EXPECT_EQ(std::min(255.0, std::max(0.0, rodo)), d.b.En(InterpolaCubicaByte, x, y));
    }
}

TEST(KernelReferences, MedianAndMajorityAgainstPython)
{
    // State kept between calls, such as the majority tie counters, outlives a test, so it is
    // cleared here and again at the end.
    ReiniciaEstatMesures();
    ReiniciaComptadorsEmpatMajoritari();
    Dades d(0.0);
    // Few distinct values, so that the votes matter.
    for (auto &v : d.b.cel)
        v = static_cast<uint8_t>(v % 4);
    // Equal to d before its bytes were reduced to 0..3: medians run on m, votes on d. The script
    // takes its points from m alone, so both need the same marge.
    Dades m(0.0);
    // anc takes the last cell whose centre lies before the point, clamped to 0..n-2, and block p
    // holds columns p W to (p + 1) W - 1. With W = 3, x = 22.7 gives anchor 21 and block 7, which
    // needs 24 columns where there are 23, hence nv.
    std::string sortida = Python(m.Py() + R"(
import statistics
bs = b.astype(int)
for W in (2, 3):
    for x, y in zip(xs, ys):
        def anc(v, n):
            f = np.floor(v); a = f if v - f > 0.5 else f - 1
            return 0 if a < 0 or n < 2 else int(min(a, n - 2))
        c0, r0 = anc(x, C), anc(y, F)
        p, q = c0 // W, r0 // W
        if C < (p + 1) * W or F < (q + 1) * W:
            print('nv nv nv'); continue
        blk = bs[q * W:(q + 1) * W, p * W:(p + 1) * W].ravel().tolist()
        print(float(np.median(blk)), statistics.median_low(blk), statistics.median_high(blk))
)" + "v = np.array(" + LlistaPy(d.b.cel, C * F) +
                                 R"().reshape(F, C)
for x, y in zip(xs, ys):
    x0 = int(min(max(np.floor(x - 0.5), 0), C - 2)); y0 = int(min(max(np.floor(y - 0.5), 0), F - 2))
    pes = {}
    for j in (0, 1):
        for i in (0, 1):
            c = v[y0 + j, x0 + i]
            pes[c] = pes.get(c, 0.0) + 1.0 / np.hypot(x0 + i + 0.5 - x, y0 + j + 0.5 - y)
    print(max(pes, key=pes.get))
)");
    ASSERT_EQ(std::string::npos, sortida.find("ERROR")) << sortida;
    // Read token by token because of the nv words. The loops must keep the script's order, W
    // outside and points inside.
    std::istringstream s(sortida);
    // W = 3 may gather up to (3 + 1) x (3 + 1) = 16 values.
    double treball[16];
    m.b.f.treball = treball;
    for (int w : {2, 3})
    {
        m.b.f.CostatX = m.b.f.CostatY = w;
        for (size_t i = 0; i < m.xs.size(); i++)
        {
            std::string a, lo, hi;
            s >> a >> lo >> hi;
            double x = m.xs[i], y = m.ys[i];
            // 8 averages the two middle values, 2 takes the lower, 4 the upper. They can differ
            // only for W = 2; nine cells have a single middle one.
            m.b.f.IndicadorsMediana = 8;
            double mitjana = m.b.En(InterpolaMedianaByte, x, y);
            m.b.f.IndicadorsMediana = 2;
            double baix = m.b.En(InterpolaMedianaByte, x, y);
            m.b.f.IndicadorsMediana = 4;
            double alt = m.b.En(InterpolaMedianaByte, x, y);
            if (a == "nv")
            {
                EXPECT_EQ(NV, mitjana);
                continue;
            }
            EXPECT_EQ(std::stod(a), mitjana) << x << "," << y << " W " << w;
            EXPECT_EQ(std::stod(lo), baix);
            EXPECT_EQ(std::stod(hi), alt);
        }
    }
    // Python's max keeps the first class on a tie, while the kernel rotates, so this relies on
    // random points giving unequal totals.
    for (size_t i = 0; i < d.xs.size(); i++)
    {
        double esperat;
        s >> esperat;
        EXPECT_EQ(esperat, d.b.En(InterpolaMajoritariByte, d.xs[i], d.ys[i])) << d.xs[i] << "," << d.ys[i];
    }
    ReiniciaEstatMesures();
    ReiniciaComptadorsEmpatMajoritari();
}
} // namespace
