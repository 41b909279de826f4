// Polygon layers written as ".vec" texts (every ring one element, labelled from the polygon table,
// with a fixed text or a generated identifier, with its ".dvc"), and the join of two line elements
// of a ".vec" text that meet at an end.
#pragma once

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
