/*
 * Rewrites one vertex of an arc inside the open ".arc" and carries the change into its heights,
 * lengths, end node and envelopes. CanviaVertexArc drives the work: heights first, then the vertex
 * on disk, the table, the index, the side polygons and last the crossing test. The index in memory
 * is the shared state: arc and height records change there and reach the file only through
 * EscriuRegistresArcsTram. A height list that grows pushes the bytes behind it back, so the
 * offsets of the later lists must rise with it. The file has to be checked against the index
 * beforehand, because the offsets used here come from the index.
 */
#include "edit/vertex_rewrite.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "edit/arc_ends.h"
#include "edit/crossing_checks.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/edit_support.h"
#include "edit/layer_records.h"
#include "edit/topological_fields.h"
#include "general/areas.h"
#include "general/byte_moves.h"
#include "general/file_operations.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/transformations.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Fills the places of a per-vertex height list for which a vertex has no value, when vertices with
// different numbers of heights share one width.
constexpr double Z_ABSENT = -1e300;

// Widens the envelope stored as four doubles at `offset`; true with `crescut` when it grew.
bool AmpliaEnvolupantAOffset(FILE *f, const char *nom, uint64_t offset, const ENVOLUPANT &amb, bool *crescut)
{
    double e[4];
    if (!LlegeixDoublesEdicio(f, nom, offset, e, 4)) return false;
    // The stored order is MinX, MaxX, MinY, MaxY; the aggregate initialisation relies on
    // ENVOLUPANT declaring its members in that same order.
    ENVOLUPANT env{e[0], e[1], e[2], e[3]};
    AmpliaEnvolupantCapaAmbArc(&env, &amb);
    *crescut = env.MinX != e[0] || env.MaxX != e[1] || env.MinY != e[2] || env.MaxY != e[3];
    if (!*crescut) return true;
    const double n[4] = {env.MinX, env.MaxX, env.MinY, env.MaxY};
    return EscriuDoublesEdicio(f, nom, offset, n, 4);
}

// The envelopes of the arc's side polygons (never polygon 0) and of the ".pol" header widened
// with the arc's. A ".pol" that cannot be opened or read is reported and left alone.
bool AmpliaPoligonsCostats(const char *cami_pol, uint32_t arc, INDEX_TOPOLOGIC *index, const ENVOLUPANT &env)
{
    FITXER_EDICIO f(cami_pol, "r+b");
    if (!f) return true;
    CAPCALERA_VECTOR cap;
    if (!LlegeixCapcaleraEdicio(f, "pol", cami_pol, &cap)) return true;
    uint32_t costats[2];
    // Each arc has a pair of 32-bit polygon numbers after the 48-byte header, so the pair of arc 3
    // starts at 48 + 24 = 72.
    if (!LlegeixU32Edicio(f, cami_pol, 48 + 8ull * arc, costats, 2)) return false;
    for (int c = 0; c < 2; c++)
    {
        const uint32_t p = costats[c];
        // An arc with the same polygon on both sides widens it once; a number beyond the header's
        // count is skipped.
        if (p == 0 || p >= cap.n_elements || (c == 1 && p == costats[0])) continue;
        bool crescut = false;
        // The 64-byte polygon records follow the arc pairs and start with their envelope: with 10
        // arcs, polygon 2 lies at 48 + 80 + 128 = 256.
        if (!AmpliaEnvolupantAOffset(f, cami_pol, 48 + 8ull * index->n_arcs + 64ull * p, env, &crescut))
            return false;
        if (p < index->n_poligons) AmpliaEnvolupantCapaAmbArc(&index->poligons[p].envolupant, &env);
    }
    bool crescut = false;
    if (!AmpliaEnvolupantAOffset(f, cami_pol, 8, env, &crescut)) return false;
    // The result of closing counts too, so a failure at that point is not taken for success.
    return f.Tanca() == 0;
}
} // namespace

