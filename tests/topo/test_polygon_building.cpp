// Polygon building from arc layers: the traced polygons, their rings and measures, dangling arcs
// and bridges, the angular order at nodes, and the failures of damaged layers.
#include "topo/polygon_fixture.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "general/memory_blocks.h"
#include "general/strings.h"
#include "vector/layer_families.h"

#include <algorithm>
#include <numeric>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>

using namespace kxtopo_prova;

namespace
{
// Each test writes a small arc layer to disk, runs the polygon building over it and inspects what
// the run leaves in the one shared context. Capa writes the layer and returns its path without
// extension; Cicla takes that path, loads the layer through Prepara, removes dangling arcs where
// the mode asks for it and traces the polygons. Prepara overwrites the context without releasing
// it, so a test that runs a second layer must call Tanca first. ComprovaInvariants holds the
// checks that do not depend on the particular layer.
class CiclatTest : public TopoTest
{
  protected:
    CONTEXT_CICLAT ctx{};
    // True while ctx may own files or memory. Prepara sets it before acquiring anything, so Tanca
    // also cleans up after a preparation that failed halfway.
    bool obert = false;

    // Googletest calls this even when an ASSERT has left the test early, so tests need no cleanup
    // of their own on failure. The files are closed before the base fixture is torn down.
    void TearDown() override
    {
        Tanca();
        TopoTest::TearDown();
    }

    // Builds a sound layer from plain lines. Using a name again overwrites the earlier layer,
    // which some loops rely on after Tanca has closed its files.
    std::string Capa(const std::string &nom, const std::vector<LINIA> &linies, const char *unitats = "m",
                     uint8_t minor = 1)
    {
        EscriuCapa(dir / nom, Nom(nom + ".arc"), FesCapa(linies), unitats, minor);
        return Nom(nom);
    }
    // Takes the layer already taken apart, so a test can first alter node lists or arc ends and
    // write an inconsistent layer.
    std::string Capa(const std::string &nom, const CAPA_PROVA &c)
    {
        EscriuCapa(dir / nom, Nom(nom + ".arc"), c);
        return Nom(nom);
    }

    // Opens the layer and prepares a run in dangling mode `mode` (0, 1 or 2). 0, or 1.
    uint32_t Prepara(const std::string &base, uint32_t mode)
    {
        // Starts from a zeroed context: fields that a test sets by hand, such as indicadors or
        // tipus_ciclat, do not survive from one run to the next and must be set after this call.
        ctx = CONTEXT_CICLAT{};
        obert = true;
        ctx.tipus_ciclat = CICLAT_ARCS;
        ctx.mode_penjants = mode;
        // A heap copy, because Tanca hands it to free.
        ctx.nom_arcs = strdup(base.c_str());
        ctx.f_arcs = ObreFitxer((base + ".arc").c_str(), "rb");
        ctx.f_nodes = ObreFitxer((base + ".nod").c_str(), "rb");
        CAPCALERA_VECTOR ca, cn;
        // EXPECT and not ASSERT: the fatal form returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(LlegeixCapcaleraVector(ctx.f_arcs, ".arc", &ca), 0);
        EXPECT_EQ(LlegeixCapcaleraVector(ctx.f_nodes, ".nod", &cn), 0);
        // The element counts come from the file headers and size the record arrays read next.
        // n_arcs goes on counting the whole layer after arcs are removed; only n_arcs_actius
        // falls.
        ctx.n_arcs = ca.n_elements;
        ctx.n_nodes = cn.n_elements;
        ctx.arcs = LlegeixRegistresArcs(ctx.f_arcs, ctx.n_arcs, nullptr, true);
        ctx.nodes = LlegeixRegistresNodes(ctx.f_nodes, ctx.n_nodes, nullptr, true);
        return PreparaCiclat(&ctx);
    }

    uint32_t Cicla(const std::string &base, uint32_t mode)
    {
        // Stops at the first step that fails and returns 1. Modes 1 and 2 both take out arcs with
        // a free end before tracing. They differ in the tracing: an arc with the same polygon on
        // both sides, such as a bridge, is dropped in mode 2 and is an error in mode 1.
        if (Prepara(base, mode)) return 1;
        if (mode == 1 || mode == 2)
            if (EliminaArcsPenjants(ctx.f_nodes, ctx.n_arcs, ctx.n_nodes, ctx.arcs, ctx.nodes, ctx.costats,
                                    &ctx.n_arcs_actius))
                return 1;
        return CiclaArcsEnPoligons(&ctx);
    }

    void Tanca()
    {
        // Makes a second call harmless, so a test may close its layer and TearDown may come
        // afterwards.
        if (!obert) return;
        AlliberaCiclat(&ctx);
        // These were filled in by Prepara or by the test. A test that frees one of them earlier
        // must set it to null, as free accepts null but not the same block twice.
        free(ctx.nom_arcs);
        free(ctx.nom_poligons);
        free(ctx.arcs);
        free(ctx.nodes);
        free(ctx.poligons);
        // Unlike free, fclose must not be given a null pointer, and a file may have failed to
        // open.
        if (ctx.f_arcs) fclose(ctx.f_arcs);
        if (ctx.f_nodes) fclose(ctx.f_nodes);
        ctx = CONTEXT_CICLAT{};
        obert = false;
    }

    // Each arc owns two consecutive entries in costats, 2a and 2a + 1, one for each side. Removal
    // marks them with COSTAT_FORA, so looking at the first is enough.
    bool Actiu(uint32_t a) const { return ctx.costats[2 * a] != COSTAT_FORA; }

    // What must hold after every successful cycling.
    void ComprovaInvariants()
    {
        SCOPED_TRACE("invariants");
        uint32_t actius = 0;
        // A union-find over the nodes: every active arc joins the sets of its two ends, so at the
        // end each connected piece of the network has one root.
        std::vector<uint32_t> pare(ctx.n_nodes);
        std::iota(pare.begin(), pare.end(), 0u);
        auto arrel = [&](uint32_t x)
        {
            // Each step hangs the node from its grandparent, which shortens the path for later
            // searches. The loop ends at a node that is its own parent.
            while (pare[x] != x)
                x = pare[x] = pare[pare[x]];
            return x;
        };
        // Only nodes touched by an active arc are gathered. A node left bare by the removal of its
        // arcs would otherwise count as one more component and upset the balance below.
        std::set<uint32_t> vertexs;
        double longitud = 0;
        for (uint32_t a = 0; a < ctx.n_arcs; a++)
        {
            if (!Actiu(a)) continue;
            actius++;
            longitud += ctx.arcs[a].longitud;
            vertexs.insert(ctx.arcs[a].node_ini);
            vertexs.insert(ctx.arcs[a].node_fi);
            pare[arrel(ctx.arcs[a].node_ini)] = arrel(ctx.arcs[a].node_fi);
            // An active arc must have a real polygon, 0 included, on both sides; a negative value
            // means that the tracing never reached that side.
            EXPECT_GE(ctx.costats[2 * a], 0) << "arc " << a;
            EXPECT_GE(ctx.costats[2 * a + 1], 0) << "arc " << a;
        }
        std::set<uint32_t> components;
        for (uint32_t v : vertexs)
            components.insert(arrel(v));
        EXPECT_EQ(actius, ctx.n_arcs_actius);
        // Euler's formula for plane networks: nodes - arcs + faces = 1 + components, polygon 0
        // being the outer face. The 2 x 2 grid gives 9 - 12 + 5 = 2 with one component; two
        // separate closed arcs give 2 - 2 + 3 = 3 with two.
        EXPECT_EQ(static_cast<int64_t>(vertexs.size()) - actius + ctx.n_poligons,
                  1 + static_cast<int64_t>(components.size()));
        double area = 0, perimetre = 0;
        // An empty envelope: each minimum is huge and each maximum hugely negative, so the first
        // polygon replaces all four. With no polygon beyond 0 these values stay, and polygon 0
        // must then carry the same ones.
        ENVOLUPANT u{2.9e301, -2.9e301, 2.9e301, -2.9e301};
        for (uint32_t p = 0; p < ctx.n_poligons; p++)
        {
            area += ctx.poligons[p].area;
            perimetre += ctx.poligons[p].perimetre;
            if (p == 0) continue;
            EXPECT_GT(ctx.poligons[p].area, 0) << "polygon " << p;
            const ENVOLUPANT &e = ctx.poligons[p].envolupant;
            u.MinX = std::min(u.MinX, e.MinX);
            u.MaxX = std::max(u.MaxX, e.MaxX);
            u.MinY = std::min(u.MinY, e.MinY);
            u.MaxY = std::max(u.MaxY, e.MaxY);
        }
        // Polygon 0 has minus the area of all the others, so the sum vanishes. The tolerance grows
        // with the size of the layer and never falls below 1e-9.
        EXPECT_NEAR(area, 0, 1e-9 * std::max(1.0, std::fabs(ctx.poligons[0].area)));
        if (ctx.n_poligons > 1)
        {
            EXPECT_LT(ctx.poligons[0].area, 0);
        }
        // Each arc is walked once on each side and so enters two perimeters. One square of side 10
        // gives 40 for itself and 40 for polygon 0, twice its arc length of 40.
        EXPECT_NEAR(perimetre, 2 * longitud, 1e-9 * std::max(1.0, longitud));
        // Compared byte by byte: the envelope of polygon 0 must be built from the very coordinates
        // of the others, without rounding.
        EXPECT_EQ(memcmp(&ctx.poligons[0].envolupant, &u, sizeof u), 0);
        EXPECT_EQ(ctx.n_costats_usats, 2 * actius);
        std::vector<int> vegades(ctx.n_arcs, 0);
        // Starting from 0 makes the order check reject a negative polygon number in the first
        // entry as well.
        int32_t anterior = 0;
        for (uint32_t k = 0; k < ctx.n_costats_usats; k++)
        {
            const COSTAT_ARC c = ctx.costats_anell[k];
            vegades[c.arc]++;
            EXPECT_GE(c.poligon, anterior) << "entry " << k;
            anterior = c.poligon;
        }
        // Both sides of every active arc must be listed, and neither side of a removed one.
        for (uint32_t a = 0; a < ctx.n_arcs; a++)
            EXPECT_EQ(vegades[a], Actiu(a) ? 2 : 0) << "arc " << a;
        // Each polygon's list: its arc count of entries, rings closed by flag 0x02.
        uint32_t k = 0;
        // The index k runs on from one polygon to the next, because the lists lie end to end in
        // polygon order. A wrong n_arcs in one record therefore shifts the count of rings in the
        // polygons after it.
        for (uint32_t p = 0; p < ctx.n_poligons; p++)
        {
            uint32_t anells = 0, exteriors = 0;
            for (uint32_t i = 0; i < ctx.poligons[p].n_arcs; i++, k++)
                if (ctx.costats_anell[k].indicadors & ARC_TANCA_ANELL)
                {
                    // Only the last arc of a ring carries the closing flag, so counting flags
                    // counts rings whatever number of arcs they have.
                    anells++;
                    if (ctx.costats_anell[k].indicadors & ARC_ANELL_EXTERIOR) exteriors++;
                }
            // The record counts the outer rings; the ring lists hold every ring.
            EXPECT_EQ(exteriors, ctx.poligons[p].n_anells_exteriors) << "polygon " << p;
            EXPECT_EQ(anells, ctx.llistes_anells[p].n_anells) << "polygon " << p;
        }
    }

