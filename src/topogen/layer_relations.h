// Which elements of a donor layer belong to which elements of a receptor layer: points or nodes
// inside polygons (polygon files or polygon shapefiles), arcs inside or across polygons,
// neighbouring polygons of one layer, and nearest points (with nodes made on the result's arcs
// where no receptor is near enough, or the K nearest donors of every receptor).
#pragma once

#include "topogen/transfer_types.h"

// Results of CalculaRelacionsCapes besides 0 (list built), 1 (a file, a shape or a shapefile
// buffer failed) and 9 (any other failure).
#define RELACIO_ARCS_AMB_SEUS_POLIGONS 1 // also a failure code: see the report
#define RELACIO_POLIGONS_AMB_SEUS_ARCS 2
#define RELACIO_ARCS_AMB_SEUS_NODES 3
#define RELACIO_NODES_AMB_SEUS_ARCS 4

// Fills the block's relation list (sorted by receptor, then donor), its receptor and donor counts
// and, for the K-nearest search, its lists. Labelling a layer with its own topology answers 1 to
// 4 with the reason written only to the block's report. What was built stays in the block on a
// failure; AlliberaTransferenciaAtributs frees it.
int CalculaRelacionsCapes(TRANSFERENCIA_ATRIBUTS *t);
