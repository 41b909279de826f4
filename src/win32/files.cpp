// Files and folders of the Windows services. In this file:
// - the handles of open files, their sharing and locks, and the attributes kept beside a file;
// - the helpers the library calls on POSIX paths (access, status, times, owner-only checks);
// - the Windows calls: CreateFile, ReadFile, WriteFile and the file pointer, times and
//   attributes, deleting, folders, copying and moving (with the moves pending a restart).
#include "win32/files.h"

#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/paths.h"
#include "win32/registry.h"
#include "win32/system_calls.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace
{
// Holds the attribute bits as decimal text. Linux accepts names under "user." on regular files and
// folders but not on symbolic links, which is why links are handled apart below.
const char kXattrAtributs[] = "user.keraxon.attributes";
// Holds the creation time as 8 bytes, lowest byte first; SetFileTime writes it and KxTempsPosix
// reads it.
const char kXattrCreacio[] = "user.keraxon.creation";
// Attributes that only an extended attribute can hold (read-only too, for folders).
const DWORD kAtributsDesats =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

class FitxerHandle;
// Guards g_oberts. It is not recursive, so a function that locks it must not be called by one that
// already holds it.
std::mutex g_mutex;
// The open files of this process, as plain pointers that own nothing. The sharing checks walk this
// set, and Tanca takes an object out before its descriptor is closed.
std::set<FitxerHandle *> g_oberts;

// One open file or folder. Its device and inode identify the file whatever name or link was used
// to reach it, and together with the access and sharing modes they let later calls be checked
// against this handle.
class FitxerHandle : public KxObjecteHandle
{
  public:
    int fd = -1;
    std::string posix;
    dev_t dev = 0;
    ino_t ino = 0;
    // The access and sharing modes are kept as the caller gave them, because the sharing test
    // needs both sides and the read and write calls check acces again.
    DWORD acces = 0;
    DWORD compartir = 0;
    bool carpeta = false;

    bool Tanca() override
    {
        {
            // Leaving the set first means that the sharing checks no longer meet this object while
            // it closes. Erasing an object that was never inserted does nothing, which the failure
            // path of CreateFile relies on.
            std::lock_guard<std::mutex> lock(g_mutex);
            g_oberts.erase(this);
        }
        int r = close(fd);
        // Cleared even when close fails, so that the destructor does not close the same number
        // again; by then it could belong to another file.
        fd = -1;
        if (r != 0) KxFixaErrorDesDErrno();
        return r == 0;
    }
    ~FitxerHandle() override
    {
        if (fd >= 0) Tanca();
    }
};

// Turns a handle into its file object. The last error is set here, so callers just return their
// own failure value on null.
FitxerHandle *Fitxer(HANDLE h)
{
    FitxerHandle *f = KxObjecteDeHandleTipus<FitxerHandle>(h);
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

// Common first step of the calls that take a Windows name: gives the POSIX path or sets the last
// error. Success does not mean that the entry exists.
bool Resol(LPCSTR nom, std::string &posix, KX_ESTAT_RUTA *estat = nullptr)
{
    if (!nom || !*nom)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!KxRutaAPosix(nom, posix, estat))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // With a trailing slash, lstat would follow a link instead of describing it, and the last
    // component would be empty for NomDe. "/tmp/a//" becomes "/tmp/a", while "/" stays as it is.
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return true;
}

// The error of a failed stat: a missing entry says whether its file or its folder is missing.
void FixaErrorEntrada(const std::string &posix)
{
    // Must run straight after the failed call: errno is tested before KxErrorInexistent makes a
    // stat call of its own, which can change it.
    SetLastError(errno == ENOENT ? KxErrorInexistent(posix) : KxErrorWindowsDeErrno(errno));
}

// The entry a name gives, a last link not followed; false, with the error set, when there is none.
bool EntradaDe(LPCSTR nom, std::string &posix, struct stat *st)
{
    KX_ESTAT_RUTA estat;
    if (!Resol(nom, posix, &estat)) return false;
    if (KxLstatRuta(posix, estat, st) == 0) return true;
    FixaErrorEntrada(posix);
    return false;
}

// The error of a failed mkdir, rmdir or rename: a missing folder on the way is a path not found.
void FixaErrorCami()
{
    // Here ENOENT is not split as in FixaErrorEntrada, because for these calls it points at a
    // folder on the way rather than at the last name.
    if (errno == ENOENT)
        SetLastError(ERROR_PATH_NOT_FOUND);
    else
        KxFixaErrorDesDErrno();
}

// The last component, converted from the UTF-8 of the disk to the ANSI text the Windows side uses:
// "/home/x/a.txt" gives "a.txt". A path without a slash is converted whole.
std::string NomDe(const std::string &posix)
{
    size_t b = posix.find_last_of('/');
    return KxUtf8AAnsi(b == std::string::npos ? posix : posix.substr(b + 1));
}

// Reads the stored attribute bits without following a link. A missing value, a file system without
// extended attributes and a value too long for the buffer all give 0, the same as nothing stored.
DWORD LlegeixDesats(const std::string &posix)
{
    char buf[32];
    // One byte is held back for the terminator, since the stored text has none. The largest DWORD,
    // 4294967295, takes 10 characters, so 31 are ample.
    ssize_t n = lgetxattr(posix.c_str(), kXattrAtributs, buf, sizeof buf - 1);
    if (n <= 0) return 0;
    buf[n] = '\0';
    return static_cast<DWORD>(strtoul(buf, nullptr, 10));
}

// Writes the stored attributes; removing them where nothing is stored always succeeds.
bool EscriuDesats(const std::string &posix, DWORD valor)
{
    if (valor == 0)
    {
        // ENODATA means there was nothing to remove, and ENOTSUP that the file system could not
        // have held a value; either way the wanted state is already there.
        if (lremovexattr(posix.c_str(), kXattrAtributs) == 0 || errno == ENODATA || errno == ENOTSUP)
            return true;
        KxFixaErrorDesDErrno();
        return false;
    }
    std::string text = std::to_string(valor);
    if (lsetxattr(posix.c_str(), kXattrAtributs, text.data(), text.size(), 0) == 0) return true;
    // These two errors say that this entry cannot hold such an attribute at all, so callers get a
    // distinct code rather than a general access error.
    if (errno == ENOTSUP || errno == EPERM)
        SetLastError(ERROR_NOT_SUPPORTED);
    else
        KxFixaErrorDesDErrno();
    return false;
}

// Tests a new opening against the handles already open on the same file, in both directions: the
// new access must be shared by the old handle, and the old access by the new one. The caller must
// hold g_mutex. For example, with a handle open for writing that shares reading, a new reader that
// shares just reading is refused, because it does not share the writing already under way. A
// reader that shares both is accepted. Handles opened without read or write access conflict with
// nothing here.
bool EsSomeBloquejat(const struct stat &st, DWORD acces_nou, DWORD compartir_nou, FitxerHandle *excepte)
{
    for (FitxerHandle *f : g_oberts)
    {
        // Device and inode are compared, not paths, so hard links and links to the same file count
        // as one file.
        if (f == excepte || f->dev != st.st_dev || f->ino != st.st_ino) continue;
        bool llegeix = acces_nou & (GENERIC_READ | GENERIC_ALL);
        bool escriu = acces_nou & (GENERIC_WRITE | GENERIC_ALL);
        bool f_llegeix = f->acces & (GENERIC_READ | GENERIC_ALL);
        bool f_escriu = f->acces & (GENERIC_WRITE | GENERIC_ALL);
        if ((llegeix && !(f->compartir & FILE_SHARE_READ)) ||
            (escriu && !(f->compartir & FILE_SHARE_WRITE)) ||
            (f_llegeix && !(compartir_nou & FILE_SHARE_READ)) ||
            (f_escriu && !(compartir_nou & FILE_SHARE_WRITE)))
            return true;
    }
    return false;
}

// True while a handle of this process keeps the file of that status from being deleted or moved.
bool FitxerBloquejat(const struct stat &st)
{
    // Takes g_mutex itself, unlike EsSomeBloquejat, so it must be called without it.
    std::lock_guard<std::mutex> lock(g_mutex);
    for (FitxerHandle *f : g_oberts)
        if (f->dev == st.st_dev && f->ino == st.st_ino && !(f->compartir & FILE_SHARE_DELETE)) return true;
    return false;
}

// Read-only means different things by type. A folder uses the stored attribute, since its write
// bit governs the entries inside it; a link is not read-only; another file is read-only when its
// owner lacks the write bit.
bool EsReadOnly(const struct stat &st, const std::string &posix)
{
    if (S_ISDIR(st.st_mode)) return LlegeixDesats(posix) & FILE_ATTRIBUTE_READONLY;
    if (S_ISLNK(st.st_mode)) return false;
    return !(st.st_mode & S_IWUSR);
}

// Copies the bytes of one open file into another through `buf`.
bool CopiaBytes(int origen, int desti, std::vector<char> &buf)
{
    // Copies from the current positions until a read succeeds with no bytes, which is the end of
    // the source. On failure the callers take the cause from errno, so they save it before making
    // other calls.
    for (;;)
    {
        size_t llegits, escrits;
        if (!KxLlegeixDescriptor(origen, buf.data(), buf.size(), llegits)) return false;
        if (llegits == 0) return true;
        if (!KxEscriuDescriptor(desti, buf.data(), llegits, escrits)) return false;
    }
}

// The source of a copy opened to read it, unless a handle of this process keeps it from being read
// (as Windows would): -1 with the last error.
int ObreOrigenCopia(const std::string &origen, const struct stat &so)
{
    {
        // The copy is checked as a reader that shares everything, so what can refuse it is an open
        // handle that does not share reading. The block ends before the file is opened, so the
        // lock is not held during the open.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (EsSomeBloquejat(so, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr))
        {
            SetLastError(ERROR_SHARING_VIOLATION);
            return -1;
        }
    }
    const int in = KxObreDescriptor(origen.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) KxFixaErrorDesDErrno();
    return in;
}

// The full Windows name of a path as the registry keeps it for pending operations.
bool NomPendent(LPCSTR nom, std::string &text)
{
    std::string complet;
    if (!KxCamiComplet(nom, complet)) return false;
    text = "\\??\\" + complet;
    return true;
}

// Adds a move or delete to the registry list of pending operations; no file is touched here. The
// list is a run of source and destination texts in pairs, and an empty destination stands for a
// delete, which is what a null or empty `nou` records.
bool RegistraOperacioPendent(LPCSTR existent, LPCSTR nou, DWORD flags)
{
    std::string origen, desti;
    if (!NomPendent(existent, origen))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (nou && *nou)
    {
        if (!NomPendent(nou, desti))
        {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        // The leading "!" marks, in the pending list, a destination that may be replaced.
        if (flags & MOVEFILE_REPLACE_EXISTING) desti = "!" + desti;
    }
    HKEY clau;
    LONG r =
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, nullptr,
                       REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &clau, nullptr);
    if (r != ERROR_SUCCESS)
    {
        SetLastError(static_cast<DWORD>(r));
        return false;
    }
    const char *valor = "PendingFileRenameOperations";
    std::string dades;
    DWORD tipus = 0, mida = 0;
    // The first query asks for the type and size alone. A missing value, one of another type or an
    // empty one leaves `dades` empty, and the list starts with the new pair.
    if (RegQueryValueEx(clau, valor, nullptr, &tipus, nullptr, &mida) == ERROR_SUCCESS &&
        tipus == REG_MULTI_SZ && mida > 0)
    {
        dades.resize(mida);
        if (RegQueryValueEx(clau, valor, nullptr, &tipus, reinterpret_cast<BYTE *>(dades.data()), &mida) !=
            ERROR_SUCCESS)
            dades.clear();
        dades.resize(mida);
        // Keep the pairs (source, destination or empty), without the list's final empty text.
        std::string parells;
        size_t p = 0;
        // The list cannot be cut at the first empty text, because deletes have an empty
        // destination; it is walked two texts at a time and ends where a source would be empty.
        // For "A", "B", "C", "" and the final terminator, the first round keeps A with B, the
        // second keeps C with its empty destination, and the third finds the final terminator and
        // stops.
        while (p < dades.size() && dades[p] != '\0')
        {
            size_t fi_origen = dades.find('\0', p);
            if (fi_origen == std::string::npos) break;
            size_t fi_desti = dades.find('\0', fi_origen + 1);
            // A destination that lacks its terminator runs to the end of the data; the terminator
            // is added again below.
            if (fi_desti == std::string::npos) fi_desti = dades.size();
            parells.append(dades, p, fi_desti - p);
            parells += '\0';
            p = fi_desti + 1;
        }
        dades = parells;
    }
    // The new pair goes after the kept ones, so earlier operations stay first. The last zero is
    // the empty text that closes the list; a delete therefore ends in three zeros: after the
    // source, for the empty destination and for the list.
    dades += origen;
    dades += '\0';
    dades += desti;
    dades += '\0';
    dades += '\0';
    r = RegSetValueEx(clau, valor, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>(dades.data()),
                      static_cast<DWORD>(dades.size()));
    RegCloseKey(clau);
    if (r != ERROR_SUCCESS)
    {
        SetLastError(static_cast<DWORD>(r));
        return false;
    }
    return true;
}
} // namespace

