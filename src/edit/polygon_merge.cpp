/*
 * Merges two polygons of a topological layer into the one with the lower number and removes the
 * other, across the ".pol", the polygon table and the in-memory index. The arc lists of both are
 * read into FUSIO, the arcs they share are dropped, and the rest is copied or traced node by node
 * into new rings. The merged record is then computed, and only after that are the ".pol" and the
 * table written, in that order. FUSIO carries the state from step to step, so each step relies on
 * the earlier ones having run. A list of polygons is merged as a chain of such pairs.
 */
#include "edit/polygon_merge.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "edit/arc_ends.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/edit_names.h"
#include "edit/element_records.h"
#include "edit/layer_records.h"
#include "edit/layout_plan.h"
#include "edit/polygon_records.h"
#include "edit/polygon_support.h"
#include "edit/topological_fields.h"
#include "edit/undo_records.h"
#include "general/byte_moves.h"
#include "general/little_endian.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "vector/node_geometry.h"
#include "vector/plane_geometry.h"
#include "vector/record_bytes.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Kept apart from 1, which FusionaDosPoligons returns for polygons that share no arc:
// FusionaLlistaPoligons stops on this value but goes on after a 1.
const int FUSIO_FALLADA = 2;

// An arc-list entry with the number of its ring (counted over both lists) and its list.
struct ENTRADA_TREBALL
{
    uint8_t indicadors;
    uint32_t arc;
    uint32_t anell;
    // 0 for the list of p1, 1 for that of p2, whichever of the two is kept.
    uint8_t llista;
};

// The number held in a table cell, or 0 when the field is out of range or the cell holds no
// number. Callers use the range check to pass a field that may be absent, given as -1 or as
// ncamps.
double NombreCella(const BASE_DADES_XP *bd, int32_t camp, const uint8_t *r, bool *ok = nullptr)
{
    if (ok) *ok = false;
    if (camp < 0 || static_cast<uint32_t>(camp) >= bd->ncamps) return 0;
    const CAMP_BD_XP &c = bd->Camp[camp];
    // The cell has no terminator of its own, so it is copied first; otherwise strtod could run on
    // into the digits of the next field.
    std::string s(reinterpret_cast<const char *>(r) + c.BytesAcumulats, c.BytesPerCamp);
    char *fi = nullptr;
    double v = strtod(s.c_str(), &fi);
    if (fi == s.c_str()) return 0;
    if (ok) *ok = true;
    return v;
}

bool CampsIguals(const BASE_DADES_XP *bd, const uint8_t *a, const uint8_t *b, uint32_t camp)
{
    const CAMP_BD_XP &c = bd->Camp[camp];
    return memcmp(a + c.BytesAcumulats, b + c.BytesAcumulats, c.BytesPerCamp) == 0;
}

// Duplicates: the same key; without a key, equal but for the summed fields.
bool SonIgualsAtributsPoligons(const BASE_DADES_XP *bd, const uint8_t *a, const uint8_t *b, int32_t clau,
                               int32_t suma, int32_t suma_enter)
{
    // With a valid key nothing else is compared: two records with the same key count as duplicates
    // even if their other fields differ, and the caller then keeps the values of the first.
    if (clau >= 0 && static_cast<uint32_t>(clau) < bd->ncamps) return CampsIguals(bd, a, b, clau);
    for (uint32_t c = 0; c < bd->ncamps; c++)
    {
        if (static_cast<int32_t>(c) == suma || static_cast<int32_t>(c) == suma_enter) continue;
        if (!CampsIguals(bd, a, b, c)) return false;
    }
    return true;
}

// Writes a signed integer right-aligned with leading spaces and without a terminator, so the next
// field is not touched: -42 in a field of 6 bytes becomes three spaces and "-42".
void PosaEnterSigne(const BASE_DADES_XP *bd, uint32_t camp, uint8_t *r, int64_t v)
{
    if (camp >= bd->ncamps) return;
    const CAMP_BD_XP &c = bd->Camp[camp];
    char text[64];
    snprintf(text, sizeof text, "%*" PRId64, static_cast<int>(c.BytesPerCamp), v);
    memcpy(r + c.BytesAcumulats, text, c.BytesPerCamp);
}

// The merge's state, shared by its steps.
struct FUSIO
{
    const char *cami_pol, *cami_arc;
    uint32_t p1, p2;
    INDEX_TOPOLOGIC *index;
    uint8_t op;
    CAPCALERA_VECTOR cap{};
    // P and N are the polygon and arc counts before the merge. They stay at the old values
    // throughout, and the layout of the old file is computed from them.
    uint32_t P = 0, N = 0, kept = 0, tret = 0;
    std::vector<ENTRADA_TREBALL> e[2]{}; // both lists, rings numbered across them
    char tipus = 'C';
    std::vector<uint32_t> compartits{};
    std::string cami_nod{};
    std::vector<ENTRADA_LLISTA_ARCS> nova{}; // the new list
    REGISTRE_POLIGON fusio{};                // the merged record
    uint32_t n_vertexs = 0;
    // Positions of the topological fields in the polygon table: 0 vertices, 1 perimeter, 2
    // ellipsoidal perimeter, 3 area, 4 ellipsoidal area, 5 arcs, 6 outer rings. A position equal
    // to the field count stands for an absent field.
    uint32_t c[7]{};
    double perimetre_e = 0;
};

