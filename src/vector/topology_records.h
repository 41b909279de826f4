// The records of arc, node and polygon files and the layouts after the 48-byte header:
//   ".pnt": one 16-byte vertex per point from 48.
//   ".arc": 56-byte REGISTRE_ARC records from 48, then the vertices of each arc in turn.
//   ".nod": 8-byte REGISTRE_NODE entries from 48, then each node's list of u32 arc numbers padded
//           with zero bytes to a multiple of 8.
//   ".pol": the arc-to-polygon table (two u32 per arc of the arc file) from 48, 64-byte
//           REGISTRE_POLIGON records, then each polygon's list of 5-byte ENTRADA_LLISTA_ARCS
//           padded to a multiple of 8 counted from the start of the lists.
// A height section may follow the vertex data of ".pnt" and ".arc" files (height_section.h).
// Offsets stored in the files are absolute and 32-bit. The readers check every count and offset
// against the size of the file before they allocate.
#pragma once

#include "refsys/envelope.h"
#include "vector/vector_reader.h"

#include <cstdint>
#include <cstdio>
#include <functional>

#define MIDA_REGISTRE_ARC 56
#define MIDA_REGISTRE_NODE 8
#define MIDA_REGISTRE_POLIGON 64
#define MIDA_ENTRADA_LLISTA_ARCS 5
#define MIDA_VERTEX 16

// Node types.
#define NODE_TIPIC 0 // three or more arc ends
#define NODE_LINIA 1 // two, of two different arcs
#define NODE_ANELL 2 // two, both ends of one arc
#define NODE_FINAL 3 // one

// Flags of an arc-list entry.
#define ARC_ANELL_EXTERIOR 0x01 // the ring of this entry is an outer ring
#define ARC_TANCA_ANELL 0x02    // the last arc of a ring
#define ARC_INVERTIT 0x04       // walked from its final node to its initial node

// No polygon on that side of the arc (in this polygon file).
#define SENSE_POLIGON 0xFFFFFFFFu

struct REGISTRE_ARC
{
    ENVOLUPANT envolupant;
    uint32_t n_vertexs;      // at least 2
    uint32_t offset_vertexs; // absolute offset of the first vertex
    uint32_t node_ini;
    uint32_t node_fi;
    double longitud; // sum of the segment lengths
};

struct REGISTRE_NODE
{
    uint16_t n_arcs; // distinct arcs ending at the node
    uint8_t tipus_node;
    uint8_t reservat;
    uint32_t offset_arcs; // absolute offset of the node's arc list
};

struct REGISTRE_POLIGON
{
    ENVOLUPANT envolupant;
    uint32_t n_arcs;             // entries of its arc list
    uint32_t n_parts;            // 0xFFFFFFFF unless a writer counts parts here
    uint32_t n_anells_exteriors; // outer rings
    uint32_t offset_arcs;        // absolute offset of its arc list
    double perimetre;
    double area;
};

// One entry of a polygon's arc list: 5 bytes, no padding, as in the file.
struct __attribute__((packed)) ENTRADA_LLISTA_ARCS
{
    uint8_t indicadors;
    uint32_t arc;
};
static_assert(sizeof(ENTRADA_LLISTA_ARCS) == MIDA_ENTRADA_LLISTA_ARCS);

void InicialitzaRegistreArc(REGISTRE_ARC *arc);
void InicialitzaRegistrePoligon(REGISTRE_POLIGON *poligon);
void OmpleRegistrePoligon(REGISTRE_POLIGON *poligon, const ENVOLUPANT *env, uint32_t n_arcs, uint32_t n_parts,
                          uint32_t n_anells_exteriors, uint32_t offset_arcs, double perimetre, double area);

// The records of arcs primer .. primer + m - 1 made into `bloc`, for a writer that asks for them a
// block at a time instead of taking them whole; false after a message of the caller's.
using BLOC_ARCS_ESCRIPTURA = std::function<bool(uint32_t primer, uint32_t m, REGISTRE_ARC *bloc)>;

