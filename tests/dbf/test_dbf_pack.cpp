// Copying chosen records into a new table and packing a table, on tables written by Python's dbf
// package and read back by dbfread and dbfdump.
#include "dbf_fixture.h"

#include "dbf/dbf_pack.h"
#include "messages/general.h"

#include <sstream>

using namespace kxdbf;

namespace
{
// The source tables come from a Python package and the results are read by dbfread and dbfdump, so
// a mistake shared by our own writer and reader cannot hide.
class DbfPackTest : public DbfTest
{
  protected:
    // Five records "R0".."R4" with numbers 10..14, the given ones marked deleted.
    bool EscriuFont(const fs::path &f, const std::string &esborrats)
    {
        // `esborrats` is pasted into a Python list: "1, 3" marks R1 and R3, and an empty string
        // makes the second loop do nothing. Records are 14 bytes: flag, 8 and 5.
        return CreaTaulaPythonAmb(f, "name C(8); num N(5,0)", "",
                                  "for i in range(5):\n"
                                  "    t.append(('R%d' % i, 10 + i))\n"
                                  "for i in [" +
                                      esborrats +
                                      "]:\n"
                                      "    dbf.delete(t[i])\n");
    }

    // dbfread's view: "count headerlen recordlen", then the live records "name=num", then the
    // deleted ones "*name=num".
    std::string Vista(const fs::path &f)
    {
        // The fields are created in lower case but read as NAME and NUM, the way they are stored
        // in the file.
        return Python("from dbfread import DBF\n"
                      "t = DBF('" +
                      f.string() +
                      "')\n"
                      "print(t.header.numrecords, t.header.headerlen, t.header.recordlen)\n"
                      "for r in t: print('%s=%s' % (r['NAME'], r['NUM']))\n"
                      "for r in t.deleted: print('*%s=%s' % (r['NAME'], r['NUM']))\n");
    }

    // The raw record `r` of a table file, by its header's lengths.
    static std::string Registre(const std::string &fitxer, uint32_t r)
    {
        // Read as unsigned bytes, so that values from 0x80 up do not turn negative in the shifts.
        // Both lengths are little-endian; with a header of 97 and records of 14, record 3 starts
        // at 97 + 3 * 14 = 139.
        const uint8_t *p = reinterpret_cast<const uint8_t *>(fitxer.data());
        uint32_t capcalera = p[8] | (p[9] << 8), mida = p[10] | (p[11] << 8);
        return fitxer.substr(capcalera + static_cast<size_t>(r) * mida, mida);
    }
};
} // namespace

TEST_F(DbfPackTest, PackingKeepsTheLiveRecordsInOrderAndCutsTheFile)
{
    ASSERT_TRUE(EscriuFont(dir / "t.dbf", "1, 3"));
    // Packing returns 0 on success, whereas CopiaRegistresDBF below returns 1: the two results
    // must not be tested alike.
    EXPECT_EQ(0u, CompactaDBF(Nom("t.dbf").c_str()));
    EXPECT_TRUE(Caixes().empty());
    std::istringstream vista(Vista(dir / "t.dbf"));
    uint32_t n = 0, capcalera = 0, mida = 0;
    vista >> n >> capcalera >> mida;
    EXPECT_EQ(3u, n);
    // The extraction above stops before the line break, which is why the expected text starts with
    // one. The extra parentheses keep this from being parsed as a function declaration.
    std::string resta((std::istreambuf_iterator<char>(vista)), std::istreambuf_iterator<char>());
    EXPECT_EQ("\nR0=10\nR2=12\nR4=14\n", resta);
    // No end-of-file byte after the last kept record.
    EXPECT_EQ(capcalera + 3 * mida, fs::file_size(dir / "t.dbf"));
    // dbfdump agrees.
    std::string dump = Executa({"dbfdump", (dir / "t.dbf").string()});
    EXPECT_NE(std::string::npos, dump.find("R4"));
    EXPECT_EQ(std::string::npos, dump.find("R3"));
    // No temporary file is left behind.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(TemporalQueda());
}

TEST_F(DbfPackTest, PackingATableWithoutDeletedRecordsChangesNothing)
{
    ASSERT_TRUE(EscriuFont(dir / "t.dbf", ""));
    std::string abans = Llegeix(dir / "t.dbf");
    EXPECT_EQ(0u, CompactaDBF(Nom("t.dbf").c_str()));
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfPackTest, PackingEveryRecordLeavesAnEmptyTable)
{
    ASSERT_TRUE(EscriuFont(dir / "t.dbf", "0, 1, 2, 3, 4"));
    EXPECT_EQ(0u, CompactaDBF(Nom("t.dbf").c_str()));
    std::istringstream vista(Vista(dir / "t.dbf"));
    // Starting at 9 makes empty output from Python fail the check, since an extraction from an
    // empty stream leaves the variable alone.
    uint32_t n = 9, capcalera = 0, mida = 0;
    vista >> n >> capcalera >> mida;
    EXPECT_EQ(0u, n);
    // The header alone remains, without an end-of-file byte.
    EXPECT_EQ(capcalera, fs::file_size(dir / "t.dbf"));
}