    // Leaves out polygon 0 and sorts, so expected areas can be written in rising order without
    // knowing how the polygons are numbered.
    std::vector<double> Arees() const
    {
        std::vector<double> a;
        for (uint32_t p = 1; p < ctx.n_poligons; p++)
            a.push_back(ctx.poligons[p].area);
        std::sort(a.begin(), a.end());
        return a;
    }
    // The nesting level is kept in the field reservat: 0 for polygon 0, 1 for a polygon lying
    // directly in it, 2 for one inside a hole of a level 1 polygon.
    uint32_t Nivell(uint32_t p) const { return ctx.mesures_poligons[p].reservat; }
};

// A square of side 10 at (x, y) as four arcs? No: as lines through the given points.
LINIA L(std::initializer_list<PUNT_2D> p)
{
    // The points are taken as they come, with no check that the line is closed or has two
    // different ends.
    return LINIA(p);
}

// One layer with the result expected of it. n_poligons counts polygon 0 but arees does not, so
// arees has one element fewer; it must be in rising order because it is compared with Arees().
struct CAS_CICLAT
{
    const char *nom;
    std::vector<LINIA> linies;
    uint32_t mode;
    uint32_t n_poligons;
    std::vector<double> arees;
    // Arcs still taking part after the removal and the tracing, not the arcs of the layer.
    uint32_t actius;
};

std::vector<CAS_CICLAT> Casos()
{
    LINIA q = Quadrat(0, 0, 10);
    // A square closed at its corner (10, 10), so that other lines can meet it there.
    LINIA qc = {{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
    // The chains appear with their arcs numbered from the free end and from the ring, so removal
    // may not depend on arc order. In "tree" the trunk from (10, 10) to (6, 6) gains a free end
    // only once its three twigs have gone. "bridge" has no free end at all: its arc is dropped
    // during tracing, leaving 2 of 3. In the nested layers the outer square keeps 100 * 100 - 100
    // = 9900.
    return {
        {"closed_arc", {q}, 0, 2, {100}, 1},
        {"side_by_side", {Quadrat(0, 0, 10), Quadrat(20, 5, 10)}, 0, 3, {100, 100}, 2},
        {"ring_in_ring", {Quadrat(0, 0, 100), Quadrat(10, 10, 10)}, 0, 3, {100, 9900}, 2},
        {"figure_of_eight", {qc, {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}}, 0, 3, {100, 100}, 2},
        {"grid_2x2",
         {L({{0, 0}, {10, 0}}), L({{10, 0}, {20, 0}}), L({{0, 10}, {10, 10}}), L({{10, 10}, {20, 10}}),
          L({{0, 20}, {10, 20}}), L({{10, 20}, {20, 20}}), L({{0, 0}, {0, 10}}), L({{0, 10}, {0, 20}}),
          L({{10, 0}, {10, 10}}), L({{10, 10}, {10, 20}}), L({{20, 0}, {20, 10}}), L({{20, 10}, {20, 20}})},
         0,
         5,
         {100, 100, 100, 100},
         12},
        {"dangle_removed_in_cycling", {qc, L({{10, 10}, {5, 5}})}, 2, 2, {100}, 1},
        {"dangle_removed_before", {qc, L({{10, 10}, {5, 5}})}, 1, 2, {100}, 1},
        {"bridge",
         {qc, L({{10, 10}, {20, 10}}), {{20, 10}, {30, 10}, {30, 0}, {20, 0}, {20, 10}}},
         2,
         3,
         {100, 100},
         2},
        {"chain_from_free_end",
         {qc, L({{3, 3}, {4, 4}}), L({{4, 4}, {5, 5}}), L({{5, 5}, {10, 10}})},
         2,
         2,
         {100},
         1},
        {"chain_from_ring",
         {qc, L({{5, 5}, {10, 10}}), L({{4, 4}, {5, 5}}), L({{3, 3}, {4, 4}})},
         2,
         2,
         {100},
         1},
        {"chain_removed_before",
         {qc, L({{5, 5}, {10, 10}}), L({{4, 4}, {5, 5}}), L({{3, 3}, {4, 4}})},
         1,
         2,
         {100},
         1},
        {"tree",
         {qc, L({{10, 10}, {6, 6}}), L({{6, 6}, {6, 2}}), L({{6, 6}, {2, 6}}), L({{6, 6}, {3, 3}})},
         2,
         2,
         {100},
         1},
        {"dangle_inside_hole",
         {Quadrat(0, 0, 100), {{20, 20}, {20, 10}, {10, 10}, {10, 20}, {20, 20}}, L({{20, 20}, {15, 15}})},
         2,
         3,
         {100, 9900},
         2},
    };
}

TEST_F(CiclatTest, LayersGiveTheirPolygons)
{
    for (const CAS_CICLAT &c : Casos())
    {
        SCOPED_TRACE(c.nom);
        std::string base = Capa(c.nom, c.linies);
        // On failure the last message box recorded is printed, which usually tells more than the
        // return value of 1.
        ASSERT_EQ(Cicla(base, c.mode), 0u) << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_EQ(ctx.n_poligons, c.n_poligons);
        EXPECT_EQ(ctx.n_arcs_actius, c.actius);
        std::vector<double> a = Arees();
        // Fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(a.size(), c.arees.size());
        for (size_t i = 0; i < a.size(); i++)
            EXPECT_NEAR(a[i], c.arees[i], 1e-9);
        ComprovaInvariants();
        EXPECT_TRUE(Caixes().empty());
        // Releases this layer before Prepara overwrites the context for the next case.
        Tanca();
    }
}

// A grid whose node lists fill more than one block of the node-list reader: every cell a polygon
// of its own, whatever block boundary a list falls on, and the lists regrouped polygon by polygon.
TEST_F(CiclatTest, GridWhoseNodeListsSpanSeveralBlocks)
{
    const int n = 70;
    std::vector<LINIA> linies;
    // Each pass adds a horizontal and a vertical unit segment, giving 2 * 71 * 70 = 9940 arcs over
    // 71 * 71 = 5041 nodes. With 70 * 70 + 1 = 4901 polygons Euler's formula holds: 5041 - 9940 +
    // 4901 = 2.
    for (int i = 0; i <= n; i++)
        for (int j = 0; j < n; j++)
        {
            linies.push_back(L({{double(j), double(i)}, {double(j + 1), double(i)}}));
            linies.push_back(L({{double(i), double(j)}, {double(i), double(j + 1)}}));
        }
    std::string base = Capa("grid", linies);
    // Guards the purpose of the test: with a smaller node file the lists could fit in one block
    // and the run would pass without meeting a boundary.
    ASSERT_GT(fs::file_size(dir / "grid.nod"), 65536u + 4096u);
    ASSERT_EQ(Cicla(base, 0), 0u) << (Caixes().empty() ? "" : Caixes().back());
    ASSERT_EQ(ctx.n_poligons, static_cast<uint32_t>(n * n + 1));
    // Fatal inside the loop, so that a fault common to all cells is reported once and not 4900
    // times.
    for (double a : Arees())
        ASSERT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(ctx.poligons[0].area, -double(n * n));
    ComprovaInvariants();
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CiclatTest, OneClosedArcAndItsRings)
{
    ASSERT_EQ(Cicla(Capa("u", {Quadrat(0, 0, 10)}), 0), 0u);
    ASSERT_EQ(ctx.n_poligons, 2u);
    // Polygon 1 clockwise on its outer ring, polygon 0 its hole the other way round.
    EXPECT_EQ(Nivell(1), 1u);
    EXPECT_EQ(Nivell(0), 0u);
    // The single arc appears twice, once for each side. The lists are in polygon order, so entry 0
    // belongs to polygon 0 and entry 1 to polygon 1.
    const COSTAT_ARC e0 = ctx.costats_anell[0], e1 = ctx.costats_anell[1];
    EXPECT_EQ(e0.poligon, 0);
    EXPECT_EQ(e0.indicadors & (ARC_ANELL_EXTERIOR | ARC_TANCA_ANELL), ARC_TANCA_ANELL);
    EXPECT_EQ(e1.poligon, 1);
    EXPECT_EQ(e1.indicadors & (ARC_ANELL_EXTERIOR | ARC_TANCA_ANELL), ARC_ANELL_EXTERIOR | ARC_TANCA_ANELL);
    // The two sides follow the arc in opposite directions, so the reversed flag must be set in
    // exactly one of them.
    EXPECT_NE(e0.indicadors & ARC_INVERTIT, e1.indicadors & ARC_INVERTIT);
    EXPECT_EQ(ctx.poligons[1].n_parts, 1u);            // arcs of the outer ring
    EXPECT_EQ(ctx.poligons[1].n_anells_exteriors, 1u); // outer rings
    EXPECT_EQ(ctx.poligons[0].n_parts, 0u);
    EXPECT_EQ(ctx.poligons[0].n_anells_exteriors, 0u); // holes only
    // The closing vertex is counted again: four corners give 5.
    EXPECT_EQ(ctx.mesures_poligons[1].n_vertexs, 5u);
    EXPECT_DOUBLE_EQ(ctx.poligons[1].area, 100);
    EXPECT_DOUBLE_EQ(ctx.poligons[0].area, -100);
    EXPECT_DOUBLE_EQ(ctx.poligons[1].perimetre, 40);
}

TEST_F(CiclatTest, SideBySideRingsOfPolygonZeroByTheirTops)
{
    // The right square is higher: its component comes first.
    ASSERT_EQ(Cicla(Capa("s", {Quadrat(0, 0, 10), Quadrat(20, 5, 10)}), 0), 0u);
    ASSERT_EQ(ctx.n_poligons, 3u);
    // Arc 1 reaches y = 15 and arc 0 only y = 10, so the rings of polygon 0 begin with arc 1, and
    // polygon 1 is the square of arc 1 too.
    EXPECT_EQ(ctx.costats_anell[0].arc, 1u);
    EXPECT_EQ(ctx.costats_anell[1].arc, 0u);
    EXPECT_EQ(ctx.costats_anell[2].poligon, 1);
    EXPECT_EQ(ctx.costats_anell[2].arc, 1u);
    // The extremes of a ring are pointers to coordinates of its vertices, not copies, hence the
    // dereference.
    EXPECT_EQ(*ctx.llistes_anells[0].primer->extrems.max_y, 15);
    Tanca();
    // Equal tops: the lower arc number first.
    ASSERT_EQ(Cicla(Capa("t", {Quadrat(20, 0, 10), Quadrat(0, 0, 10)}), 0), 0u);
    EXPECT_EQ(ctx.costats_anell[0].arc, 0u);
    // Arc 0 is the square at x = 20. Being polygon 1 shows that a tie in height is settled by arc
    // number and not by position from left to right.
    EXPECT_EQ(ctx.poligons[1].envolupant.MinX, 20);
}

TEST_F(CiclatTest, RingInsideRingIsAHoleOneLevelDown)
{
    ASSERT_EQ(Cicla(Capa("r", {Quadrat(0, 0, 100), Quadrat(10, 10, 10)}), 0), 0u);
    ASSERT_EQ(ctx.n_poligons, 3u);
    // Levels follow nesting and not numbering: the inner square lies in a hole of polygon 1 and is
    // therefore one level deeper.
    EXPECT_EQ(Nivell(1), 1u);
    EXPECT_EQ(Nivell(2), 2u);
    EXPECT_EQ(ctx.nivell_maxim, 2u);
    // One outer ring: the hole is not counted as a part.
    EXPECT_EQ(ctx.poligons[1].n_anells_exteriors, 1u);
    EXPECT_EQ(ctx.poligons[2].n_anells_exteriors, 1u);
    EXPECT_EQ(ctx.poligons[0].n_anells_exteriors, 0u);
    EXPECT_EQ(ctx.poligons[1].n_parts, 1u);
    // Polygon 1: its outer ring, then the hole with flag 0x01 clear.
    const COSTAT_ARC h = ctx.costats_anell[2];
    EXPECT_EQ(h.poligon, 1);
    EXPECT_EQ(h.arc, 1u);
    EXPECT_EQ(h.indicadors & ARC_ANELL_EXTERIOR, 0);
    EXPECT_DOUBLE_EQ(ctx.poligons[1].area, 9900);
    EXPECT_DOUBLE_EQ(ctx.poligons[2].area, 100);
    PUNT_2D dins_forat{15, 15}, dins{50, 50};
    // A point in the hole is outside polygon 1 although its outer ring surrounds it, so the search
    // over all the polygons has to go on to polygon 2.
    EXPECT_EQ(EsPuntDinsAnellsCiclat(&ctx.llistes_anells[1], &dins_forat, 1e-5f), PUNT_FORA_ANELLS);
    EXPECT_EQ(EsPuntDinsAnellsCiclat(&ctx.llistes_anells[1], &dins, 1e-5f), PUNT_DINS_ANELLS);
    // 99 is not a polygon of this layer, so an output that was never written would show.
    uint32_t p = 99;
    EXPECT_EQ(CercaPoligonContenidor(&p, ctx.llistes_anells, ctx.n_poligons, &dins_forat, "m"), 1);
    EXPECT_EQ(p, 2u);
}

// Areas in map coordinates are taken from each ring's least x and y: a square of 1 cm keeps its
// 1e-4 square metres, a triangle its area to the last digits, and polygon 0 minus their sum.
TEST_F(CiclatTest, AreasInMapCoordinatesKeepTheirPrecision)
{
    // Products of these raw coordinates are near 1.8e12, where neighbouring doubles are about
    // 2.4e-4 apart, more than the whole 1e-4 of the small square. Subtracting a nearby origin
    // first is what keeps the digits.
    const double x0 = 400010.37, y0 = 4600000.71, x1 = 400010.38, y1 = 4600000.72;
    const PUNT_2D a{400000.123, 4600000.456}, b{400000.7, 4600001.8}, c{400001.5, 4600000.9};
    ASSERT_EQ(Cicla(Capa("m", {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}, {a, b, c, a}}), 0), 0u);
    ASSERT_EQ(ctx.n_poligons, 3u);
    // The expected values are computed from the stored doubles, since x1 - x0 is not exactly 0.01
    // at this distance from zero.
    const double quadrat = (x1 - x0) * (y1 - y0),
                 triangle = 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    // The triangle is higher: its component comes first.
    EXPECT_NEAR(ctx.poligons[1].area, triangle, 1e-9);
    EXPECT_NEAR(ctx.poligons[2].area, quadrat, 1e-12);
    EXPECT_NEAR(ctx.poligons[0].area, -(triangle + quadrat), 1e-9);
}

TEST_F(CiclatTest, DanglingArcsRefusedOutsideModeTwo)
{
    LINIA qc = {{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
    // The first layer has a ring with a loose arc, the second two rings joined by a bridge. In
    // both the offending arc is number 1 and polygon 0 lies on its two sides, so one expected
    // message serves for all runs.
    for (std::vector<LINIA> l :
         {std::vector<LINIA>{qc, L({{10, 10}, {5, 5}})},
          std::vector<LINIA>{qc, L({{10, 10}, {20, 10}}), {{20, 10}, {30, 10}, {30, 0}, {20, 0}, {20, 10}}}})
    {
        for (uint32_t mode : {0u, 1u})
        {
            // Mode 1 removes the dangle before cycling; the bridge, which has no free end, stays.
            if (mode == 1 && l.size() == 2) continue;
            // Empties the record of message boxes, so that the count of one below refers to this
            // run alone.
            KxGravadoraBuida();
            EXPECT_EQ(Cicla(Capa("d", l), mode), 1u);
            ASSERT_EQ(Caixes().size(), 1u);
            // rfind with position 0 looks only at the start of the text: a result of 0 means that
            // the message begins with this string.
            EXPECT_EQ(Caixes()[0].rfind(Msg(msg_general::Arc_amb_mateix_poligon_als_costats), 0), 0u);
            EXPECT_NE(Caixes()[0].find(Msg(msg_general::Arc_I32u_dins_poligon_I32u, 1u, 0u)),
                      std::string::npos)
                << Caixes()[0];
            Tanca();
        }
    }
}

TEST_F(CiclatTest, ArcsOrderedCounterClockwiseAtANode)
{
    // East, north, west, south from the origin, given in another order.
    std::string base =
        Capa("o", {L({{0, 0}, {0, -1}}), L({{0, 0}, {-1, 0}}), L({{0, 0}, {1, 0}}), L({{0, 0}, {0, 1}})});
    // Only prepared, not run through Cicla: all four arcs have a free end, and the removal would
    // take them out before they could be ordered.
    ASSERT_EQ(Prepara(base, 2), 0u);
    ASSERT_EQ(OrdenaArcsNodesCiclat(&ctx), 0u);
    // Codes of initial ends: -1 - arc. East (2) -> north (3) -> west (1) -> south (0) -> east.
    EXPECT_EQ(ctx.seguents_node[2 * 2 + 1], -1 - 3);
    EXPECT_EQ(ctx.seguents_node[2 * 3 + 1], -1 - 1);
    EXPECT_EQ(ctx.seguents_node[2 * 1 + 1], -1 - 0);
    EXPECT_EQ(ctx.seguents_node[2 * 0 + 1], -1 - 2);
    // The same circle read the other way: before east comes south, arc 0, with code -1.
    EXPECT_EQ(ctx.anteriors_node[2 * 2 + 1], -1 - 0);
    // A free end is its own successor.
    EXPECT_EQ(ctx.seguents_node[2 * 0], 0);
    // A closed arc alone: each end the other's successor.
    Tanca();
    ASSERT_EQ(Prepara(Capa("c", {Quadrat(0, 0, 1)}), 0), 0u);
    ASSERT_EQ(OrdenaArcsNodesCiclat(&ctx), 0u);
    // The entry of the final end holds -1, the initial end of arc 0, and the entry of the initial
    // end holds 0, its final end.
    EXPECT_EQ(ctx.seguents_node[0], -1);
    EXPECT_EQ(ctx.seguents_node[1], 0);
}

TEST_F(CiclatTest, DirectionAtTheHighestVertex)
{
    // Each line is its own layer. resultat tells whether the highest vertex is inside the arc or
    // at one of its ends. For an end, endavant is 0 when the top is the first vertex and 1 when it
    // is the last; where both ends are equally high, the expected values are those of the end with
    // the larger x.
    struct CAS
    {
        LINIA l;
        int resultat;
        uint8_t endavant;
    } casos[] = {
        {{{0, 0}, {5, 10}, {10, 10}, {10, 0}}, VERTEX_ALT_INTERIOR, 0}, // followed east: backward
        {{{10, 0}, {5, 10}, {0, 10}, {0, 0}}, VERTEX_ALT_INTERIOR, 1},  // followed west: forward
        {{{0, 10}, {5, 0}}, VERTEX_ALT_EXTREM, 0},
        {{{5, 0}, {0, 10}}, VERTEX_ALT_EXTREM, 1},
        {{{0, 10}, {5, 0}, {10, 10}}, VERTEX_ALT_EXTREM, 1},
        {{{10, 10}, {5, 0}, {0, 10}}, VERTEX_ALT_EXTREM, 0},
    };
    int i = 0;
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(i++);
        ASSERT_EQ(Prepara(Capa("h", {c.l}), 2), 0u);
        // Neither 0 nor 1, so a direction that was never set fails the comparison.
        uint8_t d = 9;
        EXPECT_EQ(DireccioVertexMesAlt(&ctx.lector_vertexs, 0, &d, ctx.arcs), c.resultat);
        EXPECT_EQ(d, c.endavant);
        Tanca();
    }
}

TEST_F(CiclatTest, DamagedLayersStopWithTheirMessages)
{
    // A spike at the top of a ring.
    KxGravadoraBuida();
    // The arc climbs from (5, 10) to (5, 20) and comes back down the same vertical to (5, 15). At
    // its top the two segments coincide, so nothing there tells which side is inside.
    EXPECT_EQ(
        Cicla(Capa("spike", {{{0, 0}, {0, 10}, {5, 10}, {5, 20}, {5, 15}, {10, 10}, {10, 0}, {0, 0}}}), 2),
        1u);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], Msg(msg_general::Arc_plegat_al_punt_mes_alt_lf_lf, 5.0, 20.0));
    Tanca();

    // Two arcs at one node that do not meet at one point.
    CAPA_PROVA c = FesCapa({L({{0, 0}, {10, 0}, {10, 10}}), L({{10, 10}, {0, 10}, {0, 0.5}})});
    // Arc 1 really ends at (0, 0.5) but is recorded as ending at node 0, which lies at (0, 0). Its
    // number also goes into that node's list and the third node is dropped, so records and lists
    // agree and only the coordinates give the fault away.
    c.extrems[1].second = 0;
    c.arcs_node[0].push_back(1);
    c.arcs_node.pop_back();
    c.nodes.pop_back();
    KxGravadoraBuida();
    EXPECT_EQ(Cicla(Capa("moved", c), 2), 1u);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0],
              Msg(msg_general::Vertex_arc_fora_del_node) + Msg(msg_general::Arc_I32u_al_node_I32u, 1u, 0u));
    Tanca();

    // A node list naming an arc that does not end at that node.
    CAPA_PROVA fora = FesCapa({Quadrat(0, 0, 10), Quadrat(20, 0, 10)});
    // Arc 1 is a closed ring with both ends at its own node, so its record contradicts this entry
    // in the list of node 0.
    fora.arcs_node[0].push_back(1);
    KxGravadoraBuida();
    EXPECT_EQ(Cicla(Capa("foreign", fora), 2), 1u);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0],
              Msg(msg_general::Inconsistencia_arc_nod) + Msg(msg_general::Arc_I32u_node_I32u, 1u, 0u));
    Tanca();

    // A first segment of length 0.
    KxGravadoraBuida();
    // Arcs are ordered at a node by the direction of the segment that touches it, and a segment
    // whose two points coincide has none.
    EXPECT_EQ(Cicla(Capa("zero", {{{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 0}}}), 2), 1u);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0],
              Msg(msg_general::Primer_segment_arc_nul) + Msg(msg_general::Arc_I32u_segment_nul, 0u));
    Tanca();

    // A node list naming arc 1,000,000 of a ten-arc layer.
    std::vector<LINIA> deu;
    for (int i = 0; i < 10; i++)
        deu.push_back(Quadrat(20.0 * i, 0, 10));
    std::string base = Capa("list", deu);
    {
        // The file is patched after it was written: the four bytes at position 52 give the place
        // of an arc list, and the first entry there is replaced. memcpy avoids reading an integer
        // through a misaligned pointer.
        std::string nod = Llegeix(dir / "list.nod");
        uint32_t offset;
        memcpy(&offset, nod.data() + 48 + 4, 4);
        uint32_t arc = 1000000;
        memcpy(nod.data() + offset, &arc, 4);
        Escriu(dir / "list.nod", nod);
    }
    // Mode 1 goes through the removal of dangling arcs, which reads the node lists itself, while
    // mode 0 skips that step. Both ways must end in the same message and not in an access beyond
    // the ten arcs.
    for (uint32_t mode : {0u, 1u})
    {
        KxGravadoraBuida();
        EXPECT_EQ(Cicla(base, mode), 1u);
        ASSERT_EQ(Caixes().size(), 1u);
        EXPECT_EQ(Caixes()[0], Msg(msg_general::Error_lectura_Corromput));
        Tanca();
    }
}

