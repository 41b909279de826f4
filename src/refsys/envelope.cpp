#include "refsys/envelope.h"

#include "refsys/refsys_types.h"

#include <cfloat>
#include <cmath>

namespace
{
// Equality of one coordinate: exactly equal, both "zero" within the range and the threshold, or
// within the relative tolerance.
bool CoordenadesIguals(double a, double b, double rang_zero, double llindar_zero, double epsilon)
{
    if (a == 0.0 && b == 0.0) return true;
    if (a >= -rang_zero && a <= rang_zero && b >= -rang_zero && b <= rang_zero &&
        std::fabs(a) <= llindar_zero && std::fabs(b) <= llindar_zero)
        return true;
    return std::fabs(a - b) <= std::fmax(std::fabs(a), std::fabs(b)) * epsilon * 25.0;
}

bool IgualsDoble(double a, double b)
{
    return CoordenadesIguals(a, b, 1e-9, 25.0 * DBL_EPSILON, DBL_EPSILON);
}

bool IgualsSimple(double a, double b)
{
    return CoordenadesIguals(a, b, 1e-4, 25.0 * FLT_EPSILON, FLT_EPSILON);
}

void AmpliaAmbXY(double x, double y, ENVOLUPANT *env)
{
    if (env->MinX > x) env->MinX = x;
    if (env->MaxX < x) env->MaxX = x;
    if (env->MinY > y) env->MinY = y;
    if (env->MaxY < y) env->MaxY = y;
}

// Code by the mask of equal fields: bit 0 min x, bit 1 max x, bit 2 min y, bit 3 max y.
const int CODI_PER_COINCIDENCIA[16] = {
    14, // none
    10, // min x
    11, // max x
    12, // min x, max x
    9,  // min y
    2,  // min x, min y
    3,  // max x, min y
    5,  // min x, max x, min y
    8,  // max y
    0,  // min x, max y
    1,  // max x, max y
    4,  // min x, max x, max y
    13, // min y, max y
    6,  // min x, min y, max y
    7,  // max x, min y, max y
    15, // all four
};
} // namespace

void InicialitzaEnvolupantBuit(ENVOLUPANT *env)
{
    env->MinX = VALOR_ENVOLUPANT_BUIT;
    env->MaxX = -VALOR_ENVOLUPANT_BUIT;
    env->MinY = VALOR_ENVOLUPANT_BUIT;
    env->MaxY = -VALOR_ENVOLUPANT_BUIT;
}

ENVOLUPANT *InicialitzaEnvolupant(ENVOLUPANT *env)
{
    InicialitzaEnvolupantBuit(env);
    return env;
}

void CalculaEnvolupantSegment(const PUNT_2D *p1, const PUNT_2D *p2, ENVOLUPANT *env)
{
    if (p2->x < p1->x)
    {
        env->MinX = p2->x;
        env->MaxX = p1->x;
    }
    else
    {
        env->MinX = p1->x;
        env->MaxX = p2->x;
    }
    if (p2->y < p1->y)
    {
        env->MinY = p2->y;
        env->MaxY = p1->y;
    }
    else
    {
        env->MinY = p1->y;
        env->MaxY = p2->y;
    }
}

void AmpliaEnvolupantAmbVertex(const PUNT_2D *vertex, ENVOLUPANT *env)
{
    AmpliaAmbXY(vertex->x, vertex->y, env);
}

void AmpliaEnvolupantPolAmbArc(ENVOLUPANT *desti, const ENVOLUPANT *font)
{
    if (desti->MinX > font->MinX) desti->MinX = font->MinX;
    if (desti->MaxX < font->MaxX) desti->MaxX = font->MaxX;
    if (desti->MinY > font->MinY) desti->MinY = font->MinY;
    if (desti->MaxY < font->MaxY) desti->MaxY = font->MaxY;
}

void AmpliaEnvolupantCapaAmbArc(ENVOLUPANT *desti, const ENVOLUPANT *font)
{
    AmpliaEnvolupantPolAmbArc(desti, font);
}

