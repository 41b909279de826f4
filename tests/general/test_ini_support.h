// Common ground of the tests of dates, byte moves and the INI layer: the real general message
// tables, the box recorder, the INI cache and character-set tables reset, and a private folder
// with helpers to write and read files byte for byte.
#pragma once

#include "kx_test_records.h"

#include "general/charsets.h"
#include "general/ini_cache.h"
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

namespace kxini
{
namespace fs = std::filesystem;

inline std::string LlegeixBinari(const fs::path &p)
{
    return KxLlegeixFitxerProva(p);
}

inline void EscriuBinari(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// Line feeds become CR LF, as a text file on disk.
inline std::string AmbCRLF(const std::string &text)
{
    std::string s;
    for (char c : text)
    {
        if (c == '\n') s += '\r';
        s += c;
    }
    return s;
}

inline fs::path FixturesINI()
{
    return fs::path(KX_TEST_DATA) / "ini";
}

class IniTest : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        dir = KxCarpetaPrivadaProva("kx_ini_");
        fs::create_directories(dir);

        ReiniciaCacheINI();
        ReiniciaMissatges();
        ReiniciaCaixesMissatge();
        ReiniciaTaulesJocCaracters();
        KxGravadoraInicia();
        std::string programa = KxRutaAWindows(KX_DATA_DIR "/kx_test.exe");
        ASSERT_EQ(0, IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2));
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        // Nothing of a test is written back at the end of the process.
        ReiniciaCacheINI();
        FinalitzaStb();
        ReiniciaTaulesJocCaracters();
        KxGravadoraBuida();
        fs::remove_all(dir);
    }

    // Windows form of a file of the test folder.
    std::string Nom(const std::string &fitxer) const { return KxRutaAWindows((dir / fitxer).string()); }

    static std::vector<std::string> Caixes()
    {
        return KxTextsCaixesProva();
    }
};
} // namespace kxini
