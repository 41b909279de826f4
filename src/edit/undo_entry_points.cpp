/*
 * Wraps the editing workers so that a call can be recorded before it changes the layer. An
 * undoable entry point fills a local REGISTRE_DESFER through the small Posa helpers, then hands it
 * with a lambda around the worker to ExecutaAmbDesfer, which saves, runs and marks in that order.
 * The local record only borrows the caller's pointers; DesaEstatDesfer makes the copies that the
 * entry keeps, choosing the slots by operation code. So a slot filled here reaches the entry only
 * if DesaRanures copies it for that code. The shared state is the stack behind EstatDesferActual,
 * whose newest entry is the one marked. The point removal and the two polygon split functions call
 * their workers directly and leave that stack alone.
 */
#include "edit/undo_entry_points.h"

#include "edit/arc_removal.h"
#include "edit/line_insertion.h"
#include "edit/outline_polygons.h"
#include "edit/point_edit.h"
#include "edit/polygon_merge.h"
#include "edit/polygon_order.h"
#include "edit/polygon_removal.h"
#include "edit/polygon_split.h"
#include "edit/undo_records.h"
#include "edit/vertex_deletion.h"
#include "edit/vertex_insertion.h"
#include "edit/vertex_move.h"

namespace
{
// Saves the record when this call records undo. True when it saved: only that entry may later
// be marked failed. A failed save turns the stack's switch off.
bool Desa(REGISTRE_DESFER &r, const OPCIONS_EDICIO *opcions)
{
    // False also covers a call that records nothing, so the caller cannot tell it from a failed
    // save; both mean that no entry may be marked later.
    if (!CalDesarDesfer(opcions)) return false;
    if (DesaEstatDesfer(&r, opcions) != 0)
    {
        // The pointer is not null here, as CalDesarDesfer has just tested it. With the switch off,
        // later calls save nothing until someone turns it on again.
        EstatDesferActual->desfer_actiu = 0;
        return false;
    }
    return true;
}
// Saves the entry, runs the worker and marks failed the entry it saved when the worker's result
// is a failure: any non-zero result, or only 2 with `nomes_2`. The worker's result.
template <class Treball>
int ExecutaAmbDesfer(REGISTRE_DESFER &r, const OPCIONS_EDICIO *opcions, Treball treball, bool nomes_2 = false)
{
    // The save must come before the worker: the snapshot copies the layer files as they are on
    // disk, and the lists in the record are copied before the worker can change or release them.
    const bool desat = Desa(r, opcions);
    const int res = treball();
    // MarcaFalladaDesfer marks the newest entry of the stack, whoever saved it. Without the test
    // of `desat`, a failing call that recorded nothing would spoil the entry of an earlier
    // operation. With `nomes_2`, a result of 1 leaves the entry unmarked and 2 marks it; without
    // it, both mark.
    if (desat && (nomes_2 ? res == 2 : res != 0)) MarcaFalladaDesfer(opcions);
    return res;
}
// The new place into the record, or the "no point" value when there is none.
void PosaPunt(REGISTRE_DESFER &r, const PUNT_2D *p)
{
    // Set first so that a null `p` leaves a recognisable value in the x coordinate;
    // InicialitzaRegistreDesfer uses the same one. The y coordinate says nothing about whether
    // there is a point.
    r.punt[0] = 2.9e301;
    if (!p) return;
    r.punt[0] = p->x;
    r.punt[1] = p->y;
}
// The element the call changes and the vertex in it.
void PosaElement(REGISTRE_DESFER &r, uint32_t codi, uint32_t element, uint32_t vertex = 0)
{
    // The three numbers are plain copies, but the entry keeps `index_vertex` just for codes 2, 3,
    // 6 and 9, so for other codes the vertex given here is not saved.
    r.codi = codi;
    r.index_element = element;
    r.index_vertex = vertex;
}
// The vertices the call writes and their heights (code `codi_nz`).
void PosaVertexs(REGISTRE_DESFER &r, const PUNT_2D *vertexs, uint32_t n, const double *z, int32_t codi_nz)
{
    // The casts only fit the record's non-const fields: the save reads through these pointers and
    // writes to its own copies. The caller's arrays must stay valid until the save has ended.
    r.vertexs = const_cast<PUNT_2D *>(vertexs);
    r.n_vertexs = n;
    r.valors_z = const_cast<double *>(z);
    // The sign matters: a positive code is the number of heights per vertex, a negative one is
    // minus the total number of heights, as NombreValorsZDesfer reads it.
    r.codi_nz = codi_nz;
}
// The layer's tables and the attribute records of the new arcs.
void PosaTaules(REGISTRE_DESFER &r, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                uint32_t n_registres = 0, char **registres = nullptr)
{
    // The tables are not copied into the entry. The save reads their record length, which tells
    // how many bytes each attribute buffer holds.
    r.taula_poligons = taula_pol;
    r.taula_arcs = taula_arcs;
    r.n_registres = n_registres;
    r.registres = registres;
}
// The height code of a point's or vertex's n_z heights, or 0 without heights.
int32_t CodiZ(const double *z, uint32_t n_z)
{
    // Gives a positive code; callers that describe a single point of a point layer negate it.
    return z ? static_cast<int32_t>(n_z) : 0;
}
} // namespace

