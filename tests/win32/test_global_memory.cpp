/*
 * Exercises the global memory calls along a block's life: allocation gives a handle, locking turns
 * it into an address, resizing may move the data, and freeing returns null on success. For a fixed
 * block the handle is the address itself, while a moveable block keeps its handle when its data
 * moves. The blocks, their counters and the memory limit are shared by the whole process, so the
 * fixture resets them around each test. Failures are told by the return value, often together with
 * the last error.
 */
#include "win32/global_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
class MemoriaGlobal : public ::testing::Test
{
  protected:
    // The reset drops blocks still held and lifts any limit, so a test may end without freeing
    // what it allocated.
    void SetUp() override { KxReiniciaMemoriaGlobal(); }
    void TearDown() override { KxReiniciaMemoriaGlobal(); }
};

TEST_F(MemoriaGlobal, BlocFixIBlocMobil)
{
    HGLOBAL fix = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix, GlobalLock(fix)) << "a fixed block's handle is its address";
    EXPECT_EQ(fix, GlobalHandle(fix));
    EXPECT_TRUE(GlobalUnlock(fix));

    HGLOBAL mobil = GlobalAlloc(GHND, 32);
    ASSERT_NE(mobil, nullptr);
    void *p = GlobalLock(mobil);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, mobil);
    EXPECT_EQ(mobil, GlobalHandle(p));
    unsigned char zeros[32] = {};
    EXPECT_EQ(0, memcmp(p, zeros, 32)) << "GMEM_ZEROINIT";
    EXPECT_EQ(32u, GlobalSize(mobil));
    EXPECT_EQ(2u, KxNombreBlocsGlobals());
    // The total is of the sizes asked for, 16 + 32, with no rounding or overhead.
    EXPECT_EQ(48u, KxBytesBlocsGlobals());

    EXPECT_EQ(nullptr, GlobalFree(fix));
    EXPECT_EQ(nullptr, GlobalFree(mobil));
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
    EXPECT_EQ(0u, KxBytesBlocsGlobals());
}

TEST_F(MemoriaGlobal, ComptadorDeBloquejos)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    void *p1 = GlobalLock(h);
    void *p2 = GlobalLock(h);
    EXPECT_EQ(p1, p2);
    EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
    // The 1234 shows that the unlock itself sets NO_ERROR. Reaching a count of zero and unlocking
    // a block that is not locked both return FALSE, so only the last error tells them apart.
    SetLastError(1234);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ((DWORD)NO_ERROR, GetLastError());
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ((DWORD)ERROR_NOT_LOCKED, GetLastError());
    GlobalFree(h);
}

