// Splitting an arc at one of its vertices, with its undo.
//
//   byte helpers      vertex and height serialisation, headers, lengths
//   reading           arcs, nodes and polygons, checked before anything is written
//   the new geometry  the two arcs that replace the split one
//   writing           the arc, node and polygon files, their tables and the index
//   ParteixArcEnVertex, ParteixArcEnVertexDesfer  the split and its undo
#include "edit/arc_split.h"
#include "edit/kept_arrays.h"
#include "vector/record_bytes.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "edit/arc_ends.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/layer_records.h"
#include "edit/layout_plan.h"
#include "edit/topological_fields.h"
#include "general/areas.h"
#include "general/little_endian.h"
#include "general/memory_blocks.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "vector/graphic_element_records.h"
#include "vector/height_lists.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A node record with its arc list unpacked. While EscriuNodes edits `arcs`, `r` still holds the
// count and offset found on disk, which is how the old length of the list is known; `r` is brought
// up to date only after the file is written.
struct LLISTA_NODE
{
    REGISTRE_NODE r;
    std::vector<uint32_t> arcs;
    // Decides whether EscriuNodes copies the old list bytes or writes the list anew, so any edit
    // of `arcs` has to set it.
    bool canviada = false;
};

// A polygon record, with its entries loaded only when the polygon lies on a side of the split arc.
// Unlike LLISTA_NODE, `r.n_arcs` is raised as soon as an entry is inserted, so EscriuPoligons has
// to work the old count out again.
struct POLIGON_LLISTA
{
    REGISTRE_POLIGON r;
    std::vector<ENTRADA_LLISTA_ARCS> entrades;
    // `llegida` stops a second read when one polygon lies on both sides of the arc; `canviada`
    // selects rewriting the list over copying it.
    bool llegida = false, canviada = false;
};

// A vertex takes 16 bytes, x and then y 8 bytes further on: three vertices give 48 bytes. Working
// through a buffer keeps the layout independent of how PUNT_2D lies in memory.
std::vector<uint8_t> ParellaBytes(const PUNT_2D *v, size_t n)
{
    std::vector<uint8_t> b(n * 16);
    for (size_t i = 0; i < n; i++)
    {
        kxle::PosaF64(&b[16 * i], v[i].x);
        kxle::PosaF64(&b[16 * i + 8], v[i].y);
    }
    return b;
}

// `on` is a byte position, not an index of doubles, and the buffer must already have room for `on`
// + 8 * n bytes. EscriuArcs uses it to put the new arc's heights behind the kept ones in one
// block.
void PosaDoubles(std::vector<uint8_t> &b, size_t on, const double *z, size_t n)
{
    for (size_t i = 0; i < n; i++)
        kxle::PosaF64(&b[on + 8 * i], z[i]);
}

// Rounds a byte count up to a multiple of 8, the room a node or polygon list occupies on disk:
// three arcs of 4 bytes make 12 and take 16, while 0 stays 0 and 16 stays 16.
uint64_t Pad8(uint64_t n)
{
    return (n + 7) / 8 * 8;
}

// With `amb_383` set, `text` must contain one %s, which receives the translated name of the vertex
// count; otherwise it is shown as it is.
void MostraErrorVertex(const char *text, bool amb_383)
{
    if (amb_383)
        MostraErrorFormat(text, DonaTextMissatge(msg_general::T_Nombre_vertexs).c_str());
    else
        MostraError(text);
}

// The length routine takes a flat x, y, x, y array, so the points are copied into one first. The
// stored length of both halves comes from here, since neither can keep that of the split arc.
double LongitudPolilinia(const std::vector<PUNT_2D> &v)
{
    double l = 0;
    std::vector<double> xy(v.size() * 2);
    for (size_t i = 0; i < v.size(); i++)
    {
        xy[2 * i] = v[i].x;
        xy[2 * i + 1] = v[i].y;
    }
    CalculaLongitudPolilinia(xy.data(), static_cast<uint32_t>(v.size()), &l);
    return l;
}

// Serialises a header into 48 bytes.
void PosaCapcalera(std::vector<uint8_t> &b, const std::vector<uint8_t> &antiga, const ENVOLUPANT &env,
                   uint32_t n)
{
    // Starting from the old 48 bytes keeps the ones not set below, 0 to 7 and 44 to 47. The
    // envelope is stored as MinX, MaxX, MinY, MaxY, with both x values before the y values.
    b = antiga;
    kxle::PosaF64(&b[8], env.MinX);
    kxle::PosaF64(&b[16], env.MaxX);
    kxle::PosaF64(&b[24], env.MinY);
    kxle::PosaF64(&b[32], env.MaxY);
    kxle::PosaU32(&b[40], n);
}

// The same into `b`, whose room is reused.
template <typename R, typename F>
void SerialitzaA(std::vector<uint8_t> &b, const std::vector<R> &v, size_t mida, F f)
{
    // `f` must fill exactly `mida` bytes for one record: record i starts at i * mida, and resize
    // does not clear bytes left by an earlier use of the buffer.
    b.resize(v.size() * mida);
    for (size_t i = 0; i < v.size(); i++)
        f(&b[i * mida], v[i]);
}

// Everything the split reads before its first write, and what it then writes.
struct PARTICIO
{
    // Arguments.
    const char *cami_pol, *cami_arc;
    // With a new point, `i_vrt` is the start of the segment that receives it and may be 0; without
    // one it is the vertex where the arc is cut and must be at least 1. In both cases it is at
    // most the vertex count minus 2.
    uint32_t i_arc, i_vrt;
    // Null to cut at the existing vertex `i_vrt`; otherwise the point to insert between `i_vrt`
    // and `i_vrt` + 1.
    const PUNT_2D *punt;
    // True when the new arc takes number `i_arc` + 1 and the later arcs move up by one; false when
    // it is added behind the last arc and no existing number changes.
    bool seguent;
    INDEX_TOPOLOGIC *index;

    // Arc file.
    std::unique_ptr<FITXER_EDICIO> f_arc;
    CAPCALERA_VECTOR cap_arc{};
    std::vector<uint8_t> capcalera_arc;
    // The old records until EscriuArcs succeeds, the renumbered ones with the new arc afterwards.
    // Its size therefore means the old arc count before that call and one more after it.
    std::vector<REGISTRE_ARC> arcs;
    std::vector<REGISTRE_3D> arcs_3d;
    bool seccio_3d = false;
    uint64_t mida_arc = 0;
    std::vector<PUNT_2D> v; // the split arc's vertices
    std::vector<double> z;  // its heights
    std::vector<PUNT_2D> kept, nou;
    std::vector<double> z_kept, z_nou;
    REGISTRE_ARC arc_kept{}, arc_nou{};
    REGISTRE_3D r3d_kept{}, r3d_nou{};
    uint32_t num_nou = 0; // number of the new arc
    // The old node count: the new node is added at the end, so no existing node number changes.
    uint32_t node_nou = 0;

    // Node file.
    std::string cami_nod;
    std::unique_ptr<FITXER_EDICIO> f_nod;
    CAPCALERA_VECTOR cap_nod{};
    std::vector<uint8_t> capcalera_nod;
    std::vector<LLISTA_NODE> nodes;
    uint64_t mida_nod = 0;
    // True when the split arc starts and ends at the same node. That node then gains an arc,
    // whereas for an open arc the end node merely exchanges one number for another.
    bool tancat = false;
    uint32_t node_s = 0xFFFFFFFF; // the start node of a closed split arc, which changes

    // Polygon file.
    std::unique_ptr<FITXER_EDICIO> f_pol;
    CAPCALERA_VECTOR cap_pol{};
    std::vector<uint8_t> capcalera_pol;
    // Two numbers per arc as read from the file, those of arc a at 2 * a and 2 * a + 1.
    std::vector<uint32_t> costats;
    std::vector<POLIGON_LLISTA> poligons;
    uint64_t mida_pol = 0;
    // The polygons whose lists must be edited. It can differ from `costats`, where a side that
    // needs no list edit keeps its stored number.
    uint32_t costat[2] = {SENSE_POLIGON, SENSE_POLIGON};

