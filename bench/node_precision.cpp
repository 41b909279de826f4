// `node_precision [SETS [LINES [PRECISION [SIDE [FIRST]]]]]`: random sets of LINES segments (default
// 120) with ends on a grid of 0.001 in a square of SIDE grid steps (default 1000), seeds FIRST
// (default 1) onwards, SETS of them (default 20), each converted in the three intersection modes
// at PRECISION (default 0.0015) as the run's tests convert them (line k with origin k, arcs kept
// in the store). For each set and mode it prints the vertices farther than the precision from an
// input line their line comes from (and the farthest, in precisions), the pairs of pieces that
// cross clear of a quarter of the precision, the ends that lie within a quarter of it of another
// piece, and the time. Too slow for a test at these sizes: run by hand, release build.
// Exit 0 when every set is clean in every mode, 1 otherwise, 2 for wrong arguments.
#include "bench_support.h"
#include "random_line_sets.h"
#include "topo/line_store.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/sweep_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using namespace kxlinies_atzar;

double Orientacio(const PUNT_2D &a, const PUNT_2D &b, const PUNT_2D &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

struct MESURA
{
    uint32_t lluny = 0, creuaments = 0, tocs = 0;
    double pitjor = 0;
    bool fallada = false;
};

MESURA Mesura(const MAGATZEM_LINIES *m, const LINIES &linies, double precisio)
{
    MESURA r;
    std::vector<std::pair<PUNT_2D, PUNT_2D>> s;
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        const LINIA_MAGATZEM *l = &m->linies[i];
        const PUNT_2D *v = DonaVertexsLinia(m, l);
        const ORIGEN_LINIA *o = DonaOrigensLinia(m, l);
        for (uint32_t k = 0; v && k < l->n_vertexs; k++)
        {
            if (k) s.emplace_back(v[k - 1], v[k]);
            for (uint32_t q = 0; o && q < l->n_origens; q++)
            {
                const auto &e = linies[o[q].posicio];
                const double d = Distancia(v[k], e[0], e[1]);
                if (d <= precisio) continue;
                r.lluny++;
                r.pitjor = std::max(r.pitjor, d / precisio);
            }
        }
    }
    const double marge = precisio / 4;
    for (size_t i = 0; i < s.size(); i++)
        for (size_t j = 0; j < i; j++)
        {
            const auto &[a, b] = s[i];
            const auto &[c, d] = s[j];
            const double la = std::hypot(b.x - a.x, b.y - a.y), lc = std::hypot(d.x - c.x, d.y - c.y);
            const double o1 = Orientacio(a, b, c), o2 = Orientacio(a, b, d), o3 = Orientacio(c, d, a),
                         o4 = Orientacio(c, d, b);
            if (o1 * o2 < 0 && o3 * o4 < 0 && fabs(o1) > marge * la && fabs(o2) > marge * la &&
                fabs(o3) > marge * lc && fabs(o4) > marge * lc)
                r.creuaments++;
            const auto Igual = [](const PUNT_2D &p, const PUNT_2D &q) { return p.x == q.x && p.y == q.y; };
            for (const auto &[p, u, w] :
                 {std::tuple{a, c, d}, std::tuple{b, c, d}, std::tuple{c, a, b}, std::tuple{d, a, b}})
                if (!Igual(p, u) && !Igual(p, w) && Distancia(p, u, w) < marge) r.tocs++;
        }
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 6)
    {
        fputs("usage: node_precision [SETS [LINES [PRECISION [SIDE [FIRST]]]]]\n", stderr);
        return 2;
    }
    const uint32_t conjunts = argc > 1 ? static_cast<uint32_t>(atoi(argv[1])) : 20;
    const uint32_t n = argc > 2 ? static_cast<uint32_t>(atoi(argv[2])) : 120;
    const float precisio = argc > 3 ? static_cast<float>(atof(argv[3])) : 0.0015f;
    const uint32_t costat = argc > 4 ? static_cast<uint32_t>(atoi(argv[4])) : 1000;
    const uint32_t primer = argc > 5 ? static_cast<uint32_t>(atoi(argv[5])) : 1;
    if (!conjunts || !n || !(precisio > 0) || !costat)
    {
        fputs("usage: node_precision [SETS [LINES [PRECISION [SIDE [FIRST]]]]]\n", stderr);
        return 2;
    }
    if (!kxbench::IniciaAmbMissatgesDeProva()) return 1;
    CAPA_ENTRADA_LINIES capa{};
    capa.principal = 1;
    uint32_t dolents = 0;
    for (uint32_t llavor = primer; llavor < primer + conjunts; llavor++)
    {
        const LINIES linies = Aleatories(llavor, n, costat);
        printf("seed %u:", llavor);
        bool net = true;
        for (const auto &mode : MODES)
        {
            ReiniciaEstatEscombrat();
            MAGATZEM_LINIES m;
            const auto t0 = std::chrono::steady_clock::now();
            MESURA r;
            if (!Omple(&m, linies, OPCIO_LINIES_ARCS | OPCIO_LINIES_SENSE_ARCS | mode.opcio, precisio,
                       &capa) ||
                ConverteixLiniesEnArcs(&m) != 0)
                r.fallada = true;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (!r.fallada) r = Mesura(&m, linies, precisio);
            AlliberaMagatzemLinies(&m);
            net &= !r.fallada && !r.lluny && !r.creuaments && !r.tocs;
            if (r.fallada)
                printf("  %s failed", mode.nom);
            else
                printf("  %s %u far (%.2f) %u crossing %u touching %.0f ms", mode.nom, r.lluny, r.pitjor,
                       r.creuaments, r.tocs, ms);
        }
        printf("\n");
        dolents += !net;
    }
    printf("%u of %u sets not clean in every mode\n", dolents, conjunts);
    return dolents ? 1 : 0;
}
