// Common ground of the tests of memory blocks, sorting, numbers and the Windows wrappers: the
// shared ground of helpers/message_fixture.h (without a temporary folder of its own) with global
// memory reset.
#pragma once

#include "helpers/message_fixture.h"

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

class NucliTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    NucliTest() : ProvaAmbMissatges({.prefix = "kx_core_", .temporal = false}) {}
    void ReiniciaEstatProva() override { KxReiniciaMemoriaGlobal(); }

    static std::vector<std::string> UnaSenseMemoria() { return {"Out of memory"}; }
};
} // namespace kxcore
