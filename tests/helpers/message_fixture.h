// The ground most fixtures stand on: a private folder for the test (holding the library's
// temporary folder unless asked otherwise), the real message tables of data/ in English, and the
// box recorder installed and emptied; all of it put back after the test, with the process-wide
// values of the units under test. Helpers name, write and read the files of the folder, read the
// boxes shown and run the independent tools.
#pragma once

#include "kx_test_folder.h"
#include "kx_test_process.h"
#include "kx_test_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kxsuport
{
namespace fs = std::filesystem;

// How a fixture starts the library.
struct ENTORN_PROVA
{
    const char *prefix;                   // of the private folder's name ("kx_dbf_")
    int flags_stb = 2;                    // added to MANTENIR_MISSATGES_EN_MEMORIA when the tables are loaded
    bool temporal = true;                 // the folder "tmp" of the private folder is the temporary folder
    const char *programa = "kx_test.exe"; // the program of data/ whose message tables are loaded
    bool conserva_si_falla = false;       // a failed test leaves its folder to be looked at
};

class ProvaAmbMissatges : public ::testing::Test
{
  protected:
    fs::path dir;

    explicit ProvaAmbMissatges(const ENTORN_PROVA &entorn) : entorn_(entorn) {}

    void SetUp() override;
    void TearDown() override;

    // Maps drives or sets the environment the test needs, once its folder exists and before the
    // units are put back and the tables loaded.
    virtual void PreparaEntornProva() {}
    // Puts back the process-wide values of the units under test: before the tables are loaded
    // and again after they are released. The message units and character-set tables are put
    // back by the fixture itself.
    virtual void ReiniciaEstatProva() {}

    // Windows form of a path, as the library takes it.
    static std::string W(const fs::path &p);
    // Windows form of a file of the test folder.
    std::string Nom(const fs::path &relatiu) const { return W(dir / relatiu); }

    static std::string Llegeix(const fs::path &p) { return KxLlegeixFitxerProva(p); }
    static void Escriu(const fs::path &p, const std::string &s);
    // A Windows text file (".rel", ".ini"): CR LF line ends.
    static void EscriuTextWindows(const fs::path &p, const std::string &text);

    static std::vector<std::string> Caixes() { return KxTextsCaixesProva(); }
    static bool HiHaCaixaQueComenca(const std::string &inici);

    // Runs a command (an argument vector, no shell); its standard output, and the exit code.
    static std::string Executa(const std::vector<std::string> &args, int *codi = nullptr)
    {
        return KxExecutaOrdreProva(args, codi);
    }
    // Runs a Python program given as text with Debian's interpreter; its standard output.
    std::string Python(const std::string &programa, int *codi = nullptr) const;
    std::string Python(const std::string &programa, const std::vector<std::string> &args,
                       int *codi = nullptr) const;
    static bool TeEina(const char *programa);

  private:
    ENTORN_PROVA entorn_;
};

// Loads the real message tables of data/ for `programa` (English unless the flags say otherwise)
// with the box recorder installed, then empties the recorder.
void IniciaMissatgesProva(const char *programa = "kx_test.exe", int flags_stb = 2);

// Line feeds become CR LF, as in a text file on disk.
std::string AmbCRLF(const std::string &text);

// Runs a Python program given as text with Debian's interpreter, from a script written into
// `carpeta`; its standard output, and the exit code.
std::string PythonProva(const fs::path &carpeta, const std::string &programa,
                        const std::vector<std::string> &args = {}, int *codi = nullptr);
} // namespace kxsuport
