// The sizing of the SDE arc and polygon import against the stand-in: counts by shape type over
// the import's own query, skipped nil and null shapes, the refused types, the status interval,
// the fixed estimate and the structure-only shortcut; the bytes of the import's arrays.
#include "sde_layers_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "sde/sde_attribute_table.h"
#include "sde/sde_import_estimate.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_library.h"
#include "win32/ui_backend.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Layers GIS.LIN (lines) and GIS.ARE (areas), their rows set by each test.
class MidesImportacioSDE : public CapesSDE
{
  protected:
    void SetUp() override
    {
        CapesSDE::SetUp();
        for (const char *t : {"GIS.LIN", "GIS.ARE"})
        {
            Capa(t[4] == 'L' ? 21 : 22, t, t[4] == 'L' ? SE_LINE_TYPE_MASK : SE_AREA_TYPE_MASK);
            Columna(t, "OBJECTID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
            Columna(t, "NAME", SE_STRING_TYPE, 12);
            Columna(t, "SHAPE", SE_SHAPE_TYPE, 0);
        }
    }
    void TearDown() override
    {
        AlliberaBDXP(bd);
        free(tipus);
        if (stream) TaulaFuncionsSDE.pSE_stream_free(stream);
        if (oberta) Tanca(capa);
        ReiniciaLimitsImportacioSDE();
        CapesSDE::TearDown();
    }
    void Fila(const char *taula, int32_t id)
    {
        Funcio<PFN_sdestub_add_row>("sdestub_add_row")(taula, id);
        Funcio<PFN_sdestub_set_value>("sdestub_set_value")(taula, id, "OBJECTID", std::to_string(id).c_str());
        Funcio<PFN_sdestub_set_value>("sdestub_set_value")(taula, id, "NAME", "n");
    }
    // A shape of `subparts` rings or lines of four points each, grouped in `parts` parts.
    void Forma(const char *taula, int32_t id, int32_t tipus, int32_t parts, int32_t subparts)
    {
        std::vector<int32_t> p, s;
        std::vector<SE_POINT> punts;
        for (int32_t i = 0; i < parts; i++)
            p.push_back(i * subparts / parts);
        for (int32_t i = 0; i < subparts; i++)
        {
            s.push_back(static_cast<int32_t>(punts.size()));
            const double d = i;
            punts.insert(punts.end(), {{d, d}, {d + 1, d}, {d + 1, d + 1}, {d, d}});
        }
        Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")(
            taula, id, "SHAPE", tipus, parts, p.data(), subparts, s.data(),
            static_cast<int32_t>(punts.size()), punts.data(), nullptr);
    }
    void Obre(const char *taula)
    {
        ASSERT_EQ(ObreCapaSDE(Enllac("l.rel", taula).c_str(), nullptr, 0, &capa), 0);
        oberta = true;
        ASSERT_EQ(PreparaTaulaAtributsSDE(&capa, &bd, nullptr, 0, nullptr, &posicio, &tipus, &amplada), 0);
        ASSERT_EQ(TaulaFuncionsSDE.pSE_stream_create(capa.Connexio.Connexio, &stream), SE_SUCCESS);
    }
    // The sizing with the import's starting counts (or those given).
    int Estima(uint8_t poligons, int32_t mode_inicial = MODE_MIDES_SDE_RECOMPTE,
               const ENVOLUPANT *finestra = nullptr, uint32_t estructura = 0)
    {
        mode = mode_inicial;
        return EstimaMidesImportacioSDE(estructura, stream, &capa, poligons, finestra, nullptr, nullptr,
                                        nullptr, bd, static_cast<uint32_t>(posicio), &n_columnes, &pas,
                                        &n_poligons, &n_arcs, &reserva_pol, &reserva_arc, &interval, &mode,
                                        &n_formes, capacitats);
    }

    CAPA_SDE capa{};
    bool oberta = false;
    BASE_DADES_XP *bd = nullptr;
    uint32_t *tipus = nullptr, amplada = 0, n_columnes = 0;
    int32_t posicio = 0, mode = 0;
    SE_STREAM stream = nullptr;
    uint32_t pas = 0, n_poligons = 1, n_arcs = 0, interval = 0, n_formes = 0, capacitats[2] = {0, 0};
    uint8_t reserva_pol = 9, reserva_arc = 9;
};

