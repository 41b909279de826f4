// Checking and repairing DBF tables: tables written by Python's dbf package are damaged byte by
// byte the way other programs leave them, checked, repaired and read back by dbfread and
// dbfdump.
#include "dbf_fixture.h"

#include "dbf/dbf_check.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
class DbfCheckTest : public DbfTest
{
  protected:
    std::string Valors(const std::string &nom, const std::string &camp)
    {
        return Python("from dbfread import DBF\n"
                      "t = DBF(r'" +
                      (dir / nom).string() +
                      "', raw=True)\n"
                      "print('|'.join(repr(r['" +
                      camp + "'].decode('latin-1'))[1:-1] for r in t))\n");
    }

    // dbfread's header and fields: "records headerlen recordlen NAME:type:length:decimals ...".
    std::string Estructura(const std::string &nom)
    {
        return Python(
            "from dbfread import DBF\n"
            "t = DBF(r'" +
            (dir / nom).string() +
            "')\n"
            "h = t.header\n"
            "print(h.numrecords, h.headerlen, h.recordlen, ' '.join('%s:%s:%d:%d' % (f.name, f.type, "
            "f.length, f.decimal_count) for f in t.fields))\n");
    }

    // Raw access to a table file through its header's lengths.
    struct FITXER
    {
        std::string bytes;
        uint32_t capcalera() const { return U16(8); }
        uint32_t registre() const { return U16(10); }
        uint32_t U16(size_t i) const
        {
            return static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
        }
        void Posa(uint32_t r, uint32_t offset, const std::string &valor)
        {
            bytes.replace(capcalera() + r * registre() + offset, valor.size(), valor);
        }
        void PosaU16(size_t i, uint32_t v)
        {
            bytes[i] = static_cast<char>(v & 0xFF);
            bytes[i + 1] = static_cast<char>(v >> 8);
        }
    };
    FITXER Obre(const std::string &nom) { return FITXER{Llegeix(dir / nom)}; }
    void Desa(const std::string &nom, const FITXER &f) { Escriu(dir / nom, f.bytes); }
};
} // namespace

TEST_F(DbfCheckTest, ACleanTableGivesNothingAndStaysAsItWas)
{
    ASSERT_TRUE(CreaTaulaPython(
        "t.dbf", "name C(6); num N(7,2); ok L; dt D",
        "[('AB', 1.5, True, datetime.date(2021, 3, 1)), ('CD', -2, False, datetime.date(1999, 12, 31))]"));
    const std::string abans = Llegeix(dir / "t.dbf");
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfCheckTest, EveryValueDefectIsFoundThenRepaired)
{
    ASSERT_TRUE(
        CreaTaulaPython("t.dbf", "name C(6); num N(7,2); ok L; dt D; val N(8,2)",
                        "[('AB', 12.5, True, datetime.date(2021, 3, 1), 1.5), ('CD', 12, False, None, 2),"
                        " ('EF', 3, True, None, None), ('GH', 1, True, datetime.date(2021, 3, 1), 3),"
                        " ('IJ', 5, True, None, 4)]"));
    FITXER f = Obre("t.dbf");
    ASSERT_EQ(31u, f.registre());
    // name at 1, num at 7, ok at 14, dt at 15, val at 23.
    f.Posa(0, 1, std::string("AB\0CD ", 6));
    f.Posa(1, 1, "C\tD   ");
    f.Posa(0, 7, "  12,50");
    f.Posa(1, 7, "12     ");
    f.Posa(2, 7, "    a1c");
    f.Posa(3, 7, "\x01  1.00");
    f.Posa(4, 7, std::string("  5\0\0\0\0", 7));
    f.Posa(0, 14, "1");
    f.Posa(1, 14, "0");
    f.Posa(2, 14, "x");
    f.Posa(1, 15, "2021-3-1");
    f.Posa(2, 15, "202103  ");
    f.Posa(1, 23, "2       ");
    f.bytes[32 + 4 * 32 + 11] = 'F';
    f.bytes += std::string(200, 'z');
    Desa("t.dbf", f);

    const uint32_t tot = 0x0FFF;
    EXPECT_EQ(tot, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    EXPECT_EQ(f.bytes, Llegeix(dir / "t.dbf"));
    EXPECT_EQ(tot, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    EXPECT_TRUE(Caixes().empty());

    EXPECT_EQ("AB    |C D   |EF    |GH    |IJ    \n", Valors("t.dbf", "NAME"));
    EXPECT_EQ("  12.50|     12|       |   1.00|      5\n", Valors("t.dbf", "NUM"));
    EXPECT_EQ("T|F| |T|T\n", Valors("t.dbf", "OK"));
    EXPECT_EQ("20210301|        |202103  |20210301|        \n", Valors("t.dbf", "DT"));
    EXPECT_EQ("    1.50|    2.00|        |    3.00|    4.00\n", Valors("t.dbf", "VAL"));
    EXPECT_EQ("5 193 31 NAME:C:6:0 NUM:N:7:2 OK:L:1:0 DT:D:8:0 VAL:N:8:2\n", Estructura("t.dbf"));
    // Cut one byte after the last record, that byte being the end mark.
    const std::string despres = Llegeix(dir / "t.dbf");
    ASSERT_EQ(193u + 5 * 31 + 1, despres.size());
    EXPECT_EQ('\x1A', despres.back());
    // A blank logical is still reported: a space is no logical letter.
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_L_INVALID), ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    std::string dump = Executa({"dbfdump", (dir / "t.dbf").string()});
    EXPECT_NE(std::string::npos, dump.find("12.50"));
}

TEST_F(DbfCheckTest, ANumericFieldWiderThan21IsNarrowedKeepingItsValues)
{
    // Written as text, the numbers stand left-aligned: they are aligned before the narrowing,
    // which keeps the right end of each value.
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "num C(25); name C(3)", "[('12.50', 'abc'), ('-7.25', 'de')]"));
    FITXER f = Obre("t.dbf");
    f.bytes[32 + 11] = 'N';
    f.bytes[32 + 17] = 2;
    Desa("t.dbf", f);
    const uint32_t trobat = DBF_DANY_N_MASSA_AMPLE | DBF_DANY_N_ALINEACIO;
    EXPECT_EQ(trobat, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    EXPECT_EQ(f.bytes, Llegeix(dir / "t.dbf"));
    EXPECT_EQ(trobat, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("2 97 25 NUM:N:21:2 NAME:C:3:0\n", Estructura("t.dbf"));
    EXPECT_EQ("                12.50|                -7.25\n", Valors("t.dbf", "NUM"));
    EXPECT_EQ("abc|de \n", Valors("t.dbf", "NAME"));
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
}

// A value whose blanks lie inside it (a point, blanks, then digits: a number to the check) loses
// those blanks, never its digits, when the field is narrowed (found by fuzzing: the repaired
// table failed the next check).
TEST_F(DbfCheckTest, ANarrowedValueKeepsItsDigitsNotItsInnerBlanks)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "num C(30)", "[('.' + ' ' * 27 + '12',), ('7',)]"));
    FITXER f = Obre("t.dbf");
    f.bytes[32 + 11] = 'N';
    Desa("t.dbf", f);
    EXPECT_EQ(DBF_DANY_N_MASSA_AMPLE | DBF_DANY_N_ALINEACIO, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("2 65 22 NUM:N:21:0\n", Estructura("t.dbf"));
    EXPECT_EQ("                  .12|                    7\n", Valors("t.dbf", "NUM"));
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
}

