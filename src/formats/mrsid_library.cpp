#include "formats/mrsid_library.h"

#include "general/folders.h"
#include "general/library_loader.h"
#include "general/message_boxes.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"

#include <string>

FUNCIONS_MRSID FuncionsMrSID{};

namespace
{
const char *const DLL_MRSID = "lti_dsdk_cdll.dll";
const char *const DLLS_DESCARREGA[] = {DLL_MRSID, "lti_dsdk_dll.dll"};

template <class F> bool Busca(const char *nom, F &adreca)
{
    adreca = reinterpret_cast<F>(GetProcAddress(FuncionsMrSID.hLib, nom));
    if (adreca) return true;
    char text[512] = "";
    DonaTextDarrerErrorSistema(text, sizeof text);
    MostraErrorFormat("%s:\n%s", ("GetProcAddress(hLib, " + std::string(nom) + ")").c_str(), text);
    return false;
}

bool BuscaFuncions()
{
    FUNCIONS_MRSID &f = FuncionsMrSID;
    return Busca("ltic_openMrSIDImageFile", f.ltic_openMrSIDImageFile) &&
           Busca("ltic_openJP2ImageFile", f.ltic_openJP2ImageFile) && Busca("ltic_closeImage", f.ltic_closeImage) &&
           Busca("ltic_getWidth", f.ltic_getWidth) && Busca("ltic_getHeight", f.ltic_getHeight) &&
           Busca("ltic_getColorSpace", f.ltic_getColorSpace) && Busca("ltic_getNumBands", f.ltic_getNumBands) &&
           Busca("ltic_getDataType", f.ltic_getDataType) &&
           Busca("ltic_getMinMagnification", f.ltic_getMinMagnification) &&
           Busca("ltic_getMaxMagnification", f.ltic_getMaxMagnification) &&
           Busca("ltic_getGeoXOrigin", f.ltic_getGeoXOrigin) && Busca("ltic_getGeoYOrigin", f.ltic_getGeoYOrigin) &&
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
    std::string motiu;
    int r = CarregaBibliotecaExterna(carpeta.c_str(), DLL_MRSID, &FuncionsMrSID.hLib, &motiu);
    if (r == BIBLIOTECA_INSEGURA)
    {
        // Nothing is written into a folder that others may change.
        MostraBibliotecaNoCarregada(DLL_MRSID, motiu);
        return 1;
    }
    if (r != 0)
    {
        if (!ComprovaOCreaDirectori(carpeta.c_str(), false, true))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_carpeta_s, carpeta.c_str());
            return 1;
        }
        const std::string pagina = DonaPaginaBibliotequesExternes(CAMI_SERVIDOR_DLLS_MRSID);
        // Both files again, even when they are there: one of them may be damaged.
        for (const char *nom : DLLS_DESCARREGA)
            if (DescarregaBibliotecaExterna(carpeta.c_str(), nom, CAMI_SERVIDOR_DLLS_MRSID, pagina.c_str()) != 0)
                return 1;
        if (CarregaBibliotecaExterna(carpeta.c_str(), DLL_MRSID, &FuncionsMrSID.hLib, &motiu) != 0)
        {
            MostraBibliotecaNoCarregada(DLL_MRSID, motiu);
            return 1;
        }
    }
    if (!BuscaFuncions())
    {
        AlliberaDLLMrSID();
        return 1;
    }
    return 0;
}

void AlliberaDLLMrSID()
{
    if (FuncionsMrSID.hLib) FreeLibrary(FuncionsMrSID.hLib);
    FuncionsMrSID = FUNCIONS_MRSID{};
}
