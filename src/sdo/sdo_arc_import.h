// The arc and polygon import of an Oracle Spatial layer: lines into an arc layer (".arc", ".nod",
// "A.dbf" with a row per arc), polygons into a ".pol" with "P.dbf" (the universal polygon first)
// over an arc layer of the same name. The geometries are taken in the order of the element query;
// the vertex and attribute streams are matched by the layer's key (ClauPrimaria), and a geometry
// they are not at is read by a query of its key.
#pragma once

#include "odbc/dbf_conditions.h"
#include "rel/sdo_layer.h"
#include "sdo/sdo_queries.h"

#include <cstdint>

struct TAULA_BD;

// 0 imported, 1 failure (reported), 2 nothing imported. `mante_identificadors` (polygons) adds a
// last field holding each polygon's number. An existing layer of the output name is replaced only
// by a complete one.
int ImportaArcsPoligonsSDO(CAPA_SDO *capa, uint32_t sense_consulta, TAULA_BD *taula, const ENVOLUPANT *finestra,
                           uint8_t mante_identificadors, CONDICIONS_SELECCIO *seleccio, const LLISTA_CLAUS_SDO *claus);
