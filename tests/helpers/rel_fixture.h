// Common ground of the metadata tests: the shared ground of helpers/message_fixture.h with the
// metadata message tables too and every process-wide value of the metadata units reset, and
// helpers to write ".rel" files and read files of the test folder back.
#pragma once

#include "helpers/layer_state.h"
#include "helpers/message_fixture.h"

#include "dbf/dbf_memory_table.h"
#include "dbf/dbf_settings.h"
#include "general/charsets.h"
#include "general/file_state.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/random.h"
#include "rel/metadata_reader_support.h"
#include "rel/rel_creation_parameters.h"
#include "rel/layer_descriptor_sde.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kxrel
{
namespace fs = std::filesystem;

inline void ReiniciaTot()
{
    kxsuport::ReiniciaEstatCapes();
    ReiniciaPoolConnexionsSDE();
}

class RelTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    RelTest() : ProvaAmbMissatges({"kx_rel_", 2 | 8}) {}
    void ReiniciaEstatProva() override { ReiniciaTot(); }

    // A Windows text file (".rel", ".ini"): CR LF line ends.
    void Escriu(const std::string &fitxer, const std::string &text) const
    {
        fs::create_directories((dir / fitxer).parent_path());
        std::ofstream(dir / fitxer, std::ios::binary) << kxsuport::AmbCRLF(text);
    }
    void Toca(const std::string &fitxer) const { Escriu(fitxer, ""); }
    std::string Llegeix(const std::string &fitxer) const { return KxLlegeixFitxerProva(dir / fitxer); }

    static std::string Msg(uint16_t n) { return DonaTextMissatge(n); }
};
} // namespace kxrel
