// The memory-buffered file: loading, stream operations on the block, growth, text kind, the
// write-back at the close and the byte moves.
#include "kx_test_full_disk.h"
#include "filetools_support.h"

#include "general/byte_moves.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/memory_file.h"
#include "win32/global_memory.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace kxeines;

namespace
{
// Repeats A to Z, so the byte at any offset is known: offset 98 gives 98 % 26 = 20, the letter U.
std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>('A' + i % 26);
    return s;
}

// Adds to the file tools fixture a count of the global blocks alive at the start, which tests
// compare after closing to show that the record and its data were both released.
class FitxerMemoriaTest : public EinesFitxersTest
{
  protected:
    size_t blocs_inicials = 0;
    void SetUp() override
    {
        EinesFitxersTest::SetUp();
        blocs_inicials = KxNombreBlocsGlobals();
    }
    FITXER_MEMORIA *Obre(const char *nom, const char *mode)
    {
        return ObreFitxerMemoria(Nom(nom).c_str(), mode);
    }
    // Offset of the current position in the data. It subtracts integers rather than pointers
    // because posicio may lie beyond the block after a seek, and dades may be null.
    static uint32_t Posicio(const FITXER_MEMORIA *f)
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f->posicio) -
                                     reinterpret_cast<uintptr_t>(f->dades));
    }
};

TEST_F(FitxerMemoriaTest, ReadsTheWholeFileAndReadsAreAllOrNothing)
{
    Escriu("a.bin", Bytes(100));
    FITXER_MEMORIA *f = Obre("a.bin", "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(100u, f->longitud);
    EXPECT_EQ(100u, f->longitud_inicial);
    // A loaded file gets a block of exactly its length; the larger steps come with writing.
    EXPECT_EQ(100u, f->capacitat);
    EXPECT_EQ('r', f->acces);
    EXPECT_EQ('b', f->tipus);

    char buffer[16] = {};
    // Three items of 3 bytes; the result counts items, not bytes.
    EXPECT_EQ(3u, LlegeixFitxerMemoria(buffer, 3, 3, f));
    EXPECT_EQ(std::string("ABCDEFGHI"), std::string(buffer, 9));
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, 91, 0));
    // An incomplete item is not delivered and the position stays at 91, so the 9 remaining bytes
    // can still be read by the next call.
    EXPECT_EQ(0u, LlegeixFitxerMemoria(buffer, 10, 1, f)); // 9 remain
    EXPECT_EQ(91u, Posicio(f));
    EXPECT_EQ(1u, LlegeixFitxerMemoria(buffer, 9, 1, f));
    EXPECT_EQ(-1, LlegeixCaracterFitxerMemoria(f));
    // Origins are 0 for the start, 1 for the current position and 2 for the end, so this lands on
    // 100 - 2 = 98.
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, -2, 2));
    EXPECT_EQ('U', LlegeixCaracterFitxerMemoria(f)); // byte 98
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(0, TancaFitxerMemoria(nullptr));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(blocs_inicials, KxNombreBlocsGlobals());
}

// With read access the target must lie between 0 and the length, the end included. With write
// access it may go past the end, but not before the start. An origin other than 0, 1 or 2, such as
// 3, is refused.
TEST_F(FitxerMemoriaTest, SeekRulesDependOnAccess)
{
    Escriu("a.bin", Bytes(100));
    struct Cas
    {
        const char *mode;
        int64_t desplacament;
        int origen;
        int esperat;
    } casos[] = {
        {"rb", 100, 0, 0}, {"rb", 101, 0, -1}, {"rb", 1, 2, -1},    {"rb", 0, 2, 0},
        {"rb", -1, 0, -1}, {"rb", 5, 3, -1},   {"rb", -101, 2, -1}, {"r+b", 101, 0, 0},
        {"r+b", 1, 2, 0},  {"r+b", -1, 0, -1}, {"r+b", 10, 1, 0},   {"r+b", -11, 1, -1},
    };
    // Opened anew for every case, so the moves relative to origin 1 start from 0: 10 is accepted
    // and -11 is not.
    for (const Cas &c : casos)
    {
        FITXER_MEMORIA *f = Obre("a.bin", c.mode);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.esperat, PosicionaFitxerMemoria(f, c.desplacament, c.origen))
            << c.mode << " " << c.desplacament << " " << c.origen;
        TancaFitxerMemoria(f);
    }
}

