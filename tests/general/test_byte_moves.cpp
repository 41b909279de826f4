/*
 * Exercises the functions that move a tail or a block inside an open file, change a file's length
 * and append one file to another. A test builds a file from a known byte pattern, calls the
 * function on an open stream or handle, closes or flushes it, and compares the bytes on disk with
 * a string cut together from the same pattern. Return codes, stream positions and the messages
 * gathered by Caixes() are checked as well. The moves past 2 GiB use sparse files, and there only
 * the moved tail is read back.
 */
#include "general/byte_moves.h"

#include "general/file_system.h"
#include "win32/files.h"
#include "win32/handles.h"

#include "test_ini_support.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
using kxini::IniTest;
using kxini::LlegeixBinari;
namespace fs = std::filesystem;

class ByteMovesTest : public IniTest
{
  protected:
    // Content of the file made by the latest Crea. Another call overwrites it, so a test with two
    // files must copy the first content before making the second.
    std::string original;

    // A file of `n` bytes 0, 1, 2 ... (mod 251, so that no block repeats on a block boundary).
    std::string Crea(const char *nom, size_t n)
    {
        original.clear();
        // Byte 4194304 gets 94 while byte 0 gets 0, so a piece written one 4 MiB block off cannot
        // pass as correct.
        for (size_t i = 0; i < n; i++)
            original += static_cast<char>(i % 251);
        kxini::EscriuBinari(dir / nom, original);
        return Nom(nom);
    }
};

