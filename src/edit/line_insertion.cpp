#include "edit/line_insertion.h"

#include "edit/arc_append.h"
#include "edit/arc_ends.h"
#include "edit/arc_removal.h"
#include "edit/arc_split.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/insertion_line.h"
#include "edit/layout_plan.h"
#include "edit/layer_records.h"
#include "edit/line_geometry.h"
#include "edit/segment_cut.h"
#include "edit/arc_records.h"
#include "edit/undo_records.h"
#include "general/little_endian.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "odbc/table_handle.h"
#include "vector/height_lists.h"
#include "vector/record_bytes.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_index.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Vertices closer than this in both x and y to the one before are digitising repeats.
constexpr double TOLERANCIA_VERTEX_REPETIT = 1e-5;
// A side not yet given to a polygon.
constexpr uint32_t COSTAT_PER_ASSIGNAR = 0xFFFFFFFEu;

std::string CamiNodes(const char *cami_arc)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    return std::string(base) + ".nod";
}

// Clears header flag 0x01 of an opened ".arc" or ".nod".
bool TreuIndicadorCapcalera(FILE *f, const char *tipus, const char *nom)
{
    // The file may have been written through other streams since this one was opened: nothing
    // buffered here is kept.
    fflush(f);
    CAPCALERA_VECTOR cap{};
    if (!LlegeixCapcaleraEdicio(f, tipus, nom, &cap)) return false;
    cap.indicadors &= static_cast<uint8_t>(~0x01u);
    if (EscriuCapcaleraVector(f, &cap) != 0)
    {
        MostraErrorEscriptura(nom);
        return false;
    }
    return true;
}

// The new arc's side entry (0xFFFFFFFE twice) after the arcs' entries; the polygon records and
// their lists 8 bytes further on, each list offset raised by 8.
bool AfegeixCostatsPoligons(FILE *f, const char *cami_pol, uint64_t mida, INDEX_TOPOLOGIC *index)
{
    const uint32_t N = index->n_arcs, P = index->n_poligons;
    const uint64_t ini = 48 + 8ull * (N - 1);
    PLA_FITXER pla;
    pla.Conserva(0, ini);
    auto &costat = pla.Substitueix(ini, 0, 8);
    kxle::PosaU32(&costat[0], COSTAT_PER_ASSIGNAR);
    kxle::PosaU32(&costat[4], COSTAT_PER_ASSIGNAR);
    auto &regs = pla.Substitueix(ini, 64ull * P, 64ull * P);
    for (uint32_t k = 0; k < P; k++)
    {
        index->poligons[k].offset_arcs += 8;
        PosaRegistrePoligon(&regs[64ull * k], index->poligons[k]);
    }
    if (mida > ini + 64ull * P) pla.Conserva(ini + 64ull * P, mida - ini - 64ull * P);
    pla.Calcula();
    return pla.Executa(f, cami_pol);
}
} // namespace

namespace
{
// Option byte 0 bit cleared in the joins of the self-crossing nodes.
constexpr uint8_t OPCIO_EDICIO_BIT_4 = 0x10;

// The cutting mode: the line split where it turns back or crosses itself, each piece inserted cut
// against the layer, the self-crossing nodes joined, the pseudo-nodes left dissolved on request.
int AfegeixLiniaTallant(const char *cami_pol, const char *cami_arc, const std::vector<PUNT_2D> &v,
                        const double *z, int32_t codi_nz, uint32_t k_z, BASE_DADES_XP *taula_pol,
                        BASE_DADES_XP *taula_arcs, uint32_t n_registres, char **registres,
                        const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                        INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions, CONJUNT_U32 *protegits,
                        CONJUNT_NUMEROS *conjunt1, CONJUNT_NUMEROS *conjunt2)
{
    const std::string cami_nod = CamiNodes(cami_arc);
    FITXER_EDICIO fa(cami_arc, "r+b");
    if (!fa) return 1;
    FITXER_EDICIO fn(cami_nod.c_str(), "r+b");
    if (!fn) return 1;
    struct CONJUNT_PROPI
    {
        CONJUNT_U32 c{};
        ~CONJUNT_PROPI() { AlliberaConjuntU32(&c); }
    } treball;
    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(cami_arc)) return 1;

