// Message tables: start, the three lookup styles, languages, hints and the lookup errors.
#include "general/messages_fixture.h"
#include "general/sorting.h"

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

using namespace kxtest;

namespace
{
// Checks how numbered texts are found in the general, private and metadata message files, and what
// is shown when they are not. IniciaStb opens the sets for a program path in a style that either
// searches the files or keeps the tables in memory; stb then writes a text into a result slot, and
// FinalitzaStb ends the session. Tests work on a copy of the "basic" fixture, often removing or
// rewriting a file before the start to provoke one failure. The current language and the loaded
// tables are global, so the order of starts, language loads and lookups matters. Error boxes are
// read back with TextsCaixes.
class Missatges : public MissatgesTest
{
};

// The first two styles search the files for each message; the last one answers from tables in
// memory. The memory style stays last because some tests go on using it after their loop.
const int kEstils[] = {MANTENIR_FITXERS_STB_OBERTS, 1, MANTENIR_MISSATGES_EN_MEMORIA};

const uint16_t kNumerosBasic[] = {1, 2, 3, 10, 264, 8039, 9999, 10000, 20000, 49999, 50000, 65534};
} // namespace

TEST_F(Missatges, TheThreeStylesGiveTheSameTextsFromTheFixture)
{
    CopiaFixture("basic");
    // The numbers include the edges of the three sets: general up to 9999, private from 10000 to
    // 49999 and metadata from 50000.
    const std::map<uint16_t, std::string> esperat = {{1, "First"},
                                                     {2, "Second %s"},
                                                     {3, "Third"},
                                                     {10, "tab\there \"quoted\" back\\slash\nend"},
                                                     {264, "Out of memory"},
                                                     {8039, "English"},
                                                     {9999, "Last"},
                                                     {10000, "Private first"},
                                                     {20000, "Private middle"},
                                                     {49999, "Private last"},
                                                     {50000, "Metadata first"},
                                                     {65534, "Metadata last"}};
    for (int estil : kEstils)
    {
        SCOPED_TRACE("style " + std::to_string(estil));
        // Adding 8 brings in the metadata set; without it the numbers from 50000 on would fail.
        ASSERT_EQ(IniciaStb(Programa().c_str(), estil | 8), 0);
        EXPECT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);
        EXPECT_EQ(IDIOMA_ACTUAL_STB, 1u);
        // Out of order and repeated, so that the hints move both ways.
        for (int volta = 0; volta < 2; ++volta)
            for (auto it = esperat.rbegin(); it != esperat.rend(); ++it)
            {
                // The third argument is the language: 0, 1 and 2 name one, while 3 and 4 both give
                // the current one. The text is copied at once because the slot is reused by the
                // next lookup.
                EXPECT_EQ(std::string(stb(0, it->first, 3)), it->second) << it->first;
                EXPECT_EQ(std::string(stb(1, it->first, 4)), it->second) << it->first;
            }
        EXPECT_TRUE(TextsCaixes().empty());
        EXPECT_EQ(FinalitzaStb(), 0);
    }
}

// Every message of the shipped tables read through each style that searches the files, against
// the texts the in-memory style gives. The styles that search the files scan them for every
// message, so the messages are split in two halves (even and odd positions) to keep each run
// short; together they cover every message.
class EstilsReals : public Missatges, public ::testing::WithParamInterface<std::tuple<int, int>>
{
};