// The capacity is always above the length: 65535 bytes fit in 65536, but exactly 65536 already
// takes the next step, 524288. Likewise 524288 goes on to 1048576.
TEST_F(FitxerMemoriaTest, CapacityGrowsInFixedSteps)
{
    struct Cas
    {
        size_t escrits;
        uint32_t capacitat;
    } casos[] = {{1, 65536}, {65535, 65536}, {65536, 524288}, {524288, 1048576}, {1048577, 16777216}};
    for (const Cas &c : casos)
    {
        FITXER_MEMORIA *f = Obre("nou.bin", "w+b");
        ASSERT_NE(nullptr, f);
        // A new file has no block until something is written to it.
        EXPECT_EQ(nullptr, f->dades);
        std::string dades = Bytes(c.escrits);
        EXPECT_EQ(1u, EscriuFitxerMemoria(dades.data(), dades.size(), 1, f));
        EXPECT_EQ(c.capacitat, f->capacitat) << c.escrits;
        EXPECT_EQ(c.escrits, f->longitud);
        EXPECT_EQ(0, TancaFitxerMemoria(f));
        EXPECT_EQ(dades, Llegeix("nou.bin"));
    }
}

// Bytes past the end of the data may be leftovers in the block, so the write has to clear the gap
// itself. Here offsets 10 to 499 held the letter A before the shortening.
TEST_F(FitxerMemoriaTest, WritesAfterSeekingBeyondTheEndFillTheGapWithZeros)
{
    FITXER_MEMORIA *f = Obre("nou.bin", "w+b");
    ASSERT_NE(nullptr, f);
    std::string a(1000, 'A');
    ASSERT_EQ(1u, EscriuFitxerMemoria(a.data(), a.size(), 1, f));
    // The block keeps old bytes beyond the new end once it grows again.
    ASSERT_EQ(0, CanviaMidaFitxerMemoria(f, 10));
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, 500, 0));
    ASSERT_EQ('X', EscriuCaracterFitxerMemoria('X', f));
    // The length follows the last byte written, offset 500, and not the seek, which alone adds
    // nothing.
    EXPECT_EQ(501u, f->longitud);
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(std::string(10, 'A') + std::string(490, '\0') + "X", Llegeix("nou.bin"));
}

TEST_F(FitxerMemoriaTest, TextKindWritesCrLfAndReadsLf)
{
    FITXER_MEMORIA *f = Obre("t.txt", "wt");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ('t', f->tipus);
    // The result is one item as asked, although the line feed became CR LF and 4 bytes were
    // stored.
    EXPECT_EQ(1u, EscriuFitxerMemoria("a\nb", 3, 1, f));
    EXPECT_EQ(4u, f->longitud);
    // Writing an empty string counts as success and stores nothing.
    EXPECT_EQ(1, EscriuCadenaFitxerMemoria("", f));
    // Returns the 6 characters formatted, not the 7 bytes stored after the line feed is expanded.
    EXPECT_EQ(6, EscriuFormatFitxerMemoria(f, "%s=%d\n", "cl", 42));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ("a\r\nbcl=42\r\n", Llegeix("t.txt"));

    f = Obre("t.txt", "rt");
    ASSERT_NE(nullptr, f);
    char buffer[8];
    // The filler makes any byte that the read leaves untouched visible; the zero expected at index
    // 3 can then only come from the read.
    memset(buffer, '#', sizeof buffer);
    // The size counts bytes in the file: the 4 bytes a, CR, LF, b give 3 characters once CR is
    // dropped. The freed place is filled with a zero, the result is still 4 and the position moves
    // by 4.
    EXPECT_EQ(4u, LlegeixFitxerMemoria(buffer, 1, 4, f));
    EXPECT_EQ(0, memcmp("a\nb\0", buffer, 4));
    EXPECT_EQ(4u, Posicio(f));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
}

