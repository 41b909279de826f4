/*
 * Stands between the callers and the C allocator: the linker's wrapping sends each wrapped call to
 * its __wrap_ function, which asks HaDeFallar whether to return null or pass the call on to
 * __real_.
 */
#include "alloc_failures.h"

#include <cstddef>

extern "C"
{
    void *__real_malloc(size_t n);
    void *__real_calloc(size_t n, size_t mida);
    void *__real_realloc(void *p, size_t n);
    char *__real_strdup(const char *text);
    void *__wrap_malloc(size_t n);
    void *__wrap_calloc(size_t n, size_t mida);
    void *__wrap_realloc(void *p, size_t n);
    char *__wrap_strdup(const char *text);
}

namespace
{
bool comptant = false;
int64_t comptades = 0;
int64_t falla = -1;

bool HaDeFallar()
{
    if (!comptant) return false;
    // The failing call is counted too, so with falla at 2 the third call fails and the fourth goes
    // through; -1 never matches.
    return comptades++ == falla;
}
} // namespace

void KxIniciaComptaAssignacions(int64_t n)
{
    comptades = 0;
    falla = n;
    comptant = true;
}

int64_t KxAcabaComptaAssignacions()
{
    comptant = false;
    falla = -1;
    return comptades;
}

extern "C"
{
    void *__wrap_malloc(size_t n)
    {
        return HaDeFallar() ? nullptr : __real_malloc(n);
    }

    void *__wrap_calloc(size_t n, size_t mida)
    {
        return HaDeFallar() ? nullptr : __real_calloc(n, mida);
    }

    void *__wrap_realloc(void *p, size_t n)
    {
        return HaDeFallar() ? nullptr : __real_realloc(p, n);
    }

    char *__wrap_strdup(const char *text)
    {
        return HaDeFallar() ? nullptr : __real_strdup(text);
    }
}
