// Code thesauri of a field's distinct values: sources written by Python's dbf package, results
// read back by dbfread and shapelib's dbfdump.
#include "dbf_fixture.h"

#include "dbf/dbf_thesaurus.h"
#include "general/memory_file.h"
#include "messages/general.h"

#include <cstring>

using namespace kxdbf;

namespace
{
// Checks the building of a thesaurus table, in which each distinct value of one field of a source
// table gets a numeric code. Each test has Python write the source, calls CreaTesaureCamp with a
// field index and a destination, and compares what other programs read back from the result. Some
// tests also call the collecting functions directly, on a plain or a memory-buffered file, to see
// the array, count and warning flag they give. Refused calls are checked through their return
// value and the message boxes recorded so far, so the recorder is emptied between cases.
class DbfThesaurusTest : public DbfTest
{
  protected:
    // dbfread's view: the field names and types with widths, then one line per record with the
    // raw field texts between '|'.
    std::string DbfRead(const char *fitxer)
    {
        // With raw=True the values stay undecoded bytes, so padding blanks and bytes beyond ASCII
        // reach the comparison as stored; hence also the write to the binary buffer.
        return Python("import sys\n"
                      "from dbfread import DBF\n"
                      "t = DBF('" +
                      (dir / fitxer).string() +
                      "', raw=True)\n"
                      "print(' '.join('%s:%s%d.%d' % (f.name, f.type, f.length, f.decimal_count) for f in "
                      "t.fields))\n"
                      "print(len(t))\n"
                      "for r in t:\n"
                      "    sys.stdout.buffer.write(b'|'.join(r.values()) + b'\\n')\n");
    }
};
} // namespace

