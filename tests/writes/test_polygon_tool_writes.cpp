// The topology tools that rewrite a polygon layer in place through temporary layers beside it (the
// removal of micro-polygons, whose layer ends self-contained), the labelled polygons of a
// complete topology, and complete topologies (dissolved or not) over an earlier result of their
// name, walked through failed writes, kills and power cuts: a call that fails says so and leaves
// every file as it was; one that succeeds leaves what a run without failure leaves; after a kill
// or a power cut the next use of the folder finds the files as they were or complete, no
// temporary layer left beside them.
#include "allocations/shapefiles.h"
#include "helpers/topo_fixture.h"
#include "topogen/vec_text.h"
#include "writes/write_rounds.h"

#include "conversions/topology_drivers.h"
#include "topo/polygon_building.h"
#include "topogen/micro_polygons.h"

#include <string>
#include <vector>

using namespace kxescriptures;

namespace
{
struct CAS_EINA
{
    const char *nom;
    MODE_FALLADA_ESCRIPTURA mode;
    const char *filtre = nullptr; // only the calls on files whose path holds it are walked
};

std::ostream &operator<<(std::ostream &o, const CAS_EINA &c)
{
    std::string mode = NomMode(c.mode);
    for (char &ch : mode)
        if (ch == ' ') ch = '_';
    return o << c.nom << "_" << mode;
}

class EinesPoligonsProva : public kxtopo_prova::TopoTest
{
  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        KxFiltreEscriptures(nullptr);
        TopoTest::TearDown();
    }

    // A ".vec" of the lines with its ".dvc".
    void Vec(const std::string &nom, const std::vector<std::vector<PUNT_2D>> &linies, const char *tipus)
    {
        Escriu(dir / (nom + ".vec"), kxtopogen::TextVec(linies));
        EscriuTextWindows(
            dir / (nom + ".dvc"),
            std::string("file title  : linies\nid type     : long\nfile type   : ascii\nobject type : ") +
                tipus +
                "\nref. system : plane\nref. units  : m\nunit dist.  : 1\nmin. X      : 0\n"
                "max. X      : 100\nmin. Y      : 0\nmax. Y      : 100\npos'n error : unknown\n"
                "resolution  : unknown\n");
    }

    // Two cells of 40 x 40 side by side, the first cut at its corner by a triangle of area 12.5.
    static std::vector<std::vector<PUNT_2D>> Celles()
    {
        return {{{0, 5}, {5, 0}},     {{0, 0}, {40, 0}}, {{40, 0}, {80, 0}},  {{0, 40}, {40, 40}},
                {{40, 40}, {80, 40}}, {{0, 0}, {0, 40}}, {{40, 0}, {40, 40}}, {{80, 0}, {80, 40}}};
    }

    // "g.pol", polygons on the arcs of another layer, "g_a.arc".
    void CapaPoligons()
    {
        Vec("celles", Celles(), "line");
        const std::string e = Nom("celles.vec");
        const char *entrades[] = {e.c_str()};
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom("g_a.arc").c_str(), entrades, 1, nullptr, 0)) << TextCaixes();
        ASSERT_EQ(0u, CreaPoligonsDesDeArcs(Nom("g.pol").c_str(), Nom("g_a").c_str(), 0)) << TextCaixes();
        for (const char *f : {"celles.vec", "celles.dvc"})
            fs::remove(dir / f);
        DesaCacheINI();
        KxGravadoraBuida();
    }
};

class EscripturesFallidesEinesPoligons : public EinesPoligonsProva,
                                         public ::testing::WithParamInterface<CAS_EINA>
{
};

