#include "topo/cleaning_steps.h"

#include "general/areas.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "topo/input_geometry.h"
#include "topo/line_editing.h"
#include "topo/result_writer.h"
#include "vector/node_geometry.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
const char MODUL[] = "include\\topo\\linarcf";

bool Coincideixen(const MAGATZEM_LINIES *m, const PUNT_2D &a, const PUNT_2D &b)
{
    return EsDistanciaMenorTol(a.x, a.y, b.x, b.y, m->tolerancies.precisio) != 0;
}

const PUNT_2D &Extrem(const MAGATZEM_LINIES *m, uint32_t l, uint32_t e)
{
    const LINIA_MAGATZEM *linia = &m->linies[l];
    return DonaVertexsLinia(m, linia)[e ? linia->n_vertexs - 1 : 0];
}

// Line j's origins, flag byte and heights go to line i, then j is marked for removal and counted.
uint32_t AbsorbeixLinia(MAGATZEM_LINIES *m, uint32_t i, uint32_t j, bool invertida, std::vector<uint8_t> *treure)
{
    if (FusionaOrigensLinies(m, i, j)) return 1;
    FusionaIndicadorsLinia(m, i, j);
    if (m->linies[j].alcades_per_vertex && FusionaAlcadesLinies(m, i, j, invertida)) return 1;
    (*treure)[j] = 1;
    m->linies_eliminades++;
    return 0;
}

// Points of lines bucketed in square cells of twice the tolerance, so that two points closer than
// the tolerance lie in the same or in neighbouring cells. The steps that compared every line with
// every other ask it for the few lines near a point and apply the same test to those only, in the
// same order. Points that are not finite are closer than the tolerance to nothing and are left out.
class REIXA_PUNTS
{
  public:
    explicit REIXA_PUNTS(double tolerancia) : costat_(2.0 * fabs(tolerancia)) {}
    // False when no two points can be closer than the tolerance (then nothing need be compared).
    bool Util() const { return costat_ > 0.0; }
    void Afegeix(const PUNT_2D &p, uint32_t linia)
    {
        int64_t cx, cy;
        if (Cella(p, &cx, &cy)) e_.push_back({cx, cy, linia});
    }
    void Ordena() { std::sort(e_.begin(), e_.end()); }
    // The lines with a point in the nine cells around p, ascending and once each.
    void Linies(const PUNT_2D &p, std::vector<uint32_t> *linies) const
    {
        linies->clear();
        int64_t cx, cy;
        if (!Cella(p, &cx, &cy)) return;
        for (int64_t dx = -1; dx <= 1; dx++)
            for (int64_t dy = -1; dy <= 1; dy++)
            {
                ENTRADA clau{cx + dx, cy + dy, 0};
                for (auto it = std::lower_bound(e_.begin(), e_.end(), clau);
                     it != e_.end() && it->cx == clau.cx && it->cy == clau.cy; ++it)
                    linies->push_back(it->linia);
            }
        std::sort(linies->begin(), linies->end());
        linies->erase(std::unique(linies->begin(), linies->end()), linies->end());
    }

  private:
    struct ENTRADA
    {
        int64_t cx, cy;
        uint32_t linia;
        bool operator<(const ENTRADA &o) const
        {
            return cx != o.cx ? cx < o.cx : cy != o.cy ? cy < o.cy : linia < o.linia;
        }
    };
    bool Cella(const PUNT_2D &p, int64_t *cx, int64_t *cy) const
    {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        // Cells far out are merged: still every close pair lies in neighbouring cells.
        const double limit = 4e18;
        double fx = std::clamp(std::floor(p.x / costat_), -limit, limit);
        double fy = std::clamp(std::floor(p.y / costat_), -limit, limit);
        *cx = static_cast<int64_t>(fx);
        *cy = static_cast<int64_t>(fy);
        return true;
    }
    double costat_;
    std::vector<ENTRADA> e_;
};

// One pseudo-node record per vertex index entry.
#define PSEUDONODE_IMPOSSIBLE 255u
struct PSEUDONODE
{
    uint32_t linia[2];
    uint8_t n;
    uint8_t extrem[2];
};