TEST_F(CiclatTest, CrossingArcsWithoutANodeAndUnlistedEnds)
{
    // Rings that cross without a node are separate components: each is traced on its own.
    ASSERT_EQ(Cicla(Capa("x", {Quadrat(0, 0, 10), Quadrat(5, 5, 10)}), 0), 0u);
    EXPECT_EQ(ctx.n_poligons, 3u);
    Tanca();
    // An arc end that its node's list leaves out stops the walk instead of being read as arc 0.
    CAPA_PROVA c = FesCapa({L({{0, 0}, {10, 0}}), L({{10, 0}, {10, 10}}), L({{10, 10}, {0, 0}})});
    // Node 1 joins arcs 0 and 1 of the triangle. With arc 0 left out of its list, that arc end
    // gets no neighbour in the order round the node.
    c.arcs_node[1] = {1};
    EXPECT_EQ(Cicla(Capa("u", c), 0), 1u);
    // The record of messages is not emptied in this test, so a single message also shows that the
    // crossing rings were traced without any.
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0].rfind(Msg(msg_general::Inconsistencia_arc_nod), 0), 0u) << Caixes()[0];
}

TEST_F(CiclatTest, FailedAllocationsShowNoMemoryAndLeaveNothing)
{
    std::vector<LINIA> l;
    for (int i = 0; i < 30; i++)
        l.push_back(Quadrat(20.0 * i, 0, 10));
    std::string base = Capa("m", l);
    // Taken before the runs: each of them must bring the number of blocks back to this value.
    size_t blocs = KxNombreBlocsGlobals();
    // A larger allowance lets the preparation get further before an allocation fails, so failures
    // at different steps are tried.
    for (size_t limit : {size_t(64), size_t(600), size_t(2000), size_t(4000), size_t(8000)})
    {
        SCOPED_TRACE(limit);
        KxGravadoraBuida();
        // The limit is absolute, so the allowance is added to what is already in use.
        KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + limit);
        uint32_t r = Prepara(base, 2);
        // 0 lifts the limit, and does so before the checks, so that nothing but the preparation
        // runs short of memory.
        KxFixaLimitMemoriaGlobal(0);
        EXPECT_EQ(r, 1u);
        ASSERT_FALSE(Caixes().empty());
        EXPECT_EQ(Caixes().back(), Msg(msg_general::No_mem));
        // The context is only partly filled here; its release has to cope with the members that
        // were never allocated.
        Tanca();
        EXPECT_EQ(KxNombreBlocsGlobals(), blocs);
    }
}
TEST_F(CiclatTest, PointsInRingsAgreeWithGeos)
{
    // A staircase with a hole, and a ring of 449 segments (two envelope levels) around a square.
    LINIA escala = {{0, 0}, {0, 10}, {10, 10}, {10, 20}, {20, 20}, {20, 10}, {30, 10}, {30, 0}, {0, 0}};
    LINIA cercle;
    // The negative angle makes the ring clockwise. Its first point is copied to close it, because
    // computing the point at a full turn could differ in the last bits and leave the ring open.
    for (int i = 0; i < 449; i++)
        cercle.push_back({60 + 9 * std::cos(-2 * M_PI * i / 449), 10 + 9 * std::sin(-2 * M_PI * i / 449)});
    cercle.push_back(cercle.front());
    ASSERT_EQ(Cicla(Capa("g", {escala, Quadrat(2, 2, 4), cercle, Quadrat(57, 7, 6)}), 0), 0u);
    ASSERT_EQ(ctx.n_poligons, 5u);
    ComprovaInvariants();
    std::ofstream anells(dir / "rings.txt");
    // The two buffers are passed again for each polygon and released once after the loop, so their
    // contents hold only until the next call.
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, n = 0;
    for (uint32_t p = 1; p < ctx.n_poligons; p++)
    {
        ASSERT_EQ(ReuneixVertexsPoligon(&v, &nv, &n, nullptr, nullptr, &ctx.llistes_anells[p]), 0u);
        anells << "P " << p << "\n";
        // k is the position of the first vertex of ring r in the joined list. It has to advance by
        // nv[r] before r changes, which the order of the comma expression ensures.
        for (uint32_t r = 0, k = 0; r < n; k += nv[r], r++)
        {
            anells << "R";
            // Seventeen significant digits are enough to read back exactly the same double, so the
            // tool judges the same rings.
            for (uint32_t i = 0; i < nv[r]; i++)
                anells << " " << std::setprecision(17) << v[k + i].x << " " << v[k + i].y;
            anells << "\n";
        }
    }
    AlliberaReunioVertexs(&v, &nv);
    // Closed so that everything buffered is on disk before the tool reads the file.
    anells.close();
    std::string sortida;
    ASSERT_TRUE(Eina("points_in_polygons.py", {(dir / "rings.txt").string()}, &sortida)) << sortida;
    // A second source of vertices, reading them from the arc file. The search through it must
    // agree with the search over the rings in memory for every point tested.
    VERTEXS_ARCS fitxer{};
    fitxer.fitxer = ctx.f_arcs;
    fitxer.situa = SituaVertexsFitxer;
    fitxer.llegeix = LlegeixVertexsFitxer;
    std::istringstream in(sortida);
    int provats = 0, dins = 0;
    std::string linia;
    while (std::getline(in, linia))
    {
        PUNT_2D p;
        int esperat, a_prop;
        std::istringstream l(linia);
        std::string x, y;
        l >> x >> y >> esperat >> a_prop;
        p.x = strtod(x.c_str(), nullptr);
        p.y = strtod(y.c_str(), nullptr);
        // Points close to a boundary are left out: there the answer depends on the tolerance,
        // which the tool and the searches need not share. The boundary has its own checks below.
        if (a_prop) continue;
        uint32_t m = 99, f = 99;
        int rm = CercaPoligonContenidor(&m, ctx.llistes_anells, ctx.n_poligons, &p, "m");
        int rf = CercaPoligonContenidorFitxer(&f, &fitxer, ctx.costats_anell, ctx.n_arcs, ctx.poligons, &p,
                                              ctx.arcs, "m");
        // A point in no polygon is expected as 0: the search must then return 0 and also set the
        // number to 0, replacing the 99.
        EXPECT_EQ(rm, esperat ? 1 : 0) << linia;
        EXPECT_EQ(m, static_cast<uint32_t>(esperat)) << linia;
        EXPECT_EQ(rf, rm) << linia;
        EXPECT_EQ(f, m) << linia;
        provats++;
        dins += esperat != 0;
    }
    // Without these lower limits an empty output, or one with nearly all points near a boundary,
    // would pass unnoticed.
    EXPECT_GT(provats, 500);
    EXPECT_GT(dins, 100);
    // On the boundary, and within the tolerance of it.
    for (PUNT_2D p : {PUNT_2D{10, 15}, PUNT_2D{15, 20}, PUNT_2D{30, 5 + 5e-6}, PUNT_2D{4, 2}})
    {
        uint32_t m = 99;
        EXPECT_EQ(CercaPoligonContenidor(&m, ctx.llistes_anells, ctx.n_poligons, &p, "m"), 2);
    }
    // 2e-5 from the side x = 30, twice the tolerance of 1e-5, and so plainly outside. Polygon 1 is
    // the staircase, since its top at 20 is above the circle's 19.
    PUNT_2D quasi{30 + 2e-5, 5};
    EXPECT_EQ(EsPuntDinsAnellsCiclat(&ctx.llistes_anells[1], &quasi, 1e-5f), PUNT_FORA_ANELLS);
}
// Sum of the geodesic lengths on GRS80 of the ring's sides, by proj's geod (and invproj for UTM).
double PerimetreGeod(const LINIA &l, bool utm)
{
    std::string punts;
    for (const PUNT_2D &p : l)
    {
        char t[100];
        snprintf(t, sizeof t, "%.6f %.6f\n", p.x, p.y);
        punts += t;
    }
    // Projected points are first turned into longitude and latitude; with utm false they are taken
    // to be in degrees already. The explicit output format gives decimal degrees, which the stream
    // below can read as numbers.
    if (utm)
        punts = KxExecutaOrdreProva(
            {"/bin/sh", "-c", "printf '" + punts + "' | invproj -f %.12f +proj=utm +zone=31 +ellps=GRS80"});
    std::vector<std::pair<double, double>> ll;
    std::istringstream in(punts);
    double lon, lat;
    while (in >> lon >> lat)
        ll.push_back({lon, lat});
    std::string linies;
    // Sums the sides between consecutive points only, so the ring must repeat its first point at
    // the end for the last side to count.
    for (size_t i = 0; i + 1 < ll.size(); i++)
    {
        // geod expects latitude before longitude, while the pairs hold longitude first.
        char t[200];
        snprintf(t, sizeof t, "%.12f %.12f %.12f %.12f\n", ll[i].second, ll[i].first, ll[i + 1].second,
                 ll[i + 1].first);
        linies += t;
    }
    std::string s = KxExecutaOrdreProva(
        {"/bin/sh", "-c", "printf '" + linies + "' | geod +ellps=GRS80 -I +units=m -f %.6f"});
    std::istringstream g(s);
    // For each line geod answers with the azimuth, the back azimuth and the distance; only the
    // distance is added up.
    double a, b, d, total = 0;
    while (g >> a >> b >> d)
        total += d;
    return total;
}