class EscripturesFallidesEtiquetatge : public EinesPoligonsProva,
                                       public ::testing::WithParamInterface<CAS_EINA>
{
  protected:
    // The arcs "r.arc" of the cells, polygons "d.pol" of their own arcs, and of a square beside
    // them that no polygon covers: the labelling of "r.pol" from "d" drops the square, so the
    // cleaned polygons take the names of the labelled ones and of the result's arcs. An earlier
    // "r.pol" is there.
    void ArcsIEntrades()
    {
        Vec("celles", Celles(), "line");
        Vec("quadrat", {{{100, 0}, {140, 0}, {140, 40}, {100, 40}, {100, 0}}}, "line");
        const std::string celles = Nom("celles.vec"), quadrat = Nom("quadrat.vec");
        const char *cel[] = {celles.c_str()};
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom("d.pol").c_str(), cel, 1, nullptr, 0)) << TextCaixes();
        entrades = {Nom("d.arc"), quadrat};
        const char *ents[] = {entrades[0].c_str(), entrades[1].c_str()};
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom("r.arc").c_str(), ents, 2, nullptr, 0)) << TextCaixes();
        ASSERT_EQ(0, Etiqueta()) << TextCaixes();
        fs::remove(dir / "celles.vec");
        fs::remove(dir / "celles.dvc");
        DesaCacheINI();
        KxGravadoraBuida();
    }

    int Etiqueta()
    {
        const char *ents[] = {entrades[0].c_str(), entrades[1].c_str()};
        return CiclaIEtiquetaPoligons(Nom("r.pol").c_str(), ents, 2, nullptr, 0, nullptr) == 0 ? 0 : 1;
    }

    std::vector<std::string> entrades;
};

// A complete topology over an earlier "r.pol" of the cells alone: the cells and the square beside
// them, or the dissolve of three parcels, two of them of one value, by that value.
class EscripturesFallidesTopologiaCompleta : public EinesPoligonsProva,
                                             public ::testing::WithParamInterface<CAS_EINA>
{
  protected:
    void Anterior()
    {
        Vec("celles", Celles(), "line");
        Vec("quadrat", {{{100, 0}, {140, 0}, {140, 40}, {100, 40}, {100, 0}}}, "line");
        const std::vector<std::vector<std::vector<double>>>
            a = {{{0, 0}, {0, 40}, {40, 40}, {40, 0}, {0, 0}}},
            b = {{{40, 0}, {40, 40}, {80, 40}, {80, 0}, {40, 0}}},
            c = {{{80, 0}, {80, 40}, {120, 40}, {120, 0}, {80, 0}}};
        ASSERT_TRUE(kxassignacions::EscriuShapefileProva(dir / "parc", SHPT_POLYGON, {{a, 1}, {b, 1}, {c, 2}},
                                                         false));
        const std::string celles = Nom("celles.vec");
        const char *entrades[] = {celles.c_str()};
        ASSERT_EQ(0, CreaTopologiaCompleta(Nom("r.pol").c_str(), entrades, 1, nullptr, 0)) << TextCaixes();
        DesaCacheINI();
        KxGravadoraBuida();
    }

    int Topologia()
    {
        // Every run numbers the temporary layers alike: the walks on one of their files name it.
        ReiniciaNomsUnics();
        const std::string celles = Nom("celles.vec"), quadrat = Nom("quadrat.vec"), parc = Nom("parc.shp");
        const char *linies[] = {celles.c_str(), quadrat.c_str()}, *parceles[] = {parc.c_str()};
        const bool dissol = std::string(GetParam().nom).rfind("dissolved", 0) == 0;
        return (dissol ? CreaTopologiaCompleta(Nom("r.pol").c_str(), parceles, 1, nullptr,
                                               TOPOLOGIA_DISSOL_PER_ATRIBUT)
                       : CreaTopologiaCompleta(Nom("r.pol").c_str(), linies, 2, nullptr, 0)) == 0
                   ? 0
                   : 1;
    }
};

// Polygons under an area of 100 go, with no field chosen for the logical links or merged arcs.
CONDICIO_POLIGONS PerArea100()
{
    CONDICIO_POLIGONS c{};
    c.criteris_eliminacio = ELIMINA_PER_AREA;
    c.llindar_area = 100;
    c.camp_enllac_logic = c.camp_logic = c.camp_enllac_arc_fusio = c.camp_arc_fusio =
        static_cast<uint32_t>(-1);
    return c;
}

// The micro-polygons of a layer on another layer's arcs removed: the polygons and their own new
// arcs take the layer's names together, the other layer's arcs as they were, or nothing changed.
TEST_P(EscripturesFallidesEinesPoligons, MicroPolygonsRemovedInPlace)
{
    CapaPoligons();
    if (HasFatalFailure()) return;
    const std::string pol = Nom("g.pol");
    const CONDICIO_POLIGONS c = PerArea100();
    const MODE_FALLADA_ESCRIPTURA mode = GetParam().mode;
    // A kill or a power cut forks a process a round: the first, the last and one between.
    CaminaEscriptures(dir, mode, EsModeFinal(mode) ? 3 : 6,
                      [&] { return EliminaMicroPoligons(pol.c_str(), &c) == 0 ? 0 : 1; });
}