    // Turns an old arc number into the one after the split. With `i_arc` 4 and `seguent` set, 3
    // and 4 stay and 5 becomes 6; without `seguent` every number stays.
    uint32_t NumeroNou(uint32_t a) const { return seguent && a > i_arc ? a + 1 : a; }
};

// The split's arrays of a whole file (records, node lists, offsets) are kept from one split to the
// next: on a large layer they pass what malloc keeps after a free, and taking them fresh each time
// page-faults and zeroes them again, which cost more than the split's own work.
struct RESERVA_PARTICIO
{
    // A borrower leaves these arrays with old contents, so each one is assigned or resized before
    // use. EscriuArcs and EscriuNodes share `ordre`, `off`, `off_z` and `regs`, which works
    // because one has returned before the other starts.
    std::vector<REGISTRE_ARC> arcs, nous;
    std::vector<REGISTRE_3D> arcs_3d, nous_3d;
    std::vector<LLISTA_NODE> nodes;
    std::vector<uint8_t> regs, regs_3d;
    std::vector<uint32_t> ordre;
    std::vector<uint64_t> off, off_z;
};

// ---- Reading: checks, openings and reads; nothing written ----

bool LlegeixArcs(PARTICIO &p)
{
    if (!ComprovaExtensioEdicio(p.cami_arc, "arc")) return false;
    p.f_arc = std::make_unique<FITXER_EDICIO>(p.cami_arc, "r+b");
    if (!*p.f_arc) return false;
    FILE *f = *p.f_arc;
    if (!LlegeixCapcaleraEdicio(f, "arc", p.cami_arc, &p.cap_arc)) return false;
    p.capcalera_arc.resize(48);
    if (!LlegeixAEdicio(f, p.cami_arc, 0, p.capcalera_arc.data(), 48)) return false;
    uint32_t n = p.cap_arc.n_elements;
    if (p.i_arc >= n)
    {
        MostraErrorElementForaRang();
        return false;
    }
    p.seccio_3d = (p.cap_arc.indicadors & INDICADOR_SECCIO_3D) != 0;
    if (p.index && (p.index->n_arcs != n || (p.index->arcs_3d != nullptr) != p.seccio_3d))
    {
        MostraErrorIndexNoCoincideix(p.cami_arc);
        return false;
    }
    // Room for the new arc from the start: growing later would copy every record again.
    p.arcs.reserve(n + 1);
    if (p.index)
        p.arcs.assign(p.index->arcs, p.index->arcs + n);
    else
    {
        REGISTRE_ARC *a = LlegeixRegistresArcs(f, n, p.cami_arc, true);
        if (!a) return false;
        p.arcs.assign(a, a + n);
        free(a);
    }
    const REGISTRE_ARC &arc = p.arcs[p.i_arc];
    uint32_t nv = arc.n_vertexs;
    // Testing `nv` < 2 first keeps `nv` - 2 from wrapping around in unsigned arithmetic. With 5
    // vertices, `i_vrt` may be 3 at most, which leaves the new arc at least two vertices.
    if (nv < 2 || p.i_vrt > nv - 2)
    {
        MostraErrorVertex("i_vrt > %s-2", true);
        return false;
    }
    // Cutting at vertex 0 without a new point would leave the kept arc with a single vertex.
    if (!p.punt && p.i_vrt < 1)
    {
        MostraErrorVertex("i_vrt < 1", false);
        return false;
    }
    if (!LlegeixVertexsEdicio(f, p.cami_arc, arc.offset_vertexs, nv, p.v)) return false;
    if (p.seccio_3d)
    {
        if (p.index)
            p.arcs_3d.assign(p.index->arcs_3d, p.index->arcs_3d + n);
        else
        {
            REGISTRE_3D *r = LlegeixRegistres3DArcs(f, p.arcs.data(), n, nullptr, nullptr);
            if (!r) return false;
            p.arcs_3d.assign(r, r + n);
            free(r);
        }
        // The heights of the split arc are the only ones loaded; the blocks of the other arcs are
        // copied by the plan without being looked at. An arc without values leaves `z` empty,
        // which the later steps test.
        const REGISTRE_3D &r = p.arcs_3d[p.i_arc];
        if (r.codi_nz != 0 && r.offset_z != OFFSET_Z_SENSE_VALORS)
        {
            p.z.resize(static_cast<size_t>(NombreValorsZ(r.codi_nz, nv)));
            if (!LlegeixDoublesEdicio(f, p.cami_arc, r.offset_z, p.z.data(), p.z.size())) return false;
        }
    }
    return DonaMidaEdicio(f, p.cami_arc, &p.mida_arc);
}

// Must follow LlegeixArcs: the arc numbers in the node lists are checked against the size of
// `p.arcs`, and the end nodes of the split arc come from its record.
bool LlegeixNodes(PARTICIO &p)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, p.cami_arc);
    p.cami_nod = std::string(base) + ".nod";
    p.f_nod = std::make_unique<FITXER_EDICIO>(p.cami_nod.c_str(), "r+b");
    if (!*p.f_nod) return false;
    FILE *f = *p.f_nod;
    const char *nom = p.cami_nod.c_str();
    if (!LlegeixCapcaleraEdicio(f, "nod", nom, &p.cap_nod)) return false;
    p.capcalera_nod.resize(48);
    if (!LlegeixAEdicio(f, nom, 0, p.capcalera_nod.data(), 48)) return false;
    uint32_t m = p.cap_nod.n_elements;
    if (p.index && p.index->n_nodes != m)
    {
        MostraErrorIndexNoCoincideix(nom);
        return false;
    }
    std::vector<REGISTRE_NODE> r;
    if (p.index)
        r.assign(p.index->nodes, p.index->nodes + m);
    else if (m)
    {
        REGISTRE_NODE *x = LlegeixRegistresNodes(f, m, nom, true);
        if (!x) return false;
        r.assign(x, x + m);
        free(x);
    }
    p.nodes.resize(m);
    uint32_t n_arcs = static_cast<uint32_t>(p.arcs.size());
    // The lists in one read: from the first list to the end of the last.
    uint64_t inici = UINT64_MAX, fi = 0;
    // The span also covers any gaps between lists. Lists at 64 with two arcs and at 72 with three
    // give 64 to 84, so 20 bytes are read, and the second list starts at byte 8 of the buffer.
    for (const REGISTRE_NODE &x : r)
    {
        inici = std::min<uint64_t>(inici, x.offset_arcs);
        fi = std::max<uint64_t>(fi, x.offset_arcs + 4ull * x.n_arcs);
    }
    std::vector<uint8_t> llistes;
    if (m)
    {
        try
        {
            llistes.resize(static_cast<size_t>(fi - inici));
        }
        catch (...)
        {
            MostraErrorMissatge(msg_general::No_mem_I64u_bytes, fi - inici);
            return false;
        }
        if (!LlegeixAEdicio(f, nom, inici, llistes.data(), llistes.size())) return false;
    }
    for (uint32_t i = 0; i < m; i++)
    {
        p.nodes[i].r = r[i];
        p.nodes[i].arcs.resize(r[i].n_arcs);
        for (uint32_t k = 0; k < r[i].n_arcs; k++)
            p.nodes[i].arcs[k] = kxle::TreuU32(&llistes[r[i].offset_arcs - inici + 4ull * k]);
        for (uint32_t a : p.nodes[i].arcs)
            if (a >= n_arcs)
            {
                MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                return false;
            }
    }
    const REGISTRE_ARC &arc = p.arcs[p.i_arc];
    // EscriuNodes uses both numbers as indexes into `p.nodes` without another test. This also
    // refuses a node file without nodes.
    if (arc.node_ini >= m || arc.node_fi >= m)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    return DonaMidaEdicio(f, nom, &p.mida_nod);
}

