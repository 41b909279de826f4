// Writing arc and polygon files in one pass. Either the writer knows the element count and creates
// the file with the header and records reserved (the vertices or arc lists then go to their final
// place and the file is finished "already placed"), or it writes the vertices or lists first from
// a known start with offsets relative to it and the finishing step moves them behind the records
// and makes the offsets absolute. Also the lengths and doubled signed areas accumulated segment by
// segment, and the memory of the record arrays of a topology being built (locked global blocks).
// Every offset these files store is 32-bit: a write that would take the file past 4 GiB is refused
// before it is made, with the message of a file too large.
#pragma once

#include "vector/height_section.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstdint>
#include <cstdio>
#include <functional>

// Bytes of the working record the caller keeps for each arc.
#define MIDA_REGISTRE_TREBALL_ARC 50

// Creates the file "w+b" and, with a reserved size, seeks to it. 1 ok, 0 after message 51. The two
// names are one operation. It creates `nom` itself: a writer whose result may take the place of an
// earlier layer gives it the geometry file of a temporary layer (vector/layer_replacement.h), so
// that the earlier layer is replaced only by a complete one.
int ObreNouFitxerTopologic(FILE **f, const char *nom, uint32_t reservat);
// The same with `memoria` (mida bytes, kept by the caller until the file is closed) as the
// stream's buffer: fewer, larger writes for a writer of many small pieces.
int ObreNouFitxerTopologicAmbMemoria(FILE **f, const char *nom, uint32_t reservat, char *memoria, size_t mida);
inline int ObreNouFitxerTopologic2(FILE **f, const char *nom, uint32_t reservat)
{
    return ObreNouFitxerTopologic(f, nom, reservat);
}

// Writers of vertices and arc-list entries: 1 ok, 0 after message 40 (name and extension joined),
// 24 (no name) or that of a file too large.
int EscriuVertexEnvolupant(FILE *f, const PUNT_2D *vertex, const char *nom, const char *extensio,
                           ENVOLUPANT *env);
int EscriuVertexs(FILE *f, const PUNT_2D *vertexs, uint32_t n);
int EscriuEntradaLlistaArcsPol(FILE *f, const ENTRADA_LLISTA_ARCS *entrada, const char *nom,
                               const char *extensio);
// Adds 5 x n_entrades to the running size of the lists and completes it to a multiple of 8, writing
// the zero bytes when a file is given.
int CompletaLlistaArcsPol(FILE *f, const char *nom, const char *extensio, uint32_t n_entrades,
                          uint32_t *mida);

// Adds the length of the segment p-q to the arc and, with a polygon, q.x x p.y - p.x x q.y to its
// area (twice the signed area over a ring: negative counter-clockwise). Those raw products lose
// small rings far from the origin: the layer writers pass no polygon and take each ring's area
// from CalculaAreaAnells, which works from the ring's least x and y.
void AcumulaLongitudIArea(REGISTRE_POLIGON *poligon, REGISTRE_ARC *arc, const PUNT_2D *p, const PUNT_2D *q);
// The same for the segment from x[-1], y[-1] to x[0], y[0].
void AcumulaLongitudIAreaXY(REGISTRE_POLIGON *poligon, REGISTRE_ARC *arc, const double *x, const double *y);

// Finishing: unless already placed, the data from `inici` to the end moves behind the records and
// the offsets become absolute; then the header (version 1.1, the flag byte, the kind from the
// extension or else the name, the envelope, the count) and the records are written. 1 ok, 0 after
// the message (24, the move's own, or that of a file too large).
int TancaFitxerArcs(FILE *f, REGISTRE_ARC *arcs, const char *nom, const char *extensio, uint32_t inici,
                    uint32_t n, uint8_t indicadors, const ENVOLUPANT *env, bool ja_situats);
// The offset of arc i's vertices, moved with them.
using OFFSET_ARC_ESCRIPTURA = std::function<uint32_t &(uint32_t i)>;
// The same for a writer that does not hold the records: they are asked for a block at a time,
// once the data have moved (their offsets through `offset`; none when already placed). 1 ok, 0
// after the message.
int TancaFitxerArcsPerBlocs(FILE *f, const char *nom, const char *extensio, uint32_t inici, uint32_t n,
                            uint8_t indicadors, const ENVOLUPANT *env, const OFFSET_ARC_ESCRIPTURA &offset,
                            const BLOC_ARCS_ESCRIPTURA &registres);
// Polygon 0 keeps its offset unless `inclou_poligon_0`. `poligons_arcs` holds 2 x n_arcs numbers.
int TancaFitxerPoligons(FILE *f, REGISTRE_POLIGON *poligons, const uint32_t *poligons_arcs, const char *nom,
                        const char *extensio, uint32_t inici, uint32_t n, uint32_t n_arcs, uint8_t indicadors,
                        const ENVOLUPANT *env, bool inclou_poligon_0, bool ja_situats);

// Memory of a topology being built.
uint64_t EstimaMemoriaTopologia(uint32_t n_poligons, uint32_t n_arcs, bool amb_poligons, bool amb_valors_8,
                                bool amb_z);
// Allocates zero-filled locked global blocks (released with AlliberaGlobal) for the counts: arc
// records and working records always; the arc-to-polygon pairs, polygon records and polygon height
// descriptors with polygons; the 8-byte values and arc height descriptors when their pointer is
// given. A count of 0 gives a null array. 1 ok; 0 after message 264, with every array released.
int ReservaMemoriaTopologia(uint32_t n_poligons, uint32_t n_arcs, bool amb_poligons,
                            REGISTRE_POLIGON **poligons, REGISTRE_ARC **arcs, uint32_t **poligons_arcs,
                            void **treball, double **valors_8, REGISTRE_3D **poligons_3d,
                            REGISTRE_3D **arcs_3d);
// Bytes that the next AmpliaMemoriaTopologia will add.
uint64_t EstimaAmpliacioTopologia(uint32_t capacitat_arcs, uint32_t capacitat_poligons, uint32_t arc_actual,
                                  uint32_t poligon_actual, uint32_t pas, bool amb_poligons, bool amb_valors_8,
                                  bool amb_z);
// When the current arc has reached the arc capacity, every arc array grows by `pas` elements
// (zero-filled) and the current arc and working record pointers are set again; with polygons, the
// same for the polygon records and their height descriptors. 1 ok; 0 after message 264, the arrays
// already grown keeping their new place and size (and the capacity its old value).
int AmpliaMemoriaTopologia(REGISTRE_ARC **arcs, REGISTRE_ARC **arc, REGISTRE_3D **arcs_3d,
                           uint32_t **poligons_arcs, REGISTRE_POLIGON **poligons, REGISTRE_POLIGON **poligon,
                           double **valors_8, REGISTRE_3D **poligons_3d, REGISTRE_3D **poligon_3d,
                           void **treball, void **treball_arc, uint32_t *capacitat_arcs,
                           uint32_t *capacitat_poligons, uint32_t arc_actual, uint32_t poligon_actual,
                           uint32_t pas, bool amb_poligons, bool amb_z);
