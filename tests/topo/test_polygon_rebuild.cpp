// Rebuilds of a polygon layer through a context set by hand: two squares side by side whose
// shared arc is dropped become one polygon carrying the records of both (labels), of the one that
// absorbs the other (elimination), or their values with the area of each part and its share
// (rebuild by value); with no arc dropped, the source polygons are taken as they are.
#include "topo/polygon_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"

#include "dbf/dbf_cells.h"
#include "odbc/condition_sets.h"
#include "odbc/join_values.h"
#include "general/strings.h"
#include "kx_test_full_disk.h"

#include <optional>
#include <sstream>

using namespace kxtopo_prova;

namespace
{
class RefetTest : public TopoTest
{
  protected:
    CONTEXT_CICLAT ctx{};
    uint32_t esquerre = 0, dret = 0, compartit = 0;

    // The source layer: squares [0,10]x[0,10] and [10,20]x[0,10], polygons by the building run;
    // its table: ID_GRAFIC, AREA, NOM, COLOR.
    void SetUp() override
    {
        TopoTest::SetUp();
        EscriuCapa(dir / "a", Nom("a.arc"),
                   FesCapa({{{10, 0}, {10, 10}},
                            {{10, 10}, {0, 10}, {0, 0}, {10, 0}},
                            {{10, 0}, {20, 0}, {20, 10}, {10, 10}}}));
        ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("s.pol").c_str(), Nom("a").c_str(), CREA_POL_SENSE_PENJANTS), 0u);
        FILE *f = fopen((dir / "s.pol").c_str(), "rb");
        CAPCALERA_VECTOR c;
        ASSERT_EQ(LlegeixCapcaleraVector(f, ".pol", &c), 0);
        uint32_t *costats = LlegeixPoligonsDeCadaArc(f, 3, nullptr, true);
        fclose(f);
        esquerre = costats[2 * 1] == 0 ? costats[2 * 1 + 1] : costats[2 * 1];
        dret = costats[2 * 2] == 0 ? costats[2 * 2 + 1] : costats[2 * 2];
        free(costats);
        ASSERT_NE(esquerre, dret);
        EscriuTaula({"A", "red"}, {"B", "blue"});
    }

    // The source table: one record {NOM, COLOR} per polygon for each pair given to it.
    void EscriuTaula(std::vector<std::string> e, std::vector<std::string> d)
    {
        auto camp = [](std::string v, size_t n) { return v + std::string(n - v.size(), ' '); };
        std::vector<std::string> r;
        r.push_back("    0" + std::string(12, ' ') + std::string(10, ' ') + std::string(8, ' '));
        for (uint32_t p = 1; p < 3; p++)
        {
            const std::vector<std::string> &v = p == esquerre ? e : d;
            for (size_t i = 0; i + 1 < v.size(); i += 2)
                r.push_back("    " + std::to_string(p) + "     100.000" + camp(v[i], 10) + camp(v[i + 1], 8));
        }
        EscriuDBF(dir / "sP.dbf",
                  {{"ID_GRAFIC", 'N', 5, 0}, {"AREA", 'N', 12, 3}, {"NOM", 'C', 10, 0}, {"COLOR", 'C', 8, 0}},
                  r);
    }

    void TearDown() override
    {
        Allibera();
        TopoTest::TearDown();
    }

    // The run prepared as the drivers leave it before cycling; `treu` drops the shared arc.
    void Prepara(uint32_t tipus, bool treu)
    {
        ctx = CONTEXT_CICLAT{};
        ctx.tipus_ciclat = tipus;
        ctx.nom_arcs = strdup(Nom("a").c_str());
        ctx.nom_poligons = strdup(Nom("n").c_str());
        ctx.nom_poligons_origen = strdup(Nom("s").c_str());
        ctx.f_arcs = fopen((dir / "a.arc").c_str(), "rb");
        ctx.f_nodes = fopen((dir / "a.nod").c_str(), "rb");
        CAPCALERA_VECTOR ca, cn, cp;
        ASSERT_EQ(LlegeixCapcaleraVector(ctx.f_arcs, ".arc", &ca), 0);
        ASSERT_EQ(LlegeixCapcaleraVector(ctx.f_nodes, ".nod", &cn), 0);
        ctx.n_arcs = ca.n_elements;
        ctx.n_nodes = cn.n_elements;
        ctx.arcs = LlegeixRegistresArcs(ctx.f_arcs, ctx.n_arcs, nullptr, true);
        ctx.nodes = LlegeixRegistresNodes(ctx.f_nodes, ctx.n_nodes, nullptr, true);
        ctx.f_poligons_origen = fopen((dir / "s.pol").c_str(), "rb");
        ASSERT_EQ(LlegeixCapcaleraVector(ctx.f_poligons_origen, ".pol", &cp), 0);
        ctx.n_poligons_origen = cp.n_elements;
        ctx.poligons_arc_origen = reinterpret_cast<uint32_t(*)[2]>(
            LlegeixPoligonsDeCadaArc(ctx.f_poligons_origen, ctx.n_arcs, nullptr, true));
        ctx.poligons_origen =
            LlegeixRegistresPoligons(ctx.f_poligons_origen, cp.n_elements, ctx.n_arcs, nullptr, true);
        ctx.taula_origen = ObreDBFDeFitxer(Nom("sP.dbf").c_str());
        ASSERT_NE(ctx.taula_origen, nullptr);
        BASE_DADES_XP *t = ctx.taula_origen;
        t->IdGrafic = 0;
        t->Camp[0].TipusCampGeoTopo = GEOTOPO_ID_GRAFIC;
        t->Camp[1].TipusCampGeoTopo = GEOTOPO_AREA;
        FILE *f = fopen((dir / "sP.dbf").c_str(), "rb");
        ctx.index_registres_origen =
            IndexaRegistresPerIdGrafic(f, 3, t->nregistres, t->OffsetPrimerRegistre, t->BytesPerRegistre, 1, 5);
        fclose(f);
        ASSERT_NE(ctx.index_registres_origen, nullptr);
        ctx.camp_enllac_dissolucio = static_cast<uint32_t>(-1);
        ctx.camp_dissolucio = static_cast<uint32_t>(-1);
        ASSERT_EQ(PreparaCiclat(&ctx), 0u);
        ctx.n_arcs_amb_costats = ctx.n_arcs;
        for (LLISTA_REGISTRES_CICLAT *l : {&ctx.registres_a, &ctx.registres_b})
        {
            l->n = std::max(DonaMaximRegistresElement(ctx.index_registres_origen, 3), 1u);
            l->buffers = CreaLlistaBuffers(l->n, t->BytesPerRegistre + 1, LLISTA_BUFFERS_BLANCS);
        }
        if (treu)
        {
            ctx.costats[0] = ctx.costats[1] = COSTAT_FORA;
            ctx.n_arcs_actius--;
        }
    }

    // Cycling, then the files: the new layer's table as dbfread gives it.
    std::string Executa()
    {
        EXPECT_EQ(CiclaArcsEnPoligons(&ctx), 0u);
        free(ctx.nodes);
        ctx.nodes = nullptr;
        fclose(ctx.f_nodes);
        fclose(ctx.f_arcs);
        ctx.f_nodes = ctx.f_arcs = nullptr;
        EXPECT_EQ(EscriuFitxerPoligonsCiclat(&ctx), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
        int c = -1;
        std::string s =
            Python("import dbfread\n"
                   "t = dbfread.DBF('" +
                       (dir / "nP.dbf").string() +
                       "', load=True)\n"
                       "print(','.join(f.name for f in t.fields))\n"
                       "for r in t.records: print('|'.join(str(v).strip() for v in r.values()))\n",
                   &c);
        EXPECT_EQ(c, 0) << s;
        return s;
    }

    void Allibera()
    {
        AlliberaCiclat(&ctx);
        free(ctx.nom_arcs);
        free(ctx.nom_poligons);
        free(ctx.nom_poligons_origen);
        free(ctx.arcs);
        free(ctx.nodes);
        free(ctx.poligons);
        free(ctx.poligons_origen);
        free(ctx.poligons_arc_origen);
        free(ctx.index_registres_origen);
        free(ctx.eliminats);
        if (ctx.taula_origen) TancaIAlliberaBDXP(ctx.taula_origen, nullptr, 0);
        for (FILE *f : {ctx.f_arcs, ctx.f_nodes, ctx.f_poligons_origen})
            if (f) fclose(f);
        ctx = CONTEXT_CICLAT{};
    }
};