// Position of a stored point in the index from a guess interpolated on x; KX_INDEX_NO_TROBAT when
// it is not there.
size_t PosicioIndex(const INDEX_VERTEXS_ORDENATS *index, const PUNT_2D *p)
{
    size_t n = index->n, pista = 0;
    double x0 = index->punts[0].x, x1 = index->punts[n - 1].x;
    if (n > 1 && fabs(x1 - x0) > 25.0 * 1.1920928955078125e-07)
    {
        double g = (p->x - x0) * static_cast<double>(n - 1) / (x1 - x0);
        pista = !(g >= 0.0) ? 0 : g >= static_cast<double>(n - 1) ? n - 1 : static_cast<size_t>(g);
    }
    const void *r = CercaBinariaPunter(p, index->punts, n, sizeof(PUNT_2D), ComparaPuntsTol, pista);
    return r ? static_cast<size_t>(static_cast<const PUNT_2D *>(r) - index->punts) : KX_INDEX_NO_TROBAT;
}

void AnotaExtrem(PSEUDONODE *r, uint32_t linia, uint8_t extrem)
{
    if (r->n == 0 || r->n == 1)
    {
        r->linia[r->n] = linia;
        r->extrem[r->n] = extrem;
        r->n++;
    }
    else
        r->n = PSEUDONODE_IMPOSSIBLE;
}
} // namespace

uint32_t EliminaVertexsAlineats(MAGATZEM_LINIES *m)
{
    FixaTolerancies(m->tolerancies.pseudogen, m->tolerancies.precisio);
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        bool treta = true;
        while (treta && m->linies[i].n_vertexs > 2)
        {
            treta = false;
            for (uint32_t k = 1; k + 1 < m->linies[i].n_vertexs; k++)
            {
                const PUNT_2D *v = DonaVertexsLinia(m, &m->linies[i]);
                if (!EsPuntSobreSegment(&v[k].x, &v[k - 1].x, &v[k + 1].x, nullptr)) continue;
                if (TreuVertexLinia(m, i, k)) return 1;
                treta = true;
            }
        }
    }
    return 0;
}

namespace
{
// The ends of the lines entering an empty vertex index, kept aside while they come in: the points
// stored so far in a hash of square cells as wide as the tolerance (every stored point closer than
// it lies in the nine cells around), so that each lookup finds the same point the sorted index
// finds (one equal to the end, else the earliest within the tolerance) without moving the stored
// points at each insertion. The sorted arrays are made once at the end; stored points never
// compare equal, so their order is that of x, then y.
class ENTRADES_INDEX
{
  public:
    // False when the hash cannot stand for the sorted index (no positive tolerance, a coordinate
    // not finite, or so large that equal points might lie farther apart than a cell).
    bool Prepara(const MAGATZEM_LINIES *m)
    {
        tol_ = m->tolerancies.precisio;
        if (!(tol_ > 0.0) || !std::isfinite(tol_)) return false;
        double maxim = 0.0;
        for (uint32_t i = 0; i < m->n_linies; i++)
        {
            const LINIA_MAGATZEM *l = &m->linies[i];
            if (!l->n_vertexs) continue;
            for (const PUNT_2D &p : {Extrem(m, i, 0), Extrem(m, i, 1)})
            {
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
                maxim = std::max(maxim, std::max(fabs(p.x), fabs(p.y)));
            }
        }
        if (maxim * 1e-12 >= tol_ || maxim / tol_ > 1e15) return false;
        punts_.reserve(2 * static_cast<size_t>(m->n_linies));
        celles_.reserve(2 * static_cast<size_t>(m->n_linies));
        return true;
    }
    // As CercaOInsereixVertex: 0 stored now (or equal to a stored point), 1 with *desti the stored
    // point within the tolerance.
    uint32_t CercaOInsereix(const PUNT_2D &p, PUNT_2D *desti)
    {
        const int64_t cx = static_cast<int64_t>(std::floor(p.x / tol_)), cy = static_cast<int64_t>(std::floor(p.y / tol_));
        uint32_t millor = UINT32_MAX;
        for (int64_t dx = -1; dx <= 1; dx++)
            for (int64_t dy = -1; dy <= 1; dy++)
            {
                auto it = celles_.find(Clau(cx + dx, cy + dy));
                if (it == celles_.end()) continue;
                for (uint32_t k = it->second; k != UINT32_MAX; k = seguent_[k])
                {
                    const PUNT_2D &q = punts_[k];
                    if (ComparaPuntsTol(&q, &p) == 0)
                    {
                        *desti = q;
                        return q.x != p.x || q.y != p.y ? 1 : 0;
                    }
                    if (k < millor && EsDistanciaMenorTol(p.x, p.y, q.x, q.y, tol_)) millor = k;
                }
            }
        if (millor != UINT32_MAX)
        {
            *desti = punts_[millor];
            return 1;
        }
        const uint32_t k = static_cast<uint32_t>(punts_.size());
        punts_.push_back(p);
        auto [it, nova] = celles_.try_emplace(Clau(cx, cy), k);
        seguent_.push_back(nova ? UINT32_MAX : it->second);
        it->second = k;
        return 0;
    }
    // The points into the index, sorted, with the serials of their arrival. 1 after message 264.
    uint32_t Desa(INDEX_VERTEXS_ORDENATS *index) const
    {
        const uint32_t n = static_cast<uint32_t>(punts_.size());
        while (index->capacitat < n)
            if (AmpliaIndexVertexs(index)) return 1;
        std::vector<uint32_t> ordre(n);
        for (uint32_t k = 0; k < n; k++)
            ordre[k] = k;
        std::sort(ordre.begin(), ordre.end(), [&](uint32_t a, uint32_t b) {
            const PUNT_2D &p = punts_[a], &q = punts_[b];
            return p.x < q.x || (p.x == q.x && p.y < q.y);
        });
        for (uint32_t k = 0; k < n; k++)
        {
            index->punts[k] = punts_[ordre[k]];
            index->serials[k] = ordre[k];
            index->etiquetes[k] = index->etiqueta_actual;
        }
        index->n = n;
        return 0;
    }

