/*
 * Works on files and folders through open descriptors, with thin layers over the Linux calls. A
 * caller opens a folder first, then names single entries relative to it, so renaming the folder's
 * path in between does not redirect the work. Descriptors of files opened this way go on to the
 * functions that lock, read, write or sync. Nothing is remembered between calls: the state is in
 * the descriptors and the file system. The reason for a failure travels in errno, so steps that
 * could overwrite it save it or set it again.
 */
#include "win32/folder_descriptors.h"

#include "win32/system_calls.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

KX_DESCRIPTOR &KX_DESCRIPTOR::operator=(KX_DESCRIPTOR &&a) noexcept
{
    // Without this test, moving an object onto itself would close its descriptor and leave it
    // holding -1.
    if (this != &a)
    {
        Tanca();
        fd_ = a.Cedeix();
    }
    return *this;
}

void KX_DESCRIPTOR::Tanca()
{
    if (fd_ >= 0)
    {
        // A descriptor often goes out of scope while a failure is being returned; close() may
        // change errno, and the caller still needs the first reason.
        const int e = errno;
        close(fd_);
        errno = e;
    }
    // Makes a second call, or the destructor after an explicit close, do nothing; the number may
    // by then belong to another open file.
    fd_ = -1;
}

uint32_t KxUsuariEfectiu()
{
    return static_cast<uint32_t>(geteuid());
}

