// Polygon building: the arcs and nodes of an arc layer closed into the polygons of a ".pol" with
// its "P.dbf" and "P.rel". One run context, CONTEXT_CICLAT, is cleared by the caller, given the
// kind of run, the arc layer and the options, and handed to the steps in this order:
//   PreparaCiclat, LlegeixAtributArcsCiclat, EliminaArcsPenjants (dangling-arc modes 1 and 2),
//   CiclaArcsEnPoligons, (the caller closes the arc and node files), EscriuFitxerPoligonsCiclat.
// CreaPoligonsDesDeArcs runs them all for a whole arc layer.
//
// Arc a has two sides: side 2a is travelled from its final node (flag 0x04) and holds the polygon
// on its left; side 2a+1 is travelled from its initial node and holds the polygon on its right.
// Every bounded face is traced clockwise; polygon 0 (the universal one) holds, as holes, the outer
// boundaries of the components that no polygon encloses.
//
// Units: polygon_building.cpp (context, preparation, vertex reader, whole run), arc_order.cpp
// (angular order at nodes, component starts), ring_store.cpp (ring structures), polygon_measures.cpp
// (containment, gatherers, measures), arc_cycling.cpp (tracing), dangling_arcs.cpp,
// polygon_writer.cpp (".pol" and "P.rel"), polygon_table.cpp ("P.dbf").
#pragma once

#include "refsys/envelope.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/table_handle_types.h"
#include "odbc/field_path.h"
#include "vector/graphic_element_records.h"
#include "vector/layer_tables.h"
#include "vector/topology_records.h"
#include "win32/file_mapping.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct BASE_DADES_XP;
struct CONDICIONS_SELECCIO;
struct SISTEMA_REFERENCIA;
struct TRANSFORMACIO_SR;
struct METADADES_CAPA;
struct PARELLES_VALORS;
struct INDEX_IDENTIFICADOR_PARELLES;

// Polygon of a side.
#define COSTAT_SENSE_ASSIGNAR (-2) // not traced yet
#define COSTAT_FORA (-1)           // out of the run

// Kinds of run.
#define CICLAT_ARCS 1
#define CICLAT_ATRIBUT_ARCS 2 // the arcs whose logical attribute is true
#define CICLAT_GRUPS 6
#define CICLAT_ELIMINACIO 7
#define CICLAT_ETIQUETES 8
// The kinds that rebuild a source polygon layer.
inline bool EsCiclatRefet(uint32_t tipus)
{
    return tipus == 3 || tipus == 4 || tipus == 5 || tipus == 7 || tipus == 8 || tipus == 9;
}

// Options of CreaPoligonsDesDeArcs.
#define CREA_POL_SENSE_PENJANTS 0x01 // dangling arcs refused (mode 0) instead of removed (mode 2)
#define CREA_POL_ADMET_BUIT 0x02     // fewer than two polygons is a success
// The arc envelopes hold their vertices exactly (a layer just written by the caller): a polygon
// keeps only where its rings lie in the side list, and its rings are built when a search or its
// measures need them.
#define CREA_POL_ANELLS_DIFERITS 0x04

// One entry of the sides in ring order (CONTEXT_CICLAT::costats_anell), 9 bytes: a table of them
// for every side of the layer is held while polygons are built, so it carries nothing that the
// building does not read.
struct __attribute__((packed)) COSTAT_ARC
{
    uint32_t arc;
    uint8_t indicadors; // ARC_ANELL_EXTERIOR, ARC_TANCA_ANELL, ARC_INVERTIT
    int32_t poligon;
};
static_assert(sizeof(COSTAT_ARC) == 9);

// The arc vertex reader: the whole vertex block in memory when it fits, else the ".arc" itself.
struct VERTEXS_ARCS;
typedef int (*SITUA_VERTEXS)(VERTEXS_ARCS *lector, uint32_t offset);
typedef int (*LLEGEIX_VERTEXS)(PUNT_2D *desti, uint32_t n, VERTEXS_ARCS *lector);
struct VERTEXS_ARCS
{
    PUNT_2D *bloc;   // null when reading from the file
    uint64_t n_bloc; // vertices of the block
    SITUA_VERTEXS situa;
    LLEGEIX_VERTEXS llegeix;
    const PUNT_2D *posicio; // memory road: the current vertex
    FILE *fitxer;           // file road: the open ".arc"
    uint32_t offset_base;   // file offset of the block's first vertex (0 on the file road)
    uint8_t bloc_mapat;     // the block is a view of the mapped arc file, not the reader's own
};

// Extremes of a group of vertices, as pointers into the vertex block.
struct ENVOLUPANT_PUNTERS
{
    const PUNT_2D *min_x;
    const PUNT_2D *max_x;
    const double *min_y;
    const double *max_y;
};

struct ANELL_CICLAT
{
    uint32_t n_vertexs; // the closing vertex included
    const PUNT_2D **vertexs;
    ENVOLUPANT_PUNTERS extrems;
    ENVOLUPANT_PUNTERS *nivell1; // groups of 20 segments
    ENVOLUPANT_PUNTERS *nivell2; // 400
    ENVOLUPANT_PUNTERS *nivell3; // 8000
    uint32_t n_nivell1, n_nivell2, n_nivell3;
    ANELL_CICLAT *seguent;
};

struct ANELLS_POLIGON
{
    ANELL_CICLAT *primer;
    uint32_t n_anells;
    ENVOLUPANT_PUNTERS extrems;
    ANELL_CICLAT *darrer;
};

struct RESERVES_ANELLS
{
    ENVOLUPANT_PUNTERS *base[3];
    uint32_t capacitat[3];
    uint32_t usades[3];
    uint32_t increment[3];
};