bool ReservaDoublesEdicio(std::vector<double> &v, uint64_t n)
{
    // An impossible size throws as well as a lack of memory; both end in the message and a false
    // result instead of an exception reaching the edit.
    try
    {
        v.assign(static_cast<size_t>(n), 0.0);
        return true;
    }
    catch (...)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, static_cast<unsigned long long>(n * 8));
        return false;
    }
}

bool DescompactaAlcadesVertex(FILE *f, const char *nom, INDEX_TOPOLOGIC *index, uint32_t arc, const double *z,
                              uint32_t c, bool *iguals)
{
    // The sign of codi_nz tells the layout: negative is one list of that many heights shared by
    // all the vertices, positive is that many heights for each vertex, 0 is no heights.
    REGISTRE_3D &r = index->arcs_3d[arc];
    *iguals = false;
    if (r.codi_nz >= 0) return true;
    // Negated in 64 bits because the lowest 32-bit value has no positive counterpart.
    const uint32_t m = static_cast<uint32_t>(-static_cast<int64_t>(r.codi_nz));
    std::vector<double> vells;
    if (!ReservaDoublesEdicio(vells, m) || !LlegeixDoublesEdicio(f, nom, r.offset_z, vells.data(), m))
        return false;
    if (ComparaValorsZ(vells.data(), m, z, c) == 1)
    {
        *iguals = true;
        return true;
    }
    return DescompactaValorsZArc(index->arcs[arc].n_vertexs, vells.data(), m, index->arcs_3d, arc,
                                 index->n_arcs, f, nom) == 0;
}

bool MouCuaArcEdicio(FILE *f, const char *nom, uint64_t desti, uint64_t font)
{
    if (desti == font) return true;
    uint64_t mida = 0;
    if (!DonaMidaEdicio(f, nom, &mida)) return false;
    // Only growth is held to the size limit; the 32-bit positions passed to the move below depend
    // on it.
    if (desti > font && !CapDinsLimitEdicio(mida, desti - font)) return false;
    if (font >= mida)
    {
        // Nothing behind: the file only grows or shrinks to the new end.
        if (desti < font && desti < mida && CanviaMidaFitxerObert(f, static_cast<int32_t>(desti)) != 0)
        {
            MostraErrorEscriptura(nom);
            return false;
        }
        // For growth nothing is done here: the caller's write at the old end lengthens the file.
        return true;
    }
    return MouCuaFitxer(f, static_cast<int32_t>(desti), static_cast<int32_t>(font), nom) == 0;
}

void DesplacaOffsetsZ(INDEX_TOPOLOGIC *index, uint64_t despres_de, int64_t delta)
{
    if (!index->arcs_3d) return;
    for (uint32_t j = 0; j < index->n_arcs; j++)
    {
        REGISTRE_3D &r = index->arcs_3d[j];
        // The comparison is strict, so a list that starts exactly at `despres_de` stays where it
        // is. Only height offsets are adjusted, which requires the vertices of every arc to lie
        // before the lists that move.
        if (r.codi_nz != 0 && r.offset_z != OFFSET_Z_SENSE_VALORS && r.offset_z > despres_de)
            r.offset_z = static_cast<uint32_t>(static_cast<int64_t>(r.offset_z) + delta);
    }
}

bool OffsetNovaLlistaZ(FILE *f, const char *nom, const INDEX_TOPOLOGIC *index, uint32_t arc, uint64_t *offset)
{
    // Taking the first later arc that has heights keeps the lists in arc order, an order this
    // search itself relies on.
    for (uint32_t j = arc + 1; j < index->n_arcs; j++)
    {
        const REGISTRE_3D &r = index->arcs_3d[j];
        if (r.codi_nz != 0 && r.offset_z != OFFSET_Z_SENSE_VALORS)
        {
            *offset = r.offset_z;
            return true;
        }
    }
    return DonaMidaEdicio(f, nom, offset);
}

