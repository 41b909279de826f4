// Lists of file names: list files read and written, the two kinds of string lists, pattern and
// recursive searches and repeated files.
#include "filetools_support.h"

#include "general/charsets.h"
#include "general/file_lists.h"
#include "general/file_system.h"
#include "general/paths.h"

#include <cstring>

using namespace kxeines;

namespace
{
// Supplies a fixture list file, a small tree of files and a common form for comparing both kinds
// of list. The tests build what they need inside the test folder, so expected names are made from
// Nom.
class LlistesFitxersTest : public EinesFitxersTest
{
  protected:
    // The list file of the fixtures, in the folder F of the test folder.
    std::string CopiaLlista()
    {
        fs::create_directories(dir / "F");
        // The list is copied into F because its relative names are resolved from the folder that
        // holds the list, not from the current one.
        fs::copy_file(fs::path(KX_TEST_DATA) / "filetools" / "llista.txt", dir / "F" / "llista.txt");
        return Nom("F/llista.txt");
    }

    // Works for both kinds of list, since each is read as an array of n texts. The texts are
    // copied, so the list can be freed afterwards, and with n at 0 the pointer may be null.
    static std::vector<std::string> Vector(char **llista, size_t n)
    {
        std::vector<std::string> v;
        for (size_t i = 0; i < n; i++)
            v.push_back(llista[i]);
        return v;
    }

    // What the fixture list gives, with code page 850 read as Windows-1252.
    std::vector<std::string> NomsLlista() const
    {
        const std::string f = Nom("F");
        // Names with a drive or a server stay as they are and the rest are joined to F. The name
        // given by Nom("e.img") lies one level above F, so steps to the parent folder must already
        // be resolved.
        return {"C:\\Dades KX\\capa 1.img",
                f + "\\b.img",
                f + "\\sub\\c.img",
                "\\\\servidor\\recurs\\d.img",
                Nom("e.img"),
                f + "\\g\xE0.img",
                f + "\\f.img"};
    }

