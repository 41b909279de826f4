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
const int FUSIO_FALLADA = 2;

// An arc-list entry with the number of its ring (counted over both lists) and its list.
struct ENTRADA_TREBALL
{
    uint8_t indicadors;
    uint32_t arc;
    uint32_t anell;
    uint8_t llista;
};

uint32_t IdRegistre(const BASE_DADES_XP *bd, const uint8_t *r)
{
    const CAMP_BD_XP &c = bd->Camp[bd->IdGrafic];
    std::string s(reinterpret_cast<const char *>(r) + c.BytesAcumulats, c.BytesPerCamp);
    return static_cast<uint32_t>(strtoul(s.c_str(), nullptr, 10));
}

double NombreCella(const BASE_DADES_XP *bd, int32_t camp, const uint8_t *r, bool *ok = nullptr)
{
    if (ok) *ok = false;
    if (camp < 0 || static_cast<uint32_t>(camp) >= bd->ncamps) return 0;
    const CAMP_BD_XP &c = bd->Camp[camp];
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
    if (clau >= 0 && static_cast<uint32_t>(clau) < bd->ncamps) return CampsIguals(bd, a, b, clau);
    for (uint32_t c = 0; c < bd->ncamps; c++)
    {
        if (static_cast<int32_t>(c) == suma || static_cast<int32_t>(c) == suma_enter) continue;
        if (!CampsIguals(bd, a, b, c)) return false;
    }
    return true;
}

