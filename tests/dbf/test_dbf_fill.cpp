// Filling a field over a range of records, with one value or a numeric series, on tables written
// by Python's dbf package; the stored bytes are read back by dbfread.
#include "dbf_fixture.h"

#include "dbf/dbf_fill.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
// Fills one field over a range of records, either with a single text or with a growing or falling
// series, and reads the result back with another library. Some tests give the path of a table and
// others an open structure, and the two forms don't share their return values. Ranges are
// inclusive and count from 0, with a special value for "up to the last record". Refusals are
// checked through the recorded message boxes and by comparing the bytes of the file before and
// after.
class DbfFillTest : public DbfTest
{
  protected:
    // dbfread's view of the fields: "NAME:type:length:decimals" each.
    std::string Camps(const std::string &nom)
    {
        return Python("from dbfread import DBF\n"
                      "t = DBF(r'" +
                      (dir / nom).string() +
                      "')\n"
                      "print(' '.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in "
                      "t.fields))\n");
    }

    // The separator goes between copies only, which matches the way the stored values are joined
    // in the expected strings.
    static std::string Repeteix(const std::string &s, int n, const char *sep = "|")
    {
        std::string r;
        for (int i = 0; i < n; i++)
            r += (i ? sep : "") + s;
        return r;
    }
};
} // namespace

TEST_F(DbfFillTest, ALongTextWidensTheCharacterFieldAndFillsTheRange)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "name C(5); num N(3,0)", "[('R%d' % i, i) for i in range(6)]"));
    // The starting 9 is there to prove that the call sets the state itself.
    uint8_t estat = 9;
    // The text has 8 characters and the field 5, so the table is restructured before records 2 to
    // 4 are written. The records outside the range are padded to the new width.
    EXPECT_EQ(1u, OmpleCampDBFAmbValor(Nom("t.dbf").c_str(), 0, "ABCDEFGH", 2, 4, &estat));
    EXPECT_EQ(OMPLE_CAMP_EIXAMPLAT, estat);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("NAME:C:8:0 NUM:N:3:0\n", Camps("t.dbf"));
    EXPECT_EQ("R0      |R1      |ABCDEFGH|ABCDEFGH|ABCDEFGH|R5      \n", ValorsDbfRead("t.dbf", "NAME"));
    // The other field kept its values through the widening.
    EXPECT_EQ("  0|  1|  2|  3|  4|  5\n", ValorsDbfRead("t.dbf", "NUM"));
}

TEST_F(DbfFillTest, AnEmptyValueBlanksUpToTheLastRecordOnAnOpenTable)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "name C(4)", "[('R%d' % i,) for i in range(10)]"));
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    uint8_t estat = 9;
    // With an open table 0 means success, while the functions that take a path return 1. Records 5
    // to 9 are blanked, and the table ends up closed although the structure is still alive.
    EXPECT_EQ(0u, OmpleCampBDXPAmbValor(bd, 0, "", 5, OMPLE_FINS_DARRER_REGISTRE, &estat));
    EXPECT_EQ(OMPLE_CAMP_SENSE_CANVI, estat);
    EXPECT_FALSE(EsFitxerBDXPObert(bd));
    // The structure belongs to the test and must be released here, before Python reads the file.
    TancaIAlliberaBDXP(bd, nullptr, 0);
    EXPECT_EQ("R0  |R1  |R2  |R3  |R4  |" + Repeteix("    ", 5) + "\n", ValorsDbfRead("t.dbf", "NAME"));
}

TEST_F(DbfFillTest, ValuesAreFormattedByTheFieldType)
{
    ASSERT_TRUE(
        CreaTaulaPython("t.dbf", "num N(5,2); ok L; dt D; name C(6)", "[(None, None, None, 'x')] * 3"));
    const std::string t = Nom("t.dbf");
    // The number is completed to the decimals of the field and aligned to the right, so "1.5" is
    // stored as " 1.50" in N(5,2).
    EXPECT_EQ(1u, OmpleCampDBFAmbValor(t.c_str(), 0, "1.5", 0, 2, nullptr));
    EXPECT_EQ(1u, OmpleCampDBFAmbValor(t.c_str(), 1, "y", 1, 1, nullptr));
    EXPECT_EQ(1u, OmpleCampDBFAmbValor(t.c_str(), 2, "20210301", 0, 0, nullptr));
    // Leading blanks of a text are dropped, so "  ab" starts at the first byte of the field.
    EXPECT_EQ(1u, OmpleCampDBFAmbValor(t.c_str(), 3, "  ab", 0, 1, nullptr));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(" 1.50| 1.50| 1.50\n", ValorsDbfRead("t.dbf", "NUM"));
    // The question marks come from the empty logicals that Python stored; only record 1 is inside
    // the range.
    EXPECT_EQ("?|Y|?\n", ValorsDbfRead("t.dbf", "OK"));
    EXPECT_EQ("20210301|        |        \n", ValorsDbfRead("t.dbf", "DT"));
    EXPECT_EQ("ab    |ab    |x     \n", ValorsDbfRead("t.dbf", "NAME"));
}

