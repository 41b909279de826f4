// The line store: envelope levels and pools, the shared arrays and their growth, line records
// inserted and removed, and random edit sequences after which the pools and every envelope agree
// with a computation from scratch.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "topo/line_store.h"

#include <random>

using namespace kxtopo_prova;

namespace
{
// The fixture adds nothing to TopoTest. Each test builds its own MAGATZEM_PROVA, edits it through
// the store's functions and then compares the counts, or has ComprovaEnvolupantsDesDeZero
// recompute every envelope.
class LineStoreTest : public TopoTest
{
};

// The y values repeat 0, 2, -1 while x grows by 1, so four vertices are (0, 0), (1, 2), (2, -1),
// (3, 0). No two coincide, and x0 tells the lines of one store apart.
std::vector<PUNT_2D> Ziga(uint32_t n, double x0 = 0.0, double y0 = 0.0)
{
    std::vector<PUNT_2D> v;
    for (uint32_t i = 0; i < n; i++)
        v.push_back({x0 + i, y0 + ((i % 3) == 1 ? 2.0 : (i % 3) == 2 ? -1.0 : 0.0)});
    return v;
}
} // namespace

TEST_F(LineStoreTest, EnvelopeLevelsByVertexCount)
{
    // Each envelope covers up to 20 items of the level below, the lowest level counting segments,
    // one fewer than the vertices. 402 vertices have 401 segments, so 21 envelopes, then 2, then
    // 1. A level with a single envelope takes no place in the pool, as the line's own envelope
    // serves; hence the zeros in `pool`.
    struct
    {
        uint32_t n;
        uint32_t c[3];
        uint32_t pool[3];
    } casos[] = {
        {1, {0, 0, 0}, {0, 0, 0}},          {2, {1, 1, 1}, {0, 0, 0}},          {21, {1, 1, 1}, {0, 0, 0}},
        {22, {2, 1, 1}, {2, 0, 0}},         {401, {20, 1, 1}, {20, 0, 0}},      {402, {21, 2, 1}, {21, 2, 0}},
        {8001, {400, 20, 1}, {400, 20, 0}}, {8002, {401, 21, 2}, {401, 21, 2}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.n);
        // A new store for each case makes the pool counts those of this one line.
        MAGATZEM_PROVA p;
        uint32_t i = p.Linia(Ziga(c.n));
        for (int k = 0; k < 3; k++)
        {
            EXPECT_EQ(c.c[k], p->linies[i].n_nivells[k]);
            EXPECT_EQ(c.pool[k], p->reserva.n[k]);
        }
        ComprovaEnvolupantsDesDeZero(p);
    }
    // One vertex: its envelope is the vertex.
    MAGATZEM_PROVA p;
    uint32_t i = p.Linia({{3.5, -2.0}});
    EXPECT_TRUE((ENVOLUPANT{3.5, 3.5, -2.0, -2.0}) == p->linies[i].envolupant);
}

TEST_F(LineStoreTest, PoolsStartAndGrowByTheirSteps)
{
    RESERVA_ENVOLUPANTS r{};
    ASSERT_EQ(0u, IniciaReservaEnvolupants(&r, 5000));
    // For 5000 lines the lowest level starts with ten places per line; the levels above start far
    // smaller, as few lines are long enough to need them.
    EXPECT_EQ(50000u, r.capacitat[0]);
    EXPECT_EQ(1667u, r.capacitat[1]);
    EXPECT_EQ(626u, r.capacitat[2]);
    EXPECT_EQ(25000u, r.pas[0]);
    EXPECT_EQ(2500u, r.pas[1]);
    EXPECT_EQ(1250u, r.pas[2]);
    // A copy from the pool itself survives the move of the pool.
    ENVOLUPANT e{1, 2, 3, 4};
    ASSERT_NE(nullptr, ReservaEnvolupants(&r, 2, 1, &e));
    ASSERT_NE(nullptr, ReservaEnvolupants(&r, 2, 625, nullptr));
    // Places reserved without a source are counted by this separate call. With the first envelope
    // that makes 1 + 625 = 626, and level 2 is exactly full.
    SumaEnvolupantsReservats(&r, 2, 625);
    // The source is the pool's own first envelope, and this request forces the pool to grow. If
    // the old block were given up before the copy, the source would point to freed memory.
    ENVOLUPANT *copia = ReservaEnvolupants(&r, 2, 1, r.nivell[2]);
    ASSERT_NE(nullptr, copia);
    EXPECT_EQ(626u + 1250u, r.capacitat[2]);
    EXPECT_TRUE(e == *copia);
    AlliberaReservaEnvolupants(&r);
}