// The header of the ".pol" against the index, and the two polygon numbers. False after the message.
bool ComprovaCapcaleraFusio(FUSIO &u, FILE *f)
{
    if (!LlegeixCapcaleraEdicio(f, "pol", u.cami_pol, &u.cap)) return false;
    // The merge works on the sides of the arcs and on shared arcs, so a layer without this flag is
    // refused before anything else is looked at.
    if (!(u.cap.indicadors & 0x01))
    {
        MostraErrorFormat("%s %s", DonaTextMissatge(msg_general::No_disponible_versio).c_str(),
                          DonaTextMissatge(msg_general::Pol_grups_no_topologics).c_str());
        return false;
    }
    const INDEX_TOPOLOGIC *index = u.index;
    if (u.cap.n_elements != index->n_poligons || (index->n_poligons && !index->poligons))
    {
        MostraErrorIndexNoCoincideix(u.cami_pol);
        return false;
    }
    u.P = index->n_poligons;
    u.N = index->n_arcs;
    if (u.p1 >= u.P || u.p2 >= u.P)
    {
        MostraErrorElementForaRang();
        return false;
    }
    // With equal numbers the kept and the removed polygon would be the same record, and its list
    // would be both rewritten and dropped.
    if (u.p1 == u.p2)
    {
        const std::string id = DonaTextMissatge(msg_general::T_Identificador_grafic_intern);
        MostraErrorFormat("%s 1 == %s 2", id.c_str(), id.c_str());
        return false;
    }
    // The lower number survives, so only the numbers above the removed one have to move: merging 7
    // and 3 keeps 3, polygon 7 goes and 8 becomes 7.
    u.kept = std::min(u.p1, u.p2);
    u.tret = std::max(u.p1, u.p2);
    return true;
}

// Both lists as working entries, rings numbered across them. False after the message.
bool LlegeixLlistesFusio(FUSIO &u, FILE *f)
{
    uint32_t anell = 0;
    for (int l = 0; l < 2; l++)
    {
        const REGISTRE_POLIGON &p = u.index->poligons[l ? u.p2 : u.p1];
        std::vector<ENTRADA_LLISTA_ARCS> v(p.n_arcs);
        if (p.n_arcs && !LlegeixEntradesEdicio(f, u.cami_pol, p.offset_arcs, v.data(), p.n_arcs))
            return false;
        for (const ENTRADA_LLISTA_ARCS &x : v)
        {
            // Later steps index arrays by these arc numbers without a further check, so a number
            // outside the index has to stop the merge here.
            if (x.arc >= u.N)
            {
                MostraErrorIndexNoCoincideix(u.cami_pol);
                return false;
            }
            u.e[l].push_back({x.indicadors, x.arc, anell, static_cast<uint8_t>(l)});
            // A ring ends at the entry with the closing flag, so that entry still gets the number
            // of its ring and the next one gets a new number. If the first list holds rings 0 and
            // 1, the second starts at 2.
            if (x.indicadors & ARC_TANCA_ANELL) anell++;
        }
        // A last ring without the closing flag is ended here, or the first ring of the second list
        // would share its number and both would be taken for one ring.
        if (!v.empty() && !(v.back().indicadors & ARC_TANCA_ANELL)) anell++;
    }
    return true;
}

// The arcs both polygons hold, and the kind of merge: 'C' none shared, 'A' shared by both outer
// rings, 'B' an inner ring of the first, 'b' of the second, 'D' a mixture. False after an internal
// error.
bool ClassificaCompartitsFusio(FUSIO &u)
{
    std::map<uint32_t, size_t> de_segona;
    // emplace keeps the first position when an arc is listed twice in the second polygon, so its
    // flags come from that first entry.
    for (size_t k = 0; k < u.e[1].size(); k++)
        de_segona.emplace(u.e[1][k].arc, k);
    char &tipus = u.tipus;
    for (const ENTRADA_TREBALL &x : u.e[0])
    {
        auto it = de_segona.find(x.arc);
        if (it == de_segona.end()) continue;
        u.compartits.push_back(x.arc);
        const bool ext1 = x.indicadors & ARC_ANELL_EXTERIOR,
                   ext2 = u.e[1][it->second].indicadors & ARC_ANELL_EXTERIOR;
        // An arc that bounds a hole in both polygons cannot be a border between them, so this is
        // treated as inconsistent data.
        if (!ext1 && !ext2)
        {
            ErrorIntern(__LINE__, MODUL_POLIGONS);
            return false;
        }
        // Once the kind is a mixture it stays so, but the loop goes on: every shared arc must
        // reach `compartits`, and the check above applies to each of them.
        if (tipus == 'D') continue;
        // The kind survives only while each shared arc agrees with the earlier ones. A first arc
        // outer in both gives 'A'; a next one that is inner in the first polygon finds 'A' instead
        // of 'C' or 'B' and turns it into 'D'.
        if (ext1 && ext2)
            tipus = (tipus == 'C' || tipus == 'A') ? 'A' : 'D';
        else if (!ext1)
            tipus = (tipus == 'C' || tipus == 'B') ? 'B' : 'D';
        else
            tipus = (tipus == 'C' || tipus == 'b') ? 'b' : 'D';
    }
    return true;
}

// The arc and node files' headers against the index. False after the message.
bool ComprovaArcsNodesFusio(const FUSIO &u, FILE *fa, FILE *fn)
{
    CAPCALERA_VECTOR ca{}, cn{};
    if (!LlegeixCapcaleraEdicio(fa, "arc", u.cami_arc, &ca) ||
        !LlegeixCapcaleraEdicio(fn, "nod", u.cami_nod.c_str(), &cn))
        return false;
    // Flag 0x10 of the arc file has to agree with the presence of 3D data in the index. Without
    // arcs only the count is compared.
    if (ca.n_elements != u.N || (u.N && ((ca.indicadors & 0x10) != 0) != (u.index->arcs_3d != nullptr)))
    {
        MostraErrorIndexNoCoincideix(u.cami_arc);
        return false;
    }
    if (cn.n_elements != u.index->n_nodes)
    {
        MostraErrorIndexNoCoincideix(u.cami_nod.c_str());
        return false;
    }
    return true;
}

// Without shared arcs: both lists' outer rings, then both lists' holes.
void AjuntaLlistesFusio(FUSIO &u)
{
    // The resulting order is outer rings of p1, outer rings of p2, holes of p1, holes of p2.
    // Entries keep their flags and their relative order, so each ring stays contiguous and closed.
    for (int forat = 0; forat < 2; forat++)
        for (int l = 0; l < 2; l++)
            for (const ENTRADA_TREBALL &x : u.e[l])
                if (((x.indicadors & ARC_ANELL_EXTERIOR) == 0) == (forat == 1))
                    u.nova.push_back({x.indicadors, x.arc});
}

