/*
 * Tests the engine that copies, inflates and checks the members of a package, using zlib as the
 * reference for both the CRC and the compressed data. The engine keeps state between calls: the
 * running CRC, the result left in CRCOperacio and the input it has read ahead. For that reason the
 * tests cover members read in order, out of order and after other work. PosicionaEntradaMotorKXZ
 * has to be called before each member, and OblidaEntradaMotorKXZ when the stream behind that input
 * changes or is closed.
 */
#include "kxz_support.h"
#include "kxz/inflate.h"
#include "messages/general.h"

#include <cstring>
#include <functional>
#include <zlib.h>

using namespace kxztest;

namespace
{
class MotorKXZ : public KxzTest
{
};

TEST_F(MotorKXZ, CRC32MatchesTheStandardAndZlib)
{
    // A null buffer starts a new CRC. Without it, the next call would go on from the previous one.
    ActualitzaCRC32(nullptr, 0);
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(0xCBF43926u, ActualitzaCRC32("123456789", 9));
    Bytes b = Dades(DADES_ATZAR, 100001, 7);
    ActualitzaCRC32(nullptr, 0);
    ActualitzaCRC32(b.data(), 50000); // in two pieces
    EXPECT_EQ(crc32(0, b.data(), static_cast<uInt>(b.size())), ActualitzaCRC32(b.data() + 50000, 50001));
    EXPECT_EQ(0u, ActualitzaCRC32(nullptr, 0));
}

TEST_F(MotorKXZ, CRC32OfEveryLengthAlignmentAndSplitMatchesZlib)
{
    // Lengths around the 16- and 64-byte steps of the folding, from unaligned starts, whole and
    // in two pieces cut anywhere.
    Bytes b = Dades(DADES_ATZAR, 4096 + 64, 9);
    // The furthest start, 15, plus the longest length, 4096, ends at 4111, inside the 4160 bytes
    // of the buffer.
    for (uint32_t inici : {0u, 1u, 3u, 8u, 15u})
        for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 191u, 1000u, 4096u})
        {
            const uint8_t *p = b.data() + inici;
            const uint32_t esperat = static_cast<uint32_t>(crc32(0, p, n));
            ActualitzaCRC32(nullptr, 0);
            EXPECT_EQ(esperat, ActualitzaCRC32(p, n)) << inici << " " << n;
            for (uint32_t tall : {n / 3, n / 2 + 1})
            {
                // This happens only for length 0, where n / 2 + 1 is 1. Going on would make the
                // unsigned n - tall wrap around.
                if (tall > n) continue;
                ActualitzaCRC32(nullptr, 0);
                ActualitzaCRC32(p, tall);
                EXPECT_EQ(esperat, ActualitzaCRC32(p + tall, n - tall)) << inici << " " << n << " cut " << tall;
            }
        }
}

TEST_F(MotorKXZ, CopyingNothingWritesNothing)
{
    EscriuFitxer(dir / "in", Bytes{1, 2, 3});
    FILE *in = Obre(dir / "in", "rb");
    FILE *out = Obre(dir / "out", "wb");
    REGISTRE_PROGRES r;
    // A value other than 0 is left here on purpose, so that the 0 expected below shows that even
    // an empty copy resets the CRC.
    CRCOperacio = 0x1234;
    EXPECT_EQ(0, CopiaMembreAmbCRC(in, out, 0, &r, AnotaProgres));
    fclose(in);
    fclose(out);
    EXPECT_TRUE(r.fets.empty());
    EXPECT_EQ(0u, CRCOperacio);
    EXPECT_EQ(0u, fs::file_size(dir / "out"));
}