// Read access does not stop writes or shortening; they work on the data in memory and the close
// discards them.
TEST_F(FitxerMemoriaTest, ReadOnlyFilesNeverChangeOnDisk)
{
    Escriu("a.bin", Bytes(100));
    FITXER_MEMORIA *f = Obre("a.bin", "rb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(1u, EscriuFitxerMemoria("zzz", 3, 1, f)); // only the memory changes
    EXPECT_EQ(0, CanviaMidaFitxerMemoria(f, 10));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(Bytes(100), Llegeix("a.bin"));
}

TEST_F(FitxerMemoriaTest, ShorteningIsWrittenAtTheClose)
{
    Escriu("a.bin", Bytes(100));
    FITXER_MEMORIA *f = Obre("a.bin", "r+b");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, CanviaMidaFitxerMemoria(f, 200)); // larger: nothing changes
    EXPECT_EQ(100u, f->longitud);
    EXPECT_EQ(0, CanviaMidaFitxerMemoria(f, 40));
    EXPECT_EQ(40u, f->longitud);
    // Shortening also cuts the capacity down to the new length, so the next write beyond it has to
    // grow the block again.
    EXPECT_EQ(40u, f->capacitat);
    EXPECT_EQ(0u, Posicio(f));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(Bytes(40), Llegeix("a.bin"));

    f = Obre("a.bin", "r+b");
    ASSERT_NE(nullptr, f);
    // Size 0 gives up the block altogether. The close must still cut the file on disk to nothing,
    // even with no data to write.
    EXPECT_EQ(0, CanviaMidaFitxerMemoria(f, 0));
    EXPECT_EQ(nullptr, f->dades);
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(0u, fs::file_size(dir / "a.bin"));
}

// Append modes load what exists and place the position at its end. The access is recorded as w,
// the same as for the update modes.
TEST_F(FitxerMemoriaTest, AppendModesStartAtTheEndAndCreateMissingFiles)
{
    Escriu("a.txt", "abc");
    FITXER_MEMORIA *f = Obre("a.txt", "ab");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(3u, Posicio(f));
    EXPECT_EQ('w', f->acces);
    EXPECT_EQ(1, EscriuCadenaFitxerMemoria("def", f));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ("abcdef", Llegeix("a.txt"));

    // A missing file is no error here, unlike in the r modes; the text kind then turns the 2
    // characters into 3 bytes.
    f = Obre("nou.txt", "a+t");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(1, EscriuCadenaFitxerMemoria("x\n", f));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ("x\r\n", Llegeix("nou.txt"));
}

// The mode is reduced to two letters: acces is w as soon as a plus is present, and tipus is b
// unless t is given. The plus may stand before or after the kind. An unknown letter, or an empty
// mode, makes the open fail.
TEST_F(FitxerMemoriaTest, ModesAndMissingFiles)
{
    Escriu("a.bin", "abc");
    struct Cas
    {
        const char *mode;
        bool obert;
        char acces;
        char tipus;
    } casos[] = {
        {"r", true, 'r', 'b'},   {"rb", true, 'r', 'b'},  {"rt", true, 'r', 't'}, {"r+", true, 'w', 'b'},
        {"r+t", true, 'w', 't'}, {"rb+", true, 'w', 'b'}, {"x", false, 0, 0},     {"rz", false, 0, 0},
        {"", false, 0, 0},       {"r+q", false, 0, 0},
    };
    for (const Cas &c : casos)
    {
        FITXER_MEMORIA *f = Obre("a.bin", c.mode);
        EXPECT_EQ(c.obert, f != nullptr) << c.mode;
        if (!f) continue;
        EXPECT_EQ(c.acces, f->acces) << c.mode;
        EXPECT_EQ(c.tipus, f->tipus) << c.mode;
        TancaFitxerMemoria(f);
    }
    EXPECT_EQ(nullptr, Obre("absent.bin", "rb"));
    EXPECT_EQ(nullptr, Obre("absent.bin", "r+b"));
    // Opening for update must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(dir / "absent.bin"));
    // A failed open is left for the caller to report: it gives null without a message and keeps no
    // block.
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(blocs_inicials, KxNombreBlocsGlobals());
}

