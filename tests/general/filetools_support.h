// Common ground of the tests of the memory-buffered file, file lists, file signatures, sorted
// record searches, date texts, SYSTEMTIME operations and dated work folders: the shared ground of
// helpers/message_fixture.h (without a temporary folder of its own) with the state of these units
// reset, and small helpers for files of the test folder.
#pragma once

#include "helpers/fixed_clock.h"
#include "helpers/message_fixture.h"

#include "general/charsets.h"
#include "general/file_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/work_folders.h"
#include "win32/global_memory.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kxeines
{
namespace fs = std::filesystem;

class EinesFitxersTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    EinesFitxersTest() : ProvaAmbMissatges({.prefix = "kx_eines_", .temporal = false}) {}
    void ReiniciaEstatProva() override
    {
        ReiniciaEstatFitxers();
        ReiniciaDirectorisDatats();
        KxReiniciaMemoriaGlobal();
    }
    void SetUp() override
    {
        ProvaAmbMissatges::SetUp();
        ASSERT_EQ(IDIOMA_ANGLES, DonaIdiomaStb());
    }

    void Escriu(const fs::path &relatiu, const std::string &bytes) const
    {
        fs::create_directories((dir / relatiu).parent_path());
        std::ofstream(dir / relatiu, std::ios::binary) << bytes;
    }

    std::string Llegeix(const fs::path &relatiu) const
    {
        std::ifstream in(dir / relatiu, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Sets the last-write time of a file of the test folder (seconds and nanoseconds, UTC).
    void FixaHoraEscriptura(const fs::path &relatiu, time_t segons, long nanosegons = 0) const
    {
        struct timespec ts[2];
        ts[0].tv_sec = segons;
        ts[0].tv_nsec = nanosegons;
        ts[1] = ts[0];
        ASSERT_EQ(0, utimensat(AT_FDCWD, (dir / relatiu).c_str(), ts, 0));
    }
};

using kxsuport::ZonaHoraria;
} // namespace kxeines
