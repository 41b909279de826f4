// Generalisation of whole arc and polygon layers, on layers written by the lines-to-arcs and
// polygon-building runs, checked before and after by check_generalised.py with shapely: ends,
// crossings, the order of the arcs at the nodes, lengths, polygon areas and table measures; the
// refusals of the dispatcher and a failure half-way that leaves every file as it was.
#include "topo/polygon_fixture.h"

#include "rel/polygon_arc_source.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/result_writer.h"
#include "topo/vec_layers.h"
#include "topogen/layer_generalisation.h"
#include "rel/metadata_reader.h"
#include "relformat/rel_versions.h"

#include <map>
#include <sstream>

using namespace kxtopo_prova;

namespace
{
// A line from a to b of n vertices waving across its direction with amplitude `a`, the waves
// fading towards the ends so that lines leaving one node do not meet.
LINIA Ona(PUNT_2D a, PUNT_2D b, uint32_t n, double amplitud, uint32_t llavor = 1)
{
    // Needs n of at least 2 and distinct a and b, because the code divides by n - 1 and by the
    // length. The same seed gives the same line on each run.
    LINIA l;
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // Unit vector at right angles to a-b; the waves are offsets along it.
    double nx = -dy / len, ny = dx / len;
    for (uint32_t i = 0; i < n; i++)
    {
        double t = static_cast<double>(i) / (n - 1);
        // A small congruential generator. The unsigned product wraps modulo 2^32, which is defined
        // behaviour and keeps the shapes repeatable.
        llavor = llavor * 1103515245u + 12345u;
        // Taken from the higher bits and scaled to between 0.6 and just under 1, so the waves
        // differ in size but none vanishes by chance.
        double soroll = 0.6 + 0.4 * static_cast<double>((llavor >> 16) % 1000) / 1000.0;
        // Odd vertices go to one side and even ones to the other. The fading factor rises from 0
        // to 1 over the first quarter and falls over the last: with n = 30, vertex 1 has t = 1/29
        // and factor 4/29, so an amplitude of 3 moves it less than 0.42.
        double o = (i % 2 ? 1 : -1) * amplitud * soroll * std::min(1.0, std::min(4 * t, 4 * (1 - t)));
        if (i == 0 || i == n - 1) o = 0;
        l.push_back({a.x + dx * t + nx * o, a.y + dy * t + ny * o});
    }
    // The ends are set to the given points exactly, since a.x + dx may round differently from b.x
    // and lines meant to share a node would then miss each other.
    l.front() = a;
    l.back() = b;
    return l;
}

// Smoothing and simplification are both on, the second with half the distance: 2.5 gives 1.25. The
// rest, Opcions among it, starts at zero, and tests that need an option set it afterwards.
PARAMETRES_GENERALITZACIO Parametres(double d, uint32_t tipus_pesos = PESOS_UNIFORMES, uint32_t n_pesos = 5)
{
    PARAMETRES_GENERALITZACIO p{};
    p.Suavitza = 1;
    p.TolDesplacament = d;
    p.Simplifica = 1;
    p.TolSimplificacio = d / 2;
    p.TipusPesos = tipus_pesos;
    p.NPesos = n_pesos;
    return p;
}

// Layers are made in a chain: EscriuVec writes the text, CapaArcs turns it into arcs and nodes,
// CapaPoligons builds polygons on those. A typical test then copies the files under "antic" names,
// generalises in place, and has Fets compare old and new. Contingut serves the tests where files
// must stay untouched.
class GeneralitzacioCapaTest : public TopoTest
{
  protected:
    // A ".vec" text of the lines (labels 1, 2, ...) with its ".dvc".
    void EscriuVec(const std::string &nom, const std::vector<LINIA> &linies, bool alcades,
                   const std::string &tipus, const std::string &sistema = "plane")
    {
        std::string text;
        // The limits start inverted, so the first vertex replaces all four.
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        // Large enough: a "%.17g" number takes at most 24 characters and a 64-bit count 20, so the
        // longest line stays well below 128.
        char v[128];
        for (size_t i = 0; i < linies.size(); i++)
        {
            text += std::to_string(i + 1) + " " + std::to_string(linies[i].size()) + "\r\n";
            for (size_t k = 0; k < linies[i].size(); k++)
            {
                const PUNT_2D &q = linies[i][k];
                if (alcades)
                    snprintf(v, sizeof v, "%.17g %.17g %zu\r\n", q.x, q.y, 1000 * i + k);
                else
                    snprintf(v, sizeof v, "%.17g %.17g NODATA\r\n", q.x, q.y);
                text += v;
                x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y),
                y1 = std::max(y1, q.y);
            }
        }
        // A record with label 0 and 0 vertices closes the text.
        Escriu(dir / (nom + ".vec"), text + "0 0\r\n");
        // std::to_string keeps six decimals, so the limits are rounded while the vertices are not.
        EscriuTextWindows(
            dir / (nom + ".dvc"),
            "file title  : linies\nid type     : long\nfile type   : ascii\nobject type : " + tipus +
                "\n"
                "ref. system : " +
                sistema + "\nref. units  : m\nunit dist.  : 1\nmin. X      : " + std::to_string(x0) +
                "\nmax. X      : " + std::to_string(x1) + "\nmin. Y      : " + std::to_string(y0) +
                "\nmax. Y      : " + std::to_string(y1) + "\npos'n error : ?\nresolution  : ?\n");
    }

