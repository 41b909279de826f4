/*
 * Checks how an index of row start offsets is appended to a run of data bytes, found again from
 * the end of the file and read back. The index is a block with a 32-byte header followed by its
 * entries, and a 32-byte tail closes the file and holds the offset of the first block. The
 * fixture's helpers write such a file and report the entry width found together with the file
 * position. The tests compare the bytes with a Python parser, alter single fields of a good file,
 * and drive the writers up to the 2 GiB limit. Messages raised on the way are recorded, and the
 * tests check them too.
 */
#include "img_rows_fixture.h"

#include "img/img_cell_values.h"

#include <cstring>
#include <functional>
#include <numeric>

namespace
{
using namespace kximg;

class RowIndex : public FilesIMGTest
{
  protected:
    // `dades` bytes of data, then the index of `offsets` (rows, rows per group) and the tail.
    void EscriuAmbIndex(const std::string &nom, size_t dades, int32_t files, int32_t per_grup,
                        const std::vector<uint32_t> &offsets)
    {
        FILE *f = Obre(nom, "wb");
        std::vector<uint8_t> d(dades, 7);
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_EQ(dades, fwrite(d.data(), 1, dades, f));
        // Written straight after the data, so the block starts at offset `dades`.
        ASSERT_EQ(0, EscriuIndexFilesIMG(f, files, per_grup, offsets.data()));
        Tanca(f);
    }

    // TrobaIndexFilesIMG on the file: the width and where the file then stands.
    std::pair<int32_t, long> Troba(const std::string &nom, int32_t files, uint32_t *n = nullptr,
                                   uint32_t *per_grup = nullptr)
    {
        FILE *f = Obre(nom, "rb");
        int32_t w = TrobaIndexFilesIMG(f, files, n, per_grup);
        // Taken before closing: callers check that the search leaves the file at the first entry.
        long p = ftell(f);
        Tanca(f);
        return {w, p};
    }
};

// Spreads n offsets evenly from 0 to `darrera`, both included: (3, 300) gives 0, 150, 300. The
// product is formed in 64 bits so that a large `darrera` cannot wrap, and n = 1 divides by 1 and
// gives just 0.
std::vector<uint32_t> Creixents(int32_t n, uint32_t darrera)
{
    std::vector<uint32_t> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++)
        v[i] = static_cast<uint32_t>(static_cast<uint64_t>(darrera) * i / (n > 1 ? n - 1 : 1));
    return v;
}

