// The default character sets read from the parameter file, and the INI layer converting its
// texts with them at its boundary.
#include "general/charsets.h"
#include "general/ini.h"
#include "general/library_state.h"

#include "test_ini_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using kxini::AmbCRLF;
using kxini::IniTest;
using kxini::LlegeixBinari;

// The tests change process-wide variables, so ReiniciaEstatBiblioteca runs on both sides of each
// one.
class IniJocsCaractersTest : public IniTest
{
  protected:
    void SetUp() override
    {
        IniTest::SetUp();
        ReiniciaEstatBiblioteca();
    }

    void TearDown() override
    {
        ReiniciaEstatBiblioteca();
        IniTest::TearDown();
    }

    // This only points the library at the new file; its values count once the test calls
    // LlegeixJocsCaracters.
    void Parametres(const std::string &text)
    {
        kxini::EscriuBinari(dir / "KeraXon.par", AmbCRLF(text));
        // The global owns a heap string: free releases the previous one and strdup supplies the
        // next.
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
    }

    // The table entry converts in place, so the text goes into a local array, cut at 63 bytes.
    static std::string Converteix(int slot, const char *text)
    {
        char b[64];
        snprintf(b, sizeof b, "%s", text);
        TaulaConversioJocCaracters[slot].text(b);
        return b;
    }
};

TEST_F(IniJocsCaractersTest, TextFilesInCodePage850)
{
    Parametres("[KeraXon]\nJocCaracTXTPerDefecte=850\nJocCaracDBFPerDefecte=1252\n");
    EXPECT_EQ(0, LlegeixJocsCaracters());
    EXPECT_EQ(0, JOC_CARAC_TXT_ANSI);
    EXPECT_EQ(1, JOC_CARAC_DBF_ANSI);
    // An a with grave accent is 0x85 in code page 850 and 0xE0 in Windows-1252. The program itself
    // works in 1252 here, so the DBF direction leaves the byte alone.
    EXPECT_EQ("\x85", Converteix(CONV_JC_INTERN_A_TXT, "\xE0"));
    EXPECT_EQ("\xE0", Converteix(CONV_JC_TXT_A_INTERN, "\x85"));
    EXPECT_EQ("\xE0", Converteix(CONV_JC_INTERN_A_DBF, "\xE0"));

    // The INI layer now writes code page 850 and reads it back as Windows-1252.
    std::string f = Nom("text850.ini");
    ASSERT_EQ(1, EscriuCadenaINI("Secci\xF3", "Cl\xE0u", "Pa\xEDs", f.c_str()));
    // The call with three nulls answers 0 although it succeeds; after it the edit is on disk and
    // can be compared byte by byte.
    ASSERT_EQ(0, EscriuCadenaINI(nullptr, nullptr, nullptr, f.c_str()));
    EXPECT_EQ(AmbCRLF("[Secci\xA2]\nCl\x85u=Pa\xA1s\n"), LlegeixBinari(dir / "text850.ini"));
    char b[32];
    LlegeixCadenaINI("Secci\xF3", "Cl\xE0u", "", b, sizeof b, f.c_str());
    EXPECT_STREQ("Pa\xEDs", b);
    // A null section asks for the section names, which must also come back converted from 0xA2 to
    // 0xF3.
    LlegeixCadenaINI(nullptr, nullptr, "", b, sizeof b, f.c_str());
    EXPECT_STREQ("Secci\xF3", b);
}

TEST_F(IniJocsCaractersTest, AnyOtherValueCountsAsCodePage850)
{
    // 1250 gives flag 0, just as 850 does, and so does the DBF key missing from this file.
    Parametres("[KeraXon]\nJocCaracTXTPerDefecte=1250\n");
    LlegeixJocsCaracters();
    EXPECT_EQ(0, JOC_CARAC_TXT_ANSI);
    EXPECT_EQ(0, JOC_CARAC_DBF_ANSI);
    EXPECT_EQ("\x85", Converteix(CONV_JC_INTERN_A_TXT, "\xE0"));
    EXPECT_EQ("\x85", Converteix(CONV_JC_INTERN_A_DBF, "\xE0"));
}

TEST_F(IniJocsCaractersTest, DefaultsWithoutParameterFile)
{
    // Both flags start opposite to the expected defaults, so the checks hold only if the call sets
    // them.
    JOC_CARAC_TXT_ANSI = 0;
    JOC_CARAC_DBF_ANSI = 1;
    LlegeixJocsCaracters();
    EXPECT_EQ(1, JOC_CARAC_TXT_ANSI);
    EXPECT_EQ(0, JOC_CARAC_DBF_ANSI);
    EXPECT_EQ("\xE0", Converteix(CONV_JC_INTERN_A_TXT, "\xE0"));
    EXPECT_EQ("\xE0", Converteix(CONV_JC_TXT_A_INTERN, "\xE0"));
    EXPECT_EQ("\x85", Converteix(CONV_JC_INTERN_A_DBF, "\xE0"));

    // A parameter file without the keys gives the same.
    Parametres("[KeraXon]\nAltra=1\n");
    LlegeixJocsCaracters();
    EXPECT_EQ(1, JOC_CARAC_TXT_ANSI);
    EXPECT_EQ(0, JOC_CARAC_DBF_ANSI);
}

TEST_F(IniJocsCaractersTest, ProgramInCodePage850)
{
    // With the program in code page 850 the roles swap: 0x85 becomes 0xE0 for text files and stays
    // as it is for DBF.
    JOC_CARAC_INTERN_OEM = 1;
    Parametres("[KeraXon]\nJocCaracTXTPerDefecte=1252\nJocCaracDBFPerDefecte=850\n");
    LlegeixJocsCaracters();
    EXPECT_EQ("\xE0", Converteix(CONV_JC_INTERN_A_TXT, "\x85"));
    EXPECT_EQ("\x85", Converteix(CONV_JC_TXT_A_INTERN, "\xE0"));
    EXPECT_EQ("\x85", Converteix(CONV_JC_INTERN_A_DBF, "\x85"));
}
} // namespace
