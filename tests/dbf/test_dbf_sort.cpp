// Sorting tables by key fields, on tables written by Python's dbf package; the results are read
// back by dbfread and checked against Python's sorted over the same rows.
#include "dbf_fixture.h"
#include "helpers/fixed_clock.h"

#include "dbf/dbf_sort.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
// Builds small tables through Python, sorts them with OrdenaDBF and lets Python judge the result,
// so the engine's own reader takes no part in the verdict. A test writes a table, keeps a copy or
// its bytes when the sort may overwrite it, calls the sort, and passes both files to Verifica with
// a key that mirrors the field indexes and directions used. Refusals are checked through the
// recorded message boxes and the unchanged bytes of the table.
class DbfSortTest : public DbfTest
{
  protected:
    // NAME C(6), NUM N(5,0) (some blank), VAL N(7,2): the rows given as Python tuples.
    bool EscriuFilesPython(const fs::path &f, const std::string &files)
    {
        return CreaTaulaPythonAmb(f, "name C(6); num N(5,0); val N(7,2)", "",
                                  "for r in [" + files + "]:\n    t.append(r)\n");
    }
    bool EscriuMostra(const fs::path &f)
    {
        // The rows hold ties on purpose: ANNA appears three times, and 3, -5 and blank appear
        // twice each in NUM. A sort that reorders equal keys is therefore noticed.
        return EscriuFilesPython(f, "('PERE', 3, 1.5), ('ANNA', None, 2), ('JOAN', -5, 7.25), ('ANNA', 3, 0),"
                                    "('MARC', 12, -1), ('BIEL', None, 3), ('ANNA', -5, 9), ('ZOE', 0, 4)");
    }

    // Python's verdict: "OK" when the rows of `ordenada` are the rows of `original` put in the
    // order of sorted() with the key given (a Python expression on r, the raw record fields).
    std::string Verifica(const fs::path &original, const fs::path &ordenada, const std::string &clau)
    {
        // Python's sorted is stable, so equality also demands that rows with equal keys keep their
        // original order. num gives a blank (0, 0.0) and a number (1, value), which puts blanks
        // first; neg changes the sign of the value alone, so blanks stay first in descending
        // order.
        return Python("from dbfread import DBF\n"
                      "def files(p):\n"
                      "    return [dict(r) for r in DBF(p, raw=True)]\n"
                      "def num(b):\n"
                      "    try: return (1, float(b))\n"
                      "    except ValueError: return (0, 0.0)\n"
                      "def neg(t): return (t[0], -t[1])\n"
                      "a = files('" +
                      original.string() + "')\nb = files('" + ordenada.string() +
                      "')\n"
                      "e = sorted(a, key=lambda r: " +
                      clau +
                      ")\n"
                      "print('OK' if e == b else 'DIFFERENT\\n%r\\n%r' % (e, b))\n");
    }
};
} // namespace

