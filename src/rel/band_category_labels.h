// The category labels of a raster band, read from the first table joined to the band: the
// category number comes from the table's relational field (or its first chosen field) and the
// label joins the texts of its descriptive fields. The band legends of the documentation files
// and the mode of a contraction guided by another raster both read them here.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

#define MIDA_CAPCALERA_LLEGENDA_BANDA 132
// Category numbers from this one on are not labelled.
#define MAX_CATEGORIA_LLEGENDA_BANDA 1000000u

// On return either labels (indexed by category number, at least 256 slots, null where a number
// has none; count 1 + the largest number labelled) or none (null, count 0): a band without a
// joined table, a table without records or without a usable number gives none and 0.
// `capcalera` (132 bytes), when given, gets the descriptions of the descriptive fields joined by
// the separator; `primer_camp`, when given, the table index of the first descriptive field.
// 1 after the message of a table without fields or descriptive fields, one that cannot be read,
// or memory running out (nothing left allocated).
int LlegeixEtiquetesCategoriesBanda(char ***etiquetes, int32_t *n_etiquetes, char *capcalera,
                                    const char *separador, const METADADES_CAPA *md, uint32_t i_banda,
                                    uint32_t *primer_camp);
// Frees labels built by LlegeixEtiquetesCategoriesBanda; null is ignored.
void AlliberaLlistaEtiquetes(char **etiquetes, int32_t n_etiquetes);