double LongitudPunts(const PUNT_2D *v, uint32_t n)
{
    double l = 0;
    if (n > 1) CalculaLongitudPolilinia(&v[0].x, n, &l);
    return l;
}

double LongitudEllipsoidalPunts(const TRANSFORMACIO_SR *transformacio, const PUNT_2D *v, uint32_t n)
{
    if (!transformacio || n < 2) return 0;
    // The points are transformed in a copy, so the caller's keep their plane coordinates.
    std::vector<PUNT_2D> t(v, v + n);
    TransformaPuntsSistRef(transformacio, &t[0].x, &n, 1);
    return CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(t.data()), n);
}

int EscriuLongitudsArcTaula(BASE_DADES_XP *bd, uint32_t arc, uint32_t i_long_arc, double longitud,
                            uint32_t i_long_arce, double delta_e)
{
    uint32_t primer = 0, n = 0;
    if (CercaRegistresElement(bd, arc, &primer, &n) != 0) return 1;
    for (uint32_t r = primer; r < primer + n; r++)
    {
        if (EscriuRealCellaEdicio(bd, i_long_arc, r, longitud) != 0) return 1;
        // An index at or past the field count means the table has no such field, and only the
        // plane length is written.
        if (i_long_arce >= bd->ncamps) continue;
        std::string text(bd->Camp[i_long_arce].BytesPerCamp + 2u, '\0');
        double valor = 0;
        if (LlegeixCellaDBF(bd, i_long_arce, r, text.data()) != 1) return 1;
        // The ellipsoidal length is adjusted from its own cell, not recalculated: 1250.5 with a
        // change of -3.2 becomes 1247.3. A cell without a number has no base to add to, so it is
        // blanked.
        if (sscanf(text.c_str(), "%lf", &valor) == 1)
        {
            if (EscriuRealCellaEdicio(bd, i_long_arce, r, valor + delta_e) != 0) return 1;
        }
        else
        {
            std::string blancs(bd->Camp[i_long_arce].BytesPerCamp, ' ');
            if (EscriuCellaDBF(bd, i_long_arce, r, blancs.data(), 1) != 1) return 1;
        }
    }
    return 0;
}

int DescompactaValorsZArc(uint32_t n_vertexs, const double *z, uint32_t m, REGISTRE_3D *registres_3d,
                          uint32_t arc, uint32_t n_arcs, FILE *f_arc, const char *cami_arc)
{
    REGISTRE_3D &r = registres_3d[arc];
    std::vector<double> tots;
    if (!ReservaDoublesEdicio(tots, static_cast<uint64_t>(n_vertexs) * m)) return 1;
    ExpandeixValorsZ(tots.data(), z, -static_cast<int32_t>(m), n_vertexs);
    const uint64_t off = r.offset_z;
    // The tail must move before the longer list is written, or its first bytes would be
    // overwritten. With 4 vertices, 2 heights and the list at 1000, the tail goes from 1016 to
    // 1064, and `delta` below is 8 * 3 * 2 = 48.
    if (!MouCuaArcEdicio(f_arc, cami_arc, off + 8ull * n_vertexs * m, off + 8ull * m)) return 1;
    const int64_t delta = 8ll * (static_cast<int64_t>(n_vertexs) - 1) * m;
    for (uint32_t j = 0; j < n_arcs; j++)
    {
        REGISTRE_3D &q = registres_3d[j];
        if (q.codi_nz != 0 && q.offset_z != OFFSET_Z_SENSE_VALORS && q.offset_z > off)
            q.offset_z = static_cast<uint32_t>(static_cast<int64_t>(q.offset_z) + delta);
    }
    if (!EscriuDoublesEdicio(f_arc, cami_arc, off, tots.data(), tots.size())) return 1;
    // The code turns positive only once the copies are on disk; the offset of the list itself does
    // not change.
    r.codi_nz = static_cast<int32_t>(m);
    return 0;
}

