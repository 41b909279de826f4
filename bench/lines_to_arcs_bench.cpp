// Lines to arcs, whole runs and the cleaning steps.
// - Whole runs through the driver steps (open, checks, load, conversion, arcs and nodes written) on
//   shapefiles written once with shapelib: grids of N horizontal and N vertical lines (automatic
//   mode, N = 100, 300, 1000; pairwise, N = 100, 300) and long self-crossing random walks (four
//   lines of n vertices each).
// - Beside each data set, GEOS's unary union of the same lines (GEOSUnaryUnion through the C API,
//   the call behind shapely's unary_union), where GEOS is installed.
// - The cleaning steps (pseudogen, end snapping to the index with pseudo-node joins, duplicate
//   segments, lengths, short dangles, pseudo-node joins) on 10^4, 3 x 10^4 and 10^5 two-vertex lines:
//   the four sides of every cell of a square lattice, so that each inner side comes twice.
#include "general/library_state.h"
#include "general/messages.h"
#include "topo/cleaning_steps.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/result_writer.h"
#include "topo/vertex_index.h"
#include "general/areas.h"
#include "win32/paths.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>
#ifdef KX_AMB_GEOS
#include <geos_c.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using LINIES = std::vector<std::vector<PUNT_2D>>;

using kxbench::W;

fs::path Carpeta()
{
    static fs::path c = kxbench::CarpetaDelProces("kx_l2a_bench_");
    return c;
}

bool IniciaMissatges()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    fs::create_directories(Carpeta());
    if (!kxbench::IniciaAmbMissatgesDeProva()) return false;
    fet = 1;
    return true;
}

LINIES Graella(int n)
{
    LINIES v;
    for (int i = 0; i < n; i++)
    {
        const double c = i + 0.5;
        v.push_back({{0, c}, {static_cast<double>(n), c}});
        v.push_back({{c, 0}, {c, static_cast<double>(n)}});
    }
    return v;
}

// Four walks of n unit steps in random directions inside a box of side sqrt(n) x 2 (reflected at
// its walls): they cross themselves and each other about n times each.
LINIES Caminades(int n)
{
    std::mt19937_64 g(20261213u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> a(0, 2 * M_PI);
    const double costat = 2.0 * std::sqrt(static_cast<double>(n));
    LINIES v;
    for (int w = 0; w < 4; w++)
    {
        std::vector<PUNT_2D> l{{costat / 2 + w, costat / 2}};
        for (int i = 1; i < n; i++)
        {
            const double t = a(g);
            PUNT_2D p{l.back().x + cos(t), l.back().y + sin(t)};
            p.x = p.x < 0 ? -p.x : p.x > costat ? 2 * costat - p.x : p.x;
            p.y = p.y < 0 ? -p.y : p.y > costat ? 2 * costat - p.y : p.y;
            l.push_back(p);
        }
        v.push_back(l);
    }
    return v;
}

// The sides of k x k unit cells, each cell's four as two-vertex lines, cell by cell.
LINIES Celles(int k)
{
    LINIES v;
    for (int j = 0; j < k; j++)
        for (int i = 0; i < k; i++)
        {
            const double x = i, y = j;
            v.push_back({{x, y}, {x + 1, y}});
            v.push_back({{x + 1, y}, {x + 1, y + 1}});
            v.push_back({{x + 1, y + 1}, {x, y + 1}});
            v.push_back({{x, y + 1}, {x, y}});
        }
    return v;
}

// A shapefile of the lines (one record each, with a ".dbf"), written once per name.
std::string Shapefile(const std::string &nom, const LINIES &linies)
{
    static std::map<std::string, bool> fets;
    const std::string base = (Carpeta() / nom).string();
    if (fets[nom]) return base;
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "CODI", FTInteger, 8, 0);
    for (size_t i = 0; i < linies.size(); i++)
    {
        std::vector<double> x, y;
        for (const PUNT_2D &p : linies[i])
            x.push_back(p.x), y.push_back(p.y);
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(x.size()), x.data(), y.data(), nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(dbf, static_cast<int>(i), 0, static_cast<int>(i));
    }
    SHPClose(shp);
    DBFClose(dbf);
    fets[nom] = true;
    return base;
}

