/*
 * Checks the table of aggregations: a test initialises it, passes a zone of numbers, ordinals or
 * texts through the matching calculation and reads each result by its entry index. Numeric results
 * stay in `valor` and text results in `text`, which the table owns until it is reset or released.
 * Results build up from call to call, so a new zone needs ReiniciaTaulaAgregacions first. The
 * count of examined records is kept outside the table and outlives that reset.
 */
#include "general/aggregation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Mark of a missing result. The minimum (entry 10) starts at this value and the maximum (entry 11)
// at its negative, so the first ordinary value replaces both.
const double NO_VALOR = 2.9e+301;

class Aggregation : public ::testing::Test
{
  protected:
    TAULA_AGREGACIONS taula;

    void SetUp() override
    {
        // These two resets cover state that lives outside the table. A count of examined records
        // stored by one test would otherwise decide the percentages of the next, because the first
        // stored count stays.
        ReiniciaEstatMesures();
        ReiniciaRegistresExaminats();
        memset(taula, 0, sizeof(taula));
    }
    void TearDown() override
    {
        // The release goes by the selected bit, so every entry is marked first to cover those a
        // test left unselected.
        for (auto &e : taula)
            e.flags |= AGREGACIO_SELECCIONADA;
        AlliberaTextosAgregacions(taula, 1);
    }
    double Valor(int i) const { return taula[i].valor; }
    // Takes the values by copy, so the calculation gets a writable array that is not the caller's.
    // The fixed `true` asks for the mode measures too. A failed ASSERT here leaves only this
    // helper, and the calling test goes on.
    void Numeriques(uint32_t examinats, std::vector<double> v, uint32_t flags = 0)
    {
        ASSERT_EQ(0,
                  CalculaAgregacionsNumeriques(taula, examinats, (uint32_t)v.size(), v.data(), true, flags));
    }
};

TEST_F(Aggregation, InitialisationFillsTheTable)
{
    // Flags and parameters set before the initialisation are inputs to it: the selection, entry
    // 12's kind and entry 17's parameter must survive the call.
    taula[3].flags = AGREGACIO_SELECCIONADA;
    taula[12].flags = AGREGACIO_SELECCIONADA | AGREGACIO_TIPUS_2;
    taula[17].parametre = 90;
    taula[0].flags = AGREGACIO_TIPUS_1; // a wrong kind is corrected
    InicialitzaTaulaAgregacions(taula);

    const uint16_t noms[] = {9244, 9245, 674, 625, 637, 636, 624, 626, 627, 628,
                             629,  630,  631, 655, 656, 657, 673, 687, 689, 690};
    for (uint32_t i = 0; i < N_OPERACIONS_AGREGACIO; i++)
    {
        EXPECT_EQ(i, taula[i].operacio);
        EXPECT_EQ(noms[i], taula[i].nom) << i;
        EXPECT_EQ(nullptr, taula[i].text);
        EXPECT_NE(nullptr, taula[i].funcio_numerica);
        EXPECT_NE(nullptr, taula[i].funcio_textos);
        // Entry 12 keeps the second kind chosen above, so it is left out of the rule for the
        // others and compared on its own below.
        if (i == 12) continue;
        uint32_t tipus = i <= 2 ? AGREGACIO_TIPUS_2 : AGREGACIO_TIPUS_1;
        EXPECT_EQ(tipus, taula[i].flags & AGREGACIO_MASCARA_TIPUS) << i;
    }
    EXPECT_EQ(AGREGACIO_SELECCIONADA, taula[3].flags & AGREGACIO_SELECCIONADA);
    EXPECT_EQ(AGREGACIO_SELECCIONADA | AGREGACIO_TIPUS_2, taula[12].flags);
    EXPECT_EQ(0u, taula[4].flags & AGREGACIO_SELECCIONADA);
    EXPECT_EQ(NO_VALOR, Valor(10));
    EXPECT_EQ(-NO_VALOR, Valor(11));
    EXPECT_EQ(NO_VALOR, Valor(13));
    EXPECT_EQ(NO_VALOR, Valor(14));
    EXPECT_EQ(NO_VALOR, Valor(15));
    // The percentile's value starts as its parameter, and the calculation later replaces it.
    EXPECT_EQ(90.0, Valor(17));
    EXPECT_EQ(0.0, Valor(18));
    EXPECT_EQ(0.0, Valor(9));
    EXPECT_EQ(90.0, taula[17].parametre);
    EXPECT_TRUE(taula[17].funcio_numerica == CalculaPercentil);
    EXPECT_TRUE(taula[14].funcio_numerica == CalculaMedianaOrdenada);
    EXPECT_TRUE(taula[14].funcio_textos == CalculaMedianaTextos);
    EXPECT_TRUE(taula[6].funcio_textos == TextAgregacioNoAplicable);
}

