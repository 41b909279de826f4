// Smoothing and simplification of lines: a moving window of weights under a displacement test,
// and the Douglas-Peucker simplification, for one vertex list under a parameter record (which the
// layer generalisation applies to every arc of a layer) and for one arc with fixed presets (which
// the raster-to-vector conversion applies to every arc it traces).
//
// A line is an array of vertices, each two doubles (x, y). Smoothing sets the process-wide
// tolerances of vector/tolerance_geometry.h (FixaTolerancies) and leaves them set, so no other
// geometry test may run at the same time.
#pragma once

#include <cstdint>

// Option bits of PARAMETRES_GENERALITZACIO::Opcions for one line.
#define GENERALITZA_ANELL_TANCAT 0x01     // a line whose ends coincide is smoothed as a closed ring
#define GENERALITZA_SUAVITZA_EXTREMS 0x02 // the first and last h vertices too, with a truncated window
#define GENERALITZA_MOU_EXTREMS 0x04      // with bit 1, the end vertices themselves move as well

// Weighting of the window.
#define PESOS_UNIFORMES 0   // uniform table
#define PESOS_DECREIXENTS 1 // tapered table
#define PESOS_DISTANCIA 2   // computed per vertex from the distances along the line
#define PESOS_DONATS 3      // the table given in Pesos

// The parameters of the smoothing and simplification, fields in the designed order.
struct PARAMETRES_GENERALITZACIO
{
    uint8_t LiniesCurtes;             // non-zero: the minimum vertex counts are one lower
    uint8_t Suavitza;                 // non-zero: smooth
    double TolDesplacament;           // displacement tolerance D, in map units
    uint8_t SenseControlDesplacament; // non-zero: keep every smoothed vertex without the test
    uint8_t Simplifica;               // non-zero: simplify after smoothing
    double TolSimplificacio;          // Douglas-Peucker tolerance
    uint32_t Opcions;                 // GENERALITZA_* bits
    uint32_t TipusPesos;              // PESOS_*
    double *Pesos;                    // the NPesos weights of the window
    uint32_t NPesos;                  // window size w, odd; h = w / 2 is the half-window
};

// The weight tables; each sums to 1.
extern const double PESOS_UNIFORMES_3[3];
extern const double PESOS_UNIFORMES_5[5];
extern const double PESOS_UNIFORMES_7[7];
extern const double PESOS_DECREIXENTS_3[3];
extern const double PESOS_DECREIXENTS_5[5];
extern const double PESOS_DECREIXENTS_7[7];
extern const double PESOS_ARC[5];  // the arc preset (SuavitzaISimplificaArc)
extern const double PESOS_CAPA[5]; // the layer preset of the layer generalisation

// The closure and chord tolerance every caller passes.
#define TOLERANCIA_TANCAMENT_LINIA 1e-5

// |xa - xb| + |ya - yb|.
double DistanciaManhattan(const double *a, const double *b);
// Fills entries 0 .. 2h of Pesos for the window of vertex c (e = c + h + 1) from the Manhattan
// lengths along the line: 0 done; 1 the weights do not sum to 1 (message 7525 shown); 2 the window
// has no length (nothing usable computed).
int CalculaPesosPerDistancia(const double *vertexs, PARAMETRES_GENERALITZACIO *parametres, uint32_t c,
                             uint32_t e);
// Writes n smoothed vertices to `sortida`: 1 done (also a line shorter than the window, copied);
// 0 for fewer than 3 vertices (copied) or after an error with its message: an even window (496),
// distance weights on a closed ring or with option bit 1 (496), weights that do not sum to 1
// (7525); the output is then not complete.
int SuavitzaLinia(double *sortida, const double *entrada, uint32_t n, PARAMETRES_GENERALITZACIO *parametres,
                  double tolerancia_tancament);
// Moves vertex index[k] to position k for k = 0 .. m - 1, in place (the indices increase).
void CompactaVertexs(uint32_t m, double *vertexs, const uint32_t *index);
// Douglas-Peucker in place, iterative: the vertices kept, in order, and their count in `n`. A
// chord no longer than `corda` measures the vertices from its start instead of from its line. The
// work array holds at least n entries, or is null (allocated here: a failure gives 0 and the line
// unchanged). 1 done.
int SimplificaLinia(double *vertexs, uint32_t *n, uint32_t *treball, double tolerancia, double corda);
// One arc with the arc preset: smoothed with the arc weights (D / sqrt 2 of displacement, ends
// fixed, wrapped round when `tancat`) and simplified with 0.35 D, except a closed arc of fewer
// than 6 vertices. `n` in and out. 1.
int SuavitzaISimplificaArc(double *sortida, const double *entrada, uint32_t *n, uint32_t *treball, double d,
                           int tancat);
// The name the raster-to-vector conversion calls it by.
inline int SuavitzaArc(double *sortida, const double *entrada, uint32_t *n, uint32_t *treball, double d,
                       int tancat)
{
    return SuavitzaISimplificaArc(sortida, entrada, n, treball, d, tancat);
}
// One line under a record: smoothed into `intermedi` (n vertices; the ends never move, rings are
// not wrapped), then, with Simplifica, a copy simplified into `sortida`; its count in `n_sortida`.
// A line too short, or a smoothing that fails, is copied. Opcions is as it was on return.
void GeneralitzaLinia(double *sortida, uint32_t *n_sortida, double *intermedi, const double *entrada,
                      uint32_t n, uint32_t *treball, PARAMETRES_GENERALITZACIO *parametres);
