/*
 * Cuts one polygon of a polygon layer along paths of arcs that already exist in the arc layer,
 * either into two polygons or by opening a hole. The work begins with an analysis that writes
 * nothing to the files: it orients the paths, picks the polygon and sorts its rings into touched
 * (llista_a) and untouched (llista_b). ANALISI_PARTICIO carries that result, together with the
 * open files, to the cutting step. There the touched rings and the cutting arcs form a pool from
 * which new rings are traced, the untouched holes are shared out and both records are measured.
 * The ".pol" file and the index change first, the polygon table after them.
 */
#include "edit/polygon_split.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_format.h"
#include "edit/arc_ends.h"
#include "edit/edit_layer.h"
#include "edit/edit_names.h"
#include "edit/element_records.h"
#include "edit/layer_records.h"
#include "edit/layout_plan.h"
#include "edit/polygon_records.h"
#include "edit/polygon_support.h"
#include "edit/ring_tracing.h"
#include "edit/topological_fields.h"
#include "general/little_endian.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "vector/multilevel_envelopes.h"
#include "vector/plane_geometry.h"
#include "vector/record_bytes.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Slack for the envelope comparisons, in the units of the coordinates. EsTallDinsPoligon also uses
// it as the tolerance of the point test for polygon 0.
constexpr double MARGE_ENVOLUPANT = 1e-5;
// Marks an empty SLOT. It cannot clash with a real path number, because path numbers stay below a
// 32-bit count.
constexpr uint32_t SENSE_CAMI = 0xFFFFFFFFu;

// A side that no polygon holds yet.
bool CostatLliure(uint32_t c)
{
    // Two different values count as free, so a test against SENSE_POLIGON alone would refuse arcs
    // that may be used.
    return c == SENSE_POLIGON || c == 0xFFFFFFFEu;
}

// Refusals go through here so that a mere question (EsPotPartirPoligon) stays quiet about them.
// Callers pass their own __LINE__, which tells the refusals apart.
void Informa(bool informa, long linia)
{
    if (informa) ErrorIntern(linia, MODUL_POLIGONS);
}

// The rings of a polygon of the file.
struct ANELLS
{
    // Both buffers are filled by the ring builders and released with free(), so they must come
    // from the malloc family. Do not copy an ANELLS: the implicit copy would free the same buffers
    // twice.
    PUNT_2D *p = nullptr;
    uint32_t *n = nullptr;
    uint32_t n_anells = 0, cp = 0, ca = 0;
    ~ANELLS()
    {
        free(p);
        free(n);
    }
};

// Node numbers where a path starts and finishes when walked in the directions found by
// OrientaCaminsTall. They are equal for a single closed arc.
struct EXTREM_CAMI
{
    uint32_t inici, fi;
};

// One path end found on the ring being scanned: which path, which of its ends (0 start, 1 finish)
// and the node where they meet.
struct SLOT
{
    uint32_t cami = SENSE_CAMI;
    uint8_t extrem = 0;
    uint32_t node = 0;
};

// What one analysis is given, and the paths' ends and envelope it finds.
struct CAMINS_TALL
{
    // The caller owns the paths and arrays, which must outlive the analysis. arcs_tall holds all
    // the paths one after another and n_arcs_cami gives the length of each: lengths 3 and 2 mean
    // entries 0 to 2 and 3 to 4.
    const char *cami_pol, *cami_arc;
    const uint32_t *arcs_tall, *n_arcs_cami;
    uint32_t n_camins;
    INDEX_TOPOLOGIC *index;
    bool informa;
    ANALISI_PARTICIO *an;
    uint32_t tolerant;
    uint64_t n_tall = 0;
    // Starts inside out, so the first arc's envelope replaces all four values without a special
    // case.
    ENVOLUPANT env_tall{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    std::vector<EXTREM_CAMI> extrems{};
};

// The analysis steps return SEGUEIX to go on, else the analysis's result.
constexpr int SEGUEIX = -1;

// The polygon file opened and checked; every cutting arc in range (and with free sides unless
// tolerant), their envelope.
int ComprovaCaminsTall(CAMINS_TALL &ct)
{
    const char *cami_pol = ct.cami_pol;
    ANALISI_PARTICIO *an = ct.an;
    INDEX_TOPOLOGIC *index = ct.index;
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return PARTICIO_FALLADA;
    // Opened for writing although the analysis only reads, because EscriuPolParticio later writes
    // through this same handle. A plain question therefore needs a writable file too.
    an->f_pol = std::make_unique<FITXER_EDICIO>(cami_pol, "r+b");
    if (!*an->f_pol) return PARTICIO_FALLADA;
    FILE *f_pol = *an->f_pol;
    if (!LlegeixCapcaleraEdicio(f_pol, "pol", cami_pol, &an->cap_pol)) return PARTICIO_FALLADA;
    // Polygons of non-topological groups cannot be split.
    if (!(an->cap_pol.indicadors & 0x21))
    {
        MostraErrorFormat("%s %s", DonaTextMissatge(msg_general::Pol_grups_no_topologics).c_str(),
                          DonaTextMissatge(msg_general::No_disponible_versio).c_str());
        return PARTICIO_FALLADA;
    }
    // Record numbers and offsets are taken from the index from here on, so it must describe this
    // very file; an index without its polygon array passes only when there are no polygons.
    if (an->cap_pol.n_elements != index->n_poligons || (index->n_poligons && !index->poligons))
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return PARTICIO_FALLADA;
    }
    for (uint32_t c = 0; c < ct.n_camins; c++)
    {
        // The later steps read the first arc of each path, and PosaCami marks the last one,
        // without testing for an empty path.
        if (ct.n_arcs_cami[c] == 0)
        {
            ErrorIntern(__LINE__, MODUL_POLIGONS);
            return PARTICIO_FALLADA;
        }
        ct.n_tall += ct.n_arcs_cami[c];
    }
    ENVOLUPANT &env_tall = ct.env_tall;
    for (uint64_t k = 0; k < ct.n_tall; k++)
    {
        const uint32_t a = ct.arcs_tall[k];
        // Must come before the arc number is used as a subscript of index->arcs or as a file
        // position below.
        if (a >= index->n_arcs)
        {
            MostraErrorElementForaRang();
            return PARTICIO_FALLADA;
        }
        if (!ct.tolerant)
        {
            uint32_t s[2];
            // The sides start at byte 48 with two 32-bit numbers for each arc, so arc 3 is read at
            // 48 + 24 = 72.
            if (!LlegeixU32Edicio(f_pol, cami_pol, 48 + 8ull * a, s, 2)) return PARTICIO_FALLADA;
            if (!CostatLliure(s[0]) || !CostatLliure(s[1]))
            {
                MostraErrorFormat("%s %" PRIu32 " (%s)",
                                  DonaTextMissatge(msg_general::Costat_arc_ja_en_poligon).c_str(), a,
                                  "ParteixPoligon");
                return PARTICIO_FALLADA;
            }
        }
        const ENVOLUPANT &e = index->arcs[a].envolupant;
        env_tall.MinX = std::min(env_tall.MinX, e.MinX);
        env_tall.MaxX = std::max(env_tall.MaxX, e.MaxX);
        env_tall.MinY = std::min(env_tall.MinY, e.MinY);
        env_tall.MaxY = std::max(env_tall.MaxY, e.MaxY);
    }
    return SEGUEIX;
}

