#include "win32/library_loading.h"

#include "win32/windows.h"

#include "win32/codepages.h"
#include "win32/paths.h"
#include "win32/system_info.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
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

namespace
{
// Reads `n` bytes at `pos`; false past the end of the file.
bool LlegeixA(FILE *f, uint64_t pos, void *desti, size_t n)
{
    return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0 && fread(desti, 1, n, f) == n;
}
} // namespace

std::vector<std::string> KxBibliotequesNecessaries(LPCSTR name)
{
    std::vector<std::string> noms;
    std::string posix;
    if (!name || !KxRutaAPosix(name, posix)) return noms;
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(posix.c_str(), "rb"), fclose);
    if (!f) return noms;
    Elf64_Ehdr e;
    if (!LlegeixA(f.get(), 0, &e, sizeof e) || memcmp(e.e_ident, ELFMAG, SELFMAG) != 0 ||
        e.e_ident[EI_CLASS] != ELFCLASS64 || e.e_ident[EI_DATA] != ELFDATA2LSB ||
        e.e_phentsize != sizeof(Elf64_Phdr) || e.e_phnum == 0)
        return noms;
    // The loader's own view: the dynamic segment, and the string table found through the
    // loadable segments that map its address.
    std::vector<Elf64_Phdr> segments(e.e_phnum);
    if (!LlegeixA(f.get(), e.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr))) return noms;
    const Elf64_Phdr *dinamic = nullptr;
    for (const Elf64_Phdr &s : segments)
        if (s.p_type == PT_DYNAMIC) dinamic = &s;
    // A dynamic segment holds a few dozen entries; one of megabytes is not one to trust.
    if (!dinamic || dinamic->p_filesz > (1u << 20)) return noms;
    std::vector<Elf64_Dyn> entrades(dinamic->p_filesz / sizeof(Elf64_Dyn));
    if (!LlegeixA(f.get(), dinamic->p_offset, entrades.data(), entrades.size() * sizeof(Elf64_Dyn)))
        return noms;
    uint64_t adreca_taula = 0, mida_taula = 0;
    std::vector<uint64_t> necessaries;
    for (const Elf64_Dyn &d : entrades)
    {
        if (d.d_tag == DT_NULL) break;
        if (d.d_tag == DT_NEEDED) necessaries.push_back(d.d_un.d_val);
        if (d.d_tag == DT_STRTAB) adreca_taula = d.d_un.d_ptr;
        if (d.d_tag == DT_STRSZ) mida_taula = d.d_un.d_val;
    }
    if (necessaries.empty() || mida_taula == 0 || mida_taula > (16u << 20)) return noms;
    for (const Elf64_Phdr &s : segments)
        if (s.p_type == PT_LOAD && adreca_taula >= s.p_vaddr && adreca_taula - s.p_vaddr < s.p_filesz &&
            mida_taula <= s.p_filesz - (adreca_taula - s.p_vaddr))
        {
            std::vector<char> taula(mida_taula + 1, '\0');
            if (!LlegeixA(f.get(), s.p_offset + (adreca_taula - s.p_vaddr), taula.data(), mida_taula))
                return noms;
            for (uint64_t o : necessaries)
                if (o < mida_taula) noms.emplace_back(taula.data() + o);
            break;
        }
    return noms;
}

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