TEST_F(RefetTest, LabelsKeepTheRecordsOfEveryPart)
{
    Prepara(CICLAT_ETIQUETES, true);
    std::string t = Executa();
    // Polygon 0 had only a blank record: it gets a blank one with its own measures.
    EXPECT_EQ(t, "ID_GRAFIC,AREA,NOM,COLOR\n0|-200.0||\n1|200.0|A|red\n1|200.0|B|blue\n") << t;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RefetTest, EliminationDropsTheRecordsOfEliminatedPolygons)
{
    Prepara(CICLAT_ELIMINACIO, true);
    ctx.eliminats = static_cast<uint32_t(*)[2]>(malloc(sizeof(uint32_t[2])));
    ctx.eliminats[0][0] = dret;
    ctx.eliminats[0][1] = esquerre;
    ctx.n_eliminats = 1;
    std::string t = Executa();
    EXPECT_EQ(t, "ID_GRAFIC,AREA,NOM,COLOR\n0|-200.0||\n1|200.0|A|red\n") << t;
    // The source layer's metadata with the line of the elimination.
    std::string rel = Llegeix(dir / "nP.rel");
    EXPECT_NE(rel.find(Msg(msg_general::Poligons_eliminats_de_s_s, Nom("s"), ".pol")), std::string::npos)
        << rel;
}

TEST_F(RefetTest, RebuildByValueWithAreaOfPartAndShare)
{
    Prepara(4, true);
    ctx.camp_dissolucio = 2; // NOM, a field of the table itself: left out of the new table
    ctx.nom_camp_area_part = strdup("AREA_P");
    ctx.nom_camp_percentatge = strdup("PCT");
    std::string t = Executa();
    free(ctx.nom_camp_area_part);
    free(ctx.nom_camp_percentatge);
    ctx.nom_camp_area_part = ctx.nom_camp_percentatge = nullptr;
    EXPECT_EQ(t, "ID_GRAFIC,N_VERTEXS,PERIMETRE,AREA,N_ARCS,N_POLIG,COLOR,AREA_P,PCT\n"
                 "0|7|60.0|-200.0|2|0||None|100.0\n"
                 "1|7|60.0|200.0|2|1|red|100.0|50.0\n"
                 "1|7|60.0|200.0|2|1|blue|100.0|50.0\n")
        << t;
}

TEST_F(RefetTest, NothingDroppedTakesTheSourcePolygons)
{
    Prepara(4, false);
    ASSERT_EQ(CiclaArcsEnPoligons(&ctx), 0u);
    EXPECT_EQ(ctx.n_poligons, 3u);
    EXPECT_EQ(ctx.llistes_anells, nullptr);
    for (uint32_t a = 0; a < ctx.n_arcs; a++)
    {
        EXPECT_EQ(static_cast<uint32_t>(ctx.costats[2 * a]), ctx.poligons_arc_origen[a][0]);
        EXPECT_EQ(static_cast<uint32_t>(ctx.costats[2 * a + 1]), ctx.poligons_arc_origen[a][1]);
    }
    // The source records are dropped once copied; of each only where its list lies is kept.
    EXPECT_EQ(ctx.poligons_origen, nullptr);
    REGISTRE_POLIGON *origen =
        LlegeixRegistresPoligons(ctx.f_poligons_origen, ctx.n_poligons_origen, ctx.n_arcs, "origen", true);
    ASSERT_NE(origen, nullptr);
    EXPECT_EQ(memcmp(ctx.poligons, origen, 3 * sizeof(REGISTRE_POLIGON)), 0);
    ASSERT_NE(ctx.llistes_origen, nullptr);
    for (uint32_t p = 0; p < 3; p++)
    {
        EXPECT_EQ(ctx.llistes_origen[p][0], origen[p].n_arcs);
        EXPECT_EQ(ctx.llistes_origen[p][1], origen[p].offset_arcs);
    }
    free(origen);
    EXPECT_EQ(ctx.n_costats_usats, 6u);
}

// The shared arc (arc 0) stays or goes as the two squares' values differ or agree.
TEST_F(RefetTest, DissolvingDropsTheArcBetweenEqualValues)
{
    const uint32_t NOM = 2, TOT = static_cast<uint32_t>(-1);
    struct Cas
    {
        std::vector<std::string> e, d;
        uint32_t camp;
        bool treu;
    } casos[] = {
        {{"A", "red"}, {"B", "blue"}, NOM, false},
        {{"A", "red"}, {"A", "blue"}, NOM, true},
        {{"A", "red", "B", "red"}, {"B", "x", "A", "y", "A", "z"}, NOM, true}, // value sets, repeats ignored
        {{"A", "red"}, {"A", "blue"}, TOT, false},
        {{"A", "red"}, {"A", "red"}, TOT, true},
        {{"A", "red"}, {"A", ""}, TOT, false},    // compatible, not equal
        {{"A", "red"}, {}, TOT, false},           // one without records
        {{}, {}, TOT, true},                      // neither has records
        {{"A", "red", "B", "x"}, {"B", "x", "A", "red"}, TOT, true},
        {{"A", "red", "B", "x"}, {"B", "x"}, TOT, false}, // counts differ
    };
    for (const Cas &c : casos)
    {
        Allibera();
        EscriuTaula(c.e, c.d);
        Prepara(4, false);
        ctx.camp_dissolucio = c.camp;
        ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u)
            << c.e.size() << " " << c.d.size() << " " << c.camp << (Caixes().empty() ? "" : Caixes()[0]);
        EXPECT_EQ(ctx.costats[0] == COSTAT_FORA, c.treu) << c.e.size() << " " << c.d.size() << " " << c.camp;
        EXPECT_EQ(ctx.n_arcs_actius, c.treu ? 2u : 3u);
        EXPECT_TRUE(Caixes().empty());
    }
}

TEST_F(RefetTest, DissolvedSquaresBecomeOnePolygon)
{
    EscriuTaula({"A", "red"}, {"A", "blue"});
    Prepara(4, false);
    ctx.camp_dissolucio = 2;
    ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
    std::string t = Executa();
    EXPECT_EQ(t.substr(t.find('\n') + 1), "0|7|60.0|-200.0|2|0|\n1|7|60.0|200.0|2|1|red\n1|7|60.0|200.0|2|1|blue\n")
        << t;
}

// A value that cannot be read must not merge the polygons.
TEST_F(RefetTest, UnreadableValueFailsTheStep)
{
    Prepara(4, false);
    ctx.camp_dissolucio = 2;
    ctx.index_registres_origen[dret].offset = 1u << 30;
    EXPECT_EQ(LlegeixAtributArcsCiclat(&ctx), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Error_lectura_s_Corromput, ctx.taula_origen->NomFitxer)));
    EXPECT_NE(ctx.costats[0], COSTAT_FORA);
}

TEST_F(RefetTest, KindsEightAndFourWithoutDataFlagKeepEveryArc)
{
    for (uint32_t tipus : {uint32_t{CICLAT_ETIQUETES}, 4u})
    {
        Allibera();
        EscriuTaula({"A", "red"}, {"A", "red"});
        Prepara(tipus, false);
        ctx.indicadors = 0x01;
        ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
        EXPECT_EQ(ctx.n_arcs_actius, 3u);
    }
}

