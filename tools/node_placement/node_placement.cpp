// `node_placement [--reduce] [SETS [LINES [PRECISION [SIDE [FIRST]]]]]`: random sets of LINES
// segments (default 300) with ends on a grid of 0.001 in a square of SIDE grid steps (default
// 1000), seeds FIRST (default 1) onwards, SETS of them (default 17), each converted in the three
// intersection modes at PRECISION (default 0.0015), line k with origin k. Every node (every place
// where the pieces that come out have a vertex) is measured against every input line it joins
// (the origins of those pieces): one farther than the precision from one of them is a fault when
// a place within the precision of all of them exists, the place where the farthest of them is
// nearest being found by golden sections (the largest of distances to segments is convex). Every
// point of every input line is measured against the pieces too: one farther than the precision
// from all of them lost the stretch of its line around it, a fault when another mode keeps it
// within the precision (a line whose points are all one point at the precision, within it in x
// and in y, has no stretch to keep and is not measured). Per set and mode it prints the faults, the
// farthest node and the farthest input point (in precisions), a digest of the pieces (so that two
// builds can be compared set by set) and the time. With --reduce, each set with a fault is cut
// down, line by line, to the fewest lines that still show one in that mode, and printed.
// Run by hand on a release build (`bash tools/node-placement.sh`). Exit 0 when no set has a
// fault, 1 otherwise, 2 for wrong arguments.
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
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace kxlinies_atzar;

// The distance from p to the farthest of the lines.
double Farthest(const PUNT_2D &p, const LINIES &linies, const std::vector<uint32_t> &quines)
{
    double d = 0;
    for (uint32_t k : quines)
        d = std::max(d, Distancia(p, linies[k][0], linies[k][1]));
    return d;
}

template <typename F> double MinimDaurat(F f, double a, double b, double *x)
{
    const double r = 0.6180339887498949;
    double x1 = b - r * (b - a), x2 = a + r * (b - a), f1 = f(x1), f2 = f(x2);
    for (int k = 0; k < 90; k++)
        if (f1 <= f2)
            b = x2, x2 = x1, f2 = f1, x1 = b - r * (b - a), f1 = f(x1);
        else
            a = x1, x1 = x2, f1 = f2, x2 = a + r * (b - a), f2 = f(x2);
    *x = f1 <= f2 ? x1 : x2;
    return std::min(f1, f2);
}

// The least distance to the farthest of the lines within `abast` of c in x and in y.
double Minimax(const PUNT_2D &c, double abast, const LINIES &linies, const std::vector<uint32_t> &quines)
{
    double x, y;
    const auto EnY = [&](double px)
    {
        return MinimDaurat(
            [&](double py) {
                return Farthest({px, py}, linies, quines);
            },
            c.y - abast, c.y + abast, &y);
    };
    return MinimDaurat(EnY, c.x - abast, c.x + abast, &x);
}

struct MESURA
{
    bool fallada = false;
    uint32_t defectes = 0;
    double pitjor = 0; // the farthest node from a line it joins, in precisions
    // Per point of the input lines, line by line: its distance from the nearest piece, in precisions
    // (0 for the lines not measured).
    std::vector<double> punts;
    uint64_t empremta = 1469598103934665603ull;
    std::vector<std::string> descripcions;
};

void Barreja(uint64_t *h, const void *p, size_t n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t k = 0; k < n; k++)
        *h = (*h ^ b[k]) * 1099511628211ull;
}

// A line whose points all lie within the precision in x and in y of its first one is one point.
bool UnPunt(const std::vector<PUNT_2D> &l, float precisio)
{
    return std::all_of(l.begin(), l.end(),
                       [&](const PUNT_2D &p) {
                           return std::fabs(p.x - l[0].x) <= precisio && std::fabs(p.y - l[0].y) <= precisio;
                       });
}

std::vector<double> DistanciesPunts(const LINIES &linies,
                                    const std::vector<std::pair<PUNT_2D, PUNT_2D>> &trams, float precisio)
{
    std::vector<double> r;
    for (const auto &l : linies)
        for (const PUNT_2D &p : l)
        {
            double d = UnPunt(l, precisio) ? 0 : HUGE_VAL;
            for (size_t k = 0; k < trams.size() && d > 0; k++)
                d = std::min(d, Distancia(p, trams[k].first, trams[k].second));
            r.push_back(d / precisio);
        }
    return r;
}