    // An arc layer with its nodes and table, written by a lines-to-arcs run from a ".vec" of the
    // lines (pairwise intersection; nodes of two arcs stay).
    // With `alcades`, vertex v of line i has the height 1000 i + v.
    std::string CapaArcs(const std::string &nom, const std::vector<LINIA> &linies, bool alcades = false,
                         const std::string &sistema = "plane")
    {
        EscriuVec(nom + "_l", linies, alcades, "line", sistema);
        // Zeroed first; the steps below set just what this run needs.
        MAGATZEM_LINIES m{};
        m.mostra_missatges = 1;
        m.substitueix_ambit = 1;
        m.opcions = OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES | OPCIO_LINIES_SENSE_PSEUDONODES;
        m.tipus_sortida = TIPUS_CAPA_ARC;
        m.n_capes = 1;
        // The layer array and the output name are heap blocks handed over to `m`; they are not
        // freed here directly but left to AlliberaMagatzemLinies below.
        m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
        m.nom_sortida = strdup(Nom(nom).c_str());
        m.tolerancies = TOLERANCIES_LINIES{1e-5f, 1e-5f, 0, 0, 0, 0, 0};
        // The steps run in this order and the first failure skips the rest: open the input,
        // compare reference systems, open the output, load, convert, write.
        bool ok = ObreCapaEntradaLinies(&m.capes[0], Nom(nom + "_l.vec").c_str(), 1) == 0 &&
                  ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0) == 0 &&
                  ObreFitxerSortidaLinies(&m) == 0 &&
                  CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS) == 0 &&
                  ConverteixLiniesEnArcs(&m) == 0 && EscriuArcsINodesResultat(&m, 0) == 0;
        // Reached after success and failure alike, because the result is kept in `ok` and checked
        // afterwards.
        AlliberaMagatzemLinies(&m);
        EXPECT_TRUE(ok) << (Caixes().empty() ? "" : Caixes().back());
        // Boxes raised while building the layer are dropped once they have served for the failure
        // message, so tests that count boxes see those of the generalisation.
        KxGravadoraBuida();
        return Nom(nom + ".arc");
    }

    // A polygon layer `nom`.pol built on the arc layer `nom`_a.
    std::string CapaPoligons(const std::string &nom, const std::vector<LINIA> &linies)
    {
        // The arcs get the suffix "_a", and tests rely on it: the polygons "g.pol" stand on
        // "g_a.arc".
        CapaArcs(nom + "_a", linies);
        EXPECT_EQ(0u, CreaPoligonsDesDeArcs(Nom(nom + ".pol").c_str(), Nom(nom + "_a").c_str(), 0))
            << (Caixes().empty() ? "" : Caixes().back());
        return Nom(nom + ".pol");
    }

    // A grid of 3 x 3 cells of side 40 whose edges wave.
    static std::vector<LINIA> Graella()
    {
        // Four lines in each direction, cut into three edges: 4 x 3 x 2 = 24 edges, 12 of them on
        // the outside. They meet just at their ends, which become the nodes.
        std::vector<LINIA> l;
        uint32_t llavor = 7;
        for (int i = 0; i <= 3; i++)
            for (int j = 0; j < 3; j++)
            {
                // For i = 1 and j = 2 this is the edge from (80, 40) to (120, 40), and the next
                // one goes from (40, 80) to (40, 120). The seed moves on with each edge, so
                // neighbours do not wave alike.
                l.push_back(Ona({40.0 * j, 40.0 * i}, {40.0 * j + 40, 40.0 * i}, 14, 2.0, llavor++));
                l.push_back(Ona({40.0 * i, 40.0 * j}, {40.0 * i, 40.0 * j + 40}, 14, 2.0, llavor++));
            }
        return l;
    }

    void Copia(const std::string &de, const std::string &a)
    {
        // Overwrites, as a test that loops stores its "antic" files under the same name again.
        fs::copy_file(dir / de, dir / a, fs::copy_options::overwrite_existing);
    }

    // Cuts the script's output into key and value at the first space, so "areas_ok 1" gives
    // f["areas_ok"] = "1" and a value may itself hold spaces. Lines without a space are skipped. A
    // fact that was not printed reads as an empty string and so fails a comparison with "1".
    std::map<std::string, std::string> Fets(const std::vector<std::string> &args)
    {
        std::string sortida;
        EXPECT_TRUE(Eina("../topogen/check_generalised.py", args, &sortida)) << sortida;
        std::map<std::string, std::string> f;
        std::istringstream in(sortida);
        for (std::string l; std::getline(in, l);)
        {
            size_t b = l.find(' ');
            if (b != std::string::npos) f[l.substr(0, b)] = l.substr(b + 1);
        }
        return f;
    }

    // Reads the third item of the "arcs" fact: a number, a word, then the count of changed arcs.
    // If the fact is absent the result is 0, which fails the checks that ask for some change. The
    // map is not const because operator[] may insert.
    static uint32_t Canviats(std::map<std::string, std::string> &f)
    {
        std::istringstream s(f["arcs"]);
        uint32_t n = 0, c = 0;
        std::string paraula;
        s >> n >> paraula >> c;
        return c;
    }

    // For each record of the arc table of `nom`: its ID_GRAFIC, whether N_VERTEXS and LONG_ARC
    // are those of its arc in the ".arc", and whether that arc has fewer than `maxim` vertices.
    std::string MesuresTaulaArcs(const std::string &nom, int maxim)
    {
        // Starts at -1 so that a run that sets no exit code is not taken for success. The script
        // finds the arc count at byte 40 and 56-byte records from byte 48, where item 4 is the
        // vertex count and item 8 the length. The arc is chosen by ID_GRAFIC, never by the
        // record's position.
        int c = -1;
        std::string s =
            Python("import struct\n"
                   "from dbfread import DBF\n"
                   "d = open(r'" +
                       (dir / (nom + ".arc")).string() +
                       "', 'rb').read()\n"
                       "n, = struct.unpack_from('<I', d, 40)\n"
                       "arcs = [struct.unpack_from('<4dIIIId', d, 48 + 56 * k) for k in range(n)]\n"
                       "for t in DBF(r'" +
                       (dir / (nom + "A.dbf")).string() +
                       "', load=True).records:\n"
                       "    a = arcs[int(t['ID_GRAFIC'])]\n"
                       "    print(t['ID_GRAFIC'], int(t['N_VERTEXS']) == a[4], abs(float(t['LONG_ARC']) - "
                       "a[8]) < 1e-3,\n"
                       "          a[4] < " +
                       std::to_string(maxim) + ")\n",
                   &c);
        EXPECT_EQ(0, c) << s;
        return s;
    }

    // Every file of the test's folder, by name, with its bytes.
    std::map<std::string, std::string> Contingut() const
    {
        // Two of these maps compare equal just when names and bytes all agree, so added, removed
        // and altered files are all noticed.
        std::map<std::string, std::string> c;
        for (const auto &e : fs::directory_iterator(dir))
        {
            // A folder is noted by name alone: one left behind shows up as a new entry, but
            // changes inside it do not.
            if (e.is_directory())
            {
                c[e.path().filename().string()] = "<folder>";
                continue;
            }
            // Binary mode keeps line ends as they are on disk, so the comparison is byte by byte.
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            c[e.path().filename().string()] = s.str();
        }
        return c;
    }
};