bool LlegeixPoligons(PARTICIO &p)
{
    if (!p.cami_pol) return true;
    const char *nom = p.cami_pol;
    if (!ObrePoligonsEdicio(nom, p.f_pol, &p.cap_pol)) return false;
    FILE *f = *p.f_pol;
    p.capcalera_pol.resize(48);
    if (!LlegeixAEdicio(f, nom, 0, p.capcalera_pol.data(), 48)) return false;
    uint32_t np = p.cap_pol.n_elements, n = static_cast<uint32_t>(p.arcs.size());
    if (p.index && p.index->n_poligons != np)
    {
        MostraErrorIndexNoCoincideix(nom);
        return false;
    }
    // The pairs are loaded for the whole layer because EscriuPoligons writes the block again with
    // one more pair at its end.
    p.costats.resize(2 * static_cast<size_t>(n));
    if (!LlegeixU32Edicio(f, nom, 48, p.costats.data(), p.costats.size())) return false;
    std::vector<REGISTRE_POLIGON> r;
    if (p.index && p.index->poligons)
        r.assign(p.index->poligons, p.index->poligons + np);
    else if (np)
    {
        REGISTRE_POLIGON *x = LlegeixRegistresPoligons(f, np, n, nom, true);
        if (!x) return false;
        r.assign(x, x + np);
        free(x);
    }
    p.poligons.resize(np);
    for (uint32_t k = 0; k < np; k++)
        p.poligons[k].r = r[k];
    for (int s = 0; s < 2; s++)
    {
        uint32_t pol = p.costats[2 * p.i_arc + s];
        // In a file of self-contained polygons the universal polygon lists no arc: its side of the
        // new arc stays 0 and it has no entry to split.
        if (pol == 0 && (p.cap_pol.indicadors & 0x20)) pol = SENSE_POLIGON;
        p.costat[s] = pol;
        // Values from 0xFFFFFFFE up name no polygon, so there is no list to read; they are told
        // apart only when writing.
        if (pol >= 0xFFFFFFFEu) continue;
        if (pol >= np)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return false;
        }
        POLIGON_LLISTA &pl = p.poligons[pol];
        // With the same polygon on both sides, its list holds an entry for each direction and one
        // read serves both.
        if (pl.llegida) continue;
        pl.entrades.resize(pl.r.n_arcs);
        if (!LlegeixEntradesEdicio(f, nom, pl.r.offset_arcs, pl.entrades.data(), pl.r.n_arcs)) return false;
        for (const ENTRADA_LLISTA_ARCS &e : pl.entrades)
            if (e.arc >= n)
            {
                MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                return false;
            }
        pl.llegida = true;
    }
    // Each side's entry must be there before anything changes.
    for (int s = 0; s < 2; s++)
    {
        uint32_t pol = p.costat[s];
        if (pol >= 0xFFFFFFFEu) continue;
        const auto &e = p.poligons[pol].entrades;
        bool girat = s == 0; // the first of the pair is the side run from the final node
        if (std::none_of(e.begin(), e.end(),
                         [&](const ENTRADA_LLISTA_ARCS &x)
                         { return x.arc == p.i_arc && ((x.indicadors & ARC_INVERTIT) != 0) == girat; }))
        {
            ErrorIntern(__LINE__, MODUL_EDICIO);
            return false;
        }
    }
    return DonaMidaPolEdicio(f, nom, &p.mida_pol);
}

// ---- The new geometry ----

void ParteixGeometria(PARTICIO &p)
{
    const uint32_t n = static_cast<uint32_t>(p.arcs.size()), i = p.i_vrt,
                   nv = static_cast<uint32_t>(p.v.size());
    // Without `seguent` the new number equals the old count: in a layer of 10 arcs it is 10. With
    // it, splitting arc 4 gives 5.
    p.num_nou = p.seguent ? p.i_arc + 1 : n;
    p.node_nou = static_cast<uint32_t>(p.nodes.size());
    // The cut point belongs to both halves. For five vertices and `i_vrt` 2, cutting at the vertex
    // gives v0 v1 v2 and v2 v3 v4; with a new point P the halves are v0 v1 v2 P and P v3 v4.
    p.kept.assign(p.v.begin(), p.v.begin() + i + 1);
    if (p.punt) p.kept.push_back(*p.punt);
    p.nou.clear();
    p.nou.push_back(p.punt ? *p.punt : p.v[i]);
    p.nou.insert(p.nou.end(), p.v.begin() + i + 1, p.v.end());

    const REGISTRE_ARC &arc = p.arcs[p.i_arc];
    // Both records start as copies of the old one, so fields not set here carry over. The kept arc
    // retains its start node and the new arc the old end node; they meet at `node_nou`.
    p.arc_kept = arc;
    p.arc_kept.n_vertexs = static_cast<uint32_t>(p.kept.size());
    p.arc_kept.node_fi = p.node_nou;
    CalculaEnvolupantVertexs(p.kept.data(), p.arc_kept.n_vertexs, &p.arc_kept.envolupant);
    p.arc_kept.longitud = LongitudPolilinia(p.kept);
    p.arc_nou = arc;
    p.arc_nou.n_vertexs = static_cast<uint32_t>(p.nou.size());
    p.arc_nou.node_ini = p.node_nou;
    p.arc_nou.node_fi = arc.node_fi;
    CalculaEnvolupantVertexs(p.nou.data(), p.arc_nou.n_vertexs, &p.arc_nou.envolupant);
    p.arc_nou.longitud = LongitudPolilinia(p.nou);
    p.tancat = arc.node_ini == arc.node_fi;
    (void)nv;

    if (!p.seccio_3d) return;
    const REGISTRE_3D &r = p.arcs_3d[p.i_arc];
    p.r3d_kept = p.r3d_nou = r;
    int32_t k = r.codi_nz;
    // Positive codes mean k heights per vertex, cut at the same place as the vertices. With k = 2
    // and `i_vrt` 2 the kept part takes the first 6 values; a new point gets its own k values,
    // interpolated one by one along the segment, and both halves receive them. The ranges are
    // recomputed because each half may have lost the old extreme.
    if (k > 0 && !p.z.empty())
    {
        size_t K = static_cast<size_t>(k);
        p.z_kept.assign(p.z.begin(), p.z.begin() + static_cast<long>((i + 1) * K));
        std::vector<double> zp;
        if (p.punt)
            for (size_t c = 0; c < K; c++)
                zp.push_back(
                    InterpolaZSegment(p.z[i * K + c], p.z[(i + 1) * K + c], &p.v[i], p.punt, &p.v[i + 1]));
        p.z_kept.insert(p.z_kept.end(), zp.begin(), zp.end());
        if (p.punt)
            p.z_nou = zp;
        else
            p.z_nou.assign(p.z.begin() + static_cast<long>(i * K),
                           p.z.begin() + static_cast<long>((i + 1) * K));
        p.z_nou.insert(p.z_nou.end(), p.z.begin() + static_cast<long>((i + 1) * K), p.z.end());
        CalculaRangZ(&p.r3d_kept.z_min, &p.r3d_kept.z_max, p.z_kept.data(), k, p.arc_kept.n_vertexs, false);
        CalculaRangZ(&p.r3d_nou.z_min, &p.r3d_nou.z_max, p.z_nou.data(), k, p.arc_nou.n_vertexs, false);
    }
    else if (k < 0)
        p.z_nou = p.z;
}

// ---- Writing ----

