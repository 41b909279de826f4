// Shortcut files: the bytes checked field by field against the Shell Link format, read back by
// our reader and, when installed, by lnkinfo as an independent reader.
#include "files_fixture.h"

#include "win32/shell_link.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using namespace kxfitxers;

// Adds little-endian readers over a shortcut loaded as a string, so expected values can be
// compared at fixed offsets. None of them checks bounds: a test asserts the size first and only
// then reads.
class EnllacShell : public EntornFitxers
{
  protected:
    // The casts to uint8_t stop a byte of 0x80 or more from being sign-extended where char is
    // signed, which would set all the high bits of the result.
    static uint32_t L16(const std::string &b, size_t p)
    {
        return static_cast<uint8_t>(b[p]) | (static_cast<uint8_t>(b[p + 1]) << 8);
    }
    // Joins two 16-bit halves, low half first: the bytes 4C 00 00 00 give 0x4C. The halves are
    // already uint32_t, so the shift by 16 cannot overflow a signed int.
    static uint32_t L32(const std::string &b, size_t p) { return L16(b, p) | (L16(b, p + 2) << 16); }
    // Copies up to the first NUL, so it suits the NUL-ended LinkInfo strings and not the counted
    // StringData ones.
    static std::string Text(const std::string &b, size_t p) { return std::string(b.c_str() + p); }
};

TEST_F(EnllacShell, BytesFollowTheFormat)
{
    // The target must exist before the shortcut is written: the header is expected to carry its
    // size, 1234, and a write time that is not zero.
    Escriu(c / "My Suite" / "do32.exe", std::string(1234, 'x'));
    KX_ENLLAC_SHELL e;
    e.Desti = "C:\\My Suite\\do32.exe";
    e.Arguments = "/DT=\"C:\\My Suite\" /UNINSTALL";
    e.DirTreball = "C:\\Dades";
    e.FitxerIcona = "C:\\My Suite\\do32.exe";
    e.IndexIcona = 1;
    e.MostraFinestra = 3;
    ASSERT_TRUE(KxEscriuEnllacShell("C:\\My Suite\\1 KeraXon.lnk", e));

    std::string b = Llegeix(c / "My Suite" / "1 KeraXon.lnk");
    // 76 is 0x4C, the length of the fixed header; all the reads down to offset 60 depend on this
    // check.
    ASSERT_GE(b.size(), 76u);
    EXPECT_EQ(0x4Cu, L32(b, 0));
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(0, memcmp(b.data() + 4, clsid, 16));
    // The sum is 0x72. Bit 0x01 (an item list) is clear, so LinkInfo starts right after the header
    // at 76, and bit 0x80 (Unicode) is clear, so the strings take one byte per character.
    EXPECT_EQ(0x02u | 0x10u | 0x20u | 0x40u, L32(b, 20)); // LinkInfo, working dir, arguments, icon
    EXPECT_EQ(0x20u, L32(b, 24));                         // archive
    // The time is 64 bits in two halves, at 44 and 48; one half may be zero, so they are joined
    // before the test.
    EXPECT_NE(0u, L32(b, 52 - 8) | L32(b, 52 - 4));       // write time of the target
    EXPECT_EQ(1234u, L32(b, 52));
    EXPECT_EQ(1u, L32(b, 56));
    EXPECT_EQ(3u, L32(b, 60));

    // LinkInfo with the volume and the local base path.
    size_t li = 76, mida = L32(b, li);
    ASSERT_LE(li + mida, b.size());
    EXPECT_EQ(0x1Cu, L32(b, li + 4));
    EXPECT_EQ(1u, L32(b, li + 8));
    // Offsets inside LinkInfo count from its own start, hence the li added to each one.
    size_t vol = li + L32(b, li + 12);
    EXPECT_EQ(3u, L32(b, vol + 4)); // fixed drive
    EXPECT_EQ("C:\\My Suite\\do32.exe", Text(b, li + L32(b, li + 16)));
    // The common path suffix is empty because the local base path already holds the whole target.
    EXPECT_EQ("", Text(b, li + L32(b, li + 24)));

    // StringData in order, counted, without NUL; then the terminal block.
    size_t p = li + mida;
    // The format fixes this order and has no tags, so each string is found only by stepping over
    // the one before. "C:\Dades" has 8 characters: a count of 8, then 8 bytes, and p moves on by
    // 10.
    for (const std::string &s : {e.DirTreball, e.Arguments, e.FitxerIcona})
    {
        // An assertion, since a wrong count would put every later read at the wrong place.
        ASSERT_EQ(s.size(), L16(b, p));
        EXPECT_EQ(s, b.substr(p + 2, s.size()));
        p += 2 + s.size();
    }
    ASSERT_EQ(p + 4, b.size());
    EXPECT_EQ(0u, L32(b, p));

    KX_ENLLAC_SHELL r;
    // The name is given in other letter case than it was written with, so the reader must also
    // find the file as Windows would.
    ASSERT_TRUE(KxLlegeixEnllacShell("c:\\my suite\\1 keraxon.LNK", r));
    EXPECT_EQ(e.Desti, r.Desti);
    EXPECT_EQ(e.Arguments, r.Arguments);
    EXPECT_EQ(e.DirTreball, r.DirTreball);
    EXPECT_EQ(e.FitxerIcona, r.FitxerIcona);
    EXPECT_EQ(1, r.IndexIcona);
    EXPECT_EQ(3, r.MostraFinestra);
}

