#include "win32/folder_listing.h"

#include "win32/codepages.h"
#include "win32/paths.h"
#include "win32/system_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
// Folders kept at once, and their names in all; the folder used least recently makes room.
// Unpacking a tree visits each of its folders in turn, and forgetting a folder costs the system
// more than keeping it: a tree of a few thousand folders is kept whole. Each folder kept holds one
// of the user's inotify watches: a quarter of them at most is taken, so that other programs keep
// theirs.
const size_t kMaxLlistes = 4096, kMinLlistes = 64;
const size_t kMaxNoms = 262144;
size_t g_max_llistes = 0; // 0 until the first folder is kept: the default, from the system's limit
size_t g_max_noms = kMaxNoms;

size_t LlistesPerDefecte()
{
    size_t vigilancies = 0;
    if (FILE *f = fopen("/proc/sys/fs/inotify/max_user_watches", "r"))
    {
        unsigned long v = 0;
        if (fscanf(f, "%lu", &v) == 1) vigilancies = v;
        fclose(f);
    }
    if (!vigilancies) return kMinLlistes;
    return std::max(kMinLlistes, std::min(kMaxLlistes, vigilancies / 4));
}

struct LLISTA
{
    dev_t dev = 0;
    ino_t ino = 0;
    int wd = -1;
    std::list<std::string>::iterator lloc; // in g_ordre
    size_t n = 0; // names held
    // Entries by folded Windows-1252 name; more than one only where names differ in case alone.
    std::unordered_map<std::string, std::vector<std::string>> noms;
};

std::mutex g_mutex;
int g_inotify = -1;
std::atomic<bool> g_fill{false}; // set in a child made by fork()
bool g_sense_avisos = false; // inotify cannot be had: every lookup reads the folder
std::unordered_map<std::string, LLISTA> g_llistes; // by POSIX folder
std::list<std::string> g_ordre;                    // the kept folders, the one used least recently first
std::unordered_map<int, std::string> g_carpeta_de_wd;
size_t g_noms = 0; // names held by every listing

void EsborraLlista(std::unordered_map<std::string, LLISTA>::iterator it)
{
    g_noms -= it->second.n;
    g_ordre.erase(it->second.lloc);
    g_llistes.erase(it);
}

void BuidaLlistes()
{
    g_llistes.clear();
    g_ordre.clear();
    g_carpeta_de_wd.clear();
    g_noms = 0;
}

std::string Clau(const char *nom_utf8)
{
    std::string c = KxUtf8AAnsi(nom_utf8);
    for (char &ch : c)
        ch = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(ch)));
    return c;
}

// Whether names are compared by this key: a '?' stands for whatever a name could not carry into
// Windows-1252 (every name whose key holds one would match), and no Windows name holds '?' or '*'.
bool Comparable(const std::string &clau)
{
    return clau.find_first_of("?*") == std::string::npos;
}

// File systems whose every change, made from this machine, is notified.
bool SistemaLocal(int fd)
{
    struct statfs s;
    if (fstatfs(fd, &s) != 0) return false;
    switch (static_cast<unsigned long>(s.f_type))
    {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0xF2F52010UL: // f2fs
        return true;
    default:
        return false;
    }
}

void Oblida(std::string carpeta)
{
    auto it = g_llistes.find(carpeta);
    if (it == g_llistes.end()) return;
    g_carpeta_de_wd.erase(it->second.wd);
    inotify_rm_watch(g_inotify, it->second.wd);
    EsborraLlista(it);
}

void OblidaTot()
{
    for (auto &l : g_llistes)
        inotify_rm_watch(g_inotify, l.second.wd);
    BuidaLlistes();
}

void Afegeix(LLISTA &l, const char *nom)
{
    std::vector<std::string> &v = l.noms[Clau(nom)];
    for (const std::string &n : v)
        if (n == nom) return;
    v.emplace_back(nom);
    ++l.n;
    ++g_noms;
}

void Treu(LLISTA &l, const char *nom)
{
    auto it = l.noms.find(Clau(nom));
    if (it == l.noms.end()) return;
    std::vector<std::string> &v = it->second;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == nom)
        {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            --l.n;
            --g_noms;
            break;
        }
    if (v.empty()) l.noms.erase(it);
}

