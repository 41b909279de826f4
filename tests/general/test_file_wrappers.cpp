/*
 * Checks the file wrappers by calling them with Windows paths and comparing the outcome with what
 * the host file system holds. The fixture supplies q, the folder behind drive Q:, so a test
 * typically writes a file under q, calls a wrapper on the matching Q: path and then looks at the
 * result, errno or the recorded boxes. Searches hand one record from the first call to the
 * following ones until a nonzero result. Some tests change process-wide state, such as TZ, the
 * conversion table or the current folder, so the order of their steps matters.
 */
#include "files_support.h"

#include "general/file_system.h"
#include "win32/errors.h"
#include "win32/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace kxfitxers;

namespace
{
class EmbolcallsTest : public FitxersTest
{
};

// Holds the length from the latest GanxoQueMira call; the test zeroes it beforehand, so a hook
// that is not called would leave 0.
size_t g_longitud_vista = 0;
// A file-name hook that is not the identity: it records what it is given and leaves it.
char *GanxoQueMira(char *text)
{
    g_longitud_vista = strlen(text);
    return text;
}
char *GanxoMajuscules(char *text)
{
    // Works in place and keeps the length, so the text still fits its buffer. The cast to unsigned
    // char is needed because toupper is undefined for negative values other than EOF.
    for (char *p = text; *p; ++p)
        *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return text;
}
} // namespace

