// A shapefile treated like one of the suite's own layers: its context, its description (entity
// count, shape type, bounds), the topological kind it becomes, whether its objects carry heights,
// and a metadata record made from it with its ".dbf" as the attribute table.
#pragma once

#include "vector/shapefile_extent.h"
#include "vector/shapefile_hooks.h"
#include "refsys/envelope.h"

#include <cstdint>

struct METADADES_CAPA;

// The context of one shapefile; zeroed by whoever declares it.
struct CAPA_SHAPEFILE
{
    SHPHandle shp; // open, or null
    int32_t n_objectes;
    int32_t tipus;   // the shapefile's shape type
    double minim[4]; // x, y, z, m
    double maxim[4];
    char *nom_resultat;            // the result's path without extension
    const char *extensio_resultat; // ".pnt", ".arc", ".pol" or null
    char *nom_shapefile;           // the shapefile's path without extension
    double escala;                 // x' = x * escala + offset_x
    double offset_x;
    double offset_y;
    char *nom_estil;  // base name of the ".rel" that receives an imported style
    char *cami_estil; // path of an SLD style file, or null
};

// Flag of ObreShapefilePerTopologia: the attribute table is not opened.
#define OBRE_SHAPEFILE_SENSE_TAULA 0x1u

// Opens the shapefile named in the context, takes its count, type and bounds, and closes it. 0, or 1
// after message 128 with the name.
int LlegeixInfoShapefile(CAPA_SHAPEFILE *capa);
// The x and y bounds as an envelope (empty first). 0; 1 for no context or a bound that is not a
// number.
int DonaEnvolupantShapefile(const CAPA_SHAPEFILE *capa, ENVOLUPANT *env);
// The extent of a shapefile by its path.
inline int DonaEnvolupantFitxerShapefile(const char *cami, ENVOLUPANT *env)
{
    return LlegeixEnvolupantShapefile(cami, env);
}
// ".pnt" for points and multipoints, ".arc" for polylines, ".pol" for polygons (with or without
// z or m), "" for any other type.
const char *DonaExtensioTopologicaShape(const CAPA_SHAPEFILE *capa);
// The kind of a readable ".shp" by its path; "" otherwise.
const char *DonaTipusTopologicShapefile(const char *cami);
// 1 when the objects carry heights: a z type (11, 13, 15, 18 or 31) whose z bounds are numbers and
// not both 0.
int TeZObjecteShape(const CAPA_SHAPEFILE *capa);
// A metadata record for the shapefile at `cami` (objects letter, binary file type, extent, the
// reference system of its ".prj", and, unless OBRE_SHAPEFILE_SENSE_TAULA, its ".dbf" as the main
// table). 0 with the record (freed by the caller); 1 after a message (none for a path that is not
// a ".shp"), the out pointer null.
int ObreShapefilePerTopologia(const char *cami, METADADES_CAPA **md, uint32_t flags);
