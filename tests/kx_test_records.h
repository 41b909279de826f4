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
    // Read in one piece: a character iterator is slow in the sanitizer build on large files.
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return std::string();
    const std::streamoff mida = in.tellg();
    if (mida <= 0) return std::string();
    std::string s(static_cast<size_t>(mida), '\0');
    in.seekg(0);
    in.read(s.data(), mida);
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

// The texts of the boxes the recorder has seen, in order.
inline std::vector<std::string> KxTextsCaixesProva()
{
    std::vector<std::string> t;
    for (const KX_CAIXA_GRAVADA &c : KxGravadoraCaixes())
        t.push_back(c.text);
    return t;
}