TEST_F(EmbolcallsTest, SearchRecordFindsFoldersAndEntries)
{
    fs::create_directories(q / "dades" / "sub");
    Escriu(q / "dades" / "a.txt", std::string(1234, 'a'));
    DADES_CERCA_FITXER d;
    // A folder written with a final separator is searched without it: the folder itself.
    ASSERT_EQ(TrobaPrimerFitxer("Q:\\DADES\\", &d), 0);
    EXPECT_STREQ(d.nom, "dades");
    EXPECT_EQ(d.atributs & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_NE(d.handle_cerca, INVALID_HANDLE_VALUE);
    // The folder is the single match: the next call gives 1 for "no more", while 2 below means
    // that the first call found nothing.
    EXPECT_EQ(TrobaSeguentFitxer(&d), 1);
    TancaCercaFitxers(&d);
    TancaCercaFitxers(&d); // closing twice does nothing
    // A drive root keeps its separator: there is no entry for it.
    EXPECT_EQ(TrobaPrimerFitxer("Q:\\", &d), 2);
    EXPECT_EQ(d.handle_cerca, INVALID_HANDLE_VALUE);
    TancaCercaFitxers(&d);
    EXPECT_EQ(TrobaPrimerFitxer("Q:\\dades\\falta.txt", &d), 2);
    TancaCercaFitxers(&d);

    std::vector<std::string> noms;
    int r = TrobaPrimerFitxer("Q:\\dades\\*.*", &d);
    for (; r == 0; r = TrobaSeguentFitxer(&d))
        noms.push_back(d.nom);
    EXPECT_EQ(r, 1);
    TancaCercaFitxers(&d);
    EXPECT_EQ(noms, (std::vector<std::string>{".", "..", "a.txt", "sub"}));

    ASSERT_EQ(TrobaPrimerFitxer("Q:\\dades\\a.txt", &d), 0);
    TancaCercaFitxers(&d);
    EXPECT_EQ(d.mida, 1234u);
    EXPECT_EQ(d.atributs, FILE_ATTRIBUTE_NORMAL);
}

TEST_F(EmbolcallsTest, SearchTimesAreLocal)
{
    const char *tz = getenv("TZ");
    // Copied because setenv may invalidate what getenv returned; afterwards tz serves to tell an
    // unset variable from an empty one.
    std::string tz_inicial = tz ? tz : "";
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    Escriu(q / "t.txt", "t");
    // 2020-06-15 10:20:30 UTC.
    struct timespec ts[2] = {{1592216430, 0}, {1592216430, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (q / "t.txt").c_str(), ts, 0), 0);
    DADES_CERCA_FITXER d;
    ASSERT_EQ(TrobaPrimerFitxer("Q:\\t.txt", &d), 0);
    TancaCercaFitxers(&d);
    EXPECT_EQ(d.data_darrera_escriptura.wYear, 2020);
    // Tokyo is nine hours ahead of UTC and has no summer time, so 10:20 UTC must come back as
    // 19:20.
    EXPECT_EQ(d.data_darrera_escriptura.wHour, 19);
    EXPECT_EQ(d.data_darrera_escriptura.wMinute, 20);
    EXPECT_EQ(d.data_darrer_acces.wHour, 19);
    if (tz)
        setenv("TZ", tz_inicial.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(EmbolcallsTest, FileNameHooksCutAndConvertOnlyWhenNotIdentity)
{
    // A path of 300 characters that exists.
    fs::path p = q;
    std::string w = "Q:";
    // The length runs 2, 53, 104, 155, 206, 257 and stops there, which leaves 299 - 257 - 1 = 41
    // characters for the file name.
    while (w.size() < 230)
    {
        p /= std::string(50, 'd');
        w += "\\" + std::string(50, 'd');
    }
    fs::create_directories(p);
    std::string nom = std::string(299 - w.size() - 1, 'f');
    Escriu(p / nom, "x");
    w += "\\" + nom;
    ASSERT_EQ(w.size(), 299u);
    EXPECT_EQ(ComprovaAccesFitxer(w.c_str(), 0), 0); // unchanged under the identity

    // A hook other than TextSenseConversio brings in the limit of 259 characters. Here that leaves
    // the 257 of the folders, a separator and a single "f", a name that does not exist.
    TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text = GanxoQueMira;
    g_longitud_vista = 0;
    EXPECT_EQ(ComprovaAccesFitxer(w.c_str(), 0), -1); // cut to 259
    EXPECT_EQ(g_longitud_vista, 259u);

    TaulaConversioJocCaracters[CONV_JC_NOM_INTERN_A_WINDOWS].text = TextSenseConversio;
    TaulaConversioJocCaracters[CONV_JC_NOM_WINDOWS_A_INTERN].text = GanxoMajuscules;
    Escriu(q / "minuscules.txt", "");
    DADES_CERCA_FITXER d;
    ASSERT_EQ(TrobaPrimerFitxer("Q:\\minuscules.txt", &d), 0);
    TancaCercaFitxers(&d);
    EXPECT_STREQ(d.nom, "MINUSCULES.TXT");
}

TEST_F(EmbolcallsTest, AttributesAndTheirRemoval)
{
    Escriu(q / "f.txt", "f");
    EXPECT_EQ(DonaAtributsFitxer("Q:\\f.txt"), FILE_ATTRIBUTE_NORMAL);
    // Success gives back the attributes now set, not 0. The deletion below then fails on the
    // read-only bit until TreuAtributsFitxer clears it.
    EXPECT_EQ(CanviaAtributsFitxer("Q:\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(EsborraFitxer("Q:\\f.txt"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(TreuAtributsFitxer("Q:\\f.txt"), 0);
    EXPECT_EQ(DonaAtributsFitxer("Q:\\f.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(EsborraFitxer("Q:\\f.txt"), 0);
    EXPECT_EQ(DonaAtributsFitxer("Q:\\f.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(TreuAtributsFitxer("Q:\\f.txt"), 0); // absent: nothing to do, nothing shown
    EXPECT_TRUE(Caixes().empty());
    // A file whose attributes the system will not change.
    EXPECT_EQ(TreuAtributsFitxer("Z:\\proc\\self\\status"), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Cannot write attributes, date or hour of the file. -> Z:\\proc\\self\\status");
}

TEST_F(EmbolcallsTest, RenameDeleteStatusAndTimes)
{
    Escriu(q / "a.txt", "abc");
    Escriu(q / "b.txt", "b");
    // Unlike POSIX rename, an existing target is not replaced. The next rename relies on a.txt
    // having survived this failure.
    EXPECT_EQ(CanviaNomFitxer("Q:\\a.txt", "Q:\\b.txt"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(CanviaNomFitxer("Q:\\a.txt", "Q:\\c.txt"), 0);
    EXPECT_EQ(Llegeix(q / "c.txt"), "abc");
    EXPECT_EQ(EsborraFitxer("Q:\\falta.txt"), -1);
    // errno holds the host's number; KxNumeroErrorRuntime turns it into the runtime's, which has
    // to happen before another call changes errno.
    EXPECT_EQ(KxNumeroErrorRuntime(errno), KX_RTL_ENOENT);

    struct stat st;
    ASSERT_EQ(DonaEstatNomFitxer("q:\\C.TXT", &st), 0);
    EXPECT_EQ(st.st_size, 3);
    EXPECT_EQ(DonaEstatNomFitxer("Q:\\falta.txt", &st), -1);
    EXPECT_EQ(KxNumeroErrorRuntime(errno), 2);

    struct utimbuf hores = {1000000000, 1100000000};
    ASSERT_EQ(CanviaHoresNomFitxer("Q:\\c.txt", &hores), 0);
    ASSERT_EQ(stat((q / "c.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1100000000);
    CanviaAtributsFitxer("Q:\\c.txt", FILE_ATTRIBUTE_READONLY);
    // The host would let the owner set explicit times on a read-only file, so this refusal comes
    // from the wrapper.
    EXPECT_EQ(CanviaHoresNomFitxer("Q:\\c.txt", &hores), -1);
    EXPECT_EQ(errno, EACCES);
}

TEST_F(EmbolcallsTest, TheFewCommandsRunWithoutAShell)
{
    fs::create_directories(q / "amb espais");
    Escriu(q / "amb espais" / "font.txt", "contingut");
    // The command is in the Windows code page, where \xF2 is an o with a grave accent; on disk the
    // same letter is UTF-8, \xC3\xB2. The redirection to NUL is accepted and is not part of the
    // target name.
    EXPECT_EQ(ExecutaOrdreSistema("copy \"Q:\\amb espais\\font.txt\" \"Q:\\amb espais\\c\xF2pia.txt\"> NUL"),
              0);
    EXPECT_EQ(Llegeix(q / "amb espais" / "c\xC3\xB2pia.txt"), "contingut");
    // A quote may open in the middle of a word, here around just the space. The target is a
    // folder, so the copy keeps the name font.txt.
    EXPECT_EQ(ExecutaOrdreSistema("copy Q:\\amb\" \"espais\\font.txt Q:\\>nul"), 0);
    EXPECT_EQ(Llegeix(q / "font.txt"), "contingut");
    EXPECT_EQ(ExecutaOrdreSistema("ren \"Q:\\amb espais\\font.txt\" nou.txt>nul"), 0);
    EXPECT_TRUE(fs::exists(q / "amb espais" / "nou.txt"));
    EXPECT_EQ(ExecutaOrdreSistema("ren Q:\\font.txt Q:\\altre\\nou.txt"), 1);
    EXPECT_EQ(ExecutaOrdreSistema("del \"Q:\\amb espais\\nou.txt\">nul"), 0);
    EXPECT_FALSE(fs::exists(q / "amb espais" / "nou.txt"));
    EXPECT_EQ(ExecutaOrdreSistema("del Q:\\falta.txt"), 1);

    // Anything else is refused: no shell ever sees the text.
    Escriu(q / "important.txt", "i");
    EXPECT_EQ(ExecutaOrdreSistema("copy Q:\\font.txt Q:\\x.txt & del Q:\\important.txt"), 1);
    EXPECT_EQ(ExecutaOrdreSistema("del Q:\\important.txt; echo"), 1);
    EXPECT_EQ(ExecutaOrdreSistema("copy Q:\\font.txt Q:\\x.txt > Q:\\sortida.txt"), 1);
    EXPECT_EQ(ExecutaOrdreSistema("rm Q:\\important.txt"), 1);
    // A del that finds no file also returns 1, so the last error is what identifies a refused
    // command.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(ExecutaOrdreSistema("del \"Q:\\important.txt"), 1);
    EXPECT_TRUE(fs::exists(q / "important.txt"));
    EXPECT_FALSE(fs::exists(q / "x.txt"));
    EXPECT_FALSE(fs::exists(q / "sortida.txt"));
}

TEST_F(EmbolcallsTest, RuntimeSearchWithAttributeMask)
{
    fs::create_directories(q / "d" / "sub");
    Escriu(q / "d" / "a.txt", "12345");
    Escriu(q / "d" / ".ocult", "");
    struct timespec ts[2] = {{0, UTIME_OMIT}, {0, 0}};
    struct tm tm = {};
    tm.tm_year = 2004 - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 7;
    tm.tm_hour = 8;
    tm.tm_min = 9;
    tm.tm_sec = 10;
    tm.tm_isdst = -1;
    ts[1].tv_sec = mktime(&tm);
    ASSERT_EQ(utimensat(AT_FDCWD, (q / "d" / "a.txt").c_str(), ts, 0), 0);

    auto cerca = [](int mascara)
    {
        std::vector<std::string> r;
        BLOC_CERCA_RTL b;
        for (int e = CercaPrimerFitxerRTL("Q:\\d\\*.*", &b, mascara); e == 0; e = CercaSeguentFitxerRTL(&b))
            r.push_back(b.nom);
        return r;
    };
    // The mask adds kinds of entries rather than selecting them: a.txt comes back with all three
    // masks, folders and hidden files just when asked for.
    EXPECT_EQ(cerca(0), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(cerca(FA_DIREC), (std::vector<std::string>{".", "..", "a.txt", "sub"}));
    EXPECT_EQ(cerca(FA_HIDDEN), (std::vector<std::string>{".ocult", "a.txt"}));
    BLOC_CERCA_RTL b;
    ASSERT_EQ(CercaPrimerFitxerRTL("Q:\\d\\A.TXT", &b, 0), 0);
    EXPECT_EQ(b.mida, 5);
    EXPECT_EQ(b.data, ((2004 - 1980) << 9) | (6 << 5) | 7);
    // Packed DOS time counts steps of two seconds, so 10 seconds is stored as 5. In the date
    // above, June is 6 although tm_mon was 5.
    EXPECT_EQ(b.hora, (8 << 11) | (9 << 5) | 5);
    EXPECT_EQ(CercaSeguentFitxerRTL(&b), -1);
    EXPECT_EQ(CercaSeguentFitxerRTL(&b), -1);
    EXPECT_EQ(CercaPrimerFitxerRTL("Q:\\d\\*.xyz", &b, 0), -1);
    EXPECT_EQ(KxNumeroErrorRuntime(errno), KX_RTL_ENOENT);
}

TEST_F(EmbolcallsTest, FoldersCurrentFolderAndTemporaryNames)
{
    EXPECT_EQ(CreaDirectori("Q:\\nova"), 0);
    EXPECT_EQ(CreaDirectori("Q:\\nova"), -1);
    EXPECT_EQ(errno, EEXIST);
    Escriu(q / "nova" / "f", "");
    EXPECT_EQ(EsborraDirectori("Q:\\nova"), -1);
    EXPECT_EQ(errno, ENOTEMPTY);

    EXPECT_TRUE(CanviaDirectoriActual("Q:\\nova"));
    char buf[MIDA_CAMI];
    EXPECT_EQ(DonaDirectoriActual(sizeof buf, buf), strlen("Q:\\nova"));
    EXPECT_STREQ(buf, "Q:\\nova");
    EXPECT_EQ(CanviaDirectoriActualRTL("Q:\\falta"), -1);
    EXPECT_EQ(CanviaDirectoriActualRTL(".."), 0);
    // With a null buffer the function allocates the result and the caller frees it. Further down,
    // two bytes cannot hold "Q:\" and its terminator, hence the null result and ERANGE.
    char *actual = DonaDirectoriActualRTL(nullptr, 0);
    ASSERT_NE(actual, nullptr);
    EXPECT_STREQ(actual, "Q:\\");
    free(actual);
    EXPECT_EQ(DonaDirectoriActualRTL(buf, 2), nullptr);
    EXPECT_EQ(errno, ERANGE);

    DWORD n = DonaDirectoriTemporalSistema(sizeof buf, buf);
    ASSERT_GT(n, 0u);
    std::string temporal(buf);
    char *a = DonaNomTemporalRTL(nullptr);
    ASSERT_NE(a, nullptr);
    // Copied before the second call, as the storage behind a null argument is not the test's own.
    std::string primer(a);
    char propi[MIDA_NOM_TEMPORAL_RTL];
    ASSERT_EQ(DonaNomTemporalRTL(propi), propi);
    EXPECT_NE(primer, std::string(propi));
    EXPECT_EQ(primer.rfind(temporal, 0), 0u) << primer;
    // Each name is a new empty file of its own.
    EXPECT_EQ(ComprovaAccesFitxer(primer.c_str(), 0), 0);
    EXPECT_EQ(ComprovaAccesFitxer(propi, 0), 0);
}