TEST_F(MotorKXZ, CopyReportsEveryBufferAndComputesTheCRC)
{
    Bytes b = Dades(DADES_BINARI, 100000);
    EscriuFitxer(dir / "in", b);
    FILE *in = Obre(dir / "in", "rb");
    FILE *out = Obre(dir / "out", "wb");
    REGISTRE_PROGRES r;
    EXPECT_EQ(100000, CopiaMembreAmbCRC(in, out, 100000, &r, AnotaProgres));
    fclose(in);
    fclose(out);
    // Progress comes after each buffer of 32768 bytes with the total so far. Three full buffers
    // make 98304, and the last report adds the remaining 1696.
    EXPECT_EQ((std::vector<uint32_t>{32768, 65536, 98304, 100000}), r.fets);
    EXPECT_EQ((std::vector<uint32_t>{100000, 100000, 100000, 100000}), r.totals);
    EXPECT_EQ(crc32(0, b.data(), 100000), CRCOperacio);
    EXPECT_EQ(b, LlegeixFitxer(dir / "out"));
}

TEST_F(MotorKXZ, ShortInputGivesAShortCount)
{
    Bytes b = Dades(DADES_TEXT, 5000);
    EscriuFitxer(dir / "in", b);
    FILE *in = Obre(dir / "in", "rb");
    FILE *out = Obre(dir / "out", "wb");
    // Reaching the end of the input early is no error for the copy: it returns the 5000 bytes it
    // got, with their CRC and no message. The caller has to compare the count with the size it
    // asked for.
    EXPECT_EQ(5000, CopiaMembreAmbCRC(in, out, 8000, nullptr, nullptr));
    fclose(in);
    fclose(out);
    EXPECT_EQ(crc32(0, b.data(), 5000), CRCOperacio);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(MotorKXZ, AWriteThatWritesNothingFailsOnceWithMessage90)
{
    EscriuFitxer(dir / "in", Dades(DADES_TEXT, 70000));
    FILE *in = Obre(dir / "in", "rb");
    FILE *out = Obre(dir / "in", "rb"); // a stream that cannot be written
    // 70000 bytes would take three buffers, but the copy stops at the first failed write, so there
    // is a single message.
    EXPECT_EQ(-1, CopiaMembreAmbCRC(in, out, 70000, nullptr, nullptr));
    fclose(in);
    fclose(out);
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Error_escriptura_compressio)},
              TextsCaixes());
}

// A package's bytes behind a stream that counts the seeks that move it.
struct FLUX_COMPTAT
{
    Bytes dades;
    off64_t pos = 0;
    int salts = 0;
};

ssize_t LlegeixComptat(void *c, char *buf, size_t n)
{
    FLUX_COMPTAT &f = *static_cast<FLUX_COMPTAT *>(c);
    // A position at or past the end leaves 0 bytes, and returning 0 is how a stream of this kind
    // signals the end of the file.
    const size_t queden = f.pos < static_cast<off64_t>(f.dades.size()) ? f.dades.size() - static_cast<size_t>(f.pos) : 0;
    n = std::min(n, queden);
    memcpy(buf, f.dades.data() + f.pos, n);
    f.pos += static_cast<off64_t>(n);
    return static_cast<ssize_t>(n);
}

int SaltaComptat(void *c, off64_t *offset, int origen)
{
    FLUX_COMPTAT &f = *static_cast<FLUX_COMPTAT *>(c);
    const off64_t nova = origen == SEEK_SET ? *offset : origen == SEEK_CUR ? f.pos + *offset
                                                                           : static_cast<off64_t>(f.dades.size()) + *offset;
    // A seek to the current position costs nothing and is not counted. Only real moves are, and
    // these are what the test of reading in order forbids.
    if (nova != f.pos) ++f.salts;
    f.pos = nova;
    *offset = nova;
    return 0;
}

