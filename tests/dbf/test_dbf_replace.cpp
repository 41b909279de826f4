// Replacing values in the records that a search found, on tables written by Python's dbf
// package: the search gives the positions, the replacement rewrites the table in place, dbfread
// reads the stored bytes back.
#include "dbf_fixture.h"

#include "dbf/dbf_replace.h"
#include "dbf/dbf_search.h"
#include "messages/general.h"

#include <cstdlib>

using namespace kxdbf;

namespace
{
// Keeps one search's result between two calls: Cerca fills n, registres and posicions, and the
// test hands n and posicions to SubstitueixValorsRegistres for the same table and field. The
// positions describe the table as it was when searched, so a test that replaces again searches
// again first.
class DbfReplaceTest : public DbfTest
{
  protected:
    uint32_t n = 0;
    uint32_t *registres = nullptr;
    uint32_t *posicions = nullptr;

    void TearDown() override
    {
        Oblida();
        DbfTest::TearDown();
    }
    // Sets the pointers back to null as well as releasing them, because the search refuses a list
    // pointer that is not null on entry. free accepts null, so this also works before the first
    // search.
    void Oblida()
    {
        free(registres);
        free(posicions);
        registres = posicions = nullptr;
        n = 0;
    }

    // Takes the width from the file through dbfread, not through the library under test. The
    // answer is what print wrote, so it ends in a newline: a width of 9 comes back as "9\n".
    std::string Amplada(const std::string &nom, const std::string &camp)
    {
        return Python("from dbfread import DBF\n"
                      "t = DBF(r'" +
                      (dir / nom).string() +
                      "')\n"
                      "print([f.length for f in t.fields if f.name == '" +
                      camp + "'][0])\n");
    }

    // The search of the table's field, with positions.
    bool Cerca(const std::string &nom, uint32_t camp, const char *valor, uint8_t numeros_com_text = 0)
    {
        Oblida();
        // The fixed arguments ask for positions (1), exact case (0) and the search's own checks
        // (1).
        return CercaRegistresValorCampDBF(Nom(nom.c_str()).c_str(), camp, valor, &n, &registres, &posicions,
                                          1, numeros_com_text, 0, 1, 0) == 1;
    }
};
} // namespace

TEST_F(DbfReplaceTest, EveryOccurrenceOfTheSearchedTextIsReplaced)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "name C(10)", "[('ABC ABC',), ('XABCX',), ('NONE',)]"));
    ASSERT_TRUE(Cerca("t.dbf", 0, "ABC"));
    // n counts records, not occurrences: the two ABC of the first record count once.
    ASSERT_EQ(2u, n);
    uint8_t estat = 9;
    EXPECT_EQ(
        1u, SubstitueixValorsRegistres(Nom("t.dbf").c_str(), 0, n, posicions, "XY", "ABC", 0, 0, 1, &estat));
    EXPECT_EQ(SUBSTITUEIX_SENSE_CANVI, estat);
    // The ninth argument, 1 in this call, brings up this box; the next test passes 0 there and
    // gets none.
    EXPECT_EQ(std::vector<std::string>{"2 records replaced."}, Caixes());
    EXPECT_EQ("XY XY     |XXYX      |NONE      \n", ValorsDbfRead("t.dbf", "NAME"));
}

TEST_F(DbfReplaceTest, AResultTooLongForTheFieldWidensItFirst)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "name C(6); num N(3,0)", "[('AB AB', 1), ('CD', 2)]"));
    ASSERT_TRUE(Cerca("t.dbf", 0, "AB"));
    uint8_t estat = 9;
    EXPECT_EQ(
        1u, SubstitueixValorsRegistres(Nom("t.dbf").c_str(), 0, n, posicions, "ABCD", "AB", 0, 0, 0, &estat));
    EXPECT_EQ(SUBSTITUEIX_CAMP_EIXAMPLAT, estat);
    EXPECT_TRUE(Caixes().empty());
    // "AB AB" is 5 characters without its padding and the two occurrences add 2 each, so 5 + 2 * 2
    // = 9. Counting the 6 stored characters would give 10.
    EXPECT_EQ("9\n", Amplada("t.dbf", "NAME"));
    EXPECT_EQ("ABCD ABCD|CD       \n", ValorsDbfRead("t.dbf", "NAME"));
    // NUM lies after the widened field, so it now starts 3 bytes further into the record and its
    // content must arrive unchanged.
    EXPECT_EQ("  1|  2\n", ValorsDbfRead("t.dbf", "NUM"));
}

