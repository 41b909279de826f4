/*
 * Checks measures computed over lists of numbers and of texts: averages, spreads, modes,
 * quartiles, percentiles and picks of single values. Numeric cases mostly go through Mesura, which
 * hands the measure a private copy and a primed output; text cases go through MesuraText, which
 * owns the strings passed in and releases the one returned. Some measures remember which middle
 * value they chose last, so the order of calls inside a test is part of what it checks, and the
 * fixture resets that memory before each test.
 */
#include "general/value_measures.h"

#include "numeric_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Larger than the finite values in these lists, so it is a neutral start for the minimum, and its
// negative for the maximum. CalculaMediana also reports failure when its result is this number.
const double NO_VALOR = 2.9e+301;

class ValueMeasures : public ::testing::Test
{
  protected:
    // Without this, a median left on its lower choice, or PROMITJA_VALORS_CENTRALS left at 1,
    // would change the results the next test expects.
    void SetUp() override { ReiniciaEstatMesures(); }
};

// Result of a numeric measure over a fresh copy of the values.
double Mesura(FUNCIO_MESURA_NUMERICA f, std::vector<double> v, uint32_t flags = 0, double entrada = 0,
              int *resultat = nullptr)
{
    // The output is also an input: minimum and maximum start from it and the percentiles read
    // their fraction from it. Priming it with 9 shows which failing measures leave it untouched.
    double out = entrada;
    int r = f((uint32_t)v.size(), v.data(), &out, flags);
    if (resultat) *resultat = r;
    return out;
}

// Gives "<failed>" when the measure returns non-zero or sets no text, so an empty string in a test
// means success with an empty text.
std::string MesuraText(FUNCIO_MESURA_TEXTOS f, std::vector<const char *> textos)
{
    std::vector<char *> copies;
    for (const char *t : textos)
        copies.push_back(strdup(t));
    char *out = nullptr;
    int r = f((uint32_t)copies.size(), copies.data(), &out);
    std::string text = r == 0 && out ? out : "<failed>";
    // The text was copied above. The result must be a heap block of its own: one pointing into
    // copies would be freed twice.
    free(out);
    for (char *c : copies)
        free(c);
    return text;
}

TEST_F(ValueMeasures, MeanVarianceAndSums)
{
    std::vector<double> v = {1, 2, 3, 4};
    EXPECT_EQ(2.5, Mesura(CalculaMitjana, v));
    // Population variance: 2.25 + 0.25 + 0.25 + 2.25 is 5, and over 4 gives 1.25. These values are
    // exact in binary, so no tolerance is needed.
    EXPECT_EQ(1.25, Mesura(CalculaVariancia, v));
    EXPECT_EQ(sqrt(1.25), Mesura(CalculaDesviacioEstandard, v));
    EXPECT_EQ(10.0, Mesura(CalculaSumatori, v));
    EXPECT_EQ(1.0, Mesura(CalculaMinim, v, 0, NO_VALOR));
    EXPECT_EQ(4.0, Mesura(CalculaMaxim, v, 0, -NO_VALOR));
    // The start value takes part.
    EXPECT_EQ(0.5, Mesura(CalculaMinim, v, 0, 0.5));
    EXPECT_EQ(3.0, Mesura(CalculaRang, v));
    // With the extremes included the range counts one more: 5 - 2 + 1 = 4.
    EXPECT_EQ(4.0, Mesura(CalculaRang, {2, 5}, MESURA_RANG_INCLOU_EXTREMS));

    double out;
    // The centre is given instead of computed: about 0, (1 + 4 + 9 + 16) / 4 = 7.5.
    EXPECT_EQ(0, CalculaVarianciaDeMitjana(4, v.data(), &out, 0.0));
    EXPECT_EQ(7.5, out);

    int r;
    // Empty lists are treated differently: the mean fails and writes 0, the variance and the
    // standard deviation fail and leave the 9, and the sum succeeds with 0.
    EXPECT_EQ(0.0, Mesura(CalculaMitjana, {}, 0, 9, &r));
    EXPECT_EQ(1, r);
    EXPECT_EQ(9.0, Mesura(CalculaVariancia, {}, 0, 9, &r));
    EXPECT_EQ(1, r);
    EXPECT_EQ(9.0, Mesura(CalculaDesviacioEstandard, {}, 0, 9, &r));
    EXPECT_EQ(1, r);
    EXPECT_EQ(0.0, Mesura(CalculaSumatori, {}, 0, 9, &r));
    EXPECT_EQ(0, r);
}

