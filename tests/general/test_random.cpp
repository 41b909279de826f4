/*
 * Checks the random number generators for exact sequences, ranges and restarts. Two uniform
 * generators and the Gaussian one take a seed variable owned by the caller, which they advance on
 * every call and which restarts the sequence when it is negative. The integer, double and string
 * functions share one internal state set by FixaLlavorAtzar. Exact sequences are compared with a
 * separate Python calculation, and statistical checks use fixed seeds so that they repeat.
 */
#include "general/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The generators keep state between calls, so it is reset on both sides of each test. Otherwise a
// result could depend on which test ran before.
class Atzar : public ::testing::Test
{
  protected:
    void SetUp() override { ReiniciaEstatAtzar(); }
    void TearDown() override { ReiniciaEstatAtzar(); }
};

// Output lines of a Python program (empty when Python is missing).
std::vector<std::string> Python(const std::string &programa)
{
    // The program travels inside single quotes, so it must not contain one itself; both programs
    // here use double quotes.
    std::string ordre = "/usr/bin/python3 -c '" + programa + "'";
    std::vector<std::string> linies;
    FILE *p = popen(ordre.c_str(), "r");
    if (!p) return linies;
    // A line over 255 characters would be split into two entries. The longest one here holds six
    // numbers of at most ten digits.
    char linia[256];
    while (fgets(linia, sizeof linia, p))
    {
        std::string s(linia);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        linies.push_back(s);
    }
    pclose(p);
    return linies;
}

// Nine significant digits are enough to tell any two floats apart, and Python prints with the same
// format, so equal texts mean equal floats.
std::string Text(float x)
{
    char b[64];
    snprintf(b, sizeof b, "%.9g", static_cast<double>(x));
    return b;
}

