// Common ground of the tests of memory blocks, sorting, numbers and the Windows wrappers: the
// real general message tables in English, the box recorder, global memory and character-set
// tables reset, and a private folder.
#pragma once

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

namespace kxcore
{
namespace fs = std::filesystem;

class NucliTest : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        const char *arrel = getenv("KX_TEST_TMP");
        fs::path base = arrel && *arrel ? fs::path(arrel) : fs::temp_directory_path();
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string nom = std::string("kx_core_") + std::to_string(getpid()) + "_" + info->test_suite_name() +
                          "_" + info->name();
        for (char &c : nom)
            if (c == '/') c = '_';
        dir = base / nom;
        fs::remove_all(dir);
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
        std::vector<std::string> t;
        for (const KX_CAIXA_GRAVADA &c : KxGravadoraCaixes())
            t.push_back(c.text);
        return t;
    }

    static std::vector<std::string> UnaSenseMemoria() { return {"Out of memory"}; }
};
} // namespace kxcore