// Applies every notice that has come: the listings then hold every change made so far.
void Actualitza()
{
    alignas(struct inotify_event) char buf[65536];
    for (;;)
    {
        ssize_t n = read(g_inotify, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Room was left for more: every notice queued when it was read has come.
        const bool tot = static_cast<size_t>(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buf;
        for (char *p = buf; p < buf + n;)
        {
            const struct inotify_event *ev = reinterpret_cast<const struct inotify_event *>(p);
            p += sizeof(struct inotify_event) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW)
            {
                // Notices were lost: nothing kept can be trusted.
                OblidaTot();
                continue;
            }
            auto w = g_carpeta_de_wd.find(ev->wd);
            if (w == g_carpeta_de_wd.end()) continue;
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
            {
                Oblida(w->second);
                continue;
            }
            auto guardada = g_llistes.find(w->second);
            if (guardada == g_llistes.end() || ev->len == 0) continue;
            LLISTA &l = guardada->second;
            const char *nom = ev->name;
            if (ev->mask & (IN_CREATE | IN_MOVED_TO))
                Afegeix(l, nom);
            else if (ev->mask & (IN_DELETE | IN_MOVED_FROM))
                Treu(l, nom);
        }
        if (tot) break;
    }
}

void EnElFill()
{
    g_fill = true;
}

bool PreparaAvisos()
{
    if (g_sense_avisos) return false;
    if (g_fill)
    {
        // A child made by fork() would share its parent's notices: it keeps nothing of the parent's.
        g_fill = false;
        if (g_inotify >= 0) close(g_inotify);
        g_inotify = -1;
        BuidaLlistes();
    }
    if (g_inotify < 0)
    {
        static std::once_flag un_cop;
        std::call_once(un_cop, [] { pthread_atfork(nullptr, nullptr, EnElFill); });
        g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (g_inotify < 0)
        {
            g_sense_avisos = true;
            return false;
        }
    }
    return true;
}

// The first entry of the folder read through `dir` whose folded name is `clau`.
bool Llegeix(DIR *dir, const std::string &clau, std::string &trobat)
{
    while (struct dirent *e = readdir(dir))
        if (Clau(e->d_name) == clau)
        {
            trobat = e->d_name;
            return true;
        }
    return false;
}

// Reads the whole folder open at `fd` into its index, straight from the kernel (no stream).
bool LlegeixEntrades(int fd, LLISTA &l)
{
    alignas(struct dirent64) char buf[32768];
    for (;;)
    {
        const ssize_t n = getdents64(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t p = 0; p < n;)
        {
            const struct dirent64 *e = reinterpret_cast<const struct dirent64 *>(buf + p);
            Afegeix(l, e->d_name);
            p += e->d_reclen;
        }
    }
}

// The folder to read: by its path, or as the descriptor `fd` (when not -1) holds it.
int ObreCarpeta(const std::string &carpeta, int fd)
{
    if (fd < 0)
        return KxObreDescriptor(carpeta.empty() ? "/" : carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int r;
    do
        r = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (r < 0 && errno == EINTR);
    return r;
}

// The answer of a fresh read of the folder.
bool CercaLlegint(const std::string &carpeta, const std::string &clau, std::string &trobat,
                  int fd_carpeta = -1)
{
    const int fd = ObreCarpeta(carpeta, fd_carpeta);
    // Closed also when memory runs out while a name is compared or kept.
    std::unique_ptr<DIR, int (*)(DIR *)> d(fd < 0 ? nullptr : fdopendir(fd), closedir);
    if (!d)
    {
        if (fd >= 0) close(fd);
        return false;
    }
    return Llegeix(d.get(), clau, trobat);
}

// Opens the folder, starts watching it and reads it; null when it cannot be kept (the caller
// then reads it afresh).
LLISTA *Construeix(const std::string &carpeta, int fd_carpeta)
{
    int fd = ObreCarpeta(carpeta, fd_carpeta);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !SistemaLocal(fd))
    {
        close(fd);
        return nullptr;
    }
    // Closed on every way out, memory running out on the way included.
    struct DESCRIPTOR
    {
        int fd;
        ~DESCRIPTOR() { close(fd); }
    } obert{fd};
    // The watch is put on the very folder opened, through its descriptor, before it is read:
    // every change the read may miss comes as a notice.
    std::string propi = "/proc/self/fd/" + std::to_string(fd);
    int wd = inotify_add_watch(g_inotify, propi.c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                   IN_ONLYDIR);
    if (wd < 0) return nullptr;
    // One inode watched twice (two paths to one folder) shares one watch: the older entry goes.
    auto anterior = g_carpeta_de_wd.find(wd);
    if (anterior != g_carpeta_de_wd.end())
    {
        auto vella = g_llistes.find(anterior->second);
        if (vella != g_llistes.end()) EsborraLlista(vella);
        g_carpeta_de_wd.erase(anterior);
    }
    if (!g_max_llistes) g_max_llistes = LlistesPerDefecte();
    while (!g_ordre.empty() && (g_llistes.size() >= g_max_llistes || g_noms > g_max_noms))
        Oblida(g_ordre.front());
    LLISTA &l = g_llistes[carpeta];
    l.lloc = g_ordre.insert(g_ordre.end(), carpeta);
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.wd = wd;
    g_carpeta_de_wd[wd] = carpeta;
    if (!LlegeixEntrades(fd, l))
    {
        Oblida(carpeta);
        return nullptr;
    }
    return &l;
}
} // namespace

