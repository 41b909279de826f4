/*
 * Tests of a layer that offers Windows file, shell, network, time and error calls over a POSIX
 * file system. Most cases arrange real files and links with std::filesystem, act through Windows
 * names, and then check the disk, the return value and GetLastError, which has to be read before
 * another call can change it. Folder q stands behind drive Q:, and unc holds one folder per server
 * with its shares below. Drive letters come from KX_DRIVE_ environment variables, so mappings,
 * like the current folder and the time zone, are state of the whole process. The later tests need
 * no files: pattern matching, calendar conversions, zones, the stopped clock and error texts.
 */
#include "files_fixture.h"

#include "helpers/fixed_clock.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/find.h"
#include "win32/handles.h"
#include "win32/network.h"
#include "win32/shell_files.h"
#include "win32/time.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kxfitxers;

namespace
{
// Runs a whole search and gives the names in the order the layer returned them, so comparing
// vectors also checks the order. An empty result means the search never opened, and error then
// holds the reason. After a search that did open, error holds what ended the walk, normally
// ERROR_NO_MORE_FILES.
std::vector<std::string> Cerca(const std::string &patro, DWORD *error = nullptr)
{
    std::vector<std::string> r;
    WIN32_FIND_DATA d;
    HANDLE h = FindFirstFile(patro.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE)
    {
        if (error) *error = GetLastError();
        return r;
    }
    // FindFirstFile has already filled d with the first match, so the name is stored before the
    // next one is asked for. A plain while loop would lose that first entry.
    do
        r.push_back(d.cFileName);
    while (FindNextFile(h, &d));
    // Read before FindClose, which is a call of the layer too and might replace the code left by
    // the last FindNextFile.
    if (error) *error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return r;
}

// Takes a POSIX path, turns it into its Windows name and asks the layer for the attributes. A test
// can so use the same fs::path for preparing a file and for querying it.
DWORD Atributs(const fs::path &p)
{
    return GetFileAttributes(KxRutaAWindows(p.string()).c_str());
}

std::string W(const fs::path &p)
{
    return KxRutaAWindows(p.string());
}

// Adds nothing to EntornFitxers; it gives these tests a suite name of their own while they use the
// folders and helpers of the shared fixture.
class Win32Fitxers : public EntornFitxers
{
};
} // namespace

