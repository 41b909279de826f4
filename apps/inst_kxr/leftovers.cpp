#include "inst_kxr/leftovers.h"

#include "general/file_system.h"
#include "general/paths.h"
#include "win32/codepages.h"
#include "win32/process.h"
#include "win32/system_info.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// `nom` is `prefix`, `n` characters that `valid` accepts, then `sufix`, without regard to case.
bool TeForma(const char *nom, const char *prefix, size_t n, int (*valid)(int), const char *sufix)
{
    if (!nom) return false;
    const size_t p = strlen(prefix), s = strlen(sufix), l = strlen(nom);
    if (l != p + n + s) return false;
    if (!KxIgualsSenseCas1252(std::string(nom, p), prefix) || !KxIgualsSenseCas1252(nom + p + n, sufix))
        return false;
    for (size_t i = p; i < p + n; ++i)
        if (!valid(static_cast<unsigned char>(nom[i]))) return false;
    return true;
}

// Deletes the files of the folder that match the pattern and that `es_resta` accepts.
int EsborraDeCarpeta(const char *carpeta, const char *patro, bool (*es_resta)(const char *))
{
    if (!carpeta || !*carpeta) return 0;
    std::string base = carpeta;
    if (base.back() != '\\' && base.back() != '/') base += DonaSeparadorCami(base.c_str(), '\\');
    int esborrats = 0;
    DADES_CERCA_FITXER d{};
    d.handle_cerca = INVALID_HANDLE_VALUE;
    for (int r = TrobaPrimerFitxer((base + patro).c_str(), &d); r == 0; r = TrobaSeguentFitxer(&d))
        if (!(d.atributs & FA_DIREC) && es_resta(d.nom) && EsborraFitxer((base + d.nom).c_str()) == 0)
            ++esborrats;
    TancaCercaFitxers(&d);
    return esborrats;
}
} // namespace

bool EsNomRestaCopia(const char *nom, DWORD *proces)
{
    // "~kx" + process (one to eight hexadecimal digits) + "_" + counter (one to five) + ".tmp".
    if (!nom) return false;
    const size_t l = strlen(nom);
    if (l < 10 || !KxIgualsSenseCas1252(std::string(nom, 3), "~kx") ||
        !KxIgualsSenseCas1252(nom + l - 4, ".tmp"))
        return false;
    const std::string mig(nom + 3, l - 7);
    const size_t ratlla = mig.find('_');
    if (ratlla == std::string::npos || ratlla == 0 || ratlla > 8 || mig.size() - ratlla - 1 == 0 ||
        mig.size() - ratlla - 1 > 5)
        return false;
    for (size_t i = 0; i < mig.size(); ++i)
        if (i != ratlla && !isxdigit(static_cast<unsigned char>(mig[i]))) return false;
    if (proces) *proces = static_cast<DWORD>(strtoul(mig.substr(0, ratlla).c_str(), nullptr, 16));
    return true;
}

bool EsRestaCopiaAbandonada(const char *nom)
{
    DWORD proces = 0;
    if (!EsNomRestaCopia(nom, &proces)) return false;
    // The file of a copy still under way (this program's own, or another running program's).
    if (proces == GetCurrentProcessId()) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, proces);
    if (h)
    {
        DWORD codi = 0;
        const bool viu = !GetExitCodeProcess(h, &codi) || codi == STILL_ACTIVE;
        CloseHandle(h);
        return !viu;
    }
    // Another user's process runs under that number.
    return GetLastError() != ERROR_ACCESS_DENIED;
}

bool EsNomPaquetTemporal(const char *nom)
{
    return TeForma(nom, "TMP", 4, isdigit, ".KXZ");
}

int EsborraRestesCopies(const char *carpeta)
{
    return EsborraDeCarpeta(carpeta, "~kx*.tmp", EsRestaCopiaAbandonada);
}

int EsborraPaquetsTemporals(const char *carpeta_temporal)
{
    return EsborraDeCarpeta(carpeta_temporal, "TMP*.KXZ", EsNomPaquetTemporal);
}