TEST_F(CiclatTest, EllipsoidalMeasures)
{
    if (!TeEina("geod") || !TeEina("invproj")) GTEST_SKIP() << "proj-bin";
    // A clockwise rectangle of 1500 by 1000 metres, with a planar area of 1.5e6.
    LINIA utm = {
        {430000, 4580000}, {430000, 4581000}, {431500, 4581000}, {431500, 4580000}, {430000, 4580000}};
    EscriuCapa(dir / "e_utm", Nom("e_utm.arc"), FesCapa({utm}), "m", 1, "UTM-31N-ETRS89");
    ASSERT_EQ(Cicla(Nom("e_utm"), 0), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_LE(ctx.propietat_projeccio, 2u);
    double g = PerimetreGeod(utm, true);
    // One part in a million. Polygon 0 has this same ring as its only boundary, so its ellipsoidal
    // perimeter is the same.
    EXPECT_NEAR(ctx.mesures_poligons[1].perimetre_ellipsoidal, g, 1e-6 * g);
    EXPECT_NEAR(ctx.mesures_poligons[0].perimetre_ellipsoidal, g, 1e-6 * g);
    EXPECT_GT(ctx.mesures_poligons[1].area_ellipsoidal, 0);
    // The ellipsoidal area must differ from the planar one, which shows that it was computed and
    // not copied, yet stay within one percent of it.
    EXPECT_NE(ctx.mesures_poligons[1].area_ellipsoidal, ctx.poligons[1].area);
    EXPECT_NEAR(ctx.mesures_poligons[1].area_ellipsoidal, 1.5e6, 0.01 * 1.5e6);
    EXPECT_DOUBLE_EQ(ctx.poligons[1].area, 1.5e6);
    Tanca();

    LINIA geo = {{1.5, 41.5}, {1.5, 41.6}, {1.7, 41.6}, {1.7, 41.5}, {1.5, 41.5}};
    EscriuCapa(dir / "e_geo", Nom("e_geo.arc"), FesCapa({geo}), "\xB0", 1, "lat/long-ETRS89");
    ASSERT_EQ(Cicla(Nom("e_geo"), 0), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_LE(ctx.propietat_projeccio, 2u);
    g = PerimetreGeod(geo, false);
    EXPECT_NEAR(ctx.mesures_poligons[1].perimetre_ellipsoidal, g, 1e-6 * g);
    Tanca();

    // An equal-area projection: the ellipsoidal area is the planar one.
    LINIA sin = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};
    EscriuCapa(dir / "e_sin", Nom("e_sin.arc"), FesCapa({sin}), "m", 1, "Sinusoidal-Sphere");
    ASSERT_EQ(Cicla(Nom("e_sin"), 0), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_LE(ctx.propietat_projeccio, 2u);
    // Exact equality is intended: for this projection the planar value is taken over as it is, not
    // computed by another route.
    EXPECT_EQ(ctx.mesures_poligons[1].area_ellipsoidal, ctx.poligons[1].area);
    Tanca();

    // The whole run writes the eight fields.
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("e_utm_p").c_str(), Nom("e_utm").c_str(), 0), 0u);
    int codi = -1;
    std::string camps = Python("import dbfread\n"
                               "t = dbfread.DBF('" +
                                   (dir / "e_utm_pP.dbf").string() +
                                   "')\n"
                                   "print(','.join(f.name for f in t.fields))\n",
                               &codi);
    EXPECT_EQ(camps, "ID_GRAFIC,N_VERTEXS,PERIMETRE,PERIMETREE,AREA,AREAE,N_ARCS,N_POLIG\n");

    // With the setting off: no ellipsoidal measure.
    Escriu(dir / "KeraXon.par", "[KSA]\r\nCampsAmbMesuresEllipsoidals=0\r\n");
    // The global owns its string, so the old one is freed and the new one must come from the heap.
    // It goes back to null at the end of the test, so that later tests do not run with the setting
    // off.
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
    ReiniciaUnitatsSistRef();
    ASSERT_EQ(Cicla(Nom("e_utm"), 0), 0u);
    // 99 stands for no ellipsoidal measures, in contrast to the values up to 2 seen above; the
    // ellipsoidal fields then stay at 0.
    EXPECT_EQ(ctx.propietat_projeccio, 99u);
    EXPECT_EQ(ctx.mesures_poligons[1].perimetre_ellipsoidal, 0);
    Tanca();
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = nullptr;
    ReiniciaUnitatsSistRef();
    EXPECT_TRUE(Caixes().empty());
}
// The measures of a projected layer's table recomputed from its files: the ellipsoidal fields come
// back as the building run wrote them (the area without sign), the perimeter as proj's geodesic sum.
TEST_F(CiclatTest, EllipsoidalMeasuresOfTheTableRecomputed)
{
    if (!TeEina("geod") || !TeEina("invproj")) GTEST_SKIP() << "proj-bin";
    LINIA utm = {
        {430000, 4580000}, {430000, 4581000}, {431500, 4581000}, {431500, 4580000}, {430000, 4580000}};
    EscriuCapa(dir / "r_utm", Nom("r_utm.arc"), FesCapa({utm}), "m", 1, "UTM-31N-ETRS89");
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("r_utm_p").c_str(), Nom("r_utm").c_str(), 0), 0u)
        << (Caixes().empty() ? "" : Caixes()[0]);
    // Reads the identifier and the two ellipsoidal fields of every record as text, so that whole
    // tables can be compared as strings.
    auto taula = [&]
    {
        int c = -1;
        std::string s = Python("import dbfread\n"
                               "t = dbfread.DBF('" +
                                   (dir / "r_utm_pP.dbf").string() +
                                   "', load=True)\n"
                                   "for r in t.records: print(r['ID_GRAFIC'], r['PERIMETREE'], r['AREAE'])\n",
                               &c);
        EXPECT_EQ(c, 0) << s;
        return s;
    };
    std::string abans = taula();
    BASE_DADES_XP *bd = ObreDBFDeFitxer(Nom("r_utm_pP.dbf").c_str());
    ASSERT_NE(bd, nullptr);
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    ASSERT_EQ(ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF), 0);
    // Starts at field 1: field 0 is the polygon number, which the check at the end uses to find
    // polygon 1.
    for (uint32_t p = 0; p < bd->nregistres; p++)
        for (uint32_t c = 1; c < bd->ncamps; c++)
        {
            // The cell must be filled to its full width, so the zero is right-aligned: a field 6
            // wide gets five spaces and a 0.
            std::string z(bd->Camp[c].BytesPerCamp - 1, ' ');
            z += '0';
            EscriuCellaDBF(bd, c, p, z.data(), 0);
        }
    TancaIAlliberaBDXP(bd, nullptr, 0);
    // Makes sure that the zeros reached the file. Otherwise the recomputation could do nothing and
    // the comparison below would still succeed.
    ASSERT_NE(taula(), abans);
    ASSERT_EQ(RecalculaMesuresPoligons(Nom("r_utm_p.pol").c_str(), static_cast<uint32_t>(-1), nullptr, nullptr), 0)
        << (Caixes().empty() ? "" : Caixes()[0]);
    // The ellipsoidal area is written positive here, also for polygon 0, which the building run
    // writes with the sign of its rings.
    std::string despres = taula(), sense_signe = abans;
    sense_signe.erase(std::remove(sense_signe.begin(), sense_signe.end(), '-'), sense_signe.end());
    // There must have been a minus sign to remove, the one of polygon 0; without it the comparison
    // that follows would say nothing about signs.
    EXPECT_NE(abans, sense_signe);
    EXPECT_EQ(despres, sense_signe);
    std::istringstream in(despres);
    double id, per, area;
    double g = PerimetreGeod(utm, true);
    int vistos = 0;
    while (in >> id >> per >> area)
    {
        vistos++;
        // The fixed part of the tolerance covers the rounding to the decimals of the table, the
        // relative part the difference between the two computations.
        EXPECT_NEAR(per, g, 1e-3 + 1e-6 * g) << despres;
        if (id == 1)
        {
            EXPECT_NEAR(area, 1.5e6, 0.01 * 1.5e6);
            EXPECT_NE(area, 1.5e6);
        }
    }
    EXPECT_EQ(vistos, 2) << despres;
}

