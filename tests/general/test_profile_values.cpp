/*
 * Checks typed reading and writing of INI values against a small file that the fixture rewrites
 * before every test. Readers are judged by the value returned, by what they leave in their output
 * arguments and by the message boxes that Caixes() lists. Writers are judged by reading the key
 * back as plain text through Valor. Messages add up within a test, so their expected lists follow
 * the order of the calls, and KxGravadoraBuida clears them where a test needs a fresh start.
 */
#include "general/profile_values.h"

#include "general/ini.h"
#include "general/ini_cache.h"

#include "test_ini_support.h"

#include <cmath>
#include <string>

namespace
{
using kxini::AmbCRLF;
using kxini::IniTest;
using kxini::LlegeixBinari;

class ProfileValuesTest : public IniTest
{
  protected:
    // Name of v.ini as Nom returns it. The expected messages embed this same text, so it must be
    // exactly what is passed to the readers.
    std::string f;

    void SetUp() override
    {
        IniTest::SetUp();
        // The keys cover the edge cases: an empty value, digits followed by letters, the largest
        // 32-bit and 64-bit unsigned numbers, lists that are too short or too long, and colours
        // out of range. Changing a value here changes what several tests expect.
        kxini::EscriuBinari(dir / "v.ini", AmbCRLF("[S]\n"
                                                   "n=12\n"
                                                   "lletres=12abc\n"
                                                   "buit=\n"
                                                   "text=abc\n"
                                                   "onze=11\n"
                                                   "deu=10\n"
                                                   "real=2.5\n"
                                                   "gran=4294967295\n"
                                                   "i64=-9223372036854775807\n"
                                                   "u64=18446744073709551615\n"
                                                   "dos=1.5, 2.5\n"
                                                   "un=1.5\n"
                                                   "tres=1,2,3,4\n"
                                                   "mal=1,x,3\n"
                                                   "quatre=10,20,300,400\n"
                                                   "negatiu=10,20,300,-1\n"
                                                   "cap=(-1,-1,-1)\n"
                                                   "vermell=300,0,0\n"
                                                   "color=( 255, 0,128)\n"
                                                   "nocolor=blau\n"));
        f = Nom("v.ini");
    }