Bytes Deflate(const Bytes &b)
{
    // The negative window size gives raw deflate data, without the zlib header and trailer, which
    // is how the members of a package are stored.
    z_stream z{};
    EXPECT_EQ(Z_OK, deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
    // With room for the worst case, a single call with Z_FINISH is enough to end the stream.
    Bytes sortida(deflateBound(&z, static_cast<uLong>(b.size())));
    z.next_in = const_cast<uint8_t *>(b.data());
    z.avail_in = static_cast<uInt>(b.size());
    z.next_out = sortida.data();
    z.avail_out = static_cast<uInt>(sortida.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    sortida.resize(z.total_out);
    deflateEnd(&z);
    return sortida;
}

// Builds a package in memory and extracts its members through a counted stream, noting for each
// one where its data begin, so that a test can take them in any order.
class MembresEnOrdre : public MotorKXZ
{
  protected:
    struct MEMBRE
    {
        Bytes dades;
        bool comprimit;
        uint64_t offset = 0;
        uint32_t mida_desada = 0;
    };
    std::vector<MEMBRE> membres;
    FLUX_COMPTAT flux;

    // Members of every kind and size, each after a header of 30 bytes, as in a package.
    void SetUp() override
    {
        MotorKXZ::SetUp();
        const struct
        {
            TIPUS_DADES tipus;
            size_t mida;
            bool comprimit;
        } casos[] = {{DADES_TEXT, 3000, true},   {DADES_ATZAR, 700, false},  {DADES_BINARI, 90000, true},
                     {DADES_TEXT, 10, true},     {DADES_ATZAR, 40000, false}, {DADES_TEXT, 0, false},
                     {DADES_IGUALS, 5000, true}, {DADES_TEXT, 20, false},     {DADES_ATZAR, 70000, true}};
        // Each member gets its own seed, so data taken from the wrong random member cannot pass
        // for the right one.
        unsigned llavor = 1;
        for (const auto &c : casos)
        {
            MEMBRE m{Dades(c.tipus, c.mida, ++llavor), c.comprimit};
            const Bytes desat = c.comprimit ? Deflate(m.dades) : m.dades;
            flux.dades.insert(flux.dades.end(), 30, 0xA5);
            // Noted after the 30 filler bytes: the offset is that of the data, not of the header.
            m.offset = flux.dades.size();
            m.mida_desada = static_cast<uint32_t>(desat.size());
            flux.dades.insert(flux.dades.end(), desat.begin(), desat.end());
            membres.push_back(std::move(m));
        }
    }

    FILE *ObreFlux()
    {
        flux.pos = 0;
        flux.salts = 0;
        // The stream starts again from 0 with a new FILE, so anything the engine read ahead from
        // an earlier one must not be used.
        OblidaEntradaMotorKXZ();
        FILE *f = fopencookie(&flux, "rb", cookie_io_functions_t{LlegeixComptat, nullptr, SaltaComptat, nullptr});
        EXPECT_NE(nullptr, f);
        return f;
    }

    // Extracts member i from the package's stream as the unpacking does; its bytes.
    Bytes Extreu(FILE *paquet, size_t i)
    {
        const MEMBRE &m = membres[i];
        // The engine may already hold these bytes from reading the previous member. This call
        // decides whether it can go on from them or has to move the stream.
        EXPECT_TRUE(PosicionaEntradaMotorKXZ(paquet, m.offset));
        FILE *out = Obre(dir / "membre", "wb");
        const uint32_t mida = static_cast<uint32_t>(m.dades.size());
        int64_t n = m.comprimit ? DescomprimeixMembreDeflate(paquet, out, mida, nullptr, nullptr)
                                : CopiaMembreAmbCRC(paquet, out, mida, nullptr, nullptr);
        fclose(out);
        EXPECT_EQ(static_cast<int64_t>(mida), n) << "member " << i;
        EXPECT_EQ(crc32(0, m.dades.data(), mida), CRCOperacio) << "member " << i;
        return LlegeixFitxer(dir / "membre");
    }
};

TEST_F(MembresEnOrdre, APackageReadInOrderIsNotSoughtBackAtEveryMember)
{
    FILE *paquet = ObreFlux();
    for (size_t i = 0; i < membres.size(); ++i)
        EXPECT_TRUE(Extreu(paquet, i) == membres[i].dades) << "member " << i;
    // The 30 bytes between members have to be passed over within what is already being read,
    // without any seek.
    EXPECT_EQ(0, flux.salts);
    fclose(paquet);
    OblidaEntradaMotorKXZ();
}

TEST_F(MembresEnOrdre, MembersInAnyOrderOrAfterOtherWorkComeOutWhole)
{
    // `entremig` runs just before the member at position `abans` of the order, and the members
    // after it must still come out whole. When it is null, only the order itself is tested.
    struct CAS
    {
        const char *nom;
        std::vector<size_t> ordre;
        // Done before the member at this place of the order.
        size_t abans;
        std::function<void(FILE *)> entremig;
    };
    const std::vector<CAS> casos = {
        {"backwards", {8, 7, 6, 5, 4, 3, 2, 1, 0}, 0, nullptr},
        {"skipping members", {0, 2, 4, 6, 8}, 0, nullptr},
        {"one member twice", {0, 1, 2, 2, 3, 0, 1}, 0, nullptr},
        // Member 2 begins in what member 0 read ahead, and goes on past it.
        {"the stream moved by the caller", {0, 2, 3, 4}, 1,
         [](FILE *f) {
             char c;
             // Moves the real position of the stream without the engine knowing, so the engine
             // cannot rely on the stream being where it left it.
             ASSERT_EQ(0, fseeko(f, 5, SEEK_SET));
             ASSERT_EQ(1u, fread(&c, 1, 1, f));
         }},
        {"another operation on the engine", {2, 3, 6, 7, 8}, 2,
         [this](FILE *)
         {
             EscriuFitxer(dir / "altre", Dades(DADES_ATZAR, 3000, 99));
             FILE *altre = Obre(dir / "altre", "rb");
             // This CRC reads another file through the same engine, so what had been read ahead
             // from the package no longer holds.
             CalculaCRCFitxer(altre, 3000, nullptr, nullptr);
             fclose(altre);
         }},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        FILE *paquet = ObreFlux();
        for (size_t k = 0; k < c.ordre.size(); ++k)
        {
            if (c.entremig && k == c.abans) c.entremig(paquet);
            EXPECT_TRUE(Extreu(paquet, c.ordre[k]) == membres[c.ordre[k]].dades) << "member " << c.ordre[k];
        }
        fclose(paquet);
    }
    OblidaEntradaMotorKXZ();
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(MembresEnOrdre, AMemberWhoseDataFailLeavesTheNextOneWhole)
{
    // The deflated member 2 with a block of no valid kind.
    flux.dades[membres[2].offset] = 0xFF;
    FILE *paquet = ObreFlux();
    Extreu(paquet, 0);
    Extreu(paquet, 1);
    ASSERT_TRUE(PosicionaEntradaMotorKXZ(paquet, membres[2].offset));
    FILE *out = Obre(dir / "membre", "wb");
    // 90000 is the size of member 2 in the table of SetUp. The result is -1 and not a short count.
    EXPECT_EQ(-1, DescomprimeixMembreDeflate(paquet, out, 90000, nullptr, nullptr));
    fclose(out);
    // The failed member leaves the input at some point inside its data, and positioning must
    // recover from there.
    for (size_t i = 3; i < membres.size(); ++i)
        EXPECT_TRUE(Extreu(paquet, i) == membres[i].dades) << "member " << i;
    fclose(paquet);
    OblidaEntradaMotorKXZ();
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Dades_comprimides_invalides)}, TextsCaixes());
}

TEST_F(MotorKXZ, CRCOfAFile)
{
    Bytes b = Dades(DADES_ATZAR, 40000);
    EscriuFitxer(dir / "in", b);
    FILE *in = Obre(dir / "in", "rb");
    REGISTRE_PROGRES r;
    // Only the 30000 bytes asked for count, although the file has 40000. They fit in one buffer,
    // hence a single report.
    EXPECT_EQ(crc32(0, b.data(), 30000), CalculaCRCFitxer(in, 30000, &r, AnotaProgres));
    fclose(in);
    EXPECT_EQ((std::vector<uint32_t>{30000}), r.fets);
}
} // namespace