TEST_F(DbfReplaceTest, TheWidestRecordDecidesTheNewWidth)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "name C(8)", "[('AB AB AB',), ('AB',), ('xAB',), ('other',)]"));
    ASSERT_TRUE(Cerca("t.dbf", 0, "AB"));
    ASSERT_EQ(3u, n);
    uint8_t estat = 9;
    EXPECT_EQ(
        1u, SubstitueixValorsRegistres(Nom("t.dbf").c_str(), 0, n, posicions, "ABC", "AB", 0, 0, 0, &estat));
    EXPECT_EQ(SUBSTITUEIX_CAMP_EIXAMPLAT, estat);
    // The first record needs 8 + 3 * 1 = 11 characters, the other two found records 3 and 4. A
    // width taken from the last record found would cut the first.
    EXPECT_EQ("11\n", Amplada("t.dbf", "NAME"));
    EXPECT_EQ("ABC ABC ABC|ABC        |xABC       |other      \n", ValorsDbfRead("t.dbf", "NAME"));
}

TEST_F(DbfReplaceTest, AShorterReplacementMovesTheLaterOccurrencesBack)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "name C(12)", "[('aXXbXXcXX',)]"));
    ASSERT_TRUE(Cerca("t.dbf", 0, "XX"));
    // The search gives offsets 1, 4 and 7. Once the first XX is gone the second sits at 2, and
    // without that one the third sits at 3, so the offsets cannot be used as they stand after the
    // first change. The null at the end shows that the status is optional.
    EXPECT_EQ(1u,
              SubstitueixValorsRegistres(Nom("t.dbf").c_str(), 0, n, posicions, "", "XX", 0, 0, 0, nullptr));
    EXPECT_EQ("abc         \n", ValorsDbfRead("t.dbf", "NAME"));
}

TEST_F(DbfReplaceTest, WholeValuesOfEachType)
{
    ASSERT_TRUE(CreaTaulaPython(
        "t.dbf", "name C(6); ok L; dt D; num N(6,2)",
        "[('a', True, datetime.date(2021, 3, 1), 1), ('b', False, None, 2), ('a', True, None, 1)]"));
    const std::string t = Nom("t.dbf");
    // An empty searched text stands for the whole value.
    ASSERT_TRUE(Cerca("t.dbf", 0, "a     "));
    // The value is padded to the field's six characters, so it is compared with the whole field
    // and "b" stays out.
    ASSERT_EQ(2u, n);
    EXPECT_EQ(1u, SubstitueixValorsRegistres(t.c_str(), 0, n, posicions, "HELLO", "", 0, 0, 0, nullptr));
    // A logical field takes the new letter whatever the searched text.
    ASSERT_TRUE(Cerca("t.dbf", 1, "T"));
    // The lower-case letter is stored as N.
    EXPECT_EQ(1u, SubstitueixValorsRegistres(t.c_str(), 1, n, posicions, "n", "whatever", 0, 0, 0, nullptr));
    // On a date field an empty value finds the blank dates, here records 1 and 2.
    ASSERT_TRUE(Cerca("t.dbf", 2, ""));
    ASSERT_EQ(2u, n);
    EXPECT_EQ(1u, SubstitueixValorsRegistres(t.c_str(), 2, n, posicions, "20200131", "", 0, 0, 0, nullptr));
    ASSERT_TRUE(Cerca("t.dbf", 3, "1"));
    // The search compares numbers, so "1" finds the stored 1.00. The new value is written in the
    // field's own format: 42.5 becomes " 42.50" in N(6,2).
    EXPECT_EQ(1u, SubstitueixValorsRegistres(t.c_str(), 3, n, posicions, "42.5", "1", 0, 0, 0, nullptr));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("HELLO |b     |HELLO \n", ValorsDbfRead("t.dbf", "NAME"));
    EXPECT_EQ("N|F|N\n", ValorsDbfRead("t.dbf", "OK"));
    EXPECT_EQ("20210301|20200131|20200131\n", ValorsDbfRead("t.dbf", "DT"));
    EXPECT_EQ(" 42.50|  2.00| 42.50\n", ValorsDbfRead("t.dbf", "NUM"));
}