TEST_F(MidesImportacioSDE, AreasCountTheirPartsAndSubpartsNilAndNullShapesAreSkipped)
{
    for (int32_t id = 1; id <= 3; id++)
    {
        Fila("GIS.ARE", id);
        Forma("GIS.ARE", id, SG_AREA_SHAPE, 1, 2); // an outer ring and one hole
    }
    Fila("GIS.ARE", 4); // a null shape
    Fila("GIS.ARE", 5);
    Forma("GIS.ARE", 5, SG_NIL_SHAPE, 0, 0);
    Obre("GIS.ARE");
    capa.ReservaEspaiPol = 1;
    EXPECT_EQ(Estima(1), 0);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(mode, MODE_MIDES_SDE_RECOMPTE);
    EXPECT_EQ(n_formes, 3u);
    EXPECT_EQ(n_poligons, 4u);
    EXPECT_EQ(n_arcs, 6u);
    EXPECT_EQ(capacitats[0], 50u);
    EXPECT_EQ(capacitats[1], 50u);
    EXPECT_EQ(pas, 100u);
    EXPECT_EQ(reserva_pol, 1);
    EXPECT_EQ(reserva_arc, 0);
    EXPECT_EQ(interval, 10u);
    // The stream is left closed: the import opens its own query on it.
    EXPECT_EQ(Crides("SE_stream_close"), 1);
    EXPECT_EQ(Creats(SDESTUB_SHAPE), Alliberats(SDESTUB_SHAPE));
    // A second scan adds to the counts of the first.
    EXPECT_EQ(Estima(1), 0);
    EXPECT_EQ(n_formes, 6u);
    EXPECT_EQ(n_poligons, 7u);
    EXPECT_EQ(n_arcs, 12u);
}

TEST_F(MidesImportacioSDE, LinesAddTheirSubpartsAndAnEmptySelectionGivesNothingToImport)
{
    Obre("GIS.LIN");
    EXPECT_EQ(Estima(0), 2);
    EXPECT_EQ(n_arcs, 0u);
    EXPECT_EQ(capacitats[1], 50u);
    EXPECT_EQ(interval, 10u);
    Fila("GIS.LIN", 1);
    Forma("GIS.LIN", 1, SG_MULTI_LINE_SHAPE, 3, 3);
    Fila("GIS.LIN", 2);
    Forma("GIS.LIN", 2, SG_SIMPLE_LINE_SHAPE, 1, 1);
    n_poligons = 0;
    EXPECT_EQ(Estima(0), 0);
    EXPECT_EQ(n_formes, 2u);
    EXPECT_EQ(n_arcs, 4u);
    EXPECT_EQ(n_poligons, 0u);
}

// The status interval follows the digits of the shape count (the scan adds one line to the count
// given); a window gives 10.
TEST_F(MidesImportacioSDE, StatusIntervalFollowsTheShapeCount)
{
    Fila("GIS.LIN", 1);
    Forma("GIS.LIN", 1, SG_LINE_SHAPE, 1, 1);
    Obre("GIS.LIN");
    const struct
    {
        uint32_t formes, interval;
    } casos[] = {{1, 10},     {9, 10},    {10, 100},  {99, 100},      {100, 1000},
                 {999, 1000}, {1000, 10}, {9999, 10}, {123456, 1000}, {1500000, 10000}};
    for (const auto &c : casos)
    {
        n_formes = c.formes - 1;
        n_arcs = 0;
        EXPECT_EQ(Estima(0), 0);
        EXPECT_EQ(n_formes, c.formes);
        EXPECT_EQ(interval, c.interval) << c.formes;
    }
    const ENVOLUPANT finestra{-10, 10, -10, 10};
    n_formes = 123455;
    EXPECT_EQ(Estima(0, MODE_MIDES_SDE_RECOMPTE, &finestra), 0);
    EXPECT_EQ(interval, 10u);
    EXPECT_EQ(Estima(0, MODE_MIDES_SDE_ESTIMACIO, &finestra), 0);
    EXPECT_EQ(interval, 10u);
}

