// The import of an SDE layer of lines or areas into an arc layer (".arc", ".nod", "A.dbf" with a
// row per arc) or a polygon layer (".pol" with "P.dbf", the universal polygon first, over an arc
// layer of its rings). Every subpart of every shape becomes an arc with two nodes of its own; the
// feature's attributes are joined to each of its arcs, or to its polygon.
#pragma once

#include "refsys/envelope.h"
#include "rel/layer_descriptor_sde.h"
#include "sde/sde_api.h"
#include "sde/sde_attribute_table.h"

#include <cstdint>

struct CONDICIONS_SELECCIO;
struct TAULA_BD;

// Sized first by counting the rows the window, the filter and the conditions select (or by the
// fixed estimate when the exact counts would need too much memory), then read in one or two
// passes. The new layer is written under temporary names and replaces an earlier one only once
// complete; after a failure the earlier layer stays as it was and no temporary file is left.
// `mante_identificadors` (polygons) adds a last field repeating each polygon's number;
// `nomes_estructura` writes the empty layer with AmbitReserva as its envelope; `pregunta` asks
// before replacing an earlier layer. 0 written, 1 failure (shown), 2 nothing written or no arc.
int ImportaArcsPoligonsSDE(CAPA_SDE *capa, uint32_t es_3d, uint8_t poligons, const char *sist_ref,
                           uint8_t mante_identificadors, const ENVOLUPANT *finestra,
                           uint32_t nomes_estructura, uint8_t mante_amplada, uint8_t pregunta,
                           const SE_FILTER *filtre, CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula,
                           uint32_t n_camps, const CAMP_LLISTA_SDE *llista);

// Bytes of the joined table's block of rows, and its record count for a record length (at least
// one record, however long).
#define MIDA_BLOC_FILES_SDE 25600u
uint32_t DonaRegistresBlocSDE(uint32_t bytes_registre);
