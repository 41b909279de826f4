// The element walk of an Oracle Spatial geometry over arbitrary server answers. The input is
// read as: one byte of flags (bit 0 polygons, bit 1 three dimensions, bit 2 heights), one byte
// of the triplet count, that many triplets of three little-endian 16-bit signed numbers, then
// the vertex ordinates as little-endian 16-bit signed numbers over 16 (whatever is left). Besides
// the sanitizers: a refusal leaves no arc and says why; every arc has two vertices or more, as
// many heights as vertices with heights, finite coordinates, and a polygon's area is finite and
// not negative.
#include "fuzz_support.h"

#include "sdo/sdo_element_walk.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
int16_t Llegeix16(const uint8_t *p)
{
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t n)
{
    kxfuzz::Inicia();
    if (n < 2) return 0;
    const uint8_t flags = dades[0];
    const uint32_t n_triplets = dades[1];
    size_t p = 2;
    std::vector<TRIPLET_SDO> t;
    for (uint32_t k = 0; k < n_triplets && p + 6 <= n; k++, p += 6)
        t.push_back({Llegeix16(dades + p), Llegeix16(dades + p + 2), Llegeix16(dades + p + 4)});
    const uint32_t d = (flags & 2) ? 3 : 2;
    std::vector<double> v, z;
    for (; p + 2 * d <= n; p += 2 * d)
    {
        v.push_back(Llegeix16(dades + p) / 16.0);
        v.push_back(Llegeix16(dades + p + 2) / 16.0);
        if (d == 3) z.push_back(Llegeix16(dades + p + 4) / 16.0);
    }
    const bool amb_z = (flags & 4) && d == 3;
    const bool poligons = flags & 1;
    std::vector<ARC_ELEMENT_SDO> arcs;
    std::string error;
    const int r = CaminaElementsSDO(t.data(), static_cast<uint32_t>(t.size()), v.data(), z.data(),
                                    static_cast<uint32_t>(v.size() / 2), d, poligons, amb_z, nullptr, &arcs, &error);
    if (r != 0)
    {
        if (!arcs.empty() || error.empty()) abort();
        return 0;
    }
    for (const ARC_ELEMENT_SDO &a : arcs)
    {
        if (a.vertexs.size() < 4 || a.vertexs.size() % 2 != 0) abort();
        if (amb_z && a.z.size() != a.vertexs.size() / 2) abort();
        for (double x : a.vertexs)
            if (!std::isfinite(x)) abort();
    }
    if (poligons)
    {
        const MESURA_POLIGON_SDO m = MesuraPoligonSDO(arcs);
        if (!std::isfinite(m.area) || m.area < 0) abort();
    }
    return 0;
}
