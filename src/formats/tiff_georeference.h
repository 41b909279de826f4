// The georeference of a raster record made from a TIFF image that has no ".rel": the extent and
// cell size of band 0 from the GeoTIFF pixel scale and tie point, else from the model
// transformation, else from the world file; the reference system and its units from the geokeys,
// else from the parameter file's metric settings. Also the world-file reader for a TIFF path and
// the defaults of an ungeoreferenced image's documentation record.
#pragma once

struct DESCRIPCIO_TIFF;
struct DOC_RASTER;
struct METADADES_CAPA;

// The world-file step of GeoreferenciaMDDesDeTIFF: with a null base, LlegeixFitxerMon on band 0's
// file (the image import; the geokeys then follow either road); with a base, LlegeixFitxerMonTIFF
// on it and the directory (the single-band builder; the geokeys follow the model transformation
// only).
struct PAS_FITXER_MON_TIFF
{
    const char *base;
    const char *directori;
};

// Band 0's cell size, resolution and extent and the record's reference system. The tie point's
// raster position (I, J) is honoured: the upper-left corner lies I cells left and J cells above
// it. A model transformation with rotation terms is not a north-up extent: the world file is
// used instead, and a line of the technical comment says so.
void GeoreferenciaMDDesDeTIFF(const DESCRIPCIO_TIFF *descripcio, METADADES_CAPA *md,
                              const PAS_FITXER_MON_TIFF *pas_mon);
// Reference system ("EPSG:%hu" of ProjectedCSTypeGeoKey 1-32766, else of GeographicTypeGeoKey
// 4200-4999 unless the projected key is 32767; the bare number when the reference-system tables
// do not know it; else [Metrica] RefSystem of the parameter file, "UTM-31N-ETRS89" without one)
// when the record has none or "plane"; then units from ProjLinearUnitsGeoKey when the record's
// are unknown or pixels.
void AssignaSistRefDesDeClausGeoTIFF(const DESCRIPCIO_TIFF *descripcio, METADADES_CAPA *md);
// Band 0's extent and cell size from the world file of `cami` (".tif" appended when its
// extension is neither "tif" nor "tiff"), looked for in `directori` when one is given; then the
// default reference system. 0 read; 1 no world file.
int LlegeixFitxerMonTIFF(METADADES_CAPA *md, const char *cami, const char *directori);
// Appends ".tif" to a path (MIDA_CAMI bytes) whose extension is neither "tif" nor "tiff" in any
// case. The buffer; null for null.
char *AsseguraExtensioTIF(char *cami);
// Plane, pixels, one unit a cell, the pixel extent, and unknown errors and values.
void AssignaDocRasterSenseGeoref(DOC_RASTER *doc);