TEST_F(FitxerMemoriaTest, NothingWrittenLeavesTheFileAlone)
{
    Escriu("a.bin", Bytes(100));
    // Sets a write time far in the past, so that a write-back at the close would be seen even if
    // it stored the same bytes.
    FixaHoraEscriptura("a.bin", 1000000000);
    FITXER_MEMORIA *f = Obre("a.bin", "r+b");
    ASSERT_NE(nullptr, f);
    char c[4];
    EXPECT_EQ(1u, LlegeixFitxerMemoria(c, 4, 1, f));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    struct stat st;
    ASSERT_EQ(0, stat((dir / "a.bin").c_str(), &st));
    EXPECT_EQ(1000000000, st.st_mtime);
}

TEST_F(FitxerMemoriaTest, AFailedWriteBackKeepsTheFileAsItWas)
{
    Escriu("a.bin", Bytes(100));
    FITXER_MEMORIA *f = Obre("a.bin", "r+b");
    ASSERT_NE(nullptr, f);
    std::string gran(5000, 'x');
    ASSERT_EQ(1u, EscriuFitxerMemoria(gran.data(), gran.size(), 1, f));

    // Writes beyond 1000 bytes fail as on a full disk.
    KxDiscPle disc(1000);
    ASSERT_TRUE(disc.Actiu());
    // The result is kept and the limit lifted before anything is checked, so the shortage covers
    // the close alone.
    int r = TancaFitxerMemoria(f);
    disc.Allibera();

    EXPECT_EQ(-1, r);
    EXPECT_EQ(Bytes(100), Llegeix("a.bin"));
    // Counts whatever else is in the directory; a.bin was the sole file put there.
    size_t entrades = 0;
    for (auto &e : fs::directory_iterator(dir))
        entrades += e.path().filename() != "a.bin";
    EXPECT_EQ(0u, entrades) << "no temporary file is left behind";
    // The record and its data are released even though the close reports failure, so the caller
    // must not close it again.
    EXPECT_EQ(blocs_inicials, KxNombreBlocsGlobals());
}

// The write starts 2 bytes before the end and runs 2 past it, giving 98 + 4 = 102 bytes. The
// directory must hold a single entry afterwards.
TEST_F(FitxerMemoriaTest, TheWriteBackReplacesTheFileWhole)
{
    Escriu("a.bin", Bytes(100));
    FITXER_MEMORIA *f = Obre("a.bin", "r+b");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, 98, 0));
    ASSERT_EQ(1u, EscriuFitxerMemoria("1234", 4, 1, f));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(Bytes(98) + "1234", Llegeix("a.bin"));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(FitxerMemoriaTest, OutOfMemoryFailsTheCallAndKeepsTheData)
{
    Escriu("a.bin", Bytes(100));
    FITXER_MEMORIA *f = Obre("a.bin", "r+b");
    ASSERT_NE(nullptr, f);
    // Allows 1000 more bytes, too few for a block that takes in the 5000 written below.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 1000);
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, 0, 2));
    std::string gran(5000, 'x');
    EXPECT_EQ(0u, EscriuFitxerMemoria(gran.data(), gran.size(), 1, f));
    EXPECT_EQ(std::vector<std::string>{"Out of memory"}, Caixes());
    // The failed write leaves length, position and contents as they were, so the file can be used
    // further and closed normally.
    EXPECT_EQ(100u, f->longitud);
    EXPECT_EQ(100u, Posicio(f));
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, 0, 0));
    char buffer[100];
    EXPECT_EQ(1u, LlegeixFitxerMemoria(buffer, 100, 1, f));
    EXPECT_EQ(Bytes(100), std::string(buffer, 100));
    KxFixaLimitMemoriaGlobal(0);
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(Bytes(100), Llegeix("a.bin"));

    KxGravadoraBuida();
    // Room for the record and 50 bytes more: the first allocation can succeed but the 100 bytes of
    // data cannot, so the open fails halfway.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + sizeof(FITXER_MEMORIA) + 50);
    EXPECT_EQ(nullptr, Obre("a.bin", "rb"));
    EXPECT_EQ(std::vector<std::string>{"Out of memory"}, Caixes());
}