TEST_F(LineStoreTest, SharedArraysGrowByTheirStepOrTheRequest)
{
    MAGATZEM_PROVA p;
    std::vector<PUNT_2D> v(CAPACITAT_INICIAL_VERTEXS, PUNT_2D{1, 1});
    ASSERT_NE(nullptr, AfegeixVertexsMagatzem(p.get(), CAPACITAT_INICIAL_VERTEXS, v.data()));
    EXPECT_EQ(CAPACITAT_INICIAL_VERTEXS, p->capacitat_vertexs);
    // One more vertex in a full array: 60000 more places.
    PUNT_2D u{7, 8};
    // The new vertex must be written after the growth, through the pointer returned: pointers
    // taken before the call may refer to the old array.
    PUNT_2D *on = AfegeixVertexsMagatzem(p.get(), 1, &u);
    ASSERT_NE(nullptr, on);
    EXPECT_TRUE(u == *on);
    EXPECT_EQ(CAPACITAT_INICIAL_VERTEXS + 60000u, p->capacitat_vertexs);
    // A request of 70000 in a full array grows it by the request.
    std::vector<PUNT_2D> w(59999, PUNT_2D{2, 2});
    // The single vertex and these 59999 fill the 60000 new places, so the next request again meets
    // a full array.
    ASSERT_NE(nullptr, AfegeixVertexsMagatzem(p.get(), 59999, w.data()));
    uint32_t abans = p->capacitat_vertexs;
    ASSERT_NE(nullptr, AfegeixVertexsMagatzem(p.get(), 70000, nullptr));
    // 70000 is more than the step of 60000, so the step alone would leave the caller short of
    // 10000 places.
    EXPECT_EQ(abans + 70000u, p->capacitat_vertexs);
    EXPECT_EQ(80000u, p->n_vertexs) << "without a source nothing is counted";

    // Heights: the first append makes the array; origins only grow with a source.
    double z[3] = {1, 2, 3};
    ASSERT_NE(nullptr, AfegeixAlcadesMagatzem(p.get(), 3, z));
    EXPECT_EQ(10000u, p->capacitat_alcades);
    EXPECT_EQ(3u, p->n_alcades);
    ORIGEN_LINIA *fi = AfegeixOrigensMagatzem(p.get(), 5, nullptr);
    // Without a source the call only returns the end of the origins in use.
    EXPECT_EQ(p->origens + p->n_origens, fi);
    EXPECT_EQ(0u, p->n_origens);
}

TEST_F(LineStoreTest, RecordsInsertedIntoAFullArrayKeepTheirOwnEnvelopes)
{
    MAGATZEM_PROVA p;
    // Lines of two vertices use their own envelope at all three levels, so each record refers to
    // itself. Those references go stale whenever the records move.
    for (uint32_t i = 0; i < CAPACITAT_INICIAL_LINIES; i++)
        p.Linia({{double(i), 0}, {double(i) + 0.5, 1}});
    EXPECT_EQ(CAPACITAT_INICIAL_LINIES, p->capacitat_linies);
    // The array is full, so this insertion both reallocates it and shifts the records from 10 on:
    // two moves after which the references must be set again.
    ASSERT_EQ(0u, InsereixLiniaMagatzem(p.get(), 10));
    EXPECT_EQ(CAPACITAT_INICIAL_LINIES + PAS_LINIES, p->capacitat_linies);
    EXPECT_EQ(0u, p->linies[10].n_vertexs);
    for (uint32_t i = 0; i < p->n_linies; i++)
    {
        const LINIA_MAGATZEM *l = &p->linies[i];
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(&l->envolupant, DonaEnvolupantNivell(p.get(), l, k, 0));
    }
    // The line built with x = 10 was at index 10 and is now one place further on.
    EXPECT_DOUBLE_EQ(10.0, p->linies[11].envolupant.MinX);
    ComprovaEnvolupantsDesDeZero(p);
}

