// The category table of a categorical raster: a DBF beside the raster with the fields "VALUE"
// and "CATEGORY", one record per named class, with its own ".rel"; the handle it fills is hung
// from the band as its associated table.
#pragma once

#include <cstdint>

struct TAULA_BD;
struct BANDA_RASTER;

// Never overwrite: another name when the table or its ".rel" exists.
#define TAULA_CATEGORIES_NO_SOBREESCRIU 0x01
// The table exists at the path given: only refresh its field descriptions.
#define TAULA_CATEGORIES_EXISTENT 0x02

// 0 done (the handle filled), 1 failure (after a message where there is one; the handle is
// left alone). `escriu` (or null) marks the categories written even without a name.
int CreaTaulaCategoriesMD(TAULA_BD *taula, const char *cami, const char *descripcio, char **categories,
                          uint32_t n_categories, const uint8_t *escriu, bool te_nodata, double nodata,
                          uint32_t flags, uint8_t value_visible, const TAULA_BD *taula_principal,
                          const BANDA_RASTER *banda);
