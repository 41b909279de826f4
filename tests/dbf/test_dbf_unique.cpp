// Making a text unique in a field of a table written by Python's dbf package; widened tables
// are read back by dbfread. The random characters come from a seed the tests fix.
#include "dbf_fixture.h"

#include "dbf/dbf_unique.h"
#include "general/random.h"

#include <cstdlib>
#include <cstring>

using namespace kxdbf;

namespace
{
class DbfUniqueTest : public DbfTest
{
  protected:
    BASE_DADES_XP *bd = nullptr;
    char *valor = nullptr;

    void SetUp() override
    {
        DbfTest::SetUp();
        ReiniciaValorUnic();
        ReiniciaEstatAtzar();
    }
    void TearDown() override
    {
        if (bd) TancaIAlliberaBDXP(bd, nullptr, 0);
        free(valor);
        ReiniciaValorUnic();
        ReiniciaEstatAtzar();
        DbfTest::TearDown();
    }

    // A table of one 'C' field of the width given holding the texts given; it stays open in bd.
    bool Obre(uint32_t amplada, const std::string &textos)
    {
        if (!CreaTaulaPythonAmb(dir / "t.dbf", "name C(" + std::to_string(amplada) + "); num N(3,0)", "",
                                "for i, s in enumerate([" + textos + "]):\n    t.append((s, i))\n"))
            return false;
        bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
        return bd != nullptr;
    }
    void Valor(const char *text)
    {
        free(valor);
        valor = strdup(text);
    }
    std::string Estructura()
    {
        return Python("from dbfread import DBF\n"
                      "t = DBF(r'" +
                      (dir / "t.dbf").string() +
                      "', raw=True)\n"
                      "print([f.length for f in t.fields], '|'.join(r['NAME'].decode() + '=' + "
                      "r['NUM'].decode().strip() "
                      "for r in t))\n");
    }
};
} // namespace

TEST_F(DbfUniqueTest, APresentValueGetsTheFirstFreeDigit)
{
    ASSERT_TRUE(Obre(10, "'RIU', 'RIU1', 'riu2', 'MAR'"));
    Valor("riu");
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_AMB_DIGIT), FesUnicValorCamp(bd, 0, &valor, VALOR_UNIC_DIGIT));
    EXPECT_STREQ("riu3", valor);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfUniqueTest, PresenceLooksAtTheValuesLengthOnly)
{
    ASSERT_TRUE(Obre(10, "'RIU', 'MAR'"));
    struct CAS
    {
        const char *valor;
        uint32_t resultat;
    };
    // Mode 0 tries nothing: a present value gives 0 and stays as it was.
    for (const CAS &c :
         std::vector<CAS>{{"RI", 0}, {"ri", 0}, {"riu", 0}, {"RIUS", 1}, {"MARC", 1}, {"A", 1}})
    {
        SCOPED_TRACE(c.valor);
        Valor(c.valor);
        EXPECT_EQ(c.resultat, FesUnicValorCamp(bd, 0, &valor, 0));
        EXPECT_STREQ(c.valor, valor);
    }
}

TEST_F(DbfUniqueTest, ATableWithoutRecordsHoldsNoValue)
{
    ASSERT_TRUE(Obre(5, ""));
    Valor("X");
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_JA_ERA), FesUnicValorCamp(bd, 0, &valor, VALOR_UNIC_DIGIT));
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_FALLIT),
              FesUnicValorCamp(nullptr, 0, &valor, VALOR_UNIC_DIGIT));
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_FALLIT), FesUnicValorCamp(bd, 0, nullptr, VALOR_UNIC_DIGIT));
}

TEST_F(DbfUniqueTest, AValueOfTheFullWidthGetsRandomCharactersFromTheFixedSeed)
{
    ASSERT_TRUE(Obre(3, "'ABC', 'XYZ'"));
    FixaLlavorValorUnic(12345);
    Valor("abc");
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_ATZAR), FesUnicValorCamp(bd, 0, &valor, VALOR_UNIC_DIGIT));
    const std::string primer = valor;
    ASSERT_EQ(3u, primer.size());
    for (char c : primer)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << primer;
    EXPECT_NE("ABC", primer);

    // The same seed gives the same characters again, whatever else drew numbers meanwhile.
    FixaLlavorAtzar(99);
    (void)DonaEnterAtzar(1000);
    FixaLlavorValorUnic(12345);
    Valor("abc");
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_ATZAR), FesUnicValorCamp(bd, 0, &valor, VALOR_UNIC_DIGIT));
    EXPECT_EQ(primer, valor);
    // The sequence goes on from there.
    Valor("abc");
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_ATZAR), FesUnicValorCamp(bd, 0, &valor, VALOR_UNIC_DIGIT));
    EXPECT_NE(primer, valor);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfUniqueTest, WideningByOneCharacterMakesRoomForTheDigit)
{
    ASSERT_TRUE(Obre(3, "'ABC', 'DE'"));
    Valor("abc");
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_AMB_DIGIT),
              FesUnicValorCamp(bd, 0, &valor, VALOR_UNIC_DIGIT | VALOR_UNIC_EIXAMPLA));
    EXPECT_STREQ("abc1", valor);
    EXPECT_EQ(4u, bd->Camp[0].BytesPerCamp);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    bd = nullptr;
    EXPECT_EQ("[4, 3] ABC =0|DE  =1\n", Estructura());
}

TEST_F(DbfUniqueTest, ADigitIsTriedOnlyWithRoomForIt)
{
    // Two characters short of the width: a digit fits.
    ASSERT_TRUE(Obre(4, "'AB'"));
    Valor("ab");
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_AMB_DIGIT), FesUnicValorCamp(bd, 0, &valor, VALOR_UNIC_DIGIT));
    EXPECT_STREQ("ab1", valor);
    // One character short, without leave to widen: random characters instead.
    FixaLlavorValorUnic(7);
    Valor("abc");
    TancaIAlliberaBDXP(bd, nullptr, 0);
    bd = nullptr;
    ASSERT_TRUE(Obre(4, "'ABC'"));
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_ATZAR), FesUnicValorCamp(bd, 0, &valor, VALOR_UNIC_DIGIT));
    EXPECT_EQ(3u, strlen(valor));
    EXPECT_EQ(4u, bd->Camp[0].BytesPerCamp);
}

TEST_F(DbfUniqueTest, AllDigitsTakenFallsBackToRandomCharacters)
{
    ASSERT_TRUE(Obre(6, "'AB', 'AB1', 'AB2', 'AB3', 'AB4', 'AB5', 'AB6', 'AB7', 'AB8', 'AB9'"));
    FixaLlavorValorUnic(3);
    Valor("AB");
    uint32_t r = FesUnicValorCamp(bd, 0, &valor, VALOR_UNIC_DIGIT);
    EXPECT_EQ(static_cast<uint32_t>(VALOR_UNIC_ATZAR), r);
    EXPECT_EQ(2u, strlen(valor));
    EXPECT_STRNE("AB", valor);
}
