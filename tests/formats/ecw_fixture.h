// Tests of the ECW and JPEG 2000 adapter over the stand-in of its decoding library.
#pragma once

#include "standin_library_fixture.h"

#include "ecw_standin.h"
#include "formats/ecw_images.h"
#include "formats/ecw_library.h"
#include "win32/ui.h"

namespace kxformats
{
class ECWTest : public BibliotecaStandinTest
{
  protected:
    ECWTest()
        : BibliotecaStandinTest(KX_ECW_STANDIN_DIR, {"libNCSEcw4_RO.so", "libNCSUtil4.so", "libmsvcp60.so"},
                                "ecwstub_reset", CarregaDLLsECW, [] { AlliberaDLLsECW(); })
    {
    }

    int64_t Compte(int32_t que) { return Funcio<PFN_ecwstub_count>("ecwstub_count")(que); }
};
} // namespace kxformats
