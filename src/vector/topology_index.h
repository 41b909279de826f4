// The topology index of an arc layer: the records of its arc, node and (optionally) polygon files
// held in memory together, and the arc ends from which node files are built.
#pragma once

#include "refsys/envelope.h"
#include "vector/height_section.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

struct RESERVA_INDEX
{
    const void *array;
    uint32_t capacitat;
};

struct INDEX_TOPOLOGIC
{
    uint32_t n_nodes;
    REGISTRE_NODE *nodes;
    uint32_t n_arcs;
    REGISTRE_ARC *arcs;
    REGISTRE_3D *arcs_3d; // null when the arc file has no height section
    uint32_t n_poligons;  // 0 when no polygon file was loaded
    REGISTRE_POLIGON *poligons;
    // Room of the arrays that appends grew by doubling, each valid only while its array is the one
    // it was counted for: an array loaded or replaced whole since holds just its count, and whoever
    // replaces one clears its room (a new array may take a freed one's address).
    RESERVA_INDEX reserva_nodes, reserva_arcs, reserva_arcs_3d;
};

// One end of an arc: two per arc.
struct EXTREM_ARC
{
    double x, y;
    uint8_t extrem;    // 0 the arc's first vertex, 1 its last
    uint32_t num_arc;  // arc number
    uint32_t num_node; // filled by GeneraFitxerNodes
};

// Stores the point and the end flag; the arc number unless it is 0xFFFFFFFF and the node number
// unless it is -1 (0xFFFFFFFF).
void OmpleExtremArc(EXTREM_ARC *extrem, double x, double y, uint8_t quin_extrem, uint32_t num_arc,
                    uint32_t num_node);

// Sort comparators of EXTREM_ARC: by x then y (exact), by arc number, by end flag.
int ComparaExtremsPerPunt(const void *a, const void *b);
int ComparaExtremsPerArc(const void *a, const void *b);
int ComparaExtremsPerExtrem(const void *a, const void *b);

// Loads the records of the arc file, of its node file (same name, ".nod") and, when `nom_pol` is
// given, of the polygon file into `index`; the files are only read. 0 ok; 1 after the message
// (49 a wrong extension, 3 a file that cannot be opened, 62 an unreadable header, 167 a version
// other than 1.0 and 1.1, 20 counts or records that do not fit the file, 264 no memory, 486 a node
// list naming an arc beyond the arc count). On failure whatever was loaded stays in the index for
// AlliberaIndexTopologic.
int CarregaIndexTopologic(const char *nom_pol, const char *nom_arc, INDEX_TOPOLOGIC *index);

// Frees the arrays, sets them null and the counts 0.
void AlliberaIndexTopologic(INDEX_TOPOLOGIC *index);

// The first node, in number order, whose point lies within 1e-5 of `punt` in x and in y (bounds
// included) and, when `z` is given, whose height by the mode equals it under the relative
// tolerance. 0 found (its number in *node), 1 no node there, 2 after the message of a node whose
// point cannot be read (LlegeixCoordenadesNode).
int CercaNodeProper(uint32_t *node, const PUNT_2D *punt, const double *z, FILE *f_nod, FILE *f_arc,
                    const INDEX_TOPOLOGIC *index, uint8_t mode);

// CercaNodeProper for layers whose arc envelopes hold their vertices (the editing steps keep them
// so): a node's point is an end vertex of its arcs, so only the nodes of arcs whose envelope comes
// within 1e-5 of the point, and nodes without arcs, are read, in number order. The same answer at a
// cost that does not grow with the reads of every node of the layer; a damaged node list of a node
// elsewhere goes unnoticed.
int CercaNodeProperEnvolupants(uint32_t *node, const PUNT_2D *punt, const double *z, FILE *f_nod, FILE *f_arc,
                               const INDEX_TOPOLOGIC *index, uint8_t mode);
