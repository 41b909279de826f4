/*
 * Checks how colour palettes are read, written, counted, validated and searched, both as text
 * (".pal", ".p25", ".p65") and as DBF tables. A fixture holds one palette together with the flags
 * it was read with, and releases it before the next reading and at the end of the test. Tests put
 * files in the fixture's directory, read them with the fixture's Llegeix, compare components
 * through Entrada, and look in Caixes() for the messages that were shown. Flags tell which arrays
 * a palette has, so the same flags must go with it from allocation to release. DBF tables are also
 * made with the shapelib tools and read with Python's dbfread, so that a mistake shared by our
 * reader and writer cannot hide.
 */
#include "kx_test_full_disk.h"
#include "helpers/rel_fixture.h"

#include "img/palettes.h"
#include "messages/general.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace kxrel;

// One entry as a test sees it: components in the palette's width, state and keys.
struct ENTRADA
{
    // Wide enough for both 8-bit and 16-bit components, so that one set of expected values serves
    // either width.
    uint32_t r, g, b;
    uint8_t estat;
};

class PaletaTest : public RelTest
{
  protected:
    // Zeroed, because the first Llegeix and a TearDown without any reading both release it before
    // anything was allocated.
    PALETA_COLORS p = {};
    // Must describe `p` as it was last read: Entrada chooses the arrays by it and the release
    // depends on it.
    uint32_t flags_p = 0;

    void TearDown() override
    {
        AlliberaPaleta(&p, flags_p);
        RelTest::TearDown();
    }

    // A file written byte for byte (no line-end conversion).
    void EscriuBinari(const std::string &fitxer, const std::string &text) const
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(dir / fitxer, std::ios::binary) << text;
    }

    // Hides RelTest::Llegeix, which returns the contents of a file; tests that want the raw text
    // must qualify the name. The result is that of LlegeixPaleta: 0 when read, 1 on the failures
    // tested below. `mostra` set to 0 keeps a failure silent.
    int Llegeix(const std::string &fitxer, uint32_t flags, uint8_t mostra = 1)
    {
        // The old palette goes first, with its old flags; updating flags_p before this would
        // release arrays of the wrong kind.
        AlliberaPaleta(&p, flags_p);
        flags_p = flags;
        return LlegeixPaleta(Nom(fitxer).c_str(), &p, flags, mostra);
    }

    // The index is not checked: `i` must be below p.n_colors.
    ENTRADA Entrada(uint32_t i) const
    {
        if (flags_p & PALETA_16_BITS) return {p.vermell16[i], p.verd16[i], p.blau16[i], p.estat[i]};
        return {p.vermell[i], p.verd[i], p.blau[i], p.estat[i]};
    }

    // A palette built in memory with `n` 8-bit entries.
    static PALETA_COLORS Nova(uint32_t n, uint32_t flags)
    {
        // The number of entries is set before AssignaPaleta, which takes no count of its own.
        // EXPECT is used because gtest's ASSERT macros cannot return from a function that gives
        // back a value. The caller releases the result with the same flags.
        PALETA_COLORS q = {};
        q.n_colors = n;
        EXPECT_EQ(0, AssignaPaleta(&q, flags));
        return q;
    }

    // Gives the exit code of the command; the -1 remains if no code is stored.
    int Eina(const std::vector<std::string> &args) const
    {
        int codi = -1;
        KxExecutaOrdreProva(args, &codi);
        return codi;
    }
};

