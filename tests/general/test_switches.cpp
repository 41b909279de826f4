/*
 * Checks how command lines are parsed, rebuilt and shortened. Taking a switch overwrites it with
 * blanks in the caller's buffer, so the lines are writable arrays and a later parse sees only what
 * remains; Resta squeezes the blanks to compare it. Results such as the working folder, the log
 * name and the argument list are kept in global state, which the fixture resets around each test.
 * The remaining tests follow arguments from argv to a Windows-style command line and back, and
 * move a long tail to a temporary file.
 */
#include "general/switches.h"

#include "general/file_system.h"
#include "general_ui_fixture.h"
#include "win32/process.h"
#include "messages/general.h"

#include <cstring>

using namespace kxui;

namespace
{
class Opcions : public GeneralUiTest
{
  protected:
    void SetUp() override
    {
        GeneralUiTest::SetUp();
        // The argument list is split only once until it is reset, so without a clean start a test
        // could read the arguments of an earlier one.
        ReiniciaOpcionsLiniaOrdres();
        KxReiniciaLiniaOrdres();
    }
    void TearDown() override
    {
        // Also makes the previous folder current again, so the base class cleans up with the
        // process out of the test's own folder.
        ReiniciaOpcionsLiniaOrdres();
        AlliberaOpcionsLiniaOrdres();
        KxReiniciaLiniaOrdres();
        // Plain globals that /MUT and /SAC set to 1; cleared here so they do not carry over into
        // the next test.
        SENSE_MISSATGES = 0;
        SENSE_MISSATGES_SAC = 0;
        GeneralUiTest::TearDown();
    }
    // The command line with its runs of blanks made one, to compare what is left.
    static std::string Resta(const char *linia)
    {
        std::string r;
        // Keeps a blank only after a character that is not one, which also drops leading blanks.
        // Tabs are kept, so "prog \t/MUT" can show that a tab ended the value.
        for (const char *p = linia; *p; ++p)
            if (*p != ' ' || (!r.empty() && r.back() != ' ')) r += *p;
        while (!r.empty() && r.back() == ' ')
            r.pop_back();
        return r;
    }
};
} // namespace

TEST_F(Opcions, TakingOneSwitch)
{
    // A single slash ends a value and a doubled one stands for one slash, so a//b gives a/b while
    // a/b leaves /b in the line. A quoted value may contain blanks and keeps its quotes. With
    // `digits` set, the value ends at the first character that is not a digit.
    struct Cas
    {
        const char *linia, *opcio;
        int digits;
        int trobat;
        const char *valor, *resta;
    } casos[] = {
        {"prog /DT=C:\\data fitxer.kxm", "/DT=", 0, 1, "C:\\data", "prog fitxer.kxm"},
        {"prog /DT=\"C:\\les dades\" fitxer", "/DT=", 0, 1, "\"C:\\les dades\"", "prog fitxer"},
        {"prog /LOG=a//b", "/LOG=", 0, 1, "a/b", "prog"},
        {"prog /LOG=a/b c", "/LOG=", 0, 1, "a", "prog /b c"},
        {"prog /mut x", "/MUT", 0, 1, "", "prog x"},
        {"prog /SKX=123abc", "/SKX=", 1, 1, "123", "prog abc"},
        {"prog /SKX=", "/SKX=", 1, 1, "", "prog"},
        {"prog /DT=C:\\a\t/MUT", "/DT=", 0, 1, "C:\\a", "prog \t/MUT"},
        {"prog x", "/DT=", 0, 0, "intacte", "prog x"},
    };
    for (const Cas &c : casos)
    {
        char linia[128];
        strcpy(linia, c.linia);
        size_t llarg = strlen(linia);
        // A known text, to show that a switch that is not found leaves the value untouched.
        char valor[64] = "intacte";
        EXPECT_EQ(ExtreuOpcioLiniaOrdres(linia, c.opcio, 0, 1, valor, sizeof valor, c.digits), c.trobat)
            << c.linia;
        EXPECT_STREQ(valor, c.valor) << c.linia;
        EXPECT_EQ(strlen(linia), llarg) << c.linia; // blanked in place, not moved
        EXPECT_EQ(Resta(linia), c.resta) << c.linia;
    }
}

