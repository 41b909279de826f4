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

int AfegeixCampSufixSeguent(BASE_DADES_XP *resultat, uint32_t k, const BASE_DADES_XP *donant, uint32_t j,
                            char lletra_sufix)
{
    const CAMP_BD_XP &font = donant->Camp[j];
    char nom[MIDA_NOM_CAMP_DBF];
    snprintf(nom, sizeof nom, "%s_%c", font.NomCamp, (char)(lletra_sufix - 1));
    if (strcmp(resultat->Camp[k].NomCamp, nom) != 0)
        return 0;
    char referencia[MIDA_DESCRIPCIO_CAMP_DBF + 8];
    snprintf(referencia, sizeof referencia, "%s (%c)", font.descripcio[0], (char)(lletra_sufix - 1));
    nom[strlen(nom) - 1] = lletra_sufix;
    for (unsigned n = 1;;)
    {
        bool pres = false;
        for (uint32_t i = 0; i < resultat->ncamps && !pres; i++)
        {
            if (strcmp(resultat->Camp[i].descripcio[0], referencia) == 0)
                AfegeixSufixDescripcio(&resultat->Camp[i], lletra_sufix);
            pres = KxIgualsSenseCas1252(resultat->Camp[i].NomCamp, nom);
        }
        if (!pres || n >= 256)
            break;
        snprintf(nom, sizeof nom, "Z%3u_%c", n++, lletra_sufix);
    }
    CAMP_BD_XP *copia = &resultat->Camp[resultat->ncamps];
    if (CopiaCampBDXP(copia, &font) != 0)
        return 0;
    snprintf(copia->NomCamp, sizeof copia->NomCamp, "%s", nom);
    AfegeixSufixDescripcio(copia, lletra_sufix);
    resultat->ncamps++;
    return 1;
}
