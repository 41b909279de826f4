#include "writes/failing_writes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <limits.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C"
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_AMB_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KX_AMB_ASAN 1
#endif
#ifdef KX_AMB_ASAN
void __sanitizer_print_stack_trace();
#endif
ssize_t __real_write(int, const void *, size_t);
ssize_t __real_pwrite(int, const void *, size_t, off_t);
size_t __real_fwrite(const void *, size_t, size_t, FILE *);
int __real_fputs(const char *, FILE *);
int __real_fputc(int, FILE *);
int __real_putc(int, FILE *);
int __real_vfprintf(FILE *, const char *, va_list);
int __real_fflush(FILE *);
int __real_fclose(FILE *);
int __real_close(int);
int __real_fsync(int);
int __real_fdatasync(int);
int __real_syncfs(int);
int __real_rename(const char *, const char *);
int __real_renameat(int, const char *, int, const char *);
int __real_ftruncate(int, off_t);
int __real_unlink(const char *);
int __real_unlinkat(int, const char *, int);
int __real_remove(const char *);
int __real_open(const char *, int, ...);
int __real_openat(int, const char *, int, ...);
FILE *__real_fopen(const char *, const char *);
int __real_mkdir(const char *, mode_t);
int __real_mkdirat(int, const char *, mode_t);
int __real_rmdir(const char *);
}

