// Tests of the MrSID and JPEG 2000 adapter over the stand-in of its decoding library.
#pragma once

#include "standin_library_fixture.h"

#include "formats/mrsid_images.h"
#include "formats/mrsid_library.h"
#include "mrsid_standin.h"

namespace kxformats
{
class MrSIDTest : public BibliotecaStandinTest
{
  protected:
    MrSIDTest()
        : BibliotecaStandinTest(KX_MRSID_STANDIN_DIR, {"liblti_dsdk_cdll.so", "liblti_dsdk_dll.so"},
                                "mrsidstub_reset", CarregaDLLMrSID, AlliberaDLLMrSID)
    {
    }

    int64_t Decodes() { return Funcio<PFN_mrsidstub_decodes>("mrsidstub_decodes")(); }
    std::vector<double> DarrerDecode()
    {
        std::vector<double> a(5);
        Funcio<PFN_mrsidstub_last_decode>("mrsidstub_last_decode")(a.data());
        return a;
    }
};
} // namespace kxformats