TEST_F(PaletaTest, TextPalettesScaleTheirValuesByExtensionAndWidth)
{
    // A ".pal" component is multiplied by 4 for 8 bits (63 gives 252) and by 1040 for 16 bits (63
    // gives 65520, 32 gives 33280). ".p65" is divided by 257 for 8 bits, so 257 gives 1, and
    // ".p25" is multiplied by 257 for 16 bits, so 128 gives 32896. The unchecked 300 keeps its low
    // byte, 300 - 256 = 44. The last two rows show that the case of the extension does not matter.
    struct CAS
    {
        const char *fitxer;
        const char *text;
        uint32_t flags;
        ENTRADA primera;
    } casos[] = {
        {"a.pal", "0 63 0 32\n", 0, {252, 0, 128, 0}},
        {"b.pal", "0 63 0 32\n", PALETA_16_BITS, {65520, 0, 33280, 0}},
        {"c.p65", "3 65535 257 0\n", 0, {255, 1, 0, 0}},
        {"d.p65", "3 65535 257 0\n", PALETA_16_BITS, {65535, 257, 0, 0}},
        {"e.p25", "0 255 128 1\n", PALETA_16_BITS, {65535, 32896, 257, 0}},
        // Stored in the width without range checks.
        {"f.p25", "0 300 2 3\n", 0, {44, 2, 3, 0}},
        {"G.P25", "0 10 20 30\n", 0, {10, 20, 30, 0}},
        {"h.PaL", "0 1 2 3\n", 0, {4, 8, 12, 0}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.fitxer);
        EscriuBinari(c.fitxer, c.text);
        ASSERT_EQ(0, Llegeix(c.fitxer, c.flags));
        // The ".p65" lines start with 3 and still give a single entry at index 0: the leading
        // number does not place the entry.
        ASSERT_EQ(1u, p.n_colors);
        ENTRADA e = Entrada(0);
        EXPECT_EQ(c.primera.r, e.r);
        EXPECT_EQ(c.primera.g, e.g);
        EXPECT_EQ(c.primera.b, e.b);
        EXPECT_EQ(ESTAT_PALETA_NORMAL, e.estat);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(PaletaTest, TextPalettesStopAtAShortOrWrongLineAndAt256Entries)
{
    // The index runs past 255 while the red value wraps with % 256, so the number of entries is
    // what ends this reading, not a component out of range.
    std::string tres_centes;
    for (int i = 0; i < 300; i++)
        tres_centes += std::to_string(i) + " " + std::to_string(i % 256) + " 1 2\n";
    // A line that cannot be read ends the palette without being an error: the result is 0 and the
    // entries before it stay. Lines after it are not reached, so "short line" gives 1 although its
    // third line is good.
    struct CAS
    {
        const char *nom;
        std::string text;
        uint32_t entrades;
    } casos[] = {
        {"empty third line", "0 1 2 3\n1 4 5 6\n\n3 7 8 9\n", 2},
        {"short line", "0 1 2 3\n1 2 3\n2 4 5 6\n", 1},
        {"two numbers after the first", "0 1 2 3\n1 200 200\n", 1},
        {"a word", "0 1 2 3\nzero 1 2 3\n", 1},
        {"300 lines", tres_centes, 256},
        {"empty file", "", 0},
        {"no final line end", "0 1 2 3\n1 4 5 6", 2},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EscriuBinari("t.p25", c.text);
        ASSERT_EQ(0, Llegeix("t.p25", PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT));
        EXPECT_EQ(c.entrades, p.n_colors);
        // In a text palette the key is the position of the entry, both as a number and as text. An
        // empty file has no entries and skips this loop.
        for (uint32_t i = 0; i < p.n_colors; i++)
        {
            EXPECT_EQ(static_cast<double>(i), p.clau[i]);
            EXPECT_EQ(std::to_string(i), p.clau_text[i]);
        }
    }
    // The entry numbers of the file are not the keys.
    EscriuBinari("n.p25", "7 1 2 3\n3 4 5 6\n");
    ASSERT_EQ(0, Llegeix("n.p25", PALETA_CLAUS_NUMERIQUES));
    // The second entry comes from the line numbered 3, yet its key is 1, its position.
    EXPECT_EQ(1.0, p.clau[1]);
    EXPECT_EQ(4u, Entrada(1).r);
}

TEST_F(PaletaTest, CrLfLinesReadAsLfLines)
{
    std::string lf = "0 63 0 32\n1 1 2 3\n2 0 0 1\n\n3 4 4 4\n";
    std::string crlf;
    for (char c : lf)
    {
        // The CR goes in before the LF is copied, so the blank line becomes a bare CR LF and must
        // still end the reading.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // A line of 78 characters fills the buffer with its line end; a CR counted with it would
    // leave the line end for one more piece, an empty one that ends the reading.
    std::string llarga = "0 1 2 3" + std::string(71, ' ') + "\n1 5 6 7\n";
    std::string llarga_crlf = "0 1 2 3" + std::string(71, ' ') + "\r\n1 5 6 7\r\n";
    EscriuBinari("lf.pal", lf);
    EscriuBinari("crlf.pal", crlf);
    EscriuBinari("llarga_lf.p25", llarga);
    EscriuBinari("llarga_crlf.p25", llarga_crlf);
    for (const auto &parell :
         {std::make_pair("lf.pal", "crlf.pal"), std::make_pair("llarga_lf.p25", "llarga_crlf.p25")})
    {
        ASSERT_EQ(0, Llegeix(parell.first, 0));
        // The components are copied out because the next Llegeix releases the palette they come
        // from.
        std::vector<uint32_t> a;
        for (uint32_t i = 0; i < p.n_colors; i++)
            a.insert(a.end(), {Entrada(i).r, Entrada(i).g, Entrada(i).b});
        ASSERT_EQ(0, Llegeix(parell.second, 0));
        std::vector<uint32_t> b;
        for (uint32_t i = 0; i < p.n_colors; i++)
            b.insert(b.end(), {Entrada(i).r, Entrada(i).g, Entrada(i).b});
        EXPECT_EQ(a, b) << parell.second;
        // Equal vectors alone would also pass if both readings stopped too early. The short file
        // gives 3 entries before its blank line, 9 components; the long one gives 2 entries, 6
        // components.
        EXPECT_EQ(a.size(), strcmp(parell.first, "lf.pal") == 0 ? 9u : 6u);
    }
}

TEST_F(PaletaTest, TextPalettesWriteCrLfLinesWithTheInverseFactor)
{
    PALETA_COLORS q = Nova(3, 0);
    // Picked to show the truncation of ".pal": 255 / 4 = 63, 128 / 4 = 32, while 1, 2 and 3 all
    // become 0 and 7 becomes 1.
    const uint8_t v[3][3] = {{255, 0, 128}, {1, 2, 3}, {254, 253, 7}};
    for (uint32_t i = 0; i < 3; i++)
    {
        q.vermell[i] = v[i][0];
        q.verd[i] = v[i][1];
        q.blau[i] = v[i][2];
    }
    // The expected text fixes the layout too: the index in 3 columns, then each component
    // right-aligned in 6, and CR LF at the end. For ".p65" the values are multiplied by 257, so 7
    // is written as 1799.
    ASSERT_EQ(0, EscriuPaleta(Nom("o.p25").c_str(), &q, 0));
    EXPECT_EQ("  0   255     0   128\r\n  1     1     2     3\r\n  2   254   253     7\r\n",
              RelTest::Llegeix("o.p25"));
    ASSERT_EQ(0, EscriuPaleta(Nom("o.pal").c_str(), &q, 0));
    EXPECT_EQ("  0    63     0    32\r\n  1     0     0     0\r\n  2    63    63     1\r\n",
              RelTest::Llegeix("o.pal"));
    ASSERT_EQ(0, EscriuPaleta(Nom("o.p65").c_str(), &q, 0));
    EXPECT_EQ("  0 65535     0 32896\r\n  1   257   514   771\r\n  2 65278 65021  1799\r\n",
              RelTest::Llegeix("o.p65"));

    // Read back: ".p25" and ".p65" give the same components, ".pal" loses the low two bits.
    for (const char *f : {"o.p25", "o.p65", "o.pal"})
    {
        ASSERT_EQ(0, Llegeix(f, 0));
        ASSERT_EQ(3u, p.n_colors);
        const bool pal = strcmp(f, "o.pal") == 0;
        for (uint32_t i = 0; i < 3; i++)
        {
            // Integer division first, then the product: 254 / 4 * 4 = 252 is what a ".pal" file
            // can give back for 254.
            EXPECT_EQ(pal ? v[i][0] / 4 * 4 : v[i][0], Entrada(i).r) << f;
            EXPECT_EQ(pal ? v[i][2] / 4 * 4 : v[i][2], Entrada(i).b) << f;
        }
    }
    // 16-bit components are written divided by the 16-bit factor.
    PALETA_COLORS r = {};
    // The factor is 1040 and the division truncates: 65535 gives 63, 1040 gives exactly 1, and 256
    // gives 0.
    r.n_colors = 1;
    ASSERT_EQ(0, AssignaPaleta(&r, PALETA_16_BITS));
    r.vermell16[0] = 65535;
    r.verd16[0] = 1040;
    r.blau16[0] = 256;
    ASSERT_EQ(0, EscriuPaleta(Nom("s.pal").c_str(), &r, PALETA_16_BITS));
    EXPECT_EQ("  0    63     1     0\r\n", RelTest::Llegeix("s.pal"));
    AlliberaPaleta(&r, PALETA_16_BITS);
    AlliberaPaleta(&q, 0);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(PaletaTest, AFailedWriteLeavesTheOldPaletteWhole)
{
    // Large enough to fail: a text line takes 3 + 3 * 6 + 2 = 23 bytes, so 256 entries need 5888,
    // far more than the 512 given to KxDiscPle.
    PALETA_COLORS q = Nova(256, 0);
    for (uint32_t i = 0; i < 256; i++)
        q.vermell[i] = static_cast<uint8_t>(i);
    EscriuBinari("vella.p25", "0 9 9 9\n");
    EscriuBinari("vella.dbf", "not replaced");
    {
        // The inner block ends the life of `ple` before the directory is examined.
        KxDiscPle ple(512);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(1, EscriuPaleta(Nom("vella.p25").c_str(), &q, 0));
        EXPECT_EQ(1, EscriuPaleta(Nom("vella.dbf").c_str(), &q, 0));
    }
    EXPECT_EQ("0 9 9 9\n", RelTest::Llegeix("vella.p25"));
    EXPECT_EQ("not replaced", RelTest::Llegeix("vella.dbf"));
    EXPECT_FALSE(Caixes().empty());
    // Only the two old files may remain; a partial or temporary file left behind by a failed write
    // would be caught here.
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file())
        {
            EXPECT_TRUE(e.path().filename() == "vella.p25" || e.path().filename() == "vella.dbf") << e.path();
        }
    AlliberaPaleta(&q, 0);
}

TEST_F(PaletaTest, OtherExtensionsAndMissingFilesFail)
{
    EscriuBinari("a.txt", "0 1 2 3\n");
    // The contents would be a good ".p25", so the extension alone causes the failure.
    EXPECT_EQ(1, Llegeix("a.txt", 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Encara_no_implementat), Caixes()[0]);
    // Messages pile up between calls, so they are cleared before each check that counts them or
    // expects none.
    KxGravadoraBuida();
    EXPECT_EQ(1, Llegeix("a.txt", 0, 0));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, Llegeix("cap.pal", 0));
    EXPECT_FALSE(Caixes().empty());
    KxGravadoraBuida();
    PALETA_COLORS q = Nova(1, 0);
    EXPECT_EQ(1, EscriuPaleta(Nom("a.gif").c_str(), &q, 0));
    // An extension that cannot be written must not leave an empty file behind either.
    EXPECT_FALSE(fs::exists(dir / "a.gif"));
    AlliberaPaleta(&q, 0);
}

TEST_F(PaletaTest, CountingTextEntries)
{
    // Counting goes by groups of one word and three numbers, with line ends as plain blanks. The
    // leading word may be text, as in "a 1 2 3", and an incomplete last group is not counted.
    // Blank lines do not stop the count, unlike the reading of entries, but a bad component does:
    // "0 1 x 3" gives 0 although a good line follows.
    struct CAS
    {
        const char *text;
        uint32_t n;
    } casos[] = {{"0 1 2 3\n1 4 5 6\n", 2},
                 {"0 1 2 3\n1 4 5 6", 2},
                 {"a 1 2 3 b 4 5 6 c 7", 2},
                 {"0 1 2 3\n\n\n1 4 5 6\n", 2},
                 {"", 0},
                 {"0 1 x 3\n1 4 5 6\n", 0}};
    for (const CAS &c : casos)
    {
        EscriuBinari("c.p25", c.text);
        FILE *f = fopen((dir / "c.p25").c_str(), "r");
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.n, ComptaEntradesPaletaText(f)) << c.text;
        // The count leaves the file open; closing it belongs to the caller.
        fclose(f);
    }
    std::string molts;
    // 64 lines more than the limit: the count stops at 65536, the number of values of a 16-bit
    // index.
    for (int i = 0; i < 65600; i++)
        molts += "0 1 2 3\n";
    EscriuBinari("m.p65", molts);
    FILE *f = fopen((dir / "m.p65").c_str(), "r");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(65536u, ComptaEntradesPaletaText(f));
    fclose(f);
}

TEST_F(PaletaTest, DbfPalettesOfAnIndependentWriter)
{
    // Without shapelib the test is skipped, not failed; GTEST_SKIP returns from the whole test.
    if (Eina({"/bin/sh", "-c", "command -v dbfcreate >/dev/null"}) != 0)
        GTEST_SKIP() << "shapelib tools are not installed";
    // Numeric keys with decimals; -1 leaves an entry without colour.
    const std::string n = (dir / "num.dbf").string();
    // The red field is created as "r_color" on purpose: component fields are found whatever their
    // case, which is not so for the key field below.
    ASSERT_EQ(0, Eina({"dbfcreate", n,         "-n", "CLAUSIMBOL", "6",       "1",          "-n",
                       "r_color",   "4",       "0",  "-n",         "G_COLOR", "4",          "0",
                       "-n",        "B_COLOR", "4",  "0",          "-s",      "DESCRIPCIO", "20"}));
    ASSERT_EQ(0, Eina({"dbfadd", n, "2.5", "255", "0", "10", "Aigua"}));
    ASSERT_EQ(0, Eina({"dbfadd", n, "7", "-1", "5", "5", "Sense color"}));
    const uint32_t tots = PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS;
    ASSERT_EQ(0, Llegeix("num.dbf", tots));
    ASSERT_EQ(2u, p.n_colors);
    EXPECT_EQ(2.5, p.clau[0]);
    EXPECT_EQ(7.0, p.clau[1]);
    EXPECT_STREQ("2.5", p.clau_text[0]);
    EXPECT_STREQ("Aigua", p.descripcio[0]);
    EXPECT_STREQ("Sense color", p.descripcio[1]);
    EXPECT_EQ(255u, Entrada(0).r);
    EXPECT_EQ(10u, Entrada(0).b);
    EXPECT_EQ(ESTAT_PALETA_NORMAL, Entrada(0).estat);
    // A single -1 is enough to leave the entry without colour; the other components are still
    // stored.
    EXPECT_EQ(ESTAT_PALETA_SENSE_COLOR, Entrada(1).estat);
    EXPECT_EQ(0u, Entrada(1).r) << "the component of -1 stays 0";
    EXPECT_EQ(5u, Entrada(1).g);
    // No entry is NODATA here, and the answer is then the number of entries, 2, one past the last
    // index. Callers must compare it with n_colors before using it.
    EXPECT_EQ(2u, DonaIndexNODATAPaleta(&p));
    // 16-bit components are the DBF values times 257.
    ASSERT_EQ(0, Llegeix("num.dbf", PALETA_16_BITS));
    EXPECT_EQ(65535u, Entrada(0).r);
    EXPECT_EQ(2570u, Entrada(0).b);

    // Text keys: "%NODATA%" marks the NODATA entry; -1 puts even that one in state 1.
    const std::string c = (dir / "text.dbf").string();
    ASSERT_EQ(0, Eina({"dbfcreate", c, "-s", "CLAUSIMBOL", "10", "-n", "R_COLOR", "3", "0", "-n", "G_COLOR",
                       "3", "0", "-n", "B_COLOR", "3", "0"}));
    ASSERT_EQ(0, Eina({"dbfadd", c, "bosc", "0", "128", "0"}));
    ASSERT_EQ(0, Eina({"dbfadd", c, "%NODATA%", "0", "0", "0"}));
    ASSERT_EQ(0, Eina({"dbfadd", c, "%NODATA%", "-1", "0", "0"}));
    ASSERT_EQ(0, Llegeix("text.dbf", PALETA_CLAUS_TEXT));
    ASSERT_EQ(3u, p.n_colors);
    EXPECT_STREQ("bosc", p.clau_text[0]);
    EXPECT_EQ(ESTAT_PALETA_NODATA, Entrada(1).estat);
    EXPECT_EQ(ESTAT_PALETA_SENSE_COLOR, Entrada(2).estat);
    // Entry 2 has the NODATA key as well, but its -1 gave it the other state, so entry 1 is the
    // one found.
    EXPECT_EQ(1u, DonaIndexNODATAPaleta(&p));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, EsPaletaDBFValida(Nom("text.dbf").c_str(), 1));

    // A missing field fails with the composed message; without the show flag nothing is said.
    const std::string f = (dir / "falta.dbf").string();
    // B_COLOR is the field left out.
    ASSERT_EQ(0, Eina({"dbfcreate", f, "-n", "CLAUSIMBOL", "3", "0", "-n", "R_COLOR", "3", "0", "-n",
                       "G_COLOR", "3", "0"}));
    ASSERT_EQ(0, Eina({"dbfadd", f, "1", "2", "3"}));
    EXPECT_EQ(1, Llegeix("falta.dbf", 0));
    ASSERT_EQ(1u, Caixes().size());
    // The message has three parts: the wrong format with the file name, the missing field with the
    // list of palette fields, and the advice to revise the table.
    const std::string esperat =
        FormataMissatge(msg_general::FormatIncorrecte_s, Nom("falta.dbf").c_str()) + " " +
        FormataMissatge(msg_general::Falta_camp_obligatori_s, Msg(msg_general::Camps_paleta_DBF).c_str()) +
        Msg(msg_general::Revisa_taula_paleta);
    EXPECT_EQ(esperat, Caixes()[0]);
    KxGravadoraBuida();
    EXPECT_EQ(1, Llegeix("falta.dbf", 0, 0));
    EXPECT_EQ(0, EsPaletaDBFValida(Nom("falta.dbf").c_str(), 0));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0, EsPaletaDBFValida(Nom("falta.dbf").c_str(), 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("\n"));
    KxGravadoraBuida();
    // The key field is found by its exact name when reading.
    const std::string m = (dir / "minuscula.dbf").string();
    // All the fields are there, so only the mixed case of "ClauSimbol" can make the reading fail.
    ASSERT_EQ(0, Eina({"dbfcreate", m, "-n", "ClauSimbol", "3", "0", "-n", "R_COLOR", "3", "0", "-n",
                       "G_COLOR", "3", "0", "-n", "B_COLOR", "3", "0"}));
    ASSERT_EQ(0, Eina({"dbfadd", m, "1", "2", "3", "4"}));
    EXPECT_EQ(1, Llegeix("minuscula.dbf", 0));
    // A table without records.
    const std::string b = (dir / "buida.dbf").string();
    ASSERT_EQ(0, Eina({"dbfcreate", b, "-n", "CLAUSIMBOL", "3", "0", "-n", "R_COLOR", "3", "0", "-n",
                       "G_COLOR", "3", "0", "-n", "B_COLOR", "3", "0"}));
    KxGravadoraBuida();
    // A table with the right fields but no records is an error with its own message, whereas an
    // empty text file reads as a palette of 0 entries.
    EXPECT_EQ(1, Llegeix("buida.dbf", 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Taula_sense_registres), Caixes()[0]);
}

