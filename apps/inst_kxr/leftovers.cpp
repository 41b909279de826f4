#include "inst_kxr/leftovers.h"

#include "general/file_system.h"
#include "general/paths.h"
#include "win32/codepages.h"

#include <cctype>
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

bool EsNomRestaCopia(const char *nom)
{
    // "~kx" + process + "_" + counter, each one to five hexadecimal digits, + ".tmp".
    if (!nom) return false;
    const size_t l = strlen(nom);
    if (l < 10 || !KxIgualsSenseCas1252(std::string(nom, 3), "~kx") ||
        !KxIgualsSenseCas1252(nom + l - 4, ".tmp"))
        return false;
    const std::string mig(nom + 3, l - 7);
    const size_t ratlla = mig.find('_');
    if (ratlla == std::string::npos || ratlla == 0 || ratlla > 5 || mig.size() - ratlla - 1 == 0 ||
        mig.size() - ratlla - 1 > 5)
        return false;
    for (size_t i = 0; i < mig.size(); ++i)
        if (i != ratlla && !isxdigit(static_cast<unsigned char>(mig[i]))) return false;
    return true;
}

bool EsNomPaquetTemporal(const char *nom)
{
    return TeForma(nom, "TMP", 4, isdigit, ".KXZ");
}

int EsborraRestesCopies(const char *carpeta)
{
    return EsborraDeCarpeta(carpeta, "~kx*.tmp", EsNomRestaCopia);
}

int EsborraPaquetsTemporals(const char *carpeta_temporal)
{
    return EsborraDeCarpeta(carpeta_temporal, "TMP*.KXZ", EsNomPaquetTemporal);
}
