// Common ground of the tests of memory blocks, sorting, numbers and the Windows wrappers: the
// real general message tables in English, the box recorder, global memory and character-set
// tables reset, and a private folder.
#pragma once

#include "kx_test_records.h"

#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "win32/global_memory.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include "kx_test_folder.h"

namespace kxcore
{
namespace fs = std::filesystem;

class NucliTest : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        dir = KxCarpetaPrivadaProva("kx_core_");
        fs::create_directories(dir);

        ReiniciaMissatges();
        ReiniciaCaixesMissatge();
        ReiniciaTaulesJocCaracters();
        KxReiniciaMemoriaGlobal();
        KxGravadoraInicia();
        std::string programa = KxRutaAWindows(KX_DATA_DIR "/kx_test.exe");
        ASSERT_EQ(0, IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2));
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        FinalitzaStb();
        KxReiniciaMemoriaGlobal();
        KxGravadoraBuida();
        fs::remove_all(dir);
    }

    static std::vector<std::string> Caixes()
    {
        return KxTextsCaixesProva();
    }

    static std::vector<std::string> UnaSenseMemoria() { return {"Out of memory"}; }
};
} // namespace kxcore
