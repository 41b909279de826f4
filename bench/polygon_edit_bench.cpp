// Polygon editing on a topological grid of k x k squares of 10 (KX_POLYGON_BENCH_SIDE, default 100:
// 10,000 polygons; 317 gives about 100,000): a split of the first square along a new diagonal arc
// and a merge of the first two squares, each on a fresh copy of the layer with its index loaded
// outside the timing, against copying the polygon file and its table (the bytes behind the edit
// point). The goal: an edit costs at most 1.2 times that copy and grows linearly with the layer.
// Then the merge of two squares of 10,000 arcs each (KX_POLYGON_BENCH_ARCS), whose ring is traced
// through their arcs: the goal is time linear in the arc count.
#include "bench_support.h"
#include "edit/line_insertion.h"
#include "edit/polygon_merge.h"
#include "edit/polygon_split.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "vector/topology_index.h"
#include "win32/paths.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The squares per side, read from the environment once, so that every number derived from it
// agrees for the whole run. A missing value, text that is not a number, or a value outside 10 to
// 2000 gives 100.
uint32_t Costat()
{
    static const uint32_t k = []
    {
        const char *v = getenv("KX_POLYGON_BENCH_SIDE");
        const unsigned long d = v ? strtoul(v, nullptr, 10) : 0;
        return d >= 10 && d <= 2000 ? static_cast<uint32_t>(d) : 100u;
    }();
    return k;
}

// The library calls get paths in this form; the streams and the table functions of this bench use
// the host path.
std::string W(const fs::path &p)
{
    return KxRutaAWindows(fs::absolute(p).string());
}

fs::path Carpeta()
{
    static fs::path c = fs::temp_directory_path() / ("kx_polygon_bench_" + std::to_string(getpid()));
    return c;
}

