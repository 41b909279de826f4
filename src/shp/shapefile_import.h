// Import of a shapefile as one of the suite's topological layers: points and multipoints become a
// ".pnt" layer with its "T.dbf" table carrying the shapefile's attributes, an SLD style beside it
// becomes the layer's symbolisation. The whole layer is written under a temporary name beside the
// result and takes the result's name only once it is complete, so a failed import leaves an
// earlier layer of that name as it was.
#pragma once

#include "shp/shapefile_layers.h"

#include <cstdint>
#include <cstdio>

struct SELECCIO_OBJECTES;
struct REGISTRE_3D;

// Which shapefile record (shape) an element of the new layer takes.
struct PARELLA_ELEMENT_SHAPE
{
    uint32_t element;
    uint32_t shape;
};

// The running state of a point conversion.
struct CONVERSIO_PUNTS_SHAPE
{
    uint32_t n_punts;
    uint32_t capacitat;
    PARELLA_ELEMENT_SHAPE *parelles; // malloc'd
    FILE *f_pnt;
    const char *nom_pnt;
    ENVOLUPANT envolupant;
    bool amb_z;
    const char *nom_z; // the height temporary
    FILE *f_z;
    REGISTRE_3D *registres_z; // malloc'd, as many as the pairs
    uint32_t offset_z;
};

// Converts the shapefile of the context (or the shapes the selection names, in ascending order) into
// the layer of its kind. 0, or 1 after a message: 128 (not a shapefile, or damaged), 7881 (no
// object), 49 (a kind asked that is not the file's), 508 (MultiPatch), 7473 (a selection that does
// not go up). The two flags matter only for polygons.
int ConverteixShapefileATopologia(CAPA_SHAPEFILE *capa, uint8_t identificador_extra, uint8_t poligons,
                                  const SELECCIO_OBJECTES *seleccio);
// The point conversion, with the shapefile open in the context. 0, or 1 after a message.
int ConverteixPuntsShapefile(CAPA_SHAPEFILE *capa, const SELECCIO_OBJECTES *seleccio);
// One shape: every vertex a point. 0 converted, 1 failure after a message, 2 a null shape skipped.
int ConverteixObjectePuntsShape(CAPA_SHAPEFILE *capa, int shape, CONVERSIO_PUNTS_SHAPE *e);

// "T.dbf" and "T.rel" of the layer `base`: ID_GRAFIC and then every field of the shapefile's
// ".dbf", one record per point. 0, or 1 after a message.
int CreaTaulaPuntsShapefile(const char *base, const char *shapefile, const PARELLA_ELEMENT_SHAPE *parelles,
                            uint32_t n_punts, uint32_t n_shapes);

// The style named in the context imported into the new layer's symbolisation. 0, or 1 after the
// importer's message.
int ImportaEstilSLDShapefile(const CAPA_SHAPEFILE *capa);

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