// The same lines are built and generalised twice, with the order at the nodes protected and
// without. The second pass shows that the shapes really put that protection to work, since there
// the order must change.
TEST_F(GeneralitzacioCapaTest, ArcLayerKeepsEndsNodeOrderAndMeetsNothing)
{
    // A star of waving arcs round one node, two with a narrow angle between them; two close
    // parallel waving lines; a waving ring on its own.
    std::vector<LINIA> l = {Ona({0, 0}, {100, 0}, 30, 3, 1),       Ona({0, 0}, {0, 100}, 30, 3, 2),
                            Ona({0, 0}, {-70, -70}, 30, 3, 3),     Ona({0, 0}, {90, 30}, 30, 3, 4),
                            Ona({0, 200}, {200, 200}, 60, 1.5, 5), Ona({0, 203}, {200, 203}, 60, 1.5, 6)};
    LINIA anell;
    for (int i = 0; i < 40; i++)
    {
        // Radii alternate between 27.5 and 32.5, a wave of 2.5 to each side of 30, equal to the
        // distance used below.
        double a = 2 * M_PI * i / 40, r = 30 + (i % 2 ? 2.5 : -2.5);
        anell.push_back({300 + r * std::cos(a), 300 + r * std::sin(a)});
    }
    // Closed with a copy of the first vertex, because the sine of a full turn is not exactly 0 in
    // floating point.
    anell.push_back(anell.front());
    l.push_back(anell);
    // At (500, 0): an arc whose second vertex, dropped by the simplification, would turn its
    // first segment past a short arc leaving the same node at 1 degree.
    l.push_back({{500, 0}, {510, 0.52}, {520, -0.5}, {530, -1.5}, {540, -2.0}, {550, -2.6}});
    // Leaves at about 1 degree. The first segment of the longer arc leaves at about 3 degrees,
    // above it; without its second vertex it would head for (520, -0.5), at about -1.4 degrees,
    // below it.
    l.push_back({{500, 0}, {505, 0.087}});
    // Two arcs round a node have a single cyclic order, so a swap could not be seen; this third
    // one makes it visible.
    l.push_back({{500, 0}, {450, 0}});
    // At (600, 0): a notch that smoothing would flatten across the arc that rises out of it.
    LINIA osca = Ona({600, 0}, {620, 0}, 11, 0.6, 9);
    // The notch goes down to y = -5 and comes back to y = 0 at x = 622. It continues from (620,
    // 0), already the last vertex of `osca`.
    LINIA resta = {{619, -5}, {621, -5}, {622, 0}};
    osca.insert(osca.end(), resta.begin(), resta.end());
    LINIA cua = Ona({622, 0}, {640, 0}, 10, 0.6, 10);
    // Skips the first vertex of `cua`, (622, 0), which `resta` has just added; repeating it would
    // make a segment of zero length.
    osca.insert(osca.end(), cua.begin() + 1, cua.end());
    l.push_back(osca);
    l.push_back({{620, -3}, {620, 30}});
    // Without the protection of the nodes the short arc's order is lost; the notch holds either way.
    for (uint32_t opcions : {0u, static_cast<uint32_t>(GENERALITZA_CAPA_SENSE_ORDRE_NODE)})
    {
        SCOPED_TRACE(opcions);
        // A name for each pass, so the second builds its own layer and does not start from an
        // already generalised one.
        std::string nom = "e" + std::to_string(opcions);
        std::string arc = CapaArcs(nom, l);
        // Input and output are the same path in the call below, so the state before has to be kept
        // first.
        Copia(nom + ".arc", "antic.arc");
        PARAMETRES_GENERALITZACIO p = Parametres(2.5);
        p.Opcions = opcions;
        ASSERT_EQ(0, GeneralitzaFitxersVector(arc.c_str(), arc.c_str(), &p, GENERALITZA_ARCS_LLOC, 0))
            << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_TRUE(Caixes().empty());
        auto f = Fets({(dir / "antic.arc").string(), (dir / (nom + ".arc")).string(), "2.5"});
        EXPECT_GT(Canviats(f), 0u);
        // "0" is required, not just tolerated, when the protection is off; all the facts in the
        // loop below must hold in both passes.
        EXPECT_EQ(opcions ? "0" : "1", f["order_same"]);
        for (const char *k : {"ends_same", "simple_before", "simple_after", "lengths_ok", "counts_ok"})
            EXPECT_EQ("1", f[k]) << k;
    }
    // The work folders are gone.
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_FALSE(e.is_directory() && e.path().filename() != "tmp") << e.path();
}

// Uses most of the shapes of the test above, now with heights that identify line and vertex, so a
// height that ended up on another vertex can be recognised.
TEST_F(GeneralitzacioCapaTest, SurvivingVerticesKeepTheirHeights)
{
    // Arcs generalised whole, under node protection and piecewise.
    std::vector<LINIA> l = {Ona({0, 0}, {100, 0}, 30, 3, 1),
                            Ona({0, 0}, {0, 100}, 30, 3, 2),
                            {{500, 0}, {510, 0.52}, {520, -0.5}, {530, -1.5}, {540, -2.0}, {550, -2.6}},
                            {{500, 0}, {505, 0.087}},
                            {{500, 0}, {450, 0}}};
    LINIA osca = Ona({600, 0}, {620, 0}, 11, 0.6, 9);
    LINIA resta = {{619, -5}, {621, -5}, {622, 0}};
    osca.insert(osca.end(), resta.begin(), resta.end());
    LINIA cua = Ona({622, 0}, {640, 0}, 10, 0.6, 10);
    osca.insert(osca.end(), cua.begin() + 1, cua.end());
    l.push_back(osca);
    l.push_back({{620, -3}, {620, 30}});
    std::string arc = CapaArcs("z", l, true);
    Copia("z.arc", "antic.arc");
    PARAMETRES_GENERALITZACIO p = Parametres(2.5);
    // A null polygon name with an arc name generalises the arc layer alone, in place.
    ASSERT_EQ(0, GeneralitzaArcsIPoligons(nullptr, arc.c_str(), &p))
        << (Caixes().empty() ? "" : Caixes().back());
    auto f = Fets({(dir / "antic.arc").string(), (dir / "z.arc").string(), "2.5"});
    EXPECT_GT(Canviats(f), 0u);
    for (const char *k : {"heights_ok", "ends_same", "simple_after", "order_same", "lengths_ok", "counts_ok"})
        EXPECT_EQ("1", f[k]) << k;
    std::string sortida;
    ASSERT_TRUE(Eina("read_topo.py", {(dir / "z.arc").string()}, &sortida));
    // The lowest height is still 0, that of the first vertex of the first line, an arc end that
    // generalisation must not remove. The trailing space keeps a value such as 0.05 from matching.
    EXPECT_NE(std::string::npos, sortida.find("zrange 0.0 "));
}

