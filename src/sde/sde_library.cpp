/*
 * Keeps one copy of the SDE client loaded for the process and fills the function table that
 * callers go through. A load tries the library folder first, fetches the files when that fails,
 * tries again, and then looks up every function by name. It ends either with all functions found
 * or with the library unloaded and the table empty. The handle, the folder and the table are
 * shared by the whole process.
 */
#include "sde/sde_library.h"

#include "general/library_loader.h"
#include "general/message_boxes.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/library_loading.h"

#include <cstring>
#include <string>

TAULA_FUNCIONS_SDE TaulaFuncionsSDE{};

namespace
{
HMODULE g_biblioteca = nullptr;
std::string g_carpeta;

const char *const NOM_DLL_SDE = "sde.dll";
// Fetched with the client when it is missing; the last one only when the client still does not load.
const char *const DLLS_DESCARREGA_SDE[] = {"sde.dll", "sg.dll", "pe.dll"};
const char *const DLL_COMPANYA_SDE = "msvcr71.dll";
const char *const CAMI_SERVIDOR_DLLS_SDE = "/kxupdate/v8/win32/dlls/";

// Must run straight after the call that failed, before another system call replaces the last
// error. The text is empty when nothing is written into the buffer.
std::string TextErrorSistema()
{
    char text[512] = "";
    DonaTextDarrerErrorSistema(text, sizeof text);
    return text;
}

// The folder of the client: its own when set, else that of every outside library.
std::string CarpetaSDE()
{
    return g_carpeta.empty() ? DonaCarpetaBibliotequesExternes() : g_carpeta;
}

// Loads the client by its path in the folder, fetching what is missing through the verified
// download of outside libraries. Null after the message.
HMODULE CarregaBiblioteca()
{
    const std::string carpeta = CarpetaSDE();
    // Without a folder there is no full path to load from, so the load stops here instead of
    // trying the bare name.
    if (carpeta.empty())
    {
        MostraBibliotecaNoCarregada(NOM_DLL_SDE,
                                    FormataMissatge(msg_general::Installeu_s_carpeta_s, NOM_DLL_SDE, "-"));
        return nullptr;
    }
    HMODULE h = nullptr;
    std::string motiu;
    int r = CarregaBibliotecaExterna(carpeta.c_str(), NOM_DLL_SDE, &h, &motiu);
    if (r == 0) return h;
    if (r != BIBLIOTECA_INSEGURA)
    {
        // Nothing is written into a folder that others may change.
        const std::string pagina = DonaPaginaBibliotequesExternes(CAMI_SERVIDOR_DLLS_SDE);
        // The first download that fails ends the load, with no further attempt and no message from
        // this function.
        for (const char *nom : DLLS_DESCARREGA_SDE)
            if (DescarregaBibliotecaExterna(carpeta.c_str(), nom, CAMI_SERVIDOR_DLLS_SDE, pagina.c_str()) != 0)
                return nullptr;
        r = CarregaBibliotecaExterna(carpeta.c_str(), NOM_DLL_SDE, &h, &motiu);
        // Only an absent or faulty library is worth the companion's download; another result goes
        // on to the message with its own reason.
        if (r == BIBLIOTECA_ABSENT || r == BIBLIOTECA_ERRONIA)
        {
            if (DescarregaBibliotecaExterna(carpeta.c_str(), DLL_COMPANYA_SDE, CAMI_SERVIDOR_DLLS_SDE,
                                            pagina.c_str()) != 0)
                return nullptr;
            r = CarregaBibliotecaExterna(carpeta.c_str(), NOM_DLL_SDE, &h, &motiu);
        }
        if (r == 0) return h;
    }
    // motiu is handed to each attempt, so the reason shown belongs to the latest one.
    MostraBibliotecaNoCarregada(NOM_DLL_SDE, motiu);
    return nullptr;
}

// Each entry of the list becomes a lookup, a store and a test; the return inside the macro leaves
// this function at the first missing name. The table is then partly filled, and the caller must
// empty it. The cast checks nothing, so each PFN type has to match the real signature of the
// exported function.
bool BuscaFuncions(HMODULE h)
{
#define SDE_BUSCA(nom, parametres)                                                                   \
    TaulaFuncionsSDE.p##nom = reinterpret_cast<PFN_##nom>(GetProcAddress(h, #nom));                  \
    if (!TaulaFuncionsSDE.p##nom)                                                                    \
    {                                                                                                \
        const std::string error = TextErrorSistema();                                                \
        MostraErrorFormat("%s:\n%s", "GetProcAddress(hLib, " #nom ")", error.c_str());               \
        return false;                                                                                \
    }
    SDE_FUNCIONS(SDE_BUSCA)
#undef SDE_BUSCA
    return true;
}
} // namespace

// A failure is not remembered: the next call starts again from the folder, downloads included.
int CarregaDLLSDE()
{
    if (g_biblioteca) return 0;
    HMODULE h = CarregaBiblioteca();
    if (!h) return 1;
    // Set before the lookup, so that AlliberaDLLSDE can unload the library when a function is
    // missing.
    g_biblioteca = h;
    if (!BuscaFuncions(h))
    {
        AlliberaDLLSDE();
        return 1;
    }
    return 0;
}

void AlliberaDLLSDE()
{
    if (g_biblioteca) FreeLibrary(g_biblioteca);
    g_biblioteca = nullptr;
    // Addresses into an unloaded library are invalid, so every entry goes back to null. A pointer
    // copied out of the table earlier must not be used after this.
    TaulaFuncionsSDE = TAULA_FUNCIONS_SDE{};
}

bool DLLSDECarregada()
{
    return g_biblioteca != nullptr;
}

// Read at the next load only; a library already loaded stays until it is released. Null counts as
// empty.
void EstableixCarpetaBibliotequesSDE(const char *carpeta)
{
    g_carpeta = carpeta ? carpeta : "";
}

// Gives the folder as set, so it is empty while the default is in use. The pointer is good only
// until the folder is set or cleared again.
const char *DonaCarpetaBibliotequesSDE()
{
    return g_carpeta.c_str();
}

void ReiniciaDLLSDE()
{
    AlliberaDLLSDE();
    g_carpeta.clear();
}
