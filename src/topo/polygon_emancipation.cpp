// A polygon layer made self-contained. An arc is kept when a polygon lies on both of its sides in
// the layer's side table; kept arcs and the nodes they reach are renumbered in source order. The
// geometry files are written first, then the tables and the metadata; in place, the layer's own
// files are replaced only after all of them exist, all together or none (vector/layer_replacement).
#include "topo/polygon_emancipation.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "dbf/table_handle_types.h"
#include "docrel/doc_utilities.h"
#include "docrel/process_registration.h"
#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/processes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/arc_cycles.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/polygon_arc_source.h"
#include "relformat/rel_versions.h"
#include "rel/technical_comments.h"
#include "vector/height_section.h"
#include "vector/layer_families.h"
#include "vector/layer_replacement.h"
#include "vector/record_bytes.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace kxle;

namespace
{
// Marks a dropped arc or an unused node in arc_nou and node_nou. New numbers count up from 0, so 0
// is a real number and cannot serve as the mark.
const uint32_t NO_GUARDAT = 0xFFFFFFFFu;

// Single owner of one stream, closed when the struct goes, so the many early returns below need no
// cleanup. It must not be copied: both copies would close the same stream.
struct FITXER
{
    FILE *f = nullptr;
    ~FITXER()
    {
        if (f) fclose(f);
    }
    // Closes ahead of the destructor and clears the pointer, so a second call does nothing;
    // EmancipaCapaPoligons relies on that when it closes the new files again. The result of fclose
    // is not looked at, which is why the writers call fflush and check it first.
    void Tanca()
    {
        if (f) fclose(f);
        f = nullptr;
    }
};

// State passed from step to step, each filling what later ones read. LlegeixCostats gives costats,
// arc_nou and n_arcs_nous; LlegeixArcsINodes gives the source records, node_nou, n_nodes_nous and
// env_arcs; EscriuArc gives env_extrems; EscriuNod gives the node counts and types that the node
// table takes. Running a step early would work on empty vectors or zero counts.
struct EMANCIPACIO
{
    std::string capa;      // the layer without extension
    std::string arcs;      // the source arc layer without extension
    std::string nova_pol;  // B
    std::string nova_arcs; // A
    FITXER pol, arc, nod, nou_arc, nou_pol, nou_nod;
    CAPCALERA_VECTOR cap_arc{}, cap_pol{}, cap_nod{};
    // Arc k has its pair at 2k and 2k+1, so arc 3 has entries 6 and 7.
    std::vector<uint32_t> costats;  // two per source arc
    std::vector<uint32_t> arc_nou;  // new number of each source arc, or NO_GUARDAT
    std::vector<uint32_t> node_nou; // new number of each source node, or NO_GUARDAT
    std::vector<REGISTRE_ARC> arcs_font;
    std::vector<REGISTRE_NODE> nodes_font;
    // This vector and tipus_node_nou are indexed by the source node number, not the new one,
    // because the table filter looks them up with the identifier it reads from the old record.
    std::vector<uint32_t> arcs_node_nou; // kept arcs of each kept node, counted
    std::vector<uint8_t> tipus_node_nou;
    uint32_t n_arcs_nous = 0, n_nodes_nous = 0;
    // env_arcs joins the boxes of the kept arcs; env_extrems covers just their first and last
    // vertices, which is the extent of the nodes. An arc that bulges outwards makes the first
    // larger than the second.
    ENVOLUPANT env_arcs{}, env_extrems{};
};

// Reads at an absolute offset and takes a short read as a failure. It shows no message: the caller
// picks one, since the same failure is worded differently for geometry and for tables.
bool Llegeix(FILE *f, uint64_t offset, void *b, size_t n)
{
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && fread(b, 1, n, f) == n;
}

// Returns false after the message, so that a writer can report and leave in one return statement.
bool ErrorEscriptura()
{
    MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
    return false;
}

// An empty block succeeds without touching the stream, since an empty vector may give a null
// pointer. A false result has already been reported, so callers just return.
bool Escriu(FILE *f, const void *b, size_t n)
{
    if (n == 0 || fwrite(b, 1, n, f) == n) return true;
    return ErrorEscriptura();
}

bool ErrorFont()
{
    MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
    return false;
}

// The first letter of the mode picks the message: "r" failed to open, anything else failed to
// create. The FITXER must be empty on entry, because an open stream in it would be overwritten
// without being closed.
bool Obre(FITXER *f, const std::string &nom, const char *mode)
{
    f->f = ObreFitxer(nom.c_str(), mode);
    if (f->f) return true;
    if (mode[0] == 'r')
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
    else
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom.c_str());
    return false;
}

bool Existeix(const std::string &f)
{
    return ComprovaAccesFitxer(f.c_str(), 0) == 0;
}

// Grows the box to take in another one. It must start inverted, minimums huge and maximums hugely
// negative, so that the first call sets all four sides; a box starting at zero would always
// include the origin.
void Amplia(ENVOLUPANT *e, double x0, double x1, double y0, double y1)
{
    e->MinX = std::min(e->MinX, x0);
    e->MaxX = std::max(e->MaxX, x1);
    e->MinY = std::min(e->MinY, y0);
    e->MaxY = std::max(e->MaxY, y1);
}

