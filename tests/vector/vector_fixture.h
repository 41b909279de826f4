// Common ground of the vector-file tests: the shared ground of helpers/message_fixture.h with the
// process-wide values of these units reset, and the fixture files made by the independent
// generator.
#pragma once

#include "helpers/layer_state.h"
#include "helpers/message_fixture.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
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

namespace kxvect
{
namespace fs = std::filesystem;

inline void ReiniciaTot()
{
    kxsuport::ReiniciaEstatCapes();
}

class VectorTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    VectorTest() : ProvaAmbMissatges({"kx_vec_"}) {}
    void ReiniciaEstatProva() override
    {
        ReiniciaTot();
        KxReiniciaMemoriaGlobal();
    }

    void TearDown() override
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
        ProvaAmbMissatges::TearDown();
    }

    // The text of message n filled with its arguments, as a box shows it.
    template <typename... A> static std::string Msg(uint16_t n, const A &...a)
    {
        return FormataMissatge(n, a...);
    }

    // Writes the fixture files of the independent generator into `carpeta` (relative to the
    // test's folder); false when the generator failed.
    bool GeneraFixtures(const char *carpeta = "esperat") const
    {
        fs::create_directories(dir / carpeta);
        int codi = -1;
        KxExecutaOrdreProva({"/usr/bin/python3", KX_SOURCE_DIR "/tests/vector/make_vector_fixtures.py",
                             (dir / carpeta).string()},
                            &codi);
        return codi == 0;
    }
    std::string Fixture(const char *nom, const char *carpeta = "esperat") const
    {
        return Llegeix(dir / carpeta / nom);
    }
};

// For tests whose files get documentation written: the reference-system tables of data/ serve as
// the installed ones (the documentation writer looks identifiers up in them).
class VectorDocTest : public VectorTest
{
  protected:
    void SetUp() override
    {
        VectorTest::SetUp();
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    }
    void TearDown() override
    {
        TancaTaulesSistRef();
        VectorTest::TearDown();
    }
};

// Opens a file of the test's folder through the library, closing it at the end of the scope.
struct FITXER_PROVA
{
    FILE *f = nullptr;
    FITXER_PROVA(const std::string &nom, const char *mode) { f = ObreFitxer(nom.c_str(), mode); }
    ~FITXER_PROVA()
    {
        if (f) fclose(f);
    }
    operator FILE *() const { return f; }
};
} // namespace kxvect
