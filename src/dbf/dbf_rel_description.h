// What a table's ".rel" file adds to its fields: descriptions, visibility, separators, variable
// treatment and units, the graphic-identifier field (REL4 sections "TAULA_PRINCIPAL:<field>" or
// the older REL1 "[PRINCIPAL]" lines), and the fields that hold topological quantities.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Codes of CAMP_BD_XP::TipusCampGeoTopo.
#define GEOTOPO_ID_GRAFIC 1
#define GEOTOPO_COORD_X 2
#define GEOTOPO_COORD_Y 3
#define GEOTOPO_N_VERTEXS 4
#define GEOTOPO_LONGITUD_ARC 5
#define GEOTOPO_LONGITUD_ARC_EL 6
#define GEOTOPO_NODE_INI 7
#define GEOTOPO_NODE_FI 8
#define GEOTOPO_ARCS_A_NODE 9
#define GEOTOPO_TIPUS_NODE 10
#define GEOTOPO_PERIMETRE 11
#define GEOTOPO_PERIMETRE_EL 12
#define GEOTOPO_AREA 13
#define GEOTOPO_AREA_EL 14
#define GEOTOPO_N_ARCS 15
#define GEOTOPO_N_POLIGONS 16
#define GEOTOPO_COORD_Z 17

void LlegeixDescripcioTaulaREL(BASE_DADES_XP *bd);
void LlegeixCampsGeoTopoREL(BASE_DADES_XP *bd);
