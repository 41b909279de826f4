/*
 * Runs the library's file operations on real files and checks three things together: the code
 * returned, the bytes and names left on disk, and the message boxes raised. Most fixture tests
 * prepare a file through the host path `q`, call the library with the matching `Q:\` name, then
 * look at the host side again, so a fault in path translation shows too. Caixes() gathers boxes in
 * call order until KxGravadoraBuida() empties it, so a test that compares the list must account
 * for every failing call before it. Drive letters, the time zone, the current directory and the
 * temporary folder are process-wide state that the tests set before the calls that depend on them.
 */
#include "files_support.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/library_state.h"
#include "general/paths.h"
#include "win32/files.h"
#include "win32/handles.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace kxfitxers;

namespace
{
// Building a std::string from a null pointer is undefined, and the SameFileTest table holds null
// names, so its failure messages go through here.
std::string Text(const char *p)
{
    return p ? std::string(p) : std::string("(null)");
}

class OperacionsTest : public FitxersTest
{
  protected:
    // Sets the write time to a whole second, which lets the date tests expect exact differences.
    // The assertion inside leaves only this helper when it fails; the calling test goes on.
    void PosaEscriptura(const fs::path &p, time_t segons)
    {
        // utimensat takes the access time first and the write time second; UTIME_OMIT leaves the
        // access time as it is.
        struct timespec ts[2] = {{0, UTIME_OMIT}, {segons, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
    }
    // Gives the bare names of all the entries of a folder, so that a test can prove no temporary
    // file stayed behind.
    std::vector<std::string> Fitxers(const fs::path &carpeta)
    {
        std::vector<std::string> r;
        for (const auto &e : fs::directory_iterator(carpeta))
            r.push_back(e.path().filename().string());
        // A directory iterator has no fixed order; without the sort the comparisons with literal
        // lists would depend on the file system.
        std::sort(r.begin(), r.end());
        return r;
    }
};

// Holds the process in one time zone for the life of the object and then puts back what was there,
// so that later tests do not inherit it.
class ZonaFixa
{
  public:
    explicit ZonaFixa(const char *tz)
    {
        const char *ara = getenv("TZ");
        // An unset TZ and an empty one mean different things, so whether it existed is kept apart
        // from its text.
        tenia_ = ara != nullptr;
        // The text is copied before setenv, which may invalidate the pointer that getenv returned.
        if (ara) abans_ = ara;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ at once, as not every time function rereads it by
        // itself.
        tzset();
    }
    ~ZonaFixa()
    {
        if (tenia_)
            setenv("TZ", abans_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool tenia_;
    std::string abans_;
};
} // namespace

TEST_F(OperacionsTest, SameFileTest)
{
    // Names are matched without regard to case and with "." and ".." resolved: Q:\a\b\..\x.txt
    // becomes Q:\a\x.txt and equals q:\A\X.TXT. Two null names count as the same, one null name
    // does not.
    struct Cas
    {
        const char *a, *b;
        int esperat;
    } casos[] = {
        {"Q:\\Falta\\X.TXT", "q:\\falta\\x.txt", 1}, // no file needed
        {"<memoria>", "<memoria>", 1},
        {"<memoria>", "<altra>", 0},
        {"<memoria>", "Q:\\x", 0},
        {"Q:\\a\\b\\..\\x.txt", "q:\\A\\X.TXT", 1},
        {"Q:\\a\\.\\x.txt", "Q:\\a\\x.txt", 1},
        {"Q:\\a\\x.txt", "Q:\\a\\y.txt", 0},
        {nullptr, nullptr, 1},
        {nullptr, "Q:\\x", 0},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(EsMateixFitxer(c.a, c.b, false, nullptr), c.esperat) << Text(c.a) << " " << Text(c.b);
    fs::create_directories(q / "a");
    // Relative names are resolved against the current directory, which has to exist before it can
    // be set.
    ASSERT_TRUE(SetCurrentDirectory("Q:\\a"));
    EXPECT_EQ(EsMateixFitxer("x.txt", "Q:\\a\\x.txt", false, nullptr), 1);
    EXPECT_EQ(EsMateixFitxer("..\\a\\x.txt", "x.txt", false, nullptr), 1);
    EXPECT_TRUE(Caixes().empty());

    // One file reached through another drive is the same file.
    Escriu(q / "a" / "x.txt", "x");
    // R: now leads to the same host folder as Q:. The two names differ as text, so only looking at
    // the file behind them can give 1.
    setenv("KX_DRIVE_R", q.c_str(), 1);
    EXPECT_EQ(EsMateixFitxer("R:\\a\\x.txt", "Q:\\a\\x.txt", false, nullptr), 1);

    // With the third argument true a match also raises a box. It quotes the names as they were
    // passed, unless the fourth argument gives another text.
    EXPECT_EQ(EsMateixFitxer("Q:\\a", "q:\\A", true, nullptr), 1);
    EXPECT_EQ(EsMateixFitxer("Q:\\a", "q:\\A", true, "Mateix!"), 1);
    EXPECT_EQ(EsMateixFitxer(nullptr, nullptr, true, nullptr), 1);
    EXPECT_EQ(Caixes(), (std::vector<std::string>{"Q:\\a and q:\\A files are the same file.", "Mateix!",
                                                  "null and null files are the same file."}));
}

TEST_F(OperacionsTest, SizesAndWholeFiles)
{
    Escriu(q / "cinc.bin", "12345");
    Escriu(q / "buit.bin", "");
    // The file on disk is in lower case: the lookup has to ignore case even on a file system that
    // does not.
    EXPECT_EQ(DonaMidaFitxer("Q:\\CINC.BIN"), 5);
    EXPECT_EQ(DonaMidaFitxer("Q:\\falta.bin"), -2);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Cannot open Q:\\falta.bin file.");
    FILE *f = ObreFitxer("Q:\\cinc.bin", "rb");
    // Measuring an open file must not disturb its reader: the position set here, 2, is checked
    // again after the size is taken.
    fseek(f, 2, SEEK_SET);
    EXPECT_EQ(DonaMidaFitxerObert(f), 5);
    EXPECT_EQ(ftell(f), 2);
    fclose(f);

    // An empty file gives an allocated empty string, while null is kept for failure. The caller
    // frees the text.
    char *text = LlegeixFitxerACadena("Q:\\buit.bin", true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], '\0');
    free(text);
    text = LlegeixFitxerACadena("Q:\\cinc.bin", true);
    EXPECT_STREQ(text, "12345");
    free(text);
    // Drops the box of the missing file above, so that the check below speaks only for the call
    // that passes false.
    KxGravadoraBuida();
    EXPECT_EQ(LlegeixFitxerACadena("Q:\\falta.bin", false), nullptr);
    EXPECT_TRUE(Caixes().empty());

    EXPECT_EQ(EscriuCadenaAFitxer("Q:\\nou.txt", "l\xEDnia\n", true), 0);
    EXPECT_EQ(Llegeix(q / "nou.txt"), "l\xEDnia\n"); // binary: no CR added
    // The new text has 5 bytes and the old one 6, so a write that did not truncate would leave a
    // stray newline at the end.
    EXPECT_EQ(EscriuCadenaAFitxer("Q:\\nou.txt", "altre", true), 0);
    EXPECT_EQ(Llegeix(q / "nou.txt"), "altre");
    // A read-only destination must be refused with its contents whole, not emptied first and then
    // found unwritable.
    ASSERT_TRUE(SetFileAttributes("Q:\\nou.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(EscriuCadenaAFitxer("Q:\\nou.txt", "no", true), 1);
    EXPECT_EQ(Llegeix(q / "nou.txt"), "altre");
    EXPECT_EQ(EscriuCadenaAFitxer("Q:\\falta\\x.txt", "no", true), 1);
    EXPECT_EQ(Caixes(), (std::vector<std::string>{"Cannot create Q:\\nou.txt file.",
                                                  "Cannot create Q:\\falta\\x.txt file."}));
    EXPECT_EQ(Fitxers(q), (std::vector<std::string>{"buit.bin", "cinc.bin", "nou.txt"})); // nothing left over
}

TEST_F(OperacionsTest, StreamCopiesInBlocks)
{
    std::string gran;
    // The letters repeat every 26 bytes, which divides no power of two, so blocks of such a size
    // written in the wrong order would break the sequence and fail the comparison.
    for (int i = 0; i < 1200000; ++i)
        gran += static_cast<char>('a' + i % 26);
    Escriu(q / "gran.bin", gran);
    FILE *in = ObreFitxer("Q:\\gran.bin", "rb");
    FILE *out = ObreFitxer("Q:\\copia.bin", "wb");
    // The source is left at byte 1000 on purpose: the copy is expected to be the whole file, so
    // the function has to go back to the start itself.
    fseek(in, 1000, SEEK_SET);
    EXPECT_EQ(CopiaContingutFitxerObert(in, out, "Q:\\gran.bin", "Q:\\copia.bin", true), 0);
    fclose(in);
    fclose(out);
    EXPECT_EQ(Llegeix(q / "copia.bin"), gran);
    Escriu(q / "buit.bin", "");
    in = ObreFitxer("Q:\\buit.bin", "rb");
    out = ObreFitxer("Q:\\copia2.bin", "wb");
    // An empty source is a success, not a read error. The names passed need not match the streams,
    // as "a" and "b" show.
    EXPECT_EQ(CopiaContingutFitxerObert(in, out, "a", "b", true), 0);
    fclose(in);
    fclose(out);
    EXPECT_EQ(Llegeix(q / "copia2.bin"), "");
    // A stream that cannot be written.
    in = ObreFitxer("Q:\\gran.bin", "rb");
    // Opened for reading only, so each write to it fails. The error is 3 and its box carries the
    // destination name given as an argument, here one that was never created.
    out = ObreFitxer("Q:\\gran.bin", "rb");
    EXPECT_EQ(CopiaContingutFitxerObert(in, out, "Q:\\gran.bin", "Q:\\dest.bin", true), 3);
    fclose(in);
    fclose(out);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "Write error in file Q:\\dest.bin. Disk error? Network error?");
}

// The last argument picks the way of copying, and the codes differ with it: a missing destination
// folder gives 3 with 1, but 4 and a system call message with 0. A missing source gives 2 both
// ways.
TEST_F(OperacionsTest, CopiesDirectAndThroughTheCopyCommand)
{
    // The space in the folder name matters most to the copy made by a command, where an unquoted
    // path would split in two.
    Escriu(q / "amb espai" / "font.txt", "contingut");
    EXPECT_EQ(CopiaFitxer("Q:\\amb espai\\font.txt", "Q:\\amb espai\\c1.txt", 1), 0);
    EXPECT_EQ(Llegeix(q / "amb espai" / "c1.txt"), "contingut");
    EXPECT_EQ(CopiaFitxer("Q:\\amb espai\\font.txt", "Q:\\amb espai\\c2.txt", 0), 0);
    EXPECT_EQ(Llegeix(q / "amb espai" / "c2.txt"), "contingut");
    EXPECT_TRUE(Caixes().empty());

    // Source and destination are one file under two spellings. Opening it for writing would empty
    // it before it was read, hence the refusal and the check of its contents.
    EXPECT_EQ(CopiaFitxer("Q:\\amb espai\\font.txt", "q:\\AMB ESPAI\\FONT.TXT", 1), 5);
    EXPECT_EQ(Llegeix(q / "amb espai" / "font.txt"), "contingut");
    EXPECT_EQ(CopiaFitxer("Q:\\falta.txt", "Q:\\x.txt", 1), 2);
    EXPECT_EQ(CopiaFitxer("Q:\\amb espai\\font.txt", "Q:\\falta\\x.txt", 1), 3);
    ASSERT_TRUE(SetFileAttributes("Q:\\amb espai\\c1.txt", FILE_ATTRIBUTE_READONLY));
    Escriu(q / "amb espai" / "altre.txt", "altre");
    EXPECT_EQ(CopiaFitxer("Q:\\amb espai\\altre.txt", "Q:\\amb espai\\c1.txt", 1), 3);
    EXPECT_EQ(Llegeix(q / "amb espai" / "c1.txt"), "contingut");
    EXPECT_EQ(CopiaFitxer("Q:\\falta.txt", "Q:\\x.txt", 0), 2);
    EXPECT_EQ(CopiaFitxer("Q:\\amb espai\\font.txt", "Q:\\falta\\x.txt", 0), 4);
    // Six calls fail above and each leaves one box, listed in call order.
    EXPECT_EQ(Caixes(), (std::vector<std::string>{
                            "Q:\\amb espai\\font.txt and q:\\AMB ESPAI\\FONT.TXT files are the same file.",
                            "Cannot open Q:\\falta.txt file.", "Cannot create Q:\\falta\\x.txt file.",
                            "Cannot create Q:\\amb espai\\c1.txt file.", "Cannot open Q:\\falta.txt file.",
                            "A system call does not work. Is there enough memory?"}));
    EXPECT_EQ(Fitxers(q / "amb espai"),
              (std::vector<std::string>{"altre.txt", "c1.txt", "c2.txt", "font.txt"}));
}

TEST_F(OperacionsTest, CopyWithTimesKeepsTheSourceTimesAndAttributes)
{
    Escriu(q / "font.txt", "f");
    // SYSTEMTIME runs year, month, day of the week, day, hour, minute, second, milliseconds: this
    // is 4 March 2002, 05:06:07.800. The three times differ only in their year, so any two swapped
    // by the copy would show.
    SYSTEMTIME st = {2002, 3, 0, 4, 5, 6, 7, 800};
    FILETIME creacio, acces, escriptura;
    SystemTimeToFileTime(&st, &creacio);
    st.wYear = 2006;
    SystemTimeToFileTime(&st, &acces);
    st.wYear = 2005;
    SystemTimeToFileTime(&st, &escriptura);
    // The order is creation, write, access, unlike Win32's SetFileTime, which takes access before
    // write. LlegeixDatesFitxerUTC follows the same order as this call.
    ASSERT_EQ(CanviaDatesFitxerUTC("Q:\\font.txt", &creacio, &escriptura, &acces), 0);
    ASSERT_TRUE(SetFileAttributes("Q:\\font.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));

    // The destination comes first here, the reverse of CopiaFitxer, and its missing folders are
    // created.
    EXPECT_EQ(CopiaFitxerAmbDates("Q:\\nova\\carpeta\\copia.txt", "Q:\\font.txt", true), 0);
    FILETIME c, a, w;
    ASSERT_EQ(LlegeixDatesFitxerUTC("Q:\\nova\\carpeta\\copia.txt", &c, &w, &a), 0);
    EXPECT_EQ(CompareFileTime(&c, &creacio), 0);
    EXPECT_EQ(CompareFileTime(&w, &escriptura), 0);
    // Reading the source may have moved its last access: the copy has the source's own.
    FILETIME font_acces;
    ASSERT_EQ(LlegeixDatesFitxerUTC("Q:\\font.txt", nullptr, nullptr, &font_acces), 0);
    EXPECT_EQ(CompareFileTime(&a, &font_acces), 0);
    EXPECT_EQ(GetFileAttributes("Q:\\nova\\carpeta\\copia.txt"),
              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(TenenMateixaDataIMida("Q:\\font.txt", "Q:\\nova\\carpeta\\copia.txt", true), 1);
    EXPECT_EQ(Llegeix(q / "nova" / "carpeta" / "copia.txt"), "f");

    // The same file gives 2 and no box, whereas CopiaFitxer gives 5 and a box.
    EXPECT_EQ(CopiaFitxerAmbDates("q:\\FONT.txt", "Q:\\font.txt", true), 2);
    EXPECT_TRUE(Caixes().empty());
    // A source that cannot be read leaves no destination behind, and an existing one as it was.
    EXPECT_EQ(CopiaFitxerAmbDates("Q:\\desti.txt", "Q:\\falta.txt", true), 1);
    EXPECT_FALSE(fs::exists(q / "desti.txt"));
    Escriu(q / "existent.txt", "valuos");
    EXPECT_EQ(CopiaFitxerAmbDates("Q:\\existent.txt", "Q:\\falta.txt", false), 1);
    EXPECT_EQ(Llegeix(q / "existent.txt"), "valuos");
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Cannot open Q:\\falta.txt file."});
}

TEST_F(OperacionsTest, TemporaryWorkingCopy)
{
    fs::create_directories(q / "tmp");
    // Sets where working copies are created; the names expected below depend on it.
    ASSERT_EQ(FixaDirectoriTemporal("Q:\\tmp"), 0);
    Escriu(q / "doc.txt", "original");
    char *temporal = nullptr;
    // Hands back an open stream and, through the first argument, the allocated name of the copy.
    // Both are needed later to confirm or discard it.
    FILE *f = ObreCopiaTemporal(&temporal, "Q:\\doc.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(temporal, "Q:\\tmp\\TMP0000");
    char buf[16] = {};
    ASSERT_EQ(fread(buf, 1, 8, f), 8u);
    EXPECT_STREQ(buf, "original");
    // C requires a reposition between reading and writing one stream. From the start, the 4 bytes
    // of "ORIG" replace "orig" and leave "inal" in place.
    fseek(f, 0, SEEK_SET);
    fputs("ORIG", f);
    // Takes the open stream: after a success the test neither closes it nor frees the name, and
    // the working copy is gone from the temporary folder.
    EXPECT_EQ(ConfirmaCopiaTemporal(f, temporal, "Q:\\doc.txt"), 0);
    EXPECT_EQ(Llegeix(q / "doc.txt"), "ORIGinal");
    EXPECT_TRUE(fs::is_empty(q / "tmp"));

    f = ObreCopiaTemporal(&temporal, "Q:\\doc.txt");
    fputs("xxxx", f);
    EXPECT_EQ(DescartaCopiaTemporal(f, temporal), 0);
    EXPECT_EQ(Llegeix(q / "doc.txt"), "ORIGinal");
    EXPECT_TRUE(fs::is_empty(q / "tmp"));
    EXPECT_EQ(DescartaCopiaTemporal(nullptr, nullptr), 9);

    // The original is replaced by a rename: a step that fails leaves it whole.
    f = ObreCopiaTemporal(&temporal, "Q:\\doc.txt");
    fputs("canvi", f);
    ASSERT_TRUE(SetFileAttributes("Q:\\doc.txt", FILE_ATTRIBUTE_READONLY));
    // The read-only original cannot be replaced. In this case the working copy and its name stay
    // with the caller, who deletes the one and frees the other below.
    EXPECT_EQ(ConfirmaCopiaTemporal(f, temporal, "Q:\\doc.txt"), 2);
    EXPECT_EQ(Llegeix(q / "doc.txt"), "ORIGinal");
    // This is the third copy of the test: the numbering goes on from TMP0000 although the earlier
    // files were removed.
    EXPECT_TRUE(fs::exists(q / "tmp" / "TMP0002")); // kept, with its name
    EsborraFitxer(temporal);
    free(temporal);
    ASSERT_TRUE(SetFileAttributes("Q:\\doc.txt", FILE_ATTRIBUTE_NORMAL));

    EXPECT_EQ(ObreCopiaTemporal(&temporal, "Q:\\falta.txt"), nullptr);
    // The pointer still held the address freed above, so a failed open has to set it to null
    // itself.
    EXPECT_EQ(temporal, nullptr);
    EXPECT_TRUE(fs::is_empty(q / "tmp"));

    // Without a working copy the file itself goes.
    EXPECT_EQ(ConfirmaCopiaTemporal(nullptr, nullptr, "Q:\\doc.txt"), 0);
    EXPECT_FALSE(fs::exists(q / "doc.txt"));
    EXPECT_EQ(ConfirmaCopiaTemporal(nullptr, nullptr, "Q:\\doc.txt"), 9);
}

// A rename cannot cross file systems, so with the temporary folder in /dev/shm the confirmation
// has to carry the bytes over to the side of the original.
TEST_F(OperacionsTest, WorkingCopyOnAnotherFileSystem)
{
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
    // The process number keeps test runs at the same time out of each other's folder.
    fs::path shm = fs::path("/dev/shm") / ("kx_tmp_" + std::to_string(getpid()));
    fs::create_directories(shm);
    ASSERT_EQ(FixaDirectoriTemporal(W(shm).c_str()), 0);
    Escriu(q / "doc.txt", "original");
    char *temporal = nullptr;
    FILE *f = ObreCopiaTemporal(&temporal, "Q:\\doc.txt");
    ASSERT_NE(f, nullptr);
    fputs("ORIG", f);
    EXPECT_EQ(ConfirmaCopiaTemporal(f, temporal, "Q:\\doc.txt"), 0);
    EXPECT_EQ(Llegeix(q / "doc.txt"), "ORIGinal");
    EXPECT_TRUE(fs::is_empty(shm));
    // Whatever was written next to the original on the way must be gone as well.
    EXPECT_EQ(Fitxers(q), std::vector<std::string>{"doc.txt"});
    fs::remove_all(shm);
}

TEST_F(OperacionsTest, FileTimesInLocalTimeAndUtc)
{
    // Tokyo is nine hours ahead of UTC with no summer time, so the expected hours hold for any
    // date used here.
    ZonaFixa zona("Asia/Tokyo");
    Escriu(q / "f.txt", "f");
    SYSTEMTIME local = {2020, 1, 0, 1, 9, 0, 0, 0};
    // The last argument says that the time is local: 09:00 in Tokyo is stored as 00:00 UTC. Passed
    // as false further down, the same 09:00 is stored unchanged.
    ASSERT_EQ(CanviaDatesFitxer("Q:\\f.txt", nullptr, &local, nullptr, true), 0);
    SYSTEMTIME c, w, a;
    ASSERT_EQ(DonaDatesFitxer("Q:\\f.txt", &c, &w, &a), 0);
    EXPECT_EQ(w.wYear, 2020);
    EXPECT_EQ(w.wDay, 1);
    EXPECT_EQ(w.wHour, 0); // UTC
    // Takes local time: 23:30:15 less nine hours reads back as 14:30:15 UTC.
    ASSERT_EQ(CanviaDataModificacioFitxer("Q:\\f.txt", 2019, 12, 31, 23, 30, 15), 0);
    ASSERT_EQ(DonaDatesFitxer("Q:\\f.txt", nullptr, &w, nullptr), 0);
    EXPECT_EQ(w.wHour, 14);
    EXPECT_EQ(w.wMinute, 30);
    EXPECT_EQ(w.wSecond, 15);
    ASSERT_EQ(CanviaDatesFitxer("Q:\\f.txt", nullptr, &local, nullptr, false), 0);
    ASSERT_EQ(DonaDatesFitxer("Q:\\f.txt", nullptr, &w, nullptr), 0);
    EXPECT_EQ(w.wHour, 9);

    // With no time to set the call fails instead of succeeding without effect; reading with
    // nowhere to put a result fails likewise.
    EXPECT_EQ(CanviaDatesFitxer("Q:\\f.txt", nullptr, nullptr, nullptr, true), 1);
    // Month 13 cannot be converted to a file time, so the call has to report 1.
    SYSTEMTIME dolent = {2020, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(CanviaDatesFitxer("Q:\\f.txt", nullptr, &dolent, nullptr, true), 1);
    EXPECT_EQ(CanviaDatesFitxer("Q:\\falta.txt", nullptr, &local, nullptr, true), 1);
    EXPECT_EQ(DonaDatesFitxer("Q:\\f.txt", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(DonaDatesFitxer("Q:\\falta.txt", &c, nullptr, nullptr), 1);
    FILETIME ft;
    EXPECT_EQ(LlegeixDatesFitxerUTC("Q:\\falta.txt", &ft, nullptr, nullptr), 1);
    EXPECT_EQ(CanviaDatesFitxerUTC("Q:\\f.txt", nullptr, nullptr, nullptr), 1);
}

TEST_F(OperacionsTest, DifferencesBetweenFileDates)
{
    Escriu(q / "a.txt", "a");
    Escriu(q / "b.txt", "bb");
    PosaEscriptura(q / "a.txt", 1600000030);
    PosaEscriptura(q / "b.txt", 1600000000);
    // The result is the first date less the second in seconds: positive when the first file is
    // newer.
    EXPECT_EQ(DiferenciaDatesFitxers("Q:\\a.txt", "Q:\\b.txt"), 30);
    EXPECT_EQ(CalculaDiferenciaDatesFitxers("Q:\\b.txt", "Q:\\a.txt", 0), -30);
    // The third argument is a tolerance: 30 seconds apart under 60 counts as equal. A difference
    // that reaches the tolerance is not absorbed, so with 30 the answer is 30.
    EXPECT_EQ(CalculaDiferenciaDatesFitxers("Q:\\a.txt", "Q:\\b.txt", 60), 0);
    EXPECT_EQ(CalculaDiferenciaDatesFitxers("Q:\\a.txt", "Q:\\b.txt", 30), 30);
    // A date that cannot be read gives INT32_MIN, so callers must test for it before using the
    // result as a number of seconds.
    EXPECT_EQ(CalculaDiferenciaDatesFitxers("Q:\\a.txt", "Q:\\falta.txt", 0), INT32_MIN);
    EXPECT_EQ(static_cast<uint32_t>(DiferenciaDatesFitxers("Q:\\falta.txt", "Q:\\a.txt")), 0x80000000u);
    EXPECT_EQ(TenenMateixaDataIMida("Q:\\a.txt", "Q:\\b.txt", true), 0);
    // There are three answers: 1 for equal, 0 for different and 2 when a file is missing, so the
    // result cannot be used as a plain boolean.
    EXPECT_EQ(TenenMateixaDataIMida("Q:\\a.txt", "Q:\\falta.txt", true), 2);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Cannot open Q:\\falta.txt file."});
}

TEST_F(OperacionsTest, LocalCopyOfANetworkFile)
{
    fs::create_directories(unc / "srv" / "sh" / "d");
    // N: and \\srv\sh reach the same folder, which lets the test name one remote file in both
    // ways.
    setenv("KX_DRIVE_N", (unc / "srv" / "sh").c_str(), 1);
    Escriu(unc / "srv" / "sh" / "d" / "f.txt", "remot");
    PosaEscriptura(unc / "srv" / "sh" / "d" / "f.txt", 1500000000);
    fs::create_directories(q / "tmp");
    ASSERT_EQ(FixaDirectoriTemporal("Q:\\tmp"), 0);

    // The name is both input and output: the call overwrites it with the path of the local copy.
    // It therefore needs a full path buffer and is filled again before each later call.
    char nom[MIDA_CAMI] = "N:\\d\\f.txt";
    EXPECT_EQ(CopiaLocalFitxerXarxa(nom), 2);
    EXPECT_STREQ(nom, "Q:\\tmp\\f.txt");
    EXPECT_EQ(Llegeix(q / "tmp" / "f.txt"), "remot");
    strcpy(nom, "N:\\d\\f.txt");
    EXPECT_EQ(CopiaLocalFitxerXarxa(nom), 1); // the copy is current
    Escriu(unc / "srv" / "sh" / "d" / "f.txt", "nou remot");
    // The remote is now 120 seconds newer and also longer, so the local copy no longer passes as
    // current and is fetched again.
    PosaEscriptura(unc / "srv" / "sh" / "d" / "f.txt", 1500000120);
    strcpy(nom, "\\\\srv\\sh\\d\\f.txt");
    EXPECT_EQ(CopiaLocalFitxerXarxa(nom), 2);
    EXPECT_EQ(Llegeix(q / "tmp" / "f.txt"), "nou remot");
    fs::remove(unc / "srv" / "sh" / "d" / "f.txt");
    strcpy(nom, "N:\\d\\f.txt");
    EXPECT_EQ(CopiaLocalFitxerXarxa(nom), 2); // the remote is gone: the local copy serves
    fs::remove(q / "tmp" / "f.txt");
    strcpy(nom, "N:\\d\\f.txt");
    // With neither the remote nor a local copy the answer is 3, yet the name has already been
    // changed to the local path.
    EXPECT_EQ(CopiaLocalFitxerXarxa(nom), 3);
    EXPECT_STREQ(nom, "Q:\\tmp\\f.txt");
    strcpy(nom, "Q:\\local.txt");
    // A file that is not on the network gives 0, and its name is left alone.
    EXPECT_EQ(CopiaLocalFitxerXarxa(nom), 0);
    EXPECT_STREQ(nom, "Q:\\local.txt");
}

// The estimate adds one for each literal character and a fixed room for each conversion, whatever
// the value: %d counts 11, the length of -2147483648, even for 5.
TEST(EstimaFormat, UpperBoundOfAFormattedText)
{
    EXPECT_EQ(EstimaLongitudFormat("abc"), 3u);
    EXPECT_EQ(EstimaLongitudFormat("%d", 5), 11u);
    EXPECT_EQ(EstimaLongitudFormat("%hd", 5), 6u);
    EXPECT_EQ(EstimaLongitudFormat("%I8d.", 5), 4u);
    EXPECT_EQ(EstimaLongitudFormat("%I64d", 5LL), 20u);
    EXPECT_EQ(EstimaLongitudFormat("%I32x", 5), 10u);
    EXPECT_EQ(EstimaLongitudFormat("%lld %o", 5LL, 7), 20u + 1u + 20u);
    EXPECT_EQ(EstimaLongitudFormat("%s", "hola"), 4u);
    // Width and text are added rather than compared: 10 for the width, 2 for "ab" and 1 for the
    // bar make 13.
    EXPECT_EQ(EstimaLongitudFormat("%10s|", "ab"), 13u);
    // The star takes an argument of its own, which has to be consumed before the string. The
    // precision is added and does not cut the text: 3 and 6 make 9.
    EXPECT_EQ(EstimaLongitudFormat("%.*s", 3, "abcdef"), 9u);
    EXPECT_EQ(EstimaLongitudFormat("100%%"), 4u);
    EXPECT_EQ(EstimaLongitudFormat("%c%x", 'a', 255), 11u);
    EXPECT_EQ(EstimaLongitudFormat("%e %g", 1.5, 2.5), 49u);
    EXPECT_EQ(EstimaLongitudFormat("%f", 1.5), 40u);
    EXPECT_EQ(EstimaLongitudFormat("%Lf", 1.5L), 80u);
    // Where the table falls short, the estimate still holds the text.
    char buf[512];
    // 1e300 prints 301 digits, a point and 6 decimals, 308 characters in all, far above the 40
    // counted for 1.5.
    int real = snprintf(buf, sizeof buf, "%f", 1e300);
    EXPECT_GE(EstimaLongitudFormat("%f", 1e300), static_cast<size_t>(real));
    void *p = buf;
    real = snprintf(buf, sizeof buf, "%p", p);
    EXPECT_GE(EstimaLongitudFormat("%p", p), static_cast<size_t>(real));
    int64_t gran = INT64_MIN;
    real = snprintf(buf, sizeof buf, "%" PRId64, gran);
    EXPECT_GE(EstimaLongitudFormat("%" PRId64, gran), static_cast<size_t>(real));
}

TEST_F(OperacionsTest, CopiesOfAProgramCanBeStarted)
{
    Escriu(q / "prog.exe", "#!/bin/sh\nexit 0\n");
    Escriu(q / "dades.txt", "d");
    fs::permissions(q / "prog.exe", fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
    // Looks at the host permissions, since Win32 file attributes have no execute bit.
    auto executable = [](const fs::path &p) {
        return (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none;
    };
    // This copy goes first because it creates the inst folder; CopiaFitxer and CopyFile below need
    // it to exist.
    EXPECT_EQ(CopiaFitxerAmbDates("Q:\\inst\\inst_kxr.exe", "Q:\\prog.exe", true), 0);
    EXPECT_EQ(CopiaFitxer("Q:\\prog.exe", "Q:\\inst\\c1.exe", 1), 0);
    ASSERT_TRUE(CopyFile("Q:\\prog.exe", "Q:\\inst\\c2.exe", FALSE));
    EXPECT_EQ(CopiaFitxerAmbDates("Q:\\inst\\dades.txt", "Q:\\dades.txt", true), 0);
    EXPECT_TRUE(executable(q / "inst" / "inst_kxr.exe"));
    EXPECT_TRUE(executable(q / "inst" / "c1.exe"));
    EXPECT_TRUE(executable(q / "inst" / "c2.exe"));
    // The data file shows that the execute bit comes from the source and is not given to every
    // copy.
    EXPECT_FALSE(executable(q / "inst" / "dades.txt"));
    EXPECT_EQ(Llegeix(q / "inst" / "inst_kxr.exe"), "#!/bin/sh\nexit 0\n");
    EXPECT_TRUE(Caixes().empty());
}
