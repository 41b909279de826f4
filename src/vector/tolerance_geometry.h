// Geometry under tolerances: are two points one point, does a point lie on the inside of a
// segment, do two segments cross away from their ends, how far is a point from a segment; and
// the checks of a line against itself and against other lines built on them.
//
// Points are two doubles (x, y), vertex lists such points back to back. The segment predicates
// read two process-wide tolerances set by FixaTolerancies; every caller that relies on
// particular values sets them first. Distance tests compare squared distances and are strict:
// points exactly one tolerance apart are not close.
#pragma once

#include "refsys/envelope.h"
#include "vector/geometry_support.h"

#include <cmath>
#include <cstdint>

struct ENVOLUPANTS_MULTINIVELL;

// Coincidence distance (two points closer than it are one point) and its square.
extern double g_ToleranciaCoincidencia;
extern double g_ToleranciaCoincidencia2;
// Alignment tolerance: coordinate differences within it count as zero when a segment is tested
// for being vertical or horizontal; also the coincidence of a crossing with a segment end, and
// the only tolerance of CalculaDistancia2PuntSegment. And its square.
extern double g_ToleranciaAlineacio;
extern double g_ToleranciaAlineacio2;

void FixaTolerancies(double tolerancia_coincidencia, double tolerancia_alineacio);
// Puts the four tolerances back to their initial 0 (tests).
void ReiniciaTolerancies();

// 1 when (x1 - x2)^2 + (y1 - y2)^2 < t^2, else 0.
int EsDistanciaMenorTol(double x1, double y1, double x2, double y2, double tolerancia);
int EsDistanciaMenorTolPunts(const double *a, const double *b, const double *tolerancia);
int EsDistancia2MenorTol2(const double *a, const double *b, const double *tolerancia2);
// 1 when x and y are each equal within 25 x DBL_EPSILON times the larger magnitude; no zero band
// (0 and 1e-300 differ). Inline: loaders call it once per vertex read.
inline int ComparaPuntsEpsilon(const double *a, const double *b)
{
    // Not fmax: a call of the C library on every comparison; a NaN fails either way.
    auto iguals = [](double x, double y)
    {
        const double fx = std::fabs(x), fy = std::fabs(y);
        return std::fabs(x - y) <= (fx > fy ? fx : fy) * kxgeo::EPSILON_RELATIU;
    };
    return iguals(a[0], b[0]) && iguals(a[1], b[1]) ? 1 : 0;
}
// 1: b widened by the margin lies strictly inside a; 3: a widened lies strictly inside b; 2: they
// overlap by more than the margin on each axis; 0: apart, or meeting along a band no wider.
int ClassificaEnvolupantsAmbMarge(const ENVOLUPANT *a, const ENVOLUPANT *b, double marge);
// 1 when P lies on the inside of segment AB (not on an end), with the foot of P on AB in `peu`
// when given (written only then); else 0.
int EsPuntSobreSegment(const double *p, const double *a, const double *b, double *peu);
// 1 when AB and CD cross at a point that is an end of neither, with that point; else 0 (shared
// ends, T-junctions, parallels and collinear overlaps are no crossing).
int IntersecaSegments(const double *a, const double *b, const double *c, const double *d, double *punt);
// The same on integer points; the crossing is stored truncated towards zero.
int IntersecaSegmentsEnters(const int32_t *a, const int32_t *b, const int32_t *c, const int32_t *d,
                            int32_t *punt);
// Squared distance from P to segment AB. `part`: 1 nearest at A, 2 at B, 0 inside; `proper`:
// the nearest point. 0 when P is within the alignment tolerance of the segment.
double CalculaDistancia2PuntSegment(const double *p, const double *a, const double *b, uint16_t *part,
                                    double *proper);

// Conflicts of a line.

// Bit 0 of `flags`: the two ends of the line may touch the inside of other lines.
#define CONFLICTE_EXTREMS_SOBRE_ALTRES 0x01

enum CODI_CONFLICTE_LINIA : uint8_t
{
    CONFLICTE_CAP = 0,
    CONFLICTE_LINIA_TANCADA = 1,         // first and last vertices coincide
    CONFLICTE_INICI_SOBRE_FINAL = 2,     // first vertex on another line's last vertex
    CONFLICTE_FINAL_SOBRE_FINAL = 3,     // last vertex on another line's last vertex
    CONFLICTE_INICI_SOBRE_VERTEX = 4,    // first vertex on an inner vertex of another line
    CONFLICTE_FINAL_SOBRE_VERTEX = 5,    // last vertex on an inner vertex of another line
    CONFLICTE_INICI_SOBRE_SEGMENT = 6,   // first vertex on a segment of another line
    CONFLICTE_FINAL_SOBRE_SEGMENT = 7,   // last vertex on a segment of another line
    CONFLICTE_VERTEXS_COINCIDENTS = 8,   // two vertices coincide
    CONFLICTE_VERTEX_SOBRE_SEGMENT = 9,  // a vertex of the line on the inside of another segment
    CONFLICTE_SEGMENT_SOTA_VERTEX = 10,  // another vertex on the inside of a segment of the line
    CONFLICTE_SEGMENTS_CREUATS = 11      // two segments cross away from their ends
};

// Cleared by the caller, then given the inputs; the checks fill the out fields. Segment i joins
// vertices i and i + 1.
struct CONTROL_CONFLICTES_LINIA
{
    const double *vertexs; // the line to check
    uint32_t n_vertexs;
    const ENVOLUPANTS_MULTINIVELL *envolupants; // of the line, or null
    const double *vertexs_altres;               // the other lines, one after another
    const uint32_t *n_vertexs_altres;           // vertex count of each other line
    const ENVOLUPANTS_MULTINIVELL *envolupants_altres; // one per other line, or null
    uint32_t n_altres_linies;
    uint8_t flags;
    // Out.
    uint8_t codi;
    uint32_t segment;       // the line's segment (or vertex) involved
    uint32_t altra_linia;   // the other line involved
    uint32_t altre_segment; // segment (or vertex) of the other line, or the later one of the line
    double punt[2];         // the point on a segment, or the crossing
};

// The line against itself. Sets both tolerances to t. Always 0.
int ComprovaConflictesLinia(CONTROL_CONFLICTES_LINIA *control, double tolerancia);
// The line against the other lines. Sets both tolerances to t. Always 0.
int ComprovaConflictesAmbLinies(CONTROL_CONFLICTES_LINIA *control, double tolerancia);
