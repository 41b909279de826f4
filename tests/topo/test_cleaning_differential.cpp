// The cleaning steps that remove many lines (duplicate two-vertex lines, short dangles) and the
// removal of marked lines in one pass, against the line-by-line forms they replaced: on random
// stores both leave the same records, shared arrays and pools, entry for entry.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "general/areas.h"
#include "topo/cleaning_steps.h"
#include "topo/line_editing.h"
#include "topo/vertex_index.h"
#include "vector/tolerance_geometry.h"

#include <random>

using namespace kxtopo_prova;

namespace
{
class CleaningDifferentialTest : public TopoTest
{
};

CAPA_ENTRADA_LINIES g_capes[2]{};

// A random store whose records are not in the order of their entries in the shared arrays: lines
// of 1 to 70 vertices (so that some have envelope levels) on a coarse lattice with offsets below
// the tolerance (so that ends meet and lines repeat), some with heights, each with origins, some
// moved to the middle or given new geometry.
void OmpleAtzar(MAGATZEM_PROVA &p, uint32_t llavor, uint32_t n_linies, bool punts = true)
{
    std::mt19937 atzar(llavor);
    auto enter = [&](uint32_t a, uint32_t b) { return std::uniform_int_distribution<uint32_t>(a, b)(atzar); };
    std::uniform_real_distribution<double> soroll(-0.002, 0.002);
    std::vector<std::vector<PUNT_2D>> fetes;
    for (uint32_t i = 0; i < n_linies; i++)
    {
        std::vector<PUNT_2D> v;
        if (!fetes.empty() && enter(0, 3) == 0)
        {
            // A copy of an earlier line, perhaps reversed, moved within the tolerance.
            v = fetes[enter(0, static_cast<uint32_t>(fetes.size()) - 1)];
            if (enter(0, 1)) std::reverse(v.begin(), v.end());
            for (PUNT_2D &q : v)
                q = {q.x + soroll(atzar), q.y + soroll(atzar)};
        }
        else
        {
            uint32_t nv = enter(0, 4) == 0 ? enter(3, 70) : punts && enter(0, 6) == 0 ? 1 : 2;
            PUNT_2D q{static_cast<double>(enter(0, 5)), static_cast<double>(enter(0, 5))};
            for (uint32_t k = 0; k < nv; k++)
            {
                v.push_back({q.x + soroll(atzar), q.y + soroll(atzar)});
                q = {q.x + static_cast<double>(enter(0, 2)) - 1.0, q.y + static_cast<double>(enter(0, 2))};
            }
        }
        fetes.push_back(v);
        uint32_t k = enter(0, 2) == 0 ? enter(1, 2) : 0;
        std::vector<double> z;
        for (size_t j = 0; j < v.size() * k; j++)
            z.push_back(static_cast<double>(enter(0, 3)));
        std::vector<ORIGEN_LINIA> o;
        for (uint32_t j = enter(1, 2); j > 0; j--)
            o.push_back({enter(0, 40), &g_capes[enter(0, 1)]});
        p.Linia(v, z, k, o);
        p->linies[p->n_linies - 1].indicadors = static_cast<uint8_t>(enter(0, 3));
        if (p->n_linies > 2 && enter(0, 2) == 0)
        {
            uint32_t on = enter(0, p->n_linies - 1);
            LINIA_MAGATZEM copia = p->linies[p->n_linies - 1];
            p->n_linies--;
            ASSERT_EQ(0u, InsereixLiniaMagatzem(p.get(), on));
            p->linies[on] = copia;
            RefaAutoreferenciesLinies(p->linies, p->n_linies);
        }
    }
    for (uint32_t i = 0; i < p->n_linies; i++)
    {
        LINIA_MAGATZEM *l = &p->linies[i];
        if (l->n_vertexs) CalculaLongitudPolilinia(&DonaVertexsLinia(p.get(), l)->x, l->n_vertexs, &l->longitud);
    }
}

// Everything of a store a later step can observe, in one comparable list.
std::vector<double> Estat(MAGATZEM_PROVA &p)
{
    const MAGATZEM_LINIES *m = p.get();
    std::vector<double> e{static_cast<double>(m->n_linies), static_cast<double>(m->linies_eliminades),
                          static_cast<double>(m->n_vertexs), static_cast<double>(m->n_alcades),
                          static_cast<double>(m->n_origens)};
    for (uint32_t i = 0; i < m->n_vertexs; i++)
        e.insert(e.end(), {m->vertexs[i].x, m->vertexs[i].y});
    for (uint32_t i = 0; i < m->n_alcades; i++)
        e.push_back(m->alcades[i]);
    for (uint32_t i = 0; i < m->n_origens; i++)
        e.insert(e.end(), {static_cast<double>(m->origens[i].posicio),
                           static_cast<double>(m->origens[i].capa - g_capes)});
    for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
    {
        e.push_back(m->reserva.n[k]);
        for (uint32_t i = 0; i < m->reserva.n[k]; i++)
        {
            const ENVOLUPANT &v = m->reserva.nivell[k][i];
            e.insert(e.end(), {v.MinX, v.MaxX, v.MinY, v.MaxY});
        }
    }
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        const LINIA_MAGATZEM &l = m->linies[i];
        e.insert(e.end(), {static_cast<double>(l.n_vertexs), static_cast<double>(l.vertexs),
                           static_cast<double>(l.num_carrega), l.envolupant.MinX, l.envolupant.MaxX,
                           l.envolupant.MinY, l.envolupant.MaxY, l.longitud, static_cast<double>(l.n_origens),
                           static_cast<double>(l.origens), static_cast<double>(l.alcades_per_vertex),
                           static_cast<double>(l.alcades), static_cast<double>(l.indicadors)});
        for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++)
            e.insert(e.end(), {static_cast<double>(l.nivells[k]), static_cast<double>(l.n_nivells[k])});
    }
    return e;
}