  private:
    static uint64_t Clau(int64_t x, int64_t y)
    {
        return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
    }
    double tol_ = 0;
    std::vector<PUNT_2D> punts_;
    std::vector<uint32_t> seguent_;
    std::unordered_map<uint64_t, uint32_t> celles_;
};
} // namespace

uint32_t AjustaExtremsLiniesIndex(MAGATZEM_LINIES *m)
{
    ENTRADES_INDEX entrades;
    if (m->index_vertexs.n == 0 && m->index_vertexs.punts && entrades.Prepara(m))
    {
        for (uint32_t i = 0; i < m->n_linies;)
        {
            bool eliminada = false;
            for (uint32_t e = 0; e < 2 && m->linies[i].n_vertexs; e++)
            {
                uint32_t v = e ? m->linies[i].n_vertexs - 1 : 0;
                PUNT_2D desti;
                if (entrades.CercaOInsereix(DonaVertexsLinia(m, &m->linies[i])[v], &desti) != 1) continue;
                if (SubstitueixVertexLinia(m, i, &v, &desti))
                {
                    eliminada = true;
                    break;
                }
            }
            if (!eliminada) i++;
        }
        return entrades.Desa(&m->index_vertexs);
    }
    for (uint32_t i = 0; i < m->n_linies;)
    {
        bool eliminada = false;
        for (uint32_t e = 0; e < 2 && m->linies[i].n_vertexs; e++)
        {
            uint32_t v = e ? m->linies[i].n_vertexs - 1 : 0;
            PUNT_2D p = DonaVertexsLinia(m, &m->linies[i])[v];
            uint32_t pos = 0;
            uint32_t r = CercaOInsereixVertex(&p, &pos, &m->index_vertexs, &m->tolerancies.precisio);
            if (r == 2) return 1;
            if (r != 1) continue;
            PUNT_2D desti = m->index_vertexs.punts[pos];
            if (SubstitueixVertexLinia(m, i, &v, &desti))
            {
                eliminada = true;
                break;
            }
        }
        if (!eliminada) i++;
    }
    return 0;
}

uint32_t AjustaExtremsLinies(MAGATZEM_LINIES *m)
{
    AlliberaIndexVertexs(&m->index_vertexs);
    if (IniciaIndexVertexs(&m->index_vertexs)) return 1;
    uint32_t r = AjustaExtremsLiniesIndex(m);
    if (!r) r = JuntaLiniesPseudonodes(m);
    AlliberaIndexVertexs(&m->index_vertexs);
    return r;
}