    // One piece (vertices of the line by number) inserted cut against the layer, with the heights of
    // its own vertices.
    auto insereix = [&](const std::vector<uint32_t> &ix)
    {
        std::vector<PUNT_2D> p;
        std::vector<double> zp;
        for (uint32_t q : ix)
        {
            p.push_back(v[q]);
            if (k_z)
                zp.insert(zp.end(), z + static_cast<size_t>(q) * k_z, z + static_cast<size_t>(q + 1) * k_z);
        }
        LINIA_INSERCIO t{};
        IniciaLiniaInsercio(&t, static_cast<uint32_t>(p.size()), p.data());
        if (t.n_vertexs != p.size()) return false;
        int r = InsereixTramTallantArcs(
            cami_pol, cami_arc, k_z ? zp.data() : z, codi_nz, taula_pol, taula_arcs, n_registres, registres,
            transformacio, resums, n_arcs_sortida, index, &t, fa, &treball.c, opcions, conjunt1, conjunt2);
        AlliberaLiniaInsercio(&t);
        return r == 0;
    };

    const uint32_t n = static_cast<uint32_t>(v.size());
    std::vector<uint32_t> autotalls;
    if (n == 2)
    {
        if (!insereix({0, 1})) return canviats.Falla();
    }
    else
    {
        uint32_t i = 0, u = 2;
        while (i < n - 1)
        {
            std::vector<uint32_t> tros{i};
            const uint32_t classe = ClassificaGirTresVertexs(v.data(), n, i);
            if (classe == GIR_RETROCEDEIX_MES_ENLLA || classe == GIR_RETROCEDEIX_DINS)
            {
                // Turning back at i + 1: the returning segment only where it reaches beyond i.
                tros.push_back(i + 1);
                if (!insereix(tros)) return canviats.Falla();
                if (classe == GIR_RETROCEDEIX_MES_ENLLA && !insereix({i, i + 2})) return canviats.Falla();
                u = i + 4;
                i = i + 2;
                continue;
            }
            uint32_t j = i;
            bool creua = false;
            while (u < n - 1)
            {
                for (uint32_t w = u; w <= n - 2 && !creua; w++)
                    creua = EsTallenSegmentsLinia(v.data(), j, w) != 0;
                tros.push_back(j + 1);
                if (creua) break;
                u = j + 3;
                j = j + 1;
            }
            bool mes_enlla = false;
            if (!creua && j + 3 == n)
            {
                const uint32_t cua = ClassificaGirTresVertexs(v.data(), n, n - 3);
                if (cua == GIR_RETROCEDEIX_DINS)
                    tros.insert(tros.end(), {n - 1, n - 2});
                else if (cua == GIR_RETROCEDEIX_MES_ENLLA)
                {
                    // The last segment turns back beyond n - 3: up to the turn, then the part beyond.
                    tros.push_back(n - 2);
                    mes_enlla = true;
                }
                else
                    tros.insert(tros.end(), {n - 2, n - 1});
                j += 3;
            }
            else if (!creua && j + 2 == n)
            {
                tros.push_back(n - 1);
                j += 2;
            }
            if (!insereix(tros)) return canviats.Falla();
            if (mes_enlla && !insereix({n - 3, n - 1})) return canviats.Falla();
            if (creua && index->n_nodes && (autotalls.empty() || autotalls.back() != index->n_nodes - 1))
                autotalls.push_back(index->n_nodes - 1);
            i = j + 1;
            u = j + 3;
        }
    }

    // The self-crossing nodes left with two arcs joined, the last first.
    OPCIONS_EDICIO op{};
    if (opcions) op = *opcions;
    op.octet[0] &= static_cast<uint8_t>(~OPCIO_EDICIO_BIT_4);
    for (size_t q = autotalls.size(); q-- > 0;)
    {
        const uint32_t node = autotalls[q];
        if (node >= index->n_nodes || index->nodes[node].tipus_node != NODE_LINIA) continue;
        uint32_t ab[2];
        fflush(fn); // written meanwhile through other streams
        if (!LlegeixU32Edicio(fn, cami_nod.c_str(), index->nodes[node].offset_arcs, ab, 2))
            return canviats.Falla();
        if (ab[0] >= index->n_arcs || ab[1] >= index->n_arcs)
        {
            ErrorIntern(__LINE__, MODUL_EDICIO);
            return canviats.Falla();
        }
        const bool b_primer = SegonArcPrimerPseudoNode(cami_pol, cami_arc, node, ab, taula_pol, taula_arcs,
                                                       transformacio, index);
        if (UneixArcsPseudoNode(cami_pol, cami_arc, b_primer ? ab[1] : ab[0], b_primer ? ab[0] : ab[1],
                                taula_pol, taula_arcs, transformacio, resums, n_arcs_sortida, index, &op,
                                conjunt1, conjunt2) != 0)
            return canviats.Falla();
        for (uint32_t w = 0; w < treball.c.n; w++)
            if (treball.c.elements[w] >= node) treball.c.elements[w]--;
    }
    if (TreuRepetitsConjuntU32(&treball.c) != 0) return canviats.Falla();
    // The line is a top-level insertion: the headers lose flag 0x01 as in the simple mode.
    if (!TreuIndicadorCapcalera(fa, "arc", cami_arc) || fa.Tanca() != 0 ||
        !TreuIndicadorCapcalera(fn, "nod", cami_nod.c_str()) || fn.Tanca() != 0)
        return canviats.Falla();

