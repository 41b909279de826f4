/*
 * Splices one vertex into an arc inside the existing file, moving the bytes behind it instead of
 * rebuilding the layer. Heights go in first, then the coordinates, the arc table, the arc records
 * and the header. The index in memory is changed along the way, and its offsets feed the later
 * writes, so the steps cannot be reordered freely. Once writing has begun, errors leave through
 * the list of changed files, which does not restore the index.
 */
#include "edit/vertex_insertion.h"

#include "dbf/dbf_descriptors.h"
#include "edit/arc_ends.h"
#include "edit/arc_removal.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/edit_support.h"
#include "edit/index_writers.h"
#include "edit/layer_records.h"
#include "edit/line_insertion.h"
#include "edit/topological_fields.h"
#include "edit/undo_records.h"
#include "edit/vertex_rewrite.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <vector>

namespace
{
// Fills the height positions for which a vertex has no value when lists of different widths are
// joined.
constexpr double Z_ABSENT = -1e300;

// The heights of the new vertex i + 1 of arc `arc` (n vertices before the insertion) written into
// its list: given, or interpolated between its neighbours `a` and `b`.
bool InsereixAlcades(FILE *f, const char *nom, INDEX_TOPOLOGIC *index, uint32_t arc, uint32_t i,
                     const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b, const double *z, uint32_t c)
{
    REGISTRE_3D &r = index->arcs_3d[arc];
    const uint32_t n = index->arcs[arc].n_vertexs;
    if (r.codi_nz < 0)
    {
        if (!z) return true; // the constant list holds for the new vertex too
        bool iguals = false;
        // Differing heights force the shared list to be expanded to one set per vertex; equal ones
        // leave it as it is.
        if (!DescompactaAlcadesVertex(f, nom, index, arc, z, c, &iguals)) return false;
        if (iguals) return true;
    }
    // The list takes the wider of both widths: with k = 1 and c = 2 every vertex gets two heights,
    // the old ones padded with Z_ABSENT.
    const uint32_t k = static_cast<uint32_t>(r.codi_nz), w = z && c > k ? c : k;
    if (w == 0) return true;
    uint64_t off = r.offset_z;
    if (k == 0 || off == OFFSET_Z_SENSE_VALORS)
    {
        if (!OffsetNovaLlistaZ(f, nom, index, arc, &off)) return false;
    }
    std::vector<double> vells, nous;
    if (!ReservaDoublesEdicio(vells, static_cast<uint64_t>(n) * k) ||
        !ReservaDoublesEdicio(nous, static_cast<uint64_t>(n + 1) * w))
        return false;
    if (k && !LlegeixDoublesEdicio(f, nom, off, vells.data(), vells.size())) return false;
    auto vell = [&](uint32_t j, uint32_t q)
    { return q < k ? vells[static_cast<size_t>(j) * k + q] : Z_ABSENT; };
    // j counts new vertices and d old ones: with n = 3 and i = 0, new vertices 0, 2 and 3 take old
    // 0, 1 and 2.
    for (uint32_t j = 0, d = 0; j <= n; j++)
    {
        double *desti = &nous[static_cast<size_t>(j) * w];
        if (j == i + 1)
        {
            for (uint32_t q = 0; q < w; q++)
                desti[q] =
                    z ? (q < c ? z[q] : Z_ABSENT) : InterpolaZSegment(vell(i, q), vell(i + 1, q), &a, &p, &b);
            continue;
        }
        for (uint32_t q = 0; q < w; q++)
            desti[q] = vell(d, q);
        d++;
    }
    // With n = 3, k = 1 and w = 2 the list grows from 24 to 64 bytes, so what follows moves 40
    // bytes before the longer list is written over its place.
    const uint64_t abans = 8ull * n * k, despres = 8ull * (n + 1) * w;
    if (!MouCuaArcEdicio(f, nom, off + despres, off + abans)) return false;
    // An arc that had no list may get its place exactly where another list begins; off - 1 makes
    // that one shift too.
    DesplacaOffsetsZ(index, k ? off : off - 1, static_cast<int64_t>(despres - abans));
    if (!EscriuDoublesEdicio(f, nom, off, nous.data(), nous.size())) return false;
    // Set after the shift, so this arc's own offset ends at the start of its list.
    r.offset_z = static_cast<uint32_t>(off);
    r.codi_nz = static_cast<int32_t>(w);
    CalculaRangZ(&r.z_min, &r.z_max, nous.data(), r.codi_nz, n + 1, false);
    return true;
}
} // namespace