namespace
{
// Results of PotPrendre.
enum : uint32_t
{
    PREN_NO,
    PREN_SI,
    PREN_ERROR
};

// Line l may take the input lines of line k: both its ends lie within the precision of them, as
// the run loaded them, or the run keeps no copy of them.
uint32_t PotPrendre(MAGATZEM_LINIES *m, uint32_t l, uint32_t k)
{
    GEOMETRIA_ENTRADA *g = m->geometria_entrada;
    if (!g) return PREN_SI;
    if (!PreparaGeometriaEntrada(g)) return PREN_ERROR;
    return PuntDinsEntradesLinia(g, m, k, Extrem(m, l, 0)) && PuntDinsEntradesLinia(g, m, k, Extrem(m, l, 1))
               ? PREN_SI
               : PREN_NO;
}
} // namespace

uint32_t EliminaSegmentsDuplicats(MAGATZEM_LINIES *m)
{
    REIXA_PUNTS reixa(m->tolerancies.precisio);
    if (!reixa.Util() || !m->n_linies) return 0;
    for (uint32_t i = 0; i < m->n_linies; i++)
        if (m->linies[i].n_vertexs == 2)
        {
            reixa.Afegeix(Extrem(m, i, 0), i);
            reixa.Afegeix(Extrem(m, i, 1), i);
        }
    reixa.Ordena();
    // Absorbed lines are removed together at the end: one by one, each removal shifted the arrays.
    std::vector<uint8_t> treure(m->n_linies, 0);
    std::vector<uint32_t> properes;
    uint32_t resultat = 0;
    for (uint32_t i = 0; i < m->n_linies && !resultat; i++)
    {
        if (treure[i] || m->linies[i].n_vertexs != 2) continue;
        // A duplicate has one of its ends at line i's first end.
        reixa.Linies(Extrem(m, i, 0), &properes);
        for (uint32_t j : properes)
        {
            if (j <= i || treure[j] || m->linies[j].n_vertexs != 2) continue;
            const PUNT_2D *a = DonaVertexsLinia(m, &m->linies[i]);
            const PUNT_2D *b = DonaVertexsLinia(m, &m->linies[j]);
            bool directa = Coincideixen(m, a[0], b[0]) && Coincideixen(m, a[1], b[1]);
            bool inversa = !directa && Coincideixen(m, a[0], b[1]) && Coincideixen(m, a[1], b[0]);
            if (!directa && !inversa) continue;
            // The line that stays joins the other's input lines at its ends: it stays only where
            // its ends lie within the precision of them; the later line stays where only its ends
            // do; neither goes where neither's do.
            uint32_t r = PotPrendre(m, i, j);
            if (r == PREN_NO && (r = PotPrendre(m, j, i)) == PREN_SI)
            {
                if (AbsorbeixLinia(m, j, i, inversa, &treure)) resultat = 1;
                break;
            }
            if (r == PREN_ERROR || (r == PREN_SI && AbsorbeixLinia(m, i, j, inversa, &treure)))
            {
                resultat = 1;
                break;
            }
        }
    }
    EliminaLiniesMarcades(m, treure.data());
    return resultat;
}

uint32_t EsExtremLliure(MAGATZEM_LINIES *m, uint32_t l, uint32_t e)
{
    if (l >= m->n_linies || m->linies[l].n_vertexs < 2)
    {
        ErrorIntern(__LINE__, MODUL);
        return EXTREM_ERROR;
    }
    const PUNT_2D p = Extrem(m, l, e);
    if (Coincideixen(m, Extrem(m, l, 0), Extrem(m, l, 1))) return EXTREM_CONNECTAT;
    for (uint32_t k = 0; k < m->n_linies; k++)
    {
        if (k == l || !m->linies[k].n_vertexs) continue;
        if (Coincideixen(m, p, Extrem(m, k, 0)) || Coincideixen(m, p, Extrem(m, k, 1))) return EXTREM_CONNECTAT;
    }
    return EXTREM_LLIURE;
}