TEST_F(Aggregation, NumericZone)
{
    InicialitzaTaulaAgregacions(taula);
    taula[17].parametre = 50;
    taula[18].parametre = 150;
    // The parameters were changed after the initialisation, so this reset is what carries them
    // into the values. Entry 18 shows its 150 again at the end.
    ReiniciaTaulaAgregacions(taula);
    double cap = 0;
    // Stores the 10 examined records that entry 2 divides by: 4 valid of 10 give 40. Without a
    // stored count the percentage would be 0.
    ValorRegistresExaminats(10, nullptr, &cap);
    Numeriques(10, {4, 1, 3, 2}, MESURA_PROMITJA);

    EXPECT_EQ(10.0, Valor(0));
    EXPECT_EQ(4.0, Valor(1));
    EXPECT_EQ(40.0, Valor(2));
    EXPECT_EQ(1.0, Valor(3));
    // All four values are equally frequent, so the mode's share is 1 of 4, 25 %, and entry 5 is
    // the entropy in bits: 4 x 0.25 x log2(4) = 2.
    EXPECT_EQ(25.0, Valor(4));
    EXPECT_DOUBLE_EQ(2.0, Valor(5));
    EXPECT_EQ(2.5, Valor(6));
    // The variance divides by n, not n - 1: the squared deviations from 2.5 add up to 5, and 5 / 4
    // = 1.25.
    EXPECT_EQ(sqrt(1.25), Valor(7));
    EXPECT_EQ(1.25, Valor(8));
    EXPECT_EQ(10.0, Valor(9));
    EXPECT_EQ(1.0, Valor(10));
    EXPECT_EQ(4.0, Valor(11));
    EXPECT_EQ(3.0, Valor(12));
    EXPECT_EQ(1.5, Valor(13)); // averaging follows entry 13's kind bit
    EXPECT_EQ(2.5, Valor(14));
    EXPECT_EQ(3.5, Valor(15));
    EXPECT_EQ(1.0, Valor(16));
    EXPECT_EQ(2.5, Valor(17));
    EXPECT_EQ(150.0, Valor(18)); // outside 0-100: left as it is
    EXPECT_EQ(1.5, Valor(19));   // percentile 0, averaged with the next value
}

TEST_F(Aggregation, RangeBitAndAveragingSwitch)
{
    InicialitzaTaulaAgregacions(taula);
    // With the second kind the range counts both ends: 4 - 1 + 1 = 4, where the previous test got
    // 3 for the same values.
    taula[12].flags |= AGREGACIO_TIPUS_2;
    taula[13].flags &= ~AGREGACIO_TIPUS_1;
    ReiniciaTaulaAgregacions(taula);
    Numeriques(4, {1, 2, 3, 4});
    EXPECT_EQ(4.0, Valor(12));
    // Averaging off: the sort-based quartile takes one of the middle values.
    EXPECT_EQ(2.0, Valor(13));
}

