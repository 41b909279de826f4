#include "win32/library_loading.h"

#include "win32/windows.h"

#include "win32/codepages.h"
#include "win32/paths.h"
#include "win32/system_info.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The environment the process was started with, as the system's loader read it then: a later
// change of a variable does not reach the loader. Empty when it cannot be read.
std::vector<std::string> EntornInicial()
{
    std::vector<std::string> entorn;
    std::unique_ptr<FILE, int (*)(FILE *)> f(fopen("/proc/self/environ", "rb"), fclose);
    if (!f) return entorn;
    std::string tot;
    char bloc[4096];
    for (size_t n; (n = fread(bloc, 1, sizeof bloc, f.get())) > 0;)
        tot.append(bloc, n);
    for (size_t inici = 0; inici < tot.size();)
    {
        const size_t fi = std::min(tot.find('\0', inici), tot.size());
        entorn.push_back(tot.substr(inici, fi - inici));
        inici = fi + 1;
    }
    return entorn;
}

// The value `nom` had in that environment (the last one given, as the loader takes it).
bool VariableInicial(const std::vector<std::string> &entorn, const std::string &nom, std::string *valor)
{
    bool hi_es = false;
    for (const std::string &v : entorn)
        if (v.size() > nom.size() && v.compare(0, nom.size(), nom) == 0 && v[nom.size()] == '=')
        {
            *valor = v.substr(nom.size() + 1);
            hi_es = true;
        }
    return hi_es;
}

// The folders of a search path list as the loader keeps them, to be told apart in its own list:
// trailing slashes dropped, a folder repeated in the list once, an empty one the working folder
// ("."). $ORIGIN stands for `origen`; an entry through another substitution keeps its '$' and
// matches whatever the loader made of it.
std::vector<std::string> LlistaComLaCarrega(const std::string &llista, const char *separadors,
                                            const std::string &origen)
{
    std::vector<std::string> claus, carpetes;
    size_t inici = 0;
    while (true)
    {
        const size_t fi = llista.find_first_of(separadors, inici);
        std::string c = llista.substr(inici, fi - inici);
        for (const char *testimoni : {"${ORIGIN}", "$ORIGIN"})
            for (size_t p; (p = c.find(testimoni)) != std::string::npos;)
                c.replace(p, strlen(testimoni), origen);
        while (c.size() > 1 && c.back() == '/')
            c.pop_back();
        if (c.find('$') != std::string::npos || std::find(claus.begin(), claus.end(), c) == claus.end())
        {
            claus.push_back(c);
            carpetes.push_back(c.empty() ? "." : c);
        }
        if (fi == std::string::npos) break;
        inici = fi + 1;
    }
    return carpetes;
}

// True when the loader's folders from `inici` on begin with `esperades`.
bool ComencaAmb(const std::vector<std::string> &carregador, size_t inici,
                const std::vector<std::string> &esperades)
{
    if (inici + esperades.size() > carregador.size()) return false;
    for (size_t i = 0; i < esperades.size(); i++)
        if (esperades[i].find('$') == std::string::npos && esperades[i] != carregador[inici + i])
            return false;
    return true;
}