// The arc file: records, vertex blocks, 3D records and heights in arc order after the split.
bool EscriuArcs(PARTICIO &p)
{
    const uint32_t n = static_cast<uint32_t>(p.arcs.size());
    RESERVA_PARTICIO &rs = ReservaDelFil<RESERVA_PARTICIO>();
    // Room for the new arc first: the insertion below then moves the records in place.
    std::vector<REGISTRE_ARC> nous;
    PRESTEC<REGISTRE_ARC> pr_nous(nous, rs.nous);
    nous.reserve(p.arcs.size() + 1);
    nous.assign(p.arcs.begin(), p.arcs.end());
    // The split arc is replaced before the insertion, while `i_arc` and the old numbering still
    // agree. Inserting at `num_nou` moves the later records when `seguent` is set and appends
    // otherwise.
    nous[p.i_arc] = p.arc_kept;
    nous.insert(nous.begin() + p.num_nou, p.arc_nou);
    std::vector<REGISTRE_3D> nous_3d;
    PRESTEC<REGISTRE_3D> pr_nous_3d(nous_3d, rs.nous_3d);
    nous_3d.reserve(p.arcs_3d.size() + 1);
    nous_3d.assign(p.arcs_3d.begin(), p.arcs_3d.end());
    if (p.seccio_3d)
    {
        nous_3d[p.i_arc] = p.r3d_kept;
        nous_3d.insert(nous_3d.begin() + p.num_nou, p.r3d_nou);
    }

    PLA_FITXER pla;
    // One piece per vertex block and at most one per height block, plus up to six others: header,
    // records, appended vertices, 3D header, 3D records and appended heights.
    pla.Reserva(2 * static_cast<size_t>(n) + 8);
    auto &cap = pla.Substitueix(0, 48, 48);
    // Left empty for now: the records hold offsets that are known only after `pla.Calcula`. The
    // table grows by 56 bytes, so the blocks behind it move even when their contents do not
    // change.
    auto &regs = pla.SubstitueixBuit(48, 56ull * n, 56ull * (n + 1));
    // Vertex blocks, by old offset.
    std::vector<uint32_t> ordre;
    // The plan is built from the front of the old file to its end, so the blocks are visited by
    // offset rather than by arc number.
    PRESTEC<uint32_t> pr_ordre(ordre, rs.ordre);
    ordre.resize(n);
    std::iota(ordre.begin(), ordre.end(), 0u);
    // Blocks usually lie in number order already.
    auto ordre_abans = [&](uint32_t a, uint32_t b)
    { return p.arcs[a].offset_vertexs < p.arcs[b].offset_vertexs; };
    if (!std::is_sorted(ordre.begin(), ordre.end(), ordre_abans))
        std::stable_sort(ordre.begin(), ordre.end(), ordre_abans);
    std::vector<uint64_t> off;
    PRESTEC<uint64_t> pr_off(off, rs.off);
    off.resize(n + 1);
    // Becomes the end of the furthest vertex block, where the appended vertices go and the 3D
    // section starts. Beginning at the end of the record table gives a sensible value even when no
    // block lies further on.
    uint64_t fi_vertexs = 48 + 56ull * n;
    for (uint32_t j : ordre)
    {
        const REGISTRE_ARC &a = p.arcs[j];
        uint64_t m = 16ull * a.n_vertexs;
        fi_vertexs = std::max<uint64_t>(fi_vertexs, a.offset_vertexs + m);
        uint32_t nj = p.NumeroNou(j);
        if (j != p.i_arc)
            pla.Conserva(a.offset_vertexs, m, &off[nj]);
        else if (!p.seguent)
            pla.Substitueix(a.offset_vertexs, m, 16 * p.kept.size(), &off[nj]) =
                ParellaBytes(p.kept.data(), p.kept.size());
        else
        {
            std::vector<PUNT_2D> tots = p.kept;
            tots.insert(tots.end(), p.nou.begin(), p.nou.end());
            pla.Substitueix(a.offset_vertexs, m, 16 * tots.size(), &off[nj]) =
                ParellaBytes(tots.data(), tots.size());
        }
    }
    // An old length of 0 makes this an insertion behind the last vertex block and in front of the
    // 3D section.
    if (!p.seguent)
        pla.Substitueix(fi_vertexs, 0, 16 * p.nou.size(), &off[p.num_nou]) =
            ParellaBytes(p.nou.data(), p.nou.size());

    std::vector<uint64_t> off_z;
    PRESTEC<uint64_t> pr_off_z(off_z, rs.off_z);
    // Presetting the marker lets arcs that get no height block below be recognised when their
    // records are filled in.
    off_z.assign(n + 1, OFFSET_Z_SENSE_VALORS);
    uint64_t inici_3d = 0;
    std::vector<uint8_t> *regs_3d = nullptr;
    if (p.seccio_3d)
    {
        pla.Conserva(fi_vertexs, 32, &inici_3d);
        regs_3d = &pla.SubstitueixBuit(fi_vertexs + 32, 24ull * n, 24ull * (n + 1));
        std::vector<uint32_t> z_ordre;
        for (uint32_t j = 0; j < n; j++)
            if (p.arcs_3d[j].codi_nz != 0 && p.arcs_3d[j].offset_z != OFFSET_Z_SENSE_VALORS)
                z_ordre.push_back(j);
        // Blocks usually lie in number order already.
        auto z_ordre_abans = [&](uint32_t a, uint32_t b)
        { return p.arcs_3d[a].offset_z < p.arcs_3d[b].offset_z; };
        if (!std::is_sorted(z_ordre.begin(), z_ordre.end(), z_ordre_abans))
            std::stable_sort(z_ordre.begin(), z_ordre.end(), z_ordre_abans);
        uint64_t fi_z = fi_vertexs + 32 + 24ull * n;
        const int32_t k = p.arcs_3d[p.i_arc].codi_nz;
        for (uint32_t j : z_ordre)
        {
            const REGISTRE_3D &r = p.arcs_3d[j];
            uint64_t m = 8 * NombreValorsZ(r.codi_nz, p.arcs[j].n_vertexs);
            fi_z = std::max<uint64_t>(fi_z, r.offset_z + m);
            uint32_t nj = p.NumeroNou(j);
            // Blocks of other arcs are copied, and so is the split arc's own block when its code
            // is negative. Only then does a separate copy for the new arc follow directly behind
            // it under `seguent`; per-vertex heights are rewritten below as one piece.
            if (j != p.i_arc || k < 0)
            {
                pla.Conserva(r.offset_z, m, &off_z[nj]);
                if (j == p.i_arc && p.seguent)
                {
                    auto &b = pla.Substitueix(r.offset_z + m, 0, 8 * p.z_nou.size(), &off_z[p.num_nou]);
                    PosaDoubles(b, 0, p.z_nou.data(), p.z_nou.size());
                }
                continue;
            }
            size_t total = p.z_kept.size() + (p.seguent ? p.z_nou.size() : 0);
            auto &b = pla.Substitueix(r.offset_z, m, 8 * total, &off_z[nj]);
            PosaDoubles(b, 0, p.z_kept.data(), p.z_kept.size());
            if (p.seguent) PosaDoubles(b, 8 * p.z_kept.size(), p.z_nou.data(), p.z_nou.size());
        }
        if (!p.seguent && !p.z_nou.empty())
        {
            auto &b = pla.Substitueix(fi_z, 0, 8 * p.z_nou.size(), &off_z[p.num_nou]);
            PosaDoubles(b, 0, p.z_nou.data(), p.z_nou.size());
        }
    }
    // Calcula settles where each piece ends up and so fills `off` and `off_z`. The limit test
    // comes before the offsets are narrowed to 32 bits and before anything is written to the file.
    uint64_t mida = pla.Calcula();
    if (!CapDinsLimitEdicio(mida, 0)) return false;

    for (uint32_t j = 0; j <= n; j++)
        nous[j].offset_vertexs = static_cast<uint32_t>(off[j]);
    // The new arc's vertices lie right behind the kept ones: a kept block at 1000 with 3 vertices
    // puts them at 1048. The plan gave no offset for this number, so the value set in the loop
    // above has to be replaced.
    if (p.seguent) nous[p.num_nou].offset_vertexs = nous[p.i_arc].offset_vertexs + 16 * p.arc_kept.n_vertexs;
    if (p.seccio_3d)
    {
        for (uint32_t j = 0; j <= n; j++)
            nous_3d[j].offset_z = nous_3d[j].codi_nz == 0 || off_z[j] == OFFSET_Z_SENSE_VALORS
                                      ? OFFSET_Z_SENSE_VALORS
                                      : static_cast<uint32_t>(off_z[j]);
        // In the second placement the new arc's per-vertex heights follow the kept ones in one block.
        if (p.seguent && nous_3d[p.num_nou].codi_nz > 0 && !p.z_nou.empty())
            nous_3d[p.num_nou].offset_z = static_cast<uint32_t>(off_z[p.i_arc] + 8 * p.z_kept.size());
        if (p.z_nou.empty()) nous_3d[p.num_nou].offset_z = OFFSET_Z_SENSE_VALORS;
        SerialitzaA(rs.regs_3d, nous_3d, MIDA_REGISTRE_3D, PosaRegistre3D);
        regs_3d->swap(rs.regs_3d);
    }
    (void)inici_3d;
    SerialitzaA(rs.regs, nous, MIDA_REGISTRE_ARC, PosaRegistreArc);
    // The swap moves the bytes into the plan without copying them. They are swapped back after
    // Executa, before its result is tested, so the reserve recovers its buffers after a failure as
    // well.
    regs.swap(rs.regs);
    ENVOLUPANT env = p.cap_arc.envolupant;
    // Needed only for an inserted point; an existing vertex is already covered by the layer's
    // envelope.
    if (p.punt) AmpliaEnvolupantAmbVertex(p.punt, &env);
    PosaCapcalera(cap, p.capcalera_arc, env, n + 1);
    const bool ok = pla.Executa(*p.f_arc, p.cami_arc);
    regs.swap(rs.regs);
    if (regs_3d) regs_3d->swap(rs.regs_3d);
    if (!ok) return false;
    // The old records go back to the reserve with the borrowed arrays.
    p.arcs.swap(nous);
    p.arcs_3d.swap(nous_3d);
    return true;
}