// A closed ring of n segments around (x, y), clockwise.
LINIA Poligonal(double x, double y, int n)
{
    LINIA l;
    // Radius 4, with the angle decreasing so that the ring runs clockwise. The closing point is a
    // copy of the first, which keeps the closure exact to the bit.
    for (int i = 0; i < n; i++)
        l.push_back({x + 4 * std::cos(-2 * M_PI * i / n), y + 4 * std::sin(-2 * M_PI * i / n)});
    l.push_back(l.front());
    return l;
}

TEST_F(CiclatTest, RingEnvelopeLevelsAndPoolGrowth)
{
    // Rings of 20, 40, 41 and 401 segments, and enough rings of 401 for every pool to move.
    std::vector<LINIA> l = {Poligonal(0, 0, 20), Poligonal(10, 0, 40), Poligonal(20, 0, 41)};
    // With 9 arcs the first pool starts at 90 entries. Each arc gives two rings and a ring of 401
    // segments needs 21 entries, so these six arcs alone take 12 * 21 = 252.
    for (int i = 0; i < 6; i++)
        l.push_back(Poligonal(30 + 10 * i, 0, 401));
    ASSERT_EQ(Cicla(Capa("levels", l), 0), 0u);
    ComprovaInvariants();
    const MAGATZEM_ANELLS &m = ctx.magatzem_anells;
    EXPECT_GT(m.reserves.usades[0], 10u * ctx.n_arcs); // pool 1 grew beyond its first capacity
    EXPECT_GT(m.reserves.usades[1], ctx.n_arcs / 3 + 1);
    std::map<uint32_t, int> per_segments;
    for (const ANELL_CICLAT *a = m.anells; a < m.anell_lliure; a++)
    {
        // n_vertexs counts the closing vertex, so there is one segment fewer than vertices.
        uint32_t s = a->n_vertexs - 1;
        per_segments[s]++;
        EXPECT_EQ(a->vertexs[0]->x, a->vertexs[s]->x);
        EXPECT_EQ(a->vertexs[0]->y, a->vertexs[s]->y);
        ENVOLUPANT_PUNTERS tot;
        ASSERT_EQ(ExtremsVertexs(a->vertexs, a->n_vertexs, &tot), 0u);
        // The structures hold pointers, so equal bytes mean the same vertices and not merely equal
        // coordinates.
        EXPECT_EQ(memcmp(&tot, &a->extrems, sizeof tot), 0) << s;
        // Segments in groups of 20, rounded up: 40 give 2 groups and 41 give 3, the last with a
        // single segment.
        EXPECT_EQ(a->n_nivell1, (s + 19) / 20);
        if (a->n_nivell1 < 2)
        {
            // With a single group no pool entry is used: the levels point at the ring's own
            // extremes. These pointers also have to stay right when the store of rings moves.
            EXPECT_EQ(a->nivell1, &a->extrems);
            EXPECT_EQ(a->nivell3, &a->extrems);
            continue;
        }
        // Every group of 20 segments is still reached after the pools moved.
        for (uint32_t k = 0; k < a->n_nivell1; k++)
        {
            ENVOLUPANT_PUNTERS g;
            // A group of 20 segments has 21 vertices, the last one shared with the next group. For
            // 41 segments the third group has 1 segment and 2 vertices.
            ExtremsVertexs(a->vertexs + 20 * k, std::min(20u, s - 20 * k) + 1, &g);
            EXPECT_EQ(memcmp(&g, &a->nivell1[k], sizeof g), 0) << s << " " << k;
        }
        if (s == 401)
        {
            // 401 segments make 21 groups, one more than fits in a single group of the second
            // level. The second one there holds only group 20, so both must point to the same
            // least x.
            EXPECT_EQ(a->n_nivell1, 21u);
            EXPECT_EQ(a->n_nivell2, 2u);
            EXPECT_NE(a->nivell2, &a->extrems);
            EXPECT_EQ(a->nivell3, &a->extrems);
            EXPECT_EQ(a->nivell2[1].min_x, a->nivell1[20].min_x);
        }
    }
    // Every arc appears as two rings, the outer ring of its polygon and a hole of polygon 0, so
    // the six arcs of 401 segments give 12.
    EXPECT_EQ(per_segments[20], 2);
    EXPECT_EQ(per_segments[40], 2);
    EXPECT_EQ(per_segments[41], 2);
    EXPECT_EQ(per_segments[401], 12);
    // The hole of polygon 0 runs the other way round over the same vertices.
    const ANELL_CICLAT *forat = ctx.llistes_anells[0].primer;
    // Compares addresses: second vertex of one against last but one of the other. Both rings refer
    // to a single copy of the coordinates.
    EXPECT_EQ(forat->vertexs[1], ctx.llistes_anells[1].primer->vertexs[forat->n_vertexs - 2]);
}

