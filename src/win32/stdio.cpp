#include "win32/stdio.h"

#include "win32/errors.h"
#include "win32/paths.h"
#include "win32/system_calls.h"
#include "win32/time.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>

namespace
{
struct FluxText
{
    FILE *cru;
    bool fi_ctrlz;
    FluxText *anterior, *seguent;
};

// Every open text stream, linked from here: the C library keeps a stream's cookie where a leak
// check does not look, so that a stream kept open (the message files) would pass for lost.
std::mutex g_mutex_fluxos;
FluxText *g_fluxos = nullptr;

// A new text stream, linked; null when memory runs out.
FluxText *NouFlux()
{
    FluxText *f = new (std::nothrow) FluxText{nullptr, false, nullptr, nullptr};
    if (!f) return nullptr;
    std::lock_guard<std::mutex> l(g_mutex_fluxos);
    f->seguent = g_fluxos;
    if (g_fluxos) g_fluxos->anterior = f;
    g_fluxos = f;
    return f;
}

void AlliberaFlux(FluxText *f)
{
    {
        std::lock_guard<std::mutex> l(g_mutex_fluxos);
        if (f->anterior)
            f->anterior->seguent = f->seguent;
        else
            g_fluxos = f->seguent;
        if (f->seguent) f->seguent->anterior = f->anterior;
    }
    delete f;
}

ssize_t LlegeixText(void *cookie, char *buf, size_t mida)
{
    FluxText *f = static_cast<FluxText *>(cookie);
    if (f->fi_ctrlz) return 0;
    size_t n = 0;
    while (n < mida)
    {
        int c = getc(f->cru);
        if (c == EOF)
        {
            if (ferror(f->cru) && n == 0) return -1;
            break;
        }
        if (c == 0x1A)
        {
            // Ctrl-Z ends a text stream; keep the raw position on it.
            ungetc(c, f->cru);
            f->fi_ctrlz = true;
            break;
        }
        if (c == '\r')
        {
            int s = getc(f->cru);
            if (s == '\n')
                c = '\n';
            else if (s != EOF)
                ungetc(s, f->cru);
        }
        buf[n++] = static_cast<char>(c);
        // The stream is unbuffered: hand over a line at a time at most.
        if (c == '\n') break;
    }
    return static_cast<ssize_t>(n);
}

// A failed write gives 0, never a negative count: the C library takes the count as written and a
// negative one would run its buffer bookkeeping past the buffer.
ssize_t EscriuText(void *cookie, const char *buf, size_t mida)
{
    FluxText *f = static_cast<FluxText *>(cookie);
    size_t inici = 0;
    for (size_t i = 0; i < mida; ++i)
    {
        if (buf[i] == '\n')
        {
            if (i > inici && fwrite(buf + inici, 1, i - inici, f->cru) != i - inici) return 0;
            if (fwrite("\r\n", 1, 2, f->cru) != 2) return 0;
            inici = i + 1;
        }
    }
    if (mida > inici && fwrite(buf + inici, 1, mida - inici, f->cru) != mida - inici) return 0;
    return static_cast<ssize_t>(mida);
}

int BuscaText(void *cookie, off64_t *pos, int origen)
{
    FluxText *f = static_cast<FluxText *>(cookie);
    if (fseeko(f->cru, static_cast<off_t>(*pos), origen) != 0) return -1;
    f->fi_ctrlz = false;
    off_t p = ftello(f->cru);
    if (p < 0) return -1;
    *pos = p;
    return 0;
}

int TancaText(void *cookie)
{
    FluxText *f = static_cast<FluxText *>(cookie);
    int r = f->cru ? fclose(f->cru) : 0;
    AlliberaFlux(f);
    return r;
}

// The C runtime of Windows takes characters that glibc does not know (t, c, n, S, R, T, D and
// the ccs= suffix); keep only what fopen understands.
std::string ModePosix(const char *mode, bool &binari)
{
    std::string m;
    binari = false;
    for (const char *p = mode; *p; ++p)
    {
        if (*p == ',') break;
        if (*p == 'b')
        {
            binari = true;
            continue;
        }
        if (*p == 'r' || *p == 'w' || *p == 'a' || *p == '+' || *p == 'x') m += *p;
    }
    return m;
}
} // namespace

