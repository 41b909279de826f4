// Tables exchanged with independent writers and readers: shapelib's dbfcreate/dbfadd/dbfdump and
// Python's dbf and dbfread packages.
#include "dbf_fixture.h"

#include "general/strings.h"

#include <cstdlib>
#include <cstring>

using namespace kxdbf;

namespace
{
// Checks that tables pass correctly between this program and independent DBF software, in both
// directions. Two tests let shapelib's tools or Python's dbf package write a table and read it
// back through ObreDBF. A third writes tables with the program's own calls and compares what
// dbfread and dbfdump make of them, and the last writes and reopens an extended table with the
// program alone. Cells go through Cella and Numero, while DbfRead runs a Python script to get the
// outside view. Tests that need a missing tool to create their table are skipped.
class DbfExternalTest : public DbfTest
{
  protected:
    // A cell as the program reads it, trailing blanks removed.
    static std::string Cella(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre)
    {
        // One byte more than the field width, zero filled, so the text still ends with a
        // terminator when the value fills the whole field.
        std::vector<char> v(bd->Camp[camp].BytesPerCamp + 1, '\0');
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed read is
        // recorded here and the test goes on.
        EXPECT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, camp, registre, v.data()));
        TreuBlancsDreta(v.data());
        return v.data();
    }
    static double Numero(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre)
    {
        // strtod skips the leading blanks of right-aligned numbers. It also gives 0 for a blank
        // cell, so a test that must tell blank from zero has to use Cella.
        return strtod(Cella(bd, camp, registre).c_str(), nullptr);
    }

    // dbfread's view of a table: one line per record, "NAME=value" pairs joined by '|', the
    // texts in Windows-1252.
    std::string DbfRead(const fs::path &f)
    {
        // Python's None becomes an empty text, so a blank number or date shows as "NAME=". Records
        // are encoded as Windows-1252 bytes, the same form as the expected strings in the tests.
        return Python("import sys\n"
                      "from dbfread import DBF\n"
                      "t = DBF(" +
                      std::string("'") + f.string() + "'" +
                      ")\n"
                      "print('|'.join(t.field_names))\n"
                      "for r in t:\n"
                      "    line = '|'.join('%s=%s' % (k, '' if v is None else v) for k, v in r.items())\n"
                      "    sys.stdout.buffer.write(line.encode('cp1252') + b'\\n')\n");
    }
};
} // namespace

