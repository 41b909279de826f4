// Common ground of the DIB and BMP tests: the IMG test ground (message tables, box recorder,
// private folder), programs run by the system's Python and tools, and DIBs built in global
// blocks.
#pragma once

#include "img_rows_fixture.h"

#include "general/memory_blocks.h"
#include "img/dib_layout.h"
#include "win32/global_memory.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kximg
{
// Output of a command line; the exit status in *estat when given.
inline std::string Executa(const std::string &ordre, int *estat = nullptr)
{
    FILE *p = popen(ordre.c_str(), "r");
    if (!p) return std::string();
    std::string r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.append(buf, n);
    int e = pclose(p);
    if (estat) *estat = e;
    return r;
}

class DIBTest : public FilesIMGTest
{
  protected:
    // Command lines go through the shell here (the fixture's argument-vector form is hidden).
    static std::string Executa(const std::string &ordre, int *estat = nullptr) { return kximg::Executa(ordre, estat); }

    // Runs a Python program written to a file of the test folder, with the folder as current one.
    std::string Python(const std::string &programa)
    {
        EscriuBytes("prova.py", std::vector<uint8_t>(programa.begin(), programa.end()));
        return Executa("cd '" + dir.string() + "' && /usr/bin/python3 prova.py 2>&1");
    }

    // A packed DIB in a locked global block: 40-byte header, colour table, rows as given.
    static void *DIB(int32_t amplada, int32_t alcada, uint16_t bits, const std::vector<uint32_t> &colors,
                     const std::vector<uint8_t> &pixels, uint32_t compressio = 0, int32_t ppm = 3780)
    {
        size_t mida = 40 + 4 * colors.size() + pixels.size();
        HGLOBAL h = GlobalAlloc(GHND, mida);
        uint8_t *d = static_cast<uint8_t *>(GlobalLock(h));
        EscriuDWordDIB(d, 0, 40);
        EscriuDWordDIB(d, 4, static_cast<uint32_t>(amplada));
        EscriuDWordDIB(d, 8, static_cast<uint32_t>(alcada));
        EscriuWordDIB(d, 12, 1);
        EscriuWordDIB(d, 14, bits);
        EscriuDWordDIB(d, 16, compressio);
        EscriuDWordDIB(d, 20, static_cast<uint32_t>(pixels.size()));
        EscriuDWordDIB(d, 24, static_cast<uint32_t>(ppm));
        EscriuDWordDIB(d, 28, static_cast<uint32_t>(ppm));
        EscriuDWordDIB(d, 32, static_cast<uint32_t>(colors.size()));
        for (size_t i = 0; i < colors.size(); ++i)
            EscriuDWordDIB(d, 40 + 4 * i, colors[i]);
        if (!pixels.empty()) memcpy(d + 40 + 4 * colors.size(), pixels.data(), pixels.size());
        return d;
    }

    // A 24-bit DIB whose pixel (x, stored row y) is (blue, green, red) = (x, y, 7).
    static void *DIB24Gradient(int32_t amplada, int32_t alcada)
    {
        uint32_t fila = AmpladaFilaDIB(static_cast<uint32_t>(amplada), 24);
        std::vector<uint8_t> p(static_cast<size_t>(fila) * alcada, 0);
        for (int32_t y = 0; y < alcada; ++y)
            for (int32_t x = 0; x < amplada; ++x)
            {
                uint8_t *q = &p[y * fila + 3 * x];
                q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = 7;
            }
        return DIB(amplada, alcada, 24, {}, p);
    }

    // Pixel (x, stored row y) of a 24-bit DIB as 0xRRGGBB.
    static uint32_t Pixel24(const void *dib, int32_t x, int32_t y)
    {
        const uint8_t *d = static_cast<const uint8_t *>(dib);
        uint32_t amplada = LlegeixDWordDIB(dib, 4);
        const uint8_t *q = d + 40 + uint64_t{AmpladaFilaDIB(amplada, 24)} * y + 3 * x;
        return uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
    }
    static int32_t Amplada(const void *dib) { return static_cast<int32_t>(LlegeixDWordDIB(dib, 4)); }
    static int32_t Alcada(const void *dib) { return static_cast<int32_t>(LlegeixDWordDIB(dib, 8)); }
};
} // namespace kximg