    if (opcions && !(opcions->octet[1] & OPCIO_EDICIO_TROS_TALLAT) &&
        (opcions->octet[0] & OPCIO_EDICIO_DISSOL_PSEUDONODES))
    {
        if (protegits)
            for (uint32_t w = 0; w < protegits->n; w++)
                TreuConjuntU32(&treball.c, protegits->elements[w]);
        if (DissolPseudoNodes(cami_pol, cami_arc, taula_pol, taula_arcs, transformacio, resums,
                              n_arcs_sortida, index, &treball.c, opcions, conjunt1, conjunt2) != 0)
            return canviats.Falla();
    }
    return RefrescaResums(resums, n_arcs_sortida, index) ? 0 : 1;
}
} // namespace

int AfegeixLiniaArcs(const char *cami_pol, const char *cami_arc, const PUNT_2D *vertexs, uint32_t n,
                     const double *z, int32_t codi_nz, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                     uint32_t n_registres, char **registres, const TRANSFORMACIO_SR *transformacio,
                     RESUM_ARC **resums, uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index,
                     const OPCIONS_EDICIO *opcions, uint32_t tros, CONJUNT_U32 *protegits,
                     CAMPS_TOPO_ACTUALITZAR *camps, CONJUNT_NUMEROS *conjunt1, CONJUNT_NUMEROS *conjunt2)
{
    if (!index || !cami_arc || (n && !vertexs))
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 1;
    }
    // Repeated vertices dropped, and the heights of each dropped vertex with it: per-vertex lists
    // must stay aligned with their vertices (constant lists stay as they are).
    const uint32_t k_z = (z && codi_nz > 0) ? static_cast<uint32_t>(codi_nz) : 0;
    std::vector<PUNT_2D> v;
    std::vector<double> zv;
    v.reserve(n);
    for (uint32_t i = 0; i < n; i++)
    {
        if (i > 0 && std::fabs(vertexs[i].x - vertexs[i - 1].x) <= TOLERANCIA_VERTEX_REPETIT &&
            std::fabs(vertexs[i].y - vertexs[i - 1].y) <= TOLERANCIA_VERTEX_REPETIT)
            continue;
        v.push_back(vertexs[i]);
        if (k_z) zv.insert(zv.end(), z + static_cast<size_t>(i) * k_z, z + static_cast<size_t>(i + 1) * k_z);
    }
    if (v.size() < 2) return 0;
    if (opcions && (opcions->octet[0] & OPCIO_EDICIO_TALLA_LINIA))
        return AfegeixLiniaTallant(cami_pol, cami_arc, v, k_z ? zv.data() : z, codi_nz, k_z, taula_pol,
                                   taula_arcs, n_registres, registres, transformacio, resums, n_arcs_sortida,
                                   index, opcions, protegits, conjunt1, conjunt2);
    const uint32_t m = static_cast<uint32_t>(v.size());
    const double *z_arc = k_z ? zv.data() : z;
    // The arc writer transforms its vertices in place: the ends are kept as digitised.
    const PUNT_2D primer = v.front(), darrer = v.back();

    // Every check and opening before the first write.
    std::unique_ptr<FITXER_EDICIO> f_pol;
    uint64_t mida_pol = 0;
    if (cami_pol)
    {
        CAPCALERA_VECTOR cap{};
        if (!ObrePoligonsEdicio(cami_pol, f_pol, &cap)) return 1;
        if (cap.n_elements != index->n_poligons || (index->n_poligons && !index->poligons))
        {
            MostraErrorIndexNoCoincideix(cami_pol);
            return 1;
        }
        if (!DonaMidaEdicio(*f_pol, cami_pol, &mida_pol) || !CapDinsLimitEdicio(mida_pol, 8)) return 1;
        if (mida_pol < 48 + 8ull * index->n_arcs + 64ull * index->n_poligons)
        {
            MostraErrorIndexNoCoincideix(cami_pol);
            return 1;
        }
    }
    const std::string cami_nod = CamiNodes(cami_arc);
    std::unique_ptr<FITXER_EDICIO> f_arc, f_nod;
    if (!tros)
    {
        f_arc = std::make_unique<FITXER_EDICIO>(cami_arc, "r+b");
        if (!*f_arc) return 1;
        f_nod = std::make_unique<FITXER_EDICIO>(cami_nod.c_str(), "r+b");
        if (!*f_nod) return 1;
    }
    const uint32_t n_nodes = index->n_nodes;
    uint32_t s = DonaNodeExtremEnPunt(cami_arc, &primer, index);
    if (s == NUMERO_EDICIO_FALLIT) return 1;
    uint32_t e = DonaNodeExtremEnPunt(cami_arc, &darrer, index);
    if (e == NUMERO_EDICIO_FALLIT) return 1;
    if (s == n_nodes && e == n_nodes && !ComparaPuntsEpsilon(&primer.x, &darrer.x)) e = n_nodes + 1;

    TAULA_BD taula{};
    if (taula_arcs) InicialitzaTaulaBD(&taula, TAULA_BD_DBF, taula_arcs, RELACIO_1_1);
    FITXERS_CANVIATS canviats;
    auto toca = [&](const char *nom) { return canviats.Afegeix(nom); };
    if (!toca(cami_arc) ||
        AfegeixArcCapa(cami_arc, v.data(), m, z_arc, codi_nz, s, e, taula_arcs ? &taula : nullptr,
                       n_registres, registres, transformacio, index, camps, conjunt1) != 0)
        return canviats.Falla();
    const uint32_t arc = index->n_arcs - 1;

    // Each end's node: an existing one takes the arc, a new one is made holding it.
    if (!toca(cami_nod.c_str())) return canviats.Falla();
    auto posa_node = [&](uint32_t node, const PUNT_2D &p, uint8_t tipus_existent, uint8_t tipus_nou)
    {
        return node < n_nodes ? AfegeixArcANode(cami_arc, node, tipus_existent, arc, index)
                              : AfegeixNodeCapa(cami_arc, &p, tipus_nou, arc, index);
    };
    if (s == e)
    {
        if (posa_node(s, primer, NODE_TIPIC, NODE_ANELL) != 0) return canviats.Falla();
    }
    else if (posa_node(s, primer, NODE_LINIA, NODE_FINAL) != 0 ||
             posa_node(e, darrer, NODE_LINIA, NODE_FINAL) != 0)
        return canviats.Falla();

    if (!tros)
    {
        if (!TreuIndicadorCapcalera(*f_arc, "arc", cami_arc) || f_arc->Tanca() != 0 ||
            !TreuIndicadorCapcalera(*f_nod, "nod", cami_nod.c_str()) || f_nod->Tanca() != 0)
            return canviats.Falla();
    }
    if (f_pol)
    {
        if (!toca(cami_pol) || !AfegeixCostatsPoligons(*f_pol, cami_pol, mida_pol, index) ||
            f_pol->Tanca() != 0)
            return canviats.Falla();
        f_pol.reset();
    }

    if (opcions && !(opcions->octet[1] & OPCIO_EDICIO_TROS_TALLAT) &&
        (opcions->octet[0] & OPCIO_EDICIO_DISSOL_PSEUDONODES) && index->n_arcs &&
        index->arcs[index->n_arcs - 1].n_vertexs)
    {
        CONJUNT_U32 pseudo{};
        if (AfegeixConjuntU32(&pseudo, s) != 0 || AfegeixConjuntU32(&pseudo, e) != 0)
        {
            AlliberaConjuntU32(&pseudo);
            return canviats.Falla();
        }
        // A join that fails is the insertion's failure (its message already shown).
        int r = DissolPseudoNodes(cami_pol, cami_arc, taula_pol, taula_arcs, transformacio, resums,
                                  n_arcs_sortida, index, &pseudo, opcions, conjunt1, conjunt2);
        AlliberaConjuntU32(&pseudo);
        if (r != 0) return canviats.Falla();
    }
    return RefrescaResums(resums, n_arcs_sortida, index) ? 0 : 1;
}