// Directions and the ends of each path.
int OrientaCaminsTall(CAMINS_TALL &ct)
{
    const REGISTRE_ARC *arcs = ct.index->arcs;
    const uint32_t *arcs_tall = ct.arcs_tall;
    ANALISI_PARTICIO *an = ct.an;
    an->direccions.assign(ct.n_tall, 0);
    std::vector<EXTREM_CAMI> &extrems = ct.extrems;
    extrems.resize(ct.n_camins);
    uint64_t k0 = 0;
    // The comma order matters: k0 has to advance by the length of path c before c itself moves on.
    for (uint32_t c = 0; c < ct.n_camins; k0 += ct.n_arcs_cami[c], c++)
    {
        const uint32_t n = ct.n_arcs_cami[c];
        const REGISTRE_ARC &a0 = arcs[arcs_tall[k0]];
        uint32_t actual;
        // The first arc has no predecessor to give its direction, so the second one decides. With
        // 5-8 followed by 8-9, node 5 is not on the second arc and the first is walked forward,
        // reaching 8. With 8-5 followed by 8-9, its start node 8 is the shared one, so it is
        // walked inverted. A lone arc goes forward.
        if (n < 2 || (a0.node_ini != arcs[arcs_tall[k0 + 1]].node_ini &&
                      a0.node_ini != arcs[arcs_tall[k0 + 1]].node_fi))
        {
            an->direccions[k0] = 0;
            actual = a0.node_fi;
        }
        else
        {
            an->direccions[k0] = ARC_INVERTIT;
            actual = a0.node_ini;
        }
        // The start is the end of the first arc opposite to the one the walk leaves by.
        extrems[c].inici = an->direccions[k0] ? a0.node_fi : a0.node_ini;
        // Each further arc must hold the node reached so far; the end it matches gives its
        // direction. A gap in the path is reported whatever `informa` says, since the caller built
        // the path wrongly.
        for (uint32_t j = 1; j < n; j++)
        {
            const REGISTRE_ARC &a = arcs[arcs_tall[k0 + j]];
            if (a.node_ini == actual)
            {
                an->direccions[k0 + j] = 0;
                actual = a.node_fi;
            }
            else if (a.node_fi == actual)
            {
                an->direccions[k0 + j] = ARC_INVERTIT;
                actual = a.node_ini;
            }
            else
            {
                ErrorIntern(__LINE__, MODUL_POLIGONS);
                return PARTICIO_FALLADA;
            }
        }
        extrems[c].fi = actual;
        if (actual == a0.node_ini)
        {
            an->tancament = 1;
            if (n > 1)
            {
                Informa(ct.informa, __LINE__);
                return PARTICIO_NO_PARTEIX;
            }
        }
    }
    return SEGUEIX;
}

// Room for the new polygon's record; the arc file opened and checked.
int ObreArcsParticio(CAMINS_TALL &ct)
{
    INDEX_TOPOLOGIC *index = ct.index;
    ANALISI_PARTICIO *an = ct.an;
    // The extra record is reserved before any file changes, so that EscriuPolParticio can copy P +
    // 1 records into the index without a reallocation that might fail halfway. n_poligons stays as
    // it was. Pointers into index->poligons taken before this call are no longer valid after it.
    auto *nous = static_cast<REGISTRE_POLIGON *>(
        realloc(index->poligons, sizeof(REGISTRE_POLIGON) * (index->n_poligons + 1ull)));
    // When realloc fails the old block is untouched and still belongs to the index, so nothing is
    // freed here.
    if (!nous)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes,
                            uint64_t(sizeof(REGISTRE_POLIGON) * (index->n_poligons + 1ull)));
        return PARTICIO_FALLADA;
    }
    index->poligons = nous;

    if (!ComprovaExtensioEdicio(ct.cami_arc, "arc")) return PARTICIO_FALLADA;
    an->f_arc = std::make_unique<FITXER_EDICIO>(ct.cami_arc, "rb");
    if (!*an->f_arc) return PARTICIO_FALLADA;
    if (!LlegeixCapcaleraEdicio(*an->f_arc, "arc", ct.cami_arc, &an->cap_arc)) return PARTICIO_FALLADA;
    // Besides the count, header bit 0x10 must agree with the presence of arcs_3d; with no arcs
    // there is nothing to compare.
    if (an->cap_arc.n_elements != index->n_arcs ||
        (index->n_arcs && ((an->cap_arc.indicadors & 0x10) != 0) != (index->arcs_3d != nullptr)))
    {
        MostraErrorIndexNoCoincideix(ct.cami_arc);
        return PARTICIO_FALLADA;
    }
    return SEGUEIX;
}

// Polygon i's list as the file holds it. False after the message.
bool LlegeixLlistaParticio(const CAMINS_TALL &ct, uint32_t i, std::vector<ENTRADA_LLISTA_ARCS> &l)
{
    const REGISTRE_POLIGON &p = ct.index->poligons[i];
    // Resizing also clears what an earlier polygon left when the vector is reused. A polygon
    // without arcs gives an empty list and reads nothing.
    l.resize(p.n_arcs);
    return p.n_arcs == 0 ||
           LlegeixEntradesEdicio(*ct.an->f_pol, ct.cami_pol, p.offset_arcs, l.data(), p.n_arcs);
}

// Polygon i's rings. False after the message.
bool LlegeixAnellsParticio(const CAMINS_TALL &ct, uint32_t i, ANELLS &r)
{
    return LlegeixAnellsPoligon(&r.p, &r.n, &r.n_anells, &r.cp, &r.ca, *ct.an->f_pol, &ct.index->poligons[i],
                                *ct.an->f_arc, ct.index->arcs) == 0;
}