TEST_P(EstilsReals, GiveTheSameTextsAsTheMemoryStyle)
{
    // The half is 0 or 1 and serves as the first index of a loop that advances by two, so the two
    // runs together visit every position.
    const auto [estil, meitat] = GetParam();
    std::vector<uint16_t> numeros;
    for (const char *set : {"general", "metadata", "kx_demo"})
    {
        std::ifstream in(DadesReals() / (std::string(set) + ".DST"));
        std::string paraula, desc;
        unsigned numero;
        // Each definition line is read as three words, of which only the number is kept.
        while (in >> paraula >> desc >> numero)
            numeros.push_back(static_cast<uint16_t>(numero));
    }
    // Files that could not be opened would leave the list empty and the loops below would pass
    // without checking anything.
    ASSERT_GT(numeros.size(), 3u);
    std::string programa = Windows(DadesReals() / "kx_demo.exe");
    KxGravadoraBuida();
    ASSERT_EQ(IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 8), 0);
    std::map<uint16_t, std::string> esperat;
    // The memory style provides the reference, so it must be read in full before the restart in
    // the style under test.
    for (uint16_t n : numeros)
        esperat[n] = stb(0, n, 3);
    EXPECT_EQ(esperat[264], "Out of memory");
    EXPECT_EQ(esperat[40], "Write error in file %s. Disk error? Network error?");
    EXPECT_EQ(esperat[8039], "English");

    ASSERT_EQ(IniciaStb(programa.c_str(), estil | 8), 0);
    for (size_t i = static_cast<size_t>(meitat); i < numeros.size(); i += 2)
        EXPECT_EQ(std::string(stb(0, numeros[i], 3)), esperat[numeros[i]]) << numeros[i];
    EXPECT_EQ(std::string(stb(0, 264, 3)), "Out of memory");
    EXPECT_TRUE(TextsCaixes().empty()) << (TextsCaixes().empty() ? "" : TextsCaixes()[0]);
}

INSTANTIATE_TEST_SUITE_P(Fitxers, EstilsReals,
                         ::testing::Combine(::testing::Values(MANTENIR_FITXERS_STB_OBERTS, 1), ::testing::Values(0, 1)));

TEST_F(Missatges, LanguagesAreLoadedIntoFurtherSlotsAndSwapped)
{
    CopiaFixture("basic");
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 8), 0);
    // Naming a language other than the default loads its variant at the first lookup. The current
    // language does not change, as the check of DonaIdiomaStb below shows.
    EXPECT_EQ(std::string(stb(0, 8039, 0)), "Catal\xE0");
    EXPECT_EQ(std::string(stb(0, 8039, 2)), "Castellano");
    EXPECT_EQ(std::string(stb(0, 10000, 2)), "Primero privado");
    EXPECT_EQ(std::string(stb(0, 65534, 0)), "Darrer de metadades");
    EXPECT_EQ(std::string(stb(0, 1, 3)), "First");
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);

    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CASTELLA);
    EXPECT_EQ(IDIOMA_ACTUAL_STB, 2u);
    // Language 3 follows the change: the same request gave English before it.
    EXPECT_EQ(std::string(stb(0, 8039, 3)), "Castellano");
    EXPECT_EQ(std::string(stb(0, 9999, 4)), "\xDAltimo");
    EXPECT_EQ(std::string(stb(0, 50000, 3)), "Primero de metadatos");
    EXPECT_EQ(std::string(stb(0, 1, 1)), "First"); // English moved to the old slot
    EXPECT_EQ(std::string(stb(0, 20000, 0)), "Privat del mig");
    // Descriptors belong to the definitions, not to a language, so they still answer after the
    // swap.
    EXPECT_EQ(std::string(stbDonaDescriptorDeID(0, 20000)), "Prova_mig");
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 0);
    // Asking for the current language or for IDIOMA_CAP succeeds and changes nothing; 7 is no
    // language and is refused with 1.
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_CAP), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CASTELLA);
    EXPECT_EQ(CanviaIdiomaStb(7), 1);
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Missatges, TheDefaultLanguageIsUsedWithoutLoadingItsVariant)
{
    CopiaFixture("basic");
    // The .sus file holds the English variant. With it gone, any attempt to load English would
    // fail, although it is already the default.
    fs::remove(dir / "general.sus");
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);
    EXPECT_EQ(std::string(stb(0, 2, IDIOMA_ANGLES)), "Second %s");
    // Here 1 means that the language is available, the reverse of IniciaStb, where 0 is success.
    EXPECT_EQ(AsseguraIdiomaStb(IDIOMA_ANGLES), 1);
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Missatges, AnUnknownDefaultLanguageRecordsNone)
{
    CopiaFixture("basic");
    // The language of a table is known by the text of its Idioma_stb message, and this one matches
    // no known name.
    EscriuText(dir / "general.STB",
               "Idioma_stb, \"Klingon\"\nNo_mem, \"x\"\nPrimer, \"a\"\nSegon, \"b\"\nTercer, "
               "\"c\"\nEscapes, \"d\"\nDarrer, \"e\"\n");
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CAP);
    EXPECT_EQ(IDIOMA_ACTUAL_STB, 3u);
    // The start still succeeds and the texts can be read; only the language stays unrecorded.
    EXPECT_EQ(std::string(stb(0, 1, 4)), "a");
    // The Catalan name matches without regard to case, accent included.
    EscriuText(dir / "general.STB", "Idioma_stb, \"CATAL\xC0\"\n");
    // The 2 leaves out the private set. \xC0 and \xE0 are the capital and small forms of the same
    // accented letter.
    ASSERT_EQ(IniciaStb(Programa().c_str(), 2), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
}

