// The loader of message tables: what it accepts, every error text it reports, the "first two
// then a summary" rule, and damaged files.
#include "general/messages_fixture.h"

#include <cstring>
#include <random>

using namespace kxtest;

namespace
{
// Each test writes small tables into the fixture's directory, starts the library on them and
// compares the recorded boxes and the texts returned.
class CarregadorMissatges : public MissatgesTest
{
  protected:
    // Replaces {DST}, {STB}, {PDST}, {PSTB} and {MDST} by the file names.
    std::string R(std::string s) const
    {
        // The braces belong to the marker, so "{DST}" does not match inside "{PDST}" and the order
        // of the pairs does not matter.
        const std::pair<const char *, const char *> noms[] = {{"{DST}", "general.DST"},
                                                              {"{STB}", "general.STB"},
                                                              {"{PDST}", "prova.DST"},
                                                              {"{PSTB}", "prova.STB"},
                                                              {"{MDST}", "metadata.DST"}};
        // Replaces until the marker is no longer found. This ends only because a file name does
        // not contain its own marker.
        for (const auto &[marca, fitxer] : noms)
            for (size_t i; (i = s.find(marca)) != std::string::npos;)
                s.replace(i, strlen(marca), Nom(fitxer));
        return s;
    }

    // General tables whose first line is always message 8039, so that start finds its language.
    void EscriuGeneral(const std::string &dst, const std::string &stb_)
    {
        EscriuText(dir / "general.DST", "#define Idioma_stb 8039\n" + dst);
        EscriuText(dir / "general.STB", "Idioma_stb, \"English\"\n" + stb_);
    }

    // Starts the library and returns the boxes of that start alone, as the recorder is emptied
    // first. The result is checked with EXPECT because ASSERT needs a function that returns void.
    std::vector<std::string> Carrega(int flags = MANTENIR_MISSATGES_EN_MEMORIA | 2)
    {
        KxGravadoraBuida();
        EXPECT_EQ(IniciaStb(Programa().c_str(), flags), 0);
        return TextsCaixes();
    }
};

struct CasCarregador
{
    const char *nom;
    std::string dst;
    std::string stb;
    std::vector<std::string> caixes; // with {DST} and {STB} for the file names
    // Message numbers and the texts they must give after the load. Left empty where a case is only
    // about its reports.
    std::vector<std::pair<uint16_t, std::string>> textos;
};

// The full report for a descriptor present in one file and lacking in the other; `fitxer` is the
// marker of the file that lacks it.
std::string Falta(const char *descriptor, const char *fitxer)
{
    return std::string("Cannot find descriptor '") + descriptor + "' in general message file (" + fitxer +
           ").";
}
} // namespace