namespace
{
// Bounds of a set of points.
ENVOLUPANT EnvolupantPunts(const PUNT_2D *v, uint32_t n)
{
    ENVOLUPANT e{v[0].x, v[0].x, v[0].y, v[0].y};
    for (uint32_t i = 1; i < n; i++)
    {
        e.MinX = std::min(e.MinX, v[i].x);
        e.MaxX = std::max(e.MaxX, v[i].x);
        e.MinY = std::min(e.MinY, v[i].y);
        e.MaxY = std::max(e.MaxY, v[i].y);
    }
    return e;
}

// Apart by more than the tolerance on either axis.
bool EnvolupantsSeparats(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    const double t = TOLERANCIA_VERTEX_REPETIT;
    return a.MinX - t > b.MaxX || b.MinX - t > a.MaxX || a.MinY - t > b.MaxY || b.MinY - t > a.MaxY;
}

// Overlapping, each bound widened by the tolerance and compared strictly.
bool EnvolupantsEsTrepitgen(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    const double t = TOLERANCIA_VERTEX_REPETIT;
    return a.MinX - t < b.MaxX + t && b.MinX - t < a.MaxX + t && a.MinY - t < b.MaxY + t &&
           b.MinY - t < a.MaxY + t;
}

// The k heights of every vertex of the cut piece from those of the piece as given: a vertex of the
// given piece keeps its own, a vertex the cutting inserted takes them interpolated along its segment
// (the nearer end's where either is not a valid height).
std::vector<double> AlturesTramTallat(const std::vector<PUNT_2D> &orig, const double *z, uint32_t k,
                                      const LINIA_INSERCIO *tram)
{
    std::vector<double> r(static_cast<size_t>(tram->n_vertexs) * k);
    size_t o = 0;
    for (uint32_t i = 0; i < tram->n_vertexs; i++)
    {
        const PUNT_2D &p = tram->vertexs[i];
        if (o < orig.size() && orig[o].x == p.x && orig[o].y == p.y)
        {
            std::copy(z + o * k, z + (o + 1) * k, &r[static_cast<size_t>(i) * k]);
            o++;
            continue;
        }
        const size_t a = o ? o - 1 : 0, b = std::min(o, orig.size() - 1);
        const double l = std::hypot(orig[b].x - orig[a].x, orig[b].y - orig[a].y);
        const double t = l > 0 ? std::hypot(p.x - orig[a].x, p.y - orig[a].y) / l : 0;
        for (uint32_t q = 0; q < k; q++)
        {
            const double za = z[a * k + q], zb = z[b * k + q];
            double &d = r[static_cast<size_t>(i) * k + q];
            if (EsZValida(za, FLT_EPSILON) && EsZValida(zb, FLT_EPSILON))
                d = za + t * (zb - za);
            else
                d = t <= 0.5 ? za : zb;
        }
    }
    return r;
}
} // namespace

