#include "win32/beneath.h"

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
#include <memory>
#include <mutex>
#include <new>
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

// What the files put in place changed and has not reached the disk: one folder of each file system
// they lie on, kept open (O_PATH), whose flush (syncfs) makes the whole file system durable.
struct KX_PENDENTS_SOTA
{
    struct CARPETA
    {
        std::shared_ptr<KX_CARPETA_SOTA> carpeta;
    };
    std::vector<CARPETA> carpetes;
    std::map<dev_t, size_t> index;
    std::vector<std::string> fora; // POSIX folders that hold the base or a parent made with it
    // The first failure of a flush made on the way, for the next KxFesDurableSota.
    int error = 0;
    std::string fallit;
};

namespace
{
bool Sincronitza(int carpeta, const char *nom, int flags)
{
    const int fd = Openat(carpeta, nom, flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

// The file system of the folder noted among those changed (memory running out goes on as
// std::bad_alloc).
void Pendent(KX_PENDENTS_SOTA &p, const std::shared_ptr<KX_CARPETA_SOTA> &c)
{
    if (p.index.count(c->st.st_dev)) return;
    p.carpetes.reserve(p.carpetes.size() + 1);
    p.index.emplace(c->st.st_dev, p.carpetes.size());
    p.carpetes.push_back({c});
}

// Makes durable what `p` holds, and forgets it; the first failure in `p.error` and `p.fallit`.
// One flush of each file system the folders lie on writes every file and every name at once
// (syncfs), instead of one flush a file and a folder: a whole tree reaches the disk in a few.
void Buida(KX_PENDENTS_SOTA &p)
{
    std::vector<dev_t> fets;
    int error = 0;
    std::string fallit;
    try
    {
        fets.reserve(2);
        for (const KX_PENDENTS_SOTA::CARPETA &c : p.carpetes)
        {
            if (error || std::find(fets.begin(), fets.end(), c.carpeta->st.st_dev) != fets.end()) continue;
            fets.push_back(c.carpeta->st.st_dev);
            const int fd = Openat(c.carpeta->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || syncfs(fd) != 0)
            {
                error = errno;
                fallit = c.carpeta->clau;
            }
            if (fd >= 0) close(fd);
        }
    }
    catch (const std::bad_alloc &)
    {
        // Each folder on its own, as memory allows no list.
        for (const KX_PENDENTS_SOTA::CARPETA &c : p.carpetes)
        {
            const int fd = error ? -1 : Openat(c.carpeta->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (!error && (fd < 0 || syncfs(fd) != 0)) error = errno;
            if (fd >= 0) close(fd);
        }
    }
    // The folders above the base made with it, which may lie on another file system.
    for (size_t i = 0; !error && i < p.fora.size(); ++i)
        if (!Sincronitza(AT_FDCWD, p.fora[i].c_str(), O_DIRECTORY))
        {
            error = errno;
            fallit.swap(p.fora[i]);
        }
    if (error && !p.error)
    {
        p.error = error;
        p.fallit.swap(fallit);
    }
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
        if (!p->error)
        {
            p->error = errno;
            p->fallit = c->clau;
        }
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
    // What was put in place is not left to a power cut, whatever way its writer took out (a caller
    // that tells success has made it durable and heard of a failure).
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
    if (!CercaNom(carpeta.fd, ClauLlista(b, exacte), comps.back(), nom)) return 0;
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
        o->nou = !KxCercaEntradaSenseCasA(o->carpeta->fd, o->carpeta->clau, comps.back(), nom, &o->carpeta->st);
        if (o->nou)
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

bool KxConfirmaFitxerSota(KX_FITXER_SOTA *o, bool bolca_nou, std::string *resta)
{
    if (resta) resta->clear();
    if (!o || !o->f)
    {
        errno = EBADF;
        return false;
    }
    bool ok = !ferror(o->f) && fflush(o->f) == 0;
    const bool temporal = !o->base || o->base->temporal;
    const bool bolca = bolca_nou || (!o->nou && !temporal);
    if (ok && bolca && fsync(fileno(o->f)) != 0) ok = false;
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

bool KxFesDurableSota(KX_BASE_SOTA &b, std::string &fallit)
{
    fallit.clear();
    if (!b.pendents) return true;
    KX_PENDENTS_SOTA &p = *b.pendents;
    Buida(p);
    const int error = p.error;
    p.error = 0;
    fallit.swap(p.fallit);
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
