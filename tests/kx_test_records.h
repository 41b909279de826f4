// What a test reads back: the bytes of a file and the texts of the boxes shown so far.
#pragma once

#include "win32/ui.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The whole file, byte for byte; empty when it cannot be read.
inline std::string KxLlegeixFitxerProva(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The texts of the boxes the recorder has seen, in order.
inline std::vector<std::string> KxTextsCaixesProva()
{
    std::vector<std::string> t;
    for (const KX_CAIXA_GRAVADA &c : KxGravadoraCaixes())
        t.push_back(c.text);
    return t;
}