// The driver steps from the shapefile to the written arc layer. 0, or the step that failed.
int Run(const std::string &base, OPCIONS_LINIES opcions, uint32_t *arcs)
{
    MAGATZEM_LINIES m{};
    m.mostra_missatges = 1;
    m.substitueix_ambit = 1;
    m.opcions = opcions;
    m.tipus_sortida = TIPUS_CAPA_ARC;
    m.n_capes = 1;
    m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
    int r = 0;
    if (ObreCapaEntradaLinies(&m.capes[0], W(base + ".shp").c_str(), 1))
        r = 2;
    else
    {
        m.nom_sortida = strdup(W(base + "_arcs").c_str());
        m.tolerancies = TOLERANCIES_LINIES{1e-5f, 1e-5f, 0, 0, 0, 0, 0};
        if (ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0))
            r = 4;
        else if (ObreFitxerSortidaLinies(&m))
            r = 6;
        else if (CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS))
            r = 7;
        else if (ConverteixLiniesEnArcs(&m))
            r = 8;
        else
        {
            *arcs = m.n_linies;
            if (EscriuArcsINodesResultat(&m, 0)) r = 9;
        }
    }
    AlliberaMagatzemLinies(&m);
    return r;
}

void Executa(benchmark::State &estat, const std::string &nom, const LINIES &linies, OPCIONS_LINIES opcions)
{
    if (!IniciaMissatges()) return estat.SkipWithError("message tables");
    const std::string base = Shapefile(nom, linies);
    uint32_t arcs = 0;
    for (auto _ : estat)
    {
        int r = Run(base, opcions, &arcs);
        if (r) return estat.SkipWithError(("step " + std::to_string(r)).c_str());
    }
    size_t vertexs = 0;
    for (const auto &l : linies)
        vertexs += l.size();
    estat.counters["vertices_in"] = static_cast<double>(vertexs);
    estat.counters["arcs_out"] = arcs;
}

#ifdef KX_AMB_GEOS
void UnioGeos(benchmark::State &estat, const LINIES &linies)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry *> g;
    for (const auto &l : linies)
    {
        GEOSCoordSequence *s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(l.size()), 2);
        for (size_t i = 0; i < l.size(); i++)
            GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), l[i].x, l[i].y);
        g.push_back(GEOSGeom_createLineString_r(h, s));
    }
    GEOSGeometry *tot =
        GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, g.data(), static_cast<unsigned>(g.size()));
    int n = 0;
    for (auto _ : estat)
    {
        GEOSGeometry *r = GEOSUnaryUnion_r(h, tot);
        if (!r) estat.SkipWithError("GEOSUnaryUnion failed");
        estat.PauseTiming();
        n = r ? GEOSGetNumGeometries_r(h, r) : 0;
        GEOSGeom_destroy_r(h, r);
        estat.ResumeTiming();
    }
    estat.counters["arcs_out"] = n;
    GEOSGeom_destroy_r(h, tot);
    GEOS_finish_r(h);
}
#endif