TEST_F(CiclatTest, DanglingChainsAndTheirCount)
{
    LINIA qc = {{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}};
    // The same function gives two counts. Without the arrays it counts free ends in the node
    // lists; with them it counts arcs. The lone line from (20, 20) to (30, 30) has 2 free ends but
    // is 1 arc. In the chain only the outermost arc counts before any removal.
    struct CAS
    {
        std::vector<LINIA> l;
        int64_t penjants_sense_costats; // free ends
        int64_t penjants;               // arcs with a free end
    } casos[] = {
        {{qc, L({{3, 3}, {4, 4}}), L({{4, 4}, {5, 5}}), L({{5, 5}, {10, 10}})}, 1, 1},
        {{qc, L({{10, 10}, {6, 6}}), L({{6, 6}, {6, 2}}), L({{6, 6}, {2, 6}})}, 2, 2},
        {{L({{20, 20}, {30, 30}}), qc}, 2, 1},
        {{qc, L({{10, 10}, {20, 10}}), {{20, 10}, {30, 10}, {30, 0}, {20, 0}, {20, 10}}}, 0, 0},
    };
    for (const CAS &c : casos)
    {
        ASSERT_EQ(Prepara(Capa("c", c.l), 1), 0u);
        EXPECT_EQ(
            ComptaArcsPenjants(ctx.f_arcs, ctx.f_nodes, ctx.n_arcs, ctx.n_nodes, nullptr, nullptr, nullptr),
            c.penjants_sense_costats);
        EXPECT_EQ(ComptaArcsPenjants(ctx.f_arcs, ctx.f_nodes, ctx.n_arcs, ctx.n_nodes, ctx.arcs, ctx.nodes,
                                     ctx.costats),
                  c.penjants);
        // Removing an arc can leave its neighbour with a free end, so the removal has to go on
        // along the chain for the count after it to be 0.
        ASSERT_EQ(EliminaArcsPenjants(ctx.f_nodes, ctx.n_arcs, ctx.n_nodes, ctx.arcs, ctx.nodes, ctx.costats,
                                      &ctx.n_arcs_actius),
                  0u);
        EXPECT_EQ(ComptaArcsPenjants(ctx.f_arcs, ctx.f_nodes, ctx.n_arcs, ctx.n_nodes, ctx.arcs, ctx.nodes,
                                     ctx.costats),
                  0);
        // What stays is the ring (and the bridge, which has no free end).
        EXPECT_EQ(ctx.n_arcs_actius, c.penjants ? 1u : 3u);
        Tanca();
    }
    // A list naming an arc the layer does not have stops the removal with message 101.
    CAPA_PROVA d = FesCapa({qc, L({{10, 10}, {5, 5}})});
    // The layer has only arcs 0 and 1, so 7 is out of range.
    d.arcs_node[1] = {7};
    ASSERT_EQ(Prepara(Capa("bad", d), 1), 0u);
    EXPECT_EQ(EliminaArcsPenjants(ctx.f_nodes, ctx.n_arcs, ctx.n_nodes, ctx.arcs, ctx.nodes, ctx.costats,
                                  &ctx.n_arcs_actius),
              1u);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], Msg(msg_general::Error_lectura_Corromput));
    // The count reports the damaged list as -1, which cannot be mistaken for a layer without free
    // ends, where it is 0.
    EXPECT_EQ(ComptaArcsPenjants(ctx.f_arcs, ctx.f_nodes, ctx.n_arcs, ctx.n_nodes, nullptr, nullptr, nullptr),
              -1);
}
TEST_F(CiclatTest, MeasuresTooWideForTheTableAreLeftBlankOnce)
{
    // The warning about wide values is given once until this reset, so a warning from an earlier
    // test would otherwise silence the one expected here.
    ReiniciaAvisRegistrePoligon();
    ASSERT_EQ(Cicla(Capa("w", {Quadrat(0, 0, 10)}), 0), 0u);
    // The widths of the fields follow from the measures of this small square, which is why the
    // values written below cannot fit.
    BASE_DADES_XP *bd = CreaTaulaPoligonsCiclat(&ctx, 6);
    ASSERT_NE(bd, nullptr);
    PreparaEstructuraDBF(bd);
    std::string nom = Nom("wP.dbf");
    // The file is created in one mode and then opened again in another to write records; the mode
    // must be in place before each call.
    CopiaCadenaLimitada(bd->ModeLectura, "w+b", sizeof bd->ModeLectura);
    ASSERT_EQ(CreaNouFitxerDBF(bd, nom.c_str(), 0), 1);
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    ASSERT_EQ(ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF), 0);
    std::string r(bd->BytesPerRegistre, ' ');
    // Two records with a perimeter of 4e12 and an area of 1e15. Both calls must succeed, leave
    // only those two cells blank and together give one message. The test writes no record itself:
    // the rows read back below come from these calls.
    for (uint32_t p = 0; p < 2; p++)
        EXPECT_EQ(
            FormataRegistrePoligon(bd, r.data(), bd->BytesPerRegistre, p, 5, 4e12, 0, 1e15, 0, 1, 1, 99), 0u);
    // The number of records is set by hand and written to the header, as a reader takes from there
    // how many rows to expect.
    bd->nregistres = 2;
    EscriuNRegistresDBF(bd);
    TancaIAlliberaBDXP(bd, nullptr, 0);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], Msg(msg_general::Mesures_poligon_no_caben_taula));
    int codi = -1;
    std::string t = Python("import dbfread\n"
                           "for r in dbfread.DBF('" +
                               (dir / "wP.dbf").string() + "'): print(list(r.values()))\n",
                           &codi);
    EXPECT_EQ(t, "[0, 5, None, None, 1, 1]\n[1, 5, None, None, 1, 1]\n") << t;
    if (TeEina("dbfdump"))
    {
        std::string d = Executa({"dbfdump", (dir / "wP.dbf").string()});
        EXPECT_NE(d.find("ID_GRAFIC"), std::string::npos) << d;
    }
}
TEST_F(CiclatTest, ExtentOfTheMetadata)
{
    // The arc layer's extent holds the polygons: kept, unless the run asks for the computed one;
    // an extent that does not hold them is replaced.
    struct CAS
    {
        ENVOLUPANT ambit;
        uint32_t indicadors;
        const char *esperat;
    } casos[] = {
        {{-50, 50, -50, 50}, 0, "-50.0 50.0 -50.0 50.0"},
        {{-50, 50, -50, 50}, 0x10, "0.0 10.0 0.0 10.0"},
        {{2, 50, -50, 50}, 0, "0.0 10.0 0.0 10.0"},
    };
    int i = 0;
    for (const CAS &c : casos)
    {
        std::string n = "x" + std::to_string(i++);
        EscriuCapa(dir / n, Nom(n + ".arc"), FesCapa({Quadrat(0, 0, 10)}), "m", 1, nullptr, &c.ambit);
        ASSERT_EQ(Cicla(Nom(n), 0), 0u);
        // Set after the cycling because Prepara clears the whole context.
        ctx.indicadors = c.indicadors;
        ctx.nom_poligons = strdup(Nom(n + "_p").c_str());
        free(ctx.nodes);
        // Tanca frees this pointer as well, so it must not be left pointing at the freed block.
        ctx.nodes = nullptr;
        ASSERT_EQ(EscriuFitxerPoligonsCiclat(&ctx), 0u);
        Tanca();
        int codi = -1;
        // The values are compared as numbers printed by Python, so the way the metadata file
        // writes its decimals does not matter.
        std::string e = Python(
            "import configparser\n"
            "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
            "c.optionxform = str\n"
            "c.read('" +
                (dir / (n + "_pP.rel")).string() +
                "', encoding='cp1252')\n"
                "print(' '.join(str(float(c.get('EXTENT', k))) for k in ('MinX', 'MaxX', 'MinY', 'MaxY')))\n",
            &codi);
        EXPECT_EQ(e, std::string(c.esperat) + "\n") << n;
    }
}
TEST_F(CiclatTest, FirstPoolFallsBackToASmallerCapacity)
{
    std::vector<LINIA> l;
    for (int i = 0; i < 50; i++)
        l.push_back(Poligonal(10.0 * i, 0, 60));
    std::string base = Capa("pool", l);
    size_t abans = KxBytesBlocsGlobals();
    ASSERT_EQ(Prepara(base, 2), 0u);
    // Measured by an unrestricted preparation of the same layer; this total is what makes the
    // limit below exact.
    size_t total = KxBytesBlocsGlobals() - abans;
    uint32_t n = ctx.n_arcs;
    EXPECT_EQ(ctx.magatzem_anells.reserves.capacitat[0], 10 * n);
    Tanca();
    // Room for everything but eight tenths of the first pool: it takes 2n entries.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + total - 8 * n * sizeof(ENVOLUPANT_PUNTERS) + 16);
    uint32_t r = Prepara(base, 2);
    KxFixaLimitMemoriaGlobal(0);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(ctx.magatzem_anells.reserves.capacitat[0], 2 * n);
    // The pool grows again as rings of 60 segments need it.
    ASSERT_EQ(CiclaArcsEnPoligons(&ctx), 0u);
    EXPECT_EQ(ctx.n_poligons, 51u);
    // 50 arcs give 100 rings of 60 segments, each with 3 groups: 300 entries, three times the
    // reduced capacity.
    EXPECT_GT(ctx.magatzem_anells.reserves.capacitat[0], 2 * n);
    ComprovaInvariants();
    EXPECT_TRUE(Caixes().empty());
}
// Each polygon record holds the same bytes as the C library's printing of its fields would give,
// with and without the ellipsoidal measures: rounding halves, negative and signed-zero areas,
// values that fill their width.
TEST_F(CiclatTest, PolygonRecordsPrintTheirFieldsAsPrintfDoes)
{
    struct CAS
    {
        uint32_t poligon, n_vertexs;
        double perimetre, perimetre_e, area, area_e;
        uint32_t n_arcs, n_polig;
    };
    // The negative zero and -0.0004999 test the sign: printf keeps the minus even when all the
    // printed digits are zero.
    const CAS casos[] = {
        {0, 0, 0.0, 0.0, -100.0, -100.25, 1, 0},
        {1, 5, 40.0, 40.0001234, 100.0, 100.5, 1, 1},
        {2, 17, 0.0005, 0.0015, 2.5e-10, -0.0, 3, 2},
        {3, 9, 0.1 + 0.2, 1.0 / 3.0, -0.0004999, 1234.0005, 12, 1},
        {4, 123, 99.9995, 12345.6785, 4999.99949999, 0.125, 7, 4},
    };
    // 0 gives the table of eight fields and 99 the one of six.
    for (uint32_t propietat : {0u, 99u})
    {
        SCOPED_TRACE(propietat);
        ReiniciaAvisRegistrePoligon();
        const std::string nom = "fp" + std::to_string(propietat);
        ASSERT_EQ(Cicla(Capa(nom, {Quadrat(0, 0, 10000)}), 0), 0u);
        const bool e = propietat <= 2;
        ctx.propietat_projeccio = e ? MODE_POLIGONS_ELLIPSOIDAL : MODE_POLIGONS_PLANIMETRIC;
        // Room for the cases in every field: the widths come from the largest measures.
        ctx.mesures_poligons[0].area_ellipsoidal = -1e8;
        ctx.mesures_poligons[1].area_ellipsoidal = 1e8;
        ctx.mesures_poligons[1].perimetre_ellipsoidal = 40000;
        ctx.mesures_poligons[1].n_vertexs = 1000;
        ctx.poligons[1].n_arcs = 100;
        ctx.poligons[1].n_anells_exteriors = 10;
        BASE_DADES_XP *bd = CreaTaulaPoligonsCiclat(&ctx, e ? 8 : 6);
        ASSERT_NE(bd, nullptr);
        // Closes the table also when an ASSERT below leaves the test early.
        std::unique_ptr<BASE_DADES_XP, void (*)(BASE_DADES_XP *)> tanca(
            bd, [](BASE_DADES_XP *t) { TancaIAlliberaBDXP(t, nullptr, 0); });
        ASSERT_EQ(bd->ncamps, e ? 8u : 6u);
        PreparaEstructuraDBF(bd);
        const std::string dbf = Nom(nom + "P.dbf");
        CopiaCadenaLimitada(bd->ModeLectura, "w+b", sizeof bd->ModeLectura);
        ASSERT_EQ(CreaNouFitxerDBF(bd, dbf.c_str(), 0), 1);
        CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
        ASSERT_EQ(ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF), 0);
        auto w = [&](uint32_t i) { return static_cast<int>(bd->Camp[i].BytesPerCamp); };
        auto d = [&](uint32_t i) { return static_cast<int>(bd->Camp[i].decimals); };
        for (const CAS &c : casos)
        {
            char esperat[1024];
            if (e)
                snprintf(esperat, sizeof esperat, " %*u%*u%*.*f%*.*f%*.*f%*.*f%*u%*u", w(0), c.poligon, w(1),
                         c.n_vertexs, w(2), d(2), c.perimetre, w(3), d(3), c.perimetre_e, w(4), d(4), c.area,
                         w(5), d(5), c.area_e, w(6), c.n_arcs, w(7), c.n_polig);
            else
                snprintf(esperat, sizeof esperat, " %*u%*u%*.*f%*.*f%*u%*u", w(0), c.poligon, w(1),
                         c.n_vertexs, w(2), d(2), c.perimetre, w(3), d(3), c.area, w(4), c.n_arcs, w(5),
                         c.n_polig);
            // printf widens a field rather than cutting a number, so a case that does not fit its
            // column shows up here as a longer line.
            ASSERT_EQ(strlen(esperat), bd->BytesPerRegistre) << esperat;
            // Filled with a character that no field produces, so any byte left unwritten is seen
            // in the comparison.
            std::string r(bd->BytesPerRegistre, '#');
            EXPECT_EQ(FormataRegistrePoligon(bd, r.data(), bd->BytesPerRegistre, c.poligon, c.n_vertexs,
                                             c.perimetre, c.perimetre_e, c.area, c.area_e, c.n_arcs,
                                             c.n_polig, propietat),
                      0u);
            EXPECT_EQ(r, esperat) << c.poligon;
        }
        // Closed before the check of messages, so that one given on closing would be noticed too.
        tanca.reset();
        EXPECT_TRUE(Caixes().empty());
        Tanca();
    }
}