TEST_F(DbfExternalTest, ShapelibTablesAreReadWithTheirNamesWidthsAndValues)
{
    if (!TeEina("dbfcreate")) GTEST_SKIP() << "shapelib tools are not installed";
    std::string f = (dir / "sh.dbf").string();
    int codi = -1;
    // "-s" takes a name and a width, "-n" a name, a width and decimals. The arrays below repeat
    // these numbers.
    Executa({"dbfcreate", f, "-s", "NAME", "20", "-n", "VAL", "10", "2", "-n", "CNT", "5", "0"}, &codi);
    ASSERT_EQ(0, codi);
    Executa({"dbfadd", f, "Barcelona", "12.5", "7"}, &codi);
    ASSERT_EQ(0, codi);
    Executa({"dbfadd", f, "Lleida", "-3.25", "120"}, &codi);
    ASSERT_EQ(0, codi);

    BASE_DADES_XP *bd = ObreDBF(Nom("sh.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // Fatal on purpose: the loop below indexes Camp up to 2.
    ASSERT_EQ(3u, bd->ncamps);
    EXPECT_EQ(2u, bd->nregistres);
    EXPECT_EQ(VERSIO_DBF_CLASSICA, bd->versio);
    const char *noms[] = {"NAME", "VAL", "CNT"};
    const char tipus[] = {'C', 'N', 'N'};
    const uint32_t amplades[] = {20, 10, 5};
    const uint8_t decimals[] = {0, 2, 0};
    for (uint32_t i = 0; i < 3; i++)
    {
        EXPECT_STREQ(noms[i], bd->Camp[i].NomCamp);
        EXPECT_EQ(tipus[i], bd->Camp[i].TipusCamp);
        EXPECT_EQ(amplades[i], bd->Camp[i].BytesPerCamp);
        EXPECT_EQ(decimals[i], bd->Camp[i].decimals);
    }
    EXPECT_EQ("Barcelona", Cella(bd, 0, 0));
    EXPECT_DOUBLE_EQ(12.5, Numero(bd, 1, 0));
    EXPECT_DOUBLE_EQ(7, Numero(bd, 2, 0));
    EXPECT_EQ("Lleida", Cella(bd, 0, 1));
    EXPECT_DOUBLE_EQ(-3.25, Numero(bd, 1, 1));
    EXPECT_DOUBLE_EQ(120, Numero(bd, 2, 1));
    // shapelib's driver byte 87 is a Windows-1252 driver, kept when the header is written back.
    EXPECT_EQ(87, bd->JocCaracters);
    // "r+b" updates an existing file in place, where a "w" mode would empty it and lose the
    // records.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    // The whole file is kept, not just the header, so the comparison also shows that the records
    // were not touched.
    std::string abans = Llegeix(dir / "sh.dbf");
    ASSERT_EQ(1, EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0));
    EXPECT_EQ(abans, Llegeix(dir / "sh.dbf"));
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfExternalTest, PythonDbfTablesAreReadWithTheirCodePage)
{
    // The table is stored in code page 850, where À is byte B7. Reading it back as C0 below shows
    // that the text was converted to Windows-1252.
    if (!CreaTaulaPythonAmb(dir / "py.dbf", "name C(12); qty N(5,0); price N(8,2); born D; ok L",
                            ", codepage='cp850'",
                            "t.append(('\u00c0gil i \u00f1', 3, 1.5, datetime.date(1995, 3, 21), True))\n"
                            "t.append(('Pere', -12, 0, None, False))\n"))
        GTEST_SKIP() << "Python's dbf package is not installed";

    BASE_DADES_XP *bd = ObreDBF(Nom("py.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(5u, bd->ncamps);
    EXPECT_EQ(2u, bd->nregistres);
    std::string dbfread = DbfRead(dir / "py.dbf");
    std::string noms = dbfread.substr(0, dbfread.find('\n'));
    // The names are compared with those dbfread reports rather than with literals, so the test
    // does not rely on the letter case in which the Python package stores them.
    std::string nostres;
    for (uint32_t i = 0; i < bd->ncamps; i++)
        nostres += (i ? "|" : "") + std::string(bd->Camp[i].NomCamp);
    EXPECT_EQ(noms, nostres);
    const uint32_t amplades[] = {12, 5, 8, 8, 1};
    const char tipus[] = {'C', 'N', 'N', 'D', 'L'};
    for (uint32_t i = 0; i < 5; i++)
    {
        EXPECT_EQ(amplades[i], bd->Camp[i].BytesPerCamp) << i;
        EXPECT_EQ(tipus[i], bd->Camp[i].TipusCamp) << i;
    }
    EXPECT_EQ(2, bd->Camp[2].decimals);
    EXPECT_EQ("\xC0gil i \xF1", Cella(bd, 0, 0));
    EXPECT_DOUBLE_EQ(3, Numero(bd, 1, 0));
    EXPECT_DOUBLE_EQ(1.5, Numero(bd, 2, 0));
    EXPECT_EQ("19950321", Cella(bd, 3, 0));
    // The letter is compared after normalising, not as the raw stored byte. On an empty cell, [0]
    // yields the terminator, so the check fails without reading out of bounds.
    EXPECT_EQ('T', NormalitzaValorLogic(Cella(bd, 4, 0)[0], '?'));
    EXPECT_EQ("Pere", Cella(bd, 0, 1));
    EXPECT_DOUBLE_EQ(-12, Numero(bd, 1, 1));
    // None was stored as a blank date, which trims to an empty text.
    EXPECT_EQ("", Cella(bd, 3, 1));
    EXPECT_EQ('F', NormalitzaValorLogic(Cella(bd, 4, 1)[0], '?'));
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfExternalTest, OurClassicTablesAreReadIdenticallyByDbfdumpAndDbfread)
{
    for (uint8_t driver : {20, 88})
    {
        SCOPED_TRACE(driver);
        BASE_DADES_XP *bd = CreaTaula({{"NOM", 'C', 10, 0},
                                       {"Habitants", 'N', 8, 0},
                                       {"DENSITAT", 'N', 9, 3},
                                       {"FUNDACIO", 'D', 8, 0},
                                       {"CAPITAL", 'L', 1, 0}});
        // The driver is set before the file is created, so that the header written there already
        // carries it for dbfread.
        bd->JocCaracters = driver;
        CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
        ASSERT_EQ(1, CreaNouFitxerDBF(bd, Nom("nostra.dbf").c_str(), 0));
        // The lower-case letters of "Habitants" do not push the table out of the classic version.
        EXPECT_EQ(VERSIO_DBF_CLASSICA, bd->versio);
        CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
        // Success is 0 here, while the writing calls around it return 1.
        ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
        // The three records are laid down before any cell is filled in. The cell loop does not
        // write the deletion mark, so it must already be right here, or dbfread would leave the
        // records out.
        ASSERT_EQ(1, EscriuBlocRegistresDBF(bd, 0, nullptr, 3));
        // Each value is padded to its full field width: 10, 8, 9, 8 and 1. "Lle\xEF" is split from
        // "da" because d and a are hexadecimal digits and would be taken into the escape.
        const char *valors[3][5] = {{"Girona    ", "  103369", "  2637.80", "17001010", "F"},
                                    {"Lle\xEF"
                                     "da    ",
                                     "  140403", "  655.123", "        ", "T"},
                                    {"L'\xC0ger    ", "      -1", "         ", "20240229", " "}};
        for (uint32_t r = 0; r < 3; r++)
            for (uint32_t c = 0; c < 5; c++)
            {
                // Each cell gets its own modifiable copy, so the literals themselves are never
                // handed to the writer.
                std::string v = valors[r][c];
                ASSERT_EQ(1, EscriuCellaDBF(bd, c, r, v.data(), 1));
            }
        bd->nregistres = 3;
        ASSERT_EQ(1, EscriuNRegistresDBF(bd));
        // Closing puts buffered data on disk before other programs open the file.
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXP(bd);

        // dbfread, with its own table of drivers, gives back the program's texts.
        std::string esperat =
            "NOM|Habitants|DENSITAT|FUNDACIO|CAPITAL\n"
            "NOM=Girona|Habitants=103369|DENSITAT=2637.8|FUNDACIO=1700-10-10|CAPITAL=False\n"
            "NOM=Lle\xEF"
            "da|Habitants=140403|DENSITAT=655.123|FUNDACIO=|CAPITAL=True\n"
            "NOM=L'\xC0ger|Habitants=-1|DENSITAT=|FUNDACIO=2024-02-29|CAPITAL=\n";
        EXPECT_EQ(esperat, DbfRead(dir / "nostra.dbf"));

        if (TeEina("dbfdump"))
        {
            // dbfdump shows the stored bytes: code page 850 for driver 20.
            std::string lleida = driver == 20 ? "Lle\x8B"
                                                "da"
                                              : "Lle\xEF"
                                                "da";
            // Here the literal needs no split, since g is not a hexadecimal digit.
            std::string ager = driver == 20 ? "L'\xB7ger" : "L'\xC0ger";
            std::string dump = Executa({"dbfdump", "-m", (dir / "nostra.dbf").string()});
            // The four blanks are the padding of a six-letter name in a field of width 10.
            EXPECT_NE(std::string::npos, dump.find("NOM: " + lleida + "    \n")) << dump;
            EXPECT_NE(std::string::npos, dump.find("NOM: " + ager + "    \n")) << dump;
            EXPECT_NE(std::string::npos, dump.find("Habitants:   140403\n")) << dump;
            EXPECT_NE(std::string::npos, dump.find("DENSITAT:   655.123\n")) << dump;
            std::string cap = Executa({"dbfdump", "-h", (dir / "nostra.dbf").string()});
            EXPECT_NE(std::string::npos, cap.find("Title=`Habitants', Width=8, Decimals=0")) << cap;
            EXPECT_NE(std::string::npos, cap.find("Title=`DENSITAT', Width=9, Decimals=3")) << cap;
        }
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfExternalTest, ExtendedTablesStayOursAndRoundTrip)
{
    // Both the 16-character name and the width of 300 exceed the classic limits: ten characters
    // for a name, one byte for a width.
    BASE_DADES_XP *bd = CreaTaula({{"Nom del municipi", 'C', 300, 0}, {"N", 'N', 3, 0}});
    // The "!" sits on the last of the 300 bytes, so a field cut short anywhere would lose it.
    ASSERT_TRUE(EscriuTaula(bd, Nom("estesa.dbf"), {" " + std::string(299, 'z') + "!" + "  5"}));
    AlliberaBDXP(bd);
    bd = ObreDBF(Nom("estesa.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_STREQ("Nom del municipi", bd->Camp[0].NomCamp);
    // The classic name is the long one in upper case, with blanks as underscores, cut to ten
    // characters.
    EXPECT_STREQ("NOM_DEL_MU", bd->Camp[0].NomCampClassic);
    EXPECT_EQ(std::string(299, 'z') + "!", Cella(bd, 0, 0));
    // Written back unchanged.
    std::string abans = Llegeix(dir / "estesa.dbf");
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    ASSERT_EQ(1, EscriuCapcaleraDBF(bd, CAPCALERA_DBF_ACTUALITZA, 0));
    EXPECT_EQ(abans, Llegeix(dir / "estesa.dbf"));
    AlliberaBDXP(bd);
}