// Record readers: a new array (freed with free) of the n records of the open file, or null. When
// `mostra` is set, failures show message 264 (no memory), or 20 with `nom` (101 without a name)
// when the file is too short for the records, a record points past its end, or a read fails.
REGISTRE_ARC *LlegeixRegistresArcs(FILE *f, uint32_t n, const char *nom, bool mostra);
REGISTRE_NODE *LlegeixRegistresNodes(FILE *f, uint32_t n, const char *nom, bool mostra);
REGISTRE_POLIGON *LlegeixRegistresPoligons(FILE *f, uint32_t n_poligons, uint32_t n_arcs, const char *nom,
                                           bool mostra);
// The records of the polygons `triats` (n_triats ascending numbers below n_poligons) into `desti`,
// in that order, every record of the file checked as LlegeixRegistresPoligons checks them (the
// same failures, the same message): a caller that wants a few records of a large layer holds only
// those. False after the message.
bool LlegeixRegistresPoligonsTriats(FILE *f, uint32_t n_poligons, uint32_t n_arcs, const uint32_t *triats,
                                    size_t n_triats, REGISTRE_POLIGON *desti, const char *nom, bool mostra);
// Every polygon record of the file handed in order to `visita`, checked as LlegeixRegistresPoligons
// checks them (the same failures, the same message), without an array of them all: a caller that
// wants a little of each record of a large layer holds only that. False after the message; the
// records before the failing one have been handed on.
bool RecorreRegistresPoligons(FILE *f, uint32_t n_poligons, uint32_t n_arcs, const char *nom, bool mostra,
                              const std::function<void(uint32_t, const REGISTRE_POLIGON &)> &visita);
// The arc-to-polygon table: 2 x n_arcs polygon numbers, arc after arc.
uint32_t *LlegeixPoligonsDeCadaArc(FILE *f, uint32_t n_arcs, const char *nom, bool mostra);

// The same through a reader opened on the file (vector_reader.h), whose size it took once: what
// loads a whole layer reads every table and list of one file through one reader.
REGISTRE_ARC *LlegeixRegistresArcsLector(LECTOR_VECTOR *l, uint32_t n, const char *nom, bool mostra);
REGISTRE_NODE *LlegeixRegistresNodesLector(LECTOR_VECTOR *l, uint32_t n, const char *nom, bool mostra);
REGISTRE_POLIGON *LlegeixRegistresPoligonsLector(LECTOR_VECTOR *l, uint32_t n_poligons, uint32_t n_arcs,
                                                 const char *nom, bool mostra);
uint32_t *LlegeixPoligonsDeCadaArcLector(LECTOR_VECTOR *l, uint32_t n_arcs, const char *nom, bool mostra);

// One list through a reader, without a message: false when it does not lie inside the file or
// cannot be read. The n vertices of an arc from `offset`; the arc numbers of a node's list (n_arcs
// of them); the n entries of a polygon's arc list from `offset`.
bool LlegeixVertexsArcLector(LECTOR_VECTOR *l, uint64_t offset, uint32_t n, PUNT_2D *vertexs);
bool LlegeixLlistaArcsNodeLector(LECTOR_VECTOR *l, const REGISTRE_NODE *node, uint32_t *arcs);
bool LlegeixLlistaArcsPoligonLector(LECTOR_VECTOR *l, uint32_t offset, uint32_t n,
                                    ENTRADA_LLISTA_ARCS *entrades);

// Sets offset_arcs of each polygon to where its list goes: 48 + 8 x n_arcs + 64 x n_poligons plus
// the lists before it, each of 5 bytes an entry rounded up to a multiple of 8. 1 (after the
// message of a file too large, nothing changed) when an offset would pass 4 GiB, else 0.
int CalculaOffsetsLlistesArcsPol(REGISTRE_POLIGON *poligons, uint32_t n_poligons, uint32_t n_arcs);

// The file that holds the vertices of a layer file: the name itself for ".pnt" and ".arc", a new
// name with ".arc" for ".nod", the arc file of a ".pol" as its metadata records it (null when it
// records none). Null after message 49 (another extension) or 264. The caller frees a result that
// differs from `nom`. The flags may be null.
const char *DonaFitxerVertexs(const char *nom, bool *es_punt, bool *de_nodes, bool *de_poligons);

// Sort comparator of arc-list entries by arc number.
int ComparaEntradesPerArc(const void *a, const void *b);