// Step 3: the headers, the side table and the kept arcs.
bool LlegeixCostats(EMANCIPACIO *e)
{
    std::string a = e->arcs + ".arc", p = e->capa + ".pol";
    if (LlegeixCapcaleraVectorV11(e->arc.f, ".arc", &e->cap_arc, a.c_str()) ||
        LlegeixCapcaleraVectorV11(e->pol.f, ".pol", &e->cap_pol, p.c_str()))
        return false;
    // The side table in the ".pol" has one pair for each arc, so its length comes from the header
    // of the ".arc" and not from the polygon count.
    uint32_t n = e->cap_arc.n_elements;
    std::vector<uint8_t> b;
    try
    {
        // Sizes are widened to size_t before multiplying, because the count times 8 could overflow
        // 32 bits.
        b.resize(static_cast<size_t>(n) * 8);
        e->costats.resize(static_cast<size_t>(n) * 2);
        e->arc_nou.assign(n, NO_GUARDAT);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    if (n && !Llegeix(e->pol.f, MIDA_CAPCALERA_VECTOR, b.data(), b.size())) return ErrorFont();
    for (uint32_t k = 0; k < n; k++)
    {
        e->costats[2 * k] = TreuU32(&b[8 * k]);
        e->costats[2 * k + 1] = TreuU32(&b[8 * k + 4]);
        // Kept arcs are numbered in the order they are met. With four arcs of which arc 1 has no
        // polygon on one side, arc_nou becomes 0, NO_GUARDAT, 1, 2 and n_arcs_nous ends at 3. This
        // numbering must exist before any new file is written.
        if (e->costats[2 * k] != SENSE_POLIGON && e->costats[2 * k + 1] != SENSE_POLIGON)
            e->arc_nou[k] = e->n_arcs_nous++;
    }
    return true;
}

// Step 4: the new ".pol": header, kept side pairs, records with their lists moved back, lists.
bool EscriuPol(EMANCIPACIO *e)
{
    FILE *f = e->nou_pol.f;
    // The header goes out as it was read: polygons are neither dropped nor renumbered, only side
    // pairs disappear.
    if (EscriuCapcaleraVector(f, &e->cap_pol) != 0) return ErrorEscriptura();
    uint32_t n_arcs = e->cap_arc.n_elements, n_pol = e->cap_pol.n_elements;
    std::vector<uint8_t> b(static_cast<size_t>(e->n_arcs_nous) * 8);
    for (uint32_t k = 0, j = 0; k < n_arcs; k++)
        if (e->arc_nou[k] != NO_GUARDAT)
        {
            // j counts kept arcs and so equals arc_nou[k]; the pairs land in the order of the new
            // arc numbers. The polygon numbers inside them stay valid unchanged.
            PosaU32(&b[8 * j], e->costats[2 * k]);
            PosaU32(&b[8 * j + 4], e->costats[2 * k + 1]);
            j++;
        }
    if (!Escriu(f, b.data(), b.size())) return false;
    std::vector<REGISTRE_POLIGON> pols(n_pol);
    std::vector<uint8_t> r(MIDA_REGISTRE_POLIGON);
    // Where the polygon records start in the source, just after its full side table.
    const uint64_t font = MIDA_CAPCALERA_VECTOR + 8ull * n_arcs;
    // Bytes that the side table loses, and so the distance that the records and lists move back.
    // With 10 arcs of which 7 are kept it is 8 * 3 = 24.
    const uint32_t menys = 8 * (n_arcs - e->n_arcs_nous);
    // The imports flag with 0x20 a universal polygon kept as a zero record: no list, no offset.
    auto sense_llista = [&](uint32_t k)
    { return k == 0 && (e->cap_pol.indicadors & 0x20) && pols[0].n_arcs == 0 && pols[0].offset_arcs == 0; };
    for (uint32_t k = 0; k < n_pol; k++)
    {
        // The source is read through its own stream, so the seek here does not disturb the
        // sequential writing in f.
        if (!Llegeix(e->pol.f, font + 64ull * k, r.data(), r.size())) return ErrorFont();
        TreuRegistrePoligon(r.data(), &pols[k]);
        // The test looks at pols[0], so it holds only once that record has been decoded, as it has
        // just been. Such a record is copied byte for byte, since moving back an offset of 0 would
        // wrap around.
        if (sense_llista(k))
        {
            if (!Escriu(f, r.data(), r.size())) return false;
            continue;
        }
        // A list must lie beyond the last record. An offset below that would put the list over the
        // records once moved; with the check, the subtraction of menys cannot wrap either.
        if (pols[k].offset_arcs < font + 64ull * n_pol) return ErrorFont();
        REGISTRE_POLIGON nou = pols[k];
        nou.offset_arcs -= menys;
        // Only the offset changes in the rewritten record; pols keeps the source offset, which the
        // second loop needs to read the list.
        PosaRegistrePoligon(r.data(), nou);
        if (!Escriu(f, r.data(), r.size())) return false;
    }
    std::vector<uint8_t> llista;
    for (uint32_t k = 0; k < n_pol; k++)
    {
        const REGISTRE_POLIGON &pk = pols[k];
        if (sense_llista(k)) continue;
        try
        {
            // The arc count comes from the file and may be absurd, so a failed allocation is
            // reported here.
            llista.resize(static_cast<size_t>(pk.n_arcs) * MIDA_ENTRADA_LLISTA_ARCS);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        if (!llista.empty() && !Llegeix(e->pol.f, pk.offset_arcs, llista.data(), llista.size()))
            return ErrorFont();
        for (uint32_t i = 0; i < pk.n_arcs; i++)
        {
            // An entry takes 5 bytes and the arc number begins at its second one; the first byte
            // is left as it was. Entry 2 thus has its number at bytes 11 to 14.
            uint32_t a = TreuU32(&llista[5 * i + 1]);
            // A polygon cannot be bounded by an arc that the side table says lacks a polygon on
            // one side. Such a list contradicts the table, and stopping is better than writing
            // NO_GUARDAT as an arc number.
            if (a >= n_arcs || e->arc_nou[a] == NO_GUARDAT) return ErrorFont();
            PosaU32(&llista[5 * i + 1], e->arc_nou[a]);
        }
        off_t ara = ftello(f);
        uint64_t desti = pk.offset_arcs - menys;
        // Lists are written forward only, so the source must hold them in polygon order without
        // overlap. A target behind the current position ends the run instead of overwriting the
        // previous list.
        if (ara < 0 || static_cast<uint64_t>(ara) > desti) return ErrorFont();
        if (!(k == 0 && (e->cap_pol.indicadors & 0x20)))
        {
            // Fills the gap up to the next list, keeping the spacing of the source. A list of 3
            // entries starting at 1000 ends at 1015; if the next belongs at 1016, one zero is
            // written.
            std::vector<uint8_t> zeros(desti - static_cast<uint64_t>(ara), 0);
            if (!Escriu(f, zeros.data(), zeros.size())) return false;
        }
        else if (fseeko(f, static_cast<off_t>(desti), SEEK_SET) != 0)
            return ErrorEscriptura();
        if (!Escriu(f, llista.data(), llista.size())) return false;
    }
    // The last list is padded like the others: the file ends on the 8-byte boundary.
    off_t fi = ftello(f);
    if (fi < 0) return ErrorEscriptura();
    if (fi % 8)
    {
        // With the file ending at 1021, 1021 % 8 is 5 and three zeros bring it to 1024.
        const uint8_t zeros[8] = {};
        if (!Escriu(f, zeros, static_cast<size_t>(8 - fi % 8))) return false;
    }
    // Buffered data is pushed out here so that a full disk is noticed while it can still fail the
    // run; the later close does not report it.
    if (fflush(f) != 0) return ErrorEscriptura();
    return true;
}

// Step 5: arc and node records, the used nodes and the arc extent.
bool LlegeixArcsINodes(EMANCIPACIO *e)
{
    std::string a = e->arcs + ".arc", n = e->arcs + ".nod";
    if (LlegeixCapcaleraVectorV11(e->nod.f, ".nod", &e->cap_nod, n.c_str())) return false;
    uint32_t na = e->cap_arc.n_elements, nn = e->cap_nod.n_elements;
    REGISTRE_ARC *ra = LlegeixRegistresArcs(e->arc.f, na, a.c_str(), true);
    // A null array is an error only when records were expected; a layer with no arcs passes with
    // an empty vector.
    if (!ra && na) return false;
    e->arcs_font.assign(ra, ra + na);
    free(ra);
    REGISTRE_NODE *rn = LlegeixRegistresNodes(e->nod.f, nn, n.c_str(), true);
    if (!rn && nn) return false;
    e->nodes_font.assign(rn, rn + nn);
    free(rn);
    e->node_nou.assign(nn, NO_GUARDAT);
    e->env_arcs = ENVOLUPANT{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
    for (uint32_t k = 0; k < na; k++)
    {
        if (e->arc_nou[k] == NO_GUARDAT) continue;
        const REGISTRE_ARC &r = e->arcs_font[k];
        // Both numbers are used as indexes into node_nou here and again in EscriuArc, so they are
        // checked before the first use.
        if (r.node_ini >= nn || r.node_fi >= nn) return ErrorFont();
        // The first pass only marks the node as used, with a value other than NO_GUARDAT; the loop
        // after it gives the number. Numbering here would follow the order of the arcs instead of
        // that of the nodes.
        e->node_nou[r.node_ini] = 0;
        e->node_nou[r.node_fi] = 0;
        Amplia(&e->env_arcs, r.envolupant.MinX, r.envolupant.MaxX, r.envolupant.MinY, r.envolupant.MaxY);
    }
    // Turns the marks into numbers in source order. If the kept arcs touch nodes 5, 2 and 5 again,
    // node 2 becomes 0, node 5 becomes 1 and n_nodes_nous is 2.
    for (uint32_t k = 0; k < nn; k++)
        if (e->node_nou[k] != NO_GUARDAT) e->node_nou[k] = e->n_nodes_nous++;
    return true;
}

// Step 6: the new ".arc" with its vertices and, when the source has one, its height section.
bool EscriuArc(EMANCIPACIO *e)
{
    FILE *f = e->nou_arc.f;
    // Works on a copy of the header, because cap_arc must keep the source count: the loops below
    // and the tables still walk the source arcs.
    CAPCALERA_VECTOR cap = e->cap_arc;
    cap.n_elements = e->n_arcs_nous;
    // With no arc kept, env_arcs is still inverted and infinite, so the source extent stays in the
    // header.
    if (e->n_arcs_nous) cap.envolupant = e->env_arcs;
    if (EscriuCapcaleraVector(f, &cap) != 0) return ErrorEscriptura();
    uint32_t na = e->cap_arc.n_elements;
    std::vector<REGISTRE_ARC> nous;
    nous.reserve(e->n_arcs_nous);
    e->env_extrems = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};
    // Room is left for the arc records and the vertices are written first, since a record needs
    // the offset its vertices end up at. The records go into the gap at the end of the function.
    uint64_t offset = MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_REGISTRE_ARC) * e->n_arcs_nous;
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return ErrorEscriptura();
    std::vector<uint8_t> v;
    for (uint32_t k = 0; k < na; k++)
    {
        if (e->arc_nou[k] == NO_GUARDAT) continue;
        // A copy is renumbered; arcs_font must keep the source node numbers for TipusNode and for
        // the arc table.
        REGISTRE_ARC r = e->arcs_font[k];
        r.node_ini = e->node_nou[r.node_ini];
        r.node_fi = e->node_nou[r.node_fi];
        // The first and last vertex are taken from the buffer below, which needs at least one
        // vertex in it.
        if (r.n_vertexs == 0) return ErrorFont();
        try
        {
            v.resize(static_cast<size_t>(r.n_vertexs) * MIDA_VERTEX);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        if (!Llegeix(e->arc.f, r.offset_vertexs, v.data(), v.size())) return ErrorFont();
        // The record stores the offset in 32 bits, so an arc that would start beyond 4 GiB cannot
        // be described and the run stops.
        if (offset > 0xFFFFFFFFull) return ErrorEscriptura();
        r.offset_vertexs = static_cast<uint32_t>(offset);
        double xa = TreuF64(&v[0]), ya = TreuF64(&v[8]);
        // The last vertex is the last 16 bytes, x and then y. With 5 vertices the buffer has 80
        // bytes, x is at 64 and y at 72; with a single vertex both ends are the same one.
        double xb = TreuF64(&v[v.size() - 16]), yb = TreuF64(&v[v.size() - 8]);
        // The ends of the kept arcs are where the kept nodes lie, so this box later serves the
        // node header and the node metadata.
        Amplia(&e->env_extrems, std::min(xa, xb), std::max(xa, xb), std::min(ya, yb), std::max(ya, yb));
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || !Escriu(f, v.data(), v.size()))
            return false;
        offset += v.size();
        nous.push_back(r);
    }
    if (e->cap_arc.indicadors & INDICADOR_SECCIO_3D)
    {
        double zmin = 2.9e301, zmax = -2.9e301;
        // Reads the height records of the source arcs, dropped ones included, so that font can be
        // indexed by the source number k.
        REGISTRE_3D *r3 = LlegeixRegistres3DArcs(e->arc.f, e->arcs_font.data(), na, nullptr, nullptr);
        if (!r3 && na) return false;
        // Two sets are kept apart: font holds the source offsets from which the values are read,
        // while nous3 holds only the kept arcs and receives the new offsets.
        std::vector<REGISTRE_3D> font(r3, r3 + na);
        free(r3);
        std::vector<REGISTRE_3D> nous3;
        for (uint32_t k = 0; k < na; k++)
            if (e->arc_nou[k] != NO_GUARDAT)
            {
                nous3.push_back(font[k]);
                // This offset marks an arc without height values. It does not count towards the
                // range and keeps its mark in the new file.
                if (font[k].offset_z != 0xFFFFFFFFu)
                {
                    zmin = std::min(zmin, font[k].z_min);
                    zmax = std::max(zmax, font[k].z_max);
                }
            }
        // The section head has 32 bytes: 16 zeros, then the lowest and the highest height as
        // doubles. The range is recomputed from the kept arcs because a dropped one may have held
        // an extreme.
        uint8_t capc[32] = {};
        PosaF64(capc + 16, zmin);
        PosaF64(capc + 24, zmax);
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || !Escriu(f, capc, sizeof capc))
            return false;
        const uint64_t registres = offset + 32;
        // The values follow the 24-byte records. For a section at 1000 with three kept arcs, the
        // records start at 1032 and the values at 1104.
        uint64_t valors = registres + 24ull * nous3.size();
        if (fseeko(f, static_cast<off_t>(valors), SEEK_SET) != 0) return ErrorEscriptura();
        for (size_t j = 0, k = 0; k < na; k++)
        {
            if (e->arc_nou[k] == NO_GUARDAT) continue;
            // j advances for a kept arc even when it has no heights and is skipped on the next
            // line; otherwise the following arcs would take one another's records.
            REGISTRE_3D &r = nous3[j++];
            if (r.offset_z == 0xFFFFFFFFu) continue;
            // Both streams are positioned for each arc: the source values may lie anywhere, and
            // the new ones must start at the offset about to be recorded.
            if (fseeko(e->arc.f, static_cast<off_t>(font[k].offset_z), SEEK_SET) != 0 ||
                fseeko(f, static_cast<off_t>(valors), SEEK_SET) != 0)
            {
                MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                return false;
            }
            // Returns how many values were copied, or a negative number on failure. The count, not
            // n_vertexs, moves the next offset: 10 values advance it by 80 bytes.
            int64_t c = CopiaValorsZElement(f, e->arc.f, e->arcs_font[k].n_vertexs, &font[k]);
            if (c < 0 || valors > 0xFFFFFFFFull)
            {
                MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                return false;
            }
            r.offset_z = static_cast<uint32_t>(valors);
            valors += 8ull * static_cast<uint64_t>(c);
        }
        std::vector<uint8_t> b(24 * nous3.size());
        for (size_t j = 0; j < nous3.size(); j++)
            PosaRegistre3D(&b[24 * j], nous3[j]);
        // The height records go into the gap left before the values, now that their offsets are
        // known.
        if (fseeko(f, static_cast<off_t>(registres), SEEK_SET) != 0 || !Escriu(f, b.data(), b.size()))
            return false;
    }
    std::vector<uint8_t> b(static_cast<size_t>(MIDA_REGISTRE_ARC) * nous.size());
    for (size_t j = 0; j < nous.size(); j++)
        PosaRegistreArc(&b[MIDA_REGISTRE_ARC * j], nous[j]);
    // Back to just after the header, into the room left for the arc records, which now hold the
    // new node numbers and vertex offsets.
    if (fseeko(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0 || !Escriu(f, b.data(), b.size())) return false;
    if (fflush(f) != 0) return ErrorEscriptura();
    return true;
}

// The type of a kept node from its kept arcs.
uint8_t TipusNode(const EMANCIPACIO *e, uint32_t node, const std::vector<uint32_t> &arcs)
{
    // An arc that begins and ends at this node. Both numbers compared are source numbers, so
    // `node` and `arcs` must be source numbers too.
    auto tancat = [&](uint32_t a)
    {
        const REGISTRE_ARC &r = e->arcs_font[a];
        return r.node_ini == node && r.node_fi == node;
    };
    // One arc gives a ring node if it closes on itself, an end node otherwise. Two open arcs make
    // a line node; any other case is typical. A node that had four arcs and keeps two open ones
    // therefore becomes NODE_LINIA, which is why the old type cannot simply be copied.
    if (arcs.size() == 1) return tancat(arcs[0]) ? NODE_ANELL : NODE_FINAL;
    if (arcs.size() == 2) return (!tancat(arcs[0]) && !tancat(arcs[1])) ? NODE_LINIA : NODE_TIPIC;
    return NODE_TIPIC;
}

// Step 7: the new ".nod".
bool EscriuNod(EMANCIPACIO *e)
{
    FILE *f = e->nou_nod.f;
    CAPCALERA_VECTOR cap = e->cap_nod;
    cap.n_elements = e->n_nodes_nous;
    // As in the arc file, the source extent stays when nothing is kept. The box is the one
    // EscriuArc gathered, so that function must have run before.
    if (e->n_nodes_nous) cap.envolupant = e->env_extrems;
    if (EscriuCapcaleraVector(f, &cap) != 0) return ErrorEscriptura();
    // The lists are written first, after room for the 8-byte records, because each record holds
    // the offset of its list.
    uint64_t offset = MIDA_CAPCALERA_VECTOR + 8ull * e->n_nodes_nous;
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return ErrorEscriptura();
    uint32_t nn = e->cap_nod.n_elements;
    std::vector<REGISTRE_NODE> nous;
    e->arcs_node_nou.assign(nn, 0);
    e->tipus_node_nou.assign(nn, 0);
    std::vector<uint8_t> b;
    for (uint32_t k = 0; k < nn; k++)
    {
        if (e->node_nou[k] == NO_GUARDAT) continue;
        REGISTRE_NODE r = e->nodes_font[k];
        b.resize(4ull * r.n_arcs);
        if (!b.empty() && !Llegeix(e->nod.f, r.offset_arcs, b.data(), b.size())) return ErrorFont();
        // Parallel lists of the same arcs: font with source numbers, as TipusNode needs them, and
        // guardats with new numbers, as the file needs them.
        std::vector<uint32_t> font, guardats;
        for (uint32_t i = 0; i < r.n_arcs; i++)
        {
            uint32_t a = TreuU32(&b[4 * i]);
            // Arcs that were dropped fall out of the list, and so does a number beyond the arcs of
            // the layer; the bound is tested before the number is used as an index.
            if (a < e->arc_nou.size() && e->arc_nou[a] != NO_GUARDAT)
            {
                font.push_back(a);
                guardats.push_back(e->arc_nou[a]);
            }
        }
        // A node is kept because a kept arc names it as an end, so an empty list means that the
        // ".nod" and the ".arc" disagree. The other two limits come from the record, which has 16
        // bits for the count and 32 for the offset.
        if (guardats.empty() || guardats.size() > 0xFFFF || offset > 0xFFFFFFFFull) return ErrorFont();
        r.n_arcs = static_cast<uint16_t>(guardats.size());
        r.tipus_node = TipusNode(e, k, font);
        r.offset_arcs = static_cast<uint32_t>(offset);
        e->arcs_node_nou[k] = r.n_arcs;
        e->tipus_node_nou[k] = r.tipus_node;
        std::vector<uint8_t> llista = LlistaArcsNodeBytes(guardats);
        if (!Escriu(f, llista.data(), llista.size())) return false;
        // Advances by the bytes really written rather than by 4 per arc, so the next offset
        // matches the position of the stream.
        offset += llista.size();
        nous.push_back(r);
    }
    b.assign(8 * nous.size(), 0);
    for (size_t j = 0; j < nous.size(); j++)
        PosaRegistreNode(&b[8 * j], nous[j]);
    if (fseeko(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) != 0 || !Escriu(f, b.data(), b.size())) return false;
    if (fflush(f) != 0) return ErrorEscriptura();
    return true;
}

// ---- Tables

uint32_t CampPerNom(const BASE_DADES_XP *bd, const char *nom)
{
    // Compares without regard to case. When no field has the name it returns ncamps, which is no
    // valid index; callers must test for it before using the result.
    for (uint32_t k = 0; k < bd->ncamps; k++)
        if (KxIgualsSenseCas1252(bd->Camp[k].NomCamp, nom)) return k;
    return bd->ncamps;
}

// The field of that topological kind, described in the ".rel" or else known by its name.
uint32_t CampTopologic(const BASE_DADES_XP *bd, uint8_t tipus, const char *nom)
{
    for (uint32_t k = 0; k < bd->ncamps; k++)
        if (bd->Camp[k].TipusCampGeoTopo == tipus) return k;
    return CampPerNom(bd, nom);
}

// Writes the number over the cell in the raw record. The text is copied only when it fills the
// exact width of the field, so it cannot spill into the next one; with any other length the cell
// keeps its content.
void PosaEnter(char *registre, const CAMP_BD_XP &c, uint64_t v)
{
    char t[64];
    int n = FormataCampEnterSenseSigne(t, sizeof t, static_cast<int>(c.BytesPerCamp), v);
    if (n > 0 && static_cast<uint32_t>(n) == c.BytesPerCamp)
        memcpy(registre + c.BytesAcumulats, t, c.BytesPerCamp);
}

// The number a graphic identifier cell holds, or -1 when it is empty, not a number or negative.
int64_t IdGraficCella(const char *registre, const CAMP_BD_XP &c)
{
    std::string s(registre + c.BytesAcumulats, c.BytesPerCamp);
    size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos) return -1;
    size_t j = s.find_last_not_of(' ');
    s = s.substr(i, j - i + 1);
    // At most 15 digits are accepted, so the conversion cannot overflow an int64_t. "  42 " gives
    // 42, while "-3", "4.0" and a blank cell give -1.
    if (s.empty() || s.size() > 15 || s.find_first_not_of("0123456789") != std::string::npos) return -1;
    return static_cast<int64_t>(strtoull(s.c_str(), nullptr, 10));
}