TEST_F(Atzar, ParkMillerReprodueixElValorPublicat)
{
    // The restart takes 40 steps from seed 1 and every call one more: after 9960 calls the seed
    // is the 10,000th value of the sequence.
    int32_t llavor = -1;
    for (int i = 0; i < 9960; i++)
    {
        float u = DonaUniformeAtzar(&llavor);
        ASSERT_GT(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
    // Every state is computed from the one before it, so matching this single value confirms the
    // whole chain.
    EXPECT_EQ(1043618065, llavor);
}

// The same generators written from their definitions with exact integers, in Python.
const char *kReferenciaPython = R"PY(
import struct
def f32(x): return struct.unpack("f", struct.pack("f", x))[0]
def lim(t): return 0.9999998807907104 if t > 0.99999988 else t
def ran1(seed, n):
    m = 2147483647; s = -seed if -seed >= 1 else 1; t = [0]*32
    for j in range(39, -1, -1):
        s = 16807 * s % m
        if j < 32: t[j] = s
    iy = t[0]; out = []
    for _ in range(n):
        s = 16807 * s % m; j = iy // 67108864; iy = t[j]; t[j] = s
        out.append(lim(f32(iy * 2.0**-31)))
    return out
def ran2(seed, n, inicia=True, s2=123456789):
    m1 = 2147483563; m2 = 2147483399; t = [0]*32; iy = 0; s = seed
    if inicia:
        s = -seed if -seed >= 1 else 1; s2 = s
        for j in range(39, -1, -1):
            s = 40014 * s % m1
            if j < 32: t[j] = s
        iy = t[0]
    out = []
    for _ in range(n):
        s = 40014 * s % m1; s2 = 40692 * s2 % m2
        j = iy // 67108862; iy = t[j] - s2; t[j] = s
        if iy < 1: iy += m1 - 1
        out.append(lim(f32(4.656613057391769e-10 * iy)))
    return out
for x in ran1(-1, 50) + ran1(-12345, 50) + ran2(-1, 50) + ran2(-98765, 50) + ran2(777, 50, False):
    print("%.9g" % x)
)PY";

TEST_F(Atzar, GeneradorsContraUnaReferenciaIndependent)
{
    std::vector<std::string> python = Python(kReferenciaPython);
    // Five runs of 50 numbers. The check comes first so that a missing interpreter gives a clear
    // message instead of a long list of differences.
    ASSERT_EQ(250u, python.size()) << "/usr/bin/python3 must be installed";
    std::vector<std::string> nostres;
    // The seeds must follow the order of the last loop in the Python program, because the two
    // lists are compared position by position.
    for (int32_t inici : {-1, -12345})
    {
        int32_t llavor = inici;
        for (int i = 0; i < 50; i++)
            nostres.push_back(Text(DonaUniformeAtzar(&llavor)));
    }
    for (int32_t inici : {-1, -98765})
    {
        int32_t llavor = inici;
        for (int i = 0; i < 50; i++)
            nostres.push_back(Text(DonaUniformeAtzarLEcuyer(&llavor)));
    }
    // Called first with a positive seed: no initialisation, the start values and an empty table.
    ReiniciaEstatAtzar();
    // The reset just above is needed because a positive seed does not rebuild the table, which
    // would still hold values from the -98765 run. The reference models this start with an empty
    // table and 123456789 as its second seed.
    int32_t llavor = 777;
    for (int i = 0; i < 50; i++)
        nostres.push_back(Text(DonaUniformeAtzarLEcuyer(&llavor)));
    EXPECT_EQ(python, nostres);
}

TEST_F(Atzar, ElReiniciDepenNomesDeLaLlavor)
{
    int32_t llavor = -1;
    std::vector<float> primera;
    for (int i = 0; i < 5; i++)
        primera.push_back(DonaUniformeAtzar(&llavor));
    EXPECT_NE(-1, llavor) << "the seed moves on, so the next call does not restart";
    EXPECT_GT(llavor, 0);
    // Setting the seed negative in mid-sequence must rebuild everything, leaving no trace of the
    // five calls already made.
    llavor = -1;
    std::vector<float> segona;
    for (int i = 0; i < 5; i++)
        segona.push_back(DonaUniformeAtzar(&llavor));
    EXPECT_EQ(primera, segona);
    // 0 restarts too, from 1: the same sequence as -1.
    llavor = 0;
    EXPECT_EQ(primera[0], DonaUniformeAtzar(&llavor));

    // Seeds whose magnitude does not make a usable start still give values inside (0, 1).
    for (int32_t inici : {INT32_MIN, -2147483647, -2147483563})
    {
        // INT32_MIN has no positive counterpart in 32 bits. The other two magnitudes equal the
        // moduli of the two generators: such a start reduces to 0, and multiplying 0 would keep it
        // at 0 for ever.
        int32_t l = inici;
        for (int i = 0; i < 3; i++)
        {
            float u = DonaUniformeAtzar(&l);
            EXPECT_GT(u, 0.0f) << inici;
            EXPECT_LT(u, 1.0f) << inici;
        }
        l = inici;
        for (int i = 0; i < 3; i++)
        {
            float u = DonaUniformeAtzarLEcuyer(&l);
            EXPECT_GT(u, 0.0f) << inici;
            EXPECT_LT(u, 1.0f) << inici;
        }
    }
}

TEST_F(Atzar, DesviacionsNormals)
{
    int32_t llavor = -7;
    // With 20000 draws the standard error is about 0.007 for the mean and 0.01 for the variance,
    // so the limits 0.03 and 0.05 leave at least four standard errors.
    const int n = 20000;
    double suma = 0, suma2 = 0;
    for (int i = 0; i < n; i++)
    {
        double x = DonaGaussianaAtzar(&llavor);
        suma += x;
        suma2 += x * x;
    }
    double mitjana = suma / n, variancia = suma2 / n - mitjana * mitjana;
    EXPECT_NEAR(0.0, mitjana, 0.03);
    EXPECT_NEAR(1.0, variancia, 0.05);

    // A restart drops the waiting deviate: the same seed gives the same numbers.
    llavor = -3;
    // Deviates are made in pairs: the first call returns one and keeps the other for the second.
    // The third call starts a new pair, and if its leftover survived the restart it would come out
    // in place of a1.
    double a1 = DonaGaussianaAtzar(&llavor);
    double a2 = DonaGaussianaAtzar(&llavor);
    DonaGaussianaAtzar(&llavor); // leaves a deviate waiting
    llavor = -3;
    EXPECT_EQ(a1, DonaGaussianaAtzar(&llavor));
    EXPECT_EQ(a2, DonaGaussianaAtzar(&llavor));
    EXPECT_EQ(static_cast<float>(a2), a2) << "the second of a pair is kept as a float";
}

TEST_F(Atzar, GeneradorEstandard)
{
    // The first draws of a few seeds, computed by Python from the generator's definition: the
    // state set to the seed, then state * (346 * 2^32 + 20021) + 1 modulo 2^64, bits 32 to 62.
    std::vector<std::string> esperats = Python("m = (346 << 32) + 20021\n"
                                               "for llavor in (1, 5, 4294967295):\n"
                                               "    s = llavor\n"
                                               "    t = []\n"
                                               "    for i in range(6):\n"
                                               "        s = (s * m + 1) % (1 << 64)\n"
                                               "        t.append(str((s >> 32) & 0x7FFFFFFF))\n"
                                               "    print(\" \".join(t))\n");
    // One line per seed, each with six draws joined by spaces; the loop below builds its text in
    // the same form.
    ASSERT_EQ(3u, esperats.size());
    const uint32_t llavors[] = {1, 5, 4294967295u};
    for (size_t k = 0; k < 3; k++)
    {
        // The seed 4294967295 checks that all 32 bits are taken as unsigned, since a sign
        // extension would change the 64-bit state.
        FixaLlavorAtzar(llavors[k]);
        std::ostringstream obtinguts;
        for (int i = 0; i < 6; i++)
            obtinguts << (i ? " " : "") << DonaEnterAtzar(0x7FFFFFFF);
        EXPECT_EQ(esperats[k], obtinguts.str()) << "seed " << llavors[k];
    }
    // Before any seeding the generator runs as seeded with 1.
    ReiniciaEstatAtzar();
    int32_t primer = DonaEnterAtzar(0x7FFFFFFF);
    FixaLlavorAtzar(1);
    EXPECT_EQ(primer, DonaEnterAtzar(0x7FFFFFFF));

    FixaLlavorAtzar(5);
    // This is the first draw after seed 5. With the same seed, a call with n = 0 must return 0
    // without advancing the state, so the next draw has to match.
    int32_t seguent = DonaEnterAtzar(1000);
    FixaLlavorAtzar(5);
    EXPECT_EQ(0, DonaEnterAtzar(0));
    EXPECT_EQ(seguent, DonaEnterAtzar(1000)) << "n = 0 draws nothing";
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(0, DonaEnterAtzar(1));
    // Integer and double draws alternate on one state. Both ranges include the lower limit and
    // exclude the upper one.
    FixaLlavorAtzar(9);
    std::set<int32_t> vistos;
    for (int i = 0; i < 2000; i++)
    {
        int32_t r = DonaEnterAtzar(10);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
        vistos.insert(r);
        double d = DonaDoubleAtzar(-2.0, 3.0);
        ASSERT_GE(d, -2.0);
        ASSERT_LT(d, 3.0);
    }
    EXPECT_EQ(10u, vistos.size());
    // An empty interval returns its limit, the one case here where the upper limit can come out.
    EXPECT_EQ(4.0, DonaDoubleAtzar(4.0, 4.0));
    // The C library's generator is neither used nor disturbed.
    srand(77);
    // The value that must follow srand(77). After seeding again, any hidden call to rand or srand
    // inside the two functions would change what the last line reads.
    int c = rand();
    srand(77);
    DonaEnterAtzar(100);
    InicialitzaAtzar();
    EXPECT_EQ(c, rand());
}

TEST_F(Atzar, CadenesAtzar)
{
    char b[8] = "xxxxxxx";
    // Length 0 writes just the terminator, so the second character must survive. The function
    // returns the buffer it was given.
    EXPECT_EQ(b, OmpleCadenaAtzar(b, 0));
    EXPECT_EQ('\0', b[0]);
    EXPECT_EQ('x', b[1]);

    FixaLlavorAtzar(21);
    // The length excludes the terminator, hence one more byte. 56000 is 1000 times 56, which makes
    // the expected counts round numbers.
    std::vector<char> gran(56001);
    OmpleCadenaAtzar(gran.data(), 56000);
    EXPECT_EQ('\0', gran[56000]);
    int digits = 0, lletres = 0;
    for (int i = 0; i < 56000; i++)
    {
        char c = gran[i];
        if (c >= '0' && c <= '9')
            digits++;
        else if (c >= 'A' && c <= 'Z')
            lletres++;
    }
    // Together the two counts must cover the whole string, so no other character, such as a
    // lower-case letter, may appear.
    EXPECT_EQ(56000, digits + lletres);
    // Digits weigh 30/56 and letters 26/56.
    EXPECT_NEAR(30000, digits, 600);
    // The standard deviation of these counts is about 118, so 600 allows some five of them.
    EXPECT_NEAR(26000, lletres, 600);
}

TEST_F(Atzar, LlavorUnica)
{
    // The fixture's reset brings the kept seed back to 0, which makes this a known start.
    EXPECT_EQ(0u, LLAVOR_ATZAR_GUARDADA);
    uint32_t a = InicialitzaAtzarUnic(0);
    EXPECT_EQ(a, LLAVOR_ATZAR_GUARDADA);
    uint32_t b = InicialitzaAtzarUnic(0);
    EXPECT_NE(a, b) << "the kept value enters the next seed";
    EXPECT_LE(a, 0x7FFFFFFEu);
    // Nothing is compared after this call; it only has to return.
    InicialitzaAtzar();
}
} // namespace
