// Scattered reads of a stream through a block held in memory: every read gives the file's bytes
// wherever the block stands, a read past the end fails without spoiling later reads, and the
// stream can be left just after the last bytes handed out.
#include "dbf/dbf_stream_blocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace
{
struct FITXER
{
    FILE *f = tmpfile();
    ~FITXER()
    {
        if (f) fclose(f);
    }
};

uint8_t Byte(uint64_t i)
{
    return static_cast<uint8_t>(i * 37 + 11);
}

// Each case with blocks where the reads fall and with blocks aligned to their size.
class LectorBlocsStreamAlineat : public ::testing::TestWithParam<bool>
{
};

TEST_P(LectorBlocsStreamAlineat, ReadsGiveTheFileBytesWhereverTheBlockStands)
{
    FITXER t;
    ASSERT_NE(nullptr, t.f);
    const size_t mida = 100;
    for (size_t i = 0; i < mida; i++)
        fputc(Byte(i), t.f);
    fflush(t.f);
    LECTOR_BLOCS_STREAM lector(t.f, 16, GetParam());
    struct CAS
    {
        uint64_t posicio;
        size_t n;
        bool ok;
    } casos[] = {
        {0, 5, true},                    // the first block
        {10, 6, true},                   // up to the block's last byte
        {14, 5, true},                   // across the block's end
        {3, 4, true},                    // back before the block
        {40, 40, true},                  // longer than a block
        {95, 5, true},                   // the file's last bytes
        {97, 5, false},                  // past the end
        {20, 3, true},                   // after the failed read
        {100, 0, true},                  // nothing at the end
        {101, 1, false},                 // wholly past the end
        {0, 100, true},                  // the whole file
        {70, 4, true},                   // walking back, block after block
        {60, 4, true},   {50, 12, true}, // crossing an aligned block's end
        {31, 2, true},                   // inside an aligned block, off its start
        {97, 3, true},                   // the last bytes again, the block cut by the end
        {98, 3, false},
    };
    for (const CAS &c : casos)
    {
        std::vector<uint8_t> b(c.n + 1, 0xEE);
        EXPECT_EQ(c.ok, lector.Llegeix(c.posicio, b.data(), c.n)) << c.posicio << " " << c.n;
        if (!c.ok) continue;
        for (size_t i = 0; i < c.n; i++)
            ASSERT_EQ(Byte(c.posicio + i), b[i]) << c.posicio << " " << c.n << " " << i;
        EXPECT_EQ(0xEE, b[c.n]) << "written past the bytes asked for";
    }
}

INSTANTIATE_TEST_SUITE_P(LectorBlocsStream, LectorBlocsStreamAlineat, ::testing::Bool());

TEST(LectorBlocsStream, TheStreamIsLeftAfterTheLastBytesHandedOut)
{
    FITXER t;
    ASSERT_NE(nullptr, t.f);
    for (int i = 0; i < 300; i++)
        fputc(Byte(i), t.f);
    fflush(t.f);
    LECTOR_BLOCS_STREAM lector(t.f, 64);
    uint8_t b[8];
    // The block of the first read reaches the end: the end-of-file mark is not left behind.
    ASSERT_TRUE(lector.Llegeix(250, b, 8));
    EXPECT_EQ(0, feof(t.f));
    ASSERT_TRUE(lector.Llegeix(120, b, 4));
    ASSERT_TRUE(lector.Llegeix(130, b, 2)); // inside the block: the stream stands at its end
    ASSERT_TRUE(lector.DeixaStreamDespresDarrera());
    EXPECT_EQ(132, ftell(t.f));
    EXPECT_EQ(Byte(132), fgetc(t.f));
}
} // namespace