TEST_F(RefetTest, EliminationByCriteria)
{
    struct Cas
    {
        uint8_t criteris;
        double llindar;
        uint32_t n_eliminats;
    } casos[] = {
        {ELIMINA_SENSE_DADES, 0, 1},
        {ELIMINA_SENSE_DADES | ELIMINA_PER_AREA, 150, 1},
        {ELIMINA_SENSE_DADES | ELIMINA_PER_AREA, 50, 0},
        {ELIMINA_SENSE_DADES | ELIMINA_PER_AREA | ELIMINA_QUALSEVOL_CRITERI, 50, 1},
        {ELIMINA_PER_AREA_PERIMETRE, 2.4, 0}, // 100 / 40 = 2.5
        {ELIMINA_PER_AREA_PERIMETRE | ELIMINA_SENSE_DADES, 2.6, 1},
    };
    for (const Cas &c : casos)
    {
        Allibera();
        EscriuTaula({"A", "red"}, {"", ""});
        Prepara(CICLAT_ELIMINACIO, false);
        ctx.criteris_eliminacio = c.criteris;
        ctx.llindar_area = ctx.llindar_area_perimetre = c.llindar;
        ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
        ASSERT_EQ(ctx.n_eliminats, c.n_eliminats) << int(c.criteris) << " " << c.llindar;
        if (c.n_eliminats)
        {
            EXPECT_EQ(ctx.eliminats[0][0], dret);
            EXPECT_EQ(ctx.eliminats[0][1], esquerre);
            EXPECT_EQ(ctx.costats[0], COSTAT_FORA);
            EXPECT_EQ(ctx.n_arcs_actius, 2u);
        }
    }
    Allibera();
    Prepara(CICLAT_ELIMINACIO, false);
    EXPECT_EQ(LlegeixAtributArcsCiclat(&ctx), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Cap_criteri_eliminacio)));
}

TEST_F(RefetTest, EliminatedPolygonEndsInItsNeighbour)
{
    EscriuTaula({"A", "red"}, {"", ""});
    Prepara(CICLAT_ELIMINACIO, false);
    ctx.criteris_eliminacio = ELIMINA_SENSE_DADES;
    ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
    std::string t = Executa();
    EXPECT_EQ(t, "ID_GRAFIC,AREA,NOM,COLOR\n0|-200.0||\n1|200.0|A|red\n") << t;
}

TEST_F(RefetTest, AddedEliminatedStaySortedAndGrow)
{
    for (uint32_t p = 600; p > 0; p--)
        ASSERT_EQ(AfegeixEliminat(&ctx, p * 7 % 601, p), 0u);
    ASSERT_EQ(ctx.n_eliminats, 600u);
    EXPECT_EQ(ctx.capacitat_eliminats, 700u);
    for (uint32_t i = 1; i < 600; i++)
        EXPECT_LT(ctx.eliminats[i - 1][0], ctx.eliminats[i][0]);
}

// The run of a rebuild opened by its first step: the source ".pol", its table and the buffers.
class OrigenTest : public RefetTest
{
  protected:
    uint32_t Obre(uint32_t tipus, uint32_t camp, uint32_t enllac = static_cast<uint32_t>(-1))
    {
        const char *cami = ctx.cami_dissolucio, *logic = ctx.cami_logic;
        uint8_t criteris = ctx.criteris_eliminacio;
        ctx = CONTEXT_CICLAT{};
        ctx.cami_dissolucio = cami;
        ctx.cami_logic = logic;
        ctx.criteris_eliminacio = criteris;
        ctx.tipus_ciclat = tipus;
        ctx.nom_arcs = strdup(Nom("a").c_str());
        ctx.nom_poligons = strdup(Nom("n").c_str());
        ctx.nom_poligons_origen = strdup(Nom("s").c_str());
        ctx.f_arcs = fopen((dir / "a.arc").c_str(), "rb");
        ctx.f_nodes = fopen((dir / "a.nod").c_str(), "rb");
        CAPCALERA_VECTOR ca, cn;
        EXPECT_EQ(LlegeixCapcaleraVector(ctx.f_arcs, ".arc", &ca), 0);
        EXPECT_EQ(LlegeixCapcaleraVector(ctx.f_nodes, ".nod", &cn), 0);
        ctx.n_arcs = ca.n_elements;
        ctx.n_nodes = cn.n_elements;
        ctx.arcs = LlegeixRegistresArcs(ctx.f_arcs, ctx.n_arcs, nullptr, true);
        ctx.nodes = LlegeixRegistresNodes(ctx.f_nodes, ctx.n_nodes, nullptr, true);
        ctx.camp_enllac_dissolucio = enllac;
        ctx.camp_dissolucio = camp;
        return AssignaAtributsPoligons(&ctx);
    }
};

TEST_F(OrigenTest, OpensTheSourceAndDissolvesThroughIt)
{
    EscriuTaula({"A", "red"}, {"A", "blue", "A", "green"});
    ASSERT_EQ(Obre(4, 2), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_NE(ctx.taula_origen, nullptr);
    EXPECT_EQ(ctx.n_poligons_origen, 3u);
    EXPECT_EQ(ctx.index_registres_origen[esquerre].n, 1u);
    EXPECT_EQ(ctx.index_registres_origen[dret].n, 2u);
    EXPECT_EQ(ctx.registres_a.n, 2u);
    EXPECT_EQ(ctx.registres_b.n, 2u);
    ASSERT_EQ(PreparaCiclat(&ctx), 0u);
    ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
    EXPECT_EQ(ctx.n_arcs_actius, 2u);
    std::string t = Executa();
    EXPECT_NE(t.find("\n1|"), std::string::npos) << t;
    EXPECT_EQ(t.find("\n2|"), std::string::npos) << t;
}

// The comparison field given as a field path over the source's REL 4 table: the values of each
// polygon come from the value pairs, so equal value sets drop the shared arc and different ones
// keep it; the new table carries the path's values.
TEST_F(OrigenTest, DissolvesByAFieldPath)
{
    struct Cas
    {
        const char *cami;
        uint32_t actius;
    } casos[] = {{"NOM", 2}, {"COLOR", 3}};
    EscriuTaula({"A", "red"}, {"A", "blue", "A", "blue"});
    for (const Cas &c : casos)
    {
        Allibera();
        ctx = CONTEXT_CICLAT{};
        ctx.cami_dissolucio = c.cami;
        ASSERT_EQ(Obre(4, static_cast<uint32_t>(-1)), 0u) << c.cami << (Caixes().empty() ? "" : Caixes()[0]);
        ASSERT_NE(ctx.index_valors_origen, nullptr);
        EXPECT_EQ(ctx.index_valors_origen[dret].NParelles, 2u);
        ASSERT_EQ(PreparaCiclat(&ctx), 0u);
        ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u) << c.cami;
        EXPECT_EQ(ctx.n_arcs_actius, c.actius) << c.cami;
        std::string t = Executa();
        EXPECT_NE(t.find("\n1|"), std::string::npos) << t;
        EXPECT_EQ(t.find("\n2|") == std::string::npos, c.actius == 2) << c.cami << t;
        // The lineage names the field the path reaches.
        std::string rel = Llegeix(dir / "nP.rel");
        EXPECT_NE(rel.find(Msg(msg_general::Poligons_dissolts_camp_s_de_s_s, c.cami, Nom("s"), ".pol")),
                  std::string::npos)
            << rel;
    }
}

// A field path needs the newer table description: an older ".rel" is refused with the result's
// name; a path naming no field fails the opening.
TEST_F(OrigenTest, FieldPathRefusedWithAnOlderRelOrAnUnknownField)
{
    ctx.cami_dissolucio = "NO_HI_ES";
    EXPECT_EQ(Obre(4, static_cast<uint32_t>(-1)), 1u);
    Allibera();
    ReiniciaCaixesMissatge();
    EscriuCadenaINI(nullptr, nullptr, nullptr, (dir / "sP.rel").c_str()); // drops the cached ".rel"
    std::ofstream(dir / "sP.rel", std::ios::binary) << "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n";
    ctx.cami_dissolucio = "NOM";
    EXPECT_EQ(Obre(4, static_cast<uint32_t>(-1)), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Operacio_no_possible_REL1_s, Nom("n.pol")))) << Caixes().size();
    EXPECT_EQ(ctx.valors_dissolucio, nullptr);
}

