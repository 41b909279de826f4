// Raster-to-vector conversion: the cracks between cells of different value become arcs, the
// corners where three or four cracks meet become nodes. The raster is read row by row, framed by
// no-data on all four sides, and only two rows per band are held in memory; each arc goes to the
// arc file as soon as it is complete.
#pragma once

#include "refsys/envelope.h"
#include "vector/topology_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct METADADES_CAPA;
struct SISTEMA_REFERENCIA;
struct TRANSFORMACIO_SR;
// The polygon-building options of the topology tools.
struct CONDICIO_POLIGONS;
using OPCIONS_REFA_POLIGONS = CONDICIO_POLIGONS;
struct CONTEXT_RASTER_A_VECTOR;

// Options.
#define RV_SENSE_SUAVITZAR 1    // no smoothing step
#define RV_CONTORN_NODATA 2     // only the outline between data and no-data cells; side values 1.0
#define RV_OPCIO_POLIGONS_4 4   // passed on to polygon building
#define RV_NOMES_ARCS_NODES 8   // arcs and nodes only, no polygons
#define RV_SENSE_INDICADOR_8 16 // the final polygon rebuild without its flag 8

// The equidistance property that means "no ellipsoidal lengths".
#define RV_SENSE_MESURES_ELLIPSOIDALS 99

// Non-zero when the cell (row a, column a) and the cell (row b, column b) belong to different
// regions; rows 0 = previous, 1 = current.
using COMPARA_CELLES_RASTER = int (*)(const CONTEXT_RASTER_A_VECTOR *ctx, int fa, int32_t ca, int fb,
                                      int32_t cb);

// One boundary chain under construction.
struct CADENA_OBERTA
{
    PUNT_2D *vertexs;
    uint32_t n_vertexs;
    uint32_t capacitat;
    uint32_t identificador;
    // 0 or more: the node the chain starts at; negative: ~identifier of its partner chain.
    int32_t enllac_inici;
    // The connected set of boundaries it belongs to, while polygons are gathered (else 0).
    uint32_t component;
};

// The arcs that meet at a node, ascending, each listed once (a ring that starts and ends there
// too): the node's record in the tracing's node work file, one after another in node order.
struct NODE_TRACAT
{
    uint32_t arcs[4];
    uint32_t n_arcs;
};

// The buffer of the arc stream: its writes stay whole blocks of this size from the file's start.
constexpr size_t MIDA_MEMORIA_ARCS = size_t{2} << 20;

class FITXER_TREBALL_RV;
struct NODES_PENDENTS_RV;
struct POLIGONS_TRACAT_RV;

// Owned by the caller and value-initialised ({}) before use. The caller fills the fields up to
// the band indices, the final name, the polygon options and the options; the conversion fills
// and releases the rest.
struct CONTEXT_RASTER_A_VECTOR
{
    uint32_t canvi_noms;
    uint32_t n_bandes;
    char **noms_raster; // n names without extension
    char *nom_sortida;  // without extension
    char *nom_final;    // must be null (no caller gives one)
    METADADES_CAPA **metadades;
    uint32_t *i_bandes;
    int32_t propietat_equidistant; // 0, 1, 2 or RV_SENSE_MESURES_ELLIPSOIDALS
    SISTEMA_REFERENCIA *sr;
    TRANSFORMACIO_SR *transformacio;
    int32_t amplada_fila; // columns + 2
    FILE *f_raster;
    FILE *f_arcs;
    char *memoria_arcs; // the arc stream's buffer (MIDA_MEMORIA_ARCS), freed once it is closed
    char *nom_arcs;     // the arc file's name, for the messages
    double *bloc_a, *bloc_b;
    double **fila_anterior, **fila_actual; // per band: columns + 2 doubles, border cells no-data
    double **files_a, **files_b;
    long *posicions;
    COMPARA_CELLES_RASTER compara;
    CADENA_OBERTA *cadenes; // ordered by last x, with a gap at inici_buit
    uint32_t n_cadenes, capacitat_cadenes, inici_buit;
    // The nodes whose arcs are not all made yet; each node's record goes to their work file once
    // they are, in node order.
    NODES_PENDENTS_RV *nodes_pendents;
    uint32_t n_nodes;
    ENVOLUPANT env_nodes;
    REGISTRE_NODE *registres_nodes; // read back only where the smoothing wants them
    uint32_t seguent_id;
    // The side values, per arc n pairs (left, right), go to a work file beside the output as each
    // arc is made (null stream: not kept, as for arcs and nodes only) and come back into
    // valors_costats once the polygons are built: a view of the file where it can be mapped (its
    // pages are those the tracing wrote, still cached), else a copy read from it.
    FILE *f_valors;
    char *nom_valors;     // the work file, removed when the tracing is released
    char *memoria_valors; // the stream's buffer
    const double *valors_costats;
    size_t mida_mapa_valors; // bytes of the mapping, or 0 for a copy
    // Each arc's record, made with the arc, goes to this work file in arc order: the arc file's
    // records and its table are written from it.
    FITXER_TREBALL_RV *registres_arcs;
    REGISTRE_ARC *arcs; // read back only where the smoothing wants them
    double *longituds_ellipsoidals;
    uint32_t n_arcs, capacitat_arcs;
    ENVOLUPANT env_arcs; // of the arcs' records (not kept up by the smoothing)
    // What the polygons need of the arcs, nodes and cells, gathered as they are traced (see
    // raster_polygon_trace.cpp), or null where the polygons are built from the arc layer.
    POLIGONS_TRACAT_RV *poligons_tracat;
    const OPCIONS_REFA_POLIGONS *opcions_poligons;
    uint32_t opcions;
    uint64_t offset_vertexs;
    // The grid of the first band: every vertex is computed from it the same way.
    int32_t columnes, files;
    double min_x, min_y, cella_x, cella_y;
    // Polygons over an earlier layer of the output's name: a failure puts it back whole, so the
    // conversion's arcs and nodes are not kept either.
    bool capa_anterior;
};