// Read by an independent reader of the format.
TEST_F(EnllacShell, LnkinfoReadsIt)
{
    if (system("command -v lnkinfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "lnkinfo is not installed";
    KX_ENLLAC_SHELL e;
    e.Desti = "C:\\KeraXon\\KeraV.exe";
    e.Arguments = "/DT=C:\\KeraXon /UNINSTALL";
    e.DirTreball = "C:\\Dades";
    e.FitxerIcona = "C:\\KeraXon\\do32.exe";
    e.IndexIcona = 1;
    ASSERT_TRUE(KxEscriuEnllacShell("C:\\a.lnk", e));
    // Standard error is merged into the output so that the search for "Error" below sees it too.
    std::string ordre = "lnkinfo '" + (c / "a.lnk").string() + "' 2>&1";
    // pclose as the deleter ends the pipe on every way out, a failed assertion included. Its exit
    // status is dropped; the verdict rests on the text alone.
    std::unique_ptr<FILE, int (*)(FILE *)> canal(popen(ordre.c_str(), "r"), pclose);
    ASSERT_TRUE(canal);
    std::string sortida;
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), canal.get()))
        sortida += buf.data();
    for (const char *s :
         {"C:\\KeraXon\\KeraV.exe", "/DT=C:\\KeraXon /UNINSTALL", "C:\\Dades", "C:\\KeraXon\\do32.exe"})
        EXPECT_NE(std::string::npos, sortida.find(s)) << s << "\n" << sortida;
    EXPECT_EQ(std::string::npos, sortida.find("Error")) << sortida;
}

TEST_F(EnllacShell, MinimalAndNetworkTargets)
{
    // The show command is given as written and as expected back: 7 is kept, while 5 comes back as
    // 1. The last two targets are network paths, one of them a bare share with nothing after it.
    struct Cas
    {
        const char *desti;
        int mostra, mostra_llegida;
    } casos[] = {
        {"C:\\KeraXon\\do32.exe", 7, 7},
        {"C:\\KeraXon\\do32.exe", 5, 1}, // not a show command a shortcut keeps
        {"\\\\servidor\\recurs\\KeraXon\\do32.exe", 1, 1},
        {"\\\\servidor\\recurs", 1, 1},
    };
    for (const Cas &k : casos)
    {
        KX_ENLLAC_SHELL e;
        e.Desti = k.desti;
        e.MostraFinestra = k.mostra;
        ASSERT_TRUE(KxEscriuEnllacShell("C:\\m.lnk", e)) << k.desti;
        std::string b = Llegeix(c / "m.lnk");
        // Strings left empty are not stored at all: their flag bits stay clear and only LinkInfo
        // remains.
        EXPECT_EQ(0x02u, L32(b, 20)) << k.desti;
        KX_ENLLAC_SHELL r;
        ASSERT_TRUE(KxLlegeixEnllacShell("C:\\m.lnk", r));
        EXPECT_EQ(k.desti, r.Desti);
        EXPECT_EQ(k.mostra_llegida, r.MostraFinestra);
        EXPECT_EQ("", r.Arguments);
        EXPECT_EQ("", r.DirTreball);
        EXPECT_EQ("", r.FitxerIcona);
    }
}