TEST_F(DbfFillTest, TextsAreStoredInTheTablesCodePage)
{
    int codi = -1;
    // The table declares code page 850 in its header, and the fill has to convert the text to it.
    Python("import dbf\n"
           "t = dbf.Table(r'" +
               (dir / "t.dbf").string() +
               "', 'name C(6)', dbf_type='db3', codepage='cp850')\n"
               "t.open(mode=dbf.READ_WRITE)\n"
               "t.append(('x',))\n"
               "t.close()\n",
           &codi);
    // Checked apart so that a Python script that fails is not mistaken for a wrong conversion.
    ASSERT_EQ(0, codi);
    EXPECT_EQ(1u, OmpleCampDBFAmbValor(Nom("t.dbf").c_str(), 0, "\xC0rea", 0, 0, nullptr));
    EXPECT_EQ("\u00C0rea  \n",
              Python("from dbfread import DBF\n"
                     "print(next(iter(DBF(r'" +
                     (dir / "t.dbf").string() + "', raw=True)))['NAME'].decode('cp850'))\n"));
}

TEST_F(DbfFillTest, RefusalsShowTheirMessageAndWriteNothing)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "num N(5,2); ok L; dt D; name C(6)", "[(7, True, None, 'x')] * 10"));
    ASSERT_TRUE(CreaTaulaPython("buida.dbf", "name C(6)", "[]"));
    const std::string t = Nom("t.dbf");
    const std::string abans = Llegeix(dir / "t.dbf");
    struct CAS
    {
        const char *taula;
        uint32_t camp;
        const char *valor;
        uint32_t primer, darrer;
        std::string missatge;
    };
    // The first three cases sit just outside the limits: field 4 of a table with fields 0 to 3, a
    // range that runs backwards, and record 10 of a table with records 0 to 9. In "20211301" the
    // month is 13, and the message shows the date as day-month-year.
    const std::vector<CAS> casos = {
        {"t.dbf", 4, "1", 0, 1, Msg(msg_general::Camp_indicat_erroni)},
        {"t.dbf", 0, "1", 5, 3, Msg(msg_general::Index_registre_erroni)},
        {"t.dbf", 0, "1", 0, 10, Msg(msg_general::Index_registre_erroni)},
        {"t.dbf", 0, "12abc", 0, 1, Msg(msg_general::Caracters_invalids_camp_N)},
        {"t.dbf", 1, "x", 0, 1, Msg(msg_general::Caracters_invalids_camp_L)},
        {"t.dbf", 2, "2021-03-01X", 0, 1, "date string too long: 2021-03-01X"},
        {"t.dbf", 2, "20211301", 0, 1, MsgS(msg_general::Format_data_incorrecte_s, "01-13-2021")},
        {"buida.dbf", 0, "A", 0, 0, Msg(msg_general::Res_a_fer)},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(std::string(c.valor) + " -> " + c.missatge);
        // Emptied for each case, so that exactly one box can be required from every refusal.
        KxGravadoraBuida();
        EXPECT_EQ(0u,
                  OmpleCampDBFAmbValor(Nom(c.taula).c_str(), c.camp, c.valor, c.primer, c.darrer, nullptr));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(c.missatge, Caixes()[0]);
    }
    // One comparison after all the cases is enough, since a write by any of them would remain in
    // the file.
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    // On an open table a range without records is "nothing to do", not a write.
    BASE_DADES_XP *bd = ObreDBF(Nom("buida.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // The same empty table gives 0 when it is opened by path and 1 here, where 0 would mean that
    // records were written.
    EXPECT_EQ(1u, OmpleCampBDXPAmbValor(bd, 0, "A", 0, OMPLE_FINS_DARRER_REGISTRE, nullptr));
    TancaIAlliberaBDXP(bd, nullptr, 0);
}

TEST_F(DbfFillTest, AnUnsupportedFieldTypeIsRefused)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "num N(5,2)", "[(1,)] * 2"));
    // The descriptor's type letter becomes 'F'.
    std::string bytes = Llegeix(dir / "t.dbf");
    // The first descriptor starts at byte 32, after the header, and its type letter comes after
    // the 11 bytes of the name.
    bytes[32 + 11] = 'F';
    Escriu(dir / "t.dbf", bytes);
    EXPECT_EQ(0u, OmpleCampDBFAmbValor(Nom("t.dbf").c_str(), 0, "2", 0, 1, nullptr));
    EXPECT_EQ(std::vector<std::string>{"<< Field type F not supported >>"}, Caixes());
    KxGravadoraBuida();
    // The series goes through its own type check, so it is tried separately and must give the same
    // message.
    EXPECT_EQ(0u, OmpleCampDBFAmbSerie(Nom("t.dbf").c_str(), 0, 1, 1, 0, 1));
    EXPECT_EQ(std::vector<std::string>{"<< Field type F not supported >>"}, Caixes());
    EXPECT_EQ(bytes, Llegeix(dir / "t.dbf"));
}