// The polygon to split: the one given, else the polygon whose rings the first path touches (the one
// that holds the path when two do), else the one a closed arc lies in. A tolerant analysis puts a
// closed arc outside every polygon in the universal one (PARTICIO_FETA here).
int TriaPoligonParticio(CAMINS_TALL &ct, uint32_t poligon)
{
    INDEX_TOPOLOGIC *index = ct.index;
    ANALISI_PARTICIO *an = ct.an;
    const REGISTRE_ARC *arcs = index->arcs;
    const std::vector<EXTREM_CAMI> &extrems = ct.extrems;
    const uint32_t P = index->n_poligons;
    int64_t triat = -1;
    // Zero means that the polygon has to be searched for, so polygon 0 cannot be asked for by
    // number. The search starts at 0 and can still choose it.
    if (poligon != 0)
    {
        if (poligon >= P)
        {
            MostraErrorElementForaRang();
            return PARTICIO_FALLADA;
        }
        triat = poligon;
    }
    else
    {
        int64_t candidat = -1;
        std::vector<ENTRADA_LLISTA_ARCS> l;
        for (uint32_t i = 0; i < P && triat < 0; i++)
        {
            // A comparison in memory that spares reading the arc list of polygons away from the
            // cut.
            if (ClassificaEnvolupantsAmbMarge(&index->poligons[i].envolupant, &ct.env_tall,
                                              MARGE_ENVOLUPANT) == 0)
                continue;
            if (!LlegeixLlistaParticio(ct, i, l)) return PARTICIO_FALLADA;
            const std::vector<uint32_t> nodes =
                DonaNodesPoligon(l.data(), static_cast<uint32_t>(l.size()), arcs);
            // Only the first path takes part in the choice; ClassificaAnellsParticio checks the
            // ends of the others against the chosen polygon.
            const bool toca = std::any_of(
                nodes.begin(), nodes.end(),
                [&](uint32_t x) { return x == extrems[0].inici || (!an->tancament && x == extrems[0].fi); });
            if (!toca) continue;
            // A second polygon touched by the path makes the previous candidate prove that it
            // holds the path. If it does not, the new one takes its place untested. When polygons
            // 0, 4 and 7 are touched, 0 is tested on reaching 4, 4 on reaching 7, and 7 is
            // accepted if both fail.
            if (candidat >= 0)
            {
                ANELLS r;
                if (!LlegeixAnellsParticio(ct, static_cast<uint32_t>(candidat), r)) return PARTICIO_FALLADA;
                if (r.n_anells && EsTallDinsPoligon(r.p, r.n, r.n_anells, static_cast<uint32_t>(candidat),
                                                    ct.arcs_tall, ct.n_arcs_cami[0], *an->f_arc, arcs,
                                                    &index->poligons[candidat].envolupant) == 1)
                {
                    triat = candidat;
                    break;
                }
            }
            candidat = i;
        }
        // The last polygon touched wins without a geometric test, which covers the plain case of
        // just one being touched.
        if (triat < 0) triat = candidat;
    }
    if (triat < 0)
    {
        if (!an->tancament) return PARTICIO_FALLADA;
        // A closed arc that touches no ring: the polygon it lies in.
        std::vector<PUNT_2D> v;
        const REGISTRE_ARC &a0 = arcs[ct.arcs_tall[0]];
        // One vertex stands for the whole arc. This relies on arcs meeting only at nodes, so that
        // an arc touching no ring lies entirely on one side of it.
        if (!LlegeixVertexsEdicio(*an->f_arc, ct.cami_arc, a0.offset_vertexs, 1, v)) return PARTICIO_FALLADA;
        // Starts at 1 because polygon 0 is the fallback handled below when no other polygon
        // contains the vertex.
        for (uint32_t i = 1; i < P && triat < 0; i++)
        {
            if (ClassificaEnvolupantsAmbMarge(&index->poligons[i].envolupant, &ct.env_tall,
                                              MARGE_ENVOLUPANT) == 0)
                continue;
            ANELLS r;
            if (!LlegeixAnellsParticio(ct, i, r)) return PARTICIO_FALLADA;
            if (r.n_anells && EsPuntDinsPoligon(&r.p[0].x, r.n, r.n_anells, &v[0].x, nullptr, 0) == PUNT_DINS)
                triat = i;
        }
        if (triat < 0)
        {
            if (!ct.tolerant || P == 0)
            {
                Informa(ct.informa, __LINE__);
                return PARTICIO_NO_PARTEIX;
            }
            // No ring is touched, so llista_a stays empty and the complete list goes to llista_b.
            // Returning PARTICIO_FETA ends the analysis here and skips the sorting of rings.
            an->poligon = 0;
            if (!LlegeixLlistaParticio(ct, 0, an->llista)) return PARTICIO_FALLADA;
            an->llista_b = an->llista;
            return PARTICIO_FETA;
        }
    }
    an->poligon = static_cast<uint32_t>(triat);
    return SEGUEIX;
}

// The chosen polygon's rings sorted by the path ends they hold: the rings a path ends on to one
// list, the others to the other.
int ClassificaAnellsParticio(CAMINS_TALL &ct)
{
    ANALISI_PARTICIO *an = ct.an;
    const uint32_t n_camins = ct.n_camins;
    const std::vector<EXTREM_CAMI> &extrems = ct.extrems;
    if (!LlegeixLlistaParticio(ct, an->poligon, an->llista)) return PARTICIO_FALLADA;
    const std::vector<uint32_t> nodes =
        DonaNodesPoligon(an->llista.data(), static_cast<uint32_t>(an->llista.size()), ct.index->arcs);
    // The order of `nodes` must survive, since nodes[e] belongs to list entry e below; the binary
    // search works on a sorted copy. Path 0 is not tested because the search for the polygon
    // already used its ends.
    if (n_camins > 1)
    {
        std::vector<uint32_t> ordenats = nodes;
        std::sort(ordenats.begin(), ordenats.end());
        for (uint32_t c = 1; c < n_camins; c++)
            if (!std::binary_search(ordenats.begin(), ordenats.end(), extrems[c].inici) ||
                !std::binary_search(ordenats.begin(), ordenats.end(), extrems[c].fi))
            {
                Informa(ct.informa, __LINE__);
                return PARTICIO_NO_PARTEIX;
            }
    }

    // One pair for each touched ring. Only their number matters, in the acceptance test at the
    // end.
    std::vector<std::pair<SLOT, SLOT>> tocats;
    size_t primer = 0;
    // A ring may take at most two path ends; both slots are emptied when the ring closes.
    SLOT s[2];
    // The same unsuitable ring is a failure for a tolerant analysis and a plain "does not split"
    // otherwise.
    const int no_valid = ct.tolerant ? PARTICIO_FALLADA : PARTICIO_NO_PARTEIX;
    for (size_t e = 0; e < an->llista.size(); e++)
    {
        const ENTRADA_LLISTA_ARCS &x = an->llista[e];
        for (uint32_t c = 0; c < n_camins; c++)
            for (uint8_t extrem = 0; extrem < 2; extrem++)
            {
                const uint32_t node = extrem ? extrems[c].fi : extrems[c].inici;
                if (nodes[e] != node) continue;
                auto igual = [&](const SLOT &q)
                { return q.cami == c && q.extrem == extrem && q.node == node; };
                // A ring can pass through a node more than once, and the same path end must not
                // fill both slots. The two ends of a closed arc differ in `extrem`, so they do
                // fill both even though they share a node.
                if (igual(s[0]) || igual(s[1])) continue;
                // A third path end on one ring would leave more than the two pieces this code can
                // build.
                if (s[1].cami != SENSE_CAMI)
                {
                    Informa(ct.informa, __LINE__);
                    return PARTICIO_NO_PARTEIX;
                }
                (s[0].cami == SENSE_CAMI ? s[0] : s[1]) = SLOT{c, extrem, node};
                if (x.indicadors & ARC_ANELL_EXTERIOR)
                    an->exterior_tocat = true;
                else
                    an->forat_tocat = true;
            }
        // The list a ring belongs to is known only once all its entries have been seen, so nothing
        // is copied until the closing bit appears.
        if (!(x.indicadors & ARC_TANCA_ANELL)) continue;
        auto &desti = s[0].cami == SENSE_CAMI ? an->llista_b : an->llista_a;
        // A ring reached by a single path end is not divided. One path from the outer ring to a
        // hole leaves one end on each and is refused, whereas two such paths give each ring two
        // ends and are accepted.
        if (s[0].cami != SENSE_CAMI && s[1].cami == SENSE_CAMI)
        {
            Informa(ct.informa, __LINE__);
            return no_valid;
        }
        // Both ends of one path lie on the same hole at different nodes: the path and part of the
        // hole enclose the new polygon. This is allowed only when it is the sole path.
        if (s[0].cami != SENSE_CAMI && s[0].cami == s[1].cami && s[0].node != s[1].node &&
            !(x.indicadors & ARC_ANELL_EXTERIOR))
        {
            an->tancament = 2;
            if (n_camins > 1)
            {
                Informa(ct.informa, __LINE__);
                return no_valid;
            }
        }
        if (s[0].cami != SENSE_CAMI) tocats.push_back({s[0], s[1]});
        // Whole rings are copied in list order, so each keeps its closing bit on its last entry,
        // as RepartirForatsParticio needs.
        desti.insert(desti.end(), an->llista.begin() + static_cast<long>(primer),
                     an->llista.begin() + static_cast<long>(e) + 1);
        primer = e + 1;
        s[0] = s[1] = SLOT{};
    }
    // Without a closed shape and without the outer ring, the one remaining way to enclose an area
    // is a pair of holes joined by two paths: exactly two paths and two touched rings.
    if (an->tancament == 0 && !an->exterior_tocat && (n_camins != 2 || tocats.size() != 2))
    {
        Informa(ct.informa, __LINE__);
        return PARTICIO_NO_PARTEIX;
    }
    return PARTICIO_FETA;
}