// The node file: the lists renumbered and grown, the new node with its list after the last one.
bool EscriuNodes(PARTICIO &p)
{
    const REGISTRE_ARC &arc_antic = p.arc_kept; // node_ini is the split arc's start
    uint32_t s = arc_antic.node_ini, e = p.arc_nou.node_fi;
    const uint32_t m = static_cast<uint32_t>(p.nodes.size());
    // Renumbering comes before `num_nou` is put in any list: with `seguent` it is `i_arc` + 1, so
    // this loop would raise it a second time.
    if (p.seguent)
        for (LLISTA_NODE &nd : p.nodes)
            for (uint32_t &a : nd.arcs)
                if (a > p.i_arc)
                {
                    a++;
                    nd.canviada = true;
                }
    if (p.tancat)
    {
        LLISTA_NODE &nd = p.nodes[s];
        p.node_s = s;
        nd.canviada = true;
        if (nd.r.tipus_node == NODE_ANELL)
        {
            if (nd.arcs.size() != 1)
            {
                MostraErrorFormat("%s%s\n%s", DonaTextMissatge(msg_general::Inconsistencia_arc_nod).c_str(),
                                  FormataMissatge(msg_general::Arc_I32u_node_I32u, p.i_arc, s).c_str(),
                                  DonaTextMissatge(msg_general::Pots_continuar).c_str());
                nd.r.tipus_node = NODE_LINIA;
            }
            else
            {
                // A ring node listed its closed arc once. After the cut two different arcs meet
                // there, so it becomes a line node with both in its list.
                nd.r.tipus_node = NODE_LINIA;
                nd.arcs.push_back(p.num_nou);
            }
        }
        else
            nd.arcs.push_back(p.num_nou);
    }
    else
    {
        // The new arc now ends where the split arc ended.
        LLISTA_NODE &nd = p.nodes[e];
        // Only the end node changes: the start node goes on listing `i_arc`, which still begins
        // there. One entry is exchanged, so the list keeps its length.
        for (uint32_t &a : nd.arcs)
            if (a == p.i_arc)
            {
                a = p.num_nou;
                nd.canviada = true;
                break;
            }
    }
    LLISTA_NODE nou;
    // Later only the offset of this record is filled in, so the arc count of 2 and the type must
    // already be right here.
    nou.r = {2, NODE_LINIA, 0, 0};
    nou.arcs = {p.i_arc, p.num_nou};

    PLA_FITXER pla;
    pla.Reserva(static_cast<size_t>(m) + 4);
    auto &cap = pla.Substitueix(0, 48, 48);
    auto &regs = pla.SubstitueixBuit(48, 8ull * m, 8ull * (m + 1));
    RESERVA_PARTICIO &rs = ReservaDelFil<RESERVA_PARTICIO>();
    std::vector<uint32_t> ordre;
    PRESTEC<uint32_t> pr_ordre(ordre, rs.ordre);
    ordre.resize(m);
    std::iota(ordre.begin(), ordre.end(), 0u);
    // Blocks usually lie in number order already.
    auto ordre_abans = [&](uint32_t a, uint32_t b)
    { return p.nodes[a].r.offset_arcs < p.nodes[b].r.offset_arcs; };
    if (!std::is_sorted(ordre.begin(), ordre.end(), ordre_abans))
        std::stable_sort(ordre.begin(), ordre.end(), ordre_abans);
    std::vector<uint64_t> off;
    PRESTEC<uint64_t> pr_off(off, rs.off);
    off.resize(m + 1);
    uint64_t fi = 48 + 8ull * m;
    // Changed lists that follow each other are written as one piece.
    uint64_t run_a = 0, run_m = 0;
    std::vector<uint8_t> run;
    std::vector<std::pair<uint32_t, uint64_t>> run_nodes; // node, place inside the run
    std::vector<std::pair<uint32_t, uint64_t>> dins;      // node, place inside its run's piece
    std::vector<uint64_t> inici_run;
    // Borrows the array that EscriuArcs used for height offsets; here it holds, per node, the
    // number of its run plus one, with 0 for nodes outside any run.
    PRESTEC<uint64_t> pr_inici_run(inici_run, rs.off_z);
    inici_run.assign(m + 1, 0);
    // The plan keeps the address of each run's start until Calcula. Separate heap cells hold their
    // place when this vector grows, which plain elements would not.
    std::vector<std::unique_ptr<uint64_t>> inicis;
    // Hands the collected lists to the plan as one replacement and notes which run each node
    // belongs to. `run_m` is the old length and `run.size()` the new one; they differ when a list
    // has grown past its padding.
    auto tanca_run = [&]()
    {
        if (run_nodes.empty()) return;
        inicis.push_back(std::make_unique<uint64_t>(0));
        pla.Substitueix(run_a, run_m, run.size(), inicis.back().get()) = run;
        for (auto &x : run_nodes)
        {
            dins.push_back(x);
            inici_run[x.first] = inicis.size(); // index + 1 of its run
        }
        run.clear();
        run_nodes.clear();
    };
    for (uint32_t j : ordre)
    {
        LLISTA_NODE &nd = p.nodes[j];
        // `nd.r.n_arcs` is still the old count although `nd.arcs` may have grown. Three arcs take
        // 16 bytes with padding, so a fourth one fits without making the list longer.
        uint64_t antiga = Pad8(4ull * nd.r.n_arcs);
        fi = std::max<uint64_t>(fi, nd.r.offset_arcs + antiga);
        if (!nd.canviada)
        {
            tanca_run();
            pla.Conserva(nd.r.offset_arcs, antiga, &off[j]);
            continue;
        }
        // A run may only cover old bytes that touch each other; otherwise the replacement would
        // swallow what lies between two lists.
        if (!run_nodes.empty() && run_a + run_m != nd.r.offset_arcs) tanca_run();
        if (run_nodes.empty())
        {
            run_a = nd.r.offset_arcs;
            run_m = 0;
        }
        std::vector<uint8_t> b = LlistaArcsNodeBytes(nd.arcs);
        run_nodes.push_back({j, run.size()});
        run.insert(run.end(), b.begin(), b.end());
        run_m += antiga;
    }
    // The last run has no unchanged list behind it to close it, so without this call its lists
    // would be missing from the plan.
    tanca_run();
    std::vector<uint8_t> b = LlistaArcsNodeBytes(nou.arcs);
    pla.Substitueix(fi, 0, b.size(), &off[m]) = b;
    uint64_t mida = pla.Calcula();
    if (!CapDinsLimitEdicio(mida, 0)) return false;
    std::vector<REGISTRE_NODE> r(m + 1);
    for (uint32_t j = 0; j < m; j++)
    {
        r[j] = p.nodes[j].r;
        r[j].n_arcs = static_cast<uint16_t>(p.nodes[j].arcs.size());
    }
    r[m] = nou.r;
    // Run start plus place inside the run: a run placed at 400 with a list 16 bytes in gives 416.
    // The plan filled `off` only for the lists copied singly and for the new node.
    for (auto &x : dins)
        off[x.first] = *inicis[inici_run[x.first] - 1] + x.second;
    for (uint32_t j = 0; j <= m; j++)
        r[j].offset_arcs = static_cast<uint32_t>(off[j]);
    SerialitzaA(rs.regs, r, MIDA_REGISTRE_NODE, PosaRegistreNode);
    regs.swap(rs.regs);
    ENVOLUPANT env = p.cap_nod.envolupant;
    AmpliaEnvolupantAmbVertex(&p.nou[0], &env);
    PosaCapcalera(cap, p.capcalera_nod, env, m + 1);
    const bool ok = pla.Executa(*p.f_nod, p.cami_nod.c_str());
    regs.swap(rs.regs);
    if (!ok) return false;
    // From here on the records carry the new counts, types and offsets, which EscriuTaulaNodes and
    // ActualitzaIndex read.
    for (uint32_t j = 0; j < m; j++)
        p.nodes[j].r = r[j];
    nou.r = r[m];
    p.nodes.push_back(nou);
    return true;
}

