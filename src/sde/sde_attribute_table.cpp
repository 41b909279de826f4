/*
 * Builds a field description for the table joined to an SDE layer and finds the position of its
 * shape column. The link's own table description is read once from its metadata and kept in the
 * layer. Each call then makes a new table from it, with the full set of fields or just the chosen
 * ones, and the database columns are described last.
 */
#include "sde/sde_attribute_table.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/table_handle_types.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "sde/sde_columns.h"
#include "sde/sde_layer_info.h"
#include "sde/sde_library.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The description of the link's table into the descriptor, once. 0 done, 1 failure.
int CarregaTaulaAtributsSDE(CAPA_SDE *capa)
{
    if (capa->TaulaAtributs) return 0;
    METADADES_CAPA *md = nullptr;
    const uint32_t r = LlegeixMetaDades(capa->NomFitxer, &md, nullptr, 0);
    // The record can exist even when the read is unusable, so it is released on this path too.
    if ((r & MD_LLEGIDA_NO_USABLE) || !md)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    if (md->TaulaBD.tipus == TAULA_BD_DBF && md->TaulaBD.taula)
    {
        capa->TaulaAtributs = static_cast<BASE_DADES_XP *>(md->TaulaBD.taula);
        // Ownership passes to the layer: clearing the type and pointer keeps the release below
        // from taking the table with it.
        md->TaulaBD.tipus = 0;
        md->TaulaBD.taula = nullptr;
    }
    AlliberaMetaDades(md);
    // A link without a table of its own gives a table without fields.
    if (!capa->TaulaAtributs && !(capa->TaulaAtributs = CreaBDXP(0))) return 1;
    return 0;
}

// A null name compares as an empty one, so two nulls match.
bool MateixNom(const char *a, const char *b)
{
    return KxIgualsSenseCas1252(a ? a : "", b ? b : "");
}
} // namespace

// Returns 0 when ready, 1 on failure and 2 when the shape position is 0. From the moment the copy
// is created, `*bd` holds it even if a later step fails, so the caller must release it after a 1
// or 2 as well.
int PreparaTaulaAtributsSDE(CAPA_SDE *capa, BASE_DADES_XP **bd, TAULA_BD *taula, uint32_t n_camps,
                            const CAMP_LLISTA_SDE *llista, int32_t *posicio_forma, uint32_t **tipus,
                            uint32_t *amplada_text)
{
    if (bd) *bd = nullptr;
    if (!capa || !bd) return 1;
    if (CarregaDLLSDE() != 0 || !AsseguraInfoCapaSDE(capa)) return 1;
    if (CarregaTaulaAtributsSDE(capa) != 0) return 1;
    const BASE_DADES_XP *font = capa->TaulaAtributs;

    BASE_DADES_XP *copia = CreaBDXP(0);
    if (!copia) return 1;
    *bd = copia;
    if (n_camps == 0)
    {
        AlliberaCampsBDXP(copia);
        if (CopiaBDXP(copia, font) != 0) return 1;
    }
    else
    {
        // Fields go first, because the memcpy overwrites the pointer to them.
        AlliberaCampsBDXP(copia);
        memcpy(copia, font, sizeof *copia);
        // The raw copy also duplicated the source's pointers; clearing them stops both tables from
        // sharing a file handle, index or field array.
        copia->pf = nullptr;
        copia->FitxerMemoria = nullptr;
        copia->IndexRelacional = nullptr;
        copia->EsTaulaTemporal = 0;
        copia->Camp = nullptr;
        copia->ncamps = 0;
        std::vector<uint32_t> triats;
        // Source order wins and the break prevents repeats: fields A, B, C with the list C, A, A
        // give A, C. Unmatched names are ignored.
        for (uint32_t i = 0; font->Camp && i < font->ncamps; i++)
            for (uint32_t j = 0; j < n_camps; j++)
                if (llista && llista[j].Camp &&
                    MateixNom(font->Camp[i].NomCamp, DonaNomCampBD(taula, *llista[j].Camp, true)))
                {
                    triats.push_back(i);
                    break;
                }
        if (!triats.empty())
        {
            copia->Camp = static_cast<CAMP_BD_XP *>(calloc(triats.size(), sizeof(CAMP_BD_XP)));
            if (!copia->Camp)
            {
                MostraErrorMissatge(msg_general::No_mem);
                return 1;
            }
            for (uint32_t k = 0; k < triats.size(); k++)
            {
                if (CopiaCampBDXP(&copia->Camp[k], &font->Camp[triats[k]]) != 0) return 1;
                // The count grows after each successful copy, so a failure midway leaves it
                // covering completed fields only.
                copia->ncamps = k + 1;
            }
        }
        copia->PucFerCercaBinaria = 0;
    }
    if (posicio_forma) *posicio_forma = 0;
    if (amplada_text) *amplada_text = 0;
    int32_t posicio = 0;
    uint32_t amplada = 0;
    if (DescriuColumnesTaulaSDE(capa, nullptr, &posicio, tipus, &amplada, false) != 0) return 1;
    if (posicio_forma) *posicio_forma = posicio;
    if (amplada_text) *amplada_text = amplada;
    return posicio == 0 ? 2 : 0;
}
