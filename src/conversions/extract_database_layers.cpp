/*
 * Turns a database link into a vector layer on disk and later removes it. The conversion reads the
 * link's metadata, binds the selection's conditions to the table found there and runs the SDE or
 * SDO converter on the descriptor held in that metadata. On success the metadata stays open in the
 * caller's structure, because the deletion needs the descriptor to know which files to remove.
 */
#include "conversions/extract_database_layers.h"

#include "topogen/selection_conditions.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/field_path.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/rel_kinds.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "conversions/sde_conversion.h"
#include "sde/sde_layer_link.h"
#include "conversions/sdo_conversion.h"
#include "sdo/sdo_output_files.h"

#include <cstring>

int ConverteixCapaBDPerExtraccio(const char *rel, SELECCIO_OBJECTES *sel, HWND finestra_estat, int part_estat,
                                 uint32_t opcions, CAPA_BD_EXTRACCIO *bd)
{
    if (!rel || !sel || !bd) return 1;
    const bool sde = EsCapaGeoDatabaseSDE(rel) != 0;
    // The old pointer is overwritten, not freed, so the structure must not still hold an earlier
    // layer.
    bd->md = nullptr;
    if (LlegeixMetaDades(rel, &bd->md, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
    {
        AlliberaMetaDades(bd->md);
        bd->md = nullptr;
        return 1;
    }
    // For failures before the conversion, when there are no output files to delete yet; later ones
    // go through EsborraCapaBDExtraccio.
    auto falla = [&](int resultat)
    {
        AlliberaMetaDades(bd->md);
        bd->md = nullptr;
        return resultat;
    };
    const CAPA_BD_MD *c = bd->md ? bd->md->CapaBD : nullptr;
    // The descriptor's kind must agree with the link's, because the casts below rely on it.
    if (!c || !c->capa || c->tipus != (sde ? CAPA_BD_MD_SDE : CAPA_BD_MD_SDO)) return falla(1);

    // The conditions name fields of the layer's own table.
    CONDICIONS_SELECCIO &condicions = sel->condicions;
    // Links join neighbouring conditions, so the last index equals their number: with 2 links,
    // conditions 0, 1 and 2 are visited. With no links condition 0 is still visited, hence the
    // separate test of the state.
    for (uint16_t i = 0;
         condicions.Estat != ESTAT_SENSE_CONDICIONS && i <= NombreEnllacosCondicions(&condicions); i++)
    {
        CONDICIO_SELECCIO &k = condicions.Condicio[i];
        if (!k.NomCamp || !*k.NomCamp) continue;
        // Releases the access left by an earlier resolution before the name is resolved again. A
        // zero result from the next call is the failure.
        AlliberaAccesACampBD4(&k.Acces);
        if (!Cadena_a_AccesACampBD4(&bd->md->TaulaBD, &k.Acces, k.NomCamp, 7, 1)) return falla(1);
    }

    int r;
    const char *sortida;
    if (sde)
    {
        auto *capa = static_cast<CAPA_SDE *>(c->capa);
        capa->hDlgEstat = finestra_estat;
        capa->IdCtrlEstat = static_cast<uint32_t>(part_estat);
        r = ConverteixCapaSDE(capa, nullptr, nullptr, &condicions, &bd->md->TaulaBD, 0, nullptr, nullptr,
                              (opcions & SELECCIO_TOPOLOGIA_COMPLETA) ? CONVERSIO_SDE_NOM_FINAL : 0);
        sortida = capa->NomFitxerSortida;
    }
    else
    {
        auto *capa = static_cast<CAPA_SDO *>(c->capa);
        capa->hDlgEstat = finestra_estat;
        capa->IdCtrlEstat = static_cast<uint32_t>(part_estat);
        r = ConverteixCapaSDO(capa, &bd->md->TaulaBD, nullptr, &condicions,
                              (opcions & SELECCIO_TOPOLOGIA_COMPLETA) ? CONVERSIO_SDO_NOM_FINAL : 0, 0, 0);
        sortida = capa->NomFitxerSortida;
    }
    // A raster layer (4) is no vector input; a conversion that wrote nothing leaves nothing to
    // extract.
    if (r == 4) MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, rel);
    // Results 0 and 2 go on to the file test below, which decides between success and nothing to
    // extract. A 4 has shown its message and leaves here with 1.
    if (r != 0 && r != 2)
    {
        EsborraCapaBDExtraccio(bd);
        return 1;
    }
    if (!sortida || !*sortida || ComprovaAccesFitxer(sortida, 0) != 0)
    {
        EsborraCapaBDExtraccio(bd);
        return -1;
    }
    // Copied because the name belongs to the descriptor, which is freed with the metadata.
    bd->capa = sortida;
    return 0;
}

// May be called again or after a failed conversion: a null metadata pointer returns at once. The
// files go first, since their name is in the descriptor that freeing the metadata releases.
void EsborraCapaBDExtraccio(CAPA_BD_EXTRACCIO *bd)
{
    if (!bd || !bd->md) return;
    CAPA_BD_MD *c = bd->md->CapaBD;
    if (c && c->capa && c->tipus == CAPA_BD_MD_SDE)
    {
        auto *capa = static_cast<CAPA_SDE *>(c->capa);
        if (capa->NomFitxerSortida[0]) EsborraFitxersCapaSDE(capa);
    }
    else if (c && c->capa && c->tipus == CAPA_BD_MD_SDO)
    {
        auto *capa = static_cast<CAPA_SDO *>(c->capa);
        if (capa->NomFitxerSortida[0]) EsborraFitxersCapaSDO(capa);
    }
    AlliberaMetaDades(bd->md);
    bd->md = nullptr;
    bd->capa.clear();
}