int AfegeixLiniaArcsDesfer(const char *cami_pol, const char *cami_arc, const PUNT_2D *vertexs, uint32_t n,
                           const double *z, int32_t codi_nz, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                           uint32_t n_registres, char **registres, const TRANSFORMACIO_SR *transformacio,
                           RESUM_ARC **resums, uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index,
                           const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    r.codi = CODI_DESFER_AFEGEIX_LINIA;
    PosaVertexs(r, vertexs, n, z, codi_nz);
    PosaTaules(r, taula_pol, taula_arcs, n_registres, registres);
    // The lambda captures by reference, which holds because ExecutaAmbDesfer runs it before
    // returning.
    const int res = ExecutaAmbDesfer(
        r, opcions,
        [&]
        {
            return AfegeixLiniaArcs(cami_pol, cami_arc, vertexs, n, z, codi_nz, taula_pol, taula_arcs,
                                    n_registres, registres, transformacio, resums, n_arcs_sortida, index,
                                    opcions, 0, nullptr, nullptr, nullptr, nullptr);
        });
    // The worker's non-zero results become 1 here, after ExecutaAmbDesfer has judged the original
    // value for the failure mark.
    return res ? 1 : 0;
}

int AfegeixPuntDesfer(const char *cami, const PUNT_2D *punt, const double *z, uint32_t n_z, BASE_DADES_XP *taula,
                      uint32_t n_registres, char **registres, INDEX_PUNTS *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    r.codi = CODI_DESFER_AFEGEIX_PUNT;
    PosaPunt(r, punt);
    // A lone point has no vertex array, so the count is 0 and the heights are given as a total:
    // three heights become code -3, and the save copies three doubles.
    PosaVertexs(r, nullptr, 0, z, -CodiZ(z, n_z));
    // On a point layer the save takes the record length from this table, so without it the
    // attribute buffers would not be copied.
    r.taula_punts = taula;
    r.n_registres = n_registres;
    r.registres = registres;
    // Returned as it is, not reduced to 0 or 1, because callers may tell 1 from 2.
    return ExecutaAmbDesfer(
        r, opcions,
        [&] { return AfegeixPunt(cami, punt, z, n_z, taula, n_registres, registres, index, opcions); });
}

