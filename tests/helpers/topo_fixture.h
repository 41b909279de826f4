// Common ground of the topology-construction tests, on the shared ground of
// helpers/message_fixture.h (private folder with the temporary folder, the real message tables in
// English, the box recorder): every process-wide value of the units these tests reach reset, the
// reference-system tables of data/ as the installed ones, and helpers to run this folder's Python
// tools and read files back.
#pragma once

#include "helpers/layer_state.h"
#include "helpers/message_fixture.h"

#include "dbf/dbf_memory_table.h"
#include "dbf/dbf_settings.h"
#include "general/charsets.h"
#include "general/dialog_helpers.h"
#include "general/file_state.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/random.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/metadata_reader_support.h"
#include "rel/rel_creation_parameters.h"
#include "topo/label_points.h"
#include "topo/polygon_building.h"
#include "topo/sweep_points.h"
#include "topo/sweep_state.h"
#include "vector/tolerance_geometry.h"
#include "win32/global_memory.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kxtopo_prova
{
namespace fs = std::filesystem;

inline void ReiniciaTot()
{
    kxsuport::ReiniciaEstatCapes();
    ReiniciaUnitatsSistRef();
    ReiniciaEllipsoideMesures();
    ReiniciaTolerancies();
    ReiniciaAbscissaAjustEnrere();
    ReiniciaEstatEscombrat();
    ReiniciaCapacitatsReunioCiclat();
    ReiniciaAvisRegistrePoligon();
    ReiniciaTallsEtiqueta();
}

class TopoTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    TopoTest() : ProvaAmbMissatges({"kx_topo_", 2 | 8}) {}

    void ReiniciaEstatProva() override
    {
        ReiniciaTot();
        KxReiniciaMemoriaGlobal();
    }

    void SetUp() override
    {
        ProvaAmbMissatges::SetUp();
        if (HasFatalFailure()) return;
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
        TancaTaulesSistRef();
        ProvaAmbMissatges::TearDown();
    }

    // The text of message n filled with its arguments, as a box shows it.
    template <typename... A> static std::string Msg(uint16_t n, const A &...a)
    {
        return FormataMissatge(n, a...);
    }
    static bool HiHaCaixaQueConte(const std::string &part)
    {
        for (const std::string &t : Caixes())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }

    // Runs one of the Python helpers of this folder with its arguments; false when it failed.
    bool Eina(const char *script, const std::vector<std::string> &args, std::string *sortida = nullptr) const
    {
        std::vector<std::string> ordre = {"/usr/bin/python3",
                                          std::string(KX_SOURCE_DIR "/tests/topo/") + script};
        ordre.insert(ordre.end(), args.begin(), args.end());
        int codi = -1;
        std::string s = KxExecutaOrdreProva(ordre, &codi);
        if (sortida) *sortida = s;
        return codi == 0;
    }
};
// With the input layers of make_topo_fixtures.py in the test's folder: written once for each suite
// and copied into each test's folder.
class CapesTopoTest : public TopoTest
{
  protected:
    static inline fs::path fixtures;

    static void SetUpTestSuite()
    {
        fixtures = KxCarpetaPrivadaProva("kx_topo_fixtures_");
        int codi = -1;
        KxExecutaOrdreProva(
            {"/usr/bin/python3", KX_SOURCE_DIR "/tests/topo/make_topo_fixtures.py", fixtures.string()},
            &codi);
        if (codi != 0) fs::remove_all(fixtures);
    }
    static void TearDownTestSuite() { fs::remove_all(fixtures); }

    void SetUp() override
    {
        TopoTest::SetUp();
        ASSERT_TRUE(fs::exists(fixtures));
        for (const auto &e : fs::directory_iterator(fixtures))
            fs::copy_file(e.path(), dir / e.path().filename());
    }
};
} // namespace kxtopo_prova
