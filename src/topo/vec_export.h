// Polygon layers written as ".vec" texts (every ring one element, labelled from the polygon table,
// with a fixed text or a generated identifier, with its ".dvc"), and the join of two line elements
// of a ".vec" text that meet at an end.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

// Empty-value policies of ExportaPoligonsAVec; any other value ends the polygon at an empty value.
#define EXPORTA_VEC_BUIT_ETIQUETA_FIXA 1
#define EXPORTA_VEC_BUIT_IDENTIFICADOR 2

// Options of ExportaPoligonsAVec: the height of a vertex is its greatest value (0x01), its least
// (0x02), or else the first with data; 0x04 writes no heights.
#define EXPORTA_VEC_Z_MAXIMA 0x01u
#define EXPORTA_VEC_Z_MINIMA 0x02u
#define EXPORTA_VEC_SENSE_Z 0x04u

// `enllac` and `camp`: a field of a polygon table of the older layout (link -1: the main table;
// link -4 or field -1: no field); `cami_camp`: a field path (style 7) of a REL 4 table. Without
// either, every ring takes `etiqueta`, as a string label. The output replaces an earlier file of
// its name only once complete. Messages only with `mostra`, except 51 (the ".dvc"). 0, or 1.
uint32_t ExportaPoligonsAVec(const char *sortida, const char *poligons, int32_t enllac, int32_t camp,
                             const char *cami_camp, const char *etiqueta, uint8_t politica, int32_t decimals,
                             uint8_t recalcula_ambit, uint8_t mostra, uint32_t opcions);

// The error code of UneixElementsVec.
#define UNEIX_VEC_ERROR 0x7FFFFFFFu

// The joined line a caller may ask UneixElementsVec for: its vertices on the heap (free).
struct LINIA_UNIDA_VEC
{
    uint32_t n_vertexs;
    PUNT_2D *vertexs;
};

// Joins the line elements whose header lines start at byte offsets `a` and `b` of the ".vec" when
// an end of one lies within 1e-5 of an end of the other: the joined line takes A's place and
// label, B goes, every other element stays byte for byte. Coordinates by `decimals`, or (negative)
// by the significant digits of x, y and z ("%f" for negative digits); `fi_linia` ends each line.
// The text is rewritten through a replacement beside it. 0 joined, 1 the ends do not meet (the file
// unchanged), UNEIX_VEC_ERROR after a message (the file unchanged).
uint32_t UneixElementsVec(const char *vec, uint32_t a, uint32_t b, int32_t xifres_x, int32_t xifres_y,
                          int32_t xifres_z, int32_t decimals, const char *fi_linia, LINIA_UNIDA_VEC *resultat);
