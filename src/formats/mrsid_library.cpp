/*
 * Keeps one process-wide table of the decoding library's functions. CarregaDLLMrSID loads the
 * library and fills the table entry by entry, and AlliberaDLLMrSID unloads it and clears the
 * table. The handle serves as the loaded mark, so it must never stay set beside an incomplete
 * table.
 */
#include "formats/mrsid_library.h"

#include "general/library_loader.h"

#include <iterator>
#include <string>

FUNCIONS_MRSID FuncionsMrSID{};

namespace
{
const char *const DLL_MRSID = "lti_dsdk_cdll.dll";
// The files fetched together; only the first is named for loading.
const char *const DLLS_DESCARREGA[] = {DLL_MRSID, "lti_dsdk_dll.dll"};

// `adreca` is generic so that each entry keeps its own function pointer type.
bool Busca(const char *nom, auto &adreca)
{
    return BuscaFuncioBibliotecaExterna(FuncionsMrSID.hLib, nom, adreca);
}

// Stops at the first name not found, which leaves the table partly filled; the caller then has to
// empty it.
bool BuscaFuncions()
{
    FUNCIONS_MRSID &f = FuncionsMrSID;
    return Busca("ltic_openMrSIDImageFile", f.ltic_openMrSIDImageFile) &&
           Busca("ltic_openJP2ImageFile", f.ltic_openJP2ImageFile) &&
           Busca("ltic_closeImage", f.ltic_closeImage) && Busca("ltic_getWidth", f.ltic_getWidth) &&
           Busca("ltic_getHeight", f.ltic_getHeight) && Busca("ltic_getColorSpace", f.ltic_getColorSpace) &&
           Busca("ltic_getNumBands", f.ltic_getNumBands) && Busca("ltic_getDataType", f.ltic_getDataType) &&
           Busca("ltic_getMinMagnification", f.ltic_getMinMagnification) &&
           Busca("ltic_getMaxMagnification", f.ltic_getMaxMagnification) &&
           Busca("ltic_getGeoXOrigin", f.ltic_getGeoXOrigin) &&
           Busca("ltic_getGeoYOrigin", f.ltic_getGeoYOrigin) &&
           Busca("ltic_getGeoXResolution", f.ltic_getGeoXResolution) &&
           Busca("ltic_getGeoYResolution", f.ltic_getGeoYResolution) && Busca("ltic_decode", f.ltic_decode) &&
           Busca("ltic_getNumMetadataRecords", f.ltic_getNumMetadataRecords) &&
           Busca("ltic_getMetadataRecord", f.ltic_getMetadataRecord);
}
} // namespace

int CarregaDLLMrSID()
{
    if (FuncionsMrSID.hLib) return 0;
    const std::string carpeta = DonaCarpetaBibliotequesExternes();
    if (CarregaODescarregaBibliotecaExterna(carpeta, DLL_MRSID,
                                            {std::begin(DLLS_DESCARREGA), std::end(DLLS_DESCARREGA)}, nullptr,
                                            CAMI_SERVIDOR_DLLS_MRSID, &FuncionsMrSID.hLib) != 0)
        return 1;
    if (!BuscaFuncions())
    {
        // Without this the handle would stay set, and the next call would report success with null
        // entries.
        AlliberaDLLMrSID();
        return 1;
    }
    return 0;
}

void AlliberaDLLMrSID()
{
    if (FuncionsMrSID.hLib) FreeLibrary(FuncionsMrSID.hLib);
    // Clears the pointers along with the handle, as they would lead into unloaded code.
    FuncionsMrSID = FUNCIONS_MRSID{};
}