// The arcs not shared that are left to place. They stay sorted; a taken arc is only marked, so
// that each step is cheap.
struct RESTA_FUSIO
{
    // Sorted and never shortened, because Posicio searches it by halves; `viu` has one mark per
    // position, and `n_viu` counts the marks still set.
    std::vector<uint32_t> resta;
    std::vector<char> viu;
    size_t n_viu = 0, cursor = 0;

    size_t Posicio(uint32_t a) const
    {
        auto it = std::lower_bound(resta.begin(), resta.end(), a);
        // The size of the list stands for "not found", so callers compare against it before they
        // use the position.
        return (it != resta.end() && *it == a) ? static_cast<size_t>(it - resta.begin()) : resta.size();
    }
    bool Queda(uint32_t a) const
    {
        const size_t p = Posicio(a);
        return p < resta.size() && viu[p];
    }
    // Takes an arc once: false if it is not in the list, as with a shared arc, or was already
    // taken. That keeps `n_viu` exact, and the tracing loops end by it.
    bool Treu(uint32_t a)
    {
        const size_t p = Posicio(a);
        if (p >= resta.size() || !viu[p]) return false;
        viu[p] = 0;
        n_viu--;
        return true;
    }
};

// Whether the ring that starts at `inici` (the highest arc left) is outside the outer rings already
// in the new list: its highest vertex is not inside them. False after the message.
bool EsAnellExteriorFusio(const FUSIO &u, FILE *fa, uint32_t inici, bool *exterior)
{
    const REGISTRE_ARC *arcs = u.index->arcs;
    std::vector<PUNT_2D> v;
    if (!LlegeixVertexsEdicio(fa, u.cami_arc, arcs[inici].offset_vertexs, arcs[inici].n_vertexs, v))
        return false;
    PUNT_2D alt = v[0];
    for (const PUNT_2D &q : v)
        if (q.y > alt.y) alt = q;
    // The tracing closes each ring before the next one starts, so the outer entries collected here
    // form whole rings that can be built into point lists.
    std::vector<ENTRADA_LLISTA_ARCS> exteriors;
    for (const ENTRADA_LLISTA_ARCS &x : u.nova)
        if (x.indicadors & ARC_ANELL_EXTERIOR) exteriors.push_back(x);
    PUNT_2D *pp = nullptr;
    uint32_t *na = nullptr, n_anells = 0, cp = 0, cc = 0;
    int r = ConstrueixAnellsLlistaArcs(&pp, &na, &n_anells, &cp, &cc, exteriors.data(),
                                       static_cast<uint32_t>(exteriors.size()), fa, arcs);
    *exterior =
        r == 0 && !(n_anells && EsPuntDinsPoligon(&pp[0].x, na, n_anells, &alt.x, nullptr, 0) == PUNT_DINS);
    // The buffers were handed out by ConstrueixAnellsLlistaArcs and are released on failure too;
    // free accepts the null they start with.
    free(pp);
    free(na);
    return r == 0;
}

// A ring traced from `inici` (already in the new list) through the remaining arcs, turning least
// at each node. False after the message.
bool SegueixAnellFusio(FUSIO &u, FILE *fa, FILE *fn, RESTA_FUSIO &resta,
                       std::map<uint32_t, const ENTRADA_TREBALL *> &font, uint32_t inici, uint8_t bit_ext,
                       std::vector<uint32_t> &llista_node)
{
    const REGISTRE_ARC *arcs = u.index->arcs;
    std::vector<ENTRADA_LLISTA_ARCS> &nova = u.nova;
    uint32_t actual = inici;
    for (;;)
    {
        // The direction of travel decides which end has been reached: an arc from node 4 to node 7
        // ends at 7 when listed forwards and at 4 when listed inverted.
        const bool inv = nova.back().indicadors & ARC_INVERTIT;
        const uint32_t node = inv ? arcs[actual].node_ini : arcs[actual].node_fi;
        if (resta.n_viu == 0) break;
        const REGISTRE_NODE &rn = u.index->nodes[node];
        // At a node of this kind the arc closes on itself, so the ring is already complete with
        // the starting arc.
        if (rn.tipus_node == NODE_ANELL) break;
        // The border of a polygon cannot pass through the loose end of an arc, so the trace stops
        // with an error instead of leaving an open ring.
        if (rn.tipus_node == NODE_FINAL)
        {
            ErrorIntern(__LINE__, MODUL_POLIGONS);
            return false;
        }
        llista_node.resize(rn.n_arcs);
        if (rn.n_arcs &&
            !LlegeixU32Edicio(fn, u.cami_nod.c_str(), rn.offset_arcs, llista_node.data(), rn.n_arcs))
            return false;
        std::vector<uint32_t> candidats;
        for (uint32_t a : llista_node)
        {
            // The current arc and the starting arc are skipped, as are arcs already placed and
            // shared arcs, which were never among the remaining ones.
            if (a == actual || a == inici || !resta.Queda(a)) continue;
            const bool ainv = font[a]->indicadors & ARC_INVERTIT;
            // Only arcs that leave the node in the direction they had in their own list qualify:
            // one listed forwards must start here, an inverted one must end here. This keeps the
            // merged polygon on the same side of each arc as before.
            if ((arcs[a].node_ini == node && !ainv) || (arcs[a].node_fi == node && ainv))
                candidats.push_back(a);
        }
        // Nothing left leaves this node, which is how a ring normally ends: the start arc is
        // excluded above, so on coming back to its node there is no way on.
        if (candidats.empty()) break;
        uint32_t guanya = candidats[0];
        if (candidats.size() > 1)
        {
            // The angle is only needed to choose between several ways on, which spares reading
            // vertices at nodes with one candidate.
            const double ref = CalculaAngleArcANode(fa, arcs, actual, false, inv);
            double millor = 0;
            for (size_t k = 0; k < candidats.size(); k++)
            {
                const bool ainv = font[candidats[k]]->indicadors & ARC_INVERTIT;
                double d = CalculaAngleArcANode(fa, arcs, candidats[k], false, !ainv) - ref;
                // Brings the difference into one turn, so that angles on both sides of zero
                // compare correctly. With the reference at a quarter turn, candidates at three
                // quarters and at zero give a half and, from minus a quarter, three quarters: the
                // first wins.
                if (d < 0) d += VOLTA_SENCERA;
                if (k == 0 || d < millor)
                {
                    millor = d;
                    guanya = candidats[k];
                }
            }
        }
        // Only the inversion is taken from the source entry. The outer flag is that of the ring
        // being traced, and the closing flag is set by the caller once the ring is complete.
        nova.push_back({static_cast<uint8_t>((font[guanya]->indicadors & ARC_INVERTIT) | bit_ext), guanya});
        // Every pass takes one arc out of the remaining ones, which is what guarantees that the
        // loop ends.
        resta.Treu(guanya);
        actual = guanya;
    }
    return true;
}

