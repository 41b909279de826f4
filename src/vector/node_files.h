// Building the node file of an arc layer from the ends of its arcs: coincident ends become one
// node with its type and arc list, every arc learns its initial and final node, and the node
// layer gets its attribute table and metadata.
#pragma once

#include "vector/topology_index.h"
#include "vector/vector_header.h"

#include <cstdint>

struct METADADES_CAPA;
struct DOC_VECTOR;

// `extrems` holds 2 x n_arcs ends (OmpleExtremArc); it is left sorted by arc and end. With
// `fusiona` the ends of equal x and y become one node, else each end is a node of its own. The
// node file (the layer name with ".nod") is written beside the old one and takes its place only
// once complete: any failure up to then leaves the old file as it was. `capcalera`, when given,
// receives the node file's header (its flag byte kept, 0x01 added with `fusiona`). The node
// layer's metadata is a copy of `md` without its table, else a record made from the old
// documentation `doc`, else the arc file's own; with `md` or `doc` the run and the six tolerances
// are registered in its lineage. 0 ok (the node numbers in `arcs`, the node count in *n_nodes);
// 1 after the message: 264, 851, 24, the table's or metadata's own, or 7021 for an arc whose
// ends are not exactly one initial and one final (the node file and its tables stay written).
// `nom_capa`, when given, is the name the layer will bear once a writer that builds it under a
// temporary name puts it in place (vector/layer_replacement.h): the metadata name that one.
int GeneraFitxerNodes(const char *nom, REGISTRE_ARC *arcs, uint32_t *n_nodes, EXTREM_ARC *extrems,
                      uint32_t n_arcs, CAPCALERA_VECTOR *capcalera, METADADES_CAPA *md, const DOC_VECTOR *doc,
                      uint32_t reservat, bool forca_ambit, float precisio, float pseudonode, float arc_snap,
                      float undershoot, float node_snap, float dangle, uint8_t sense_valors, bool fusiona,
                      const char *nom_capa = nullptr);