TEST_F(FitxerMemoriaTest, LoadsAnOpenStream)
{
    Escriu("a.bin", "hello");
    Escriu("buit.bin", "");
    struct Cas
    {
        // With nul set, a zero byte is added after the data and not counted in longitud. That is
        // why an empty file yields a block only with nul, and a null pointer without it, both
        // counting as success.
        const char *nom;
        bool nul;
        uint32_t longitud;
        bool bloc;
    } casos[] = {{"a.bin", false, 5, true},
                 {"a.bin", true, 5, true},
                 {"buit.bin", false, 0, false},
                 {"buit.bin", true, 0, true}};
    for (const Cas &c : casos)
    {
        FILE *f = ObreFitxer(Nom(c.nom).c_str(), "rb");
        ASSERT_NE(nullptr, f);
        // Values that no successful load would leave behind, so the checks prove that both outputs
        // were written, also for the empty file.
        void *bloc = reinterpret_cast<void *>(1);
        uint32_t longitud = 99;
        EXPECT_EQ(1, CarregaFitxerObertAMemoria(f, &bloc, &longitud, c.nul));
        fclose(f);
        EXPECT_EQ(c.longitud, longitud);
        ASSERT_EQ(c.bloc, bloc != nullptr) << c.nom << c.nul;
        if (!bloc) continue;
        if (c.longitud)
        {
            EXPECT_EQ(0, memcmp(bloc, "hello", 5));
        }
        if (c.nul)
        {
            EXPECT_EQ('\0', static_cast<char *>(bloc)[c.longitud]);
        }
        // The loaded block belongs to the caller, who releases it as a global block.
        AlliberaGlobal(bloc);
    }
    void *bloc;
    uint32_t longitud;
    // A null stream gives 0 and shows the read error.
    EXPECT_EQ(0, CarregaFitxerObertAMemoria(nullptr, &bloc, &longitud, false));
    EXPECT_EQ(std::vector<std::string>{"Read error. File corrupted?"}, Caixes());
}

// The same move is made on a stream and on a memory file with equal contents, and the stream
// serves as reference for both the resulting bytes and the final position. The cases start before,
// inside and after the moved part, move up and down, and include a source past the end.
TEST_F(FitxerMemoriaTest, ByteMovesMatchThoseOfAStream)
{
    struct Cas
    {
        // A length of 0x7FFFFFFF exceeds the file and so takes everything from font to the end; 20
        // and 10 move a bounded block.
        int32_t desti, font;
        uint32_t longitud;
        int64_t posicio;
    } casos[] = {
        {10, 30, 0x7FFFFFFF, 50}, {10, 30, 0x7FFFFFFF, 20}, {10, 30, 0x7FFFFFFF, 5}, {30, 10, 0x7FFFFFFF, 50},
        {30, 10, 0x7FFFFFFF, 20}, {5, 60, 20, 70},          {60, 5, 20, 0},          {20, 20, 10, 3},
        {10, 150, 0x7FFFFFFF, 7}, {0, 99, 0x7FFFFFFF, 100},
    };
    for (const Cas &c : casos)
    {
        Escriu("s.bin", Bytes(100));
        Escriu("m.bin", Bytes(100));
        FILE *s = ObreFitxer(Nom("s.bin").c_str(), "r+b");
        ASSERT_NE(nullptr, s);
        fseek(s, static_cast<long>(c.posicio), SEEK_SET);
        EXPECT_EQ(0, MouBlocFitxer(s, c.desti, c.font, c.longitud, nullptr));
        // Read before fclose, after which the stream can no longer be asked.
        long posicio_flux = ftell(s);
        fclose(s);

        FITXER_MEMORIA *m = Obre("m.bin", "r+b");
        ASSERT_NE(nullptr, m);
        ASSERT_EQ(0, PosicionaFitxerMemoria(m, c.posicio, 0));
        EXPECT_EQ(0, MouBlocFitxerMemoria(m, c.desti, c.font, c.longitud, nullptr));
        EXPECT_EQ(posicio_flux, static_cast<long>(Posicio(m)))
            << c.desti << " " << c.font << " " << c.posicio;
        EXPECT_EQ(0, TancaFitxerMemoria(m));
        EXPECT_EQ(Llegeix("s.bin"), Llegeix("m.bin")) << c.desti << " " << c.font;
    }
    // The worked example: the tail from 30 moved down to 10.
    Escriu("m.bin", Bytes(100));
    FITXER_MEMORIA *m = Obre("m.bin", "r+b");
    EXPECT_EQ(0, MouCuaFitxerMemoria(m, 10, 30, nullptr));
    // The 70 bytes from offset 30 now start at 10, and the file ends after them: 10 + 70 = 80.
    EXPECT_EQ(80u, m->longitud);
    TancaFitxerMemoria(m);
    EXPECT_EQ(Bytes(100).substr(0, 10) + Bytes(100).substr(30), Llegeix("m.bin"));
    EXPECT_TRUE(Caixes().empty());
}