struct MAGATZEM_ANELLS
{
    ANELL_CICLAT *anells;    // 2 x n_arcs records
    const PUNT_2D **punters; // 2 x vertices of the arc file
    uint64_t capacitat_anells;
    uint64_t capacitat_punters;
    RESERVES_ANELLS reserves;
    ANELL_CICLAT *anell_lliure;
    const PUNT_2D **punter_lliure;
    // The mapped arc file the rings point into (see MapaArcsCiclat), or null: its pages are given
    // back along a long ring, whose arcs lie all over the file, once its reads are many.
    void *mapa;
    size_t mida_mapa;
    KX_LECTURA_MAPA lectura;
};

// One arc end at a node.
struct DIRECCIO_ARC_NODE
{
    uint32_t arc;
    double dx;
    double dy;
    uint8_t quadrant;
    uint8_t extrem_final;
};

// A list of record buffers of one size.
struct LLISTA_REGISTRES_CICLAT
{
    uint32_t n;
    char **buffers;
};

struct CONTEXT_CICLAT
{
    uint32_t tipus_ciclat;
    char *nom_arcs;
    REGISTRE_ARC *arcs;
    uint32_t n_arcs;
    uint32_t n_costats;
    uint32_t n_arcs_actius;
    FILE *f_arcs;
    REGISTRE_NODE *nodes;
    uint32_t n_nodes;
    FILE *f_nodes;

    char *nom_poligons;
    FILE *f_poligons;
    uint32_t n_poligons;
    ENVOLUPANT envolupant;
    // The polygon records, made once the cycling has grouped the sides: the walk holds of each
    // polygon only the extremes of its outer ring (envolupants_poligons, by polygon, freed then),
    // as its arc count, perimeter and outer-ring arcs follow from its sides.
    REGISTRE_POLIGON *poligons;
    ENVOLUPANT *envolupants_poligons;
    MESURES_POLIGON *mesures_poligons;
    // During the walk the same block holds, from its start, only each polygon's vertex count and
    // nesting level (8 bytes instead of 24), widened in place when the walk ends; null otherwise.
    struct MESURES_RECORREGUT *mesures_recorregut;
    ANELLS_POLIGON *llistes_anells;
    MAGATZEM_ANELLS magatzem_anells;
    COSTAT_ARC *costats_anell;
    // The polygon of each side, by side (2a, 2a+1), or COSTAT_SENSE_ASSIGNAR or COSTAT_FORA: the
    // arc and its direction follow from the side's number, and the flags of a side are those of
    // its entry in costats_anell, so 4 bytes a side.
    int32_t *costats;
    uint32_t capacitat_poligons;
    uint32_t increment_poligons;
    uint32_t propietat_projeccio;
    VERTEXS_ARCS lector_vertexs;
    BASE_DADES_XP *taula_poligons;
    uint32_t mode_penjants;
    DIRECCIO_ARC_NODE *direccions_node;
    uint32_t capacitat_direccions;
    int32_t *seguents_node;
    int32_t *anteriors_node;
    uint32_t nivell_maxim;
    // Start-arc search: the arcs by decreasing top (then number) and the first place in that
    // order that may still hold an untraced arc.
    uint32_t *ordre_arcs_inicials;
    uint32_t cursor_arcs_inicials;
    // The arcs that may start a new polygon during cycling (see arc_cycling.cpp).
    struct CANDIDATS_CICLAT *candidats;
    // The rings as runs of the side list during cycling (see arc_cycling.cpp), or null.
    struct RUNS_ANELLS_CICLAT *runs_anells;
    // The node lists read in blocks during the cycling (see arc_order.cpp), or null.
    struct LLISTES_NODES_CICLAT *llistes_nodes;
    uint32_t n_costats_usats; // used length of costats_anell
    // CREA_POL_ANELLS_DIFERITS: the rings as runs of the side list (see arc_cycling.cpp) instead
    // of llistes_anells, which stays unused.
    uint8_t anells_diferits;
    // The vertex block read when the arcs are cycled instead of by PreparaCiclat: a rebuild that
    // takes its source polygons as they are never reads it.
    uint8_t vertexs_en_ciclar;
    // Set by the caller: ObreArcsINodesCiclat maps the ".arc" once its records are read and checked.
    uint8_t mapa_arcs_demanat;
    // The ".arc" mapped (see MapaArcsCiclat), or null; steps of the passes since its pages were
    // last given back.
    void *mapa_arcs;
    size_t mida_mapa_arcs;
    uint32_t passos_mapa_arcs;