    // Reads the key as text with the absent marker as default, so a test can tell a deleted key
    // from one that holds some other text.
    std::string Valor(const char *clau)
    {
        char b[256];
        LlegeixCadenaINI("S", clau, VALOR_CLAU_ABSENT_INI, b, sizeof b, f.c_str());
        return b;
    }
};

TEST_F(ProfileValuesTest, OneNumberReaders)
{
    EXPECT_EQ(12, LlegeixLongINI(f.c_str(), "S", "n", 5));
    // Reading stops at the first character that is not part of the number, so 12abc counts as 12
    // and raises no message.
    EXPECT_EQ(12, LlegeixLongINI(f.c_str(), "S", "lletres", 5));
    EXPECT_EQ(5, LlegeixLongINI(f.c_str(), "S", "absent", 5));
    EXPECT_EQ(4294967295u, LlegeixUnsignedLongINI(f.c_str(), "S", "gran", 1));
    // Both limits belong to the range: 10 is accepted in [1,10], and 11 in [0,11] below.
    EXPECT_EQ(10, LlegeixLongRangINI(f.c_str(), "S", "deu", 1, 10, 3));
    EXPECT_EQ(2.5, LlegeixDoubleINI(f.c_str(), "S", "real", 1.0, 6));
    EXPECT_EQ(0.125, LlegeixDoubleINI(f.c_str(), "S", "absent", 0.125, 6));
    EXPECT_EQ(2.5, LlegeixDoubleRangINI(f.c_str(), "S", "real", 0, 10, 1, 6));
    EXPECT_EQ(11u, LlegeixUnsignedRangINI(f.c_str(), "S", "onze", 0, 11, 3));
    EXPECT_TRUE(Caixes().empty()); // a missing key is no error

    // From here every call falls back to its default and adds one message, in the order of the
    // list below. An empty value is an error for these readers, unlike a missing key.
    EXPECT_EQ(5, LlegeixLongINI(f.c_str(), "S", "buit", 5));
    EXPECT_EQ(7u, LlegeixUnsignedLongINI(f.c_str(), "S", "text", 7));
    EXPECT_EQ(3, LlegeixLongRangINI(f.c_str(), "S", "onze", 1, 10, 3));
    EXPECT_EQ(1.5, LlegeixDoubleINI(f.c_str(), "S", "text", 1.5, 6));
    // The default is returned as given, without being held to the range: 2.5 is outside [3,10] and
    // the result, 1, is outside it too.
    EXPECT_EQ(1.0, LlegeixDoubleRangINI(f.c_str(), "S", "real", 3, 10, 1, 6));
    EXPECT_EQ(3u, LlegeixUnsignedRangINI(f.c_str(), "S", "text", 0, 10, 3));
    EXPECT_EQ(3u, LlegeixUnsignedRangINI(f.c_str(), "S", "onze", 0, 10, 3));
    std::string fi = f;
    // The same argument 6 shows as 1.50000 (six significant digits) from the plain reader and as
    // 1.000000 (six decimals) from the range reader. Only the unsigned range reader names the
    // section.
    EXPECT_EQ(
        Caixes(),
        (std::vector<std::string>{
            "Parameter \"buit\" from " + fi + " file is wrong.\nA value = 5 will be used.",
            "Parameter \"text\" from " + fi + " file is wrong.\nA value = 7 will be used.",
            "Parameter \"onze\" from " + fi + " file is out of the [1,10] range.\nA value = 3 will be used.",
            "Parameter \"text\" from " + fi + " file is wrong.\nA value = 1.50000 will be used.",
            "Parameter \"real\" from " + fi +
                " file is out of the [3.000000,10.000000] range.\nA value = 1.000000 will be used.",
            "Parameter \"text\" in section [S] from " + fi + " file is wrong.\nA value = 3 will be used.",
            "Parameter \"onze\" in section [S] from " + fi +
                " file is out of the [0,10] range.\nA value = 3 will be used.",
        }));
}

TEST_F(ProfileValuesTest, SilentReaders)
{
    // These readers never report here. Empty and missing values give the default, but text without
    // digits gives 0, so a caller cannot tell it from a stored 0.
    EXPECT_EQ(9u, LlegeixUnsignedINI("S", "buit", 9, f.c_str()));
    EXPECT_EQ(9u, LlegeixUnsignedINI("S", "absent", 9, f.c_str()));
    EXPECT_EQ(0u, LlegeixUnsignedINI("S", "text", 9, f.c_str()));
    EXPECT_EQ(12u, LlegeixUnsignedINI("S", "lletres", 9, f.c_str()));
    EXPECT_EQ(-9223372036854775807LL, LlegeixInt64INI("S", "i64", 1, f.c_str()));
    EXPECT_EQ(18446744073709551615ULL, LlegeixUInt64INI("S", "u64", 1, f.c_str()));
    EXPECT_EQ(4, LlegeixInt64INI("S", "absent", 4, f.c_str()));
    EXPECT_EQ(0u, LlegeixUInt64INI("S", "text", 4, f.c_str()));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ProfileValuesTest, PairsAndTriples)
{
    double a = 0, b = 0, c = 0;
    // A null third pointer asks for a pair, so two numbers are complete and the result is 0.
    EXPECT_EQ(0, LlegeixDoublesSeparatsINI(f.c_str(), "S", "dos", 9, &a, &b, nullptr));
    EXPECT_EQ(1.5, a);
    EXPECT_EQ(2.5, b);
    // With three outputs the result counts the numbers that are lacking, 1 here and 2 for "un",
    // and the default fills those places without a message.
    EXPECT_EQ(1, LlegeixDoublesSeparatsINI(f.c_str(), "S", "dos", 9, &a, &b, &c));
    EXPECT_EQ(9, c);
    EXPECT_EQ(2, LlegeixDoublesSeparatsINI(f.c_str(), "S", "un", 9, &a, &b, &c));
    EXPECT_EQ(1.5, a);
    EXPECT_EQ(9, b);
    EXPECT_EQ(9, c);
    // A missing key is not counted as lacking numbers: the result is 0 and the outputs take the
    // default.
    EXPECT_EQ(0, LlegeixDoublesSeparatsINI(f.c_str(), "S", "absent", 0.5, &a, &b, &c));
    EXPECT_EQ(0.5, c);
    EXPECT_TRUE(Caixes().empty());
    // A fourth number also gives 2, though the first three are stored. Only the message separates
    // this from a list that lacks two numbers.
    EXPECT_EQ(2, LlegeixDoublesSeparatsINI(f.c_str(), "S", "tres", 9, &a, &b, &c));
    EXPECT_EQ(3, c);
    // The bad middle item takes the default while the items around it are still read. The message
    // prints the default three times, not the mixed values 1, 9 and 3 that were stored.
    EXPECT_EQ(2, LlegeixDoublesSeparatsINI(f.c_str(), "S", "mal", 9, &a, &b, &c));
    EXPECT_EQ(1, a);
    EXPECT_EQ(9, b);
    EXPECT_EQ(3, c);
    EXPECT_EQ(
        Caixes(),
        (std::vector<std::string>{
            "Parameter \"tres\" in section [S] from " + f + " file is wrong.",
            "Parameter \"mal\" from " + f +
                " file is wrong.\nA value = 9.00000000000000,9.00000000000000,9.00000000000000 will be used.",
        }));
}

TEST_F(ProfileValuesTest, FourNumbers)
{
    int32_t q[4] = {1, 2, 3, 4};
    EXPECT_EQ(4, LlegeixQuatreEntersINI(f.c_str(), "S", "quatre", q));
    EXPECT_EQ(400, q[3]);
    // One negative item rejects the whole list. The array keeps 10,20,300,400 from the call
    // before, the message quotes those kept values, and the result is still 4.
    EXPECT_EQ(4, LlegeixQuatreLongsINI(f.c_str(), "S", "negatiu", q));
    EXPECT_EQ(400, q[3]);
    // The incoming array acts as the default, so a missing key leaves -1 in place and adds no
    // message, even though negative numbers read from the file are refused.
    int32_t d[4] = {-1, -1, 5, 5};
    LlegeixQuatreEntersINI(f.c_str(), "S", "absent", d);
    EXPECT_EQ(-1, d[0]);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Parameter \"negatiu\" in section [S] from " + f +
                                                 " file is wrong.\nA value = 10,20,300,400 will be used."});
}