// Lines about 10 km long in metres of a UTM zone, with waves of 300 and a distance of 250, so the
// new length differs clearly from the old one and a stale LONG_ARCE would not pass.
TEST_F(GeneralitzacioCapaTest, EllipsoidalLengthsAgreeWithGeod)
{
    std::vector<LINIA> l = {Ona({400000, 4600000}, {410000, 4600000}, 30, 300, 1),
                            Ona({400000, 4600000}, {400000, 4610000}, 30, 300, 2)};
    std::string arc = CapaArcs("u", l, false, "UTM-31N-ETRS89");
    PARAMETRES_GENERALITZACIO p = Parametres(250);
    ASSERT_EQ(0, GeneralitzaArcsIPoligons(nullptr, arc.c_str(), &p))
        << (Caixes().empty() ? "" : Caixes().back());
    // Each arc's vertices to longitude and latitude (cs2cs), its geodesic length (geod), against LONG_ARCE.
    int c = -1;
    // Item 5 of an arc record is the byte offset of its coordinates. cs2cs gives longitude first
    // while geod expects latitude first, hence a[1], a[0]. The third column geod prints is the
    // distance, summed over the segments and held to 1 mm. The test r[4] < 30 proves that the arc
    // lost vertices.
    std::string s = Python(
        "import struct, subprocess\n"
        "from dbfread import DBF\n"
        "d = open(r'" +
            (dir / "u.arc").string() +
            "', 'rb').read()\n"
            "n, = struct.unpack_from('<I', d, 40)\n"
            "t = list(DBF(r'" +
            (dir / "uA.dbf").string() +
            "', load=True).records)\n"
            "out = []\n"
            "for k in range(n):\n"
            "    r = struct.unpack_from('<4dIIIId', d, 48 + 56 * k)\n"
            "    p = struct.unpack_from('<%dd' % (2 * r[4]), d, r[5])\n"
            "    txt = ''.join('%.6f %.6f\\n' % (p[2 * i], p[2 * i + 1]) for i in range(r[4]))\n"
            "    g = subprocess.run(['cs2cs', '-f', '%.12f', '+proj=utm', '+zone=31', '+ellps=GRS80', "
            "'+to',\n"
            "                        '+proj=longlat', '+ellps=GRS80'], input=txt, capture_output=True,\n"
            "                       text=True, check=True).stdout.split('\\n')\n"
            "    ll = [tuple(map(float, x.split()[:2])) for x in g if x.strip()]\n"
            "    q = ''.join('%.12f %.12f %.12f %.12f\\n' % (a[1], a[0], b[1], b[0]) for a, b in zip(ll, "
            "ll[1:]))\n"
            "    h = subprocess.run(['geod', '+ellps=GRS80', '-I', '-f', '%.6f', '+units=m'], input=q,\n"
            "                       capture_output=True, text=True, check=True).stdout.split('\\n')\n"
            "    geo = sum(float(x.split()[2]) for x in h if x.strip())\n"
            "    out.append(abs(geo - float(t[k]['LONG_ARCE'])) <= 1e-3 and r[4] < 30)\n"
            "print(n, all(out))\n",
        &c);
    // The two lines touch just at their common start, so they stay two arcs.
    EXPECT_EQ("2 True\n", s);
}

// Here the polygon name is given and the arc name is null: the call works out the arcs from the
// polygon layer and rewrites both, which is why both files are copied beforehand.
TEST_F(GeneralitzacioCapaTest, PolygonLayerMeasuresFollowTheArcs)
{
    std::string pol = CapaPoligons("g", Graella());
    Copia("g_a.arc", "antic.arc");
    Copia("g.pol", "antic.pol");
    PARAMETRES_GENERALITZACIO p = Parametres(1.5, PESOS_DECREIXENTS, 5);
    ASSERT_EQ(0, GeneralitzaArcsIPoligons(pol.c_str(), nullptr, &p))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_TRUE(Caixes().empty());
    // The three polygon arguments add the checks of areas, faces and table to those made on arcs
    // alone.
    auto f = Fets({(dir / "antic.arc").string(), (dir / "g_a.arc").string(), "1.5",
                   (dir / "antic.pol").string(), (dir / "g.pol").string(), (dir / "gP.dbf").string()});
    EXPECT_GT(Canviats(f), 0u);
    for (const char *k : {"ends_same", "simple_before", "simple_after", "order_same", "lengths_ok",
                          "counts_ok", "areas_ok", "faces_ok", "table_ok"})
        EXPECT_EQ("1", f[k]) << k;
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_FALSE(e.is_directory() && e.path().filename() != "tmp") << e.path();
}