// Records joined through shared nodes, also along a chain (1-2 through node 11, 2-4 through node
// 12), end in one set; a record already in another set answers 1.
TEST(AgrupaPoligonsPerNodesTest, ChainsThroughSharedNodes)
{
    // nodes[r] lists the nodes of record r, while e holds the same relation as pairs of node and
    // record, sorted by node. The two must agree; record 0 has no nodes.
    const std::vector<std::vector<uint32_t>> nodes = {{}, {10, 11}, {11, 12}, {20}, {12}, {30, 31}};
    const ENTRADA_NODE_POLIGON e[] = {{10, 1}, {11, 1}, {11, 2}, {12, 2}, {12, 4}, {20, 3}, {30, 5}, {31, 5}};
    const uint32_t n = static_cast<uint32_t>(std::size(e));
    // The mark for a record that is in no set yet.
    const uint32_t cap = 0xFFFFFFFFu;
    std::vector<uint32_t> conjunts(nodes.size(), cap);
    // Starting at record 1, node 11 leads to record 2 and its node 12 to record 4. Records 3 and 5
    // share no node with them and stay unmarked.
    EXPECT_EQ(AgrupaPoligonsPerNodes(e, n, &conjunts, nodes, 1, 7), 0u);
    EXPECT_EQ(conjunts, (std::vector<uint32_t>{cap, 7, 7, cap, 7, cap}));
    // Record 4 is already in set 7, the one asked for, so this is no conflict. Record 2 asked to
    // join set 8 is one, and the final comparison shows that it stays in 7.
    EXPECT_EQ(AgrupaPoligonsPerNodes(e, n, &conjunts, nodes, 4, 7), 0u);
    EXPECT_EQ(AgrupaPoligonsPerNodes(e, n, &conjunts, nodes, 2, 8), 1u);
    EXPECT_EQ(AgrupaPoligonsPerNodes(e, n, &conjunts, nodes, 5, 8), 0u);
    EXPECT_EQ(AgrupaPoligonsPerNodes(e, n, &conjunts, nodes, 3, 9), 0u);
    EXPECT_EQ(conjunts, (std::vector<uint32_t>{cap, 7, 7, 9, 7, 8}));
}

