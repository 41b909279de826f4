// Plane geometry of vertex lists: a point against a polygon of rings (with a tolerance band on
// the boundary), the turning sense of a ring, means, centres and the halfway point of a line, the
// foot of a point on a line; and the curves turned into vertex lists (circular arcs, ellipses)
// with the angle operations they use, a point against an ellipse, parallel offsets of a segment
// and 2 x 2 rotations.
//
// Points are two doubles (x, y), vertex lists such points back to back; a segment is four
// doubles (first x, first y, second x, second y). Angles are in radians, counter-clockwise from
// the x axis, y growing upwards.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

struct ENVOLUPANTS_MULTINIVELL;

// 1e-5 degrees, 1 degree, a full turn.
#define ANGLE_PETIT 1.7453292519943297e-07
#define PAS_ANGULAR_PER_DEFECTE 0.017453292519943295
#define VOLTA_SENCERA 6.283185307179586

// Results of the classifications of a point.
#define PUNT_FORA 0
#define PUNT_DINS 1
#define PUNT_A_LA_VORA 2

// Point in polygon and ring measures.

// The point against the rings (closed, one after another in `vertexs`, `n_vertexs_anell` each),
// combined by the even-odd rule: PUNT_FORA, PUNT_DINS, or PUNT_A_LA_VORA when it lies within
// the tolerance of the boundary. `envolupants`, when given, must be built over the same rings.
int EsPuntDinsPoligon(const double *vertexs, const uint32_t *n_vertexs_anell, uint32_t n_anells, const double *punt,
                      const ENVOLUPANTS_MULTINIVELL *envolupants, double tolerancia);
// 1 when the ring turns counter-clockwise, 0 clockwise or degenerate. Units of degrees (or null
// for others) choose the tolerance.
int EsAnellAntihorari(const double *vertexs, uint32_t n_vertexs, const char *unitats);
// 1 for no vertices (the point set to (0, 0)); else 0 and the mean.
int CalculaMitjanaVertexs(const double *vertexs, uint32_t n_vertexs, double *punt);
// 1 for no vertices (the point set to (0, 0)); else 0 and the centre of their envelope.
int CalculaCentreEnvolupantVertexs(const double *vertexs, uint32_t n_vertexs, double *punt);
// The point halfway along a polyline. 1 for no vertices (point (0, 0)) or when memory is short
// (message 264); else 0.
int CalculaPuntMigLinia(const double *vertexs, uint32_t n_vertexs, double *punt);
// Distance from `centre` to the line through a and b, with the direction from the centre to the
// foot (pi/2 when the foot is straight above or below) and the foot. 1 when a and b are one point
// (then distance and direction to a, no foot); else 0.
int CalculaRadiIAngle(const double *a, const double *b, const double *centre, double *distancia, double *direccio,
                      double *peu);
// 1 when *a > *b, 0 equal, -1 less: an ordering for sorting and searching doubles.
int ComparaDoubles(const void *a, const void *b);

// Arcs, ellipses, offsets and rotations.

// The largest angular step whose chord stays within the tolerance of an arc of the radius.
double CalculaPasAngularArc(const double *tolerancia, const double *radi);
// The gap between chord and arc for an angular step.
double CalculaFletxaArc(const double *pas, const double *radi);
// The angle from the direction centre -> q to the direction centre -> p, in [0, 2 pi).
double CalculaAngleEntrePunts(const double *p, const double *centre, const double *q);
// CalculaAngleEntrePunts(r, centre, p1) - CalculaAngleEntrePunts(r, centre, p2).
double CalculaDiferenciaAngles(const double *p1, const double *p2, const double *centre, const double *r);

// The discretisers give a new zero-filled heap list (free() it) and its count. A null start,
// end or rotation takes 0, a full turn and 0. 0 done; 1 when the list cannot be made (no memory,
// a step that cannot advance the angle, a missing argument), with no list.
int DiscretitzaArcCircular(double **vertexs, uint32_t *n_vertexs, const double *centre, const double *radi,
                           const double *angle_inici, const double *angle_final, const double *tolerancia,
                           const double *corda_maxima);
// Sense 1 counter-clockwise, -1 clockwise (any other value also goes clockwise); an arc whose
// sense takes it through angle 0 is made of the two arcs on either side, joined.
int DiscretitzaArcCircularSentit(double **vertexs, uint32_t *n_vertexs, const double *centre, const double *radi,
                                 const double *angle_inici, const double *angle_final, const double *tolerancia,
                                 int sentit);
int DiscretitzaArcEllipse(double **vertexs, uint32_t *n_vertexs, const double *centre, const double *semieix1,
                          const double *semieix2, const double *rotacio, const double *angle_inici,
                          const double *angle_final, const double *tolerancia);
// PUNT_FORA, PUNT_DINS, or PUNT_A_LA_VORA within the tolerance of the ellipse. Sets both
// tolerances of the segment predicates to the tolerance when the ellipse is a segment.
int ClassificaPuntEllipse(const double *punt, const double *centre, const double *semieix1, const double *semieix2,
                          const double *rotacio, const double *tolerancia);

// The segment moved sideways by the distance: to the left of its direction when `costat` is not
// 0, to the right when it is 0. 0.
int DesplacaSegmentParallel(double *desti, const double *segment, double distancia, int costat);
// The same, then the first end moved forward by d tan(angle_inici) and the second backward by
// d tan(angle_final) (a zero angle moves nothing). 1 when the two corrections together exceed
// the segment's length, else 0.
int DesplacaSegmentParallelAngles(double *desti, const double *segment, double distancia, double angle_inici,
                                  double angle_final, int costat);
// Matrix (m0, m1, m2, m3), applied as x' = m0 x + m1 y, y' = m2 x + m3 y.
void CalculaMatriuRotacio(double *matriu, double angle);
void AplicaMatriu2x2Punt(double *punt, const double *matriu);
// The envelope becomes that of its four transformed corners. 0.
int AplicaMatriu2x2Envolupant(ENVOLUPANT *env, const double *matriu);
// (|m2| + |m3|) k: half the height of a square of half side k after the transformation.
double CalculaSemialcadaRotada(double k, const double *matriu);