TEST_F(Aggregation, PercentageOfValidValuesUsesTheFirstStoredCount)
{
    InicialitzaTaulaAgregacions(taula);
    Numeriques(10, {1, 2, 3, 4});
    EXPECT_EQ(0.0, Valor(2)); // not stored yet
    double cap;
    ValorRegistresExaminats(10, nullptr, &cap);
    EXPECT_EQ(10.0, cap);
    ReiniciaTaulaAgregacions(taula);
    Numeriques(10, {1, 2, 3, 4});
    EXPECT_EQ(40.0, Valor(2));
    // The first stored count wins: offering 20 still hands back 10, until
    // ReiniciaRegistresExaminats clears it.
    ValorRegistresExaminats(20, nullptr, &cap);
    EXPECT_EQ(10.0, cap);
    ReiniciaTaulaAgregacions(taula);
    Numeriques(20, {1, 2, 3, 4});
    EXPECT_EQ(20.0, Valor(0));
    // Still 4 of the stored 10, not 4 of 20, although entry 0 already shows the 20 passed in.
    EXPECT_EQ(40.0, Valor(2));
}

TEST_F(Aggregation, WithoutResetTheExtremesCarryOver)
{
    InicialitzaTaulaAgregacions(taula);
    Numeriques(2, {5, 7});
    Numeriques(2, {1, 2});
    EXPECT_EQ(1.0, Valor(10));
    EXPECT_EQ(7.0, Valor(11));
    EXPECT_EQ(15.0, Valor(9));
    // The sum carries over but the count does not: (5 + 7 + 1 + 2) / 2 = 7.5. Only a reset between
    // zones gives the true mean, 1.5 for the second pair.
    EXPECT_EQ(7.5, Valor(6));
    ReiniciaTaulaAgregacions(taula);
    Numeriques(2, {1, 2});
    EXPECT_EQ(3.0, Valor(9));
    EXPECT_EQ(1.5, Valor(6));
}

TEST_F(Aggregation, OrdinalAndEmptyZones)
{
    InicialitzaTaulaAgregacions(taula);
    std::vector<double> v = {3, 1, 2};
    EXPECT_EQ(0, CalculaAgregacionsOrdinals(taula, 3, 3, v.data(), false, 0));
    EXPECT_EQ(1.0, Valor(10));
    EXPECT_EQ(3.0, Valor(11));
    EXPECT_EQ(0.0, Valor(9)); // no sum for ordinal values
    EXPECT_EQ(0.0, Valor(3)); // mode measures not asked for
    EXPECT_EQ(2.0, Valor(14));

    ReiniciaTaulaAgregacions(taula);
    // An empty zone may pass a null array and still succeeds. The counts are written and the mean
    // is 0, while the median keeps the no-value mark.
    EXPECT_EQ(0, CalculaAgregacionsNumeriques(taula, 5, 0, nullptr, true, 0));
    EXPECT_EQ(5.0, Valor(0));
    EXPECT_EQ(0.0, Valor(1));
    EXPECT_EQ(0.0, Valor(6));
    EXPECT_EQ(NO_VALOR, Valor(14));
    EXPECT_EQ(0, CalculaAgregacionsComunes(taula, 5, 0, nullptr, true, 0));
}