// The polygons of a complete topology labelled again, the uncovered ones dropped: the earlier
// labelled layer and the result's arcs set aside for the cleaned ones, all of them or nothing
// changed.
TEST_P(EscripturesFallidesEtiquetatge, LabelledPolygonsCleaned)
{
    ArcsIEntrades();
    if (HasFatalFailure()) return;
    KxFiltreEscriptures(GetParam().filtre);
    const MODE_FALLADA_ESCRIPTURA mode = GetParam().mode;
    CaminaEscriptures(dir, mode, EsModeFinal(mode) ? 3 : 6, [&] { return Etiqueta(); });
}

// The new arcs, nodes and polygons take the places of the earlier result's together: after a
// failure, a kill or a power cut the earlier result is there as it was, or the new one complete.
TEST_P(EscripturesFallidesTopologiaCompleta, TheEarlierResultAsItWasOrTheNewOneComplete)
{
    Anterior();
    if (HasFatalFailure()) return;
    const MODE_FALLADA_ESCRIPTURA mode = GetParam().mode;
    KxFiltreEscriptures(GetParam().filtre);
    CaminaEscriptures(dir, mode, GetParam().filtre ? 2 : 3, [&] { return Topologia(); });
}

std::vector<CAS_EINA> Casos(const char *nom)
{
    std::vector<CAS_EINA> v;
    for (MODE_FALLADA_ESCRIPTURA m :
         {FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT, FALLADA_TALL})
        v.push_back({nom, m});
    return v;
}

INSTANTIATE_TEST_SUITE_P(EnLloc, EscripturesFallidesEinesPoligons,
                         ::testing::ValuesIn(Casos("micro_polygons")),
                         [](const ::testing::TestParamInfo<CAS_EINA> &i)
                         { return ::testing::PrintToString(i.param); });

// The failed writes apart from the kills and power cuts, each run of which costs a process: two
// entries of the suite for each operation.
std::vector<CAS_EINA> CasosTopologia(bool finals)
{
    std::vector<CAS_EINA> v;
    for (const char *nom : {"complete_over_earlier", "dissolved_over_earlier"})
        for (const CAS_EINA &c : Casos(nom))
            if (EsModeFinal(c.mode) == finals) v.push_back(c);
    // The first and the last call on a table of the dissolve's temporary layer, of its labels and of
    // the labelling's working layer (their names as the run numbers them): a deletion, or the
    // rename that puts the working table in place, that fails leaves nothing behind either.
    if (!finals)
        for (const auto &[nom, filtre] : {std::pair{"dissolved_temporary_layer", "CICLAR3$0000P.dbf$"},
                                          std::pair{"dissolved_labels", "ETI0000T.dbf$"},
                                          std::pair{"dissolved_working_layer", "TMP0000P.dbf$"}})
            v.push_back({nom, FALLADA_TRANSITORIA, filtre});
    return v;
}

INSTANTIATE_TEST_SUITE_P(SobreAnterior, EscripturesFallidesTopologiaCompleta,
                         ::testing::ValuesIn(CasosTopologia(false)),
                         [](const ::testing::TestParamInfo<CAS_EINA> &i)
                         { return ::testing::PrintToString(i.param); });
INSTANTIATE_TEST_SUITE_P(InterrompudaSobreAnterior, EscripturesFallidesTopologiaCompleta,
                         ::testing::ValuesIn(CasosTopologia(true)),
                         [](const ::testing::TestParamInfo<CAS_EINA> &i)
                         { return ::testing::PrintToString(i.param); });

// The labelling's transfer of attributes in place writes a working table beside the labelled layer.
std::vector<CAS_EINA> CasosEtiquetatge()
{
    std::vector<CAS_EINA> v = Casos("labelled_over_earlier");
    v.push_back({"working_table", FALLADA_MORT, "TMP"});
    return v;
}

INSTANTIATE_TEST_SUITE_P(EnLloc, EscripturesFallidesEtiquetatge, ::testing::ValuesIn(CasosEtiquetatge()),
                         [](const ::testing::TestParamInfo<CAS_EINA> &i)
                         { return ::testing::PrintToString(i.param); });
} // namespace
