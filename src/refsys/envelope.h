// Envelopes: the axis-parallel rectangle that holds a point set (a segment, an arc, a polygon, a
// layer), stored everywhere as minimum x, maximum x, minimum y, maximum y. The empty envelope has
// the no-value number in both minima and its negative in both maxima, so that the first point or
// envelope added replaces all four fields. Nothing here allocates or shows a message.
#pragma once

#include <cstdint>

#define VALOR_ENVOLUPANT_BUIT 2.9e+301

struct ENVOLUPANT
{
    double MinX;
    double MaxX;
    double MinY;
    double MaxY;
};

// A vertex of the vector files: x then y, 16 bytes; vertex lists are arrays of them.
struct PUNT_2D
{
    double x;
    double y;
};

// The reference-system point (x, y, z) that receives an envelope's centre.
struct PUNT_3D;

void InicialitzaEnvolupantBuit(ENVOLUPANT *env);
ENVOLUPANT *InicialitzaEnvolupant(ENVOLUPANT *env);
void CalculaEnvolupantSegment(const PUNT_2D *p1, const PUNT_2D *p2, ENVOLUPANT *env);
// The vertex comes first.
void AmpliaEnvolupantAmbVertex(const PUNT_2D *vertex, ENVOLUPANT *env);
// The destination comes first. The two names are one operation.
void AmpliaEnvolupantPolAmbArc(ENVOLUPANT *desti, const ENVOLUPANT *font);
void AmpliaEnvolupantCapaAmbArc(ENVOLUPANT *desti, const ENVOLUPANT *font);
// 1 when there are no vertices (the envelope untouched), else 0.
int CalculaEnvolupantVertexs(const PUNT_2D *vertexs, uint32_t n, ENVOLUPANT *env);
// Rings one after another in `vertexs`, ring k with n_vertexs_anell[k] vertices. 1 when there are
// no rings (the envelope untouched), else 0.
int CalculaEnvolupantAnells(const PUNT_2D *vertexs, const uint32_t *n_vertexs_anell, uint32_t n_anells,
                            ENVOLUPANT *env);
// 1 for a null pointer, else 0.
int AmpliaEnvolupantAmbVertexs(const PUNT_2D *vertexs, uint32_t n, ENVOLUPANT *env);
// 0 when disjoint (nothing written); else 1 and, with `interseccio`, the intersection. Touching
// envelopes intersect.
int IntersecaEnvolupants(ENVOLUPANT *interseccio, const ENVOLUPANT *a, const ENVOLUPANT *b);
// 1 for a null pointer; else 0 and the centre with z 0.
int CentreEnvolupant(const ENVOLUPANT *env, PUNT_3D *centre);
inline int DonaCentreEnvolupant(const ENVOLUPANT *env, PUNT_3D *centre)
{
    return CentreEnvolupant(env, centre);
}
// `si_iguals` when the two are equal in double precision; else 1 when `a` lies strictly inside
// `b`, else 0.
int EsEnvolupantDinsEnvolupant(const ENVOLUPANT *a, const ENVOLUPANT *b, int si_iguals);
// Which sides coincide in single precision, 0 to 15:
//  0 min x, max y (upper left)    1 max x, max y (upper right)  2 min x, min y (lower left)
//  3 max x, min y (lower right)   4 min x, max x, max y (top)   5 min x, max x, min y (bottom)
//  6 min x, min y, max y (left)   7 max x, min y, max y (right) 8 max y only   9 min y only
// 10 min x only  11 max x only  12 min x and max x  13 min y and max y  14 none  15 all four
int ClassificaCoincidenciaEnvolupants(const ENVOLUPANT *a, const ENVOLUPANT *b);
