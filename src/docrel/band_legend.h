// The legend of a categorical raster band from the first of its associated tables: the category
// number comes from the table's relational field (or its first chosen field) and the name joins
// the texts of its descriptive fields. Also the release of a band's associated tables.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

#define MIDA_CAPCALERA_LLEGENDA_BANDA 132
// Category numbers from this one on are not taken into a legend.
#define MAX_CATEGORIA_LLEGENDA_BANDA 1000000u

// On return either a legend (names indexed by category number, at least 256 slots, count 1 +
// the largest number named) or none (names null, count 0). `capcalera` (132 bytes), when given,
// gets the descriptions of the descriptive fields joined by the separator; `primer_camp`, when
// given, the table index of the first descriptive field. Errors show their message.
void CreaLlegendaBandaDeTaula(char ***noms, int32_t *n_noms, char *capcalera, const char *separador,
                              const METADADES_CAPA *md, uint32_t i_banda, uint32_t *primer_camp);
void AlliberaLlegendaBanda(char **noms, int32_t n_noms);

// Releases the band's associated tables (deleting the files of temporary ones); 0, or 1 when the
// record has no band set or the index is not below the number of bands.
int AlliberaTaulesAssociadesBanda(METADADES_CAPA *md, uint32_t i_banda);
