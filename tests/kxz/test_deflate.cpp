/*
 * Runs the deflate compressor over real files in the test directory and judges the raw stream from
 * several sides: our own inflater, zlib, the gzip program and the bytes themselves. Comprimeix
 * writes the input to dir/dades and leaves the stream in dir/z, where the tests pick it up. A
 * later call overwrites both files, so a stream needed longer has to be moved away first. The
 * compressor also leaves the checksum of its input in the global CRCOperacio, which is read after
 * the call it belongs to.
 */
#include "kxz_support.h"

#include "kxz/deflate.h"
#include "kxz/inflate.h"
#include "messages/general.h"

#include <zlib.h>

using namespace kxztest;

namespace
{
class DeflateKXZ : public KxzTest
{
  protected:
    // Compresses the bytes at the level into dir/z; the result of the compressor.
    int64_t Comprimeix(const Bytes &dades, int nivell, REGISTRE_PROGRES *r = nullptr)
    {
        EscriuFitxer(dir / "dades", dades);
        FILE *in = Obre(dir / "dades", "rb");
        FILE *out = Obre(dir / "z", "wb");
        // The input size goes in as the total for the progress reports. The callback is passed
        // only together with a record, so a null r means no reports.
        int64_t n = ComprimeixMembreDeflate(in, out, nivell, static_cast<uint32_t>(dades.size()), r,
                                            r ? AnotaProgres : nullptr);
        fclose(in);
        fclose(out);
        return n;
    }

    // The size argument is 0 here. A failed inflation is noted without ending the test, and the
    // comparison in the caller then shows what came out.
    Bytes InflaNostre(const fs::path &p)
    {
        FILE *in = Obre(p, "rb");
        FILE *out = Obre(dir / "inflat", "wb");
        int64_t n = DescomprimeixMembreDeflate(in, out, 0, nullptr, nullptr);
        fclose(in);
        fclose(out);
        EXPECT_GE(n, 0);
        return LlegeixFitxer(dir / "inflat");
    }
};

// One kind of data per run, every level each.
class DeflateNivells : public DeflateKXZ, public ::testing::WithParamInterface<TIPUS_DADES>
{
};

TEST_P(DeflateNivells, EveryLevelInflatesBackWithOurInflaterAndWithZlib)
{
    const TIPUS_DADES t = GetParam();
    {
        // Longer than the window, so that it slides.
        Bytes dades = Dades(t, t == DADES_ATZAR ? 90000 : 200000, 9);
        // Collects the quoted paths of the nine streams, so that the zlib tool is started once for
        // each kind of data and not once for each level.
        std::string streams;
        for (int nivell = 1; nivell <= 9; ++nivell)
        {
            SCOPED_TRACE(::testing::Message() << "data " << t << " level " << nivell);
            int64_t n = Comprimeix(dades, nivell);
            ASSERT_GT(n, 0);
            EXPECT_EQ(static_cast<uintmax_t>(n), fs::file_size(dir / "z"));
            EXPECT_EQ(crc32(0, dades.data(), static_cast<uInt>(dades.size())), CRCOperacio);
            EXPECT_TRUE(InflaNostre(dir / "z") == dades);
            fs::path copia = dir / ("z" + std::to_string(nivell));
            // The next level writes dir/z again, so this stream gets a name of its own until zlib
            // has checked it.
            fs::rename(dir / "z", copia);
            streams += " " + Cometes(copia);
        }
        std::string sortida;
        EXPECT_EQ(0, Executa(EinaZlib() + " inflate-check " + Cometes(dir / "dades") + streams, &sortida))
            << "data " << t << ": " << sortida;
    }
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

INSTANTIATE_TEST_SUITE_P(Dades, DeflateNivells,
                         ::testing::Values(DADES_TEXT, DADES_ATZAR, DADES_IGUALS, DADES_BINARI, DADES_POQUES_LLETRES));

// A gzip member around a raw deflate stream.
Bytes MembreGzip(const Bytes &deflate, uint32_t crc, uint32_t mida)
{
    // No flags are set, so no name or extra field stands between these ten bytes and the deflate
    // data.
    Bytes g = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    g.insert(g.end(), deflate.begin(), deflate.end());
    // Checksum first, then the unpacked size, both with the low byte first: 150000 is 0x000249F0
    // and goes out as F0 49 02 00.
    for (uint32_t v : {crc, mida})
        for (int i = 0; i < 4; ++i) g.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return g;
}

TEST_F(DeflateKXZ, GzipAcceptsOurStreamsWrappedAsAMember)
{
    Bytes dades = Dades(DADES_BINARI, 150000, 4);
    for (int nivell : {1, 3, 4, 6, 9})
    {
        ASSERT_GT(Comprimeix(dades, nivell), 0);
        EscriuFitxer(dir / "m.gz", MembreGzip(LlegeixFitxer(dir / "z"), CRCOperacio, 150000));
        std::string sortida;
        // gzip compares both trailer fields with what it unpacks, so this also proves the value
        // left in CRCOperacio.
        EXPECT_EQ(0, Executa("gzip -t " + Cometes(dir / "m.gz"), &sortida)) << nivell << sortida;
    }
}

TEST_F(DeflateKXZ, EmptyInputIsOneFixedBlock)
{
    EXPECT_EQ(2, Comprimeix(Bytes{}, 6));
    // The final bit 1 and block type 01 give the low bits 011, that is 0x03. Seven zero bits
    // follow as the end-of-block code, ten bits in all, padded to two bytes.
    EXPECT_EQ((Bytes{0x03, 0x00}), LlegeixFitxer(dir / "z"));
    EXPECT_EQ(0u, CRCOperacio);
}

TEST_F(DeflateKXZ, LevelsOutside1To9AreRefused)
{
    for (int nivell : {0, 10, -1})
    {
        KxGravadoraBuida();
        EXPECT_EQ(-1, Comprimeix(Dades(DADES_TEXT, 1000), nivell));
        // The helper creates dir/z before the level is looked at, so the file exists but must have
        // stayed empty.
        EXPECT_EQ(0u, fs::file_size(dir / "z"));
        EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Nivell_compressio_incorrecte)},
                  TextsCaixes());
    }
}

