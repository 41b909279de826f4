// The ASCII vector file ".vec": elements of a label and a list of vertices, in two or three
// dimensions, without topology. A header line is the label, spaces and the vertex count; point
// lines are "x y" or "x y z" (the word NODATA for a vertex without height); the line "0 0" ends
// the elements. Here: the line parsers and writers, the heights and decimals tests, the loaders
// of whole elements, the labels, the coordinate ranges and the deletion of a file with its
// ".dvc". Lines are read whole, whatever their length.
#pragma once

#include "refsys/envelope.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The missing height of a vertex.
#define VALOR_NODATA_Z (-1e300)

// Labels kept by the loaders (characters, without the NUL).
#define MAX_ETIQUETA_VEC 255

// Flag of LlegeixLiniesVec: lines; without it, polygon rings (closed, at least 4 vertices).
#define LLEGEIX_VEC_LINIES 2

// Results of LlegeixLiniesVec.
#define LLEGEIX_VEC_FET 0           // one element read (no filter), or the end line reached
#define LLEGEIX_VEC_SENSE_FINAL 1   // the file ended without its end line (message 174, 576)
#define LLEGEIX_VEC_FORMAT 2        // a format error (message 175, 176 or 177, then 576)
#define LLEGEIX_VEC_SENSE_MEMORIA 3 // out of memory (message 264)

// The count of a header line: 0 for an end line, a line without count, or a count token with
// any character other than digits before the line end (message 148). With `talla` the line is
// cut to the label (converted from the text-file character set) and the line end removed.
uint32_t LlegeixCapcaleraElementVec(char *linia, bool talla);
// Reads the next line; 0 when nothing was read or the line is empty after its trailing blanks;
// else 1 with the count and the label (at most mida - 1 characters) in the buffer.
int LlegeixSeguentCapcaleraVec(char *buffer, size_t mida, uint32_t *n, FILE *f);
// 1 when the line holds x, y and (when `z` is given) a height or NODATA; else 0.
int LlegeixLiniaPuntVec(const char *linia, double *x, double *y, double *z);

// Point lines; `z` null writes no height. The result of the formatted write.
int EscriuLiniaVertexVec(FILE *f, double x, double y, const double *z, int decimals, const char *fi_linia);
// Each coordinate to its own significant digits (negative: "%f").
int EscriuLiniaVertexVecXifres(FILE *f, double x, double y, const double *z, int xifres_x, int xifres_y,
                               int xifres_z, const char *fi_linia);

// 1 when the file has heights: flag 0x10 of the header of ".arc", ".pol", ".nod" and ".pnt";
// the third token of the first point line of a ".vec" (".vec" is added to other names).
int EsVector3D(const char *cami, bool mostra_missatges);
// The decimals of the first point line (the larger of x and y), or -1. The file is left after
// that line.
int DonaDecimalsVec(FILE *f);

// Polylines or rings into the caller's store: vertices and heights in locked global blocks
// (AlliberaGlobal), the vertex counts of the parts on the heap (free). Null arrays are created;
// arrays already holding parts are appended to. `filtre`: null reads one element, "*" every
// element, another text the elements of exactly that label. Without capacity variables the
// unit's own two are used (ReiniciaCapacitatsLiniesVec). `etiqueta` (or null) receives each
// label read, of at most MAX_ETIQUETA_VEC characters. One of the LLEGEIX_VEC_* results.
int LlegeixLiniesVec(PUNT_2D **vertexs, double **alcades, uint32_t **n_vertexs, uint32_t *n_parts,
                     uint32_t *capacitat_vertexs, uint32_t *capacitat_parts, FILE *f, const char *filtre,
                     char *etiqueta, uint8_t flags);
void ReiniciaCapacitatsLiniesVec();

// The next element, with the following ones of the same label when `uneix`, into heap arrays
// (free) that grow as needed. 1 ok (no parts at the end line, the file left before it), 0 on
// failure (message 19 or 264). The header read ahead is read again by the next call.
int LlegeixElementVecPerEtiqueta(FILE *f, char *etiqueta, size_t mida_etiqueta, PUNT_2D **vertexs,
                                 uint32_t *capacitat_vertexs, uint32_t **n_vertexs, uint32_t *capacitat_parts,
                                 uint32_t *n_parts, bool uneix);

// The labels of the file, sorted and without repeats, as an array of heap texts (release with
// BuidaVectorCadenes). 1 ok, 0 on failure (message 19, 3 or 264; the list empty).
int DonaEtiquetesVec(FILE *f, char ***etiquetes, int *n);
int DonaEtiquetesFitxerVec(const char *cami, char ***etiquetes, int *n);

// The coordinate ranges; a pair is computed only when both of its outputs are given. 0 ok, 1 a
// missing or unreadable point line or no end line.
int DonaRangsVec(FILE *f, double *xmin, double *xmax, double *ymin, double *ymax, double *zmin, double *zmax);
int DonaRangZVec(FILE *f, double *zmin, double *zmax);

// Deletes the ".vec" and the ".dvc" of the path (any extension); failures are ignored. 0.
int EsborraFitxersVec(const char *cami);

// Internal: one whole line with its '\n' when it has one; false at the end of the file with
// nothing read. Shared with the whole-file services of the format.
namespace kxvec
{
bool LlegeixLinia(FILE *f, char **linia, size_t *capacitat);
struct LINIA
{
    char *text = nullptr;
    size_t capacitat = 0;
    ~LINIA();
    bool Llegeix(FILE *f) { return LlegeixLinia(f, &text, &capacitat); }
};
// LlegeixSeguentCapcaleraVec with the whole label.
int LlegeixCapcaleraSencera(FILE *f, std::string &etiqueta, uint32_t *n);
// A coordinate as a vertex line writes it: "%f", or `xifres` significant digits.
std::string FormataCoordenada(double v, int xifres);
// The most vertex lines that the rest of the file can hold (each one at least "x y" and a line
// end), and one: a header's count is believed only that far before memory is taken for it, and
// a reader always has room for the vertex it reads.
uint64_t VertexsPossibles(FILE *f);
} // namespace kxvec