// The arcs of the first path with their directions (flipped with `inverteix`), bit 0x01 with
// `exterior`, 0x02 on the last, oriented for their kind.
bool PosaCami(std::vector<ENTRADA_LLISTA_ARCS> &llista, const uint32_t *arcs_tall, uint32_t n,
              const std::vector<uint8_t> &direccions, bool inverteix, bool exterior, FILE *f_arc,
              const REGISTRE_ARC *arcs)
{
    // The new ring is appended after whatever the list holds. Its address is taken only after the
    // last push_back, since growing the vector may move the entries.
    const size_t ini = llista.size();
    for (uint32_t k = 0; k < n; k++)
        llista.push_back({static_cast<uint8_t>((direccions[k] ^ (inverteix ? ARC_INVERTIT : 0)) |
                                               (exterior ? ARC_ANELL_EXTERIOR : 0)),
                          arcs_tall[k]});
    llista.back().indicadors |= ARC_TANCA_ANELL;
    // Only result 2 of OrientaAnell counts as a failure.
    return OrientaAnell(&llista[ini], n, exterior ? 1 : 0, f_arc, arcs) != 2;
}

// A number read from a cell of a record buffer; false when it does not read as one.
bool LlegeixNombre(const BASE_DADES_XP *bd, uint32_t camp, const char *registre, double *v)
{
    // A field number equal to ncamps is how this code says "no such field", so it gives false
    // instead of reading past the field array.
    if (camp >= bd->ncamps) return false;
    const CAMP_BD_XP &c = bd->Camp[camp];
    // Cells sit side by side in the record with no terminator; without the copy strtod could run
    // on into the next cell.
    std::string s(registre + c.BytesAcumulats, c.BytesPerCamp);
    char *fi = nullptr;
    *v = strtod(s.c_str(), &fi);
    return fi != s.c_str() && s.find_first_not_of(' ') != std::string::npos;
}

// The new record of one polygon and the figures that go only to the table. The `_e` values stay 0
// unless a transformation is given.
struct MESURES
{
    REGISTRE_POLIGON r{};
    uint32_t n_vertexs = 0;
    double perimetre_e = 0, area_e = 0;
};

// Measures and counts of a polygon into a record buffer.
void PosaMesures(const BASE_DADES_XP *bd, char *reg, const MESURES &m, const uint32_t *c)
{
    // The order of `c` is fixed by the DonaCampsTopologicsPoligon call in EscriuTaulaParticio:
    // vertices, perimeter, its `_e` value, area, its `_e` value, arcs, outer rings.
    PosaEnterRegistre(bd, c[0], reg, m.n_vertexs);
    PosaRealRegistre(bd, c[1], reg, m.r.perimetre);
    PosaRealRegistre(bd, c[2], reg, m.perimetre_e);
    PosaRealRegistre(bd, c[3], reg, m.r.area);
    PosaRealRegistre(bd, c[4], reg, m.area_e);
    PosaEnterRegistre(bd, c[5], reg, m.r.n_arcs);
    PosaEnterRegistre(bd, c[6], reg, m.r.n_anells_exteriors);
}

// A split after its analysis: the lists of the polygon that stays (vell) and of the new one
// (nova), and the measures of both.
struct PARTICIO_POLIGON
{
    // Held by reference: the analysis must outlive this object, and tracing works directly on its
    // llista_a.
    ANALISI_PARTICIO &an;
    INDEX_TOPOLOGIC *index;
    const char *cami_pol, *cami_arc;
    const uint32_t *arcs_tall;
    uint32_t n_primer;
    uint8_t illa;
    // The polygon being split, then the numbers of polygons and arcs before the split. P is
    // therefore also the number that the new polygon receives, and it must not be read again from
    // the index once that has been updated.
    uint32_t i, P, N;
    bool nou; // a new polygon comes out
    std::vector<ENTRADA_LLISTA_ARCS> vell{}, nova{};
    MESURES m_vell{}, m_nou{};
};

