/*
 * Builds metadata records in memory. A new record is allocated, cleared to zero and then given the
 * initial values for which zero would be wrong, sub-record by sub-record, ending with its language
 * list. The initialisers overwrite pointers without freeing them, so they are for fresh or already
 * released memory. Parent slots are not part of a new record and are reserved by a separate call.
 */
#include "rel/metadata_record.h"

#include "general/message_boxes.h"
#include "general/strings.h"

#include <cstdlib>
#include <cstring>

void AssignaBitsCodisMD(CATEGORIES_TEMATIQUES_MD *categories, uint32_t valor)
{
    if (!categories) return;
    // Only bit 0 of the value matters: 1 or 3 sets the 19 presence bits (0x7FFFF), 0 or 2 clears
    // them.
    categories->presencia = (valor & 1) ? (1u << N_CATEGORIES_TEMATIQUES_MD) - 1 : 0;
    memset(categories->origen, 0, sizeof categories->origen);
}

void InicialitzaIdentificacioMD(IDENTIFICACIO_MD *identificacio)
{
    if (!identificacio) return;
    memset(identificacio, 0, sizeof *identificacio);
    AssignaBitsCodisMD(&identificacio->topicCategory, 0);
}

void InicialitzaMetaMetaDades(METAMETADADES_MD *metametadades)
{
    if (!metametadades) return;
    // Only the languages and the date stamp are set here; the exports and the responsible parties
    // rely on the clearing done earlier by InicialitzaMetaDades.
    metametadades->language = nullptr;
    metametadades->nLanguage = 0;
    InicialitzaIdiomesMD(&metametadades->MDIdiom);
    InicialitzaIntervalDates(&metametadades->dateStamp);
}

void InicialitzaMetaDades(METADADES_CAPA *md)
{
    if (!md) return;
    memset(md, 0, sizeof *md);
    // Parent texts and their reserved byte are empty after the clearing.
    InicialitzaIdentificacioMD(&md->Identificacio);

    DESCRIPCIO_GENERAL_MD &dg = md->DescripcioGeneral;
    dg.DocumentalSummary = 0;
    InicialitzaIntervalDates(&dg.CreationDate);
    // Zero would read as a real size, so the absence of a value needs its own number.
    dg.AspectesTecnics.MidaUsuari = VALOR_SENSE_MD;
    dg.AspectesTecnics.DocumentalMidaUsuari = 0;

    SIST_REF_HORITZONTAL &srh = md->SistRefHoritzontal;
    srh.HorizontalSystemDefinition = SIST_REF_LOCAL;
    CopiaCadenaLimitada(srh.unitats, "?", sizeof srh.unitats);
    CopiaCadenaLimitada(srh.unitatsY, "?", sizeof srh.unitatsY);
    srh.FactorDistorsio = 1.0;
    srh.OrigenUnitats = 0;
    srh.qualitat = {};
    md->SistRefVertical.unitats[0] = '\0';
    md->SistRefVertical.qualitat = {};

    AMBIT &ambit = md->Ambit;
    InicialitzaEnvolupantBuit(&ambit.EXTENT);
    for (double &v : ambit.CartographicPrincipalPointOfSymmetry)
        v = VALOR_SENSE_MD;
    ambit.QualitatTemporal = {};
    InicialitzaEnvolupantBuit(&ambit.AmbitGlobal);

    InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_BUIDA, nullptr, 0);
    // Set after InicialitzaTaulaBD, so that the table's own initialisation cannot undo it.
    md->TaulaBD.NoEscriureAlREL = NO_ESCRIURE_TAULA_MD_NOVA;

    InicialitzaMetaMetaDades(&md->MetaMetaDades);
    // Must follow InicialitzaMetaMetaDades, which empties the language list; CreaMetaDades takes a
    // list still empty after this step as a failure.
    HarmonitzaIdiomesMD(md, false);
    md->nDistribuidors = 0;
    md->Distribuidors = nullptr;
}

METADADES_CAPA *CreaMetaDades()
{
    auto *md = static_cast<METADADES_CAPA *>(malloc(sizeof(METADADES_CAPA)));
    if (!md)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    InicialitzaMetaDades(md);
    // The language list of a new record holds slot 0's language; it is missing only when memory
    // ran out (already reported).
    if (md->MetaMetaDades.nLanguage == 0)
    {
        free(md);
        return nullptr;
    }
    return md;
}

int ReservaMetaDadesPares(METADADES_CAPA *md)
{
    if (!md) return 1;
    // Zeroed names mark the four slots as not in use; the parent records stay all zero and do not
    // get the initial values of InicialitzaMetaDades.
    auto *noms = static_cast<char(*)[MIDA_CAMI]>(calloc(N_PARES_MD, MIDA_CAMI));
    auto *pares = static_cast<METADADES_CAPA *>(calloc(N_PARES_MD, sizeof(METADADES_CAPA)));
    if (!noms || !pares)
    {
        free(noms);
        free(pares);
        MostraSenseMemoria();
        return 1;
    }
    // Stored only when both allocations succeeded, so the record never holds one array without the
    // other. The record must not hold parents already, since the old pointers are overwritten.
    md->NomsRelPares = noms;
    md->MetaDadesPares = pares;
    return 0;
}
