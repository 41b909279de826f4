#include "win32/durable_files.h"

#include "win32/notices.h"
#include "win32/system_calls.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool Sincronitza(const std::string &cami, int flags)
{
    const int fd = KxObreDescriptor(cami.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    const int e = errno;
    close(fd);
    errno = e;
    return ok;
}

int Flock(int fd, int operacio)
{
    int r;
    do
        r = flock(fd, operacio);
    while (r != 0 && errno == EINTR);
    return r;
}
} // namespace

bool KxSincronitzaFitxerPosix(const std::string &fitxer)
{
    return Sincronitza(fitxer, O_RDONLY);
}

bool KxSincronitzaCarpetaPosix(const std::string &carpeta)
{
    return Sincronitza(carpeta, O_RDONLY | O_DIRECTORY);
}

std::string KxCarpetaDePosix(const std::string &cami)
{
    if (!cami.empty() && cami.back() == '/') return cami.size() > 1 ? cami.substr(0, cami.size() - 1) : cami;
    const size_t barra = cami.rfind('/');
    if (barra == std::string::npos) return ".";
    return barra == 0 ? std::string("/") : cami.substr(0, barra);
}

std::string KxNomDePosix(const std::string &cami)
{
    const size_t barra = cami.rfind('/');
    return barra == std::string::npos ? cami : cami.substr(barra + 1);
}

int KxPrenBloqueigPosix(const std::string &fitxer, bool crea)
{
    const int fd = KxObreDescriptor(fitxer.c_str(), O_RDWR | O_CLOEXEC | (crea ? O_CREAT : 0), 0666);
    if (fd < 0) return -1;
    if (Flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int e = errno;
        close(fd);
        errno = e == EAGAIN ? EWOULDBLOCK : e;
        return -1;
    }
    return fd;
}

void KxDeixaBloqueigPosix(int fd)
{
    if (fd >= 0) close(fd);
}

