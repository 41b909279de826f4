// The text of a ".vec" line file as the tests write it: lines labelled 1, 2, ..., each with its
// vertex count and its vertices at full precision without heights, then the closing "0 0".
#pragma once

#include "refsys/envelope.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kxtopogen
{
inline std::string TextVec(const std::vector<std::vector<PUNT_2D>> &linies)
{
    std::string text;
    char v[128];
    for (size_t i = 0; i < linies.size(); i++)
    {
        text += std::to_string(i + 1) + " " + std::to_string(linies[i].size()) + "\r\n";
        for (const PUNT_2D &q : linies[i])
        {
            snprintf(v, sizeof v, "%.17g %.17g NODATA\r\n", q.x, q.y);
            text += v;
        }
    }
    return text + "0 0\r\n";
}
} // namespace kxtopogen