// The DBF table that a layer's metadata names, or "" when it names none.
std::string TaulaDeMetadades(const METADADES_CAPA *md)
{
    // Any other kind of table gives the empty name as well; the caller then tries the DBF with the
    // usual name beside the layer.
    if (!md || md->TaulaBD.tipus != TAULA_BD_DBF || !md->TaulaBD.taula) return std::string();
    return static_cast<const BASE_DADES_XP *>(md->TaulaBD.taula)->NomFitxer;
}

// Copies the records of `font` into the new table `desti` (same description): kept through
// `tria`, which may rewrite a record; false after a message.
template <typename TRIA> bool CopiaTaula(const std::string &font, const std::string &desti, TRIA tria)
{
    BASE_DADES_XP *bd = ObreDBF(font.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return false;
    // Releases both tables on whichever return is taken. b stays null until the new table is
    // complete enough to be closed this way.
    struct ALLIBERA
    {
        BASE_DADES_XP *a, *b = nullptr;
        // Closing a table looks at its file, which may need memory, and a destructor may not
        // throw: the table is released all the same (what was written is in the file).
        ~ALLIBERA()
        {
            for (BASE_DADES_XP *t : {a, b})
                try
                {
                    if (t) TancaIAlliberaBDXP(t, nullptr, 0);
                }
                catch (const std::bad_alloc &)
                {
                    AlliberaBDXP(t);
                }
        }
    } allibera{bd};
    // A second stream on the source file, for reading raw records by offset without going through
    // the table's own one.
    FITXER in;
    if (!Obre(&in, font, "rb")) return false;
    BASE_DADES_XP *nou = CreaBDXPBuida(0);
    if (!nou || CopiaBDXP(nou, bd))
    {
        // The new table is not yet held by `allibera`, so it has to be freed by hand on this path.
        if (nou) AlliberaBDXP(nou);
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    allibera.b = nou;
    // The new table must not work on a stream taken over with the copied description; it gets its
    // own when it is opened below.
    nou->pf = nullptr;
    PreparaEstructuraDBF(nou);
    CopiaCadenaLimitada(nou->ModeLectura, "w+b", sizeof nou->ModeLectura);
    if (!CreaNouFitxerDBF(nou, desti.c_str(), 0)) return false;
    // Creating uses "w+b", which empties the file. Opening it again must use "r+b", or the header
    // just written would be lost.
    CopiaCadenaLimitada(nou->ModeLectura, "r+b", sizeof nou->ModeLectura);
    nou->ModeAcces = 0;
    if (ObreFitxerBDXP(nou, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return false;
    if (fseeko(nou->pf, static_cast<off_t>(nou->OffsetPrimerRegistre), SEEK_SET) != 0)
        return ErrorEscriptura();
    std::vector<char> r(bd->BytesPerRegistre + 1, ' ');
    uint32_t escrits = 0;
    for (uint32_t k = 0; k < bd->nregistres; k++)
    {
        if (!Llegeix(in.f, bd->OffsetPrimerRegistre + static_cast<uint64_t>(k) * bd->BytesPerRegistre,
                     r.data(), bd->BytesPerRegistre))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, font.c_str());
            return false;
        }
        // The filter gets the source description, whose field offsets also hold for the new table
        // since both have the same structure. A refused record is neither written nor counted.
        if (!tria(bd, r.data())) continue;
        if (fwrite(r.data(), 1, bd->BytesPerRegistre, nou->pf) != bd->BytesPerRegistre)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, desti.c_str());
            return false;
        }
        escrits++;
    }
    if (fflush(nou->pf) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, desti.c_str());
        return false;
    }
    // How many records pass the filter is known only now, so the count is set in the header after
    // the last one.
    nou->nregistres = escrits;
    if (EscriuNRegistresDBF(nou) == 0) return false;
    // The count just written is lost with a close that fails.
    return TancaFitxerBDXP(nou, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0;
}