// The outer rings of both polygons traced through the touched rings and the cutting arcs (or the
// first path laid as a ring). False after the message.
bool TracaAnellsParticio(PARTICIO_POLIGON &pt, FILE *f_arc, FILE *f_nod)
{
    ANALISI_PARTICIO &an = pt.an;
    const REGISTRE_ARC *arcs = pt.index->arcs;
    const uint8_t illa = pt.illa;
    const bool nou = pt.nou;
    std::vector<ENTRADA_LLISTA_ARCS> &vell = pt.vell, &nova = pt.nova;
    std::vector<uint32_t> buffer_node;
    // Appends one ring to `desti`, traced from entry `inici` of the pool; `exterior` tells which
    // kind of ring to follow. The node buffer is shared between calls.
    auto traca = [&](std::vector<ENTRADA_LLISTA_ARCS> &desti, uint32_t inici, bool exterior)
    {
        return RecorreAnellPerAngleMinim(desti, an.llista_a, inici, exterior ? 1 : 0, arcs, pt.index->nodes,
                                         f_arc, f_nod, buffer_node) == 0;
    };
    if (!illa && an.exterior_tocat)
    {
        // Starting on an arc of the old outer ring ties this first trace to the polygon that keeps
        // its number; the pool also holds cutting arcs, which could belong to either.
        auto it =
            std::find_if(an.llista_a.begin(), an.llista_a.end(),
                         [](const ENTRADA_LLISTA_ARCS &e) { return e.indicadors & ARC_ANELL_EXTERIOR; });
        if (it == an.llista_a.end())
        {
            ErrorIntern(__LINE__, MODUL_POLIGONS);
            return false;
        }
        if (!traca(vell, static_cast<uint32_t>(it - an.llista_a.begin()), true)) return false;
    }
    // Untouched outer rings stay with the old polygon and go in before its untouched holes, which
    // RepartirForatsParticio adds later.
    for (const ENTRADA_LLISTA_ARCS &e : an.llista_b)
        if (e.indicadors & ARC_ANELL_EXTERIOR) vell.push_back(e);
    if (!an.exterior_tocat && an.forat_tocat && !an.llista_a.empty())
    {
        // The arc that reaches highest must lie on the outside of the group formed by the holes
        // and paths, so a trace from it can follow the outline instead of an inner face. On a tie
        // the first one stays: with tops 10, 25 and 25, entry 1 is used.
        size_t m = 0;
        for (size_t k = 1; k < an.llista_a.size(); k++)
            if (arcs[an.llista_a[k].arc].envolupant.MaxY > arcs[an.llista_a[m].arc].envolupant.MaxY) m = k;
        if (!traca(vell, static_cast<uint32_t>(m), false)) return false;
    }
    // The path touches no ring, so for the polygon that stays it becomes a new hole.
    if (!an.exterior_tocat && !an.forat_tocat &&
        !PosaCami(vell, pt.arcs_tall, pt.n_primer, an.direccions, false, false, f_arc, arcs))
        return false;
    if (nou && !illa)
    {
        // A closed arc is by itself the outer ring of the new polygon, so there is nothing to
        // trace.
        if (an.tancament == 1)
        {
            if (!PosaCami(nova, pt.arcs_tall, pt.n_primer, an.direccions, false, true, f_arc, arcs))
                return false;
        }
        else if (an.llista_a.empty() || !traca(nova, 0, true))
        {
            if (an.llista_a.empty()) ErrorIntern(__LINE__, MODUL_POLIGONS);
            return false;
        }
    }
    if (nou && illa && !PosaCami(nova, pt.arcs_tall, pt.n_primer, an.direccions, true, true, f_arc, arcs))
        return false;
    return true;
}

// The untouched holes: to the new polygon when its rings hold their first vertex, else they
// stay (the universal polygon's boundary never goes to an island). False after the message.
bool RepartirForatsParticio(PARTICIO_POLIGON &pt, FILE *f_arc)
{
    const std::vector<ENTRADA_LLISTA_ARCS> &llista_b = pt.an.llista_b;
    const REGISTRE_ARC *arcs = pt.index->arcs;
    // The rings of the new polygon are built once, when the first untouched hole needs them. At
    // that moment `nova` holds just its outer ring, so holes handed over later do not alter the
    // test.
    ANELLS anells_nou;
    bool construits = false;
    for (size_t k = 0; k < llista_b.size();)
    {
        size_t fi = k;
        // Finds the entry that closes the ring. With k = 2 and the closing bit on entry 4, fi ends
        // as 5 and the ring is entries 2 to 4. The limit below covers a list whose last ring has
        // no closing bit.
        while (fi < llista_b.size() && !(llista_b[fi].indicadors & ARC_TANCA_ANELL))
            fi++;
        fi = std::min(fi + 1, llista_b.size());
        // The first entry tells the kind of the whole ring. Outer rings were already placed by
        // TracaAnellsParticio and would be duplicated if added here.
        if (llista_b[k].indicadors & ARC_ANELL_EXTERIOR)
        {
            k = fi;
            continue;
        }
        bool al_nou = false;
        if (pt.nou)
        {
            if (!construits)
            {
                if (ConstrueixAnellsLlistaArcs(&anells_nou.p, &anells_nou.n, &anells_nou.n_anells,
                                               &anells_nou.cp, &anells_nou.ca, pt.nova.data(),
                                               static_cast<uint32_t>(pt.nova.size()), f_arc, arcs) != 0)
                    return false;
                construits = true;
            }
            std::vector<PUNT_2D> v;
            const REGISTRE_ARC &a = arcs[llista_b[k].arc];
            if (!LlegeixVertexsEdicio(f_arc, pt.cami_arc, a.offset_vertexs, 1, v)) return false;
            // An untouched hole lies wholly inside or outside the new outer ring, so its first
            // vertex decides. The count is tested first because without rings there is no vertex
            // array to point at.
            al_nou = anells_nou.n_anells &&
                     EsPuntDinsPoligon(&anells_nou.p[0].x, anells_nou.n, anells_nou.n_anells, &v[0].x,
                                       nullptr, 0) == PUNT_DINS;
        }
        auto &desti = al_nou ? pt.nova : pt.vell;
        desti.insert(desti.end(), llista_b.begin() + static_cast<long>(k),
                     llista_b.begin() + static_cast<long>(fi));
        k = fi;
    }
    return true;
}

