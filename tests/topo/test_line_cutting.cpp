// Cutting lines at a maximum vertex count in one pass gives the lines that splitting them one by
// one (ParteixLinia) gives: vertices, heights, origins and flags, whether the lines lie in order in
// the shared arrays or anywhere.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "topo/line_cutting.h"
#include "topo/line_editing.h"

#include <random>

using namespace kxtopo_prova;

namespace
{
class LineCuttingTest : public TopoTest
{
  protected:
    // Two stores alike: lines of the lengths given (heights on the odd ones, origins on all).
    void Omple(MAGATZEM_PROVA &p, const std::vector<uint32_t> &llargades)
    {
        std::mt19937 atzar(5);
        std::uniform_real_distribution<double> d(0, 1000);
        for (size_t i = 0; i < llargades.size(); i++)
        {
            std::vector<PUNT_2D> v;
            std::vector<double> z;
            for (uint32_t j = 0; j < llargades[i]; j++)
            {
                v.push_back({d(atzar), d(atzar)});
                z.insert(z.end(), {double(j), -double(j)});
            }
            std::vector<ORIGEN_LINIA> o = {{static_cast<uint32_t>(100 + i), nullptr}};
            if (i % 3 == 0) o.push_back({static_cast<uint32_t>(900 + i), nullptr});
            uint32_t k = p.Linia(v, i % 2 ? z : std::vector<double>(), i % 2 ? 2 : 0, o);
            p->linies[k].indicadors = static_cast<uint8_t>(i % 3);
        }
    }

    // The reference: split one line at a time, as the lines-to-arcs writer cuts them.
    void TallaUnaAUna(MAGATZEM_PROVA &p, uint32_t maxim)
    {
        for (uint32_t i = 0; i < p->n_linies; i++)
            if (p->linies[i].n_vertexs > maxim)
            {
                ASSERT_EQ(uint32_t(PARTEIX_LINIA_FETA), ParteixLinia(p.get(), i, maxim - 1, nullptr));
            }
    }

    void Iguals(MAGATZEM_PROVA &a, MAGATZEM_PROVA &b)
    {
        ASSERT_EQ(a->n_linies, b->n_linies);
        for (uint32_t i = 0; i < a->n_linies; i++)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(a.Vertexs(i), b.Vertexs(i));
            EXPECT_EQ(a.Alcades(i), b.Alcades(i));
            EXPECT_EQ(a->linies[i].alcades_per_vertex, b->linies[i].alcades_per_vertex);
            EXPECT_EQ(a->linies[i].indicadors, b->linies[i].indicadors);
            EXPECT_EQ(a->linies[i].num_carrega, b->linies[i].num_carrega);
            ASSERT_EQ(a->linies[i].n_origens, b->linies[i].n_origens);
            for (uint32_t j = 0; j < a->linies[i].n_origens; j++)
                EXPECT_EQ(DonaOrigensLinia(a.get(), &a->linies[i])[j].posicio,
                          DonaOrigensLinia(b.get(), &b->linies[i])[j].posicio);
        }
        ComprovaEnvolupantsDesDeZero(b);
    }
};
} // namespace

TEST_F(LineCuttingTest, InOrderAndScatteredStoresGiveTheLinesOfSplitsOneByOne)
{
    const std::vector<uint32_t> llargades = {25, 3, 10, 11, 2, 60, 19, 47};
    for (uint32_t maxim : {2u, 3u, 10u, 18u})
        for (bool escampades : {false, true})
        {
            SCOPED_TRACE(std::to_string(maxim) + (escampades ? " scattered" : " in order"));
            MAGATZEM_PROVA a, b;
            Omple(a, llargades);
            Omple(b, llargades);
            if (escampades)
                for (MAGATZEM_PROVA *p : {&a, &b})
                {
                    // Line 1 rewritten: its stretches move to the end of the shared arrays.
                    ASSERT_EQ(0u, AfegeixVertexALinia(p->get(), 1, 0, 0));
                    ASSERT_EQ(0u, FusionaOrigensLinies(p->get(), 1, 0));
                }
            TallaUnaAUna(a, maxim);
            ASSERT_EQ(0u, TallaLiniesMaximVertexs(b.get(), maxim));
            Iguals(a, b);
        }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LineCuttingTest, ClosedPiecesAreRepairedAndDegeneratePiecesRefused)
{
    // A piece A-B-A' is repaired into A-B, as after a split.
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    p.Linia({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 0.001}});
    ASSERT_EQ(0u, TallaLiniesMaximVertexs(p.get(), 4));
    ASSERT_EQ(2u, p->n_linies);
    EXPECT_EQ((std::vector<PUNT_2D>{{3, 0}, {2, 1}}), p.Vertexs(1));
    // A piece of two coinciding vertices is an internal error.
    MAGATZEM_PROVA q(OPCIO_LINIES_ARCS, 0.01f);
    q.Linia({{0, 0}, {1, 0}, {1.001, 0}});
    EXPECT_EQ(1u, TallaLiniesMaximVertexs(q.get(), 2));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("\nX: 1.000000, Y: 0.000000"));
    // Nothing to cut: nothing changes.
    MAGATZEM_PROVA r;
    r.Linia({{0, 0}, {1, 0}, {2, 0}});
    ASSERT_EQ(0u, TallaLiniesMaximVertexs(r.get(), 3));
    EXPECT_EQ(1u, r->n_linies);
}