TEST_F(ByteMovesTest, TailMovedDownShortensTheFile)
{
    // The stream position follows the data. Position 50 lies in the moved tail and goes down by 20
    // to 30; 20 lies in the removed bytes 10-29 and becomes the destination, 10; 5 is below both
    // offsets and stays.
    const long inicis[] = {50, 20, 5};
    const long finals[] = {30, 10, 5};
    for (int i = 0; i < 3; i++)
    {
        std::string nom = Crea("a.bin", 100);
        FILE *f = ObreFitxer(nom.c_str(), "r+b");
        ASSERT_NE(nullptr, f);
        fseek(f, inicis[i], SEEK_SET);
        EXPECT_EQ(0, MouCuaFitxer(f, 10, 30, nom.c_str()));
        EXPECT_EQ(finals[i], ftell(f));
        fclose(f);
        std::string ara = LlegeixBinari(dir / "a.bin");
        EXPECT_EQ(original.substr(0, 10) + original.substr(30), ara);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ByteMovesTest, TailMovedUpOpensAGap)
{
    // Position 50 rises with the tail to 70. Position 20 lies between source 10 and destination 30
    // and ends at the destination, not at 40 where its byte went.
    const long inicis[] = {50, 20, 5};
    const long finals[] = {70, 30, 5};
    for (int i = 0; i < 3; i++)
    {
        std::string nom = Crea("a.bin", 100);
        FILE *f = ObreFitxer(nom.c_str(), "r+b");
        ASSERT_NE(nullptr, f);
        fseek(f, inicis[i], SEEK_SET);
        EXPECT_EQ(0, MouCuaFitxer(f, 30, 10, nullptr));
        EXPECT_EQ(finals[i], ftell(f));
        fclose(f);
        std::string ara = LlegeixBinari(dir / "a.bin");
        // The file grows from 100 to 120 bytes, and the opened gap, bytes 10-29, keeps its old
        // content instead of being zeroed.
        EXPECT_EQ(original.substr(0, 30) + original.substr(10), ara);
    }
}

TEST_F(ByteMovesTest, TailMovesLargerThanTheWorkBufferKeepEveryByte)
{
    // Over two blocks of 4 MiB and a remainder, both ways.
    const size_t n = 2 * 4194304 + 12345;
    std::string nom = Crea("gran.bin", n);
    FILE *f = ObreFitxer(nom.c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, MouCuaFitxer(f, 1000, 7, nom.c_str()));
    fclose(f);
    std::string esperat = original.substr(0, 1000) + original.substr(7);
    ASSERT_EQ(esperat, LlegeixBinari(dir / "gran.bin"));
    f = ObreFitxer(nom.c_str(), "r+b");
    // Moving the tail back undoes the first move exactly: bytes 0-6 were never touched and the
    // tail that began at 7 is intact at 1000, so the whole original returns.
    ASSERT_EQ(0, MouCuaFitxer(f, 7, 1000, nom.c_str()));
    fclose(f);
    EXPECT_EQ(original, LlegeixBinari(dir / "gran.bin"));
}

TEST_F(ByteMovesTest, MovesUpKeepEveryByteWhereverThePiecesAreCut)
{
    // The pieces of a move up are cut where the destination crosses a multiple of the 4 MiB
    // block: destinations just below and on a boundary, a distance of one byte (source and
    // destination overlapping in every piece), and blocks that stop before the end.
    const int32_t B = 4194304;
    struct Caso
    {
        int32_t desti, font;
        uint32_t longitud; // LONGITUD_FINS_FINAL_FITXER: the tail
    } casos[] = {
        {B - 4, 3, LONGITUD_FINS_FINAL_FITXER},
        {B, 10, LONGITUD_FINS_FINAL_FITXER},
        {8, 7, LONGITUD_FINS_FINAL_FITXER},
        {B - 100, 50, 250},
        {B + 3, B - 3, 10},
    };
    std::string nom = Crea("amunt.bin", static_cast<size_t>(B) + 12345);
    const std::string abans = original;
    for (const Caso &c : casos)
    {
        SCOPED_TRACE(testing::Message() << c.desti << " <- " << c.font << " x " << c.longitud);
        // Each case starts from the same content, because the previous move changed the file and
        // some of the moves lengthen it.
        kxini::EscriuBinari(dir / "amunt.bin", abans);
        FILE *f = ObreFitxer(nom.c_str(), "r+b");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(0, MouBlocFitxer(f, c.desti, c.font, c.longitud, nom.c_str()));
        fclose(f);
        // Turns the tail marker into a real count: with the source at 3 the tail is B + 12342
        // bytes, while 250 and 10 stay as they are.
        const size_t l = std::min<size_t>(c.longitud, abans.size() - c.font);
        std::string esperat = abans;
        if (esperat.size() < c.desti + l) esperat.resize(c.desti + l);
        // The source bytes come from the untouched copy, so overlapping ranges get their values
        // from before the move. In the last case bytes B + 3 to B + 6 are both source and
        // destination.
        esperat.replace(c.desti, l, abans, c.font, l);
        // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of more than 4
        // MiB.
        EXPECT_TRUE(esperat == LlegeixBinari(dir / "amunt.bin"));
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ByteMovesTest, ABlockLargerThanTheWorkBufferMovesInTheMiddle)
{
    // A block in the middle, not to the end: the length stays.
    const size_t n = 2 * 4194304 + 12345;
    std::string nom = Crea("gran.bin", n);
    FILE *f = ObreFitxer(nom.c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    // The length is three bytes over one block, so a short second piece is needed. The source ends
    // at 4694307, well before the end of the file, and overlaps the destination.
    ASSERT_EQ(0, MouBlocFitxer(f, 100, 500000, 4194304 + 3, nom.c_str()));
    fclose(f);
    std::string esperat = original;
    esperat.replace(100, 4194304 + 3, original.substr(500000, 4194304 + 3));
    EXPECT_EQ(esperat, LlegeixBinari(dir / "gran.bin"));
}

TEST_F(ByteMovesTest, MovesThatChangeNothingOrOnlyTheLength)
{
    std::string nom = Crea("a.bin", 100);
    FILE *f = ObreFitxer(nom.c_str(), "r+b");
    EXPECT_EQ(0, MouBlocFitxer(f, 10, 10, 50, nullptr));
    EXPECT_EQ(0, MouBlocFitxer(f, 10, 20, 0, nullptr));
    // Destination 10 lies inside the 100 bytes, so the file is neither cut nor extended; with a
    // destination past the end, as in the later call with 150, it is extended.
    EXPECT_EQ(0, MouCuaFitxer(f, 10, 200, nullptr)); // source beyond the end
    // The file is read next through another stream while this one is still open, so buffered
    // writes have to reach it first.
    fflush(f);
    EXPECT_EQ(original, LlegeixBinari(dir / "a.bin"));
    // A move down whose destination lies beyond the end extends the file to it.
    EXPECT_EQ(0, MouCuaFitxer(f, 150, 300, nullptr));
    fclose(f);
    EXPECT_EQ(original + std::string(50, '\0'), LlegeixBinari(dir / "a.bin"));
    // The source at the very end: the file is cut at the destination.
    f = ObreFitxer(nom.c_str(), "r+b");
    EXPECT_EQ(0, MouCuaFitxer(f, 40, 150, nullptr));
    fclose(f);
    EXPECT_EQ(original.substr(0, 40), LlegeixBinari(dir / "a.bin"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ByteMovesTest, MoveBeyondTwoGigabytesIsRefusedBeforeWriting)
{
    std::string nom = Crea("a.bin", 100);
    FILE *f = ObreFitxer(nom.c_str(), "r+b");
    // The 100 bytes would end at 2147483700, which is 53 past the largest signed 32-bit value. The
    // call returns 1 with one message and leaves the file as it was.
    EXPECT_EQ(1, MouCuaFitxer(f, 2147483600, 0, nom.c_str()));
    fclose(f);
    EXPECT_EQ(original, LlegeixBinari(dir / "a.bin"));
    EXPECT_EQ(Caixes(), std::vector<std::string>{
                            "The file size is greater than 2 Gbyte. This is not currently supported."});
}

TEST_F(ByteMovesTest, FailuresNameTheFileWhenGiven)
{
    std::string nom = Crea("a.bin", 100);
    // A stream opened for reading only cannot be written.
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    // The message takes its name from the last argument, not from the path that was opened; with
    // null it leaves the name out.
    EXPECT_EQ(1, MouCuaFitxer(f, 10, 30, "A.BIN"));
    EXPECT_EQ(1, MouCuaFitxer(f, 10, 30, nullptr));
    fclose(f);
    EXPECT_EQ(Caixes(), (std::vector<std::string>{"Write error in file A.BIN. Disk error? Network error?",
                                                  "Write error. Disk error? Network error?"}));
}

TEST_F(ByteMovesTest, LengthChanges)
{
    std::string nom = Crea("a.bin", 100);
    FILE *f = ObreFitxer(nom.c_str(), "r+b");
    fseek(f, 90, SEEK_SET);
    EXPECT_EQ(0, CanviaMidaFitxerObert(f, 50));
    // The position, 90, was past the new length of 50, so it is set to 49, the last remaining
    // byte.
    EXPECT_EQ(49, ftell(f));
    EXPECT_EQ(-1, CanviaMidaFitxerObert(f, -1));
    // On success this variant returns the stream itself; the ten added bytes read as zeros.
    EXPECT_EQ(f, AjustaMidaFitxerObert(f, 60));
    fclose(f);
    EXPECT_EQ(original.substr(0, 50) + std::string(10, '\0'), LlegeixBinari(dir / "a.bin"));

    EXPECT_EQ(0, CanviaMidaFitxer(nom.c_str(), 0));
    EXPECT_EQ(0u, fs::file_size(dir / "a.bin"));
    EXPECT_EQ(-1, CanviaMidaFitxer(Nom("missing.bin").c_str(), 10));

    HANDLE h = CreateFile(nom.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(0, CanviaMidaFitxerHandle(h, 0));
    EXPECT_EQ(0, CanviaMidaFitxerHandle(h, 30));
    // A negative length is refused and leaves the 30 bytes in place.
    EXPECT_EQ(-1, CanviaMidaFitxerHandle(h, -5));
    CloseHandle(h);
    EXPECT_EQ(30u, fs::file_size(dir / "a.bin"));
}

TEST_F(ByteMovesTest, AppendOneFileToAnother)
{
    std::string a = Crea("a.bin", 70);
    // The next Crea overwrites `original`, and the expected result needs both contents.
    std::string primer = original;
    std::string b = Crea("b.bin", 5000);
    FILE *fa = ObreFitxer(a.c_str(), "r+b");
    FILE *fb = ObreFitxer(b.c_str(), "rb");
    // Starting the source stream at 123 shows that the append still copies all of it from byte 0
    // and then puts the position back.
    fseek(fb, 123, SEEK_SET);
    EXPECT_EQ(0, AfegeixFitxerAlFinal(fa, fb, a.c_str(), b.c_str()));
    EXPECT_EQ(123, ftell(fb));
    fclose(fa);
    fclose(fb);
    EXPECT_EQ(primer + original, LlegeixBinari(dir / "a.bin"));

    kxini::EscriuBinari(dir / "buit.bin", "");
    fa = ObreFitxer(a.c_str(), "r+b");
    fb = ObreFitxer(Nom("buit.bin").c_str(), "rb");
    // An empty source counts as success and leaves the destination unchanged.
    EXPECT_EQ(0, AfegeixFitxerAlFinal(fa, fb, nullptr, nullptr));
    fclose(fa);
    fclose(fb);
    EXPECT_EQ(primer + original, LlegeixBinari(dir / "a.bin"));

    // A destination open for reading only.
    fa = ObreFitxer(a.c_str(), "rb");
    fb = ObreFitxer(b.c_str(), "rb");
    EXPECT_EQ(1, AfegeixFitxerAlFinal(fa, fb, "A.BIN", "B.BIN"));
    fclose(fa);
    fclose(fb);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Write error in file A.BIN. Disk error? Network error?"});
}
} // namespace

namespace
{
// A sparse file whose last `cola` bytes, starting at `inici` (past 2 GiB), are a known pattern.
std::string CuaDispersa(const std::string &nom, int64_t inici, size_t cola)
{
    std::string patro;
    for (size_t i = 0; i < cola; i++)
        patro += static_cast<char>(i % 251);
    FILE *f = ObreFitxer(nom.c_str(), "w+b");
    EXPECT_NE(nullptr, f);
    // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value,
    // so a null stream has to be stopped here.
    if (!f) return patro;
    EXPECT_EQ(0, fseeko(f, static_cast<off_t>(inici), SEEK_SET));
    EXPECT_EQ(cola, fwrite(patro.data(), 1, cola, f));
    fclose(f);
    return patro;
}

std::string LlegeixA(FILE *f, int64_t posicio, size_t n)
{
    // A failed seek or a short read gives an empty string, which cannot equal the non-empty
    // pattern, so the caller's comparison fails.
    std::string s(n, '\0');
    if (fseeko(f, static_cast<off_t>(posicio), SEEK_SET) != 0 || fread(s.data(), 1, n, f) != n) return {};
    return s;
}
} // namespace

TEST_F(ByteMovesTest, TailMovesPastTwoGigabytesWithWideOffsets)
{
    // Sparse files: only the tail is written and moved. Up across nothing, up and down across the
    // 2 GiB line, and a tail longer than the 4 MiB block.
    const int64_t G2 = int64_t(1) << 31;
    // The second case starts 150 bytes below the 2 GiB line and ends above it; the third goes 70
    // bytes down across it. In the last, the distance is 4194337 and the tail 4195081, so source
    // and destination overlap by 744 bytes.
    struct CAS
    {
        int64_t inici, desti;
        size_t cola;
    } casos[] = {{G2 + 100, G2 + 1000, 300},
                 {G2 - 150, G2 + 7, 400},
                 {G2 + 50, G2 - 20, 400},
                 {G2 + 10, G2 + 10 + 4194304 + 33, 4194304 + 777}};
    const std::string nom = Nom("dispers.bin");
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.desti - c.inici);
        const std::string patro = CuaDispersa(nom, c.inici, c.cola);
        FILE *f = ObreFitxer(nom.c_str(), "r+b");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(0, fseeko(f, 0, SEEK_SET));
        ASSERT_EQ(0, MouCuaFitxer64(f, c.desti, c.inici, nom.c_str()));
        EXPECT_EQ(0, ftello(f)); // a position below both stays
        ASSERT_EQ(0, fseeko(f, 0, SEEK_END));
        // The end of the file must follow the tail: a move up lengthens the file and a move down
        // cuts off what is left behind.
        EXPECT_EQ(c.desti + static_cast<int64_t>(c.cola), ftello(f));
        EXPECT_EQ(patro, LlegeixA(f, c.desti, c.cola));
        fclose(f);
    }
    fs::remove(dir / "dispers.bin");
    EXPECT_TRUE(Caixes().empty());
}