TEST_F(LineStoreTest, RemovingLinesLowersTheReferencesBehind)
{
    MAGATZEM_PROVA p;
    ORIGEN_LINIA o{0, nullptr};
    p.Linia(Ziga(30), {}, 0, {o, o});
    p.Linia(Ziga(45, 100), std::vector<double>(45, 1.5), 1, {o});
    p.Linia(Ziga(3, 200), {}, 0, {o});
    EliminaLiniaMagatzem(p.get(), 0);
    ASSERT_EQ(2u, p->n_linies);
    EXPECT_EQ(48u, p->n_vertexs);
    EXPECT_EQ(0u, p->linies[0].vertexs);
    EXPECT_EQ(0u, p->linies[0].origens);
    EXPECT_EQ(1u, p->linies[1].origens);
    EXPECT_DOUBLE_EQ(100.0, p.Vertexs(0)[0].x);
    ComprovaEnvolupantsDesDeZero(p);
    // The last line: nothing moves, the count goes down.
    EliminaLiniaMagatzem(p.get(), 1);
    EXPECT_EQ(1u, p->n_linies);
    EXPECT_EQ(45u, p->n_vertexs);
    EXPECT_EQ(1u, p->n_origens);
    ComprovaEnvolupantsDesDeZero(p);
    // A point run keeps the vertices and heights of a removed record.
    p->opcions = OPCIO_LINIES_PUNTS;
    EliminaLiniaMagatzem(p.get(), 0);
    EXPECT_EQ(45u, p->n_vertexs);
    EXPECT_EQ(0u, p->n_origens);
}

TEST_F(LineStoreTest, TruncatingAndRemovingVertices)
{
    MAGATZEM_PROVA p;
    std::vector<double> z;
    for (int i = 0; i < 50; i++)
        z.insert(z.end(), {double(i), -double(i)});
    // The last argument is the number of heights per vertex: vertex i carries i and -i, 100 values
    // in all.
    uint32_t a = p.Linia(Ziga(50), z, 2);
    uint32_t b = p.Linia(Ziga(5, 300));
    ASSERT_EQ(0u, TallaLiniaAVertex(p.get(), a, 30));
    EXPECT_EQ(30u, p->linies[a].n_vertexs);
    // Heights are cut along with the vertices, two for each: 30 * 2 = 60. Removing vertex 0
    // afterwards takes two more and leaves 58.
    EXPECT_EQ(60u, p->n_alcades);
    EXPECT_EQ(0u, TallaLiniaAVertex(p.get(), a, 40)) << "nothing beyond the count";
    ASSERT_EQ(0u, TreuVertexLinia(p.get(), a, 0));
    EXPECT_DOUBLE_EQ(1.0, p.Vertexs(a)[0].x);
    std::vector<double> alcades = p.Alcades(a);
    ASSERT_EQ(58u, alcades.size());
    EXPECT_EQ((std::vector<double>{1, -1}), std::vector<double>(alcades.begin(), alcades.begin() + 2));
    // Line b lies behind a in the vertex array, so both edits moved its vertices; its start index
    // has to follow them.
    EXPECT_DOUBLE_EQ(300.0, p.Vertexs(b)[0].x);
    ComprovaEnvolupantsDesDeZero(p);
}

