#include "sde/sde_library.h"

#include "general/message_boxes.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/files.h"
#include "win32/library_loading.h"

#include <cstring>
#include <string>

TAULA_FUNCIONS_SDE TaulaFuncionsSDE{};

namespace
{
HMODULE g_biblioteca = nullptr;
std::string g_carpeta;

const char *const NOM_DLL_SDE = "sde.dll";
// The name the Windows layer gives "sde.dll" in a folder.
const char *const FITXER_DLL_SDE = "libsde.so";

std::string TextErrorSistema()
{
    char text[512] = "";
    DonaTextDarrerErrorSistema(text, sizeof text);
    return text;
}

std::string CamiDins(const std::string &carpeta, const char *nom)
{
    const char darrer = carpeta.back();
    return carpeta + (darrer == '/' || darrer == '\\' ? "" : "/") + nom;
}

// Message 3 about "sde.dll" with the system's text and what the user can do about it.
void MostraNoCarregada(const std::string &text_sistema)
{
    std::string text = FormataMissatge(msg_general::No_puc_obrir_s, NOM_DLL_SDE);
    if (!text_sistema.empty()) text += "\n" + text_sistema;
    text += "\n" + FormataMissatge(msg_general::Installeu_s_carpeta_s, NOM_DLL_SDE,
                                   g_carpeta.empty() ? "-" : g_carpeta.c_str());
    MostraError(text.c_str());
}

HMODULE CarregaBiblioteca()
{
    if (g_carpeta.empty())
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        MostraNoCarregada("");
        return nullptr;
    }
    const std::string fitxer = CamiDins(g_carpeta, FITXER_DLL_SDE);
    if (KxAccesFitxer(fitxer.c_str(), 0) != 0)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        MostraNoCarregada(TextErrorSistema());
        return nullptr;
    }
    if (KxEscrivibleAltresUsuaris(fitxer.c_str()))
    {
        MostraErrorMissatge(msg_general::Fitxer_s_modificable_altres_usuaris, fitxer.c_str());
        return nullptr;
    }
    HMODULE h = LoadLibrary(CamiDins(g_carpeta, NOM_DLL_SDE).c_str());
    if (!h) MostraNoCarregada(TextErrorSistema());
    return h;
}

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

int CarregaDLLSDE()
{
    if (g_biblioteca) return 0;
    HMODULE h = CarregaBiblioteca();
    if (!h) return 1;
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
    TaulaFuncionsSDE = TAULA_FUNCIONS_SDE{};
}

bool DLLSDECarregada()
{
    return g_biblioteca != nullptr;
}

void EstableixCarpetaBibliotequesSDE(const char *carpeta)
{
    g_carpeta = carpeta ? carpeta : "";
}

const char *DonaCarpetaBibliotequesSDE()
{
    return g_carpeta.c_str();
}

void ReiniciaDLLSDE()
{
    AlliberaDLLSDE();
    g_carpeta.clear();
}