TEST_F(DbfReplaceTest, NumbersKeptAsTextReplaceDigitsInsideTheValue)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "num N(6,0)", "[(125,), (15,), (7,)]"));
    const std::string t = Nom("t.dbf");
    ASSERT_TRUE(Cerca("t.dbf", 0, "5", 1));
    ASSERT_EQ(2u, n);
    // The seventh argument says that the positions come from a search of numbers as text. Only the
    // digit 5 changes, 125 to 1299 and 15 to 199, and the result is aligned to the right again.
    EXPECT_EQ(1u, SubstitueixValorsRegistres(t.c_str(), 0, n, posicions, "99", "5", 1, 0, 0, nullptr));
    EXPECT_EQ("  1299|   199|     7\n", ValorsDbfRead("t.dbf", "NUM"));
    // With the whole-value flag the found records get the new number itself.
    ASSERT_TRUE(Cerca("t.dbf", 0, "99", 1));
    // The eighth argument is the whole-value flag. Without it 1299 would become 128 and 199 would
    // become 18.
    EXPECT_EQ(1u, SubstitueixValorsRegistres(t.c_str(), 0, n, posicions, "8", "99", 1, 1, 0, nullptr));
    EXPECT_EQ("     8|     8|     7\n", ValorsDbfRead("t.dbf", "NUM"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfReplaceTest, ANumberThatGrowsWidensItsFieldAndStaysWhole)
{
    // Found at the old width: the widening must not shift the occurrences under the replacement.
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "num N(4,0); name C(2)", "[(9995, 'a'), (5, 'b')]"));
    ASSERT_TRUE(Cerca("t.dbf", 0, "5", 1));
    ASSERT_EQ(2u, n);
    uint8_t estat = 9;
    EXPECT_EQ(1u,
              SubstitueixValorsRegistres(Nom("t.dbf").c_str(), 0, n, posicions, "55", "5", 1, 0, 0, &estat));
    EXPECT_EQ(SUBSTITUEIX_CAMP_EIXAMPLAT, estat);
    EXPECT_EQ("5\n", Amplada("t.dbf", "NUM"));
    // In "9995" the 5 is the last of four characters, but numbers are aligned to the right, so in
    // the five-character field it is the last of five. An offset kept from the old width would
    // point at the 9 before it.
    EXPECT_EQ("99955|   55\n", ValorsDbfRead("t.dbf", "NUM"));
    EXPECT_EQ("a |b \n", ValorsDbfRead("t.dbf", "NAME"));
}

TEST_F(DbfReplaceTest, TextsAreStoredInTheTablesCodePage)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "name C(8)", "[('casa',), ('cosa',)]", ", codepage='cp850'"));
    ASSERT_TRUE(Cerca("t.dbf", 0, "asa"));
    ASSERT_EQ(1u, n);
    // The new text is given in Windows-1252, where E0 is the accented a. Written unconverted, that
    // byte would read as another letter in code page 850. The hex escape ends at the r, which is
    // not a hex digit.
    EXPECT_EQ(1u, SubstitueixValorsRegistres(Nom("t.dbf").c_str(), 0, n, posicions, "\xE0rea", "asa", 0, 0, 0,
                                             nullptr));
    EXPECT_EQ("c\u00E0rea   |cosa    \n", ValorsDbfRead("t.dbf", "NAME", "cp850"));
}