void BM_RunGridAutomatic(benchmark::State &estat)
{
    const int n = static_cast<int>(estat.range(0));
    Executa(estat, "graella" + std::to_string(n), Graella(n), OPCIO_LINIES_ARCS | OPCIO_LINIES_AUTOMATIC);
}
void BM_RunGridPairwise(benchmark::State &estat)
{
    const int n = static_cast<int>(estat.range(0));
    Executa(estat, "graella" + std::to_string(n), Graella(n), OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES);
}
void BM_RunWalksAutomatic(benchmark::State &estat)
{
    const int n = static_cast<int>(estat.range(0));
    Executa(estat, "caminades" + std::to_string(n), Caminades(n), OPCIO_LINIES_ARCS | OPCIO_LINIES_AUTOMATIC);
}
void BM_RunWalksSweep(benchmark::State &estat)
{
    const int n = static_cast<int>(estat.range(0));
    Executa(estat, "caminades" + std::to_string(n), Caminades(n), OPCIO_LINIES_ARCS | OPCIO_LINIES_ESCOMBRAT);
}
BENCHMARK(BM_RunGridAutomatic)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunGridPairwise)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWalksAutomatic)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWalksSweep)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
#ifdef KX_AMB_GEOS
void BM_GeosUnionGrid(benchmark::State &estat)
{
    UnioGeos(estat, Graella(static_cast<int>(estat.range(0))));
}
void BM_GeosUnionWalks(benchmark::State &estat)
{
    UnioGeos(estat, Caminades(static_cast<int>(estat.range(0))));
}
BENCHMARK(BM_GeosUnionGrid)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosUnionWalks)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
#endif

// A store of the lines as the loader leaves it for an arc run.
void Omple(MAGATZEM_LINIES *m, const LINIES &linies)
{
    *m = MAGATZEM_LINIES{};
    m->opcions = OPCIO_LINIES_ARCS;
    m->tolerancies = TOLERANCIES_LINIES{1e-5f, 1e-5f, 0, 0, 0, 1.5f, 0};
    m->mode_longitud_ellipsoidal = SENSE_LONGITUD_ELLIPSOIDAL;
    IniciaReservaEnvolupants(&m->reserva, N_RESERVA_ENVOLUPANTS);
    for (const auto &l : linies)
    {
        const uint32_t i = m->n_linies;
        InsereixLiniaMagatzem(m, i);
        m->linies[i].num_carrega = i;
        m->linies[i].vertexs = m->n_vertexs;
        AfegeixVertexsMagatzem(m, static_cast<uint32_t>(l.size()), l.data());
        m->linies[i].n_vertexs = static_cast<uint32_t>(l.size());
        CalculaEnvolupantsLinia(m, &m->linies[i]);
    }
}

// The cleaning steps of an arc run, without the intersection steps (the cells' sides meet only at
// their ends). Every side is shorter than the dangle length, so every end is tested.
void BM_CleaningSteps(benchmark::State &estat)
{
    const int k = static_cast<int>(std::lround(std::sqrt(static_cast<double>(estat.range(0)) / 4.0)));
    const LINIES linies = Celles(k);
    uint32_t queden = 0;
    for (auto _ : estat)
    {
        estat.PauseTiming();
        MAGATZEM_LINIES m;
        Omple(&m, linies);
        estat.ResumeTiming();
        uint32_t r = EliminaVertexsAlineats(&m);
        if (!r) r = AjustaExtremsLinies(&m);
        if (!r) r = IniciaIndexVertexs(&m.index_vertexs);
        if (!r) r = AjustaExtremsLiniesIndex(&m);
        if (!r) r = EliminaSegmentsDuplicats(&m);
        for (uint32_t i = 0; !r && i < m.n_linies; i++)
        {
            LINIA_MAGATZEM *l = &m.linies[i];
            CalculaLongitudPolilinia(&DonaVertexsLinia(&m, l)->x, l->n_vertexs, &l->longitud);
        }
        if (!r) r = EliminaPenjantsCurts(&m);
        if (!r) r = JuntaLiniesPseudonodes(&m);
        estat.PauseTiming();
        queden = m.n_linies;
        AlliberaMagatzemLinies(&m);
        estat.ResumeTiming();
        if (r) return estat.SkipWithError("a cleaning step failed");
    }
    estat.counters["lines_in"] = static_cast<double>(linies.size());
    estat.counters["lines_out"] = queden;
}
BENCHMARK(BM_CleaningSteps)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace
// The run's folder goes with the run.
int main(int argc, char **argv)
{
    return kxbench::ExecutaIEsborra(argc, argv, Carpeta());
}
