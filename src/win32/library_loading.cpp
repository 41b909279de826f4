#include "win32/library_loading.h"

#include "win32/windows.h"

#include "win32/codepages.h"
#include "win32/paths.h"
#include "win32/system_info.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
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
    return pos <= static_cast<uint64_t>(INT64_MAX) && fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0 &&
           fread(desti, 1, n, f) == n;
}

#if defined(__x86_64__)
constexpr Elf64_Half MAQUINA_ELF = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half MAQUINA_ELF = EM_AARCH64;
#else
constexpr Elf64_Half MAQUINA_ELF = EM_NONE;
#endif

// True for a folder the loader's search finds where it is now: absolute, nothing left to replace.
bool CarpetaDeterminada(const std::string &carpeta)
{
    return !carpeta.empty() && carpeta[0] == '/' && carpeta.find('$') == std::string::npos;
}

// True when [pos, pos + n) lies inside a file of `mida` bytes.
bool DinsFitxer(uint64_t pos, uint64_t n, uint64_t mida)
{
    return pos <= mida && n <= mida - pos;
}

// What the dynamic section of a shared object tells the system's loader.
struct DINAMICA_ELF
{
    std::vector<std::string> necessaries;
    std::string soname, rpath, runpath;
    bool te_runpath = false;
};

// Reads the dynamic section of the file as the loader does, through the program headers and the
// loadable segment that maps the string table; every offset and size is checked against the
// file, which may come from anywhere. 0 when read (a file without one needs nothing), 1 when the
// file is not an object of this machine, 2 when it claims to be one but does not add up.
int LlegeixDinamica(const std::string &posix, DINAMICA_ELF *d)
{
    *d = DINAMICA_ELF();
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen(posix.c_str(), "rb"), fclose);
    struct stat st;
    if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    const uint64_t mida = static_cast<uint64_t>(st.st_size);
    Elf64_Ehdr e;
    if (!LlegeixA(f.get(), 0, &e, sizeof e) || memcmp(e.e_ident, ELFMAG, SELFMAG) != 0 ||
        e.e_ident[EI_CLASS] != ELFCLASS64 || e.e_ident[EI_DATA] != ELFDATA2LSB || e.e_machine != MAQUINA_ELF)
        return 1;
    if (e.e_phentsize != sizeof(Elf64_Phdr) || e.e_phnum == 0 ||
        !DinsFitxer(e.e_phoff, uint64_t{e.e_phnum} * sizeof(Elf64_Phdr), mida))
        return 2;
    std::vector<Elf64_Phdr> segments(e.e_phnum);
    if (!LlegeixA(f.get(), e.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr))) return 2;
    const Elf64_Phdr *dinamic = nullptr;
    for (const Elf64_Phdr &s : segments)
        if (s.p_type == PT_DYNAMIC) dinamic = &s;
    if (!dinamic) return 0;
    // A dynamic segment holds a few dozen entries; one of megabytes is not one to trust.
    if (dinamic->p_filesz > (1u << 20) || !DinsFitxer(dinamic->p_offset, dinamic->p_filesz, mida)) return 2;
    std::vector<Elf64_Dyn> entrades(dinamic->p_filesz / sizeof(Elf64_Dyn));
    if (!LlegeixA(f.get(), dinamic->p_offset, entrades.data(), entrades.size() * sizeof(Elf64_Dyn))) return 2;
    uint64_t adreca_taula = 0, mida_taula = 0;
    std::vector<uint64_t> necessaries;
    uint64_t soname = UINT64_MAX, rpath = UINT64_MAX, runpath = UINT64_MAX;
    for (const Elf64_Dyn &entrada : entrades)
    {
        if (entrada.d_tag == DT_NULL) break;
        if (entrada.d_tag == DT_NEEDED) necessaries.push_back(entrada.d_un.d_val);
        if (entrada.d_tag == DT_SONAME) soname = entrada.d_un.d_val;
        if (entrada.d_tag == DT_RPATH) rpath = entrada.d_un.d_val;
        if (entrada.d_tag == DT_RUNPATH) runpath = entrada.d_un.d_val;
        if (entrada.d_tag == DT_STRTAB) adreca_taula = entrada.d_un.d_ptr;
        if (entrada.d_tag == DT_STRSZ) mida_taula = entrada.d_un.d_val;
    }
    if (necessaries.empty() && soname == UINT64_MAX && rpath == UINT64_MAX && runpath == UINT64_MAX) return 0;
    if (mida_taula == 0 || mida_taula > (16u << 20)) return 2;
    std::vector<char> taula;
    for (const Elf64_Phdr &s : segments)
        if (s.p_type == PT_LOAD && adreca_taula >= s.p_vaddr && adreca_taula - s.p_vaddr < s.p_filesz &&
            mida_taula <= s.p_filesz - (adreca_taula - s.p_vaddr))
        {
            const uint64_t rel = adreca_taula - s.p_vaddr;
            if (!DinsFitxer(s.p_offset, rel, mida) || !DinsFitxer(s.p_offset + rel, mida_taula, mida))
                return 2;
            taula.assign(mida_taula + 1, '\0');
            if (!LlegeixA(f.get(), s.p_offset + rel, taula.data(), mida_taula)) return 2;
            break;
        }
    if (taula.empty()) return 2;
    bool be = true;
    auto text = [&](uint64_t o)
    {
        if (o >= mida_taula)
        {
            be = false;
            return std::string();
        }
        return std::string(taula.data() + o);
    };
    for (uint64_t o : necessaries)
        d->necessaries.push_back(text(o));
    if (soname != UINT64_MAX) d->soname = text(soname);
    // With both, the loader ignores the old RPATH.
    d->te_runpath = runpath != UINT64_MAX;
    if (d->te_runpath)
        d->runpath = text(runpath);
    else if (rpath != UINT64_MAX)
        d->rpath = text(rpath);
    return be ? 0 : 2;
}