TEST_F(EnllacShell, RefusedTargetsAndBadFiles)
{
    KX_ENLLAC_SHELL e;
    // A target needs a drive or a server with a share. These are a relative name, nothing, a
    // server alone and a rooted path without a drive.
    for (const char *desti : {"do32.exe", "", "\\\\servidor", "\\KeraXon\\do32.exe"})
    {
        e.Desti = desti;
        EXPECT_FALSE(KxEscriuEnllacShell("C:\\x.lnk", e)) << desti;
        EXPECT_FALSE(fs::exists(c / "x.lnk")) << desti;
    }
    // The target now has an accepted form, so the refusal comes from the folder that does not
    // exist.
    e.Desti = "C:\\a.exe";
    EXPECT_FALSE(KxEscriuEnllacShell("C:\\no\\such\\x.lnk", e));

    KX_ENLLAC_SHELL r;
    EXPECT_FALSE(KxLlegeixEnllacShell("C:\\absent.lnk", r));
    // 100 bytes are more than the 76 of a header, so length alone cannot refuse it. 'L' is 0x4C,
    // so the first byte even matches, but the size field reads 0x4C4C4C4C.
    Escriu(c / "text.lnk", std::string(100, 'L'));
    EXPECT_FALSE(KxLlegeixEnllacShell("C:\\text.lnk", r));
    // Every cut of a good shortcut is refused, never read past its end.
    e.Arguments = "/X";
    e.DirTreball = "C:\\D";
    ASSERT_TRUE(KxEscriuEnllacShell("C:\\bo.lnk", e));
    std::string b = Llegeix(c / "bo.lnk");
    // The last cut tried is size - 5, which still loses a byte of the strings. Cuts that lose only
    // bytes of the 4-byte terminal block are left out.
    for (size_t n = 0; n + 4 < b.size(); ++n)
    {
        Escriu(c / "tallat.lnk", b.substr(0, n));
        EXPECT_FALSE(KxLlegeixEnllacShell("C:\\tallat.lnk", r)) << n;
    }
}

// Strings written by the shell's wide-character side.
TEST_F(EnllacShell, ReadsUnicodeStrings)
{
    std::string b;
    auto p16 = [&b](uint32_t v)
    {
        b.push_back(static_cast<char>(v));
        b.push_back(static_cast<char>(v >> 8));
    };
    auto p32 = [&](uint32_t v)
    {
        p16(v & 0xFFFF);
        p16(v >> 16);
    };
    p32(0x4C);
    const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    b.append(reinterpret_cast<const char *>(clsid), 16);
    p32(0x20 | 0x80);            // arguments, Unicode
    // 13 fields of 4 bytes make 52, which with 4 for the size, 16 for the class id and 4 for the
    // flags gives the 76 checked below.
    for (int i = 0; i < 13; ++i) // attributes, times, size, icon, show, hot key, reserved
        p32(0);
    // Offset 60 is the show command; 1 is the normal window.
    b[60] = 1;
    ASSERT_EQ(76u, b.size());
    // The count is in characters, not bytes: 3 stands before 6 bytes of UTF-16.
    p16(3);
    for (uint32_t c16 : {0x61u, 0xE0u, 0x20ACu})
        p16(c16);
    p32(0);
    Escriu(c / "u.lnk", b);
    KX_ENLLAC_SHELL r;
    ASSERT_TRUE(KxLlegeixEnllacShell("C:\\u.lnk", r));
    // The reader turns UTF-16 into Windows-1252: U+00E0 becomes E0 and U+20AC, the euro sign,
    // becomes 80. With no LinkInfo in the file the target stays empty.
    EXPECT_EQ("a\xE0\x80", r.Arguments);
    EXPECT_EQ("", r.Desti);
}
} // namespace
