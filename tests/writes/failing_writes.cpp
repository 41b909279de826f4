#include "writes/failing_writes.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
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
int __real_rename(const char *, const char *);
int __real_ftruncate(int, off_t);
}

namespace
{
std::atomic<int64_t> g_fallida{-1};
std::atomic<int64_t> g_comptades{0};
std::atomic<bool> g_ha_fallat{false};
std::atomic<int> g_mode{FALLADA_TRANSITORIA};

// The calls counted are only those on files whose path holds this text, when it is not empty.
char g_filtre[256] = "";

bool PassaFiltre(const char *cami)
{
    return !g_filtre[0] || (cami && strstr(cami, g_filtre));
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

// Counts one write-side call; true when it is to fail. `dades`: it writes bytes (or, a flush or
// a close, it has bytes to write).
bool Falla(bool dades)
{
    const int64_t n = g_fallida.load();
    if (n < 0) return false;
    const int64_t k = g_comptades++;
    bool falla;
    if (g_mode.load() == FALLADA_TRANSITORIA)
        falla = k == n;
    else
        falla = k >= n && dades;
    if (falla && !g_ha_fallat.exchange(true))
    {
#ifdef KX_AMB_ASAN
        // By hand: where the first failed call was made.
        static const bool pila = getenv("KX_PILA_FALLIDA") != nullptr;
        if (pila) __sanitizer_print_stack_trace();
#endif
    }
    return falla;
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
    g_comptades = 0;
    g_ha_fallat = false;
    g_mode = mode;
    g_fallida = n;
}

int64_t KxEscripturesComptades()
{
    return g_comptades.load();
}

bool KxEscripturaFallida()
{
    return g_ha_fallat.load();
}

int64_t KxCompteEscriptures(const std::function<void()> &operacio)
{
    KxFallaEscriptura(INT64_MAX);
    operacio();
    const int64_t n = KxEscripturesComptades();
    KxFallaEscriptura(-1);
    return n;
}

extern "C"
{
ssize_t __wrap_write(int fd, const void *b, size_t n)
{
    if (n > 0 && DescriptorEscrivible(fd) && Falla(true))
    {
        errno = ErrorDe();
        return -1;
    }
    return __real_write(fd, b, n);
}

ssize_t __wrap_pwrite(int fd, const void *b, size_t n, off_t o)
{
    if (n > 0 && DescriptorEscrivible(fd) && Falla(true))
    {
        errno = ErrorDe();
        return -1;
    }
    return __real_pwrite(fd, b, n, o);
}

size_t __wrap_fwrite(const void *b, size_t mida, size_t n, FILE *f)
{
    if (mida > 0 && n > 0 && StreamEscrivible(f) && Falla(true))
    {
        FallaStream(f);
        return 0;
    }
    return __real_fwrite(b, mida, n, f);
}

int __wrap_fputs(const char *s, FILE *f)
{
    if (s && *s && StreamEscrivible(f) && Falla(true))
    {
        FallaStream(f);
        return EOF;
    }
    return __real_fputs(s, f);
}

int __wrap_fputc(int c, FILE *f)
{
    if (StreamEscrivible(f) && Falla(true))
    {
        FallaStream(f);
        return EOF;
    }
    return __real_fputc(c, f);
}

int __wrap_putc(int c, FILE *f)
{
    if (StreamEscrivible(f) && Falla(true))
    {
        FallaStream(f);
        return EOF;
    }
    return __real_putc(c, f);
}

int __wrap_vfprintf(FILE *f, const char *format, va_list ap)
{
    if (StreamEscrivible(f) && Falla(true))
    {
        FallaStream(f);
        return -1;
    }
    return __real_vfprintf(f, format, ap);
}

int __wrap_fprintf(FILE *f, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int r;
    if (StreamEscrivible(f) && Falla(true))
    {
        FallaStream(f);
        r = -1;
    }
    else
        r = __real_vfprintf(f, format, ap);
    va_end(ap);
    return r;
}

int __wrap_fflush(FILE *f)
{
    if (f && StreamEscrivible(f) && Falla(Pendent(f)))
    {
        FallaStream(f);
        return EOF;
    }
    return __real_fflush(f);
}

int __wrap_fclose(FILE *f)
{
    if (f && StreamEscrivible(f) && Falla(Pendent(f)))
    {
        const int error = ErrorDe();
        __fpurge(f);
        __real_fclose(f);
        errno = error;
        return EOF;
    }
    return __real_fclose(f);
}

int __wrap_close(int fd)
{
    if (DescriptorEscrivible(fd) && Falla(false))
    {
        const int error = ErrorDe();
        __real_close(fd);
        errno = error;
        return -1;
    }
    return __real_close(fd);
}

int __wrap_fsync(int fd)
{
    if (DescriptorEscrivible(fd) && Falla(false))
    {
        errno = ErrorDe();
        return -1;
    }
    return __real_fsync(fd);
}

int __wrap_fdatasync(int fd)
{
    if (DescriptorEscrivible(fd) && Falla(false))
    {
        errno = ErrorDe();
        return -1;
    }
    return __real_fdatasync(fd);
}

int __wrap_rename(const char *a, const char *b)
{
    if ((PassaFiltre(a) || PassaFiltre(b)) && Falla(false))
    {
        errno = EIO;
        return -1;
    }
    return __real_rename(a, b);
}

int __wrap_ftruncate(int fd, off_t n)
{
    if (DescriptorEscrivible(fd) && Falla(false))
    {
        errno = ErrorDe();
        return -1;
    }
    return __real_ftruncate(fd, n);
}
}