MESURA Converteix(const LINIES &linies, OPCIONS_LINIES mode, float precisio)
{
    MESURA r;
    CAPA_ENTRADA_LINIES capa{};
    capa.principal = 1;
    ReiniciaEstatEscombrat();
    MAGATZEM_LINIES m;
    if (!Omple(&m, linies, OPCIO_LINIES_ARCS | OPCIO_LINIES_SENSE_ARCS | mode, precisio, &capa) ||
        ConverteixLiniesEnArcs(&m) != 0)
    {
        AlliberaMagatzemLinies(&m);
        r.fallada = true;
        return r;
    }
    std::map<std::pair<double, double>, std::set<uint32_t>> nodes;
    std::vector<std::pair<PUNT_2D, PUNT_2D>> trams;
    for (uint32_t i = 0; i < m.n_linies; i++)
    {
        const LINIA_MAGATZEM *l = &m.linies[i];
        const PUNT_2D *v = DonaVertexsLinia(&m, l);
        const ORIGEN_LINIA *o = DonaOrigensLinia(&m, l);
        for (uint32_t k = 0; v && k < l->n_vertexs; k++)
        {
            Barreja(&r.empremta, &v[k], sizeof v[k]);
            trams.emplace_back(v[k > 0 ? k - 1 : 0], v[k]);
            for (uint32_t q = 0; o && q < l->n_origens; q++)
                nodes[{v[k].x, v[k].y}].insert(o[q].posicio);
        }
        for (uint32_t q = 0; o && q < l->n_origens; q++)
            Barreja(&r.empremta, &o[q].posicio, sizeof o[q].posicio);
    }
    AlliberaMagatzemLinies(&m);
    ReiniciaEstatEscombrat();
    r.punts = DistanciesPunts(linies, trams, precisio);
    for (const auto &[p, s] : nodes)
    {
        const std::vector<uint32_t> quines(s.begin(), s.end());
        const PUNT_2D c{p.first, p.second};
        const double d = Farthest(c, linies, quines);
        r.pitjor = std::max(r.pitjor, d / precisio);
        if (d <= precisio) continue;
        const double millor = Minimax(c, 4.0 * precisio, linies, quines);
        if (millor > precisio * (1 - 1e-9)) continue;
        r.defectes++;
        char t[256];
        snprintf(t, sizeof t, "node (%.9g, %.9g) %.4f times the precision from a line of %zu; %.4f possible",
                 c.x, c.y, d / precisio, quines.size(), millor / precisio);
        r.descripcions.push_back(t);
    }
    return r;
}

// The points of the input lines that the mode `quin` of the measures leaves farther than the
// precision from every piece while another mode keeps them within it, described.
std::vector<std::string> PuntsPerduts(const LINIES &linies, const MESURA (&r)[3], size_t quin, float precisio)
{
    std::vector<std::string> t;
    if (r[quin].fallada) return t;
    size_t q = 0;
    for (uint32_t i = 0; i < linies.size(); i++)
        for (uint32_t k = 0; k < linies[i].size(); k++, q++)
        {
            const double d = r[quin].punts[q];
            if (d <= 1) continue;
            for (size_t altre = 0; altre < 3; altre++)
            {
                if (altre == quin || r[altre].fallada || r[altre].punts[q] > 1) continue;
                // How crowded the place is: the other lines within three times the precision.
                uint32_t propers = 0;
                for (uint32_t j = 0; j < linies.size(); j++)
                    propers += j != i && Distancia(linies[i][k], linies[j][0], linies[j][1]) < 3 * precisio;
                char b[256];
                snprintf(
                    b, sizeof b,
                    "point %u of line %u (%.9g, %.9g) %.4f times the precision from every piece; %s %.4f; "
                    "%u other lines within 3 times the precision",
                    k, i, linies[i][k].x, linies[i][k].y, d, MODES[altre].nom, r[altre].punts[q], propers);
                t.push_back(b);
                break;
            }
        }
    return t;
}

