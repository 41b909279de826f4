#include "win32/library_loading.h"

#include "win32/windows.h"

#include "win32/codepages.h"
#include "win32/paths.h"
#include "win32/system_info.h"

#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace
{
struct BibliotecaSistema
{
    std::map<std::string, FARPROC> funcions;
};

std::mutex g_mutex;
// Key: the library's name upper-cased as Windows folds names, without ".dll". The records live
// as long as the process, so that their addresses serve as module handles.
std::map<std::string, std::unique_ptr<BibliotecaSistema>> g_sistema;
bool g_iniciat = false;

std::string Clau(std::string nom)
{
    for (char &c : nom)
        c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(c)));
    return nom;
}

template <class F> FARPROC Generica(F *f)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)(void)>(f));
}

void OmpleTaulaInicial()
{
    auto &kernel = g_sistema["KERNEL32"];
    if (!kernel) kernel = std::make_unique<BibliotecaSistema>();
    kernel->funcions.clear();
    kernel->funcions["IsWow64Process"] = Generica(IsWow64Process);
    kernel->funcions["GetNativeSystemInfo"] = Generica(GetNativeSystemInfo);
    auto &user = g_sistema["USER32"];
    if (!user) user = std::make_unique<BibliotecaSistema>();
    user->funcions.clear();
    user->funcions["DisableProcessWindowsGhosting"] = Generica(DisableProcessWindowsGhosting);
    g_iniciat = true;
}

void IniciaSiCal()
{
    if (!g_iniciat) OmpleTaulaInicial();
}

// Splits "C:\dir\NAME.dll" into its folder with its final separator ("C:\dir\", empty without
// one) and its file name.
void SeparaNom(const std::string &nom, std::string &carpeta, std::string &fitxer)
{
    size_t barra = nom.find_last_of("\\/");
    if (barra != std::string::npos)
        barra++;
    else if (nom.size() >= 2 && nom[1] == ':')
        barra = 2;
    else
        barra = 0;
    carpeta = nom.substr(0, barra);
    fitxer = nom.substr(barra);
}

// The library's name without ".dll", or empty when the name carries another extension.
std::string NomBase(const std::string &fitxer)
{
    size_t punt = fitxer.find_last_of('.');
    if (punt == std::string::npos) return fitxer;
    if (KxIgualsSenseCas1252(fitxer.substr(punt), ".dll")) return fitxer.substr(0, punt);
    return "";
}

BibliotecaSistema *BibliotecaDeHandle(HMODULE modul)
{
    for (auto &[nom, b] : g_sistema)
        if (reinterpret_cast<HMODULE>(b.get()) == modul) return b.get();
    return nullptr;
}

std::string CarpetaPrograma()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    std::string cami(exe, static_cast<size_t>(n));
    size_t barra = cami.find_last_of('/');
    return barra == std::string::npos ? "" : cami.substr(0, barra);
}

void *ObreObjecteCompartit(const std::string &carpeta, const std::string &fitxer)
{
    std::string posix;
    if (!carpeta.empty())
    {
        std::string cami =
            carpeta + (carpeta.back() == '\\' || carpeta.back() == '/' || carpeta.back() == ':' ? "" : "\\") +
            fitxer;
        if (!KxRutaAPosix(cami.c_str(), posix)) return nullptr;
        return dlopen(posix.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    std::string programa = CarpetaPrograma();
    if (!programa.empty() && KxRutaAPosix((programa + "/" + fitxer).c_str(), posix) &&
        access(posix.c_str(), F_OK) == 0)
        return dlopen(posix.c_str(), RTLD_NOW | RTLD_LOCAL);
    return dlopen(KxAnsiAUtf8(fitxer).c_str(), RTLD_NOW | RTLD_LOCAL);
}
} // namespace

std::string KxFitxerBiblioteca(LPCSTR name)
{
    std::string carpeta, fitxer;
    SeparaNom(name ? name : "", carpeta, fitxer);
    std::string base = NomBase(fitxer);
    return base.empty() ? fitxer : "lib" + base + ".so";
}

HMODULE LoadLibrary(LPCSTR name)
{
    if (!name || !*name)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string carpeta, fitxer;
    SeparaNom(name, carpeta, fitxer);
    std::string base = NomBase(fitxer);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        IniciaSiCal();
        auto it = base.empty() ? g_sistema.end() : g_sistema.find(Clau(base));
        if (it != g_sistema.end()) return reinterpret_cast<HMODULE>(it->second.get());
    }
    void *h = ObreObjecteCompartit(carpeta, KxFitxerBiblioteca(fitxer.c_str()));
    if (!h)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    // Names below 0x10000 are ordinals.
    if (!module || reinterpret_cast<uintptr_t>(name) < 0x10000)
    {
        SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        IniciaSiCal();
        if (BibliotecaSistema *b = BibliotecaDeHandle(module))
        {
            auto it = b->funcions.find(name);
            if (it != b->funcions.end()) return it->second;
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
    }
    void *f = dlsym(module, name);
    if (!f)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(f);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (BibliotecaDeHandle(module)) return TRUE;
    }
    if (dlclose(module) != 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void KxRegistraFuncioSistema(const char *biblioteca, const char *funcio, FARPROC adreca)
{
    std::string carpeta, fitxer;
    SeparaNom(biblioteca, carpeta, fitxer);
    std::string base = Clau(NomBase(fitxer));
    if (base.empty() || !funcio) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    IniciaSiCal();
    auto &b = g_sistema[base];
    if (!b) b = std::make_unique<BibliotecaSistema>();
    if (adreca)
        b->funcions[funcio] = adreca;
    else
        b->funcions.erase(funcio);
}

void KxTreuBibliotecaSistema(const char *biblioteca)
{
    std::string carpeta, fitxer;
    SeparaNom(biblioteca, carpeta, fitxer);
    std::string base = Clau(NomBase(fitxer));
    std::lock_guard<std::mutex> lock(g_mutex);
    IniciaSiCal();
    g_sistema.erase(base);
}

void KxReiniciaFuncionsSistema()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    OmpleTaulaInicial();
}