TEST_F(Opcions, SwitchEdgeCases)
{
    char valor[8] = "x";
    // A null line finds nothing but still empties the value, unlike a switch that is merely
    // absent.
    EXPECT_EQ(ExtreuOpcioLiniaOrdres(nullptr, "/DT=", 0, 1, valor, sizeof valor, 0), 0);
    EXPECT_STREQ(valor, "");
    // With case: only the exact switch.
    char linia[64] = "prog /mut";
    strcpy(valor, "x");
    EXPECT_EQ(ExtreuOpcioLiniaOrdres(linia, "/MUT", 1, 1, valor, sizeof valor, 0), 0);
    // No value wanted: the switch goes, its value stays.
    strcpy(linia, "prog /DT=C:\\x y");
    EXPECT_EQ(ExtreuOpcioLiniaOrdres(linia, "/DT=", 0, 1, valor, 0, 0), 1);
    EXPECT_EQ(Resta(linia), "prog C:\\x y");
    // A value longer than the buffer is cut and the rest stays; nothing is written beyond.
    char petit[6 + 4];
    memset(petit, '#', sizeof petit);
    strcpy(linia, "prog /LOG=abcdefghij k");
    EXPECT_EQ(ExtreuOpcioLiniaOrdres(linia, "/LOG=", 0, 1, petit, 6, 0), 1);
    EXPECT_STREQ(petit, "abcde");
    EXPECT_EQ(petit[7], '#');
    EXPECT_EQ(Resta(linia), "prog fghij k");
    // A quoted value keeps room for its closing quote.
    strcpy(linia, "prog /DT=\"abcdefgh\"");
    memset(petit, '#', sizeof petit);
    EXPECT_EQ(ExtreuOpcioLiniaOrdres(linia, "/DT=", 0, 1, petit, 6, 0), 1);
    // The 6 bytes are split into two quotes, three letters and the NUL.
    EXPECT_STREQ(petit, "\"abc\"");
}

TEST_F(Opcions, CommonSwitches)
{
    // The folder has to exist, because processing /DT makes it the current one.
    fs::create_directories(dir / "treball");
    std::string carpeta = Windows(dir / "treball");
    std::string text =
        "prog /mut /LOG=" + Windows(dir / "prova.log") + " /Sac /DT=\"" + carpeta + "\\\" doc.kxm";
    // A writable copy with its own NUL, since the switches are blanked out in it.
    std::vector<char> linia(text.begin(), text.end());
    linia.push_back('\0');
    // Remembers the folder that ReiniciaOpcionsLiniaOrdres must bring back at the end.
    char abans[MIDA_CAMI];
    DonaDirectoriActualRTL(abans, MIDA_CAMI);
    EXPECT_EQ(ProcessaOpcionsLiniaOrdres(linia.data()), 0);
    EXPECT_EQ(SENSE_MISSATGES, 1);
    EXPECT_EQ(SENSE_MISSATGES_SAC, 1);
    ASSERT_NE(DIRECTORI_TREBALL, nullptr);
    EXPECT_STREQ(DIRECTORI_TREBALL, carpeta.c_str()); // quotes and the final separator gone
    ASSERT_NE(NOM_FITXER_LOG, nullptr);
    EXPECT_STREQ(NOM_FITXER_LOG, Windows(dir / "prova.log").c_str());
    char ara[MIDA_CAMI];
    DonaDirectoriActualRTL(ara, MIDA_CAMI);
    EXPECT_STREQ(ara, carpeta.c_str());
    EXPECT_EQ(Resta(linia.data()), "prog doc.kxm");
    // The folder that was current comes back.
    ReiniciaOpcionsLiniaOrdres();
    DonaDirectoriActualRTL(ara, MIDA_CAMI);
    EXPECT_STREQ(ara, abans);
}

TEST_F(Opcions, MissingWorkingFolderIsReported)
{
    std::string carpeta = Windows(dir / "no_hi_es");
    std::string text = "prog /DT=" + carpeta;
    std::vector<char> linia(text.begin(), text.end());
    linia.push_back('\0');
    char abans[MIDA_CAMI];
    DonaDirectoriActualRTL(abans, MIDA_CAMI);
    // A missing folder is not a failure of the call: it returns 0 after showing one box, and the
    // current folder stays as it was.
    EXPECT_EQ(ProcessaOpcioDT(linia.data()), 0);
    EXPECT_EQ(Caixes(), std::vector<std::string>{Msg(msg_general::Path_file_missing) + ": " + carpeta});
    EXPECT_STREQ(DIRECTORI_TREBALL, carpeta.c_str()); // recorded all the same
    char ara[MIDA_CAMI];
    DonaDirectoriActualRTL(ara, MIDA_CAMI);
    EXPECT_STREQ(ara, abans);
    // Without the switch the working folder is the current one.
    char sense[] = "prog x";
    EXPECT_EQ(ProcessaOpcioDT(sense), 0);
    EXPECT_STREQ(DIRECTORI_TREBALL, abans);
}