// With shared arcs: the new list's rings traced through the arcs that are not shared. False after
// the message.
bool TracaAnellsFusio(FUSIO &u, FILE *fa, FILE *fn)
{
    const REGISTRE_ARC *arcs = u.index->arcs;
    std::vector<ENTRADA_LLISTA_ARCS> &nova = u.nova;
    std::vector<uint32_t> ordenats = u.compartits;
    std::sort(ordenats.begin(), ordenats.end());
    auto compartit = [&](uint32_t a) { return std::binary_search(ordenats.begin(), ordenats.end(), a); };
    // Holds pointers into the lists of `u.e`, so those must not be changed while the tracing runs.
    std::map<uint32_t, const ENTRADA_TREBALL *> font;
    RESTA_FUSIO resta;
    for (int l = 1; l >= 0; l--)
        for (const ENTRADA_TREBALL &x : u.e[l])
            font[x.arc] = &x;
    // The map yields the arcs in ascending order and without repeats, which is the order
    // RESTA_FUSIO needs for its search.
    for (const auto &kv : font)
        if (!compartit(kv.first)) resta.resta.push_back(kv.first);
    resta.viu.assign(resta.resta.size(), 1);
    resta.n_viu = resta.resta.size();
    std::vector<uint32_t> llista_node;
    while (resta.n_viu > 0)
    {
        // Cannot run past the end: arcs before the cursor are all taken and never come back, so
        // while `n_viu` is above zero a live one lies at or after it.
        while (!resta.viu[resta.cursor])
            resta.cursor++;
        uint32_t inici = resta.resta[resta.cursor];
        bool exterior = false;
        // When polygon 0 is the kept one, this test is skipped and no traced ring is marked as
        // outer. A ring that starts from an inner arc is traced as inner too.
        if (u.kept != 0 && (font[inici]->indicadors & ARC_ANELL_EXTERIOR))
        {
            // The ring starts from the arc that reaches highest, since that ring cannot lie inside
            // another one still to be traced. Only the outer rings already placed then need
            // testing. On a tie the earlier arc stays.
            for (size_t k = resta.cursor; k < resta.resta.size(); k++)
                if (resta.viu[k] && arcs[resta.resta[k]].envolupant.MaxY > arcs[inici].envolupant.MaxY)
                    inici = resta.resta[k];
            const bool hi_ha_exterior =
                std::any_of(nova.begin(), nova.end(),
                            [](const ENTRADA_LLISTA_ARCS &x) { return x.indicadors & ARC_ANELL_EXTERIOR; });
            if (!hi_ha_exterior)
                exterior = true;
            else if (!EsAnellExteriorFusio(u, fa, inici, &exterior))
                return false;
        }
        const ENTRADA_TREBALL *s = font[inici];
        const uint8_t bit_ext = exterior ? ARC_ANELL_EXTERIOR : 0;
        std::vector<const ENTRADA_TREBALL *> anell_font;
        for (const ENTRADA_TREBALL &x : u.e[s->llista])
            if (x.anell == s->anell) anell_font.push_back(&x);
        // A source ring without any shared arc is not altered by the merge, so it is copied whole,
        // with its order and flags, and no tracing is done. Otherwise its remaining arcs have to
        // be joined up again.
        if (std::none_of(anell_font.begin(), anell_font.end(),
                         [&](const ENTRADA_TREBALL *x) { return compartit(x->arc); }))
        {
            for (const ENTRADA_TREBALL *x : anell_font)
            {
                // Every arc of an untouched ring must still be free; one already taken means that
                // another ring was traced through it, and the new list would hold it twice.
                if (!resta.Treu(x->arc))
                {
                    ErrorIntern(__LINE__, MODUL_POLIGONS);
                    return false;
                }
                nova.push_back({x->indicadors, x->arc});
            }
            continue;
        }
        const size_t primer = nova.size();
        nova.push_back({static_cast<uint8_t>((s->indicadors & ARC_INVERTIT) | bit_ext), inici});
        resta.Treu(inici);
        if (!SegueixAnellFusio(u, fa, fn, resta, font, inici, bit_ext, llista_node)) return false;
        // Exactly one closing flag per ring, on its last entry: the vertex and ring counts of
        // ConstrueixRegistreFusio depend on it.
        for (size_t k = primer; k + 1 < nova.size(); k++)
            nova[k].indicadors &= static_cast<uint8_t>(~ARC_TANCA_ANELL);
        nova.back().indicadors |= ARC_TANCA_ANELL;
    }
    return true;
}

