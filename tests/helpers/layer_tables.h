// Fixture tables and layer files written by the independent tools, for the tests of any folder
// that reads them: DBF tables made by shapelib's dbfcreate and dbfadd or by Python's dbf package,
// and ".rel" or other Windows text files with CR LF line ends (AmbCRLF, EscriuTextWindows of
// helpers/message_fixture.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kxsuport
{
namespace fs = std::filesystem;

// A DBF table made by shapelib: `camps` as dbfcreate takes them ("-s", "NOM", "20", "-n", "VAL",
// "10", "2"...), then one record per row of values. The test fails when a tool fails.
void CreaTaulaShapelib(const fs::path &taula, const std::vector<std::string> &camps,
                       const std::vector<std::vector<std::string>> &files = {});

// A DBF table (dBase III) written by Python's dbf package: `camps` in its field syntax
// ("NOM C(20); VAL N(10,2)"), `opcions` more arguments of dbf.Table (", codepage='cp850'"),
// `ompliment` the Python lines that fill the open table `t`. The script is written into
// `carpeta`; false when the writer failed or is missing.
bool CreaTaulaDbfPython(const fs::path &carpeta, const fs::path &taula, const std::string &camps,
                        const std::string &opcions, const std::string &ompliment);
} // namespace kxsuport