TEST_F(LineStoreTest, RemovalsOutsideTheArraysAreInternalErrors)
{
    MAGATZEM_PROVA p;
    p.Linia(Ziga(4), std::vector<double>(4, 1.0), 1);
    // The line has 4 heights and no origins, so 3 + 2 and 1 + 0 both reach past the end. Each call
    // returns 1, shows a box and removes nothing.
    EXPECT_EQ(1u, TreuAlcadesMagatzem(p.get(), 3, 2));
    EXPECT_EQ(1u, TreuOrigensMagatzem(p.get(), 1, 0));
    EXPECT_EQ(4u, p->n_alcades);
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("include\\topo\\linarcf"));
}

TEST_F(LineStoreTest, RandomEditSequencesKeepThePoolsConsistent)
{
    // The fixed seed repeats the same sequence on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 atzar(20240611);
    MAGATZEM_PROVA p;
    for (int pas = 0; pas < 400; pas++)
    {
        uint32_t n = p->n_linies;
        int accio = n == 0 ? 0 : std::uniform_int_distribution<int>(0, 4)(atzar);
        // Below three lines the step always adds one, so the removals cannot keep the store empty
        // for long.
        if (accio == 0 || n < 3)
        {
            // Up to 900 vertices give at most 45 envelopes and then 3, so these lines use the two
            // lower pools; the third would need more than 8001 vertices.
            uint32_t nv = std::uniform_int_distribution<uint32_t>(1, 900)(atzar);
            std::uniform_real_distribution<double> d(-1000, 1000);
            std::vector<PUNT_2D> v;
            for (uint32_t i = 0; i < nv; i++)
                v.push_back({d(atzar), d(atzar)});
            p.Linia(v);
            // Move it somewhere in the middle, as a split would.
            if (p->n_linies > 2)
            {
                uint32_t on = std::uniform_int_distribution<uint32_t>(0, p->n_linies - 1)(atzar);
                LINIA_MAGATZEM copia = p->linies[p->n_linies - 1];
                // Only the record is taken off the end; its vertices stay in the shared array.
                // `on` may equal the lowered count, which inserts at the end.
                p->n_linies--;
                ASSERT_EQ(0u, InsereixLiniaMagatzem(p.get(), on));
                p->linies[on] = copia;
                // The copied record still refers to the envelope at its old place, so the
                // references are set again before any other edit uses them.
                RefaAutoreferenciesLinies(p->linies, p->n_linies);
            }
            continue;
        }
        uint32_t i = std::uniform_int_distribution<uint32_t>(0, n - 1)(atzar);
        LINIA_MAGATZEM *l = &p->linies[i];
        // Truncating and removing one vertex are tried only on lines of more than one, so neither
        // can leave a line empty; otherwise the step does nothing.
        if (accio == 1)
            EliminaLiniaMagatzem(p.get(), i);
        else if (accio == 2 && l->n_vertexs > 1)
            ASSERT_EQ(0u, TallaLiniaAVertex(p.get(), i,
                                            std::uniform_int_distribution<uint32_t>(1, l->n_vertexs)(atzar)));
        else if (accio == 3 && l->n_vertexs > 1)
            ASSERT_EQ(0u,
                      TreuVertexLinia(p.get(), i,
                                      std::uniform_int_distribution<uint32_t>(0, l->n_vertexs - 1)(atzar)));
        else if (accio == 4)
            TreuVertexsLinia(p.get(), i);
    }
    ComprovaEnvolupantsDesDeZero(p);
    uint64_t vertexs = 0;
    for (uint32_t i = 0; i < p->n_linies; i++)
        vertexs += p->linies[i].n_vertexs;
    // Vertices left behind by a removed or shortened line would make the shared count larger than
    // this sum.
    EXPECT_EQ(vertexs, p->n_vertexs);
}

TEST_F(LineStoreTest, ReleasingTwiceAndANullStoreDoNothing)
{
    AlliberaMagatzemLinies(nullptr);
    MAGATZEM_PROVA p;
    p.Linia(Ziga(100));
    AlliberaMagatzemLinies(p.get());
    // Release leaves null pointers and zero capacities behind, which is what makes the second
    // release below harmless.
    EXPECT_EQ(nullptr, p->linies);
    EXPECT_EQ(0u, p->reserva.capacitat[0]);
    AlliberaMagatzemLinies(p.get());
}
