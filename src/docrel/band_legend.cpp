/*
 * Gives a band's legend and releases its associated tables, starting from a layer's metadata
 * record and a band number. The label reader and the table release do the real work.
 */
#include "docrel/band_legend.h"

#include "general/file_system.h"
#include "img/raster_bands.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>

namespace
{
// `taula` is an untyped pointer, so the kind of table is checked before the cast. Indices run from
// 0 to n_bandes - 1; anything else gives null.
BANDA_RASTER *DonaBanda(const METADADES_CAPA *md, uint32_t i_banda)
{
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    auto *conjunt = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    if (i_banda >= conjunt->n_bandes || !conjunt->bandes) return nullptr;
    return &conjunt->bandes[i_banda];
}
} // namespace

void CreaLlegendaBandaDeTaula(char ***noms, int32_t *n_noms, char *capcalera, const char *separador,
                              const METADADES_CAPA *md, uint32_t i_banda, uint32_t *primer_camp)
{
    // A legend that cannot be read is none; its message was shown.
    LlegeixEtiquetesCategoriesBanda(noms, n_noms, capcalera, separador, md, i_banda, primer_camp);
}

void AlliberaLlegendaBanda(char **noms, int32_t n_noms)
{
    // The names were allocated by the label reader, so its own release function frees them.
    AlliberaLlistaEtiquetes(noms, n_noms);
}

int AlliberaTaulesAssociadesBanda(METADADES_CAPA *md, uint32_t i_banda)
{
    BANDA_RASTER *banda = DonaBanda(md, i_banda);
    if (!banda) return 1;
    AlliberaTaulesJoinBanda(banda);
    return 0;
}
