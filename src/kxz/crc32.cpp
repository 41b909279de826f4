// CRC-32 of ISO 3309 (the reflected polynomial 0xEDB88320) for the package engine: 64 bytes at a
// time by carry-less multiplication where the processor has it (folding, then a Barrett
// reduction), eight at a time through eight derived tables otherwise and for the tail. Both give
// the register the 256-entry table gives.
#include "kxz/engine.h"

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KX_CRC_CLMUL 1
#endif

namespace
{
struct TAULA_CRC
{
    uint32_t v[8][256];
    // Built by the compiler: a table made at start would cost every program its pages.
    constexpr TAULA_CRC() : v{}
    {
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (int t = 1; t < 8; ++t) v[t][n] = (v[t - 1][n] >> 8) ^ v[0][v[t - 1][n] & 0xFF];
    }
};
constexpr TAULA_CRC kTaulaCRC;

uint32_t CRCTaules(uint32_t c, const uint8_t *p, size_t n)
{
    const auto &t = kTaulaCRC.v;
    for (; n >= 8; n -= 8, p += 8)
    {
        const uint32_t a = c ^ (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
        c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#ifdef KX_CRC_CLMUL
// One lane folded over the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Plega16(__m128i x, __m128i seguent, __m128i k)
{
    const __m128i b = _mm_clmulepi64_si128(x, k, 0x00);
    x = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(x, seguent), b);
}

// Folds four lanes of 16 bytes over the data (n a multiple of 16, at least 64), then the lanes
// into one and that into 32 bits. Constants: x^(4*128+32) and x^(4*128-32) mod P (the 64-byte
// fold), x^(128+32) and x^(128-32) mod P (the 16-byte fold), x^64 mod P, P and its Barrett
// quotient, all bit-reflected.
__attribute__((target("pclmul,sse4.1"))) uint32_t CRCPlegat(uint32_t crc, const uint8_t *p, size_t n)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poli = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i baix32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += 64;
    n -= 64;
    while (n >= 64)
    {
        __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 48)));
        p += 64;
        n -= 64;
    }
    // Four lanes into one.
    x1 = Plega16(x1, x2, k3k4);
    x1 = Plega16(x1, x3, k3k4);
    x1 = Plega16(x1, x4, k3k4);
    for (; n >= 16; n -= 16, p += 16)
        x1 = Plega16(x1, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), k3k4);

    // 128 bits into 64.
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, baix32);
    x1 = _mm_clmulepi64_si128(x1, k5k0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // Barrett reduction to 32.
    x2 = _mm_and_si128(x1, baix32);
    x2 = _mm_clmulepi64_si128(x2, poli, 0x10);
    x2 = _mm_and_si128(x2, baix32);
    x2 = _mm_clmulepi64_si128(x2, poli, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool TeCLMUL()
{
    static const bool te = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return te;
}
#endif
} // namespace

uint32_t ActualitzaCRC32(const void *bytes, uint32_t n)
{
    if (!bytes)
    {
        g_MotorKXZ.registre_crc = 0xFFFFFFFFu;
        return 0;
    }
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    uint32_t c = g_MotorKXZ.registre_crc;
#ifdef KX_CRC_CLMUL
    if (n >= 64 && TeCLMUL())
    {
        const uint32_t plegats = n & ~15u;
        c = CRCPlegat(c, p, plegats);
        p += plegats;
        n -= plegats;
    }
#endif
    c = CRCTaules(c, p, n);
    g_MotorKXZ.registre_crc = c;
    return c ^ 0xFFFFFFFFu;
}