// An elimination whose logical field is given as a path: the polygon whose value reads as true
// is eliminated into its neighbour; with an older ".rel" the path is refused.
TEST_F(OrigenTest, EliminationByALogicalFieldPath)
{
    EscriuTaula({"T", "red"}, {"F", "blue"});
    ctx.cami_logic = "NOM";
    ctx.criteris_eliminacio = ELIMINA_PER_CAMP_LOGIC;
    ASSERT_EQ(Obre(CICLAT_ELIMINACIO, static_cast<uint32_t>(-1)), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_EQ(PreparaCiclat(&ctx), 0u);
    ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_EQ(ctx.n_eliminats, 1u);
    EXPECT_EQ(ctx.eliminats[0][0], esquerre);
    EXPECT_EQ(ctx.eliminats[0][1], dret);

    Allibera();
    ReiniciaCaixesMissatge();
    EscriuCadenaINI(nullptr, nullptr, nullptr, (dir / "sP.rel").c_str()); // drops the cached ".rel"
    std::ofstream(dir / "sP.rel", std::ios::binary) << "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n";
    ctx.cami_logic = "NOM";
    ctx.criteris_eliminacio = ELIMINA_PER_CAMP_LOGIC;
    EXPECT_EQ(Obre(CICLAT_ELIMINACIO, static_cast<uint32_t>(-1)), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Operacio_no_possible_REL1_s, Nom("n.pol")))) << Caixes().size();
}

TEST_F(OrigenTest, SourceWithPartsOrMissingIsRefused)
{
    EXPECT_EQ(Obre(CICLAT_ARCS, 2), 1u);
    Allibera();
    ReiniciaCaixesMissatge();
    ASSERT_EQ(CanviaIndicadorsCapcaleraPol(Nom("s.pol").c_str(), false, true), 0);
    EXPECT_EQ(Obre(4, 2), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Poligons_multiples_no_refets))) << Caixes().size();
    Allibera();
    fs::remove(dir / "s.pol");
    EXPECT_EQ(Obre(4, 2), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_puc_obrir_s, Nom("s.pol"))));
}

// Polygon count and header flags of a ".pol".
std::pair<uint32_t, uint8_t> CapcaleraPol(const fs::path &p)
{
    FILE *f = fopen(p.c_str(), "rb");
    CAPCALERA_VECTOR c{};
    EXPECT_NE(f, nullptr);
    if (!f) return {0, 0};
    EXPECT_EQ(LlegeixCapcaleraVector(f, ".pol", &c), 0);
    fclose(f);
    return {c.n_elements, c.indicadors};
}

// Kind 4 as the layer rebuild runs it: the polygon without data joins polygon 0, the other keeps
// its number; to a new path, then in place (the source keeps its own "P.rel").
TEST_F(RefetTest, RebuildOfALayerMergesPolygonsWithoutData)
{
    EscriuTaula({"A", "red"}, {"", ""});
    ASSERT_EQ(RefaPoligonsCapa(Nom("n.pol").c_str(), Nom("s.pol").c_str(), 0), 0u)
        << (Caixes().empty() ? "" : Caixes()[0]);
    auto [n, ind] = CapcaleraPol(dir / "n.pol");
    EXPECT_EQ(n, 2u);
    EXPECT_TRUE(ind & 0x40) << int(ind); // an outer ring of polygon 0
    std::string t = Llegeix(dir / "nP.dbf");
    EXPECT_NE(t.find("red"), std::string::npos);
    EXPECT_TRUE(Caixes().empty());

    std::string rel = Llegeix(dir / "sP.rel");
    ASSERT_EQ(RefaPoligonsCapa(nullptr, Nom("s.pol").c_str(), 0), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_EQ(CapcaleraPol(dir / "s.pol").first, 2u);
    EXPECT_EQ(Llegeix(dir / "s.pol"), Llegeix(dir / "n.pol"));
    EXPECT_EQ(Llegeix(dir / "sP.rel"), rel);
    for (auto &e : fs::directory_iterator(dir))
    {
        EXPECT_NE(e.path().filename().string().rfind("TMP", 0), 0u) << e.path();
        // No metadata names the temporary layer.
        if (e.path().extension() == ".rel")
        {
            EXPECT_EQ(Llegeix(e.path()).find("TMP"), std::string::npos) << e.path();
        }
    }
}

// Every polygon has data: nothing is dropped and the new layer is the source's, byte for byte.
TEST_F(RefetTest, RebuildWithoutChangesKeepsThePolygons)
{
    ASSERT_EQ(RefaPoligonsCapa(Nom("n.pol").c_str(), Nom("s.pol").c_str(), 0), 0u)
        << (Caixes().empty() ? "" : Caixes()[0]);
    std::string a = Llegeix(dir / "s.pol"), b = Llegeix(dir / "n.pol");
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.substr(48), b.substr(48));
}

// A source that does not open is told only under the report switch 0x04; a result that cannot be
// created always is.
TEST_F(RefetTest, RebuildRefusesAMissingSourceOrResult)
{
    EXPECT_EQ(RefaPoligonsCapa(Nom("n.pol").c_str(), Nom("x.pol").c_str(), 0x04), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_puc_obrir_s, Nom("x.pol"))));
    KxGravadoraBuida();
    EXPECT_EQ(RefaPoligonsCapa(Nom("n.pol").c_str(), Nom("x.pol").c_str(), 0), 1u);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_FALSE(fs::exists(dir / "n.pol"));
    EXPECT_EQ(RefaPoligonsCapa(Nom("no/n.pol").c_str(), Nom("s.pol").c_str(), 0), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_puc_crear_s, Nom("no/n.pol"))));
}

// Kind 9: same-valued polygons touching at a node become one polygon of two parts; the one
// that touches neither stays apart.
TEST_F(TopoTest, RebuildByNodesJoinsPolygonsTouchingAtANode)
{
    EscriuCapa(dir / "b", Nom("b.arc"),
               FesCapa({{{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}},
                        {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}},
                        {{30, 0}, {40, 0}, {40, 10}, {30, 10}, {30, 0}}}));
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("t.pol").c_str(), Nom("b").c_str(), CREA_POL_SENSE_PENJANTS), 0u);
    ASSERT_EQ(CapcaleraPol(dir / "t.pol").first, 4u);
    EscriuDBF(dir / "tP.dbf",
              {{"ID_GRAFIC", 'N', 5, 0}, {"AREA", 'N', 12, 3}, {"NOM", 'C', 10, 0}, {"COLOR", 'C', 8, 0}},
              {"    0" + std::string(30, ' '), "    1     100.000A         red     ",
               "    2     100.000A         red     ", "    3     100.000A         red     "});
    ASSERT_EQ(RefaPoligonsCapa(Nom("u.pol").c_str(), Nom("t.pol").c_str(), 0x08), 0u)
        << (Caixes().empty() ? "" : Caixes()[0]);
    auto [n, ind] = CapcaleraPol(dir / "u.pol");
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(ind & 0x08) << int(ind);
    // A source of polygons in several parts cannot be rebuilt again.
    EXPECT_EQ(RefaPoligonsCapa(Nom("v.pol").c_str(), Nom("u.pol").c_str(), 0x08), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Poligons_multiples_no_refets)));
}

// A square with a square hole: the measures of the table recomputed from the vertices after they
// were blanked, the layer's files only read.
TEST_F(TopoTest, MeasuresOfTheTableRecomputed)
{
    EscriuCapa(dir / "h", Nom("h.arc"),
               FesCapa({{{0, 0}, {0, 30}, {30, 30}, {30, 0}, {0, 0}}, {{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}}}));
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("q.pol").c_str(), Nom("h").c_str(), CREA_POL_SENSE_PENJANTS), 0u);
    auto taula = [&] {
        int c = -1;
        std::string s = Python("import dbfread\n"
                               "t = dbfread.DBF('" + (dir / "qP.dbf").string() + "', load=True)\n"
                               "for r in t.records: print(r['ID_GRAFIC'], r['N_VERTEXS'], r['PERIMETRE'], r['AREA'])\n",
                               &c);
        EXPECT_EQ(c, 0) << s;
        return s;
    };
    std::string abans = taula();
    BASE_DADES_XP *bd = ObreDBFDeFitxer(Nom("qP.dbf").c_str());
    ASSERT_NE(bd, nullptr);
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    ASSERT_EQ(ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF), 0);
    for (uint32_t p = 0; p < bd->nregistres; p++)
        for (uint32_t c = 1; c < bd->ncamps; c++)
        {
            std::string z(bd->Camp[c].BytesPerCamp - 1, ' ');
            z += '0';
            EscriuCellaDBF(bd, c, p, z.data(), 0);
        }
    TancaIAlliberaBDXP(bd, nullptr, 0);
    ASSERT_NE(taula(), abans);
    fs::permissions(dir / "q.pol", fs::perms::owner_read);
    fs::permissions(dir / "h.arc", fs::perms::owner_read);
    ASSERT_EQ(RecalculaMesuresPoligons(Nom("q.pol").c_str(), static_cast<uint32_t>(-1), nullptr, nullptr), 0)
        << (Caixes().empty() ? "" : Caixes()[0]);
    std::string despres = taula();
    EXPECT_NE(despres.find(" 160.0 800.0"), std::string::npos) << despres;
    EXPECT_NE(despres.find(" 40.0 100.0"), std::string::npos) << despres;
}

