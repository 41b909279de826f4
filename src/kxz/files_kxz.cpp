#include "kxz/files_kxz.h"

#include "general/file_system.h"
#include "general/ini.h"
#include "general/sorting.h"
#include "win32/files.h"

#include <cstdio>
#include <cstring>
#include <string>

char *NomProvisionalKXZ(const char *desti)
{
    for (unsigned i = 0; i < 10000; ++i)
    {
        char sufix[16];
        snprintf(sufix, sizeof sufix, ".kx%04u$", i);
        std::string nom = std::string(desti) + sufix;
        if (ComprovaAccesFitxer(nom.c_str(), 0) != 0) return strdup(nom.c_str());
    }
    return nullptr;
}

bool SubstitueixFitxerKXZ(const char *provisional, const char *desti)
{
    return MoveFileEx(provisional, desti, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

void OblidaFitxerINIKXZ(const char *nom)
{
    const char *punt = strrchr(nom, '.');
    if (!punt || strpbrk(punt, "\\/")) return;
    if (ComparaInsensible(punt + 1, "kxm") == 0 || ComparaInsensible(punt + 1, "rel") == 0 ||
        ComparaInsensible(punt + 1, "dsn") == 0)
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom);
}