// Chooses between the two Windows errors for a missing entry by looking at its parent. For
// "/a/b/c" the answer is file not found if "/a/b" is a folder, otherwise path not found. A name
// without a slash, or directly under the root, is judged by "/".
DWORD KxErrorInexistent(const std::string &posix)
{
    size_t b = posix.find_last_of('/');
    std::string pare = b == std::string::npos || b == 0 ? std::string("/") : posix.substr(0, b);
    struct stat st;
    if (stat(pare.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// Uses lstat, while handles record the inode of the file they opened, so a link is not held back
// by a handle open on its target. An entry that cannot be looked at counts as not locked, leaving
// the call that follows to report its error.
bool KxFitxerBloquejat(const std::string &posix)
{
    struct stat st;
    if (lstat(posix.c_str(), &st) != 0) return false;
    return FitxerBloquejat(st);
}

// Builds the Windows attributes from three sources: the type and mode in `st`, the stored extended
// attribute, and the name. `st` must describe the entry itself, as lstat does, or links are not
// recognised.
DWORD KxAtributsPosix(const std::string &posix, const struct stat &st, const std::string &nom)
{
    DWORD a = 0;
    if (S_ISLNK(st.st_mode))
    {
        a |= FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat desti;
        // A link to a folder shows as a folder too, so that callers can enter it. A broken link
        // gets the reparse point bit without the folder bit.
        if (stat(posix.c_str(), &desti) == 0 && S_ISDIR(desti.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    }
    else
    {
        DWORD desats = LlegeixDesats(posix);
        if (S_ISDIR(st.st_mode))
            a |= FILE_ATTRIBUTE_DIRECTORY | (desats & FILE_ATTRIBUTE_READONLY);
        else if (!(st.st_mode & S_IWUSR))
            a |= FILE_ATTRIBUTE_READONLY;
        // The mask keeps stray bits in the stored number from reaching the caller.
        a |= desats & kAtributsDesats;
    }
    // Names that begin with a dot are hidden by POSIX custom, whatever is stored. The length test
    // leaves out "." itself, and ".." is excluded by name.
    if (nom.size() > 1 && nom[0] == '.' && nom != "..") a |= FILE_ATTRIBUTE_HIDDEN;
    // Windows reports FILE_ATTRIBUTE_NORMAL when no other attribute is set, rather than 0.
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// Reads the times of the entry itself, links not followed. Null output pointers are skipped, and
// on failure errno holds the cause for the caller.
bool KxTempsPosix(const std::string &posix, FILETIME *creacio, FILETIME *acces, FILETIME *escriptura)
{
    struct statx stx;
    if (statx(AT_FDCWD, posix.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return false;
    auto ts = [](const struct statx_timestamp &t)
    {
        struct timespec s;
        s.tv_sec = static_cast<time_t>(t.tv_sec);
        s.tv_nsec = static_cast<long>(t.tv_nsec);
        return KxFileTimeDeTimespec(s);
    };
    if (acces) *acces = ts(stx.stx_atime);
    if (escriptura) *escriptura = ts(stx.stx_mtime);
    if (creacio)
    {
        unsigned char buf[8];
        // The creation time has three sources in order: the value stored by SetFileTime, the birth
        // time if the file system reports one, and the last write. A stored value that is not
        // exactly 8 bytes long is passed over.
        if (lgetxattr(posix.c_str(), kXattrCreacio, buf, sizeof buf) == 8)
        {
            // Read from the last byte down, so the result does not depend on the machine's byte
            // order: bytes 01 02 followed by zeros give 0x0201.
            uint64_t v = 0;
            for (int i = 7; i >= 0; --i)
                v = (v << 8) | buf[i];
            *creacio = KxFileTimeDe64(v);
        }
        else if (stx.stx_mask & STATX_BTIME)
            *creacio = ts(stx.stx_btime);
        else
            *creacio = ts(stx.stx_mtime);
    }
    return true;
}

// Checks access in the style of the C runtime, where 2 in `mode` asks for writing, 4 for reading
// and 0 for existence. Errors go to errno, not to the last error.
int KxAccesFitxer(const char *nom, int mode)
try
{
    std::string posix;
    KX_ESTAT_RUTA estat;
    if (!nom || !*nom || !KxRutaAPosix(nom, posix, &estat))
    {
        errno = ENOENT;
        return -1;
    }
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    struct stat st;
    if (KxStatRuta(posix, estat, &st) != 0) return -1;
    // Tested apart from access(), which lets root write whatever the mode says; a read-only file
    // must look read-only to root as well. Folders are exempt because their write bit is not the
    // read-only attribute.
    if ((mode & 2) && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR))
    {
        errno = EACCES;
        return -1;
    }
    if ((mode & 4) && access(posix.c_str(), R_OK) != 0) return -1;
    if ((mode & 2) && access(posix.c_str(), W_OK) != 0) return -1;
    return 0;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(-1);
}

// Follows links, so the result describes the target. A null `estat` is reported like an empty
// name, with ENOENT.
int KxEstatFitxer(const char *nom, struct stat *estat)
try
{
    std::string posix;
    if (!nom || !*nom || !estat || !KxRutaAPosix(nom, posix))
    {
        errno = ENOENT;
        return -1;
    }
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return stat(posix.c_str(), estat);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(-1);
}

BOOL KxFitxerNomesPropietari(LPCSTR nom)
try
{
    std::string posix;
    if (!nom || !*nom || !KxRutaAPosix(nom, posix))
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Sets the mode to 0600 exactly: group and other permissions go, and so do execute bits.
    if (chmod(posix.c_str(), S_IRUSR | S_IWUSR) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

bool KxEscrivibleAltresUsuaris(LPCSTR nom)
{
    bool carpeta;
    int salt;
    // An empty text from the full check means that no such path was found. The two outputs are
    // required by that function and dropped here.
    return !KxCamiEscrivibleAltresUsuaris(nom, &carpeta, &salt).empty();
}

namespace
{
// True when the path belongs to a user other than root and the one running the program: its
// owner may change it whatever its permissions say.
bool DAltreUsuari(const struct stat &st)
{
    return st.st_uid != 0 && st.st_uid != geteuid();
}

// True when users other than the owner may write the path, when it belongs to another user, or
// when it cannot be looked at.
bool EscriptibleAltres(const std::string &cami, struct stat *st)
{
    // The stat comes first because the other tests read what it fills. Group write counts as well:
    // 0775 and 0757 are reported and 0755 is not, unless the owner is another user.
    return stat(cami.c_str(), st) != 0 || (st->st_mode & (S_IWGRP | S_IWOTH)) != 0 || DAltreUsuari(*st);
}

// The parent as text, without looking at the disk: "/a/b" gives "/a", "/a" gives "/", and "a"
// gives ".". The root gives itself, so loops that climb must test for "/" and ".".
std::string CarpetaDe(const std::string &posix)
{
    const size_t barra = posix.find_last_of('/');
    return barra == std::string::npos ? "." : barra == 0 ? "/" : posix.substr(0, barra);
}

// The first folder above `carpeta` (an existing folder), along the path as written and along its
// real one, that users other than its owner may write without the sticky bit, or that belongs to
// another user: they could put another folder in place of the one below it. Empty when there is
// none.
std::string SuperiorEscriptible(const std::string &carpeta)
{
    char real[PATH_MAX];
    // Both routes are walked because they can pass through different folders when a link lies on
    // the way. If realpath fails, the path as written is walked alone.
    std::vector<std::string> camins{carpeta};
    if (realpath(carpeta.c_str(), real) && carpeta != real) camins.emplace_back(real);
    for (std::string cami : camins)
        while (cami != "/" && cami != ".")
        {
            // The climb starts at the parent: the caller has already tested `carpeta` itself.
            cami = CarpetaDe(cami);
            struct stat st;
            // The sticky bit stops users from renaming entries they do not own, so /tmp with mode
            // 1777 and owned by root is accepted. Its owner is not bound by the bit, hence the
            // second test.
            if (EscriptibleAltres(cami, &st) && (!(st.st_mode & S_ISVTX) || DAltreUsuari(st))) return cami;
        }
    return "";
}
} // namespace

// Looks for somewhere along a name that other users could change, following links one at a time.
// Returns that path in Windows form, or an empty text when none is found. `carpeta` tells whether
// it is a folder that holds the name, `salt` how many links were followed to reach it, and
// `superior`, which may be null, whether it lies above the immediate folder.
std::string KxCamiEscrivibleAltresUsuaris(LPCSTR nom, bool *carpeta, int *salt, bool *superior)
{
    *carpeta = false;
    *salt = 0;
    bool superior_local;
    // A local stands in for the optional output, so the code below can write it without testing.
    if (!superior) superior = &superior_local;
    *superior = false;
    std::string posix;
    // A name that cannot be translated is returned as the finding, with "?" for a null or empty
    // one, because an empty result would mean that nothing was found.
    if (!nom || !*nom || !KxRutaAPosix(nom, posix)) return nom && *nom ? nom : "?";
    // A chain longer than the system follows is refused as the system would refuse it.
    for (; *salt < 40; ++*salt)
    {
        // The folder that holds the name, or, when it is missing, the nearest one above that
        // exists: whoever may write there may put the name in place.
        std::string dins = CarpetaDe(posix);
        struct stat st;
        // Climbs just while the folder is missing. Another failure, such as no permission, ends
        // the loop, and EscriptibleAltres then reports the folder because it cannot be looked at.
        while (stat(dins.c_str(), &st) != 0 && errno == ENOENT && dins != "/" && dins != ".")
        {
            dins = CarpetaDe(dins);
            *superior = true;
        }
        // The sticky bit is not excused for the folder that holds the name, since anyone who may
        // write there can create a name that is still missing.
        if (EscriptibleAltres(dins, &st))
        {
            *carpeta = true;
            return KxRutaAWindows(dins);
        }
        const std::string amunt = SuperiorEscriptible(dins);
        if (!amunt.empty())
        {
            *carpeta = *superior = true;
            return KxRutaAWindows(amunt);
        }
        *superior = false;
        // A missing name is acceptable at this point, since its folders have passed; other
        // failures report the path itself.
        if (lstat(posix.c_str(), &st) != 0) return errno == ENOENT ? std::string() : KxRutaAWindows(posix);
        // The end of the chain: a real file or folder is judged by its own mode and owner.
        if (!S_ISLNK(st.st_mode))
            return EscriptibleAltres(posix, &st) ? KxRutaAWindows(posix) : std::string();
        char desti[PATH_MAX];
        // readlink adds no terminator, so the text is built from the length it returns.
        const ssize_t n = readlink(posix.c_str(), desti, sizeof desti - 1);
        if (n <= 0) return KxRutaAWindows(posix);
        std::string seguent(desti, static_cast<size_t>(n));
        // A relative target starts from the folder of the link, not from the current one: a link
        // "/a/b" to "../c" continues with "/a/../c". The next round checks the folders of the new
        // path in turn.
        posix = seguent[0] == '/' ? seguent : dins + "/" + seguent;
    }
    // Forty links were followed without reaching an end, so the path reached is reported.
    return KxRutaAWindows(posix);
}

int KxCanviaHoresFitxer(const char *nom, const struct utimbuf *hores)
try
{
    std::string posix;
    if (!nom || !*nom || !KxRutaAPosix(nom, posix))
    {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (stat(posix.c_str(), &st) != 0) return -1;
    // POSIX lets the owner change the times of a file without write permission, so the read-only
    // case is refused here by hand.
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    {
        errno = EACCES;
        return -1;
    }
    // A null `hores` sets both times to the present, as utime defines.
    return utime(posix.c_str(), hores);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(-1);
}

bool KxMateixFitxerFisic(const char *a, const char *b)
try
{
    std::string pa, pb;
    struct stat sa, sb;
    // Links are followed on both sides, and device and inode must both match, since inode numbers
    // repeat between file systems. A name that is missing or cannot be translated gives false,
    // even when compared with itself.
    return a && b && *a && *b && KxRutaAPosix(a, pa) && KxRutaAPosix(b, pb) && stat(pa.c_str(), &sa) == 0 &&
           stat(pb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(false);
}

// Opens or makes a file in four stages: checks against the existing entry, choice of the open
// flags, the open itself with the handle's registration, and last the changes to the file, namely
// truncation and stored attributes. The security attributes and the template handle are ignored.
HANDLE CreateFile(LPCSTR nom, DWORD acces, DWORD compartir, const struct _SECURITY_ATTRIBUTES *,
                  DWORD disposicio, DWORD flags, HANDLE)
try
{
    std::string posix;
    KX_ESTAT_RUTA estat;
    if (!Resol(nom, posix, &estat)) return INVALID_HANDLE_VALUE;
    struct stat st;
    bool existeix = KxStatRuta(posix, estat, &st) == 0;
    bool escriu = acces & (GENERIC_WRITE | GENERIC_ALL);
    bool llegeix = acces & (GENERIC_READ | GENERIC_ALL);
    if (disposicio < CREATE_NEW || disposicio > TRUNCATE_EXISTING)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (existeix)
    {
        if (disposicio == CREATE_NEW)
        {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        // A folder opens just with FILE_FLAG_BACKUP_SEMANTICS, as on Windows, and without write
        // access, which POSIX does not give on folders.
        if (S_ISDIR(st.st_mode) && (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || escriu))
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // CREATE_ALWAYS and TRUNCATE_EXISTING discard the contents even when no write access was
        // asked for, so a read-only file refuses them too.
        if ((escriu || disposicio == CREATE_ALWAYS || disposicio == TRUNCATE_EXISTING) &&
            EsReadOnly(st, posix))
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        if (EsSomeBloquejat(st, acces, compartir, nullptr))
        {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
    }
    else if (disposicio == OPEN_EXISTING || disposicio == TRUNCATE_EXISTING)
    {
        SetLastError(KxErrorInexistent(posix));
        return INVALID_HANDLE_VALUE;
    }

    // A call that asks for neither reading nor writing also ends up with O_RDONLY, the least that
    // open offers; the later O_PATH attempt covers files it may not read.
    int of = escriu && llegeix ? O_RDWR : (escriu ? O_WRONLY : O_RDONLY);
    if (existeix && S_ISDIR(st.st_mode)) of = O_RDONLY | O_DIRECTORY;
    of |= O_CLOEXEC;
    switch (disposicio)
    {
    case CREATE_NEW:
        // O_EXCL lets the system decide: if another process makes the file after the check above,
        // the open fails with EEXIST instead of taking over that file.
        of |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
        of |= O_CREAT;
        break;
    default:
        break;
    }
    // Truncated once the handle is made: a call that fails leaves the file's bytes.
    const bool trunca = disposicio == CREATE_ALWAYS || disposicio == TRUNCATE_EXISTING;
    // Truncation needs a descriptor open for writing.
    if (trunca && (of & O_ACCMODE) == O_RDONLY) of = (of & ~O_ACCMODE) | O_RDWR;
    // The handle is made before the file is opened, so that running out of memory leaves no file.
    std::unique_ptr<FitxerHandle> f(new FitxerHandle);
    f->posix = posix;
    // The mode matters only if the file is made now. A new file with 0444 can still be written
    // through this descriptor, since permissions are checked when it is opened.
    mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = KxObreDescriptor(posix.c_str(), of, mode);
    // For a caller that wants just attributes or times, O_PATH gives a descriptor without needing
    // read permission on the file. Callers that asked to read or write keep the EACCES.
    if (fd < 0 && errno == EACCES && (of & O_ACCMODE) == O_RDONLY && !llegeix)
        fd = KxObreDescriptor(posix.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            SetLastError(KxErrorInexistent(posix));
        else if (errno == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            KxFixaErrorDesDErrno();
        return INVALID_HANDLE_VALUE;
    }
    f->fd = fd;
    // Identity is taken from the descriptor, because the earlier status is unset for a new file
    // and may describe another one if the name was replaced meanwhile.
    fstat(fd, &st);
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    f->acces = acces;
    f->compartir = compartir;
    f->carpeta = S_ISDIR(st.st_mode);
    HANDLE h = INVALID_HANDLE_VALUE;
    try
    {
        {
            // The object enters the set with its identity and modes already filled in, since other
            // threads may read them as soon as the lock is released.
            std::lock_guard<std::mutex> lock(g_mutex);
            g_oberts.insert(f.get());
        }
        h = KxRegistraHandle(f.get());
    }
    catch (const std::bad_alloc &)
    {
        // The descriptor and its mark go with the failure (a file left marked open could not be
        // replaced or deleted for the rest of the process), and so does a file made here.
        f.reset();
        if (!existeix) unlink(posix.c_str());
        throw;
    }
    // From here the registered handle owns the object, so later failures must go through
    // CloseHandle.
    f.release();
    if (trunca && !KxCanviaMidaDescriptor(fd, 0))
    {
        // The error is kept in a local because CloseHandle may set another one.
        const DWORD e = KxFixaErrorDesDErrno();
        CloseHandle(h);
        SetLastError(e);
        return INVALID_HANDLE_VALUE;
    }
    if (!existeix)
    {
        // Attributes in `flags` apply to a file made by this call; an existing file keeps its own.
        DWORD desats = flags & kAtributsDesats;
        if (desats) EscriuDesats(posix, desats);
    }
    // Success also sets the last error: with these two dispositions, ERROR_ALREADY_EXISTS is how
    // the caller learns that the file was there before.
    SetLastError(existeix && (disposicio == CREATE_ALWAYS || disposicio == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
    return h;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(INVALID_HANDLE_VALUE);
}

BOOL ReadFile(HANDLE h, void *buffer, DWORD n, DWORD *llegits, struct _OVERLAPPED *overlapped)
{
    FitxerHandle *f = Fitxer(h);
    // Cleared before the checks, so a caller that ignores the result does not use an old count. At
    // the end of the file the call succeeds with a count of 0.
    if (llegits) *llegits = 0;
    if (!f) return FALSE;
    if (overlapped || !buffer || !(f->acces & (GENERIC_READ | GENERIC_ALL)))
    {
        // Invalid arguments take precedence over missing access. Overlapped reads are not
        // supported and are refused rather than done synchronously.
        SetLastError(overlapped || !buffer ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    size_t fet;
    bool ok = KxLlegeixDescriptor(f->fd, buffer, n, fet);
    if (llegits) *llegits = static_cast<DWORD>(fet);
    if (!ok)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL WriteFile(HANDLE h, const void *buffer, DWORD n, DWORD *escrits, struct _OVERLAPPED *overlapped)
{
    FitxerHandle *f = Fitxer(h);
    if (escrits) *escrits = 0;
    if (!f) return FALSE;
    // A null buffer is accepted when there are no bytes to write, unlike in ReadFile.
    if (overlapped || (!buffer && n) || !(f->acces & (GENERIC_WRITE | GENERIC_ALL)))
    {
        SetLastError(overlapped || (!buffer && n) ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    size_t fet;
    bool ok = KxEscriuDescriptor(f->fd, buffer, n, fet);
    if (escrits) *escrits = static_cast<DWORD>(fet);
    if (!ok)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE h)
{
    FitxerHandle *f = Fitxer(h);
    if (!f) return FALSE;
    // fsync returns once the system has passed the file's data and metadata to the device, not
    // just to its cache.
    if (fsync(f->fd) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE h, DWORD *alta)
{
    FitxerHandle *f = Fitxer(h);
    if (!f) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(f->fd, &st) != 0)
    {
        KxFixaErrorDesDErrno();
        return INVALID_FILE_SIZE;
    }
    // Folders report 0 instead of the size of their listing. A file of 5 GiB, 0x140000000 bytes,
    // gives 1 in `alta` and returns 0x40000000.
    uint64_t mida = f->carpeta ? 0 : static_cast<uint64_t>(st.st_size);
    if (alta) *alta = static_cast<DWORD>(mida >> 32);
    // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE, so callers tell a real size from a
    // failure by the last error, which must be cleared.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(mida & 0xFFFFFFFFu);
}

DWORD SetFilePointer(HANDLE h, LONG distancia, LONG *distancia_alta, DWORD metode)
{
    FitxerHandle *f = Fitxer(h);
    if (!f) return INVALID_SET_FILE_POINTER;
    // With a high half the two form one signed 64-bit distance. The low half is made unsigned
    // first, or its sign would overwrite the high bits: high 0 with low 0xFFFFFFFF means
    // 4294967295, and high -1 with the same low means -1. Without a high half the distance is a
    // signed 32-bit number.
    int64_t d = distancia_alta
                    ? (static_cast<int64_t>(*distancia_alta) << 32) | static_cast<uint32_t>(distancia)
                    : static_cast<int64_t>(distancia);
    int whence = metode == FILE_BEGIN ? SEEK_SET : (metode == FILE_CURRENT ? SEEK_CUR : SEEK_END);
    // Methods above FILE_END were mapped to SEEK_END just above; they are refused here before that
    // value is used.
    if (metode > FILE_END)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t base = whence == SEEK_SET ? 0 : lseek(f->fd, 0, whence);
    // A negative base is a failed lseek and takes its error from errno; a negative sum is a move
    // to before the start, which has a Windows error of its own.
    if (base < 0 || base + d < 0)
    {
        SetLastError(base < 0 ? KxErrorWindowsDeErrno(errno) : ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    off_t p = lseek(f->fd, static_cast<off_t>(base + d), SEEK_SET);
    if (p < 0)
    {
        KxFixaErrorDesDErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (distancia_alta)
        *distancia_alta = static_cast<LONG>(static_cast<uint64_t>(p) >> 32);
    else if (p > 0xFFFFFFFFLL)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Cleared for the same reason as in GetFileSize: a position whose low half is 0xFFFFFFFF looks
    // like INVALID_SET_FILE_POINTER.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<uint64_t>(p) & 0xFFFFFFFFu);
}

BOOL SetEndOfFile(HANDLE h)
{
    FitxerHandle *f = Fitxer(h);
    if (!f) return FALSE;
    if (!(f->acces & (GENERIC_WRITE | GENERIC_ALL)))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The new size is the current position, so the caller sets it with SetFilePointer first. A
    // position past the end lengthens the file.
    off_t p = lseek(f->fd, 0, SEEK_CUR);
    if (p < 0 || !KxCanviaMidaDescriptor(f->fd, p))
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileTime(HANDLE h, LPFILETIME creacio, LPFILETIME acces, LPFILETIME escriptura)
{
    FitxerHandle *f = Fitxer(h);
    if (!f) return FALSE;
    if (!KxTempsPosix(f->posix, creacio, acces, escriptura))
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL SetFileTime(HANDLE h, const FILETIME *creacio, const FILETIME *acces, const FILETIME *escriptura)
{
    FitxerHandle *f = Fitxer(h);
    if (!f) return FALSE;
    if (!(f->acces & (GENERIC_WRITE | GENERIC_ALL)))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A null pointer and a time of zero both mean "leave this one as it is".
    auto donat = [](const FILETIME *t) { return t && (t->dwLowDateTime || t->dwHighDateTime); };
    if (donat(acces) || donat(escriptura))
    {
        struct timespec ts[2];
        // UTIME_OMIT makes futimens skip that time, so setting one does not disturb the other.
        ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
        if (donat(acces)) ts[0] = KxTimespecDeFileTime(*acces);
        if (donat(escriptura)) ts[1] = KxTimespecDeFileTime(*escriptura);
        if (futimens(f->fd, ts) != 0)
        {
            KxFixaErrorDesDErrno();
            return FALSE;
        }
    }
    FILETIME actual;
    // The creation time the file already has is not written again (nothing is left behind).
    if (donat(creacio) &&
        !(KxTempsPosix(f->posix, &actual, nullptr, nullptr) && CompareFileTime(&actual, creacio) == 0))
    {
        unsigned char buf[8];
        // POSIX has no call to set a birth time, so it goes into the extended attribute, lowest
        // byte first as KxTempsPosix expects: 0x0201 is stored as 01 02 and six zeros.
        uint64_t v = KxFileTimeA64(*creacio);
        for (int i = 0; i < 8; ++i)
            buf[i] = static_cast<unsigned char>(v >> (8 * i));
        if (fsetxattr(f->fd, kXattrCreacio, buf, sizeof buf, 0) != 0)
        {
            int e = errno;
            SetLastError(e == ENOTSUP || e == EPERM ? ERROR_NOT_SUPPORTED : KxErrorWindowsDeErrno(e));
            return FALSE;
        }
    }
    return TRUE;
}

DWORD GetFileAttributes(LPCSTR nom)
try
{
    std::string posix;
    struct stat st;
    // The entry itself is described: for a link, its own attributes with the folder bit taken from
    // the target.
    if (!EntradaDe(nom, posix, &st)) return INVALID_FILE_ATTRIBUTES;
    return KxAtributsPosix(posix, st, NomDe(posix));
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(INVALID_FILE_ATTRIBUTES);
}

BOOL SetFileAttributes(LPCSTR nom, DWORD atributs)
try
{
    std::string posix;
    struct stat st;
    if (!EntradaDe(nom, posix, &st)) return FALSE;
    // Bits outside the mask, such as FILE_ATTRIBUTE_NORMAL, are dropped without an error.
    DWORD desats = atributs & kAtributsDesats;
    if (S_ISLNK(st.st_mode))
    {
        // A link has no permissions of its own and cannot hold extended attributes here.
        if (desats || (atributs & FILE_ATTRIBUTE_READONLY))
        {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        return TRUE;
    }
    if (S_ISDIR(st.st_mode))
        desats |= atributs & FILE_ATTRIBUTE_READONLY;
    else
    {
        mode_t m = st.st_mode & 07777;
        // Read-only takes the write bit from owner, group and others; clearing it gives back the
        // owner's alone. So 0664 becomes 0444 and then 0644.
        mode_t nou = (atributs & FILE_ATTRIBUTE_READONLY) ? (m & ~static_cast<mode_t>(0222)) : (m | S_IWUSR);
        if (nou != m && chmod(posix.c_str(), nou) != 0)
        {
            KxFixaErrorDesDErrno();
            return FALSE;
        }
    }
    // The stored value is replaced whole, so attributes absent from `atributs` are cleared, and 0
    // removes the extended attribute.
    return EscriuDesats(posix, desats) ? TRUE : FALSE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

// Gives a file just made its attributes. Unlike SetFileAttributes it writes nothing when there is
// nothing to store, since a new file holds no earlier value to clear.
BOOL KxAtributsFitxerNou(const std::string &posix, DWORD atributs)
{
    // The mode it was made with, read from the file: the mask learnt by setting it would, for that
    // moment, let another thread's new file be made without it.
    struct stat st;
    if (lstat(posix.c_str(), &st) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    // The process's mask can leave a new file without the owner's write bit, which would read as
    // read-only; SetFileAttributes puts it back.
    if (!(atributs & FILE_ATTRIBUTE_READONLY) && !(st.st_mode & S_IWUSR))
        return SetFileAttributes(KxRutaAWindows(posix).c_str(), atributs);
    if ((atributs & FILE_ATTRIBUTE_READONLY) && chmod(posix.c_str(), st.st_mode & 07777 & ~static_cast<mode_t>(0222)) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    const DWORD desats = atributs & kAtributsDesats;
    return desats == 0 || EscriuDesats(posix, desats) ? TRUE : FALSE;
}

// The same job through an open descriptor, so it acts on that very file even if its name has since
// changed.
BOOL KxAtributsDescriptorNou(int fd, DWORD atributs)
{
    // The mode it was made with (0666 less the process's mask, or a folder's default ACL), read
    // from the file: the mask learnt by setting it would, for that moment, let another thread's
    // new file be made without it.
    struct stat st;
    if (fstat(fd, &st) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    const mode_t inicial = st.st_mode & 07777;
    const mode_t nou =
        (atributs & FILE_ATTRIBUTE_READONLY) ? (inicial & ~static_cast<mode_t>(0222)) : (inicial | S_IWUSR);
    // Skipped when the mode is already right, as with 0644 and no read-only attribute.
    if (nou != inicial && fchmod(fd, nou) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    const DWORD desats = atributs & kAtributsDesats;
    if (desats == 0) return TRUE;
    const std::string text = std::to_string(desats);
    if (fsetxattr(fd, kXattrAtributs, text.data(), text.size(), 0) == 0) return TRUE;
    if (errno == ENOTSUP || errno == EPERM)
        SetLastError(ERROR_NOT_SUPPORTED);
    else
        KxFixaErrorDesDErrno();
    return FALSE;
}

BOOL DeleteFile(LPCSTR nom)
try
{
    std::string posix;
    struct stat st;
    if (!EntradaDe(nom, posix, &st)) return FALSE;
    struct stat desti;
    // unlink looks at the permissions of the folder and not of the file, so the read-only refusal
    // has to be made here. A link to a folder is refused as a folder would be; RemoveDirectory
    // removes those.
    if (S_ISDIR(st.st_mode) ||
        (S_ISLNK(st.st_mode) && stat(posix.c_str(), &desti) == 0 && S_ISDIR(desti.st_mode)) ||
        EsReadOnly(st, posix))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // POSIX would delete an open file without complaint; this keeps the Windows rule for handles
    // of this process that do not share deletion.
    if (KxFitxerBloquejat(posix))
    {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (unlink(posix.c_str()) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

// First half of a delete in two steps: translates the name and makes the checks, so that
// KxEsborraPreparat has just the unlink left to do. `posix` is left empty on failure.
BOOL KxPreparaEsborrat(LPCSTR nom, std::string &posix)
try
{
    posix.clear();
    struct stat st;
    std::string cami;
    if (!EntradaDe(nom, cami, &st)) return FALSE;
    // Stricter than DeleteFile: links and special files are refused too.
    if (!S_ISREG(st.st_mode) || EsReadOnly(st, cami))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    posix = std::move(cami);
    return TRUE;
}
catch (const std::bad_alloc &)
{
    posix.clear();
    return KxFallaSenseMemoria(FALSE);
}

BOOL KxEsborraPreparat(const std::string &posix)
{
    // An empty path, as a failed preparation leaves it, is not passed to unlink.
    if (!posix.empty() && unlink(posix.c_str()) == 0) return TRUE;
    KxFixaErrorDesDErrno();
    return FALSE;
}

// Counterpart of KxPreparaEsborrat for renames: it translates the name and does not ask that the
// entry exist, since it may be a destination.
BOOL KxPreparaRuta(LPCSTR nom, std::string &posix)
try
{
    posix.clear();
    return Resol(nom, posix) ? TRUE : FALSE;
}
catch (const std::bad_alloc &)
{
    posix.clear();
    return KxFallaSenseMemoria(FALSE);
}

BOOL KxReanomenaPreparat(const std::string &existent, const std::string &nou)
{
    // rename replaces an existing file at the new name in one step and fails across file systems;
    // there is no copy to fall back on here.
    if (!existent.empty() && !nou.empty() && rename(existent.c_str(), nou.c_str()) == 0) return TRUE;
    KxFixaErrorDesDErrno();
    return FALSE;
}

BOOL CreateDirectory(LPCSTR nom, const struct _SECURITY_ATTRIBUTES *)
try
{
    std::string posix;
    if (!Resol(nom, posix)) return FALSE;
    // 0777 is cut down by the process's mask, giving 0755 with the common mask 022.
    if (mkdir(posix.c_str(), 0777) != 0)
    {
        FixaErrorCami();
        return FALSE;
    }
    return TRUE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

BOOL RemoveDirectory(LPCSTR nom)
try
{
    std::string posix;
    struct stat st;
    if (!EntradaDe(nom, posix, &st)) return FALSE;
    if (S_ISLNK(st.st_mode))
    {
        struct stat desti;
        // A link to a folder is removed as a folder, but just the link goes and the target keeps
        // its contents. A broken link or a link to a file is not a directory.
        if (stat(posix.c_str(), &desti) != 0 || !S_ISDIR(desti.st_mode))
        {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        if (unlink(posix.c_str()) != 0)
        {
            KxFixaErrorDesDErrno();
            return FALSE;
        }
        return TRUE;
    }
    if (!S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // rmdir ignores the stored read-only attribute, so it is tested here, along with the roots.
    if (KxEsArrelPosix(posix) || EsReadOnly(st, posix))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (KxFitxerBloquejat(posix))
    {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (rmdir(posix.c_str()) != 0)
    {
        // POSIX allows either code for a folder that still has entries.
        if (errno == ENOTEMPTY || errno == EEXIST)
            SetLastError(ERROR_DIR_NOT_EMPTY);
        else
            KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

// Adds the source's execute bits to the destination and takes none away: from 0755 to 0644 gives
// 0755. Links are followed on both sides.
BOOL KxCopiaPermisExecucio(LPCSTR origen, LPCSTR desti)
try
{
    std::string o, d;
    if (!Resol(origen, o) || !Resol(desti, d)) return FALSE;
    struct stat so, sd;
    if (stat(o.c_str(), &so) != 0 || stat(d.c_str(), &sd) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    // Folders and special files count as success with nothing done, because their execute bits
    // have another meaning or none.
    if (!S_ISREG(so.st_mode) || !S_ISREG(sd.st_mode)) return TRUE;
    const mode_t execucio = so.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH);
    if ((sd.st_mode & execucio) == execucio) return TRUE;
    if (chmod(d.c_str(), (sd.st_mode & 07777) | execucio) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

BOOL CopyFile(LPCSTR existent, LPCSTR nou, BOOL falla_si_existeix)
try
{
    std::string origen, desti;
    if (!Resol(existent, origen) || !Resol(nou, desti)) return FALSE;
    struct stat so, sd;
    // Follows links, so copying a link copies the contents of its target.
    if (stat(origen.c_str(), &so) != 0)
    {
        FixaErrorEntrada(origen);
        return FALSE;
    }
    if (S_ISDIR(so.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool desti_existeix = stat(desti.c_str(), &sd) == 0;
    if (desti_existeix)
    {
        if (falla_si_existeix)
        {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        // Without this test, O_TRUNC below would empty the source before its first byte was read,
        // for example when one name is a link to the other.
        if (so.st_dev == sd.st_dev && so.st_ino == sd.st_ino)
        {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
        if (S_ISDIR(sd.st_mode) || EsReadOnly(sd, desti))
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // The copy is checked as a writer that shares everything, so a handle that does not share
        // writing refuses it. The lock ends with this block, as it must: ObreOrigenCopia takes the
        // same mutex.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (EsSomeBloquejat(sd, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr))
        {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    // Reserved before the copy is made: running out of memory leaves no file.
    std::vector<char> buf(1 << 16);
    const int in = ObreOrigenCopia(origen, so);
    if (in < 0) return FALSE;
    // With falla_si_existeix, O_EXCL also catches a file made by someone else since the check
    // above.
    int out = KxObreDescriptor(
        desti.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (falla_si_existeix ? O_EXCL : 0), 0666);
    if (out < 0)
    {
        // The last error is set before `in` is closed, because close may change errno.
        if (errno == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else if (errno == ENOENT)
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            KxFixaErrorDesDErrno();
        close(in);
        return FALSE;
    }
    bool ok = CopiaBytes(in, out, buf);
    // Saved at once for the same reason; from here on `e` keeps the first failure, and each later
    // step runs only while `ok` holds.
    int e = errno;
    // Windows keeps the source's last-write time and attributes on the copy.
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1] = so.st_mtim;
    // Comes after the bytes, since writing them would move the time forward again.
    if (ok && futimens(out, ts) != 0) ok = false, e = errno;
    // Execute bits are carried over with the rest of the source's mode, so a copied program still
    // runs. The owner's write bit stays for now, because storing attributes needs write
    // permission.
    if (ok && (so.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) && fchmod(out, (so.st_mode & 0777) | S_IWUSR) != 0)
        ok = false, e = errno;
    // Some file systems report a failed write only at close, so its result counts.
    if (close(out) != 0 && ok) ok = false, e = errno;
    close(in);
    if (!ok)
    {
        SetLastError(KxErrorWindowsDeErrno(e));
        return FALSE;
    }
    DWORD desats = LlegeixDesats(origen) & kAtributsDesats;
    // An overwritten destination may hold attributes of its own; writing 0 then removes them, so
    // the copy ends with those of the source.
    if (desats || LlegeixDesats(desti)) EscriuDesats(desti, desats);
    // Last of all, since a read-only file would refuse the attributes written just before.
    if (!(so.st_mode & S_IWUSR)) chmod(desti.c_str(), (so.st_mode & 07777) & ~static_cast<mode_t>(0222));
    return TRUE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

// Copies a regular file under a new name in a folder given by descriptor, so the destination does
// not depend on that folder's path. Unlike CopyFile it does not overwrite, flushes the copy before
// reporting success and removes it on failure.
BOOL KxCopiaFitxerADescriptor(LPCSTR existent, int carpeta_fd, const char *nom)
try
{
    std::string origen;
    if (!Resol(existent, origen)) return FALSE;
    struct stat so;
    if (stat(origen.c_str(), &so) != 0)
    {
        FixaErrorEntrada(origen);
        return FALSE;
    }
    if (!S_ISREG(so.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::vector<char> buf(1 << 16);
    const int in = ObreOrigenCopia(origen, so);
    if (in < 0) return FALSE;
    int out;
    // O_EXCL and O_NOFOLLOW require a name that does not exist yet, not even as a link. An open
    // interrupted by a signal is tried again.
    do
        out = openat(carpeta_fd, nom, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (out < 0 && errno == EINTR);
    if (out < 0)
    {
        KxFixaErrorDesDErrno();
        close(in);
        return FALSE;
    }
    bool ok = CopiaBytes(in, out, buf);
    int e = errno;
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1] = so.st_mtim;
    if (ok && futimens(out, ts) != 0) ok = false, e = errno;
    // Copies the mode but keeps the owner's write bit until the attributes are stored, as in
    // CopyFile.
    if (ok && fchmod(out, (so.st_mode & 07777) | S_IWUSR) != 0) ok = false, e = errno;
    const DWORD desats = LlegeixDesats(origen) & kAtributsDesats;
    if (ok && desats)
    {
        const std::string text = std::to_string(desats);
        // A file system that cannot hold the attributes does not fail the copy; other errors do.
        if (fsetxattr(out, kXattrAtributs, text.data(), text.size(), 0) != 0 && errno != ENOTSUP &&
            errno != EPERM)
            ok = false, e = errno;
    }
    // A read-only original is read-only again when it comes back.
    if (ok && !(so.st_mode & S_IWUSR) && fchmod(out, (so.st_mode & 07777) & ~static_cast<mode_t>(0222)) != 0)
        ok = false, e = errno;
    if (ok && fsync(out) != 0) ok = false, e = errno;
    if (close(out) != 0 && ok) ok = false, e = errno;
    close(in);
    if (!ok)
    {
        // The file was made by this call, as O_EXCL ensures, so a partial copy can be removed by
        // name. `e` still holds the first error after that.
        unlinkat(carpeta_fd, nom, 0);
        SetLastError(KxErrorWindowsDeErrno(e));
        return FALSE;
    }
    return TRUE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

BOOL KxMouFitxerADescriptor(LPCSTR existent, int carpeta_fd, const char *nom)
try
{
    std::string origen;
    KX_ESTAT_RUTA estat_origen;
    if (!Resol(existent, origen, &estat_origen)) return FALSE;
    struct stat so;
    // The entry itself is examined, not its target, because renameat moves a link as a link.
    if (KxLstatRuta(origen, estat_origen, &so) != 0)
    {
        FixaErrorEntrada(origen);
        return FALSE;
    }
    if (S_ISDIR(so.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (FitxerBloquejat(so))
    {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // A folder on another file system gives an error here: unlike MoveFileEx, no copy is
    // attempted.
    if (renameat(AT_FDCWD, origen.c_str(), carpeta_fd, nom) == 0) return TRUE;
    KxFixaErrorDesDErrno();
    return FALSE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}

BOOL MoveFile(LPCSTR existent, LPCSTR nou)
{
    // Without MOVEFILE_REPLACE_EXISTING, a destination that already exists is refused.
    return MoveFileEx(existent, nou, MOVEFILE_COPY_ALLOWED);
}

// Moves or renames an entry. The conditions Windows would impose are checked first, because rename
// would replace the destination or move an open file without asking; a copy followed by a delete
// is used just when the two names lie on different file systems.
BOOL MoveFileEx(LPCSTR existent, LPCSTR nou, DWORD flags)
try
{
    // Comes before the check on `nou`, because a delayed operation without a destination is a
    // valid delete.
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT)
        return RegistraOperacioPendent(existent, nou, flags) ? TRUE : FALSE;
    if (!nou || !*nou)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string origen, desti;
    KX_ESTAT_RUTA estat_origen, estat_desti;
    if (!Resol(existent, origen, &estat_origen) || !Resol(nou, desti, &estat_desti)) return FALSE;
    struct stat so, sd;
    if (KxLstatRuta(origen, estat_origen, &so) != 0)
    {
        FixaErrorEntrada(origen);
        return FALSE;
    }
    if (FitxerBloquejat(so))
    {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (KxLstatRuta(desti, estat_desti, &sd) == 0)
    {
        // Both names lead to one file, typically because the name lookup matched the existing
        // entry despite its case.
        if (so.st_dev == sd.st_dev && so.st_ino == sd.st_ino)
        {
            // The same file under another case: the new name is taken as given.
            std::string complet;
            if (!KxCamiComplet(nou, complet))
            {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return FALSE;
            }
            while (complet.size() > 1 && complet.back() == '\\')
                complet.pop_back();
            size_t b = complet.find_last_of('\\');
            size_t bp = desti.find_last_of('/');
            // The folder comes from the translated path and the last name from the caller's text:
            // with "/d/read.txt" on disk and a new name "C:\\D\\READ.TXT", the destination becomes
            // "/d/READ.TXT".
            desti = desti.substr(0, bp + 1) + KxAnsiAUtf8(complet.substr(b + 1));
            // The case is the same as well, so there is nothing to rename.
            if (desti == origen) return TRUE;
        }
        else
        {
            if (!(flags & MOVEFILE_REPLACE_EXISTING))
            {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            // Replacing works between files alone, even with the flag, and not over a read-only
            // one.
            if (S_ISDIR(sd.st_mode) || S_ISDIR(so.st_mode) || EsReadOnly(sd, desti))
            {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            if (KxFitxerBloquejat(desti))
            {
                SetLastError(ERROR_SHARING_VIOLATION);
                return FALSE;
            }
        }
    }
    if (rename(origen.c_str(), desti.c_str()) == 0) return TRUE;
    // Just a failure across file systems leads to the copy, if the caller allows it. Folders and
    // links are left out because CopyFile refuses the first and would copy the target of the
    // second.
    if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(so.st_mode) || S_ISLNK(so.st_mode))
    {
        FixaErrorCami();
        return FALSE;
    }
    // Another file system: copy, then delete the source.
    if (!CopyFile(existent, nou, FALSE)) return FALSE;
    // The source goes after CopyFile has succeeded. If it cannot be removed the call fails and
    // both files remain.
    if (unlink(origen.c_str()) != 0)
    {
        KxFixaErrorDesDErrno();
        return FALSE;
    }
    return TRUE;
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(FALSE);
}