// ---- Metadata

struct METADADES
{
    METADADES_CAPA *md = nullptr;
    // Frees the record on every way out of the block that holds it.
    ~METADADES()
    {
        if (md) AlliberaMetaDades(md);
    }
};

// The record of a layer file, or null when it cannot be read (skipped); `fallada`, when given,
// tells a reading that ran out of memory or met a file it could not read (reported), which is no
// missing description.
METADADES_CAPA *LlegeixMd(const std::string &fitxer, uint32_t flags = 0, bool *fallada = nullptr)
{
    METADADES_CAPA *md = nullptr;
    uint32_t r = LlegeixMetaDades(fitxer.c_str(), &md, nullptr, flags);
    if (fallada) *fallada = (r & MD_LLEGIDA_SENSE_MEMORIA) != 0;
    // A reading may leave a partial record behind even when it is not usable; it is freed so that
    // callers see either a full record, which they own, or null.
    if (r & MD_LLEGIDA_NO_USABLE)
    {
        if (md) AlliberaMetaDades(md);
        return nullptr;
    }
    return md;
}

// When no absolute path can be made, the path is returned as given.
std::string Absolut(const std::string &cami)
{
    char a[MIDA_CAMI];
    return DonaCamiAbsolut(a, cami.c_str()) ? std::string(a) : cami;
}