TEST_F(ValueMeasures, PopulationMomentsAgainstNumpy)
{
    std::vector<double> v = {3.5, -1.25, 8.0, 2.0, 2.0, 11.5, 0.75, 6.0, 4.25};
    // By default var and std in numpy divide by the count, as the measures here do. Seventeen
    // significant digits carry a double through text without loss.
    std::string sortida = kxnum::Python("import numpy as np\n"
                                        "v = np.array(" +
                                        kxnum::LlistaPython(v) +
                                        ")\n"
                                        "print('%.17g %.17g %.17g %.17g' % (v.mean(), v.var(), "
                                        "v.std(), np.mean(np.abs(v - np.median(v)))))\n");
    std::vector<double> e = kxnum::Nombres(sortida);
    // Stops before e is indexed if the script did not give four numbers, and shows what it
    // printed.
    ASSERT_EQ(4u, e.size()) << sortida;
    EXPECT_NEAR(e[0], Mesura(CalculaMitjana, v), 1e-13);
    EXPECT_NEAR(e[1], Mesura(CalculaVariancia, v), 1e-12);
    EXPECT_NEAR(e[2], Mesura(CalculaDesviacioEstandard, v), 1e-12);
    // Odd count: the median is the middle value whatever the choice.
    EXPECT_NEAR(e[3], Mesura(CalculaDesviacioAbsolutaMediana, v, MESURA_ALTERNA), 1e-12);
}

TEST_F(ValueMeasures, ModeShareAndShannon)
{
    // 1 and 3 both appear twice; the smaller value wins the tie. The share below is 2 of 5, or 40
    // per cent.
    EXPECT_EQ(1.0, Mesura(CalculaModa, {3, 1, 3, 1, 2}));
    EXPECT_EQ(40.0, Mesura(CalculaPercentModa, {3, 1, 3, 1, 2}));
    EXPECT_EQ(3.0, Mesura(CalculaModa, {3, 1, 3, 2, 3}));
    // All different: the smallest value, share of one value.
    EXPECT_EQ(2.0, Mesura(CalculaModa, {5, 2, 9}));
    EXPECT_DOUBLE_EQ(100.0 / 3, Mesura(CalculaPercentModa, {5, 2, 9}));
    // Logarithms are to base 2: two equal halves give 1, and four equal quarters give 2.
    EXPECT_DOUBLE_EQ(1.0, Mesura(CalculaIndexShannon, {1, 1, 2, 2}));
    EXPECT_DOUBLE_EQ(2.0, Mesura(CalculaIndexShannon, {4, 3, 2, 1}));
    EXPECT_EQ(0.0, Mesura(CalculaIndexShannon, {7, 7, 7}));
    // Values equal at double precision form one run.
    EXPECT_EQ(100.0, Mesura(CalculaPercentModa, {1.0, 1.0 + 4e-16}));
    // At float tolerance for the share, not for the mode.
    EXPECT_EQ(100.0, Mesura(CalculaPercentModa, {1.0, 1.0 + 1e-7}));
    EXPECT_EQ(0.0, Mesura(CalculaIndexShannon, {1.0, 1.0 + 1e-7}));

    int r;
    Mesura(CalculaModa, {}, 0, 0, &r);
    EXPECT_EQ(1, r);
    Mesura(CalculaPercentModa, {}, 0, 0, &r);
    EXPECT_EQ(1, r);
    Mesura(CalculaIndexShannon, {}, 0, 0, &r);
    EXPECT_EQ(1, r);
    Mesura(CalculaRang, {}, 0, 0, &r);
    EXPECT_EQ(1, r);
}

TEST_F(ValueMeasures, SortedPositionsAlternateOrAverage)
{
    std::vector<double> v = {4, 2, 3, 1};
    // The list arrives unsorted. Its middle pair is 2 and 3, and successive calls take the upper,
    // the lower and the upper again.
    EXPECT_EQ(3.0, Mesura(CalculaMedianaOrdenada, v));
    EXPECT_EQ(2.0, Mesura(CalculaMedianaOrdenada, v));
    EXPECT_EQ(3.0, Mesura(CalculaMedianaOrdenada, v));
    // Each function keeps its own choice.
    EXPECT_EQ(2.0, Mesura(CalculaPrimerQuartilOrdenat, v));
    EXPECT_EQ(2.0, Mesura(CalculaMedianaOrdenada, v));
    // Equal middle values do not use the choice.
    EXPECT_EQ(2.0, Mesura(CalculaMedianaOrdenada, {1, 2, 2, 4}));
    EXPECT_EQ(3.0, Mesura(CalculaMedianaOrdenada, v));

    PROMITJA_VALORS_CENTRALS = 1;
    EXPECT_EQ(2.5, Mesura(CalculaMedianaOrdenada, v));
    EXPECT_EQ(1.5, Mesura(CalculaPrimerQuartilOrdenat, v));
    // The upper pair of six values is 5 and 6, so the average is 5.5.
    EXPECT_EQ(5.5, Mesura(CalculaTercerQuartilOrdenat, {1, 2, 3, 4, 5, 6}));
    // Two values: the third quartile is the second, no pair beyond the end.
    EXPECT_EQ(9.0, Mesura(CalculaTercerQuartilOrdenat, {9, 1}));
    EXPECT_EQ(5.0, Mesura(CalculaMedianaOrdenada, {9, 1, 5}));
    EXPECT_EQ(1.0, Mesura(CalculaPrimerQuartilOrdenat, {9, 1, 5}));
}