// The polygon file: the new arc's side pair after the last one, the split entry made two.
bool EscriuPoligons(PARTICIO &p, CONJUNT_ORDENAT_U32 *conjunt)
{
    if (!p.cami_pol) return true;
    const uint32_t n = static_cast<uint32_t>(p.arcs.size()) - 1; // the arc count before the split
    const uint32_t np = static_cast<uint32_t>(p.poligons.size());
    for (int s = 0; s < 2; s++)
    {
        uint32_t pol = p.costat[s];
        if (pol == SENSE_POLIGON) continue;
        // A side with this value has no list to edit; the number of the new arc is added to the
        // caller's set instead.
        if (pol == 0xFFFFFFFEu)
        {
            if (AfegeixConjuntOrdenat(conjunt, p.num_nou) != 0) return false;
            continue;
        }
        POLIGON_LLISTA &pl = p.poligons[pol];
        bool girat = s == 0;
        auto it = std::find_if(pl.entrades.begin(), pl.entrades.end(),
                               [&](const ENTRADA_LLISTA_ARCS &x)
                               { return x.arc == p.i_arc && ((x.indicadors & ARC_INVERTIT) != 0) == girat; });
        ENTRADA_LLISTA_ARCS primera = *it, segona = *it;
        // The two entries stand in the order the polygon walks them, and just the second may close
        // the ring. For arc 4 split into 4 and 9, an inverted closing entry becomes 9 without the
        // closing flag, then 4 with it; a direct one becomes 4, then 9.
        primera.indicadors &= static_cast<uint8_t>(~ARC_TANCA_ANELL);
        if (girat)
            primera.arc = p.num_nou;
        else
            segona.arc = p.num_nou;
        *it = primera;
        pl.entrades.insert(it + 1, segona);
        pl.r.n_arcs++;
        // Both entries keep ARC_ANELL_EXTERIOR, and `n_parts` rises with the additional flagged
        // entry.
        if (primera.indicadors & ARC_ANELL_EXTERIOR) pl.r.n_parts++;
        pl.canviada = true;
    }
    std::vector<uint32_t> costats = p.costats;
    // Copied from the pairs as stored, not from `costat`, so a side that was 0 in the file is 0
    // for the new arc too.
    costats.push_back(p.costats[2 * p.i_arc]);
    costats.push_back(p.costats[2 * p.i_arc + 1]);

    PLA_FITXER pla;
    // The number of polygons does not change, so the header is copied as it is.
    pla.Conserva(0, 48);
    auto &parelles = pla.Substitueix(48, 8ull * n, 8ull * (n + 1));
    uint64_t base = 48 + 8ull * n;
    auto &regs = pla.SubstitueixBuit(base, 64ull * np, 64ull * np);
    std::vector<uint32_t> ordre(np);
    std::iota(ordre.begin(), ordre.end(), 0u);
    // Blocks usually lie in number order already.
    auto ordre_abans = [&](uint32_t a, uint32_t b)
    { return p.poligons[a].r.offset_arcs < p.poligons[b].r.offset_arcs; };
    if (!std::is_sorted(ordre.begin(), ordre.end(), ordre_abans))
        std::stable_sort(ordre.begin(), ordre.end(), ordre_abans);
    std::vector<uint64_t> off(np);
    for (uint32_t j : ordre)
    {
        POLIGON_LLISTA &pl = p.poligons[j];
        // Takes back the entries just added, one for each side on which the polygon lies. A
        // polygon on both sides that went from 7 to 9 entries gives 7 again, that is 35 bytes,
        // padded to 40 in the old file.
        uint32_t antic = pl.canviada
                             ? pl.r.n_arcs - static_cast<uint32_t>(std::count(p.costat, p.costat + 2, j))
                             : pl.r.n_arcs;
        uint64_t antiga = Pad8(5ull * antic);
        if (!pl.canviada)
            pla.Conserva(pl.r.offset_arcs, antiga, &off[j]);
        else
        {
            std::vector<uint8_t> b = LlistaArcsPoligonBytes(pl.entrades);
            pla.Substitueix(pl.r.offset_arcs, antiga, b.size(), &off[j]) = b;
        }
    }
    uint64_t mida = pla.Calcula();
    if (!CapDinsLimitEdicio(mida, 0)) return false;
    std::vector<REGISTRE_POLIGON> r(np);
    for (uint32_t j = 0; j < np; j++)
    {
        r[j] = p.poligons[j].r;
        r[j].offset_arcs = static_cast<uint32_t>(off[j]);
    }
    regs = SerialitzaRegistres(r, MIDA_REGISTRE_POLIGON, PosaRegistrePoligon);
    parelles.assign(costats.size() * 4, 0);
    for (size_t i = 0; i < costats.size(); i++)
        kxle::PosaU32(&parelles[4 * i], costats[i]);
    if (!pla.Executa(*p.f_pol, p.cami_pol)) return false;
    for (uint32_t j = 0; j < np; j++)
        p.poligons[j].r = r[j];
    p.costats = costats;
    return true;
}

// The tables of the layer, found and checked before anything changes.
struct TAULES_PARTICIO
{
    // `poligons` stays null when no polygon file was given, and the later steps test it for that.
    std::unique_ptr<TAULA_EDICIO> arcs, nodes, poligons;
    // Field positions in the arc table: vertex count, start node, end node and length, as
    // DonaCampsTopologicsArc returns them.
    uint32_t a_nv = 0, a_ni = 0, a_nf = 0, a_la = 0;
    uint32_t n_arcs_a_nod = 0, n_tipus = 0;
    uint32_t p_n_arcs = 0;
};

bool ObreTaules(PARTICIO &p, TAULES_PARTICIO &t, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs)
{
    t.arcs = std::make_unique<TAULA_EDICIO>(p.cami_arc, taula_arcs, nullptr);
    if (!t.arcs->bd() ||
        DonaCampsTopologicsArc(t.arcs->handle(), &t.a_nv, &t.a_ni, &t.a_nf, &t.a_la, nullptr) != 0)
        return false;
    t.nodes = std::make_unique<TAULA_EDICIO>(p.cami_nod.c_str(), nullptr, nullptr);
    if (!t.nodes->bd() || DonaCampsTopologicsNode(t.nodes->handle(), &t.n_arcs_a_nod, &t.n_tipus) != 0)
        return false;
    if (p.cami_pol)
    {
        t.poligons = std::make_unique<TAULA_EDICIO>(p.cami_pol, taula_pol, nullptr);
        if (!t.poligons->bd() || DonaCampsTopologicsPoligon(t.poligons->handle(), nullptr, nullptr, nullptr,
                                                            nullptr, nullptr, &t.p_n_arcs, nullptr) != 0)
            return false;
    }
    // The data files must open for update; they are opened again once the fields are wide enough.
    for (TAULA_EDICIO *x : {t.arcs.get(), t.nodes.get(), t.poligons.get()})
        if (x && (!x->ObreDades() || x->TancaDades() != 0)) return false;
    return true;
}