// Changes only the file name inside the record; the table itself is written by CopiaTaula. A
// record without a DBF table is left alone.
void PosaTaula(METADADES_CAPA *md, const std::string &dbf)
{
    if (md->TaulaBD.tipus == TAULA_BD_DBF && md->TaulaBD.taula)
        CopiaCadenaLimitada(static_cast<BASE_DADES_XP *>(md->TaulaBD.taula)->NomFitxer, dbf.c_str(),
                            MIDA_CAMI);
}

// The process is added to the lineage before saving, so that it is part of what is written. Bits
// within DESA_MD_AVIS are warnings and still count as saved; any other bit is a failure.
bool Desa(const std::string &fitxer, METADADES_CAPA *md)
{
    if (RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr,
                                 Absolut(fitxer).c_str()))
        return false;
    uint32_t r = DesaMetaDades(fitxer.c_str(), md, nullptr, nullptr, DESA_MD_DONANT_NO_ESCRIT);
    return !(r & ~DESA_MD_AVIS);
}

// Steps 8 and 9: the three tables and their records.
bool EscriuTaulesIMetadades(EMANCIPACIO *e)
{
    const std::string B = e->nova_pol, A = e->nova_arcs;
    // Polygons.
    {
        METADADES m;
        bool fallada = false;
        // Metadata is looked for only when one of its two files exists; a layer without them goes
        // on with m.md null, and just its table is copied.
        if (Existeix(e->capa + "P.rel") || Existeix(e->capa + ".dvp"))
            m.md = LlegeixMd(e->capa + ".pol", 0, &fallada);
        if (fallada) return false;
        std::string font = TaulaDeMetadades(m.md);
        // Without a table named in the metadata, the one beside the layer with the usual name is
        // used; if that is missing too, no table is written.
        if (font.empty() && ComprovaAccesFitxer((e->capa + "P.dbf").c_str(), 0) == 0)
            font = e->capa + "P.dbf";
        // Every record passes unchanged, because the polygons keep their numbers.
        if (!font.empty() && !CopiaTaula(font, B + "P.dbf", [](BASE_DADES_XP *, char *) { return true; }))
            return false;
        if (m.md)
        {
            PosaTaula(m.md, B + "P.dbf");
            // The new polygons must point to the new arcs: their lists already use the new arc
            // numbers, which mean nothing in the source arc file.
            CopiaCadenaLimitada(m.md->DescripcioGeneral.AspectesTecnics.ArcSource,
                                Absolut(A + ".arc").c_str(),
                                sizeof m.md->DescripcioGeneral.AspectesTecnics.ArcSource);
            std::string rel = B + "P.rel";
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
            // The earlier description goes whole, or nothing of the new one is written into it.
            if (ComprovaAccesFitxer(rel.c_str(), 0) == 0 && EsborraFitxer(rel.c_str()) != 0)
            {
                MostraErrorEscriptura(rel.c_str());
                return false;
            }
            if (!Desa(B + ".pol", m.md)) return false;
        }
    }
    // Arcs.
    {
        METADADES m;
        bool fallada = false;
        if (Existeix(e->arcs + "A.rel") || Existeix(e->arcs + ".dva"))
            m.md = LlegeixMd(e->arcs + ".arc", 0, &fallada);
        if (fallada) return false;
        std::string font = TaulaDeMetadades(m.md);
        if (font.empty() && ComprovaAccesFitxer((e->arcs + "A.dbf").c_str(), 0) == 0)
            font = e->arcs + "A.dbf";
        if (!font.empty())
        {
            auto tria = [e](BASE_DADES_XP *bd, char *r)
            {
                uint32_t id = CampPerNom(bd, "ID_GRAFIC");
                // Without an identifier field there is no telling which arc a record belongs to,
                // so the records are copied as they are.
                if (id >= bd->ncamps) return true;
                int64_t a = IdGraficCella(r, bd->Camp[id]);
                // Drops the records of arcs that were not kept and those whose identifier is
                // empty, unreadable or out of range. Several records of one kept arc all pass.
                if (a < 0 || static_cast<uint64_t>(a) >= e->arc_nou.size() || e->arc_nou[a] == NO_GUARDAT)
                    return false;
                const REGISTRE_ARC &ra = e->arcs_font[a];
                // The cell is overwritten with the new number, so the source number has to be in
                // `a` before this; the node numbers are then looked up through the source record.
                // If arc 3 became 2 and started at node 7, now 4, the record gets 2 and 4.
                PosaEnter(r, bd->Camp[id], e->arc_nou[a]);
                uint32_t ini = CampTopologic(bd, GEOTOPO_NODE_INI, "NODE_INI");
                uint32_t fi = CampTopologic(bd, GEOTOPO_NODE_FI, "NODE_FI");
                if (ini < bd->ncamps) PosaEnter(r, bd->Camp[ini], e->node_nou[ra.node_ini]);
                if (fi < bd->ncamps) PosaEnter(r, bd->Camp[fi], e->node_nou[ra.node_fi]);
                return true;
            };
            if (!CopiaTaula(font, A + "A.dbf", tria)) return false;
        }
        if (m.md)
        {
            PosaTaula(m.md, A + "A.dbf");
            // The new arcs serve just the new polygon layer, so the list of the source is reduced
            // to a single entry. The count stays at 0 until that entry is in place.
            m.md->DescripcioGeneral.AspectesTecnics.nCiclat = 0;
            if (!m.md->DescripcioGeneral.AspectesTecnics.Ciclat)
            {
                m.md->DescripcioGeneral.AspectesTecnics.Ciclat =
                    static_cast<char(*)[MIDA_CAMI]>(calloc(1, MIDA_CAMI));
                if (!m.md->DescripcioGeneral.AspectesTecnics.Ciclat)
                {
                    MostraErrorMissatge(msg_general::No_mem);
                    return false;
                }
            }
            else
            {
                // The array may have room for one entry only after a realloc to one.
                void *n = realloc(m.md->DescripcioGeneral.AspectesTecnics.Ciclat, MIDA_CAMI);
                // After a failed realloc the old block is still valid and still in the record,
                // which frees it; the pointer is replaced only once the result is known to be
                // good.
                if (!n)
                {
                    MostraErrorMissatge(msg_general::No_mem);
                    return false;
                }
                m.md->DescripcioGeneral.AspectesTecnics.Ciclat = static_cast<char(*)[MIDA_CAMI]>(n);
            }
            CopiaCadenaLimitada(m.md->DescripcioGeneral.AspectesTecnics.Ciclat[0],
                                Absolut(B + ".pol").c_str(), MIDA_CAMI);
            m.md->DescripcioGeneral.AspectesTecnics.nCiclat = 1;
            // With no arcs kept the box is infinite and inverted, so the extent of the source is
            // left in the record.
            if (e->n_arcs_nous) m.md->Ambit.EXTENT = e->env_arcs;
            if (!Desa(A + ".arc", m.md)) return false;
        }
    }
    // Nodes.
    {
        METADADES m;
        bool fallada = false;
        if (Existeix(e->arcs + "N.rel") || Existeix(e->arcs + ".dvn"))
            m.md = LlegeixMd(e->arcs + ".nod", 0, &fallada);
        if (fallada) return false;
        std::string font = TaulaDeMetadades(m.md);
        if (font.empty() && ComprovaAccesFitxer((e->arcs + "N.dbf").c_str(), 0) == 0)
            font = e->arcs + "N.dbf";
        if (!font.empty())
        {
            auto tria = [e](BASE_DADES_XP *bd, char *r)
            {
                uint32_t id = CampPerNom(bd, "ID_GRAFIC");
                if (id >= bd->ncamps) return true;
                int64_t n = IdGraficCella(r, bd->Camp[id]);
                // Nodes that no kept arc touches lose their records here, by the same rule as the
                // arcs above.
                if (n < 0 || static_cast<uint64_t>(n) >= e->node_nou.size() || e->node_nou[n] == NO_GUARDAT)
                    return false;
                PosaEnter(r, bd->Camp[id], e->node_nou[n]);
                uint32_t arcs = CampTopologic(bd, GEOTOPO_ARCS_A_NODE, "ARCS_A_NOD");
                uint32_t tipus = CampTopologic(bd, GEOTOPO_TIPUS_NODE, "TIPUS_NODE");
                // Looked up with the source number n, although the identifier cell already holds
                // the new one. Both values were computed by EscriuNod from the kept arcs.
                if (arcs < bd->ncamps) PosaEnter(r, bd->Camp[arcs], e->arcs_node_nou[n]);
                if (tipus < bd->ncamps) PosaEnter(r, bd->Camp[tipus], e->tipus_node_nou[n]);
                return true;
            };
            if (!CopiaTaula(font, A + "N.dbf", tria)) return false;
        }
        if (m.md)
        {
            PosaTaula(m.md, A + "N.dbf");
            if (e->n_nodes_nous) m.md->Ambit.EXTENT = e->env_extrems;
            if (!Desa(A + ".nod", m.md)) return false;
        }
    }
    return true;
}

