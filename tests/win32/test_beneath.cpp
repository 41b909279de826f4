// Opening beneath a folder's descriptor: links to the folder itself and to its folders are
// followed, any way out is refused with EXDEV, names are matched as the file layer matches them;
// each case both through openat2 and through the walk that kernels without it use.
#include "files_fixture.h"
#include "kx_test_syscall_filter.h"

#include "win32/beneath.h"
#include "win32/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace kxfitxers;

namespace
{
std::string W(const fs::path &p)
{
    return KxRutaAWindows(p.string());
}

// The real folder a descriptor holds.
std::string Real(int fd)
{
    char buf[4096];
    const std::string propi = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(propi.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("?");
}

mode_t Mode(const fs::path &p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A base holding links of every kind, and a folder outside it.
class ObreSota : public EntornFitxers, public ::testing::WithParamInterface<bool>
{
  protected:
    fs::path b, fora;
    KX_BASE_SOTA base;

    void SetUp() override
    {
        EntornFitxers::SetUp();
        KxForcaRecorregutSota(GetParam());
        b = dir / "b";
        fora = dir / "fora";
        fs::create_directories(b / "dins");
        fs::create_directories(b / "x");
        fs::create_directories(fora);
        Escriu(b / "dins/f.txt", "f");
        Escriu(b / "fitxer.txt", "fitxer");
        Escriu(fora / "g.txt", "g");
        fs::create_directory_symlink("dins", b / "curt");
        fs::create_directory_symlink(b / "dins", b / "llarg");
        fs::create_directory_symlink(".", b / "self");
        fs::create_directory_symlink("..", b / "dins/back");
        fs::create_directory_symlink("../..", b / "dins/amunt");
        fs::create_directory_symlink("../fora", b / "defora");
        fs::create_directory_symlink(fora, b / "absfora");
        fs::create_directory_symlink("../fora", b / "X");
        fs::create_symlink("no_hi_es", b / "penjat");
        fs::create_symlink("bucle", b / "bucle");
        fs::create_symlink("../fora/g.txt", b / "enllac.txt");
        // The base named through a link of its own: an absolute link still names its real path.
        fs::create_directory_symlink(b, dir / "via");
        ASSERT_TRUE(KxObreBaseSota(&base, W(dir / "via").c_str(), false)) << strerror(errno);
    }

    void TearDown() override
    {
        KxTancaBaseSota(&base);
        KxForcaRecorregutSota(false);
        EntornFitxers::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Camins, ObreSota, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i)
                         { return i.param ? "Recorregut" : "Openat2"; });

TEST_P(ObreSota, FoldersAreReachedOnlyBelowTheBase)
{
    EXPECT_EQ(fs::canonical(b).string(), base.real);
    struct
    {
        const char *relatiu;
        const char *real; // below the base, or null when refused
        int error;
    } casos[] = {
        {"", "", 0},
        {"dins", "dins", 0},
        {"DINS", "dins", 0},
        {"curt", "dins", 0},
        {"llarg", "dins", 0},
        {"self", "", 0},
        {"self\\self/dins", "dins", 0},
        {"dins\\back", "", 0},
        {"dins\\back\\curt", "dins", 0},
        {"x", "x", 0},
        {"X", nullptr, EXDEV},
        {"dins\\amunt", nullptr, EXDEV},
        {"dins\\amunt\\b", nullptr, EXDEV},
        {"defora", nullptr, EXDEV},
        {"absfora", nullptr, EXDEV},
        {"penjat", nullptr, ENOENT},
        {"bucle", nullptr, ELOOP},
        {"fitxer.txt", nullptr, ENOTDIR},
        {"nou", nullptr, ENOENT},
        {"dins\\..", nullptr, EINVAL},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.relatiu);
        errno = 0;
        const int fd = KxObreCarpetaSota(base, c.relatiu, false);
        if (c.real)
        {
            ASSERT_GE(fd, 0) << strerror(errno);
            EXPECT_EQ(fs::canonical(b / c.real).string(), Real(fd));
            close(fd);
        }
        else
        {
            EXPECT_EQ(-1, fd);
            EXPECT_EQ(c.error, errno) << strerror(errno);
        }
    }
    EXPECT_FALSE(fs::exists(b / "nou"));
}

TEST_P(ObreSota, EntriesAreLookedUpWithoutLeaving)
{
    struct
    {
        const char *relatiu;
        bool segueix;
        int resultat;
        int error;
    } casos[] = {
        {"dins\\f.txt", true, 1, 0},     {"DINS\\F.TXT", true, 1, 0},
        {"curt\\f.txt", true, 1, 0},     {"self\\fitxer.txt", true, 1, 0},
        {"dins\\back\\x", true, 1, 0},   {"nou\\a.txt", true, 0, 0},
        {"dins\\nou.txt", true, 0, 0},   {"defora\\g.txt", true, -1, EXDEV},
        {"X\\g.txt", false, -1, EXDEV},  {"absfora", false, 1, 0},
        {"absfora", true, -1, EXDEV},    {"enllac.txt", false, 1, 0},
        {"enllac.txt", true, -1, EXDEV}, {"penjat", false, 1, 0},
        {"penjat", true, 0, 0},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(std::string(c.relatiu) + (c.segueix ? " followed" : ""));
        errno = 0;
        EXPECT_EQ(c.resultat, KxEntradaSota(base, c.relatiu, c.segueix));
        if (c.resultat < 0)
        {
            EXPECT_EQ(c.error, errno) << strerror(errno);
        }
    }
}

TEST_P(ObreSota, NewFilesAndTheirFoldersAreMadeBelowTheBase)
{
    struct
    {
        const char *relatiu;
        const char *lloc; // where it lands below the base, or null when refused
    } casos[] = {
        {"nova\\Sub\\a.txt", "nova/Sub/a.txt"},
        {"NOVA\\sub\\b.txt", "nova/Sub/b.txt"},
        {"curt\\c.txt", "dins/c.txt"},
        {"self\\dins\\back\\d.txt", "d.txt"},
        {"llarg\\e.txt", "dins/e.txt"},
        {"defora\\h.txt", nullptr},
        {"X\\h.txt", nullptr},
        {"absfora\\nova\\h.txt", nullptr},
        {"dins\\amunt\\h.txt", nullptr},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.relatiu);
        KX_FITXER_SOTA fitxer;
        FILE *f = KxCreaFitxerSota(&fitxer, base, c.relatiu);
        if (!c.lloc)
        {
            EXPECT_EQ(nullptr, f);
            EXPECT_EQ(EXDEV, errno) << strerror(errno);
            continue;
        }
        ASSERT_NE(nullptr, f) << strerror(errno);
        fputs(c.relatiu, f);
        ASSERT_TRUE(KxConfirmaFitxerSota(&fitxer)) << strerror(errno);
        EXPECT_EQ(c.relatiu, Llegeix(b / c.lloc));
    }
    EXPECT_EQ((std::vector<std::string>{"g.txt"}),
              [&]
              {
                  std::vector<std::string> v;
                  for (const auto &e : fs::recursive_directory_iterator(fora))
                      v.push_back(fs::relative(e.path(), fora).string());
                  return v;
              }());
}

// A name that no POSIX name answers to is refused: never matched to a name that could not be
// carried into Windows-1252 (a Latin-1 one), and never made.
TEST_P(ObreSota, NamesWithoutAPosixNameAreRefused)
{
    Escriu(b / "a\xE9", "Latin-1");
    for (const char *nom : {"A?", "a?", "a*", "a\x81", "dins\\?\\f.txt"})
    {
        SCOPED_TRACE(nom);
        errno = 0;
        EXPECT_EQ(-1, KxEntradaSota(base, nom, true));
        EXPECT_EQ(EINVAL, errno) << strerror(errno);
        KX_FITXER_SOTA fitxer;
        FILE *f = KxCreaFitxerSota(&fitxer, base, nom);
        EXPECT_EQ(nullptr, f);
        EXPECT_EQ(EINVAL, errno) << strerror(errno);
        if (f)
        {
            fputs("member", f);
            KxConfirmaFitxerSota(&fitxer);
        }
    }
    EXPECT_EQ("Latin-1", Llegeix(b / "a\xE9"));
    for (const char *nom : {"A?", "a?", "a*", "a\xEF\xBF\xBD", "dins/?"})
        EXPECT_FALSE(fs::exists(b / nom)) << nom;
}

// An entry that answers to the name is replaced by a rename, never written through: a file
// linked from outside, and a link to a file outside, leave the file outside as it was.
TEST_P(ObreSota, AnEntryOfTheNameIsReplacedNotWrittenThrough)
{
    Escriu(fora / "h.txt", "de fora");
    fs::permissions(fora / "h.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::create_hard_link(fora / "h.txt", b / "dins/Dur.txt");
    for (const char *relatiu : {"dins\\dur.txt", "ENLLAC.TXT", "dins\\f.txt"})
    {
        SCOPED_TRACE(relatiu);
        KX_FITXER_SOTA fitxer;
        FILE *f = KxCreaFitxerSota(&fitxer, base, relatiu);
        ASSERT_NE(nullptr, f) << strerror(errno);
        EXPECT_FALSE(fitxer.temporal.empty());
        fputs("nou", f);
        ASSERT_TRUE(KxAtributsFitxerSota(&fitxer, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
        ASSERT_TRUE(KxConfirmaFitxerSota(&fitxer)) << strerror(errno);
    }
    // The entries keep the case they had.
    EXPECT_EQ("nou", Llegeix(b / "dins/Dur.txt"));
    EXPECT_EQ("nou", Llegeix(b / "enllac.txt"));
    EXPECT_FALSE(fs::is_symlink(b / "enllac.txt"));
    EXPECT_EQ("nou", Llegeix(b / "dins/f.txt"));
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
              GetFileAttributes(W(b / "dins/f.txt").c_str()));
    EXPECT_EQ("de fora", Llegeix(fora / "h.txt"));
    EXPECT_EQ(static_cast<mode_t>(0440), Mode(fora / "h.txt"));
    EXPECT_EQ("g", Llegeix(fora / "g.txt"));
    // Nothing is left beside them (f.txt, Dur.txt and the links back and amunt).
    EXPECT_EQ(4, std::distance(fs::directory_iterator(b / "dins"), fs::directory_iterator()));
}

TEST_P(ObreSota, ADiscardedFileLeavesNothingAndTheOldOneWhole)
{
    for (const char *relatiu : {"dins\\f.txt", "dins\\nou.txt"})
    {
        SCOPED_TRACE(relatiu);
        KX_FITXER_SOTA fitxer;
        FILE *f = KxCreaFitxerSota(&fitxer, base, relatiu);
        ASSERT_NE(nullptr, f) << strerror(errno);
        fputs("a mitges", f);
        KxDescartaFitxerSota(&fitxer);
    }
    // And one left to its destructor.
    {
        KX_FITXER_SOTA fitxer;
        ASSERT_NE(nullptr, KxCreaFitxerSota(&fitxer, base, "dins\\F.txt"));
    }
    EXPECT_EQ("f", Llegeix(b / "dins/f.txt"));
    EXPECT_EQ(3, std::distance(fs::directory_iterator(b / "dins"), fs::directory_iterator()));

    KX_FITXER_SOTA fitxer;
    for (const char *carpeta : {"dins", "curt"})
    {
        EXPECT_EQ(nullptr, KxCreaFitxerSota(&fitxer, base, carpeta)) << carpeta;
        EXPECT_EQ(EISDIR, errno) << carpeta;
    }
    EXPECT_EQ(nullptr, KxCreaFitxerSota(&fitxer, base, "fitxer.txt\\a.txt"));
    EXPECT_EQ(ENOTDIR, errno);
}

// Files left to take their names wait under their temporary names until the base is made durable,
// then take them in the order they came: a later file of the name, in any case, counts the one
// waiting as its entry and takes the same name after it, as it would replace the file in place.
TEST_P(ObreSota, FilesLeftToTakeTheirNamesTakeThemTogether)
{
    auto Deixa = [&](const char *relatiu, const char *text)
    {
        KX_FITXER_SOTA fitxer;
        FILE *f = KxCreaFitxerSota(&fitxer, base, relatiu);
        if (!f) return false;
        fputs(text, f);
        return KxAjornaFitxerSota(&fitxer, nullptr);
    };
    ASSERT_TRUE(Deixa("dins\\F.TXT", "nou f")) << strerror(errno);
    ASSERT_TRUE(Deixa("altra\\A.txt", "primer")) << strerror(errno);
    EXPECT_EQ(1, KxEntradaSota(base, "ALTRA\\a.TXT", false));
    ASSERT_TRUE(Deixa("ALTRA\\a.txt", "segon")) << strerror(errno);
    EXPECT_EQ("f", Llegeix(b / "dins/f.txt"));
    // Two files wait there, under their temporary names.
    EXPECT_EQ(2, std::distance(fs::directory_iterator(b / "altra"), fs::directory_iterator()));
    EXPECT_FALSE(fs::exists(b / "altra/A.txt"));
    std::string fallit;
    std::vector<KX_FITXER_AJORNAT_FALLIT> fallits;
    ASSERT_TRUE(KxFesDurableSota(base, fallit, &fallits)) << fallit;
    EXPECT_TRUE(fallits.empty());
    EXPECT_EQ("nou f", Llegeix(b / "dins/f.txt"));
    EXPECT_EQ("segon", Llegeix(b / "altra/A.txt"));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(b / "altra"), fs::directory_iterator()));
    // f.txt and the links back and amunt: nothing left beside them.
    EXPECT_EQ(3, std::distance(fs::directory_iterator(b / "dins"), fs::directory_iterator()));
}

// Files left to take their names in more folders than are kept open take them on the way: the
// descriptors held stay bounded, whatever the package (here 8 folders kept instead of hundreds).
TEST_P(ObreSota, FilesLeftInManyFoldersHoldFewDescriptors)
{
    auto Oberts = []
    { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
    const auto abans = Oberts();
    struct LIMIT
    {
        LIMIT() { KxLimitaCarpetesPendentsSota(8); }
        ~LIMIT() { KxLimitaCarpetesPendentsSota(0); }
    } limit;
    for (int i = 0; i < 20; ++i)
    {
        KX_FITXER_SOTA fitxer;
        FILE *f = KxCreaFitxerSota(&fitxer, base, "moltes\\c" + std::to_string(i) + "\\x.txt");
        ASSERT_NE(nullptr, f) << strerror(errno);
        fputs("x", f);
        ASSERT_TRUE(KxAjornaFitxerSota(&fitxer, nullptr)) << strerror(errno);
    }
    EXPECT_LE(Oberts(), abans + 9);
    EXPECT_EQ("x", Llegeix(b / "moltes/c0/x.txt"));
    std::string fallit;
    ASSERT_TRUE(KxFesDurableSota(base, fallit)) << fallit;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ("x", Llegeix(b / "moltes" / ("c" + std::to_string(i)) / "x.txt")) << i;
}

// The folder of the last file is kept for the files that follow it there: a folder replaced by a
// link meanwhile is not followed, the files go on into the folder they went into; a folder removed
// meanwhile is made again.
TEST_P(ObreSota, TheFolderOfTheLastFileIsTheOneOpenedThen)
{
    auto Escriu = [&](const char *relatiu)
    {
        KX_FITXER_SOTA fitxer;
        FILE *f = KxCreaFitxerSota(&fitxer, base, relatiu);
        if (!f) return errno;
        fputs(relatiu, f);
        return KxConfirmaFitxerSota(&fitxer) ? 0 : errno;
    };
    fs::create_directories(b / "sub");
    ASSERT_EQ(0, Escriu("sub\\a.txt"));
    fs::rename(b / "sub", b / "apartada");
    fs::create_directory_symlink(fora, b / "sub");
    EXPECT_EQ(0, Escriu("sub\\b.txt"));
    EXPECT_EQ(EXDEV, Escriu("sub\\nova\\c.txt"));
    // The last file made is still b.txt, in the folder set apart.
    EXPECT_EQ(0, Escriu("sub\\d.txt"));
    EXPECT_EQ("sub\\b.txt", Llegeix(b / "apartada/b.txt"));
    EXPECT_EQ("sub\\d.txt", Llegeix(b / "apartada/d.txt"));
    EXPECT_EQ((std::vector<std::string>{"g.txt"}),
              [&]
              {
                  std::vector<std::string> v;
                  for (const auto &e : fs::recursive_directory_iterator(fora))
                      v.push_back(e.path().lexically_relative(fora).string());
                  return v;
              }());

    ASSERT_EQ(0, Escriu("nova\\e.txt"));
    fs::remove_all(b / "nova");
    EXPECT_EQ(0, Escriu("nova\\f.txt"));
    EXPECT_EQ("nova\\f.txt", Llegeix(b / "nova/f.txt"));
}

// A missing base is made only when asked.
TEST_P(ObreSota, AMissingBase)
{
    KX_BASE_SOTA nova;
    EXPECT_FALSE(KxObreBaseSota(&nova, W(dir / "nova/base").c_str(), false));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_FALSE(fs::exists(dir / "nova"));
    ASSERT_TRUE(KxObreBaseSota(&nova, W(dir / "nova/base").c_str(), true));
    EXPECT_TRUE(fs::is_directory(dir / "nova/base"));
    EXPECT_EQ(fs::canonical(dir / "nova/base").string(), nova.real);
}

TEST(ObreSotaNucli, Openat2ServesThisKernel)
{
    if (!KxCridesRefusadesProva().empty()) GTEST_SKIP() << "openat2 is refused to this process";
    // The machines this is built for run kernels of 5.6 or later.
    EXPECT_TRUE(KxObreSotaAmbOpenat2());
    KxForcaRecorregutSota(true);
    EXPECT_FALSE(KxObreSotaAmbOpenat2());
    KxForcaRecorregutSota(false);
}

// Where a system-call filter refuses openat2 (with EPERM, as container runtimes answer the calls
// they do not know, or ENOSYS, or EINVAL), the walk serves every opening of the process, as on a
// kernel without the call: cases of the ways in and out above, in a child under such a filter.
class ObreSotaSenseOpenat2 : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P(Errors, ObreSotaSenseOpenat2, ::testing::Values(EPERM, ENOSYS, EINVAL),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return i.param == EPERM ? "EPERM" : i.param == ENOSYS ? "ENOSYS" : "EINVAL";
                         });

TEST_P(ObreSotaSenseOpenat2, TheWalkServesEveryOpening)
{
    KxProvesAmbCridesRefusades({"openat2=" + std::to_string(GetParam())},
                               {"PrimeraOberturaSota.DISABLED_Openat2Refused",
                                "Camins/ObreSota.FoldersAreReachedOnlyBelowTheBase/Openat2",
                                "Camins/ObreSota.NewFilesAndTheirFoldersAreMadeBelowTheBase/Openat2"});
}

// Run by the test above under the filter, first in its process: an opening is the first to meet
// the refusal.
class PrimeraOberturaSota : public EntornFitxers
{
};

TEST_F(PrimeraOberturaSota, DISABLED_Openat2Refused)
{
    if (KxCridesRefusadesProva().empty()) GTEST_SKIP() << "run under kx_filtre_crides";
    KX_BASE_SOTA base;
    ASSERT_TRUE(KxObreBaseSota(&base, W(dir / "b").c_str(), true)) << strerror(errno);
    const int fd = KxObreCarpetaSota(base, "a\\b", true);
    EXPECT_LE(0, fd) << strerror(errno);
    if (fd >= 0) close(fd);
    EXPECT_TRUE(fs::is_directory(dir / "b/a/b"));
    EXPECT_FALSE(KxObreSotaAmbOpenat2());
}

// The mode of a new file below a base follows the process's mask, which is read without being
// changed, not even for a moment in which another thread's new file would be made without it: in
// a child whose umask calls are refused, so that a use of them would show in the modes.
class MascaraSota : public EntornFitxers
{
};

TEST_F(MascaraSota, NewFilesTakeTheirModesWithoutChangingTheMask)
{
    const mode_t abans = umask(027);
    KxProvesAmbCridesRefusades({"umask=" + std::to_string(EPERM)},
                               {"MascaraSota.DISABLED_ModesUnderMask027"});
    umask(abans);
}

// Run by the test above under the filter and the mask 027.
TEST_F(MascaraSota, DISABLED_ModesUnderMask027)
{
    if (KxCridesRefusadesProva().empty()) GTEST_SKIP() << "run under kx_filtre_crides";
    KX_BASE_SOTA base;
    ASSERT_TRUE(KxObreBaseSota(&base, W(dir / "b").c_str(), true)) << strerror(errno);
    Escriu(dir / "b/antic.txt", "antic");
    struct
    {
        const char *nom;
        DWORD atributs;
        mode_t mode;
    } casos[] = {
        {"nou.txt", FILE_ATTRIBUTE_NORMAL, 0640},
        {"nou_ro.txt", FILE_ATTRIBUTE_READONLY, 0440},
        {"antic.txt", FILE_ATTRIBUTE_ARCHIVE, 0640},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KX_FITXER_SOTA fitxer;
        ASSERT_NE(nullptr, KxCreaFitxerSota(&fitxer, base, c.nom)) << strerror(errno);
        EXPECT_TRUE(KxAtributsFitxerSota(&fitxer, c.atributs));
        ASSERT_TRUE(KxConfirmaFitxerSota(&fitxer)) << strerror(errno);
        EXPECT_EQ(c.mode, Mode(dir / "b" / c.nom));
    }
}
} // namespace