TEST_F(DbfThesaurusTest, TextValuesGetCodesInByteOrder)
{
    if (!EscriuTaulaPython("font.dbf", "nom C(4); n N(2,0)", {"('B', 1)", "('A', 2)", "('B', 3)", "('', 4)"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // The destination is named without an extension here, and the table must still appear as
    // tes.dbf.
    ASSERT_EQ(1u, CreaTesaureCamp(Nom("font.dbf").c_str(), 0, Nom("tes").c_str(), 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty());
    ASSERT_TRUE(fs::exists(dir / "tes.dbf"));
    // Four records give three values, as 'B' occurs twice. The blank comes first because a space
    // (0x20) sorts before 'A' (0x41), and codes 0 to 2 fit one digit.
    EXPECT_EQ("CODI_N:N1.0 NOM:C4.0\n3\n0|    \n1|A   \n2|B   \n", DbfRead("tes.dbf"));
    // The header: version 3, two descriptors, the source's language driver.
    std::string tes = Llegeix(dir / "tes.dbf");
    std::string font = Llegeix(dir / "font.dbf");
    EXPECT_EQ(3, tes[0]);
    // Bytes 8 and 9 hold the header length, low byte first: 32 of fixed header + 2 descriptors of
    // 32 + 1 terminator = 97.
    EXPECT_EQ(97, static_cast<uint8_t>(tes[8]) | (static_cast<uint8_t>(tes[9]) << 8));
    EXPECT_EQ(font[29], tes[29]);
    if (TeEina("dbfdump"))
    {
        std::string d = Executa({"dbfdump", (dir / "tes.dbf").string()});
        EXPECT_EQ("CODI_N NOM  \n0      (NULL) \n1      A    \n2      B    \n", d);
    }

    // The collection itself flags the blank value.
    FILE *f = fopen((dir / "font.dbf").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // The open table serves only for its layout: where records start, their size and number, and
    // the field's offset within a record. The values are read through f.
    BASE_DADES_XP *bd = ObreDBF(Nom("font.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    void *valors = nullptr;
    uint32_t n = 0;
    uint8_t avis = 0;
    ASSERT_EQ(1u,
              DonaValorsDiferentsCampFitxer(f, bd->OffsetPrimerRegistre, bd->BytesPerRegistre, bd->nregistres,
                                            'C', 4, bd->Camp[0].BytesAcumulats, &valors, &n, &avis));
    fclose(f);
    ASSERT_EQ(3u, n);
    EXPECT_EQ(1, avis);
    char **textos = static_cast<char **>(valors);
    EXPECT_STREQ("    ", textos[0]);
    EXPECT_STREQ("A   ", textos[1]);
    EXPECT_STREQ("B   ", textos[2]);
    // The texts lie one after another in a single block, each with its 4 characters and a
    // terminating null, so the next starts 5 bytes on.
    EXPECT_EQ(textos[0] + 5, textos[1]);
    // The release needs the same field type as the collection, and resets the caller's pointer to
    // null.
    AlliberaValorsDiferents(&valors, 'C');
    EXPECT_EQ(nullptr, valors);
    AlliberaBDXP(bd);
}

TEST_F(DbfThesaurusTest, NumbersLeaveOutBlanksUnlessTakenAsText)
{
    if (!EscriuTaulaPython("font.dbf", "x C(1); v N(5,1)",
                           {"('a', 2)", "('b', None)", "('c', 1.5)", "('d', 2)"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    ASSERT_EQ(1u, CreaTesaureCamp(Nom("font.dbf").c_str(), 1, Nom("num.dbf").c_str(), 0));
    // The blank of record 'b' gets no code and the repeated 2 counts once, which leaves two values
    // in numeric order.
    EXPECT_EQ("CODI_N:N1.0 V:N5.1\n2\n0|  1.5\n1|  2.0\n", DbfRead("num.dbf"));
    ASSERT_EQ(1u, CreaTesaureCamp(Nom("font.dbf").c_str(), 1, Nom("txt.dbf").c_str(), 1));
    // Taken as text, the field becomes type C of the same width, and the blank is a value like the
    // others, with code 0.
    EXPECT_EQ("CODI_N:N1.0 V:C5.0\n3\n0|     \n1|  1.5\n2|  2.0\n", DbfRead("txt.dbf"));
    EXPECT_TRUE(Caixes().empty());

    // Through a memory-buffered file: same values, unreadable numbers flagged.
    BASE_DADES_XP *bd = ObreDBF(Nom("font.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    FITXER_MEMORIA *fm = ObreFitxerMemoria(Nom("font.dbf").c_str(), "rb");
    ASSERT_NE(nullptr, fm);
    void *valors = nullptr;
    uint32_t n = 0;
    uint8_t avis = 0;
    ASSERT_EQ(1u, DonaValorsDiferentsCampMemoria(fm, bd->OffsetPrimerRegistre, bd->BytesPerRegistre,
                                                 bd->nregistres, 'N', 5, bd->Camp[1].BytesAcumulats, &valors,
                                                 &n, &avis));
    TancaFitxerMemoria(fm);
    ASSERT_EQ(2u, n);
    EXPECT_EQ(1, avis);
    // For type 'N' the array holds doubles, not text pointers.
    EXPECT_DOUBLE_EQ(1.5, static_cast<double *>(valors)[0]);
    EXPECT_DOUBLE_EQ(2.0, static_cast<double *>(valors)[1]);
    AlliberaValorsDiferents(&valors, 'N');
    AlliberaBDXP(bd);
}

TEST_F(DbfThesaurusTest, ElevenValuesNeedTwoDigitCodes)
{
    std::vector<std::string> files;
    // The values are written from v10 down to v0, so the ascending result can't come from record
    // order.
    for (int i = 0; i < 11; i++)
        files.push_back("('v" + std::to_string(10 - i) + "',)");
    files.push_back("('v3',)");
    if (!EscriuTaulaPython("font.dbf", "nom C(3)", files))
        GTEST_SKIP() << "Python's dbf package is not installed";
    ASSERT_EQ(1u, CreaTesaureCamp(Nom("font.dbf").c_str(), 0, Nom("tes.dbf").c_str(), 0));
    // Codes run from 0 to 10, so the highest sets a width of two and the others are padded on the
    // left. By bytes 'v10' falls between 'v1 ' and 'v2 '.
    EXPECT_EQ(
        "CODI_N:N2.0 NOM:C3.0\n11\n 0|v0 \n 1|v1 \n 2|v10\n 3|v2 \n 4|v3 \n 5|v4 \n 6|v5 \n 7|v6 \n 8|v7 \n"
        " 9|v8 \n10|v9 \n",
        DbfRead("tes.dbf"));
}

TEST_F(DbfThesaurusTest, AValueStartingWithByteFFIsKept)
{
    if (!EscriuTaulaPython("font.dbf", "nom C(2)", {"('\u00ffa',)", "('b',)", "('b',)", "('\u00ffa',)"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    ASSERT_EQ(1u, CreaTesaureCamp(Nom("font.dbf").c_str(), 0, Nom("tes.dbf").c_str(), 0));
    // Byte FF sorts after 'b' only if bytes compare as unsigned; as a signed char it would be -1
    // and come first. The literal is split because the 'a' would otherwise be read as a further
    // hex digit of the escape.
    EXPECT_EQ("CODI_N:N1.0 NOM:C2.0\n2\n0|b \n1|\xFF"
              "a\n",
              DbfRead("tes.dbf"));
}

TEST_F(DbfThesaurusTest, RefusalsAndEmptySource)
{
    if (!EscriuTaulaPython("buida.dbf", "nom C(3)", {}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // No record: told, success, nothing written.
    ASSERT_EQ(1u, CreaTesaureCamp(Nom("buida.dbf").c_str(), 0, Nom("tes.dbf").c_str(), 0));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Tesaure_sense_registres)}, Caixes());
    EXPECT_FALSE(fs::exists(dir / "tes.dbf"));

    ASSERT_TRUE(EscriuTaulaPython("font.dbf", "nom C(3); n N(2,0)", {"('a', 1)"}));
    KxGravadoraBuida();
    // Source and destination are the same table, which must be refused before it is overwritten.
    EXPECT_EQ(0u, CreaTesaureCamp(Nom("font.dbf").c_str(), 0, Nom("font.dbf").c_str(), 0));
    char esperat[2048];
    snprintf(esperat, sizeof esperat, Msg(msg_general::Taules_no_poden_ser_iguals).c_str(),
             Nom("font.dbf").c_str(), Nom("font.dbf").c_str());
    EXPECT_EQ(std::vector<std::string>{esperat}, Caixes());

    // A field index beyond the table is an internal error, not a read past the descriptors.
    KxGravadoraBuida();
    // The table has fields 0 and 1, so 2 is the first index out of range.
    EXPECT_EQ(0u, CreaTesaureCamp(Nom("font.dbf").c_str(), 2, Nom("tes.dbf").c_str(), 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("'tesaurus'"));
    EXPECT_FALSE(fs::exists(dir / "tes.dbf"));

    // An unsupported type: the descriptor's type byte turned into 'F'.
    std::string f = Llegeix(dir / "font.dbf");
    // The first descriptor follows the 32-byte header and keeps its type at offset 11.
    f[32 + 11] = 'F';
    Escriu(dir / "font.dbf", f);
    KxGravadoraBuida();
    EXPECT_EQ(0u, CreaTesaureCamp(Nom("font.dbf").c_str(), 0, Nom("tes.dbf").c_str(), 0));
    char tipus[256];
    snprintf(tipus, sizeof tipus, Msg(msg_general::Tipus_camp_no_suportat).c_str(), 'F');
    EXPECT_EQ(std::vector<std::string>{tipus}, Caixes());
    EXPECT_FALSE(fs::exists(dir / "tes.dbf"));

    void *valors = nullptr;
    // A nonzero start shows that the refused call itself sets the count to 0.
    uint32_t n = 5;
    KxGravadoraBuida();
    // The type alone decides the refusal, so a null file and a null warning pointer are enough
    // here.
    EXPECT_EQ(0u, DonaValorsDiferentsCampFitxer(nullptr, 0, 4, 1, 'M', 3, 1, &valors, &n, nullptr));
    EXPECT_EQ(0u, n);
    snprintf(tipus, sizeof tipus, Msg(msg_general::Tipus_camp_no_suportat).c_str(), 'M');
    EXPECT_EQ(std::vector<std::string>{tipus}, Caixes());
}