// Steps 1 to 9 with the new names set.
bool Emancipa(EMANCIPACIO *e)
{
    // The sources are opened before anything is created, so a missing ".arc" or ".pol" ends the
    // run with no new file made.
    if (!Obre(&e->arc, e->arcs + ".arc", "rb") || !Obre(&e->pol, e->capa + ".pol", "rb")) return false;
    if (!LlegeixCostats(e)) return false;
    if (!Obre(&e->nou_arc, e->nova_arcs + ".arc", "w+b") || !Obre(&e->nou_pol, e->nova_pol + ".pol", "w+b"))
        return false;
    // The polygons need only the arc numbering. The order after that is fixed: EscriuArc needs the
    // node numbers from LlegeixArcsINodes, and EscriuNod needs the arc records and the box that
    // EscriuArc gathers.
    if (!EscriuPol(e)) return false;
    e->nou_pol.Tanca();
    if (!Obre(&e->nod, e->arcs + ".nod", "rb") || !LlegeixArcsINodes(e) || !EscriuArc(e)) return false;
    e->nou_arc.Tanca();
    if (!Obre(&e->nou_nod, e->nova_arcs + ".nod", "w+b") || !EscriuNod(e)) return false;
    e->nou_nod.Tanca();
    // The sources are no longer read from here on, and in place these files are about to be
    // replaced, so their streams are closed first.
    e->arc.Tanca();
    e->nod.Tanca();
    e->pol.Tanca();
    return EscriuTaulesIMetadades(e);
}

