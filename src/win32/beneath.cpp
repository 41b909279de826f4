#include "win32/beneath.h"

#include "win32/codepages.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/folder_listing.h"
#include "win32/paths.h"
#include "win32/system_info.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <iterator>
#include <utility>
#include <vector>

namespace
{
// Links followed in one opening, as the kernel allows.
const int kMaxEnllacos = 40;

// 0 not known yet, 1 served, -1 missing from this kernel or refused to this process.
std::atomic<int> g_openat2{0};
std::atomic<bool> g_forca_recorregut{false};
std::atomic<unsigned> g_comptador{0};

int Openat(int carpeta, const char *nom, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = openat(carpeta, nom, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int Openat2(int carpeta, const char *cami, int flags)
{
    struct open_how com;
    memset(&com, 0, sizeof com);
    com.flags = static_cast<uint64_t>(flags);
    com.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do
        fd = syscall(SYS_openat2, carpeta, cami, &com, sizeof com);
    while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

// Whether the error of an openat2 refuses the call itself rather than the path: a kernel without
// it, or a system-call filter that does not know it (container runtimes answer EPERM; EINVAL and
// E2BIG for a structure taken as bad).
bool CridaRefusada(int error)
{
    return error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG;
}

// Whether openat2 is to be tried: learnt once for the process, by opening the folder `carpeta`
// itself, which a kernel that serves the call always opens. Unknown (the folder failed otherwise)
// counts as served, and the next call learns it.
bool ProvaOpenat2(int carpeta)
{
    if (g_forca_recorregut) return false;
    if (g_openat2 == 0)
    {
        const int error = errno;
        const int fd = Openat2(carpeta, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            close(fd);
            g_openat2 = 1;
        }
        else if (CridaRefusada(errno))
            g_openat2 = -1;
        errno = error;
    }
    return g_openat2 >= 0;
}

void Tanca(int &fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// Closed on every way out.
struct DESCRIPTOR
{
    int fd = -1;
    explicit DESCRIPTOR(int d = -1) : fd(d) {}
    DESCRIPTOR(const DESCRIPTOR &) = delete;
    DESCRIPTOR &operator=(const DESCRIPTOR &) = delete;
    ~DESCRIPTOR() { Tanca(fd); }
    int Deixa()
    {
        const int d = fd;
        fd = -1;
        return d;
    }
};

// The components of a '/'-separated POSIX text, the empty ones left out.
std::deque<std::string> Parteix(const std::string &text)
{
    std::vector<std::string> v = KxComponentsPosix(text);
    return std::deque<std::string>(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
}

// The components of a path below the base, in UTF-8; false (EINVAL) for "." or "..", which the
// caller folds, and for a name that no POSIX name answers to, as the file layer refuses it.
bool Components(const std::string &relatiu, std::vector<std::string> &comps)
{
    comps.clear();
    if (KxNomSenseFitxerPosix(relatiu.c_str()))
    {
        errno = EINVAL;
        return false;
    }
    size_t pos = 0;
    while (pos <= relatiu.size())
    {
        size_t f = relatiu.find_first_of("\\/", pos);
        if (f == std::string::npos) f = relatiu.size();
        if (f > pos)
        {
            std::string c(relatiu, pos, f - pos);
            if (c == "." || c == "..")
            {
                errno = EINVAL;
                return false;
            }
            comps.push_back(KxAnsiAUtf8(c));
        }
        pos = f + 1;
    }
    return true;
}

std::string Uneix(const std::vector<std::string> &comps, size_t n)
{
    std::string r;
    for (size_t i = 0; i < n; ++i)
    {
        if (i) r += '/';
        r += comps[i];
    }
    return r;
}

// The text of the link open at `fd` (O_PATH, not followed); false with errno set.
bool TextEnllac(int fd, std::string &text)
{
    std::vector<char> buf(PATH_MAX);
    for (;;)
    {
        const ssize_t n = readlinkat(fd, "", buf.data(), buf.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) < buf.size())
        {
            text.assign(buf.data(), static_cast<size_t>(n));
            return true;
        }
        buf.resize(buf.size() * 2);
    }
}

// The walk that follows no link by itself: `cami` (UTF-8, '/'-separated) below the base, each
// link met resolved by the walk, which lets no ".." climb above the base and no absolute link
// name a place that is not below it. The descriptor (O_PATH) of what the path names, or -1 with
// errno set. `segueix_final`: a last component that is a link is followed.
int Recorre(const KX_BASE_SOTA &b, const std::string &cami, bool segueix_final, bool carpeta)
{
    // The folders walked below the base, the deepest last.
    struct PILA
    {
        std::vector<int> fds;
        ~PILA() { Buida(); }
        void Buida()
        {
            for (int &fd : fds)
                Tanca(fd);
            fds.clear();
        }
    } pila;
    std::deque<std::string> resta = Parteix(cami);
    int enllacos = 0;
    while (!resta.empty())
    {
        const std::string c = std::move(resta.front());
        resta.pop_front();
        if (c == ".") continue;
        if (c == "..")
        {
            if (pila.fds.empty())
            {
                errno = EXDEV;
                return -1;
            }
            Tanca(pila.fds.back());
            pila.fds.pop_back();
            continue;
        }
        const int actual = pila.fds.empty() ? b.fd : pila.fds.back();
        DESCRIPTOR d(Openat(actual, c.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (d.fd < 0) return -1;
        struct stat st;
        if (fstat(d.fd, &st) != 0) return -1;
        const bool final = resta.empty();
        if (S_ISLNK(st.st_mode) && (!final || segueix_final))
        {
            std::string text;
            if (++enllacos > kMaxEnllacos)
            {
                errno = ELOOP;
                return -1;
            }
            if (!TextEnllac(d.fd, text)) return -1;
            if (text.empty())
            {
                errno = ENOENT;
                return -1;
            }
            std::deque<std::string> nou;
            if (text[0] == '/')
            {
                // Only a place below the base may be named from the root.
                const std::string &arrel = b.real;
                const bool sota =
                    arrel == "/" || (text.compare(0, arrel.size(), arrel) == 0 &&
                                     (text.size() == arrel.size() || text[arrel.size()] == '/'));
                if (!sota)
                {
                    errno = EXDEV;
                    return -1;
                }
                pila.Buida();
                nou = Parteix(arrel == "/" ? text : text.substr(arrel.size()));
            }
            else
                nou = Parteix(text);
            resta.insert(resta.begin(), nou.begin(), nou.end());
            continue;
        }
        if (final)
        {
            if (carpeta && !S_ISDIR(st.st_mode))
            {
                errno = ENOTDIR;
                return -1;
            }
            return d.Deixa();
        }
        if (!S_ISDIR(st.st_mode))
        {
            errno = ENOTDIR;
            return -1;
        }
        pila.fds.push_back(d.Deixa());
    }
    // The walk ended on a folder it had reached (the base itself, or a folder a link led to).
    return Openat(pila.fds.empty() ? b.fd : pila.fds.back(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// `cami` (UTF-8, '/'-separated, exact names) opened below the base: O_PATH, a last link followed
// with `segueix_final`; a folder when `carpeta`.
int ObreExacte(const KX_BASE_SOTA &b, const std::string &cami, bool segueix_final, bool carpeta)
{
    if (cami.empty()) return Openat(b.fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (ProvaOpenat2(b.fd))
    {
        const int flags = O_PATH | O_CLOEXEC | (carpeta ? O_DIRECTORY : 0) | (segueix_final ? 0 : O_NOFOLLOW);
        for (int intent = 0; intent < 4; ++intent)
        {
            const int fd = Openat2(b.fd, cami.c_str(), flags);
            if (fd >= 0)
            {
                g_openat2 = 1;
                return fd;
            }
            // The walk answers for this path whatever the refusal was; the process keeps to the
            // walk unless the call served it before.
            if (CridaRefusada(errno))
            {
                int desconegut = 0;
                g_openat2.compare_exchange_strong(desconegut, -1);
                break;
            }
            // A rename elsewhere while ".." was resolved: the kernel asks for another try.
            if (errno == EAGAIN) continue;
            // A way out, or an absolute link that may still name a place below the base: the walk
            // tells which.
            if (errno == EXDEV) break;
            return -1;
        }
    }
    return Recorre(b, cami, segueix_final, carpeta);
}

// The name under which the listing of the folder `relatiu` (UTF-8) below the base is kept: its
// path through the base's real one.
std::string ClauLlista(const KX_BASE_SOTA &b, const std::string &relatiu)
{
    if (relatiu.empty()) return b.real;
    return (b.real == "/" ? std::string() : b.real) + "/" + relatiu;
}

// The name of `folder` (its listing kept under `clau`) that answers to `nom` without regard to
// case: the exact name first.
bool CercaNom(int carpeta, const std::string &clau, const std::string &nom, std::string &trobat)
{
    struct stat st;
    if (fstatat(carpeta, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    {
        trobat = nom;
        return true;
    }
    return KxCercaEntradaSenseCasA(carpeta, clau, nom, trobat);
}

void AnotaCarpetaFeta(KX_PENDENTS_SOTA *p, int pare, std::string clau);

// The folder of the components `comps` (UTF-8) below the base, each matched as the file layer
// matches names, those missing made with `crea`. `exacte` gets the path found. The folder of each
// one made is noted in `pendents` (when given): its names changed.
int ObreCarpeta(const KX_BASE_SOTA &b, const std::vector<std::string> &comps, size_t n, bool crea,
                std::string &exacte, KX_PENDENTS_SOTA *pendents = nullptr)
{
    exacte = Uneix(comps, n);
    int fd = ObreExacte(b, exacte, true, true);
    if (fd >= 0 || errno != ENOENT) return fd;
    // A folder is missing as given: on from the deepest one that is there as given.
    size_t k = n;
    DESCRIPTOR pare;
    while (pare.fd < 0)
    {
        --k;
        pare.fd = ObreExacte(b, Uneix(comps, k), true, true);
        if (pare.fd < 0 && (errno != ENOENT || k == 0)) return -1;
    }
    std::vector<std::string> trobats(comps.begin(), comps.begin() + static_cast<std::ptrdiff_t>(k));
    for (size_t i = k; i < n; ++i)
    {
        std::string nom;
        if (!CercaNom(pare.fd, ClauLlista(b, Uneix(trobats, trobats.size())), comps[i], nom))
        {
            if (!crea)
            {
                errno = ENOENT;
                return -1;
            }
            nom = comps[i];
            if (mkdirat(pare.fd, nom.c_str(), 0777) == 0)
                AnotaCarpetaFeta(pendents, pare.fd, ClauLlista(b, Uneix(trobats, trobats.size())));
            else if (errno != EEXIST)
                return -1;
        }
        trobats.push_back(nom);
        Tanca(pare.fd);
        // From the base again: a link of the folder found may lead anywhere below the base.
        pare.fd = ObreExacte(b, Uneix(trobats, trobats.size()), true, true);
        if (pare.fd < 0) return -1;
    }
    exacte = Uneix(trobats, trobats.size());
    return pare.Deixa();
}

// The real path of the folder open at `fd`; false when it cannot be told.
bool CamiReal(int fd, const std::string &posix, std::string &real)
{
    char buf[PATH_MAX];
    const std::string propi = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(propi.c_str(), buf, sizeof buf - 1);
    if (n > 0 && buf[0] == '/')
    {
        real.assign(buf, static_cast<size_t>(n));
        return true;
    }
    if (!realpath(posix.c_str(), buf)) return false;
    real = buf;
    return true;
}

// Makes the POSIX folder and its missing parents; `fetes` gets the folders that hold one made.
bool CreaCarpetes(const std::string &posix, std::vector<std::string> &fetes)
{
    for (size_t pos = 1; pos <= posix.size(); ++pos)
    {
        if (pos < posix.size() && posix[pos] != '/') continue;
        const std::string part = posix.substr(0, pos);
        if (mkdir(part.c_str(), 0777) == 0)
            fetes.push_back(part.substr(0, std::max<size_t>(part.rfind('/'), 1)));
        else if (errno != EEXIST)
            return false;
    }
    return true;
}
} // namespace

struct KX_CARPETA_SOTA
{
    int fd = -1;
    std::string demanat; // the folder's path as asked (UTF-8 components)
    std::string clau;    // the name its listing is kept under
    struct stat st;
    ~KX_CARPETA_SOTA() { Tanca(fd); }
};

// The files waiting to take their names (KxAjornaFitxerSota), and what the files put in place
// changed and has not reached the disk: every folder whose names changed, each kept open once
// (O_PATH) for its flush.
struct KX_PENDENTS_SOTA
{
    struct FITXER
    {
        std::shared_ptr<KX_CARPETA_SOTA> carpeta;
        std::string temporal, nom;
        void *id = nullptr;
        bool fallit = false; // its data could not be made durable, or its rename failed
    };
    std::vector<FITXER> fitxers; // in the order they came
    // The last file waiting for each name: its folder's listing name, '/' and its folded name.
    std::unordered_map<std::string, size_t> noms;
    std::vector<std::shared_ptr<KX_CARPETA_SOTA>> carpetes;
    std::map<std::pair<dev_t, ino_t>, size_t> index;
    std::vector<std::string> fora; // POSIX folders that hold the base or a parent made with it
    // For the next KxFesDurableSota: the files that did not take their names (room kept for every
    // file waiting, so that none is allocated while they are put in place), the first failure, and
    // the first thing whose flush failed.
    std::vector<KX_FITXER_AJORNAT_FALLIT> fallits;
    int error = 0;
    std::string fallit;
};

namespace
{
// Folders kept open for their flush: past them, the files waiting are put in place at once. A
// quarter of the descriptors the process may open, between 64 and 4,096 (0: not yet known).
std::atomic<size_t> g_max_carpetes_pendents{0};

size_t MaxCarpetesPendents()
{
    size_t n = g_max_carpetes_pendents.load();
    if (n) return n;
    struct rlimit limit;
    n = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur / 4 : 4096;
    n = std::min<size_t>(std::max<size_t>(n, 64), 4096);
    g_max_carpetes_pendents = n;
    return n;
}
// Files, or folders, flushed one by one at most: past them, one flush of each file system does,
// whatever else it then waits for (bench/README.md, "An unpacking over an earlier one").
const size_t kMaxUnPerUn = 24;

// `nom` below `carpeta` opened for reading and flushed: only itself, or (`sistema`) its whole file
// system; false with errno set.
bool Sincronitza(int carpeta, const char *nom, int flags, bool sistema = false)
{
    const int fd = Openat(carpeta, nom, flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = (sistema ? syncfs(fd) : fsync(fd)) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

// The key of the name `nom` (UTF-8) in the folder whose listing is kept as `clau`: the name folded
// as the file layer compares names.
std::string ClauNom(const std::string &clau, const std::string &nom)
{
    std::string c = KxUtf8AAnsi(nom);
    for (char &ch : c)
        ch = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(ch)));
    return clau + '/' + c;
}

// The file waiting for the name `nom` of the folder kept as `clau`, or null (memory running out
// goes on as std::bad_alloc).
const KX_PENDENTS_SOTA::FITXER *Esperant(const KX_PENDENTS_SOTA *p, const std::string &clau,
                                         const std::string &nom)
{
    if (!p || p->noms.empty()) return nullptr;
    const auto it = p->noms.find(ClauNom(clau, nom));
    return it == p->noms.end() ? nullptr : &p->fitxers[it->second];
}

// The folder noted among those whose names change, once by its file system and number: the one
// kept (memory running out goes on as std::bad_alloc).
const std::shared_ptr<KX_CARPETA_SOTA> &Pendent(KX_PENDENTS_SOTA &p,
                                                const std::shared_ptr<KX_CARPETA_SOTA> &c)
{
    const std::pair<dev_t, ino_t> clau(c->st.st_dev, c->st.st_ino);
    const auto it = p.index.find(clau);
    if (it != p.index.end()) return p.carpetes[it->second];
    p.carpetes.reserve(p.carpetes.size() + 1);
    p.index.emplace(clau, p.carpetes.size());
    p.carpetes.push_back(c);
    return p.carpetes.back();
}

// A flush that failed: the first one is said, naming `on` when memory allows.
void FlushFallit(KX_PENDENTS_SOTA &p, int error, const std::string &on)
{
    if (!p.error) p.error = error;
    if (!p.fallit.empty()) return;
    try
    {
        p.fallit = on;
    }
    catch (const std::bad_alloc &)
    {
    }
}

// The POSIX path of `nom` in the folder.
std::string CamiA(const KX_CARPETA_SOTA &c, const std::string &nom)
{
    return (c.clau == "/" ? std::string() : c.clau) + "/" + nom;
}

// The waiting file does not take its name: its temporary file goes, and it is noted.
void NoPren(KX_PENDENTS_SOTA &p, KX_PENDENTS_SOTA::FITXER &f, int error, bool nom)
{
    f.fallit = true;
    if (!p.error) p.error = error;
    KX_FITXER_AJORNAT_FALLIT r;
    r.id = f.id;
    r.error = error;
    r.nom = nom;
    if (unlinkat(f.carpeta->fd, f.temporal.c_str(), 0) != 0 && errno != ENOENT)
    {
        try
        {
            r.resta = CamiA(*f.carpeta, f.temporal);
        }
        catch (const std::bad_alloc &)
        {
        }
    }
    p.fallits.push_back(std::move(r));
}

// Whether the folder `i` is the first of its file system among those noted.
bool PrimeraDelSistema(const KX_PENDENTS_SOTA &p, size_t i)
{
    for (size_t j = 0; j < i; ++j)
        if (p.carpetes[j]->st.st_dev == p.carpetes[i]->st.st_dev) return false;
    return true;
}

// One flush of the file system of the folder `i`; false with errno set.
bool SincronitzaSistema(const KX_PENDENTS_SOTA &p, size_t i)
{
    return Sincronitza(p.carpetes[i]->fd, ".", O_DIRECTORY, true);
}

// The waiting files' data reaches the disk: the writing of each started, then one flush of each,
// so that the disk writes them together and each flush waits for its file alone; where they are
// many, one flush of each file system they lie on. A file whose data could not be made durable
// does not take its name.
void BolcaDades(KX_PENDENTS_SOTA &p)
{
    const size_t n = p.fitxers.size();
    if (n == 0) return;
    if (n <= kMaxUnPerUn)
    {
        int fds[kMaxUnPerUn], errors[kMaxUnPerUn];
        for (size_t i = 0; i < n; ++i)
        {
            const KX_PENDENTS_SOTA::FITXER &f = p.fitxers[i];
            fds[i] = Openat(f.carpeta->fd, f.temporal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            errors[i] = errno;
            if (fds[i] >= 0) sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        for (size_t i = 0; i < n; ++i)
        {
            KX_PENDENTS_SOTA::FITXER &f = p.fitxers[i];
            if (fds[i] >= 0 && fsync(fds[i]) != 0)
                errors[i] = errno;
            else if (fds[i] >= 0)
                errors[i] = 0;
            if (fds[i] >= 0) close(fds[i]);
            if (errors[i] == 0) continue;
            try
            {
                FlushFallit(p, errors[i], CamiA(*f.carpeta, f.nom));
            }
            catch (const std::bad_alloc &)
            {
                FlushFallit(p, errors[i], std::string());
            }
            NoPren(p, f, errors[i], false);
        }
        return;
    }
    for (size_t i = 0; i < p.carpetes.size(); ++i)
    {
        if (!PrimeraDelSistema(p, i) || SincronitzaSistema(p, i)) continue;
        const int error = errno;
        FlushFallit(p, error, p.carpetes[i]->clau);
        for (KX_PENDENTS_SOTA::FITXER &f : p.fitxers)
            if (!f.fallit && f.carpeta->st.st_dev == p.carpetes[i]->st.st_dev) NoPren(p, f, error, false);
    }
}

// Every folder whose names changed reaches the disk: one flush of each, or, where they are many,
// one of each file system; then the folders above the base made with it, which may lie on
// another file system.
void BolcaCarpetes(KX_PENDENTS_SOTA &p)
{
    const bool un_per_un = p.carpetes.size() <= kMaxUnPerUn;
    for (size_t i = 0; i < p.carpetes.size(); ++i)
    {
        if (un_per_un ? Sincronitza(p.carpetes[i]->fd, ".", O_DIRECTORY)
                      : !PrimeraDelSistema(p, i) || SincronitzaSistema(p, i))
            continue;
        FlushFallit(p, errno, p.carpetes[i]->clau);
    }
    for (const std::string &f : p.fora)
        if (!Sincronitza(AT_FDCWD, f.c_str(), O_DIRECTORY)) FlushFallit(p, errno, f);
}

// Puts the waiting files in place and makes what `p` holds durable, and forgets it; the failures
// kept in `p` for the next KxFesDurableSota. Nothing is allocated but the texts of failures.
void Buida(KX_PENDENTS_SOTA &p)
{
    BolcaDades(p);
    for (KX_PENDENTS_SOTA::FITXER &f : p.fitxers)
        if (!f.fallit && renameat(f.carpeta->fd, f.temporal.c_str(), f.carpeta->fd, f.nom.c_str()) != 0)
            NoPren(p, f, errno, true);
    BolcaCarpetes(p);
    p.fitxers.clear();
    p.noms.clear();
    p.carpetes.clear();
    p.index.clear();
    p.fora.clear();
}

// The folder open at `pare` (its listing kept under `clau`) holds a folder just made.
void AnotaCarpetaFeta(KX_PENDENTS_SOTA *p, int pare, std::string clau)
{
    if (!p) return;
    auto c = std::make_shared<KX_CARPETA_SOTA>();
    c->clau = std::move(clau);
    c->fd = Openat(pare, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (c->fd < 0 || fstat(c->fd, &c->st) != 0)
    {
        // As a sync that failed: the next KxFesDurableSota says so.
        FlushFallit(*p, errno, c->clau);
        return;
    }
    Pendent(*p, c);
}

KX_PENDENTS_SOTA &Pendents(KX_BASE_SOTA &b)
{
    if (!b.pendents) b.pendents = std::make_unique<KX_PENDENTS_SOTA>();
    return *b.pendents;
}
} // namespace

KX_BASE_SOTA::KX_BASE_SOTA() = default;

KX_BASE_SOTA::~KX_BASE_SOTA()
{
    KxTancaBaseSota(this);
}

void KxTancaBaseSota(KX_BASE_SOTA *b)
{
    if (!b) return;
    b->darrera.reset();
    // The files waiting take their names, and what was put in place is not left to a power cut,
    // whatever way its writer took out (a caller that tells success has made it durable and heard
    // of a failure).
    if (b->pendents) Buida(*b->pendents);
    b->pendents.reset();
    Tanca(b->fd);
    b->real.clear();
}

bool KxObreBaseSota(KX_BASE_SOTA *b, const char *carpeta, bool crea)
try
{
    KxTancaBaseSota(b);
    std::string posix;
    if (!carpeta || !KxRutaAPosix(carpeta, posix))
    {
        errno = ENOENT;
        return false;
    }
    DESCRIPTOR d(Openat(AT_FDCWD, posix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> fetes;
    if (d.fd < 0 && errno == ENOENT && crea && CreaCarpetes(posix, fetes))
        d.fd = Openat(AT_FDCWD, posix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (d.fd < 0 || !CamiReal(d.fd, posix, b->real)) return false;
    if (!fetes.empty() && !b->temporal) Pendents(*b).fora = std::move(fetes);
    b->fd = d.Deixa();
    return true;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(false);
}

int KxObreCarpetaSota(const KX_BASE_SOTA &b, const std::string &relatiu, bool crea)
try
{
    std::vector<std::string> comps;
    if (!Components(relatiu, comps)) return -1;
    std::string exacte;
    return ObreCarpeta(b, comps, comps.size(), crea, exacte);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(-1);
}

int KxEntradaSota(const KX_BASE_SOTA &b, const std::string &relatiu, bool segueix_final)
try
{
    std::vector<std::string> comps;
    if (!Components(relatiu, comps)) return -1;
    if (comps.empty()) return 1;
    std::string exacte;
    DESCRIPTOR carpeta(ObreCarpeta(b, comps, comps.size() - 1, false, exacte));
    if (carpeta.fd < 0) return errno == ENOENT ? 0 : -1;
    std::string nom;
    const std::string clau = ClauLlista(b, exacte);
    // A file waiting to take the name counts as its entry.
    if (!CercaNom(carpeta.fd, clau, comps.back(), nom))
        return Esperant(b.pendents.get(), clau, comps.back()) ? 1 : 0;
    if (!segueix_final) return 1;
    DESCRIPTOR entrada(ObreExacte(b, exacte.empty() ? nom : exacte + "/" + nom, true, false));
    if (entrada.fd >= 0) return 1;
    // A link to nothing names no entry to read.
    return errno == ENOENT ? 0 : -1;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(-1);
}

namespace
{
// Makes the file's temporary name in its folder, exclusively, open in `d`; false with errno set.
bool CreaTemporal(KX_FITXER_SOTA &o, DESCRIPTOR &d)
{
    const unsigned proces = static_cast<unsigned>(GetCurrentProcessId());
    for (int intent = 0; intent < 1000; ++intent)
    {
        char text[48];
        snprintf(text, sizeof text, "~kx%x_%x.tmp", proces, g_comptador++ & 0xFFFFFu);
        std::string temporal(text);
        d.fd = Openat(o.carpeta->fd, temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (d.fd >= 0)
        {
            o.temporal = std::move(temporal);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}
} // namespace

KX_FITXER_SOTA::~KX_FITXER_SOTA()
{
    KxDescartaFitxerSota(this);
}

FILE *KxCreaFitxerSota(KX_FITXER_SOTA *o, KX_BASE_SOTA &b, const std::string &relatiu)
try
{
    KxDescartaFitxerSota(o);
    std::vector<std::string> comps;
    if (!Components(relatiu, comps)) return nullptr;
    if (comps.empty())
    {
        errno = EISDIR;
        return nullptr;
    }
    const std::string demanat = Uneix(comps, comps.size() - 1);
    std::string nom;
    // What an exclusive opening makes is told to `o` before anything more is allocated, and its
    // descriptor closed on every way out: memory running out later leaves nothing of it.
    DESCRIPTOR d;
    for (int intent = 0;; ++intent)
    {
        if (!b.darrera || b.darrera->demanat != demanat)
        {
            auto c = std::make_shared<KX_CARPETA_SOTA>();
            std::string exacte;
            c->fd = ObreCarpeta(b, comps, comps.size() - 1, true, exacte, b.temporal ? nullptr : &Pendents(b));
            if (c->fd < 0 || fstat(c->fd, &c->st) != 0) return nullptr;
            c->demanat = demanat;
            c->clau = ClauLlista(b, exacte);
            b.darrera = std::move(c);
            intent = 1;
        }
        o->carpeta = b.darrera;
        o->base = &b;
        // A file of the name that waits to take it is the entry it replaces, and gives its name.
        const KX_PENDENTS_SOTA::FITXER *esperant = Esperant(b.pendents.get(), o->carpeta->clau, comps.back());
        o->nou = !esperant && !KxCercaEntradaSenseCasA(o->carpeta->fd, o->carpeta->clau, comps.back(), nom,
                                                       &o->carpeta->st);
        if (esperant)
            nom = esperant->nom;
        else if (o->nou)
            nom = comps.back();
        else
        {
            // An entry answers to the name: it is replaced, unless it is a folder (or a link to
            // one, as Windows sees a folder's link).
            struct stat st;
            if (fstatat(o->carpeta->fd, nom.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
            {
                errno = EISDIR;
                return nullptr;
            }
        }
        if (CreaTemporal(*o, d)) break;
        // The kept folder was removed since: it is opened again, once.
        if (errno != ENOENT || intent > 0) return nullptr;
        b.darrera.reset();
    }
    o->nom = std::move(nom);
    o->f = fdopen(d.fd, "wb");
    if (!o->f)
    {
        const int error = errno;
        Tanca(d.fd);
        KxDescartaFitxerSota(o);
        errno = error;
        return nullptr;
    }
    d.Deixa();
    return o->f;
}
catch (const std::bad_alloc &)
{
    KxDescartaFitxerSota(o);
    return KxFallaSenseMemoria(static_cast<FILE *>(nullptr));
}

std::string KxCarpetaFitxerSota(const KX_FITXER_SOTA *o)
{
    return o && o->carpeta ? o->carpeta->clau : std::string();
}

BOOL KxAtributsFitxerSota(KX_FITXER_SOTA *o, DWORD atributs)
{
    if (!o || !o->f || fflush(o->f) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return KxAtributsDescriptorNou(fileno(o->f), atributs);
}

bool KxConfirmaFitxerSota(KX_FITXER_SOTA *o, std::string *resta)
{
    if (resta) resta->clear();
    if (!o || !o->f)
    {
        errno = EBADF;
        return false;
    }
    bool ok = !ferror(o->f) && fflush(o->f) == 0;
    const bool temporal = !o->base || o->base->temporal;
    if (ok && !temporal && fsync(fileno(o->f)) != 0) ok = false;
    int error = errno;
    if (fclose(o->f) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    o->f = nullptr;
    // Noted before the rename: once the file has its name, nothing is allocated.
    if (ok && !temporal)
    {
        try
        {
            Pendent(Pendents(*o->base), o->carpeta);
        }
        catch (const std::bad_alloc &)
        {
            ok = false;
            error = ENOMEM;
        }
    }
    if (ok && renameat(o->carpeta->fd, o->temporal.c_str(), o->carpeta->fd, o->nom.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        KxDescartaFitxerSota(o, resta);
        errno = error;
        return false;
    }
    o->nou = false;
    o->temporal.clear();
    o->nom.clear();
    o->carpeta.reset();
    o->base = nullptr;
    return true;
}

bool KxAjornaFitxerSota(KX_FITXER_SOTA *o, void *id, std::string *resta)
{
    if (resta) resta->clear();
    if (!o || !o->f)
    {
        errno = EBADF;
        return false;
    }
    if (!o->base || o->base->temporal) return KxConfirmaFitxerSota(o, resta);
    bool ok = !ferror(o->f) && fflush(o->f) == 0;
    int error = errno;
    // Room made before the file is closed: once it waits, nothing more is allocated for it.
    KX_PENDENTS_SOTA *p = nullptr;
    std::shared_ptr<KX_CARPETA_SOTA> carpeta;
    std::string clau;
    size_t anterior = 0;
    bool hi_era = false;
    if (ok)
    {
        try
        {
            p = &Pendents(*o->base);
            const size_t cal = p->fallits.size() + p->fitxers.size() + 1;
            if (p->fallits.capacity() < cal) p->fallits.reserve(std::max(cal, 2 * p->fallits.capacity()));
            if (p->fitxers.capacity() == p->fitxers.size())
                p->fitxers.reserve(std::max<size_t>(16, 2 * p->fitxers.capacity()));
            carpeta = Pendent(*p, o->carpeta);
            clau = ClauNom(o->carpeta->clau, o->nom);
            const auto r = p->noms.try_emplace(clau, p->fitxers.size());
            if (!r.second)
            {
                hi_era = true;
                anterior = r.first->second;
                r.first->second = p->fitxers.size();
            }
        }
        catch (const std::bad_alloc &)
        {
            ok = false;
            error = ENOMEM;
            clau.clear();
        }
    }
    if (fclose(o->f) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    o->f = nullptr;
    if (!ok)
    {
        // The name goes back to the file that waited for it before, if any.
        if (p && !clau.empty())
        {
            if (hi_era)
                p->noms.find(clau)->second = anterior;
            else
                p->noms.erase(clau);
        }
        KxDescartaFitxerSota(o, resta);
        errno = error;
        return false;
    }
    p->fitxers.push_back({std::move(carpeta), std::move(o->temporal), std::move(o->nom), id});
    o->nou = false;
    o->temporal.clear();
    o->nom.clear();
    o->carpeta.reset();
    o->base = nullptr;
    // The folders are kept open until their flush: too many, and the files go in place now.
    if (p->carpetes.size() >= MaxCarpetesPendents()) Buida(*p);
    return true;
}

void KxDescartaFitxerSota(KX_FITXER_SOTA *o, std::string *resta)
{
    if (resta) resta->clear();
    if (!o) return;
    if (o->f) fclose(o->f);
    o->f = nullptr;
    // Only what this file made goes: never the entry it was to replace.
    if (o->carpeta && !o->temporal.empty() && unlinkat(o->carpeta->fd, o->temporal.c_str(), 0) != 0 &&
        errno != ENOENT && resta)
    {
        try
        {
            const std::string carpeta = KxCarpetaFitxerSota(o);
            if (!carpeta.empty()) *resta = (carpeta == "/" ? std::string() : carpeta) + "/" + o->temporal;
        }
        catch (const std::bad_alloc &)
        {
        }
    }
    o->nou = false;
    o->temporal.clear();
    o->nom.clear();
    o->carpeta.reset();
    o->base = nullptr;
}

bool KxFesDurableSota(KX_BASE_SOTA &b, std::string &fallit, std::vector<KX_FITXER_AJORNAT_FALLIT> *fallits)
{
    fallit.clear();
    if (fallits) fallits->clear();
    if (!b.pendents) return true;
    KX_PENDENTS_SOTA &p = *b.pendents;
    Buida(p);
    const int error = p.error;
    p.error = 0;
    fallit.swap(p.fallit);
    p.fallit.clear();
    if (fallits) fallits->swap(p.fallits);
    p.fallits.clear();
    if (!error) return true;
    errno = error;
    return false;
}

bool KxObreSotaAmbOpenat2()
{
    return ProvaOpenat2(AT_FDCWD) && g_openat2 > 0;
}

void KxForcaRecorregutSota(bool forca)
{
    g_forca_recorregut = forca;
}

void KxLimitaCarpetesPendentsSota(size_t carpetes)
{
    g_max_carpetes_pendents = carpetes;
}
