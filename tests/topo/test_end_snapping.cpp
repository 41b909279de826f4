// End snapping: undershoots, arc snaps and node snaps on small stores.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "topo/end_snapping.h"

#include <algorithm>

using namespace kxtopo_prova;

namespace
{
// Feeds small sets of lines to AjustaExtremsITrams and checks its result code and the lines left,
// in order. The three tolerances change from row to row while the precision stays at 1e-4. The
// order of the lines matters, because a row can depend on which line is older. The vertex index is
// set up once the lines are in, before the call, and freed after it.
class EndSnappingTest : public TopoTest
{
};

struct CAS
{
    const char *nom;
    std::vector<std::vector<PUNT_2D>> linies;
    // Set one by one in the rows, with 0 for the snaps a row leaves out.
    float arc_snap, undershoot, node_snap;
    uint32_t resultat;
    std::vector<std::vector<PUNT_2D>> esperades; // the lines afterwards, in order
};
} // namespace

TEST_F(EndSnappingTest, SnappingCases)
{
    // In the first row (5, 0.4) is 0.4 from the line, under 0.5: it moves to the foot (5, 0), and
    // the line is split there with its second half right after the first. In the node snap row the
    // gap of 0.2 is under 0.3, and both ends at (5.2, 0) move together.
    const CAS casos[] = {
        {"a free end short of a line, undershoot 0.5",
         {{{0, 0}, {10, 0}}, {{5, 5}, {5, 0.4}}}, 0, 0.5f, 0, AJUST_EXTREMS_CANVIS,
         {{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}}, {{5, 5}, {5, 0}}}},
        {"the same gap by arc snap, the free end on the earlier line",
         {{{5, 5}, {5, 0.4}}, {{0, 0}, {10, 0}}}, 0.5f, 0, 0, AJUST_EXTREMS_CANVIS,
         // The foot becomes a node of two lines, so the free end then moves onto it.
         {{{5, 5}, {5, 0}}, {{0, 0}, {5, 0}}, {{5, 0}, {10, 0}}}},
        {"the same gap by arc snap, the free end on the later line",
         {{{0, 0}, {10, 0}}, {{5, 5}, {5, 0.4}}}, 0.5f, 0, 0, AJUST_EXTREMS_CAP_CANVI,
         {{{0, 0}, {10, 0}}, {{5, 5}, {5, 0.4}}}},
        {"two connected ends 0.2 apart, node snap 0.3: the newer moves",
         {{{0, 0}, {5, 0}}, {{5, 0}, {5, 5}}, {{5.2, 0}, {10, 0}}, {{5.2, 0}, {5.2, -5}}}, 0, 0, 0.3f,
         AJUST_EXTREMS_CANVIS, {{{0, 0}, {5, 0}}, {{5, 0}, {5, 5}}, {{5, 0}, {10, 0}}, {{5, 0}, {5.2, -5}}}},
        {"a free end moves onto a connected one, even when older",
         {{{5.2, 0}, {5.2, 5}}, {{0, 0}, {5, 0}}, {{5, 0}, {5, -5}}}, 0, 0, 0.3f, AJUST_EXTREMS_CANVIS,
         {{{5, 0}, {5.2, 5}}, {{0, 0}, {5, 0}}, {{5, 0}, {5, -5}}}},
        {"all tolerances 0", {{{0, 0}, {10, 0}}, {{5, 5}, {5, 0.4}}}, 0, 0, 0, AJUST_EXTREMS_CAP_CANVI,
         {{{0, 0}, {10, 0}}, {{5, 5}, {5, 0.4}}}},
    };
    for (const CAS &c : casos)
    {
        MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 1e-4f);
        p->tolerancies.arc_snap = c.arc_snap;
        p->tolerancies.undershoot = c.undershoot;
        p->tolerancies.node_snap = c.node_snap;
        for (const auto &l : c.linies)
            p.Linia(l);
        ASSERT_EQ(0u, IniciaIndexVertexs(&p->index_vertexs));
        EXPECT_EQ(c.resultat, AjustaExtremsITrams(p.get())) << c.nom;
        std::vector<std::vector<PUNT_2D>> despres;
        for (uint32_t i = 0; i < p->n_linies; i++)
            despres.push_back(p.Vertexs(i));
        // Coordinates are compared exactly, so a moved end must land on the very numbers of its
        // target.
        EXPECT_EQ(c.esperades, despres) << c.nom;
        EXPECT_TRUE(Caixes().empty()) << c.nom;
        ComprovaEnvolupantsDesDeZero(p);
        AlliberaIndexVertexs(&p->index_vertexs);
    }
}
