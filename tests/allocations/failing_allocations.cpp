#include "failing_allocations.h"

#include <cerrno>
#include <cstddef>
#include <link.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unwind.h>

// The allocator below the replacements: the sanitizer's when there is one, else the C library's.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_AMB_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KX_AMB_ASAN 1
#endif

extern "C"
{
#ifdef KX_AMB_ASAN
void __sanitizer_print_stack_trace();
void *__interceptor_malloc(size_t);
void *__interceptor_calloc(size_t, size_t);
void *__interceptor_realloc(void *, size_t);
void *__interceptor_reallocarray(void *, size_t, size_t);
int __interceptor_posix_memalign(void **, size_t, size_t);
void *__interceptor_aligned_alloc(size_t, size_t);
char *__interceptor_strdup(const char *);
char *__interceptor_strndup(const char *, size_t);
void __interceptor_free(void *);
#define KX_BAIX(f) __interceptor_##f
#else
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
#define KX_BAIX(f) __libc_##f
#endif
}

namespace
{
thread_local int64_t t_fallida = -1;
thread_local int64_t t_comptades = 0;
thread_local bool t_ha_fallat = false;

// Outside libraries that cannot survive a failed allocation of their own (shapelib's opening and
// reading of a shape write through a null pointer; minizip's opening of an archive leaves the
// caller's stream open, and its opening of a member keeps its read buffer when zlib's allocation
// fails under it; libxml2's evaluation of an XPath reads through a null pointer and loses a node
// set): what a failure there does, no caller can mend, so theirs are neither failed nor counted,
// nor are zlib's while minizip calls it. zlib's own, called by the library, are.
enum TIPUS_TRAM
{
    TRAM_EXCLOS,
    TRAM_ZLIB,
    TRAM_MINIZIP
};
struct TRAM_CODI
{
    uintptr_t inici, fi;
    TIPUS_TRAM tipus;
};
TRAM_CODI g_trams[24];
int g_n_trams = -1;

int AnotaBiblioteca(struct dl_phdr_info *info, size_t, void *)
{
    if (!info->dlpi_name) return 0;
    TIPUS_TRAM tipus;
    if (strstr(info->dlpi_name, "/libshp.so") || strstr(info->dlpi_name, "/libxml2.so"))
        tipus = TRAM_EXCLOS;
    else if (strstr(info->dlpi_name, "/libminizip.so"))
        tipus = TRAM_MINIZIP;
    else if (strstr(info->dlpi_name, "/libz.so"))
        tipus = TRAM_ZLIB;
    else
        return 0;
    for (int i = 0; i < info->dlpi_phnum && g_n_trams < 24; i++)
    {
        const ElfW(Phdr) &p = info->dlpi_phdr[i];
        if (p.p_type == PT_LOAD && (p.p_flags & PF_X))
            g_trams[g_n_trams++] = {info->dlpi_addr + p.p_vaddr, info->dlpi_addr + p.p_vaddr + p.p_memsz, tipus};
    }
    return 0;
}

// Whether the code at `a` belongs to one of those libraries, and to which.
bool TramDe(uintptr_t a, TIPUS_TRAM *tipus)
{
    if (g_n_trams < 0)
    {
        g_n_trams = 0;
        dl_iterate_phdr(AnotaBiblioteca, nullptr);
    }
    for (int i = 0; i < g_n_trams; i++)
        if (a >= g_trams[i].inici && a < g_trams[i].fi)
        {
            *tipus = g_trams[i].tipus;
            return true;
        }
    return false;
}

_Unwind_Reason_Code BuscaMinizip(struct _Unwind_Context *context, void *trobat)
{
    TIPUS_TRAM tipus;
    if (TramDe(_Unwind_GetIP(context), &tipus) && tipus == TRAM_MINIZIP)
    {
        *static_cast<bool *>(trobat) = true;
        return _URC_END_OF_STACK;
    }
    return _URC_NO_REASON;
}

bool DeBibliotecaExclosa(const void *qui)
{
    TIPUS_TRAM tipus;
    if (!TramDe(reinterpret_cast<uintptr_t>(qui), &tipus)) return false;
    if (tipus != TRAM_ZLIB) return true;
    // zlib on minizip's behalf: looked for up the stack.
    bool trobat = false;
    _Unwind_Backtrace(BuscaMinizip, &trobat);
    return trobat;
}

bool Falla(const void *qui = nullptr)
{
    if (t_fallida < 0) return false;
    if (qui && DeBibliotecaExclosa(qui)) return false;
    if (t_comptades++ != t_fallida) return false;
    t_ha_fallat = true;
#ifdef KX_AMB_ASAN
    // By hand, where the failed allocation was made.
    if (getenv("KX_PILA_FALLIDA")) __sanitizer_print_stack_trace();
#endif
    // As the C library's allocator says it: callers such as fopen pass it on.
    errno = ENOMEM;
    return true;
}

void *Reserva(size_t n, const void *qui = nullptr)
{
    return Falla(qui) ? nullptr : KX_BAIX(malloc)(n);
}

void *ReservaAlineada(size_t alineacio, size_t n)
{
    if (Falla()) return nullptr;
#ifdef KX_AMB_ASAN
    void *p = nullptr;
    return __interceptor_posix_memalign(&p, alineacio, n) == 0 ? p : nullptr;
#else
    return __libc_memalign(alineacio, n);
#endif
}

void Allibera(void *p)
{
    KX_BAIX(free)(p);
}
} // namespace

