// The rings of a polygon gathered from the arcs of its arc list (a polygon file holds no
// coordinates), optionally with heights, the origin of every vertex and the outer ring that holds
// each inner ring; a whole polygon layer loaded into memory from them, and the summary of a
// polygon file's ring structure.
#pragma once

#include "refsys/envelope.h"
#include "vector/height_section.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>

// No outer ring holds the ring (and every outer ring has none).
#define SENSE_CONTENIDOR 0xFFFFFFFFu
// Origin fields of a vertex that no arc walk ends at.
#define SENSE_ORIGEN 0xFFFFFFFFu

// Flags of a vertex origin.
#define ORIGEN_ANELL_EXTERIOR 0x01 // the vertex's ring is an outer ring
#define ORIGEN_ARC_INVERTIT 0x04   // the arc after is walked from its last vertex

// First capacities of the arrays and the step of the ring arrays.
#define CAPACITAT_INICIAL_VERTEXS_ANELLS 20
#define CAPACITAT_INICIAL_ANELLS 500
#define PAS_CAPACITAT_ANELLS 20

// Outer rings need no container, nor do inner rings outside every outer ring.
#define TOLERANCIA_CONTENIDOR_ANELL 1e-5

struct INFO_ANELL
{
    uint8_t exterior;    // 1 when the ring's closing arc-list entry has ARC_ANELL_EXTERIOR
    uint32_t contenidor; // index of the first outer ring holding an inner ring, or SENSE_CONTENIDOR
};

// 17 bytes, packed.
struct __attribute__((packed)) ORIGEN_VERTEX
{
    uint32_t arc_posterior;   // the arc whose walk starts or continues at the vertex
    uint32_t index_posterior; // the vertex's position in that arc's own vertex order
    uint32_t arc_anterior;    // the arc whose walk ends at the vertex, or SENSE_ORIGEN
    uint32_t index_anterior;  // its position in that arc, or SENSE_ORIGEN
    uint8_t indicadors;       // ORIGEN_*
};
static_assert(sizeof(ORIGEN_VERTEX) == 17);

// Gathers the rings of polygon `i_poligon` from its arc list. Every array is a locked global block
// grown as needed that the caller frees with AlliberaVertexsElement; null pointers (for the
// optional outputs: the pointer itself) mean "not wanted", and a null `vertexs` gives only the
// ring sizes and counts. Rings are closed (their last vertex repeats the first); consecutive arcs
// of a ring share one vertex. With `afegeix` the rings go after those already held.
// The polygon record comes from `poligons` or else from the polygon file at 48 + 64 x index (a
// file still being written); the arc records from `arcs` or else from the arc file. `n_arcs` is
// the arc count of the layer: an arc list naming an arc not below it, an arc without vertices or
// vertices that cannot be read give message 20 with `nom` (101 without a name). Heights follow
// `mode_z` (missing heights without descriptors). An inner ring's container is the first outer
// ring of this call that does not leave its first vertex outside (tolerance 1e-5).
// The capacities (vertices; rings) of the arrays are kept by the unit between calls and given back
// through the pointers when asked; the blocks themselves say how much they hold, so arrays of
// another call can never be overrun. 0 done, 1 after message 264 or 20.
int LlegeixVertexsElement(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells,
                          uint32_t *n_anells_exteriors, double **z, INFO_ANELL **info_anells,
                          ORIGEN_VERTEX **origens, uint32_t *capacitat_vertexs, uint32_t *capacitat_anells,
                          FILE *pol, FILE *arc, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                          const REGISTRE_3D *arcs_3d, const REGISTRE_POLIGON *poligons, uint32_t i_poligon,
                          bool afegeix, uint8_t mode_z, const char *nom);