// Each case fixes both the reports and what survives them: a bad line must not take the good ones
// with it.
TEST_F(CarregadorMissatges, FormatErrorsAndWhatIsKept)
{
    const std::string act = "\nProbably this file should be updated.";
    // `Resum` takes the total of errors, not the remainder: in the first case Quart, Segon and
    // Tercer lack a text, two are named and the summary says 3. It appears even after a single
    // error. For a repeated descriptor the last entry wins, so Primer gets number 2 in one case
    // and text "B" in another. A blank before the comma becomes part of the descriptor, which is
    // why "Primer " is sought in the definitions and not found.
    const CasCarregador casos[] = {
        {"comments",
         "#define Primer 1\n#define Segon 2\n#define Tercer 3\n#define Quart 4\n",
         "/* note */ Primer, \"First\"\nSegon, \"Second\" /* trailing */\n/* Tercer, \"Third\" */\n/* open\n"
         "Quart, \"Fourth\"\nclose */\n",
         {Falta("Quart", "{STB}"), Falta("Segon", "{STB}"), Resum(3)},
         {{1, "First"}}},
        {"blank before the comma",
         "#define Primer 1\n",
         "Primer , \"First\"\n",
         {Falta("Primer", "{STB}"), Falta("Primer ", "{DST}"), Resum(2)},
         {}},
        {"descriptor defined twice",
         "#define Primer 1\n#define Primer 2\n",
         "Primer, \"First\"\n",
         {"There are 2 equal descriptors (descriptor 'Primer') in general message file ({DST}).", Resum(1)},
         {{2, "First"}}},
        {"text given twice",
         "#define Primer 1\n",
         "Primer, \"A\"\nPrimer, \"B\"\n",
         {"There are 2 equal descriptors (descriptor 'Primer') in general message file ({STB}).", Resum(1)},
         {{1, "B"}}},
        {"number given twice",
         "#define A 5\n#define B 5\n",
         "A, \"a\"\nB, \"b\"\n",
         {"There are 2 equal indices (descriptor '5') in general message file ({DST}).", Resum(1)},
         {}},
        {"general number out of range",
         "#define Gran 12000\n#define Bo 7\n",
         "Gran, \"big\"\nBo, \"good\"\n",
         {"Wrong message code 12000 in the general DST file ({DST})\nMust be less than 10000" + act,
          Falta("Gran", "{DST}"), Resum(2)},
         {{7, "good"}}},
        {"definition lines that cannot be read",
         "#define Sol\n  #define Llarg 70000\n#define Negatiu -3\n#ifndef X\n",
         "",
         {"Wrong line format 2 in the general DST file ({DST})" + act,
          "Wrong line format 3 in the general DST file ({DST})" + act, Resum(3)},
         {}},
        {"quote before any comma",
         "#define Primer 1\n",
         "Primer \"First\"\n",
         {"ERROR: Wrong line 2 in {STB}. Missing comment token (/*) or comma (,).", Falta("Primer", "{STB}"),
          Resum(2)},
         {}},
        {"no quotation marks",
         "#define Primer 1\n",
         "Primer, First\n",
         {"ERROR: Wrong line 2 form descriptor Primer in {STB}. Missing comment token (/*) or quotation "
          "marks (\").",
          Falta("Primer", "{STB}"), Resum(2)},
         {}},
        {"no closing quote",
         "#define Primer 1\n",
         "Primer, \"First\n",
         {"ERROR: Cannot find the end of text message (descriptor 'Primer', line: 2) in general message file "
          "({STB}).",
          Falta("Primer", "{STB}"), Resum(2)},
         {}},
        {"characters after the text",
         "#define Primer 1\n",
         "Primer, \"First\" x\n",
         {"There are some extra characters after the end of the message\n (descriptor 'Primer', line: 2, "
          "message:\nFirst\n) in general message file ({STB}).",
          Resum(1)},
         {{1, "First"}}},
        {"short and blank lines",
         "#define Primer 1\n",
         "\n \n\t\t\t\n  Primer, \"x\"\nAbc\n",
         {"ERROR: Wrong line 6 in {STB}. Missing comment token (/*) or comma (,).", Resum(1)},
         {{1, "x"}}},
    };
    for (const CasCarregador &c : casos)
    {
        SCOPED_TRACE(c.nom);
        ReiniciaMissatges();
        EscriuGeneral(c.dst, c.stb);
        std::vector<std::string> esperat;
        for (const std::string &s : c.caixes)
            esperat.push_back(R(s));
        // Comparing whole vectors also checks the order of the boxes and that there are no others.
        EXPECT_EQ(Carrega(), esperat);
        for (const auto &[numero, text] : c.textos)
            EXPECT_EQ(std::string(stb(0, numero, 3)), text) << numero;
    }
}

// Errors are counted per set: the private table ends with its own summary of 2 and the metadata
// table starts again and ends with 1.
TEST_F(CarregadorMissatges, NumbersOutsideThePrivateAndMetadataRanges)
{
    // The general tables hold just the language message, so the reports expected below come from
    // the other two sets.
    EscriuGeneral("", "");
    // 10000 is the lowest number accepted and 50000 the first one past the end. Petit and Gran
    // have no text, yet only their numbers are reported: a refused definition does not also count
    // as lacking a text.
    EscriuText(dir / "prova.DST", "#define Petit 9000\n#define Bo 10000\n#define Gran 50000\n");
    EscriuText(dir / "prova.STB", "Bo, \"ok\"\n");
    EscriuText(dir / "metadata.DST", "#define Baix 100\n#define Md 50000\n");
    EscriuText(dir / "metadata.STB", "Md, \"md\"\n");
    const std::string act = "\nProbably this file should be updated.";
    EXPECT_EQ(
        Carrega(MANTENIR_MISSATGES_EN_MEMORIA | 8),
        (std::vector<std::string>{
            R("Wrong message code 9000 in the private DST file ({PDST})\nMust be in between [10000,50000)" +
              act),
            R("Wrong message code 50000 in the private DST file ({PDST})\nMust be in between [10000,50000)" +
              act),
            Resum(2),
            R("Wrong message code 100 in the metadata DST file ({MDST})\nMust be bigger or equal than 50000" +
              act),
            Resum(1)}));
    EXPECT_EQ(std::string(stb(0, 10000, 3)), "ok");
    EXPECT_EQ(std::string(stb(0, 50000, 3)), "md");
}

