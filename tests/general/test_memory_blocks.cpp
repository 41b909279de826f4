/*
 * Exercises the allocation helpers for plain and global memory blocks, byte-order reversal and
 * pointer-table matrices of two and three dimensions. Most cases allocate, check the addresses of
 * rows and planes or the zero fill, write through the pointers and then release with the function
 * that matches the allocator. Global variants are also measured by counting live global blocks
 * before and after, so that a leaked table or element block shows as a difference. Failures are
 * provoked with sizes that overflow or with a limit on global memory, and the messages gathered in
 * Caixes() are compared with the number of failed calls.
 */
#include "general/arrays.h"
#include "general/memory_blocks.h"

#include "core_support.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using kxcore::NucliTest;

// Adds nothing to NucliTest; it gives these tests a suite name of their own.
class BlocsMemoria : public NucliTest
{
};

// Stops at the first byte that is not zero. With n equal to 0 the result is true and p is not
// read.
bool TotZero(const void *p, size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i] != 0) return false;
    return true;
}

TEST_F(BlocsMemoria, ReassignaIZeraOmpleNomesElQueCreix)
{
    // A null block with old size 0 asks for a fresh one of 10 bytes.
    char *b = static_cast<char *>(ReassignaIZera(nullptr, 10, 0));
    ASSERT_NE(b, nullptr);
    memcpy(b, "0123456789", 10);
    // The last argument is the old size: growing from 10 to 16 leaves 6 new bytes, which must be
    // zero from offset 10 on. A wrong old size would clear kept bytes or leave new ones unset.
    b = static_cast<char *>(ReassignaIZera(b, 16, 10));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(0, memcmp(b, "0123456789", 10));
    EXPECT_TRUE(TotZero(b + 10, 6));

    // Shrinking writes no zeros: the kept bytes are the old ones.
    b = static_cast<char *>(ReassignaIZera(b, 4, 16));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(0, memcmp(b, "0123", 4));

    // Size 0 frees the block (the sanitizer would report a leak otherwise).
    EXPECT_EQ(nullptr, ReassignaIZera(b, 0, 4));
    // The null returned for size 0 means a freed block, not a failure, so no message may have been
    // recorded.
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(BlocsMemoria, ReassignaGlobalConservaElContingutIElBlocQuedaBloquejat)
{
    // Counts are compared with this starting value, so blocks that were alive before do not
    // matter.
    size_t abans = KxNombreBlocsGlobals();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    char *p = static_cast<char *>(GlobalLock(h));
    memcpy(p, "abcdefgh", 8);

    // Takes the locked pointer, not the handle, and hands back a locked pointer. GMEM_ZEROINIT
    // concerns just the added part, bytes 8 to 4095.
    char *q = static_cast<char *>(ReassignaGlobal(p, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(0, memcmp(q, "abcdefgh", 8));
    EXPECT_TRUE(TotZero(q + 8, 4096 - 8));
    EXPECT_EQ(h, GlobalHandle(q)) << "a moveable block keeps its handle";
    EXPECT_EQ(4096u, GlobalSize(h));
    // Locked once: the first unlock reaches 0.
    SetLastError(99);
    // GlobalUnlock returns FALSE both on failure and when the lock count drops to 0; the last
    // error tells the two apart. The 99 stored beforehand proves that the call itself wrote
    // NO_ERROR.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ((DWORD)NO_ERROR, GetLastError());
    // Takes back the lock that the check above used up, so AlliberaGlobal meets the block in the
    // state ReassignaGlobal left it.
    GlobalLock(h);

    EXPECT_EQ(nullptr, AlliberaGlobal(q));
    EXPECT_EQ(abans, KxNombreBlocsGlobals());
}

TEST_F(BlocsMemoria, ReassignaGlobalFallidaDeixaElBlocDesbloquejat)
{
    size_t abans = KxNombreBlocsGlobals();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    char *p = static_cast<char *>(GlobalLock(h));
    memset(p, 7, 100);
    // Leaves room for 50 more bytes. Going from 100 to 1000 needs at least 900, so the resize must
    // fail while the old block stays within the limit.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 50);

    EXPECT_EQ(nullptr, ReassignaGlobal(p, 1000, GMEM_MOVEABLE));
    // After the failure the old pointer still leads to the same handle, size and contents;
    // ownership stays with the caller.
    EXPECT_EQ(h, GlobalHandle(p));
    EXPECT_EQ(100u, GlobalSize(h));
    EXPECT_EQ(7, p[99]);
    // Same FALSE as for a last unlock, but ERROR_NOT_LOCKED says that the count was already 0
    // before this call.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ((DWORD)ERROR_NOT_LOCKED, GetLastError()) << "left unlocked";
    EXPECT_TRUE(Caixes().empty()) << "the resize reports nothing itself";

    // The caller can still release it by its pointer.
    EXPECT_EQ(nullptr, AlliberaGlobal(p));
    EXPECT_EQ(abans, KxNombreBlocsGlobals());
}

// Despite the name, 1 is expected for positions inside the range, which runs from inici up to but
// not including inici + longitud: 104 is the last position of 100+5 and gives 1, 99 gives 0. The
// first row, with position 0, expects 0.
TEST_F(BlocsMemoria, SurtDeRang)
{
    struct Cas
    {
        uint32_t posicio, inici, longitud;
        int esperat;
    } casos[] = {
        {0, 0, 100, 0},
        {100, 100, 1, 1},
        {101, 100, 1, 0},
        {99, 100, 5, 0},
        {104, 100, 5, 1},
        {50, 0, 100, 1},
        {5, 5, 0, 0},
        // A range reaching past 2^32 must not wrap to an empty one.
        {0xFFFFFFF8u, 0xFFFFFFF0u, 0x20, 1},
        {0x00000008u, 0xFFFFFFF0u, 0x20, 0},
    };
    // In the last two rows the range ends at 0x100000010. A 32-bit sum would give 0x10, so
    // 0xFFFFFFF8 would seem to lie beyond the end. Position 8 is below the start and must not
    // count as inside by wrapping round.
    for (const Cas &c : casos)
        EXPECT_EQ(c.esperat, SurtDeRang(c.posicio, c.inici, c.longitud))
            << c.posicio << " in " << c.inici << "+" << c.longitud;
}

TEST_F(BlocsMemoria, InverteixOrdreBytes)
{
    // Each byte holds its place plus one, so the expected arrays show directly where every byte
    // went.
    unsigned char b[16];
    for (int i = 0; i < 16; i++)
        b[i] = static_cast<unsigned char>(i + 1);

    unsigned char c[16];
    memcpy(c, b, 16);
    // The count is in elements, not bytes: 2 elements of 4 bytes reverse the first 8 bytes, and 9
    // to 16 must stay in place.
    InverteixOrdreBytes32(c, 2);
    const unsigned char esperat32[] = {4, 3, 2, 1, 8, 7, 6, 5, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(0, memcmp(c, esperat32, 16));

    memcpy(c, b, 16);
    // Three 2-byte elements cover 6 bytes; the tail from 7 on guards against swapping too far.
    InverteixOrdreBytes16(c, 3);
    const unsigned char esperat16[] = {2, 1, 4, 3, 6, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(0, memcmp(c, esperat16, 16));

    memcpy(c, b, 16);
    InverteixOrdreBytes64(c, 2);
    const unsigned char esperat64[] = {8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10, 9};
    EXPECT_EQ(0, memcmp(c, esperat64, 16));

    memcpy(c, b, 16);
    InverteixOrdreBytes64(c, 0);
    EXPECT_EQ(0, memcmp(c, b, 16));

    uint16_t v16 = 0x0102;
    uint32_t v32 = 0x01020304;
    uint64_t v64 = 0x0102030405060708ull;
    // All bytes of each value differ, so a swap that is only partly done cannot pass. The expected
    // numbers hold on either host byte order.
    InverteixOrdreBytesValor16(&v16);
    InverteixOrdreBytesValor32(&v32);
    InverteixOrdreBytesValor64(&v64);
    EXPECT_EQ(0x0201, v16);
    EXPECT_EQ(0x04030201u, v32);
    EXPECT_EQ(0x0807060504030201ull, v64);
}

TEST_F(BlocsMemoria, Matriu2DContiguaDeDoubles)
{
    double **m = AssignaMatriu2DDouble(3, 4);
    ASSERT_NE(m, nullptr);
    // One row is 4 doubles of 8 bytes, 32 in all, so row 2 starts at 64.
    EXPECT_EQ(32, reinterpret_cast<char *>(m[1]) - reinterpret_cast<char *>(m[0]));
    EXPECT_EQ(64, reinterpret_cast<char *>(m[2]) - reinterpret_cast<char *>(m[0]));
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++)
            m[i][j] = i * 10 + j;
    // Index 11 is row 2, column 3 (2 * 4 + 3), which holds 2 * 10 + 3 = 23. Reaching it from row 0
    // works because the rows follow one another without gaps.
    EXPECT_EQ(23.0, m[0][11]) << "one element block";
    AlliberaMatriu2D(m);
}

TEST_F(BlocsMemoria, Matrius2DDeCadaTipusIEmmagatzematge)
{
    size_t abans = KxNombreBlocsGlobals();
    // Zero-filled variants come zeroed; every variant has the row spacing of its element width.
    int16_t **s = AssignaMatriu2DShortZero(5, 7);
    ASSERT_NE(s, nullptr);
    // Seven 2-byte elements make rows 14 bytes apart.
    EXPECT_EQ(14, reinterpret_cast<char *>(s[1]) - reinterpret_cast<char *>(s[0]));
    EXPECT_TRUE(TotZero(s[0], 5 * 7 * 2));
    AlliberaMatriu2D(s);

    int32_t **l = AssignaMatriu2DLongZero(4, 3);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(12, reinterpret_cast<char *>(l[1]) - reinterpret_cast<char *>(l[0]));
    EXPECT_TRUE(TotZero(l[0], 4 * 3 * 4));
    AlliberaMatriu2D(l);

    void **b = AssignaMatriu2DZero(3, 5);
    ASSERT_NE(b, nullptr);
    // The untyped variants take the row width in bytes as second argument, so 5 is the spacing
    // itself.
    EXPECT_EQ(5, static_cast<char *>(b[1]) - static_cast<char *>(b[0]));
    EXPECT_TRUE(TotZero(b[0], 15));
    AlliberaMatriu2D(b);

    // Global ones: two locked moveable blocks, both released by the pointers.
    double **g = AssignaMatriu2DDoubleGlobalZero(6, 2);
    ASSERT_NE(g, nullptr);
    // One block is the table of row pointers, the other holds the elements.
    EXPECT_EQ(abans + 2, KxNombreBlocsGlobals());
    EXPECT_TRUE(TotZero(g[0], 6 * 2 * 8));
    EXPECT_NE(nullptr, GlobalHandle(g[0]));
    // For a fixed block the handle equals the address; a different value proves that the block is
    // moveable.
    EXPECT_NE(static_cast<void *>(g[0]), GlobalHandle(g[0])) << "moveable, not fixed";
    EXPECT_EQ(6u * sizeof(double *), GlobalSize(GlobalHandle(g)));
    AlliberaMatriu2DGlobal(g);
    EXPECT_EQ(abans, KxNombreBlocsGlobals());

    int32_t **gl = AssignaMatriu2DLongGlobal(2, 2);
    int16_t **gs = AssignaMatriu2DShortGlobal(2, 2);
    void **gb = AssignaMatriu2DGlobal(2, 9);
    int32_t **glz = AssignaMatriu2DLongGlobalZero(3, 3);
    double **gd = AssignaMatriu2DDoubleGlobal(1, 1);
    ASSERT_TRUE(gl && gs && gb && glz && gd);
    EXPECT_TRUE(TotZero(glz[0], 36));
    EXPECT_EQ(9, static_cast<char *>(gb[1]) - static_cast<char *>(gb[0]));
    // Five matrices of two blocks each. The release below gets only the table, which is why the
    // element types can be mixed as void pointers.
    EXPECT_EQ(abans + 10, KxNombreBlocsGlobals());
    for (void *t : std::vector<void *>{gl, gs, gb, glz, gd})
        AlliberaMatriu2DGlobal(t);
    EXPECT_EQ(abans, KxNombreBlocsGlobals());

    for (double **d : {AssignaMatriu2DDouble(2, 2), AssignaMatriu2DDoubleZero(2, 2)})
    {
        ASSERT_NE(d, nullptr);
        // Touches the last element, so a block that is too short would be written past its end.
        d[1][1] = 1;
        AlliberaMatriu2D(d);
    }
    int16_t **s2 = AssignaMatriu2DShort(2, 2);
    int32_t **l2 = AssignaMatriu2DLong(2, 2);
    void **b2 = AssignaMatriu2D(2, 2);
    ASSERT_TRUE(s2 && l2 && b2);
    AlliberaMatriu2D(s2);
    AlliberaMatriu2D(l2);
    AlliberaMatriu2D(b2);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(BlocsMemoria, MatriusDeFilesSeparades)
{
    // Here each row is a block of its own, so nothing may be assumed about the distance between
    // rows, and the release has to be told how many rows there are.
    double **d = AssignaMatriuFilesSeparadesDoubleZero(4, 3);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(TotZero(d[i], 3 * sizeof(double)));
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            d[i][j] = i + j;
    AlliberaMatriuFilesSeparades(d, 4);

    // Each table travels with its row count, the first argument of its allocator, because the
    // release needs that same number.
    std::vector<std::pair<void *, size_t>> taules = {
        {AssignaMatriuFilesSeparades(3, 10), 3},      {AssignaMatriuFilesSeparadesZero(3, 10), 3},
        {AssignaMatriuFilesSeparadesShort(2, 5), 2},  {AssignaMatriuFilesSeparadesShortZero(2, 5), 2},
        {AssignaMatriuFilesSeparadesLong(2, 5), 2},   {AssignaMatriuFilesSeparadesLongZero(2, 5), 2},
        {AssignaMatriuFilesSeparadesDouble(2, 5), 2},
    };
    for (auto &[t, files] : taules)
    {
        ASSERT_NE(t, nullptr);
        AlliberaMatriuFilesSeparades(t, files);
    }
    int32_t **z = AssignaMatriuFilesSeparadesLongZero(3, 4);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(TotZero(z[i], 16));
    AlliberaMatriuFilesSeparades(z, 3);
}

TEST_F(BlocsMemoria, SenseMemoriaUnMissatgeICapResta)
{
    // Sizes whose product does not fit are refused before any allocation.
    EXPECT_EQ(nullptr, AssignaMatriu2DDouble(SIZE_MAX / 4, 4));
    // The element count of the call above still fits, (SIZE_MAX / 4) * 4; only the multiplication
    // by 8 bytes per double overflows.
    EXPECT_EQ(kxcore::NucliTest::UnaSenseMemoria(), Caixes());
    KxGravadoraBuida();
    // The overflow takes a different form each time: rows times width; 2^20 * 2^20 * 2^30 = 2^70
    // elements; and bounds spanning 2^32 rows by 2^32 columns, where even last minus first does
    // not fit in 32 bits.
    EXPECT_EQ(nullptr, AssignaMatriu2D(3, SIZE_MAX / 2));
    EXPECT_EQ(nullptr, AssignaMatriu3DLong(1u << 20, 1u << 20, 1u << 30));
    EXPECT_EQ(nullptr, AssignaMatriuDoubleIndexada(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX));
    EXPECT_EQ(3u, Caixes().size());
    KxGravadoraBuida();

    // The row table fits but the elements do not: nothing stays allocated.
    size_t abans = KxNombreBlocsGlobals();
    // The tables need little, 10 row pointers for instance, but each of the three element blocks
    // needs 10 * 100 * 8 = 8000 bytes. Each call therefore fails after its tables exist and has to
    // give them back.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 1000);
    EXPECT_EQ(nullptr, AssignaMatriu2DDoubleGlobal(10, 100));
    EXPECT_EQ(nullptr, AssignaMatriu3DDoubleGlobalZero(2, 5, 100));
    EXPECT_EQ(nullptr, AssignaMatriuDoubleIndexadaGlobal(1, 10, 1, 100));
    EXPECT_EQ(abans, KxNombreBlocsGlobals());
    EXPECT_EQ(3u, Caixes().size());
    for (const std::string &t : Caixes())
        EXPECT_EQ("Out of memory", t);

    // Rows and planes apart whose rows cannot be had.
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, AssignaMatriuFilesSeparadesDouble(3, SIZE_MAX / 4));
    EXPECT_EQ(nullptr, AssignaMatriu3DPlansSeparatsLong(3, 2, SIZE_MAX / 2));
    EXPECT_EQ(2u, Caixes().size());
}

TEST_F(BlocsMemoria, ReassignaMatriu2DConservaIApuntaLesFilesNoves)
{
    const size_t mida = 3 * sizeof(int32_t);
    // Covers a small growth and one of 60000 bytes, where the block may well move. In both cases
    // the row pointers must refer to the block as it is after the resize.
    for (size_t noves : {5u, 5000u})
    {
        int32_t **m = reinterpret_cast<int32_t **>(AssignaMatriu2D(2, mida));
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 3; j++)
                m[i][j] = 100 * i + j;
        // Arguments are the table, the old row count, the new one and the row width in bytes. On
        // success the old table pointer must no longer be used.
        m = reinterpret_cast<int32_t **>(ReassignaMatriu2D(m, 2, noves, mida));
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_EQ(100 * i + j, m[i][j]);
        for (size_t i = 1; i < noves; i++)
            ASSERT_EQ(reinterpret_cast<char *>(m[i - 1]) + mida, reinterpret_cast<char *>(m[i])) << i;
        m[noves - 1][2] = 7; // the last row lies inside the block
        AlliberaMatriu2D(m);
    }

    // Shrinking keeps the first rows; a null table is a fresh array.
    double **d = reinterpret_cast<double **>(ReassignaMatriu2D(nullptr, 0, 4, 16));
    // Rows of 16 bytes hold two doubles, so d[3][1] is the last element of the four rows.
    ASSERT_NE(d, nullptr);
    d[3][1] = 3.5;
    d[0][0] = 1.5;
    d = reinterpret_cast<double **>(ReassignaMatriu2D(d, 4, 1, 16));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(1.5, d[0][0]);
    AlliberaMatriu2D(d);
}

TEST_F(BlocsMemoria, ReassignaMatriu2DFallidaDeixaLaMatriuSencera)
{
    void **m = AssignaMatriu2D(3, 8);
    ASSERT_NE(m, nullptr);
    memcpy(m[2], "abcdefg", 8);
    // The result is not stored in m: on failure the old matrix still belongs to the caller and has
    // to be released through its old pointer.
    EXPECT_EQ(nullptr, ReassignaMatriu2D(m, 3, SIZE_MAX / 4, 8));
    EXPECT_EQ(kxcore::NucliTest::UnaSenseMemoria(), Caixes());
    EXPECT_STREQ("abcdefg", static_cast<char *>(m[2]));
    AlliberaMatriu2D(m);
}

TEST_F(BlocsMemoria, Matrius3DContigues)
{
    int32_t ***l = AssignaMatriu3DLong(2, 3, 4);
    ASSERT_NE(l, nullptr);
    for (int i = 0; i < 2; i++)
    {
        // One row table serves all planes, so plane i starts at entry i * 3 of it.
        EXPECT_EQ(l[0] + i * 3, l[i]);
        for (int j = 0; j < 3; j++)
        {
            EXPECT_EQ(l[0][0] + (i * 3 + j) * 4, l[i][j]);
            EXPECT_TRUE(TotZero(l[i][j], 16));
        }
    }
    l[1][2][3] = 42;
    // Plane 1, row 2, column 3 is element 1 * 12 + 2 * 4 + 3 = 23 of the single element block.
    EXPECT_EQ(42, l[0][0][23]);
    AlliberaMatriu3D(l);

    int16_t ***s = AssignaMatriu3DShort(3, 2, 5);
    ASSERT_NE(s, nullptr);
    // Row 2 * 2 + 1 = 5 of 5 elements each starts at element 25.
    EXPECT_EQ(s[0][0] + 25, s[2][1]);
    EXPECT_TRUE(TotZero(s[0][0], 3 * 2 * 5 * 2));
    AlliberaMatriu3D(s);

    size_t abans = KxNombreBlocsGlobals();
    double ***d = AssignaMatriu3DDoubleGlobalZero(2, 2, 2);
    ASSERT_NE(d, nullptr);
    // Plane table, row table and elements are three separate blocks.
    EXPECT_EQ(abans + 3, KxNombreBlocsGlobals());
    EXPECT_TRUE(TotZero(d[0][0], 64));
    d[1][1][1] = 2.5;
    EXPECT_EQ(2.5, d[0][0][7]);
    AlliberaMatriu3DGlobal(d);
    double ***d2 = AssignaMatriu3DDoubleGlobal(1, 4, 4);
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(d2[0][0] + 12, d2[0][3]);
    AlliberaMatriu3DGlobal(d2);
    EXPECT_EQ(abans, KxNombreBlocsGlobals());
}

TEST_F(BlocsMemoria, Matrius3DDePlansSeparats)
{
    int32_t ***l = AssignaMatriu3DPlansSeparatsLong(3, 2, 4);
    ASSERT_NE(l, nullptr);
    for (int p = 0; p < 3; p++)
    {
        // Rows are contiguous only within a plane; nothing is expected about the distance between
        // planes, and the release needs the plane count.
        EXPECT_EQ(l[p][0] + 4, l[p][1]);
        EXPECT_TRUE(TotZero(l[p][0], 2 * 4 * 4));
        l[p][1][3] = p;
    }
    AlliberaMatriu3DPlansSeparats(l, 3);

    void ***b = AssignaMatriu3DPlansSeparats(2, 3, 10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(10, static_cast<char *>(b[1][1]) - static_cast<char *>(b[1][0]));
    EXPECT_TRUE(TotZero(b[1][0], 30));
    AlliberaMatriu3DPlansSeparats(b, 2);
}

TEST_F(BlocsMemoria, MatriusIndexades)
{
    struct Cas
    {
        // Both bounds are inclusive and may be negative: -5 to -3 is three rows, -7 to -4 is four
        // columns.
        int32_t fila_ini, fila_fi, col_ini, col_fi;
    } casos[] = {{1, 3, 1, 2}, {-2, 0, 5, 6}, {0, 0, 0, 0}, {-5, -3, -7, -4}, {100, 101, 1000, 1003}};
    for (bool global : {false, true})
        for (const Cas &c : casos)
        {
            size_t abans = KxNombreBlocsGlobals();
            double **m = global
                             ? AssignaMatriuDoubleIndexadaGlobal(c.fila_ini, c.fila_fi, c.col_ini, c.col_fi)
                             : AssignaMatriuDoubleIndexada(c.fila_ini, c.fila_fi, c.col_ini, c.col_fi);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(abans + (global ? 2 : 0), KxNombreBlocsGlobals());
            // Follows the address of the previous element, across row ends too, to prove that the
            // last column of a row is directly followed by the first of the next.
            double *anterior = nullptr;
            for (int32_t i = c.fila_ini; i <= c.fila_fi; i++)
                for (int32_t j = c.col_ini; j <= c.col_fi; j++)
                {
                    EXPECT_EQ(0.0, m[i][j]);
                    // Row after row in one block, the first double of the block spare.
                    if (anterior)
                    {
                        EXPECT_EQ(anterior + 1, &m[i][j]);
                    }
                    anterior = &m[i][j];
                    m[i][j] = i * 1000.0 + j;
                }
            if (global)
            {
                // One double before the first element is the start of the block, the address by
                // which GlobalHandle finds it. Row and column bounds go to the release because m
                // and its rows are shifted by them.
                EXPECT_NE(nullptr, GlobalHandle(&m[c.fila_ini][c.col_ini] - 1));
                AlliberaMatriuDoubleIndexadaGlobal(m, c.fila_ini, c.fila_fi, c.col_ini);
            }
            else
                AlliberaMatriuDoubleIndexada(m, c.fila_ini, c.fila_fi, c.col_ini);
            EXPECT_EQ(abans, KxNombreBlocsGlobals());
        }
    EXPECT_TRUE(Caixes().empty());

    // A last bound below its first cannot be allocated.
    EXPECT_EQ(nullptr, AssignaMatriuDoubleIndexada(3, 1, 1, 2));
    // From 3 to 1 would be -1 rows; the call reports it like a lack of memory.
    EXPECT_EQ(UnaSenseMemoria(), Caixes());
}

TEST_F(BlocsMemoria, VistaSobreUnBlocAlie)
{
    std::vector<double> bloc(12);
    for (size_t i = 0; i < bloc.size(); i++)
        bloc[i] = static_cast<double>(i);
    for (int32_t fila_ini : {1, -3, 7})
    {
        // Three rows by columns -1 to 2 make 12 elements, exactly the block. Only the row table is
        // new, and its entries point into bloc.
        double **v = CreaVistaMatriuDoubleIndexada(bloc.data(), fila_ini, fila_ini + 2, -1, 2);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(bloc.data(), &v[fila_ini][-1]);
        // Second row, second column: 1 * 4 + 1 = 5.
        EXPECT_EQ(5.0, v[fila_ini + 1][0]);
        EXPECT_EQ(11.0, v[fila_ini + 2][2]);
        // Releasing the view leaves the block alone (the sanitizer would see a bad free).
        AlliberaVistaMatriuDoubleIndexada(v, fila_ini);
    }
    EXPECT_EQ(11.0, bloc[11]);
}
} // namespace