// The same through readers opened on the two files (vector_reader.h): a caller that gathers many
// polygons keeps one reader on each file, whose size is then taken once. A file written meanwhile
// through the same stream needs RefrescaLectorVector first.
int LlegeixVertexsElementLector(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells,
                                uint32_t *n_anells_exteriors, double **z, INFO_ANELL **info_anells,
                                ORIGEN_VERTEX **origens, uint32_t *capacitat_vertexs,
                                uint32_t *capacitat_anells, LECTOR_VECTOR *pol, LECTOR_VECTOR *arc,
                                const REGISTRE_ARC *arcs, uint32_t n_arcs, const REGISTRE_3D *arcs_3d,
                                const REGISTRE_POLIGON *poligons, uint32_t i_poligon, bool afegeix,
                                uint8_t mode_z, const char *nom);
// Frees every given array and sets its pointer null, the counts and capacities 0 (any may be null).
void AlliberaVertexsElement(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells, double **z,
                            INFO_ANELL **info_anells, ORIGEN_VERTEX **origens, uint32_t *capacitat_vertexs,
                            uint32_t *capacitat_anells);
// Forgets the capacities kept by the unit (tests).
void ReiniciaCapacitatsVertexsElement();

// One polygon of a layer in memory: its rings, pointing into the layer's pools.
struct POLIGON_CAPA
{
    uint32_t n_anells;
    uint32_t *n_vertexs_anell;
    ENTRADA_LLISTA_ARCS *entrades;
    PUNT_2D *vertexs;
};

// A polygon layer in memory.
struct CAPA_POLIGONS
{
    uint32_t n_poligons;           // as in the header (polygon 0 included)
    uint32_t n_un_anell_exterior;  // polygons but 0 with exactly one outer ring
    uint32_t n_exteriors_diferent; // polygons but 0 whose n_anells_exteriors differs from the rings counted
    uint32_t n_un_anell_camp_no_1; // polygons with one outer ring whose n_anells_exteriors is not 1
    POLIGON_CAPA *poligons;
    uint32_t *mides_anells;        // pool of every polygon's ring sizes
    ENTRADA_LLISTA_ARCS *entrades; // pool of every polygon's arc list, as in the file
    PUNT_2D *vertexs;              // pool of every polygon's vertices
};

// 17 bytes, packed.
struct __attribute__((packed)) RESUM_CAPA_POLIGONS
{
    uint8_t indicador_08; // 1 when the header has INDICADOR_POL_08
    uint32_t n_poligons;  // without polygon 0
    uint32_t n_exteriors_diferent;
    uint32_t n_un_anell_exterior;
    uint32_t n_un_anell_camp_no_1;
};
static_assert(sizeof(RESUM_CAPA_POLIGONS) == 17);

// Loads the polygon file `nom` with the arc file its metadata names: the three counts and each
// polygon's ring count, and unless `nomes_comptes` the pools. 1 done; 0 silently for a null name
// or a file that cannot be opened, after message 49 for another extension, 3 for an unreadable
// header, 264, or after the messages of the metadata, the arc file and the topology index.
int CarregaCapaPoligons(const char *nom, CAPA_POLIGONS *capa, bool nomes_comptes);
// Frees the pools and the polygon array and sets the polygon count 0.
void AlliberaCapaPoligons(CAPA_POLIGONS *capa);
// Gives a layer back like AlliberaCapaPoligons, but keeps its memory for the next load, which takes
// each block that holds between half and all of what it needs instead of new memory; from then on
// each load keeps its own work arrays for the next one too. For a caller that loads layer after
// layer: the pages are asked of the system once. Only the layer of the last load can be kept (any
// other is freed); one layer's memory is kept at a time, until ReiniciaCarregaCapaPoligons.
void AlliberaCapaPoligonsCarregada(CAPA_POLIGONS *capa);
// Frees the memory kept by AlliberaCapaPoligonsCarregada.
void ReiniciaCarregaCapaPoligons();
// The ring structure of a polygon file. 1 done (also, with the summary cleared, for a name whose
// extension is not "pol"); 0 after message 3 or a failure of the loading.
int ResumCapaPoligons(const char *nom, RESUM_CAPA_POLIGONS *resum);