int EsborraArcDesfer(const char *cami_pol, const char *cami_arc, uint32_t arc, BASE_DADES_XP *taula_pol,
                     BASE_DADES_XP *taula_arcs, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                     uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    PosaElement(r, CODI_DESFER_ESBORRA_ARC, arc);
    // A removal brings no new attribute records, so the count stays 0 and the list null, and the
    // save copies no buffers.
    PosaTaules(r, taula_pol, taula_arcs);
    const int res =
        ExecutaAmbDesfer(r, opcions,
                         [&]
                         {
                             return EsborraArc(cami_pol, cami_arc, arc, taula_pol, taula_arcs, transformacio,
                                               resums, n_arcs_sortida, index, opcions, nullptr, 1);
                         });
    return res ? 1 : 0;
}

int EsborraPuntDesfer(const char *cami, uint32_t i, BASE_DADES_XP *taula, INDEX_PUNTS *index,
                      const OPCIONS_EDICIO *opcions)
{
    (void)opcions;
    // Goes straight to the worker, so neither the switch nor the entries of the stack are touched,
    // whatever the options say.
    return EsborraPunt(cami, i, taula, index) ? 1 : 0;
}

int EsborraVertexArcDesfer(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t vertex,
                           BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                           char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                           uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    // Both indices are needed to describe the call: the arc goes into `index_element` and the
    // vertex within it into `index_vertex`, and code 2 keeps both.
    PosaElement(r, CODI_DESFER_ESBORRA_VERTEX, arc, vertex);
    PosaTaules(r, taula_pol, taula_arcs, n_registres, registres);
    return ExecutaAmbDesfer(r, opcions,
                            [&]
                            {
                                return EsborraVertexArc(cami_pol, cami_arc, arc, vertex, taula_pol,
                                                        taula_arcs, n_registres, registres, transformacio,
                                                        resums, n_arcs_sortida, index, opcions);
                            });
}

int InsereixVertexArcDesfer(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t i, const PUNT_2D *p,
                            const double *z, uint32_t n_z, BASE_DADES_XP *taula_arcs,
                            const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                            INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    PosaElement(r, CODI_DESFER_INSEREIX_VERTEX, arc, i);
    // The new point travels in the vertex slot with a count of 0. For code 3 the save copies
    // exactly one point whenever the pointer is set, so the count plays no part in it.
    PosaVertexs(r, p, 0, z, CodiZ(z, n_z));
    r.taula_arcs = taula_arcs;
    const int res =
        ExecutaAmbDesfer(r, opcions,
                         [&]
                         {
                             return InsereixVertexArc(cami_pol, cami_arc, arc, i, p, z, n_z, taula_arcs,
                                                      transformacio, resums, n_arcs_sortida, index, opcions);
                         });
    return res ? 1 : 0;
}

int MouVertexArcDesfer(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t vertex, const PUNT_2D *p,
                       const double *z, uint32_t n_z, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                       uint32_t n_registres, char **registres, const TRANSFORMACIO_SR *transformacio,
                       RESUM_ARC **resums, uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol,
                       INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    // Code 6 is shared with MouPuntDesfer. A vertex move sets the vertex index and the arc and
    // polygon tables; a point move leaves the vertex at 0 and sets `taula_punts` instead.
    PosaElement(r, CODI_DESFER_MOU, arc, vertex);
    PosaPunt(r, p);
    // The null vertex pointer keeps the save from copying a vertex, since the new place is already
    // in `punt`. For code 6 the number of heights is the absolute value of the code, so two
    // heights are copied although the vertex count is 0.
    PosaVertexs(r, nullptr, 0, z, CodiZ(z, n_z));
    PosaTaules(r, taula_pol, taula_arcs, n_registres, registres);
    const int res =
        ExecutaAmbDesfer(r, opcions,
                         [&]
                         {
                             return MouVertexArc(cami_pol, cami_arc, arc, vertex, p, z, n_z, taula_pol,
                                                 taula_arcs, n_registres, registres, transformacio, resums,
                                                 n_arcs_sortida, resums_pol, index, opcions);
                         });
    return res ? 1 : 0;
}