// The search list the system's loader holds for the program itself (dlinfo): the program's RPATH
// (gone once none of its folders existed at a search), LD_LIBRARY_PATH as the process started
// with it, the program's RUNPATH and the system's own folders.
bool LlistaCarregadorPrograma(std::vector<std::string> *carpetes)
{
    void *programa = dlopen(nullptr, RTLD_LAZY);
    if (!programa) return false;
    Dl_serinfo mida;
    bool be = dlinfo(programa, RTLD_DI_SERINFOSIZE, &mida) == 0;
    std::vector<max_align_t> espai(be ? mida.dls_size / sizeof(max_align_t) + 1 : 0);
    Dl_serinfo *info = reinterpret_cast<Dl_serinfo *>(espai.data());
    if (be)
    {
        info->dls_size = mida.dls_size;
        info->dls_cnt = mida.dls_cnt;
        be = dlinfo(programa, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(programa, RTLD_DI_SERINFO, info) == 0;
    }
    for (unsigned int i = 0; be && i < info->dls_cnt; i++)
        carpetes->push_back(info->dls_serpath[i].dls_name);
    dlclose(programa);
    return be;
}

// The folders, before the system's own, where the loader looks for what an object loaded by the
// program needs: the program's RPATH (unless the object has a RUNPATH), then LD_LIBRARY_PATH.
struct CAMI_CARREGADOR
{
    bool conegut = false; // false when the loader's list does not show where LD_LIBRARY_PATH lies
    std::vector<std::string> rpath_programa, cami_entorn;
};

// Read from the loader's own list, told apart by the program's dynamic section and by the
// environment the process started with.
CAMI_CARREGADOR CamiCarregador()
{
    CAMI_CARREGADOR c;
    std::vector<std::string> llista;
    if (!LlistaCarregadorPrograma(&llista)) return c;
    std::vector<std::string> rpath, entorn;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string programa = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    DINAMICA_ELF d;
    // With both, the loader ignores the program's RPATH.
    if (!programa.empty() && LlegeixDinamica(programa, &d) == 0 && !d.te_runpath && !d.rpath.empty())
        rpath = LlistaComLaCarrega(d.rpath, ":", CarpetaDe(programa));
    std::string valor;
    // A program run with raised privileges has the variable ignored by the loader.
    if (!getauxval(AT_SECURE) && VariableInicial(EntornInicial(), "LD_LIBRARY_PATH", &valor) &&
        !valor.empty())
        entorn = LlistaComLaCarrega(valor, ":;", CarpetaDe(programa));
    for (size_t inici : {rpath.size(), size_t{0}})
        if (ComencaAmb(llista, 0, std::vector<std::string>(rpath.begin(), rpath.begin() + inici)) &&
            ComencaAmb(llista, inici, entorn))
        {
            c.conegut = true;
            c.rpath_programa.assign(llista.begin(), llista.begin() + inici);
            c.cami_entorn.assign(llista.begin() + inici, llista.begin() + inici + entorn.size());
            break;
        }
    return c;
}

// The subfolders of a folder of its search path that the system's loader tries before the folder
// itself, for the processor's capabilities, in its order and ending with the folder itself ("").
// Asked of the loader itself: run on the program with a library path of one folder that cannot
// exist, its trace of the search names every place it would try there. Empty when it cannot be
// asked.
std::vector<std::string> PreguntaSubcarpetesCarregador()
{
    std::string interpret = KxCarregadorPrograma();
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (interpret.empty() || n <= 0) return {};
    std::string programa(exe, static_cast<size_t>(n));
    // No one can create a name among a process's own entries.
    const std::string sonda = "/proc/self/kx_capacitats";
    std::vector<std::string> entorn{"LD_DEBUG=libs", "LD_LIBRARY_PATH=" + sonda};
    // What chooses the subfolders besides the processor, as this process started.
    const std::vector<std::string> inicial = EntornInicial();
    for (const char *nom : {"GLIBC_TUNABLES", "LD_HWCAP_MASK"})
    {
        std::string valor;
        if (VariableInicial(inicial, nom, &valor)) entorn.push_back(std::string(nom) + "=" + valor);
    }
    std::vector<char *> env, argv;
    for (std::string &e : entorn)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::string llista = "--list";
    for (std::string *a : {&interpret, &llista, &programa})
        argv.push_back(a->data());
    argv.push_back(nullptr);
    int tub[2];
    if (pipe2(tub, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t accions;
    posix_spawn_file_actions_init(&accions);
    posix_spawn_file_actions_addopen(&accions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&accions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&accions, tub[1], 2);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, interpret.c_str(), &accions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&accions);
    close(tub[1]);
    std::string traca;
    char bloc[4096];
    for (ssize_t llegits;
         error == 0 && ((llegits = read(tub[0], bloc, sizeof bloc)) > 0 || (llegits < 0 && errno == EINTR));)
        if (llegits > 0) traca.append(bloc, static_cast<size_t>(llegits));
    close(tub[0]);
    if (error != 0) return {};
    int estat = 0;
    while (waitpid(pid, &estat, 0) < 0 && errno == EINTR)
    {
    }
    // "search path=DIR/SUB1:DIR/SUB2:...:DIR\t\t(LD_LIBRARY_PATH)"
    const std::string clau = "search path=" + sonda;
    const size_t p = traca.find(clau);
    if (p == std::string::npos) return {};
    const size_t inici = p + clau.size() - sonda.size();
    const std::string cami = traca.substr(inici, traca.find_first_of("\t\n", inici) - inici);
    std::vector<std::string> subcarpetes;
    size_t i = 0;
    while (true)
    {
        const size_t fi = cami.find(':', i);
        const std::string lloc = cami.substr(i, fi - i);
        if (lloc == sonda)
            subcarpetes.emplace_back();
        else if (lloc.size() > sonda.size() + 1 && lloc.compare(0, sonda.size() + 1, sonda + "/") == 0)
            subcarpetes.push_back(lloc.substr(sonda.size() + 1) + "/");
        else
            return {};
        if (fi == std::string::npos) break;
        i = fi + 1;
    }
    if (subcarpetes.back() != "") return {};
    return subcarpetes;
}

// Asked once: they depend only on the processor and on how the process started.
const std::vector<std::string> &SubcarpetesCarregador()
{
    static const std::vector<std::string> subcarpetes = PreguntaSubcarpetesCarregador();
    return subcarpetes;
}

// When the loader cannot be asked: every capability subfolder of `carpeta` that a loader of this
// system may try, a file in any of which makes the search unknown beforehand. Those of
// glibc-hwcaps are as many as the folder holds; the older ones are the combinations of "tls",
// the platform and the x86 capabilities, which later loaders no longer try.
std::vector<std::string> SubcarpetesPossibles(const std::string &carpeta)
{
    std::vector<std::string> s;
    if (DIR *d = opendir((carpeta + "/glibc-hwcaps").c_str()))
    {
        while (const struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                s.push_back("glibc-hwcaps/" + std::string(e->d_name) + "/");
        closedir(d);
        std::sort(s.begin(), s.end());
    }
    for (const char *tls : {"tls/", ""})
        for (const char *plataforma : {"haswell/", "xeon_phi/", "x86_64/", ""})
            for (const char *avx512 : {"avx512_1/", ""})
                for (const char *x86_64 : {"x86_64/", ""})
                {
                    const std::string sub = std::string(tls) + plataforma + avx512 + x86_64;
                    if (!sub.empty() && std::find(s.begin(), s.end(), sub) == s.end()) s.push_back(sub);
                }
    return s;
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
} // namespace

std::string KxCarregadorPrograma()
{
    std::string interpret;
    // The first object is the program; the loader that runs it is its interpreter.
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *dades)
        {
            for (int i = 0; i < info->dlpi_phnum; i++)
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<std::string *>(dades) =
                        reinterpret_cast<const char *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            return 1;
        },
        &interpret);
    return interpret;
}

std::vector<std::string> KxBibliotequesNecessaries(LPCSTR name)
{
    std::string posix;
    DINAMICA_ELF d;
    if (!name || !KxRutaAPosix(name, posix) || LlegeixDinamica(posix, &d) != 0) return {};
    return d.necessaries;
}

bool KxCercaBibliotequesNecessaries(LPCSTR name, std::vector<KX_BIBLIOTECA_NECESSARIA> *necessaries)
{
    necessaries->clear();
    std::string posix;
    DINAMICA_ELF d;
    if (!name || !KxRutaAPosix(name, posix)) return false;
    // Not an object of this machine: the system will not load it either, and says why.
    const int r = LlegeixDinamica(posix, &d);
    if (r != 0) return r == 1;
    const std::string origen = CarpetaDe(posix);
    // The loader's order for an object the program opens: its RPATH and the program's unless it has
    // a RUNPATH, then LD_LIBRARY_PATH, then its RUNPATH; after them only the system's own folders
    // and cache.
    const CAMI_CARREGADOR carregador = CamiCarregador();
    std::vector<std::string> carpetes;
    if (!d.te_runpath)
    {
        if (!d.rpath.empty()) AfegeixLlista(d.rpath, ":", origen, &carpetes);
        carpetes.insert(carpetes.end(), carregador.rpath_programa.begin(), carregador.rpath_programa.end());
    }
    if (carregador.conegut)
        carpetes.insert(carpetes.end(), carregador.cami_entorn.begin(), carregador.cami_entorn.end());
    else
        carpetes.emplace_back("LD_LIBRARY_PATH");
    if (d.te_runpath && !d.runpath.empty()) AfegeixLlista(d.runpath, ":", origen, &carpetes);
    std::set<std::string> carregades;
    bool carregades_llegides = false;
    for (const std::string &nom : d.necessaries)
    {
        KX_BIBLIOTECA_NECESSARIA b;
        b.nom = nom;
        b.cercada = nom.find('/') == std::string::npos;
        // A file that is not an object of this machine is passed over, as the loader does.
        DINAMICA_ELF altra;
        auto existeix = [&](const std::string &cami)
        { return access(cami.c_str(), F_OK) == 0 && LlegeixDinamica(cami, &altra) != 1; };
        auto troba = [&](const std::string &cami, bool anota = true)
        {
            if (anota) b.llocs.push_back(KxRutaAWindows(cami));
            if (!existeix(cami)) return false;
            b.fitxer = KxRutaAWindows(cami);
            b.soname = altra.soname;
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
                const std::vector<std::string> &subcarpetes = SubcarpetesCarregador();
                if (!subcarpetes.empty())
                {
                    for (const std::string &sub : subcarpetes)
                        if (!sub.empty() && (trobada = troba(carpetes[i] + "/" + sub + nom))) break;
                }
                else
                {
                    // The loader could not be asked: a copy in a subfolder it might try leaves
                    // unknown which file it takes.
                    for (const std::string &sub : SubcarpetesPossibles(carpetes[i]))
                    {
                        const std::string cami = carpetes[i] + "/" + sub + nom;
                        b.llocs.push_back(KxRutaAWindows(cami));
                        if (existeix(cami))
                        {
                            b.indeterminat =
                                KxRutaAWindows(carpetes[i] + "/" + sub.substr(0, sub.size() - 1));
                            break;
                        }
                    }
                }
                if (!trobada && b.indeterminat.empty()) trobada = troba(propi, false);
            }
        }
        necessaries->push_back(b);
    }
    return true;
}

HMODULE KxCarregaObjecteCompartit(LPCSTR path)
{
    std::string posix;
    void *h =
        path && *path && KxRutaAPosix(path, posix) ? dlopen(posix.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(h);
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