TEST_F(Opcions, NumberHandedBetweenPrograms)
{
    char linia[] = "prog /skx=123abc";
    LlegeixOpcioSKX(linia);
    // Only the leading digits form the number, so abc is ignored, and the switch matches in lower
    // case.
    EXPECT_EQ(VALOR_OPCIO_SKX, 123);
    EXPECT_EQ(HiHaOpcioSKX(), 1);
    char buf[32];
    EXPECT_STREQ(EscriuOpcioSKX(buf), "/SKX=123");
    char sense[] = "prog /SKX=x";
    // Without digits the earlier 123 must not survive. 0 then means that no number was given, and
    // EscriuOpcioSKX writes an empty text.
    LlegeixOpcioSKX(sense);
    EXPECT_EQ(VALOR_OPCIO_SKX, 0);
    EXPECT_EQ(HiHaOpcioSKX(), 0);
    EXPECT_STREQ(EscriuOpcioSKX(buf), "");
}

TEST_F(Opcions, SplittingArguments)
{
    int n;
    // Quotes group blanks and are removed, and a quoted part joins the text that touches it, so
    // the last argument is "de fg". An empty pair still counts as an argument.
    char **a = SeparaArguments("a \"b c\" \"\"\td\"e f\"g", &n);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(n, 4);
    EXPECT_STREQ(a[0], "a");
    EXPECT_STREQ(a[1], "b c");
    EXPECT_STREQ(a[2], "");
    EXPECT_STREQ(a[3], "de fg");
    // The array ends with a null pointer that n does not count.
    EXPECT_EQ(a[4], nullptr);
    for (int i = 0; i < n; ++i)
        free(a[i]); // each element on its own
    free(a);
    a = SeparaArguments("  ", &n);
    // Blanks alone still give an allocated array with no arguments, which the caller must free.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(n, 0);
    free(a);

    EXPECT_EQ(DonaNombreArguments(), 0);
    // An index out of range gives an empty text and not null, both before the line is split and
    // past the end.
    EXPECT_STREQ(DonaArgument(0), "");
    EXPECT_EQ(SeparaArgumentsLiniaOrdres("prog \"un arg\" dos"), 1);
    // Returns 0 and keeps the first list, so the count below is still 3.
    EXPECT_EQ(SeparaArgumentsLiniaOrdres("altre"), 0); // once
    EXPECT_EQ(DonaNombreArguments(), 3);
    EXPECT_STREQ(DonaArgument(1), "un arg");
    EXPECT_STREQ(DonaArgument(3), "");
    // Here 0 means success and 1 a refusal, the reverse of SeparaArgumentsLiniaOrdres. An index
    // equal to the count and a null text are both refused.
    EXPECT_EQ(CanviaArgument(0, "nou"), 0);
    EXPECT_STREQ(DonaArgument(0), "nou");
    EXPECT_EQ(CanviaArgument(3, "x"), 1);
    EXPECT_EQ(CanviaArgument(1, nullptr), 1);
    AlliberaArguments();
    EXPECT_EQ(DonaNombreArguments(), 0);
}

