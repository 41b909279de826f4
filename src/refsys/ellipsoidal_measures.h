// Lengths, perimeters and areas of lines and polygons given in longitude and latitude (radians)
// measured on one process-wide measuring ellipsoid: short steps by a closed local formula, long
// ones by an iterative geodesic, areas through the equal-area cylindrical mapping.
#pragma once

#include "refsys/refsys_types.h"

#include <cstdint>

// A vertex: longitude and latitude in radians.
struct PUNT_GEO_MESURES
{
    double lambda;
    double fi;
};

struct ELLIPSOIDE_MESURES
{
    double a, b, InvF;
    double dos_a, b2, a2_b2;
    double e2, e4, e6;
    double ep; // second eccentricity
    // For areas.
    double u_e2_autalica, e_autalica, inv_2e_autalica, a_autalica, mig_a_autalica;
    // The last meridian arc asked.
    double fi_arc_cache, arc_cache;
};

#define FI_ARC_CACHE_BUIDA 2.9e+301
#define ITERACIONS_GEODESICA_LONGITUD 16

// Back to the state before any ellipsoid was set (every constant 0, the cache empty).
void ReiniciaEllipsoideMesures();
const ELLIPSOIDE_MESURES *DonaEllipsoideMesures();

int FixaEllipsoideMesures(const SISTEMA_REFERENCIA *sr);
void DefineixEllipsoideMesures(double a, const double *b, const double *inv_f);
void CalculaExcentricitats(double inv_f);
void FixaAutalicaMesures(double a, double inv_f);

double DonaArcMeridiaMesures(double fi);
void CoordenadesAutaliques(double *x, double *y, double lambda, double fi);
double CalculaAreaPla(const PUNT_GEO_MESURES *v, const uint32_t *n_vertexs, uint32_t n_parts);
double CalculaLongitudEllipsoidal(const PUNT_GEO_MESURES *v, uint32_t n);
double CalculaPerimetreEllipsoidal(const PUNT_GEO_MESURES *v, const uint32_t *n_vertexs, uint32_t n_parts);
// Overwrites the vertices with their authalic coordinates.
double CalculaAreaEllipsoidal(PUNT_GEO_MESURES *v, const uint32_t *n_vertexs, uint32_t n_parts);
// On a copy; 0.0 with message 264 when it cannot be allocated.
double CalculaAreaEllipsoidalCopia(const PUNT_GEO_MESURES *v, const uint32_t *n_vertexs, uint32_t n_parts);
double CalculaTermeAreaEllipsoidal(const PUNT_GEO_MESURES *v1, const PUNT_GEO_MESURES *v2);
int CalculaGeodesica(const PUNT_GEO_MESURES *v1, const PUNT_GEO_MESURES *v2, double *distancia, double *azimut,
                     uint32_t max_iteracions);
double DonaRadiEllipseMesures(double u);
double DonaAngleCentral(double lambda1, double fi1, double lambda2, double fi2);