    // A tree of files: d\a.txt, d\b.TXT, d\c.dat, d\sfitxer.txt, d\s\x.txt, d\s\t\y.txt, d\s\t\z.dat.
    void FaArbre()
    {
        // The names are chosen for the searches: an extension in capitals, and a file that begins
        // with the same letter as the folder s. Each file holds its own relative path as text.
        for (const char *n :
             {"d/a.txt", "d/b.TXT", "d/c.dat", "d/sfitxer.txt", "d/s/x.txt", "d/s/t/y.txt", "d/s/t/z.dat"})
            Escriu(n, n);
    }
};

TEST_F(LlistesFitxersTest, ReadsAListFile)
{
    std::string llista = CopiaLlista();
    // Set before reading, because the readers pass the text of the file through this table entry.
    // The name with \xE0 in the expected list depends on it.
    TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text = ConverteixOEMaANSI;
    // Starts at a wrong value, so a reader that forgot to set the count would be noticed.
    size_t n = 99;
    char **noms = LlegeixLlistaFitxers(llista.c_str(), &n);
    ASSERT_NE(nullptr, noms);
    EXPECT_EQ(NomsLlista(), Vector(noms, n));
    // This kind is freed with its count, while the block kind below needs only its pointer.
    AlliberaLlistaCadenes(noms, n);

    size_t mida = 0;
    LLISTA_CADENES_BLOC bloc = LlegeixLlistaFitxersBloc(llista.c_str(), &n, &mida);
    ASSERT_NE(nullptr, bloc);
    EXPECT_EQ(NomsLlista(), Vector(bloc, n));
    // The size reported covers the characters of every name and one NUL for each.
    size_t esperada = 0;
    for (const std::string &s : NomsLlista())
        esperada += s.size() + 1;
    EXPECT_EQ(esperada, mida);
    // One block: every text follows the one before it.
    for (size_t i = 1; i < n; i++)
        EXPECT_EQ(bloc[i - 1] + strlen(bloc[i - 1]) + 1, bloc[i]);
    AlliberaLlistaCadenesBloc(bloc);

    char *primer = LlegeixPrimerFitxerLlista(llista.c_str());
    ASSERT_NE(nullptr, primer);
    EXPECT_STREQ("C:\\Dades KX\\capa 1.img", primer);
    // The single name belongs to the caller, who releases it with free.
    free(primer);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LlistesFitxersTest, EmptyAndMissingListFiles)
{
    // A line of blanks and an empty pair of quotes both count as no name.
    Escriu("buida.txt", "  \r\n\"\"\r\n");
    size_t n = 99;
    char **noms = LlegeixLlistaFitxers(Nom("buida.txt").c_str(), &n);
    // An empty list is a valid pointer with a count of 0; null is kept for a file that cannot be
    // read.
    ASSERT_NE(nullptr, noms);
    EXPECT_EQ(0u, n);
    AlliberaLlistaCadenes(noms, n);
    // Here null also means that the list holds no name, and then no box appears.
    EXPECT_EQ(nullptr, LlegeixPrimerFitxerLlista(Nom("buida.txt").c_str()));
    EXPECT_TRUE(Caixes().empty());

    const std::string absent = Nom("absent.txt");
    EXPECT_EQ(nullptr, LlegeixLlistaFitxers(absent.c_str(), &n));
    EXPECT_EQ(nullptr, LlegeixLlistaFitxersBloc(absent.c_str(), &n, nullptr));
    EXPECT_EQ(nullptr, LlegeixPrimerFitxerLlista(absent.c_str()));
    const std::string text = "Cannot open " + absent + " file.";
    // One box for each of the three readers, all with the same text.
    EXPECT_EQ((std::vector<std::string>{text, text, text}), Caixes());
}

TEST_F(LlistesFitxersTest, LinesOfAnyLength)
{
    const std::string llarg_absolut = "C:\\" + std::string(700, 'a') + ".img";
    const std::string llarg_relatiu = std::string(600, 'r') + ".img";
    // The first name is quoted and absolute, the second relative and too long to join, and the
    // third an ordinary name that must still be read properly after them.
    Escriu("F/llista.txt", "\"" + llarg_absolut + "\"\r\n" + llarg_relatiu + "\r\nb.img\r\n");
    const std::string llista = Nom("F/llista.txt");

    size_t n = 0;
    char **noms = LlegeixLlistaFitxers(llista.c_str(), &n);
    ASSERT_NE(nullptr, noms);
    // A relative name too long to be joined to the folder is kept as read.
    EXPECT_EQ((std::vector<std::string>{llarg_absolut, llarg_relatiu, Nom("F") + "\\b.img"}),
              Vector(noms, n));
    AlliberaLlistaCadenes(noms, n);
    // Drops whatever the first reader recorded, so the comparison below sees the boxes of the
    // block reader alone.
    KxGravadoraBuida();

    // The block reader takes it as a format error of the list file.
    EXPECT_EQ(nullptr, LlegeixLlistaFitxersBloc(llista.c_str(), &n, nullptr));
    EXPECT_EQ(std::vector<std::string>{"Wrong file format found in " + llista}, Caixes());
}

// The 3000 names take 100,890 bytes with their NULs, so the block has to grow while it is filled.
// Comparing all the names afterwards shows that the texts and the pointers to them survived each
// move.
TEST_F(LlistesFitxersTest, ManyNamesGrowTheBlock)
{
    std::string text;
    std::vector<std::string> esperats;
    for (int i = 0; i < 3000; i++)
    {
        std::string nom = "C:\\carpeta\\nom_de_fitxer_" + std::to_string(i) + ".img";
        text += nom + "\r\n";
        esperats.push_back(nom);
    }
    Escriu("llista.txt", text);
    size_t n = 0, mida = 0;
    LLISTA_CADENES_BLOC bloc = LlegeixLlistaFitxersBloc(Nom("llista.txt").c_str(), &n, &mida);
    ASSERT_NE(nullptr, bloc);
    EXPECT_EQ(esperats, Vector(bloc, n));
    // Each line loses one byte, two for CR LF against one for the NUL, so the difference is the
    // number of names.
    EXPECT_EQ(text.size() - n, mida); // each CR LF became a NUL
    AlliberaLlistaCadenesBloc(bloc);
}

TEST_F(LlistesFitxersTest, WritesListFilesThatReadBack)
{
    // This also creates the folder F for the list files. The other names in the list have no file
    // behind them, so writing a list must not depend on the files being there.
    Escriu("F/sub/a.img", "");
    std::vector<std::string> originals = {Nom("F/sub/a.img"), Nom("F/b c.img"), Nom("altre/d.img"),
                                          "\\\\servidor\\recurs\\e.img"};
    std::vector<char *> noms;
    // The pointers lead into the strings of originals, which must therefore stay unchanged while
    // noms is in use.
    for (std::string &s : originals)
        noms.push_back(s.data());
    noms.push_back(nullptr); // skipped

    const std::string relativa = Nom("F/relativa.txt");
    // With false, names are written relative to the folder of the list: a file below it loses the
    // folder, one beside it gets "..\", and one on a server has no common root and stays whole. A
    // name with a space goes in quotes.
    ASSERT_EQ(0, EscriuLlistaFitxers(relativa.c_str(), noms.data(), noms.size(), false));
    EXPECT_EQ("sub\\a.img\r\n\"b c.img\"\r\n..\\altre\\d.img\r\n\\\\servidor\\recurs\\e.img\r\n",
              Llegeix("F/relativa.txt"));
    const std::string absoluta = Nom("F/absoluta.txt");
    ASSERT_EQ(0, EscriuLlistaFitxers(absoluta.c_str(), noms.data(), noms.size(), true));
    // Only the second name is expected in quotes, so the path of the test folder must not contain
    // a space itself.
    EXPECT_EQ(originals[0] + "\r\n\"" + originals[1] + "\"\r\n" + originals[2] + "\r\n" + originals[3] +
                  "\r\n",
              Llegeix("F/absoluta.txt"));

    // Both forms must give back the same absolute names, with the quotes and the ".." resolved.
    for (const std::string &fitxer : {relativa, absoluta})
    {
        size_t n = 0;
        char **llegits = LlegeixLlistaFitxers(fitxer.c_str(), &n);
        ASSERT_NE(nullptr, llegits);
        EXPECT_EQ(originals, Vector(llegits, n)) << fitxer;
        AlliberaLlistaCadenes(llegits, n);
    }

    // The folders on the way do not exist, and the writer must fail rather than create them.
    const std::string impossible = Nom("no/hi/es.txt");
    EXPECT_EQ(1, EscriuLlistaFitxers(impossible.c_str(), noms.data(), 1, true));
    EXPECT_EQ(std::vector<std::string>{"Cannot create " + impossible + " file."}, Caixes());
}

TEST_F(LlistesFitxersTest, StringLists)
{
    char **llista = nullptr;
    size_t n = 0;
    // A null pointer with a count of 0 is an empty list, and the first text added allocates it.
    ASSERT_EQ(0, AfegeixCadenaLlista("C:\\a.txt", &llista, &n));
    const char *altres[] = {"C:\\b.txt", "C:\\dir\\..\\c.txt"};
    ASSERT_EQ(0, AfegeixLlistaCadenes(altres, 2, &llista, &n));
    // The ".." is kept as written: adding a text does not normalise it.
    EXPECT_EQ((std::vector<std::string>{"C:\\a.txt", "C:\\b.txt", "C:\\dir\\..\\c.txt"}), Vector(llista, n));

    EXPECT_EQ(1, EsborraFitxerLlista("C:\\d.txt", &llista, &n));
    // Removal compares files and not spellings: case is ignored and "C:\dir\..\c.txt" is taken as
    // "C:\c.txt". A name that is not in the list gives 1 and leaves it alone.
    EXPECT_EQ(0, EsborraFitxerLlista("c:\\C.TXT", &llista, &n)); // the same file
    EXPECT_EQ(0, EsborraFitxerLlista("C:\\A.txt", &llista, &n));
    EXPECT_EQ(std::vector<std::string>{"C:\\b.txt"}, Vector(llista, n));
    EXPECT_EQ(0, EsborraFitxerLlista("C:\\b.txt", &llista, &n));
    EXPECT_EQ(0u, n);
    // Taking out the last text frees the list and sets the pointer to null, so the next removal
    // searches an empty list and gives 1.
    EXPECT_EQ(nullptr, llista);
    EXPECT_EQ(1, EsborraFitxerLlista("C:\\b.txt", &llista, &n));
    AlliberaLlistaCadenes(llista, n);
    AlliberaLlistaCadenes(nullptr, 0);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LlistesFitxersTest, OneBlockLists)
{
    size_t n = 0, mida = 0;
    LLISTA_CADENES_BLOC llista = CreaLlistaCadenesBloc("primer", &n, &mida);
    ASSERT_NE(nullptr, llista);
    EXPECT_EQ(1u, n);
    // Six letters and the NUL.
    EXPECT_EQ(7u, mida);
    std::vector<std::string> esperats = {"primer"};
    for (int i = 0; i < 2000; i++)
    {
        std::string t = "text " + std::to_string(i);
        // The size is passed only on odd turns. On even ones the function gets null and must find
        // the end of the texts by itself, while the test keeps the count. A mistake in either way
        // would upset the total or the contiguity checked below.
        ASSERT_EQ(0, AfegeixCadenaLlistaBloc(t.c_str(), &llista, &n, i % 2 ? &mida : nullptr));
        if (i % 2 == 0) mida += t.size() + 1;
        esperats.push_back(t);
    }
    EXPECT_EQ(esperats, Vector(llista, n));
    size_t total = 0;
    for (const std::string &s : esperats)
        total += s.size() + 1;
    EXPECT_EQ(total, mida);
    for (size_t i = 1; i < n; i++)
        EXPECT_EQ(llista[i - 1] + strlen(llista[i - 1]) + 1, llista[i]);
    AlliberaLlistaCadenesBloc(llista);
    AlliberaLlistaCadenesBloc(nullptr);

    // An empty list starts with the first text.
    LLISTA_CADENES_BLOC buida = nullptr;
    n = 0;
    ASSERT_EQ(0, AfegeixCadenaLlistaBloc("u", &buida, &n, nullptr));
    EXPECT_EQ(std::vector<std::string>{"u"}, Vector(buida, n));
    AlliberaLlistaCadenesBloc(buida);
}

TEST_F(LlistesFitxersTest, PatternSearches)
{
    FaArbre();
    const std::string d = Nom("d");
    // Each case runs through both searches. The vectors are compared in order, so files of a
    // folder must come before those of its subfolders.
    struct Cas
    {
        std::string patro;
        bool recursiu;
        std::vector<std::string> esperats;
    } casos[] = {
        {d + "\\*.txt", false, {d + "\\a.txt", d + "\\b.TXT", d + "\\sfitxer.txt"}},
        {d + "\\*.txt",
         true,
         {d + "\\a.txt", d + "\\b.TXT", d + "\\sfitxer.txt", d + "\\s\\x.txt", d + "\\s\\t\\y.txt"}},
        // A pattern that names a folder lists it.
        {d, false, {d + "\\a.txt", d + "\\b.TXT", d + "\\c.dat", d + "\\sfitxer.txt"}},
        {d + "\\s", true, {d + "\\s\\x.txt", d + "\\s\\t\\y.txt", d + "\\s\\t\\z.dat"}},
        // Its first match is the folder s, but the name differs: searched as a pattern.
        {d + "\\s*", false, {d + "\\sfitxer.txt"}},
        {d + "\\cap.*", true, {}},
        {Nom("absent") + "\\*.*", true, {}},
    };
    for (const Cas &c : casos)
    {
        char **llista = nullptr;
        size_t n = 0;
        // Finding nothing is not an error: a pattern without matches and a folder that does not
        // exist both give 0 and an empty list.
        EXPECT_EQ(0, CercaFitxersPatro(&llista, &n, c.patro.c_str(), c.recursiu));
        EXPECT_EQ(c.esperats, Vector(llista, n)) << c.patro << " " << c.recursiu;
        AlliberaLlistaCadenes(llista, n);

        // Null and 0 again, because both searches append to the list they receive.
        LLISTA_CADENES_BLOC bloc = nullptr;
        size_t mida = 0;
        n = 0;
        // The last three arguments serve to report progress and may all be null.
        EXPECT_EQ(0, CercaFitxersPatroBloc(&bloc, &n, &mida, c.patro.c_str(), c.recursiu, nullptr, nullptr,
                                           nullptr));
        EXPECT_EQ(c.esperats, Vector(bloc, n)) << c.patro;
        AlliberaLlistaCadenesBloc(bloc);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LlistesFitxersTest, ResultsAreAppendedAndRelativePatternsMadeAbsolute)
{
    FaArbre();
    char **llista = nullptr;
    size_t n = 0;
    // Already in the list before the search, so it must stay in first place.
    ASSERT_EQ(0, AfegeixCadenaLlista("ja hi era", &llista, &n));
    char abans[MIDA_CAMI];
    // The current folder belongs to the whole process. It is saved here and put back right after
    // the search, before any check, so later tests start from the same place.
    ASSERT_NE(0u, DonaDirectoriActual(sizeof abans, abans));
    ASSERT_TRUE(CanviaDirectoriActual(Nom("").c_str()));
    EXPECT_EQ(0, CercaFitxersPatro(&llista, &n, "d\\s\\*.txt", false));
    CanviaDirectoriActual(abans);
    EXPECT_EQ((std::vector<std::string>{"ja hi era", Nom("d/s/x.txt")}), Vector(llista, n));
    AlliberaLlistaCadenes(llista, n);
}

// Gathers the progress texts in the order of arrival, so the test can compare which folders were
// visited and when.
struct Progres
{
    std::vector<std::string> textos;
    int *marca = nullptr;
};

// Receives both pointers untyped, so the compiler cannot check them: the first must be a Progres
// and the second an int, in the order in which the search call passes them.
int AnotaProgres(void *a, void *b, const char *text)
{
    static_cast<Progres *>(a)->textos.push_back(text);
    ++*static_cast<int *>(b);
    // With 1 as the answer the search goes on to the remaining folders.
    return 1;
}

TEST_F(LlistesFitxersTest, TheBlockSearchReportsEveryFolder)
{
    FaArbre();
    const std::string d = Nom("d");
    Progres progres;
    int crides = 0;
    LLISTA_CADENES_BLOC bloc = nullptr;
    size_t n = 0, mida = 0;
    ASSERT_EQ(0, CercaFitxersPatroBloc(&bloc, &n, &mida, d.c_str(), true, &progres, &crides, AnotaProgres));
    EXPECT_EQ(7u, n);
    // One call for each folder, d, d\s and d\s\t, and not for each of the seven files. A folder
    // given without a pattern is reported with "*.*".
    EXPECT_EQ(3, crides);
    EXPECT_EQ((std::vector<std::string>{"Exploring " + d + "\\*.*...", "Exploring " + d + "\\s\\*.*...",
                                        "Exploring " + d + "\\s\\t\\*.*..."}),
              progres.textos);
    AlliberaLlistaCadenesBloc(bloc);

    progres.textos.clear();
    // The old block has just been freed, so the pointer and the count must be reset, or the search
    // would append to released memory.
    bloc = nullptr;
    n = 0;
    ASSERT_EQ(0, CercaFitxersPatroBloc(&bloc, &n, &mida, (d + "\\*.dat").c_str(), true, &progres, &crides,
                                       AnotaProgres));
    // The folder s is reported although no .dat file lies directly in it: it still has to be
    // crossed to reach t.
    EXPECT_EQ((std::vector<std::string>{"Exploring " + d + "\\*.dat...", "Exploring " + d + "\\s\\*.dat...",
                                        "Exploring " + d + "\\s\\t\\*.dat..."}),
              progres.textos);
    EXPECT_EQ((std::vector<std::string>{d + "\\c.dat", d + "\\s\\t\\z.dat"}), Vector(bloc, n));
    AlliberaLlistaCadenesBloc(bloc);
}

TEST_F(LlistesFitxersTest, RepeatedFiles)
{
    // The third name differs from the first only in case, which makes them the same file in
    // Windows.
    char a[] = "C:\\dades\\a.img", b[] = "C:\\dades\\b.img", A[] = "C:\\DADES\\A.IMG";
    char *tres[] = {a, b, A};
    // The result is the index of the earlier of the two equal names, 0 here, while the box names
    // the later one first.
    EXPECT_EQ(0, CercaFitxerRepetitLlista(tres, 3));
    EXPECT_EQ(std::vector<std::string>{"C:\\DADES\\A.IMG and C:\\dades\\a.img files are the same file."},
              Caixes());
    KxGravadoraBuida();
    char *dos[] = {b, A};
    EXPECT_EQ(-1, CercaFitxerRepetitLlista(dos, 2));
    // With a count of 1 there is no pair to compare, and the repeated name further on must not be
    // looked at.
    EXPECT_EQ(-1, CercaFitxerRepetitLlista(tres, 1));
    char c1[] = "C:\\x\\..\\dades\\b.img";
    char *amb_punts[] = {a, b, c1};
    // Once the ".." is resolved the third name is "C:\dades\b.img", equal to the one at index 1.
    EXPECT_EQ(1, CercaFitxerRepetitLlista(amb_punts, 3));
}
} // namespace