uint32_t EliminaPenjantsCurts(MAGATZEM_LINIES *m)
{
    if (!m->n_linies) return 0;
    // Every end of every line, to find the lines that may touch an end without a scan of all lines
    // (EsExtremLliure's test, on the lines not yet removed).
    REIXA_PUNTS reixa(m->tolerancies.precisio);
    for (uint32_t i = 0; reixa.Util() && i < m->n_linies; i++)
        if (m->linies[i].n_vertexs)
        {
            reixa.Afegeix(Extrem(m, i, 0), i);
            reixa.Afegeix(Extrem(m, i, 1), i);
        }
    reixa.Ordena();
    std::vector<uint8_t> treure(m->n_linies, 0);
    std::vector<uint32_t> properes;
    auto lliure = [&](uint32_t l, uint32_t e) {
        const PUNT_2D p = Extrem(m, l, e);
        if (Coincideixen(m, Extrem(m, l, 0), Extrem(m, l, 1))) return EXTREM_CONNECTAT;
        reixa.Linies(p, &properes);
        for (uint32_t k : properes)
        {
            if (k == l || treure[k] || !m->linies[k].n_vertexs) continue;
            if (Coincideixen(m, p, Extrem(m, k, 0)) || Coincideixen(m, p, Extrem(m, k, 1))) return EXTREM_CONNECTAT;
        }
        return EXTREM_LLIURE;
    };
    uint32_t resultat = 0;
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        const LINIA_MAGATZEM *l = &m->linies[i];
        if (!l->n_vertexs || !(l->longitud < m->tolerancies.dangle)) continue;
        if (l->n_vertexs < 2)
        {
            EsExtremLliure(m, i, 0); // its message
            resultat = 1;
            break;
        }
        if (lliure(i, 0) + lliure(i, 1) == 1)
        {
            treure[i] = 1;
            m->linies_eliminades++;
        }
    }
    EliminaLiniesMarcades(m, treure.data());
    return resultat;
}

uint32_t JuntaLiniesPseudonodes(MAGATZEM_LINIES *m)
{
    if (!m->n_linies) return 0;
    const INDEX_VERTEXS_ORDENATS *index = &m->index_vertexs;
    if (!index->n)
    {
        // Lines with vertices always have their ends in the index by now.
        for (uint32_t i = 0; i < m->n_linies; i++)
            if (m->linies[i].n_vertexs)
            {
                ErrorIntern(__LINE__, MODUL);
                return 1;
            }
        return 0;
    }
    PSEUDONODE *r = static_cast<PSEUDONODE *>(calloc(index->n, sizeof(PSEUDONODE)));
    if (!r)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    uint32_t resultat = 0;
    for (uint32_t i = 0; i < m->n_linies && !resultat; i++)
    {
        if (!m->linies[i].n_vertexs) continue;
        size_t p0 = PosicioIndex(index, &Extrem(m, i, 0));
        size_t p1 = PosicioIndex(index, &Extrem(m, i, 1));
        if (p0 == KX_INDEX_NO_TROBAT || p1 == KX_INDEX_NO_TROBAT)
        {
            ErrorIntern(__LINE__, MODUL);
            resultat = 1;
            break;
        }
        if (Coincideixen(m, Extrem(m, i, 0), Extrem(m, i, 1)))
        {
            r[p0].n = PSEUDONODE_IMPOSSIBLE;
            continue;
        }
        AnotaExtrem(&r[p0], i, 0);
        AnotaExtrem(&r[p1], i, 1);
    }
    for (uint32_t k = 0; k < index->n && !resultat; k++)
    {
        if (r[k].n != 2 || r[k].linia[0] == r[k].linia[1]) continue;
        uint32_t a = r[k].linia[0], b = r[k].linia[1];
        uint8_t ea = r[k].extrem[0], eb = r[k].extrem[1];
        if (!TenenMateixosOrigens(m, a, b)) continue;
        PrioritzaOrigensLinies(m, a, b);
        if (JuntaLinies(m, a, b, ea == 1, eb == 1))
        {
            resultat = 1;
            break;
        }
        m->linies_eliminades++;
        for (uint32_t q = k + 1; q < index->n; q++)
        {
            PSEUDONODE *s = &r[q];
            if (s->n != 2) continue;
            for (int c = 0; c < 2; c++)
            {
                if (s->linia[c] == a)
                {
                    if (ea == 0) s->extrem[c] ^= 1;
                }
                else if (s->linia[c] == b)
                {
                    s->linia[c] = a;
                    if (eb == 1) s->extrem[c] ^= 1;
                }
                if (s->linia[c] > b) s->linia[c]--;
            }
            if (s->linia[0] > s->linia[1])
            {
                std::swap(s->linia[0], s->linia[1]);
                std::swap(s->extrem[0], s->extrem[1]);
            }
        }
    }
    free(r);
    return resultat;
}

