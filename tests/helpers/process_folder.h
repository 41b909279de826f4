// The private folder of a test program's process: its home folder (where drive C:, the registry
// file and the UNC root are by default, and where the tools the tests run keep their files) and
// its system temporary folder lie there, so that no test writes into the user's home or the
// system's temporary folder, and no two processes running at once share a registry file or a
// drive C:. Made before the first test, below $KX_TEST_TMP (else the system's temporary folder),
// and removed after the last; every test starts with the process's HOME and TMPDIR.
#pragma once

#include <filesystem>
#include <string>

namespace kxsuport
{
class CarpetaProcesProva
{
  public:
    // Nothing is made when the program only lists its tests. A death test's child process keeps
    // the folders of the process that started it, and its tests' private folders go below it.
    CarpetaProcesProva();
    ~CarpetaProcesProva();
    CarpetaProcesProva(const CarpetaProcesProva &) = delete;
    CarpetaProcesProva &operator=(const CarpetaProcesProva &) = delete;

  private:
    std::filesystem::path carpeta_;
};
} // namespace kxsuport