TEST_F(ValueMeasures, SortedPercentile)
{
    PROMITJA_VALORS_CENTRALS = 1;
    std::vector<double> v = {10, 20, 30, 40, 50};
    struct
    {
        // The fraction travels in through the output argument. Above 1 the last value is returned,
        // and -0.5 gives the same middle value as 0.5.
        double p, esperat;
    } casos[] = {{0, 10}, {0.1, 10}, {0.5, 30}, {0.9, 50}, {1, 50}, {2, 50}, {-0.5, 30}};
    for (const auto &c : casos)
        EXPECT_EQ(c.esperat, Mesura(CalculaPercentilOrdenat, v, 0, c.p)) << c.p;
    EXPECT_EQ(25.0, Mesura(CalculaPercentilOrdenat, {10, 20, 30, 40}, 0, 0.5));
}

TEST_F(ValueMeasures, SelectedPositionsWithFlags)
{
    std::vector<double> v = {4, 1, 3, 2};
    // Here the flag of the call decides between average, lower and upper.
    EXPECT_EQ(2.5, Mesura(CalculaMediana, v, MESURA_PROMITJA));
    EXPECT_EQ(2.0, Mesura(CalculaMediana, v, MESURA_VALOR_INFERIOR));
    EXPECT_EQ(3.0, Mesura(CalculaMediana, v, MESURA_VALOR_SUPERIOR));
    // The choice stays: no flag takes the upper value set last.
    EXPECT_EQ(3.0, Mesura(CalculaMediana, v, 0));
    // Flag 1 alternates from one call to the next.
    EXPECT_EQ(2.0, Mesura(CalculaMediana, v, MESURA_ALTERNA));
    EXPECT_EQ(3.0, Mesura(CalculaMediana, v, MESURA_ALTERNA));
    EXPECT_EQ(2.0, Mesura(CalculaMediana, v, MESURA_ALTERNA));
    EXPECT_EQ(3.0, Mesura(CalculaMediana, {5, 3, 1}, MESURA_ALTERNA));

    EXPECT_EQ(1.5, Mesura(CalculaPrimerQuartil, v, MESURA_PROMITJA));
    EXPECT_EQ(1.0, Mesura(CalculaPrimerQuartil, v, MESURA_VALOR_INFERIOR));
    EXPECT_EQ(3.5, Mesura(CalculaTercerQuartil, v, MESURA_PROMITJA));
    // Two values: nothing above the second value to pair with.
    EXPECT_EQ(9.0, Mesura(CalculaTercerQuartil, {9, 1}, MESURA_PROMITJA));
    int r;
    EXPECT_EQ(9.0, Mesura(CalculaTercerQuartil, {9, 1}, MESURA_VALOR_SUPERIOR, 0, &r));
    EXPECT_EQ(0, r);

    Mesura(CalculaMediana, {}, MESURA_PROMITJA, 0, &r);
    EXPECT_EQ(1, r);
    // A value equal to the no-value number is a failure, with the value kept.
    EXPECT_EQ(NO_VALOR, Mesura(CalculaMediana, {NO_VALOR}, 0, 0, &r));
    EXPECT_EQ(1, r);
    // Infinity is refused in the same way: result 1, with the value still written.
    EXPECT_EQ(INFINITY, Mesura(CalculaMediana, {INFINITY}, 0, 0, &r));
    EXPECT_EQ(1, r);
}

TEST_F(ValueMeasures, SelectedPercentile)
{
    std::vector<double> v = {40, 10, 30, 20};
    EXPECT_EQ(40.0, Mesura(CalculaPercentil, v, MESURA_VALOR_SUPERIOR, 1.0));
    EXPECT_EQ(10.0, Mesura(CalculaPercentil, v, MESURA_VALOR_INFERIOR, 0.0));
    EXPECT_EQ(25.0, Mesura(CalculaPercentil, v, MESURA_PROMITJA, 0.5));
    EXPECT_EQ(30.0, Mesura(CalculaPercentil, v, MESURA_VALOR_SUPERIOR, 0.5));
    EXPECT_EQ(30.0, Mesura(CalculaPercentil, {10, 20, 30, 40, 50}, 0, 0.6));
    int r;
    // A fraction above 1 is an error here, whereas CalculaPercentilOrdenat accepts 2 and gives the
    // last value.
    Mesura(CalculaPercentil, v, 0, 1.5, &r);
    EXPECT_EQ(1, r);
}

