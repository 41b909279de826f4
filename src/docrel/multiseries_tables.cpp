/*
 * Opens a DBF table, loads the chosen fields of its records into memory and hands out single
 * values until the table is closed. Opening works out where each value starts within a row, and
 * the readers only add that offset to the start of the row. The `TAULA_MULTISERIE` record owns
 * both the open table and the rows, so it has to be closed once reading ends, and pointers into
 * the rows die with it.
 */
#include "docrel/multiseries_tables.h"

#include "dbf/dbf_bulk_read.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "general/arrays.h"
#include "general/file_system.h"
#include "general/strings.h"

#include <cstring>

RESULTAT_TAULA_MULTISERIE ObreTaulaMultiserie(TAULA_MULTISERIE *taula, const char *nom,
                                              const char *const *camps, uint32_t n_camps, bool refusa_estesa)
{
    // Cleared before any check, so after a failure the readers give empty text and closing does
    // nothing.
    memset(taula, 0, sizeof *taula);
    if (!nom || EsCadenaEnBlanc(nom) || ComprovaAccesFitxer(nom, 4) != 0) return TAULA_MULTISERIE_ILLEGIBLE;
    if (n_camps > MAX_CAMPS_TAULA_MULTISERIE) return TAULA_MULTISERIE_SENSE_CAMPS;
    BASE_DADES_XP *bd = ObreDBFAmbREL(nom);
    if (!bd) return TAULA_MULTISERIE_NO_OBERTA;
    if (refusa_estesa && bd->versio == VERSIO_DBF_ESTESA)
    {
        AlliberaBDXPAmbAssociades(bd);
        return TAULA_MULTISERIE_ESTESA;
    }
    uint32_t index[MAX_CAMPS_TAULA_MULTISERIE];
    for (uint32_t i = 0; i < n_camps; i++)
    {
        index[i] = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, camps[i]);
        if (index[i] == MAX_TIPUS_NUMERADOR_CAMP_DBF)
        {
            AlliberaBDXPAmbAssociades(bd);
            return TAULA_MULTISERIE_SENSE_CAMPS;
        }
    }
    char **files = nullptr;
    uint32_t mida_fila = 0;
    if (!CarregaCampsDBFAMemoria(bd, static_cast<int32_t>(n_camps), index, &files, CARREGA_DBF_TERMINA_VALORS,
                                 &mida_fila))
    {
        AlliberaBDXPAmbAssociades(bd);
        return TAULA_MULTISERIE_NO_CARREGADA;
    }
    uint32_t posicio = 0;
    for (uint32_t i = 0; i < n_camps; i++)
    {
        taula->desplacament[i] = posicio;
        // The extra byte is the ending zero: widths 10 and 8 give offsets 0 and 11.
        posicio += DonaAmpladaValorCarregatDBF(bd, index[i]) + 1;
    }
    taula->bd = bd;
    taula->files = files;
    taula->n_registres = files ? bd->nregistres : 0;
    taula->n_camps = n_camps;
    return TAULA_MULTISERIE_OK;
}

const char *DonaValorTaulaMultiserie(const TAULA_MULTISERIE *taula, uint32_t registre, uint32_t camp)
{
    if (!taula || !taula->files || registre >= taula->n_registres || camp >= taula->n_camps) return "";
    return taula->files[registre] + taula->desplacament[camp];
}

char *CopiaValorTaulaMultiserie(char *desti, size_t mida, const TAULA_MULTISERIE *taula, uint32_t registre,
                                uint32_t camp)
{
    const char *valor = DonaValorTaulaMultiserie(taula, registre, camp);
    // Leading blanks go before the cut, or they would use up `mida`: with `mida` 3, "  AB" would
    // end empty instead of "AB".
    while (*valor == ' ' || *valor == '\t')
        valor++;
    CopiaCadenaLimitada(desti, valor, mida);
    return TreuBlancsExtrems(desti);
}

void TancaTaulaMultiserie(TAULA_MULTISERIE *taula)
{
    if (!taula) return;
    if (taula->files) AlliberaMatriu2D(taula->files);
    if (taula->bd) AlliberaBDXPAmbAssociades(taula->bd);
    memset(taula, 0, sizeof *taula);
}