// Widens the fields that the new numbers need (a rewrite of each table that replaces it whole);
// a table widened counts as changed.
bool EixamplaCamps(PARTICIO &p, TAULES_PARTICIO &t, uint32_t n_registres, char **registres,
                   FITXERS_CANVIATS &canviats)
{
    auto eixampla = [&](BASE_DADES_XP *bd, uint32_t camp, uint64_t valor, uint32_t n, char **regs)
    {
        // A field that is already wide enough is left alone and its table is not reported as
        // changed.
        if (!CalEixamplarCamp(bd, camp, valor)) return true;
        return canviats.Afegeix(bd->NomFitxer) && AsseguraAmpladaCamp(bd, camp, valor, n, regs, nullptr, 0);
    };
    BASE_DADES_XP *a = t.arcs->bd();
    const uint32_t n_antic = static_cast<uint32_t>(p.arcs.size());
    // The old count is the highest arc number after the split, with or without `seguent`: a layer
    // of 1000 arcs gets a number 1000, which a three-digit field cannot hold. This must run before
    // EscriuArcs, which makes `p.arcs` one longer.
    if (!eixampla(a, a->IdGrafic, n_antic, n_registres, registres) ||
        !eixampla(a, t.a_nf, p.node_nou, n_registres, registres) ||
        !eixampla(a, t.a_ni, p.node_nou, n_registres, registres))
        return false;
    BASE_DADES_XP *nd = t.nodes->bd();
    if (!eixampla(nd, nd->IdGrafic, p.node_nou, 0, nullptr)) return false;
    if (p.tancat && !eixampla(nd, t.n_arcs_a_nod, p.nodes[p.arc_kept.node_ini].arcs.size() + 1, 0, nullptr))
        return false;
    if (t.poligons)
        for (uint32_t pol : p.costat)
            if (pol < p.poligons.size() &&
                !eixampla(t.poligons->bd(), t.p_n_arcs, p.poligons[pol].r.n_arcs + 2, 0, nullptr))
                return false;
    return true;
}

// ID_GRAFIC + 1 in every record from `primer` on whose ID_GRAFIC is above `i_arc`.
bool RenumeraRegistres(BASE_DADES_XP *bd, uint32_t primer, uint32_t i_arc)
{
    if (primer >= bd->nregistres) return true;
    const CAMP_BD_XP &c = bd->Camp[bd->IdGrafic];
    const uint64_t L = bd->BytesPerRegistre, inici = bd->OffsetPrimerRegistre + primer * L;
    std::vector<char> bloc;
    try
    {
        bloc.resize(static_cast<size_t>((bd->nregistres - primer) * L));
    }
    catch (...)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes,
                            static_cast<uint64_t>((bd->nregistres - primer) * L));
        return false;
    }
    // The block is read and written directly on the file handle, past the table's own reading, so
    // the remembered stream state is dropped before and again after the write.
    OblidaLecturaStreamBDXP(bd);
    if (!LlegeixAEdicio(bd->pf, bd->NomFitxer, inici, bloc.data(), bloc.size())) return false;
    const int w = static_cast<int>(c.BytesPerCamp);
    // The cell has no terminator inside the record; the extra zero byte stops strtoull at its end.
    // A blank cell reads as 0, is not above `i_arc` and is left alone.
    std::string cella(static_cast<size_t>(w) + 1, '\0');
    char text[32];
    for (size_t r = 0; r < bloc.size() / L; r++)
    {
        char *camp = &bloc[r * L + c.BytesAcumulats];
        memcpy(cella.data(), camp, static_cast<size_t>(w));
        uint64_t id = strtoull(cella.c_str(), nullptr, 10);
        if (id <= i_arc) continue;
        // The number is written right-aligned over the full width: in a field of 4, 9 becomes two
        // blanks and 10. Any other length would spill into the next field, so it ends the
        // operation before the block is written back.
        if (snprintf(text, sizeof text, "%*" PRIu64, w, id + 1) != w)
        {
            ErrorIntern(__LINE__, MODUL_EDICIO);
            return false;
        }
        memcpy(camp, text, static_cast<size_t>(w));
    }
    bool ok = EscriuAEdicio(bd->pf, bd->NomFitxer, inici, bloc.data(), bloc.size());
    OblidaLecturaStreamBDXP(bd);
    return ok;
}

bool EscriuTaulaArcs(PARTICIO &p, TAULES_PARTICIO &t, uint32_t registre_inicial)
{
    BASE_DADES_XP *bd = t.arcs->bd();
    if (!t.arcs->ObreDades()) return false;
    uint32_t f = 0, m = 0;
    if (CercaRegistresElement(bd, p.i_arc, &f, &m) != 0) return false;
    char **copies = m ? CreaLlistaBuffers(m, bd->BytesPerRegistre, 0) : nullptr;
    if (m && !copies) return false;
    for (uint32_t k = 0; k < m; k++)
        if (LlegeixRegistreDBF(bd, f + k, copies[k]) != 1 ||
            EscriuEnterCellaEdicio(bd, t.a_nf, f + k, p.node_nou) != 0 ||
            EscriuEnterCellaEdicio(bd, t.a_nv, f + k, p.arc_kept.n_vertexs) != 0 ||
            EscriuRealCellaEdicio(bd, t.a_la, f + k, p.arc_kept.longitud) != 0)
        {
            AlliberaLlistaBuffers(&m, &copies);
            return false;
        }
    uint32_t on = bd->nregistres;
    if (p.seguent)
    {
        // Every record of a later arc takes the next number (the records read and written back as one
        // block); the copies go right after the split arc's.
        if (!RenumeraRegistres(bd, registre_inicial == 0xFFFFFFFFu ? 0 : registre_inicial, p.i_arc))
        {
            AlliberaLlistaBuffers(&m, &copies);
            return false;
        }
        on = f + m;
    }
    if (InsereixRegistresArc(bd, &copies, &m, &on, p.num_nou, &p.arc_nou, t.a_nv, t.a_ni, t.a_la, bd->ncamps,
                             0) != 0)
        return false;
    if (EscriuNRegistresDBF(bd) != 1) return false;
    return t.arcs->TancaDades() == 0;
}

bool EscriuTaulaNodes(PARTICIO &p, TAULES_PARTICIO &t)
{
    BASE_DADES_XP *bd = t.nodes->bd();
    if (!t.nodes->ObreDades()) return false;
    uint32_t u = 1, on = bd->nregistres;
    char **blanc = CreaLlistaBuffers(1, bd->BytesPerRegistre, LLISTA_BUFFERS_BLANCS);
    if (!blanc) return false;
    REGISTRE_ARC cap{};
    // The insertion is shared with the arc table. Passing the field count, a position past the
    // last field, leaves the arc fields out, so the zeroed record has no values to give; the two
    // node cells are then set on the last record.
    if (InsereixRegistresArc(bd, &blanc, &u, &on, p.node_nou, &cap, bd->ncamps, bd->ncamps, bd->ncamps,
                             bd->ncamps, 0) != 0 ||
        EscriuEnterCellaEdicio(bd, t.n_arcs_a_nod, bd->nregistres - 1, 2) != 0 ||
        EscriuEnterCellaEdicio(bd, t.n_tipus, bd->nregistres - 1, NODE_LINIA) != 0)
        return false;
    // Set only for a closed arc, whose node gained an arc and may have changed type. The values
    // come from the record that EscriuNodes updated, so that call must come first.
    if (p.node_s != 0xFFFFFFFFu)
    {
        uint32_t f = 0, m = 0;
        if (CercaRegistresElement(bd, p.node_s, &f, &m) != 0) return false;
        const LLISTA_NODE &nd = p.nodes[p.node_s];
        for (uint32_t k = 0; k < m; k++)
            if (EscriuEnterCellaEdicio(bd, t.n_arcs_a_nod, f + k, nd.r.n_arcs) != 0 ||
                EscriuEnterCellaEdicio(bd, t.n_tipus, f + k, nd.r.tipus_node) != 0)
                return false;
    }
    if (EscriuNRegistresDBF(bd) != 1) return false;
    return t.nodes->TancaDades() == 0;
}

bool EscriuTaulaPoligons(PARTICIO &p, TAULES_PARTICIO &t)
{
    if (!t.poligons) return true;
    BASE_DADES_XP *bd = t.poligons->bd();
    if (!t.poligons->ObreDades()) return false;
    // The counts are the ones EscriuPoligons left in the records. A polygon on both sides is
    // written twice with the same value.
    for (uint32_t pol : p.costat)
    {
        if (pol >= p.poligons.size()) continue;
        uint32_t f = 0, m = 0;
        if (CercaRegistresElement(bd, pol, &f, &m) != 0) return false;
        for (uint32_t k = 0; k < m; k++)
            if (EscriuEnterCellaEdicio(bd, t.p_n_arcs, f + k, p.poligons[pol].r.n_arcs) != 0) return false;
    }
    return t.poligons->TancaDades() == 0;
}