// One band of one raster (name without extension or with ".img"): 0 done, 1 failure (also when
// nothing could be traced). Without metadata the raster's ".rel" is read and the band found by
// its file; with it, `i_banda` is used as it stands.
int ConverteixBandaAVectorEstructurat(const char *nom_sortida, const char *nom_raster, METADADES_CAPA *md,
                                      uint32_t i_banda, const OPCIONS_REFA_POLIGONS *opcions_poligons,
                                      uint32_t opcions);
// 0 done, 1 failure, -1 when the rasters hold no boundary at all. Polygons over an earlier layer of
// the output's name replace it whole: a failure, a kill or a power cut leaves it as it was (its
// files are kept by a journal). Without one, what a failure has written stays.
int ConverteixRasterAVectorEstructurat(CONTEXT_RASTER_A_VECTOR *ctx);

// The options of the final rebuild of the polygons (RefaPoligonsCapa) by the conversion options:
// polygons without data join polygon 0, and without RV_SENSE_INDICADOR_8 those of one value that
// meet at a corner become one.
uint8_t IndicadorsRefaPoligonsRaster(uint32_t opcions);

// Tracing. Before the first line: the grid, n bands, the comparison, the arc file and (to keep
// the side values) their stream set, then IniciaTracat, which makes the work files of the arc
// records and node lists beside the arc file (0, or 1 after message 51 or 264); the two rows in
// fila_anterior and fila_actual for each line r = 0 .. rows. TracaFronteresFila gives 0, or 1
// after a message (486 for an inconsistent state, that of a full disk for a write).
int IniciaTracat(CONTEXT_RASTER_A_VECTOR *ctx);
int TracaFronteresFila(CONTEXT_RASTER_A_VECTOR *ctx, int32_t r);
// After the last line: no chain may stay open; the side values' stream is closed and every node,
// all of whose arcs are made now, has its record written. 0, or 1 after message 486 or that of a
// full disk.
int AcabaTracat(CONTEXT_RASTER_A_VECTOR *ctx);
// Releases every array of the tracing and the arc and raster files it holds, and removes its work
// files.
void AlliberaTracat(CONTEXT_RASTER_A_VECTOR *ctx);
// Closes and removes the side values' work file (nothing when there is none).
void DescartaValorsCostats(CONTEXT_RASTER_A_VECTOR *ctx);
// Releases the side values read back (the mapping or the copy), then removes their work file.
void AlliberaValorsCostats(CONTEXT_RASTER_A_VECTOR *ctx);

int SonDiferentsPixels(const CONTEXT_RASTER_A_VECTOR *ctx, int fa, int32_t ca, int fb, int32_t cb);
int SonDiferentsPixelsMultibanda(const CONTEXT_RASTER_A_VECTOR *ctx, int fa, int32_t ca, int fb, int32_t cb);
int SonDiferentsNoDades(const CONTEXT_RASTER_A_VECTOR *ctx, int fa, int32_t ca, int fb, int32_t cb);
int SonDiferentsNoDadesMultibanda(const CONTEXT_RASTER_A_VECTOR *ctx, int fa, int32_t ca, int fb, int32_t cb);
// A cell value that stands for no-data in the row buffers (the no-value, tolerantly).
bool EsNoDadaCellaTracat(double v);

// The arc records read back whole from their work file into `arcs` (offsets still those of the
// vertex-only arc file), for the smoothing. 0, or 1 after message 20 or 264.
int CompletaRegistresArcs(CONTEXT_RASTER_A_VECTOR *ctx);
// Writes the node file from the node records and completes the arc file (header, records,
// absolute offsets), then the arc and node tables. 0, or 1 after a message.
int EscriuFitxersArcsNodes(CONTEXT_RASTER_A_VECTOR *ctx);
// The record of a result layer: with several bands and the naming switch 0 its title is composed
// from the input layers' titles ("a, b and c", at most 254 characters); the run goes into its
// lineage. 0.
int CompletaMetaDadesCapaResultat(const CONTEXT_RASTER_A_VECTOR *ctx, METADADES_CAPA *md);
// Closes the arcs of the output layer into polygons and adds to "P.dbf" one field per band with
// each polygon's value (blank where it has none); sets bit 0x04 of the ".pol" header. 0, or 1
// after a message.
int CreaPoligonsRaster(CONTEXT_RASTER_A_VECTOR *ctx);
// The raster's colour symbolisation (section "COLOR_TEXT", or that of the chosen band's field)
// copied into the polygon layer's ".rel" as its "COLOR_TEXT"; the field names are those of the
// last n fields of `bd`. 0, or 1 when the ".rel" could not be written back (said where it failed).
struct BASE_DADES_XP;
int CopiaColorsRasterAPoligons(const CONTEXT_RASTER_A_VECTOR *ctx, const char *rel_poligons,
                               const BASE_DADES_XP *bd);