// The folder of a POSIX path, "/" for a file at the root.
std::string CarpetaDe(const std::string &posix)
{
    const size_t barra = posix.find_last_of('/');
    return barra == std::string::npos ? "." : barra == 0 ? "/" : posix.substr(0, barra);
}

// A folder of a search path list with $ORIGIN and ${ORIGIN} replaced by `origen`. One that
// cannot be known beforehand comes back as written: relative (to the working folder), or through
// another of the loader's substitutions ($LIB, $PLATFORM).
std::string ExpandeixCarpeta(const std::string &escrita, const std::string &origen)
{
    std::string carpeta = escrita;
    for (const char *testimoni : {"${ORIGIN}", "$ORIGIN"})
        for (size_t p; (p = carpeta.find(testimoni)) != std::string::npos;)
        {
            const size_t n = strlen(testimoni);
            if (testimoni[1] != '{' && p + n < carpeta.size() &&
                (isalnum(static_cast<unsigned char>(carpeta[p + n])) || carpeta[p + n] == '_'))
                return escrita;
            carpeta.replace(p, n, origen);
        }
    if (!CarpetaDeterminada(carpeta)) return escrita.empty() ? "." : escrita;
    while (carpeta.size() > 1 && carpeta.back() == '/')
        carpeta.pop_back();
    return carpeta;
}

// The folders of a search path list in their order.
void AfegeixLlista(const std::string &llista, const char *separadors, const std::string &origen,
                   std::vector<std::string> *carpetes)
{
    size_t inici = 0;
    while (true)
    {
        const size_t fi = llista.find_first_of(separadors, inici);
        carpetes->push_back(ExpandeixCarpeta(llista.substr(inici, fi - inici), origen));
        if (fi == std::string::npos) break;
        inici = fi + 1;
    }
}

// The subfolders of each folder of a search path that the loader tries before the folder itself,
// for the processor's capabilities: all the names it may try on this machine, in its order.
const std::vector<std::string> &SubcarpetesCapacitats()
{
    static const std::vector<std::string> subcarpetes = []
    {
        std::vector<std::string> s{"glibc-hwcaps/x86-64-v4/", "glibc-hwcaps/x86-64-v3/",
                                   "glibc-hwcaps/x86-64-v2/"};
        for (const char *tls : {"tls/", ""})
            for (const char *plataforma : {"haswell/", "xeon_phi/", "avx512_1/", "x86_64/", ""})
                for (const char *capacitat : {"x86_64/", ""})
                {
                    const std::string sub = std::string(tls) + plataforma + capacitat;
                    if (std::find(s.begin(), s.end(), sub) == s.end()) s.push_back(sub);
                }
        return s;
    }();
    return subcarpetes;
}

// The names by which the loader finds a library already in the process: the sonames of the
// objects mapped.
std::set<std::string> SonamesCarregats()
{
    std::vector<std::string> fitxers;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *dades)
        {
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string> *>(dades)->push_back(info->dlpi_name);
            return 0;
        },
        &fitxers);
    std::set<std::string> noms;
    DINAMICA_ELF d;
    for (const std::string &f : fitxers)
        if (LlegeixDinamica(f, &d) == 0 && !d.soname.empty()) noms.insert(d.soname);
    return noms;
}

