// Python's configparser as the independent reader of the INI files the library writes (".rel",
// ".ini", parameter files): Windows-1252, keys keeping their case, no interpolation.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace kxsuport
{
namespace fs = std::filesystem;

// A Python string literal of a text.
std::string LiteralPython(const std::string &text);

// Reads `fitxer` into the parser `c` and runs the Python lines of `consulta` on it; what they
// print, and the reader's exit code in `codi`. Strict, a repeated section or key makes the read
// fail. The script is written into `carpeta`.
std::string ConsultaConfigparser(const fs::path &carpeta, const fs::path &fitxer, const std::string &consulta,
                                 bool estricte, int *codi = nullptr);

// Every key of the file, "[section]key" -> value (not strict).
std::map<std::string, std::string> ClausConfigparser(const fs::path &carpeta, const fs::path &fitxer,
                                                     int *codi = nullptr);

// The number of sections of the file read strictly, as the reader prints it ("3\n").
std::string SeccionsConfigparser(const fs::path &carpeta, const fs::path &fitxer, int *codi = nullptr);
} // namespace kxsuport