void KxFallaAssignacio(int64_t n)
{
    t_fallida = n;
    t_comptades = 0;
    t_ha_fallat = false;
}

int64_t KxAssignacionsComptades()
{
    return t_comptades;
}

bool KxAssignacioFallida()
{
    return t_ha_fallat;
}

int64_t KxCompteAssignacions(const std::function<void()> &operacio)
{
    // A number no run reaches: everything is counted, nothing fails.
    KxFallaAssignacio(INT64_MAX);
    operacio();
    const int64_t n = KxAssignacionsComptades();
    KxFallaAssignacio(-1);
    return n;
}

extern "C"
{
void *malloc(size_t n)
{
    return Reserva(n, __builtin_return_address(0));
}

void *calloc(size_t a, size_t b)
{
    return Falla(__builtin_return_address(0)) ? nullptr : KX_BAIX(calloc)(a, b);
}

void *realloc(void *p, size_t n)
{
    return Falla(__builtin_return_address(0)) ? nullptr : KX_BAIX(realloc)(p, n);
}

void *reallocarray(void *p, size_t a, size_t b)
{
#ifdef KX_AMB_ASAN
    return Falla() ? nullptr : __interceptor_reallocarray(p, a, b);
#else
    if (b && a > SIZE_MAX / b) return nullptr;
    return Falla() ? nullptr : __libc_realloc(p, a * b);
#endif
}

int posix_memalign(void **p, size_t alineacio, size_t n)
{
    if (Falla()) return ENOMEM;
#ifdef KX_AMB_ASAN
    return __interceptor_posix_memalign(p, alineacio, n);
#else
    *p = __libc_memalign(alineacio, n);
    return *p ? 0 : ENOMEM;
#endif
}

void *aligned_alloc(size_t alineacio, size_t n)
{
    return ReservaAlineada(alineacio, n);
}

char *strdup(const char *s)
{
#ifdef KX_AMB_ASAN
    return Falla() ? nullptr : __interceptor_strdup(s);
#else
    const size_t n = strlen(s) + 1;
    char *c = static_cast<char *>(Reserva(n));
    return c ? static_cast<char *>(memcpy(c, s, n)) : nullptr;
#endif
}

char *strndup(const char *s, size_t maxim)
{
#ifdef KX_AMB_ASAN
    return Falla() ? nullptr : __interceptor_strndup(s, maxim);
#else
    const size_t n = strnlen(s, maxim);
    char *c = static_cast<char *>(Reserva(n + 1));
    if (!c) return nullptr;
    memcpy(c, s, n);
    c[n] = '\0';
    return c;
#endif
}
}

// Every operator new allocates through the replacements above, and every operator delete frees
// through free(): the program's new and delete stay paired.
void *operator new(size_t n)
{
    void *p = Reserva(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void *operator new[](size_t n)
{
    return operator new(n);
}
void *operator new(size_t n, const std::nothrow_t &) noexcept
{
    return Reserva(n ? n : 1);
}
void *operator new[](size_t n, const std::nothrow_t &) noexcept
{
    return Reserva(n ? n : 1);
}
void *operator new(size_t n, std::align_val_t a)
{
    void *p = ReservaAlineada(static_cast<size_t>(a), n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void *operator new[](size_t n, std::align_val_t a)
{
    return operator new(n, a);
}
void *operator new(size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
    return ReservaAlineada(static_cast<size_t>(a), n ? n : 1);
}
void *operator new[](size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
    return ReservaAlineada(static_cast<size_t>(a), n ? n : 1);
}
void operator delete(void *p) noexcept
{
    Allibera(p);
}
void operator delete[](void *p) noexcept
{
    Allibera(p);
}
void operator delete(void *p, size_t) noexcept
{
    Allibera(p);
}
void operator delete[](void *p, size_t) noexcept
{
    Allibera(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    Allibera(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    Allibera(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
    Allibera(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    Allibera(p);
}
void operator delete(void *p, size_t, std::align_val_t) noexcept
{
    Allibera(p);
}
void operator delete[](void *p, size_t, std::align_val_t) noexcept
{
    Allibera(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    Allibera(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    Allibera(p);
}
