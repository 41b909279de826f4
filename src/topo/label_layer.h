// The point layer of label points of a polygon layer: one point inside every part of every
// polygon (the search of label_points.h), with its table and metadata.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>

struct METADADES_CAPA;
struct BASE_DADES_XP;

// The work record of one run (zeroed first).
struct CONTEXT_ETIQUETES
{
    METADADES_CAPA *metadades_poligons;
    uint32_t opcio_taula;   // 1: every record of the polygon for each point; else ID_GRAFIC only
    uint32_t tria_interval; // always 2: the widest interval
    char poligons[260];     // without extension
    char arcs[260];
    char punts[260];            // without extension
    const char *tipus_poligons; // ".pol"
    const char *tipus_punts;    // ".pnt"
    BASE_DADES_XP *taula_punts;
    FILE *f_poligons;
    FILE *f_punts;
    uint32_t lloc_universal; // always 2: far to the left
    float tolerancia;
    float tolerancia_2;    // 0.001 x tolerancia: the least half-width
    ENVOLUPANT envolupant; // of the points but the universal polygon's
    PUNT_2D *vertexs;
    uint32_t *n_vertexs_anell;
    double *limits;
    uint32_t n_limits;
    uint32_t n_anells;
    uint32_t n_poligons;
};

// Writes the point layer `punts` (without extension) of the polygon layer `poligons`. 0 done,
// 1 failure (message shown).
uint32_t CreaPuntsEtiquetaPoligons(const char *punts, const char *poligons, uint32_t opcio_taula);
// The ".pnt" and "T.dbf" of the run. 0 done; 1 after a failure, also when some record of the
// table could not be read or written (the others are written).
uint32_t EscriuPuntsEtiquetaPoligons(CONTEXT_ETIQUETES *ctx);