TEST_F(Win32Fitxers, FullNamesAndCurrentFoldersPerDrive)
{
    fs::create_directories(q / "a" / "b");
    fs::path r = dir / "r";
    fs::create_directories(r / "dades");
    // The letter has to be mapped before SetCurrentDirectory names it, since a path on an unmapped
    // drive is refused, as the K: case below shows.
    setenv("KX_DRIVE_R", r.c_str(), 1);
    ASSERT_TRUE(SetCurrentDirectory("Q:\\a\\b"));
    // Forward slashes become backslashes and the final separator goes, but the drive letter keeps
    // the case it was given: the current folder reads back as r:\dades. Q: keeps a\b as its own
    // current folder, which the first cases of the table rely on.
    ASSERT_TRUE(SetCurrentDirectory("r:/dades/"));
    char buf[MAX_PATH];
    ASSERT_EQ(GetCurrentDirectory(sizeof buf, buf), strlen("r:\\dades"));
    EXPECT_STREQ(buf, "r:\\dades");
    // The two returns count differently. When the name fits, the result is its length without the
    // terminator, 8 here; when it does not, it is the room required with the terminator, 9.
    EXPECT_EQ(GetCurrentDirectory(3, buf), strlen("r:\\dades") + 1); // the size needed

    // Each case is resolved textually against the two current folders set above. In Q:\a\..\..\b
    // the first ".." removes a, the second finds nothing left to remove and stays at the root, and
    // b is then added, giving Q:\b. For a UNC name the root is server and share together, so ".."
    // can remove x but not share.
    struct Cas
    {
        const char *entrada, *esperat;
    } casos[] = {
        {"Q:x.txt", "Q:\\a\\b\\x.txt"},       // relative to the drive's own current folder
        {"x.txt", "r:\\dades\\x.txt"},        // relative to the current folder
        {"\\x.txt", "r:\\x.txt"},             // rooted on the current drive
        {"Q:\\a\\..\\..\\b", "Q:\\b"},        // never above the root
        {"Q:\\a\\.\\b.\\c. ", "Q:\\a\\b\\c"}, // trailing dots and blanks dropped
        {"Q:/a/b/", "Q:\\a\\b\\"},            // a final separator stays
        {"Q:", "Q:\\a\\b"},
        {"\\\\srv\\share\\x\\..\\y", "\\\\srv\\share\\y"},
        {"C:", "C:\\"},
        // Already full, or nearly: an empty component, a trailing dot or blank, a "..".
        {"q:\\A\\b c\\d.txt", "q:\\A\\b c\\d.txt"},
        {"Q:\\", "Q:\\"},
        {"Q:\\a\\", "Q:\\a\\"},
        {"Q:\\a\\\\b", "Q:\\a\\b"},
        {"Q:\\a\\b.", "Q:\\a\\b"},
        {"Q:\\a \\b", "Q:\\a\\b"},
        {"Q:\\..", "Q:\\"},
        {"Q:\\a\\.b", "Q:\\a\\.b"},
    };
    for (const Cas &cas : casos)
    {
        // Fatal on failure, because buf would otherwise still hold the previous case's answer and
        // the comparison would say nothing about this one.
        ASSERT_GT(GetFullPathName(cas.entrada, sizeof buf, buf, nullptr), 0u) << cas.entrada;
        EXPECT_STREQ(buf, cas.esperat) << cas.entrada;
    }
    EXPECT_EQ(GetFullPathName("K:\\x", sizeof buf, buf, nullptr), 0u); // unmapped drive
    // A server with no share is not a root that a full name can start from, so the call fails with
    // 0.
    EXPECT_EQ(GetFullPathName("\\\\srv", sizeof buf, buf, nullptr), 0u);

    // A relative name opens in the current folder, whatever its case.
    Escriu(r / "dades" / "Valors.TXT", "v");
    HANDLE h = CreateFile("valors.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    EXPECT_FALSE(SetCurrentDirectory("Q:\\missing"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The name exists, in another case, but is a file. That is told apart from a missing name:
    // ERROR_DIRECTORY here, ERROR_FILE_NOT_FOUND above.
    EXPECT_FALSE(SetCurrentDirectory("r:\\dades\\valors.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(Win32Fitxers, UncNamesAndCaseInsensitiveResolution)
{
    Escriu(unc / "Servidor" / "Comu" / "Mapes" / "Rius.arc", "x");
    std::string posix;
    // Server, share, folder and file are each matched without regard to case, and the POSIX path
    // comes back with the spelling found on disk. Later opens on a case-sensitive file system
    // depend on that exact spelling.
    ASSERT_TRUE(KxRutaAPosix("\\\\SERVIDOR\\comu\\mapes\\RIUS.ARC", posix));
    EXPECT_EQ(posix, (unc / "Servidor" / "Comu" / "Mapes" / "Rius.arc").string());
    EXPECT_NE(GetFileAttributes("\\\\servidor\\COMU\\Mapes"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(KxRutaAPosix("\\\\servidor", posix));
    // A new name below an existing folder of another case keeps the case it was given.
    HANDLE h =
        CreateFile("\\\\servidor\\comu\\MAPES\\Nou.Txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // Looks for the folder as Mapes, though it was asked for as MAPES. If the layer had used the
    // given case for the folder, the file would not be found here.
    EXPECT_TRUE(fs::exists(unc / "Servidor" / "Comu" / "Mapes" / "Nou.Txt"));
}

// The expected lists are in the order the search must return: "." and ".." first, then the names
// sorted without regard to case, so B.TXT comes after ab.txt.bak and before c.tar.gz.
TEST_F(Win32Fitxers, FindFollowsWindowsWildcards)
{
    for (const char *n : {"a.txt", "B.TXT", "noext", "c.tar.gz", "ab.txt.bak", "x.html"})
        Escriu(q / "d" / n, "1");
    fs::create_directories(q / "d" / "sub");
    struct Cas
    {
        const char *patro;
        std::vector<std::string> esperat;
    } casos[] = {
        {"*.*", {".", "..", "a.txt", "ab.txt.bak", "B.TXT", "c.tar.gz", "noext", "sub", "x.html"}},
        {"*", {".", "..", "a.txt", "ab.txt.bak", "B.TXT", "c.tar.gz", "noext", "sub", "x.html"}},
        {"*.", {".", "..", "noext", "sub"}},
        {"*.txt", {"a.txt", "B.TXT"}},
        {"?.txt", {"a.txt", "B.TXT"}},
        {"???.txt", {"a.txt", "B.TXT"}}, // '?' also matches nothing before the dot
        {"a?", {}},
        {"noext?", {"noext"}},
        {"a.*", {"a.txt"}},
        {"noext.*", {"noext"}},
        {"*.htm", {}}, // no 8.3 aliases to match
        {"*.gz", {"c.tar.gz"}},
        {"*tar*", {"c.tar.gz"}},
        {"b.txt", {"B.TXT"}},
        {"*.TXT*", {"a.txt", "ab.txt.bak", "B.TXT"}},
    };
    for (const Cas &cas : casos)
        EXPECT_EQ(Cerca("Q:\\d\\" + std::string(cas.patro)), cas.esperat) << cas.patro;

    DWORD e = 0;
    // A failed search tells two cases apart: the folder exists but nothing matches,
    // ERROR_FILE_NOT_FOUND, or the folder itself is missing, ERROR_PATH_NOT_FOUND. A pattern
    // ending in a separator names no entry and falls in the first case, even for the root.
    EXPECT_TRUE(Cerca("Q:\\d\\*.xyz", &e).empty());
    EXPECT_EQ(e, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Cerca("Q:\\missing\\*.*", &e).empty());
    EXPECT_EQ(e, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(Cerca("Q:\\d\\", &e).empty());
    EXPECT_EQ(e, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Cerca("Q:\\", &e).empty());
    EXPECT_EQ(e, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    Cerca("Q:\\d\\a.txt", &e);
    EXPECT_EQ(e, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    // The root of a drive has no "." and "..".
    EXPECT_EQ(Cerca("Q:\\*"), std::vector<std::string>{"d"});
    // Without a final separator or wildcard the pattern names the folder as an entry of its
    // parent, so the result is d itself and not what it contains.
    EXPECT_EQ(Cerca("Q:\\d"), std::vector<std::string>{"d"});

    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    WIN32_FIND_DATA d;
    // An arbitrary number that no search returned. It has to be refused as an invalid handle, not
    // used as a pointer.
    EXPECT_FALSE(FindNextFile(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(12345)), &d));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Win32Fitxers, FindReportsSizesTimesAndAttributes)
{
    Escriu(q / "f.bin", std::string(70000, 'x'));
    Escriu(q / ".ocult", "");
    fs::create_directories(q / "carpeta");
    // The first entry is the access time, left alone by UTIME_OMIT; the second sets the last write
    // to 1300000000 seconds and half a second, so that the fraction is tested too.
    struct timespec ts[2] = {{0, UTIME_OMIT}, {1300000000, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, (q / "f.bin").c_str(), ts, 0), 0);
    WIN32_FIND_DATA d;
    HANDLE h = FindFirstFile("Q:\\F.BIN", &d);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    // The search was made with F.BIN, but the entry carries the name as it is on disk.
    EXPECT_STREQ(d.cFileName, "f.bin");
    EXPECT_EQ(d.nFileSizeLow, 70000u);
    EXPECT_EQ(d.nFileSizeHigh, 0u);
    EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    // FILETIME counts units of 100 ns from 1601, and 11644473600 is the number of seconds from
    // there to 1970. The sum is 12944473600 seconds, times 10000000, plus 5000000 units for the
    // half second: 129444736005000000.
    EXPECT_EQ(KxFileTimeA64(d.ftLastWriteTime), (1300000000ULL + 11644473600ULL) * 10000000ULL + 5000000ULL);
    // Nothing was stored for this file: the leading dot alone makes it hidden.
    EXPECT_EQ(Atributs(q / ".ocult"), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(Atributs(q / "carpeta"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Win32Fitxers, StoredAttributesAndReadOnlyFiles)
{
    Escriu(q / "f.txt", "dades");
    ASSERT_TRUE(SetFileAttributes("Q:\\f.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(Atributs(q / "f.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Setting attributes replaces the whole set and does not add to it: after this call hidden and
    // system are gone and only read-only is left.
    ASSERT_TRUE(SetFileAttributes("Q:\\F.TXT", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Atributs(q / "f.txt"), FILE_ATTRIBUTE_READONLY);

    // Read-only refuses writing and deletion, even to a user the file system would let through.
    EXPECT_FALSE(DeleteFile("Q:\\f.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(CreateFile("Q:\\f.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Mode 2 asks for writing and mode 4 for reading, as in the C runtime's _access. The read-only
    // attribute refuses the first and leaves the second alone.
    EXPECT_EQ(KxAccesFitxer("Q:\\f.txt", 2), -1);
    EXPECT_EQ(KxAccesFitxer("Q:\\f.txt", 4), 0);
    EXPECT_EQ(Llegeix(q / "f.txt"), "dades");

    // FILE_ATTRIBUTE_NORMAL clears what was stored, read-only included, and this is what lets the
    // deletion below succeed.
    ASSERT_TRUE(SetFileAttributes("Q:\\f.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(Atributs(q / "f.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFile("Q:\\f.txt"));
    EXPECT_FALSE(fs::exists(q / "f.txt"));
    EXPECT_FALSE(DeleteFile("Q:\\f.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND, a missing last name
    // ERROR_FILE_NOT_FOUND. Callers can tell from the code which part of the path was absent.
    EXPECT_FALSE(DeleteFile("Q:\\no\\f.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributes("Q:\\no\\f.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32Fitxers, SymbolicLinksAreReparsePointsNeverFollowedWhenDeleting)
{
    Escriu(dir / "fora" / "valuos.txt", "no s'ha de perdre");
    fs::create_directory_symlink(dir / "fora", q / "enllac");
    fs::create_symlink(dir / "fora" / "valuos.txt", q / "fitxer_enllac");
    EXPECT_EQ(Atributs(q / "enllac"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(Atributs(q / "fitxer_enllac"), FILE_ATTRIBUTE_REPARSE_POINT);

    EXPECT_FALSE(DeleteFile("Q:\\enllac")); // a folder link is removed as a folder
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(RemoveDirectory("Q:\\enllac"));
    EXPECT_TRUE(DeleteFile("Q:\\fitxer_enllac"));
    // symlink_status looks at the link itself. A plain exists would follow it, and would also say
    // false for a link still present whose target had been lost.
    EXPECT_FALSE(fs::exists(fs::symlink_status(q / "enllac")));
    EXPECT_EQ(Llegeix(dir / "fora" / "valuos.txt"), "no s'ha de perdre");

    // The shell's deletion of a tree removes a link inside it, not what it points to.
    fs::create_directories(q / "arbre" / "sub");
    Escriu(q / "arbre" / "sub" / "x.txt", "x");
    fs::create_directory_symlink(dir / "fora", q / "arbre" / "sub" / "enllac");
    // pFrom is a list of names, each ended by a NUL, with one more NUL closing the list. The
    // explicit \0 writes that second one; without it the list would end only thanks to the zeros
    // filling the rest of the array.
    char from[MAX_PATH] = "Q:\\arbre\0";
    SHFILEOPSTRUCT op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
    EXPECT_EQ(SHFileOperation(&op), 0);
    EXPECT_FALSE(fs::exists(q / "arbre"));
    EXPECT_EQ(Llegeix(dir / "fora" / "valuos.txt"), "no s'ha de perdre");
}

TEST_F(Win32Fitxers, FoldersCreateRemoveAndRoots)
{
    EXPECT_TRUE(CreateDirectory("Q:\\nova", nullptr));
    EXPECT_FALSE(CreateDirectory("Q:\\NOVA", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectory("Q:\\falta\\nova", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    Escriu(q / "nova" / "f", "");
    EXPECT_FALSE(RemoveDirectory("Q:\\nova"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectory("Q:\\nova\\f"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    // The file is taken away behind the layer's back, so the same RemoveDirectory that failed with
    // ERROR_DIR_NOT_EMPTY can now succeed.
    fs::remove(q / "nova" / "f");
    EXPECT_TRUE(RemoveDirectory("Q:\\nova"));
    // Roots of drives and shares stay, even empty.
    fs::create_directories(unc / "srv" / "buit");
    // Q: has nothing left in it at this point, so a plain rmdir of its folder could go through.
    // The refusal has to come from the layer knowing that this is a root.
    EXPECT_FALSE(RemoveDirectory("Q:\\"));
    EXPECT_FALSE(RemoveDirectory("\\\\srv\\buit"));
    EXPECT_TRUE(fs::exists(q));
    EXPECT_TRUE(fs::exists(unc / "srv" / "buit"));
}

TEST_F(Win32Fitxers, HandlesReadWriteSeekAndTruncate)
{
    HANDLE h = CreateFile("Q:\\h.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    char buf[8] = {};
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "456");
    // Two bytes before the end of ten is position 8. This position is carried into the next steps.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
    // From 8, going back 20 would land at -12. The seek is refused and the position stays at 8,
    // which the truncation that follows confirms: SetEndOfFile cuts at the current position and
    // leaves "01234567".
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    ASSERT_TRUE(SetEndOfFile(h));
    // Starts at a value other than zero, so the check below proves that GetFileSize wrote the high
    // half.
    DWORD alta = 7;
    EXPECT_EQ(GetFileSize(h, &alta), 8u);
    EXPECT_EQ(alta, 0u);
    ASSERT_TRUE(CloseHandle(h));
    // The handle stops being valid at the first close, and a second one is reported as an error
    // and not ignored.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Llegeix(q / "h.bin"), "01234567");

    EXPECT_EQ(CreateFile("Q:\\h.bin", GENERIC_READ, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(CreateFile("Q:\\x.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateFile("Q:\\x\\x.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    h = CreateFile("Q:\\h.bin", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    // OPEN_ALWAYS succeeds and still leaves ERROR_ALREADY_EXISTS, the only sign that the file was
    // opened and not created. The last error is therefore meaningful here after a success.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
    // A folder opens only with backup semantics.
    EXPECT_EQ(CreateFile("Q:\\", GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    h = CreateFile("Q:\\", GENERIC_READ, 3, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST_F(Win32Fitxers, SharingModesKeepAnOpenFile)
{
    Escriu(q / "obert.txt", "x");
    // This handle shares reading only. While it is open, deleting, renaming and opening for
    // writing are refused, and another reader that also shares reading is let in.
    HANDLE h = CreateFile("Q:\\obert.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFile("Q:\\obert.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFile("Q:\\obert.txt", "Q:\\altre.txt"));
    // Share mode 3, read and write, is what the newcomer would allow others. It does not help,
    // because the first handle does not share writing.
    EXPECT_EQ(CreateFile("Q:\\obert.txt", GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    HANDLE h2 =
        CreateFile("Q:\\obert.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h2, INVALID_HANDLE_VALUE);
    CloseHandle(h2);
    CloseHandle(h);
    EXPECT_TRUE(DeleteFile("Q:\\obert.txt"));
}

TEST_F(Win32Fitxers, CreationTimeIsKeptAndOtherTimesSet)
{
    Escriu(q / "t.txt", "t");
    // The fields run year, month, day of the week, day, hour, minute, second, millisecond: 3
    // February 2001, 04:05:06.700. The day of the week is left at 0 because the conversion ignores
    // it. The three times differ by year, so one stored in the place of another would be noticed.
    SYSTEMTIME st = {2001, 2, 0, 3, 4, 5, 6, 700};
    FILETIME creacio, escriptura, acces;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &creacio));
    st.wYear = 2010;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &escriptura));
    st.wYear = 2011;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &acces));
    HANDLE h =
        CreateFile("Q:\\t.txt", GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The arguments go creation, access, write, which is not the order in which the variables were
    // filled. The handle is then closed and the file reopened, so the values read back have
    // outlived the handle that set them.
    ASSERT_TRUE(SetFileTime(h, &creacio, &acces, &escriptura));
    CloseHandle(h);

    h = CreateFile("Q:\\t.txt", GENERIC_READ, 1, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME c, a, w;
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    EXPECT_FALSE(SetFileTime(h, &creacio, nullptr, nullptr)); // read access only
    CloseHandle(h);
    EXPECT_EQ(CompareFileTime(&c, &creacio), 0);
    EXPECT_EQ(CompareFileTime(&w, &escriptura), 0);
    EXPECT_EQ(CompareFileTime(&a, &acces), 0);
    // Rewriting the file keeps its creation time, as Windows does.
    Escriu(q / "t.txt", "nou");
    h = CreateFile("Q:\\t.txt", GENERIC_READ, 1, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(GetFileTime(h, &c, nullptr, nullptr));
    CloseHandle(h);
    EXPECT_EQ(CompareFileTime(&c, &creacio), 0);
}

TEST_F(Win32Fitxers, CopyKeepsLastWriteTimeAndReadOnly)
{
    Escriu(q / "font.txt", "contingut");
    // A last write far in the past: a copy stamped with the current time could not pass the
    // comparison below.
    struct timespec ts[2] = {{0, UTIME_OMIT}, {1200000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (q / "font.txt").c_str(), ts, 0), 0);
    ASSERT_TRUE(SetFileAttributes("Q:\\font.txt", FILE_ATTRIBUTE_READONLY));
    // TRUE means fail if the destination exists. The first copy finds none and succeeds; the same
    // call repeated below gives ERROR_FILE_EXISTS. With FALSE the destination may be replaced, but
    // the copy inherited read-only from its source and that refuses it.
    ASSERT_TRUE(CopyFile("Q:\\font.txt", "Q:\\copia.txt", TRUE));
    EXPECT_EQ(Llegeix(q / "copia.txt"), "contingut");
    EXPECT_EQ(fs::last_write_time(q / "copia.txt"), fs::last_write_time(q / "font.txt"));
    EXPECT_EQ(Atributs(q / "copia.txt"), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(CopyFile("Q:\\font.txt", "Q:\\copia.txt", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(CopyFile("Q:\\font.txt", "Q:\\copia.txt", FALSE)); // read-only destination
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Onto itself under another name: refused, nothing emptied.
    EXPECT_FALSE(CopyFile("Q:\\font.txt", "q:\\FONT.TXT", FALSE));
    EXPECT_EQ(Llegeix(q / "font.txt"), "contingut");
}

TEST_F(Win32Fitxers, MoveReplaceCaseOnlyAndOtherFileSystems)
{
    Escriu(q / "a.txt", "a");
    Escriu(q / "b.txt", "b");
    // With no flags an existing destination stops the move; MOVEFILE_REPLACE_EXISTING in the next
    // call is what allows b.txt to be replaced.
    EXPECT_FALSE(MoveFileEx("Q:\\a.txt", "Q:\\b.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileEx("Q:\\a.txt", "Q:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Llegeix(q / "b.txt"), "a");
    // Ignoring case, the destination resolves to the source file itself. It must not count as a
    // destination already there, or changing only the case of a name would be impossible.
    EXPECT_TRUE(MoveFile("Q:\\b.txt", "Q:\\B.Txt"));
    EXPECT_TRUE(fs::exists(q / "B.Txt"));
    EXPECT_FALSE(fs::exists(q / "b.txt"));
    EXPECT_FALSE(MoveFile("Q:\\res.txt", "Q:\\x.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Onto another file system (whichever of these lies on another device than the test's
    // folder): the move copies and deletes.
    struct stat aqui{};
    ASSERT_EQ(0, stat(q.c_str(), &aqui));
    fs::path altre;
    // Takes the first candidate that exists, lies on another device and can be written to. Where
    // none qualifies, altre stays empty and the part across file systems is skipped without
    // failing.
    for (const fs::path &c : {fs::path("/dev/shm"), fs::path(KX_SOURCE_DIR), fs::temp_directory_path(),
                              fs::path("/var/tmp")})
    {
        struct stat st{};
        if (stat(c.c_str(), &st) == 0 && st.st_dev != aqui.st_dev && access(c.c_str(), W_OK) == 0)
        {
            altre = c;
            break;
        }
    }
    if (!altre.empty())
    {
        // The process id in the name keeps runs going on at the same time from sharing the folder,
        // which lies outside the test's own.
        fs::path shm = altre / ("kx_move_" + std::to_string(getpid()));
        fs::create_directories(shm);
        std::string desti = W(shm / "moguda.txt");
        EXPECT_TRUE(MoveFile("Q:\\B.Txt", desti.c_str())) << desti;
        EXPECT_EQ(Llegeix(shm / "moguda.txt"), "a");
        EXPECT_FALSE(fs::exists(q / "B.Txt"));
        // MoveFile may copy and delete to cross devices, but MoveFileEx does so only when its
        // flags allow copying. With 0 the move back is refused and the file stays where it was.
        EXPECT_FALSE(MoveFileEx(desti.c_str(), "Q:\\tornada.txt", 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
        fs::remove_all(shm);
    }
}

TEST_F(Win32Fitxers, DelayedOperationsGoToTheRegistryAsWindowsKeepsThem)
{
    // Neither file exists: a delayed operation is only recorded, so the names are not looked up on
    // disk. A null destination asks for deletion.
    ASSERT_TRUE(MoveFileEx("Q:\\vell.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(
        MoveFileEx("q:\\a.txt", "Q:\\b.txt", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    HKEY k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                           KEY_READ, &k),
              ERROR_SUCCESS);
    char dades[512];
    DWORD tipus = 0, mida = sizeof dades;
    ASSERT_EQ(RegQueryValueEx(k, "PendingFileRenameOperations", nullptr, &tipus,
                              reinterpret_cast<BYTE *>(dades), &mida),
              ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(tipus, REG_MULTI_SZ);
    // The value holds pairs of source and destination. An empty destination means delete, and the
    // "!" before the second one means replace what is there. The length is given because the text
    // contains NULs: 17 bytes for the first pair, 13 and 14 for the two names of the second, and 1
    // to close the list, 45 in all.
    std::string esperat("\\??\\Q:\\vell.txt\0\0\\??\\q:\\a.txt\0!\\??\\Q:\\b.txt\0\0", 45);
    EXPECT_EQ(std::string(dades, mida), esperat);

    setenv("KX_REGISTRY_HKLM_READONLY", "1", 1);
    // Comes after the variable is set, so the registry starts again with the machine key
    // read-only. The delayed move then has nowhere to be recorded and must fail, not claim
    // success.
    KxReiniciaRegistre();
    EXPECT_FALSE(MoveFileEx("Q:\\x.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    unsetenv("KX_REGISTRY_HKLM_READONLY");
}

TEST_F(Win32Fitxers, TemporaryFolderIsPrivate)
{
    char buf[MAX_PATH];
    DWORD n = GetTempPath(sizeof buf, buf);
    ASSERT_GT(n, 0u);
    // A result of the buffer's size or more would be the room needed and not the length of a name
    // written to buf.
    ASSERT_LT(n, sizeof buf);
    std::string esperat = W(tmp / ("keraxon-" + std::to_string(getuid()))) + "\\";
    EXPECT_EQ(std::string(buf), esperat);
    struct stat st;
    ASSERT_EQ(stat((tmp / ("keraxon-" + std::to_string(getuid()))).c_str(), &st), 0);
    // Only the owner may enter, read or write the folder; group and others get nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link planted in its place is not used.
    fs::remove_all(tmp / ("keraxon-" + std::to_string(getuid())));
    fs::create_directories(dir / "parany");
    fs::create_directory_symlink(dir / "parany", tmp / ("keraxon-" + std::to_string(getuid())));
    EXPECT_EQ(GetTempPath(sizeof buf, buf), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Folders of the process that have no Windows name of their own are not handed out under
// another one: a temporary folder below one, or the current folder, is refused where it is asked
// for, and paths relative to it lead nowhere.
TEST_F(Win32Fitxers, FoldersWithoutAWindowsNameAreNotHandedOut)
{
    const fs::path estranya = dir / "x" / "\xC0\xAE\xC0\xAE"; // taken for ".." once
    fs::create_directories(estranya / "tmp");
    // Here to be found by mistake. If the odd folder name were read as "..", the path dir/x/..
    // would lead to dir, and a relative "f.txt" would reach this file.
    Escriu(dir / "f.txt", "two folders above");
    setenv("TMPDIR", (estranya / "tmp").c_str(), 1);
    char buf[MAX_PATH];
    // Clears the code left by earlier calls, so the one checked below can only come from
    // GetTempPath.
    SetLastError(0);
    EXPECT_EQ(0u, GetTempPath(sizeof buf, buf)) << buf;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());

    // Goes in with the POSIX call, since the folder has no Windows name that SetCurrentDirectory
    // could be given.
    ASSERT_EQ(0, chdir(estranya.c_str()));
    SetLastError(0);
    EXPECT_EQ(0u, GetCurrentDirectory(sizeof buf, buf)) << buf;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes("f.txt"));
    HANDLE h = CreateFile("nou.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_FALSE(fs::exists(dir / "nou.txt"));
}

// A search hands out only names that lead back to their files: a name that has no Windows name
// of its own is passed over, never given as another.
TEST_F(Win32Fitxers, FindPassesOverNamesWithoutAWindowsName)
{
    // Only the first and last names can be handed out. The others hold bytes that are not valid
    // UTF-8, a backslash, a final dot that Windows names lose, or a wildcard. The last name is
    // valid UTF-8 and comes out as the single byte E9 in the Windows form, whereas a file with a
    // lone E9 on disk is passed over.
    for (const char *n :
         {"b.arc", "f\xE9.arc", "\xC0\xAE\xC0\xAE", "c\\d.arc", "e.arc.", "g?.arc", "\xC3\xA9.arc"})
        Escriu(q / "d" / n, "1");
    EXPECT_EQ((std::vector<std::string>{"b.arc", "\xE9.arc"}), Cerca("Q:\\d\\*.arc"));
    EXPECT_EQ((std::vector<std::string>{".", "..", "b.arc", "\xE9.arc"}), Cerca("Q:\\d\\*"));
}

TEST_F(Win32Fitxers, ShellDeletionConfirmationAndRecycleBin)
{
    Escriu(q / "d" / "f1.txt", "1");
    Escriu(q / "d" / "f2.txt", "2");
    char from[MAX_PATH] = "Q:\\d\\*.txt\0";
    SHFILEOPSTRUCT op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    // Sets the answer that the recorded message box will give. No flag suppresses the question
    // here, so the deletion does ask.
    KxGravadoraResposta(IDNO);
    // A refusal by the user is not an error: the result is 0, and only fAnyOperationsAborted tells
    // that nothing was done. One question covers both files matched by the wildcard.
    EXPECT_EQ(SHFileOperation(&op), 0);
    EXPECT_TRUE(op.fAnyOperationsAborted);
    EXPECT_TRUE(fs::exists(q / "d" / "f1.txt"));
    ASSERT_EQ(KxGravadoraCaixes().size(), 1u);
    EXPECT_EQ(KxGravadoraCaixes()[0].text, "Are you sure you want to permanently delete these 2 items?");

    // With undo allowed, the files go to the $Recycle.Bin folder of their own drive, where the
    // loop below must find the two of them.
    op.fFlags = FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
    EXPECT_EQ(SHFileOperation(&op), 0);
    EXPECT_FALSE(fs::exists(q / "d" / "f1.txt"));
    size_t a_la_paperera = 0;
    for (auto &e : fs::recursive_directory_iterator(q / "$Recycle.Bin"))
        if (e.is_regular_file()) ++a_la_paperera;
    EXPECT_EQ(a_la_paperera, 2u);

    char falta[MAX_PATH] = "Q:\\d\\falta.txt\0";
    op.pFrom = falta;
    EXPECT_EQ(SHFileOperation(&op), static_cast<int>(ERROR_FILE_NOT_FOUND));
    op.wFunc = FO_COPY;
    EXPECT_EQ(SHFileOperation(&op), static_cast<int>(ERROR_NOT_SUPPORTED));

    // Empties the record, so that the count of one refers to the notification sent on the next
    // line alone.
    KxBuidaNotificacionsShell();
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATH, "Q:\\d", nullptr);
    ASSERT_EQ(KxNotificacionsShell().size(), 1u);
    EXPECT_EQ(KxNotificacionsShell()[0].element1, "Q:\\d");
}

TEST_F(Win32Fitxers, ShellCopyOfOneFileOverwritesSilently)
{
    Escriu(q / "d" / "font.bin", "nou");
    // Longer than the new content, 12 bytes against 3, so an overwrite that did not truncate would
    // leave a tail and be seen.
    Escriu(q / "d" / "desti.bin", "vell i llarg");
    char from[MAX_PATH] = "Q:\\d\\font.bin\0";
    char to[MAX_PATH] = "Q:\\d\\desti.bin\0";
    SHFILEOPSTRUCT op = {};
    op.wFunc = FO_COPY;
    op.pFrom = from;
    op.pTo = to;
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT;
    EXPECT_EQ(SHFileOperation(&op), 0);
    EXPECT_EQ(Llegeix(q / "d" / "desti.bin"), "nou");
    EXPECT_TRUE(KxGravadoraCaixes().empty());

    char falta[MAX_PATH] = "Q:\\d\\falta.bin\0";
    op.pFrom = falta;
    // The failure is reported twice, as the function's result and as the last error, and both must
    // carry the same code.
    EXPECT_EQ(SHFileOperation(&op), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Points back to the real source after the missing one, so that the next refusal can only be
    // due to the read-only destination.
    op.pFrom = from;
    ASSERT_TRUE(SetFileAttributes(to, FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(SHFileOperation(&op), static_cast<int>(ERROR_ACCESS_DENIED));
    SetFileAttributes(to, FILE_ATTRIBUTE_NORMAL);

    // Without the two flags a question would be due: refused.
    op.fFlags = FOF_SILENT;
    EXPECT_EQ(SHFileOperation(&op), static_cast<int>(ERROR_NOT_SUPPORTED));
}

TEST_F(Win32Fitxers, NetworkConnectionsFromDriveAndUncTables)
{
    fs::create_directories(unc / "srv" / "dades" / "sub");
    setenv("KX_DRIVE_N", (unc / "srv" / "dades" / "sub").c_str(), 1);
    char remot[MAX_PATH];
    DWORD n = sizeof remot;
    ASSERT_EQ(WNetGetConnection("N:", remot, &n), static_cast<DWORD>(NO_ERROR));
    // The remote name is derived from where the drive's folder lies below unc: srv is the server,
    // dades the share, and the rest follows.
    EXPECT_STREQ(remot, "\\\\srv\\dades\\sub");
    // n is both input and output: the room available, then the room needed, 16 with the
    // terminator. It has to be set again before the next call.
    n = 4;
    EXPECT_EQ(WNetGetConnection("N:", remot, &n), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(n, strlen("\\\\srv\\dades\\sub") + 1);
    n = sizeof remot;
    // Q: is mapped, but to a folder outside unc, so it counts as a local drive with no connection.
    // "Q:\x" is not a device name at all and gets another error.
    EXPECT_EQ(WNetGetConnection("Q:", remot, &n), static_cast<DWORD>(ERROR_NOT_CONNECTED));
    EXPECT_EQ(WNetGetConnection("Q:\\x", remot, &n), static_cast<DWORD>(ERROR_BAD_DEVICE));

    // The result is read through a UNIVERSAL_NAME_INFO pointer, and that structure holds a pointer
    // itself; a bare char array would not be guaranteed the alignment this needs.
    alignas(8) char buffer[512];
    DWORD mida = sizeof buffer;
    ASSERT_EQ(WNetGetUniversalName("N:\\mapes\\x.arc", UNIVERSAL_NAME_INFO_LEVEL, buffer, &mida),
              static_cast<DWORD>(NO_ERROR));
    EXPECT_STREQ(reinterpret_cast<UNIVERSAL_NAME_INFO *>(buffer)->lpUniversalName,
                 "\\\\srv\\dades\\sub\\mapes\\x.arc");
    mida = sizeof buffer;
    EXPECT_EQ(WNetGetUniversalName("Q:\\x.arc", UNIVERSAL_NAME_INFO_LEVEL, buffer, &mida),
              static_cast<DWORD>(ERROR_NOT_CONNECTED));

    EXPECT_EQ(WNetAddConnection("\\\\srv\\falta", nullptr, nullptr), static_cast<DWORD>(ERROR_BAD_NET_NAME));
    // The new letter works at once in the file calls, as the check on P:\p.txt shows. A letter
    // already in use is refused and keeps its mapping.
    EXPECT_EQ(WNetAddConnection("\\\\srv\\dades", nullptr, "P:"), static_cast<DWORD>(NO_ERROR));
    Escriu(unc / "srv" / "dades" / "p.txt", "p");
    EXPECT_NE(GetFileAttributes("P:\\p.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(WNetAddConnection("\\\\srv\\dades", nullptr, "Q:"), static_cast<DWORD>(ERROR_ALREADY_ASSIGNED));
    // The connection would otherwise stay in the environment and be visible to later tests of the
    // same process.
    unsetenv("KX_DRIVE_P");
}

TEST(Win32Patrons, PathMatchSpecAsTheShell)
{
    // Not the rules of FindFirstFile: here '?' needs a character, so "a?" does not match "a". A
    // pattern may be a list separated by semicolons, and the blank after one is skipped. Case is
    // ignored beyond ASCII too, as the last pair shows.
    struct Cas
    {
        const char *nom, *patro;
        BOOL esperat;
    } casos[] = {
        {"a.txt", "*.txt", TRUE},
        {"abc", "*.*", TRUE},
        {"abc", "*.txt;*.c", FALSE},
        {"x.C", "*.txt; *.c", TRUE},
        {"ab", "a?", TRUE},
        {"a", "a?", FALSE},
        {"A.TXT", "a.txt", TRUE},
        {"a.txt.bak", "*.txt", FALSE},
        {"", "*", TRUE},
        {"x", "", FALSE},
        {"\xC0rea.txt", "\xE0*", TRUE},
    };
    for (const Cas &c : casos)
        EXPECT_EQ(PathMatchSpec(c.nom, c.patro), c.esperat) << c.nom << " " << c.patro;
}

TEST(Win32Temps, FileTimesAndSystemTimesAgreeWithTheCalendar)
{
    FILETIME ft = KxFileTimeDe64(0);
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 1601);
    EXPECT_EQ(st.wDayOfWeek, 1); // a Monday
    ft = KxFileTimeDe64(116444736000000000ULL);
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 1970);
    EXPECT_EQ(st.wDayOfWeek, 4);
    // With the top bit set, the value is outside what the conversion accepts and must be refused,
    // not turned into a date.
    ft = KxFileTimeDe64(0x8000000000000000ULL);
    EXPECT_FALSE(FileTimeToSystemTime(&ft, &st));

    // Against the C library's calendar, over many dates.
    for (time_t t = -2000000000; t < 4000000000LL; t += 86400 * 997 + 3607)
    {
        struct tm tm;
        gmtime_r(&t, &tm);
        // The 9 is no day of the week: the conversion must ignore it, and the way back must
        // compute the right one from the date. The 250 milliseconds add 2500000 units to the
        // expected value.
        SYSTEMTIME s = {static_cast<WORD>(tm.tm_year + 1900),
                        static_cast<WORD>(tm.tm_mon + 1),
                        9,
                        static_cast<WORD>(tm.tm_mday),
                        static_cast<WORD>(tm.tm_hour),
                        static_cast<WORD>(tm.tm_min),
                        static_cast<WORD>(tm.tm_sec),
                        250};
        ASSERT_TRUE(SystemTimeToFileTime(&s, &ft));
        EXPECT_EQ(KxFileTimeA64(ft), static_cast<uint64_t>(t + 11644473600LL) * 10000000ULL + 2500000ULL)
            << t;
        SYSTEMTIME torna;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &torna));
        EXPECT_EQ(torna.wDayOfWeek, tm.tm_wday);
        EXPECT_EQ(torna.wDay, s.wDay);
        EXPECT_EQ(torna.wMilliseconds, 250);
    }
    // 29 February does not exist in 2005 and does in 2004, where even the last millisecond of the
    // day is accepted. The last two dates come before 1601, where FILETIME begins.
    SYSTEMTIME dolent = {2005, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(&dolent, &ft));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    dolent = {2004, 2, 0, 29, 23, 59, 59, 999};
    EXPECT_TRUE(SystemTimeToFileTime(&dolent, &ft));
    dolent = {1600, 12, 0, 31, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(&dolent, &ft));
    dolent = {0, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(&dolent, &ft));
}

namespace
{
// Holds at most one zone setting at a time. The member's type has the same name as this class,
// hence the qualified kxsuport::ZonaHoraria.
class ZonaHoraria : public ::testing::Test
{
  protected:
    std::unique_ptr<kxsuport::ZonaHoraria> zona;
    void TearDown() override { zona.reset(); }
    // The zone the test needs; the one the process had comes back at the end of the test.
    void Zona(const char *tz)
    {
        // The old setting has to be released before the new one is built. Otherwise the new object
        // would be built while the test's earlier zone was in force, and releasing the old one
        // afterwards would put the process's zone back over the one just asked for.
        zona.reset();
        zona = std::make_unique<kxsuport::ZonaHoraria>(tz);
    }
};
} // namespace

TEST_F(ZonaHoraria, ZoneWithDaylightSaving)
{
    Zona("Europe/Madrid");
    TIME_ZONE_INFORMATION tzi;
    DWORD r = GetTimeZoneInformation(&tzi);
    EXPECT_TRUE(r == TIME_ZONE_ID_STANDARD || r == TIME_ZONE_ID_DAYLIGHT);
    // Bias is in minutes and is added to local time to get UTC, so zones east of Greenwich are
    // negative. The daylight bias comes on top: -60 and -60 make -120, two hours ahead in summer.
    EXPECT_EQ(tzi.Bias, -60);
    EXPECT_EQ(tzi.StandardBias, 0);
    EXPECT_EQ(tzi.DaylightBias, -60);
    // Summer time from the last Sunday of March at 2:00, to the last Sunday of October at 3:00.
    EXPECT_EQ(tzi.DaylightDate.wMonth, 3);
    EXPECT_EQ(tzi.DaylightDate.wDayOfWeek, 0);
    // In these rules wDay is not a date but which Sunday of the month, and 5 stands for the last,
    // even in months with only four.
    EXPECT_EQ(tzi.DaylightDate.wDay, 5);
    EXPECT_EQ(tzi.DaylightDate.wHour, 2);
    EXPECT_EQ(tzi.StandardDate.wMonth, 10);
    EXPECT_EQ(tzi.StandardDate.wDay, 5);
    EXPECT_EQ(tzi.StandardDate.wHour, 3);
    EXPECT_EQ(tzi.StandardName[0], 'C'); // CET
}

TEST_F(ZonaHoraria, SouthernZoneChangesTheOtherWay)
{
    Zona("Australia/Sydney");
    TIME_ZONE_INFORMATION tzi;
    GetTimeZoneInformation(&tzi);
    EXPECT_EQ(tzi.Bias, -600);
    EXPECT_EQ(tzi.DaylightBias, -60);
    // Summer time starts in October and ends in April, both on the first Sunday. The start falls
    // later in the year than the end, so code using these dates cannot assume the opposite.
    EXPECT_EQ(tzi.DaylightDate.wMonth, 10);
    EXPECT_EQ(tzi.DaylightDate.wDay, 1);
    EXPECT_EQ(tzi.StandardDate.wMonth, 4);
    EXPECT_EQ(tzi.StandardDate.wDay, 1);
}

TEST_F(ZonaHoraria, ZonesWithoutDaylightSavingAndLocalFileTimes)
{
    Zona("Asia/Tokyo");
    TIME_ZONE_INFORMATION tzi;
    EXPECT_EQ(GetTimeZoneInformation(&tzi), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(tzi.Bias, -540);
    EXPECT_EQ(tzi.DaylightBias, 0);
    // Local time must be exactly nine hours ahead of UTC, and converting back must give the first
    // value without losing a unit.
    FILETIME utc = KxFileTimeDe64(130000000000000000ULL), local, torna;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(KxFileTimeA64(local) - KxFileTimeA64(utc), 9ULL * 3600 * 10000000ULL);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &torna));
    EXPECT_EQ(CompareFileTime(&torna, &utc), 0);
    Zona("UTC");
    EXPECT_EQ(GetTimeZoneInformation(&tzi), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(tzi.Bias, 0);
    SYSTEMTIME l, s;
    GetLocalTime(&l);
    GetSystemTime(&s);
    // The two calls read the clock one after the other, so the finer fields may differ.
    EXPECT_EQ(l.wYear, s.wYear);
}

// The clock stopped for a test is every "now" the layer hands out, the offset of the zone in
// force included (winter and summer both, whatever the season the test runs in).
TEST_F(ZonaHoraria, TheStoppedClockIsEveryNowOfTheLayer)
{
    Zona("Europe/Madrid");
    struct CAS
    {
        time_t utc; // 10:00:00 UTC
        WORD mes, dia, hora_local;
        DWORD estat;
    };
    // Both moments are 10:00 UTC in 2024. Madrid is one hour ahead in January and two in July,
    // hence local hours 11 and 12.
    const CAS casos[] = {{1705312800, 1, 15, 11, TIME_ZONE_ID_STANDARD},
                         {1719828000, 7, 1, 12, TIME_ZONE_ID_DAYLIGHT}};
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.mes);
        // Lives for one turn of the loop: the clock is given back before the next case stops it,
        // and after the last one the checks on the real time below can hold.
        const kxsuport::DataFixa data(c.utc, 500000000);
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        EXPECT_EQ(KxFileTimeA64(ft), static_cast<uint64_t>(c.utc + 11644473600LL) * 10000000ULL + 5000000ULL);
        EXPECT_EQ(c.utc, KxTempsActual());
        SYSTEMTIME s, l;
        GetSystemTime(&s);
        GetLocalTime(&l);
        for (const SYSTEMTIME &t : {s, l})
        {
            EXPECT_EQ(2024, t.wYear);
            EXPECT_EQ(c.mes, t.wMonth);
            EXPECT_EQ(c.dia, t.wDay);
            EXPECT_EQ(0, t.wMinute);
            EXPECT_EQ(500, t.wMilliseconds);
        }
        EXPECT_EQ(10, s.wHour);
        EXPECT_EQ(c.hora_local, l.wHour);
        TIME_ZONE_INFORMATION tzi;
        EXPECT_EQ(c.estat, GetTimeZoneInformation(&tzi));
        FILETIME local;
        ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
        // The difference is the zone's offset at that moment, one hour in the first case and two
        // in the second, not a fixed offset of the zone.
        EXPECT_EQ(KxFileTimeA64(local) - KxFileTimeA64(ft), (c.hora_local - 10) * 3600ULL * 10000000ULL);
    }
    // Given back, the system's time.
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    struct timespec ara;
    clock_gettime(CLOCK_REALTIME, &ara);
    // The clock runs between the two readings, so they are compared with a margin of a minute.
    EXPECT_LT(std::llabs(static_cast<long long>(KxTimespecDeFileTime(ft).tv_sec - ara.tv_sec)), 60);
    EXPECT_LT(std::llabs(static_cast<long long>(KxTempsActual() - ara.tv_sec)), 60);
}

TEST(Win32Errors, RuntimeNumbersAndSystemTexts)
{
    // The runtime's numbering is neither errno nor the Windows codes. Some entries agree with
    // Linux, such as ENOENT with 2, and others do not: EINVAL is 22 there and 19 here. Windows
    // codes come from KxErrorWindowsDeErrno instead.
    struct Cas
    {
        int posix, suite;
    } casos[] = {{ENOENT, 2},   {EMFILE, 4},  {ENOMEM, 8}, {EINVAL, 19}, {E2BIG, 20},
                 {ENOEXEC, 21}, {ENFILE, 23}, {EACCES, 5}, {EEXIST, 35}, {0, 0}};
    for (const Cas &c : casos)
        EXPECT_EQ(KxNumeroErrorRuntime(c.posix), c.suite) << c.posix;
    EXPECT_EQ(KxErrorWindowsDeErrno(ENOTEMPTY), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    char text[128];
    DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2, 0, text,
                            sizeof text, nullptr);
    // The text ends in a line break that belongs to the message, and the returned length counts it
    // but not the terminator.
    EXPECT_STREQ(text, "The system cannot find the file specified.\r\n");
    EXPECT_EQ(n, strlen(text));
    // Ten bytes cannot hold the message: the result is 0 with ERROR_INSUFFICIENT_BUFFER, not a
    // shortened text. A number with no message also gives 0.
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, text, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, text, sizeof text, nullptr), 0u);
}

TEST_F(Win32Fitxers, ALinkAsTheLastNameIsAReparsePointInEveryForm)
{
    Escriu(dir / "fora" / "valuos.txt", "x");
    fs::create_directory_symlink(dir / "fora", q / "enllac");
    fs::create_symlink(dir / "fora" / "valuos.txt", q / "fitxer_enllac");
    const DWORD carpeta = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // A final separator does not lead through the link, neither in the Windows form nor in the
    // POSIX one.
    for (const std::string &nom : {W(q / "enllac") + "\\", W(q / "enllac") + "/",
                                   (q / "enllac").string() + "/", (q / "enllac").string()})
        EXPECT_EQ(GetFileAttributes(nom.c_str()), carpeta) << nom;
    EXPECT_EQ(GetFileAttributes((q / "fitxer_enllac").string().c_str()), FILE_ATTRIBUTE_REPARSE_POINT);
    // The target never existed, so anything that followed the link would report a missing file.
    // The attributes have to come from the link itself.
    fs::create_symlink(dir / "no_hi_es", q / "penjat");
    EXPECT_EQ(GetFileAttributes("Q:\\PENJAT"), FILE_ATTRIBUTE_REPARSE_POINT) << "a link to nothing";
    // Below the link, the names are those of the folder it points to.
    EXPECT_EQ(GetFileAttributes((W(q / "enllac") + "\\valuos.txt").c_str()),
              Atributs(dir / "fora" / "valuos.txt"));
}
