// Plane and 3-D measures: signed areas of polygons of several rings, lengths of polylines and
// the perimeter and area of a triangle in space.
#pragma once

#include <cstdint>

// Height of a vertex that has none.
#define ALTURA_ABSENT (-1e300)

// A polygon in 32-bit integer coordinates: pairs (x, y) of all rings one after another and the
// vertex count of each ring (each ring closed, its last vertex repeating the first).
struct POLIGON_ENTERS
{
    int32_t *punts;
    int32_t *n_vertexs;
    uint32_t n_anells;
};

// Positive for rings that run clockwise with y pointing up; rings the other way subtract.
double CalculaAreaAnells(const double *punts, const uint32_t *n_vertexs, uint32_t n_anells);
// Adds the terms of one ring of n vertices to `total` as CalculaAreaAnells adds them, ring after
// ring: a caller holding one ring at a time gets the same sum, whose half is the area.
void AcumulaAreaAnell(double *total, const double *anell, uint32_t n);
double CalculaAreaAnellsEnters(const POLIGON_ENTERS *poligon);
// 0 done, 1 no points (out untouched).
int CalculaLongitudPolilinia(const double *punts, uint32_t n_punts, double *longitud);
// Triangle: x0, y0, z0, x1, y1, z1, x2, y2, z2. A missing height gives 2.9e301.
double CalculaPerimetreTriangle3D(const double *triangle);
double CalculaAreaTriangle3D(const double *triangle);