TEST_F(Missatges, AMissingVariantLeavesEverythingAsItWasAndLaterLoadsFailCleanly)
{
    CopiaFixture("basic");
    fs::remove(dir / "general.ses");
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 8), 0);
    // The failed change shows a single box, and the English tables must go on answering below.
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 1);
    EXPECT_EQ(TextsCaixes(),
              std::vector<std::string>{"Cannot open messages file (" + Nom("general.ses") + ").\n"});
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);
    EXPECT_EQ(std::string(stb(0, 1, 3)), "First");
    EXPECT_EQ(std::string(stb(0, 10000, 3)), "Private first");

    // The failure released the definition names: a further language now fails, without using them.
    KxGravadoraBuida();
    EXPECT_EQ(IniciaStbL(IDIOMA_CATALA), 1);
    EXPECT_EQ(TextsCaixes(), std::vector<std::string>{"ERROR '0'. Internal IniciaStbL() error. No further "
                                                      "language can be loaded."});
    EXPECT_EQ(AsseguraIdiomaStb(IDIOMA_CATALA), 0);
    EXPECT_EQ(std::string(stb(0, 3, 0)), "Third"); // the default slot answers
    EXPECT_EQ(std::string(stb(0, 50000, 3)), "Metadata first");
    EXPECT_EQ(FinalitzaStb(), 0);
}

TEST_F(Missatges, ASlotWithoutItsPrivateMessageFileIsNotLoaded)
{
    CopiaFixture("basic");
    fs::remove(dir / "prova.ses");
    fs::remove(dir / "prova.sca");
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    // Spanish only closes its files: Catalan can still be loaded afterwards.
    EXPECT_EQ(IniciaStbL(IDIOMA_CASTELLA), 1);
    EXPECT_TRUE(TextsCaixes().empty()); // the private file of a further slot is optional to open
    EXPECT_EQ(AsseguraIdiomaStb(IDIOMA_CASTELLA), 0);
    // The contents do not matter here, only that a private file exists: the text checked below
    // comes from the general set.
    fs::copy_file(dir / "prova.sus", dir / "prova.sca");
    EXPECT_EQ(IniciaStbL(IDIOMA_CATALA), 0);
    EXPECT_EQ(std::string(stb(0, 1, 0)), "Primer");
    // A failed Catalan load releases the definition names.
    ReiniciaMissatges();
    fs::remove(dir / "prova.sca");
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_EQ(IniciaStbL(IDIOMA_CATALA), 1);
    // Spanish now has its private file, so only the released definition names can make it fail.
    fs::copy_file(dir / "prova.sus", dir / "prova.ses");
    EXPECT_EQ(IniciaStbL(IDIOMA_CASTELLA), 1);
    EXPECT_EQ(std::string(stb(0, 2, 3)), "Second %s");
}

TEST_F(Missatges, LookupsBeforeIniciaStbShowTheErrorAndLoadNothing)
{
    // This text cannot come from a table, since none is loaded. Each of the three lookups raises
    // it once, whatever the slot or language, and returns an empty text.
    const std::string error =
        "ERROR '27'. Description is not available because\nthe program did not call the "
        "IniciaStb() function.\nPlease contact technical support.";
    EXPECT_EQ(std::string(stb(0, 27, 3)), "");
    EXPECT_EQ(std::string(stb(1, 27, 1)), "");
    EXPECT_EQ(std::string(stb(100, 27, 4)), "");
    EXPECT_EQ(TextsCaixes(), (std::vector<std::string>{error, error, error}));
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CAP);
    KxGravadoraBuida();
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_CATALA), 1);
    EXPECT_EQ(IniciaStbL(IDIOMA_CATALA), 1);
    EXPECT_EQ(stbDonaIDDeDescriptor("No_mem"), STB_SENSE_NUMERO);
    EXPECT_EQ(std::string(stbDonaDescriptorDeID(0, 264)), "");
    const std::string memoria =
        "Function only compatible with MANTENIR_MISSATGES_EN_MEMORIA style. Please contact "
        "technical support";
    // The first two boxes are alike because CanviaIdiomaStb loads the language through IniciaStbL,
    // and the error carries that name.
    EXPECT_EQ(TextsCaixes(),
              (std::vector<std::string>{"ERROR '0'. Internal IniciaStbL() error. " + memoria,
                                        "ERROR '0'. Internal IniciaStbL() error. " + memoria,
                                        "ERROR 'No_mem'. Internal stbDonaIDDeDescriptor() error. " + memoria,
                                        "ERROR '264'. Internal stbDonaDescriptorDeID() error. " + memoria}));
    EXPECT_EQ(AsseguraIdiomaStb(IDIOMA_CATALA), 0);
    // Finishing without a start is accepted.
    EXPECT_EQ(FinalitzaStb(), 0);
}