TEST_F(ProfileValuesTest, Writers)
{
    // Writing a value equal to the default under this flag removes the key instead of storing it;
    // -7 differs from 5, so the next write creates the key again.
    EXPECT_EQ(0, EscriuLongINI(f.c_str(), "S", "n", 5, 5, ESCRIU_INI_ESBORRA_SI_DEFECTE));
    EXPECT_EQ(VALOR_CLAU_ABSENT_INI, Valor("n"));
    EXPECT_EQ(0, EscriuLongINI(f.c_str(), "S", "n", -7, 5, ESCRIU_INI_ESBORRA_SI_DEFECTE));
    EXPECT_EQ("-7", Valor("n"));
    // 0.1 + 0.2 is not the same double as 0.3, and 17 digits would show the difference, yet it
    // must count as the default. The comparison therefore needs a tolerance.
    EXPECT_EQ(0, EscriuDoubleINI(f.c_str(), "S", "real", 0.1 + 0.2, 17, 0.3, ESCRIU_INI_ESBORRA_SI_DEFECTE));
    EXPECT_EQ(VALOR_CLAU_ABSENT_INI, Valor("real"));
    EXPECT_EQ(0, EscriuDoubleINI(f.c_str(), "S", "real", 12.5, 6, 0, 0));
    EXPECT_EQ("12.5", Valor("real"));
    EXPECT_EQ(0, EscriuDoubleINI(f.c_str(), "S", "real", 3.0, 6, 0, 0));
    EXPECT_EQ("3", Valor("real"));

    // With this flag a text of blanks leaves the stored value as it was.
    EXPECT_EQ(0, EscriuCadenaOpcionsINI(f.c_str(), "S", "text", "  ", "x", ESCRIU_INI_RES_SI_BLANC));
    EXPECT_EQ("abc", Valor("text"));
    EXPECT_EQ(0, EscriuCadenaOpcionsINI(f.c_str(), "S", "text", "x", "x", ESCRIU_INI_ESBORRA_SI_DEFECTE));
    EXPECT_EQ(VALOR_CLAU_ABSENT_INI, Valor("text"));
    EXPECT_EQ(0, EscriuCadenaOpcionsINI(f.c_str(), "S", "text", nullptr, "x", 0));
    EXPECT_EQ("", Valor("text"));
    // The file lies under the folder of v.ini, so the relative form drops that folder and keeps
    // dades\capa.img.
    std::string cami = KxRutaAWindows((dir / "dades" / "capa.img").string());
    EXPECT_EQ(0,
              EscriuCadenaOpcionsINI(f.c_str(), "S", "cami", cami.c_str(), nullptr, ESCRIU_INI_CAMI_RELATIU));
    EXPECT_EQ("dades\\capa.img", Valor("cami"));

    // A writer that fails (a malformed file cannot be loaded) reports message 24 unless silent.
    kxini::EscriuBinari(dir / "dolent.ini", "[S\r\n");
    std::string dolent = Nom("dolent.ini");
    KxGravadoraBuida();
    EXPECT_EQ(1, EscriuLongINI(dolent.c_str(), "S", "n", 1, 0, 0));
    // One failed write gives two messages: the loader names the fault in the file, then the writer
    // reports its own failure.
    EXPECT_EQ(Caixes(), (std::vector<std::string>{"Section name is not closed in file " + dolent + ".",
                                                  "Write error. Disk error? Network error?"}));
    KxGravadoraBuida();
    EXPECT_EQ(1, EscriuLongINI(dolent.c_str(), "S", "n", 1, 0, ESCRIU_INI_SILENCIOS));
    // The silent flag takes the count from two to one; it does not silence everything.
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(ProfileValuesTest, Colours)
{
    uint32_t c = 0;
    EXPECT_EQ(0, InterpretaColorRGB("(-1,-1,-1)", &c, false));
    EXPECT_EQ(COLOR_INI_CAP, c);
    EXPECT_EQ(0, InterpretaColorRGB("300,0,0", &c, false));
    // Each component keeps its low eight bits: 300 - 256 = 44. Red is the lowest byte, so the
    // whole colour is 44.
    EXPECT_EQ(44u, c);
    EXPECT_EQ(0, InterpretaColorRGB("1,2,3", &c, true));
    EXPECT_EQ(COLOR_INI_PALETA | 0x030201u, c);
    // Two components are refused with 1, and the colour from the previous call stays untouched.
    EXPECT_EQ(1, InterpretaColorRGB("1,2", &c, false));
    EXPECT_EQ(COLOR_INI_PALETA | 0x030201u, c);

    EXPECT_STREQ("(1,2,3)", FormataColorRGB(0x030201, true));
    // 0x8000FF splits into blue 0x80 = 128, green 0 and red 0xFF = 255.
    EXPECT_STREQ("255,0,128", FormataColorRGB(0x8000FF, false));
    // The longest text, (255,255,255), needs 14 bytes with its terminator.
    char b[16];
    EXPECT_STREQ("(-1,-1,-1)", FormataColorINI(b, COLOR_INI_CAP));
    EXPECT_STREQ("(-1,-1,-1)", FormataColorINI(b, 0xFFFFFFFFu));
    EXPECT_STREQ("(255,0,128)", FormataColorINI(b, 0x8000FF));

    // The variable doubles as the default: a missing key or an unreadable colour such as "blau"
    // leaves it as it was, with no message.
    c = COLOR_INI_CAP;
    LlegeixColorINI("S", "absent", &c, f.c_str(), false);
    EXPECT_EQ(COLOR_INI_CAP, c);
    LlegeixColorINI("S", "vermell", &c, f.c_str(), false);
    EXPECT_EQ(44u, c);
    LlegeixColorINI("S", "color", &c, f.c_str(), false);
    EXPECT_EQ(0x8000FFu, c);
    LlegeixColorINI("S", "nocolor", &c, f.c_str(), false);
    EXPECT_EQ(0x8000FFu, c);
    LlegeixColorINI("S", "cap", &c, f.c_str(), false);
    EXPECT_EQ(COLOR_INI_CAP, c);
    EXPECT_TRUE(Caixes().empty());

    // Success is 1 here, while the other writers return 0.
    EXPECT_EQ(1, EscriuColorINI("S", "nou", 0x010203, f.c_str()));
    EXPECT_EQ("(3,2,1)", Valor("nou"));
}
} // namespace