TEST_F(DbfCheckTest, SpareBytesAfterTheRecordsAreCutBehindAnEndMark)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "name C(4)", "[('R%d' % i,) for i in range(3)]"));
    FITXER f = Obre("t.dbf");
    f.bytes.pop_back(); // python's own end mark
    f.bytes += std::string(200, ' ');
    Desa("t.dbf", f);
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_FINAL_FITXER), ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_FINAL_FITXER), ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    const std::string despres = Llegeix(dir / "t.dbf");
    EXPECT_EQ(f.capcalera() + 3 * 5 + 1, despres.size());
    EXPECT_EQ('\x1A', despres.back());
    EXPECT_EQ("R0  |R1  |R2  \n", Valors("t.dbf", "NAME"));
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
}

TEST_F(DbfCheckTest, RecordsReallyLongerThanTheFieldsAreRefusedNeverCut)
{
    // The second field's descriptor says 3 where the records hold 5 bytes: the file's size
    // matches the header's record length, so the records are what the header says.
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "a C(10); b C(5)",
                                "[('aaaaaaaaaa', 'bbbbb'), ('cccccccccc', 'ddddd'), ('e', 'f')]"));
    FITXER f = Obre("t.dbf");
    f.bytes[32 + 32 + 16] = 3;
    Desa("t.dbf", f);
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_MIDA_REGISTRE), ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_MIDA_REGISTRE | DBF_DANY_NO_COMPLETAT),
              ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    EXPECT_EQ(
        (std::vector<std::string>{Msg(msg_general::Taula_probablement_corrompuda) + ". " +
                                  MsgS(msg_general::Mida_registre_s_diferent_suma_camps, Nom("t.dbf"))}),
        Caixes());
    EXPECT_EQ(f.bytes, Llegeix(dir / "t.dbf"));
}

