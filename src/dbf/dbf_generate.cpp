/*
 * Resets a described table to zero records and prepares its structure before the header is written
 * from it.
 */
#include "dbf/dbf_generate.h"

#include "dbf/dbf_format.h"
#include "general/strings.h"

int GeneraFitxerDBF(BASE_DADES_XP *bd, const char *nom, uint8_t interactiu)
{
    if (!bd) return 0;
    if (nom) CopiaCadenaLimitada(bd->NomFitxer, nom, sizeof bd->NomFitxer);
    bd->nregistres = 0;
    PreparaEstructuraDBF(bd);
    // Mode 1 would send reads and writes to FitxerMemoria, when set, instead of pf.
    bd->ModeAcces = 0;
    if (!EscriuCapcaleraDBF(bd, CAPCALERA_DBF_CREA, interactiu))
    {
        bd->pf = nullptr;
        return 0;
    }
    return 1;
}