// Two layers from the same grid: in the first the arcs are generalised without their polygons, in
// the second through the polygon layer with its outer boundary held.
TEST_F(GeneralitzacioCapaTest, ArcsOfPolygonsWarnAndOuterBoundaryCanStay)
{
    CapaPoligons("g", Graella());
    Copia("g_a.arc", "antic.arc");
    // The arcs alone: the polygons built on them may become outdated.
    PARAMETRES_GENERALITZACIO p = Parametres(1.5);
    ASSERT_EQ(0, GeneralitzaArcsIPoligons(nullptr, Nom("g_a.arc").c_str(), &p));
    // The call succeeds and still raises this one box, so it is a warning and not a refusal.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Arcs_generalitzats_formen_poligons), Caixes()[0]);

    // Option 0x02 on the polygon layer: the arcs of polygon 0 stay.
    CapaPoligons("h", Graella());
    Copia("h_a.arc", "antic_h.arc");
    Copia("h.pol", "antic_h.pol");
    PARAMETRES_GENERALITZACIO q = Parametres(1.5);
    q.Opcions = GENERALITZA_CAPA_MANTE_CONTORN;
    ASSERT_EQ(0, GeneralitzaArcsIPoligons(Nom("h.pol").c_str(), nullptr, &q));
    auto f = Fets({(dir / "antic_h.arc").string(), (dir / "h_a.arc").string(), "1.5",
                   (dir / "antic_h.pol").string(), (dir / "h.pol").string()});
    // The 12 outer arcs of 24 stay as they were.
    EXPECT_GT(Canviats(f), 0u);
    // The key is looked up before it is converted, since std::stoul throws on an empty string; if
    // absent, 99 makes the comparison fail instead of passing unnoticed.
    EXPECT_EQ(0u, f.count("outer_changed") ? std::stoul(f["outer_changed"]) : 99u);
    EXPECT_EQ("1", f["simple_after"]);
}

// The layer is altered on disk so that the run starts normally and fails inside. The expected
// state is the altered one, because the snapshot is taken after the change.
TEST_F(GeneralitzacioCapaTest, FailureHalfWayLeavesEveryFileAsItWas)
{
    std::string pol = CapaPoligons("g", Graella());
    // Polygon lists that no longer name one late arc: found once where its two sides need two.
    FILE *fp = fopen((dir / "g.pol").c_str(), "r+b");
    ASSERT_NE(fp, nullptr);
    uint8_t cap[48];
    ASSERT_EQ(48u, fread(cap, 1, 48, fp));
    uint32_t n_pol = 0;
    memcpy(&n_pol, cap + 40, 4);
    // The arc count is needed to find the polygon records: in the ".pol" they come after the
    // 48-byte header and 8 bytes for each arc.
    FILE *fa = fopen((dir / "g_a.arc").c_str(), "rb");
    uint8_t ca[48];
    ASSERT_EQ(48u, fread(ca, 1, 48, fa));
    fclose(fa);
    uint32_t n_arcs = 0;
    memcpy(&n_arcs, ca + 40, 4);
    bool fet = false;
    // Polygon 0 is left out, and the loop ends with the first list altered.
    for (uint32_t p = 1; p < n_pol && !fet; p++)
    {
        uint8_t r[64];
        // With 24 arcs the record of polygon 1 starts at 48 + 8 x 24 + 64 = 304.
        fseek(fp, 48 + 8 * n_arcs + 64 * p, SEEK_SET);
        ASSERT_EQ(64u, fread(r, 1, 64, fp));
        uint32_t n = 0, offset = 0;
        memcpy(&n, r + 32, 4);
        memcpy(&offset, r + 44, 4);
        // The record holds the number of list elements at byte 32 and the list's offset at byte
        // 44. Each element takes 5 bytes, with the arc number in the last four.
        std::vector<uint8_t> e(5 * n);
        fseek(fp, offset, SEEK_SET);
        ASSERT_EQ(e.size(), fread(e.data(), 1, e.size(), fp));
        uint32_t maxim = 0, on = 0;
        bool te_zero = false;
        for (uint32_t k = 0; k < n; k++)
        {
            uint32_t a = 0;
            memcpy(&a, &e[5 * k + 1], 4);
            te_zero = te_zero || a == 0;
            // Keeps the highest arc number of the list and its place, so the change falls on an
            // arc met late in the run.
            if (a >= maxim) maxim = a, on = k;
        }
        // A list that already names arc 0 is passed over, because the change would name it twice
        // there. The highest arc must also be in the second half: 12 or more out of 24.
        if (te_zero || maxim < n_arcs / 2) continue;
        uint32_t zero = 0;
        // Skips the element's first byte and replaces just the number. The seek is also required
        // by C when an update stream goes from reading to writing.
        fseek(fp, offset + 5 * on + 1, SEEK_SET);
        fwrite(&zero, 4, 1, fp);
        fet = true;
    }
    // Closed before the snapshot and the run, so that the buffered change is on disk for both.
    fclose(fp);
    ASSERT_TRUE(fet);
    auto abans = Contingut();
    PARAMETRES_GENERALITZACIO p = Parametres(1.5);
    EXPECT_EQ(1, GeneralitzaArcsIPoligons(pol.c_str(), nullptr, &p));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Error_incontrolat_linia_ld_modul_s, 1550L, "gen_lin"), Caixes().back());
    auto despres = Contingut();
    // Equal sizes together with the loop below rule out extra files and leftover folders as well
    // as altered bytes.
    EXPECT_EQ(abans.size(), despres.size());
    for (const auto &[nom, bytes] : abans)
        EXPECT_TRUE(despres.count(nom) && despres[nom] == bytes) << nom;
}

