/*
 * Recognises a root from the length and the separators of the text alone, and answers 1 for an
 * empty text as well.
 */
#include "general/path_roots.h"

#include <cstring>

namespace
{
bool EsSep(char c)
{
    return c == '\\' || c == '/';
}
} // namespace

int EsArrelCami(const char *cami)
{
    if (!cami) return 0;
    size_t n = strlen(cami);
    if (n == 0) return 1;
    if (n == 1 && EsSep(cami[0])) return 1;
    if (n == 3 && EsSep(cami[2])) return 1;
    if (n == 2 && cami[1] == ':') return 2;
    if (n >= 5 && EsSep(cami[0]) && EsSep(cami[1]))
    {
        const char *p = cami + 2;
        while (*p && !EsSep(*p))
            ++p;
        // Refuses an empty server name, and "\\srv" and "\\srv\" without a share.
        if (p == cami + 2 || !*p || !p[1]) return 0;
        for (const char *q = p + 1; *q; ++q)
            if (EsSep(*q)) return 0;
        return 1;
    }
    return 0;
}
