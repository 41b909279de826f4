// Zonal statistics of one raster band over the arcs or polygons of a vector layer: a copy of the
// layer whose table carries, after its own fields, the count of cells with data and either the
// quantitative or the categorical statistics of the cells that each object covers.
#pragma once

#include <cstdint>

struct CLASSE_TIRAFILA;
struct CONDICIO_POLIGONS;
struct CONTEXT_TIRAFILA;
struct DOC_RASTER;
struct METADADES_CAPA;

// What CreuaRasterAmbVector does.
#define CREUA_RASTER_ZONES 0        // the raster's zones combined with the vector layer
#define CREUA_RASTER_ESTADISTIQUES 1 // the statistics of the band per vector object
#define CREUA_RASTER_RESERVAT 2      // not available (message 508)

// `vector`: an ".arc" or ".pol" layer; `raster`: an ".img" band with its metadata; `sortida`: the
// new layer (its extension that of the vector). 0 done, 1 after a message.
int EnriqueixVectorAmbEstadistiquesRaster(const char *vector, const char *raster, const char *sortida);

// `md` and `banda`: the raster's metadata and the index of the band in its band set; `doc`: the
// band's documentation record. `condicio` and `ordre` go to the zone combination. `decimals` -1
// chooses by the raster's units; `flags_mediana` are the MESURA_ flags of the median. 0, or 1
// after a message (mode 2: message 508 and 0; an unknown mode: 0).
int CreuaRasterAmbVector(const char *sortida, const char *raster, METADADES_CAPA *md, uint32_t banda,
                         DOC_RASTER *doc, const char *vector, const CONDICIO_POLIGONS *condicio, int32_t ordre,
                         int32_t mode, int32_t decimals, uint32_t flags_mediana);

// The statistics run over a context that CreuaRasterAmbVector prepared: raster base name, metadata,
// band, band record, vector and output base names (without extension), decimals and median flags
// (opcio_usuari and paraula_usuari2). 0, or 1 after a message.
int AfegeixEstadistiquesRasterAVector(CONTEXT_TIRAFILA *ctx);

// Bisection comparison of an object number (uint32_t) with a scan's object entry: 1, -1 or 0.
int ComparaIdentificadorObjecte(const void *identificador, const void *entrada);

// The (value, repetitions) pairs as a plain list of values in a locked global block (released
// with AlliberaBlocGlobal): *n_total values at *bloc. 1 done (also for a null argument or no pair:
// nothing then made), 0 when the block cannot be allocated.
int ExpandeixParellsRepetits(uint32_t n_parells, const CLASSE_TIRAFILA *parells, uint32_t *n_total,
                             double **bloc);