    // Source polygon layer of a rebuild (kinds 3, 4, 5, 7, 8 and 9), opened by the caller.
    char *nom_poligons_origen;
    // The layer the lineage names as that source (the caller's base name), or null for the source
    // itself: a temporary source stands for the layer it was made of.
    const char *nom_origen_llinatge;
    FILE *f_poligons_origen;
    uint32_t n_poligons_origen;
    uint8_t lectura_parcial_pol_arc;
    uint32_t n_arcs_amb_costats;
    REGISTRE_POLIGON *poligons_origen;
    // A rebuild that takes its source polygons as they are keeps of their records only
    // {n_arcs, offset_arcs}, here, once they are copied as its polygons; poligons_origen is freed.
    uint32_t (*llistes_origen)[2];
    uint32_t (*poligons_arc_origen)[2]; // the source polygon on each side of each arc
    // A rebuild that takes its source polygons as they are and whose lists agree with the arcs'
    // table: the new number of each source polygon, set by the grouping, which frees
    // poligons_arc_origen (the new polygon of every source then comes from here).
    uint32_t *numero_origen;
    // Set by a caller that writes the table next (EscriuTaulaPoligonsCiclat): a rebuild that takes
    // its source polygons as they are then puts their records in the grouping's work file as soon
    // as their lists are read, before the measures are made (see ApartaRegistresCiclat).
    uint8_t aparta_registres;
    // The records, and later the measures, waiting in that work file, or null.
    struct REGISTRES_APARTATS *registres_apartats;
    BASE_DADES_XP *taula_origen;
    TAULA_BD taula_bd_origen; // a REL 4 source: the handle that owns taula_origen
    // The field by which source polygons are compared: a field of the source table
    // (camp_enllac_dissolucio -1) or of a table linked to it; -1 or -4 for none (whole records).
    uint32_t camp_enllac_dissolucio;
    uint32_t camp_dissolucio;
    // The same field given as a field path over a REL 4 source table (the caller's text, or null):
    // its parsed path, its value pairs and their index by polygon. The pairs and the index also
    // hold the logical criterion of an elimination given by cami_logic.
    const char *cami_dissolucio;
    ACCES_A_CAMP_BD4 acces_dissolucio;
    PARELLES_VALORS *valors_dissolucio;
    INDEX_IDENTIFICADOR_PARELLES *index_valors_origen;
    // Optional fields of a rebuilt table: the area of each source part and its percentage.
    char *nom_camp_area_part;
    char *nom_camp_percentatge;
    uint32_t i_camp_area, i_camp_area_part, i_camp_percentatge;
    LLISTA_REGISTRES_CICLAT registres_sortida, registres_a, registres_b;
    // Elimination (kind 7): {polygon, absorbing polygon} sorted by polygon.
    uint32_t n_eliminats;
    uint32_t capacitat_eliminats;
    uint32_t (*eliminats)[2];
    uint8_t opcions_taula;
    uint8_t opcions_fusio;       // ELIMINA_FUSIO_*
    uint8_t criteris_eliminacio; // ELIMINA_PER_*
    // The logical criterion field: a field of the source table (camp_enllac_logic -1) or of a
    // table linked to it.
    uint32_t camp_enllac_logic;
    uint32_t camp_logic;
    // Or given as a field path over a REL 4 source table (the caller's text, or null); its values
    // go to valors_dissolucio and index_valors_origen.
    const char *cami_logic;
    ACCES_A_CAMP_BD4 acces_logic;
    double llindar_area;
    double llindar_area_perimetre;
    // Elimination judged on zones (the caller's, or null): the zone of each source polygon (0:
    // none, a polygon without data that counts as the universal polygon) and the zones' records.
    // The criteria and the choice of the absorbing neighbour then take the zones' measures, and an
    // eliminated polygon leaves its islands to be judged as the zones they are.
    const uint32_t *zona_origen;
    const REGISTRE_POLIGON *zones;
    // Grouping by attribute value (kind 6): the polygons of the groups and their measures, the
    // grouping field, the distinct value texts, {rank, value} in rank order and the polygons of
    // each rank.
    uint32_t n_poligons_grup;
    REGISTRE_POLIGON *poligons_grup;
    MESURES_POLIGON *mesures_grup;
    CAMP_BD_XP camp_grup;
    char **textos_valors;
    uint32_t n_valors;
    uint32_t (*ordre_valors)[2];
    uint32_t *poligons_valor;
    uint8_t opcions_grup; // 0x01: every polygon but 0 in one group
    // Kind 6: {arc, rank of its value} for every non-blank value of every arc, by rank then arc;
    // the settings file whose section "ORDRE_GRUP" orders the values (or null).
    uint32_t n_arcs_grup;
    uint32_t (*arcs_grup)[2];
    char *fitxer_ordre_grup;
    INDEX_REGISTRES_ELEMENT *index_registres_origen;

    // The arc attribute (kind 2): a field of the arc table (camp_enllac_arcs -1) or of a table
    // linked to it, read through the records of each arc. taula_bd_arcs owns taula_arcs when the
    // arc layer has a REL 4 ".rel"; otherwise taula_arcs is opened with its linked tables.
    uint32_t camp_enllac_arcs;
    uint32_t camp_arcs;
    TAULA_BD taula_bd_arcs;
    BASE_DADES_XP *taula_arcs;
    INDEX_REGISTRES_ELEMENT *index_valors_arcs;
    // Kind 2 by a field path over a REL 4 arc table (the caller's text, or null): its value pairs
    // and their index by arc.
    const char *cami_arcs;
    PARELLES_VALORS *valors_arcs;
    INDEX_IDENTIFICADOR_PARELLES *index_parelles_arcs;
    // Kind 2 by conditions (the caller's) over the arc table: the arcs they select, ascending.
    CONDICIONS_SELECCIO *condicions_arcs;
    uint32_t n_arcs_seleccionats;
    uint32_t *arcs_seleccionats;
    // Elimination with ELIMINA_FUSIO_ARCS_LOGICS: the logical arc field that allows a merge
    // across an arc (a field of the arc table, or of a table linked to it), one flag per arc.
    uint32_t camp_enllac_arc_fusio;
    uint32_t camp_arc_fusio;
    const char *cami_arc_fusio; // or that field as a path over a REL 4 arc table
    uint8_t *arcs_fusio;

    METADADES_CAPA *metadades;
    uint32_t opcions_desa_metadades;
    uint32_t indicadors;
};

