// Common ground of the tests of the generation back end: the shared ground of
// helpers/message_fixture.h (private folder, real English message tables, box recorder) with the
// process-wide values these units read put back (the end-of-process function, the geometric
// tolerances, the library state with the DBF character set), and the death-test helpers.
#pragma once

#include "helpers/layer_tables.h"
#include "helpers/message_fixture.h"

#include "dbf/dbf_settings.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "refsys/refsys_tables.h"
#include "rel/rel_creation_parameters.h"
#include "topogen/batch_files.h"
#include "vector/tolerance_geometry.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace kxtopogen
{
namespace fs = std::filesystem;

// The end of the process in a death test: the boxes shown so far go to the standard error, one a
// line between "[" and "]", where EXPECT_EXIT looks for them; then the process ends at once (the
// step's allocations are not released, as in a real end).
inline void AcabaMostrantCaixes(int codi)
{
    for (const std::string &t : KxTextsCaixesProva())
        fprintf(stderr, "[%s]\n", t.c_str());
    fflush(nullptr);
    _exit(codi);
}

class GeneracioTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    GeneracioTest() : ProvaAmbMissatges({.prefix = "kx_topogen_"}) {}

    void SetUp() override { ProvaAmbMissatges::SetUp(); }

    void ReiniciaEstatProva() override
    {
        FixaFuncioAcabaProces(nullptr);
        ReiniciaTolerancies();
        ReiniciaEstatBiblioteca();
        ReiniciaConfiguracioDBF();
    }

    // Inside EXPECT_EXIT: the boxes shown before the end reach the standard error.
    static void MostraCaixesEnAcabar() { FixaFuncioAcabaProces(AcabaMostrantCaixes); }

    // New ".rel" files in the layout given (1 or 4), through a parameter file of the test folder.
    void VersioNous(int versio)
    {
        Escriu(dir / "KeraXon.par", "[KSA]\r\nVersioEnCrearREL=" + std::to_string(versio) + "\r\n");
        ReiniciaParametresCreacioREL();
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
    }
};

// Generation tests that read the reference-system tables of data/ as the installed ones.
class GeneracioAmbTaulesTest : public GeneracioTest
{
  protected:
    void SetUp() override
    {
        GeneracioTest::SetUp();
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    }

    void TearDown() override
    {
        TancaTaulesSistRef();
        GeneracioTest::TearDown();
    }
};
} // namespace kxtopogen