bool Coincideixen(const MAGATZEM_LINIES *m, const PUNT_2D &a, const PUNT_2D &b)
{
    return EsDistanciaMenorTol(a.x, a.y, b.x, b.y, m->tolerancies.precisio) != 0;
}

// The line-by-line forms: every pair compared, each absorbed or dangling line removed at once.
uint32_t AbsorbeixVell(MAGATZEM_LINIES *m, uint32_t i, uint32_t j, bool invertida)
{
    if (FusionaOrigensLinies(m, i, j)) return 1;
    FusionaIndicadorsLinia(m, i, j);
    if (m->linies[j].alcades_per_vertex && FusionaAlcadesLinies(m, i, j, invertida)) return 1;
    EliminaLiniaMagatzem(m, j);
    m->linies_eliminades++;
    return 0;
}

uint32_t SegmentsDuplicatsVell(MAGATZEM_LINIES *m)
{
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        if (m->linies[i].n_vertexs != 2) continue;
        for (uint32_t j = i + 1; j < m->n_linies;)
        {
            if (m->linies[j].n_vertexs == 2)
            {
                const PUNT_2D *a = DonaVertexsLinia(m, &m->linies[i]);
                const PUNT_2D *b = DonaVertexsLinia(m, &m->linies[j]);
                bool directa = Coincideixen(m, a[0], b[0]) && Coincideixen(m, a[1], b[1]);
                bool inversa = !directa && Coincideixen(m, a[0], b[1]) && Coincideixen(m, a[1], b[0]);
                if (directa || inversa)
                {
                    if (AbsorbeixVell(m, i, j, inversa)) return 1;
                    continue;
                }
            }
            j++;
        }
    }
    return 0;
}

uint32_t PenjantsCurtsVell(MAGATZEM_LINIES *m)
{
    for (uint32_t i = 0; i < m->n_linies;)
    {
        const LINIA_MAGATZEM *l = &m->linies[i];
        if (l->n_vertexs && l->longitud < m->tolerancies.dangle)
        {
            uint32_t e0 = EsExtremLliure(m, i, 0);
            uint32_t e1 = e0 == EXTREM_ERROR ? EXTREM_ERROR : EsExtremLliure(m, i, 1);
            if (e0 == EXTREM_ERROR || e1 == EXTREM_ERROR) return 1;
            if (e0 + e1 == 1)
            {
                EliminaLiniaMagatzem(m, i);
                m->linies_eliminades++;
                continue;
            }
        }
        i++;
    }
    return 0;
}
// Each end looked up in (or inserted into) the sorted vertex index in turn; a line that loses its
// last segment is removed and the next takes its place.
uint32_t ExtremsIndexVell(MAGATZEM_LINIES *m)
{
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

// The vertex index entry for entry, with its count and capacity.
std::vector<double> EstatIndex(const INDEX_VERTEXS_ORDENATS &x)
{
    std::vector<double> e{static_cast<double>(x.n), static_cast<double>(x.capacitat)};
    for (uint32_t k = 0; k < x.n; k++)
        e.insert(e.end(), {x.punts[k].x, x.punts[k].y, static_cast<double>(x.serials[k]),
                           static_cast<double>(x.etiquetes[k])});
    return e;
}
} // namespace

