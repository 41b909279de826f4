// Whole-file services over vector files: the number of elements of a ".vec" text or of a
// binary ".pnt", ".nod", ".arc" or ".pol" file; for ".vec" texts, the point loader with its label
// index, the envelope of the points of one label, all vertices at once, the vertex and label
// counts, and the two centres of a file.
#pragma once

#include "refsys/envelope.h"
#include "refsys/refsys_types.h"

#include <cstdint>

// The element count of a file that could not be counted.
#define ERROR_NOMBRE_ELEMENTS_VECTOR 0x7fffffffu

// The labelled points of a ".vec" point file. Owned by the caller; AlliberaPuntsVec.
struct PUNTS_VEC
{
    char sistema_referencia[41]; // "ref. system" of the file's ".dvc", empty when unreadable
    uint32_t n_punts;
    uint32_t capacitat;         // points and label pointers allocated
    PUNT_3D *punts;             // z set only when the file has heights
    char **etiquetes;           // in file order, into `text_etiquetes` (so in increasing address order)
    char **etiquetes_ordenades; // the same pointers sorted by label without regard to case
    char *text_etiquetes;       // every label with its NUL, in file order
    uint32_t capacitat_text;
    uint32_t text_usat;
};

// Elements of the file: ".vec" header lines up to the end line (a blank line or a malformed
// header ends the count); the header count of a binary file, less the universal polygon of a
// ".pol". ERROR_NOMBRE_ELEMENTS_VECTOR after message 3, 20 or (another extension) 486.
uint32_t DonaNombreElementsFitxerVectorial(const char *cami);

// 0 ok, 1 failure (message 3, 174, 180, 264 or 576; the record released).
int CarregaPuntsVec(PUNTS_VEC *punts, const char *cami);
// The envelope of the points whose label equals `etiqueta` without regard to case. 0 ok, 1 when
// none carries it (or message 486).
int DonaEnvolupantEtiquetaPuntsVec(ENVOLUPANT *env, const PUNTS_VEC *punts, const char *etiqueta);
void AlliberaPuntsVec(PUNTS_VEC *punts);

// Every vertex of the file (heap, the caller frees); with both `n_etiquetes` and `etiquetes`,
// also the header label of each element (heap array of heap texts). Null on failure (message 3,
// 62 or 264) and for a file without vertices (then *n_vertexs is 0xFFFFFFFF).
PUNT_2D *CarregaVertexsVec(const char *cami, uint32_t *n_vertexs, uint32_t *n_etiquetes, char ***etiquetes);
// The vertex count, the label count (or null) and the longest label length (at most 255).
// 1 ok, 0 failure (message 3 or 62).
int ComptaVertexsVec(const char *cami, uint32_t *n_vertexs, uint32_t *n_etiquetes,
                     uint8_t *etiqueta_mes_llarga);
// The count at the end of a header line, trailing blanks and line ends allowed; the line is cut
// to the label. 0 without a count.
uint32_t SeparaEtiquetaComptadorVec(char *linia);
// The mean of all vertices. 0 ok, 1 failure (message 3, 62, 148 or 264; none for no vertices).
int DonaCentreMitjaVec(const char *cami, PUNT_2D *punt);
// The centre of `env` when given, else of the envelope of the file's vertices. 0 ok, 1 failure.
int DonaCentreEnvolupantVec(const char *cami, PUNT_2D *punt, const ENVOLUPANT *env);