TEST_F(DbfSortTest, InPlaceByDescendingNumberThenAscendingNameAsPythonSorts)
{
    // The zone is set together with the fixed clock because the calendar day written in the header
    // depends on both.
    const kxsuport::ZonaHoraria utc("UTC0");
    ASSERT_TRUE(EscriuMostra(dir / "t.dbf"));
    // The sort overwrites t.dbf, so the rows in their first order must be kept elsewhere for
    // Verifica.
    fs::copy_file(dir / "t.dbf", dir / "orig.dbf");
    // Zero-based field indexes, the main key first: NUM, then NAME to break ties. desc runs
    // parallel to it, 1 meaning descending. Expected: blank ANNA, blank BIEL, MARC 12, ANNA 3,
    // PERE 3, ZOE 0, ANNA -5, JOAN -5.
    const uint32_t camps[] = {1, 0};
    const uint8_t desc[] = {1, 0};
    {
        const kxsuport::DataFixa data;
        // A null output name sorts the table in place.
        EXPECT_EQ(1u, OrdenaDBF(Nom("t.dbf").c_str(), 2, camps, desc, nullptr, 0));
    }
    EXPECT_TRUE(Caixes().empty());
    // Blank numbers first in a descending key too.
    EXPECT_EQ("OK\n", Verifica(dir / "orig.dbf", dir / "t.dbf", "(neg(num(r['NUM'])), r['NAME'])"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(TemporalQueda());
    // The header bears the date of the sort (2024-03-05).
    EXPECT_EQ(std::string("\x7C\x03\x05", 3), Llegeix(dir / "t.dbf").substr(1, 3));
}

TEST_F(DbfSortTest, NumbersSortAsNumbersOrAsTextsIntoANewTable)
{
    ASSERT_TRUE(EscriuMostra(dir / "t.dbf"));
    std::string abans = Llegeix(dir / "t.dbf");
    const uint32_t num[] = {1}, val[] = {2};
    const uint8_t asc[] = {0};
    EXPECT_EQ(1u, OrdenaDBF(Nom("t.dbf").c_str(), 1, num, asc, Nom("n.dbf").c_str(), 0));
    EXPECT_EQ("OK\n", Verifica(dir / "t.dbf", dir / "n.dbf", "num(r['NUM'])"));
    // As texts, '   -5' sorts after '    3' (a space before the minus sign).
    EXPECT_EQ(
        1u, OrdenaDBF(Nom("t.dbf").c_str(), 1, num, asc, Nom("s.dbf").c_str(), ORDENA_DBF_NUMEROS_COM_TEXT));
    // Comparing the raw bytes gives blank, 0, 3, -5, 12, since a space sorts before '-' and '-'
    // before '1'. By value, -5 would come before 0.
    EXPECT_EQ("OK\n", Verifica(dir / "t.dbf", dir / "s.dbf", "r['NUM']"));
    EXPECT_EQ(1u, OrdenaDBF(Nom("t.dbf").c_str(), 1, val, asc, Nom("v.dbf").c_str(), 0));
    EXPECT_EQ("OK\n", Verifica(dir / "t.dbf", dir / "v.dbf", "num(r['VAL'])"));
    // With a separate output the source must keep all its bytes, the header's date included.
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfSortTest, AnOutputThatIsTheTableIsRefusedWhenCheckedAndSortedSafelyOtherwise)
{
    ASSERT_TRUE(EscriuMostra(dir / "t.dbf"));
    fs::copy_file(dir / "t.dbf", dir / "orig.dbf");
    std::string abans = Llegeix(dir / "t.dbf");
    const uint32_t camps[] = {0};
    const uint8_t desc[] = {1};
    // Another spelling of the same path, so comparing the two names as text would not reveal that
    // they are one file.
    std::string mateix = Nom("./t.dbf");
    EXPECT_EQ(0u, OrdenaDBF(Nom("t.dbf").c_str(), 1, camps, desc, mateix.c_str(), ORDENA_DBF_COMPROVA));
    char text[2048];
    snprintf(text, sizeof text, Msg(msg_general::Taules_no_poden_ser_iguals).c_str(), Nom("t.dbf").c_str(),
             mateix.c_str());
    // Comparing the whole list also proves that a single box was shown.
    EXPECT_EQ(std::vector<std::string>{std::string(text) + Msg(msg_general::Useu_opcio_sobreescriure)},
              Caixes());
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));

    EXPECT_EQ(1u, OrdenaDBF(Nom("t.dbf").c_str(), 1, camps, desc, mateix.c_str(), 0));
    // Inverting each byte reverses the order: 'Z' (90) becomes 165 and 'A' (65) becomes 190, so
    // ZOE comes first. The raw names all have six bytes, so no name is a prefix of another.
    EXPECT_EQ("OK\n", Verifica(dir / "orig.dbf", dir / "t.dbf", "bytes(255 - c for c in r['NAME'])"));
}