namespace
{
void Omple(const struct stat &st, KX_ESTAT_ENTRADA &e)
{
    e.tipus = S_ISREG(st.st_mode)   ? KX_ENTRADA_FITXER
              : S_ISDIR(st.st_mode) ? KX_ENTRADA_CARPETA
              : S_ISLNK(st.st_mode) ? KX_ENTRADA_ENLLAC
                                    : KX_ENTRADA_ALTRA;
    e.propietari = static_cast<uint32_t>(st.st_uid);
    // Drops the type bits and keeps setuid, setgid and sticky with the nine permissions: a mode of
    // 0100644 gives 0644.
    e.permisos = static_cast<uint32_t>(st.st_mode & 07777);
    e.mida = static_cast<uint64_t>(st.st_size);
    e.dispositiu = static_cast<uint64_t>(st.st_dev);
    e.inode = static_cast<uint64_t>(st.st_ino);
    e.enllacos = static_cast<uint64_t>(st.st_nlink);
    e.grup = static_cast<uint32_t>(st.st_gid);
    // Widened before multiplying, so that the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    e.canvi_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    e.modificacio_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int Openat(int fd, const char *nom, int flags, mode_t mode = 0)
{
    int r;
    do
        r = openat(fd, nom, flags, mode);
    while (r < 0 && errno == EINTR);
    return r;
}
} // namespace

int KxObreCarpetaPosixFd(const std::string &cami)
{
    return KxObreDescriptor(cami.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool KxEstatDinsFd(int fd, const char *nom, KX_ESTAT_ENTRADA &estat)
{
    struct stat st;
    // A null or empty name asks about the descriptor itself; otherwise the link itself is
    // examined, not its target.
    const int r = nom && *nom ? fstatat(fd, nom, &st, AT_SYMLINK_NOFOLLOW) : fstat(fd, &st);
    if (r != 0) return false;
    Omple(st, estat);
    return true;
}

int KxObreCarpetaDinsFd(int fd, const char *nom)
{
    return Openat(fd, nom, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int KxCreaCarpetaDinsFd(int fd, const char *nom, uint32_t permisos)
{
    if (mkdirat(fd, nom, static_cast<mode_t>(permisos)) == 0) return 1;
    // 0 says only that the name exists. The caller learns whether it is a folder by opening it
    // with KxObreCarpetaDinsFd, which refuses links and files.
    return errno == EEXIST ? 0 : -1;
}

int KxObreFitxerDinsFd(int fd, const char *nom, KX_MANERA_OBERTURA manera, uint32_t permisos)
{
    int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    switch (manera)
    {
    case KX_OBRE_LECTURA:
        flags |= O_RDONLY;
        break;
    case KX_OBRE_ESCRIPTURA:
        flags |= O_RDWR;
        break;
    case KX_OBRE_NOU:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case KX_OBRE_CREA:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    const int r = Openat(fd, nom, flags, static_cast<mode_t>(permisos));
    if (r < 0) return -1;
    // Only a regular file is a file here: a FIFO or a device opened without blocking is let go.
    struct stat st;
    if (fstat(r, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(r);
        // Set after close(), which could change it. A folder opened for reading also ends here, so
        // it gives the same error as a link.
        errno = ELOOP;
        return -1;
    }
    // Read and written as any file: blocking again.
    const int f = fcntl(r, F_GETFL);
    if (f >= 0) fcntl(r, F_SETFL, f & ~O_NONBLOCK);
    return r;
}

bool KxLlistaCarpetaFd(int fd, std::vector<std::string> &noms)
{
    noms.clear();
    // A descriptor of its own: the listing's position and its closing are not the caller's.
    const int propi = Openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (propi < 0) return false;
    std::unique_ptr<DIR, int (*)(DIR *)> d(fdopendir(propi), closedir);
    if (!d)
    {
        // fdopendir takes the descriptor over only when it succeeds, and closedir is not run for a
        // null pointer, so it is closed by hand here.
        close(propi);
        return false;
    }
    while (const dirent *e = readdir(d.get()))
    {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        noms.emplace_back(e->d_name);
    }
    return true;
}

bool KxReanomenaDinsFd(int fd_origen, const char *origen, int fd_desti, const char *desti)
{
    return renameat(fd_origen, origen, fd_desti, desti) == 0;
}

bool KxEsborraDinsFd(int fd, const char *nom)
{
    return unlinkat(fd, nom, 0) == 0;
}

bool KxEsborraCarpetaDinsFd(int fd, const char *nom)
{
    return unlinkat(fd, nom, AT_REMOVEDIR) == 0;
}

bool KxBuidaIEsborraCarpetaDinsFd(int fd, const char *nom)
{
    const int sub = Openat(fd, nom, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return errno == ENOENT;
    // Read straight into a buffer of its own (nothing allocated), pass after pass while entries go.
    alignas(8) char buffer[4096];
    // Removing entries while reading can make the listing skip some, so each pass that removed
    // something is followed by another from the start. With three files, the first pass may remove
    // all and the second, removing none, ends the loop. What cannot be removed does not keep it
    // running.
    for (bool esborrat = true; esborrat;)
    {
        esborrat = false;
        if (lseek(sub, 0, SEEK_SET) != 0) break;
        for (;;)
        {
            const long n = syscall(SYS_getdents64, sub, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            for (long pos = 0; pos < n;)
            {
                const auto *e = reinterpret_cast<const struct dirent64 *>(buffer + pos);
                // Advanced before any continue, since the records vary in length and a skipped
                // entry would otherwise be read again without end.
                pos += e->d_reclen;
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
                struct stat st;
                if (fstatat(sub, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
                    unlinkat(sub, e->d_name, 0) == 0)
                    esborrat = true;
            }
        }
    }
    close(sub);
    // Fails while a subfolder or an undeletable entry remains. A folder that someone else removed
    // meanwhile counts as gone.
    return unlinkat(fd, nom, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool KxSincronitzaFd(int fd)
{
    return fsync(fd) == 0;
}

bool KxBloquejaFd(int fd, int espera_ms)
{
    timespec inici;
    clock_gettime(CLOCK_MONOTONIC, &inici);
    // The pause doubles while it is below 20000: 500, 1000, 2000, 4000, 8000, 16000, then 32000
    // microseconds, where it stays. The wait can therefore overrun the limit by about one pause.
    long pausa_us = 500;
    for (;;)
    {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK && errno != EAGAIN) return false;
        timespec ara;
        clock_gettime(CLOCK_MONOTONIC, &ara);
        const long passat = (ara.tv_sec - inici.tv_sec) * 1000 + (ara.tv_nsec - inici.tv_nsec) / 1000000;
        // With a limit of 0 this holds after the first refusal, so there is no sleep.
        if (passat >= espera_ms)
        {
            errno = EWOULDBLOCK;
            return false;
        }
        usleep(static_cast<useconds_t>(pausa_us));
        if (pausa_us < 20000) pausa_us *= 2;
    }
}

bool KxLlegeixFd(int fd, std::string &text, size_t maxim)
{
    text.clear();
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    off_t mida = st.st_size;
    // A sparse tail is not read: zeros, whatever its size.
    const off_t forat = lseek(fd, 0, SEEK_HOLE);
    if (forat >= 0 && forat < mida)
    {
        // Finding data past the hole means it is not just a tail. For 10000 bytes with data in the
        // first 4096 only, this fails and 4096 becomes the size to read and to hold against the
        // bound.
        if (lseek(fd, forat, SEEK_DATA) >= 0)
        {
            errno = EINVAL;
            return false;
        }
        mida = forat;
    }
    if (static_cast<uint64_t>(mida) > maxim)
    {
        errno = EFBIG;
        return false;
    }
    text.resize(static_cast<size_t>(mida));
    size_t fet = 0;
    while (fet < text.size())
    {
        const ssize_t n = pread(fd, &text[fet], text.size() - fet, static_cast<off_t>(fet));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // The file shrank after its size was taken: the text is trimmed to what was read.
        if (n == 0) break;
        fet += static_cast<size_t>(n);
    }
    text.resize(fet);
    // The byte after the text would be a zero of the hole, which the test for growth below would
    // take for new contents.
    if (mida < st.st_size) return true;
    // Grown meanwhile past the bound: read no further.
    char c;
    ssize_t mes;
    do
        mes = pread(fd, &c, 1, static_cast<off_t>(fet));
    while (mes < 0 && errno == EINTR);
    // Growth matters only at the bound. With a bound of 100, a file of 100 bytes that gained one
    // is refused, while one that went from 50 to 60 returns its first 50.
    if (mes > 0 && fet >= maxim)
    {
        errno = EFBIG;
        return false;
    }
    return true;
}

bool KxEscriuAFd(int fd, uint64_t posicio, const std::string &text, bool durable, bool &tallat)
{
    tallat = true;
    size_t fet = 0;
    bool ok = true;
    while (fet < text.size())
    {
        const ssize_t n = pwrite(fd, text.data() + fet, text.size() - fet, static_cast<off_t>(posicio + fet));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
        {
            // A write of zero bytes sets no errno, so one is supplied for the caller.
            if (n == 0) errno = ENOSPC;
            ok = false;
            break;
        }
        fet += static_cast<size_t>(n);
    }
    if (ok && durable && fsync(fd) != 0) ok = false;
    if (ok) return true;
    const int e = errno;
    // Cuts everything from the position on, so the position should be the file's end: if 30 of 50
    // bytes were written at 100, the file returns to 100. A failed fsync comes here too, although
    // all the bytes were written.
    tallat = KxCanviaMidaDescriptor(fd, static_cast<off_t>(posicio));
    errno = e;
    return false;
}

namespace
{
// The type of the file system at the device `dispositiu` in the mount table ("fuseblk"...), or
// empty.
std::string TipusMuntatge(dev_t dispositiu)
{
    std::string taula;
    if (!KxLlegeixFitxerPosix("/proc/self/mountinfo", taula)) return std::string();
    char numeros[48];
    // The spaces on both sides keep 8:1 from matching 8:17 or 18:1.
    snprintf(numeros, sizeof numeros, " %u:%u ", major(dispositiu), minor(dispositiu));
    size_t pos = 0;
    while (pos < taula.size())
    {
        size_t fi = taula.find('\n', pos);
        if (fi == std::string::npos) fi = taula.size();
        const std::string linia = taula.substr(pos, fi - pos);
        pos = fi + 1;
        if (linia.find(numeros) == std::string::npos) continue;
        // After the separator " - " come the type, the source and the options.
        const size_t guio = linia.find(" - ");
        if (guio == std::string::npos) continue;
        const size_t inici = guio + 3, espai = linia.find(' ', inici);
        return linia.substr(inici, espai == std::string::npos ? std::string::npos : espai - inici);
    }
    return std::string();
}
} // namespace

bool KxSenseUsuarisFd(int fd)
{
    struct statfs sf;
    if (fstatfs(fd, &sf) != 0) return false;
    switch (static_cast<unsigned long>(sf.f_type))
    {
    case 0x4d44:     // FAT
    case 0x2011bab0: // exFAT
    case 0x5346544e: // NTFS
    case 0x7366746e: // NTFS (ntfs3)
        return true;
    case 0x65735546: // FUSE: the drivers of those same disks among others
    {
        struct stat st;
        if (fstat(fd, &st) != 0) return false;
        const std::string tipus = TipusMuntatge(st.st_dev);
        // The FUSE number is shared by unrelated drivers, so the mount type decides. The last two
        // tests compare prefixes: "fuse.ntfs-3g" passes, "fuse.sshfs" does not.
        return tipus == "fuseblk" || tipus.rfind("fuse.ntfs", 0) == 0 || tipus.rfind("fuse.exfat", 0) == 0;
    }
    default:
        return false;
    }
}

bool KxNaixementDinsFd(int fd, const char *nom, int64_t &ns)
{
    struct statx sx;
    if (statx(fd, nom && *nom ? nom : "", AT_SYMLINK_NOFOLLOW | (nom && *nom ? 0 : AT_EMPTY_PATH),
              STATX_BTIME | STATX_CTIME, &sx) != 0)
        return false;
    // statx can succeed without a birth time; the mask tells which fields were really filled in.
    const struct statx_timestamp &t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    ns = static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    return true;
}

namespace
{
int BloqueigOfd(int fd, int ordre, struct flock &fl)
{
    int r;
    do
        r = fcntl(fd, ordre, &fl);
    while (r < 0 && errno == EINTR);
    return r;
}
} // namespace

bool KxBloquejaEscripturaFd(int fd)
{
    struct flock fl;
    // Zero start and length mean from the first byte to the end, however far the file grows. These
    // locks also require l_pid to be 0.
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return BloqueigOfd(fd, F_OFD_SETLK, fl) == 0;
}

int KxBloqueigEscripturaAlieFd(int fd)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (BloqueigOfd(fd, F_OFD_GETLK, fl) != 0) return -1;
    // The kernel overwrites the request with a lock that conflicts with it, or sets the type to
    // F_UNLCK when there is none. A lock held through this same open file does not conflict, so it
    // gives 0.
    return fl.l_type == F_WRLCK ? 1 : 0;
}
