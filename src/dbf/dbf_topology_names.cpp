/*
 * Converts between a topology file's path and that of its table by swapping the extension for a
 * letter at the end of the name, and back. Both directions look the pair up in one table of
 * extensions and letters, build the candidate path and return it on the heap if the file exists.
 */
#include "dbf/dbf_topology_names.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const struct
{
    const char *extensio;
    char lletra;
} FITXERS_TOPOLOGIA[] = {{"pnt", 'T'}, {"arc", 'A'}, {"pol", 'P'}, {"nod", 'N'}};

// The new path when that file exists; null otherwise (and after message 264).
char *SiExisteix(const char *cami)
{
    char *resultat = static_cast<char *>(malloc(MIDA_CAMI));
    if (!resultat)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    CopiaCadenaLimitada(resultat, cami, MIDA_CAMI);
    if (ComprovaAccesFitxer(resultat, 0) == 0) return resultat;
    free(resultat);
    return nullptr;
}
} // namespace

char *DonaNomTaulaDeFitxerTopologia(const char *cami)
{
    if (!cami) return nullptr;
    char extensio[8];
    DonaExtensio(extensio, sizeof extensio, cami);
    for (const auto &f : FITXERS_TOPOLOGIA)
        if (ComparaInsensible(extensio, f.extensio) == 0)
        {
            char base[MIDA_CAMI], nou[MIDA_CAMI + 8];
            CopiaCamiSenseExtensio(base, sizeof base, cami);
            snprintf(nou, sizeof nou, "%s%c.dbf", base, f.lletra);
            // The buffer has 8 spare bytes, so an overlong path is seen whole and refused instead
            // of being cut short.
            if (strlen(nou) >= MIDA_CAMI) return nullptr;
            return SiExisteix(nou);
        }
    return nullptr;
}

// For "riuA.dbf" the base is "riuA"; its final 'A' is overwritten by ".arc", giving "riu.arc". The
// letter must be a capital, and the extension of the incoming path is not looked at.
char *DonaNomFitxerTopologiaDeTaula(const char *cami)
{
    if (!cami) return nullptr;
    char base[MIDA_CAMI + 8];
    CopiaCamiSenseExtensio(base, MIDA_CAMI, cami);
    char nom[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, base);
    size_t l = strlen(base);
    if (!*nom || l == 0) return nullptr;
    for (const auto &f : FITXERS_TOPOLOGIA)
        if (base[l - 1] == f.lletra)
        {
            snprintf(base + l - 1, sizeof base - (l - 1), ".%s", f.extensio);
            if (strlen(base) >= MIDA_CAMI) return nullptr;
            return SiExisteix(base);
        }
    return nullptr;
}