// ---- Run (polygon_building.cpp)
uint32_t PreparaCiclat(CONTEXT_CICLAT *ctx);
void IniciaCostatsCiclat(CONTEXT_CICLAT *ctx, int32_t poligon);
// The arcs that take part; every arc for kind 1. 0.
uint32_t LlegeixAtributArcsCiclat(CONTEXT_CICLAT *ctx);
// The arc table of the arc layer ("A.rel" beside it). 0, or 1 after a message.
uint32_t ObreTaulaArcsCiclat(CONTEXT_CICLAT *ctx);
void TancaTaulaArcsCiclat(CONTEXT_CICLAT *ctx);
// Kinds 2 and 6: the arc table opened and its records indexed per arc; kind 6 also gets the
// distinct values of the field, their ranks and the arcs of each rank. 0, or 1 after a message.
uint32_t PreparaAtributArcsCiclat(CONTEXT_CICLAT *ctx);
// The records of each arc in the open arc table, after checking the field; null after a message.
INDEX_REGISTRES_ELEMENT *IndexaTaulaArcsCiclat(CONTEXT_CICLAT *ctx, uint32_t enllac, uint32_t camp);
// cert[a] = 1 when the first value of arc a reads as true; 0 for an arc without records, a blank
// or false value, or one that cannot be read. 0, or 1 after a message.
// The value pairs of a field path over the open arc table and their index by arc. Only a REL 4
// table takes a path (message 452 with the arc layer's name otherwise). 0, or 1 after a message.
uint32_t ParellesArcsCamiCiclat(CONTEXT_CICLAT *ctx, const char *cami, PARELLES_VALORS **valors,
                                INDEX_IDENTIFICADOR_PARELLES **index);
// cert[a] as LlegeixArcsLogicsCiclat, from the first value pair of each arc.
void ArcsLogicsParellesCiclat(const CONTEXT_CICLAT *ctx, const PARELLES_VALORS *valors,
                              const INDEX_IDENTIFICADOR_PARELLES *index, uint8_t *cert);
uint32_t LlegeixArcsLogicsCiclat(CONTEXT_CICLAT *ctx, const INDEX_REGISTRES_ELEMENT *index, uint32_t enllac,
                                 uint32_t camp, uint8_t *cert);
// Releases what PreparaAtributArcsCiclat built (AlliberaCiclat calls it for kinds 2 and 6).
void AlliberaAtributArcsCiclat(CONTEXT_CICLAT *ctx);
// 0 when `camp` is a field of the table (link -1) or of the table the REL 1 link field `enllac`
// reaches; otherwise the message that refuses it.
uint16_t ComprovaCampTaulaCiclat(const BASE_DADES_XP *t, uint32_t enllac, uint32_t camp);
// The arc layer's metadata as it was before a rebuild through a temporary layer: the temporary
// layer registers itself there as a polygon file of the arcs, and the layer it replaces is
// already registered.
struct METADADES_ARCS_DESADES
{
    std::vector<std::pair<std::string, std::string>> fitxers;
    void Desa(const std::string &nom_arcs);
    // 0, or 1 after message 68 naming the file that keeps the temporary layer's name.
    uint32_t Restaura() const;
};
// For drivers that run the steps themselves: the ".nod" and ".arc" of nom_arcs opened and their
// records read (every arc ending at nodes of the node file), 0 or 1 after a message; and the
// release of the steps' allocations together with the names, records and files the driver owns.
uint32_t ObreArcsINodesCiclat(CONTEXT_CICLAT *ctx);
void AlliberaPropietatRun(CONTEXT_CICLAT *ctx);
// For runs from an existing polygon layer `pol_origen` (its ".pol"): with `comprova`, the file must
// open (message 'cannot open' only with `mostra`); then the arc layer it names becomes nom_arcs,
// opened, with the source polygons' attributes assigned and the run prepared. 0, or 1 after a
// message; the caller releases the run either way.
uint32_t ObreArcsPoligonsOrigenCiclat(CONTEXT_CICLAT *ctx, const char *pol_origen, bool comprova,
                                      bool mostra);
// The prepared run's active arcs, with `treu_penjants` the dangling ones dropped first, closed into
// polygons; then the nodes freed and the arc and node files closed. With no active arc left, 1
// (message 'no arc to cycle' only with `mostra`) and the files stay open for the caller's release.
uint32_t CiclaArcsActiusCiclat(CONTEXT_CICLAT *ctx, bool treu_penjants, bool mostra);
uint32_t CreaPoligonsDesDeArcs(const char *poligons, const char *arcs, uint32_t opcions);
// Rebuilds the polygons of a polygon layer from the arc layer it was built on (kind 4, or 9 with
// option 0x08): polygons without data join polygon 0. Options 0x02 (no several-part polygons
// expected), 0x04 (report: the messages shown only when asked, a source ".pol" that does not open
// and no arc left to cycle, are shown) and 0x10 (the extent always recomputed). A null result, or
// the source itself, rebuilds in place (the new layer written beside it under a temporary name
// that a journal notes: a process that dies leaves none of its files). 0, or 1 (after a message,
// except those two without 0x04).
uint32_t RefaPoligonsCapa(const char *resultat, const char *origen, uint8_t opcions);
// A polygon layer rebuilt with its table from the arcs of an existing one (kind 3, no comparison
// field): polygons whose records agree in every non-topological field merge; measures recomputed.
// Both paths end in ".pol". 0, or 1 after a message (own messages only with `mostra`).
uint32_t CreaPoligonsDesDeArcsComplet(const char *nou, const char *existent, uint8_t mostra);
// Releases everything the steps allocated, also after a failed step; `poligons`, `arcs`, the
// names and the open arc and node files stay the caller's.
void AlliberaCiclat(CONTEXT_CICLAT *ctx);