TEST_F(PaletaTest, ValidityCheckMessages)
{
    // A name made only of spaces counts as empty. The ".p25" file is written below, so it is
    // refused for its extension and not because it is missing.
    struct CAS
    {
        std::string nom;
        uint16_t missatge;
    } casos[] = {
        {"   ", msg_general::Nom_de_fitxer_buit},
        {Nom("a.p25"), msg_general::Extensio_incorrecta_no_obrir},
    };
    EscriuBinari("a.p25", "0 1 2 3\n");
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(0, EsPaletaDBFValida(c.nom.c_str(), 1)) << c.nom;
        ASSERT_EQ(1u, Caixes().size()) << c.nom;
        EXPECT_EQ(Msg(c.missatge), Caixes()[0]);
        KxGravadoraBuida();
        EXPECT_EQ(0, EsPaletaDBFValida(c.nom.c_str(), 0));
        EXPECT_TRUE(Caixes().empty());
    }
    EXPECT_EQ(0, EsPaletaDBFValida(Nom("cap.dbf").c_str(), 0));
    // A null name is accepted as input and simply is not valid.
    EXPECT_EQ(0, EsPaletaDBFValida(nullptr, 0));
}

TEST_F(PaletaTest, DbfPalettesWeWriteAreReadByIndependentReaders)
{
    const uint32_t tots = PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS;
    PALETA_COLORS q = Nova(4, tots);
    // A negative key, one with two decimals and one with two digits make the key field hold a
    // sign, decimals and width at once.
    const double claus[4] = {-2, 0.25, 10, 3};
    const char *descripcions[4] = {"Aigua", "Bosc caducifoli", "", "Sense dades"};
    for (uint32_t i = 0; i < 4; i++)
    {
        q.clau[i] = claus[i];
        // Heap copies that this test never frees itself: their release is left to AlliberaPaleta
        // at the end, called with the flags of the allocation.
        q.descripcio[i] = strdup(descripcions[i]);
        q.vermell[i] = static_cast<uint8_t>(i * 80);
        q.verd[i] = 7;
        q.blau[i] = 255;
    }
    q.estat[1] = ESTAT_PALETA_SENSE_COLOR;
    q.estat[3] = ESTAT_PALETA_NODATA;
    // Numeric keys with their decimals; -1 for the entry without colour; a blank NODATA key.
    ASSERT_EQ(0, EscriuPaleta(Nom("n.dbf").c_str(), &q, PALETA_CLAUS_NUMERIQUES | PALETA_DESCRIPCIONS));
    std::string dbfread = Python("from dbfread import DBF\n"
                                 "for r in DBF('" +
                                 (dir / "n.dbf").string() +
                                 "', encoding='cp850'):\n"
                                 "    print(repr(r['CLAUSIMBOL']), r['R_COLOR'], r['G_COLOR'], r['B_COLOR'],"
                                 " r['DESCRIPCIO'])\n");
    // The entry without colour gets -1 in all three components, losing its own red of 80. The
    // NODATA entry keeps its colour, 240 7 255, and its key 3 is written blank, which dbfread
    // gives as None.
    EXPECT_EQ(
        "-2.0 0 7 255 Aigua\n0.25 -1 -1 -1 Bosc caducifoli\n10.0 160 7 255 \nNone 240 7 255 Sense dades\n",
        dbfread);
    int codi = -1;
    std::string dump = KxExecutaOrdreProva({"dbfdump", (dir / "n.dbf").string()}, &codi);
    // 127 is the usual exit code for a command that was not found; the dbfdump check is then
    // passed over, since dbfread has already read the table.
    if (codi != 127)
    {
        EXPECT_EQ(0, codi);
        EXPECT_NE(std::string::npos, dump.find("CLAUSIMBOL")) << dump;
        EXPECT_NE(std::string::npos, dump.find("Bosc caducifoli")) << dump;
    }
    // Read back by us.
    ASSERT_EQ(0, Llegeix("n.dbf", tots));
    ASSERT_EQ(4u, p.n_colors);
    // Entry 3 is left out because its key was written blank and cannot come back as 3.
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(claus[i], p.clau[i]);
    EXPECT_EQ(ESTAT_PALETA_SENSE_COLOR, Entrada(1).estat);
    EXPECT_EQ(ESTAT_PALETA_NODATA, Entrada(3).estat);
    EXPECT_STREQ("Bosc caducifoli", p.descripcio[1]);
    EXPECT_EQ(240u, Entrada(3).r);

    // Text keys: a field wide enough for "%NODATA%" even when every key is shorter.
    for (uint32_t i = 0; i < 4; i++)
        q.clau_text[i] = strdup(std::to_string(i).c_str());
    ASSERT_EQ(0, EscriuPaleta(Nom("t.dbf").c_str(), &q, PALETA_CLAUS_TEXT));
    dbfread = Python("from dbfread import DBF\n"
                     "for r in DBF('" +
                     (dir / "t.dbf").string() +
                     "', encoding='cp850'):\n"
                     "    print(r['CLAUSIMBOL'].strip(), r['R_COLOR'])\n");
    // The text key "3" is replaced by "%NODATA%", which has 8 characters while the keys have 1; a
    // field sized by the keys alone would cut it and the mark would not be recognised on reading.
    EXPECT_EQ("0 0\n1 -1\n2 160\n%NODATA% 240\n", dbfread);
    ASSERT_EQ(0, Llegeix("t.dbf", PALETA_CLAUS_TEXT));
    EXPECT_EQ(3u, DonaIndexNODATAPaleta(&p));
    EXPECT_STREQ("2", p.clau_text[2]);
    EXPECT_EQ(1, EsPaletaDBFValida(Nom("t.dbf").c_str(), 1));

    // Without keys the entry's index is the key.
    q.estat[3] = ESTAT_PALETA_NORMAL;
    // The flags are 0 although `q` still holds both kinds of keys: the flags decide what is
    // written, not the arrays present. Entry 3 went back to the normal state first, as a NODATA
    // entry would not get its index as key.
    ASSERT_EQ(0, EscriuPaleta(Nom("i.DBF").c_str(), &q, 0));
    dbfread = Python("from dbfread import DBF\n"
                     "print([r['CLAUSIMBOL'] for r in DBF('" +
                     (dir / "i.DBF").string() + "')])\n");
    EXPECT_EQ("[0, 1, 2, 3]\n", dbfread);
    EXPECT_TRUE(Caixes().empty());
    AlliberaPaleta(&q, tots);
}