TEST_F(DbfSortTest, SortingInPlaceAsksFirstWhenChecked)
{
    ASSERT_TRUE(EscriuMostra(dir / "t.dbf"));
    fs::copy_file(dir / "t.dbf", dir / "orig.dbf");
    std::string abans = Llegeix(dir / "t.dbf");
    const uint32_t camps[] = {0};
    const uint8_t desc[] = {0};
    // The answer is queued before the call, because the box is answered while OrdenaDBF runs.
    KxGravadoraResposta(IDCANCEL);
    EXPECT_EQ(0u, OrdenaDBF(Nom("t.dbf").c_str(), 1, camps, desc, nullptr, ORDENA_DBF_COMPROVA));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ(MsgS(msg_general::Taula_sera_sobreescrita, Nom("t.dbf")), KxGravadoraCaixes()[0].text);
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    KxGravadoraBuida();
    KxGravadoraResposta(IDOK);
    EXPECT_EQ(1u, OrdenaDBF(Nom("t.dbf").c_str(), 1, camps, desc, nullptr, ORDENA_DBF_COMPROVA));
    EXPECT_EQ("OK\n", Verifica(dir / "orig.dbf", dir / "t.dbf", "r['NAME']"));
}

TEST_F(DbfSortTest, CheckedArgumentsAreRefusedWithTheirMessages)
{
    ASSERT_TRUE(EscriuMostra(dir / "t.dbf"));
    ASSERT_TRUE(EscriuFilesPython(dir / "u.dbf", "('SOL', 1, 1)"));
    std::string t = Nom("t.dbf"), o = Nom("o.dbf");
    // The table has fields 0 to 2, so 3 is the first index out of range.
    const uint32_t bo[] = {0}, dolent[] = {3};
    const uint8_t desc[] = {0};
    // Each case breaks one rule. The arrays hold a single element, so the case with four keys also
    // relies on the count being refused before they are read.
    struct CAS
    {
        const char *taula;
        uint32_t nclaus;
        const uint32_t *camps;
        const uint8_t *desc;
        uint16_t missatge;
    } casos[] = {
        {"t.dbf", 0, bo, desc, msg_general::Nombre_criteris_ordenacio_erroni},
        {"t.dbf", 4, bo, desc, msg_general::Nombre_criteris_ordenacio_erroni},
        {"t.dbf", 1, bo, nullptr, msg_general::Punter_invalid},
        {"t.dbf", 1, dolent, desc, msg_general::Index_camp_incorrecte},
        {"u.dbf", 1, bo, desc, msg_general::No_hi_ha_registres_ordenar},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(0u,
                  OrdenaDBF(Nom(c.taula).c_str(), c.nclaus, c.camps, c.desc, o.c_str(), ORDENA_DBF_COMPROVA));
        EXPECT_EQ(std::vector<std::string>{Msg(c.missatge)}, Caixes()) << c.missatge;
        // A refusal must come before the output file is created.
        EXPECT_FALSE(fs::exists(dir / "o.dbf"));
    }
    // Unchecked, a bad key is still refused rather than read outside the record.
    KxGravadoraBuida();
    EXPECT_EQ(0u, OrdenaDBF(t.c_str(), 1, dolent, desc, o.c_str(), 0));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Index_camp_incorrecte)}, Caixes());
}

TEST_F(DbfSortTest, UncheckedATableOfOneRecordIsRewrittenUnchanged)
{
    ASSERT_TRUE(EscriuFilesPython(dir / "u.dbf", "('SOL', 1, 1)"));
    std::string abans = Llegeix(dir / "u.dbf");
    const uint32_t camps[] = {1};
    const uint8_t desc[] = {0};
    // The same single-record table that the checked call refuses is accepted without the flag.
    EXPECT_EQ(1u, OrdenaDBF(Nom("u.dbf").c_str(), 1, camps, desc, nullptr, 0));
    std::string despres = Llegeix(dir / "u.dbf");
    // Only the header's date may differ; the records are the same bytes.
    const uint8_t *p = reinterpret_cast<const uint8_t *>(abans.data());
    // The header holds its own length in bytes 8-9 and the record length in bytes 10-11, low byte
    // first. A record here takes 1 + 6 + 5 + 7 = 19 bytes, the first being the deletion mark.
    size_t capcalera = p[8] | (p[9] << 8), mida = p[10] | (p[11] << 8);
    EXPECT_EQ(abans.substr(capcalera, mida), despres.substr(capcalera, mida));
    // Bytes 4 to 7 hold the record count.
    EXPECT_EQ(abans.substr(4, 4), despres.substr(4, 4));
    EXPECT_TRUE(Caixes().empty());
}
