// The zones of rasters (areas of equal value) as a polygon layer, and their combinations with
// vector layers: one complete topology with other layers, line layers cut by the zones and
// carrying their attributes, or zones carrying another layer's attributes. Temporary layers
// "MCP????.POL" are made in the result's folder and removed on every way out.
#pragma once

#include <cstdint>

struct CONDICIO_POLIGONS;
struct CONTEXT_TIRAFILA;
struct METADADES_CAPA;

// The rasters (paths with or without ".img", their metadata records and band indexes, `n_rasters`
// of each) traced into the polygon layer `resultat`, one polygon per zone of equal values. A
// condition whose second byte selects a criterion (low four bits) then removes the polygons it
// selects into their neighbours. 0, or 1 after a message.
int ConverteixRastersEnPoligons(const char *resultat, const char *const *rasters,
                                METADADES_CAPA *const *metadades, const uint32_t *bandes, uint32_t n_rasters,
                                const CONDICIO_POLIGONS *condicio);

// The complete topology (CreaTopologiaCompleta, no flags) of the vector layers and the rasters'
// zones: the zones after the layers with `ordre` 0, before them otherwise. 0, or 1.
int CreaTopologiaRasterIVectors(const char *resultat, const char *const *rasters,
                                METADADES_CAPA *const *metadades, const uint32_t *bandes, uint32_t n_rasters,
                                const char *const *vectors, uint32_t n_vectors,
                                const CONDICIO_POLIGONS *condicio, uint8_t ordre);

// The line layers merged with the zones' boundaries (CreuaLiniesAmbPoligons with `flags`): a
// result ".arc" gets the arcs carrying the zones' attributes, a result ".pol" the polygons, as a
// self-contained layer. Another extension: message 11. 0, or 1.
int CreaArcsZonesRasterILinies(const char *resultat, const char *const *rasters,
                               METADADES_CAPA *const *metadades, const uint32_t *bandes, uint32_t n_rasters,
                               const char *const *linies, uint32_t n_linies,
                               const CONDICIO_POLIGONS *condicio, uint8_t flags);

// A result ".pnt": one raster and one point layer only (else message 508), the values at the
// points (AfegeixValorsRasterAPunts with the first scan context). A result ".pol": the zones
// carrying the attributes of the points (or nodes) inside them (TransfereixAtributsPuntsPoligons),
// as a self-contained layer; one point or node layer only (496 for more, 49 for a layer of
// another kind, before anything is written). Another extension: message 11. 0, or 1.
int CombinaZonesRasterAmbCapa(const char *resultat, const char *const *rasters,
                              METADADES_CAPA *const *metadades, const uint32_t *bandes,
                              CONTEXT_TIRAFILA *contextos, uint32_t n_rasters, const char *const *capes,
                              uint32_t n_capes, const CONDICIO_POLIGONS *condicio);