TEST_F(DbfPackTest, PackingAMissingTableFailsWithAMessage)
{
    EXPECT_EQ(1u, CompactaDBF(Nom("cap.dbf").c_str()));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_FALSE(fs::exists(dir / "cap.dbf"));
}

TEST_F(DbfPackTest, CopyingTakesTheListedRecordsInOrderDeletionFlagsIncluded)
{
    ASSERT_TRUE(EscriuFont(dir / "font.dbf", "1"));
    // Indices may repeat and come in any order; record 1 is the one marked deleted, and its mark
    // has to travel with it.
    const uint32_t llista[] = {3, 0, 3, 1};
    EXPECT_EQ(1u, CopiaRegistresDBF(Nom("font.dbf").c_str(), Nom("desti.dbf").c_str(), 4, llista));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ("4 97 14\nR3=13\nR0=10\nR3=13\n*R1=11\n", Vista(dir / "desti.dbf"));
    std::string font = Llegeix(dir / "font.dbf"), desti = Llegeix(dir / "desti.dbf");
    // Record i of the target must equal, byte for byte, the source record named by entry i of the
    // list, flag included.
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(Registre(font, llista[i]), Registre(desti, i)) << i;
    EXPECT_EQ('*', Registre(desti, 3)[0]);
    // The structure is the source's, field for field.
    EXPECT_EQ(Executa({"dbfdump", "-h", (dir / "font.dbf").string()}).substr(0, 60),
              Executa({"dbfdump", "-h", (dir / "desti.dbf").string()}).substr(0, 60));
}

TEST_F(DbfPackTest, CopyingReplacesAnExistingTargetOnlyWhenItSucceeds)
{
    ASSERT_TRUE(EscriuFont(dir / "font.dbf", ""));
    Escriu(dir / "desti.dbf", "keep me");
    // The first index is valid and the second is one past the last, 4. The existing target must
    // survive even though part of the list could have been copied.
    const uint32_t dolent[] = {0, 5};
    EXPECT_EQ(0u, CopiaRegistresDBF(Nom("font.dbf").c_str(), Nom("desti.dbf").c_str(), 2, dolent));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Index_registre_erroni)}, Caixes());
    EXPECT_EQ("keep me", Llegeix(dir / "desti.dbf"));
    KxGravadoraBuida();
    const uint32_t bo[] = {4};
    EXPECT_EQ(1u, CopiaRegistresDBF(Nom("font.dbf").c_str(), Nom("desti.dbf").c_str(), 1, bo));
    EXPECT_EQ("1 97 14\nR4=14\n", Vista(dir / "desti.dbf"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(TemporalQueda());
}

TEST_F(DbfPackTest, CopyingRefusesBadArguments)
{
    ASSERT_TRUE(EscriuFont(dir / "font.dbf", ""));
    std::string font = Nom("font.dbf"), desti = Nom("desti.dbf");
    const uint32_t llista[] = {0};

    EXPECT_EQ(0u, CopiaRegistresDBF(font.c_str(), desti.c_str(), 1, nullptr));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Punter_invalid)}, Caixes());
    KxGravadoraBuida();

    // An empty list is not a failure: the result is 1, with a message, and no target is created.
    EXPECT_EQ(1u, CopiaRegistresDBF(font.c_str(), desti.c_str(), 0, llista));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_hi_ha_registres_cercar)}, Caixes());
    KxGravadoraBuida();

    std::string abans = Llegeix(dir / "font.dbf");
    // The same file under another spelling. The two paths have to be recognised as one, or the
    // source would be replaced by its own copy.
    EXPECT_EQ(0u, CopiaRegistresDBF(font.c_str(), Nom("./font.dbf").c_str(), 1, llista));
    char text[2048];
    snprintf(text, sizeof text, Msg(msg_general::Taules_no_poden_ser_iguals).c_str(), font.c_str(),
             Nom("./font.dbf").c_str());
    EXPECT_EQ(std::vector<std::string>{text}, Caixes());
    EXPECT_EQ(abans, Llegeix(dir / "font.dbf"));
    EXPECT_FALSE(fs::exists(dir / "desti.dbf"));
}
