#include "topogen/result_fields.h"

#include "dbf/dbf_descriptors.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
bool TeCampAmbNom(const BASE_DADES_XP *taula, const char *nom)
{
    for (uint32_t i = 0; i < taula->ncamps; i++)
        if (KxIgualsSenseCas1252(taula->Camp[i].NomCamp, nom))
            return true;
    return false;
}
} // namespace

int FusionaDefinicioCamp(CAMP_BD_XP *a, const CAMP_BD_XP *b)
{
    if (a->TipusCamp != b->TipusCamp)
    {
        a->TipusCamp = 'C';
        a->decimals = 0;
    }
    a->BytesPerCamp = std::max(a->BytesPerCamp, b->BytesPerCamp);
    if (a->TipusCamp == 'N' && b->decimals > a->decimals)
    {
        a->BytesPerCamp += b->decimals - a->decimals;
        a->decimals = b->decimals;
    }
    for (int i = 0; i < N_IDIOMES_DESCRIPCIO_CAMP_DBF; i++)
        if (b->descripcio[i][0])
            memcpy(a->descripcio[i], b->descripcio[i], MIDA_DESCRIPCIO_CAMP_DBF);
    if (!a->visible && b->visible)
        a->visible = 1;
    return 0;
}

int AfegeixSufixDescripcio(CAMP_BD_XP *camp, char lletra)
{
    if (!lletra)
        return 0;
    for (int i = 0; i < N_IDIOMES_DESCRIPCIO_CAMP_DBF; i++)
    {
        char *d = camp->descripcio[i];
        size_t n = strnlen(d, MIDA_DESCRIPCIO_CAMP_DBF);
        if (n == 0 || n + 4 >= MIDA_DESCRIPCIO_CAMP_DBF)
            continue;
        snprintf(d + n, MIDA_DESCRIPCIO_CAMP_DBF - n, " (%c)", lletra);
    }
    return 0;
}

char FesUnicNomCampAmbLletra(const BASE_DADES_XP *taula, char *nom, char lletra_sufix)
{
    size_t n = strlen(nom);
    const char c = n ? nom[n - 1] : '\0';
    if (!TeCampAmbNom(taula, nom))
        return c;
    if (lletra_sufix == 'B' && n)
    {
        for (char l = (char)(c + 1); l > c && l <= 'Z'; l++)
        {
            nom[n - 1] = l;
            if (!TeCampAmbNom(taula, nom))
                return l;
        }
    }
    for (unsigned k = 0; k <= 255; k++)
    {
        snprintf(nom, MIDA_NOM_CAMP_DBF, "Z%03u_%c", k, (char)(lletra_sufix - 1));
        if (!TeCampAmbNom(taula, nom))
            break;
    }
    return c;
}