// The ".pol": records (one more with a new polygon), polygon i's list resized in place, the new
// list after the last one, the sides of every entry of both lists. 0 done, else the result.
int EscriuPolParticio(PARTICIO_POLIGON &pt, const REGISTRE_POLIGON &abans, FITXERS_CANVIATS &canviats)
{
    INDEX_TOPOLOGIC *index = pt.index;
    const char *cami_pol = pt.cami_pol;
    FILE *f_pol = *pt.an.f_pol;
    const uint32_t i = pt.i, P = pt.P, N = pt.N;
    const bool nou = pt.nou;
    const std::vector<ENTRADA_LLISTA_ARCS> &vell = pt.vell, &nova = pt.nova;
    uint64_t mida = 0;
    if (!DonaMidaPolEdicio(f_pol, cami_pol, &mida)) return PARTICIO_FALLADA;
    // The file is a 48-byte header, 8 bytes of sides per arc, 64 bytes per record and then the arc
    // lists. With 10 arcs and 3 polygons the records start at 128 and the lists at 320.
    const uint64_t ini_regs = 48 + 8ull * N, ini_llistes = ini_regs + 64ull * P;
    const uint64_t m_abans = MidaLlistaPol(abans.n_arcs),
                   m_ara = MidaLlistaPol(static_cast<uint32_t>(vell.size()));
    uint64_t fi_llistes = ini_llistes;
    // Lists need not follow the order of the polygons, so the end is the furthest one reached by
    // any of them.
    for (uint32_t k = 0; k < P; k++)
        fi_llistes = std::max<uint64_t>(fi_llistes, index->poligons[k].offset_arcs +
                                                        MidaLlistaPol(index->poligons[k].n_arcs));
    // The offsets come from the index and are about to drive the rewriting, so they must fall
    // inside the list area and the file before anything is changed.
    if (abans.offset_arcs < ini_llistes || abans.offset_arcs + m_abans > mida || fi_llistes > mida)
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return PARTICIO_FALLADA;
    }
    // Signed, because the list of the polygon that stays may become shorter than before.
    const int64_t delta = static_cast<int64_t>(m_ara) - static_cast<int64_t>(m_abans);
    // An upper bound on the growth: shrinking is not credited and the 64 bytes of a record are
    // counted even when no polygon is added. Offsets are stored in 32 bits.
    if (!CapDinsLimitEdicio(mida,
                            64 + (delta > 0 ? delta : 0) + MidaLlistaPol(static_cast<uint32_t>(nova.size()))))
        return PARTICIO_FALLADA;
    // All changes go to a copy, so the index still describes the file if a step before the
    // rewriting fails.
    std::vector<REGISTRE_POLIGON> regs(index->poligons, index->poligons + P);
    for (uint32_t k = 0; k < P; k++)
    {
        // A new record pushes every list 64 bytes on, and lists behind polygon i also move by
        // delta. The comparison uses the old offsets, not the shifted ones. Lists at 320, 340 and
        // 360 with i the second and delta 10 go to 384, 404 and 434.
        if (nou) regs[k].offset_arcs += 64;
        if (k != i && index->poligons[k].offset_arcs > abans.offset_arcs)
            regs[k].offset_arcs = static_cast<uint32_t>(regs[k].offset_arcs + delta);
    }
    // The measured record has no position of its own; without this line the computed record would
    // lose the place of its list.
    pt.m_vell.r.offset_arcs = regs[i].offset_arcs;
    regs[i] = pt.m_vell.r;
    if (nou)
    {
        // The new list goes where the old lists ended, after that point has moved by the new
        // record and the resized list.
        pt.m_nou.r.offset_arcs = static_cast<uint32_t>(fi_llistes + 64 + delta);
        regs.push_back(pt.m_nou.r);
    }
    std::vector<uint32_t> costats(2ull * N);
    if (N && !LlegeixU32Edicio(f_pol, cami_pol, 48, costats.data(), costats.size())) return PARTICIO_FALLADA;
    for (const ENTRADA_LLISTA_ARCS &e : vell)
    {
        // Each arc has two consecutive side numbers: an entry walked forward claims the second and
        // an inverted one the first. Arc 7 gives subscript 15 forward and 14 inverted.
        const size_t c = 2ull * e.arc + ((e.indicadors & ARC_INVERTIT) ? 0 : 1);
        costats[c] = i;
        // With no new polygon the other side of each arc is set to 0; c ^ 1 swaps the two sides,
        // 14 with 15.
        if (!nou) costats[c ^ 1] = 0;
    }
    for (const ENTRADA_LLISTA_ARCS &e : nova)
        costats[2ull * e.arc + ((e.indicadors & ARC_INVERTIT) ? 0 : 1)] = P;

    auto bytes_llista = [](std::vector<uint8_t> &b, const std::vector<ENTRADA_LLISTA_ARCS> &l)
    {
        // An entry takes five bytes, the flags and then the arc number; whatever the list size
        // adds beyond them stays zero.
        b.assign(MidaLlistaPol(static_cast<uint32_t>(l.size())), 0);
        for (size_t q = 0; q < l.size(); q++)
        {
            b[5 * q] = l[q].indicadors;
            kxle::PosaU32(&b[5 * q + 1], l[q].arc);
        }
    };
    // The plan walks the old file from start to end as kept and replaced stretches without gaps,
    // which is what moves the lists. Empty kept stretches are not added.
    PLA_FITXER pla;
    pla.Conserva(0, 48);
    auto &b_costats = pla.Substitueix(48, 8ull * N, 8ull * N);
    for (size_t k = 0; k < costats.size(); k++)
        kxle::PosaU32(&b_costats[4 * k], costats[k]);
    auto &b_regs = pla.Substitueix(ini_regs, 64ull * P, 64ull * regs.size());
    for (size_t k = 0; k < regs.size(); k++)
        PosaRegistrePoligon(&b_regs[64 * k], regs[k]);
    if (abans.offset_arcs > ini_llistes) pla.Conserva(ini_llistes, abans.offset_arcs - ini_llistes);
    bytes_llista(pla.Substitueix(abans.offset_arcs, m_abans, m_ara), vell);
    if (fi_llistes > abans.offset_arcs + m_abans)
        pla.Conserva(abans.offset_arcs + m_abans, fi_llistes - abans.offset_arcs - m_abans);
    // Replaces zero old bytes, which makes it an insertion at the end of the lists.
    if (nou)
        bytes_llista(pla.Substitueix(fi_llistes, 0, MidaLlistaPol(static_cast<uint32_t>(nova.size()))), nova);
    // Whatever the file holds after its lists is carried along unchanged.
    if (mida > fi_llistes) pla.Conserva(fi_llistes, mida - fi_llistes);
    pla.Calcula();
    // The file is registered as changed before the first write, so a failure during the rewriting
    // is already covered by Falla.
    if (!canviats.Afegeix(cami_pol) || !pla.Executa(f_pol, cami_pol)) return canviats.Falla();
    // Done only after the file has been rewritten. The P + 1 records fit because ObreArcsParticio
    // reserved the room.
    std::copy(regs.begin(), regs.end(), index->poligons);
    index->n_poligons = static_cast<uint32_t>(regs.size());
    // The plan kept the old header, which still has the previous count, so it is written again
    // when a record was added.
    if (nou)
    {
        pt.an.cap_pol.n_elements = index->n_poligons;
        if (EscriuCapcaleraVector(f_pol, &pt.an.cap_pol) != 0)
        {
            MostraErrorEscriptura(cami_pol);
            return canviats.Falla();
        }
    }
    // A failed close counts as a failed write, because buffered data may reach the disk only at
    // that point.
    if (pt.an.f_pol->Tanca() != 0) return canviats.Falla();
    return 0;
}

