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

// The envelope operations of the envelope unit, for points held as two doubles.
inline void EnvolupantSegment(const double *a, const double *b, ENVOLUPANT *env)
{
    const PUNT_2D p{a[0], a[1]}, q{b[0], b[1]};
    CalculaEnvolupantSegment(&p, &q, env);
}

inline void AmpliaAmbPunt(ENVOLUPANT *env, const double *p)
{
    const PUNT_2D v{p[0], p[1]};
    AmpliaEnvolupantAmbVertex(&v, env);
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
    AmpliaEnvolupantPolAmbArc(desti, font);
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
