// Rewriting one vertex of an arc in place (its heights, its place, the arc's length fields, one
// end node, the envelopes of the arc, the header and the side polygons) and the services that the
// vertex edits share: the heights of an arc made per-vertex, the height lists behind an arc moved
// along, and the length fields of an arc's records.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

struct BASE_DADES_XP;
struct INDEX_TOPOLOGIC;
struct REGISTRE_3D;
struct TRANSFORMACIO_SR;

// The constant height list `z` (m values) of arc `arc` of `n_vertexs` vertices made into one copy
// per vertex in the open ".arc": the file behind the list moves along, the height offsets of the
// later lists rise, the code becomes m; the range stays. 0 done; 1 after message 256 (or the
// message of a failed move or write).
int DescompactaValorsZArc(uint32_t n_vertexs, const double *z, uint32_t m, REGISTRE_3D *registres_3d,
                          uint32_t arc, uint32_t n_arcs, FILE *f_arc, const char *cami_arc);

// Vertex `vertex` of arc `arc` in the open ".arc" `f_arc`: the heights `z` (n_z of them, or null)
// and, with `p`, the new place; the arc's length, LONG_ARC and (with a transformation) LONG_ARCE in
// every record of the arc in `taula_arcs`; with `canvia_node`, NODE_INI (`inici` 1) or NODE_FI
// (`inici` 0) and the arc record's node at that end set to `node_nou`; the arc's envelope (the
// header envelope `env_capcalera` widened with it); the envelopes of the arc's side polygons in the
// ".pol" (`cami_pol`, or null), never of polygon 0. Field indexes equal to the field count mean no
// field. The arc record, the height records and the ".arc" header are written by the caller (the
// index holds them); the heights, the vertex, the tables and the ".pol" are written here.
// *cal_tallar: 1 when the arc now crosses the layer at the vertex (contacts at `permes1`,
// `permes2` allowed) or collapsed; *col_lapse: 1 when a two-vertex arc has shrunk to a point. 0
// done; 1 after the message.
int CanviaVertexArc(const char *cami_pol, const char *cami_arc, FILE *f_arc, uint32_t arc, uint32_t vertex,
                    const PUNT_2D *p, const double *z, uint32_t n_z, const TRANSFORMACIO_SR *transformacio,
                    INDEX_TOPOLOGIC *index, ENVOLUPANT *env_capcalera, BASE_DADES_XP *taula_arcs,
                    uint32_t i_long_arc, uint32_t i_long_arce, uint32_t i_node_ini, uint32_t i_node_fi,
                    uint8_t canvia_node, uint32_t node_nou, uint8_t inici, uint8_t *cal_tallar,
                    uint8_t *col_lapse, const PUNT_2D *permes1, const PUNT_2D *permes2);

// A heap block of n doubles; false after message 256 with the byte count.
bool ReservaDoublesEdicio(std::vector<double> &v, uint64_t n);
// The constant height list of arc `arc` (if it has one) made into one copy per vertex before
// vertex heights `z` (c values) go in; *iguals, with nothing changed, when `z` equals the list.
// False after the message.
bool DescompactaAlcadesVertex(FILE *f, const char *nom, INDEX_TOPOLOGIC *index, uint32_t arc, const double *z,
                              uint32_t c, bool *iguals);

// Moves the bytes of the open file from `font` to the end so that they start at `desti` (the file
// cut when they move back). False after message 8962 (past 2 GiB) or the move's message.
bool MouCuaArcEdicio(FILE *f, const char *nom, uint64_t desti, uint64_t font);
// Adds `delta` to the height offset of every arc whose list lies after offset `despres_de`.
void DesplacaOffsetsZ(INDEX_TOPOLOGIC *index, uint64_t despres_de, int64_t delta);
// Where the height list of arc `arc` (which has none) goes: the offset of the first later list, or
// the end of the file. False after message 20.
bool OffsetNovaLlistaZ(FILE *f, const char *nom, const INDEX_TOPOLOGIC *index, uint32_t arc,
                       uint64_t *offset);
// The plane length of the points, and their ellipsoidal length once transformed (0 without a
// transformation).
double LongitudPunts(const PUNT_2D *v, uint32_t n);
double LongitudEllipsoidalPunts(const TRANSFORMACIO_SR *transformacio, const PUNT_2D *v, uint32_t n);
// In every record of arc `arc` of the table's open data file: LONG_ARC = `longitud`; LONG_ARCE =
// its own number plus `delta_e`, or blanks when it holds no number. 0 done, 1 after the message.
int EscriuLongitudsArcTaula(BASE_DADES_XP *bd, uint32_t arc, uint32_t i_long_arc, double longitud,
                            uint32_t i_long_arce, double delta_e);

class FITXER_EDICIO;
struct CAPCALERA_VECTOR;
// The checks the vertex edits open with, on the ".arc" already opened "r+b" into `f`: its header
// (62, 167), the arc number below the count ("%s >= %s" with 371 and 7242) and the index in step
// with the header (125 + 494). False after the message.
bool ComprovaArcVertexEdicio(FILE *f, const char *cami_arc, uint32_t arc, const INDEX_TOPOLOGIC *index,
                             CAPCALERA_VECTOR *cap);
// The ".arc" named with its extension opened "r+b" into `f`, then the checks above. False after
// the message.
bool ObreArcVertexEdicio(const char *cami_arc, uint32_t arc, const INDEX_TOPOLOGIC *index,
                         std::unique_ptr<FITXER_EDICIO> &f, CAPCALERA_VECTOR *cap);
// Whether the ".pol" is linked to its arc file (header flag 0x20). False after message 3 or 62.
bool PoligonsEnllacats(const char *cami_pol, bool *enllacat);
// After an edit of an arc layer: a linked ".pol" gets the ".arc"'s times and attributes. On this
// platform the access and write times are copied; there is no creation time to copy.
void CopiaDatesPoligonsEnllacats(const char *cami_pol, const char *cami_arc);

#define INDICADOR_POL_ENLLACAT 0x20

// Arc records `primer` to `primer + n - 1` of the index written at their places in the open
// ".arc", with the height records of the same arcs, or every height record with `tots_3d` (when
// the index has them). An edit writes only the records it changed. False after message 40.
bool EscriuRegistresArcsTram(FILE *f, const char *nom, const INDEX_TOPOLOGIC *index, uint32_t primer,
                             uint32_t n, bool tots_3d);