// The measures of the set in the three modes.
void ConverteixModes(const LINIES &linies, float precisio, MESURA (&r)[3], double (&ms)[3])
{
    for (size_t k = 0; k < 3; k++)
    {
        const auto t0 = std::chrono::steady_clock::now();
        r[k] = Converteix(linies, MODES[k].opcio, precisio);
        ms[k] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
}

// Whether the set shows a fault in the mode `quin`: a node, or an input point another mode keeps.
bool MostraDefecte(const LINIES &linies, size_t quin, float precisio)
{
    MESURA r[3];
    r[quin] = Converteix(linies, MODES[quin].opcio, precisio);
    if (r[quin].fallada) return false;
    if (r[quin].defectes) return true;
    if (std::none_of(r[quin].punts.begin(), r[quin].punts.end(), [](double d) { return d > 1; }))
        return false;
    for (size_t k = 0; k < 3; k++)
        if (k != quin) r[k] = Converteix(linies, MODES[k].opcio, precisio);
    return !PuntsPerduts(linies, r, quin, precisio).empty();
}

// The fewest lines of the set that still show a fault in the mode, taken out one by one.
LINIES Redueix(LINIES linies, size_t quin, float precisio)
{
    for (bool canvi = true; canvi;)
    {
        canvi = false;
        for (size_t i = 0; i < linies.size() && linies.size() > 1; i++)
        {
            LINIES resta = linies;
            resta.erase(resta.begin() + static_cast<long>(i));
            if (!MostraDefecte(resta, quin, precisio)) continue;
            linies = std::move(resta);
            canvi = true;
            i--;
        }
    }
    return linies;
}

int Us()
{
    fputs("usage: node_placement [--reduce] [SETS [LINES [PRECISION [SIDE [FIRST]]]]]\n", stderr);
    return 2;
}

// A whole number written with digits alone, from `minim` to `maxim` (the ranges of
// tools/node-placement.sh, which checks them before it builds this program).
bool Sencer(const char *text, uint64_t minim, uint64_t maxim, uint64_t *valor)
{
    uint64_t v = 0;
    const size_t n = strlen(text);
    if (n == 0 || n > 10) return false;
    for (size_t k = 0; k < n; k++)
    {
        if (text[k] < '0' || text[k] > '9') return false;
        v = v * 10 + static_cast<uint64_t>(text[k] - '0');
    }
    if (v < minim || v > maxim) return false;
    *valor = v;
    return true;
}

// A number from `minim` to `maxim`, nothing after it.
bool Decimal(const char *text, double minim, double maxim, double *valor)
{
    char *fi = nullptr;
    const double v = strtod(text, &fi);
    if (fi == text || *fi || !(v >= minim && v <= maxim)) return false;
    *valor = v;
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    const bool redueix = argc > 1 && strcmp(argv[1], "--reduce") == 0;
    if (redueix) argc--, argv++;
    if (argc > 6) return Us();
    uint64_t arg_conjunts = 17, arg_linies = 300, arg_costat = 1000, arg_primer = 1;
    double arg_precisio = 0.0015;
    if (argc > 1 && !Sencer(argv[1], 1, UINT32_MAX, &arg_conjunts)) return Us();
    // The time grows faster than the square of the lines: 1000 take minutes a set.
    if (argc > 2 && !Sencer(argv[2], 1, 10000, &arg_linies)) return Us();
    if (argc > 3 && !Decimal(argv[3], 1e-6, 1e6, &arg_precisio)) return Us();
    if (argc > 4 && !Sencer(argv[4], 1, 1000000000, &arg_costat)) return Us();
    if (argc > 5 && !Sencer(argv[5], 1, UINT32_MAX, &arg_primer)) return Us();
    // The last seed is a seed too.
    if (arg_primer + arg_conjunts - 1 > UINT32_MAX) return Us();
    const uint32_t conjunts = static_cast<uint32_t>(arg_conjunts), n = static_cast<uint32_t>(arg_linies);
    const uint32_t costat = static_cast<uint32_t>(arg_costat), primer = static_cast<uint32_t>(arg_primer);
    const float precisio = static_cast<float>(arg_precisio);
    if (!kxbench::IniciaAmbMissatgesDeProva()) return 1;
    uint32_t dolents = 0;
    for (uint32_t k = 0; k < conjunts; k++)
    {
        const uint32_t llavor = primer + k;
        const LINIES linies = Aleatories(llavor, n, costat);
        printf("seed %u:", llavor);
        bool net = true;
        std::vector<std::string> notes;
        MESURA mesures[3];
        double ms[3];
        ConverteixModes(linies, precisio, mesures, ms);
        for (size_t quin = 0; quin < 3; quin++)
        {
            const MESURA &r = mesures[quin];
            const auto &mode = MODES[quin];
            std::vector<std::string> descripcions = r.descripcions;
            const std::vector<std::string> perduts = PuntsPerduts(linies, mesures, quin, precisio);
            descripcions.insert(descripcions.end(), perduts.begin(), perduts.end());
            net &= !r.fallada && descripcions.empty();
            if (r.fallada)
                printf("  %s failed", mode.nom);
            else
                printf("  %s %zu faults (%.3f, points %.3f) %016llx %.0f ms", mode.nom, descripcions.size(),
                       r.pitjor, r.punts.empty() ? 0.0 : *std::max_element(r.punts.begin(), r.punts.end()),
                       static_cast<unsigned long long>(r.empremta), ms[quin]);
            for (const std::string &d : descripcions)
                notes.push_back(std::string(mode.nom) + ": " + d);
            if (redueix && !r.fallada && !descripcions.empty())
            {
                const LINIES menys = Redueix(linies, quin, precisio);
                std::string t = std::string(mode.nom) + ": " + std::to_string(menys.size()) + " lines";
                for (const auto &l : menys)
                {
                    char b[128];
                    snprintf(b, sizeof b, "\n    {{%.3f, %.3f}, {%.3f, %.3f}},", l[0].x, l[0].y, l[1].x,
                             l[1].y);
                    t += b;
                }
                notes.push_back(t);
            }
        }
        printf("\n");
        for (const std::string &t : notes)
            printf("  %s\n", t.c_str());
        dolents += !net;
    }
    printf("%u of %u sets with a fault in some mode\n", dolents, conjunts);
    return dolents ? 1 : 0;
}
