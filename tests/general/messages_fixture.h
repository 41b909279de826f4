// Common ground of the tests of the message tables, message boxes and library state: every
// process-wide value reset, the recorder installed, a private folder, and helpers to write
// message files and read the boxes shown.
#pragma once

#include "kx_test_records.h"

#include "general/charsets.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "kx_test_folder.h"

namespace kxtest
{
namespace fs = std::filesystem;

inline void ReiniciaTot()
{
    ReiniciaMissatges();
    ReiniciaCaixesMissatge();
    ReiniciaEstatBiblioteca();
    ReiniciaTaulesJocCaracters();
    IDIOMA_ACTUAL_STB = IDIOMA_CAP;
}

// Writes `contingut` as a Windows text file: each '\n' becomes CR LF; bytes are kept as given.
inline void EscriuText(const fs::path &p, const std::string &contingut)
{
    std::string s;
    for (char c : contingut)
    {
        if (c == '\n') s += '\r';
        s += c;
    }
    std::ofstream(p, std::ios::binary) << s;
}

inline std::string LlegeixBinari(const fs::path &p)
{
    return KxLlegeixFitxerProva(p);
}

// Windows form of a POSIX path, as the library takes it.
inline std::string Windows(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

inline std::vector<std::string> TextsCaixes()
{
    return KxTextsCaixesProva();
}

inline fs::path DadesReals()
{
    return fs::path(KX_DATA_DIR);
}
inline fs::path Fixtures()
{
    return fs::path(KX_TEST_DATA) / "messages";
}

class MissatgesTest : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        dir = KxCarpetaPrivadaProva("kx_msg_");
        fs::create_directories(dir);
        KxGravadoraInicia();
        ReiniciaTot();
    }

    void TearDown() override
    {
        ReiniciaTot();
        KxGravadoraBuida();
        fs::remove_all(dir);
    }

    // Copies the fixture tables of `nom` (a folder of tests/data/messages) into the test folder.
    void CopiaFixture(const char *nom)
    {
        for (const fs::directory_entry &e : fs::directory_iterator(Fixtures() / nom))
            fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    }

    // Program path of the test folder's private set `prova`.
    std::string Programa(const char *nom = "prova.exe") const { return Windows(dir / nom); }
    std::string Nom(const char *fitxer) const { return Windows(dir / fitxer); }
};

// The summary of the format errors of one load.
inline std::string Resum(int n)
{
    std::string s;
    if (n >= 2)
        s = "To many format error messages: " + std::to_string(n) + ".\nOnly the first 2 were shown.\n\n";
    return s +
           "There are some problems with message files.\nYou can continue normally but you should upgrade "
           "your program and,\nif the problem persists, submit this mistake to:\n\tsupport@keraxon.example\n"
           "for its correction in next versions.";
}
} // namespace kxtest
