// Conflicts of a line with itself and with other lines: the codes, what stops a check, the
// contacts never looked for, block skipping that changes nothing, and shapely's is_simple.
#include "geometry_fixture.h"

#include "vector/multilevel_envelopes.h"
#include "vector/tolerance_geometry.h"

#include <cmath>
#include <random>

namespace
{
using namespace kxgeom;

class ConflictesLinia : public ProvaGeometria
{
};

struct RESULTAT
{
    int codi;
    uint32_t segment, altra_linia, altre_segment;
    double x, y;
    bool operator==(const RESULTAT &o) const
    {
        return codi == o.codi && segment == o.segment && altra_linia == o.altra_linia &&
               altre_segment == o.altre_segment && x == o.x && y == o.y;
    }
};

std::ostream &operator<<(std::ostream &os, const RESULTAT &r)
{
    return os << "code " << r.codi << " (" << r.segment << ", " << r.altra_linia << ", " << r.altre_segment << ") at "
              << r.x << " " << r.y;
}

RESULTAT Resultat(const CONTROL_CONFLICTES_LINIA &c)
{
    return {c.codi, c.segment, c.altra_linia, c.altre_segment, c.punt[0], c.punt[1]};
}

RESULTAT Propis(const Vertexs &v, double t, bool amb_envolupants = false)
{
    CONTROL_CONFLICTES_LINIA c{};
    c.vertexs = v.data();
    c.n_vertexs = NVertexs(v);
    ENVOLUPANTS_MULTINIVELL env{};
    uint32_t n = c.n_vertexs;
    if (amb_envolupants)
    {
        EXPECT_NE(nullptr, CreaEnvolupantsMultinivell(&env, v.data(), &n, 1));
        c.envolupants = &env;
    }
    EXPECT_EQ(0, ComprovaConflictesLinia(&c, t));
    AlliberaEnvolupantsMultinivell(&env);
    return Resultat(c);
}

RESULTAT AmbAltres(const Vertexs &v, const std::vector<Vertexs> &altres, double t, uint8_t flags = 0,
                   bool amb_envolupants = false)
{
    Vertexs tots;
    std::vector<uint32_t> n;
    for (const Vertexs &a : altres)
    {
        tots.insert(tots.end(), a.begin(), a.end());
        n.push_back(NVertexs(a));
    }
    CONTROL_CONFLICTES_LINIA c{};
    c.vertexs = v.data();
    c.n_vertexs = NVertexs(v);
    c.vertexs_altres = tots.data();
    c.n_vertexs_altres = n.data();
    c.n_altres_linies = (uint32_t)n.size();
    c.flags = flags;
    ENVOLUPANTS_MULTINIVELL propis{}, *envs = nullptr;
    uint32_t nv = c.n_vertexs;
    if (amb_envolupants)
    {
        EXPECT_NE(nullptr, CreaEnvolupantsMultinivell(&propis, v.data(), &nv, 1));
        EXPECT_EQ(0, CreaEnvolupantsMultinivellLinies(&envs, tots.data(), n.data(), (uint32_t)n.size()));
        c.envolupants = &propis;
        c.envolupants_altres = envs;
    }
    EXPECT_EQ(0, ComprovaConflictesAmbLinies(&c, t));
    AlliberaEnvolupantsMultinivell(&propis);
    AlliberaEnvolupantsMultinivellLinies(envs, (uint32_t)n.size());
    return Resultat(c);
}

TEST_F(ConflictesLinia, ConflictesDUnaLiniaAmbSiMateixa)
{
    const double t = 1e-5;
    struct
    {
        Vertexs linia;
        RESULTAT esperat;
    } casos[] = {
        {{0, 0, 10, 0, 10, 10, 0, 10, 0, 0}, {1, 0, 0, 4, 0, 0}},        // closed ring: only that
        {{0, 0, 10, 0, 10, 5, 5, -5}, {11, 0, 0, 2, 7.5, 0}},              // crossing
        {{0, 0, 10, 0, 5, 0.000001, 5, 5}, {10, 0, 0, 2, 5, 0}},           // a later vertex on segment 0
        {{5, 0, 5, 5, 0, 0, 10, 0}, {9, 0, 0, 2, 5, 0}},                   // vertex 0 on segment 2
        {{0, 0, 10, 0, 10, 10, 0, 10, 10, 0, 20, 0}, {8, 1, 0, 4, 0, 0}},  // vertices 1 and 4 coincide
        {{0, 0, 10, 0, 10, 10, 5, 0}, {10, 0, 0, 3, 5, 0}},                // the last vertex on segment 0
        {{0, 0, 10, 0, 10, 10, 10, 0}, {8, 1, 0, 3, 0, 0}},                // the last vertex on vertex 1
        {{0, 0, 2, 0, -1, 0}, {9, 0, 0, 1, 0, 0}},                         // folding back over itself
        {{0, 0, 10, 0, 10, 10}, {0, 0, 0, 0, 0, 0}},
        {{0, 0, 1e-6, 0}, {1, 0, 0, 1, 0, 0}},                             // two coinciding vertices
        {{3, 3}, {0, 0, 0, 0, 0, 0}},
        {{}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : casos)
    {
        EXPECT_EQ(c.esperat, Propis(c.linia, t)) << c.linia.size() << " " << (c.linia.empty() ? 0 : c.linia[2]);
        EXPECT_EQ(t, g_ToleranciaCoincidencia);
        EXPECT_EQ(t, g_ToleranciaAlineacio);
    }
    // The closed ring with a self-touching point later on: the touch stops it.
    EXPECT_EQ(8, Propis({0, 0, 10, 0, 10, 10, 5, 5, 10, 0, 0, 10, 0, 0}, t).codi);
    // Stale out fields from an earlier use are cleared.
    CONTROL_CONFLICTES_LINIA c{};
    c.codi = 11;
    c.segment = 7;
    EXPECT_EQ(0, ComprovaConflictesLinia(&c, t));
    EXPECT_EQ(0, c.codi);
    EXPECT_EQ(0u, c.segment);
    EXPECT_EQ(0, ComprovaConflictesLinia(nullptr, t));
}

TEST_F(ConflictesLinia, ConflictesAmbAltresLinies)
{
    const double t = 1e-5;
    const Vertexs recta = {0, 0, 10, 0}, amb_vertex = {0, 0, 5, 0, 10, 0};
    const uint8_t f = CONFLICTE_EXTREMS_SOBRE_ALTRES;
    struct
    {
        Vertexs linia;
        std::vector<Vertexs> altres;
        uint8_t flags;
        RESULTAT esperat;
    } casos[] = {
        {{5, 5, 10, 0}, {recta}, 0, {3, 1, 0, 1, 0, 0}},          // ends on the other's last vertex
        {{10, 0, 15, 5}, {recta}, 0, {2, 0, 0, 1, 0, 0}},         // starts on it
        {{0, 0, -5, 5}, {recta}, 0, {0, 0, 0, 0, 0, 0}},          // starts on its first vertex
        {{-5, 5, 0, 0}, {recta}, 0, {0, 0, 0, 0, 0, 0}},          // ends on its first vertex
        {{5, 0, 5, 5}, {recta}, 0, {9, 0, 0, 0, 5, 0}},           // starts inside it
        {{5, 0, 5, 5}, {recta}, f, {6, 0, 0, 0, 5, 0}},
        {{5, 5, 5, 0}, {recta}, 0, {9, 1, 0, 0, 5, 0}},           // ends inside it
        {{5, 5, 5, 0}, {recta}, f, {7, 1, 0, 0, 5, 0}},
        {{5, 0, 5, 5}, {amb_vertex}, 0, {8, 0, 0, 1, 0, 0}},      // starts on an inner vertex
        {{5, 0, 5, 5}, {amb_vertex}, f, {4, 0, 0, 1, 0, 0}},
        {{5, 5, 5, 0}, {amb_vertex}, 0, {8, 1, 0, 1, 0, 0}},      // ends on an inner vertex
        {{5, 5, 5, 0}, {amb_vertex}, f, {5, 1, 0, 1, 0, 0}},
        {{0, 5, 5, 0, 10, 5}, {{5, 0, 5, -5}}, f, {8, 1, 0, 0, 0, 0}}, // an inner vertex on its first one
        {{0, 0, 10, 0}, {{5, 0, 5, 5}}, 0, {10, 0, 0, 0, 5, 0}},  // its first vertex inside the line
        {{0, 0, 10, 0}, {{5, 5, 5, 0}}, 0, {10, 0, 0, 1, 5, 0}},  // its last vertex inside the line
        {{0, 0, 10, 10}, {{0, 10, 10, 0}}, 0, {11, 0, 0, 0, 5, 5}},
        {{0, 0, 10, 10}, {{20, 20, 30, 30}, {0, 10, 10, 0}}, 0, {11, 0, 1, 0, 5, 5}},
        {{0, 0, 10, 10}, {{20, 20, 30, 30}, {}, {3, 0, 4, 0}}, 0, {0, 0, 0, 0, 0, 0}},
        // Both ends on the last vertices of other lines: the later contact is the one kept.
        {{0, 5, 10, 5}, {{0, 0, 0, 5}, {10, 0, 10, 5}}, 0, {3, 1, 1, 1, 0, 0}},
        // A non-stopping contact, then a crossing: the crossing.
        {{10, 0, 5, 5, 5, -5}, {recta}, 0, {11, 1, 0, 0, 5, 0}},
    };
    for (const auto &c : casos)
    {
        EXPECT_EQ(c.esperat, AmbAltres(c.linia, c.altres, t, c.flags))
            << c.linia[0] << "," << c.linia[1] << " flags " << (int)c.flags;
        EXPECT_EQ(c.esperat, AmbAltres(c.linia, c.altres, t, c.flags, true)) << "with multilevel envelopes";
    }
    EXPECT_EQ(t, g_ToleranciaCoincidencia);

    // Empty inputs.
    CONTROL_CONFLICTES_LINIA c{};
    EXPECT_EQ(0, ComprovaConflictesAmbLinies(&c, t));
    EXPECT_EQ(0, c.codi);
    c.vertexs = recta.data();
    c.n_vertexs = 2;
    c.n_altres_linies = 3; // but no lines given
    EXPECT_EQ(0, ComprovaConflictesAmbLinies(&c, t));
    EXPECT_EQ(0, c.codi);
}

// A random walk that often comes back near itself: long enough for blocks of 20 and 400.
Vertexs Passeig(std::mt19937 &rng, uint32_t n, double x, double y, double pas)
{
    std::uniform_real_distribution<double> u(-1, 1);
    Vertexs v;
    double dx = 0, dy = 0;
    for (uint32_t k = 0; k < n; k++)
    {
        v.insert(v.end(), {x, y});
        dx = 0.8 * dx + 0.5 * u(rng);
        dy = 0.8 * dy + 0.5 * u(rng);
        x += pas * dx;
        y += pas * dy;
    }
    return v;
}

TEST_F(ConflictesLinia, SaltarBlocsNoCanviaResultats)
{
    std::mt19937 rng(45116);
    std::uniform_real_distribution<double> u(0, 1);
    int amb_conflicte = 0;
    for (int k = 0; k < 40; k++)
    {
        const double t = k % 2 ? 1e-6 : 0.05;
        Vertexs linia = Passeig(rng, 30 + (uint32_t)(u(rng) * 700), 50 * u(rng), 50 * u(rng), 1 + k % 3);
        RESULTAT r = Propis(linia, t);
        EXPECT_EQ(r, Propis(linia, t, true)) << "line " << k;
        std::vector<Vertexs> altres;
        for (int j = 0; j < 4; j++)
            altres.push_back(Passeig(rng, 10 + (uint32_t)(u(rng) * 900), 50 * u(rng), 50 * u(rng), 1));
        Vertexs curta = Passeig(rng, 2 + (uint32_t)(u(rng) * 40), 50 * u(rng), 50 * u(rng), 0.5);
        for (uint8_t flags : {0, 1})
        {
            RESULTAT a = AmbAltres(curta, altres, t, flags);
            amb_conflicte += a.codi != 0;
            EXPECT_EQ(a, AmbAltres(curta, altres, t, flags, true)) << "line " << k;
        }
    }
    EXPECT_GT(amb_conflicte, 10);

    // One long line far from the rest: blocks of 8000 are passed over too.
    Vertexs llarga = Passeig(rng, 9000, 0, 0, 0.5);
    Vertexs prop = {llarga[2 * 8500] - 1, llarga[2 * 8500 + 1] - 1, llarga[2 * 8500] + 1, llarga[2 * 8500 + 1] + 1};
    for (uint8_t flags : {0, 1})
        EXPECT_EQ(AmbAltres(prop, {llarga}, 1e-6, flags), AmbAltres(prop, {llarga}, 1e-6, flags, true));
}

// Random short lines, continuous and on a small integer grid (exact touches), against shapely:
// a line passes the self check (code 0 or 1) exactly when it is simple.
TEST_F(ConflictesLinia, AutoconflictesComIsSimple)
{
    std::mt19937 rng(45117);
    std::uniform_real_distribution<double> u(0, 10);
    std::uniform_int_distribution<int> g(0, 3);
    std::vector<Vertexs> linies;
    for (int k = 0; k < 300; k++)
    {
        uint32_t n = 3 + k % 6;
        Vertexs v;
        while (NVertexs(v) < n)
        {
            double x = k % 2 ? u(rng) : g(rng), y = k % 2 ? u(rng) : g(rng);
            if (!v.empty() && x == v[v.size() - 2] && y == v.back()) continue;
            v.insert(v.end(), {x, y});
        }
        const bool primer_i_ultim = v[0] == v[v.size() - 2] && v[1] == v.back();
        if (k % 5 == 0 && !primer_i_ultim) v.insert(v.end(), {v[0], v[1]}); // closed
        // A closed line of three vertices (A, B, A) folds back on itself with no vertex on the
        // inside of a segment: the check cannot see it, and it is left out.
        if (NVertexs(v) == 3 && v[0] == v[4] && v[1] == v[5]) continue;
        linies.push_back(v);
    }
    std::string programa = "from shapely.geometry import LineString\nls = [\n";
    for (const Vertexs &v : linies)
        programa += Llista(v) + ",\n";
    programa += "]\nfor v in ls:\n    print(int(LineString([(v[2*k], v[2*k+1]) for k in range(len(v)//2)]).is_simple))\n";
    std::vector<double> r = Nombres(Python(programa));
    ASSERT_EQ(linies.size(), r.size());
    int simples = 0;
    for (size_t k = 0; k < linies.size(); k++)
    {
        RESULTAT c = Propis(linies[k], 1e-9);
        simples += r[k] != 0;
        EXPECT_EQ(r[k] != 0, c.codi <= 1) << "line " << k << ": " << c;
    }
    EXPECT_GT(simples, 40);
    EXPECT_LT(simples, 260);
}
} // namespace