// The merged record from both records and the new list.
void ConstrueixRegistreFusio(FUSIO &u)
{
    const REGISTRE_ARC *arcs = u.index->arcs;
    const REGISTRE_POLIGON r1 = u.index->poligons[u.p1], r2 = u.index->poligons[u.p2];
    REGISTRE_POLIGON &fusio = u.fusio;
    fusio.envolupant = {
        std::min(r1.envolupant.MinX, r2.envolupant.MinX), std::max(r1.envolupant.MaxX, r2.envolupant.MaxX),
        std::min(r1.envolupant.MinY, r2.envolupant.MinY), std::max(r1.envolupant.MaxY, r2.envolupant.MaxY)};
    fusio.n_arcs = static_cast<uint32_t>(u.nova.size());
    for (const ENTRADA_LLISTA_ARCS &x : u.nova)
    {
        // Shared arcs are not in the new list, so the common border drops out of the perimeter,
        // while the area further down is a plain sum that does not depend on it.
        fusio.perimetre += arcs[x.arc].longitud;
        // The end vertex of an arc is also the start of the next, so each arc counts one less, and
        // each closed ring adds one for its closing vertex. Two arcs of 5 and 4 vertices in a ring
        // give 4 + 3 + 1 = 8.
        u.n_vertexs += arcs[x.arc].n_vertexs - 1;
        // This counter grows with each arc that belongs to an outer ring, whereas
        // `n_anells_exteriors` below grows once per ring.
        if (x.indicadors & ARC_ANELL_EXTERIOR) fusio.n_parts++;
        if (x.indicadors & ARC_TANCA_ANELL)
        {
            u.n_vertexs++;
            if (x.indicadors & ARC_ANELL_EXTERIOR) fusio.n_anells_exteriors++;
        }
    }
    fusio.area = r1.area + r2.area;
}

// The ellipsoidal perimeter: the sum of the new list's arcs' LONG_ARCE cells in the arc table.
// False after the message.
bool PerimetreEllipsoidalFusio(FUSIO &u, BASE_DADES_XP *taula_arcs)
{
    TAULA_EDICIO ta(u.cami_arc, taula_arcs, nullptr);
    if (!ta.bd()) return false;
    if (ta.bd()->IdGrafic >= ta.bd()->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return false;
    }
    uint32_t lae = 0;
    if (DonaCampsTopologicsArc(ta.handle(), nullptr, nullptr, nullptr, nullptr, &lae) != 0 || !ta.ObreDades())
        return false;
    // One byte more than the cell, so that the text always ends in a zero for strtod.
    std::vector<char> v(lae < ta.bd()->ncamps ? ta.bd()->Camp[lae].BytesPerCamp + 1 : 1, 0);
    for (const ENTRADA_LLISTA_ARCS &x : u.nova)
    {
        uint32_t primer = 0, n = 0;
        // An arc without a record, or a table without the field, adds nothing and is not an error.
        // Of an arc with several records only the first is read, or its length would be added
        // repeatedly.
        if (lae >= ta.bd()->ncamps || CercaRegistresElement(ta.bd(), x.arc, &primer, &n) != 0 || n == 0)
            continue;
        // Clears the previous cell, whose last digits could otherwise remain behind a shorter
        // text.
        std::fill(v.begin(), v.end(), 0);
        if (LlegeixCellaDBF(ta.bd(), lae, primer, v.data()) == 1) u.perimetre_e += strtod(v.data(), nullptr);
    }
    ta.TancaDades();
    return true;
}

// The ".pol": sides, the removed record and list out, the kept list resized; the index takes the
// new records. 0 done, else the failure's result.
int EscriuPolFusio(FUSIO &u, FITXER_EDICIO &f, FITXERS_CANVIATS &canviats)
{
    const char *cami_pol = u.cami_pol;
    const uint32_t N = u.N, P = u.P, kept = u.kept, tret = u.tret;
    INDEX_TOPOLOGIC *index = u.index;
    uint64_t mida = 0;
    if (!DonaMidaPolEdicio(f, cami_pol, &mida)) return FUSIO_FALLADA;
    // Two numbers per arc, one for each side, stored right after the 48-byte header: those of arc
    // `a` are at 2a and 2a + 1.
    std::vector<uint32_t> costats(2ull * N);
    if (N && !LlegeixU32Edicio(f, cami_pol, 48, costats.data(), costats.size())) return FUSIO_FALLADA;
    for (uint32_t a : u.compartits)
        costats[2ull * a] = costats[2ull * a + 1] = SENSE_POLIGON;
    for (uint32_t &s : costats)
    {
        // The two highest values do not number a polygon and must not be lowered. With 2 kept and
        // 5 removed, a side of 5 becomes 2, 7 becomes 6 and 3 stays.
        if (s >= 0xFFFFFFFEu) continue;
        if (s == tret)
            s = kept;
        else if (s > tret)
            s--;
    }
    const REGISTRE_POLIGON rk = index->poligons[kept], rt = index->poligons[tret];
    const uint64_t mk = MidaLlistaPol(rk.n_arcs), mk_nou = MidaLlistaPol(u.fusio.n_arcs),
                   mt = MidaLlistaPol(rt.n_arcs);
    // The lists come after the header, 8 bytes of sides per arc and 64 bytes per polygon record:
    // with 10 arcs and 4 polygons they start at 48 + 80 + 256 = 384.
    const uint64_t ini_llistes = 48 + 8ull * N + 64ull * P;
    // Both lists must lie after the fixed part and inside the file, and must not overlap. The plan
    // below walks the old file once from start to end, and its lengths would come out negative
    // otherwise.
    if (rk.offset_arcs < ini_llistes || rt.offset_arcs < ini_llistes || rk.offset_arcs + mk > mida ||
        rt.offset_arcs + mt > mida ||
        (rk.offset_arcs < rt.offset_arcs ? rk.offset_arcs + mk > rt.offset_arcs
                                         : rt.offset_arcs + mt > rk.offset_arcs))
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return FUSIO_FALLADA;
    }
    std::vector<REGISTRE_POLIGON> regs;
    for (uint32_t k = 0; k < P; k++)
    {
        if (k == tret) continue;
        REGISTRE_POLIGON r = k == kept ? u.fusio : index->poligons[k];
        const uint32_t o = index->poligons[k].offset_arcs;
        // Every list moves back 64 bytes for the record that goes, then by the change in size of
        // the lists before it. If the kept list at 1000 grows from 20 to 40 bytes and the removed
        // one at 1100 takes 16, a list at 1200 moves to 1200 - 64 + 20 - 16 = 1140. Signed,
        // because the kept list may also shrink.
        int64_t off = static_cast<int64_t>(o) - 64;
        if (o > rk.offset_arcs) off += static_cast<int64_t>(mk_nou) - static_cast<int64_t>(mk);
        if (o > rt.offset_arcs) off -= static_cast<int64_t>(mt);
        r.offset_arcs = static_cast<uint32_t>(off);
        regs.push_back(r);
    }
    PLA_FITXER pla;
    PlaCapPolSenseUnPoligon(pla, N, P, costats, regs);
    struct TROS
    {
        uint64_t a, m;
        bool mante;
    };
    TROS trossos[2] = {{rk.offset_arcs, mk, true}, {rt.offset_arcs, mt, false}};
    // The pieces have to follow the order of the file, as the cursor only moves forward, and the
    // kept list may lie before or after the removed one.
    if (trossos[0].a > trossos[1].a) std::swap(trossos[0], trossos[1]);
    uint64_t cursor = ini_llistes;
    for (const TROS &tr : trossos)
    {
        // The lists of other polygons between the two pieces, along with any other bytes there,
        // are carried over unchanged.
        if (tr.a > cursor) pla.Conserva(cursor, tr.a - cursor);
        if (tr.mante)
        {
            auto &b = pla.Substitueix(tr.a, tr.m, mk_nou);
            // Each entry takes 5 bytes, the flags and then the arc number in little-endian order;
            // bytes beyond the last entry stay zero.
            b.assign(mk_nou, 0);
            for (size_t q = 0; q < u.nova.size(); q++)
            {
                b[5 * q] = u.nova[q].indicadors;
                kxle::PosaU32(&b[5 * q + 1], u.nova[q].arc);
            }
        }
        else
            pla.Substitueix(tr.a, tr.m, 0);
        cursor = tr.a + tr.m;
    }
    if (mida > cursor) pla.Conserva(cursor, mida - cursor);
    pla.Calcula();
    // Up to this point the ".pol" has only been read, so the earlier failures return directly.
    // From here on a failure goes through `canviats`.
    if (!canviats.Afegeix(cami_pol) || !pla.Executa(f, cami_pol)) return canviats.Falla();
    // The index takes the new records only after the file has been written; it now holds P - 1 of
    // them, and the last old place is no longer used.
    std::copy(regs.begin(), regs.end(), index->poligons);
    if (!TancaPolAmbPoligons(f, cami_pol, u.cap, index, P - 1)) return canviats.Falla();
    return 0;
}

