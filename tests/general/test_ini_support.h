// Common ground of the tests of dates, byte moves and the INI layer: the shared ground of
// helpers/message_fixture.h (without a temporary folder of its own) with the INI cache reset, and
// helpers to write and read files byte for byte.
#pragma once

#include "helpers/message_fixture.h"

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

using kxsuport::AmbCRLF;

inline fs::path FixturesINI()
{
    return fs::path(KX_TEST_DATA) / "ini";
}

class IniTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    IniTest() : ProvaAmbMissatges({.prefix = "kx_ini_", .temporal = false}) {}
    // Nothing of a test is written back at the end of the process.
    void ReiniciaEstatProva() override { ReiniciaCacheINI(); }
};
} // namespace kxini
