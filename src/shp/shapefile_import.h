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