namespace
{
// Step of CanviaVertexArc: the given heights into vertex v, the arc's list made per-vertex and
// widened as needed.
bool CanviaAlcadesVertex(FILE *f, const char *nom, INDEX_TOPOLOGIC *index, uint32_t arc, uint32_t v,
                         const double *z, uint32_t c)
{
    REGISTRE_3D &r = index->arcs_3d[arc];
    const uint32_t n = index->arcs[arc].n_vertexs;
    bool iguals = false;
    if (!DescompactaAlcadesVertex(f, nom, index, arc, z, c, &iguals)) return false;
    if (iguals) return true;
    // From here codi_nz is 0 or positive, so the cast holds. The width never shrinks: giving fewer
    // heights than the list has leaves the vertex's remaining ones absent.
    const uint32_t k = static_cast<uint32_t>(r.codi_nz), w = std::max(k, c);
    uint64_t off = r.offset_z;
    if (k == 0 || off == OFFSET_Z_SENSE_VALORS)
    {
        if (!OffsetNovaLlistaZ(f, nom, index, arc, &off)) return false;
    }
    std::vector<double> vells, nous;
    if (!ReservaDoublesEdicio(vells, static_cast<uint64_t>(n) * k) ||
        !ReservaDoublesEdicio(nous, static_cast<uint64_t>(n) * w))
        return false;
    // The old values are read before the tail moves and the list is overwritten.
    if (k && !LlegeixDoublesEdicio(f, nom, off, vells.data(), vells.size())) return false;
    // With heights 5, 6, 7 at one per vertex and 8, 9 given to vertex 1, the width becomes 2 and
    // the list 5, absent, 8, 9, 7, absent.
    for (uint32_t j = 0; j < n; j++)
        for (uint32_t q = 0; q < w; q++)
            nous[static_cast<size_t>(j) * w + q] =
                j == v ? (q < c ? z[q] : Z_ABSENT)
                       : (q < k ? vells[static_cast<size_t>(j) * k + q] : Z_ABSENT);
    if (w > k)
    {
        // In that example the list grows from 24 to 48 bytes, so the tail moves 24 bytes back.
        if (!MouCuaArcEdicio(f, nom, off + 8ull * n * w, off + 8ull * n * k)) return false;
        // A list that had none takes the place of the next one, which moves along with the rest.
        DesplacaOffsetsZ(index, k ? off : off - 1, 8ll * n * (w - k));
    }
    if (!EscriuDoublesEdicio(f, nom, off, nous.data(), nous.size())) return false;
    r.offset_z = static_cast<uint32_t>(off);
    r.codi_nz = static_cast<int32_t>(w);
    // The range is taken anew from the whole list, since the replaced height may have been its
    // minimum or maximum.
    CalculaRangZ(&r.z_min, &r.z_max, nous.data(), r.codi_nz, n, false);
    return true;
}
} // namespace

