// Raster columns of SDE layers: finding the column, loading its raster and bands, the rasters
// of a column, and the names of the tile files an import writes.
#pragma once

#include "rel/layer_descriptor_sde.h"
#include "sde/sde_raster_records.h"

#include <cstdint>

// 0 opened (or nothing to load), 1 failure (shown).
int ObreCapaRasterSDE(CAPA_SDE *capa);
// 0 loaded, now or before; 1 failure (shown).
int LlegeixRasterSDE(CAPA_SDE *capa);
// By table name (id -1: the id and the column found) or by id (table and column rewritten); the
// handle created. 0 done, 1 failure.
int CercaColumnaRasterSDE(CAPA_SDE *capa, char *taula, char *columna, int32_t *id, SE_RASCOLINFO *info);
// 0 done, 1 failure (shown).
int OmpleBandaRasterSDE(SE_RASBANDINFO font, BANDA_RASTER_SDE *banda);
// Every raster of the list's column with its bands. 0 done, 1 failure (shown).
int LlistaRastersColumnaSDE(CAPA_SDE *capa, LLISTA_RASTERS_SDE *llista);
// "<folder><prefix><table>_r<id>_b<band>_l<level>_i<column>_j<row><extension>" (MIDA_CAMI bytes).
char *NomFitxerTesselaSDE(char *desti, const char *carpeta, const char *prefix, const char *taula,
                          int32_t id_raster, int32_t banda, int32_t nivell, int32_t columna, int32_t fila,
                          const char *extensio);