// Duplicates of the kept polygon's records (the first n_propis) among the removed polygon's
// collapse into them, summing the summed fields; the records left, in order.
std::vector<std::vector<uint8_t>> FusionaDuplicats(const BASE_DADES_XP *bd,
                                                   const std::vector<std::vector<uint8_t>> &propis,
                                                   size_t n_propis, int32_t camp_clau, int32_t camp_suma,
                                                   int32_t camp_suma_enter)
{
    const bool suma = camp_suma >= 0 && static_cast<uint32_t>(camp_suma) < bd->ncamps;
    // The kept polygon's own records all stay, even if they equal one another: only the records
    // after the first `n_propis` are candidates for collapsing. With `n_propis` at 0 nothing
    // collapses.
    std::vector<std::vector<uint8_t>> fusionats(propis.begin(), propis.begin() + static_cast<long>(n_propis));
    for (size_t k = n_propis; k < propis.size(); k++)
    {
        bool fet = false;
        for (size_t j = 0; j < n_propis && !fet; j++)
        {
            // With neither a summed field nor a key, the whole records must be equal byte for
            // byte.
            const bool dup = (suma || (camp_clau >= 0 && static_cast<uint32_t>(camp_clau) < bd->ncamps))
                                 ? SonIgualsAtributsPoligons(bd, fusionats[j].data(), propis[k].data(),
                                                             camp_clau, camp_suma, camp_suma_enter)
                                 : fusionats[j] == propis[k];
            if (!dup) continue;
            if (suma)
            {
                // The total builds up in the kept record, so several duplicates add up: 10, then 5
                // and 2, gives 15 and then 17. The other fields of the duplicate are dropped.
                const double s = NombreCella(bd, camp_suma, fusionats[j].data()) +
                                 NombreCella(bd, camp_suma, propis[k].data());
                PosaRealRegistre(bd, camp_suma, reinterpret_cast<char *>(fusionats[j].data()), s);
                // The integer sum is only kept alongside the real one; without a valid `camp_suma`
                // it is not touched.
                if (camp_suma_enter >= 0 && static_cast<uint32_t>(camp_suma_enter) < bd->ncamps)
                    PosaEnterSigne(
                        bd, camp_suma_enter, fusionats[j].data(),
                        static_cast<int64_t>(NombreCella(bd, camp_suma_enter, fusionats[j].data())) +
                            static_cast<int64_t>(NombreCella(bd, camp_suma_enter, propis[k].data())));
            }
            fet = true;
        }
        if (!fet) fusionats.push_back(propis[k]);
    }
    return fusionats;
}