// The in-memory index and the arc summaries follow the files.
bool ActualitzaIndex(PARTICIO &p, RESUM_ARC **resums, uint32_t *n_resums)
{
    INDEX_TOPOLOGIC *x = p.index;
    // Without an index the summaries are left alone too, since they are built from it.
    if (!x) return true;
    auto copia = [](auto **desti, const auto &font)
    {
        using T = std::remove_cvref_t<decltype(font[0])>;
        // malloc is used because these arrays are released with free; the extra byte avoids a
        // request for 0 bytes. The old array is freed only once the new one is filled, so when
        // memory runs out the index keeps it together with its old count.
        T *nou = static_cast<T *>(malloc(font.size() * sizeof(T) + 1));
        if (!nou)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        std::copy(font.begin(), font.end(), nou);
        free(*desti);
        *desti = nou;
        return true;
    };
    // The arrays are replaced by new ones of their exact size: the room appends counted ahead in the
    // old ones goes with them. A new array may take a freed one's address, and is not that array.
    x->reserva_nodes = x->reserva_arcs = x->reserva_arcs_3d = {};
    if (!copia(&x->arcs, p.arcs)) return false;
    x->n_arcs = static_cast<uint32_t>(p.arcs.size());
    if (p.seccio_3d && !copia(&x->arcs_3d, p.arcs_3d)) return false;
    std::vector<REGISTRE_NODE> nodes;
    for (const LLISTA_NODE &nd : p.nodes)
        nodes.push_back(nd.r);
    if (!copia(&x->nodes, nodes)) return false;
    x->n_nodes = static_cast<uint32_t>(nodes.size());
    // The polygon count does not change, so these records are updated in place.
    if (p.cami_pol && x->poligons)
        for (size_t j = 0; j < p.poligons.size(); j++)
            x->poligons[j] = p.poligons[j].r;
    if (!resums || !n_resums) return true;
    *n_resums = 0;
    if (!RenovaResums(resums, x->n_arcs)) return false;
    RESUM_ARC *r = *resums;
    for (uint32_t j = 0; j < x->n_arcs; j++)
        r[j] = {x->arcs[j].envolupant, x->arcs[j].n_vertexs, x->arcs[j].offset_vertexs};
    *n_resums = x->n_arcs;
    return true;
}
} // namespace

// Reads and checks everything, works out the two halves in memory, then writes the files. The
// write order matters: the fields are widened while `p.arcs` has its old size, each table follows
// the file whose new values it copies, and the polygon step relies on EscriuArcs having added the
// new arc. The index comes last, when the files are complete.
int ParteixArcEnVertex(const char *cami_pol, const char *cami_arc, uint32_t i_arc, uint32_t i_vrt,
                       const PUNT_2D *punt_nou, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                       uint32_t n_registres, char **registres, uint32_t registre_inicial, RESUM_ARC **resums,
                       uint32_t *n_resums, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions,
                       CONJUNT_ORDENAT_U32 *conjunt)
{
    PARTICIO p;
    RESERVA_PARTICIO &rs = ReservaDelFil<RESERVA_PARTICIO>();
    PRESTEC<REGISTRE_ARC> pr_arcs(p.arcs, rs.arcs);
    PRESTEC<REGISTRE_3D> pr_arcs_3d(p.arcs_3d, rs.arcs_3d);
    PRESTEC<LLISTA_NODE> pr_nodes(p.nodes, rs.nodes);
    p.cami_pol = cami_pol;
    p.cami_arc = cami_arc;
    p.i_arc = i_arc;
    p.i_vrt = i_vrt;
    p.punt = punt_nou;
    p.seguent = opcions && (opcions->octet[2] & OPCIO_EDICIO_ARC_NOU_SEGUENT);
    p.index = index;
    // EscriuPoligons therefore never has to renumber later arcs inside the polygon lists: with a
    // polygon file, the new arc is appended at the end.
    if (cami_pol && p.seguent)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    TAULES_PARTICIO t;
    if (!LlegeixArcs(p) || !LlegeixNodes(p) || !LlegeixPoligons(p) ||
        !ObreTaules(p, t, taula_pol, taula_arcs))
        return 1;
    ParteixGeometria(p);
    // The tail moves take 32-bit offsets: a file that could pass 2 GiB is refused now.
    const uint64_t k = p.arcs_3d.empty() ? 0 : static_cast<uint64_t>(std::abs(p.arcs_3d[i_arc].codi_nz));
    // Upper bounds for the growth. A node file gains at most a record of 8 bytes, a new list of 8
    // and 8 more on a grown list; a polygon file a pair of 8 and 8 on each of two lists. The arc
    // file allows for both new records and the vertices and heights of both halves.
    if (!CapDinsLimitEdicio(p.mida_arc, 56 + 24 + 16 * (p.v.size() + 2) + 8 * (p.z.size() + 2 * k)) ||
        !CapDinsLimitEdicio(p.mida_nod, 24) || (cami_pol && !CapDinsLimitEdicio(p.mida_pol, 24)))
        return 1;

    FITXERS_CANVIATS canviats;
    if (!EixamplaCamps(p, t, n_registres, registres, canviats)) return canviats.Falla();
    if (!canviats.Afegeix(cami_arc)) return canviats.Falla();
    // Closing is part of the test, since buffered bytes may fail to reach the disk only at that
    // point.
    if (!EscriuArcs(p) || p.f_arc->Tanca() != 0) return canviats.Falla();
    if (!canviats.Afegeix(t.arcs->bd()->NomFitxer)) return canviats.Falla();
    if (!EscriuTaulaArcs(p, t, registre_inicial)) return canviats.Falla();
    if (!canviats.Afegeix(p.cami_nod.c_str())) return canviats.Falla();
    if (!EscriuNodes(p) || p.f_nod->Tanca() != 0) return canviats.Falla();
    if (!canviats.Afegeix(t.nodes->bd()->NomFitxer)) return canviats.Falla();
    if (!EscriuTaulaNodes(p, t)) return canviats.Falla();
    if (cami_pol)
    {
        if (!canviats.Afegeix(cami_pol)) return canviats.Falla();
        if (!EscriuPoligons(p, conjunt) || p.f_pol->Tanca() != 0) return canviats.Falla();
        if (!canviats.Afegeix(t.poligons->bd()->NomFitxer)) return canviats.Falla();
        if (!EscriuTaulaPoligons(p, t)) return canviats.Falla();
    }
    if (!ActualitzaIndex(p, resums, n_resums)) return canviats.Falla();
    return 0;
}

int ParteixArcEnVertexDesfer(const char *cami_pol, const char *cami_arc, uint32_t i_arc, uint32_t i_vrt,
                             const PUNT_2D *punt_nou, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                             uint32_t n_registres, char **registres, uint32_t registre_inicial,
                             RESUM_ARC **resums, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    // The request is stored before the split runs, with the arguments as the caller gave them; a
    // failure is marked on it afterwards.
    REGISTRE_DESFER r{};
    r.codi = CODI_DESFER_PARTEIX_ARC;
    r.index_element = i_arc;
    r.index_vertex = i_vrt;
    r.punt_nou = const_cast<PUNT_2D *>(punt_nou);
    // Records that the cut was made at an existing vertex, where there is no point to store.
    r.sense_punt = punt_nou ? 0 : 1;
    r.taula_poligons = taula_pol;
    r.taula_arcs = taula_arcs;
    r.n_registres = n_registres;
    r.registres = registres;
    r.registre_inicial = registre_inicial;
    r.sortides[0] = resums;
    DesaDesferOperacio(&r, opcions);
    // The count of summaries is needed for the call but not handed back, as this function has no
    // parameter for it.
    uint32_t n_resums = 0;
    int resultat =
        ParteixArcEnVertex(cami_pol, cami_arc, i_arc, i_vrt, punt_nou, taula_pol, taula_arcs, n_registres,
                           registres, registre_inicial, resums, &n_resums, index, opcions, nullptr)
            ? 1
            : 0;
    if (resultat) MarcaFalladaDesfer(opcions);
    return resultat;
}