TEST_F(CarregadorMissatges, EscapesResolveAlikeInEveryStyle)
{
    // The backslashes are doubled for C++, so the file holds `\t`, `\"` and so on. `\x` and `\%`
    // are no known escapes and must give the bare character. Final ends in an escaped backslash,
    // so the quote after it must still close the text.
    EscriuGeneral("#define Escapes 10\n#define Final 11\n",
                  "Escapes, \"a\\tb \\\"q\\\" c\\\\d \\a\\b\\f\\n\\r\\v \\x\\%\"\nFinal, \"end\\\\\"\n");
    // The same files are read in each of the three styles, since a text must not depend on whether
    // it was kept in memory or looked up later.
    for (int estil : {MANTENIR_MISSATGES_EN_MEMORIA, 0, 1})
    {
        SCOPED_TRACE(estil);
        EXPECT_TRUE(Carrega(estil | 2).empty());
        EXPECT_EQ(std::string(stb(0, 10, 3)), "a\tb \"q\" c\\d \a\b\f\n\r\v x%");
        EXPECT_EQ(std::string(stb(0, 11, 3)), "end\\");
    }
}

TEST_F(CarregadorMissatges, LongTextsAreCutAtTheSlot)
{
    // 300 characters exceed the 255 of a text, and the 400 of `massa` serve the case of a line
    // without a visible end.
    std::string llarg(300, 'x');
    std::string massa(400, 'y');
    EscriuGeneral("#define Llarg 1\n#define Despres 2\n", "Llarg, \"" + llarg + "\"\nDespres, \"after\"\n");
    EXPECT_EQ(Carrega(),
              (std::vector<std::string>{
                  R("Text message too long (descriptor 'Llarg', line: 2) in general message file ({STB})."),
                  Resum(1)}));
    for (int estil : {MANTENIR_MISSATGES_EN_MEMORIA, 0, 1})
    {
        Carrega(estil | 2);
        EXPECT_EQ(std::string(stb(0, 1, 3)), llarg.substr(0, 255));
        // The buffer holds 255 characters and the terminator. The temporary vector lives until the
        // end of the full expression, long enough for the string to be copied and measured.
        EXPECT_EQ(std::string(stbEnBuffer(std::vector<char>(256).data(), 1, 3)).size(), 255u);
        // The message after the long one must be intact, which shows that the rest of the cut line
        // is not taken for another message.
        EXPECT_EQ(std::string(stb(0, 2, 3)), "after");
    }

    // A line longer than the reading piece has no closing quote within it.
    EscriuGeneral("#define Llarg 1\n#define Despres 2\n", "Llarg, \"" + massa + "\"\nDespres, \"after\"\n");
    std::vector<std::string> caixes = Carrega();
    // Guards the access to `caixes[0]`. Only the first report and the next message are fixed here;
    // the reports that follow the first are left open.
    ASSERT_GE(caixes.size(), 2u);
    EXPECT_EQ(caixes[0],
              R("Text message too long (descriptor 'Llarg', line: 2) in general message file ({STB})."));
    EXPECT_EQ(std::string(stb(0, 2, 3)), "after");
}