// A run over a layer just written by the caller may read its arc records and vertices straight
// from the mapped ".arc" instead of holding copies of them: the records, once read and checked
// the ordinary way, are released and `arcs` and the vertex block become views of the mapping, whose
// pages PasMapaArcsCiclat gives back to the system every so many steps of a pass, so that only
// the part of the layer in use stays resident. Where the file's bytes do not lie as the records
// and points do in memory, nothing changes. Before PreparaCiclat.
void MapaArcsCiclat(CONTEXT_CICLAT *ctx);
void PasMapaArcsCiclat(CONTEXT_CICLAT *ctx);
// The mapped pages given back now, after a pass that reached the whole layer.
void DeixaMapaArcsCiclat(CONTEXT_CICLAT *ctx);

// Vertex reader. 0 when every vertex was delivered.
void PreparaLectorVertexs(VERTEXS_ARCS *lector, FILE *f, const REGISTRE_ARC *arcs, uint32_t n_arcs);
int SituaVertexsMemoria(VERTEXS_ARCS *lector, uint32_t offset);
int SituaVertexsFitxer(VERTEXS_ARCS *lector, uint32_t offset);
int LlegeixVertexsMemoria(PUNT_2D *desti, uint32_t n, VERTEXS_ARCS *lector);
int LlegeixVertexsFitxer(PUNT_2D *desti, uint32_t n, VERTEXS_ARCS *lector);
void AlliberaLectorVertexs(VERTEXS_ARCS *lector);
// Vertex count of the layer from its arc records.
uint64_t VertexsCapaArcs(const REGISTRE_ARC *arcs, uint32_t n_arcs);

// Ring store and node tables. 0, or 1 after message 264.
uint32_t CreaMagatzemAnells(MAGATZEM_ANELLS *m, uint32_t n_arcs, uint64_t n_vertexs);
void BuidaMagatzemAnells(MAGATZEM_ANELLS *m);
void AlliberaMagatzemAnells(MAGATZEM_ANELLS *m);
uint32_t CreaReservesAnells(RESERVES_ANELLS *r, uint32_t n);
void BuidaReservesAnells(RESERVES_ANELLS *r);
void AlliberaReservesAnells(RESERVES_ANELLS *r);
uint32_t CreaTaulesNodesCiclat(CONTEXT_CICLAT *ctx);
void AlliberaTaulesNodesCiclat(CONTEXT_CICLAT *ctx);

// ---- Arc order at nodes (arc_order.cpp)
// Code of an arc end that no node list names.
#define EXTREM_SENSE_NODE INT32_MIN
uint32_t OrdenaArcsNodesCiclat(CONTEXT_CICLAT *ctx);
// The block reader of the node lists kept for the rest of the cycling (the ".nod" is only read
// while it lives). False when memory is missing (nothing shown).
bool CreaLlistesNodesCiclat(CONTEXT_CICLAT *ctx);
void AlliberaLlistesNodesCiclat(CONTEXT_CICLAT *ctx);
int ComparaDireccionsArcNode(const void *a, const void *b);
// The untraced arc (side 2a unassigned) with the greatest top, the lowest number among equals.
bool CercaArcInicialCiclat(CONTEXT_CICLAT *ctx, uint32_t *arc);
// An arc whose side 2a went back to unassigned.
void TornaArcInicialCiclat(CONTEXT_CICLAT *ctx, uint32_t arc);
void AlliberaArcsInicialsCiclat(CONTEXT_CICLAT *ctx);
#define VERTEX_ALT_EXTREM 0
#define VERTEX_ALT_INTERIOR 1
#define VERTEX_ALT_ERROR 2
int DireccioVertexMesAlt(VERTEXS_ARCS *lector, uint32_t arc, uint8_t *endavant, const REGISTRE_ARC *arcs);
// The arc chosen, or -1 after a message.
int64_t TriaArcNodeCiclat(CONTEXT_CICLAT *ctx, uint32_t node, uint8_t *endavant);

// ---- Ring structures (ring_store.cpp)
uint32_t AfegeixAnellPoligon(ANELLS_POLIGON *llista, MAGATZEM_ANELLS *m, const VERTEXS_ARCS *lector,
                             const COSTAT_ARC *entrades, uint32_t n_entrades, const REGISTRE_ARC *arcs,
                             const REGISTRE_POLIGON *poligon);
uint32_t CalculaEnvolupantsAnell(ANELLS_POLIGON *llista, MAGATZEM_ANELLS *m);
uint32_t ExtremsVertexs(const PUNT_2D *const *vertexs, uint32_t n, ENVOLUPANT_PUNTERS *e);
ENVOLUPANT_PUNTERS *ReservaEnvolupantsNivell(MAGATZEM_ANELLS *m, int nivell, uint32_t n,
                                             const ENVOLUPANT_PUNTERS **font);
void AvancaEnvolupantsNivell(MAGATZEM_ANELLS *m, int nivell, uint32_t n);

// ---- Containment and measures (polygon_measures.cpp)
#define PUNT_FORA_ANELLS 0
#define PUNT_DINS_ANELLS 1
#define PUNT_VORA_ANELLS 2
float ToleranciaCiclat(const char *unitats);
int EsPuntDinsAnellsCiclat(const ANELLS_POLIGON *llista, const PUNT_2D *p, float tolerancia);
// 0 (out 0), 1 (the polygon that holds the point), 2 (the first on whose boundary it lies).
int CercaPoligonContenidor(uint32_t *poligon, const ANELLS_POLIGON *llistes, uint32_t n_poligons,
                           const PUNT_2D *p, const char *unitats);
// The same reading the rings back through the vertex reader; -1 on failure.
int CercaPoligonContenidorFitxer(uint32_t *poligon, VERTEXS_ARCS *lector, const COSTAT_ARC *costats_anell,
                                 uint32_t n_arcs, const REGISTRE_POLIGON *poligons, const PUNT_2D *p,
                                 const REGISTRE_ARC *arcs, const char *unitats);
