// Common ground of the tests of switches, processes, associations, descriptor texts and dialog
// helpers: the shared ground of helpers/message_fixture.h with the recorder of dialogs too, a
// folder of the private folder that is drive C: (so WIN.INI lies in it), and a registry file of
// its own (helpers/drives.h).
#pragma once

#include "helpers/drives.h"
#include "helpers/message_fixture.h"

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

namespace kxui
{
namespace fs = std::filesystem;

class GeneralUiTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    kxsuport::UnitatsProva unitats;

    GeneralUiTest() : ProvaAmbMissatges({"kx_ui_"}) {}

    void PreparaEntornProva() override
    {
        fs::create_directories(dir / "c" / "WINDOWS");
        unitats.Unitat('C', dir / "c");
        unitats.Registre(dir / "registry.reg");
    }
    void ReiniciaEstatProva() override
    {
        KxReiniciaRegistre();
        KxReiniciaFinestres();
        KxReiniciaDialegs();
        ReiniciaEstatBiblioteca();
    }
    void TearDown() override
    {
        ProvaAmbMissatges::TearDown();
        unitats.Treu();
    }

    static std::string Windows(const fs::path &p) { return W(p); }

    // The text of message `n` as the tables give it.
    static std::string Msg(uint16_t n) { return stb(1, n, 3); }
};
} // namespace kxui