TEST_F(ValueMeasures, DeviationAboutTheMedian)
{
    std::vector<double> v = {1, 2, 3, 4};
    // About 2.5: 1.5 + 0.5 + 0.5 + 1.5 over 4.
    EXPECT_EQ(1.0, Mesura(CalculaDesviacioAbsolutaMediana, v, MESURA_PROMITJA));
    double out = 5;
    // About a given centre of 1: (0 + 1 + 2 + 3) / 4 = 1.5. The negated no-value number is refused
    // as a centre, and so is an empty list.
    EXPECT_EQ(0, CalculaDesviacioAbsolutaDeMediana(4, v.data(), &out, 1.0));
    EXPECT_EQ(1.5, out);
    EXPECT_EQ(1, CalculaDesviacioAbsolutaDeMediana(4, v.data(), &out, -NO_VALOR));
    EXPECT_EQ(1, CalculaDesviacioAbsolutaDeMediana(0, v.data(), &out, 1.0));
    int r;
    Mesura(CalculaDesviacioAbsolutaMediana, {}, 0, 0, &r);
    EXPECT_EQ(1, r);
}

TEST_F(ValueMeasures, SingleAndFirstValues)
{
    double d = 0;
    uint8_t b = 0;
    double dv[] = {7.5, 8};
    uint8_t bv[] = {3, 4};
    // The "Unic" functions demand exactly one value and refuse two; the "Primer" functions need at
    // least one.
    EXPECT_EQ(0, DonaValorUnicDouble(1, dv, &d));
    EXPECT_EQ(7.5, d);
    EXPECT_EQ(1, DonaValorUnicDouble(2, dv, &d));
    EXPECT_EQ(1, DonaValorUnicDouble(0, dv, &d));
    EXPECT_EQ(0, DonaValorUnicByte(1, bv, &b));
    EXPECT_EQ(3, b);
    EXPECT_EQ(1, DonaValorUnicByte(2, bv, &b));
    EXPECT_EQ(0, DonaPrimerValorDouble(2, dv, &d));
    EXPECT_EQ(1, DonaPrimerValorDouble(0, dv, &d));
    EXPECT_EQ(0, DonaPrimerValorByte(2, bv, &b));
    EXPECT_EQ(1, DonaPrimerValorByte(0, bv, &b));
    EXPECT_EQ(2.5, ValorAbsolut(-2.5));
}

TEST_F(ValueMeasures, TextMeasures)
{
    // Case is ignored, so "A" and "a" count as one text seen twice. Either spelling may come back.
    std::string moda = MesuraText(CalculaModaTextos, {"b", "A", "a", "c"});
    EXPECT_TRUE(moda == "a" || moda == "A") << moda;
    EXPECT_EQ("b", MesuraText(CalculaModaTextos, {"c", "b"}));
    EXPECT_EQ("50.000000", MesuraText(CalculaPercentModaTextos, {"b", "A", "a", "c"}));
    // The shares are 1/2, 1/4 and 1/4: 0.5 + 0.5 + 0.5 = 1.5.
    EXPECT_EQ("1.500000", MesuraText(CalculaIndexShannonTextos, {"b", "A", "a", "c"}));
    // The order ignores case too. By byte value "Plum" would come first, because capitals precede
    // small letters.
    EXPECT_EQ("apple", MesuraText(CalculaMinimTextos, {"pear", "apple", "Plum"}));
    EXPECT_EQ("Plum", MesuraText(CalculaMaximTextos, {"pear", "apple", "Plum"}));
    // Texts cannot be averaged, so of four sorted texts the lower of each pair is taken: a, b and
    // c.
    EXPECT_EQ("a", MesuraText(CalculaPrimerQuartilTextos, {"d", "c", "b", "a"}));
    EXPECT_EQ("b", MesuraText(CalculaMedianaTextos, {"d", "c", "b", "a"}));
    EXPECT_EQ("c", MesuraText(CalculaTercerQuartilTextos, {"d", "c", "b", "a"}));
    // This one succeeds with an empty text, even for an empty list.
    EXPECT_EQ("", MesuraText(TextAgregacioNoAplicable, {"x"}));
    EXPECT_EQ("", MesuraText(TextAgregacioNoAplicable, {}));

    // An empty list is refused instead of being read.
    for (FUNCIO_MESURA_TEXTOS f :
         {CalculaModaTextos, CalculaPercentModaTextos, CalculaIndexShannonTextos, CalculaMinimTextos,
          CalculaMaximTextos, CalculaPrimerQuartilTextos, CalculaMedianaTextos, CalculaTercerQuartilTextos})
        EXPECT_EQ("<failed>", MesuraText(f, {}));
}
} // namespace
