// The legend of a categorical raster band from the first of its associated tables: the category
// number comes from the table's relational field (or its first chosen field) and the name joins
// the texts of its descriptive fields. Also the release of a band's associated tables.
#pragma once

#include "rel/band_category_labels.h"

#include <cstdint>

struct METADADES_CAPA;

// The band's category labels (LlegeixEtiquetesCategoriesBanda) as its legend: names indexed by
// category number, or none (null, count 0), also when the table could not be read (its message
// shown).
void CreaLlegendaBandaDeTaula(char ***noms, int32_t *n_noms, char *capcalera, const char *separador,
                              const METADADES_CAPA *md, uint32_t i_banda, uint32_t *primer_camp);
void AlliberaLlegendaBanda(char **noms, int32_t n_noms);

// Releases the band's associated tables (deleting the files of temporary ones); 0, or 1 when the
// record has no band set or the index is not below the number of bands.
int AlliberaTaulesAssociadesBanda(METADADES_CAPA *md, uint32_t i_banda);
