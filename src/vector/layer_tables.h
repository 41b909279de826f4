// Attribute tables of vector layers: "T.dbf", "A.dbf", "N.dbf" and "P.dbf" beside the ".pnt",
// ".arc", ".nod" and ".pol" files of a layer. Each begins with the topological fields computed
// from the vector files (ID_GRAFIC first); the user's own fields follow. This unit creates the
// topological fields of each kind of table, writes complete arc and node tables with their
// ".rel", names the table of each vector file kind and copies values between two tables' records.
#pragma once

#include "relformat/table_rel_keys.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <functional>
#include <string>

struct BASE_DADES_XP;

// The seventeen topological fields that the library recognises, with their GeoTopo codes, ".rel"
// keys, treatments and units kinds. One table serves the whole library: the ".rel" reader and
// writer share it. Row 0 (ID_GRAFIC) has no ".rel" key (null).
using CAMP_TOPOLOGIC = CAMP_GEOTOPO_REL;
inline constexpr const CAMP_TOPOLOGIC (&TAULA_CAMPS_TOPOLOGICS)[N_CAMPS_GEOTOPO] = TaulaCampsGeoTopo;

// Width of every topological field of a table made without records.
#define AMPLADA_CAMP_TOPOLOGIC_SENSE_VALORS 21

// Polygon modes of CreaCampsTaulaPoligons: the ellipsoidal perimeter and area are created in
// modes 0 to 2 and shown instead of the planimetric ones in modes 0 and 1; any other mode makes
// no ellipsoidal fields.
#define MODE_POLIGONS_ELLIPSOIDAL 0
#define MODE_POLIGONS_ELLIPSOIDAL_VISIBLE 1
#define MODE_POLIGONS_PLANIMETRIC_VISIBLE 2
#define MODE_POLIGONS_PLANIMETRIC 3

// Per-polygon measures read beside the polygon records, one per polygon in polygon order.
struct __attribute__((packed)) MESURES_POLIGON
{
    uint32_t n_vertexs;
    double perimetre_ellipsoidal;
    double area_ellipsoidal;
    uint32_t reservat; // not read here
};
static_assert(sizeof(MESURES_POLIGON) == 24);

// Completes the descriptors of the topological fields of a table whose fields exist: the first
// field named ID_GRAFIC becomes the table's graphic identifier; every field named as a row of the
// table (without regard to case) gets that row's GeoTopo code, treatment, units and show-units
// flag. The ellipsoidal rows always take "m" (squared for the area). 0 done; 1 when a GeoTopo
// code could not be set.
int DescriuCampsTopologics(BASE_DADES_XP *bd, const char *unitats);
// Kind 1 copies the units text, kind 2 appends the squared sign to it, any other kind empties the
// buffer (MIDA_UNITATS_CAMP_DBF bytes). 0.
int AssignaUnitatsCampTopologic(char *unitats_camp, uint8_t tipus_unitats, const char *unitats);

// The description of a topological field in the current language: message `missatge`, followed
// with variant 1 by " (projection)" and with variant 2 by " (ellipsoid)"; shared by every writer
// of topological tables.
std::string DescripcioCampTopologic(uint16_t missatge, int variant);

// Field creators. They overwrite the first fields of a table made by CreaBDXP with at least as many
// fields as they make, record field 0 as the graphic identifier and describe the fields. Widths
// come from the records when every array the creator takes is given; otherwise each is 21. They
// return the number of fields made.
uint32_t CreaCampsTaulaPunts(BASE_DADES_XP *bd, uint32_t n_punts, uint8_t sense_valors);
// ID_GRAFIC, N_VERTEXS, LONG_ARC, LONG_ARCE (with `ellipsoidal`), NODE_INI, NODE_FI: 5 or 6.
// `mostra_ellipsoidal` shows LONG_ARCE instead of LONG_ARC.
uint32_t CreaCampsTaulaArcs(BASE_DADES_XP *bd, const REGISTRE_ARC *arcs, const double *longituds_ellipsoidals,
                            uint32_t n_arcs, uint32_t n_nodes, bool ellipsoidal, bool mostra_ellipsoidal,
                            uint8_t decimals, const char *unitats);
// The largest values of an arc table's fields, which set their widths.
struct MAXIMS_ARCS
{
    uint32_t n_vertexs = 0;
    double longitud = 0;
    double longitud_ellipsoidal = 0;
};
MAXIMS_ARCS MaximsArcs(const REGISTRE_ARC *arcs, const double *longituds_ellipsoidals, uint32_t n_arcs);
// CreaCampsTaulaArcs from the largest values (null: every field 21 wide, as without values).
uint32_t CreaCampsTaulaArcsMaxims(BASE_DADES_XP *bd, const MAXIMS_ARCS *maxims, uint32_t n_arcs, uint32_t n_nodes,
                                  bool ellipsoidal, bool mostra_ellipsoidal, uint8_t decimals, const char *unitats);