namespace
{
// KxObreFitxerPosix, with what the mapping of a Windows path learnt of the file.
FILE *ObrePosix(const char *posix, const char *mode, const KX_ESTAT_RUTA &estat)
{
    if (!posix || !mode || !*posix)
    {
        errno = EINVAL;
        return nullptr;
    }
    bool binari;
    std::string m = ModePosix(mode, binari);
    if (m.empty())
    {
        errno = EINVAL;
        return nullptr;
    }
    struct stat st;
    if (KxStatRuta(posix, estat, &st) == 0 && S_ISDIR(st.st_mode))
    {
        errno = EACCES;
        return nullptr;
    }
    const std::string mode_binari = m + "b";
    if (binari) return fopen(posix, mode_binari.c_str());
    // The text stream is made before the file is opened: running out of memory leaves no file
    // made or emptied.
    FluxText *f = NouFlux();
    if (!f)
    {
        errno = ENOMEM;
        return nullptr;
    }
    cookie_io_functions_t fn{LlegeixText, EscriuText, BuscaText, TancaText};
    FILE *text = fopencookie(f, m.c_str(), fn);
    if (!text)
    {
        int e = errno;
        AlliberaFlux(f);
        errno = e;
        return nullptr;
    }
    f->cru = fopen(posix, mode_binari.c_str());
    if (!f->cru)
    {
        int e = errno;
        fclose(text);
        errno = e;
        return nullptr;
    }
    // Unbuffered, so that ftell gives the raw position of the file as on Windows.
    setvbuf(text, nullptr, _IONBF, 0);
    if (m[0] == 'a') fseeko(text, 0, SEEK_END);
    return text;
}
} // namespace

FILE *KxObreFitxerPosix(const char *posix, const char *mode)
try
{
    return ObrePosix(posix, mode, KX_ESTAT_RUTA());
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(static_cast<FILE *>(nullptr));
}

bool KxCanviaDataEscripturaStream(FILE *f, const FILETIME &escriptura)
{
    if (!f || fflush(f) != 0) return false;
    const int fd = fileno(f);
    if (fd < 0) return false;
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1] = KxTimespecDeFileTime(escriptura);
    return futimens(fd, ts) == 0;
}

FILE *KxObreFitxerWindows(const char *nom, const char *mode)
try
{
    std::string posix;
    return KxObreFitxerWindowsRuta(nom, mode, posix);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(static_cast<FILE *>(nullptr));
}

FILE *KxObreFitxerWindowsRuta(const char *nom, const char *mode, std::string &posix)
try
{
    KX_ESTAT_RUTA estat;
    // An exclusive creation (unpacking a package makes one per member) expects no file there.
    estat.nom_nou = mode && strchr(mode, 'x');
    if (!KxRutaAPosix(nom, posix, &estat))
    {
        errno = ENOENT;
        return nullptr;
    }
    // A read-only file cannot be written, whoever runs the program.
    struct stat st;
    if (mode && strpbrk(mode, "wa+") && KxStatRuta(posix, estat, &st) == 0 && S_ISREG(st.st_mode) &&
        !(st.st_mode & S_IWUSR))
    {
        errno = EACCES;
        return nullptr;
    }
    return ObrePosix(posix.c_str(), mode, estat);
}
catch (const std::bad_alloc &)
{
    return KxFallaSenseMemoria(static_cast<FILE *>(nullptr));
}

int _fileno(FILE *f)
{
    if (!f)
    {
        errno = EINVAL;
        return -1;
    }
    int fd = fileno(f);
    if (fd < 0) errno = EINVAL;
    return fd;
}

int _chsize_s(int fd, int64_t size)
{
    if (fd < 0)
    {
        errno = EBADF;
        return EBADF;
    }
    if (size < 0)
    {
        errno = EINVAL;
        return EINVAL;
    }
    if (!KxCanviaMidaDescriptor(fd, static_cast<off_t>(size))) return errno;
    return 0;
}