TEST_F(DbfFillTest, ASeriesThatDoesNotFitIsRefusedAndOneThatFitsIsWritten)
{
    // With 101 records, a series from 100 down by 1 ends exactly at 0, so only its first value
    // exceeds the two characters. The check must look at both ends of the series, not just the
    // last one.
    ASSERT_TRUE(CreaTaulaPython("a.dbf", "num N(2,0)", "[(None,)] * 101"));
    ASSERT_TRUE(CreaTaulaPython("b.dbf", "num N(3,0)", "[(None,)] * 100"));
    const std::string abans = Llegeix(dir / "a.dbf");
    // 1 .. 100 needs three characters.
    EXPECT_EQ(0u, OmpleCampDBFAmbSerie(Nom("a.dbf").c_str(), 0, 1, 1, 0, 99));
    EXPECT_EQ(std::vector<std::string>{"The maximum autoincrease (100) is greater than the field width (2)"},
              Caixes());
    KxGravadoraBuida();
    // Counting down, the first value is the wider one.
    EXPECT_EQ(0u, OmpleCampDBFAmbSerie(Nom("a.dbf").c_str(), 0, 100, -1, 0, OMPLE_FINS_DARRER_REGISTRE));
    EXPECT_EQ(std::vector<std::string>{"The maximum autoincrease (100) is greater than the field width (2)"},
              Caixes());
    EXPECT_EQ(abans, Llegeix(dir / "a.dbf"));
    KxGravadoraBuida();

    // Here 1 to 100 fits in three characters and the open end reaches record 99, the last one.
    EXPECT_EQ(1u, OmpleCampDBFAmbSerie(Nom("b.dbf").c_str(), 0, 1, 1, 0, OMPLE_FINS_DARRER_REGISTRE));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("OK\n", Python("from dbfread import DBF\n"
                             "v = [r['NUM'] for r in DBF(r'" +
                             (dir / "b.dbf").string() +
                             "')]\n"
                             "print('OK' if v == list(range(1, 101)) else v)\n"));
}

TEST_F(DbfFillTest, ASeriesWithDecimalsAccumulatesTheStepOverTheRange)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "val N(6,2); name C(2)", "[(None, 'x')] * 5"));
    // Record 1 receives the starting value and each later one adds the step: 0.50, 0.75 and 1.00.
    // Records 0 and 4 stay blank.
    EXPECT_EQ(1u, OmpleCampDBFAmbSerie(Nom("t.dbf").c_str(), 0, 0.5, 0.25, 1, 3));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("      |  0.50|  0.75|  1.00|      \n", ValorsDbfRead("t.dbf", "VAL"));
    EXPECT_EQ("x |x |x |x |x \n", ValorsDbfRead("t.dbf", "NAME"));
}

TEST_F(DbfFillTest, SeriesRangeAndFieldErrors)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "num N(4,0); name C(3)", "[(None, 'x')] * 4"));
    ASSERT_TRUE(CreaTaulaPython("buida.dbf", "num N(4,0)", "[]"));
    const std::string t = Nom("t.dbf");
    // The special value is valid only as the end of a range; as the first record it is refused
    // like any bad index.
    EXPECT_EQ(0u, OmpleCampDBFAmbSerie(t.c_str(), 0, 1, 1, OMPLE_FINS_DARRER_REGISTRE, 2));
    EXPECT_EQ(0u, OmpleCampDBFAmbSerie(t.c_str(), 0, 1, 1, 3, 2));
    // Four records end at index 3, so a range up to 4 is refused whole instead of being shortened.
    EXPECT_EQ(0u, OmpleCampDBFAmbSerie(t.c_str(), 0, 1, 1, 0, 4));
    EXPECT_EQ(0u, OmpleCampDBFAmbSerie(t.c_str(), 2, 1, 1, 0, 1));
    EXPECT_EQ(0u, OmpleCampDBFAmbSerie(t.c_str(), 1, 1, 1, 0, 1));
    // An empty table shows the "nothing to do" message but returns 1, unlike the fill with a
    // single value by path, which returns 0.
    EXPECT_EQ(1u, OmpleCampDBFAmbSerie(Nom("buida.dbf").c_str(), 0, 1, 1, 0, 1));
    // The boxes are compared as one list, so they must follow the order of the calls above.
    EXPECT_EQ((std::vector<std::string>{
                  Msg(msg_general::Index_registre_erroni), Msg(msg_general::Index_registre_erroni),
                  Msg(msg_general::Index_registre_erroni), Msg(msg_general::Camp_indicat_erroni),
                  "<< Field type C not supported >>", Msg(msg_general::Res_a_fer)}),
              Caixes());
    EXPECT_EQ("    |    |    |    \n", ValorsDbfRead("t.dbf", "NUM"));
}