int CanviaVertexArc(const char *cami_pol, const char *cami_arc, FILE *f_arc, uint32_t arc, uint32_t vertex,
                    const PUNT_2D *p, const double *z, uint32_t n_z, const TRANSFORMACIO_SR *transformacio,
                    INDEX_TOPOLOGIC *index, ENVOLUPANT *env_capcalera, BASE_DADES_XP *taula_arcs,
                    uint32_t i_long_arc, uint32_t i_long_arce, uint32_t i_node_ini, uint32_t i_node_fi,
                    uint8_t canvia_node, uint32_t node_nou, uint8_t inici, uint8_t *cal_tallar,
                    uint8_t *col_lapse, const PUNT_2D *permes1, const PUNT_2D *permes2)
{
    uint8_t tallar_propi = 0, col_lapse_propi = 0;
    // Callers may pass null for either result; the local variables let the rest write both without
    // testing.
    if (!cal_tallar) cal_tallar = &tallar_propi;
    if (!col_lapse) col_lapse = &col_lapse_propi;
    *col_lapse = 0;
    *cal_tallar = 1;
    if (!index || arc >= index->n_arcs || vertex >= index->arcs[arc].n_vertexs)
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 1;
    }
    // Heights given for a layer without height records are ignored.
    if (index->arcs_3d && z && n_z && !CanviaAlcadesVertex(f_arc, cami_arc, index, arc, vertex, z, n_z))
        return 1;
    if (!p) return 0;

    REGISTRE_ARC &ra = index->arcs[arc];
    const uint32_t n = ra.n_vertexs, v = vertex;
    // The bounds test keeps a node number outside the index from reading past the node array.
    auto tipus = [&](uint32_t node) { return node < index->n_nodes ? index->nodes[node].tipus_node : 0xFF; };
    // A lone segment with both ends free may shrink to a point without being flagged for cutting
    // or as collapsed. This is decided before the arc's end node is replaced below.
    const bool lliure = n == 2 && tipus(ra.node_ini) == NODE_FINAL && tipus(ra.node_fi) == NODE_FINAL;
    if (lliure) *cal_tallar = 0;

    std::vector<PUNT_2D> vells;
    if (!LlegeixVertexsEdicio(f_arc, cami_arc, ra.offset_vertexs, n, vells)) return 1;
    std::vector<PUNT_2D> nous = vells;
    nous[v] = *p;
    // Only the segments that meet at the vertex change.
    const uint32_t de = v == 0 ? 0 : v - 1, fins = std::min(v + 1, n - 1);
    // With 5 vertices, moving vertex 2 measures vertices 1 to 3 (m = 3), while moving vertex 0 or
    // 4 measures only two points.
    const uint32_t m = fins - de + 1;
    const double delta = LongitudPunts(&nous[de], m) - LongitudPunts(&vells[de], m);
    const double delta_e = transformacio ? LongitudEllipsoidalPunts(transformacio, &nous[de], m) -
                                               LongitudEllipsoidalPunts(transformacio, &vells[de], m)
                                         : 0;
    const double longitud = ra.longitud + delta;

    if (!EscriuVertexsEdicio(f_arc, cami_arc, ra.offset_vertexs + 16ull * v, p, 1)) return 1;

    {
        TAULA_EDICIO t(cami_arc, taula_arcs, nullptr);
        BASE_DADES_XP *bd = t.bd();
        if (!bd) return 1;
        const uint32_t i_node = inici ? i_node_ini : i_node_fi;
        // Widening the node field changes the record layout, so it comes before the data file is
        // opened.
        if (canvia_node && !AsseguraAmpladaCamp(bd, i_node, node_nou, 0, nullptr, nullptr, 0)) return 1;
        if (!t.ObreDades()) return 1;
        if (EscriuLongitudsArcTaula(bd, arc, i_long_arc, longitud, transformacio ? i_long_arce : bd->ncamps,
                                    delta_e) != 0)
            return 1;
        if (canvia_node)
        {
            uint32_t primer = 0, nr = 0;
            if (CercaRegistresElement(bd, arc, &primer, &nr) != 0) return 1;
            for (uint32_t r = primer; r < primer + nr; r++)
                if (EscriuEnterCellaEdicio(bd, i_node, r, node_nou) != 0) return 1;
        }
        if (t.TancaDades() != 0) return 1;
    }
    // The index takes the new length and node only after the table has been written and closed, so
    // a failure there leaves both as they were.
    ra.longitud = longitud;
    if (canvia_node) (inici ? ra.node_ini : ra.node_fi) = node_nou;

    // Calculated from all the vertices, so the arc's envelope can shrink; those of the header and
    // the polygons are only widened.
    CalculaEnvolupantVertexs(nous.data(), n, &ra.envolupant);
    if (env_capcalera) AmpliaEnvolupantCapaAmbArc(env_capcalera, &ra.envolupant);
    if (cami_pol && !AmpliaPoligonsCostats(cami_pol, arc, index, ra.envolupant)) return 1;

    // The length is a stored value plus a difference, so rounding can leave it slightly below
    // zero; hence the absolute value.
    if (n == 2 && std::fabs(ra.longitud) <= 1e-5)
    {
        if (lliure) return 0;
        *cal_tallar = 1;
        *col_lapse = 1;
        return 0;
    }
    *col_lapse = 0;
    return ComprovaTallsVertexArc(f_arc, index, arc, v, cal_tallar, permes1, permes2) == 0 ? 0 : 1;
}