TEST_F(Aggregation, TextZone)
{
    InicialitzaTaulaAgregacions(taula);
    // Entry 6 is selected as well, yet its text stays null because its text function is
    // TextAgregacioNoAplicable.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 10, 11, 13, 14, 15})
        taula[i].flags |= AGREGACIO_SELECCIONADA;
    std::vector<std::string> originals = {"pear", "apple", "Pear", "fig"};
    std::vector<char *> textos;
    // The pointers refer to the strings' own buffers, so `originals` must stay alive and unchanged
    // during the calculation.
    for (auto &t : originals)
        textos.push_back(t.data());
    ASSERT_EQ(0, CalculaAgregacionsTextos(taula, (uint32_t)textos.size(), textos.data()));
    EXPECT_STREQ("4", taula[0].text); // stored from the count on the first call
    EXPECT_STREQ("4", taula[1].text);
    EXPECT_STREQ("100.000000", taula[2].text);
    // "pear" and "Pear" count as one text, and either spelling may represent it, hence the
    // comparison without case. Its share is 2 of 4, 50 %, and the entropy is 0.5 x 1 + 2 x 0.25 x
    // 2 = 1.5.
    EXPECT_EQ(0, strcasecmp("pear", taula[3].text));
    EXPECT_STREQ("50.000000", taula[4].text);
    EXPECT_STREQ("1.500000", taula[5].text);
    EXPECT_EQ(nullptr, taula[6].text); // not applicable, not selected
    EXPECT_STREQ("apple", taula[10].text);
    EXPECT_EQ(0, strcasecmp("pear", taula[11].text));
    EXPECT_STREQ("apple", taula[13].text);
    // In order the texts are apple, fig, pear, pear. Two texts cannot be averaged, so the median
    // is the lower of the middle pair.
    EXPECT_STREQ("fig", taula[14].text);
    EXPECT_EQ(0, strcasecmp("pear", taula[15].text));

    ReiniciaTaulaAgregacions(taula);
    for (auto &e : taula)
        EXPECT_EQ(nullptr, e.text);
    EXPECT_EQ(NO_VALOR, Valor(10));
}

TEST_F(Aggregation, TextZoneWithoutModeKeepsTheGivenOrder)
{
    InicialitzaTaulaAgregacions(taula);
    // The mode is not selected, so the texts are not sorted. The minimum and maximum are then just
    // the first and last given, "pear" and "fig", though "apple" comes first alphabetically.
    taula[10].flags |= AGREGACIO_SELECCIONADA;
    taula[11].flags |= AGREGACIO_SELECCIONADA;
    std::vector<std::string> originals = {"pear", "apple", "fig"};
    std::vector<char *> textos;
    for (auto &t : originals)
        textos.push_back(t.data());
    ASSERT_EQ(0, CalculaAgregacionsTextos(taula, 3, textos.data()));
    EXPECT_STREQ("pear", taula[10].text);
    EXPECT_STREQ("fig", taula[11].text);
}

TEST_F(Aggregation, TextZoneWithoutValuesComputesOnlyTheCounts)
{
    InicialitzaTaulaAgregacions(taula);
    for (auto &e : taula)
        e.flags |= AGREGACIO_SELECCIONADA;
    double cap;
    ValorRegistresExaminats(8, nullptr, &cap);
    ASSERT_EQ(0, CalculaAgregacionsTextos(taula, 0, nullptr));
    EXPECT_STREQ("8", taula[0].text);
    EXPECT_STREQ("0", taula[1].text);
    EXPECT_STREQ("0.000000", taula[2].text);
    for (int i = 3; i < N_OPERACIONS_AGREGACIO; i++)
        EXPECT_EQ(nullptr, taula[i].text) << i;

    char *text = nullptr;
    // With no stored count and no valid values the percentage is a plain "0", not "0.000000". The
    // text belongs to the caller, who frees it.
    ReiniciaRegistresExaminats();
    ASSERT_EQ(0, TextPercentDadesValides(3, nullptr, &text));
    EXPECT_STREQ("0", text);
    free(text);
}

TEST_F(Aggregation, ReleaseOnlyWithOneAndOnlySelected)
{
    InicialitzaTaulaAgregacions(taula);
    taula[1].flags |= AGREGACIO_SELECCIONADA;
    char *t[] = {(char *)"x"};
    ASSERT_EQ(0, CalculaAgregacionsTextos(taula, 1, t));
    ASSERT_NE(nullptr, taula[1].text);
    // Any text survives a call with 0; with 1 the selected entry's text is released and its
    // pointer becomes null.
    AlliberaTextosAgregacions(taula, 0);
    EXPECT_NE(nullptr, taula[1].text);
    AlliberaTextosAgregacions(taula, 1);
    EXPECT_EQ(nullptr, taula[1].text);
}
} // namespace