uint32_t LlegeixVertexsPoligonFitxer(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells,
                                     uint32_t *capacitat_vertexs, uint32_t *capacitat_anells,
                                     VERTEXS_ARCS *lector, const COSTAT_ARC *entrades,
                                     const REGISTRE_ARC *arcs, uint32_t n_entrades, uint32_t poligon);
uint32_t ReuneixVertexsPoligon(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells,
                               uint32_t *capacitat_vertexs, uint32_t *capacitat_anells,
                               const ANELLS_POLIGON *llista);
// The gatherers' buffers are locked global blocks, released here.
void AlliberaReunioVertexs(PUNT_2D **vertexs, uint32_t **n_vertexs_anell);
// Forgets the capacities the gatherers share when the caller keeps none (tests).
void ReiniciaCapacitatsReunioCiclat();
double AreaAnellsCiclat(const ANELLS_POLIGON *llista, MAGATZEM_ANELLS *m = nullptr);
// A read of the store's mapped arc file noted (an arc record, a vertex), and then, after each item
// of a ring, the pages of what was read given back once it is large (LLINDAR_MAPA_ANELLS bytes of
// the file in the 2 MiB windows it fell in): a long ring whose arcs lie all over the file keeps
// little of it resident, and rings that lie in a few windows are not faulted in again and again.
inline void NotaMapaAnells(MAGATZEM_ANELLS *m, const void *p)
{
    if (m && m->mapa) KxNotaLecturaMapa(&m->lectura, p);
}
constexpr size_t LLINDAR_MAPA_ANELLS = size_t{12} << 20;
void PasMapaAnells(MAGATZEM_ANELLS *m);
// The measures of polygons one at a time (area, and the ellipsoidal ones where the layer's system
// gives them), from their rings: prepared once, then asked per polygon, then released.
struct MESURADOR_CICLAT
{
    SISTEMA_REFERENCIA *sr;
    TRANSFORMACIO_SR *tr;
    int equivalent;
    PUNT_2D *v;
    uint32_t *nv;
    uint32_t cap_v, cap_a;
};
void PreparaMesuradorCiclat(CONTEXT_CICLAT *ctx, MESURADOR_CICLAT *m);
// The measures of polygon p from its rings `l`, its area in *area. 0, or 1 after a message.
uint32_t MesuraPoligonCiclat(CONTEXT_CICLAT *ctx, MESURADOR_CICLAT *m, uint32_t p, const ANELLS_POLIGON *l,
                             double *area);
void AlliberaMesuradorCiclat(MESURADOR_CICLAT *m);
uint32_t MesuraPoligonsCiclat(CONTEXT_CICLAT *ctx);
// Units of the layer's metadata, or null.
const char *UnitatsCiclat(const CONTEXT_CICLAT *ctx);

// ---- Cycling (arc_cycling.cpp)
uint32_t CiclaArcsEnPoligons(CONTEXT_CICLAT *ctx);
// True for a rebuild whose arcs all take part: the source polygons are taken as they are.
bool EsReutilitzacioCiclat(const CONTEXT_CICLAT *ctx);
uint32_t ReutilitzaPoligonsOrigen(CONTEXT_CICLAT *ctx);
void TreuArcPenjantCiclat(CONTEXT_CICLAT *ctx, uint32_t arc);
void DesfaAnellCiclat(CONTEXT_CICLAT *ctx, uint32_t *final, uint32_t inici);

// ---- Dangling arcs (dangling_arcs.cpp)
// 0 done; 1 after the first failure (message shown; arcs removed before it stay removed).
uint32_t EliminaArcsPenjants(FILE *f_nodes, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs,
                             const REGISTRE_NODE *nodes, int32_t *costats, uint32_t *n_arcs_actius);
// 1 free end, 0 not; 2 after a failure (message shown).
int EsArcPenjantAlNode(FILE *f_nodes, uint32_t n_arcs, uint32_t n_nodes, const REGISTRE_ARC *arcs,
                       const REGISTRE_NODE *nodes, const int32_t *costats, uint32_t arc, int extrem);
int64_t ComptaArcsPenjants(FILE *f_arcs, FILE *f_nodes, uint32_t n_arcs, uint32_t n_nodes,
                           const REGISTRE_ARC *arcs, const REGISTRE_NODE *nodes, const int32_t *costats);

// ---- Arc selection by attribute (arc_attribute.cpp)
// Drops arc a from the run (both sides out) unless it is already out.
void DeixaArcCiclat(CONTEXT_CICLAT *ctx, uint32_t arc);
// Whole records: every field but the link field and the topological ones. 1 yes, 0 no.
int RegistresCompatibles(const BASE_DADES_XP *t, const char *a, const char *b);
int RegistresIguals(const BASE_DADES_XP *t, const char *a, const char *b);
// Source polygons parella[0] (p) and parella[1] (q) by their records read from f: 0 equal,
// 1 different, 2 a record of q agrees with none of p, 3 a record could not be read.
// The whole table file read into memory from its start, so that records read by offset cost no
// seek; false (nothing held) when it cannot be held or read, and the file is then read in place.
bool LlegeixImatgeTaulaCiclat(FILE *f, std::vector<char> *imatge);
uint32_t MateixosRegistres(BASE_DADES_XP *t, FILE *f, const INDEX_REGISTRES_ELEMENT *index,
                           const uint32_t parella[2], LLISTA_REGISTRES_CICLAT *registres_q,
                           LLISTA_REGISTRES_CICLAT *registres_p);
// 1 the two value lists are equal, 0 not.
int ComparaLlistesValors(const INDEX_REGISTRES_ELEMENT *index, const uint32_t parella[2],
                         char *const *textos_q, char *const *textos_p);