namespace
{
std::atomic<int64_t> g_fallida{-1};
std::atomic<int64_t> g_distancia{1};
std::atomic<int64_t> g_comptades{0};
std::atomic<bool> g_ha_fallat{false};
std::atomic<int> g_mode{FALLADA_TRANSITORIA};
std::atomic<bool> g_atura{false};
// Flushes made while the calls are counted: of files, of folders, of whole file systems.
std::atomic<int64_t> g_bolcats_fitxers{0}, g_bolcats_carpetes{0}, g_bolcats_sistemes{0};

// The calls counted are only those on files whose path holds this text, when it is not empty.
char g_filtre[256] = "";

bool PassaFiltre(const char *cami)
{
    if (!g_filtre[0]) return true;
    if (!cami) return false;
    const size_t n = strlen(g_filtre);
    // "text$": only a path that ends with the text.
    if (g_filtre[n - 1] == '$')
    {
        const size_t m = strlen(cami);
        return m >= n - 1 && strncmp(cami + m - (n - 1), g_filtre, n - 1) == 0;
    }
    return strstr(cami, g_filtre) != nullptr;
}

bool DescriptorPassaFiltre(int fd)
{
    if (!g_filtre[0]) return true;
    char enllac[64], cami[4096];
    snprintf(enllac, sizeof enllac, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(enllac, cami, sizeof cami - 1);
    if (n <= 0) return false;
    cami[n] = '\0';
    return PassaFiltre(cami);
}

// A descriptor of a regular file open for writing: what a failing drive can fail.
bool DescriptorEscrivible(int fd)
{
    if (fd <= 2) return false;
    const int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || (fl & O_ACCMODE) == O_RDONLY) return false;
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && DescriptorPassaFiltre(fd);
}

// A flush of the descriptor is about to be made: counted, while the calls are, by what it flushes.
void CompteBolcat(int fd)
{
    struct stat st;
    if (g_fallida.load() < 0 || fd <= 2 || fstat(fd, &st) != 0) return;
    if (S_ISDIR(st.st_mode))
        g_bolcats_carpetes++;
    else if (S_ISREG(st.st_mode))
        g_bolcats_fitxers++;
}

// A descriptor whose flush is a write-side call: any file or folder, whatever it was opened for
// (a flush of a file opened to read it, or of a folder's names, fails on a failing drive too).
bool DescriptorSincronitzable(int fd)
{
    if (fd <= 2) return false;
    struct stat st;
    return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && DescriptorPassaFiltre(fd);
}

// A stream open for writing on a regular file, or a stream of the program's own functions (the
// text-mode and deferred streams, which have no descriptor, and no path to filter by).
bool StreamEscrivible(FILE *f)
{
    if (!f || f == stdout || f == stderr || f == stdin) return false;
    if (!__fwritable(f)) return false;
    const int fd = fileno(f);
    return fd < 0 ? !g_filtre[0] : DescriptorEscrivible(fd);
}

bool Pendent(FILE *f)
{
    return __fpending(f) > 0;
}

enum ACCIO
{
    SEGUEIX,
    FALLA,
    ACABA
};

bool ModeFinal()
{
    return EsModeFinal(static_cast<MODE_FALLADA_ESCRIPTURA>(g_mode.load()));
}

// Counts one write-side call: whether it is to fail, or to be made and then end the process.
// `dades`: it writes bytes (or, a flush or a close, it has bytes to write). `esborrat`: a
// deletion, counted only when the process is to be ended.
ACCIO Compta(bool dades, bool esborrat = false)
{
    const int64_t n = g_fallida.load();
    if (n < 0) return SEGUEIX;
    (void)esborrat;
    const int64_t k = g_comptades++;
    bool toca;
    switch (g_mode.load())
    {
    case FALLADA_DISC_PLE:
        toca = k >= n && dades;
        break;
    case FALLADA_DOBLE:
        toca = k == n || k == n + g_distancia.load();
        break;
    default:
        toca = k == n;
    }
    if (!toca) return SEGUEIX;
    if (!g_ha_fallat.exchange(true))
    {
#ifdef KX_AMB_ASAN
        // By hand: where the first failed call was made.
        static const bool pila = getenv("KX_PILA_FALLIDA") != nullptr;
        if (pila) __sanitizer_print_stack_trace();
#endif
    }
    if (g_atura.load())
    {
        raise(SIGSTOP);
        return SEGUEIX;
    }
    return ModeFinal() ? ACABA : FALLA;
}

// ---- The power cut ----

// A change of names, as the cut may undo it.
struct CANVI_NOMS
{
    enum
    {
        CREAT,
        ESBORRAT,
        REANOMENAT,
        CARPETA_FETA,
        CARPETA_TRETA
    } tipus;
    std::string a, b;  // the name (a), or the old and new names (a, b)
    std::string ombra; // what the name held before (a hard link), or empty
    dev_t dispositiu = 0;
    ino_t inode = 0; // the file made or moved
    bool durable = false;
};

std::mutex g_mutex_tall;
std::string g_arrel_tall, g_ombra_tall;
std::vector<CANVI_NOMS> g_canvis;
// A file written since its last fsync: the length it had then, and the bytes within it that were
// overwritten since, as they were then (by offset, ranges apart). A cut takes back what was written
// after the fsync, not what the fsync made durable before.
struct BRUT
{
    off_t durable = 0;
    std::map<off_t, std::string> desats;
};
using CLAU_FITXER = std::pair<dev_t, ino_t>;
std::map<CLAU_FITXER, BRUT> g_bruts;
unsigned g_ombres = 0;

bool SeguintTall()
{
    return g_fallida.load() >= 0 && EsModeTall(static_cast<MODE_FALLADA_ESCRIPTURA>(g_mode.load())) &&
           !g_arrel_tall.empty();
}

std::string CarpetaDe(const std::string &cami)
{
    const size_t b = cami.rfind('/');
    return b == std::string::npos ? std::string(".") : b == 0 ? std::string("/") : cami.substr(0, b);
}

std::string CamiDescriptor(int fd)
{
    char enllac[64], cami[PATH_MAX];
    snprintf(enllac, sizeof enllac, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(enllac, cami, sizeof cami - 1);
    if (n <= 0) return std::string();
    return std::string(cami, static_cast<size_t>(n));
}

// The absolute path of `nom` relative to the folder `dirfd` (AT_FDCWD: the current one).
std::string CamiAt(int dirfd, const char *nom)
{
    if (!nom) return std::string();
    if (nom[0] == '/') return nom;
    std::string base;
    if (dirfd == AT_FDCWD)
    {
        char c[PATH_MAX];
        if (!getcwd(c, sizeof c)) return std::string();
        base = c;
    }
    else
        base = CamiDescriptor(dirfd);
    return base + "/" + nom;
}

bool DinsArrel(const std::string &cami)
{
    return !cami.empty() && cami.compare(0, g_arrel_tall.size(), g_arrel_tall) == 0;
}

// Up to `n` bytes of the file at `cami` from `inici` (fewer past its end).
std::string LlegeixRang(const std::string &cami, off_t inici, size_t n)
{
    std::string dades(n, '\0');
    const int fd = __real_open(cami.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    size_t fet = 0;
    while (fet < n)
    {
        const ssize_t r = pread(fd, &dades[fet], n - fet, inici + static_cast<off_t>(fet));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        fet += static_cast<size_t>(r);
    }
    __real_close(fd);
    dades.resize(fet);
    return dades;
}

// The bytes [inici, fi) of the file, as they are now, kept where no earlier write of its epoch
// kept them already (the oldest are the durable ones); only those within its durable length.
void DesaRang(BRUT &b, const std::string &cami, off_t inici, off_t fi)
{
    fi = std::min(fi, b.durable);
    off_t p = std::max<off_t>(inici, 0);
    auto it = b.desats.upper_bound(p);
    if (it != b.desats.begin())
    {
        auto ant = std::prev(it);
        p = std::max(p, ant->first + static_cast<off_t>(ant->second.size()));
    }
    while (p < fi)
    {
        const off_t buit = it == b.desats.end() ? fi : std::min(fi, it->first);
        if (p < buit)
        {
            std::string dades = LlegeixRang(cami, p, static_cast<size_t>(buit - p));
            if (dades.empty()) return; // past its end: nothing there to keep
            const off_t llegits = static_cast<off_t>(dades.size());
            b.desats.emplace(p, std::move(dades));
            if (p + llegits < buit) return;
        }
        if (it == b.desats.end()) break;
        p = std::max(p, it->first + static_cast<off_t>(it->second.size()));
        ++it;
    }
}

// The file of `fd` is about to change: noted as written since its last fsync, with its length
// then; of the bytes [inici, inici + n) it is to overwrite (at its end when `afegeix`), those
// within that length kept.
void MarcaBrut(int fd, off_t inici = 0, off_t n = 0, bool afegeix = false)
{
    if (!SeguintTall()) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::lock_guard<std::mutex> bloqueig(g_mutex_tall);
    BRUT &b = g_bruts.try_emplace({st.st_dev, st.st_ino}, BRUT{st.st_size, {}}).first->second;
    if (afegeix) inici = st.st_size;
    if (n > 0 && inici < b.durable) DesaRang(b, "/proc/self/fd/" + std::to_string(fd), inici, inici + n);
}

bool Afegeix(int fd)
{
    const int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && (fl & O_APPEND);
}

// A write of `n` bytes through the descriptor, at its offset.
void MarcaBrutEscriptura(int fd, size_t n)
{
    if (!SeguintTall()) return;
    const bool afegeix = Afegeix(fd);
    const off_t posicio = afegeix ? 0 : lseek(fd, 0, SEEK_CUR);
    MarcaBrut(fd, std::max<off_t>(posicio, 0), static_cast<off_t>(n), afegeix);
}

// Bytes go into the stream, `n` more of them: what it holds reaches the file in this call or at a
// later flush, from the offset of its first byte held on. The flush may come in a call not seen
// (a seek), so the range is kept now, while the file still holds what the bytes overwrite.
void MarcaBrutStream(FILE *f, size_t n = 0)
{
    const int fd = f ? fileno(f) : -1;
    if (fd < 0 || !SeguintTall()) return;
    const off_t pendent = static_cast<off_t>(__fpending(f));
    const bool afegeix = Afegeix(fd);
    const off_t posicio = afegeix ? 0 : ftello(f);
    MarcaBrut(fd, std::max<off_t>(posicio - pendent, 0), pendent + static_cast<off_t>(n), afegeix);
}

// The bytes a formatted write of the stream is to put in it (none counted where no cut is
// followed, or the stream has no descriptor).
size_t MidaFormat(FILE *f, const char *format, va_list ap)
{
    if (!SeguintTall() || fileno(f) < 0) return 0;
    va_list copia;
    va_copy(copia, ap);
    const int n = vsnprintf(nullptr, 0, format, copia);
    va_end(copia);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// A shortening (or an emptying) of the file of `fd` to `mida`: the bytes it drops are kept.
void MarcaBrutEscurcament(int fd, off_t mida)
{
    if (!SeguintTall()) return;
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    MarcaBrut(fd, mida, std::max<off_t>(st.st_size - mida, 0));
}

// What the name holds now, kept by a hard link in the cut's folder; empty when nothing (or a
// folder) is there.
std::string Ombra(const std::string &cami)
{
    struct stat st;
    if (lstat(cami.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::string();
    const std::string o = g_ombra_tall + "/" + std::to_string(g_ombres++);
    return link(cami.c_str(), o.c_str()) == 0 ? o : std::string();
}

void Anota(CANVI_NOMS c)
{
    std::lock_guard<std::mutex> b(g_mutex_tall);
    g_canvis.push_back(std::move(c));
}

// Files made by an open: noted when the name held nothing before; a truncation of a file that
// held bytes leaves it to the cut.
struct OBERTURA
{
    std::string cami;
    bool seguida = false, existia = false;
    off_t mida = 0;
};

OBERTURA AbansObrir(const std::string &cami, bool crea, bool trunca)
{
    OBERTURA o;
    if (!SeguintTall() || !crea || !DinsArrel(cami)) return o;
    o.cami = cami;
    o.seguida = true;
    struct stat st;
    o.existia = lstat(cami.c_str(), &st) == 0;
    o.mida = o.existia ? st.st_size : 0;
    // A file written since its last fsync and emptied now: what it held within its durable
    // length is kept. (One not written since is left empty, as the cut finds it.)
    if (o.existia && trunca && stat(cami.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    {
        std::lock_guard<std::mutex> b(g_mutex_tall);
        const auto brut = g_bruts.find({st.st_dev, st.st_ino});
        if (brut != g_bruts.end()) DesaRang(brut->second, cami, 0, st.st_size);
    }
    return o;
}

void DespresObrir(const OBERTURA &o, int fd, bool trunca)
{
    if (!o.seguida || fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    if (!o.existia)
    {
        // A new file: nothing of it is durable, whatever a file of the same number held.
        {
            std::lock_guard<std::mutex> b(g_mutex_tall);
            g_bruts.erase({st.st_dev, st.st_ino});
        }
        CANVI_NOMS c{CANVI_NOMS::CREAT, o.cami, "", "", st.st_dev, st.st_ino};
        Anota(c);
    }
    else if (trunca && o.mida > 0)
        MarcaBrut(fd);
}

// A deletion about to be made: what undoes it.
CANVI_NOMS AbansEsborrar(const std::string &cami)
{
    CANVI_NOMS c{CANVI_NOMS::ESBORRAT, cami, "", "", 0, 0};
    if (SeguintTall() && DinsArrel(cami)) c.ombra = Ombra(cami);
    return c;
}

void DespresEsborrar(CANVI_NOMS &c, int r)
{
    if (r == 0 && !c.ombra.empty())
        Anota(std::move(c));
    else if (!c.ombra.empty())
        __real_unlink(c.ombra.c_str());
}

CANVI_NOMS AbansReanomenar(const std::string &a, const std::string &b)
{
    CANVI_NOMS c{CANVI_NOMS::REANOMENAT, a, b, "", 0, 0};
    if (!SeguintTall() || !(DinsArrel(a) || DinsArrel(b))) return c;
    struct stat st;
    if (lstat(a.c_str(), &st) == 0)
    {
        c.dispositiu = st.st_dev;
        c.inode = st.st_ino;
    }
    c.ombra = Ombra(b);
    c.durable = false;
    return c;
}

void DespresReanomenar(CANVI_NOMS &c, int r)
{
    if (c.inode == 0) return;
    if (r == 0)
        Anota(std::move(c));
    else if (!c.ombra.empty())
        __real_unlink(c.ombra.c_str());
}

// A folder synced: every change of names in it so far is durable.
void CarpetaSincronitzada(int fd)
{
    if (!SeguintTall()) return;
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    if (!S_ISDIR(st.st_mode))
    {
        std::lock_guard<std::mutex> b(g_mutex_tall);
        g_bruts.erase({st.st_dev, st.st_ino});
        return;
    }
    const std::string carpeta = CamiDescriptor(fd);
    std::lock_guard<std::mutex> b(g_mutex_tall);
    for (CANVI_NOMS &c : g_canvis)
        if (!c.durable &&
            (CarpetaDe(c.a) == carpeta || (c.tipus == CANVI_NOMS::REANOMENAT && CarpetaDe(c.b) == carpeta)))
            c.durable = true;
}

// The whole file system synced: nothing written or renamed so far is undone by a cut.
void SistemaSincronitzat()
{
    if (!SeguintTall()) return;
    std::lock_guard<std::mutex> b(g_mutex_tall);
    g_bruts.clear();
    for (CANVI_NOMS &c : g_canvis)
        c.durable = true;
}

bool Es(const std::string &cami, dev_t d, ino_t i)
{
    struct stat st;
    return lstat(cami.c_str(), &st) == 0 && st.st_dev == d && st.st_ino == i;
}

bool Existeix(const std::string &cami)
{
    struct stat st;
    return lstat(cami.c_str(), &st) == 0;
}

// A file written and not synced, as the cut leaves it: cut back to its length at its last fsync
// (no longer than it is), the bytes it overwrote within that put back.
void TornaDurable(const std::string &cami, const struct stat &st, const BRUT &b)
{
    const off_t mida = std::min(b.durable, st.st_size);
    const bool protegit = !(st.st_mode & S_IWUSR);
    if (protegit) chmod(cami.c_str(), st.st_mode | S_IWUSR);
    const int fd = __real_open(cami.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        __real_ftruncate(fd, mida);
        for (const auto &[inici, dades] : b.desats)
            if (inici < mida)
                __real_pwrite(fd, dades.data(),
                              std::min<size_t>(dades.size(), static_cast<size_t>(mida - inici)), inici);
        __real_close(fd);
    }
    if (protegit) chmod(cami.c_str(), st.st_mode & 07777);
}

// The power goes: what was not durable is undone, the latest first, where what stands still
// allows it (with `noms`, no change of names is undone); then the files written and not synced
// are put back as their last fsync left them (their length, and the bytes they overwrote within
// it; a file made or emptied since is left empty). Writes of other threads wait meanwhile, and are
// lost with the process.
void SimulaTall(bool noms)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::lock_guard<std::mutex> bloqueig(g_mutex_tall);
    for (auto it = g_canvis.rbegin(); !noms && it != g_canvis.rend(); ++it)
    {
        const CANVI_NOMS &c = *it;
        if (c.durable) continue;
        switch (c.tipus)
        {
        case CANVI_NOMS::CREAT:
            if (Es(c.a, c.dispositiu, c.inode)) __real_unlink(c.a.c_str());
            break;
        case CANVI_NOMS::ESBORRAT:
            if (!Existeix(c.a) && !c.ombra.empty()) link(c.ombra.c_str(), c.a.c_str());
            break;
        case CANVI_NOMS::REANOMENAT:
            if (Es(c.b, c.dispositiu, c.inode) && !Existeix(c.a)) __real_rename(c.b.c_str(), c.a.c_str());
            if (!c.ombra.empty() && !Existeix(c.b)) link(c.ombra.c_str(), c.b.c_str());
            break;
        case CANVI_NOMS::CARPETA_FETA:
            fs::remove_all(c.a, ec);
            break;
        case CANVI_NOMS::CARPETA_TRETA:
            __real_mkdir(c.a.c_str(), 0777);
            break;
        }
    }
    for (auto it = fs::recursive_directory_iterator(g_arrel_tall, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const auto b = g_bruts.find({st.st_dev, st.st_ino});
        if (b != g_bruts.end()) TornaDurable(it->path().string(), st, b->second);
    }
}

// The call numbered n was made: the process ends, as a kill or a power cut would end it.
[[noreturn]] void Acaba()
{
    const MODE_FALLADA_ESCRIPTURA mode = static_cast<MODE_FALLADA_ESCRIPTURA>(g_mode.load());
    if (EsModeTall(mode)) SimulaTall(mode == FALLADA_TALL_NOMS);
    raise(SIGKILL);
    _exit(137);
}

void SiAcaba(ACCIO a)
{
    if (a == ACABA) Acaba();
}

int ErrorDe()
{
    return g_mode.load() == FALLADA_DISC_PLE ? ENOSPC : EIO;
}

// A stream whose write failed: what it held is lost and its error flag is set.
void FallaStream(FILE *f)
{
    __fpurge(f);
    f->_flags |= _IO_ERR_SEEN;
    errno = ErrorDe();
}
} // namespace

void KxFiltreEscriptures(const char *text)
{
    snprintf(g_filtre, sizeof g_filtre, "%s", text ? text : "");
}

void KxFallaEscriptura(int64_t n, MODE_FALLADA_ESCRIPTURA mode)
{
    g_fallida = -1;
    g_atura = false;
    g_comptades = 0;
    g_bolcats_fitxers = 0;
    g_bolcats_carpetes = 0;
    g_bolcats_sistemes = 0;
    g_ha_fallat = false;
    g_mode = mode;
    {
        std::lock_guard<std::mutex> b(g_mutex_tall);
        g_canvis.clear();
        g_bruts.clear();
    }
    g_fallida = n;
}

void KxAturaEscriptura(int64_t n)
{
    KxFallaEscriptura(n, FALLADA_TRANSITORIA);
    g_atura = true;
}

void KxDistanciaSegonaFallada(int64_t d)
{
    g_distancia = d > 0 ? d : 1;
}

void KxFixaTall(const char *arrel, const char *ombra)
{
    std::lock_guard<std::mutex> b(g_mutex_tall);
    g_arrel_tall = arrel ? arrel : "";
    g_ombra_tall = ombra ? ombra : "";
}

int64_t KxEscripturesComptades()
{
    return g_comptades.load();
}

bool KxEscripturaFallida()
{
    return g_ha_fallat.load();
}

int64_t KxCompteEscriptures(const std::function<void()> &operacio, MODE_FALLADA_ESCRIPTURA mode,
                            KX_BOLCATS *bolcats)
{
    // Counted as the mode counts, nothing followed for a cut.
    KxFallaEscriptura(INT64_MAX, EsModeTall(mode) ? FALLADA_MORT : mode);
    operacio();
    const int64_t n = KxEscripturesComptades();
    if (bolcats)
    {
        bolcats->fitxers = g_bolcats_fitxers.load();
        bolcats->carpetes = g_bolcats_carpetes.load();
        bolcats->sistemes = g_bolcats_sistemes.load();
    }
    KxFallaEscriptura(-1);
    return n;
}

extern "C"
{
ssize_t __wrap_write(int fd, const void *b, size_t n)
{
    const ACCIO a = n > 0 && DescriptorEscrivible(fd) ? Compta(true) : SEGUEIX;
    if (a == FALLA)
    {
        errno = ErrorDe();
        return -1;
    }
    if (n > 0 && DescriptorEscrivible(fd)) MarcaBrutEscriptura(fd, n);
    const ssize_t r = __real_write(fd, b, n);
    SiAcaba(a);
    return r;
}

ssize_t __wrap_pwrite(int fd, const void *b, size_t n, off_t o)
{
    const ACCIO a = n > 0 && DescriptorEscrivible(fd) ? Compta(true) : SEGUEIX;
    if (a == FALLA)
    {
        errno = ErrorDe();
        return -1;
    }
    // With O_APPEND the bytes go to the end whatever the offset, as Linux does.
    if (n > 0 && DescriptorEscrivible(fd)) MarcaBrut(fd, o, static_cast<off_t>(n), Afegeix(fd));
    const ssize_t r = __real_pwrite(fd, b, n, o);
    SiAcaba(a);
    return r;
}

size_t __wrap_fwrite(const void *b, size_t mida, size_t n, FILE *f)
{
    const bool escriu = mida > 0 && n > 0 && StreamEscrivible(f);
    const ACCIO a = escriu ? Compta(true) : SEGUEIX;
    if (a == FALLA)
    {
        FallaStream(f);
        return 0;
    }
    if (escriu) MarcaBrutStream(f, mida * n);
    const size_t r = __real_fwrite(b, mida, n, f);
    SiAcaba(a);
    return r;
}

int __wrap_fputs(const char *s, FILE *f)
{
    const bool escriu = s && *s && StreamEscrivible(f);
    const ACCIO a = escriu ? Compta(true) : SEGUEIX;
    if (a == FALLA)
    {
        FallaStream(f);
        return EOF;
    }
    if (escriu) MarcaBrutStream(f, strlen(s));
    const int r = __real_fputs(s, f);
    SiAcaba(a);
    return r;
}

int __wrap_fputc(int c, FILE *f)
{
    const bool escriu = StreamEscrivible(f);
    const ACCIO a = escriu ? Compta(true) : SEGUEIX;
    if (a == FALLA)
    {
        FallaStream(f);
        return EOF;
    }
    if (escriu) MarcaBrutStream(f, 1);
    const int r = __real_fputc(c, f);
    SiAcaba(a);
    return r;
}

int __wrap_putc(int c, FILE *f)
{
    const bool escriu = StreamEscrivible(f);
    const ACCIO a = escriu ? Compta(true) : SEGUEIX;
    if (a == FALLA)
    {
        FallaStream(f);
        return EOF;
    }
    if (escriu) MarcaBrutStream(f, 1);
    const int r = __real_putc(c, f);
    SiAcaba(a);
    return r;
}

int __wrap_vfprintf(FILE *f, const char *format, va_list ap)
{
    const bool escriu = StreamEscrivible(f);
    const ACCIO a = escriu ? Compta(true) : SEGUEIX;
    if (a == FALLA)
    {
        FallaStream(f);
        return -1;
    }
    if (escriu) MarcaBrutStream(f, MidaFormat(f, format, ap));
    const int r = __real_vfprintf(f, format, ap);
    SiAcaba(a);
    return r;
}

int __wrap_fprintf(FILE *f, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int r = __wrap_vfprintf(f, format, ap);
    va_end(ap);
    return r;
}

int __wrap_fflush(FILE *f)
{
    const bool escriu = f && StreamEscrivible(f);
    const bool pendent = escriu && Pendent(f);
    const ACCIO a = escriu ? Compta(pendent) : SEGUEIX;
    if (a == FALLA)
    {
        FallaStream(f);
        return EOF;
    }
    if (pendent) MarcaBrutStream(f);
    const int r = __real_fflush(f);
    SiAcaba(a);
    return r;
}

int __wrap_fclose(FILE *f)
{
    const bool escriu = f && StreamEscrivible(f);
    const bool pendent = escriu && Pendent(f);
    const ACCIO a = escriu ? Compta(pendent) : SEGUEIX;
    if (a == FALLA)
    {
        const int error = ErrorDe();
        __fpurge(f);
        __real_fclose(f);
        errno = error;
        return EOF;
    }
    if (pendent) MarcaBrutStream(f);
    const int r = __real_fclose(f);
    SiAcaba(a);
    return r;
}

int __wrap_close(int fd)
{
    const ACCIO a = DescriptorEscrivible(fd) ? Compta(false) : SEGUEIX;
    if (a == FALLA)
    {
        const int error = ErrorDe();
        __real_close(fd);
        errno = error;
        return -1;
    }
    const int r = __real_close(fd);
    SiAcaba(a);
    return r;
}

int __wrap_fsync(int fd)
{
    CompteBolcat(fd);
    const ACCIO a = DescriptorSincronitzable(fd) ? Compta(false) : SEGUEIX;
    if (a == FALLA)
    {
        errno = ErrorDe();
        return -1;
    }
    const int r = __real_fsync(fd);
    if (r == 0) CarpetaSincronitzada(fd);
    SiAcaba(a);
    return r;
}

int __wrap_fdatasync(int fd)
{
    CompteBolcat(fd);
    const ACCIO a = DescriptorSincronitzable(fd) ? Compta(false) : SEGUEIX;
    if (a == FALLA)
    {
        errno = ErrorDe();
        return -1;
    }
    const int r = __real_fdatasync(fd);
    if (r == 0) CarpetaSincronitzada(fd);
    SiAcaba(a);
    return r;
}

// A flush of a whole file system: every file and every change of names below the cut's folder
// is durable from then on (the tests keep it on one file system).
int __wrap_syncfs(int fd)
{
    if (g_fallida.load() >= 0) g_bolcats_sistemes++;
    const ACCIO a = Compta(false);
    if (a == FALLA)
    {
        errno = ErrorDe();
        return -1;
    }
    const int r = __real_syncfs(fd);
    if (r == 0) SistemaSincronitzat();
    SiAcaba(a);
    return r;
}

int __wrap_rename(const char *a, const char *b)
{
    const ACCIO accio = PassaFiltre(a) || PassaFiltre(b) ? Compta(false) : SEGUEIX;
    if (accio == FALLA)
    {
        errno = EIO;
        return -1;
    }
    CANVI_NOMS c = AbansReanomenar(CamiAt(AT_FDCWD, a), CamiAt(AT_FDCWD, b));
    const int r = __real_rename(a, b);
    DespresReanomenar(c, r);
    SiAcaba(accio);
    return r;
}

int __wrap_renameat(int da, const char *a, int db, const char *b)
{
    const std::string ca = CamiAt(da, a), cb = CamiAt(db, b);
    const ACCIO accio = PassaFiltre(ca.c_str()) || PassaFiltre(cb.c_str()) ? Compta(false) : SEGUEIX;
    if (accio == FALLA)
    {
        errno = EIO;
        return -1;
    }
    CANVI_NOMS c = AbansReanomenar(ca, cb);
    const int r = __real_renameat(da, a, db, b);
    DespresReanomenar(c, r);
    SiAcaba(accio);
    return r;
}

int __wrap_ftruncate(int fd, off_t n)
{
    const ACCIO a = DescriptorEscrivible(fd) ? Compta(false) : SEGUEIX;
    if (a == FALLA)
    {
        errno = ErrorDe();
        return -1;
    }
    if (DescriptorEscrivible(fd)) MarcaBrutEscurcament(fd, n);
    const int r = __real_ftruncate(fd, n);
    SiAcaba(a);
    return r;
}

// Deletions: never failed (a full disk deletes), counted when the process is to be ended.
int __wrap_unlink(const char *p)
{
    const std::string c = CamiAt(AT_FDCWD, p);
    const ACCIO a = PassaFiltre(c.c_str()) ? Compta(false, true) : SEGUEIX;
    if (a == FALLA)
    {
        errno = EIO;
        return -1;
    }
    CANVI_NOMS canvi = AbansEsborrar(c);
    const int r = __real_unlink(p);
    DespresEsborrar(canvi, r);
    SiAcaba(a);
    return r;
}

int __wrap_unlinkat(int d, const char *p, int flags)
{
    const std::string c = CamiAt(d, p);
    const ACCIO a = PassaFiltre(c.c_str()) ? Compta(false, true) : SEGUEIX;
    if (a == FALLA)
    {
        errno = EIO;
        return -1;
    }
    if (flags & AT_REMOVEDIR)
    {
        const int r = __real_unlinkat(d, p, flags);
        if (r == 0 && SeguintTall() && DinsArrel(c)) Anota({CANVI_NOMS::CARPETA_TRETA, c, "", "", 0, 0});
        SiAcaba(a);
        return r;
    }
    CANVI_NOMS canvi = AbansEsborrar(c);
    const int r = __real_unlinkat(d, p, flags);
    DespresEsborrar(canvi, r);
    SiAcaba(a);
    return r;
}

int __wrap_remove(const char *p)
{
    const std::string c = CamiAt(AT_FDCWD, p);
    const ACCIO a = PassaFiltre(c.c_str()) ? Compta(false, true) : SEGUEIX;
    if (a == FALLA)
    {
        errno = EIO;
        return -1;
    }
    struct stat st;
    const bool carpeta = lstat(p, &st) == 0 && S_ISDIR(st.st_mode);
    CANVI_NOMS canvi = carpeta ? CANVI_NOMS{CANVI_NOMS::CARPETA_TRETA, c, "", "", 0, 0} : AbansEsborrar(c);
    const int r = __real_remove(p);
    if (carpeta)
    {
        if (r == 0 && SeguintTall() && DinsArrel(c)) Anota(canvi);
    }
    else
        DespresEsborrar(canvi, r);
    SiAcaba(a);
    return r;
}

// Followed for a power cut only.
int __wrap_open(const char *p, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE))
    {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    const OBERTURA o =
        AbansObrir(CamiAt(AT_FDCWD, p), (flags & O_CREAT) || (flags & O_TRUNC), flags & O_TRUNC);
    const int fd = __real_open(p, flags, mode);
    DespresObrir(o, fd, flags & O_TRUNC);
    return fd;
}

int __wrap_openat(int d, const char *p, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE))
    {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    const OBERTURA o = AbansObrir(CamiAt(d, p), (flags & O_CREAT) || (flags & O_TRUNC), flags & O_TRUNC);
    const int fd = __real_openat(d, p, flags, mode);
    DespresObrir(o, fd, flags & O_TRUNC);
    return fd;
}

FILE *__wrap_fopen(const char *p, const char *mode)
{
    const bool crea = mode && (strchr(mode, 'w') || strchr(mode, 'a'));
    const OBERTURA o = AbansObrir(CamiAt(AT_FDCWD, p), crea, mode && strchr(mode, 'w'));
    FILE *f = __real_fopen(p, mode);
    if (f) DespresObrir(o, fileno(f), mode && strchr(mode, 'w'));
    return f;
}

int __wrap_mkdir(const char *p, mode_t m)
{
    const int r = __real_mkdir(p, m);
    const std::string c = CamiAt(AT_FDCWD, p);
    if (r == 0 && SeguintTall() && DinsArrel(c)) Anota({CANVI_NOMS::CARPETA_FETA, c, "", "", 0, 0});
    return r;
}

int __wrap_mkdirat(int d, const char *p, mode_t m)
{
    const int r = __real_mkdirat(d, p, m);
    const std::string c = CamiAt(d, p);
    if (r == 0 && SeguintTall() && DinsArrel(c)) Anota({CANVI_NOMS::CARPETA_FETA, c, "", "", 0, 0});
    return r;
}

int __wrap_rmdir(const char *p)
{
    const int r = __real_rmdir(p);
    const std::string c = CamiAt(AT_FDCWD, p);
    if (r == 0 && SeguintTall() && DinsArrel(c)) Anota({CANVI_NOMS::CARPETA_TRETA, c, "", "", 0, 0});
    return r;
}
}