// A disk that fills while the new layer is written leaves the source's ".pol" and "P.dbf" whole.
TEST_F(RefetTest, FullDiskInPlaceKeepsTheSource)
{
    EscriuTaula({"A", "red"}, {"", ""});
    std::string pol = Llegeix(dir / "s.pol"), dbf = Llegeix(dir / "sP.dbf");
    uint32_t r;
    {
        KxDiscPle ple(pol.size());
        ASSERT_TRUE(ple.Actiu());
        r = RefaPoligonsCapa(nullptr, Nom("s.pol").c_str(), 0);
    }
    EXPECT_EQ(r, 1u);
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ(Llegeix(dir / "s.pol"), pol);
    EXPECT_EQ(Llegeix(dir / "sP.dbf"), dbf);
    for (auto &e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind("TMP", 0), 0u) << e.path();
}

// The grouping keeps the polygon records in a work file of the temporary folder: no run leaves it
// there, whether the layer is written, the work file cannot be written (the records then stay in
// memory) or the disk fills after it.
TEST_F(RefetTest, RebuildLeavesNoWorkFile)
{
    EscriuTaula({"A", "red"}, {"", ""});
    const rlim_t pol = Llegeix(dir / "s.pol").size();
    struct Cas
    {
        const char *nom;
        rlim_t limit; // 0: none
        uint32_t resultat;
    };
    for (const Cas &c : {Cas{"written", 0, 0u}, Cas{"no room for the work file", 64, 1u},
                         Cas{"disk full after the work file", pol, 1u}})
    {
        SCOPED_TRACE(c.nom);
        uint32_t r;
        {
            std::optional<KxDiscPle> ple;
            if (c.limit)
            {
                ple.emplace(c.limit);
                ASSERT_TRUE(ple->Actiu());
            }
            r = RefaPoligonsCapa(c.limit ? nullptr : Nom("n.pol").c_str(), Nom("s.pol").c_str(), 0);
        }
        EXPECT_EQ(r, c.resultat);
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
        KxGravadoraBuida();
    }
    EXPECT_EQ(CapcaleraPol(dir / "n.pol").first, 2u);
}

// A source described by an older ".rel": the comparison field is checked against the table.
TEST_F(OrigenTest, OlderRelChecksTheField)
{
    std::ofstream(dir / "sP.rel", std::ios::binary) << "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n";
    struct Cas
    {
        uint32_t enllac, camp;
        uint16_t missatge;
    } casos[] = {
        {static_cast<uint32_t>(-1), 99, msg_general::Camp_no_existeix_taula},
        {99, 2, msg_general::Camp_enllac_no_existeix},
        {3, 2, msg_general::Camp_no_es_enllac},
        {static_cast<uint32_t>(-1), 2, 0},
    };
    for (const Cas &c : casos)
    {
        Allibera();
        ReiniciaCaixesMissatge();
        uint32_t r = Obre(4, c.camp, c.enllac);
        EXPECT_EQ(r, c.missatge ? 1u : 0u) << c.enllac << " " << c.camp << (Caixes().empty() ? "" : Caixes()[0]);
        if (c.missatge)
        {
            EXPECT_TRUE(HiHaCaixaQueConte(Msg(c.missatge))) << c.enllac << " " << c.camp;
        }
    }
}

// One square alone: its only neighbour is the outside. Eliminated, it goes to polygon 0; rebuilt,
// nothing is grouped and the result is flagged as holding no polygon of several parts.
TEST_F(TopoTest, SinglePolygonSource)
{
    EscriuCapa(dir / "c", Nom("c.arc"), FesCapa({{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}));
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("k.pol").c_str(), Nom("c").c_str(), CREA_POL_SENSE_PENJANTS), 0u);
    EscriuDBF(dir / "kP.dbf", {{"ID_GRAFIC", 'N', 5, 0}, {"NOM", 'C', 10, 0}},
              {"    0          ", "    1          "});
    CONTEXT_CICLAT ctx{};
    ctx.tipus_ciclat = CICLAT_ELIMINACIO;
    ctx.nom_arcs = strdup(Nom("c").c_str());
    ctx.nom_poligons = strdup(Nom("m").c_str());
    ctx.nom_poligons_origen = strdup(Nom("k").c_str());
    ctx.criteris_eliminacio = ELIMINA_SENSE_DADES;
    FILE *fa = fopen((dir / "c.arc").c_str(), "rb"), *fn = fopen((dir / "c.nod").c_str(), "rb");
    CAPCALERA_VECTOR ca, cn;
    ASSERT_EQ(LlegeixCapcaleraVector(fa, ".arc", &ca), 0);
    ASSERT_EQ(LlegeixCapcaleraVector(fn, ".nod", &cn), 0);
    ctx.n_arcs = ca.n_elements;
    ctx.n_nodes = cn.n_elements;
    ctx.f_arcs = fa;
    ctx.f_nodes = fn;
    ctx.arcs = LlegeixRegistresArcs(fa, ctx.n_arcs, nullptr, true);
    ctx.nodes = LlegeixRegistresNodes(fn, ctx.n_nodes, nullptr, true);
    ASSERT_EQ(AssignaAtributsPoligons(&ctx), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_EQ(PreparaCiclat(&ctx), 0u);
    ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
    ASSERT_EQ(ctx.n_eliminats, 1u);
    EXPECT_EQ(ctx.eliminats[0][0], 1u);
    EXPECT_EQ(ctx.eliminats[0][1], 0u);
    EXPECT_EQ(ctx.n_arcs_actius, 0u);
    EXPECT_EQ(EscriuTaulaPoligonsCiclat(&ctx), 0u);
    EXPECT_TRUE(ctx.indicadors & 0x02);
    AlliberaCiclat(&ctx);
    free(ctx.eliminats);
    free(ctx.nom_arcs);
    free(ctx.nom_poligons);
    free(ctx.nom_poligons_origen);
    free(ctx.arcs);
    free(ctx.nodes);
    free(ctx.poligons);
    fclose(fa);
    fclose(fn);
}

// Kind 2: the arcs whose logical attribute is true, read from the arc layer's own table ("A.dbf"
// beside "A.rel"). Arc 0 is the shared side of the two squares.
class ArcsLogicsTest : public RefetTest
{
  protected:
    // The arc table: ID_GRAFIC, NOM, SEL; one record per arc given a value.
    void EscriuTaulaArcs(const std::vector<std::string> &sel, bool rel4 = false)
    {
        std::vector<std::string> r;
        for (size_t a = 0; a < sel.size(); a++)
            r.push_back("    " + std::to_string(a) + "x    " + sel[a]);
        EscriuDBF(dir / "aA.dbf", {{"ID_GRAFIC", 'N', 5, 0}, {"NOM", 'C', 5, 0}, {"SEL", 'L', 1, 0}}, r);
        // An older ".rel" replaces the layer's own once its metadata has been read (Obre).
        rel_antic = rel4 ? "" : "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n";
        if (rel_capa.empty()) rel_capa = Llegeix(dir / "aA.rel");
        EscriuCadenaINI(nullptr, nullptr, nullptr, (dir / "aA.rel").c_str());
        std::ofstream(dir / "aA.rel", std::ios::binary)
            << rel_capa << (rel4 ? "\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n" : "");
    }
    std::string rel_antic, rel_capa;
    const char *cami = nullptr; // the field as a path, for Obre