TEST_F(MemoriaGlobal, HandlesInvalids)
{
    int x;
    EXPECT_EQ(nullptr, GlobalHandle(&x));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(nullptr, GlobalLock(&x));
    EXPECT_EQ(&x, GlobalFree(&x)) << "a failed free gives the handle back";
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(0u, GlobalSize(&x));
    EXPECT_EQ(nullptr, GlobalReAlloc(&x, 10, GMEM_MOVEABLE));
    // Null is not a failure here: the null returned is the usual sign of success.
    EXPECT_EQ(nullptr, GlobalFree(nullptr));

    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    GlobalFree(h);
    EXPECT_EQ(h, GlobalFree(h)) << "freed twice";
    // GMEM_MODIFY has a meaning only when reallocating, so an allocation refuses it.
    EXPECT_EQ(nullptr, GlobalAlloc(GMEM_MODIFY, 4));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(MemoriaGlobal, CompactacioDelHeap)
{
    // Freed memory amid blocks still held is given back; the blocks keep their bytes.
    std::vector<char *> blocs;
    for (int i = 0; i < 64; i++)
    {
        // Each block is filled with its own index, so a block moved or overwritten by the
        // compaction would show at its first or last byte. Freeing the even ones leaves holes
        // between those still held.
        blocs.push_back(static_cast<char *>(malloc(64 * 1024)));
        memset(blocs.back(), i, 64 * 1024);
    }
    for (int i = 0; i < 64; i += 2)
        free(blocs[i]);
    // The size returned for the real heap is not checked; success is judged by the last error,
    // which therefore has to be cleared first.
    SetLastError(NO_ERROR);
    HeapCompact(GetProcessHeap(), 0);
    EXPECT_EQ((DWORD)NO_ERROR, GetLastError());
    for (int i = 1; i < 64; i += 2)
    {
        EXPECT_EQ(blocs[i][0], static_cast<char>(i));
        EXPECT_EQ(blocs[i][64 * 1024 - 1], static_cast<char>(i));
        free(blocs[i]);
    }
    int x;
    EXPECT_EQ(0u, HeapCompact(&x, 0));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
}

TEST_F(MemoriaGlobal, ReAllocConservaIZera)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    memcpy(GlobalLock(h), "abcd", 4);
    GlobalUnlock(h);
    EXPECT_EQ(h, GlobalReAlloc(h, 100000, GMEM_ZEROINIT)) << "an unlocked moveable block may move";
    // The address is fetched anew because growing from 4 to 100000 bytes may have moved the data
    // behind the same handle.
    char *p = static_cast<char *>(GlobalLock(h));
    EXPECT_EQ(0, memcmp(p, "abcd", 4));
    for (int i = 4; i < 100000; i++)
        ASSERT_EQ(0, p[i]) << i;
    EXPECT_EQ(100000u, GlobalSize(h));
    EXPECT_EQ(h, GlobalHandle(p));

    // Shrinking and growing again without GMEM_ZEROINIT keeps what fits.
    GlobalUnlock(h);
    EXPECT_EQ(h, GlobalReAlloc(h, 2, 0));
    EXPECT_EQ(2u, GlobalSize(h));
    // Byte 2 held 'c' before the block shrank to 2 bytes. Growing to 3 must clear it, not bring
    // back the old value.
    EXPECT_EQ(h, GlobalReAlloc(h, 3, GMEM_ZEROINIT));
    p = static_cast<char *>(GlobalLock(h));
    EXPECT_EQ(0, memcmp(p, "ab\0", 3));
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(MemoriaGlobal, UnBlocBloquejatNomesEsMouAmbMoveable)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    char *p = static_cast<char *>(GlobalLock(h));
    memcpy(p, "locked", 7);
    // The block is locked and p is in use, so without GMEM_MOVEABLE it cannot move. The failed
    // call must leave size and contents as they were.
    EXPECT_EQ(nullptr, GlobalReAlloc(h, 1 << 20, 0));
    EXPECT_EQ((DWORD)ERROR_NOT_ENOUGH_MEMORY, GetLastError());
    EXPECT_EQ(16u, GlobalSize(h));
    EXPECT_STREQ("locked", p);
    EXPECT_EQ(h, GlobalReAlloc(h, 8, 0)) << "shrinking in place";
    EXPECT_EQ(p, GlobalLock(h));
    GlobalUnlock(h);
    // The block is still locked once and moves all the same, so the old p is no longer valid.
    // Locking again brings the count to two, hence the two unlocks.
    EXPECT_EQ(h, GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE));
    p = static_cast<char *>(GlobalLock(h));
    EXPECT_STREQ("locked", p);
    GlobalUnlock(h);
    GlobalUnlock(h);

    // A fixed block moves only with GMEM_MOVEABLE, and its handle moves with it.
    HGLOBAL f = GlobalAlloc(GMEM_FIXED, 8);
    memcpy(f, "fixed", 6);
    // After this failure f is still a valid block; after the next call only f2 may be used.
    EXPECT_EQ(nullptr, GlobalReAlloc(f, 1 << 20, 0));
    HGLOBAL f2 = GlobalReAlloc(f, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(nullptr, f2);
    EXPECT_STREQ("fixed", static_cast<char *>(f2));
    EXPECT_EQ(f2, GlobalHandle(f2));
    GlobalFree(f2);
    GlobalFree(h);
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
}

TEST_F(MemoriaGlobal, LimitDeMemoria)
{
    KxFixaLimitMemoriaGlobal(100);
    HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 60);
    ASSERT_NE(nullptr, a);
    // The limit is inclusive: 60 + 41 = 101 is refused, while 60 + 40 = 100 fits below.
    EXPECT_EQ(nullptr, GlobalAlloc(GMEM_MOVEABLE, 41));
    EXPECT_EQ((DWORD)ERROR_NOT_ENOUGH_MEMORY, GetLastError());
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 40);
    ASSERT_NE(nullptr, b);
    // Here 61 + 40 would pass the limit, so the block keeps its 60 bytes. Shrinking it to 10 gives
    // room back, which lets it return to 60.
    EXPECT_EQ(nullptr, GlobalReAlloc(a, 61, GMEM_MOVEABLE));
    EXPECT_EQ(60u, GlobalSize(a));
    EXPECT_EQ(a, GlobalReAlloc(a, 10, GMEM_MOVEABLE));
    EXPECT_EQ(a, GlobalReAlloc(a, 60, GMEM_MOVEABLE));
    KxReiniciaMemoriaGlobal();
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
    EXPECT_NE(nullptr, GlobalAlloc(GMEM_FIXED, 1000)) << "the reset lifts the limit";
}

TEST_F(MemoriaGlobal, DesDeDiversosFils)
{
    std::vector<std::thread> fils;
    for (int f = 0; f < 4; f++)
        fils.emplace_back(
            []
            {
                for (int i = 0; i < 500; i++)
                {
                    // Each thread uses only blocks it allocated itself, so what the threads share
                    // is the bookkeeping behind the calls.
                    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
                    char *p = static_cast<char *>(GlobalLock(h));
                    p[63] = 1;
                    GlobalUnlock(h);
                    h = GlobalReAlloc(h, 128, GMEM_MOVEABLE);
                    GlobalFree(h);
                }
            });
    for (std::thread &t : fils)
        t.join();
    // The count is read after all threads are joined; every one of the 4 x 500 blocks must be
    // gone.
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
}
} // namespace
