// Little-endian fields put into and taken out of byte buffers one by one. Every binary format of
// the suite (DBF headers, vector and envelope files, IMG rows and indices) stores its numbers so,
// whatever the machine's own order.
#pragma once

#include <bit>
#include <cstdint>

namespace kxle
{
inline uint16_t TreuU16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t TreuU32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t TreuU64(const uint8_t *p)
{
    return static_cast<uint64_t>(TreuU32(p)) | (static_cast<uint64_t>(TreuU32(p + 4)) << 32);
}

inline double TreuF64(const uint8_t *p)
{
    return std::bit_cast<double>(TreuU64(p));
}

inline void PosaU16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PosaU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void PosaU64(uint8_t *p, uint64_t v)
{
    PosaU32(p, static_cast<uint32_t>(v));
    PosaU32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void PosaF64(uint8_t *p, double d)
{
    PosaU64(p, std::bit_cast<uint64_t>(d));
}
} // namespace kxle