bool KxBloqueigLliurePosix(const std::string &fitxer)
{
    const int fd = KxPrenBloqueigPosix(fitxer, false);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int KxBloquejaCarpetaPosix(const std::string &carpeta)
{
    for (int intent = 0; intent < 100; intent++)
    {
        const int fd = KxObreDescriptor(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        if (Flock(fd, LOCK_EX) != 0)
        {
            const int e = errno;
            close(fd);
            errno = e;
            return -1;
        }
        // A folder removed (and perhaps made again) while the lock was awaited is not the one
        // that the name gives: the lock is taken again on the one it gives now.
        struct stat obert, ara;
        if (fstat(fd, &obert) == 0 && obert.st_nlink > 0 && lstat(carpeta.c_str(), &ara) == 0 &&
            ara.st_dev == obert.st_dev && ara.st_ino == obert.st_ino)
            return fd;
        close(fd);
        if (lstat(carpeta.c_str(), &ara) != 0) return -1;
    }
    errno = EBUSY;
    return -1;
}

namespace
{
// The lock file of this process, and the process it was opened by.
int g_fd_bloquejos = -1;
pid_t g_pid_bloquejos = 0;
// The process that said it has no lock (a child made by fork says it again for itself).
pid_t g_pid_avisat = 0;

// Said once a process: without the lock, other programs of this user are not kept out.
void AvisaSenseBloquejos(const std::string &motiu)
{
    if (g_pid_avisat == getpid()) return;
    g_pid_avisat = getpid();
    KxAvisa("The writers' lock cannot be had: %s; other programs may change the files this one changes "
            "at the same time.\n",
            motiu.c_str());
}

std::string MotiuErrno(const std::string &cami)
{
    return cami + ": " + strerror(errno);
}

// The lock file of this user in the folder $HOME/.keraxon, made in a home of this user only, and
// used only when that folder is this user's own, a folder that no one else may write in, and the
// file a regular file of this user: another user's could hand this one a lock held forever, and
// a folder made in another user's home (root running with that user's HOME) would take that
// user's lock away from them. -1 after the notice when it cannot be had.
int ObreBloquejosUsuari()
{
    const char *home = getenv("HOME");
    if (!home || *home != '/')
    {
        // No shared place such as /tmp: any user could make it first.
        AvisaSenseBloquejos("HOME is not set to a folder");
        errno = ENOENT;
        return -1;
    }
    const std::string inici = home;
    const std::string carpeta = inici + (inici.back() == '/' ? "" : "/") + ".keraxon";
    struct stat sc;
    if (lstat(carpeta.c_str(), &sc) != 0)
    {
        struct stat sh;
        if (errno != ENOENT || stat(inici.c_str(), &sh) != 0 || !S_ISDIR(sh.st_mode) ||
            sh.st_uid != geteuid())
        {
            AvisaSenseBloquejos(inici + " is not a folder of this user");
            errno = EACCES;
            return -1;
        }
        if ((mkdir(carpeta.c_str(), 0700) != 0 && errno != EEXIST) || lstat(carpeta.c_str(), &sc) != 0)
        {
            AvisaSenseBloquejos(MotiuErrno(carpeta));
            return -1;
        }
    }
    if (!S_ISDIR(sc.st_mode) || sc.st_uid != geteuid() || (sc.st_mode & 022) != 0)
    {
        AvisaSenseBloquejos(carpeta + " is not a folder of this user that only this user can write in");
        errno = EACCES;
        return -1;
    }
    const std::string fitxer = carpeta + "/locks";
    const int fd =
        KxObreDescriptor(fitxer.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
    {
        AvisaSenseBloquejos(errno == EISDIR || errno == ELOOP ? fitxer + " is not a regular file of this user"
                                                              : MotiuErrno(fitxer));
        return -1;
    }
    struct stat sf;
    if (fstat(fd, &sf) != 0 || !S_ISREG(sf.st_mode) || sf.st_uid != geteuid())
    {
        close(fd);
        AvisaSenseBloquejos(fitxer + " is not a regular file of this user");
        errno = EACCES;
        return -1;
    }
    return fd;
}

int Octet(int fd, uint64_t posicio, short tipus)
{
    struct flock l;
    memset(&l, 0, sizeof l);
    l.l_type = tipus;
    l.l_whence = SEEK_SET;
    l.l_start = static_cast<off_t>(posicio);
    l.l_len = 1;
    int r;
    do
        r = fcntl(fd, F_OFD_SETLK, &l);
    while (r != 0 && errno == EINTR);
    return r;
}
} // namespace

namespace
{
// A child made by fork lets go of its copy of the lock file at once: the locks it shares are its
// parent's, and a child that outlives its parent without ever calling the library must not keep
// them (they go with the last descriptor of the open file). Safe in a child: close and getpid.
void OblidaBloquejosEnFill()
{
    if (g_fd_bloquejos >= 0) close(g_fd_bloquejos);
    g_fd_bloquejos = -1;
    g_pid_bloquejos = getpid();
}
} // namespace

int KxDescriptorBloquejosUsuari()
{
    static const bool en_fill = pthread_atfork(nullptr, nullptr, OblidaBloquejosEnFill) == 0;
    (void)en_fill;
    if (g_pid_bloquejos != getpid())
    {
        g_pid_bloquejos = getpid();
        g_fd_bloquejos = -1;
    }
    if (g_fd_bloquejos < 0) g_fd_bloquejos = ObreBloquejosUsuari();
    return g_fd_bloquejos;
}

int KxPrenOctetFd(int fd, uint64_t posicio, bool exclusiu)
{
    if (Octet(fd, posicio, exclusiu ? F_WRLCK : F_RDLCK) == 0) return 1;
    if (errno == EAGAIN || errno == EACCES) return 0;
    const int e = errno;
    if (fd == g_fd_bloquejos && g_pid_bloquejos == getpid())
        AvisaSenseBloquejos("the file system of the lock file keeps no locks (" + std::string(strerror(e)) +
                            ")");
    errno = e;
    return -1;
}

void KxDeixaOctetFd(int fd, uint64_t posicio)
{
    Octet(fd, posicio, F_UNLCK);
}

bool KxIdentitatCarpetaPosix(const std::string &carpeta, uint64_t &dispositiu, uint64_t &inode)
{
    struct stat st;
    if (stat(carpeta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    dispositiu = st.st_dev;
    inode = st.st_ino;
    return true;
}

bool KxLlistaCarpetaPosix(const std::string &carpeta, std::vector<std::string> &noms)
{
    noms.clear();
    // The listing is closed also when a name cannot be kept for want of memory.
    std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(carpeta.c_str()), closedir);
    if (!d) return false;
    while (const dirent *e = readdir(d.get()))
    {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        noms.emplace_back(e->d_name);
    }
    return true;
}

bool KxCreaFitxerDurablePosix(const std::string &fitxer, const std::string &contingut)
{
    const int fd = KxObreDescriptor(fitxer.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t fet;
    bool ok = KxEscriuDescriptor(fd, contingut.data(), contingut.size(), fet) && fsync(fd) == 0;
    int e = errno;
    if (close(fd) != 0 && ok) ok = false, e = errno;
    if (!ok)
    {
        unlink(fitxer.c_str());
        errno = e;
    }
    return ok;
}

bool KxAfegeixAFitxerPosix(const std::string &fitxer, const std::string &text, bool durable)
{
    const int fd = KxObreDescriptor(fitxer.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    size_t fet;
    bool ok = KxEscriuDescriptor(fd, text.data(), text.size(), fet) && (!durable || fsync(fd) == 0);
    int e = errno;
    if (close(fd) != 0 && ok) ok = false, e = errno;
    errno = e;
    return ok;
}

namespace
{
// The process number a rewrite's temporary name ends with, as std::to_string wrote it; 0 when
// `resta` is no such number.
uint32_t ProcesDeTemporal(const char *resta)
{
    uint64_t pid = 0;
    size_t n = 0;
    for (; resta[n] >= '0' && resta[n] <= '9'; n++)
    {
        if (n == 10 || (n == 0 && resta[n] == '0')) return 0;
        pid = pid * 10 + static_cast<uint64_t>(resta[n] - '0');
    }
    return n > 0 && resta[n] == '\0' && pid <= UINT32_MAX ? static_cast<uint32_t>(pid) : 0;
}

// What rewrites of `posix` left beside it when their processes died before the rename (a whole
// earlier file each): "NAME.tmp<pid>" of a process that no longer runs, a regular file of this
// user, looked at and removed within the folder without following a link. A live process's
// rewrite under way is left alone, and so is anything else of that name; what cannot be removed
// now goes with a later rewrite.
void TreuTemporalsMorts(const std::string &posix)
{
    const std::string prefix = KxNomDePosix(posix) + ".tmp";
    const int fd = KxObreDescriptor(KxCarpetaDePosix(posix).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR *d = fdopendir(fd);
    if (!d)
    {
        close(fd);
        return;
    }
    const uint32_t jo = static_cast<uint32_t>(getpid());
    while (const dirent *e = readdir(d))
    {
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const uint32_t pid = ProcesDeTemporal(e->d_name + prefix.size());
        struct stat st;
        if (pid == 0 || pid == jo || fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != geteuid() || KxProcesViu(pid, 0))
            continue;
        unlinkat(fd, e->d_name, 0);
    }
    closedir(d);
}
} // namespace

bool KxReescriuFitxerPosix(const std::string &posix, const std::string &contingut, mode_t mode)
{
    TreuTemporalsMorts(posix);
    std::string temporal = posix + ".tmp" + std::to_string(getpid());
    int fd = KxObreDescriptor(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t fet;
    bool ok = KxEscriuDescriptor(fd, contingut.data(), contingut.size(), fet) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporal.c_str(), posix.c_str()) == 0) return true;
    int e = errno;
    unlink(temporal.c_str());
    errno = e;
    return false;
}

namespace
{
// What /proc/PID/stat holds after the name of the process (in parentheses, which may hold blanks
// and parentheses: it ends at the last ')'), from field 3 on; empty when it cannot be read.
std::string CampsProces(uint32_t pid)
{
    char cami[64];
    snprintf(cami, sizeof cami, "/proc/%u/stat", pid);
    std::string s;
    if (!KxLlegeixFitxerPosix(cami, s)) return std::string();
    const size_t tanca = s.rfind(')');
    if (tanca == std::string::npos || tanca + 2 >= s.size()) return std::string();
    return s.substr(tanca + 2);
}

// Field 22: when the process started, in clock ticks since boot; 0 when it cannot be read.
uint64_t IniciDe(uint32_t pid)
{
    const std::string camps = CampsProces(pid);
    const char *p = camps.c_str();
    for (int camp = 3; camp <= 22; camp++)
    {
        while (*p == ' ')
            p++;
        if (!*p) return 0;
        if (camp == 22) return strtoull(p, nullptr, 10);
        while (*p && *p != ' ')
            p++;
    }
    return 0;
}

// Field 3: the state of the process ('R', 'S', 'Z'...), 0 when it cannot be read.
char EstatDe(uint32_t pid)
{
    const std::string camps = CampsProces(pid);
    return camps.empty() ? 0 : camps[0];
}
} // namespace

KX_IDENTITAT_PROCES KxIdentitatProces()
{
    static const KX_IDENTITAT_PROCES jo = []
    {
        KX_IDENTITAT_PROCES id;
        id.pid = static_cast<uint32_t>(getpid());
        id.inici = IniciDe(id.pid);
        return id;
    }();
    // A child made by fork is another process.
    if (jo.pid != static_cast<uint32_t>(getpid()))
    {
        KX_IDENTITAT_PROCES id;
        id.pid = static_cast<uint32_t>(getpid());
        id.inici = IniciDe(id.pid);
        return id;
    }
    return jo;
}

bool KxProcesViu(uint32_t pid, uint64_t inici)
{
    if (pid == 0) return false;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    // A process that ended and waits to be reaped does nothing more.
    if (EstatDe(pid) == 'Z' || EstatDe(pid) == 'X') return false;
    if (inici == 0) return true;
    const uint64_t ara = IniciDe(pid);
    // Unreadable (another user's process in a hidden /proc): taken as alive.
    return ara == 0 || ara == inici;
}

const std::string &KxArrencadaSistema()
{
    // Never destroyed: a write-back at the process's exit may still make a journal.
    static const std::string &arrencada = *new std::string([]
    {
        std::string s;
        if (!KxLlegeixFitxerPosix("/proc/sys/kernel/random/boot_id", s)) return std::string();
        while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
            s.pop_back();
        for (char c : s)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return std::string();
        return s.size() <= 64 ? s : std::string();
    }());
    return arrencada;
}

int KxCreaCarpetaPosix(const std::string &carpeta)
{
    if (mkdir(carpeta.c_str(), 0777) == 0) return 1;
    if (errno != EEXIST) return -1;
    struct stat st;
    if (lstat(carpeta.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    errno = ENOTDIR;
    return -1;
}

bool KxEsborraCarpetaPosix(const std::string &carpeta)
{
    return rmdir(carpeta.c_str()) == 0;
}

bool KxEsborraFitxerPosix(const std::string &fitxer)
{
    return unlink(fitxer.c_str()) == 0;
}

bool KxReanomenaPosix(const std::string &origen, const std::string &desti)
{
    return rename(origen.c_str(), desti.c_str()) == 0;
}

bool KxEsCarpetaPosix(const std::string &cami)
{
    struct stat st;
    return lstat(cami.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool KxExisteixPosix(const char *cami)
{
    struct stat st;
    return cami && lstat(cami, &st) == 0;
}

bool KxVersioFitxerPosix(const std::string &fitxer, KX_VERSIO_FITXER &versio)
{
    return KxVersioFitxerPosix(fitxer.c_str(), versio);
}

bool KxVersioFitxerPosix(const char *fitxer, KX_VERSIO_FITXER &versio)
{
    struct stat st;
    if (lstat(fitxer, &st) != 0) return false;
    versio.dispositiu = st.st_dev;
    versio.inode = st.st_ino;
    versio.mida = static_cast<uint64_t>(st.st_size);
    versio.canvi_s = st.st_ctim.tv_sec;
    versio.canvi_ns = st.st_ctim.tv_nsec;
    return true;
}

bool KxEsFitxerCompartitPosix(const char *cami)
{
    struct stat st;
    if (lstat(cami, &st) != 0) return false;
    return st.st_uid != geteuid() || (st.st_mode & 022) != 0;
}