    // The run up to the arc choice; the result of PreparaAtributArcsCiclat.
    uint32_t Obre(uint32_t camp, uint32_t enllac = static_cast<uint32_t>(-1), uint32_t tipus = CICLAT_ATRIBUT_ARCS,
                  const char *ordre = nullptr)
    {
        ctx = CONTEXT_CICLAT{};
        std::string rel = (dir / "aA.rel").string();
        if (!rel_antic.empty()) // the layer's metadata back, for PreparaCiclat
        {
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
            std::ofstream(rel, std::ios::binary) << rel_capa;
        }
        ctx.tipus_ciclat = tipus;
        if (ordre) ctx.fitxer_ordre_grup = strdup(ordre);
        ctx.nom_arcs = strdup(Nom("a").c_str());
        ctx.nom_poligons = strdup(Nom("n").c_str());
        ctx.f_arcs = fopen((dir / "a.arc").c_str(), "rb");
        ctx.f_nodes = fopen((dir / "a.nod").c_str(), "rb");
        CAPCALERA_VECTOR ca, cn;
        EXPECT_EQ(LlegeixCapcaleraVector(ctx.f_arcs, ".arc", &ca), 0);
        EXPECT_EQ(LlegeixCapcaleraVector(ctx.f_nodes, ".nod", &cn), 0);
        ctx.n_arcs = ca.n_elements;
        ctx.n_nodes = cn.n_elements;
        ctx.arcs = LlegeixRegistresArcs(ctx.f_arcs, ctx.n_arcs, nullptr, true);
        ctx.nodes = LlegeixRegistresNodes(ctx.f_nodes, ctx.n_nodes, nullptr, true);
        ctx.camp_arcs = camp;
        ctx.camp_enllac_arcs = enllac;
        ctx.cami_arcs = cami;
        EXPECT_EQ(PreparaCiclat(&ctx), 0u);
        if (!rel_antic.empty())
        {
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str()); // the cached metadata forgotten
            std::ofstream(rel, std::ios::binary) << rel_antic;
        }
        return PreparaAtributArcsCiclat(&ctx);
    }

    // As Obre for kind 2 by conditions.
    uint32_t ObreAmbCondicions(CONDICIONS_SELECCIO *condicions)
    {
        std::string rel = (dir / "aA.rel").string();
        if (!rel_antic.empty()) // the layer's metadata back, for PreparaCiclat
        {
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
            std::ofstream(rel, std::ios::binary) << rel_capa;
        }
        ctx.condicions_arcs = condicions;
        ctx.tipus_ciclat = CICLAT_ATRIBUT_ARCS;
        ctx.nom_arcs = strdup(Nom("a").c_str());
        ctx.nom_poligons = strdup(Nom("n").c_str());
        ctx.f_arcs = fopen((dir / "a.arc").c_str(), "rb");
        ctx.f_nodes = fopen((dir / "a.nod").c_str(), "rb");
        CAPCALERA_VECTOR ca, cn;
        EXPECT_EQ(LlegeixCapcaleraVector(ctx.f_arcs, ".arc", &ca), 0);
        EXPECT_EQ(LlegeixCapcaleraVector(ctx.f_nodes, ".nod", &cn), 0);
        ctx.n_arcs = ca.n_elements;
        ctx.n_nodes = cn.n_elements;
        ctx.arcs = LlegeixRegistresArcs(ctx.f_arcs, ctx.n_arcs, nullptr, true);
        ctx.nodes = LlegeixRegistresNodes(ctx.f_nodes, ctx.n_nodes, nullptr, true);
        EXPECT_EQ(PreparaCiclat(&ctx), 0u);
        if (!rel_antic.empty())
        {
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str()); // the cached metadata forgotten
            std::ofstream(rel, std::ios::binary) << rel_antic;
        }
        return PreparaAtributArcsCiclat(&ctx);
    }

    std::vector<bool> Actius() const
    {
        std::vector<bool> v;
        for (uint32_t a = 0; a < ctx.n_arcs; a++)
            v.push_back(ctx.costats[2 * a] != COSTAT_FORA);
        return v;
    }
};

// A value that reads as true keeps the arc; a false or blank value, or an arc without a record,
// drops it; in both layouts of the arc layer's ".rel".
TEST_F(ArcsLogicsTest, LogicalValueChoosesTheArcs)
{
    struct Cas
    {
        std::string valor;
        bool actiu;
    } casos[] = {{"T", true}, {"t", true}, {"S", true},  {"s", true},  {"Y", true},  {"O", true},
                 {"1", true}, {"F", false}, {"f", false}, {"N", false}, {"n", false}, {"0", false},
                 {" ", false}};
    for (bool rel4 : {false, true})
        for (const Cas &c : casos)
        {
            Allibera();
            EscriuTaulaArcs({c.valor, "T", "T"}, rel4);
            ASSERT_EQ(Obre(2), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
            ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
            EXPECT_EQ(Actius(), (std::vector<bool>{c.actiu, true, true})) << "'" << c.valor << "' " << rel4;
            EXPECT_EQ(ctx.n_arcs_actius, c.actiu ? 3u : 2u);
        }
    Allibera();
    EscriuTaulaArcs({"T", "T"});
    ASSERT_EQ(Obre(2), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
    EXPECT_EQ(Actius(), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(Caixes().empty());
}

// The logical field given as a path over a REL 4 arc table chooses the same arcs; an older
// ".rel" refuses the path with the arc layer's name.
TEST_F(ArcsLogicsTest, LogicalFieldPathChoosesTheArcs)
{
    cami = "SEL";
    EscriuTaulaArcs({"F", "T", " "}, true);
    ASSERT_EQ(Obre(static_cast<uint32_t>(-1)), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
    EXPECT_EQ(Actius(), (std::vector<bool>{false, true, false}));
    Allibera();
    ReiniciaCaixesMissatge();
    EscriuTaulaArcs({"T", "T", "T"});
    EXPECT_EQ(Obre(static_cast<uint32_t>(-1)), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Operacio_no_possible_REL1_s, Nom("a.arc")))) << Caixes().size();
}

// An older ".rel" whose link field NOM reaches an associated table: the logical value of each arc
// is read there.
TEST_F(ArcsLogicsTest, LogicalValueThroughALink)
{
    EscriuTaulaArcs({"T", "T", "T"});
    EscriuDBF(dir / "aA.dbf", {{"ID_GRAFIC", 'N', 5, 0}, {"NOM", 'C', 5, 0}, {"SEL", 'L', 1, 0}},
              {"    0k0   T", "    1k1   T", "    2k2   T"});
    EscriuDBF(dir / "v.dbf", {{"CLAU", 'C', 5, 0}, {"VAL", 'L', 1, 0}}, {"k1   T", "k0   F", "k2   T"});
    rel_antic = "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nNOM=Nom\r\nSEL=Sel\r\n[ASSOCIAT]\r\nNomFitxer=v.dbf\r\n"
                "AssociatRel=CLAU\r\nPrincipalRel=NOM\r\nVAL=Valor\r\n";
    ASSERT_EQ(Obre(1, 1), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_EQ(Actius(), (std::vector<bool>{false, true, true}));
    // A field beyond the associated table's.
    Allibera();
    ReiniciaCaixesMissatge();
    EXPECT_EQ(Obre(5, 1), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Camp_no_existeix_taula_associada))) << Caixes().size();
}

// Only kinds 2 and 6 read an arc attribute: any other kind is an internal error of the unit and
// opens nothing.
TEST_F(ArcsLogicsTest, ArcAttributeOfAnotherKindIsAnInternalError)
{
    for (uint32_t tipus : {CICLAT_ARCS, 4, CICLAT_ELIMINACIO})
    {
        Allibera();
        ReiniciaCaixesMissatge();
        ctx.tipus_ciclat = tipus;
        EXPECT_EQ(PreparaAtributArcsCiclat(&ctx), 1u) << tipus;
        EXPECT_TRUE(HiHaCaixaQueConte("arc_table")) << tipus;
        EXPECT_EQ(ctx.taula_arcs, nullptr);
    }
}

// Without the shared side the two squares are traced as one polygon of area 200.
TEST_F(ArcsLogicsTest, DroppedArcMergesTheSquares)
{
    EscriuTaulaArcs({"F", "T", "T"});
    ASSERT_EQ(Obre(2), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
    ASSERT_EQ(CiclaArcsEnPoligons(&ctx), 0u);
    ASSERT_EQ(ctx.n_poligons, 2u);
    EXPECT_DOUBLE_EQ(ctx.poligons[1].area, 200.0);
}

// The lineage of the new layer names the arc field, by its name or by the path text.
TEST_F(ArcsLogicsTest, LineageNamesTheArcField)
{
    for (const char *per_cami : {static_cast<const char *>(nullptr), "SEL"})
    {
        Allibera();
        cami = per_cami;
        EscriuTaulaArcs({"F", "T", "T"}, true);
        ASSERT_EQ(Obre(per_cami ? static_cast<uint32_t>(-1) : 2), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
        ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
        ASSERT_EQ(CiclaArcsEnPoligons(&ctx), 0u);
        free(ctx.nodes);
        ctx.nodes = nullptr;
        fclose(ctx.f_nodes);
        fclose(ctx.f_arcs);
        ctx.f_nodes = ctx.f_arcs = nullptr;
        ASSERT_EQ(EscriuFitxerPoligonsCiclat(&ctx), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
        std::string rel = Llegeix(dir / "nP.rel");
        EXPECT_NE(rel.find(Msg(msg_general::Poligons_arcs_camp_s_de_s_s, "SEL", Nom("a"), ".arc")),
                  std::string::npos)
            << rel;
    }
}

// A field the table lacks, an arc layer without a table and a table without ID_GRAFIC are refused
// with their message and release cleanly.
TEST_F(ArcsLogicsTest, MissingFieldOrTableIsRefused)
{
    EscriuTaulaArcs({"T", "T", "T"});
    EXPECT_EQ(Obre(9), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Camp_no_existeix_taula)));

    Allibera();
    ReiniciaCaixesMissatge();
    rel_antic = "[PRINCIPAL]\r\nIdGrafic=CODI\r\n";
    EXPECT_EQ(Obre(2), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Camp_IdGrafic_no_trobat)));

    Allibera();
    ReiniciaCaixesMissatge();
    fs::remove(dir / "aA.dbf");
    EXPECT_EQ(Obre(2), 1u);
    EXPECT_FALSE(Caixes().empty());
}