int InsereixVertexArc(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t i, const PUNT_2D *p,
                      const double *z, uint32_t n_z, BASE_DADES_XP *taula_arcs,
                      const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                      INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    std::unique_ptr<FITXER_EDICIO> fitxer;
    CAPCALERA_VECTOR cap;
    if (!ObreArcVertexEdicio(cami_arc, arc, index, fitxer, &cap)) return 1;
    FITXER_EDICIO &f = *fitxer;
    REGISTRE_ARC &ra = index->arcs[arc];
    // i names the segment to split, so with n = 4 it runs from 0 to 2. Testing n < 2 first keeps
    // the unsigned n - 1 from wrapping at zero.
    const uint32_t n = ra.n_vertexs;
    // A vertex after the last one would be written into the next arc's vertices.
    if (!p || n < 2 || i >= n - 1)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    const bool sobre = opcions && (opcions->octet[1] & OPCIO_EDICIO_VERTEX_SOBRE_ARC);

    // Everything that can refuse comes before the first write: the table, its fields, the vertices.
    TAULA_EDICIO t(cami_arc, taula_arcs, nullptr);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return 1;
    uint32_t i_nv = 0, i_la = 0, i_lae = 0;
    if (DonaCampsTopologicsArc(t.handle(), &i_nv, nullptr, nullptr, &i_la, &i_lae) != 0) return 1;
    if (sobre) i_la = i_lae = bd->ncamps;
    // An index equal to ncamps matches no field, so LONG_ARCE is left out.
    if (!transformacio) i_lae = bd->ncamps;
    std::vector<PUNT_2D> v;
    if (!LlegeixVertexsEdicio(f, cami_arc, ra.offset_vertexs, n, v)) return 1;
    const PUNT_2D a = v[i], b = v[i + 1];

    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(cami_arc)) return canviats.Falla();
    // Must precede the coordinates: it relies on the old vertex count and on height offsets not
    // yet shifted by 16.
    if (index->arcs_3d && !InsereixAlcades(f, cami_arc, index, arc, i, *p, a, b, z, n_z))
        return canviats.Falla();

    double delta_e = 0;
    if (!sobre)
    {
        // Only the split segment changes the length: from (0,0) to (4,0) through (2,1.5) adds 2.5
        // + 2.5 - 4 = 1.
        const PUNT_2D vells[2] = {a, b}, nous[3] = {a, *p, b};
        ra.longitud += LongitudPunts(nous, 3) - LongitudPunts(vells, 2);
        if (transformacio)
            delta_e = LongitudEllipsoidalPunts(transformacio, nous, 3) -
                      LongitudEllipsoidalPunts(transformacio, vells, 2);
    }

    // A vertex takes 16 bytes: with the arc at 1000 and i = 2, the new one lands at 1048 and the
    // old tail restarts at 1064.
    const uint64_t lloc = ra.offset_vertexs + 16ull * (i + 1);
    if (!MouCuaArcEdicio(f, cami_arc, lloc + 16, lloc) || !EscriuVertexsEdicio(f, cami_arc, lloc, p, 1))
        return canviats.Falla();
    const uint32_t meu = ra.offset_vertexs;
    for (uint32_t j = 0; j < index->n_arcs; j++)
        if (index->arcs[j].offset_vertexs > meu) index->arcs[j].offset_vertexs += 16;
    ra.n_vertexs = n + 1;
    // Threshold 0 reaches the height lists of earlier arcs as well, since they too lie behind the
    // inserted bytes.
    DesplacaOffsetsZ(index, 0, 16);

    if (!canviats.Afegeix(bd->NomFitxer)) return canviats.Falla();
    // Going from 9 to 10 vertices needs another digit, so the field is widened before the records
    // are opened for writing.
    if (!AsseguraAmpladaCamp(bd, i_nv, n + 1, 0, nullptr, nullptr, 0) || !t.ObreDades())
        return canviats.Falla();
    uint32_t primer = 0, nr = 0;
    if (CercaRegistresElement(bd, arc, &primer, &nr) != 0) return canviats.Falla();
    for (uint32_t r = primer; r < primer + nr; r++)
        if (EscriuEnterCellaEdicio(bd, i_nv, r, n + 1) != 0) return canviats.Falla();
    if (!sobre && EscriuLongitudsArcTaula(bd, arc, i_la, ra.longitud, i_lae, delta_e) != 0)
        return canviats.Falla();
    if (t.TancaDades() != 0) return canviats.Falla();

    if (!sobre)
    {
        v.insert(v.begin() + i + 1, *p);
        CalculaEnvolupantVertexs(v.data(), n + 1, &ra.envolupant);
    }
    // Records from this arc onward carry the new vertex offsets; the final true also writes the
    // height records, which changed for earlier arcs too.
    if (!EscriuRegistresArcsTram(f, cami_arc, index, arc, index->n_arcs - arc, true)) return canviats.Falla();
    if (!sobre)
    {
        AmpliaEnvolupantCapaAmbArc(&cap.envolupant, &ra.envolupant);
        // The new course may cross other arcs, so without the cutting option the mark is dropped.
        if (!opcions || !(opcions->octet[0] & OPCIO_EDICIO_TALLA_LINIA))
            cap.indicadors &= static_cast<uint8_t>(~INDICADOR_ARCS_SENSE_TALLS);
        if (EscriuCapcaleraVector(f, &cap) != 0)
        {
            MostraErrorEscriptura(cami_arc);
            return canviats.Falla();
        }
    }
    if (f.Tanca() != 0) return canviats.Falla();
    if (!RefrescaResums(resums, n_arcs_sortida, index)) return canviats.Falla();
    // Runs after the arc file is closed, so that the times copied are those left by the last
    // write.
    CopiaDatesPoligonsEnllacats(cami_pol, cami_arc);
    return 0;
}