TEST_F(Missatges, ResultSlotsHoldTwoTextsAtOnce)
{
    CopiaFixture("basic");
    ASSERT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    // The result points into the slot, so it holds only until the same slot is used again. Two
    // texts needed together must use slots 0 and 1.
    char *a = stb(0, 2, 3);
    char *b = stb(1, 3, 3);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "Second %s");
    EXPECT_STREQ(b, "Third");
    EXPECT_EQ(stb(0, 1, 3), a); // the same slot is reused
    EXPECT_STREQ(b, "Third");
    // A slot out of range is reported and slot 1 used.
    char *c = stb(5, 9999, 3);
    // The fallback to slot 1 overwrites the text b points to: "Third" becomes "Last".
    EXPECT_EQ(c, b);
    EXPECT_STREQ(c, "Last");
    EXPECT_EQ(TextsCaixes(),
              std::vector<std::string>{"ERROR '9999'. Description is not available due to an "
                                       "internal stb() error. Please contact technical support"});
    // 100 and 101 are slots 0 and 1, converted to code page 850 when text files are in 850.
    EXPECT_EQ(stb(100, 8039, 0), a);
    EXPECT_STREQ(a, "Catal\xE0");
    // Says that text files are in code page 850. The same letter is then \x85 through slot 101,
    // while slot 0 still gives \xE0.
    JOC_CARAC_TXT_ANSI = 0;
    EXPECT_EQ(stb(101, 8039, 0), b);
    EXPECT_STREQ(b, "Catal\x85");
    EXPECT_STREQ(stb(0, 8039, 0), "Catal\xE0");
}

TEST_F(Missatges, DescriptorsAndNumbers)
{
    CopiaFixture("basic");
    for (int estil : kEstils)
    {
        // All three styles must answer in both directions, from number to descriptor and back, for
        // the three sets.
        ASSERT_EQ(IniciaStb(Programa().c_str(), estil | 8), 0);
        EXPECT_EQ(std::string(stbDonaDescriptorDeID(0, 3)), "Tercer");
        EXPECT_EQ(std::string(stbDonaDescriptorDeID(1, 49999)), "Prova_fi");
        EXPECT_EQ(std::string(stbDonaDescriptorDeID(0, 65534)), "Md_fi");
        EXPECT_EQ(std::string(stbDonaDescriptorDeID(1, 3)), "Tercer");
        EXPECT_EQ(stbDonaIDDeDescriptor("Segon"), 2);
        EXPECT_EQ(stbDonaIDDeDescriptor("Prova_mig"), 20000);
        EXPECT_EQ(stbDonaIDDeDescriptor("Md_inici"), 50000);
        EXPECT_TRUE(TextsCaixes().empty());
    }
    // The loop ended with the memory style, so the failures from here on are those of that style.
    EXPECT_EQ(stbDonaIDDeDescriptor("segon"), STB_SENSE_NUMERO); // exact case
    EXPECT_EQ(std::string(stbDonaDescriptorDeID(0, 4)), "");
    char *d = stbDonaDescriptorDeID(3, 1);
    // Slot 3 does not exist and slot 1 is used instead, so both calls return the same pointer. The
    // second call writes the same text again, which keeps d valid.
    EXPECT_EQ(d, stbDonaDescriptorDeID(1, 1));
    EXPECT_STREQ(d, "Primer");
    // The boxes follow the order of the calls. A descriptor does not reveal its set, so its error
    // lists the three definition files; the number 4 falls in the general range and names just
    // that one.
    EXPECT_EQ(
        TextsCaixes(),
        (std::vector<std::string>{
            "ERROR: Cannot find description message 'segon' neither general, private nor metadata definition "
            "files (" +
                Nom("general.DST") + ", " + Nom("prova.DST") + ", " + Nom("metadata.DST") +
                ").\nProbably this file should be updated.",
            "ERROR: Cannot find index message '4' in general definition file (" + Nom("general.DST") +
                ").\nProbably this file should be updated.",
            "ERROR '1'. Description is not available due to an internal stbDonaDescriptorDeID() error. "
            "Please contact technical support"}));
}