// With styles 0 and 1 a damaged line is reported when its message is asked for, and the call
// returns an empty string.
TEST_F(CarregadorMissatges, FileLookupErrors)
{
    EscriuGeneral("#define Primer 1\n#define Segon 2\n#define Tercer 3\n#define Quart 4\n",
                  "Primer \"x\"\nPrimer, First\nSegon, \"only one\nTercer x\n");
    const std::string act = "\nProbably this file should be updated.";
    for (int estil : {0, 1})
    {
        SCOPED_TRACE(estil);
        Carrega(estil | 2);
        // Drops the reports of the start itself, so that only those of the five lookups remain.
        KxGravadoraBuida();
        EXPECT_EQ(std::string(stb(0, 1, 3)), "");
        EXPECT_EQ(std::string(stb(0, 2, 3)), "");
        EXPECT_EQ(std::string(stb(0, 3, 3)), "");
        EXPECT_EQ(std::string(stb(0, 4, 3)), "");
        EXPECT_EQ(std::string(stb(0, 5, 3)), "");
        // Five calls give seven boxes. Messages 1 and 3 give two each, one for the line without a
        // comma and one for the text not found. Segon lacks its closing quote, Quart has no line,
        // and 5 has no definition. No summary is expected for lookups.
        EXPECT_EQ(
            TextsCaixes(),
            (std::vector<std::string>{
                R("ERROR: Wrong line format in {STB}. Missing comment token (/*) or comma (,)."),
                R("ERROR: Cannot find the text message (descriptor 'Primer', id: 1) in general message file "
                  "({STB})."),
                R("ERROR: Cannot find the end of text message (descriptor 'Segon', id: 2) in general message "
                  "file ({STB})."),
                R("ERROR: Wrong line format in {STB}. Missing comment token (/*) or comma (,)."),
                R("ERROR: Cannot find descriptor message 'Tercer'\n(id: 3) in general message file ({STB})" +
                  act),
                R("ERROR: Cannot find descriptor message 'Quart'\n(id: 4) in general message file ({STB})" +
                  act),
                R("ERROR: Cannot find index message '5' in general definition file ({DST})." + act)}));
    }
    // Files that disappear after the start.
    Carrega(1 | 2);
    // The order of removal matters. With only the .STB gone the definition is found and the text
    // file fails; once both are gone, the definition file alone is reported, as it is needed
    // first.
    fs::remove(dir / "general.STB");
    KxGravadoraBuida();
    EXPECT_EQ(std::string(stb(0, 1, 3)), "");
    fs::remove(dir / "general.DST");
    EXPECT_EQ(std::string(stb(0, 1, 3)), "");
    EXPECT_EQ(TextsCaixes(),
              (std::vector<std::string>{R("ERROR: Cannot open general message file ({STB})."),
                                        R("ERROR: Cannot open general definition file ({DST}).")}));
}

TEST_F(CarregadorMissatges, DamagedFilesNeverStopTheLoad)
{
    // The seed is fixed and the output of `std::mt19937` is set by the standard, so a failing
    // round can be repeated.
    std::mt19937 gen(20240611);
    // Pieces of valid syntax mixed with control and high bytes. The null byte is built with a
    // length because the literal "\0" would give an empty string.
    const std::string trossos[] = {
        "/*",   "*/",         "\"", "\\", ",", "#define ", " 65535", "\n", "\r\n", std::string(1, '\0'),
        "\x1A", "Idioma_stb", " ",  "\t", "x", "\xFF",     "99999"};
    for (int volta = 0; volta < 60; ++volta)
    {
        std::string dst, stb_;
        for (int i = 0; i < 400; ++i)
        {
            dst += trossos[gen() % std::size(trossos)];
            stb_ += trossos[gen() % std::size(trossos)];
            // Happens about 8 times in 400 steps and adds up to 499 characters, so some runs
            // exceed the 255 of a text.
            if (gen() % 50 == 0) stb_ += std::string(gen() % 500, 'z');
        }
        EscriuText(dir / "general.DST", dst);
        EscriuText(dir / "general.STB", stb_);
        for (int estil : {MANTENIR_MISSATGES_EN_MEMORIA, 0, 1})
        {
            KxGravadoraBuida();
            ASSERT_EQ(IniciaStb(Programa().c_str(), estil | 2), 0);
            // The first two reports and the summary, then at most the box of message 8039.
            if (estil == MANTENIR_MISSATGES_EN_MEMORIA)
            {
                EXPECT_LE(KxGravadoraCaixes().size(), 4u);
            }
            // Covers both ends of `uint16_t`, the last general number and the language message.
            // Whether a text is found does not matter, only that the result is a terminated string
            // within its limit.
            for (uint16_t n : {0, 1, 5, 8039, 9999, 65535})
            {
                EXPECT_LE(strlen(stb(0, n, 3)), 255u);
                EXPECT_LE(strlen(stbDonaDescriptorDeID(0, n)), 79u);
            }
        }
    }
    // After 180 starts on damaged tables, closing must still succeed.
    EXPECT_EQ(FinalitzaStb(), 0);
}

// The tables accept a descriptor of 120 characters without any report, and only the returned copy
// is shortened.
TEST_F(CarregadorMissatges, LongDescriptorsAreCutInTheirResultSlot)
{
    std::string desc(120, 'D');
    EscriuGeneral("#define " + desc + " 1\n", desc + ", \"text\"\n");
    EXPECT_TRUE(Carrega().empty());
    EXPECT_EQ(std::string(stb(0, 1, 3)), "text");
    EXPECT_EQ(std::string(stbDonaDescriptorDeID(0, 1)), desc.substr(0, 79));
    // Searching by the full name finds the message, so the loader keeps the descriptor whole. Had
    // it been stored cut to 79 characters, this lookup would have to match a shorter name.
    EXPECT_EQ(stbDonaIDDeDescriptor(desc.c_str()), 1);
}