// The RPATH folders of the program itself, which the loader tries last of the RPATH chain.
const std::vector<std::string> &RpathPrograma()
{
    static const std::vector<std::string> carpetes = []
    {
        std::vector<std::string> c;
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        DINAMICA_ELF d;
        if (n > 0 && LlegeixDinamica(std::string(exe, static_cast<size_t>(n)), &d) == 0 && !d.te_runpath &&
            !d.rpath.empty())
            AfegeixLlista(d.rpath, ":", CarpetaDe(std::string(exe, static_cast<size_t>(n))), &c);
        return c;
    }();
    return carpetes;
}
} // namespace

std::vector<std::string> KxBibliotequesNecessaries(LPCSTR name)
{
    std::string posix;
    DINAMICA_ELF d;
    if (!name || !KxRutaAPosix(name, posix) || LlegeixDinamica(posix, &d) != 0) return {};
    return d.necessaries;
}

bool KxCercaBibliotequesNecessaries(LPCSTR name, const std::vector<std::string> &rpath_carregadors,
                                    std::vector<KX_BIBLIOTECA_NECESSARIA> *necessaries,
                                    std::vector<std::string> *rpath_propi)
{
    necessaries->clear();
    rpath_propi->clear();
    std::string posix;
    DINAMICA_ELF d;
    if (!name || !KxRutaAPosix(name, posix)) return false;
    // Not an object of this machine: the system will not load it either, and says why.
    const int r = LlegeixDinamica(posix, &d);
    if (r != 0) return r == 1;
    const std::string origen = CarpetaDe(posix);
    // The loader's order: the RPATH chain (this object's, those of the objects that led to it,
    // the program's) unless the object has a RUNPATH, then LD_LIBRARY_PATH, then the RUNPATH;
    // after them only the system's own folders and cache.
    std::vector<std::string> carpetes;
    if (!d.te_runpath)
    {
        if (!d.rpath.empty()) AfegeixLlista(d.rpath, ":", origen, rpath_propi);
        carpetes = *rpath_propi;
        carpetes.insert(carpetes.end(), rpath_carregadors.begin(), rpath_carregadors.end());
        carpetes.insert(carpetes.end(), RpathPrograma().begin(), RpathPrograma().end());
    }
    const char *cami_entorn = getenv("LD_LIBRARY_PATH");
    if (cami_entorn && *cami_entorn) AfegeixLlista(cami_entorn, ":;", origen, &carpetes);
    if (d.te_runpath && !d.runpath.empty()) AfegeixLlista(d.runpath, ":", origen, &carpetes);
    std::set<std::string> carregades;
    bool carregades_llegides = false;
    for (const std::string &nom : d.necessaries)
    {
        KX_BIBLIOTECA_NECESSARIA b;
        b.nom = nom;
        auto troba = [&](const std::string &cami, bool anota = true)
        {
            if (anota) b.llocs.push_back(KxRutaAWindows(cami));
            DINAMICA_ELF altra;
            // A file that is not an object of this machine is passed over, as the loader does.
            if (access(cami.c_str(), F_OK) != 0 || LlegeixDinamica(cami, &altra) == 1) return false;
            b.fitxer = KxRutaAWindows(cami);
            return true;
        };
        if (nom.find_first_of("/$") != std::string::npos)
        {
            // A path, taken as it stands.
            const std::string cami = ExpandeixCarpeta(nom, origen);
            if (!CarpetaDeterminada(cami))
                b.indeterminat = nom;
            else
                troba(cami);
            necessaries->push_back(b);
            continue;
        }
        if (!carregades_llegides)
        {
            carregades = SonamesCarregats();
            carregades_llegides = true;
        }
        if (carregades.count(nom) == 0)
        {
            bool trobada = false;
            for (size_t i = 0; !trobada && b.indeterminat.empty() && i < carpetes.size(); i++)
            {
                if (!CarpetaDeterminada(carpetes[i]))
                {
                    b.indeterminat = carpetes[i];
                    break;
                }
                // The folder's own file is named first, where it is usually put, then the
                // subfolders the loader tries before it.
                const std::string propi = carpetes[i] + "/" + nom;
                b.llocs.push_back(KxRutaAWindows(propi));
                for (const std::string &sub : SubcarpetesCapacitats())
                    if ((trobada = troba(carpetes[i] + "/" + sub + nom))) break;
                if (!trobada) trobada = troba(propi, false);
            }
        }
        necessaries->push_back(b);
    }
    return true;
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