TEST_F(PaletaTest, KeyTablesWithSparseNegativeAndNodataKeys)
{
    PALETA_COLORS q = Nova(5, PALETA_CLAUS_NUMERIQUES);
    // The table gives, for each whole key, the index of its entry, or -1. Here 9.7 is cut to 9 and
    // sets the length to 10, key 0 leads to entry 3 and key 2 to entry 1. Key -3 has no slot, and
    // key 4 stays at -1 because its entry is NODATA.
    const double claus[5] = {9.7, 2, -3, 0, 4};
    for (uint32_t i = 0; i < 5; i++)
        q.clau[i] = claus[i];
    q.estat[4] = ESTAT_PALETA_NODATA;
    int32_t *taula = nullptr;
    uint32_t mida = 0;
    ASSERT_EQ(0, CreaIndexPaletaPerClau(&q, &taula, &mida));
    ASSERT_NE(nullptr, taula);
    ASSERT_EQ(10u, mida) << "the greatest key plus one";
    const std::vector<int32_t> esperat = {3, -1, 1, -1, -1, -1, -1, -1, -1, 0};
    EXPECT_EQ(esperat, std::vector<int32_t>(taula, taula + mida));
    ASSERT_EQ(1u, Caixes().size()) << "the negative key is left out and said";
    EXPECT_EQ(FormataMissatge(msg_general::Clau_paleta_fora_taula_s, "-3"), Caixes()[0]);
    // Each successful call hands over a new table that the caller must free before reusing the
    // pointer.
    free(taula);

    // Few small keys: the table is as long as the palette.
    for (uint32_t i = 0; i < 5; i++)
        q.clau[i] = i % 2;
    q.estat[4] = ESTAT_PALETA_NORMAL;
    ASSERT_EQ(0, CreaIndexPaletaPerClau(&q, &taula, &mida));
    EXPECT_EQ(5u, mida);
    // The keys are 0, 1, 0, 1, 0. With repeated keys the last entry wins: key 0 gives entry 4 and
    // key 1 gives entry 3.
    EXPECT_EQ((std::vector<int32_t>{4, 3, -1, -1, -1}), std::vector<int32_t>(taula, taula + mida));
    free(taula);

    // Keys whose least is far above 0 still get their own slots.
    for (uint32_t i = 0; i < 5; i++)
        q.clau[i] = 1000 + i;
    ASSERT_EQ(0, CreaIndexPaletaPerClau(&q, &taula, &mida));
    // The table starts at key 0 and not at the least key, so 1004 + 1 slots are needed for five
    // entries and the first 1000 stay at -1.
    ASSERT_EQ(1005u, mida);
    EXPECT_EQ(0, taula[1000]);
    EXPECT_EQ(4, taula[1004]);
    EXPECT_EQ(-1, taula[999]);
    free(taula);

    PALETA_COLORS buida = {};
    EXPECT_EQ(1, CreaIndexPaletaPerClau(&buida, &taula, &mida));
    // `taula` still held the address just freed, so this also shows that a failed call sets the
    // pointer to null.
    EXPECT_EQ(nullptr, taula);
    EXPECT_EQ(1, CreaIndexPaletaPerClau(nullptr, &taula, &mida));
    AlliberaPaleta(&q, PALETA_CLAUS_NUMERIQUES);
}