// Step 10.1: the new arc layer takes the layer's name when no arc layer of that name serves
// another polygon layer: 1 it does, 0 not, -1 the arc layer's description could not be read (the
// polygon layers it serves are not known).
int ArcsPrenenNomCapa(const EMANCIPACIO *e)
{
    std::string arc = e->capa + ".arc";
    if (!Existeix(arc)) return 1;
    METADADES m;
    bool fallada = false;
    m.md = LlegeixMd(arc, LLEGEIX_MD_SENSE_TAULES, &fallada);
    // An arc file that has no usable description names no other polygon layer, so its name may be
    // taken; a failed reading is kept apart from that.
    if (!m.md) return fallada ? -1 : 1;
    const auto &t = m.md->DescripcioGeneral.AspectesTecnics;
    // With no polygon layer listed, or more than one, the arcs are not known to belong to this
    // layer alone and must stay.
    if (t.nCiclat != 1 || !t.Ciclat) return 0;
    char cami[MIDA_CAMI];
    CopiaCadenaLimitada(cami, t.Ciclat[0], sizeof cami);
    char carpeta[MIDA_CAMI];
    // The path in the list may be relative to the folder of the arc file, so it is resolved from
    // there and not from the current folder. If it cannot be resolved it is compared as written.
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, Absolut(arc).c_str());
    const char *resolt = ResolCamiRelatiu(carpeta, cami, true);
    return EsMateixFitxer(resolt ? resolt : cami, (e->capa + ".pol").c_str(), false, nullptr) == 1 ? 1 : 0;
}

// Step 10: the layer takes the new files.
bool SubstitueixCapa(EMANCIPACIO *e, bool arcs_donats, std::string *arcs_finals, PROTECCIO_FITXERS &proteccio)
{
    const std::string &B = e->nova_pol, capa = e->capa;
    // When the caller named the arc layer, that name is final and the arcs beside the polygons are
    // not considered.
    const int pren_nom = arcs_donats ? 0 : ArcsPrenenNomCapa(e);
    if (pren_nom < 0) return false;
    const bool arcs_propis = pren_nom == 1;
    // The arc files of the layer's name take the new ones.
    if (arcs_propis && !proteccio.Protegeix(FitxersCapaVectorial(capa, ".arc"))) return false;
    *arcs_finals = arcs_propis ? capa : e->nova_arcs;
    std::string pol = capa + ".pol";
    // The records get their final contents before any file moves.
    if (!arcs_donats || arcs_propis)
        if (EstableixCiclatArcs((e->nova_arcs + ".arc").c_str(), pol.c_str())) return false;
    char relatiu[MIDA_CAMI];
    CopiaCadenaLimitada(relatiu, Absolut(*arcs_finals + ".arc").c_str(), sizeof relatiu);
    char carpeta[MIDA_CAMI];
    // The arc source is stored relative to the folder of the layer being replaced, where the
    // record will live in the end.
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, Absolut(pol).c_str());
    FesCamiRelatiu(carpeta, relatiu);
    std::string rel = B + "P.rel";
    // A version that could not be read is no older layout: the arc source would stay unwritten.
    const int estat_rel4 = Existeix(rel) ? EstatREL4(rel.c_str()) : 0;
    if (estat_rel4 < 0) return false;
    const bool rel4 = estat_rel4 == 1;
    if (rel4)
    {
        // The value reaches the disk, or the layer is not replaced.
        if (!EscriuFitxerArcsDePoligonsREL(rel.c_str(), relatiu)) return false;
    }
    else if (Existeix(B + ".dvp"))
    {
        // The older layout keeps the arc source in the documentation file.
        if (EscriuClauDoc(B.c_str(), ".dvp", "ARC source", relatiu, 1) != 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, (B + ".dvp").c_str());
            return false;
        }
        if (Existeix(rel)) EsborraFitxer(rel.c_str());
    }
    // The arcs (when they take the layer's name) and the polygons take their places together, or
    // the layer stays as it was.
    static const char *const AMB_ARCS[] = {".arc", ".pol"};
    static const char *const NOMES_POLIGONS[] = {".pol"};
    // Zero means that the files took their places. With arcs_propis the ".arc" goes in the same
    // call as the ".pol"; otherwise the arcs stay under nova_arcs.
    return SubstitueixCapesPerTemporal(B.c_str(), capa.c_str(), arcs_propis ? AMB_ARCS : NOMES_POLIGONS,
                                       arcs_propis ? 2 : 1) == 0;
}

// Adds ".pol" only when the name has no extension; any other extension is left as given.
std::string AmbPol(const char *capa)
{
    std::string c(capa);
    char ext[8];
    DonaExtensio(ext, sizeof ext, capa);
    if (!*ext) c += ".pol";
    return c;
}