// The table: the records of both polygons, merged, at the kept polygon's place; every greater
// number lowered. 0 done, else the failure's result.
int EscriuTaulaFusio(FUSIO &u, TAULA_EDICIO &t, FITXERS_CANVIATS &canviats, int32_t camp_clau,
                     int32_t camp_suma, int32_t camp_suma_enter)
{
    BASE_DADES_XP *bd = t.bd();
    const uint32_t kept = u.kept, tret = u.tret;
    const uint32_t *c = u.c;
    if (!canviats.Afegeix(bd->NomFitxer) || !t.ObreDades()) return canviats.Falla();
    const uint64_t L = bd->BytesPerRegistre, H = bd->OffsetPrimerRegistre, NR = bd->nregistres;
    uint64_t mida_t = 0;
    // The table is read and written here through its file handle directly, so the stream state
    // left by earlier reads is dropped first, and again before the write and the header update.
    OblidaLecturaStreamBDXP(bd);
    if (!DonaMidaEdicio(bd->pf, bd->NomFitxer, &mida_t) || mida_t < H + NR * L)
    {
        MostraErrorLectura(bd->NomFitxer);
        return canviats.Falla();
    }
    // Everything after the header, including bytes that follow the last record, which are put back
    // at the end.
    std::vector<uint8_t> tot(mida_t - H);
    if (!tot.empty() && !LlegeixAEdicio(bd->pf, bd->NomFitxer, H, tot.data(), tot.size()))
        return canviats.Falla();
    std::vector<std::vector<uint8_t>> abans, propis, altres, despres;
    for (uint64_t k = 0; k < NR; k++)
    {
        std::vector<uint8_t> r(&tot[k * L], &tot[k * L] + L);
        const uint32_t id = IdGraficRegistre(bd, r.data());
        if (id == kept)
            propis.push_back(std::move(r));
        else if (id == tret)
            altres.push_back(std::move(r));
        else if (id < kept)
            abans.push_back(std::move(r));
        else
        {
            // Numbers above the removed one move down by one, matching the sides in the ".pol".
            // Those between the kept and the removed one stay as they are.
            if (id > tret) PosaEnterRegistre(bd, bd->IdGrafic, reinterpret_cast<char *>(r.data()), id - 1);
            despres.push_back(std::move(r));
        }
    }
    // Has to be read before the loop below overwrites the field in every record. Only the first
    // record of each polygon counts, since each one repeats the polygon's area. With the field
    // absent the sum is 0.
    double area_e = 0;
    for (auto *g : {&propis, &altres})
        if (!g->empty()) area_e += NombreCella(bd, static_cast<int32_t>(c[4]), (*g)[0].data());
    // If neither polygon had a record, the merged one still gets a blank row to hold its number
    // and measures.
    if (propis.empty() && altres.empty()) propis.push_back(std::vector<uint8_t>(L, ' '));
    // Taken before the removed polygon's records are appended: it marks where the kept polygon's
    // records end, and FusionaDuplicats depends on that.
    const size_t n_propis = propis.size();
    for (auto &r : altres)
        propis.push_back(std::move(r));
    const REGISTRE_POLIGON &fusio = u.fusio;
    // The number and measures are made equal in all the records before duplicates are looked for;
    // otherwise the old values of the two polygons would make every pair differ.
    for (auto &r : propis)
    {
        char *b = reinterpret_cast<char *>(r.data());
        PosaEnterRegistre(bd, bd->IdGrafic, b, kept);
        PosaEnterRegistre(bd, c[0], b, u.n_vertexs);
        PosaRealRegistre(bd, c[1], b, fusio.perimetre);
        PosaRealRegistre(bd, c[2], b, u.perimetre_e);
        PosaRealRegistre(bd, c[3], b, fusio.area);
        PosaRealRegistre(bd, c[4], b, area_e);
        PosaEnterRegistre(bd, c[5], b, fusio.n_arcs);
        PosaEnterRegistre(bd, c[6], b, fusio.n_anells_exteriors);
    }
    const bool suma = camp_suma >= 0 && static_cast<uint32_t>(camp_suma) < bd->ncamps;
    std::vector<std::vector<uint8_t>> fusionats =
        FusionaDuplicats(bd, propis, n_propis, camp_clau, camp_suma, camp_suma_enter);
    // Largest sum first; the stable sort leaves records with equal sums in their earlier order.
    // Without a valid summed field there is nothing to order by.
    if ((u.op & OPCIO_FUSIO_ORDENA) && suma && fusionats.size() > 1)
        std::stable_sort(
            fusionats.begin(), fusionats.end(),
            [&](const auto &a, const auto &b)
            { return NombreCella(bd, camp_suma, a.data()) > NombreCella(bd, camp_suma, b.data()); });
    std::vector<uint8_t> nou;
    // The merged records take the place of the kept polygon, after the lower numbers and before
    // the higher ones, so its rows are contiguous.
    for (auto *g : {&abans, &fusionats, &despres})
        for (const auto &r : *g)
            nou.insert(nou.end(), r.begin(), r.end());
    nou.insert(nou.end(), tot.begin() + static_cast<long>(NR * L), tot.end());
    OblidaLecturaStreamBDXP(bd);
    if (!EscriuAEdicio(bd->pf, bd->NomFitxer, H, nou.data(), nou.size())) return canviats.Falla();
    // Collapsed duplicates make the table shorter, and without the cut the end of the old records
    // would remain behind the new ones.
    if (nou.size() < tot.size() && CanviaMidaFitxerObert(bd->pf, static_cast<int32_t>(H + nou.size())) != 0)
    {
        MostraErrorEscriptura(bd->NomFitxer);
        return canviats.Falla();
    }
    bd->nregistres = static_cast<uint32_t>(abans.size() + fusionats.size() + despres.size());
    OblidaLecturaStreamBDXP(bd);
    if (EscriuNRegistresDBF(bd) != 1) return canviats.Falla();
    if (t.TancaDades() != 0) return canviats.Falla();
    return 0;
}
} // namespace