TEST_F(MidesImportacioSDE, FixedEstimateReadsNothing)
{
    Obre("GIS.ARE");
    n_formes = 7;
    n_arcs = 9;
    EXPECT_EQ(Estima(1, MODE_MIDES_SDE_ESTIMACIO), 0);
    EXPECT_EQ(n_formes, 1500000u);
    EXPECT_EQ(n_poligons, 1500001u);
    EXPECT_EQ(n_arcs, 1500001u);
    EXPECT_EQ(capacitats[0], 1500001u);
    EXPECT_EQ(capacitats[1], 1500001u);
    EXPECT_EQ(interval, 100u);
    EXPECT_EQ(mode, MODE_MIDES_SDE_ESTIMACIO);
    EXPECT_EQ(Estima(0, MODE_MIDES_SDE_ESTIMACIO), 0);
    EXPECT_EQ(n_poligons, 0u);
    EXPECT_EQ(n_arcs, 1500000u);
    EXPECT_EQ(Crides("SE_stream_execute") + Crides("SE_stream_fetch") + Crides("SE_shape_create"), 0);
    // The figure the tests lower.
    FixaLimitsImportacioSDE({40, 1000});
    EXPECT_EQ(Estima(1, MODE_MIDES_SDE_ESTIMACIO), 0);
    EXPECT_EQ(n_poligons, 41u);
    EXPECT_EQ(capacitats[0], 50u);
}

TEST_F(MidesImportacioSDE, StructureOnlyTakesTheCountsGiven)
{
    Obre("GIS.ARE");
    EXPECT_EQ(Estima(1, 77, nullptr, 1), 2);
    EXPECT_EQ(mode, 77);
    EXPECT_EQ(capacitats[0], 50u);
    EXPECT_EQ(capacitats[1], 50u);
    EXPECT_EQ(pas, 0u);
    EXPECT_EQ(interval, 0u);
    EXPECT_EQ(reserva_pol, 9);
    EXPECT_EQ(Crides("SE_stream_fetch"), 0);
}

TEST_F(MidesImportacioSDE, RefusedTypesAndLibraryErrorsFailWithTheirMessage)
{
    Fila("GIS.LIN", 1);
    Forma("GIS.LIN", 1, SG_LINE_SHAPE, 1, 1);
    Fila("GIS.LIN", 2);
    Forma("GIS.LIN", 2, SG_POINT_SHAPE, 1, 1);
    Obre("GIS.LIN");
    EXPECT_EQ(Estima(0), 1);
    EXPECT_EQ(mode, 0);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], DonaTextMissatge(7882) + ": 1\n" + DonaTextMissatge(480));
    EXPECT_EQ(Creats(SDESTUB_SHAPE), Alliberats(SDESTUB_SHAPE));
    // A fetch that fails is told, and the counts it cut short are not used.
    Forma("GIS.LIN", 2, SG_LINE_SHAPE, 1, 1);
    KxBuidaCaixesGravadora();
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_fetch", Crides("SE_stream_fetch") + 2, -51);
    EXPECT_EQ(Estima(0), 1);
    EXPECT_EQ(Caixes().size(), 1u);
    KxBuidaCaixesGravadora();
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_shape_get_num_parts", 0, -51);
    EXPECT_EQ(Estima(0), 1);
    EXPECT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Creats(SDESTUB_SHAPE), Alliberats(SDESTUB_SHAPE));
}

TEST(MemoriaImportacioSDE, BytesOfTheArraysInSixtyFourBits)
{
    EXPECT_EQ(EstimaMemoriaImportacioSDE(0, 0, 100, false, false), 10600u);
    EXPECT_EQ(EstimaMemoriaImportacioSDE(1, 10, 100, true, true), 10600u + 880 + 800 + 2400 + 800);
    // The fixed estimate of a polygon layer with heights and ellipsoidal measures stays below the
    // limit; ten times its arcs do not, and do not wrap.
    EXPECT_LT(EstimaMemoriaImportacioSDE(1, 1500001, 1500001, true, true), LIMIT_MEMORIA_IMPORTACIO_SDE);
    EXPECT_EQ(EstimaMemoriaImportacioSDE(1, UINT32_MAX, UINT32_MAX, true, true), 234ull * UINT32_MAX);
}
} // namespace