bool ComprovaArcVertexEdicio(FILE *f, const char *cami_arc, uint32_t arc, const INDEX_TOPOLOGIC *index,
                             CAPCALERA_VECTOR *cap)
{
    if (!LlegeixCapcaleraEdicio(f, "arc", cami_arc, cap)) return false;
    if (arc >= cap->n_elements)
    {
        MostraErrorElementForaRang();
        return false;
    }
    const bool seccio_3d = (cap->indicadors & INDICADOR_SECCIO_3D) != 0;
    // The height records must be present exactly when the header announces them, because the later
    // steps decide by the `arcs_3d` pointer alone.
    if (!index || index->n_arcs != cap->n_elements ||
        (index->n_arcs && (index->arcs_3d != nullptr) != seccio_3d))
    {
        MostraErrorIndexNoCoincideix(cami_arc);
        return false;
    }
    return true;
}

bool PoligonsEnllacats(const char *cami_pol, bool *enllacat)
{
    *enllacat = false;
    FITXER_EDICIO f(cami_pol, "rb");
    if (!f) return false;
    CAPCALERA_VECTOR cap;
    if (LlegeixCapcaleraVector(f, "pol", &cap) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    *enllacat = (cap.indicadors & INDICADOR_POL_ENLLACAT) != 0;
    return true;
}

void CopiaDatesPoligonsEnllacats(const char *cami_pol, const char *cami_arc)
{
    bool enllacat = false;
    // A ".pol" that cannot be read is treated like an unlinked one, and no result goes back to the
    // caller.
    if (cami_pol && PoligonsEnllacats(cami_pol, &enllacat) && enllacat) CopiaDatesFitxer(cami_arc, cami_pol);
}

bool EscriuRegistresArcsTram(FILE *f, const char *nom, const INDEX_TOPOLOGIC *index, uint32_t primer,
                             uint32_t n, bool tots_3d)
{
    if (primer >= index->n_arcs) return true;
    // The early return above keeps this subtraction from wrapping: with 10 arcs, `primer` 8 and n
    // 5, two records are written.
    n = std::min(n, index->n_arcs - primer);
    if (!EscriuRegistresArcsEdicio(f, nom, 48 + 56ull * primer, index->arcs + primer, n)) return false;
    if (!index->arcs_3d) return true;
    const REGISTRE_ARC &ultim = index->arcs[index->n_arcs - 1];
    // The height section is located from the last arc: vertices at 1000 and 5 of them give 1000 +
    // 80 + 32 = 1112, and the 24-byte record of arc 2 lies at 1160.
    const uint64_t seccio = ultim.offset_vertexs + 16ull * ultim.n_vertexs + 32;
    // Needed after a height list has grown, because the offsets of arcs outside the given range
    // have changed too.
    if (tots_3d) return EscriuRegistres3DEdicio(f, nom, seccio, index->arcs_3d, index->n_arcs);
    return EscriuRegistres3DEdicio(f, nom, seccio + 24ull * primer, index->arcs_3d + primer, n);
}

bool ObreArcVertexEdicio(const char *cami_arc, uint32_t arc, const INDEX_TOPOLOGIC *index,
                         std::unique_ptr<FITXER_EDICIO> &f, CAPCALERA_VECTOR *cap)
{
    if (!ComprovaExtensioEdicio(cami_arc, "arc")) return false;
    // The caller owns the open file through `f`, which stays set even when the checks below fail.
    f = std::make_unique<FITXER_EDICIO>(cami_arc, "r+b");
    return *f && ComprovaArcVertexEdicio(*f, cami_arc, arc, index, cap);
}