void PosaEnterSigne(const BASE_DADES_XP *bd, uint32_t camp, uint8_t *r, int64_t v)
{
    if (camp >= bd->ncamps) return;
    const CAMP_BD_XP &c = bd->Camp[camp];
    char text[64];
    snprintf(text, sizeof text, "%*" PRId64, static_cast<int>(c.BytesPerCamp), v);
    memcpy(r + c.BytesAcumulats, text, c.BytesPerCamp);
}
} // namespace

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
    CAPCALERA_VECTOR cap{};
    if (!LlegeixCapcaleraEdicio(f, "pol", cami_pol, &cap)) return FUSIO_FALLADA;
    if (!(cap.indicadors & 0x01))
    {
        MostraErrorFormat("%s %s", DonaTextMissatge(msg_general::No_disponible_versio).c_str(),
                          DonaTextMissatge(msg_general::Pol_grups_no_topologics).c_str());
        return FUSIO_FALLADA;
    }
    if (cap.n_elements != index->n_poligons || (index->n_poligons && !index->poligons))
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return FUSIO_FALLADA;
    }
    const uint32_t P = index->n_poligons, N = index->n_arcs;
    if (p1 >= P || p2 >= P)
    {
        MostraErrorElementForaRang();
        return FUSIO_FALLADA;
    }
    if (p1 == p2)
    {
        const std::string id = DonaTextMissatge(msg_general::T_Identificador_grafic_intern);
        MostraErrorFormat("%s 1 == %s 2", id.c_str(), id.c_str());
        return FUSIO_FALLADA;
    }
    const uint32_t kept = std::min(p1, p2), tret = std::max(p1, p2);

    // Both lists as working entries, rings numbered across them.
    std::vector<ENTRADA_TREBALL> e[2];
    uint32_t anell = 0;
    for (int l = 0; l < 2; l++)
    {
        const REGISTRE_POLIGON &p = index->poligons[l ? p2 : p1];
        std::vector<ENTRADA_LLISTA_ARCS> v(p.n_arcs);
        if (p.n_arcs && !LlegeixEntradesEdicio(f, cami_pol, p.offset_arcs, v.data(), p.n_arcs))
            return FUSIO_FALLADA;
        for (const ENTRADA_LLISTA_ARCS &x : v)
        {
            if (x.arc >= N)
            {
                MostraErrorIndexNoCoincideix(cami_pol);
                return FUSIO_FALLADA;
            }
            e[l].push_back({x.indicadors, x.arc, anell, static_cast<uint8_t>(l)});
            if (x.indicadors & ARC_TANCA_ANELL) anell++;
        }
        if (!v.empty() && !(v.back().indicadors & ARC_TANCA_ANELL)) anell++;
    }
    std::map<uint32_t, size_t> de_segona;
    for (size_t k = 0; k < e[1].size(); k++)
        de_segona.emplace(e[1][k].arc, k);

    char tipus = 'C';
    std::vector<uint32_t> compartits;
    for (const ENTRADA_TREBALL &x : e[0])
    {
        auto it = de_segona.find(x.arc);
        if (it == de_segona.end()) continue;
        compartits.push_back(x.arc);
        const bool ext1 = x.indicadors & ARC_ANELL_EXTERIOR,
                   ext2 = e[1][it->second].indicadors & ARC_ANELL_EXTERIOR;
        if (!ext1 && !ext2)
        {
            ErrorIntern(__LINE__, MODUL_POLIGONS);
            return FUSIO_FALLADA;
        }
        if (tipus == 'D') continue;
        if (ext1 && ext2)
            tipus = (tipus == 'C' || tipus == 'A') ? 'A' : 'D';
        else if (!ext1)
            tipus = (tipus == 'C' || tipus == 'B') ? 'B' : 'D';
        else
            tipus = (tipus == 'C' || tipus == 'b') ? 'b' : 'D';
    }
    if (tipus == 'C')
    {
        if (!(op & OPCIO_FUSIO_SENSE_ARCS)) return 1;
        cap.indicadors |= (kept == 0) ? INDICADOR_POL_40 : INDICADOR_POL_08;
    }
    else if (tipus == 'D' && !(cap.indicadors & (INDICADOR_POL_08 | INDICADOR_POL_40)))
        ErrorIntern(__LINE__, MODUL_POLIGONS);

    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    const std::string cami_nod = std::string(base) + ".nod";
    const char *mode = (op & OPCIO_FUSIO_NO_IMPLEMENTAT) ? "rb" : "r+b";
    FITXER_EDICIO fa(cami_arc, mode), fn(cami_nod.c_str(), mode);
    if (!fa || !fn) return FUSIO_FALLADA;
    CAPCALERA_VECTOR ca{}, cn{};
    if (!LlegeixCapcaleraEdicio(fa, "arc", cami_arc, &ca) ||
        !LlegeixCapcaleraEdicio(fn, "nod", cami_nod.c_str(), &cn))
        return FUSIO_FALLADA;
    if (ca.n_elements != N || (N && ((ca.indicadors & 0x10) != 0) != (index->arcs_3d != nullptr)))
    {
        MostraErrorIndexNoCoincideix(cami_arc);
        return FUSIO_FALLADA;
    }
    if (cn.n_elements != index->n_nodes)
    {
        MostraErrorIndexNoCoincideix(cami_nod.c_str());
        return FUSIO_FALLADA;
    }

    // The new list.
    const REGISTRE_ARC *arcs = index->arcs;
    std::vector<ENTRADA_LLISTA_ARCS> nova;
    if (tipus == 'C')
    {
        for (int forat = 0; forat < 2; forat++)
            for (int l = 0; l < 2; l++)
                for (const ENTRADA_TREBALL &x : e[l])
                    if (((x.indicadors & ARC_ANELL_EXTERIOR) == 0) == (forat == 1))
                        nova.push_back({x.indicadors, x.arc});
    }
    else
    {
        std::vector<uint32_t> ordenats = compartits;
        std::sort(ordenats.begin(), ordenats.end());
        auto compartit = [&](uint32_t a) { return std::binary_search(ordenats.begin(), ordenats.end(), a); };
        std::map<uint32_t, const ENTRADA_TREBALL *> font;
        std::vector<uint32_t> resta;
        for (int l = 1; l >= 0; l--)
            for (const ENTRADA_TREBALL &x : e[l])
                font[x.arc] = &x;
        for (const auto &kv : font)
            if (!compartit(kv.first)) resta.push_back(kv.first);
        // The remaining arcs stay sorted; a taken arc is only marked, so that each step is cheap.
        std::vector<char> viu(resta.size(), 1);
        size_t n_viu = resta.size(), cursor = 0;
        auto posicio = [&](uint32_t a)
        {
            auto it = std::lower_bound(resta.begin(), resta.end(), a);
            return (it != resta.end() && *it == a) ? static_cast<size_t>(it - resta.begin()) : resta.size();
        };
        auto queda = [&](uint32_t a)
        {
            const size_t p = posicio(a);
            return p < resta.size() && viu[p];
        };
        auto treu = [&](uint32_t a)
        {
            const size_t p = posicio(a);
            if (p >= resta.size() || !viu[p]) return false;
            viu[p] = 0;
            n_viu--;
            return true;
        };
        std::vector<uint32_t> llista_node;
        while (n_viu > 0)
        {
            while (!viu[cursor])
                cursor++;
            uint32_t inici = resta[cursor];
            bool exterior = false;
            if (kept != 0 && (font[inici]->indicadors & ARC_ANELL_EXTERIOR))
            {
                for (size_t k = cursor; k < resta.size(); k++)
                    if (viu[k] && arcs[resta[k]].envolupant.MaxY > arcs[inici].envolupant.MaxY)
                        inici = resta[k];
                const bool hi_ha_exterior = std::any_of(nova.begin(), nova.end(),
                                                        [](const ENTRADA_LLISTA_ARCS &x)
                                                        { return x.indicadors & ARC_ANELL_EXTERIOR; });
                if (!hi_ha_exterior)
                    exterior = true;
                else
                {
                    std::vector<PUNT_2D> v;
                    if (!LlegeixVertexsEdicio(fa, cami_arc, arcs[inici].offset_vertexs, arcs[inici].n_vertexs,
                                              v))
                        return FUSIO_FALLADA;
                    PUNT_2D alt = v[0];
                    for (const PUNT_2D &q : v)
                        if (q.y > alt.y) alt = q;
                    std::vector<ENTRADA_LLISTA_ARCS> exteriors;
                    for (const ENTRADA_LLISTA_ARCS &x : nova)
                        if (x.indicadors & ARC_ANELL_EXTERIOR) exteriors.push_back(x);
                    PUNT_2D *pp = nullptr;
                    uint32_t *na = nullptr, n_anells = 0, cp = 0, cc = 0;
                    int r = ConstrueixAnellsLlistaArcs(&pp, &na, &n_anells, &cp, &cc, exteriors.data(),
                                                       static_cast<uint32_t>(exteriors.size()), fa, arcs);
                    exterior = r == 0 && !(n_anells && EsPuntDinsPoligon(&pp[0].x, na, n_anells, &alt.x,
                                                                         nullptr, 0) == PUNT_DINS);
                    free(pp);
                    free(na);
                    if (r != 0) return FUSIO_FALLADA;
                }
            }
            const ENTRADA_TREBALL *s = font[inici];
            const uint8_t bit_ext = exterior ? ARC_ANELL_EXTERIOR : 0;
            std::vector<const ENTRADA_TREBALL *> anell_font;
            for (const ENTRADA_TREBALL &x : e[s->llista])
                if (x.anell == s->anell) anell_font.push_back(&x);
            if (std::none_of(anell_font.begin(), anell_font.end(),
                             [&](const ENTRADA_TREBALL *x) { return compartit(x->arc); }))
            {
                for (const ENTRADA_TREBALL *x : anell_font)
                {
                    if (!treu(x->arc))
                    {
                        ErrorIntern(__LINE__, MODUL_POLIGONS);
                        return FUSIO_FALLADA;
                    }
                    nova.push_back({x->indicadors, x->arc});
                }
                continue;
            }
            // A ring traced through the remaining arcs, turning least at each node.
            const size_t primer = nova.size();
            uint32_t actual = inici;
            nova.push_back({static_cast<uint8_t>((s->indicadors & ARC_INVERTIT) | bit_ext), inici});
            treu(inici);
            for (;;)
            {
                const bool inv = nova.back().indicadors & ARC_INVERTIT;
                const uint32_t node = inv ? arcs[actual].node_ini : arcs[actual].node_fi;
                if (n_viu == 0) break;
                const REGISTRE_NODE &rn = index->nodes[node];
                if (rn.tipus_node == NODE_ANELL) break;
                if (rn.tipus_node == NODE_FINAL)
                {
                    ErrorIntern(__LINE__, MODUL_POLIGONS);
                    return FUSIO_FALLADA;
                }
                llista_node.resize(rn.n_arcs);
                if (rn.n_arcs &&
                    !LlegeixU32Edicio(fn, cami_nod.c_str(), rn.offset_arcs, llista_node.data(), rn.n_arcs))
                    return FUSIO_FALLADA;
                std::vector<uint32_t> candidats;
                for (uint32_t a : llista_node)
                {
                    if (a == actual || a == inici || !queda(a)) continue;
                    const bool ainv = font[a]->indicadors & ARC_INVERTIT;
                    if ((arcs[a].node_ini == node && !ainv) || (arcs[a].node_fi == node && ainv))
                        candidats.push_back(a);
                }
                if (candidats.empty()) break;
                uint32_t guanya = candidats[0];
                if (candidats.size() > 1)
                {
                    const double ref = CalculaAngleArcANode(fa, arcs, actual, false, inv);
                    double millor = 0;
                    for (size_t k = 0; k < candidats.size(); k++)
                    {
                        const bool ainv = font[candidats[k]]->indicadors & ARC_INVERTIT;
                        double d = CalculaAngleArcANode(fa, arcs, candidats[k], false, !ainv) - ref;
                        if (d < 0) d += VOLTA_SENCERA;
                        if (k == 0 || d < millor)
                        {
                            millor = d;
                            guanya = candidats[k];
                        }
                    }
                }
                nova.push_back(
                    {static_cast<uint8_t>((font[guanya]->indicadors & ARC_INVERTIT) | bit_ext), guanya});
                treu(guanya);
                actual = guanya;
            }
            for (size_t k = primer; k + 1 < nova.size(); k++)
                nova[k].indicadors &= static_cast<uint8_t>(~ARC_TANCA_ANELL);
            nova.back().indicadors |= ARC_TANCA_ANELL;
        }
    }

    // The merged record.
    const REGISTRE_POLIGON r1 = index->poligons[p1], r2 = index->poligons[p2];
    REGISTRE_POLIGON fusio{};
    fusio.envolupant = {
        std::min(r1.envolupant.MinX, r2.envolupant.MinX), std::max(r1.envolupant.MaxX, r2.envolupant.MaxX),
        std::min(r1.envolupant.MinY, r2.envolupant.MinY), std::max(r1.envolupant.MaxY, r2.envolupant.MaxY)};
    fusio.n_arcs = static_cast<uint32_t>(nova.size());
    uint32_t n_vertexs = 0;
    for (const ENTRADA_LLISTA_ARCS &x : nova)
    {
        fusio.perimetre += arcs[x.arc].longitud;
        n_vertexs += arcs[x.arc].n_vertexs - 1;
        if (x.indicadors & ARC_ANELL_EXTERIOR) fusio.n_parts++;
        if (x.indicadors & ARC_TANCA_ANELL)
        {
            n_vertexs++;
            if (x.indicadors & ARC_ANELL_EXTERIOR) fusio.n_anells_exteriors++;
        }
    }
    fusio.area = r1.area + r2.area;

    // The table is made ready before the ".pol" changes.
    TAULA_EDICIO t(cami_pol, taula_pol, nullptr);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return FUSIO_FALLADA;
    if (bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return FUSIO_FALLADA;
    }
    uint32_t c[7];
    if (DonaCampsTopologicsPoligon(t.handle(), &c[0], &c[1], transformacio ? &c[2] : nullptr, &c[3],
                                   transformacio ? &c[4] : nullptr, &c[5], &c[6]) != 0)
        return FUSIO_FALLADA;
    if (!transformacio) c[2] = c[4] = bd->ncamps;
    double perimetre_e = 0;
    if (transformacio && c[2] < bd->ncamps)
    {
        TAULA_EDICIO ta(cami_arc, taula_arcs, nullptr);
        if (!ta.bd()) return FUSIO_FALLADA;
        if (ta.bd()->IdGrafic >= ta.bd()->ncamps)
        {
            MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
            return FUSIO_FALLADA;
        }
        uint32_t lae = 0;
        if (DonaCampsTopologicsArc(ta.handle(), nullptr, nullptr, nullptr, nullptr, &lae) != 0 ||
            !ta.ObreDades())
            return FUSIO_FALLADA;
        std::vector<char> v(lae < ta.bd()->ncamps ? ta.bd()->Camp[lae].BytesPerCamp + 1 : 1, 0);
        for (const ENTRADA_LLISTA_ARCS &x : nova)
        {
            uint32_t primer = 0, n = 0;
            if (lae >= ta.bd()->ncamps || CercaRegistresElement(ta.bd(), x.arc, &primer, &n) != 0 || n == 0)
                continue;
            std::fill(v.begin(), v.end(), 0);
            if (LlegeixCellaDBF(ta.bd(), lae, primer, v.data()) == 1)
                perimetre_e += strtod(v.data(), nullptr);
        }
        ta.TancaDades();
    }
    uint32_t eixamplat = 0;
    if (!AjustaCampNumericRegistres(bd, c[0], n_vertexs, n_registres, registres, &eixamplat, 0) ||
        !AjustaCampNumericRegistres(bd, c[5], fusio.n_arcs, n_registres, registres, &eixamplat, 0) ||
        !AjustaCampNumericRegistres(bd, c[6], fusio.n_anells_exteriors, n_registres, registres, &eixamplat,
                                    0))
        return FUSIO_FALLADA;

    // The ".pol": sides, the removed record and list out, the kept list resized.
    uint64_t mida = 0;
    if (!DonaMidaPolEdicio(f, cami_pol, &mida)) return FUSIO_FALLADA;
    std::vector<uint32_t> costats(2ull * N);
    if (N && !LlegeixU32Edicio(f, cami_pol, 48, costats.data(), costats.size())) return FUSIO_FALLADA;
    for (uint32_t a : compartits)
        costats[2ull * a] = costats[2ull * a + 1] = SENSE_POLIGON;
    for (uint32_t &s : costats)
    {
        if (s >= 0xFFFFFFFEu) continue;
        if (s == tret)
            s = kept;
        else if (s > tret)
            s--;
    }
    const REGISTRE_POLIGON rk = index->poligons[kept], rt = index->poligons[tret];
    const uint64_t mk = MidaLlistaPol(rk.n_arcs), mk_nou = MidaLlistaPol(fusio.n_arcs),
                   mt = MidaLlistaPol(rt.n_arcs);
    const uint64_t ini_llistes = 48 + 8ull * N + 64ull * P;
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
        REGISTRE_POLIGON r = k == kept ? fusio : index->poligons[k];
        const uint32_t o = index->poligons[k].offset_arcs;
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
    if (trossos[0].a > trossos[1].a) std::swap(trossos[0], trossos[1]);
    uint64_t cursor = ini_llistes;
    for (const TROS &tr : trossos)
    {
        if (tr.a > cursor) pla.Conserva(cursor, tr.a - cursor);
        if (tr.mante)
        {
            auto &b = pla.Substitueix(tr.a, tr.m, mk_nou);
            b.assign(mk_nou, 0);
            for (size_t q = 0; q < nova.size(); q++)
            {
                b[5 * q] = nova[q].indicadors;
                kxle::PosaU32(&b[5 * q + 1], nova[q].arc);
            }
        }
        else
            pla.Substitueix(tr.a, tr.m, 0);
        cursor = tr.a + tr.m;
    }
    if (mida > cursor) pla.Conserva(cursor, mida - cursor);
    pla.Calcula();
    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(cami_pol) || !pla.Executa(f, cami_pol)) return canviats.Falla();
    std::copy(regs.begin(), regs.end(), index->poligons);
    if (!TancaPolAmbPoligons(f, cami_pol, cap, index, P - 1)) return canviats.Falla();
    fa.Tanca();
    fn.Tanca();

    // The table: the records of both polygons, merged, at the kept polygon's place; every greater
    // number lowered.
    if (!canviats.Afegeix(bd->NomFitxer) || !t.ObreDades()) return canviats.Falla();
    const uint64_t L = bd->BytesPerRegistre, H = bd->OffsetPrimerRegistre, NR = bd->nregistres;
    uint64_t mida_t = 0;
    OblidaLecturaStreamBDXP(bd);
    if (!DonaMidaEdicio(bd->pf, bd->NomFitxer, &mida_t) || mida_t < H + NR * L)
    {
        MostraErrorLectura(bd->NomFitxer);
        return canviats.Falla();
    }
    std::vector<uint8_t> tot(mida_t - H);
    if (!tot.empty() && !LlegeixAEdicio(bd->pf, bd->NomFitxer, H, tot.data(), tot.size()))
        return canviats.Falla();
    std::vector<std::vector<uint8_t>> abans, propis, altres, despres;
    for (uint64_t k = 0; k < NR; k++)
    {
        std::vector<uint8_t> r(&tot[k * L], &tot[k * L] + L);
        const uint32_t id = IdRegistre(bd, r.data());
        if (id == kept)
            propis.push_back(std::move(r));
        else if (id == tret)
            altres.push_back(std::move(r));
        else if (id < kept)
            abans.push_back(std::move(r));
        else
        {
            if (id > tret) PosaEnterRegistre(bd, bd->IdGrafic, reinterpret_cast<char *>(r.data()), id - 1);
            despres.push_back(std::move(r));
        }
    }
    double area_e = 0;
    for (auto *g : {&propis, &altres})
        if (!g->empty()) area_e += NombreCella(bd, static_cast<int32_t>(c[4]), (*g)[0].data());
    if (propis.empty() && altres.empty()) propis.push_back(std::vector<uint8_t>(L, ' '));
    const size_t n_propis = propis.size();
    for (auto &r : altres)
        propis.push_back(std::move(r));
    for (auto &r : propis)
    {
        char *b = reinterpret_cast<char *>(r.data());
        PosaEnterRegistre(bd, bd->IdGrafic, b, kept);
        PosaEnterRegistre(bd, c[0], b, n_vertexs);
        PosaRealRegistre(bd, c[1], b, fusio.perimetre);
        PosaRealRegistre(bd, c[2], b, perimetre_e);
        PosaRealRegistre(bd, c[3], b, fusio.area);
        PosaRealRegistre(bd, c[4], b, area_e);
        PosaEnterRegistre(bd, c[5], b, fusio.n_arcs);
        PosaEnterRegistre(bd, c[6], b, fusio.n_anells_exteriors);
    }
    // Duplicates of the kept polygon's records among the removed polygon's collapse into them.
    const bool suma = camp_suma >= 0 && static_cast<uint32_t>(camp_suma) < bd->ncamps;
    std::vector<std::vector<uint8_t>> fusionats(propis.begin(), propis.begin() + static_cast<long>(n_propis));
    for (size_t k = n_propis; k < propis.size(); k++)
    {
        bool fet = false;
        for (size_t j = 0; j < n_propis && !fet; j++)
        {
            const bool dup = (suma || (camp_clau >= 0 && static_cast<uint32_t>(camp_clau) < bd->ncamps))
                                 ? SonIgualsAtributsPoligons(bd, fusionats[j].data(), propis[k].data(),
                                                             camp_clau, camp_suma, camp_suma_enter)
                                 : fusionats[j] == propis[k];
            if (!dup) continue;
            if (suma)
            {
                const double s = NombreCella(bd, camp_suma, fusionats[j].data()) +
                                 NombreCella(bd, camp_suma, propis[k].data());
                PosaRealRegistre(bd, camp_suma, reinterpret_cast<char *>(fusionats[j].data()), s);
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
    if ((op & OPCIO_FUSIO_ORDENA) && suma && fusionats.size() > 1)
        std::stable_sort(
            fusionats.begin(), fusionats.end(),
            [&](const auto &a, const auto &b)
            { return NombreCella(bd, camp_suma, a.data()) > NombreCella(bd, camp_suma, b.data()); });
    std::vector<uint8_t> nou;
    for (auto *g : {&abans, &fusionats, &despres})
        for (const auto &r : *g)
            nou.insert(nou.end(), r.begin(), r.end());
    nou.insert(nou.end(), tot.begin() + static_cast<long>(NR * L), tot.end());
    OblidaLecturaStreamBDXP(bd);
    if (!EscriuAEdicio(bd->pf, bd->NomFitxer, H, nou.data(), nou.size())) return canviats.Falla();
    if (nou.size() < tot.size() && CanviaMidaFitxerObert(bd->pf, static_cast<int32_t>(H + nou.size())) != 0)
    {
        MostraErrorEscriptura(bd->NomFitxer);
        return canviats.Falla();
    }
    bd->nregistres = static_cast<uint32_t>(abans.size() + fusionats.size() + despres.size());
    OblidaLecturaStreamBDXP(bd);
    if (EscriuNRegistresDBF(bd) != 1) return canviats.Falla();
    if (t.TancaDades() != 0) return canviats.Falla();
    if (op & OPCIO_FUSIO_NO_IMPLEMENTAT) MostraErrorMissatge(msg_general::Encara_no_implementat);
    return tipus == 'C' ? 1 : 0;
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
        const uint32_t queda = lo, x = llista[k + 2];
        lo = std::min(queda, x);
        hi = std::max(queda, x);
    }
    return RefrescaResumsPoligons(resums_pol, n_resums, index) ? 0 : 1;
}