namespace
{
// The lookup through the kept listing of the folder, made or brought up to date first.
bool CercaGuardada(const std::string &carpeta, const std::string &clau, std::string &trobat,
                   const struct stat *estat, int fd_carpeta = -1);
} // namespace

bool KxCercaEntradaSenseCas(const std::string &carpeta, const std::string &nom, std::string &trobat,
                            const struct stat *estat)
{
    const std::string clau = Clau(nom.c_str());
    if (!Comparable(clau)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!PreparaAvisos()) return CercaLlegint(carpeta, clau, trobat);
    try
    {
        return CercaGuardada(carpeta, clau, trobat, estat);
    }
    catch (const std::bad_alloc &)
    {
        // A listing half read, or notices read and not applied: nothing kept can be trusted.
        OblidaTot();
        throw;
    }
}

bool KxCercaEntradaSenseCasA(int fd, const std::string &carpeta, const std::string &nom, std::string &trobat,
                             const struct stat *estat)
{
    struct stat propi;
    if (!estat && fstat(fd, &propi) != 0) return false;
    const struct stat &st = estat ? *estat : propi;
    const std::string clau = Clau(nom.c_str());
    if (!Comparable(clau)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!PreparaAvisos()) return CercaLlegint(carpeta, clau, trobat, fd);
    try
    {
        return CercaGuardada(carpeta, clau, trobat, &st, fd);
    }
    catch (const std::bad_alloc &)
    {
        OblidaTot();
        throw;
    }
}

namespace
{
bool CercaGuardada(const std::string &carpeta, const std::string &clau, std::string &trobat,
                   const struct stat *estat, int fd_carpeta)
{
    Actualitza();
    LLISTA *l = nullptr;
    auto it = g_llistes.find(carpeta);
    if (it != g_llistes.end())
    {
        // The path must still name the folder watched.
        struct stat propi;
        const struct stat *st = estat;
        if (!st && stat(carpeta.empty() ? "/" : carpeta.c_str(), &propi) == 0) st = &propi;
        if (st && st->st_dev == it->second.dev && st->st_ino == it->second.ino)
            l = &it->second;
        else
            Oblida(carpeta);
    }
    if (!l)
    {
        l = Construeix(carpeta, fd_carpeta);
        if (!l) return CercaLlegint(carpeta, clau, trobat, fd_carpeta);
        // Changes made while the folder was read.
        Actualitza();
        auto nou = g_llistes.find(carpeta);
        if (nou == g_llistes.end()) return CercaLlegint(carpeta, clau, trobat, fd_carpeta);
        l = &nou->second;
    }
    g_ordre.splice(g_ordre.end(), g_ordre, l->lloc);
    auto e = l->noms.find(clau);
    if (e == l->noms.end()) return false;
    // Names that differ in case alone: the one the folder lists first, as a read finds it.
    if (e->second.size() > 1) return CercaLlegint(carpeta, clau, trobat, fd_carpeta);
    trobat = e->second.front();
    return true;
}
} // namespace

void KxOblidaLlistesCarpetes()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_inotify >= 0)
    {
        // A child's watches are its parent's: it only lets its copy go.
        if (!g_fill) OblidaTot();
        close(g_inotify);
    }
    g_fill = false;
    g_inotify = -1;
    BuidaLlistes();
    g_sense_avisos = false;
}

void KxLimitaLlistesCarpetes(size_t carpetes, size_t noms)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_max_llistes = carpetes;
    g_max_noms = noms ? noms : kMaxNoms;
}