// The polygon table: polygon i's records take the measures of the polygon that stays, and with a
// new polygon each is copied for it with its measures; the shared field is split by area.
int EscriuTaulaParticio(PARTICIO_POLIGON &pt, const REGISTRE_POLIGON &abans, FITXERS_CANVIATS &canviats,
                        BASE_DADES_XP *taula_pol, uint32_t n_registres, char **registres,
                        uint32_t camp_repartit, const TRANSFORMACIO_SR *transformacio)
{
    const uint32_t i = pt.i, P = pt.P;
    const bool nou = pt.nou;
    const MESURES &m_vell = pt.m_vell, &m_nou = pt.m_nou;
    // Before the split the layer held only polygon 0 and is not self-contained, so the ratios are
    // not taken from the plain areas and start at 1 for both polygons.
    const bool nomes_universal = !(pt.an.cap_pol.indicadors & 0x20) && P == 1;
    TAULA_EDICIO t(pt.cami_pol, taula_pol, nullptr);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return PARTICIO_FALLADA;
    if (bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return PARTICIO_FALLADA;
    }
    uint32_t c[7];
    if (DonaCampsTopologicsPoligon(t.handle(), &c[0], &c[1], transformacio ? &c[2] : nullptr, &c[3],
                                   transformacio ? &c[4] : nullptr, &c[5], &c[6]) != 0)
        return PARTICIO_FALLADA;
    // ncamps stands for "no such field", the value that LlegeixNombre and the test on c[4] below
    // recognise.
    if (!transformacio) c[2] = c[4] = bd->ncamps;
    if (!canviats.Afegeix(bd->NomFitxer)) return canviats.Falla();
    uint32_t eixamplat = 0;
    // P is the highest number that will be written in this field. The fields are fitted to their
    // new values before the data is opened and before the record buffer is sized.
    if (!AjustaCampNumericRegistres(bd, bd->IdGrafic, P, n_registres, registres, &eixamplat, 0))
        return PARTICIO_FALLADA;
    if (!AjustaCampNumericRegistres(bd, c[0], std::max(m_vell.n_vertexs, m_nou.n_vertexs), n_registres,
                                    registres, &eixamplat, 0) ||
        !AjustaCampNumericRegistres(bd, c[5], std::max(m_vell.r.n_arcs, m_nou.r.n_arcs), n_registres,
                                    registres, &eixamplat, 0) ||
        !AjustaCampNumericRegistres(bd, c[6],
                                    std::max(m_vell.r.n_anells_exteriors, m_nou.r.n_anells_exteriors),
                                    n_registres, registres, &eixamplat, 0))
        return PARTICIO_TAULA_FALLADA;
    if (!t.ObreDades()) return PARTICIO_FALLADA;
    uint32_t primer = 0, n = 0;
    if (CercaRegistresElement(bd, i, &primer, &n) != 0) return PARTICIO_FALLADA;
    // Sized after the fields have been adjusted, since that can change the length of a record.
    std::vector<char> reg(bd->BytesPerRegistre + 1ull, ' ');
    double r_vell = 1, r_nou = 1, area_abans = abans.area;
    // Shares of the original area. An area of 200 split into 150 and 50 gives 0.75 and 0.25, so a
    // shared value of 80 becomes 60 and 20. A zero area would divide by zero, so the ratios then
    // stay at 1.
    if (!nomes_universal && area_abans != 0)
    {
        r_vell = m_vell.r.area / area_abans;
        r_nou = m_nou.r.area / area_abans;
    }
    // About 5.6e-15. When the old area is not above this, the shared field is set to 0 in both
    // polygons.
    const double zero = 25 * std::numeric_limits<double>::epsilon();
    for (uint32_t k = 0; k < n; k++)
    {
        if (LlegeixRegistreDBF(bd, primer + k, reg.data()) != 1) return PARTICIO_FALLADA;
        // The stored area in c[4] is a better base when present, compared with the new `_e` areas.
        // It must be read before PosaMesures overwrites the cell. The first record sets the ratios
        // for all the others.
        if (k == 0 && c[4] < bd->ncamps)
        {
            double ae = 0;
            if (LlegeixNombre(bd, c[4], reg.data(), &ae) && ae != 0)
            {
                area_abans = ae;
                r_vell = m_vell.area_e / ae;
                r_nou = m_nou.area_e / ae;
            }
        }
        PosaMesures(bd, reg.data(), m_vell, c);
        double valor = 0;
        // The original value is kept in `valor` because the same buffer is overwritten twice, and
        // both shares must start from it. A cell that does not read as a number is left alone and
        // copied as it is.
        const bool repartit =
            camp_repartit < bd->ncamps && LlegeixNombre(bd, camp_repartit, reg.data(), &valor);
        if (repartit)
            PosaRealRegistre(bd, camp_repartit, reg.data(),
                             std::fabs(area_abans) > zero ? valor * r_vell : 0);
        if (EscriuRegistreDBF(bd, primer + k, reg.data()) != 1) return PARTICIO_FALLADA;
        if (!nou) continue;
        // The buffer already written for the old polygon now becomes the new polygon's record, so
        // fields not set here carry over unchanged.
        PosaEnterRegistre(bd, bd->IdGrafic, reg.data(), P);
        PosaMesures(bd, reg.data(), m_nou, c);
        if (repartit)
            PosaRealRegistre(bd, camp_repartit, reg.data(), std::fabs(area_abans) > zero ? valor * r_nou : 0);
        // Appending at the end leaves primer + k valid for the records still to be read. It also
        // keeps a table ordered by IdGrafic in order, since P is the highest number.
        if (EscriuRegistreDBF(bd, bd->nregistres, reg.data()) != 1) return PARTICIO_FALLADA;
        bd->nregistres++;
    }
    // The record count is written once, after all the copies; a polygon without records adds none
    // and leaves the header alone.
    if (nou && n && EscriuNRegistresDBF(bd) != 1) return PARTICIO_FALLADA;
    if (t.TancaDades() != 0) return PARTICIO_FALLADA;
    return PARTICIO_FETA;
}
} // namespace

std::vector<uint32_t> DonaNodesPoligon(const ENTRADA_LLISTA_ARCS *e, uint32_t n, const REGISTRE_ARC *arcs)
{
    std::vector<uint32_t> r(n);
    // Entry k gives the node where its arc starts in the walking direction: an arc from node 3 to
    // node 9 gives 3 forward and 9 inverted. Positions match the list, which
    // ClassificaAnellsParticio depends on.
    for (uint32_t k = 0; k < n; k++)
        r[k] = (e[k].indicadors & ARC_INVERTIT) ? arcs[e[k].arc].node_fi : arcs[e[k].arc].node_ini;
    return r;
}

int EsTallDinsPoligon(const PUNT_2D *vertexs, const uint32_t *n_vertexs_anell, uint32_t n_anells,
                      uint32_t candidat, const uint32_t *arcs_tall, uint32_t n, FILE *f_arc,
                      const REGISTRE_ARC *arcs, const ENVOLUPANT *env)
{
    ENVOLUPANTS_MULTINIVELL em{};
    // The envelopes serve the many point tests below and are released on each way out, even when
    // creating them fails. Such a failure, like a failed read, gives the same 0 as a cut that is
    // not inside.
    if (!CreaEnvolupantsMultinivell(&em, &vertexs[0].x, n_vertexs_anell, n_anells))
    {
        AlliberaEnvolupantsMultinivell(&em);
        return 0;
    }
    int r = 1;
    std::vector<PUNT_2D> v;
    for (uint32_t k = 0; k < n && r; k++)
    {
        const REGISTRE_ARC &a = arcs[arcs_tall[k]];
        // Polygon 0 skips this test because it lies outside its own rings, so their envelope does
        // not limit it.
        if (candidat != 0 && (a.envolupant.MaxX + MARGE_ENVOLUPANT < env->MinX ||
                              env->MaxX + MARGE_ENVOLUPANT < a.envolupant.MinX ||
                              a.envolupant.MaxY + MARGE_ENVOLUPANT < env->MinY ||
                              env->MaxY + MARGE_ENVOLUPANT < a.envolupant.MinY))
        {
            r = 0;
            break;
        }
        if (!LlegeixVertexsEdicio(f_arc, "", a.offset_vertexs, a.n_vertexs, v))
        {
            r = 0;
            break;
        }
        auto prova = [&](const PUNT_2D &p)
        {
            const int d = EsPuntDinsPoligon(&vertexs[0].x, n_vertexs_anell, n_anells, &p.x, &em,
                                            candidat == 0 ? MARGE_ENVOLUPANT : 0.0);
            // The sense is reversed for polygon 0, where a point strictly inside the rings is the
            // wrong place. In both cases a point on the boundary passes, as it must, because the
            // path ends there.
            return candidat == 0 ? d != PUNT_DINS : d != PUNT_FORA;
        };
        for (size_t i = 0; i < v.size() && r; i++)
            if (!prova(v[i])) r = 0;
        // Midpoints catch what vertices miss: a straight segment across a notch has both ends on
        // the ring but its middle outside.
        for (size_t i = 0; i + 1 < v.size() && r; i++)
            if (!prova(PUNT_2D{(v[i].x + v[i + 1].x) * 0.5, (v[i].y + v[i + 1].y) * 0.5})) r = 0;
    }
    AlliberaEnvolupantsMultinivell(&em);
    return r;
}