// Appends the bytes of v as they lie in memory, so the type decides how much the file grows: 8
// bytes for a double, 4 for a uint32_t. Where a plain literal would have another width than the
// field, the type is written out at the call.
template <typename T> void Posa(std::string &s, T v)
{
    s.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// Appends a header of 48 bytes: 3 of type, 4 of version, 1 of flags, 32 of envelope, 4 of count
// and 4 of zeros. The envelope always starts at the origin, so only its upper limits are passed.
// The record offsets computed below count from these 48 bytes.
void Capcalera(std::string &s, const char *tipus, uint8_t indicadors, double x1, double y1, uint32_t n)
{
    s.append(tipus, 3);
    s += " 1.1";
    Posa<uint8_t>(s, indicadors);
    for (double d : {0.0, x1, 0.0, y1})
        Posa(s, d);
    Posa(s, n);
    Posa<uint32_t>(s, 0);
}

// Writes the small text file that ties a layer to its table. The section with Ciclat1 is written
// only when a name is given, which Prepara does for the arcs, naming the polygon file.
void Rel(const fs::path &rel, const std::string &dbf, const std::string &ciclat = "")
{
    std::ofstream f(rel, std::ios::binary);
    f << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[TAULA_PRINCIPAL]"
         "\r\nNomFitxer="
      << dbf << "\r\nIdGrafic=ID_GRAFIC\r\n";
    if (!ciclat.empty()) f << "[OVERVIEW:ASPECTES_TECNICS]\r\nCiclat1=" << ciclat << "\r\n";
}

// The grid in "base": nodes (i, j) at (10 i, 10 j); horizontal arcs h(i, j) first, then vertical
// ones v(i, j); square (i, j) is polygon 1 + j k + i, its ring clockwise; the universal polygon
// runs round the boundary. Then the diagonal of the first square is added as a new arc.
bool Prepara()
{
    // The benchmarks call this first, but the base layer is built once. The flag is -1 before the
    // first try, 0 during it and after a failure, and 1 only when the last step has worked, so an
    // early return is remembered as a failure.
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    fs::path dir = Carpeta() / "base";
    fs::create_directories(dir);
    // K is the nodes per side, H the horizontal arcs, A all arcs, NN the nodes and P the squares
    // plus the universal polygon. For k = 100 they are 101, 10,100, 20,200, 10,201 and 10,001.
    const uint32_t k = Costat(), K = k + 1, H = k * K, A = 2 * k * K, NN = K * K, P = k * k + 1;
    // These four give the numbers of nodes, arcs and squares, and every part of the layer must use
    // them. With k = 100, node(3, 2) is 205, v(0, 0) is 10,100, and the first two squares of the
    // bottom row are polygons 1 and 2.
    auto node = [&](uint32_t i, uint32_t j) { return j * K + i; };
    auto h = [&](uint32_t i, uint32_t j) { return j * k + i; };
    auto v = [&](uint32_t i, uint32_t j) { return H + j * K + i; };
    auto sq = [&](uint32_t i, uint32_t j) { return 1 + j * k + i; };
    const double L = 10.0 * k;

    std::string arc;
    Capcalera(arc, "ARC", 0x01, L, L, A);
    struct EXTREMS
    {
        uint32_t a, b;
    };
    std::vector<EXTREMS> ext(A);
    for (uint32_t j = 0; j <= k; j++)
        for (uint32_t i = 0; i < k; i++)
            ext[h(i, j)] = {node(i, j), node(i + 1, j)};
    for (uint32_t j = 0; j < k; j++)
        for (uint32_t i = 0; i <= k; i++)
            ext[v(i, j)] = {node(i, j), node(i, j + 1)};
    // Each arc has two vertices of 16 bytes, so the vertices of arc a begin 32 a bytes after the
    // last record.
    uint32_t off = 48 + 56 * A;
    for (uint32_t a = 0; a < A; a++)
    {
        // A node number gives back its column as the remainder by K and its row as the quotient.
        // Arcs run to the right or upwards, so the first end already holds the smaller coordinates
        // and the envelope needs no comparison.
        const double x0 = 10.0 * (ext[a].a % K), y0 = 10.0 * (ext[a].a / K);
        const double x1 = 10.0 * (ext[a].b % K), y1 = 10.0 * (ext[a].b / K);
        for (double d : {x0, x1, y0, y1})
            Posa(arc, d);
        Posa<uint32_t>(arc, 2);
        Posa<uint32_t>(arc, off + 32 * a);
        Posa(arc, ext[a].a);
        Posa(arc, ext[a].b);
        Posa(arc, 10.0);
    }
    for (uint32_t a = 0; a < A; a++)
        for (uint32_t n : {ext[a].a, ext[a].b})
        {
            Posa(arc, 10.0 * (n % K));
            Posa(arc, 10.0 * (n / K));
        }
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // library opens it further down.
    std::ofstream(dir / "capa.arc", std::ios::binary) << arc;

    std::vector<std::vector<uint32_t>> llistes(NN);
    for (uint32_t a = 0; a < A; a++)
    {
        llistes[ext[a].a].push_back(a);
        llistes[ext[a].b].push_back(a);
    }
    std::string nod;
    Capcalera(nod, "NOD", 0x01, L, L, NN);
    uint32_t o = 48 + 8 * NN;
    for (auto &l : llistes)
    {
        std::sort(l.begin(), l.end());
        Posa<uint16_t>(nod, static_cast<uint16_t>(l.size()));
        // This byte is 1 at nodes where two arcs meet, which in the grid are the four corners, and
        // 0 elsewhere.
        Posa<uint8_t>(nod, l.size() == 2 ? 1 : 0);
        Posa<uint8_t>(nod, 0);
        Posa(nod, o);
        // An odd list takes one extra slot, so that each list starts at a multiple of 8: three
        // arcs take 16 bytes. The loop that writes the lists adds the matching zero; without it
        // the later offsets would be wrong.
        o += 4 * ((static_cast<uint32_t>(l.size()) + 1) / 2 * 2);
    }
    for (const auto &l : llistes)
    {
        for (uint32_t a : l)
            Posa(nod, a);
        if (l.size() % 2) Posa<uint32_t>(nod, 0);
    }
    std::ofstream(dir / "capa.nod", std::ios::binary) << nod;

    // Lists: the universal polygon's boundary, then every square.
    std::vector<std::vector<std::pair<uint8_t, uint32_t>>> pl(P);
    // The universal ring goes right along the bottom, up the right side, left along the top and
    // down the left side. Flag 4 marks an arc run against its own direction, as on the last two
    // sides.
    for (uint32_t i = 0; i < k; i++)
        pl[0].push_back({0, h(i, 0)});
    for (uint32_t j = 0; j < k; j++)
        pl[0].push_back({0, v(k, j)});
    // The test comes before the decrement, so i takes k - 1 down to 0 and the unsigned counter
    // does not wrap inside the loop.
    for (uint32_t i = k; i-- > 0;)
        pl[0].push_back({4, h(i, k)});
    for (uint32_t j = k; j-- > 0;)
        pl[0].push_back({4, v(0, j)});
    // Flag 2 marks the last arc of a ring. The squares carry it in the 7 of their last entry,
    // which is 1, 2 and 4 together.
    pl[0].back().first |= 2;
    for (uint32_t j = 0; j < k; j++)
        for (uint32_t i = 0; i < k; i++)
            pl[sq(i, j)] = {{1, v(i, j)}, {1, h(i, j + 1)}, {5, v(i + 1, j)}, {7, h(i, j)}};
    // Each arc has two places, left then right. A ring that runs along the arc has its polygon on
    // the right, and one that runs against it on the left. For v(0, 0), square 1 runs along it and
    // fills the right, while polygon 0 runs against it and fills the left. Each grid arc is in two
    // lists, one each way, so both places are filled.
    std::vector<uint32_t> costats(2 * A, 0);
    for (uint32_t p = 0; p < P; p++)
        for (auto [f, a] : pl[p])
            costats[2 * a + ((f & 4) ? 0 : 1)] = p;
    std::string pol;
    Capcalera(pol, "POL", 0x01, L, L, P);
    for (uint32_t c : costats)
        Posa(pol, c);
    // The lists come after the header, 8 bytes of sides per arc and 64 bytes of record per
    // polygon.
    uint32_t ol = 48 + 8 * A + 64 * P;
    for (uint32_t p = 0; p < P; p++)
    {
        // Undoes the numbering of sq to find the square's column and row. Polygon 0 has no square
        // and takes the whole extent as its envelope.
        const uint32_t i = p ? (p - 1) % k : 0, j = p ? (p - 1) / k : 0;
        const double e[4] = {p ? 10.0 * i : 0, p ? 10.0 * i + 10 : L, p ? 10.0 * j : 0,
                             p ? 10.0 * j + 10 : L};
        for (double d : e)
            Posa(pol, d);
        const uint32_t n = static_cast<uint32_t>(pl[p].size());
        Posa(pol, n);
        Posa<uint32_t>(pol, p ? 4 : 0);
        Posa<uint32_t>(pol, p ? 1 : 0);
        Posa(pol, ol);
        Posa(pol, p ? 40.0 : 0.0);
        Posa(pol, p ? 100.0 : 0.0);
        // An entry is one flag byte and a number of 4 bytes, and a list is rounded up to 8 bytes:
        // four arcs take 20 and occupy 24. The resize in the writing loop must round in the same
        // way, or the offsets would miss the lists.
        ol += (5 * n + 7) / 8 * 8;
    }
    for (uint32_t p = 0; p < P; p++)
    {
        std::string l;
        for (auto [f, a] : pl[p])
        {
            Posa(l, f);
            Posa(l, a);
        }
        l.resize((l.size() + 7) / 8 * 8, '\0');
        pol += l;
    }
    std::ofstream(dir / "capa.pol", std::ios::binary) << pol;

    // In the three tables the record number is the element number, so record p describes polygon p
    // and ID_GRAFIC repeats it.
    DBFHandle ta = DBFCreate((dir / "capaA.dbf").c_str());
    DBFAddField(ta, "ID_GRAFIC", FTInteger, 7, 0);
    DBFAddField(ta, "LONG_ARC", FTDouble, 12, 3);
    for (uint32_t a = 0; a < A; a++)
    {
        DBFWriteIntegerAttribute(ta, int(a), 0, int(a));
        DBFWriteDoubleAttribute(ta, int(a), 1, 10.0);
    }
    DBFClose(ta);
    DBFHandle tn = DBFCreate((dir / "capaN.dbf").c_str());
    DBFAddField(tn, "ID_GRAFIC", FTInteger, 7, 0);
    for (uint32_t n = 0; n < NN; n++)
        DBFWriteIntegerAttribute(tn, int(n), 0, int(n));
    DBFClose(tn);
    DBFHandle tp = DBFCreate((dir / "capaP.dbf").c_str());
    DBFAddField(tp, "ID_GRAFIC", FTInteger, 7, 0);
    DBFAddField(tp, "N_ARCS", FTInteger, 7, 0);
    DBFAddField(tp, "POBLACIO", FTDouble, 12, 2);
    for (uint32_t p = 0; p < P; p++)
    {
        DBFWriteIntegerAttribute(tp, int(p), 0, int(p));
        DBFWriteIntegerAttribute(tp, int(p), 1, int(pl[p].size()));
        DBFWriteDoubleAttribute(tp, int(p), 2, 100.0);
    }
    DBFClose(tp);
    Rel(dir / "capaA.rel", "capaA.dbf", "capa.pol");
    Rel(dir / "capaN.rel", "capaN.dbf");
    Rel(dir / "capaP.rel", "capaP.dbf");

    // The message tables are loaded here, before this function's first calls to the index and
    // editing functions.
    const std::string programa = W(fs::path(KX_SOURCE_DIR) / "data" / "kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return false;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(fs::path(KX_SOURCE_DIR) / "data").c_str());

    // The diagonal of the first square, its sides left open.
    INDEX_TOPOLOGIC idx{};
    const std::string ca = W(dir / "capa.arc"), cp = W(dir / "capa.pol");
    // The diagonal joins two existing nodes of the first square. Its number follows those of the
    // grid's arcs, so it is 2 k (k + 1), the value Parteix passes to the split.
    const PUNT_2D d[2] = {{0, 0}, {10, 10}};
    if (CarregaIndexTopologic(cp.c_str(), ca.c_str(), &idx) != 0 ||
        AfegeixLiniaArcs(cp.c_str(), ca.c_str(), d, 2, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr,
                         nullptr, nullptr, &idx, nullptr, 0, nullptr, nullptr, nullptr, nullptr) != 0)
    {
        // The index is released on failure too, whichever of the two calls failed; it starts
        // zeroed for that reason.
        AlliberaIndexTopologic(&idx);
        return false;
    }
    AlliberaIndexTopologic(&idx);
    fet = 1;
    return true;
}

// A layer of two-vertex arcs and polygon lists, written to "dir/capa.*" as a topological layer:
// nodes where arcs end, the sides from the lists, tables of one record per element.
struct SEGMENT
{
    PUNT_2D a, b;
};
using LLISTA = std::vector<std::pair<uint8_t, uint32_t>>;

// Unlike Prepara, this works out the nodes from the coordinates and the polygon counts from the
// flags, so the caller supplies only segments and lists. The lists must already be in ring order
// with their flags set, and x1 and y1 must bound the segments, whose extent starts at the origin.
// The polygon table is the only one written.
void EscriuCapaGenerica(const fs::path &dir, const std::vector<SEGMENT> &segs, const std::vector<LLISTA> &pl,
                        double x1, double y1)
{
    fs::create_directories(dir);
    const uint32_t A = static_cast<uint32_t>(segs.size()), P = static_cast<uint32_t>(pl.size());
    std::map<std::pair<double, double>, uint32_t> nodes;
    std::vector<PUNT_2D> punts;
    auto node = [&](const PUNT_2D &p)
    {
        // A point already seen keeps its number, and a new one gets the next. The comparison is
        // exact, so ends that should meet must have identical coordinates.
        auto [it, nou] = nodes.emplace(std::make_pair(p.x, p.y), static_cast<uint32_t>(punts.size()));
        if (nou) punts.push_back(p);
        return it->second;
    };
    std::vector<std::pair<uint32_t, uint32_t>> ext(A);
    for (uint32_t a = 0; a < A; a++)
        ext[a] = {node(segs[a].a), node(segs[a].b)};
    const uint32_t NN = static_cast<uint32_t>(punts.size());
    std::string arc;
    Capcalera(arc, "ARC", 0x01, x1, y1, A);
    for (uint32_t a = 0; a < A; a++)
    {
        const SEGMENT &g = segs[a];
        for (double d :
             {std::min(g.a.x, g.b.x), std::max(g.a.x, g.b.x), std::min(g.a.y, g.b.y), std::max(g.a.y, g.b.y)})
            Posa(arc, d);
        Posa<uint32_t>(arc, 2);
        Posa<uint32_t>(arc, 48 + 56 * A + 32 * a);
        Posa(arc, ext[a].first);
        Posa(arc, ext[a].second);
        Posa(arc, std::hypot(g.b.x - g.a.x, g.b.y - g.a.y));
    }
    for (const SEGMENT &g : segs)
        for (double d : {g.a.x, g.a.y, g.b.x, g.b.y})
            Posa(arc, d);
    std::ofstream(dir / "capa.arc", std::ios::binary) << arc;
    std::vector<std::vector<uint32_t>> ll(NN);
    for (uint32_t a = 0; a < A; a++)
    {
        ll[ext[a].first].push_back(a);
        ll[ext[a].second].push_back(a);
    }
    std::string nod;
    Capcalera(nod, "NOD", 0x01, x1, y1, NN);
    uint32_t o = 48 + 8 * NN;
    for (const auto &l : ll)
    {
        Posa<uint16_t>(nod, static_cast<uint16_t>(l.size()));
        // Here a node with a single arc gets 3, a case the grid does not have; two arcs give 1 and
        // any other count 0.
        Posa<uint8_t>(nod, l.size() == 2 ? 1 : l.size() == 1 ? 3 : 0);
        Posa<uint8_t>(nod, 0);
        Posa(nod, o);
        o += 4 * ((static_cast<uint32_t>(l.size()) + 1) / 2 * 2);
    }
    for (const auto &l : ll)
    {
        for (uint32_t a : l)
            Posa(nod, a);
        if (l.size() % 2) Posa<uint32_t>(nod, 0);
    }
    std::ofstream(dir / "capa.nod", std::ios::binary) << nod;
    // A side that no list claims keeps this value and so cannot be taken for polygon 0.
    std::vector<uint32_t> costats(2 * A, 0xFFFFFFFFu);
    for (uint32_t p = 0; p < P; p++)
        for (auto [f, a] : pl[p])
            costats[2 * a + ((f & 4) ? 0 : 1)] = p;
    std::string pol;
    Capcalera(pol, "POL", 0x01, x1, y1, P);
    for (uint32_t c : costats)
        Posa(pol, c);
    uint32_t ol = 48 + 8 * A + 64 * P;
    for (uint32_t p = 0; p < P; p++)
    {
        double e[4] = {1e300, -1e300, 1e300, -1e300};
        // parts counts the entries with flag 1, and anells those that also have flag 2, the last
        // of a ring. The universal polygon's entries lack flag 1, so both stay 0 for it, as in the
        // records that Prepara writes.
        uint32_t parts = 0, anells = 0;
        for (auto [f, a] : pl[p])
        {
            e[0] = std::min({e[0], segs[a].a.x, segs[a].b.x});
            e[1] = std::max({e[1], segs[a].a.x, segs[a].b.x});
            e[2] = std::min({e[2], segs[a].a.y, segs[a].b.y});
            e[3] = std::max({e[3], segs[a].a.y, segs[a].b.y});
            parts += f & 1;
            anells += (f & 3) == 3;
        }
        for (double d : e)
            Posa(pol, d);
        Posa(pol, static_cast<uint32_t>(pl[p].size()));
        Posa(pol, parts);
        Posa(pol, anells);
        Posa(pol, ol);
        // The two doubles that Prepara sets to 40 and 100 for its squares are left at zero in this
        // layer.
        Posa(pol, 0.0);
        Posa(pol, 0.0);
        ol += (5 * static_cast<uint32_t>(pl[p].size()) + 7) / 8 * 8;
    }
    for (const LLISTA &l0 : pl)
    {
        std::string l;
        for (auto [f, a] : l0)
        {
            Posa(l, f);
            Posa(l, a);
        }
        l.resize((l.size() + 7) / 8 * 8, '\0');
        pol += l;
    }
    std::ofstream(dir / "capa.pol", std::ios::binary) << pol;
    DBFHandle tp = DBFCreate((dir / "capaP.dbf").c_str());
    DBFAddField(tp, "ID_GRAFIC", FTInteger, 7, 0);
    DBFAddField(tp, "N_ARCS", FTInteger, 7, 0);
    for (uint32_t p = 0; p < P; p++)
    {
        DBFWriteIntegerAttribute(tp, int(p), 0, int(p));
        DBFWriteIntegerAttribute(tp, int(p), 1, int(pl[p].size()));
    }
    DBFClose(tp);
    Rel(dir / "capaP.rel", "capaP.dbf");
}

// Two m x m squares side by side whose every side is cut into m arcs of length 1 (m =
// KX_POLYGON_BENCH_ARCS / 4, default 2,500: 10,000 arcs and vertices a polygon).
const fs::path &CapaParella()
{
    // The path doubles as the sign that the layer was built, so later calls return at once.
    static fs::path dir;
    if (!dir.empty()) return dir;
    const char *v = getenv("KX_POLYGON_BENCH_ARCS");
    const unsigned long d = v ? strtoul(v, nullptr, 10) : 0;
    // Values from 40 to 4,000,000 are accepted and others give 10,000. The division drops the
    // remainder: 42 arcs make sides of 10.
    const uint32_t m = (d >= 40 && d <= 4000000 ? static_cast<uint32_t>(d) : 10000u) / 4;
    std::vector<SEGMENT> segs;
    std::vector<LLISTA> pl(3);
    auto tram = [&](double x0, double y0, double dx, double dy, uint32_t i) {
        return SEGMENT{{x0 + dx * i, y0 + dy * i}, {x0 + dx * (i + 1), y0 + dy * (i + 1)}};
    };
    // Appends the m pieces of one side in running order and keeps their numbers, so the rings
    // below can be put together side by side. The step (dx, dy) has length 1, which makes each
    // piece one unit long.
    auto costat = [&](double x0, double y0, double dx, double dy, std::vector<uint32_t> &arcs)
    {
        for (uint32_t i = 0; i < m; i++)
        {
            arcs.push_back(static_cast<uint32_t>(segs.size()));
            segs.push_back(tram(x0, y0, dx, dy, i));
        }
    };
    const double M = m;
    std::vector<uint32_t> esq, dalt1, mig, baix1, dalt2, dreta, baix2;
    costat(0, 0, 0, 1, esq);        // up the west side
    costat(0, M, 1, 0, dalt1);      // east along the first top
    costat(M, M, 0, -1, mig);       // down the shared side
    costat(M, 0, -1, 0, baix1);     // west along the first bottom
    costat(M, M, 1, 0, dalt2);      // east along the second top
    costat(2 * M, M, 0, -1, dreta); // down the east side
    costat(2 * M, 0, -1, 0, baix2); // west along the second bottom
    for (auto *c : {&esq, &dalt1, &mig, &baix1})
        for (uint32_t a : *c)
            pl[1].push_back({1, a});
    // The shared side runs down, as the first square needs it. The second must go up it, so its
    // pieces are taken from last to first and marked 5, flags 1 and 4. Taking them in stored order
    // would break the ring between one piece and the next.
    for (uint32_t k = m; k-- > 0;)
        pl[2].push_back({5, mig[k]});
    for (auto *c : {&dalt2, &dreta, &baix2})
        for (uint32_t a : *c)
            pl[2].push_back({1, a});
    pl[1].back().first |= 2;
    pl[2].back().first |= 2;
    // The universal polygon runs the boundary the other way round.
    for (auto *c : {&baix1, &baix2, &dreta, &dalt2, &dalt1, &esq})
        for (uint32_t k = m; k-- > 0;)
            pl[0].push_back({4, (*c)[k]});
    // The last entry is the first piece of the west side run downwards, which ends at the origin,
    // where this ring began.
    pl[0].back().first |= 2;
    dir = Carpeta() / "parella";
    EscriuCapaGenerica(dir, segs, pl, 2 * M, M);
    return dir;
}

// Removes the working folder before copying, so nothing that the last edit wrote or added stays
// behind. Each edit thus starts from the layer that Prepara left in base.
void CopiaNova()
{
    fs::path t = Carpeta() / "treball";
    fs::remove_all(t);
    fs::create_directories(t);
    for (const auto &e : fs::directory_iterator(Carpeta() / "base"))
        fs::copy_file(e.path(), t / e.path().filename());
}

// What an edit of the first polygon rewrites: the polygon file and its table.
void CopiaPoligons(benchmark::State &estat)
{
    if (!Prepara()) estat.SkipWithError("layer");
    fs::create_directories(Carpeta() / "copia");
    // The copies go over those of the pass before, so each pass moves the same bytes.
    for (auto _ : estat)
        for (const char *f : {"capa.pol", "capaP.dbf"})
            fs::copy_file(Carpeta() / "base" / f, Carpeta() / "copia" / f,
                          fs::copy_options::overwrite_existing);
}

// Times one edit per pass, given as a function that returns 0 on success. The copy comes first and
// then the index, which must describe the files about to be edited; one kept from the pass before
// would describe a layer already changed. Copying, loading and releasing are done with the clock
// stopped.
template <typename F> void Edita(benchmark::State &estat, F edicio)
{
    if (!Prepara()) estat.SkipWithError("layer");
    const std::string arc = W(Carpeta() / "treball" / "capa.arc"),
                      pol = W(Carpeta() / "treball" / "capa.pol");
    for (auto _ : estat)
    {
        estat.PauseTiming();
        CopiaNova();
        INDEX_TOPOLOGIC idx{};
        if (CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx) != 0) estat.SkipWithError("index");
        estat.ResumeTiming();
        if (edicio(pol, arc, &idx) != 0) estat.SkipWithError("edit");
        estat.PauseTiming();
        AlliberaIndexTopologic(&idx);
        estat.ResumeTiming();
    }
}

void Parteix(benchmark::State &estat)
{
    Edita(estat,
          [](const std::string &pol, const std::string &arc, INDEX_TOPOLOGIC *idx)
          {
              // The diagonal's number is the first after the grid's arcs: 20,200 for k = 100. It
              // forms one group of one arc.
              const uint32_t a = 2 * Costat() * (Costat() + 1), n = 1;
              return TallaPoligonAmbArcs(pol.c_str(), arc.c_str(), &a, &n, 1, 0, nullptr, 0, nullptr, 2,
                                         nullptr, idx, 0, 0, 0);
          });
}

void Fusiona(benchmark::State &estat)
{
    Edita(estat,
          [](const std::string &pol, const std::string &arc, INDEX_TOPOLOGIC *idx)
          {
              // Polygons 1 and 2 are the squares (0, 0) and (1, 0), which share the arc v(1, 0). A
              // side of at least 10 squares guarantees that both are in the bottom row.
              return FusionaPoligons(pol.c_str(), arc.c_str(), 1, 2, nullptr, -1, 2, -1, nullptr, 0, nullptr,
                                     nullptr, nullptr, nullptr, idx, nullptr);
          });
}

// The two squares merged: the shared side goes and the outer ring is traced through 6 m arcs.
void FusionaParella(benchmark::State &estat)
{
    // This benchmark does not use the grid, but Prepara also loads the message tables, so it runs
    // before the library calls below.
    if (!Prepara()) estat.SkipWithError("layer");
    const fs::path &base = CapaParella();
    const fs::path t = Carpeta() / "parella_treball";
    const std::string arc = W(t / "capa.arc"), pol = W(t / "capa.pol");
    for (auto _ : estat)
    {
        estat.PauseTiming();
        // The merge changes the files, so each pass works on a new copy and loads its index from
        // that copy.
        fs::remove_all(t);
        fs::create_directories(t);
        for (const auto &e : fs::directory_iterator(base))
            fs::copy_file(e.path(), t / e.path().filename());
        INDEX_TOPOLOGIC idx{};
        if (CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx) != 0) estat.SkipWithError("index");
        estat.ResumeTiming();
        // The two squares list 10,000 arcs each by default. The 2,500 of the shared side drop out
        // of both lists, which leaves a ring of 15,000.
        if (FusionaPoligons(pol.c_str(), arc.c_str(), 1, 2, nullptr, -1, -1, -1, nullptr, 0, nullptr, nullptr,
                            nullptr, nullptr, &idx, nullptr) != 0)
            estat.SkipWithError("merge");
        estat.PauseTiming();
        AlliberaIndexTopologic(&idx);
        estat.ResumeTiming();
    }
}
} // namespace

// The plain copy is reported in the same unit as the edits, so their times can be divided by it
// directly.
BENCHMARK(CopiaPoligons)->Unit(benchmark::kMillisecond);
BENCHMARK(Parteix)->Unit(benchmark::kMillisecond);
BENCHMARK(Fusiona)->Unit(benchmark::kMillisecond);
BENCHMARK(FusionaParella)->Unit(benchmark::kMillisecond);
KX_BENCHMARK_MAIN()
