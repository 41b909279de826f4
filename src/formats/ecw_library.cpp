/*
 * Fills the shared table FuncionsECW with two decoder modules and the addresses found in them, so
 * that other code can call the decoder through pointers. CarregaDLLsECW loads the main module,
 * then the utility module, then looks up the functions; a failure in either of the last two steps
 * goes through AlliberaDLLsECW. The table holds the whole state: a non-null hEcw means loaded.
 */
#include "formats/ecw_library.h"

#include "general/library_loader.h"

#include <iterator>
#include <string>

FUNCIONS_ECW FuncionsECW{};

namespace
{
const char *const DLL_ECW = "NCSEcw4_RO.dll";
const char *const DLL_UTIL = "NCSUtil4.dll";
const char *const DLL_MSVCP = "msvcp60.dll";
// Travel with the decoder and are fetched with it.
const char *const DLLS_DESCARREGA[] = {DLL_ECW, DLL_UTIL, "NCScnet4.dll", "tbb.dll"};

bool BuscaFuncions()
{
    FUNCIONS_ECW &f = FuncionsECW;
    // The chain stops at the first name not found and leaves the entries before it filled;
    // CarregaDLLsECW then empties the table.
    return BuscaFuncioBibliotecaExterna(f.hEcw, "NCScbmOpenFileView", f.pNCScbmOpenFileView) &&
           BuscaFuncioBibliotecaExterna(f.hEcw, "NCScbmCloseFileView", f.pNCScbmCloseFileView) &&
           BuscaFuncioBibliotecaExterna(f.hEcw, "NCScbmGetViewFileInfoEx", f.pNCScbmGetViewFileInfoEx) &&
           BuscaFuncioBibliotecaExterna(f.hEcw, "NCScbmSetFileView", f.pNCScbmSetFileView) &&
           BuscaFuncioBibliotecaExterna(f.hEcw, "NCScbmGetViewInfo", f.pNCScbmGetViewInfo) &&
           BuscaFuncioBibliotecaExterna(f.hEcw, "NCSGetEPSGCode", f.pNCSGetEPSGCode) &&
           BuscaFuncioBibliotecaExterna(f.hEcw, "NCSGetProjectionAndDatum", f.pNCSGetProjectionAndDatum) &&
           BuscaFuncioBibliotecaExterna(f.hEcw, "NCScbmReadViewLineBILEx", f.pNCScbmReadViewLineBILEx) &&
           BuscaFuncioBibliotecaExterna(f.hEcw, "NCSFreeFileInfoEx", f.pNCSFreeFileInfoEx) &&
           BuscaFuncioBibliotecaExterna(f.hEcw, "NCScbmCloseFileViewEx", f.pNCScbmCloseFileViewEx) &&
           BuscaFuncioBibliotecaExterna(f.hUtil, "NCSGetErrorText", f.pNCSGetErrorText);
}
} // namespace

int CarregaDLLsECW()
{
    // Uses are not counted: however many calls succeeded, one AlliberaDLLsECW unloads the modules
    // for everyone.
    if (FuncionsECW.hEcw) return 0;
    const std::string carpeta = DonaCarpetaBibliotequesExternes();
    if (CarregaODescarregaBibliotecaExterna(carpeta, DLL_ECW,
                                            {std::begin(DLLS_DESCARREGA), std::end(DLLS_DESCARREGA)},
                                            DLL_MSVCP, CAMI_SERVIDOR_DLLS_ECW, &FuncionsECW.hEcw) != 0)
        return 1;
    std::string motiu;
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
    // Clears hEcw together with the pointers, so the next CarregaDLLsECW loads afresh instead of
    // returning at once with addresses into unloaded modules.
    FuncionsECW = FUNCIONS_ECW{};
    return 0;
}