uint32_t ConverteixLiniesNetesEnArcs(MAGATZEM_LINIES *m)
{
    m->opcions |= OPCIO_LINIES_VERTEXS_ESCRITS;
    if (m->mostra_missatges && !m->n_linies)
    {
        MostraErrorMissatge(msg_general::No_hi_ha_linies);
        return 1;
    }
    m->linies_eliminades = 0;
    if (!(m->opcions & (OPCIO_LINIES_ARCS | OPCIO_LINIES_ARCS_SENSE_RETALL)))
    {
        if (m->opcions & OPCIO_LINIES_SENSE_ARCS) return 0;
        return EscriuVertexsIRegistresArcs(m) ? 1 : 0;
    }
    if (m->tolerancies.pseudogen != 0.0f && !(m->opcions & OPCIO_LINIES_SENSE_INTERSECCIO) &&
        EliminaVertexsAlineats(m))
        return 1;
    AlliberaIndexVertexs(&m->index_vertexs);
    if (IniciaIndexVertexs(&m->index_vertexs) || AjustaExtremsLiniesIndex(m)) return 1;
    // Duplicate lines of any vertex count, either way round: the same envelope within the
    // tolerance, found through the lower corners.
    REIXA_PUNTS reixa(m->tolerancies.precisio);
    for (uint32_t i = 0; reixa.Util() && i < m->n_linies; i++)
        if (m->linies[i].n_vertexs)
            reixa.Afegeix({m->linies[i].envolupant.MinX, m->linies[i].envolupant.MinY}, i);
    reixa.Ordena();
    std::vector<uint8_t> treure(m->n_linies, 0);
    std::vector<uint32_t> properes;
    uint32_t resultat = 0;
    for (uint32_t i = 0; i < m->n_linies && !resultat && reixa.Util(); i++)
    {
        if (treure[i] || !m->linies[i].n_vertexs) continue;
        reixa.Linies({m->linies[i].envolupant.MinX, m->linies[i].envolupant.MinY}, &properes);
        for (uint32_t j : properes)
        {
            if (j <= i || treure[j]) continue;
            const LINIA_MAGATZEM *li = &m->linies[i], *lj = &m->linies[j];
            uint32_t n = li->n_vertexs;
            if (lj->n_vertexs == n &&
                Coincideixen(m, {li->envolupant.MinX, li->envolupant.MinY}, {lj->envolupant.MinX, lj->envolupant.MinY}) &&
                Coincideixen(m, {li->envolupant.MaxX, li->envolupant.MaxY}, {lj->envolupant.MaxX, lj->envolupant.MaxY}))
            {
                const PUNT_2D *a = DonaVertexsLinia(m, li), *b = DonaVertexsLinia(m, lj);
                bool directa = true, inversa = true;
                for (uint32_t k = 0; k < n && (directa || inversa); k++)
                {
                    directa = directa && Coincideixen(m, a[k], b[k]);
                    inversa = inversa && Coincideixen(m, a[k], b[n - 1 - k]);
                }
                if (directa || inversa)
                {
                    bool invertida = !(Coincideixen(m, a[0], b[0]) && Coincideixen(m, a[1], b[1]));
                    if (AbsorbeixLinia(m, i, j, invertida, &treure))
                    {
                        resultat = 1;
                        break;
                    }
                }
            }
        }
    }
    EliminaLiniesMarcades(m, treure.data());
    if (resultat) return 1;
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        LINIA_MAGATZEM *l = &m->linies[i];
        if (l->n_vertexs) CalculaLongitudPolilinia(&DonaVertexsLinia(m, l)->x, l->n_vertexs, &l->longitud);
    }
    if (m->tolerancies.dangle != 0.0f && EliminaPenjantsCurts(m)) return 1;
    if (JuntaLiniesPseudonodes(m)) return 1;
    AlliberaIndexVertexs(&m->index_vertexs);
    if (!(m->opcions & OPCIO_LINIES_SENSE_ARCS) && EscriuVertexsIRegistresArcs(m)) return 1;
    return 0;
}
