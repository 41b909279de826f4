// Small readers the node layer of an extracted arc layer is built with: the end points of every
// arc of an arc file (sorted, to find the node that lies at a place), the place of a node of a new
// node file, and two checks on the headers of DBF tables (same structure, record count).
#pragma once

#include "refsys/envelope.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

// An end of an arc: its first vertex with its initial node, or its last vertex with its final node.
struct EXTREM_ARC_PUNT
{
    double x;
    double y;
    uint32_t node;
};

// Sort order of end points: by x, then by y.
int ComparaPuntsXY(const void *a, const void *b);

// The two end points of every arc of the open ".arc" file, sorted by ComparaPuntsXY: a malloc'd
// array of 2 x (arc count) items, the count in `n`. Null on failure: message 62 for a header that
// cannot be read, 167 for a version other than 1.0 or 1.1; a short read or a record that points
// past the file gives null without a message.
EXTREM_ARC_PUNT *LlegeixExtremsArcs(FILE *f_arc, uint32_t *n);

// Writes `valor` right-aligned over the numeric field at `offset` of a record; false, writing
// nothing, when it does not fit in `amplada` digits (a width of 0, no field, takes nothing).
bool PosaNumeroCamp(unsigned char *registre, uint32_t offset, uint32_t amplada, uint32_t valor);

// The node of an end point with exactly these coordinates, or 0xFFFFFFFF.
uint32_t CercaNodeDePunt(const PUNT_2D *punt, const EXTREM_ARC_PUNT *extrems, uint32_t n);

// The place of `node` of a node file: the first vertex of the node's first arc when the node is
// that arc's initial node, else its last vertex when it is its final node. `punt`, or null when
// the arc ends at neither or a read fails.
PUNT_2D *DonaCoordenadesNodeNou(PUNT_2D *punt, uint32_t node, FILE *f_nod, FILE *f_arc);

// 1 when the two headers describe the same table structure (version byte, header length, field
// descriptors), else 0; a header that cannot be read gives 0.
int SonIgualsEstructuresDBF(FILE *a, FILE *b);

// The record count of a DBF table (u32 at offset 4), or 0xFFFFFFFF when it cannot be read.
uint32_t LlegeixNombreRegistresDBF(FILE *f);

struct REGISTRE_3D;

// A placed arc of an extract: its record (vertex offset counted from the start of the vertex data)
// and its number in the output.
struct ARC_SELECCIO
{
    REGISTRE_ARC arc;
    uint32_t nou;
};

// Sort orders of placed arcs: by their new number.
int ComparaArcsPerNouIndex(const void *a, const void *b);

// How the ends of the placed arcs are grouped into nodes: by the node number they carry (every
// arc from one layer), or by place within the node tolerance 1e-5 (arcs from two layers, whose
// node numbers do not agree).
enum class AGRUPACIO_NODES
{
    PER_NUMERO,
    PER_POSICIO
};

// The heights of an arc extract: one descriptor per output arc and the file their lists went to.
struct ALCADES_EXTRACTE
{
    REGISTRE_3D *registres;
    FILE *f;
    const char *nom;
};

// Finishes an arc extract whose vertex data was written to `f_arc` from offset 0: sorts the arcs
// by new number, widens `env_capa` with their envelopes, builds the nodes (numbered in the order of
// the smallest node number their ends carried), rewrites every arc's nodes, writes `nom_nod`
// (flag byte `indicadors` | 0x02, envelope `env_nodes`), moves the vertex data behind the records
// and writes the ".arc" header and records, then the height section when `alcades` is given.
// `n_nodes` receives the node count. 0 ok, 1 after a message (3, 264, 486, or those of the moves).
int AcabaCapaArcsExtracte(ARC_SELECCIO *arcs, uint32_t n_arcs, FILE *f_arc, const char *nom_arc,
                          const char *nom_nod, uint8_t indicadors, ENVOLUPANT *env_capa,
                          const ENVOLUPANT *env_nodes, AGRUPACIO_NODES agrupacio,
                          const ALCADES_EXTRACTE *alcades, uint32_t *n_nodes);

// What an append adds to the node table of an arc extract: the existing layer's node table and arc
// file (their temporary copies) and its node count.
struct NODES_EXISTENTS
{
    const char *taula; // "N.dbf" of the existing layer
    const char *arcs;  // ".arc" of the existing layer
    uint32_t n_nodes;
};

// The node table "N.dbf" of an arc extract whose ".arc" and ".nod" are written: for each new node,
// the records of the node that lies at its place in the existing layer (when `existents` is given)
// or else in the input layer, with ID_GRAFIC, TIPUS_NODE and ARCS_A_NOD set to the new node's; a
// node found in neither gets no record. 0 done, 1 after a message (3, 264, the table readers', or
// 7461 with 7463 when the existing node table has another structure); after a failure the table
// is incomplete and the extract must not be taken as finished.
int DesaTaulaNodesExtracte(const char *base_entrada, const char *base_sortida, const NODES_EXISTENTS *existents);
