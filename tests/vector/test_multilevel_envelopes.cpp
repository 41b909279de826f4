// Multilevel envelopes: block layout, reuse of the arrays, one record per line, memory failures.
#include "geometry_fixture.h"

#include "vector/multilevel_envelopes.h"

#include <algorithm>
#include <random>

namespace
{
using namespace kxgeom;

// Checks the envelopes built over blocks of 20, 400 and 8000 vertices against a brute-force scan
// of the same vertices. VertexsAleatoris supplies coordinates from a fixed seed, the builder fills
// a record, and ComprovaContingut walks the three arrays part by part, comparing entries through
// EsperaIgual with what EnvolupantDe finds. The fixture's record env starts zeroed because the
// builder reuses whatever arrays it finds there. The memory tests set a limit relative to the
// bytes already in use and lift it again with 0.
class EnvolupantsMultinivell : public ProvaGeometria
{
  protected:
    ENVOLUPANTS_MULTINIVELL env{};
    void TearDown() override
    {
        // Also runs after tests that have already released env, so the release has to accept a
        // zeroed record.
        AlliberaEnvolupantsMultinivell(&env);
        ProvaGeometria::TearDown();
    }
};

// Vertex k has its x at 2 * k and its y at 2 * k + 1, hence 2 * n doubles for n vertices. A fixed
// seed repeats the same vertices from run to run, so a failure can be reproduced.
Vertexs VertexsAleatoris(size_t n, unsigned llavor)
{
    std::mt19937 rng(llavor);
    std::uniform_real_distribution<double> u(-1000, 1000);
    Vertexs v(2 * n);
    for (double &x : v)
        x = u(rng);
    return v;
}

// The envelope of vertices [primer, ultim] of v, brute force.
ENVOLUPANT EnvolupantDe(const Vertexs &v, size_t primer, size_t ultim)
{
    // Starting from a real vertex avoids sentinel values, but requires primer <= ultim and both
    // inside v.
    ENVOLUPANT e{v[2 * primer], v[2 * primer], v[2 * primer + 1], v[2 * primer + 1]};
    for (size_t k = primer; k <= ultim; k++)
    {
        e.MinX = std::min(e.MinX, v[2 * k]);
        e.MaxX = std::max(e.MaxX, v[2 * k]);
        e.MinY = std::min(e.MinY, v[2 * k + 1]);
        e.MaxY = std::max(e.MaxY, v[2 * k + 1]);
    }
    return e;
}

// The comparison is exact: an envelope's limits are coordinates copied from the vertices, never
// computed, so no rounding can creep in.
void EsperaIgual(const ENVOLUPANT &a, const ENVOLUPANT &b, const std::string &on)
{
    EXPECT_EQ(a.MinX, b.MinX) << on;
    EXPECT_EQ(a.MaxX, b.MaxX) << on;
    EXPECT_EQ(a.MinY, b.MinY) << on;
    EXPECT_EQ(a.MaxY, b.MaxY) << on;
}

// Every entry of every level against the blocks of vertices it must cover.
void ComprovaContingut(const ENVOLUPANTS_MULTINIVELL &env, const Vertexs &v, const std::vector<uint32_t> &parts)
{
    // inici is the first vertex of the current part, while i[l] runs on across the parts because
    // each level stores their entries one after another. A part of 0 vertices adds no entry.
    size_t inici = 0, i[3] = {0, 0, 0};
    const uint32_t mida[3] = {20, 400, 8000};
    const ENVOLUPANT *nivells[3] = {env.nivell1, env.nivell2, env.nivell3};
    for (size_t p = 0; p < parts.size(); p++)
    {
        const uint32_t c = parts[p];
        for (int l = 0; l < 3; l++)
            for (uint32_t j = 0; j * mida[l] < c; j++, i[l]++)
            {
                size_t primer = inici + (size_t)j * mida[l];
                // A block also takes in the first vertex of the next one, so the segment joining
                // the two is covered. A part of 45 gives 0-20, 20-40 and 40-44, the last clipped
                // to the part's end.
                size_t ultim = std::min(primer + mida[l], inici + c - 1);
                EsperaIgual(EnvolupantDe(v, primer, ultim), nivells[l][i[l]],
                            "part " + std::to_string(p) + " level " + std::to_string(l + 1) + " entry " +
                                std::to_string(j));
            }
        inici += c;
    }
    // Needs at least one vertex in all: with none, inici - 1 would wrap round. Tests with empty
    // input look at the total themselves.
    EsperaIgual(EnvolupantDe(v, 0, inici - 1), env.total, "total");
}

// Entry counts are rounded up for each part, not over the whole: 30 + 30 vertices give 2 + 2
// entries of level 1, where 60 in one part would give 3.
TEST_F(EnvolupantsMultinivell, BlocsDe20400I8000PerPart)
{
    struct
    {
        std::vector<uint32_t> parts;
        // Entries expected at each level. In the last case the part of 850 needs 43, 3 and 1, the
        // part of 8421 needs 422, 22 and 2, and the empty part adds 0 to each sum.
        uint32_t n1, n2, n3;
    } casos[] = {
        {{20}, 1, 1, 1},
        {{21}, 2, 1, 1},
        {{400}, 20, 1, 1},
        {{401}, 21, 2, 1},
        {{30, 30}, 4, 2, 2},
        {{8001}, 401, 21, 2},
        {{5, 0, 1, 850, 8421, 39}, 1 + 0 + 1 + 43 + 422 + 2, 1 + 0 + 1 + 3 + 22 + 1, 1 + 0 + 1 + 1 + 2 + 1},
    };
    unsigned llavor = 1;
    for (const auto &c : casos)
    {
        uint32_t total = 0;
        for (uint32_t p : c.parts)
            total += p;
        Vertexs v = VertexsAleatoris(total, llavor++);
        // A new record for each case: arrays that are reused keep their larger capacity, and the
        // exact counts below would then fail.
        ENVOLUPANTS_MULTINIVELL e{};
        ASSERT_EQ(&e, CreaEnvolupantsMultinivell(&e, v.data(), c.parts.data(), (uint32_t)c.parts.size()));
        EXPECT_EQ(c.n1, e.capacitat1);
        EXPECT_EQ(c.n2, e.capacitat2);
        EXPECT_EQ(c.n3, e.capacitat3);
        ComprovaContingut(e, v, c.parts);
        AlliberaEnvolupantsMultinivell(&e);
    }

    // The examples in words: 20 vertices give one entry of those 20; 21 give 21 and 1.
    Vertexs v = VertexsAleatoris(21, 99);
    uint32_t n = 20;
    ASSERT_NE(nullptr, CreaEnvolupantsMultinivell(&env, v.data(), &n, 1));
    EsperaIgual(EnvolupantDe(v, 0, 19), env.nivell1[0], "20");
    n = 21;
    ASSERT_NE(nullptr, CreaEnvolupantsMultinivell(&env, v.data(), &n, 1));
    EsperaIgual(EnvolupantDe(v, 0, 20), env.nivell1[0], "21 first");
    EsperaIgual(EnvolupantDe(v, 20, 20), env.nivell1[1], "21 second");
    // Two parts of 30: the second part's first entry starts at vertex 30.
    Vertexs w = VertexsAleatoris(60, 98);
    const uint32_t dues[2] = {30, 30};
    ASSERT_NE(nullptr, CreaEnvolupantsMultinivell(&env, w.data(), dues, 2));
    // Entries 0 and 1 belong to the first part, so the second part begins at entry 2, covering
    // vertices 30 to 50.
    EsperaIgual(EnvolupantDe(w, 30, 50), env.nivell1[2], "second part");
    EsperaIgual(EnvolupantDe(w, 50, 59), env.nivell1[3], "second part, rest");
}

TEST_F(EnvolupantsMultinivell, ReconstruccionsReutilitzenICreixenElsVectors)
{
    Vertexs v = VertexsAleatoris(1000, 7);
    uint32_t n = 1000;
    ASSERT_NE(nullptr, CreaEnvolupantsMultinivell(&env, v.data(), &n, 1));
    // The addresses are kept to show below that a smaller build allocates nothing new.
    const ENVOLUPANT *n1 = env.nivell1, *n2 = env.nivell2, *n3 = env.nivell3;
    EXPECT_EQ(50u, env.capacitat1);

    // Smaller: the same arrays, the same capacities, the new content.
    n = 45;
    // 100 doubles on is vertex 50, which is why the copy compared below takes 90 doubles from
    // there.
    ASSERT_NE(nullptr, CreaEnvolupantsMultinivell(&env, v.data() + 100, &n, 1));
    EXPECT_EQ(n1, env.nivell1);
    EXPECT_EQ(n2, env.nivell2);
    EXPECT_EQ(n3, env.nivell3);
    EXPECT_EQ(50u, env.capacitat1);
    // Left from the first build, 1000 / 400 rounded up; 45 vertices need just one entry of level
    // 2.
    EXPECT_EQ(3u, env.capacitat2);
    Vertexs tros(v.begin() + 100, v.begin() + 190);
    ComprovaContingut(env, tros, {45});

    // Larger: grown to exactly what it needs.
    Vertexs gran = VertexsAleatoris(1234, 8);
    n = 1234;
    ASSERT_NE(nullptr, CreaEnvolupantsMultinivell(&env, gran.data(), &n, 1));
    // 1234 / 20 rounds up to 62 and 1234 / 400 to 4. Level 3 still needs one entry, so its
    // capacity does not change.
    EXPECT_EQ(62u, env.capacitat1);
    EXPECT_EQ(4u, env.capacitat2);
    EXPECT_EQ(1u, env.capacitat3) << "enough already";
    ComprovaContingut(env, gran, {1234});

    // No parts: untouched.
    ENVOLUPANTS_MULTINIVELL abans = env;
    // With no parts the record itself comes back, so a null result can be kept for failure.
    EXPECT_EQ(&env, CreaEnvolupantsMultinivell(&env, gran.data(), &n, 0));
    EXPECT_EQ(0, memcmp(&abans, &env, sizeof(env)));
    EXPECT_EQ(nullptr, CreaEnvolupantsMultinivell(nullptr, gran.data(), &n, 1));

    // Release clears the record and frees every block.
    const size_t blocs = KxNombreBlocsGlobals();
    AlliberaEnvolupantsMultinivell(&env);
    ENVOLUPANTS_MULTINIVELL buit{};
    EXPECT_EQ(0, memcmp(&buit, &env, sizeof(env)));
    // One block for each level's array; the record itself belongs to the fixture.
    EXPECT_EQ(blocs - 3, KxNombreBlocsGlobals());

    // Parts without vertices: the empty total, which meets nothing.
    const uint32_t buides[2] = {0, 0};
    ASSERT_NE(nullptr, CreaEnvolupantsMultinivell(&env, gran.data(), buides, 2));
    // Minimum above maximum on both axes, so an overlap test against it fails whatever the other
    // envelope.
    EXPECT_GT(env.total.MinX, env.total.MaxX);
    EXPECT_GT(env.total.MinY, env.total.MaxY);
}

TEST_F(EnvolupantsMultinivell, SenseMemoriaMissatge256AmbElsBytesDemanats)
{
    Vertexs v = VertexsAleatoris(4000, 9);
    uint32_t n = 4000; // 200 entries of level 1: 6400 bytes
    const size_t blocs = KxNombreBlocsGlobals(), bytes = KxBytesBlocsGlobals();
    // 1000 bytes over what is in use cannot hold the 6400 of level 1, so the first array already
    // fails.
    KxFixaLimitMemoriaGlobal(bytes + 1000);
    EXPECT_EQ(nullptr, CreaEnvolupantsMultinivell(&env, v.data(), &n, 1));
    EXPECT_EQ(std::vector<std::string>{"Not enough memory to hold the 6400 bytes requested"}, KxTextsCaixesProva());
    AlliberaEnvolupantsMultinivell(&env); // whatever it holds
    KxFixaLimitMemoriaGlobal(0);
    EXPECT_EQ(blocs, KxNombreBlocsGlobals());

    // A failure on a later level leaves the earlier arrays to the release.
    KxGravadoraBuida();
    // Level 1 now fits and leaves 100 bytes; level 2 needs 10 entries of 32 bytes, the 320 in the
    // message.
    KxFixaLimitMemoriaGlobal(bytes + 6400 + 100);
    EXPECT_EQ(nullptr, CreaEnvolupantsMultinivell(&env, v.data(), &n, 1));
    EXPECT_EQ(std::vector<std::string>{"Not enough memory to hold the 320 bytes requested"}, KxTextsCaixesProva());
    EXPECT_NE(nullptr, env.nivell1);
    AlliberaEnvolupantsMultinivell(&env);
    KxFixaLimitMemoriaGlobal(0);
    EXPECT_EQ(blocs, KxNombreBlocsGlobals());
    // And the record builds again afterwards.
    ASSERT_NE(nullptr, CreaEnvolupantsMultinivell(&env, v.data(), &n, 1));
    ComprovaContingut(env, v, {4000});
}

TEST_F(EnvolupantsMultinivell, UnRegistrePerLinia)
{
    const std::vector<uint32_t> linies = {3, 45, 0, 401};
    Vertexs v = VertexsAleatoris(449, 10);
    const size_t blocs = KxNombreBlocsGlobals(), bytes = KxBytesBlocsGlobals();
    ENVOLUPANTS_MULTINIVELL *envs = nullptr;
    ASSERT_EQ(0, CreaEnvolupantsMultinivellLinies(&envs, v.data(), linies.data(), 4));
    ASSERT_NE(nullptr, envs);
    size_t inici = 0;
    for (size_t k = 0; k < linies.size(); k++)
    {
        if (linies[k] > 0)
        {
            // Each record is built from its own line alone, so it is compared with a copy of just
            // that line's vertices.
            Vertexs propis(v.begin() + 2 * inici, v.begin() + 2 * (inici + linies[k]));
            ComprovaContingut(envs[k], propis, {linies[k]});
        }
        else
            EXPECT_GT(envs[k].total.MinX, envs[k].total.MaxX) << "a line without vertices meets nothing";
        inici += linies[k];
    }
    AlliberaEnvolupantsMultinivellLinies(envs, 4);
    EXPECT_EQ(blocs, KxNombreBlocsGlobals());

    // envs still points to the released records here, so the null below must have been written by
    // the call.
    EXPECT_EQ(0, CreaEnvolupantsMultinivellLinies(&envs, v.data(), linies.data(), 0));
    EXPECT_EQ(nullptr, envs);

    // The records cannot be made: 256 with their bytes, nothing kept.
    KxFixaLimitMemoriaGlobal(bytes + 100);
    // A non-null address that is not a record: the failing call has to overwrite it with null.
    envs = reinterpret_cast<ENVOLUPANTS_MULTINIVELL *>(&inici);
    EXPECT_EQ(1, CreaEnvolupantsMultinivellLinies(&envs, v.data(), linies.data(), 4));
    EXPECT_EQ(nullptr, envs);
    EXPECT_EQ(std::vector<std::string>{"Not enough memory to hold the " +
                                       std::to_string(4 * sizeof(ENVOLUPANTS_MULTINIVELL)) + " bytes requested"},
              KxTextsCaixesProva());
    // A line's levels cannot be made: the records already built are released too.
    KxGravadoraBuida();
    KxFixaLimitMemoriaGlobal(bytes + 4 * sizeof(ENVOLUPANTS_MULTINIVELL) + 200);
    EXPECT_EQ(1, CreaEnvolupantsMultinivellLinies(&envs, v.data(), linies.data(), 4));
    EXPECT_EQ(nullptr, envs);
    EXPECT_EQ(1u, KxTextsCaixesProva().size());
    EXPECT_EQ(blocs, KxNombreBlocsGlobals());
    KxFixaLimitMemoriaGlobal(0);
}
} // namespace
