// The extract of a selection from a shapefile with one allocation failed in turn: the call answers
// with its result code, never an exception; a failure shows the memory box and leaves the folder
// as it was (no extract, no temporary layer); a success leaves the extract a run without failure
// writes. Every round with KX_TOTES_LES_RONDES=1 (allocation_rounds.h).
#include "allocations/allocation_rounds.h"
#include "allocations/shapefiles.h"
#include "helpers/topo_fixture.h"

#include "conversions/extract_entry.h"
#include "shp/selection_records.h"
#include "general/memory_blocks.h"

#include <cstring>

using namespace kxassignacions;

namespace
{
struct CAS_EXTRACTE
{
    const char *nom; // of the case, for messages
    int tipus;       // shapelib's shape type
    std::vector<FORMA_PROVA> formes;
    const char *sortida;
    uint32_t opcions;
};

std::ostream &operator<<(std::ostream &o, const CAS_EXTRACTE &c)
{
    return o << c.nom;
}

class ExtracteAssignacionsTest : public kxtopo_prova::TopoTest, public ::testing::WithParamInterface<CAS_EXTRACTE>
{
  protected:
    void TearDown() override
    {
        AlliberaCondicions(&s_.condicions, 1);
        TopoTest::TearDown();
    }

    void Shapefile(const CAS_EXTRACTE &c) { ASSERT_TRUE(EscriuShapefileProva(dir / "s", c.tipus, c.formes, false)); }

    // The selection K >= 2, made before the round so that its allocations are not the call's.
    void Condicio()
    {
        AlliberaCondicions(&s_.condicions, 1);
        s_ = SELECCIO_OBJECTES{};
        CONDICIO_SELECCIO &c = s_.condicions.Condicio[0];
        c.Taula = TAULA_CONDICIO_PER_NOM;
        c.Camp = TAULA_CONDICIO_PER_NOM;
        c.NomCamp = strdup("K");
        c.Valor = strdup("2");
        c.Operador = GT_EQ;
    }

    // The names are made before the round: only the call's own allocations are counted.
    int Extreu(const std::string &sortida, const std::string &entrada, uint32_t opcions)
    {
        return DesaSeleccioComVectorEstructurat(sortida.c_str(), entrada.c_str(), &s_, 1, nullptr, 0, opcions);
    }

    void DesfesSeleccio()
    {
        AlliberaGlobal(s_.llista);
        s_.llista = nullptr;
    }

    SELECCIO_OBJECTES s_{};
};

TEST_P(ExtracteAssignacionsTest, NoExceptionAndNoHalfWrittenExtract)
{
    const CAS_EXTRACTE &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Shapefile(c));
    const auto abans = Fitxers(dir), abans_tal = Fitxers(dir, true);

    const std::string sortida = Nom(c.sortida), entrada = Nom("s.shp");
    Condicio();
    int r = -2;
    const int64_t total = KxCompteAssignacions([&] { r = Extreu(sortida, entrada, c.opcions); });
    DesfesSeleccio();
    DesaCacheINI();
    ASSERT_EQ(0, r) << TextCaixes();
    ASSERT_TRUE(Caixes().empty()) << TextCaixes();
    const auto complet = Fitxers(dir);
    ASSERT_GT(complet.size(), abans.size());
    TornaA(dir, abans_tal);

    COMPTE_RONDES compte{total};
    for (int64_t n : RondesAProvar(total, 6))
    {
        const int inici = compte.Inici();
        Condicio();
        KxGravadoraBuida();
        const RONDA ronda = FesRonda(n, [&] { return Extreu(sortida, entrada, c.opcions); });
        DesfesSeleccio();
        DesaCacheINI();
        SCOPED_TRACE("round " + std::to_string(n) + " of " + std::to_string(total));
        ComprovaRonda(ronda, Fitxers(dir), abans, complet);
        TornaA(dir, abans_tal);
        if (!compte.Segueix(n, ronda, inici)) break;
    }
}

const std::vector<FORMA_PROVA> LINIES = {{{{{0, 0}, {10, 0}}}, 1},
                                         {{{{10, 0}, {15, 2}, {20, 0}}}, 2},
                                         {{{{10, 0}, {10, 10}}}, 3},
                                         {{{{20, 0}, {30, 0}, {30, 5}}, {{40, 0}, {50, 0}}}, 4}};

std::vector<FORMA_PROVA> Punts()
{
    std::vector<FORMA_PROVA> p;
    for (int i = 0; i < 6; i++)
        p.push_back({{{{10.0 * i, 100.0 + i}}}, i});
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    DesDeShapefiles, ExtracteAssignacionsTest,
    ::testing::Values(
        CAS_EXTRACTE{"lines", SHPT_ARC, LINIES, "x.arc", 0},
        CAS_EXTRACTE{"polygons", SHPT_POLYGON,
                     {{{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, 1},
                      {{{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}, {{12, 2}, {18, 2}, {18, 8}, {12, 8}, {12, 2}}},
                       2},
                      {{{{30, 0}, {30, 10}, {40, 10}, {30, 0}}}, 3}},
                     "x.pol", 0},
        CAS_EXTRACTE{"points", SHPT_POINT, Punts(), "x.pnt", 0},
        CAS_EXTRACTE{"lines_complete_topology", SHPT_ARC, LINIES, "x.arc", SELECCIO_TOPOLOGIA_COMPLETA}),
    [](const ::testing::TestParamInfo<CAS_EXTRACTE> &i) { return std::string(i.param.nom); });
} // namespace