// Checks, reads and computes everything first, and writes last. Returns 0 when polygons with
// shared arcs were merged, 1 when they share none, whether or not they were joined, and
// FUSIO_FALLADA on failure. The records in `registres` are not stored; they are only adjusted when
// a field is widened.
int FusionaDosPoligons(const char *cami_pol, const char *cami_arc, uint32_t p1, uint32_t p2,
                       BASE_DADES_XP *taula_pol, int32_t camp_clau, int32_t camp_suma,
                       int32_t camp_suma_enter, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                       char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC ** /*resums*/,
                       uint32_t * /*n_arcs_sortida*/, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    if (!index || !cami_pol || !cami_arc)
    {
        ErrorIntern(__LINE__, MODUL_POLIGONS);
        return FUSIO_FALLADA;
    }
    const uint8_t op = opcions ? opcions->octet[1] : 0;
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return FUSIO_FALLADA;
    FITXER_EDICIO f(cami_pol, "r+b");
    if (!f) return FUSIO_FALLADA;
    FUSIO u{cami_pol, cami_arc, p1, p2, index, op};
    if (!ComprovaCapcaleraFusio(u, f) || !LlegeixLlistesFusio(u, f) || !ClassificaCompartitsFusio(u))
        return FUSIO_FALLADA;
    if (u.tipus == 'C')
    {
        // Without this option, polygons that share no arc are left as they are, and nothing has
        // been written yet. With it they are joined as separate parts and the result is 1 as well,
        // so a caller needs the option to tell the two cases apart.
        if (!(op & OPCIO_FUSIO_SENSE_ARCS)) return 1;
        u.cap.indicadors |= (u.kept == 0) ? INDICADOR_POL_40 : INDICADOR_POL_08;
    }
    else if (u.tipus == 'D' && !(u.cap.indicadors & (INDICADOR_POL_08 | INDICADOR_POL_40)))
        ErrorIntern(__LINE__, MODUL_POLIGONS);

    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    u.cami_nod = std::string(base) + ".nod";
    const char *mode = (op & OPCIO_FUSIO_NO_IMPLEMENTAT) ? "rb" : "r+b";
    FITXER_EDICIO fa(cami_arc, mode), fn(u.cami_nod.c_str(), mode);
    if (!fa || !fn || !ComprovaArcsNodesFusio(u, fa, fn)) return FUSIO_FALLADA;
    if (u.tipus == 'C')
        AjuntaLlistesFusio(u);
    else if (!TracaAnellsFusio(u, fa, fn))
        return FUSIO_FALLADA;
    ConstrueixRegistreFusio(u);

    // The table is made ready before the ".pol" changes.
    TAULA_EDICIO t(cami_pol, taula_pol, nullptr);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return FUSIO_FALLADA;
    if (bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return FUSIO_FALLADA;
    }
    uint32_t *c = u.c;
    if (DonaCampsTopologicsPoligon(t.handle(), &c[0], &c[1], transformacio ? &c[2] : nullptr, &c[3],
                                   transformacio ? &c[4] : nullptr, &c[5], &c[6]) != 0)
        return FUSIO_FALLADA;
    // Without a transformation the ellipsoidal fields are marked absent.
    if (!transformacio) c[2] = c[4] = bd->ncamps;
    // The arc table is only consulted when the polygon table has a field to put the result in.
    if (transformacio && c[2] < bd->ncamps && !PerimetreEllipsoidalFusio(u, taula_arcs)) return FUSIO_FALLADA;
    uint32_t eixamplat = 0;
    // The new counts can need more digits than the fields have, for instance 999 vertices becoming
    // 1200 in a field of 3. The fields are widened before the ".pol" changes, and EscriuTaulaFusio
    // then works with the new record length.
    if (!AjustaCampNumericRegistres(bd, c[0], u.n_vertexs, n_registres, registres, &eixamplat, 0) ||
        !AjustaCampNumericRegistres(bd, c[5], u.fusio.n_arcs, n_registres, registres, &eixamplat, 0) ||
        !AjustaCampNumericRegistres(bd, c[6], u.fusio.n_anells_exteriors, n_registres, registres, &eixamplat,
                                    0))
        return FUSIO_FALLADA;

    // One object spans both writes, so a failure in the table is handled together with the ".pol"
    // already written.
    FITXERS_CANVIATS canviats;
    if (int r = EscriuPolFusio(u, f, canviats)) return r;
    fa.Tanca();
    fn.Tanca();
    if (int r = EscriuTaulaFusio(u, t, canviats, camp_clau, camp_suma, camp_suma_enter)) return r;
    if (op & OPCIO_FUSIO_NO_IMPLEMENTAT) MostraErrorMissatge(msg_general::Encara_no_implementat);
    return u.tipus == 'C' ? 1 : 0;
}

int FusionaPoligons(const char *cami_pol, const char *cami_arc, uint32_t p1, uint32_t p2,
                    BASE_DADES_XP *taula_pol, int32_t camp_clau, int32_t camp_suma, int32_t camp_suma_enter,
                    BASE_DADES_XP *taula_arcs, uint32_t n_registres, char **registres,
                    const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                    INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    return FusionaDosPoligons(cami_pol, cami_arc, p1, p2, taula_pol, camp_clau, camp_suma, camp_suma_enter,
                              taula_arcs, n_registres, registres, transformacio, resums, n_arcs_sortida,
                              index, opcions);
}

// Merges the list pair by pair, carrying the lower number of each pair on to the next entry.
// `llista` is changed in place to follow the renumbering, and 0 or 1 is returned, without the
// finer results of a single merge. A list of fewer than two does nothing and succeeds.
int FusionaLlistaPoligons(const char *cami_pol, const char *cami_arc, uint32_t *llista, uint32_t n,
                          BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                          char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                          uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, uint32_t *n_resums,
                          INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    if (n < 2 || !llista) return 0;
    if (!index) return 1;
    uint32_t lo = std::min(llista[0], llista[1]), hi = std::max(llista[0], llista[1]);
    if (lo == 0) return 1;
    const bool sense_arcs = opcions && (opcions->octet[1] & OPCIO_FUSIO_SENSE_ARCS);
    for (uint32_t k = 0;; k++)
    {
        const int r =
            FusionaDosPoligons(cami_pol, cami_arc, lo, hi, taula_pol, -1, -1, -1, taula_arcs, n_registres,
                               registres, transformacio, resums, n_arcs_sortida, index, opcions);
        if (r != 0 && r != 1) return 1;
        // Only a merge that happened moves the greater numbers down.
        if (r == 0 || sense_arcs)
            for (uint32_t j = 0; j < n; j++)
                if (llista[j] > hi) llista[j]--;
        if (k + 2 >= n) break;
        // The polygon kept so far goes on to the next pair and may now be the higher of the two.
        // When the pair was not joined, the lower one goes on and the other is left out.
        const uint32_t queda = lo, x = llista[k + 2];
        lo = std::min(queda, x);
        hi = std::max(queda, x);
    }
    // The summaries are refreshed once, after the last merge, when the index holds the final
    // numbering.
    return RefrescaResumsPoligons(resums_pol, n_resums, index) ? 0 : 1;
}
