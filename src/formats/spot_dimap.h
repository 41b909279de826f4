// Import of the SPOT DIMAP metadata document (".dim") of a SPOT scene into the raster record of
// its image: the lookup of the document beside the image, the driver that checks that the
// document belongs to the image and runs the section readers in their order, the layer title
// and the lineage entry of the import. The section readers are in spot_scene.cpp (Dataset_Id,
// Dataset_Frame, Coordinate_Reference_System, Data_Strip), spot_production.cpp (Production,
// Data_Processing), spot_bands.cpp (Image_Display, Image_Interpretation) and spot_sources.cpp
// (Dataset_Sources).
//
// A section reader gives 0 read, 1 read with at least one report shown, 2 stop the import.
#pragma once

#include <libxml/tree.h>

#include <cstdint>

struct METADADES_CAPA;

// Index in the record's lineage of the process that the Production reader appended; -1 none.
extern int32_t IndexProcesProduccioSpot;

// Finds the document of an image (the given ".dim", else "<image>.dim", else the folder's
// "Metadata.dim") and imports it after swapping bands 0 and 2. Always 0.
int CercaMetadadesDimTIFF(METADADES_CAPA *md, const char *imatge, const char *dim);
// Swaps the band records 0 and 2 of the record's band set, their names staying in place;
// nothing for fewer than three bands.
void IntercanviaBandes0i2(METADADES_CAPA *md);
// 0 done; 1 no record, the document did not open or a reader stopped the import (the record
// keeps what the readers wrote before).
int OmpleMDDesDeXMLSpot(const char *cami, METADADES_CAPA *md);

// The section readers, in the order the driver runs them.
int LlegeixMetadataIdXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixRasterDimensionsXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixDatasetIdXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixDatasetFrameXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixCoordinateReferenceSystemXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixProductionXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixDataProcessingXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixImageDisplayXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixDatasetSourcesXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixImageInterpretationXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);
int LlegeixDataStripXMLSpot(xmlDocPtr doc, METADADES_CAPA *md);

// Puts the import's state (production index, instrument band table, report areas) back as at
// start (tests).
void ReiniciaImportacioSpot();