int MouPuntDesfer(const char *cami, uint32_t i, const PUNT_2D *nou, const double *z, uint32_t n_z,
                  BASE_DADES_XP *taula, INDEX_PUNTS *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    PosaElement(r, CODI_DESFER_MOU, i);
    PosaPunt(r, nou);
    // The code is negative, unlike that of a vertex move, but the save copies the same number of
    // heights for either sign and keeps the sign in the entry.
    PosaVertexs(r, nullptr, 0, z, -CodiZ(z, n_z));
    r.taula_punts = taula;
    return ExecutaAmbDesfer(
        r, opcions, [&] { return MouPunt(cami, i, nou, z, n_z, taula, index, opcions); }, true);
}

int EsborraPoligonIArcsDesfer(const char *cami_pol, uint32_t poligon, uint32_t arc, BASE_DADES_XP *taula_arcs,
                              BASE_DADES_XP *taula_pol, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                              uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, uint32_t *n_poligons,
                              INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    PosaElement(r, CODI_DESFER_ESBORRA_POLIGON, poligon);
    // The arc has a slot of its own because `index_element` already holds the polygon; code 14 is
    // the one that keeps `valor_4`.
    r.valor_4 = arc;
    // This function takes the arc table before the polygon table, while PosaTaules wants the
    // polygon table first. Both have the same type, so the compiler would not notice a swap.
    PosaTaules(r, taula_pol, taula_arcs);
    const int res = ExecutaAmbDesfer(r, opcions,
                                     [&]
                                     {
                                         return EsborraPoligonIArcs(
                                             cami_pol, poligon, arc, taula_arcs, taula_pol, transformacio,
                                             resums, n_arcs_sortida, resums_pol, n_poligons, index, opcions);
                                     });
    return res ? 1 : 0;
}

int FusionaLlistaPoligonsDesfer(const char *cami_pol, const char *cami_arc, uint32_t *llista, uint32_t n,
                                BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                                char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                                uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, uint32_t *n_resums,
                                INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    r.codi = CODI_DESFER_FUSIONA_POLIGONS;
    // The worker gets the same list and may write to it, as the parameter is not const. The entry
    // is not affected, because its copy is made before the worker starts.
    r.llista = llista;
    r.n_llista = n;
    PosaTaules(r, taula_pol, taula_arcs);
    // The records go into the second slot because the save measures that one with the polygon
    // table. The first slot is not copied for code 16.
    r.n_registres_2 = n_registres;
    r.registres_2 = registres;
    const int res =
        ExecutaAmbDesfer(r, opcions,
                         [&]
                         {
                             return FusionaLlistaPoligons(
                                 cami_pol, cami_arc, llista, n, taula_pol, taula_arcs, n_registres, registres,
                                 transformacio, resums, n_arcs_sortida, resums_pol, n_resums, index, opcions);
                         });
    return res ? 1 : 0;
}

int SeparaPartsPoligonDesfer(const char *cami_pol, const char *cami_arc, uint32_t poligon, BASE_DADES_XP *taula_pol,
                             const TRANSFORMACIO_SR *transformacio, RESUM_POLIGON **resums, uint32_t *n_resums,
                             INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    // The polygon number is all that code 17 keeps, so the table is left out of the record.
    PosaElement(r, CODI_DESFER_SEPARA_PARTS, poligon);
    const int res =
        ExecutaAmbDesfer(r, opcions,
                         [&]
                         {
                             return SeparaPartsPoligon(cami_pol, cami_arc, poligon, taula_pol, transformacio,
                                                       resums, n_resums, index, opcions);
                         });
    return res ? 1 : 0;
}

int CanviaOrdrePoligonsDesfer(const char *cami_pol, const uint32_t *llista, uint32_t n, uint32_t mode,
                              BASE_DADES_XP *taula_pol, RESUM_POLIGON **resums, uint32_t *n_resums,
                              INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    r.codi = CODI_DESFER_ORDRE_POLIGONS;
    r.llista = const_cast<uint32_t *>(llista);
    r.n_llista = n;
    // Only the low byte of the mode counts: 0x102 is saved as 2.
    r.octet_llista = static_cast<uint8_t>(mode & 0xFF);
    const int res = ExecutaAmbDesfer(r, opcions,
                                     [&] {
                                         // The worker gets the byte from the record and not
                                         // `mode`, so what is saved and what is carried out cannot
                                         // differ.
                                         return CanviaOrdrePoligons(cami_pol, llista, n, r.octet_llista,
                                                                    taula_pol, resums, n_resums, index);
                                     });
    return res ? 1 : 0;
}