// As ComparaLlistesValors over a field's values; MATEIXOS_VALORS_ERROR after a message when a
// value cannot be read.
#define MATEIXOS_VALORS_ERROR 3
int MateixosValorsCamp(BASE_DADES_XP *t, const INDEX_REGISTRES_ELEMENT *index, const uint32_t parella[2],
                       LLISTA_REGISTRES_CICLAT *buffers_q, LLISTA_REGISTRES_CICLAT *buffers_p, uint32_t link,
                       uint32_t camp);
// As ComparaLlistesValors over the value pairs of each polygon (index by polygon), each text
// copied into the buffers with the list's text width.
int MateixosValorsLlista(const PARELLES_VALORS *llista, const INDEX_IDENTIFICADOR_PARELLES *index,
                         const uint32_t parella[2], LLISTA_REGISTRES_CICLAT *buffers_q,
                         LLISTA_REGISTRES_CICLAT *buffers_p);

// ---- Source polygon layer of a rebuild (polygon_source.cpp)
// Opens the source ".pol" (nom_poligons_origen), its polygons and the polygons of each arc, its
// table through its "P.rel", the record index and the record buffers. 0, or 1 after a message.
uint32_t AssignaAtributsPoligons(CONTEXT_CICLAT *ctx);
// Releases what AssignaAtributsPoligons opened (called by AlliberaCiclat for the rebuild kinds).
void AlliberaPoligonsOrigen(CONTEXT_CICLAT *ctx);

// ---- Grouping and renumbering of rebuilt polygons (polygon_grouping.cpp)
// After the cycling of kinds 3, 4, 5 and 9: groups the new polygons by the values of their
// source polygons, renumbers them (polygon 0 first), merges records and measures, renumbers the
// sides and regroups the arc lists; sets `indicadors` 0x02, 0x20 and 0x40. 0, or 1 after a message.
uint32_t EscriuTaulaPoligonsCiclat(CONTEXT_CICLAT *ctx);
// The polygon records of a rebuild into the grouping's work file, freed (ctx->poligons null): only
// the renumbering reads them again, once and in order. False, the records left in memory, when the
// file cannot be made or written.
bool ApartaRegistresCiclat(CONTEXT_CICLAT *ctx);
// Closes and removes the work file, if any.
void AlliberaRegistresApartatsCiclat(CONTEXT_CICLAT *ctx);
struct ENTRADA_NODE_POLIGON
{
    uint32_t node;
    uint32_t registre;
};
// Gives set g to record r and to every record joined to it through shared nodes (entries sorted
// by node): 0, or 1 when r already belonged to another set.
uint32_t AgrupaPoligonsPerNodes(const ENTRADA_NODE_POLIGON *entrades, uint32_t n,
                                std::vector<uint32_t> *conjunts,
                                const std::vector<std::vector<uint32_t>> &nodes, uint32_t r, uint32_t g);
// Polygon r added into d as the renumbering merges polygons: the envelope widened, the rings,
// arcs, parts, perimeter and area summed.
void SumaRegistrePoligonCiclat(REGISTRE_POLIGON *d, const REGISTRE_POLIGON &r);
// Over an arc list: several outer rings closing within one polygon other than 0; an outer ring of
// polygon 0.
void DetectaPoligonsMultiples(const COSTAT_ARC *llista, uint32_t n, uint8_t *diverses_parts,
                              uint8_t *anell_universal);

// ---- Measures in the table (polygon_table_measures.cpp)
struct TRANSFORMACIO_SR;
// Rewrites N_VERTEXS, PERIMETRE, AREA (and PERIMETREE, AREAE with an ellipsoidal transformation,
// given or built from the layer's metadata) of "P.dbf" from the vertices of the ".pol". A count
// of -1 and null records are read from the ".pol". 0, or 1 after a message.
int32_t RecalculaMesuresPoligons(const char *pol, uint32_t n_poligons, const REGISTRE_POLIGON *poligons,
                                 const TRANSFORMACIO_SR *transformacio);

// ---- Elimination of polygons (polygon_elimination.cpp), kind 7
#define ELIMINA_PER_AREA 0x01
#define ELIMINA_PER_AREA_PERIMETRE 0x02
#define ELIMINA_SENSE_DADES 0x04
#define ELIMINA_PER_CAMP_LOGIC 0x08
#define ELIMINA_QUALSEVOL_CRITERI 0x80     // any chosen criterion suffices (else all of them)
#define ELIMINA_FUSIO_FRONTERA_LLARGA 0x02 // the neighbour of the longest shared run, not the largest
#define ELIMINA_FUSIO_ARCS_LOGICS 0x04
// The micro-polygon criteria a driver hands to an elimination run, as a block of 53 bytes laid
// out field by field (1-byte alignment): the merge options, the criteria (their low four bits
// choose area, area to perimeter, no data, logical field; none chosen selects nothing), the two
// thresholds, the logical field and the logical arc field by link and field number, and bytes
// kept for later use (zero).
struct __attribute__((packed)) CONDICIO_POLIGONS
{
    uint8_t opcions_fusio;       // ELIMINA_FUSIO_*
    uint8_t criteris_eliminacio; // ELIMINA_PER_*, ELIMINA_QUALSEVOL_CRITERI
    double llindar_area;
    double llindar_area_perimetre;
    uint32_t camp_enllac_logic; // -1: a field of the polygon table itself
    uint32_t camp_logic;
    uint32_t camp_enllac_arc_fusio;
    uint32_t camp_arc_fusio;
    uint8_t reservat[19];
};
static_assert(sizeof(CONDICIO_POLIGONS) == 53);
// The block's criteria into the run context.
inline void AplicaCondicioPoligons(CONTEXT_CICLAT *ctx, const CONDICIO_POLIGONS *c)
{
    ctx->opcions_fusio = c->opcions_fusio;
    ctx->criteris_eliminacio = c->criteris_eliminacio;
    ctx->llindar_area = c->llindar_area;
    ctx->llindar_area_perimetre = c->llindar_area_perimetre;
    ctx->camp_enllac_logic = c->camp_enllac_logic;
    ctx->camp_logic = c->camp_logic;
    ctx->camp_enllac_arc_fusio = c->camp_enllac_arc_fusio;
    ctx->camp_arc_fusio = c->camp_arc_fusio;
}
// Runs the criteria over the source polygons and drops the arcs of the merges. 0 or 1.
uint32_t EliminaPoligonsCiclat(CONTEXT_CICLAT *ctx);
// 0 merged, 1 not merged or failed.
uint32_t EliminaPoligon(CONTEXT_CICLAT *ctx, uint32_t poligon);
uint32_t FusionaIllesPoligon(CONTEXT_CICLAT *ctx, uint32_t poligon, uint32_t absorbent);
uint32_t FusionaIllaIVeins(CONTEXT_CICLAT *ctx, uint32_t illa, uint32_t poligon, uint32_t absorbent);
// 1 when memory is missing (message 264).
uint32_t AfegeixEliminat(CONTEXT_CICLAT *ctx, uint32_t poligon, uint32_t absorbent);
// 1 when the polygon's records hold no data (or cannot be read), 0 otherwise.
uint32_t PoligonSenseDades(CONTEXT_CICLAT *ctx, uint32_t poligon);