TEST_F(Missatges, MissingNumbersAndSetsGiveTheirErrorsInEveryStyle)
{
    CopiaFixture("basic");
    for (int estil : kEstils)
    {
        SCOPED_TRACE("style " + std::to_string(estil));
        KxGravadoraBuida();
        // No private set (bit 1) and no metadata set (no bit 3).
        ASSERT_EQ(IniciaStb(Programa().c_str(), estil | 2), 0);
        // 4 belongs to a loaded set but is not defined there, so the error names the file. 10000
        // and 50000 belong to sets that were not loaded and get a different text.
        EXPECT_EQ(std::string(stb(0, 4, 3)), "");
        EXPECT_EQ(std::string(stb(0, 10000, 3)), "");
        EXPECT_EQ(std::string(stb(0, 50000, 3)), "");
        // A valid number must still be found after three failed lookups.
        EXPECT_EQ(std::string(stb(0, 1, 3)), "First");
        EXPECT_EQ(TextsCaixes(),
                  (std::vector<std::string>{
                      "ERROR: Cannot find index message '4' in general definition file (" +
                          Nom("general.DST") + ").\nProbably this file should be updated.",
                      "ERROR: There is no private missage file for private index message '10000'.",
                      "ERROR: There is no metadata message file for private index message '50000'."}));
    }
}

TEST_F(Missatges, StartFailuresAndTheirCodes)
{
    CopiaFixture("basic");
    fs::remove(dir / "prova.STB");
    // The general set is present, but without the private one the whole start fails with 10.
    EXPECT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 10);
    EXPECT_EQ(TextsCaixes(),
              std::vector<std::string>{"Cannot open messages file (" + Nom("prova.STB") + ").\n"});
    EXPECT_EQ(std::string(stb(1, 1, 3)).size(), 0u); // released: nothing to look up
    // Without the private set the same folder starts.
    EXPECT_EQ(IniciaStb(Programa().c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2), 0);
    fs::remove(dir / "general.DST");
    KxGravadoraBuida();
    // The missing definitions file stops the start in the file style too, with the same code.
    EXPECT_EQ(IniciaStb(Programa().c_str(), 0), 10);
    EXPECT_EQ(TextsCaixes(),
              std::vector<std::string>{"Cannot open definitions file (" + Nom("general.DST") + "),\n"});
    // A bare program name is resolved against the running program's folder, with ".exe".
    KxGravadoraBuida();
    std::string modul = DonaCamiPrograma();
    // Keeps the final backslash, so that the file name can be added directly.
    std::string carpeta = modul.substr(0, modul.find_last_of('\\') + 1);
    // The expected path lies in the program's own folder, without the "sub" part. The test needs
    // that folder to have no general.DST, or another error would appear.
    EXPECT_EQ(IniciaStb("sub\\no_such_program", 0), 10);
    ASSERT_EQ(TextsCaixes().size(), 1u);
    EXPECT_EQ(TextsCaixes()[0], "Cannot open definitions file (" + carpeta + "general.DST),\n");
}