TEST_F(DeflateKXZ, EqualBytesBecomeMatchesOf258)
{
    Bytes dades(100000, 'k');
    int64_t n = Comprimeix(dades, 9);
    // 100000 bytes take about 388 matches of 258. At one bit for the length and one for the
    // distance that is 776 bits, or 97 bytes, and the rest of the range leaves room for the block
    // header and code tables.
    EXPECT_GE(n, 90);
    EXPECT_LE(n, 130);
    EXPECT_TRUE(InflaNostre(dir / "z") == dades);
}

TEST_F(DeflateKXZ, RandomDataIsStored)
{
    // A stored block holds at most 65535 bytes, so 200000 bytes need at least four and the walk
    // below has to follow a chain.
    Bytes dades = Dades(DADES_ATZAR, 200000, 21);
    int64_t n = Comprimeix(dades, 6);
    Bytes z = LlegeixFitxer(dir / "z");
    ASSERT_EQ(static_cast<size_t>(n), z.size());
    // Stored blocks begin on a byte: header byte, LEN, NLEN, the bytes.
    size_t p = 0, total = 0;
    bool final = false;
    while (!final)
    {
        // Fatal, because the lines below read five header bytes at p. It also demands at least one
        // byte after them, so an empty closing block would fail.
        ASSERT_LT(p + 5, z.size());
        EXPECT_EQ(0, (z[p] >> 1) & 3) << "block at " << p;
        final = z[p] & 1;
        uint32_t len = z[p + 1] | (z[p + 2] << 8);
        uint32_t nlen = z[p + 3] | (z[p + 4] << 8);
        // NLEN is the complement of LEN in 16 bits. The mask drops the upper half that ~ sets in a
        // 32-bit value: a LEN of 0xFFFF goes with an NLEN of 0.
        EXPECT_EQ(len, ~nlen & 0xFFFFu);
        EXPECT_TRUE(std::equal(z.begin() + static_cast<long>(p + 5), z.begin() + static_cast<long>(p + 5 + len),
                               dades.begin() + static_cast<long>(total)));
        total += len;
        p += 5 + len;
    }
    EXPECT_EQ(dades.size(), total);
    // The final block must end exactly where the file does, with nothing left behind it.
    EXPECT_EQ(z.size(), p);
}

TEST_F(DeflateKXZ, ProgressFollowsTheBytesRead)
{
    Bytes dades = Dades(DADES_TEXT, 300000);
    REGISTRE_PROGRES r;
    ASSERT_GT(Comprimeix(dades, 5, &r), 0);
    ASSERT_FALSE(r.fets.empty());
    // Equal neighbours pass, so a report may repeat a value but may not go back.
    EXPECT_TRUE(std::is_sorted(r.fets.begin(), r.fets.end()));
    EXPECT_EQ(300000u, r.fets.back());
    EXPECT_EQ(300000u, r.totals.back());
    EXPECT_EQ(300000u, DonaBytesLlegitsCompressioKXZ());
}

TEST_F(DeflateKXZ, AWriteThatWritesNothingFailsWithMessage90Once)
{
    EscriuFitxer(dir / "dades", Dades(DADES_ATZAR, 200000));
    FILE *in = Obre(dir / "dades", "rb");
    // Opened for reading only, so that writing to it fails. Comprimeix can't be used here because
    // it opens its output for writing.
    FILE *out = Obre(dir / "dades", "rb");
    EXPECT_EQ(-1, ComprimeixMembreDeflate(in, out, 6, 0, nullptr, nullptr));
    fclose(in);
    fclose(out);
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Error_escriptura_compressio)},
              TextsCaixes());
}
} // namespace