// Offsets count stored bytes and no line ends are translated, although the kind is text. The 8
// bytes from offset 2 are copied to 6, so the first 6 bytes stay and the file grows from 10 to 14.
TEST_F(FitxerMemoriaTest, ByteMovesOnATextFileMoveBytes)
{
    Escriu("t.txt", "ab\r\ncd\r\nef");
    FITXER_MEMORIA *m = Obre("t.txt", "r+t");
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(0, MouCuaFitxerMemoria(m, 6, 2, nullptr));
    EXPECT_EQ(0, TancaFitxerMemoria(m));
    EXPECT_EQ(std::string("ab\r\ncd") + "\r\ncd\r\nef", Llegeix("t.txt"));
}

TEST_F(FitxerMemoriaTest, ByteMoveWithoutMemoryShowsTheMessage)
{
    Escriu("m.bin", Bytes(100));
    FITXER_MEMORIA *m = Obre("m.bin", "r+b");
    ASSERT_NE(nullptr, m);
    // The move needs working memory even when it makes the file shorter, and 10 bytes are not
    // enough.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 10);
    // A nonzero result tells of the failure; the length checked afterwards shows that the file was
    // not cut.
    EXPECT_EQ(1, MouCuaFitxerMemoria(m, 10, 30, "m.bin"));
    EXPECT_EQ(std::vector<std::string>{"Out of memory"}, Caixes());
    KxFixaLimitMemoriaGlobal(0);
    EXPECT_EQ(100u, m->longitud);
    TancaFitxerMemoria(m);
}

TEST_F(FitxerMemoriaTest, ReleasingTheDataLeavesAnEmptyFile)
{
    Escriu("a.bin", Bytes(10));
    FITXER_MEMORIA *f = Obre("a.bin", "rb");
    ASSERT_NE(nullptr, f);
    // Gives up the data but not the record: the file then reads as empty and still has to be
    // closed.
    AlliberaDadesFitxerMemoria(f);
    EXPECT_EQ(nullptr, f->dades);
    EXPECT_EQ(-1, LlegeixCaracterFitxerMemoria(f));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(blocs_inicials, KxNombreBlocsGlobals());
}

TEST_F(FitxerMemoriaTest, TablesUseMemoryFilesByDefault)
{
    EXPECT_EQ(1, DonaGestioMemoriaTaules());
}
// Large read-only files are mapped; these cover the mapping's own edges.
class FitxerMapatTest : public FitxerMemoriaTest
{
  protected:
    // 1 MiB, large enough for a read-only open to be mapped.
    static constexpr size_t kMida = 1u << 20;
    std::string contingut = Bytes(kMida);
    void SetUp() override
    {
        FitxerMemoriaTest::SetUp();
        // Not a multiple of the page: the last page is partly past the end.
        contingut.resize(kMida - 123);
        // The letters repeat every 26 bytes, so a counter is laid over them every 4093 bytes. As
        // 4093 is 3 less than a 4096-byte page, the marks fall at another offset in each page, and
        // data taken from a wrong page shows.
        for (size_t i = 0; i < contingut.size(); i += 4093)
            contingut[i] = static_cast<char>(i / 4093);
        Escriu("gran.bin", contingut);
    }
};

