// The extract of a selection, new, replacing an earlier layer, or appended to one, with one write
// failed in turn (one failed write, or a full disk from that write on): a call that fails says so
// and leaves the folder as it was, the earlier layer whole; one that succeeds leaves what a run
// without failure leaves; nothing stays beside the layer nor in the temporary folder. Every round
// with KX_TOTES_LES_RONDES=1 (kx_test_rounds.h).
#include "allocations/shapefiles.h"
#include "helpers/topo_fixture.h"
#include "writes/write_rounds.h"

#include "conversions/extract_entry.h"
#include "general/memory_blocks.h"
#include "odbc/condition_sets.h"
#include "shp/selection_records.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace kxescriptures;
using kxassignacions::EscriuShapefileProva;
using kxassignacions::FORMA_PROVA;

namespace
{
// One extract and what its folder holds before: the shapefile of the input, the extract that
// makes the earlier layer (none for a new one), then the extract walked.
struct CAS_EXTRACTE
{
    const char *nom;
    int tipus; // shapelib's shape type
    std::vector<FORMA_PROVA> formes;
    const char *sortida;
    // The earlier layer: the records whose K is `previ` (none when null), extracted with
    // `opcions_previ`; then the records of `condicio` `valor` with `opcions`.
    const char *previ;
    uint32_t opcions_previ;
    uint8_t condicio;
    const char *valor;
    uint32_t opcions;
};

struct CAS_RONDES
{
    CAS_EXTRACTE cas;
    MODE_FALLADA_ESCRIPTURA mode;
};

std::ostream &operator<<(std::ostream &o, const CAS_RONDES &c)
{
    return o << c.cas.nom << (c.mode == FALLADA_DISC_PLE ? "_full_disk" : "_one_failed_write");
}

class EscripturesFallidesExtracte : public kxtopo_prova::TopoTest, public ::testing::WithParamInterface<CAS_RONDES>
{
  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        AlliberaCondicions(&s_.condicions, 1);
        TopoTest::TearDown();
    }

    void Condicio(uint8_t operador, const char *valor)
    {
        AlliberaCondicions(&s_.condicions, 1);
        s_ = SELECCIO_OBJECTES{};
        CONDICIO_SELECCIO &c = s_.condicions.Condicio[0];
        c.Taula = TAULA_CONDICIO_PER_NOM;
        c.Camp = TAULA_CONDICIO_PER_NOM;
        c.NomCamp = strdup("K");
        c.Valor = strdup(valor);
        c.Operador = operador;
    }

    int Extreu(const CAS_EXTRACTE &c, uint8_t operador, const char *valor, uint32_t opcions)
    {
        Condicio(operador, valor);
        const int r = DesaSeleccioComVectorEstructurat(Nom(c.sortida).c_str(), Nom("s.shp").c_str(), &s_, 1,
                                                       nullptr, 0, opcions);
        AlliberaGlobal(s_.llista);
        s_.llista = nullptr;
        return r;
    }

    SELECCIO_OBJECTES s_{};
};

TEST_P(EscripturesFallidesExtracte, TheLayerIsAsItWasOrComplete)
{
    const CAS_EXTRACTE &c = GetParam().cas;
    ASSERT_TRUE(EscriuShapefileProva(dir / "s", c.tipus, c.formes, false));
    if (c.previ)
    {
        ASSERT_EQ(0, Extreu(c, EQ, c.previ, c.opcions_previ)) << TextCaixes();
        DesaCacheINI();
    }
    KxGravadoraBuida();
    // The polygons' runs cost several times the others', their appends most: fewer rounds keep
    // each walk short (the first write and the last among them; the wider walks are run by hand).
    const bool afegit = c.previ && c.opcions != SELECCIO_ESBORRA_SORTIDA;
    const int64_t rondes = c.tipus == SHPT_POLYGON ? (afegit ? 2 : 3) : afegit ? 3 : 6;
    CaminaEscriptures(dir, GetParam().mode, rondes, [&] { return Extreu(c, c.condicio, c.valor, c.opcions) == 0 ? 0 : 1; });
}

const std::vector<FORMA_PROVA> LINIES = {{{{{0, 0}, {10, 0}}}, 1},
                                         {{{{10, 0}, {15, 2}, {20, 0}}}, 2},
                                         {{{{10, 0}, {10, 10}}}, 3},
                                         {{{{20, 0}, {30, 0}, {30, 5}}, {{40, 0}, {50, 0}}}, 4}};