TEST_F(Missatges, ProgramPathsForms)
{
    CopiaFixture("basic");
    // The long-name prefix is dropped and '/' turned into '\'.
    std::string p = Programa();
    // The prefix is the Windows one for long paths. The private set is named after the program, so
    // finding 10000 shows that the rest of the path was understood.
    ASSERT_EQ(IniciaStb(("\\\\?\\" + p).c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_EQ(std::string(stb(0, 10000, 3)), "Private first");
    std::string barres = p;
    for (char &c : barres)
        if (c == '\\') c = '/';
    ASSERT_EQ(IniciaStb(barres.c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_EQ(std::string(stb(0, 20000, 3)), "Private middle");
    // Index 1 is the private definition file. Its path has backslashes although the program was
    // given with '/'.
    EXPECT_STREQ(DonaNomDefinicioStb(1), Nom("prova.DST").c_str());
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Missatges, ProgramsInAnNTFolderFindTheTablesAbove)
{
    CopiaFixture("basic");
    fs::create_directories(dir / "nt");
    // The folder "nt" is empty, so both the general and the private files have to be found one
    // level up.
    ASSERT_EQ(IniciaStb(Windows(dir / "nt" / "prova.exe").c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 8), 0);
    EXPECT_EQ(std::string(stb(0, 49999, 3)), "Private last");
    EXPECT_STREQ(DonaNomDefinicioStb(0), Nom("general.DST").c_str());
    EXPECT_TRUE(TextsCaixes().empty());

    char cami[MAX_PATH];
    // A readable file keeps its folder; another folder name is not touched.
    fs::copy_file(dir / "general.DST", dir / "nt" / "general.DST");
    // The function takes a writable buffer, so the path is written afresh before each call.
    snprintf(cami, sizeof cami, "%s", Windows(dir / "nt" / "general.DST").c_str());
    EXPECT_EQ(std::string(TreuDirectoriNT(cami)), Windows(dir / "nt" / "general.DST"));
    snprintf(cami, sizeof cami, "%s", Windows(dir / "nt" / "altre.DST").c_str());
    // nt\altre.DST does not exist, so the folder is removed from the path.
    EXPECT_EQ(std::string(TreuDirectoriNT(cami)), Nom("altre.DST"));
    snprintf(cami, sizeof cami, "%s", Windows(dir / "ntx" / "altre.DST").c_str());
    EXPECT_EQ(std::string(TreuDirectoriNT(cami)), Windows(dir / "ntx" / "altre.DST"));
    // Upper case is recognised too, and a relative path that starts with the folder is left with
    // the bare file name.
    snprintf(cami, sizeof cami, "NT\\altre.DST");
    EXPECT_STREQ(TreuDirectoriNT(cami), "altre.DST");
}

TEST_F(Missatges, FileStylesTurnIntoMemoryWhenALanguageIsNamed)
{
    CopiaFixture("basic");
    ASSERT_EQ(IniciaStb(Programa().c_str(), 0), 0);
    size_t n = 0;
    // A null table shows that the messages are still being searched in the files.
    EXPECT_EQ(DonaTaulaMissatgesStb(0, &n), nullptr);
    EXPECT_EQ(std::string(stb(0, 1, 3)), "First");
    EXPECT_EQ(DonaTaulaMissatgesStb(0, &n), nullptr);
    // Naming Catalan needs a second set of texts, and that is what loads the tables. The lookup in
    // the current language above did not.
    EXPECT_EQ(std::string(stb(0, 1, 0)), "Primer");
    EXPECT_NE(DonaTaulaMissatgesStb(0, &n), nullptr);
    // The seven general messages of the fixture: 1, 2, 3, 10, 264, 8039 and 9999.
    EXPECT_EQ(n, 7u);
    // The files are closed now: the tables answer even when the files are gone.
    fs::remove(dir / "general.STB");
    fs::remove(dir / "general.DST");
    EXPECT_EQ(std::string(stb(0, 9999, 3)), "Last");
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(Missatges, TheHintedSearchFindsEveryNumberFromAnyHint)
{
    std::vector<ENTRADA_MISSATGE> e;
    char buit[] = "";
    // Sorted numbers with gaps of seven: 3, 10, 17 and so on up to 2999. The search reads only the
    // number, so all the entries share one empty text.
    for (uint16_t n = 3; n < 3000; n += 7)
        e.push_back({n, buit, buit});
    // The starting hints are none, the first entry, the last, one a third of the way and one
    // beyond the end, which must not be used as an index.
    for (size_t pista0 : {KX_INDEX_NO_TROBAT, (size_t)0, e.size() - 1, e.size() / 3, e.size() + 5})
        for (uint16_t n = 0; n < 3010; ++n)
        {
            // A fresh copy each time, because a hit changes the hint and the next search would no
            // longer start from the one under test.
            size_t pista = pista0;
            size_t i = CercaEntradaMissatge(e.data(), e.size(), n, &pista);
            // Picks the numbers that were stored: 10 qualifies because 10 - 3 is a multiple of 7,
            // while 11 does not.
            if (n >= 3 && n < 3000 && (n - 3) % 7 == 0)
            {
                ASSERT_NE(i, KX_INDEX_NO_TROBAT) << n;
                EXPECT_EQ(e[i].numero, n);
                EXPECT_EQ(pista, i); // the hint moves to the hit
            }
            else
            {
                EXPECT_EQ(i, KX_INDEX_NO_TROBAT) << n;
                EXPECT_EQ(pista, pista0); // and stays on a miss
            }
        }
    size_t pista = KX_INDEX_NO_TROBAT;
    // An empty table is a plain miss, and its null pointer must not be read.
    EXPECT_EQ(CercaEntradaMissatge(nullptr, 0, 5, &pista), KX_INDEX_NO_TROBAT);
}

TEST_F(Missatges, LanguageCodes)
{
    EXPECT_STREQ(DonaCodiIdioma(0), "CAT");
    EXPECT_STREQ(DonaCodiIdioma(1), "ENG");
    EXPECT_STREQ(DonaCodiIdioma(2), "SPA");
    EXPECT_STREQ(DonaCodiIdioma(3), "");
    EXPECT_STREQ(DonaCodiIdioma(-1), "");
    EXPECT_EQ(DonaIdiomaDeCodi("cat"), 0);
    EXPECT_EQ(DonaIdiomaDeCodi("Eng"), 1);
    EXPECT_EQ(DonaIdiomaDeCodi("SPA"), 2);
    // The Spanish code is SPA; ESP is unknown and gives 3, the same as an empty or null code.
    EXPECT_EQ(DonaIdiomaDeCodi("ESP"), 3);
    EXPECT_EQ(DonaIdiomaDeCodi(""), 3);
    EXPECT_EQ(DonaIdiomaDeCodi(nullptr), 3);
    // Arguments in the order Catalan, Spanish, English.
    const std::pair<uint32_t, const char *> casos[] = {{0, "ca"}, {1, "en"}, {2, "es"}, {3, "ca"}, {9, "ca"}};
    for (const auto &[idioma, esperat] : casos)
    {
        IDIOMA_ACTUAL_STB = idioma;
        EXPECT_STREQ(TriaSegonsIdioma("ca", "es", "en"), esperat) << idioma;
    }
    IDIOMA_ACTUAL_STB = 2;
    // The choice also works for numbers: language 2 takes the second argument, 20.
    EXPECT_EQ(TriaSegonsIdioma(10, 20, 30), 20);
}

TEST_F(Missatges, BoxesAndLookupsFromSeveralThreads)
{
    CopiaFixture("basic");
    // A style that searches the files, so the four threads compete for the same files while
    // looking up.
    ASSERT_EQ(IniciaStb(Programa().c_str(), 0), 0);
    std::atomic<int> errors{0};
    std::vector<std::thread> fils;
    for (int f = 0; f < 4; ++f)
        fils.emplace_back(
            [&, f]
            {
                // Each thread has its own buffer, since a result slot could be overwritten by
                // another thread before it is read.
                char buffer[256];
                for (int i = 0; i < 100; ++i)
                {
                    // The remainder keeps to the first seven numbers, all of them general, because
                    // this start has no metadata. For f = 3 and i = 5 the index is 8 % 7 = 1,
                    // message 2.
                    uint16_t n = kNumerosBasic[(i + f) % 7];
                    stbEnBuffer(buffer, n, 3);
                    // None of these messages is empty, so an empty buffer means a failed lookup.
                    // It is counted here and checked after the threads end.
                    if (buffer[0] == '\0') ++errors;
                    // Runs for i = 0, 25, 50 and 75. All the threads ask slot 0 for the same
                    // message, so their texts do not differ.
                    if (i % 25 == 0) MostraError(stb(0, 264, 3));
                }
            });
    for (std::thread &t : fils)
        t.join();
    EXPECT_EQ(errors.load(), 0);
    // Four boxes from each of four threads. An error box from a lookup would raise the count above
    // 16.
    EXPECT_EQ(TextsCaixes().size(), 16u);
}
