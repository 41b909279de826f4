// PROJ's "cct" as an independent reference: runs one operation over a list of points and reads
// its answers back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kxsr
{
using Punt = std::array<double, 3>;

inline bool HiHaCct()
{
    return system("command -v cct > /dev/null 2>&1") == 0;
}

// The points through `cct [-I] operation` (angles in degrees); empty when cct fails.
inline std::vector<Punt> ExecutaCct(const std::string &operacio, const std::vector<Punt> &punts, bool inversa,
                                    const std::filesystem::path &carpeta)
{
    std::filesystem::path entrada = carpeta / "cct_entrada.txt";
    {
        std::ofstream f(entrada);
        f.precision(17);
        for (const Punt &p : punts)
            f << p[0] << ' ' << p[1] << ' ' << p[2] << " 0\n";
    }
    std::string ordre =
        "cct -d 12 " + std::string(inversa ? "-I " : "") + operacio + " '" + entrada.string() + "'";
    std::vector<Punt> r;
    FILE *p = popen(ordre.c_str(), "r");
    if (!p) return r;
    char linia[512];
    while (fgets(linia, sizeof linia, p))
    {
        std::istringstream in(linia);
        Punt q;
        if (in >> q[0] >> q[1] >> q[2]) r.push_back(q);
    }
    if (pclose(p) != 0) r.clear();
    return r;
}
} // namespace kxsr
