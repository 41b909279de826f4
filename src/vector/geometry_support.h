// Small steps the plane-geometry units share: envelopes of a segment and of a vertex run, the
// union of two envelopes, and the "meet within t" test of the line checks. Points are two
// doubles (x, y); vertex lists are such points back to back.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

namespace kxgeo
{
// 25 x DBL_EPSILON: the relative tolerance of "equal" doubles and the size of a "zero".
constexpr double EPSILON_RELATIU = 25.0 * 2.220446049250313e-16;

inline const double *Vertex(const double *vertexs, uint64_t i)
{
    return vertexs + 2 * i;
}

inline void EnvolupantSegment(const double *a, const double *b, ENVOLUPANT *env)
{
    if (a[0] <= b[0])
        env->MinX = a[0], env->MaxX = b[0];
    else
        env->MinX = b[0], env->MaxX = a[0];
    if (a[1] <= b[1])
        env->MinY = a[1], env->MaxY = b[1];
    else
        env->MinY = b[1], env->MaxY = a[1];
}

inline void AmpliaAmbPunt(ENVOLUPANT *env, const double *p)
{
    if (env->MinX > p[0]) env->MinX = p[0];
    if (env->MaxX < p[0]) env->MaxX = p[0];
    if (env->MinY > p[1]) env->MinY = p[1];
    if (env->MaxY < p[1]) env->MaxY = p[1];
}

// Envelope of n >= 1 vertices.
inline void EnvolupantVertexs(const double *vertexs, uint64_t n, ENVOLUPANT *env)
{
    env->MinX = env->MaxX = vertexs[0];
    env->MinY = env->MaxY = vertexs[1];
    for (uint64_t i = 1; i < n; i++)
        AmpliaAmbPunt(env, Vertex(vertexs, i));
}

inline void AmpliaAmbEnvolupant(ENVOLUPANT *desti, const ENVOLUPANT *font)
{
    if (desti->MinX > font->MinX) desti->MinX = font->MinX;
    if (desti->MaxX < font->MaxX) desti->MaxX = font->MaxX;
    if (desti->MinY > font->MinY) desti->MinY = font->MinY;
    if (desti->MaxY < font->MaxY) desti->MaxY = font->MaxY;
}

// Each one's minimum below the other's maximum plus t, on both axes.
inline bool EnvolupantsEsToquen(const ENVOLUPANT *a, const ENVOLUPANT *b, double t)
{
    return a->MinX < b->MaxX + t && b->MinX < a->MaxX + t && a->MinY < b->MaxY + t && b->MinY < a->MaxY + t;
}

// A value of [-1e-9, 1e-9] no larger than 25 x DBL_EPSILON in magnitude.
inline bool EsZero(double v)
{
    return v >= -1e-9 && v <= 1e-9 && (v < 0 ? -v : v) <= EPSILON_RELATIU;
}
} // namespace kxgeo