int ParteixPoligon(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall,
                   const uint32_t *n_arcs_cami, uint32_t n_camins, INDEX_TOPOLOGIC *index, bool informa,
                   ANALISI_PARTICIO *an, uint32_t poligon, uint32_t tolerant)
{
    if (!index || !an || !cami_pol || !cami_arc || n_camins == 0 || !arcs_tall || !n_arcs_cami)
    {
        ErrorIntern(__LINE__, MODUL_POLIGONS);
        return PARTICIO_FALLADA;
    }
    CAMINS_TALL ct{cami_pol, cami_arc, arcs_tall, n_arcs_cami, n_camins, index, informa, an, tolerant};
    // The order is fixed: arc numbers are checked before they are used as subscripts, path ends
    // are needed to choose the polygon, and the arc file must be open for the geometric tests.
    if (int r = ComprovaCaminsTall(ct); r != SEGUEIX) return r;
    if (int r = OrientaCaminsTall(ct); r != SEGUEIX) return r;
    if (int r = ObreArcsParticio(ct); r != SEGUEIX) return r;
    if (int r = TriaPoligonParticio(ct, poligon); r != SEGUEIX) return r;
    return ClassificaAnellsParticio(ct);
}

int EsPotPartirPoligon(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall,
                       const uint32_t *n_arcs_cami, uint32_t n_camins, INDEX_TOPOLOGIC *index,
                       uint32_t poligon, uint32_t tolerant)
{
    // The local analysis closes its files when it goes out of scope. The call still leaves room
    // for one more record in the index, so index->poligons may have moved.
    ANALISI_PARTICIO an;
    return ParteixPoligon(cami_pol, cami_arc, arcs_tall, n_arcs_cami, n_camins, index, false, &an, poligon,
                          tolerant);
}

int TallaPoligonAmbArcs(const char *cami_pol, const char *cami_arc, const uint32_t *arcs_tall,
                        const uint32_t *n_arcs_cami, uint32_t n_camins, uint8_t illa,
                        BASE_DADES_XP *taula_pol, uint32_t n_registres, char **registres,
                        uint32_t camp_repartit, const TRANSFORMACIO_SR *transformacio, INDEX_TOPOLOGIC *index,
                        uint32_t /*no_llegit*/, uint32_t poligon, uint32_t tolerant)
{
    ANALISI_PARTICIO an;
    int r = ParteixPoligon(cami_pol, cami_arc, arcs_tall, n_arcs_cami, n_camins, index, !tolerant, &an,
                           poligon, tolerant);
    if (r != 0) return r;
    // Borrowed from the analysis; unusable once an.f_arc is closed further down.
    FILE *f_arc = *an.f_arc;
    const REGISTRE_ARC *arcs = index->arcs;
    const uint32_t i = an.poligon, P = index->n_poligons, N = index->n_arcs;
    const bool autonom = (an.cap_pol.indicadors & 0x20) != 0;
    // In a self-contained layer a path that touches no ring only opens a hole, and no polygon is
    // added. In every other case there is a new one.
    const bool nou = !(autonom && !an.exterior_tocat && !an.forat_tocat);
    PARTICIO_POLIGON pt{an, index, cami_pol, cami_arc, arcs_tall, n_arcs_cami[0], illa, i, P, N, nou};

    // The pool: the touched rings and every cutting arc once in each direction, by arc number.
    uint64_t n_tall = an.direccions.size();
    // The arcs of a touched ring are in the pool in one direction and so serve one polygon, while
    // a cutting arc borders both and is needed both ways.
    for (uint64_t k = 0; k < n_tall; k++)
    {
        an.llista_a.push_back({an.direccions[k], arcs_tall[k]});
        an.llista_a.push_back({static_cast<uint8_t>(an.direccions[k] ^ ARC_INVERTIT), arcs_tall[k]});
    }
    // Puts both directions of an arc side by side; being stable, it keeps the analysed direction
    // ahead of its opposite for a cutting arc.
    std::stable_sort(an.llista_a.begin(), an.llista_a.end(),
                     [](const ENTRADA_LLISTA_ARCS &a, const ENTRADA_LLISTA_ARCS &b)
                     { return a.arc < b.arc; });

    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    const std::string cami_nod = std::string(base) + ".nod";
    FITXER_EDICIO f_nod(cami_nod.c_str(), "rb");
    if (!f_nod) return PARTICIO_FALLADA;
    CAPCALERA_VECTOR cap_nod{};
    if (!LlegeixCapcaleraEdicio(f_nod, "nod", cami_nod.c_str(), &cap_nod)) return PARTICIO_FALLADA;
    // Tracing looks up nodes in this file through the index, so both must hold the same number of
    // nodes.
    if (cap_nod.n_elements != index->n_nodes)
    {
        MostraErrorIndexNoCoincideix(cami_nod.c_str());
        return PARTICIO_FALLADA;
    }
    // Tracing has to come first: the holes are shared out by testing them against the rings it
    // leaves in `nova`.
    if (!TracaAnellsParticio(pt, f_arc, f_nod) || !RepartirForatsParticio(pt, f_arc)) return PARTICIO_FALLADA;

    // The records of both polygons.
    const REGISTRE_POLIGON abans = index->poligons[i];
    MESURES &m_vell = pt.m_vell, &m_nou = pt.m_nou;
    if (CalculaRegistrePoligon(&m_vell.r, &m_vell.n_vertexs, transformacio ? &m_vell.perimetre_e : nullptr,
                               transformacio ? &m_vell.area_e : nullptr, transformacio, pt.vell.data(),
                               static_cast<uint32_t>(pt.vell.size()), arcs, f_arc, false) != 0)
        return PARTICIO_FALLADA;
    if (nou &&
        CalculaRegistrePoligon(&m_nou.r, &m_nou.n_vertexs, transformacio ? &m_nou.perimetre_e : nullptr,
                               transformacio ? &m_nou.area_e : nullptr, transformacio, pt.nova.data(),
                               static_cast<uint32_t>(pt.nova.size()), arcs, f_arc, false) != 0)
        return PARTICIO_FALLADA;
    // Measuring was the last use of the arc and node files; from here on only the polygon file and
    // the table are touched.
    an.f_arc->Tanca();
    f_nod.Tanca();

    FITXERS_CANVIATS canviats;
    // The table is updated only after the ".pol" file and the index hold the new polygon, whose
    // number P its records will carry.
    if (int e = EscriuPolParticio(pt, abans, canviats)) return e;
    return EscriuTaulaParticio(pt, abans, canviats, taula_pol, n_registres, registres, camp_repartit,
                               transformacio);
}
