#include "odbc/field_path.h"

#include "general/strings.h"

#include <cstdlib>
#include <cstring>

namespace
{
bool PassosIguals(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b)
{
    if (a->n_passos != b->n_passos) return false;
    for (uint16_t i = 0; i < a->n_passos; i++)
    {
        if (a->passos[i].camp != b->passos[i].camp || a->passos[i].i_alies != b->passos[i].i_alies)
            return false;
    }
    return true;
}
} // namespace

int CoincideixAccesACampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b)
{
    return PassosIguals(a, b) ? 1 : 0;
}

int EsIgualAccesACampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b)
{
    if (!a || !b) return a == b ? 1 : 0;
    return PassosIguals(a, b) ? 1 : 0;
}

int CopiaAccesACampBD4(ACCES_A_CAMP_BD4 *desti, const ACCES_A_CAMP_BD4 *font)
{
    desti->n_passos = font->n_passos;
    if (font->n_passos == 0 || !font->passos)
    {
        desti->n_passos = 0;
        desti->passos = nullptr;
        return 1;
    }
    size_t mida = font->n_passos * sizeof(PAS_ACCES_A_CAMP_BD4);
    desti->passos = static_cast<PAS_ACCES_A_CAMP_BD4 *>(malloc(mida));
    if (!desti->passos)
    {
        desti->n_passos = 0;
        MostraSenseMemoria();
        return 0;
    }
    memcpy(desti->passos, font->passos, mida);
    return 1;
}

void AlliberaAccesACampBD4(ACCES_A_CAMP_BD4 *acces)
{
    if (!acces) return;
    free(acces->passos);
    acces->passos = nullptr;
    acces->n_passos = 0;
}