int AfegeixContornAPoligonsDesfer(const char *cami_pol, const char *cami_arc, const PUNT_2D *punts, uint32_t n,
                                  const double *z, int32_t codi_nz, BASE_DADES_XP *taula_arcs,
                                  uint32_t n_registres_arcs, char **registres_arcs, BASE_DADES_XP *taula_pol,
                                  uint32_t n_registres_pol, char **registres_pol,
                                  const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                                  uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, INDEX_TOPOLOGIC *index,
                                  const OPCIONS_EDICIO *opcions, CONJUNT_NUMEROS *fallats, uint8_t *estat,
                                  uint32_t poligon)
{
    (void)estat;
    REGISTRE_DESFER r{};
    r.codi = CODI_DESFER_CONTORN;
    PosaVertexs(r, punts, n, z, codi_nz);
    PosaTaules(r, taula_pol, taula_arcs, n_registres_arcs, registres_arcs);
    // Two lists are needed since arc and polygon records have different tables and so may differ
    // in length: the arc records use the first slot and the polygon records the second.
    r.n_registres_2 = n_registres_pol;
    r.registres_2 = registres_pol;
    // The save copies the numbers that the set holds before the worker runs, so whatever the
    // worker adds is not in the entry.
    r.conjunt = fallats;
    r.valor_3 = poligon;
    const int res = ExecutaAmbDesfer(
        r, opcions,
        [&]
        {
            // The state byte of the newest entry, read after the save.
            ESTAT_DESFER *pila = EstatDesferActual;
            // The address must be taken after the save, because a save that finds the array full
            // moves the entries to a new block and releases the old one. For the same reason it is
            // good only until the next save. Testing the count first keeps `n_entrades - 1` from
            // wrapping round when the stack is empty.
            uint8_t *estat_entrada = pila && pila->n_entrades && pila->entrades
                                         ? &pila->entrades[pila->n_entrades - 1].estat_contorn
                                         : nullptr;
            return AfegeixContornAPoligons(cami_pol, cami_arc, punts, n, z, codi_nz, taula_arcs,
                                           n_registres_arcs, registres_arcs, taula_pol, n_registres_pol,
                                           registres_pol, transformacio, resums, n_arcs_sortida, resums_pol,
                                           index, opcions, fallats, estat_entrada, poligon);
        });
    return res ? 1 : 0;
}

int TallaPoligon(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall, const uint32_t *n_arcs_cami,
                 uint32_t n_camins, BASE_DADES_XP *taula_pol, uint32_t camp_repartit,
                 const TRANSFORMACIO_SR *transformacio, INDEX_TOPOLOGIC *index, uint32_t valor)
{
    return TallaPoligonAmbArcs(cami_pol, cami_arc, arcs_tall, n_arcs_cami, n_camins, 0, taula_pol, 0, nullptr,
                               camp_repartit, transformacio, index, valor, 0, 1)
               ? 1
               : 0;
}

int EsPotPartirPoligon(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall,
                       const uint32_t *n_arcs_cami, uint32_t n_camins, INDEX_TOPOLOGIC *index)
{
    ANALISI_PARTICIO analisi;
    // The sense is the reverse of the other functions here: a worker result of 0 gives 1, meaning
    // yes. The analysis it fills is local and dropped; only the result is used.
    return ParteixPoligon(cami_pol, cami_arc, arcs_tall, n_arcs_cami, n_camins, index, false, &analisi, 0, 0) == 0
               ? 1
               : 0;
}
