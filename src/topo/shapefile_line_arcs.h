// Polylines and polygons of a shapefile written as arcs: every part one arc of its own, the nodes
// from the arc ends, polygons over their own arcs, and the arc and polygon tables with the
// shapefile's fields. The shapefile import (shp/shapefile_import.h) calls it for line and polygon
// layers.
#pragma once

#include <cstdint>

struct CAPA_SHAPEFILE;
struct SELECCIO_OBJECTES;
struct PARELLA_ELEMENT_SHAPE;

// Polylines into an ".arc" layer with its nodes; polygons into a ".pol" layer over arcs of their
// own (one arc per part, never shared). 0, or 1 after a message.
int ConverteixArcsPoligonsShapefile(CAPA_SHAPEFILE *capa, uint8_t identificador_extra, uint8_t poligons,
                                    const SELECCIO_OBJECTES *seleccio);

struct CONVERSIO_ARCS_SHAPE;
// One shape: every part an arc (and in polygon mode one polygon). 0 converted, 1 failure after a
// message, 2 a null shape or one without parts skipped.
int ConverteixObjecteArcsShape(CAPA_SHAPEFILE *capa, int shape, CONVERSIO_ARCS_SHAPE *e);

struct REGISTRE_ARC;
struct REGISTRE_POLIGON;
struct MESURES_POLIGON;
// "A.dbf" and "A.rel": the arc fields and then the shapefile's, one record per arc.
// `longituds_e`, when given, adds LONG_ARCE.
int CreaTaulaArcsShapefile(const char *base, const char *shapefile, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                           uint32_t n_nodes, const double *longituds_e, const PARELLA_ELEMENT_SHAPE *parelles,
                           uint32_t n_shapes, const char *unitats);
// "P.dbf" and "P.rel": a blank record for the universal polygon, then one per shape that made a
// polygon. The ".dbf" must hold one record per shape (message 7883 with 480 otherwise).
int CreaTaulaPoligonsShapefile(const char *base, const char *shapefile, const REGISTRE_POLIGON *poligons,
                               const MESURES_POLIGON *totals, uint32_t n_poligons, const uint8_t *sense_res,
                               uint32_t n_shapes, int mode, const char *unitats, uint8_t identificador_extra);
