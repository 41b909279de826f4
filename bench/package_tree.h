// The generated program tree that package_bench unpacks: about 600 folders and 9,900 files of
// 123 MB, a mix of kinds and sizes like an installed program's (text, data, machine code and
// files already compressed), so that the inflate meets the work a real tree gives it. Written
// from a fixed seed: the same tree on every machine and every run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kxbench
{
// Writes the tree below `arrel` (made), `vegades` times as large: as many copies of the tree of
// size 1, each its own, side by side (the first one is that tree). Gives the files' names relative
// to `arrel`, '/' separated, and their bytes.
void EscriuArbrePrograma(const std::filesystem::path &arrel, int vegades, std::vector<std::string> &noms,
                         uint64_t &bytes);
} // namespace kxbench
