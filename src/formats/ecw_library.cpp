#include "formats/ecw_library.h"

#include "general/folders.h"
#include "general/library_loader.h"
#include "general/message_boxes.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"

#include <string>

FUNCIONS_ECW FuncionsECW{};

namespace
{
const char *const DLL_ECW = "NCSEcw4_RO.dll";
const char *const DLL_UTIL = "NCSUtil4.dll";
const char *const DLL_MSVCP = "msvcp60.dll";
// Travel with the decoder and are fetched with it.
const char *const DLLS_DESCARREGA[] = {DLL_ECW, DLL_UTIL, "NCScnet4.dll", "tbb.dll"};

template <class F> bool Busca(HMODULE h, const char *nom, F &adreca)
{
    adreca = reinterpret_cast<F>(GetProcAddress(h, nom));
    if (adreca) return true;
    char text[512] = "";
    DonaTextDarrerErrorSistema(text, sizeof text);
    MostraErrorFormat("%s:\n%s", ("GetProcAddress(hLib, " + std::string(nom) + ")").c_str(), text);
    return false;
}

bool BuscaFuncions()
{
    FUNCIONS_ECW &f = FuncionsECW;
    return Busca(f.hEcw, "NCScbmOpenFileView", f.pNCScbmOpenFileView) &&
           Busca(f.hEcw, "NCScbmCloseFileView", f.pNCScbmCloseFileView) &&
           Busca(f.hEcw, "NCScbmGetViewFileInfoEx", f.pNCScbmGetViewFileInfoEx) &&
           Busca(f.hEcw, "NCScbmSetFileView", f.pNCScbmSetFileView) &&
           Busca(f.hEcw, "NCScbmGetViewInfo", f.pNCScbmGetViewInfo) &&
           Busca(f.hEcw, "NCSGetEPSGCode", f.pNCSGetEPSGCode) &&
           Busca(f.hEcw, "NCSGetProjectionAndDatum", f.pNCSGetProjectionAndDatum) &&
           Busca(f.hEcw, "NCScbmReadViewLineBILEx", f.pNCScbmReadViewLineBILEx) &&
           Busca(f.hEcw, "NCSFreeFileInfoEx", f.pNCSFreeFileInfoEx) &&
           Busca(f.hEcw, "NCScbmCloseFileViewEx", f.pNCScbmCloseFileViewEx) &&
           Busca(f.hUtil, "NCSGetErrorText", f.pNCSGetErrorText);
}
} // namespace

int CarregaDLLsECW()
{
    if (FuncionsECW.hEcw) return 0;
    const std::string carpeta = DonaCarpetaBibliotequesExternes();
    const std::string pagina = DonaPaginaBibliotequesExternes(CAMI_SERVIDOR_DLLS_ECW);
    std::string motiu;
    int r = CarregaBibliotecaExterna(carpeta.c_str(), DLL_ECW, &FuncionsECW.hEcw, &motiu);
    if (r == BIBLIOTECA_INSEGURA)
    {
        // Nothing is written into a folder that others may change.
        MostraBibliotecaNoCarregada(DLL_ECW, motiu);
        return 1;
    }
    if (r != 0)
    {
        if (!ComprovaOCreaDirectori(carpeta.c_str(), false, true))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_carpeta_s, carpeta.c_str());
            return 1;
        }
        for (const char *nom : DLLS_DESCARREGA)
            if (DescarregaBibliotecaExterna(carpeta.c_str(), nom, CAMI_SERVIDOR_DLLS_ECW, pagina.c_str()) != 0)
                return 1;
        r = CarregaBibliotecaExterna(carpeta.c_str(), DLL_ECW, &FuncionsECW.hEcw, &motiu);
        if (r == BIBLIOTECA_ABSENT || r == BIBLIOTECA_ERRONIA)
        {
            if (DescarregaBibliotecaExterna(carpeta.c_str(), DLL_MSVCP, CAMI_SERVIDOR_DLLS_ECW, pagina.c_str()) != 0)
                return 1;
            r = CarregaBibliotecaExterna(carpeta.c_str(), DLL_ECW, &FuncionsECW.hEcw, &motiu);
        }
        if (r != 0)
        {
            MostraBibliotecaNoCarregada(DLL_ECW, motiu);
            return 1;
        }
    }
    if (CarregaBibliotecaExterna(carpeta.c_str(), DLL_UTIL, &FuncionsECW.hUtil, &motiu) != 0)
    {
        MostraBibliotecaNoCarregada(DLL_UTIL, motiu);
        AlliberaDLLsECW();
        return 1;
    }
    if (!BuscaFuncions())
    {
        AlliberaDLLsECW();
        return 1;
    }
    return 0;
}

int AlliberaDLLsECW()
{
    if (FuncionsECW.hEcw) FreeLibrary(FuncionsECW.hEcw);
    if (FuncionsECW.hUtil) FreeLibrary(FuncionsECW.hUtil);
    FuncionsECW = FUNCIONS_ECW{};
    return 0;
}
