#include "kxz_support.h"
#include "messages/general.h"

#include <zlib.h>

using namespace kxztest;

namespace
{
class MotorKXZ : public KxzTest
{
};

TEST_F(MotorKXZ, CRC32MatchesTheStandardAndZlib)
{
    ActualitzaCRC32(nullptr, 0);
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
    for (uint32_t inici : {0u, 1u, 3u, 8u, 15u})
        for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 191u, 1000u, 4096u})
        {
            const uint8_t *p = b.data() + inici;
            const uint32_t esperat = static_cast<uint32_t>(crc32(0, p, n));
            ActualitzaCRC32(nullptr, 0);
            EXPECT_EQ(esperat, ActualitzaCRC32(p, n)) << inici << " " << n;
            for (uint32_t tall : {n / 3, n / 2 + 1})
            {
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
    EXPECT_EQ(-1, CopiaMembreAmbCRC(in, out, 70000, nullptr, nullptr));
    fclose(in);
    fclose(out);
    EXPECT_EQ(std::vector<std::string>{TextMissatge(msg_general::Error_escriptura_compressio)},
              TextsCaixes());
}

TEST_F(MotorKXZ, CRCOfAFile)
{
    Bytes b = Dades(DADES_ATZAR, 40000);
    EscriuFitxer(dir / "in", b);
    FILE *in = Obre(dir / "in", "rb");
    REGISTRE_PROGRES r;
    EXPECT_EQ(crc32(0, b.data(), 30000), CalculaCRCFitxer(in, 30000, &r, AnotaProgres));
    fclose(in);
    EXPECT_EQ((std::vector<uint32_t>{30000}), r.fets);
}
} // namespace