// ID_GRAFIC, ARCS_A_NOD, TIPUS_NODE: 3.
uint32_t CreaCampsTaulaNodes(BASE_DADES_XP *bd, const REGISTRE_NODE *nodes, uint32_t n_nodes);
// CreaCampsTaulaNodes from the largest arc count of a node (null: every field 21 wide, as without
// records).
uint32_t CreaCampsTaulaNodesMaxim(BASE_DADES_XP *bd, const uint16_t *max_arcs, uint32_t n_nodes);
// ID_GRAFIC, N_VERTEXS, PERIMETRE, [PERIMETREE], AREA, [AREAE], N_ARCS, N_POLIG: 6 or 8.
uint32_t CreaCampsTaulaPoligons(BASE_DADES_XP *bd, const REGISTRE_POLIGON *poligons,
                                const MESURES_POLIGON *mesures, uint32_t n_poligons, int mode,
                                uint8_t decimals, const char *unitats);
// The extreme values of a polygon table's fields, which set their widths.
struct MAXIMS_POLIGONS
{
    uint32_t n_vertexs = 0, n_arcs = 0, n_anells_exteriors = 0;
    double perimetre = 0, perimetre_ellipsoidal = 0;
    double min_area = 0, max_area = 0, min_area_ellipsoidal = 0, max_area_ellipsoidal = 0;
};
// CreaCampsTaulaPoligons from the extremes (null: every field 21 wide, as without records).
uint32_t CreaCampsTaulaPoligonsMaxims(BASE_DADES_XP *bd, const MAXIMS_POLIGONS *maxims, uint32_t n_poligons,
                                      int mode, uint8_t decimals, const char *unitats);

// Write `base`"A.dbf" (one record per arc, ID_GRAFIC from 0) and its `base`"A.rel"; the node
// writer `base`"N.dbf" and "N.rel" with the metadata version. With `sense_valors` every field is
// 21 wide. The table is written beside an older one and replaces it only when complete. 0 done;
// 1 failure (reported; an older table is left as it was).
int EscriuTaulaArcs(const char *base, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t n_nodes,
                    const double *longituds_ellipsoidals, bool ellipsoidal, const char *unitats, uint8_t sense_valors);
int EscriuTaulaNodes(const char *base, const REGISTRE_NODE *nodes, uint32_t n_nodes, uint8_t sense_valors);
// EscriuTaulaArcs with the decimals proposed for LONG_ARC and whether LONG_ARCE is the length
// shown (LONG_ARC hidden) or only present beside it.
int EscriuTaulaArcsAmbOpcions(const char *base, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t n_nodes,
                              const double *longituds_ellipsoidals, bool ellipsoidal, bool mostra_ellipsoidal,
                              uint8_t decimals, const char *unitats, uint8_t sense_valors);

// EscriuTaulaArcsAmbOpcions for a writer that does not hold the arc records: they are asked for a
// block at a time (their vertex counts, lengths and nodes are read), the widths set by `maxims`
// (null: every field 21 wide, as with `sense_valors` or without ellipsoidal lengths).
int EscriuTaulaArcsPerBlocs(const char *base, uint32_t n_arcs, uint32_t n_nodes,
                            const double *longituds_ellipsoidals, bool ellipsoidal, bool mostra_ellipsoidal,
                            uint8_t decimals, const char *unitats, const MAXIMS_ARCS *maxims,
                            const BLOC_ARCS_ESCRIPTURA &registres);

// The node records of a writer that does not hold them, asked for a block at a time.
using BLOC_NODES_ESCRIPTURA = std::function<bool(uint32_t primer, uint32_t m, REGISTRE_NODE *bloc)>;
// EscriuTaulaNodes from records asked for a block at a time, ARCS_A_NOD as wide as `max_arcs`
// needs (null: every field 21 wide, as with `sense_valors`).
int EscriuTaulaNodesPerBlocs(const char *base, uint32_t n_nodes, const uint16_t *max_arcs,
                             const BLOC_NODES_ESCRIPTURA &registres);

// The table suffix of a vector file kind: "T.dbf", "A.dbf", "N.dbf", "P.dbf" for ".pnt", ".arc",
// ".nod", ".pol" (with or without the dot, any case); "" for anything else.
const char *DonaNomTaulaCapa(const char *extensio);

// Fills the destination record (blanks first) with the values of the source's non-topological
// fields whose names the destination has, converting between numeric and character fields. A
// value wider than its destination field is clipped to it. 1.
int CopiaRegistreEntreTaules(const BASE_DADES_XP *desti, char *registre_desti, const BASE_DADES_XP *font,
                             const char *registre_font);