// True when source polygons are compared through a field path.
inline bool DissolPerCami(const CONTEXT_CICLAT *ctx)
{
    return ctx->cami_dissolucio && ctx->cami_dissolucio[0];
}
// True when an elimination reads its logical criterion through a field path.
inline bool LogicPerCami(const CONTEXT_CICLAT *ctx)
{
    return ctx->tipus_ciclat == CICLAT_ELIMINACIO && (ctx->criteris_eliminacio & ELIMINA_PER_CAMP_LOGIC) &&
           ctx->cami_logic && ctx->cami_logic[0];
}

// ---- Writers (polygon_writer.cpp, polygon_table.cpp)
uint32_t EscriuFitxerPoligonsCiclat(CONTEXT_CICLAT *ctx);
uint32_t EscriuFitxerPolCiclat(CONTEXT_CICLAT *ctx, const char *base);
uint32_t EscriuMetadadesPoligonsCiclat(CONTEXT_CICLAT *ctx, const char *base);
uint32_t EscriuRegistresTaulaPoligons(CONTEXT_CICLAT *ctx, const char *base);
BASE_DADES_XP *CreaTaulaPoligonsCiclat(CONTEXT_CICLAT *ctx, uint32_t n_camps);
uint32_t FormataRegistrePoligon(BASE_DADES_XP *bd, char *registre, uint32_t mida, uint32_t poligon,
                                uint32_t n_vertexs, double perimetre, double perimetre_e, double area,
                                double area_e, uint32_t n_arcs, uint32_t n_polig, uint32_t propietat);
// Rebuilt tables (polygon_table_rebuild.cpp). The correspondence: one {source, new} pair per
// source polygon, sorted by new polygon then source polygon (malloc), or null after a message.
struct PARELLA_ORIGEN
{
    uint32_t origen;
    uint32_t nou;
};
PARELLA_ORIGEN *CorrespondenciaPoligonsOrigen(CONTEXT_CICLAT *ctx);
int ComparaPrimerU32(const void *a, const void *b);
int ComparaClauSegonU32(const void *clau, const void *parella);
int ComparaParellaPerSegon(const void *a, const void *b);
// Records by the number in the area-of-part field, the larger first; a blank field is equal.
int ComparaValorAreaPart(const BASE_DADES_XP *bd, uint32_t camp, const char *a, const char *b);
uint32_t EsRegistreBuit(const CONTEXT_CICLAT *ctx, const char *registre);
void OmpleCampsTopologicsRegistre(char *registre, const CONTEXT_CICLAT *ctx, uint32_t poligon);
uint32_t AfegeixRegistresPoligonOrigen(CONTEXT_CICLAT *ctx, uint32_t *recollits, uint32_t poligon,
                                       uint32_t origen);
uint32_t ComposaRegistrePoligonOrigen(CONTEXT_CICLAT *ctx, BASE_DADES_XP *nova, char *registre,
                                      uint32_t poligon, const char *registre_origen, const int32_t *mapa,
                                      uint8_t te_perimetre_e, uint8_t te_area_e);
uint32_t EscriuTaulaEliminacioCiclat(CONTEXT_CICLAT *ctx, const char *base);
// A rebuilt table written in order: created from its fields under `nom` and open at its first
// record (false after a message); its count written once the records are (false after a message);
// closed, what was written last only sure once it closes well, or after a failure (`ok` false)
// closed changing nothing (false when it did not close well).
bool CreaFitxerTaulaCiclat(BASE_DADES_XP *bd, const std::string &nom);
bool AcabaTaulaCiclat(BASE_DADES_XP *bd, uint32_t n, const std::string &nom);
bool TancaTaulaCiclat(BASE_DADES_XP *bd, bool ok, const std::string &nom);
uint32_t EscriuTaulaRefetaCiclat(CONTEXT_CICLAT *ctx, const char *base);
// The table of kind 6: the fixed fields of the groups' polygons and the grouping value.
uint32_t EscriuTaulaGrupsCiclat(CONTEXT_CICLAT *ctx, const char *base);
// Resets the once-per-process notice of FormataRegistrePoligon (tests).
void ReiniciaAvisRegistrePoligon();