TEST_F(FitxerMapatTest, ReadsAcrossPageBoundariesAndTheEnd)
{
    FITXER_MEMORIA *f = Obre("gran.bin", "rb");
    ASSERT_NE(nullptr, f);
    // A mapa that is not null marks the mapped road; dades and longitud are used in the same way
    // as for a loaded file.
    EXPECT_NE(nullptr, f->mapa);
    // The one extra block counted next is the record itself.
    EXPECT_EQ(contingut.size(), f->longitud);
    // No owned copy of the data.
    EXPECT_EQ(blocs_inicials + 1, KxNombreBlocsGlobals());
    const size_t fi = contingut.size();
    struct Cas
    {
        // The cases cross the borders at 4096 and 65536, end exactly at the last byte, and ask for
        // one byte too many (11 where 10 remain).
        size_t posicio, n;
        bool llegeix;
    } casos[] = {
        {4096 - 7, 20, true}, {65536 - 1, 2, true}, {fi - 300, 300, true},
        {fi - 1, 1, true},    {fi - 10, 11, false}, {0, fi, true},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.posicio);
        std::string buffer(c.n, '?');
        ASSERT_EQ(0, PosicionaFitxerMemoria(f, static_cast<int64_t>(c.posicio), 0));
        EXPECT_EQ(c.llegeix ? 1u : 0u, LlegeixFitxerMemoria(buffer.data(), c.n, 1, f));
        if (c.llegeix)
        {
            EXPECT_EQ(contingut.substr(c.posicio, c.n), buffer);
            EXPECT_EQ(c.posicio + c.n, Posicio(f));
        }
        else
            EXPECT_EQ(c.posicio, Posicio(f));
    }
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, -1, 2));
    // Characters come back as 0 to 255, which keeps them apart from the -1 of the end; without the
    // cast a high byte would compare as negative where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(contingut.back()), LlegeixCaracterFitxerMemoria(f));
    EXPECT_EQ(-1, LlegeixCaracterFitxerMemoria(f));
    // Running into the normal end is not taken for a file that was cut.
    EXPECT_FALSE(FitxerMemoriaTallat(f));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(blocs_inicials, KxNombreBlocsGlobals());
}

TEST_F(FitxerMapatTest, ChangesWorkOnACopyAndNeverReachTheFile)
{
    FITXER_MEMORIA *f = Obre("gran.bin", "rb");
    ASSERT_NE(nullptr, f);
    ASSERT_NE(nullptr, f->mapa);
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, 5000, 0));
    ASSERT_EQ(1u, EscriuFitxerMemoria("xyz", 3, 1, f));
    // The first write replaces the mapping by a copy in memory. The position is carried over to
    // it, so it stands at 5000 + 3.
    EXPECT_EQ(nullptr, f->mapa);
    EXPECT_EQ(5003u, Posicio(f));
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, 4999, 0));
    char buffer[5];
    ASSERT_EQ(1u, LlegeixFitxerMemoria(buffer, 5, 1, f));
    EXPECT_EQ(contingut.substr(4999, 1) + "xyz" + contingut.substr(5003, 1), std::string(buffer, 5));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(contingut, Llegeix("gran.bin"));

    // Shortening and releasing a mapped file.
    f = Obre("gran.bin", "rb");
    ASSERT_NE(nullptr, f);
    // Shortening leaves the mapping too, and with read access the file on disk keeps its full
    // size.
    ASSERT_EQ(0, CanviaMidaFitxerMemoria(f, 10));
    EXPECT_EQ(10u, f->longitud);
    EXPECT_EQ(nullptr, f->mapa);
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    f = Obre("gran.bin", "rb");
    ASSERT_NE(nullptr, f);
    AlliberaDadesFitxerMemoria(f);
    EXPECT_EQ(nullptr, f->dades);
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(contingut, Llegeix("gran.bin"));
    EXPECT_EQ(blocs_inicials, KxNombreBlocsGlobals());
}