TEST_F(PaletaTest, NearestColourKey)
{
    PALETA_COLORS q = Nova(5, PALETA_CLAUS_NUMERIQUES);
    // In ascending order, which the lookup of a key between two entries relies on: 6 falls back to
    // the entry of key 5.
    const double claus[5] = {1, 2, 5, 8, 9};
    const uint8_t c[5][3] = {{0, 0, 0}, {250, 250, 250}, {10, 10, 10}, {12, 10, 10}, {255, 255, 255}};
    for (uint32_t i = 0; i < 5; i++)
    {
        q.clau[i] = claus[i];
        q.vermell[i] = c[i][0];
        q.verd[i] = c[i][1];
        q.blau[i] = c[i][2];
    }
    // The entry that was looked up does not take part in the search; otherwise its own colour, at
    // distance 0, would be the answer each time.
    struct CAS
    {
        double clau;
        double esperat;
    } casos[] = {
        {5, 8},   // nearest colour to (10,10,10) is (12,10,10)
        {6, 8},   // a key between takes the last smaller one
        {2, 9},   // (250,250,250) is nearest to white
        {1, 5},   // black: (10,10,10) before (12,10,10)
        {-7, 5},  // below every key: the first entry
        {100, 2}, // above every key: the last entry (white)
    };
    for (const CAS &k : casos)
        EXPECT_EQ(k.esperat, DonaClauColorMesProper(&q, k.clau)) << k.clau;
    // Entries without colour or NODATA are never the answer.
    q.estat[3] = ESTAT_PALETA_SENSE_COLOR;
    q.estat[0] = ESTAT_PALETA_NODATA;
    // Entries 1, 2 and 4 remain as answers. White is nearest to (250,250,250), key 2; so is
    // (10,10,10), which was paired with key 8 before that entry lost its colour.
    EXPECT_EQ(2.0, DonaClauColorMesProper(&q, 9));
    EXPECT_EQ(2.0, DonaClauColorMesProper(&q, 5));
    AlliberaPaleta(&q, PALETA_CLAUS_NUMERIQUES);
    // A palette of one entry answers its own key.
    PALETA_COLORS u = Nova(1, PALETA_CLAUS_NUMERIQUES);
    u.clau[0] = 4;
    EXPECT_EQ(4.0, DonaClauColorMesProper(&u, 4));
    // With no other entry to choose, the answer is the key of the palette, 4, and not the -1 that
    // was asked for.
    EXPECT_EQ(4.0, DonaClauColorMesProper(&u, -1));
    AlliberaPaleta(&u, PALETA_CLAUS_NUMERIQUES);
}