TEST_F(GeneralitzacioCapaTest, CopiesAndRefusalsOfTheDispatcher)
{
    std::string pol = CapaPoligons("g", Graella());
    auto abans = Contingut();
    // One refused call: the paths are relative to the test's folder, `tipus` is the kind asked of
    // the dispatcher, and `missatge` chooses the text to compare.
    struct CAS
    {
        const char *entrada, *sortida;
        uint32_t tipus;
        int missatge; // -1: none expected
    } casos[] = {
        {"g.pol", "g.pol", GENERALITZA_POLIGONS_COPIA, msg_general::No_puc_escriure_a_s},
        {"g_a.arc", "g_a.arc", GENERALITZA_ARCS_COPIA, msg_general::No_puc_escriure_a_s},
        {"g.pol", "k.pol", 9, msg_general::Opcio_no_valida},
        {"g.xyz", "k.xyz", GENERALITZA_SEGONS_ENTRADA, msg_general::Opcio_no_valida},
        {"no_hi_es.arc", "k.arc", GENERALITZA_ARCS_COPIA, -1},
        {"punts.vec", "k.vec", GENERALITZA_SEGONS_ENTRADA, msg_general::FormatIncorrecte_s},
    };
    Escriu(dir / "punts.vec", "1 1\r\n1 1 NODATA\r\n0 0\r\n");
    // The description says "object type : point", which has neither arcs nor polygons to
    // generalise.
    EscriuTextWindows(dir / "punts.dvc",
                      "file title  : punts\nid type     : long\nfile type   : ascii\n"
                      "object type : point\nref. system : plane\nref. units  : m\nunit dist.  : 1\n"
                      "min. X      : 1\nmax. X      : 1\nmin. Y      : 1\nmax. Y      : 1\n"
                      "pos'n error : ?\nresolution  : ?\n");
    // Taken again, as the point files have been added since.
    abans = Contingut();
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(std::string(c.entrada) + " " + std::to_string(c.tipus));
        KxGravadoraBuida();
        PARAMETRES_GENERALITZACIO p = Parametres(1.5);
        EXPECT_EQ(1,
                  GeneralitzaFitxersVector(Nom(c.entrada).c_str(), Nom(c.sortida).c_str(), &p, c.tipus, 0));
        ASSERT_FALSE(Caixes().empty());
        // The texts differ in what they name: nothing, the input or the output. A case with -1
        // enters none of these branches; some box must have appeared, but its text is not
        // compared.
        if (c.missatge == msg_general::Opcio_no_valida)
        {
            EXPECT_EQ(Msg(msg_general::Opcio_no_valida), Caixes().back());
        }
        else if (c.missatge == msg_general::FormatIncorrecte_s)
        {
            EXPECT_EQ(Msg(msg_general::FormatIncorrecte_s, Nom(c.entrada)), Caixes().back());
        }
        else if (c.missatge == msg_general::No_puc_escriure_a_s)
        {
            EXPECT_EQ(Msg(msg_general::No_puc_escriure_a_s, Nom(c.sortida)), Caixes().back());
        }
        // Each refusal is checked against the same snapshot, so one case cannot leave something
        // behind that the next would hide.
        EXPECT_EQ(abans, Contingut());
    }

    // An existing output whose overwrite the user declines.
    KxGravadoraBuida();
    Escriu(dir / "existent.pol", "old");
    abans = Contingut();
    // The recorder will answer No to the question. The last argument of the call below is 1, where
    // the other calls pass 0, and with it the existing file leads to the question.
    KxGravadoraResposta(IDNO);
    PARAMETRES_GENERALITZACIO q = Parametres(1.5);
    EXPECT_EQ(1, GeneralitzaFitxersVector(pol.c_str(), Nom("existent.pol").c_str(), &q,
                                          GENERALITZA_POLIGONS_COPIA, 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Sobreescriure_s, Nom("existent.pol")), Caixes()[0]);
    EXPECT_EQ(abans, Contingut());
    fs::remove(dir / "existent.pol");
    // The folder has changed with the removal, so the reference for the copy is taken afresh.
    abans = Contingut();

    // Kind 3: a copy with its own arcs and nodes; the input stays as it was.
    KxGravadoraBuida();
    PARAMETRES_GENERALITZACIO p = Parametres(1.5);
    ASSERT_EQ(0,
              GeneralitzaFitxersVector(pol.c_str(), Nom("k.pol").c_str(), &p, GENERALITZA_POLIGONS_COPIA, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    auto despres = Contingut();
    // A file that had gone would read as an empty string here and differ from its old bytes.
    for (const auto &[nom, bytes] : abans)
        EXPECT_TRUE(despres[nom] == bytes) << nom;
    for (const char *nou : {"k.pol", "kP.dbf", "kP.rel", "k.arc", "kA.dbf", "k.nod"})
        EXPECT_TRUE(despres.count(nou)) << nou;
    char arcs[MIDA_CAMI];
    // Asks the new polygon layer which arc file it stands on: it has to be the copy's own "k.arc",
    // not the "g_a.arc" of the input.
    ASSERT_NE('\0', *DonaFitxerArcsDePoligons(arcs, Nom("k.pol").c_str()));
    std::string a = arcs;
    // Keeps what follows the last separator of either kind. Without one, npos + 1 wraps to 0 and
    // the whole name is kept.
    EXPECT_EQ("k.arc", a.substr(a.find_last_of("\\/") + 1));
    // No "antic" copies are needed, because the input itself remains as the state before.
    auto f = Fets({(dir / "g_a.arc").string(), (dir / "k.arc").string(), "1.5", (dir / "g.pol").string(),
                   (dir / "k.pol").string(), (dir / "kP.dbf").string()});
    EXPECT_GT(Canviats(f), 0u);
    EXPECT_EQ("1", f["faces_ok"]);
    EXPECT_EQ("1", f["table_ok"]);

    // The layer preset generalises in place.
    KxGravadoraBuida();
    ASSERT_EQ(0, GeneralitzaCapa(Nom("k.pol").c_str(), 1.5, 0)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_TRUE(Caixes().empty());
}

// The kind follows the input: the object type in the ".dvc" decides whether arcs or polygons come
// out, whatever extension the output name has.
TEST_F(GeneralitzacioCapaTest, VecTextsBecomeLayersAndAreGeneralised)
{
    std::vector<LINIA> linies = {Ona({0, 0}, {100, 0}, 30, 3, 1), Ona({0, 50}, {100, 50}, 30, 3, 2)};
    EscriuVec("linies", linies, false, "line");
    PARAMETRES_GENERALITZACIO p = Parametres(2.5);
    ASSERT_EQ(0, GeneralitzaFitxersVector(Nom("linies.vec").c_str(), Nom("la.vec").c_str(), &p,
                                          GENERALITZA_SEGONS_ENTRADA, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    ASSERT_TRUE(fs::exists(dir / "la.arc"));
    // The same text made into arcs without generalising serves as the state before, as there was
    // no arc layer to copy.
    ASSERT_EQ(0u, CreaArcsDesDeVec(Nom("linies.vec").c_str(), Nom("lb.arc").c_str(), "A", "A"));
    auto f = Fets({(dir / "lb.arc").string(), (dir / "la.arc").string(), "2.5"});
    EXPECT_EQ(2u, Canviats(f));
    EXPECT_EQ("1", f["simple_after"]);
    EXPECT_EQ("1", f["lengths_ok"]);

    // Four waving sides joined into one ring. Each later side drops its first vertex, which is the
    // end of the one before: 30 + 3 x 29 = 117 vertices, the last being (0, 0) again.
    LINIA anell = Ona({0, 0}, {100, 0}, 30, 3, 3);
    for (const LINIA &c : {Ona({100, 0}, {100, 100}, 30, 3, 4), Ona({100, 100}, {0, 100}, 30, 3, 5),
                           Ona({0, 100}, {0, 0}, 30, 3, 6)})
        anell.insert(anell.end(), c.begin() + 1, c.end());
    EscriuVec("anells", {anell}, false, "polygon");
    // The output name has no extension; "pa.pol" comes from the polygon object type.
    ASSERT_EQ(0, GeneralitzaFitxersVector(Nom("anells.vec").c_str(), Nom("pa").c_str(), &p,
                                          GENERALITZA_SEGONS_ENTRADA, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_TRUE(fs::exists(dir / "pa.pol"));
}

// The parameters also carry results: the call writes back the window size it used and the table of
// weights. Sizes 4, 6 and 9 become 5, while 3 and 7 stay. The layer is generalised again in each
// case, but just the parameters are checked.
TEST_F(GeneralitzacioCapaTest, WindowSizesOfTheTablesBecomeFive)
{
    std::string arc = CapaArcs("e", {Ona({0, 0}, {100, 0}, 20, 3)});
    struct CAS
    {
        uint32_t tipus, n, n_final;
        const double *taula;
    } casos[] = {
        {PESOS_UNIFORMES, 4, 5, PESOS_UNIFORMES_5},     {PESOS_UNIFORMES, 6, 5, PESOS_UNIFORMES_5},
        {PESOS_DECREIXENTS, 9, 5, PESOS_DECREIXENTS_5}, {PESOS_UNIFORMES, 3, 3, PESOS_UNIFORMES_3},
        {PESOS_DECREIXENTS, 7, 7, PESOS_DECREIXENTS_7},
    };
    for (const CAS &c : casos)
    {
        PARAMETRES_GENERALITZACIO p = Parametres(0.5, c.tipus, c.n);
        ASSERT_EQ(0, GeneralitzaArcsIPoligons(nullptr, arc.c_str(), &p));
        EXPECT_EQ(c.n_final, p.NPesos);
        // Compares addresses, not values: Pesos has to point to the very table named in the case.
        EXPECT_EQ(c.taula, p.Pesos);
    }
    // A window of 0 is not replaced by 5 but refused.
    PARAMETRES_GENERALITZACIO zero = Parametres(0.5, PESOS_UNIFORMES, 0);
    EXPECT_EQ(1, GeneralitzaArcsIPoligons(nullptr, arc.c_str(), &zero));
    EXPECT_EQ(Msg(msg_general::Error_incontrolat_linia_ld_modul_s, 947L, "gen_lin"), Caixes().back());
}
} // namespace

namespace
{
// The new counts and lengths go to the records whose ID_GRAFIC names the arc, not to the record
// at the arc's place: arc 0 has two records here, so the waving last arc's record is one further
// down.
// The layer preset on a polygon layer whose arc table is a classic one, a record per arc but two
// for arc 0, at a distance that simplifies every waving edge: each record gets the measures of
// its own arc, not of the arc at its place.
TEST_F(GeneralitzacioCapaTest, PresetOnAClassicTableWritesEachArcsRecords)
{
    // A grid of 2 x 2 cells of side 100: three lines each way in two edges, 12 arcs in all. The
    // seeds of the two directions start at 0 and 50, so no two edges share one.
    std::vector<LINIA> l;
    for (int i = 0; i <= 2; i++)
        for (int j = 0; j < 2; j++)
        {
            l.push_back(
                Ona({100.0 * j, 100.0 * i}, {100.0 * j + 100, 100.0 * i}, 41, 4.0, uint32_t(10 * i + j)));
            l.push_back(Ona({100.0 * i, 100.0 * j}, {100.0 * i, 100.0 * j + 100}, 41, 4.0,
                            uint32_t(50 + 10 * i + j)));
        }
    std::string pol = CapaPoligons("c", l);
    int c = -1;
    // A ".dbf" header has the record count at byte 4, the header length at byte 8 and the record
    // length at byte 10. Assigning to the empty slice after the first record inserts a copy of it;
    // the count must grow by one too, or readers would miss the last record.
    std::string s = Python("import struct\n"
                           "p = r'" +
                               (dir / "c_aA.dbf").string() +
                               "'\n"
                               "b = bytearray(open(p, 'rb').read())\n"
                               "n, hl, rl = struct.unpack_from('<IHH', b, 4)\n"
                               "b[hl + rl:hl + rl] = b[hl:hl + rl]\n"
                               "struct.pack_into('<I', b, 4, n + 1)\n"
                               "open(p, 'wb').write(bytes(b))\n",
                           &c);
    ASSERT_EQ(0, c) << s;
    KxGravadoraBuida();
    ASSERT_EQ(0, GeneralitzaCapa(pol.c_str(), 20, 0)) << (Caixes().empty() ? "" : Caixes().back());
    // Thirteen rows, arc 0 twice. The last True in a row means fewer than the original 41
    // vertices, so every edge must have been simplified.
    std::string esperat = "0 True True True\n";
    for (int i = 0; i < 12; i++)
        esperat += std::to_string(i) + " True True True\n";
    EXPECT_EQ(esperat, MesuresTaulaArcs("c_a", 41));
}

TEST_F(GeneralitzacioCapaTest, MeasuresGoToTheRecordsOfTheArc)
{
    for (int versio : {4})
    {
        SCOPED_TRACE(versio);
        Escriu(dir / "KeraXon.par", "[KSA]\r\nVersioEnCrearREL=" + std::to_string(versio) + "\r\n");
        ReiniciaParametresCreacioREL();
        // The global owns a heap string, so the old one is freed before a new strdup replaces it.
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
        std::string nom = "r" + std::to_string(versio);
        // The two straight lines keep their 2 vertices; just the third, arc 2, changes. After the
        // duplication its record is at position 3, counted from 0.
        std::string arc =
            CapaArcs(nom, {{{0, 0}, {100, 0}}, {{0, 50}, {100, 50}}, Ona({0, 100}, {100, 100}, 30, 3)});
        std::string dbf = (dir / (nom + "A.dbf")).string();
        // Arc 0's record twice.
        int c = -1;
        std::string s = Python("import struct\n"
                               "p = r'" +
                                   dbf +
                                   "'\n"
                                   "b = bytearray(open(p, 'rb').read())\n"
                                   "n, hl, rl = struct.unpack_from('<IHH', b, 4)\n"
                                   "r0 = b[hl:hl + rl]\n"
                                   "b[hl + rl:hl + rl] = r0\n"
                                   "struct.pack_into('<I', b, 4, n + 1)\n"
                                   "open(p, 'wb').write(bytes(b))\n",
                               &c);
        ASSERT_EQ(0, c) << s;
        PARAMETRES_GENERALITZACIO p = Parametres(2.5);
        ASSERT_EQ(0, GeneralitzaArcsIPoligons(nullptr, arc.c_str(), &p))
            << (Caixes().empty() ? "" : Caixes().back());
        // Each record against its arc: vertex count and length of the ".arc".
        s = Python("import struct\n"
                   "from dbfread import DBF\n"
                   "d = open(r'" +
                       (dir / (nom + ".arc")).string() +
                       "', 'rb').read()\n"
                       "n, = struct.unpack_from('<I', d, 40)\n"
                       "arcs = [struct.unpack_from('<4dIIIId', d, 48 + 56 * k) for k in range(n)]\n"
                       "for t in DBF(r'" +
                       dbf +
                       "', load=True).records:\n"
                       "    a = arcs[int(t['ID_GRAFIC'])]\n"
                       "    print(t['ID_GRAFIC'], int(t['N_VERTEXS']) == a[4], abs(float(t['LONG_ARC']) - "
                       "a[8]) < 1e-3,\n"
                       "          a[4] < 30)\n",
                   &c);
        // Measures written by position would put those of arc 2 in the record at position 2, which
        // belongs to arc 1, and the third row would show False.
        EXPECT_EQ("0 True True True\n0 True True True\n1 True True True\n2 True True True\n", s) << c;
    }
}
} // namespace

namespace
{
// Layers written with the classic ".rel" (metadata in the ".dvp", ".dva" and ".dvn"), generalised
// through the preset as current ones are: a polygon layer over its arcs, then an arc layer alone.
// Each keeps its layout, and its metadata still reads.
TEST_F(GeneralitzacioCapaTest, ClassicLayoutLayersAreGeneralisedInPlace)
{
    for (int versio : {1})
    {
        SCOPED_TRACE(versio);
        // A parameter file of its own for each layout: the INI cache holds the one read before.
        const std::string v = std::to_string(versio);
        Escriu(dir / ("kx" + v + ".par"), "[KSA]\r\nVersioEnCrearREL=" + v + "\r\n");
        ReiniciaParametresCreacioREL();
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(Nom("kx" + v + ".par").c_str());
        // A 2 x 2 grid like those above, with cells of side 40 and 12 edges of 14 vertices.
        std::vector<LINIA> l;
        for (int i = 0; i <= 2; i++)
            for (int j = 0; j < 2; j++)
            {
                l.push_back(Ona({40.0 * j, 40.0 * i}, {40.0 * j + 40, 40.0 * i}, 14, 2.0, uint32_t(7 + 2 * i + j)));
                l.push_back(Ona({40.0 * i, 40.0 * j}, {40.0 * i, 40.0 * j + 40}, 14, 2.0, uint32_t(30 + 2 * i + j)));
            }
        std::string pol = CapaPoligons("g" + v, l);
        std::string arc = CapaArcs("e" + v, {Ona({0, 0}, {100, 0}, 30, 3, 1), Ona({0, 0}, {0, 100}, 30, 3, 2)});
        // Checks that the parameter file took effect; otherwise the test would run on a current
        // layout and prove nothing about the classic one.
        ASSERT_EQ(versio == 1, !EsREL4(Nom("g" + v + "P.rel").c_str()));
        if (versio == 1)
        {
            ASSERT_TRUE(fs::exists(dir / ("g" + v + ".dvp")));
            ASSERT_TRUE(fs::exists(dir / ("e" + v + ".dva")));
        }
        Copia("g" + v + "_a.arc", "antic.arc");
        Copia("g" + v + ".pol", "antic.pol");
        // The names are kept here so that the layout of both descriptions can be checked again
        // after the generalisation.
        std::map<std::string, std::string> rels;
        for (const std::string &r : {"g" + v + "P.rel", "e" + v + "A.rel"})
            rels[r] = Llegeix(dir / r);
        KxGravadoraBuida();
        ASSERT_EQ(0, GeneralitzaCapa(pol.c_str(), 1.5, 0)) << (Caixes().empty() ? "" : Caixes().back());
        ASSERT_EQ(0, GeneralitzaCapa(arc.c_str(), 2.5, 0)) << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_TRUE(Caixes().empty()) << Caixes().front();
        auto f = Fets({(dir / "antic.arc").string(), (dir / ("g" + v + "_a.arc")).string(), "1.5",
                       (dir / "antic.pol").string(), (dir / ("g" + v + ".pol")).string(),
                       (dir / ("g" + v + "P.dbf")).string()});
        EXPECT_GT(Canviats(f), 0u);
        for (const char *k : {"ends_same", "order_same", "lengths_ok", "counts_ok", "areas_ok", "faces_ok", "table_ok"})
            EXPECT_EQ("1", f[k]) << k;
        std::string esperat;
        // The second layer has two arcs meeting at (0, 0). Their records come in arc order, and
        // both must have fewer than the original 30 vertices.
        for (int i = 0; i < 2; i++)
            esperat += std::to_string(i) + " True True True\n";
        EXPECT_EQ(esperat, MesuresTaulaArcs("e" + v, 30));
        // The layout stays: a classic table description is not turned into a current ".rel".
        for (const auto &[r, abans] : rels)
            EXPECT_EQ(EsREL4(Nom(r).c_str()), versio == 4 ? 1 : 0) << r;
        for (const std::string &capa : {pol, arc})
        {
            // Starts null and is released just if the read filled it in, so a failed read is
            // reported by the check and not by a crash on release.
            METADADES_CAPA *md = nullptr;
            EXPECT_FALSE(LlegeixMetaDades(capa.c_str(), &md, nullptr, 3) & MD_LLEGIDA_NO_USABLE) << capa;
            if (md) AlliberaMetaDades(md);
        }
        // No work folder may remain; "tmp" is the one folder allowed.
        for (const auto &e : fs::directory_iterator(dir))
            EXPECT_FALSE(e.is_directory() && e.path().filename() != "tmp") << e.path();
    }
}
} // namespace
