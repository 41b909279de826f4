// Folders held by their descriptors, for the library's own bookkeeping beside a user's files (the
// journals of general/file_protection.h). Every name below such a folder is one entry of that very
// folder, looked at, opened, made, renamed or removed relative to its descriptor, and a link is
// never followed: a link is an entry like any other, of its own type. Files are opened without
// blocking, so that a FIFO or a device in the way never holds the caller, and locks are waited for
// a bounded time only. Paths here are POSIX paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum KX_TIPUS_ENTRADA
{
    KX_ENTRADA_FITXER,  // a regular file
    KX_ENTRADA_CARPETA, // a folder
    KX_ENTRADA_ENLLAC,  // a symbolic link (never followed)
    KX_ENTRADA_ALTRA    // a FIFO, a socket, a device
};

struct KX_ESTAT_ENTRADA
{
    KX_TIPUS_ENTRADA tipus = KX_ENTRADA_ALTRA;
    uint32_t propietari = 0;
    uint32_t permisos = 0; // the mode's permission bits (07777)
    uint64_t mida = 0, dispositiu = 0, inode = 0;
    uint64_t enllacos = 0; // names it has (0: removed)
    uint32_t grup = 0;
    int64_t canvi_ns = 0;      // when its status last changed (ns since the epoch)
    int64_t modificacio_ns = 0; // when its contents last changed
};

// A descriptor closed when it goes.
class KX_DESCRIPTOR
{
  public:
    KX_DESCRIPTOR() = default;
    explicit KX_DESCRIPTOR(int fd) : fd_(fd) {}
    KX_DESCRIPTOR(const KX_DESCRIPTOR &) = delete;
    KX_DESCRIPTOR &operator=(const KX_DESCRIPTOR &) = delete;
    KX_DESCRIPTOR(KX_DESCRIPTOR &&a) noexcept : fd_(a.Cedeix()) {}
    KX_DESCRIPTOR &operator=(KX_DESCRIPTOR &&a) noexcept;
    ~KX_DESCRIPTOR() { Tanca(); }
    int fd() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Handed on: the caller closes it.
    int Cedeix()
    {
        const int f = fd_;
        fd_ = -1;
        return f;
    }
    void Tanca();

  private:
    int fd_ = -1;
};

// The user running, as the files it makes are owned.
uint32_t KxUsuariEfectiu();

// The folder at `cami`, its links followed as the caller named it: a descriptor, or -1 (errno).
int KxObreCarpetaPosixFd(const std::string &cami);
// What the entry `nom` of the folder `fd` is (the folder itself for ""): false with errno set
// (ENOENT: no such entry).
bool KxEstatDinsFd(int fd, const char *nom, KX_ESTAT_ENTRADA &estat);
// The folder `nom` of `fd`, never through a link: -1 with errno set (ELOOP or ENOTDIR when a
// link or something else has its name).
int KxObreCarpetaDinsFd(int fd, const char *nom);
// Makes the folder `nom` of `fd` with `permisos` (narrowed by the process's mask): 1 made, 0 when
// the name was taken (by whatever), -1 with errno set.
int KxCreaCarpetaDinsFd(int fd, const char *nom, uint32_t permisos);

enum KX_MANERA_OBERTURA
{
    KX_OBRE_LECTURA,   // read only
    KX_OBRE_ESCRIPTURA, // read and write, an existing file
    KX_OBRE_NOU,       // read and write, a new file (none may have the name)
    KX_OBRE_CREA       // read and write, made when missing
};
// The file `nom` of `fd`, never through a link and without blocking: -1 with errno set (ELOOP for
// a link, EEXIST when a new file's name is taken).
int KxObreFitxerDinsFd(int fd, const char *nom, KX_MANERA_OBERTURA manera, uint32_t permisos = 0644);

// The names in the folder ("." and ".." left out). False (errno set) when it cannot be read.
bool KxLlistaCarpetaFd(int fd, std::vector<std::string> &noms);
// Renames the entry `origen` of `fd_origen` to `desti` of `fd_desti` (replacing a file there).
bool KxReanomenaDinsFd(int fd_origen, const char *origen, int fd_desti, const char *desti);
// Removes the entry `nom` of `fd`: a file, or a link itself (never what it points to).
bool KxEsborraDinsFd(int fd, const char *nom);
// Removes the empty folder `nom` of `fd`.
bool KxEsborraCarpetaDinsFd(int fd, const char *nom);
// Removes the folder `nom` of `fd` (never through a link) with the files and links in it (not what
// they point to), allocating nothing: true when it is gone. A folder in it keeps it.
bool KxBuidaIEsborraCarpetaDinsFd(int fd, const char *nom);
// The contents of the open file, or the names of the open folder, reach the disk.
bool KxSincronitzaFd(int fd);

// The exclusive lock of the open file or folder, held while the descriptor stays open and let go
// when the process ends however it ends; waited for at most `espera_ms` milliseconds (0: tried
// once). False with errno set: EWOULDBLOCK when another holds it still, ENOLCK (or another) when
// the file system keeps no locks.
bool KxBloquejaFd(int fd, int espera_ms);

// The whole of the open file from its start, at most `maxim` bytes: false with errno set, EFBIG
// when it holds more. A file that ends in a hole (a sparse tail, what a cut-short append may
// leave) is read up to the hole only; one with data after a hole is refused (EINVAL).
bool KxLlegeixFd(int fd, std::string &text, size_t maxim);

// Whether the file system of the open file or folder keeps neither owners nor permissions of its
// own (FAT, exFAT, NTFS): every entry shows the owner and the mode the mount gives them all.
bool KxSenseUsuarisFd(int fd);
// When the entry `nom` of the folder `fd` was made, in ns since the epoch (its last change of
// status where the file system keeps no birth time): false with errno set.
bool KxNaixementDinsFd(int fd, const char *nom, int64_t &ns);

// A write lock of the whole open file, which only a descriptor open for writing can take: tried
// once, held while that open file lives (a child made by fork shares it). False with errno set
// (EAGAIN when another holds a lock on it).
bool KxBloquejaEscripturaFd(int fd);
// Whether another open file holds a write lock on the file: 1 yes, 0 no (a lock for reading, which
// any reader can take, is not one), -1 when it cannot be told (errno set).
int KxBloqueigEscripturaAlieFd(int fd);
// Writes `text` at `posicio` of the open file, made durable when `durable`. On failure the file is
// cut back to `posicio`, so that nothing of the text stays after what was there; false with errno
// set, and `tallat` false when even that failed.
bool KxEscriuAFd(int fd, uint64_t posicio, const std::string &text, bool durable, bool &tallat);