// Widths at their limits and grouped indexes, read back by Python's struct from the file.
TEST_F(RowIndex, BlocksAndTailAsAnIndependentParserReadsThem)
{
    // The width follows the last entry, not the position of the block: 254 still takes one byte
    // although the block starts at 304. The highest value of each width already moves to the next
    // one, 255 to two bytes and 65535 to four. Groups of 1 row are expected to be stored like no
    // groups.
    struct
    {
        uint32_t darrera;
        int32_t files, per_grup;
        uint32_t amplada;
    } casos[] = {
        {254, 10, 0, 1}, {255, 10, 0, 2}, {65534, 10, 1, 2}, {65535, 10, 0, 4}, {300, 10, 4, 2},
    };
    int k = 0;
    for (const auto &c : casos)
    {
        std::string nom = "idx" + std::to_string(k++) + ".img";
        // Testing for more than 1 also keeps a group size of 0 out of the division.
        int32_t n = c.per_grup > 1 ? (c.files + c.per_grup - 1) / c.per_grup : c.files;
        std::vector<uint32_t> offsets = Creixents(n, c.darrera);
        // Keeps the block beyond the last row start, as entries must lie before it.
        const size_t dades = c.darrera + 50;
        EscriuAmbIndex(nom, dades, c.files, c.per_grup, offsets);
        // The script derives the number of entries from the file length, so missing or surplus
        // ones show up: for the first case (378 - 32 - 304 - 32) / 1 = 10.
        std::string sortida = Python("import struct\n"
                                     "b = open(r'" +
                                     (dir / nom).string() +
                                     "', 'rb').read()\n"
                                     "z, mag, primer, zero = struct.unpack('<16s8sII', b[-32:])\n"
                                     "assert z == bytes(16) and mag == b'IMG 1.0\\0' and zero == 0\n"
                                     "h = struct.unpack('<8s6I', b[primer:primer + 32])\n"
                                     "assert h[0] == b'IMG 1.0\\0'\n"
                                     "w = h[2]\n"
                                     "n = (len(b) - 32 - primer - 32) // w\n"
                                     "fmt = {1: 'B', 2: 'H', 4: 'I'}[w]\n"
                                     "e = struct.unpack('<%d%s' % (n, fmt), b[primer + 32:len(b) - 32])\n"
                                     "print(primer, *h[1:], n, *e)\n");
        // Order: block start, type 2, width, rows, rows per group, next block, 2 if grouped,
        // number of entries, entries. The last case gives "350 2 2 10 4 0 2 3 0 150 300". An
        // ungrouped index stores 0 for its rows, so its reader must know their number.
        std::string esperat = std::to_string(dades) + " 2 " + std::to_string(c.amplada) + " " +
                              std::to_string(c.per_grup > 1 ? c.files : 0) + " " +
                              std::to_string(c.per_grup > 1 ? c.per_grup : 0) + " 0 " +
                              std::to_string(c.per_grup > 1 ? 2 : 0) + " " + std::to_string(n);
        for (uint32_t o : offsets)
            esperat += " " + std::to_string(o);
        EXPECT_EQ(esperat + "\n", sortida) << c.darrera;
    }
    // 10 rows in groups of 4: 3 entries.
    EXPECT_EQ(3, NombreEntradesIndexFilesIMG(10, 4));
    EXPECT_EQ(10, NombreEntradesIndexFilesIMG(10, 1));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RowIndex, FoundWithItsWidthAndPositionedAtTheFirstEntry)
{
    std::vector<uint32_t> offsets = Creixents(10, 1000);
    EscriuAmbIndex("a.img", 1100, 10, 0, offsets);
    EXPECT_EQ(std::make_pair(2, 1100L + 32), Troba("a.img", 10));
    // Starting from 99 proves that the zeros below were written by the call.
    uint32_t n = 99, g = 99;
    // Passing 0 rows asks the file itself for its rows and group size.
    EXPECT_EQ(std::make_pair(2, 1100L + 32), Troba("a.img", 0, &n, &g));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0u, g);

    EscriuAmbIndex("g.img", 400, 10, 4, Creixents(3, 300));
    EXPECT_EQ(std::make_pair(2, 400L + 32), Troba("g.img", 0, &n, &g));
    EXPECT_EQ(10u, n);
    EXPECT_EQ(4u, g);
    // With a number of rows the out-parameters stay as they were.
    n = g = 77;
    // 3 is the number of entries stored here, not the 10 rows they cover.
    EXPECT_EQ(2, Troba("g.img", 3, &n, &g).first);
    EXPECT_EQ(77u, n);
    EXPECT_EQ(77u, g);

    std::vector<uint32_t> e(10);
    FILE *f = Obre("a.img", "rb");
    // Called directly rather than through Troba, which closes the file: the entries are read from
    // the position this leaves.
    ASSERT_EQ(2, TrobaIndexFilesIMG(f, 10, nullptr, nullptr));
    ASSERT_TRUE(LlegeixEntradesIndexFilesIMG(f, 2, e.data(), 10, 1100));
    EXPECT_EQ(offsets, e);
    // An entry at or past the block is not a row start.
    ASSERT_EQ(2, TrobaIndexFilesIMG(f, 10, nullptr, nullptr));
    // The last entry is exactly 1000, so this pins the limit as exclusive.
    EXPECT_FALSE(LlegeixEntradesIndexFilesIMG(f, 2, e.data(), 10, 1000));
    EXPECT_TRUE(Caixes().empty());
}