// Elimination that may merge only across arcs whose logical field is true: the polygon without
// data (right square) goes to its neighbour across the shared arc, to polygon 0 across its own
// outer arc when the shared one is forbidden, and stays when both are.
TEST_F(ArcsLogicsTest, EliminationMergesOnlyAcrossAllowedArcs)
{
    struct Cas
    {
        std::vector<std::string> sel;
        uint32_t n_eliminats, absorbent, arc_treta;
    } casos[] = {
        {{"T", "T", "T"}, 1, 1, 0},
        {{"F", "T", "T"}, 1, 0, 2},
        {{"F", "T", "F"}, 0, 0, 0},
        {{"F", "T"}, 0, 0, 0}, // arc 2 without a record is closed too
    };
    // The allowing field by index, then as a path.
    for (bool per_cami : {false, true})
    for (const Cas &c : casos)
    {
        Allibera();
        EscriuTaula({"A", "red"}, {"", ""});
        EscriuTaulaArcs(c.sel, true);
        Prepara(CICLAT_ELIMINACIO, false);
        ctx.criteris_eliminacio = ELIMINA_SENSE_DADES;
        ctx.opcions_fusio = ELIMINA_FUSIO_ARCS_LOGICS;
        ctx.camp_enllac_arc_fusio = static_cast<uint32_t>(-1);
        ctx.camp_arc_fusio = per_cami ? static_cast<uint32_t>(-1) : 2;
        ctx.cami_arc_fusio = per_cami ? "SEL" : nullptr;
        ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
        ASSERT_EQ(ctx.n_eliminats, c.n_eliminats) << c.sel[0] << c.sel.size() << per_cami;
        EXPECT_EQ(ctx.arcs_fusio, nullptr);
        if (c.n_eliminats)
        {
            EXPECT_EQ(ctx.eliminats[0][0], dret);
            EXPECT_EQ(ctx.eliminats[0][1], c.absorbent ? esquerre : 0u);
            EXPECT_EQ(ctx.costats[2 * c.arc_treta], COSTAT_FORA);
        }
        EXPECT_EQ(ctx.n_arcs_actius, 3u - c.n_eliminats);
    }
    EXPECT_TRUE(Caixes().empty());

    // A field the arc table lacks fails the step.
    Allibera();
    EscriuTaula({"A", "red"}, {"", ""});
    EscriuTaulaArcs({"T", "T", "T"}, true);
    Prepara(CICLAT_ELIMINACIO, false);
    ctx.criteris_eliminacio = ELIMINA_SENSE_DADES;
    ctx.opcions_fusio = ELIMINA_FUSIO_ARCS_LOGICS;
    ctx.camp_enllac_arc_fusio = static_cast<uint32_t>(-1);
    ctx.camp_arc_fusio = 9;
    EXPECT_EQ(LlegeixAtributArcsCiclat(&ctx), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Camp_no_existeix_taula)));
    EXPECT_EQ(ctx.n_arcs_actius, 3u);
}

// Kind 6: the distinct values of the arc field, ranked in sorted order or by "ORDRE_GRUP" (keys 1,
// 2 and 4: the reading stops after 2, so the value of key 4 keeps the unnamed rank), and the
// {arc, rank} of every non-blank value.
TEST_F(ArcsLogicsTest, GroupValuesRankedByTheirOrder)
{
    EscriuTaulaArcs({"T", "T", "T"}, true);
    EscriuDBF(dir / "aA.dbf", {{"ID_GRAFIC", 'N', 5, 0}, {"USOS", 'C', 6, 0}},
              {"    0prat  ", "    1bosc  ", "    1aigua ", "    2      "});
    std::ofstream(dir / "ordre.ini", std::ios::binary)
        << "[ORDRE_GRUP]\r\nAtribut1=prat\r\nAtribut2=bosc\r\nAtribut4=aigua\r\n";
    struct Cas
    {
        const char *ordre;
        std::vector<std::string> valors_per_rang;
        std::vector<std::pair<uint32_t, uint32_t>> arcs;
    } casos[] = {
        {nullptr, {"", "aigua", "bosc", "prat"}, {{1, 1}, {1, 2}, {0, 3}}},
        {"ordre.ini", {"", "aigua", "prat", "bosc"}, {{1, 1}, {0, 2}, {1, 3}}},
    };
    // The field by index, then as a path.
    for (const char *per_cami : {static_cast<const char *>(nullptr), "USOS"})
    for (const Cas &c : casos)
    {
        Allibera();
        cami = per_cami;
        ASSERT_EQ(Obre(per_cami ? static_cast<uint32_t>(-1) : 1, static_cast<uint32_t>(-1), CICLAT_GRUPS,
                       c.ordre ? Nom(c.ordre).c_str() : nullptr),
                  0u)
            << (Caixes().empty() ? "" : Caixes()[0]);
        ASSERT_EQ(ctx.n_valors, c.valors_per_rang.size());
        std::vector<std::string> valors;
        for (uint32_t r = 0; r < ctx.n_valors; r++)
        {
            EXPECT_EQ(ctx.ordre_valors[r][0], r);
            valors.push_back(ctx.textos_valors[ctx.ordre_valors[r][1]]);
        }
        EXPECT_EQ(valors, c.valors_per_rang) << (c.ordre ? c.ordre : "");
        std::vector<std::pair<uint32_t, uint32_t>> arcs;
        for (uint32_t i = 0; i < ctx.n_arcs_grup; i++)
            arcs.emplace_back(ctx.arcs_grup[i][0], ctx.arcs_grup[i][1]);
        EXPECT_EQ(arcs, c.arcs) << (per_cami ? "path" : "field");
        EXPECT_STREQ(ctx.camp_grup.NomCamp, "USOS");
    }
    EXPECT_TRUE(Caixes().empty());
}

