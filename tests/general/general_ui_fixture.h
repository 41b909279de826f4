// Common ground of the tests of switches, processes, associations, descriptor texts and dialog
// helpers: the real general message tables in English, the recorder of boxes and dialogs, a
// private folder that is also drive C: (so WIN.INI lies in it) and the temporary folder, and a
// registry file of its own.
#pragma once

#include "kx_test_records.h"

#include "general/charsets.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "win32/dialogs.h"
#include "win32/paths.h"
#include "win32/registry.h"
#include "win32/ui.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "kx_test_folder.h"

namespace kxui
{
namespace fs = std::filesystem;

class GeneralUiTest : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        dir = KxCarpetaPrivadaProva("kx_ui_");
        fs::create_directories(dir / "c" / "WINDOWS");
        fs::create_directories(dir / "tmp");
        setenv("KX_DRIVE_C", (dir / "c").c_str(), 1);
        setenv("KX_REGISTRY", (dir / "registry.reg").c_str(), 1);
        unsetenv("KX_REGISTRY_HKLM_READONLY");
        KxReiniciaUnitats();
        KxReiniciaRegistre();
        KxReiniciaFinestres();
        KxReiniciaDialegs();
        ReiniciaMissatges();
        ReiniciaCaixesMissatge();
        ReiniciaEstatBiblioteca();
        ReiniciaTaulesJocCaracters();
        KxGravadoraInicia();
        std::string programa = KxRutaAWindows(KX_DATA_DIR "/kx_test.exe");
        ASSERT_EQ(0, IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2));
        FixaDirectoriTemporal(Windows(dir / "tmp").c_str());
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        OblidaDirectoriTemporal();
        FinalitzaStb();
        KxReiniciaFinestres();
        KxReiniciaDialegs();
        KxReiniciaRegistre();
        ReiniciaCaixesMissatge();
        ReiniciaEstatBiblioteca();
        KxGravadoraBuida();
        unsetenv("KX_DRIVE_C");
        unsetenv("KX_REGISTRY");
        KxReiniciaUnitats();
        fs::remove_all(dir);
    }

    static std::string Windows(const fs::path &p) { return KxRutaAWindows(fs::absolute(p).string()); }

    static std::string Llegeix(const fs::path &p)
    {
        return KxLlegeixFitxerProva(p);
    }

    static void Escriu(const fs::path &p, const std::string &s) { std::ofstream(p, std::ios::binary) << s; }

    // The texts of the boxes shown so far.
    static std::vector<std::string> Caixes()
    {
        return KxTextsCaixesProva();
    }

    // The text of message `n` as the tables give it.
    static std::string Msg(uint16_t n) { return stb(1, n, 3); }
};
} // namespace kxui