// Damaged or foreign trailers: none is taken for an index, none crashes, and only a tail whose
// high offset word is set says why.
TEST_F(RowIndex, CraftedTrailers)
{
    const size_t dades = 100;
    EscriuAmbIndex("base.img", dades, 10, 0, Creixents(10, 90));
    const std::vector<uint8_t> base = Bytes("base.img");
    // The base file has 174 bytes: data up to 100, block header up to 132, ten one-byte entries up
    // to 142, then the tail. In the tail the signature is at +16, its version digits at +20 and
    // +22, and the block offset at +24 with its high word at +28.
    const size_t cua = base.size() - 32, bloc = dades;

    struct Cas
    {
        const char *nom;
        std::function<void(std::vector<uint8_t> &)> canvi;
        // Number of rows handed to the search; some cases alter this instead of the bytes.
        int32_t files;
        // Expected width, 0 when no index may be found.
        int32_t amplada;
        bool missatge;
    };
    auto posa32 = [](std::vector<uint8_t> &b, size_t p, uint32_t v) { PosaU32IMG(&b[p], v); };
    // The cases that change only the rows sit just past a limit. 111 rows need 111 + 64 = 175
    // bytes, one more than the file has; 51 rows of at least two bytes cannot fit before a block
    // at 100; 40 entries from 132 would run over the tail at 142. Width 8 passes with 0 rows
    // because there is then no length to compare.
    std::vector<Cas> casos = {
        {"intact", [](std::vector<uint8_t> &) {}, 10, 1, false},
        {"high word", [&](std::vector<uint8_t> &b) { posa32(b, cua + 28, 1); }, 10, 0, true},
        {"minor 5", [&](std::vector<uint8_t> &b) { b[cua + 22] = '5'; }, 10, 1, false},
        {"major 2", [&](std::vector<uint8_t> &b) { b[cua + 20] = '2'; }, 10, 0, false},
        {"letter at 6", [&](std::vector<uint8_t> &b) { b[cua + 22] = 'a'; }, 10, 0, false},
        {"byte 7 set", [&](std::vector<uint8_t> &b) { b[cua + 23] = 'x'; }, 10, 1, false},
        {"no point", [&](std::vector<uint8_t> &b) { b[cua + 21] = ','; }, 10, 0, false},
        {"zeros", [&](std::vector<uint8_t> &b) { b[cua + 3] = 1; }, 10, 0, false},
        {"block major 2", [&](std::vector<uint8_t> &b) { b[bloc + 4] = '2'; }, 10, 0, false},
        {"width 3", [&](std::vector<uint8_t> &b) { posa32(b, bloc + 12, 3); }, 10, 0, false},
        {"width 8 too long", [&](std::vector<uint8_t> &b) { posa32(b, bloc + 12, 8); }, 10, 0, false},
        {"width 8 no rows", [&](std::vector<uint8_t> &b) { posa32(b, bloc + 12, 8); }, 0, 8, false},
        {"type 3 ends", [&](std::vector<uint8_t> &b) { posa32(b, bloc + 8, 3); }, 10, 0, false},
        {"loop", [&](std::vector<uint8_t> &b) { posa32(b, bloc + 8, 3), posa32(b, bloc + 24, bloc); }, 10, 0,
         false},
        {"block out of file", [&](std::vector<uint8_t> &b) { posa32(b, cua + 24, 0x7FFFFFF0); }, 10, 0,
         false},
        {"block in tail", [&](std::vector<uint8_t> &b) { posa32(b, cua + 24, cua - 8); }, 10, 0, false},
        {"short for R", [](std::vector<uint8_t> &) {}, static_cast<int32_t>(base.size()) - 63, 0, false},
        {"block before 2R", [](std::vector<uint8_t> &) {}, 51, 0, false},
        {"entries past the file", [](std::vector<uint8_t> &) {}, 40, 0, false},
        {"plain data", [&](std::vector<uint8_t> &b) { std::fill(b.begin(), b.end(), 3); }, 10, 0, false},
        {"truncated", [&](std::vector<uint8_t> &b) { b.resize(cua + 20); }, 10, 0, false},
    };
    for (const Cas &c : casos)
    {
        std::vector<uint8_t> b = base;
        c.canvi(b);
        EscriuBytes("c.img", b);
        EXPECT_EQ(c.amplada, Troba("c.img", c.files).first) << c.nom;
        EXPECT_EQ(c.missatge ? 1u : 0u, Caixes().size()) << c.nom;
        if (c.missatge)
        {
            EXPECT_EQ(DonaTextMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat), Caixes()[0]);
        }
        // Empties the recorder so that the next case counts its own messages alone.
        KxGravadoraBuida();
    }

    // A first block of another type that points on to the row index is passed over.
    std::vector<uint8_t> b = base;
    // Drops the tail, puts a type 3 block in its place at 142 and adds the tail again behind it.
    b.resize(cua);
    const size_t altre = b.size();
    std::vector<uint8_t> bloc3(40, 0);
    // Eight bytes take in the terminating zero, which is part of the signature.
    memcpy(bloc3.data(), "IMG 1.0", 8);
    PosaU32IMG(&bloc3[8], 3);
    // The link goes backwards, from 142 to 100, which is allowed; the "loop" case above shows a
    // block linking to itself being rejected.
    PosaU32IMG(&bloc3[24], static_cast<uint32_t>(bloc));
    b.insert(b.end(), bloc3.begin(), bloc3.end());
    b.insert(b.end(), base.begin() + static_cast<long>(cua), base.end());
    // Eight bytes before the end is the tail's block offset, now aimed at the new block.
    PosaU32IMG(&b[b.size() - 8], static_cast<uint32_t>(altre));
    EscriuBytes("chain.img", b);
    EXPECT_EQ(std::make_pair(1, static_cast<long>(bloc) + 32), Troba("chain.img", 10));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RowIndex, WritersRefuseWhatTheFormatCannotHold)
{
    FILE *f = Obre("w.img", "wb");
    // 0x80000000 is the first offset beyond INT32_MAX.
    uint32_t o[2] = {0, 0x80000000u};
    EXPECT_EQ(-1, EscriuBlocIndexFilesIMG(f, 2, 0, o, 0));
    EsperaMissatges({msg_general::Prog_compilat_sense_suport_fitx_grans});
    EXPECT_EQ(-1, EscriuBlocIndexFilesIMG(f, 0, 0, o, 0));
    EsperaMissatges({msg_general::Cas_no_previst});
    // Both refusals came before a single byte was written.
    EXPECT_EQ(0, ftell(f));

    // Past 2 GiB: a sparse file whose end is near the limit.
    ASSERT_EQ(0, fseeko(f, static_cast<off_t>(INT32_MAX) - 20, SEEK_SET));
    ASSERT_EQ(1u, fwrite("x", 1, 1, f));
    uint32_t p[1] = {0};
    // One row needs 32 + 1 + 32 = 65 bytes and 19 are left. This writer reports failure as 1, the
    // block and tail writers as -1.
    EXPECT_EQ(1, EscriuIndexFilesIMG(f, 1, 0, p));
    EsperaMissatges({msg_general::Prog_compilat_sense_suport_fitx_grans});
    EXPECT_EQ(-1, EscriuCuaIMG(f, 0));
    EsperaMissatges({msg_general::Prog_compilat_sense_suport_fitx_grans});
    // The size is asked of the file system, which does not see bytes still in the stdio buffer.
    fflush(f);
    // Just the "x" was added, so neither refused call left a partial block or tail.
    EXPECT_EQ(static_cast<uintmax_t>(INT32_MAX) - 19, fs::file_size(dir / "w.img"));
}
} // namespace