TEST_F(DbfCheckTest, AHeaderAnnouncingShorterRecordsIsRefused)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "a C(10); b C(5)",
                                "[('aaaaaaaaaa', 'bbbbb'), ('cccccccccc', 'ddddd'), ('e', 'f')]"));
    FITXER f = Obre("t.dbf");
    f.PosaU16(10, 14);
    Desa("t.dbf", f);
    uint32_t r = ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1);
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_MIDA_REGISTRE | DBF_DANY_NO_COMPLETAT),
              r & (DBF_DANY_MIDA_REGISTRE | DBF_DANY_NO_COMPLETAT));
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Taula_probablement_corrompuda) + ". " +
                                    MsgS(msg_general::Mida_registre_s_diferent_suma_camps, Nom("t.dbf"))));
    EXPECT_EQ(f.bytes, Llegeix(dir / "t.dbf"));
}

TEST_F(DbfCheckTest, AWrongRecordLengthOfATableWithoutRecordsIsPutRight)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "a C(10); b C(5)", "[]"));
    FITXER f = Obre("t.dbf");
    f.PosaU16(10, 20);
    f.bytes += std::string(200, ' ');
    Desa("t.dbf", f);
    const uint32_t trobat = DBF_DANY_MIDA_REGISTRE | DBF_DANY_FINAL_FITXER;
    EXPECT_EQ(trobat, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    EXPECT_EQ(trobat, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    EXPECT_EQ("0 97 16 A:C:10:0 B:C:5:0\n", Estructura("t.dbf"));
    EXPECT_EQ(98u, Llegeix(dir / "t.dbf").size());
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
}

// The header announces records longer than the file holds, while the records lie at the
// fields' length: the table is still opened, checked at that length, and repaired by putting the
// header right, the records staying where they are.
TEST_F(DbfCheckTest, AHeaderAnnouncingLongerRecordsThanTheFileHoldsIsPutRight)
{
    ASSERT_TRUE(CreaTaulaPython("t.dbf", "a C(10); b C(5)",
                                "[('aaaaaaaaaa', 'bbbbb'), ('cccccccccc', 'ddddd'), ('e', 'f')]"));
    FITXER f = Obre("t.dbf");
    ASSERT_EQ(16u, f.registre());
    f.PosaU16(10, 20);
    Desa("t.dbf", f);
    const uint32_t trobat = DBF_DANY_MIDA_REGISTRE;
    EXPECT_EQ(trobat, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    EXPECT_EQ(f.bytes, Llegeix(dir / "t.dbf"));
    EXPECT_EQ(trobat, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    FITXER reparat = Obre("t.dbf");
    EXPECT_EQ(16u, reparat.registre());
    reparat.PosaU16(10, 20);
    EXPECT_EQ(f.bytes, reparat.bytes); // only the record length changed
    EXPECT_EQ("aaaaaaaaaa|cccccccccc|e         \n", Valors("t.dbf", "A"));
    EXPECT_EQ("bbbbb|ddddd|f    \n", Valors("t.dbf", "B"));
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    // Records that fit neither length are still refused by the opener.
    f.bytes.resize(f.bytes.size() - 10);
    Desa("t.dbf", f);
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_NO_COMPLETAT), ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    EXPECT_EQ(f.bytes, Llegeix(dir / "t.dbf"));
}

TEST_F(DbfCheckTest, ATableThatCannotBeOpenedIsNotCompleted)
{
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_NO_COMPLETAT), ComprovaIReparaDBF(Nom("cap.dbf").c_str(), 1));
    EXPECT_FALSE(Caixes().empty());
}

// An extended table may hold a text field of width 0 (its width lies in the extended slot); a
// repair that rewrites the header keeps the table extended, since the classic form cannot hold
// that width and the table would no longer open (found by fuzzing).
TEST_F(DbfCheckTest, ARepairKeepsAZeroWidthTextFieldReadable)
{
    FITXER f{std::string(97, '\0')};
    f.bytes[0] = static_cast<char>(0x90);
    f.bytes[4] = 1;
    f.PosaU16(8, 97);
    f.PosaU16(10, 23);
    f.bytes.replace(32, 4, "DESC");
    f.bytes[32 + 11] = 'C';
    f.bytes.replace(64, 3, "NUM");
    f.bytes[64 + 11] = 'N';
    f.bytes[64 + 16] = 22;
    f.bytes[96] = '\x0D';
    f.bytes += " " + std::string(20, ' ') + "12\x1A";
    Desa("t.dbf", f);
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_N_MASSA_AMPLE), ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    EXPECT_EQ(static_cast<uint32_t>(DBF_DANY_N_MASSA_AMPLE), ComprovaIReparaDBF(Nom("t.dbf").c_str(), 1));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0u, ComprovaIReparaDBF(Nom("t.dbf").c_str(), 0));
    EXPECT_TRUE(Caixes().empty());
    const FITXER despres = Obre("t.dbf");
    EXPECT_EQ('\x90', despres.bytes[0]);
    EXPECT_EQ(22u, despres.registre());
    EXPECT_EQ(std::string(19, ' ') + "12", despres.bytes.substr(98, 21));
}
