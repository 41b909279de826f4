// Services on an open SDE layer: its layer information at hand, whether its table is a raster
// column, its envelope and extent as the server gives them, its reference system, and for a
// raster column the reference system and the extent of a band.
#pragma once

#include "rel/layer_descriptor_sde.h"
#include "sde/sde_api.h"

#include <cstdint>

// 1 connected with the layer information, 0 failure (shown).
int AsseguraInfoCapaSDE(CAPA_SDE *capa);
// 1 TipusCapa is set (the first time a raster column is told to the user), 0 failure.
int EsCapaRasterSDE(CAPA_SDE *capa);
// The server's envelope, each value cut to 15 significant digits. 0 done, 1 failure (shown).
int DonaEnvolupantCapaSDE(CAPA_SDE *capa, SE_ENVELOPE *envolupant);
// The layer's extent; empty when the server's envelope cannot be had.
void DonaAmbitCapaSDE(CAPA_SDE *capa, ENVOLUPANT *ambit);
// SRID of the raster column (0 without a coordinate reference). 0 known, 1 failure (shown).
int DonaSRIDRasterSDE(CAPA_SDE *capa);
// "plane" or the official identifier of the raster column's system; the buffer holds 41 bytes.
char *DonaSistemaReferenciaRasterSDE(CAPA_SDE *capa, char *sist_ref);
// Extent of band `banda` of the raster column: the cell centres widened by half a cell. 0 done,
// 1 no raster column or no such band (the extent empty).
int DonaAmbitBandaRasterSDE(const CAPA_SDE *capa, int32_t banda, ENVOLUPANT *ambit);
// The layer's reference-system identifier (80 bytes): the link's own, the server's, the
// metric settings' or "plane". Leaves a new CoordRef in the descriptor. 0 done, 1 failure.
int DonaSistemaReferenciaCapaSDE(CAPA_SDE *capa, char *sist_ref);