const std::vector<FORMA_PROVA> POLIGONS = {
    {{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, 1},
    {{{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}, {{12, 2}, {18, 2}, {18, 8}, {12, 8}, {12, 2}}}, 2},
    {{{{30, 0}, {30, 10}, {40, 10}, {30, 0}}}, 3}};

std::vector<FORMA_PROVA> Punts()
{
    std::vector<FORMA_PROVA> p;
    for (int i = 0; i < 6; i++)
        p.push_back({{{{10.0 * i, 100.0 + i}}}, i});
    return p;
}

// Five apart lines (K = 1) and two stars of five and three lines (K = 2): their complete topology
// numbers thirteen arcs and twenty nodes, so an append of the stars to the lines widens the
// identifier and node fields.
std::vector<FORMA_PROVA> LiniesIEstels()
{
    std::vector<FORMA_PROVA> l;
    for (int i = 0; i < 5; i++)
        l.push_back({{{{100, 10.0 * i}, {110, 10.0 * i}}}, 1});
    const double estels[][3] = {{0, 5, 0},  {0, 0, 5},  {0, -5, 0}, {0, 0, -5},
                                {0, 4, 4},  {20, 5, 0}, {20, 0, 5}, {20, -5, 0}};
    for (const auto &e : estels)
        l.push_back({{{{50 + e[0], 50}, {50 + e[0] + e[1], 50 + e[2]}}}, 2});
    return l;
}

// Twelve squares apart (K = 1 ... 12): an append of eleven to one widens the identifier field.
std::vector<FORMA_PROVA> Quadrats()
{
    std::vector<FORMA_PROVA> q;
    for (int k = 1; k <= 12; k++)
    {
        const double x = 20.0 * k;
        q.push_back({{{{x, 0}, {x, 10}, {x + 10, 10}, {x + 10, 0}, {x, 0}}}, k});
    }
    return q;
}

// Three parcels apart (K = 2, 5, 7).
const std::vector<FORMA_PROVA> PARCEL_LES = {
    {{{{400000, 4600000}, {400000, 4600180}, {400180, 4600180}, {400180, 4600000}, {400000, 4600000}}}, 2},
    {{{{401000, 4600000}, {401000, 4600100}, {401100, 4600100}, {401100, 4600000}, {401000, 4600000}}}, 5},
    {{{{402000, 4600000}, {402000, 4600260}, {402260, 4600260}, {402260, 4600000}, {402000, 4600000}}}, 7}};

std::vector<CAS_RONDES> Casos()
{
    const CAS_EXTRACTE extractes[] = {
        {"points_new", SHPT_POINT, Punts(), "x.pnt", nullptr, 0, GT_EQ, "2", 0},
        {"lines_new", SHPT_ARC, LINIES, "x.arc", nullptr, 0, GT_EQ, "2", 0},
        {"polygons_new", SHPT_POLYGON, POLIGONS, "x.pol", nullptr, 0, GT_EQ, "2", 0},
        {"points_replacing", SHPT_POINT, Punts(), "x.pnt", "1", 0, GT_EQ, "2", SELECCIO_ESBORRA_SORTIDA},
        {"lines_replacing", SHPT_ARC, LINIES, "x.arc", "1", 0, GT_EQ, "2", SELECCIO_ESBORRA_SORTIDA},
        {"polygons_replacing", SHPT_POLYGON, POLIGONS, "x.pol", "1", 0, GT_EQ, "2", SELECCIO_ESBORRA_SORTIDA},
        {"arcs_appended_widening", SHPT_ARC, LiniesIEstels(), "x.arc", "1", SELECCIO_TOPOLOGIA_COMPLETA, EQ, "2",
         SELECCIO_TOPOLOGIA_COMPLETA},
        {"polygons_appended_over_joined_arcs", SHPT_POLYGON, PARCEL_LES, "x.pol", "2", 0, EQ, "7", 0},
        {"polygons_appended_widening", SHPT_POLYGON, Quadrats(), "x.pol", "1", 0, GT, "1", 0},
    };
    std::vector<CAS_RONDES> v;
    for (const CAS_EXTRACTE &c : extractes)
        for (MODE_FALLADA_ESCRIPTURA m : {FALLADA_TRANSITORIA, FALLADA_DISC_PLE})
            v.push_back({c, m});
    return v;
}

INSTANTIATE_TEST_SUITE_P(NousSubstitutsIAfegits, EscripturesFallidesExtracte, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CAS_RONDES> &i)
                         { return ::testing::PrintToString(i.param); });
} // namespace