TEST_F(Opcions, CommandLineRebuiltFromTheProgramArguments)
{
    const char *argv[] = {"inst_kxr", "/DT=/tmp/les dades", "Cam\xC3\xAD", "a\"b", "", "C:\\x\\", nullptr};
    // The count leaves out the closing null pointer.
    KxFixaArguments(6, const_cast<char **>(argv));
    std::string linia = GetCommandLine();
    // Each argument is changed only as needed: the path after /DT= takes its Z: form, the two
    // UTF-8 bytes become the single byte ED, the inner quote is escaped, and the empty argument
    // becomes a pair of quotes. The final backslash stays single because nothing quotes that
    // argument.
    EXPECT_EQ(linia, "inst_kxr \"/DT=Z:\\tmp\\les dades\" Cam\xED \"a\\\"b\" \"\" C:\\x\\");
    EXPECT_EQ(
        KxSeparaLiniaOrdresWindows(linia),
        (std::vector<std::string>{"inst_kxr", "/DT=Z:\\tmp\\les dades", "Cam\xED", "a\"b", "", "C:\\x\\"}));
    // Two backslashes before a quote give one backslash, and the quote still closes the argument;
    // a lone one would have escaped it.
    EXPECT_EQ(KxSeparaLiniaOrdresWindows("\"C:\\a b\\\\\" x"), (std::vector<std::string>{"C:\\a b\\", "x"}));
    // The switch parser takes the converted folder whole.
    std::vector<char> l(linia.begin(), linia.end());
    l.push_back('\0');
    char valor[MIDA_CAMI];
    ASSERT_EQ(ExtreuOpcioLiniaOrdres(l.data(), "/DT=", 0, 1, valor, MIDA_CAMI, 0), 1);
    // The quote stands before /DT= and not after the equals sign, so the value counts as unquoted
    // and ends at the first blank.
    EXPECT_STREQ(valor, "Z:\\tmp\\les");
    // Without the quotes around the whole argument, as a user types it, the value is quoted.
    char escrita[] = "inst_kxr /DT=\"Z:\\tmp\\les dades\"";
    ASSERT_EQ(ExtreuOpcioLiniaOrdres(escrita, "/DT=", 0, 1, valor, MIDA_CAMI, 0), 1);
    EXPECT_STREQ(valor, "\"Z:\\tmp\\les dades\"");
    // A null line means the process's own command line, here the one built from argv above.
    EXPECT_EQ(SeparaArgumentsLiniaOrdres(nullptr), 1);
    EXPECT_STREQ(DonaArgument(0), "inst_kxr");

    // The program started by its POSIX path is named by its Windows form, as on Windows; any
    // other form stays as given.
    struct Cas
    {
        const char *programa, *esperat;
    } casos[] = {
        {"/tmp/eines/prog", "Z:\\tmp\\eines\\prog"},
        {"/tmp/les eines/prog", "\"Z:\\tmp\\les eines\\prog\""},
        {"./prog", "./prog"},
        {"prog", "prog"},
        {"C:\\x\\prog.exe", "C:\\x\\prog.exe"},
        {"//srv/x/prog", "//srv/x/prog"},
    };
    for (const Cas &c : casos)
    {
        // A plain argument that begins with a slash keeps its form, unlike the program name or the
        // path after /DT=.
        const char *args[] = {c.programa, "/tmp/a", nullptr};
        KxFixaArguments(2, const_cast<char **>(args));
        EXPECT_EQ(std::string(GetCommandLine()), std::string(c.esperat) + " /tmp/a") << c.programa;
    }
}

TEST_F(Opcions, LongTailGoesToAnArgumentFile)
{
    // Allocated with strdup and passed by address because the function may replace the line. The 7
    // is the length of "prog /a", the part that must stay; the tail begins with the blank after
    // it.
    char *linia = strdup("prog /a tail with \xE0 and more");
    ASSERT_EQ(CompactaLiniaOrdres(&linia, 7, 100), 1); // short enough: untouched
    EXPECT_STREQ(linia, "prog /a tail with \xE0 and more");
    ASSERT_EQ(CompactaLiniaOrdres(&linia, 7, 10), 1);
    std::string l(linia);
    ASSERT_EQ(l.compare(0, 9, "prog /a @"), 0) << l;
    // Skips the 9 characters of "prog /a @" to reach the file name.
    std::string nom = l.substr(9);
    std::string posix;
    // The name is in Windows form and must be converted before the file can be opened here.
    ASSERT_TRUE(KxRutaAPosix(nom.c_str(), posix));
    EXPECT_EQ(fs::path(posix).parent_path(), dir / "tmp");
    std::string fitxer = fs::path(posix).filename().string();
    EXPECT_EQ(fitxer.substr(0, 3), "ARG");
    EXPECT_EQ(fitxer.substr(fitxer.size() - 4), ".tmp");
    // The tail in code page 850, then the file's own name after /ARG, in a text line.
    EXPECT_EQ(Llegeix(posix), " tail with \x85 and more /ARG" + nom + "\r\n");
    free(linia);

    // A temporary folder that cannot be written: nothing changes.
    FixaDirectoriTemporal(Windows(dir / "no_hi_es").c_str());
    linia = strdup("prog /a tail");
    KxGravadoraBuida();
    // The limit of 3 makes the file necessary. When it cannot be created the result is 0, one box
    // is shown, and the caller still owns the unchanged line.
    EXPECT_EQ(CompactaLiniaOrdres(&linia, 7, 3), 0);
    EXPECT_STREQ(linia, "prog /a tail");
    EXPECT_EQ(Caixes().size(), 1u);
    free(linia);
}