int CalculaEnvolupantVertexs(const PUNT_2D *vertexs, uint32_t n, ENVOLUPANT *env)
{
    if (n == 0) return 1;
    // Kept in locals: through `env` every step would store and reload the four sides.
    double min_x = vertexs[0].x, max_x = min_x, min_y = vertexs[0].y, max_y = min_y;
    for (uint32_t i = 1; i < n; i++)
    {
        const double x = vertexs[i].x, y = vertexs[i].y;
        min_x = x < min_x ? x : min_x;
        max_x = x > max_x ? x : max_x;
        min_y = y < min_y ? y : min_y;
        max_y = y > max_y ? y : max_y;
    }
    env->MinX = min_x;
    env->MaxX = max_x;
    env->MinY = min_y;
    env->MaxY = max_y;
    return 0;
}

int CalculaEnvolupantAnells(const PUNT_2D *vertexs, const uint32_t *n_vertexs_anell, uint32_t n_anells,
                            ENVOLUPANT *env)
{
    if (n_anells == 0) return 1;
    InicialitzaEnvolupantBuit(env);
    const PUNT_2D *v = vertexs;
    for (uint32_t k = 0; k < n_anells; k++)
        for (uint32_t i = 0; i < n_vertexs_anell[k]; i++, v++)
            AmpliaAmbXY(v->x, v->y, env);
    return 0;
}

int AmpliaEnvolupantAmbVertexs(const PUNT_2D *vertexs, uint32_t n, ENVOLUPANT *env)
{
    if (!vertexs || !env) return 1;
    for (uint32_t i = 0; i < n; i++)
        AmpliaAmbXY(vertexs[i].x, vertexs[i].y, env);
    return 0;
}

int IntersecaEnvolupants(ENVOLUPANT *interseccio, const ENVOLUPANT *a, const ENVOLUPANT *b)
{
    if (a->MaxX < b->MinX || b->MaxX < a->MinX || a->MaxY < b->MinY || b->MaxY < a->MinY) return 0;
    if (interseccio)
    {
        ENVOLUPANT r;
        r.MinX = a->MinX > b->MinX ? a->MinX : b->MinX;
        r.MaxX = a->MaxX < b->MaxX ? a->MaxX : b->MaxX;
        r.MinY = a->MinY > b->MinY ? a->MinY : b->MinY;
        r.MaxY = a->MaxY < b->MaxY ? a->MaxY : b->MaxY;
        *interseccio = r;
    }
    return 1;
}

int CentreEnvolupant(const ENVOLUPANT *env, PUNT_3D *centre)
{
    if (!env || !centre) return 1;
    centre->x = (env->MaxX + env->MinX) * 0.5;
    centre->y = (env->MaxY + env->MinY) * 0.5;
    centre->z = 0.0;
    return 0;
}

int EsEnvolupantDinsEnvolupant(const ENVOLUPANT *a, const ENVOLUPANT *b, int si_iguals)
{
    if (IgualsDoble(a->MinX, b->MinX) && IgualsDoble(a->MinY, b->MinY) && IgualsDoble(a->MaxX, b->MaxX) &&
        IgualsDoble(a->MaxY, b->MaxY))
        return si_iguals;
    return a->MinX > b->MinX && a->MaxX < b->MaxX && a->MinY > b->MinY && a->MaxY < b->MaxY ? 1 : 0;
}

int ClassificaCoincidenciaEnvolupants(const ENVOLUPANT *a, const ENVOLUPANT *b)
{
    int mascara = (IgualsSimple(a->MinX, b->MinX) ? 1 : 0) | (IgualsSimple(a->MaxX, b->MaxX) ? 2 : 0) |
                  (IgualsSimple(a->MinY, b->MinY) ? 4 : 0) | (IgualsSimple(a->MaxY, b->MaxY) ? 8 : 0);
    return CODI_PER_COINCIDENCIA[mascara];
}