TEST_F(DbfReplaceTest, RefusalsAndNothingToDo)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "name C(6); num N(6,2)", "[('a', 1), ('b', 2)]"));
    const std::string t = Nom("t.dbf");
    const std::string abans = Llegeix(dir / "t.dbf");
    // A positions entry naming a record that is not there.
    std::vector<uint32_t> fals(U32_PER_POSICIO_CERCA_DBF, 0);
    // An entry as an equality search gives it: the record, offset 0 and the end mark. The table
    // has records 0 and 1, so record 2 is past the end.
    fals[0] = 2;
    fals[1] = 0;
    fals[2] = FI_POSICIONS_CERCA_DBF;
    EXPECT_EQ(0u, SubstitueixValorsRegistres(t.c_str(), 0, 1, fals.data(), "z", "", 0, 0, 0, nullptr));
    EXPECT_EQ(0u, SubstitueixValorsRegistres(t.c_str(), 0, 1, nullptr, "z", "", 0, 0, 0, nullptr));
    // With no records a null positions pointer is accepted: the call succeeds and just says that
    // there is nothing to do.
    EXPECT_EQ(1u, SubstitueixValorsRegistres(t.c_str(), 0, 0, nullptr, "z", "", 0, 0, 0, nullptr));
    // The entry still names record 2, yet the message is about the characters of "1x": the new
    // value is checked before the positions.
    EXPECT_EQ(0u, SubstitueixValorsRegistres(t.c_str(), 1, 1, fals.data(), "1x", "", 0, 0, 0, nullptr));
    EXPECT_EQ(0u, SubstitueixValorsRegistres(t.c_str(), 5, 1, fals.data(), "z", "", 0, 0, 0, nullptr));
    // A replacement longer than the field, with an empty searched text, is refused by the formatter.
    fals[0] = 0;
    EXPECT_EQ(0u, SubstitueixValorsRegistres(t.c_str(), 0, 1, fals.data(), "TOOLONG", "", 0, 0, 0, nullptr));
    std::vector<std::string> caixes = Caixes();
    // One box for each of the six calls, in call order.
    ASSERT_EQ(6u, caixes.size());
    EXPECT_EQ(Msg(msg_general::Index_registre_erroni), caixes[0]);
    EXPECT_EQ(Msg(msg_general::Punter_invalid), caixes[1]);
    EXPECT_EQ(Msg(msg_general::Res_a_fer), caixes[2]);
    EXPECT_EQ(Msg(msg_general::Caracters_invalids_camp_N), caixes[3]);
    EXPECT_EQ(Msg(msg_general::Camp_indicat_erroni), caixes[4]);
    // rfind from position 0 can match only at the start, so this tests the beginning of the
    // message and leaves its remainder open.
    EXPECT_EQ(0u, caixes[5].rfind("This field only admits 6 characters.", 0));
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));

    // An unsupported type.
    std::string bytes = abans;
    // The type byte is at offset 11 of a field descriptor. The 32 bytes of the header and the 32
    // of the first field come before the second field's descriptor.
    bytes[32 + 32 + 11] = 'F';
    Escriu(dir / "t.dbf", bytes);
    KxGravadoraBuida();
    EXPECT_EQ(0u, SubstitueixValorsRegistres(t.c_str(), 1, 1, fals.data(), "1", "", 0, 0, 0, nullptr));
    EXPECT_EQ(std::vector<std::string>{"<< Field type F not supported >>"}, Caixes());
}

TEST_F(DbfReplaceTest, AWideningThatCannotBeDoneLeavesTheTable)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "num N(19,0)", "[(12345,)]"));
    const std::string abans = Llegeix(dir / "t.dbf");
    ASSERT_TRUE(Cerca("t.dbf", 0, "3", 1));
    uint8_t estat = 9;
    // A numeric field cannot grow past 21 characters.
    EXPECT_EQ(0u, SubstitueixValorsRegistres(Nom("t.dbf").c_str(), 0, n, posicions, "123456789012345678", "3",
                                             1, 0, 0, &estat));
    EXPECT_EQ(SUBSTITUEIX_EIXAMPLAMENT_FALLIT, estat);
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
}
