#include "kxz/files_kxz.h"

#include "general/folders.h"
#include "general/ini.h"
#include "general/paths.h"
#include "general/sorting.h"

#include <cstring>
#include <string>

FILE *ObreSubstitucioCreantDirectorisKXZ(SUBSTITUCIO_FITXER *s, const char *desti)
{
    // A member that replaces no file is not flushed on its own: unpacking thousands of them must
    // not wait for the disk at each one. A file that is replaced still is.
    s->bolca_fitxer_nou = false;
    FILE *f = ObreSubstitucioFitxer(s, desti, "wb");
    if (f || !desti) return f;
    std::string carpeta = DonaDirectoriDeCami(desti);
    if (carpeta.empty() || CreaCamiDirectoris(carpeta.c_str()) != 0) return nullptr;
    return ObreSubstitucioFitxer(s, desti, "wb");
}

void OblidaFitxerINIKXZ(const char *nom)
{
    const char *punt = strrchr(nom, '.');
    if (!punt || strpbrk(punt, "\\/")) return;
    if (ComparaInsensible(punt + 1, "kxm") == 0 || ComparaInsensible(punt + 1, "rel") == 0 ||
        ComparaInsensible(punt + 1, "dsn") == 0)
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom);
}
