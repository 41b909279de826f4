// Splitting one polygon of a polygon layer in place along paths of arcs already added to its arc
// file: the analysis that finds the polygon and sorts its rings by whether a path ends on them,
// the nodes where the entries of a list start, the test that a path lies in a polygon, and the
// split itself (the rings traced again, the new polygon appended, the sides, the records and the
// polygon table brought up to date).
#pragma once

#include "edit/edit_files.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

struct BASE_DADES_XP;
struct INDEX_TOPOLOGIC;
struct TRANSFORMACIO_SR;

// What the analysis hands over to the split.
struct ANALISI_PARTICIO
{
    std::unique_ptr<FITXER_EDICIO> f_pol; // "r+b"
    CAPCALERA_VECTOR cap_pol{};
    std::unique_ptr<FITXER_EDICIO> f_arc; // "rb"
    CAPCALERA_VECTOR cap_arc{};
    std::vector<uint8_t> direccions; // one per cutting arc: 0 from its initial node, 4 from its final one
    uint8_t tancament = 0;           // 0 open paths, 1 a closed single-arc path, 2 both ends on one hole
    uint32_t poligon = 0;
    std::vector<ENTRADA_LLISTA_ARCS> llista;   // the polygon's list as read
    std::vector<ENTRADA_LLISTA_ARCS> llista_a; // rings a path ends on
    std::vector<ENTRADA_LLISTA_ARCS> llista_b; // the other rings
    bool exterior_tocat = false, forat_tocat = false;
};

// Results of the analysis and of the split.
#define PARTICIO_FETA 0
#define PARTICIO_FALLADA 1
#define PARTICIO_TAULA_FALLADA 2
#define PARTICIO_NO_PARTEIX 9

// The analysis, changing no file. `arcs_tall`: the cutting arcs path after path, `n_arcs_cami` the
// count of each of the `n_camins` paths. `informa` shows the internal reports (486 "GiraPol") of
// paths that split nothing. `poligon` non-zero: that polygon, else it is found. `tolerant`
// accepts cutting arcs that carry polygons already, puts a closed arc outside every polygon in the
// universal one and turns some inconsistencies into 1. The polygon file must be topological
// (flag 0x01) or of self-contained polygons (0x20), else 7305 + 509. 0, 1 after the message
// (486, 49, 3, 62, 167, 7305 + 509, 125 + 494, "%s >= %s", 7100, 256; silently when no polygon
// touches open paths), 9.
int ParteixPoligon(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall,
                   const uint32_t *n_arcs_cami, uint32_t n_camins, INDEX_TOPOLOGIC *index, bool informa,
                   ANALISI_PARTICIO *analisi, uint32_t poligon, uint32_t tolerant);
// The node where each entry of the list starts.
std::vector<uint32_t> DonaNodesPoligon(const ENTRADA_LLISTA_ARCS *entrades, uint32_t n,
                                       const REGISTRE_ARC *arcs);
// 1 when the first path (n arcs) lies in the candidate's rings (inside or on them; for the
// universal polygon, outside every ring), else 0.
int EsTallDinsPoligon(const PUNT_2D *vertexs, const uint32_t *n_vertexs_anell, uint32_t n_anells,
                      uint32_t candidat, const uint32_t *arcs_tall, uint32_t n, FILE *f_arc,
                      const REGISTRE_ARC *arcs, const ENVOLUPANT *env_candidat);
// Whether the paths split a polygon: the analysis alone, its result.
int EsPotPartirPoligon(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall,
                       const uint32_t *n_arcs_cami, uint32_t n_camins, INDEX_TOPOLOGIC *index,
                       uint32_t poligon, uint32_t tolerant);

// Splits the polygon the paths lie in (or `poligon`): into two along open paths or a closed arc, or
// gives it a new hole, or (`illa`) makes the first path the outer ring of a new polygon. The table
// (`taula_pol` or the layer's own) follows: the split polygon's records get its new measures and
// counts, and a copy of each is appended for the new polygon; field `camp_repartit` (or
// 0xFFFFFFFF) is shared out by area. The caller's `registres` are widened with the table. 0 done;
// 1 after the message; 2 the ".pol" split but the table's fields could not be widened; 9 no split.
int TallaPoligonAmbArcs(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall,
                        const uint32_t *n_arcs_cami, uint32_t n_camins, uint8_t illa,
                        BASE_DADES_XP *taula_pol, uint32_t n_registres, char **registres,
                        uint32_t camp_repartit, const TRANSFORMACIO_SR *transformacio, INDEX_TOPOLOGIC *index,
                        uint32_t no_llegit, uint32_t poligon, uint32_t tolerant);