TEST_F(CiclatTest, TableOfGroupsByValue)
{
    ASSERT_EQ(Cicla(Capa("g6", {Quadrat(0, 0, 10), Quadrat(20, 5, 10)}), 0), 0u);
    ctx.tipus_ciclat = CICLAT_GRUPS;
    // The group lists are made to point at the polygons of the run itself, so the table is written
    // from known measures without any grouping.
    ctx.n_poligons_grup = ctx.n_poligons;
    ctx.poligons_grup = ctx.poligons;
    ctx.mesures_grup = ctx.mesures_poligons;
    InicialitzaCampBDXP(&ctx.camp_grup);
    ASSERT_EQ(AssignaCampBDXP(&ctx.camp_grup, "USOS", "", 'C', 6, 0, 0), 1);
    char bosc[] = "bosc", prat[] = "prat";
    char *textos[] = {bosc, prat};
    uint32_t ordre[2][2] = {{0, 1}, {1, 0}}; // "prat" first
    uint32_t per_valor[2] = {1, 5};
    ctx.textos_valors = textos;
    ctx.n_valors = 2;
    ctx.ordre_valors = ordre;
    ctx.poligons_valor = per_valor;
    ASSERT_EQ(EscriuTaulaGrupsCiclat(&ctx, Nom("g6_p").c_str()), 0u);
    if (ctx.taula_poligons) TancaIAlliberaBDXP(ctx.taula_poligons, nullptr, 0);
    ctx.taula_poligons = nullptr;
    AlliberaCampBDXP(&ctx.camp_grup);
    // The lists above are the test's own, not the run's.
    ctx.poligons_grup = nullptr;
    ctx.mesures_grup = nullptr;
    ctx.textos_valors = nullptr;
    ctx.ordre_valors = nullptr;
    ctx.poligons_valor = nullptr;
    int codi = -1;
    std::string t = Python("import dbfread\n"
                           "t = dbfread.DBF('" +
                               (dir / "g6_pP.dbf").string() +
                               "')\n"
                               "print(','.join(f.name for f in t.fields))\n"
                               "for r in t: print(list(r.values()))\n",
                           &codi);
    // Polygon 0 keeps its row but only with its number; its measures and its value are blank.
    EXPECT_EQ(t, "ID_GRAFIC,N_VERTEXS,PERIMETRE,AREA,N_ARCS,N_POLIG,USOS\n"
                 "[0, None, None, None, None, None, '']\n"
                 "[1, 5, 40.0, 100.0, 1, 1, 'prat']\n"
                 "[2, 5, 40.0, 100.0, 1, 1, 'bosc']\n")
        << t;
    EXPECT_TRUE(Caixes().empty());
}

// Numbering of kind 6: a square holding a square holding a square, and one more square apart
// (nesting levels 1, 2, 3 and 1). Polygons at odd levels keep a number each and the one at level
// 2 joins polygon 0; with opcions_grup 0x01 all of them form polygon 1.
TEST_F(CiclatTest, GroupNumberingByNestingLevel)
{
    std::string c = Capa("g", {Quadrat(0, 0, 30), Quadrat(10, 10, 10), Quadrat(12, 12, 6), Quadrat(40, 0, 10)});
    for (uint8_t opcions : {0, 1})
    {
        Tanca();
        ASSERT_EQ(Cicla(c, 0), 0u);
        ASSERT_EQ(ctx.n_poligons, 5u);
        double total = 0, area0 = ctx.poligons[0].area;
        // Net areas: 900 - 100 = 800, 100 - 36 = 64, 36 and 100. They add up to 1000, and polygon
        // 0 has -1000.
        for (uint32_t p = 1; p < 5; p++)
            total += ctx.poligons[p].area;
        // Changed only after the tracing, which has to run as an ordinary arc layer; the new kind
        // affects just the writing of the table.
        ctx.tipus_ciclat = CICLAT_GRUPS;
        ctx.opcions_grup = opcions;
        ASSERT_EQ(EscriuTaulaPoligonsCiclat(&ctx), 0u);
        std::multiset<double> arees;
        for (uint32_t p = 1; p < ctx.n_poligons; p++)
            arees.insert(ctx.poligons[p].area);
        if (opcions)
        {
            // Polygon 0 and the single polygon that gathers the other four, with all their area.
            EXPECT_EQ(ctx.n_poligons, 2u);
            EXPECT_EQ(arees, (std::multiset<double>{total}));
            EXPECT_DOUBLE_EQ(ctx.poligons[0].area, area0);
            EXPECT_TRUE(ctx.indicadors & 0x40);
        }
        else
        {
            // The polygon at level 2 disappears into polygon 0, whose area goes from -1000 to
            // -1000 + 64 = -936, again minus the sum of 36, 100 and 800.
            EXPECT_EQ(ctx.n_poligons, 4u);
            EXPECT_EQ(arees, (std::multiset<double>{36, 100, 800}));
            EXPECT_DOUBLE_EQ(ctx.poligons[0].area, area0 + 64);
            EXPECT_FALSE(ctx.indicadors & 0x40);
        }
        // Every side that takes part names one of the new polygons, and the lists are grouped.
        for (uint32_t i = 0; i < ctx.n_costats; i++)
            EXPECT_LT(ctx.costats[i], static_cast<int32_t>(ctx.n_poligons));
        // Stops at the first entry with a negative polygon: the order is required only of the
        // entries before it.
        for (uint32_t i = 1; i < ctx.n_costats_usats && ctx.costats_anell[i].poligon >= 0; i++)
            EXPECT_LE(ctx.costats_anell[i - 1].poligon, ctx.costats_anell[i].poligon);
    }
}
} // namespace