int InsereixTramTallantArcs(const char *cami_pol, const char *cami_arc, const double *z, int32_t codi_nz,
                            BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs, uint32_t n_registres,
                            char **registres, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                            uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, LINIA_INSERCIO *tram,
                            FILE *f_arc, CONJUNT_U32 *nodes, const OPCIONS_EDICIO *opcions,
                            CONJUNT_NUMEROS *conjunt1, CONJUNT_NUMEROS *conjunt2)
{
    if (!index || !tram || !f_arc || tram->n_vertexs < 2)
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 1;
    }
    const uint32_t k_z = (z && codi_nz > 0) ? static_cast<uint32_t>(codi_nz) : 0;
    std::vector<PUNT_2D> orig;
    if (k_z) orig.assign(tram->vertexs, tram->vertexs + tram->n_vertexs);

    // The piece and the arcs cut at every contact.
    const double tol = TOLERANCIA_VERTEX_REPETIT;
    std::vector<PUNT_2D> va;
    uint32_t a = 0, j = 0;
    while (a < index->n_arcs)
    {
        if (j >= tram->n_vertexs - 1) j = 0;
        if (EnvolupantsSeparats(EnvolupantPunts(tram->vertexs, tram->n_vertexs), index->arcs[a].envolupant))
        {
            a++;
            continue;
        }
        for (uint32_t s = 0; s + 1 < index->arcs[a].n_vertexs; s++)
        {
            if (j >= tram->n_vertexs - 1) j = 0;
            // The cutting step writes the file through its own streams: nothing buffered here is kept.
            fflush(f_arc);
            if (!LlegeixVertexsEdicio(f_arc, cami_arc, index->arcs[a].offset_vertexs,
                                      index->arcs[a].n_vertexs, va))
                return 1;
            const double dx = va[s + 1].x - va[s].x, dy = va[s + 1].y - va[s].y;
            if (std::fabs(dx) <= tol && std::fabs(dy) <= tol)
            {
                j = tram->n_vertexs - 1;
                continue;
            }
            const uint8_t vertical = std::fabs(dx) <= tol ? 1 : 0;
            const ENVOLUPANT e_seg = EnvolupantPunts(&va[s], 2);
            for (; j < tram->n_vertexs - 1; j++)
            {
                const ENVOLUPANT e_tram = EnvolupantPunts(&tram->vertexs[j], 2);
                if (!EnvolupantsEsTrepitgen(e_tram, index->arcs[a].envolupant) ||
                    !EnvolupantsEsTrepitgen(e_tram, e_seg))
                    continue;
                const uint32_t node = index->arcs[a].node_ini;
                if (node == index->arcs[a].node_fi && node < index->n_nodes &&
                    index->nodes[node].tipus_node == NODE_ANELL && nodes &&
                    AfegeixConjuntU32(nodes, node) != 0)
                    return 1;
                int r = TallaArcAmbSegment(cami_pol, cami_arc, taula_pol, taula_arcs, n_registres, registres,
                                           transformacio, resums, n_arcs_sortida, index, va.data(), tram, &j,
                                           s, a, dx, dy, vertical, nodes, conjunt2, 0, nullptr, nullptr);
                if (r == 0) return 1;
                if (r == 1)
                {
                    // Arc a changed: its segments are scanned again from the second one.
                    s = 0;
                    j++;
                    break;
                }
            }
        }
        if (j >= tram->n_vertexs - 1) a++;
    }

    // The stretches between cut vertices added as arcs, the runs along existing arcs given records.
    std::vector<double> z_tall;
    if (k_z) z_tall = AlturesTramTallat(orig, z, k_z, tram);
    OPCIONS_EDICIO op{};
    if (opcions) op = *opcions;
    op.octet[0] &= static_cast<uint8_t>(~OPCIO_EDICIO_TALLA_LINIA);
    op.octet[1] |= OPCIO_EDICIO_TROS_TALLAT;
    TAULA_BD taula{};
    if (taula_arcs) InicialitzaTaulaBD(&taula, TAULA_BD_DBF, taula_arcs, RELACIO_1_1);
    const uint32_t n = tram->n_vertexs;
    const uint32_t *nou = tram->segment_nou, *tall = tram->vertex_tall;
    std::vector<PUNT_2D> sub;
    uint32_t s = 0;
    for (;;)
    {
        if (s + 1 >= n) return 0;
        uint32_t e = s;
        while (nou[e] == 0 && e < n - 1)
            e++;
        // Records along existing arcs are a help to the user, not part of the geometry: best effort.
        if (e > s)
            (void)AssignaRegistresRecorregut(cami_arc, &tram->vertexs[s], e - s + 1,
                                             taula_arcs ? &taula : nullptr, n_registres, registres,
                                             transformacio != nullptr, index);
        if (e == n - 1) return 0;
        sub.clear();
        const uint32_t inici = e;
        do
        {
            s = e;
            if (nou[e] == 0 || e >= n - 1) break;
            sub.push_back(tram->vertexs[e]);
            e++;
            s = e;
        } while (tall[e] == 0);
        sub.push_back(tram->vertexs[s]);
        const double *z_sub = k_z ? &z_tall[static_cast<size_t>(inici) * k_z] : z;
        if (!tall[s]) s++;
        if (AfegeixLiniaArcs(cami_pol, cami_arc, sub.data(), static_cast<uint32_t>(sub.size()), z_sub,
                             codi_nz, taula_pol, taula_arcs, n_registres, registres, transformacio, resums,
                             n_arcs_sortida, index, &op, 1, nullptr, nullptr, conjunt1, conjunt2) != 0)
            return 1;
    }
}