TEST_F(FitxerMapatTest, AFileCutWhileOpenGivesReadErrorsNotACrash)
{
    FITXER_MEMORIA *f = Obre("gran.bin", "rb");
    ASSERT_NE(nullptr, f);
    ASSERT_NE(nullptr, f->mapa);
    // Someone else shortens the file under the mapping.
    ASSERT_EQ(0, truncate((dir / "gran.bin").c_str(), 4096));
    char buffer[100];
    // The seek succeeds because the length noted at the open still holds; only the bytes behind it
    // are gone.
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, 500000, 0));
    // On Linux, touching a mapped page beyond the end of the file raises SIGBUS. The read has to
    // turn that into 0 items with the position unchanged.
    EXPECT_EQ(0u, LlegeixFitxerMemoria(buffer, 100, 1, f));
    EXPECT_EQ(500000u, Posicio(f));
    EXPECT_TRUE(FitxerMemoriaTallat(f));
    EXPECT_EQ(-1, LlegeixCaracterFitxerMemoria(f));
    // A change needs the whole data, which are gone.
    EXPECT_EQ(0u, EscriuFitxerMemoria("a", 1, 1, f));
    // The single message comes from the refused write; the failed reads before it only set the
    // state that FitxerMemoriaTallat returns.
    EXPECT_EQ(std::vector<std::string>{"Read error. File corrupted?"}, Caixes());
    // With read access nothing is written back, so the close succeeds and the file keeps the 4096
    // bytes it was cut to.
    EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(4096u, Llegeix("gran.bin").size());

    // The next mapping of the same address range starts clean.
    Escriu("gran.bin", contingut);
    f = Obre("gran.bin", "rb");
    ASSERT_NE(nullptr, f);
    // The cut state must not pass from a closed file to one opened later.
    EXPECT_FALSE(FitxerMemoriaTallat(f));
    ASSERT_EQ(0, PosicionaFitxerMemoria(f, 500000, 0));
    EXPECT_EQ(1u, LlegeixFitxerMemoria(buffer, 100, 1, f));
    EXPECT_EQ(0, TancaFitxerMemoria(f));
}

TEST_F(FitxerMapatTest, FilesBeyondTheMappingsAreReadIntoMemory)
{
    // Small files, and files opened when no mapping is left, take the reading road.
    Escriu("petit.bin", Bytes(1000));
    FITXER_MEMORIA *petit = Obre("petit.bin", "rb");
    ASSERT_NE(nullptr, petit);
    // 1000 bytes are read into a block even with read access, so mapa stays null.
    EXPECT_EQ(nullptr, petit->mapa);
    std::vector<FITXER_MEMORIA *> oberts;
    // More files at once than there are mappings: the first must be mapped and the last must not,
    // yet every open succeeds.
    for (int i = 0; i < 80; i++)
    {
        FITXER_MEMORIA *f = Obre("gran.bin", "rb");
        ASSERT_NE(nullptr, f);
        oberts.push_back(f);
    }
    EXPECT_NE(nullptr, oberts.front()->mapa);
    EXPECT_EQ(nullptr, oberts.back()->mapa);
    // Both roads must deliver the same bytes; 12 bytes from 4090 reach across the border at 4096.
    for (FITXER_MEMORIA *f : {oberts.front(), oberts.back()})
    {
        ASSERT_EQ(0, PosicionaFitxerMemoria(f, 4090, 0));
        char buffer[12];
        ASSERT_EQ(1u, LlegeixFitxerMemoria(buffer, 12, 1, f));
        EXPECT_EQ(contingut.substr(4090, 12), std::string(buffer, 12));
    }
    for (FITXER_MEMORIA *f : oberts)
        EXPECT_EQ(0, TancaFitxerMemoria(f));
    EXPECT_EQ(0, TancaFitxerMemoria(petit));
    // Mapped and loaded files alike must have given back their blocks.
    EXPECT_EQ(blocs_inicials, KxNombreBlocsGlobals());
}
} // namespace