// The copy belongs to the caller and is released with free. Null comes after the message.
char *Copia(const std::string &s)
{
    char *c = strdup(s.c_str());
    if (!c) MostraErrorMissatge(msg_general::No_mem);
    return c;
}

// The base of the new layers in place: a made name beside the layer, free for every file they
// will have; false after the message.
bool NomFet(EMANCIPACIO *e)
{
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, e->capa.c_str());
    std::string tres = std::string(DonaNomFitxerDeCami(e->capa.c_str())).substr(0, 3);
    for (int intent = 0; intent < 100; intent++)
    {
        char *fet = CreaNomFitxerUnic(carpeta, tres.c_str(), ".pol", 4, 0);
        if (!fet) return false;
        std::string b = DonaCamiSenseExtensio(fet);
        free(fet);
        // The made name is known to be usable for the ".pol" only, while the arcs, nodes and
        // metadata will share the same base, so those names are tested too.
        if (!Existeix(b + ".arc") && !Existeix(b + ".nod") && !Existeix(b + "P.rel"))
        {
            e->nova_pol = b;
            return true;
        }
        // Another name is tried only when an ".arc" holds this one; when the clash is with a
        // ".nod" or a "P.rel" the search ends with the message. The loop gives up after 100 names
        // in any case.
        if (!Existeix(b + ".arc")) break;
    }
    // Files of another layer hold the names the new layers would take.
    MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, (tres + "????.pol").c_str());
    return false;
}

// The emancipation with its files kept by `proteccio` (see EmancipaCapaPoligons).
bool EmancipaProtegida(PARAMETRES_EMANCIPACIO *p, EMANCIPACIO &e, PROTECCIO_FITXERS &proteccio)
{
    const std::string pol = AmbPol(p->capa_poligons);
    if (ComprovaFitxerLlegible(pol.c_str(), true) != 0) return false;
    e.capa = DonaCamiSenseExtensio(pol.c_str());
    // A null new name for the polygons asks for the layer to be replaced in place.
    const bool en_lloc = p->nova_capa_poligons == nullptr;
    // In place the layer's files are kept before anything of it is read: a second writer is
    // refused, and a layer another one is changing is not read half written.
    proteccio.FixaCapa(pol);
    if (en_lloc && !proteccio.Protegeix(FitxersCapaVectorial(e.capa, ".pol"))) return false;
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, pol.c_str());
    if (!*arcs) return false;
    e.arcs = DonaCamiSenseExtensio(arcs);
    const bool arcs_donats = p->nova_capa_arcs != nullptr;
    if (en_lloc)
    {
        if (!NomFet(&e)) return false;
    }
    else
    {
        e.nova_pol = DonaCamiSenseExtensio(AmbPol(p->nova_capa_poligons).c_str());
        // Creating the new file empties it, so writing onto the source would destroy the polygons
        // before they are read.
        if (EsMateixFitxer((e.nova_pol + ".pol").c_str(), pol.c_str(), false, nullptr) == 1)
        {
            MostraErrorMissatge(msg_general::Nova_capa_poligons_es_la_mateixa_s, pol.c_str());
            return false;
        }
    }
    // The arc name is used as given, with ".arc" and ".nod" appended, so it must come without an
    // extension. When none is given, the arcs share the base name of the new polygons.
    e.nova_arcs = arcs_donats ? std::string(p->nova_capa_arcs) : e.nova_pol;
    if (arcs_donats && EsMateixFitxer((e.nova_arcs + ".arc").c_str(), arcs, false, nullptr) == 1)
    {
        MostraErrorMissatge(msg_general::Nova_capa_arcs_es_la_d_origen_s, arcs);
        return false;
    }
    // Every file the new layers will have: made (deleted again by a failure) or an earlier
    // layer's (put back).
    std::vector<std::string> nous = FitxersCapaVectorial(e.nova_pol, ".pol");
    for (const std::string &f : FitxersCapaVectorial(e.nova_arcs, ".arc"))
        nous.push_back(f);
    if (!proteccio.Protegeix(nous)) return false;
    // Valid only during the run: EmancipaCapaPoligons frees it and sets it back to null before
    // returning.
    p->capa_arcs = Copia(e.arcs);
    if (!p->capa_arcs) return false;
    if (!Emancipa(&e)) return false;
    // With new names the work ends here, since the metadata was already written with its final
    // paths.
    if (!en_lloc) return true;
    std::string finals;
    // The arcs may have just changed name with the replacement, so their record is set once more
    // to point at the layer's ".pol" under the final name.
    return SubstitueixCapa(&e, arcs_donats, &finals, proteccio) &&
           EstableixCiclatArcs((finals + ".arc").c_str(), pol.c_str()) == 0;
}
} // namespace

// Returns 0 on success and 1 on failure. capa_arcs is freed on the way out even after an early
// failure, so on entry it must be null or a block from malloc.
uint32_t EmancipaCapaPoligons(PARAMETRES_EMANCIPACIO *p)
{
    if (!p || !p->capa_poligons) return 1;
    bool ok = false;
    // Declared outside the inner block so that it outlives `proteccio`; the new files' streams
    // must be closed before the protection confirms or restores.
    EMANCIPACIO e;
    {
        // Every file written is kept from the start: a failure, or the process dying, leaves the
        // layer as it was (in place) or the earlier layer of the new names, and nothing made.
        PROTECCIO_FITXERS proteccio;
        // Many vectors in the steps are sized without a handler of their own; running out of
        // memory there ends here and becomes an ordinary failure, so that the files are restored.
        try
        {
            ok = EmancipaProtegida(p, e, proteccio);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            ok = false;
        }
        // After a failure midway these may still be open, and restoring has to delete or replace
        // the files behind them. On success they are already closed and nothing happens.
        e.nou_arc.Tanca();
        e.nou_pol.Tanca();
        e.nou_nod.Tanca();
        // The confirmation can fail too, and its result becomes the result of the whole run.
        if (ok)
            ok = proteccio.Confirma();
        else
            proteccio.Restaura();
    }
    free(p->capa_arcs);
    p->capa_arcs = nullptr;
    return ok ? 0 : 1;
}

// Emancipates in place a polygon layer whose arc file passes EsFitxerCuaTemporal. A null name,
// another extension or other arcs return 0, the same as success, because there is nothing to do.
uint32_t EmancipaCapaPoligonsTemporal(const char *poligons)
{
    if (!poligons) return 0;
    char ext[8];
    DonaExtensio(ext, sizeof ext, poligons);
    if (!KxIgualsSenseCas1252(ext, "pol")) return 0;
    char arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs, poligons);
    if (!*arcs || !EsFitxerCuaTemporal(arcs)) return 0;
    // The parameters get a copy of the name of their own, freed once the run is over.
    char *capa = strdup(poligons);
    if (!capa)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // With the new names null, the layer is replaced in place and the arcs are named after the
    // layer or after the made name.
    PARAMETRES_EMANCIPACIO p{capa, nullptr, nullptr, nullptr};
    uint32_t r = EmancipaCapaPoligons(&p);
    free(capa);
    return r;
}