// Kind 2 by conditions over the arc table: only the arcs whose records they select stay; a set
// that selects no arc is refused with 7119.
TEST_F(ArcsLogicsTest, ConditionsChooseTheArcs)
{
    EscriuTaulaArcs({"T", "F", "T"}, true);
    struct Cas
    {
        int32_t camp;
        uint8_t operador;
        const char *valor;
        std::vector<bool> actius;
    } casos[] = {
        {0, GT, "0", {false, true, true}}, // ID_GRAFIC > 0
        {1, EQ, "x", {true, true, true}},  // NOM is "x" in every record
        {1, EQ, "z", {}},
    };
    for (const Cas &c : casos)
    {
        Allibera();
        ReiniciaCaixesMissatge();
        CONDICIONS_SELECCIO condicions{};
        condicions.Condicio[0].Taula = -1;
        condicions.Condicio[0].Camp = c.camp;
        condicions.Condicio[0].Operador = c.operador;
        condicions.Condicio[0].Valor = strdup(c.valor);
        ctx.condicions_arcs = &condicions;
        uint32_t r = ObreAmbCondicions(&condicions);
        if (!c.actius.empty())
        {
            ASSERT_EQ(r, 0u) << (Caixes().empty() ? "" : Caixes()[0]);
            ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
            EXPECT_EQ(Actius(), c.actius);
        }
        else
        {
            EXPECT_EQ(r, 1u);
            EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Cap_arc_per_ciclar)));
        }
        ctx.condicions_arcs = nullptr;
        AlliberaCondicions(&condicions, 1);
    }
}

// Kind 2 by conditions that name their fields as paths over a REL 4 arc table, alone or beside a
// condition given by field number: the same arcs as the field conditions; a name that is no field
// fails; an older ".rel" refuses the paths with the arc layer's name. The set stays as given.
TEST_F(ArcsLogicsTest, ConditionsNamingFieldPathsChooseTheArcs)
{
    struct COND
    {
        const char *nom; // null: by field number
        int32_t camp;
        uint8_t operador;
        const char *valor;
    };
    struct Cas
    {
        std::vector<COND> condicions; // joined by AND
        bool rel4;
        std::vector<bool> actius; // empty: refused
        std::string missatge;
    } casos[] = {
        {{{"NOM", -4, EQ, "x"}}, true, {true, true, true}, ""},
        {{{"ID_GRAFIC", -4, GT, "0"}, {"SEL", -4, EQ, "T"}}, true, {false, false, true}, ""},
        {{{nullptr, 0, GT, "0"}, {"SEL", -4, EQ, "T"}}, true, {false, false, true}, ""},
        {{{"SEL", -4, EQ, "T"}, {nullptr, 0, LT, "2"}}, true, {true, false, false}, ""},
        {{{"NOM", -4, EQ, "z"}}, true, {}, Msg(msg_general::Cap_arc_per_ciclar)},
        {{{"NOM", -4, EQ, "x"}}, false, {}, Msg(msg_general::Operacio_no_possible_REL1_s, Nom("a.arc"))},
    };
    for (const Cas &c : casos)
    {
        Allibera();
        ReiniciaCaixesMissatge();
        EscriuTaulaArcs({"T", "F", "T"}, c.rel4);
        CONDICIONS_SELECCIO condicions{};
        for (size_t i = 0; i < c.condicions.size(); i++)
        {
            CONDICIO_SELECCIO &k = condicions.Condicio[i];
            k.Taula = c.condicions[i].nom ? -4 : -1;
            k.Camp = c.condicions[i].camp;
            k.NomCamp = c.condicions[i].nom ? strdup(c.condicions[i].nom) : nullptr;
            k.Operador = c.condicions[i].operador;
            k.Valor = strdup(c.condicions[i].valor);
            if (i > 0) condicions.Nexe[i - 1] = NEXE_AND;
        }
        uint32_t r = ObreAmbCondicions(&condicions);
        const std::string nom = c.condicions[0].nom ? c.condicions[0].nom : "#";
        if (!c.actius.empty())
        {
            ASSERT_EQ(r, 0u) << nom << (Caixes().empty() ? "" : Caixes()[0]);
            ASSERT_EQ(LlegeixAtributArcsCiclat(&ctx), 0u);
            EXPECT_EQ(Actius(), c.actius) << nom << " " << c.condicions.size();
        }
        else
        {
            EXPECT_EQ(r, 1u) << nom;
            EXPECT_TRUE(HiHaCaixaQueConte(c.missatge)) << nom << (Caixes().empty() ? "" : Caixes()[0]);
        }
        for (size_t i = 0; i < c.condicions.size(); i++)
        {
            EXPECT_EQ(condicions.Condicio[i].NomCamp != nullptr, c.condicions[i].nom != nullptr);
            EXPECT_EQ(condicions.Condicio[i].Acces.n_passos, 0u);
        }
        ctx.condicions_arcs = nullptr;
        AlliberaCondicions(&condicions, 1);
    }
    // A name that is no field of the arc table.
    Allibera();
    ReiniciaCaixesMissatge();
    EscriuTaulaArcs({"T", "F", "T"}, true);
    CONDICIONS_SELECCIO condicions{};
    condicions.Condicio[0] = {-4, -4, {}, strdup("CAP"), strdup("x"), EQ};
    EXPECT_EQ(ObreAmbCondicions(&condicions), 1u);
    EXPECT_FALSE(Caixes().empty());
    ctx.condicions_arcs = nullptr;
    AlliberaCondicions(&condicions, 1);
}

// A numeric arc field holding a text that is no number (as stars written over a value too wide):
// the distinct values leave it out, so it is found among none of them and the grouping fails with
// 486, also when 0 is one of the values (it is never taken for 0); in both layouts.
TEST_F(ArcsLogicsTest, GroupValueThatIsNoNumberIsRefused)
{
    for (bool rel4 : {true, false})
        for (const char *altre : {"    1", "    0"})
        {
            Allibera();
            ReiniciaCaixesMissatge();
            EscriuTaulaArcs({"T", "T", "T"}, rel4);
            EscriuDBF(dir / "aA.dbf", {{"ID_GRAFIC", 'N', 5, 0}, {"USOS", 'N', 5, 0}},
                      {"    0    2", "    1*****", std::string("    2") + altre});
            EXPECT_EQ(Obre(1, static_cast<uint32_t>(-1), CICLAT_GRUPS), 1u) << altre << rel4;
            EXPECT_TRUE(HiHaCaixaQueConte("arc_table")) << altre << (Caixes().empty() ? "" : Caixes()[0]);
        }
    // The same table without the stars groups every arc.
    Allibera();
    ReiniciaCaixesMissatge();
    EscriuTaulaArcs({"T", "T", "T"}, true);
    EscriuDBF(dir / "aA.dbf", {{"ID_GRAFIC", 'N', 5, 0}, {"USOS", 'N', 5, 0}}, {"    0    2", "    1    0", "    2    0"});
    ASSERT_EQ(Obre(1, static_cast<uint32_t>(-1), CICLAT_GRUPS), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    EXPECT_EQ(ctx.n_arcs_grup, 3u);
}

// A table in a DOS code page: the arcs' texts are found among the distinct values, which come
// converted.
TEST_F(ArcsLogicsTest, GroupValuesOfAnOemTable)
{
    EscriuTaulaArcs({"T", "T", "T"}, true);
    EscriuDBF(dir / "aA.dbf", {{"ID_GRAFIC", 'N', 5, 0}, {"USOS", 'C', 6, 0}},
              {"    0cam\xa1  ", "    1prat  ", "    2cam\xa1  "});
    {
        std::fstream f(dir / "aA.dbf", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(29);
        f.put('\x02'); // code page 850
    }
    ASSERT_EQ(Obre(1, static_cast<uint32_t>(-1), CICLAT_GRUPS), 0u) << (Caixes().empty() ? "" : Caixes()[0]);
    ASSERT_EQ(ctx.n_valors, 2u);
    EXPECT_STREQ(ctx.textos_valors[0], "cam\xed");
    ASSERT_EQ(ctx.n_arcs_grup, 3u);
    EXPECT_EQ(ctx.arcs_grup[0][1], ctx.arcs_grup[1][1]);
}
} // namespace