TEST_F(CleaningDifferentialTest, LineEndsIntoAnEmptyIndexAsOneByOne)
{
    // Ends that meet within the tolerance, lines that collapse when both ends snap to one point,
    // a store larger than the index's first capacity, an index that is not empty (the ends then go
    // in one by one as before) and a tolerance of 0.
    uint32_t movits = 0;
    for (float precisio : {0.01f, 0.5f, 0.0f})
        for (uint32_t llavor = 1; llavor <= 24; llavor++)
        {
            const uint32_t n = llavor % 6 == 0 ? 700 : 80;
            MAGATZEM_PROVA a(OPCIO_LINIES_ARCS, precisio), b(OPCIO_LINIES_ARCS, precisio);
            if (llavor % 3 == 1)
            {
                // Ends scattered as densely as the tolerance, so that an end often lies within it
                // of two stored points (the earlier wins).
                std::mt19937 atzar(llavor);
                std::uniform_real_distribution<double> u(0, 8 * (precisio > 0 ? precisio : 0.1f));
                for (uint32_t i = 0; i < n; i++)
                {
                    std::vector<PUNT_2D> v{{u(atzar), u(atzar)}, {u(atzar), u(atzar)}, {u(atzar), u(atzar)}};
                    a.Linia(v);
                    b.Linia(v);
                }
            }
            else
            {
                OmpleAtzar(a, llavor, n, llavor % 2 == 0);
                OmpleAtzar(b, llavor, n, llavor % 2 == 0);
            }
            ASSERT_EQ(0u, IniciaIndexVertexs(&a->index_vertexs));
            ASSERT_EQ(0u, IniciaIndexVertexs(&b->index_vertexs));
            a->index_vertexs.etiqueta_actual = b->index_vertexs.etiqueta_actual = 2;
            if (llavor % 4 == 3)
                for (MAGATZEM_PROVA *q : {&a, &b})
                {
                    uint32_t pos = 0;
                    const PUNT_2D p{1.0, 1.0};
                    ASSERT_NE(2u, CercaOInsereixVertex(&p, &pos, &(*q)->index_vertexs, &(*q)->tolerancies.precisio));
                }
            const std::vector<double> abans = Estat(a);
            ASSERT_EQ(0u, ExtremsIndexVell(a.get()));
            ASSERT_EQ(0u, AjustaExtremsLiniesIndex(b.get()));
            ASSERT_EQ(Estat(a), Estat(b)) << "precision " << precisio << " seed " << llavor;
            ASSERT_EQ(EstatIndex(a->index_vertexs), EstatIndex(b->index_vertexs))
                << "precision " << precisio << " seed " << llavor;
            movits += abans != Estat(a);
            AlliberaIndexVertexs(&a->index_vertexs);
            AlliberaIndexVertexs(&b->index_vertexs);
        }
    EXPECT_GT(movits, 20u) << "the inputs hardly snap";
}

TEST_F(CleaningDifferentialTest, RemovingMarkedLinesEqualsRemovingThemOneByOne)
{
    for (OPCIONS_LINIES opcions : {OPCIO_LINIES_ARCS, OPCIO_LINIES_ARCS_SENSE_RETALL, 0u})
        for (uint32_t llavor = 1; llavor <= 40; llavor++)
        {
            MAGATZEM_PROVA a(opcions, 0.01f), b(opcions, 0.01f);
            OmpleAtzar(a, llavor, 60);
            OmpleAtzar(b, llavor, 60);
            std::mt19937 atzar(llavor * 7919u);
            std::vector<uint8_t> treure(a->n_linies);
            for (uint8_t &t : treure)
                t = std::uniform_int_distribution<int>(0, 2)(atzar) == 0 || llavor == 40;
            for (uint32_t i = a->n_linies; i-- > 0;)
                if (treure[i]) EliminaLiniaMagatzem(a.get(), i);
            uint32_t marcades = static_cast<uint32_t>(std::count(treure.begin(), treure.end(), 1));
            EXPECT_EQ(marcades, EliminaLiniesMarcades(b.get(), treure.data()));
            ASSERT_EQ(Estat(a), Estat(b)) << "options " << opcions << " seed " << llavor;
            if (opcions) ComprovaEnvolupantsDesDeZero(b);
        }
}

TEST_F(CleaningDifferentialTest, DuplicateSegmentsAndDanglesAsTheLineByLineForms)
{
    uint32_t duplicats = 0, penjants = 0, errors = 0;
    for (float precisio : {0.01f, 0.5f, 0.0f})
        for (uint32_t llavor = 1; llavor <= 40; llavor++)
        {
            // Lines of one vertex are internal errors of the dangle step: half the seeds have none.
            bool punts = llavor % 2 == 0;
            MAGATZEM_PROVA a(OPCIO_LINIES_ARCS, precisio), b(OPCIO_LINIES_ARCS, precisio);
            OmpleAtzar(a, llavor, 80, punts);
            OmpleAtzar(b, llavor, 80, punts);
            ASSERT_EQ(0u, SegmentsDuplicatsVell(a.get()));
            ASSERT_EQ(0u, EliminaSegmentsDuplicats(b.get()));
            ASSERT_EQ(Estat(a), Estat(b)) << "duplicates, precision " << precisio << " seed " << llavor;
            duplicats += b->linies_eliminades;
            a->linies_eliminades = b->linies_eliminades = 0;
            a->tolerancies.dangle = b->tolerancies.dangle = 2.5f;
            uint32_t ra = PenjantsCurtsVell(a.get());
            uint32_t rb = EliminaPenjantsCurts(b.get());
            EXPECT_EQ(ra, rb);
            errors += rb;
            penjants += b->linies_eliminades;
            ASSERT_EQ(Estat(a), Estat(b)) << "dangles, precision " << precisio << " seed " << llavor;
        }
    // The inputs do exercise both steps.
    EXPECT_GT(duplicats, 100u);
    EXPECT_GT(penjants, 100u);
    EXPECT_GT(errors, 0u);
}