TEST_F(PaletaTest, ReleaseClearsWhatTheFlagsSay)
{
    const uint32_t tots = PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS | PALETA_16_BITS;
    PALETA_COLORS q = Nova(3, tots);
    // A palette has components of one width: with PALETA_16_BITS the 8-bit arrays stay null, so
    // code must check the flag before touching either.
    EXPECT_EQ(nullptr, q.vermell);
    EXPECT_NE(nullptr, q.vermell16);
    for (uint32_t i = 0; i < 3; i++)
    {
        q.clau_text[i] = strdup("k");
        q.descripcio[i] = strdup("d");
    }
    AlliberaPaleta(&q, tots);
    // The count is reset along with the pointers, so a loop over the released palette does
    // nothing.
    EXPECT_EQ(0u, q.n_colors);
    EXPECT_EQ(nullptr, q.vermell16);
    EXPECT_EQ(nullptr, q.estat);
    EXPECT_EQ(nullptr, q.clau);
    EXPECT_EQ(nullptr, q.clau_text);
    EXPECT_EQ(nullptr, q.descripcio);
    // With 0 entries the "not found" answer is 0, the number of entries, and must not be taken for
    // the first index.
    EXPECT_EQ(0u, DonaIndexNODATAPaleta(&q));
}
} // namespace
