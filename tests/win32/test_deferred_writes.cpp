#include "win32/deferred_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// What a stream holds, read back from the start.
std::string Contingut(FILE *f)
{
    fflush(f);
    rewind(f);
    std::string s;
    char b[1 << 16];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0)
        s.append(b, n);
    return s;
}

// Bytes that show a misplaced or repeated block.
std::string Patro(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    return s;
}

// Writes of various sizes, across the worker's blocks, reach the file whole and in order; the
// position follows the bytes written.
TEST(DeferredWrites, BytesArriveInOrderWithTheirPosition)
{
    const size_t MB = size_t{1} << 20;
    const struct
    {
        size_t total;
        size_t tros;
    } casos[] = {{0, 1},          {1, 1}, {4 * MB, 4 * MB}, {4 * MB + 1, 10000}, {9 * MB + 5, 777 * 13},
                 {3 * MB, 3 * MB}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(std::to_string(c.total) + " in " + std::to_string(c.tros));
        FILE *desti = tmpfile();
        ASSERT_NE(desti, nullptr);
        FILE *f = ObreEscripturaDiferida(desti);
        ASSERT_NE(f, nullptr);
        const std::string dades = Patro(c.total);
        for (size_t p = 0; p < c.total; p += c.tros)
        {
            EXPECT_EQ(static_cast<off_t>(p), ftello(f));
            const size_t n = std::min(c.tros, c.total - p);
            ASSERT_EQ(n, fwrite(dades.data() + p, 1, n, f));
        }
        EXPECT_EQ(static_cast<off_t>(c.total), ftello(f));
        EXPECT_EQ(0, fclose(f));
        EXPECT_TRUE(Contingut(desti) == dades);
        fclose(desti);
    }
}

// A destination that fails (a full disk) makes the stream fail: a later write or the close,
// never a silent success; and the close still returns.
TEST(DeferredWrites, AFailingDestinationFailsTheStream)
{
    FILE *desti = fopen("/dev/full", "wb");
    if (!desti) GTEST_SKIP() << "no /dev/full";
    FILE *f = ObreEscripturaDiferida(desti);
    ASSERT_NE(f, nullptr);
    const std::string tros = Patro(1 << 16);
    bool escriptura_fallida = false;
    for (int i = 0; i < 200 && !escriptura_fallida; i++)
        escriptura_fallida = fwrite(tros.data(), 1, tros.size(), f) != tros.size();
    EXPECT_EQ(EOF, fclose(f));
    fclose(desti);
}

TEST(DeferredWrites, OnlyThePositionCanBeAsked)
{
    FILE *desti = tmpfile();
    ASSERT_NE(desti, nullptr);
    FILE *f = ObreEscripturaDiferida(desti);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(3u, fwrite("abc", 1, 3, f));
    EXPECT_NE(0, fseeko(f, 0, SEEK_SET));
    EXPECT_EQ(3, ftello(f));
    EXPECT_EQ(0, fclose(f));
    EXPECT_EQ("abc", Contingut(desti));
    fclose(desti);
    EXPECT_EQ(nullptr, ObreEscripturaDiferida(nullptr));
}
} // namespace
