// Loading input layers into the line store: arc files (and the arcs of a polygon layer), point and
// node files, ".vec" texts with their labels, shapefiles written by pyshp and by shapelib's tools;
// origins and heights; and the failures a user's files can cause.
#include "helpers/topo_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "topo/line_loading.h"
#include "vector/topology_records.h"

#include <cmath>

using namespace kxtopo_prova;

namespace
{
// Each test fills the one store m in two steps: Obre opens the layers, then
// CarregaCapesEntradaLinies loads them and returns 0, or 1 on failure. The helpers copy a line's
// vertices, heights and origins out of the store's shared arrays into vectors, which EXPECT_EQ can
// compare and print. Obre overwrites m.capes, so a test that loads more than once must first
// release the store and set m back to MAGATZEM_LINIES{}. Options, layer types and height fields
// have to be set before the load that reads them.
class LineLoadingTest : public CapesTopoTest
{
  protected:
    MAGATZEM_LINIES m{};

    void SetUp() override
    {
        CapesTopoTest::SetUp();
        // Setting m back to MAGATZEM_LINIES{} clears this tolerance too, so the loops that check
        // vertices or sides set it again on every round.
        m.tolerancies.precisio = 1e-5f;
    }
    void TearDown() override
    {
        // GoogleTest also runs TearDown after a failed ASSERT, so whatever a test had loaded up to
        // that point is released here.
        AlliberaMagatzemLinies(&m);
        CapesTopoTest::TearDown();
    }

    // Opens the layers of the store; false when one failed to open.
    bool Obre(const std::vector<std::string> &fitxers, uint8_t geometria = GEOMETRIA_LINIES)
    {
        // The count is set before any layer is opened, so a store whose opening stopped halfway
        // still covers the layers already open when it is released.
        m.n_capes = static_cast<uint32_t>(fitxers.size());
        // calloc zeroes the array: the entries after a layer that failed to open hold null
        // pointers, not garbage, when the store is released.
        m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(fitxers.size(), sizeof(CAPA_ENTRADA_LINIES)));
        for (size_t i = 0; i < fitxers.size(); i++)
        {
            if (ObreCapaEntradaLinies(&m.capes[i], Nom(fitxers[i]).c_str(), 1)) return false;
            // One geometry goes to all the layers of the call. A test that needs another layer
            // type or a clipping layer changes m.capes after Obre returns.
            m.capes[i].geometria = geometria;
        }
        return true;
    }

    std::vector<PUNT_2D> Vertexs(uint32_t i) const
    {
        // A null pointer from the store gives an empty vector, so a line without vertices fails a
        // size check instead of crashing the test.
        const PUNT_2D *v = DonaVertexsLinia(&m, &m.linies[i]);
        return v ? std::vector<PUNT_2D>(v, v + m.linies[i].n_vertexs) : std::vector<PUNT_2D>();
    }
    std::vector<double> Alcades(uint32_t i) const
    {
        const double *z = DonaAlcadesLinia(&m, &m.linies[i]);
        // The count comes from NombreAlcadesLinia and not from n_vertexs, because a line can hold
        // more than one height per vertex.
        return z ? std::vector<double>(z, z + NombreAlcadesLinia(&m.linies[i])) : std::vector<double>();
    }
    std::vector<uint32_t> Posicions(uint32_t i) const
    {
        std::vector<uint32_t> r;
        // The loop is bounded by n_origens, so a line without origins gives an empty vector and
        // its origin pointer is never asked for.
        for (uint32_t j = 0; j < m.linies[i].n_origens; j++)
            r.push_back(DonaOrigensLinia(&m, &m.linies[i])[j].posicio);
        return r;
    }
    std::string NomsCamps() const
    {
        std::string s;
        // Without a result table the condition fails at once and the string stays empty; the names
        // are otherwise joined by single spaces in field order.
        for (uint32_t i = 0; m.taula_resultat && i < m.taula_resultat->ncamps; i++)
            s += std::string(i ? " " : "") + m.taula_resultat->Camp[i].NomCamp;
        return s;
    }

    // A shapefile written by pyshp from the body given (the writer `w` is open on `nom`).
    bool Shapefile(const std::string &nom, const std::string &cos)
    {
        // Starting from -1, the helper reports success only when Python has stored an exit code of
        // 0.
        int codi = -1;
        // The script gives every file a text field NOM of 8 characters, so the body has to write
        // one record per shape. The last close acts on whatever `w` is then, which lets a body
        // close its writer and open a second one.
        Python("import shapefile\nw = shapefile.Writer(r'" + (dir / nom).string() +
                   "')\nw.field('NOM', 'C', 8)\n" + cos + "w.close()\n",
               {}, &codi);
        return codi == 0;
    }
};

bool Iguals(const PUNT_2D &a, double x, double y)
{
    // The comparison is exact on purpose: a tolerance would let 10 pass for 10.000001, the very
    // difference the true end point is about.
    return a.x == x && a.y == y;
}
} // namespace

TEST_F(LineLoadingTest, ArcsWithTheirRecordsHeightsAndTrueEnds)
{
    m.opcions = OPCIO_LINIES_ARCS;
    ASSERT_TRUE(Obre({"xarxa.arc"}));
    ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    ASSERT_EQ(3u, m.n_linies);
    // The last two vertices coincide: the line keeps its true end point.
    std::vector<PUNT_2D> v = Vertexs(0);
    ASSERT_EQ(3u, v.size());
    EXPECT_TRUE(Iguals(v[2], 10.000001, 0));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), Alcades(1));
    EXPECT_TRUE(Alcades(0).empty());
    EXPECT_NE(0u, m.opcions & OPCIO_LINIES_AMB_Z);
    // One origin per record of the arc: header 129 bytes, records of 20.
    EXPECT_EQ((std::vector<uint32_t>{129}), Posicions(0));
    EXPECT_EQ((std::vector<uint32_t>{149, 169}), Posicions(1));
    EXPECT_TRUE(Posicions(2).empty());
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(i, m.linies[i].num_carrega);
    // An arc result starts with five fields of its own, at indexes 0 to 4, so the first field
    // transferred from the input lands at index 5.
    EXPECT_EQ("ID_GRAFIC N_VERTEXS LONG_ARC NODE_INI NODE_FI NOM VAL", NomsCamps());
    // The first field of the input gets no column in the result; the next two go to 5 and 6, where
    // NOM and VAL stand in the list above.
    EXPECT_EQ(CAMP_NO_TRANSFERIT, m.capes[0].mapa_camps[0]);
    EXPECT_EQ(5u, m.capes[0].mapa_camps[1]);
    EXPECT_EQ(6u, m.capes[0].mapa_camps[2]);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LineLoadingTest, ThePointComparisonOrThePlainDistanceDropsRepeatedVertices)
{
    // Within 1e-5 in x but apart in y: the sweep's comparison keeps them, the plain distance too.
    Escriu(dir / "r.vec", "1 4\r\n0 0\r\n0.000004 0.000004\r\n0.000004 5\r\n1 5\r\n0 0\r\n");
    for (OPCIONS_LINIES o : {OPCIO_LINIES_ARCS, OPCIO_LINIES_ARCS | OPCIO_LINIES_PARELLES})
    {
        SCOPED_TRACE(o);
        // Release comes before the reset: assigning an empty store first would lose the pointers
        // to the arrays of the round before. On the first round the store is still empty.
        AlliberaMagatzemLinies(&m);
        m = MAGATZEM_LINIES{};
        m.tolerancies.precisio = 1e-5f;
        m.opcions = o;
        ASSERT_TRUE(Obre({"r.vec"}));
        ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_NOMES_GEOMETRIA));
        ASSERT_EQ(1u, m.n_linies);
        // Of the four vertices the second goes, as it lies 0.000004 from the first in both axes,
        // under the tolerance of 1e-5. The third shares its x with the second but is about 5 away
        // in y, so it stays, and both comparisons end with three.
        EXPECT_EQ(3u, m.linies[0].n_vertexs);
    }
}

TEST_F(LineLoadingTest, ArcsOfAPolygonLayerBySide)
{
    struct
    {
        OPCIONS_LINIES opcio;
        // One flag byte is expected per loaded line, in load order, so the length of the list is
        // also the expected number of lines: two for the first option, three for the second, whose
        // middle arc has neither side flag.
        std::vector<uint8_t> indicadors;
    } casos[] = {{OPCIO_LINIES_VORA_UNIVERSAL, {LINIA_COSTAT_1, LINIA_COSTAT_2}},
                 {OPCIO_LINIES_TOTS_ARCS_POL, {LINIA_COSTAT_2, 0, LINIA_COSTAT_1}}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.opcio);
        AlliberaMagatzemLinies(&m);
        m = MAGATZEM_LINIES{};
        m.tolerancies.precisio = 1e-5f;
        m.opcions = OPCIO_LINIES_ARCS | c.opcio;
        ASSERT_TRUE(Obre({"pol.pol"}));
        // Opening a polygon layer for its arcs leaves an arc layer in the store: both the type and
        // the name are those of the arc layer, \"vores\", and no longer those of pol.pol.
        EXPECT_EQ(TIPUS_CAPA_ARC, m.capes[0].tipus);
        EXPECT_STREQ(Nom("vores").c_str(), m.capes[0].nom);
        ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
        ASSERT_EQ(c.indicadors.size(), m.n_linies);
        for (uint32_t i = 0; i < m.n_linies; i++)
            EXPECT_EQ(c.indicadors[i], m.linies[i].indicadors) << i;
    }
}

TEST_F(LineLoadingTest, SidesOfSelfContainedPolygonsComeFromTheirArcLists)
{
    // Flags 0x08 and 0x20 without 0x01: the lists say which polygon each arc belongs to.
    // A polygon file of n arcs whose polygon 1 lists arcs 1 and 0.
    const std::string programa = "import struct, sys\n"
                                 "def pol(nom, n_arcs):\n"
                                 "    base = 48 + 8 * n_arcs + 128\n"
                                 "    h = b'POL 1.1' + struct.pack('<B4dII', 0x28, 0, 1, 0, 1, 1, 0)\n"
                                 "    sides = struct.pack('<%dI' % (2 * n_arcs), *([7] * (2 * n_arcs)))\n"
                                 "    rec0 = struct.pack('<4dIIIIdd', 0, 1, 0, 1, 0, 1, 1, base, 0, 0)\n"
                                 "    rec1 = struct.pack('<4dIIIIdd', 0, 1, 0, 1, 2, 1, 1, base, 0, 0)\n"
                                 "    lst = struct.pack('<BIBI', 1, 1, 3, 0) + b'\\0' * 6\n"
                                 "    open(nom, 'wb').write(h + sides + rec0 + rec1 + lst)\n"
                                 "pol(sys.argv[1], 2)\n"
                                 "pol(sys.argv[2], 1)\n";
    // The script puts the arc lists at `base`: 48 bytes of header, 8 per arc for its two sides,
    // and two polygon records of 64 bytes. That is 48 + 16 + 128 = 192 for a.pol and 184 for
    // b.pol.
    int codi = -1;
    Python(programa, {(dir / "a.pol").string(), (dir / "b.pol").string()}, &codi);
    ASSERT_EQ(0, codi);
    FILE *f = ObreFitxer(Nom("a.pol").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // The array returned belongs to the caller, who frees it, and holds two values per arc, so two
    // arcs give four.
    uint32_t *costats = LlegeixCostatsArcsPoligons(f, 2, nullptr, 2, 0x28);
    fclose(f);
    ASSERT_NE(nullptr, costats);
    // The file stores 7 for every side, a value that must not come back: the ones can only have
    // been taken from the list of polygon 1.
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 1}), std::vector<uint32_t>(costats, costats + 4));
    free(costats);
    // An arc number beyond the arc count is refused, never used as an index.
    f = ObreFitxer(Nom("b.pol").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // b.pol has a single arc, number 0, but its list still names arc 1, so the whole read fails
    // and there is nothing to free.
    EXPECT_EQ(nullptr, LlegeixCostatsArcsPoligons(f, 1, nullptr, 2, 0x28));
    fclose(f);
}

TEST_F(LineLoadingTest, PointsWithHeightsAndAHeightField)
{
    m.opcions = OPCIO_LINIES_PUNTS;
    ASSERT_TRUE(Obre({"punts.pnt"}, GEOMETRIA_PUNTS));
    // This has to stand between the two calls: Obre allocates the layer, and the load reads the
    // field number to add that field's value to each point's heights.
    m.capes[0].camp_alcada = 1;
    ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    ASSERT_EQ(3u, m.n_linies);
    // A point takes no place in the shared vertex array. Its position is its envelope, with
    // minimum and maximum equal, which is why the coordinates are read from there.
    EXPECT_EQ(nullptr, m.vertexs);
    EXPECT_DOUBLE_EQ(2.0, m.linies[1].envolupant.MinX);
    EXPECT_DOUBLE_EQ(2.0, m.linies[1].envolupant.MaxY);
    // A point result has only ID_GRAFIC before the transferred fields, against the five of an arc
    // result.
    EXPECT_EQ("ID_GRAFIC COTA", NomsCamps());
    // Each point's heights, then the value of COTA.
    EXPECT_EQ((std::vector<double>{7.5, 7.5}), Alcades(0));
    EXPECT_EQ((std::vector<double>{1, 2, 1}), Alcades(1));
    // A single value means that the third point has no height of its own; the 0 comes from the
    // field.
    EXPECT_EQ((std::vector<double>{0}), Alcades(2));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LineLoadingTest, NodesAtTheEndsOfTheirArcs)
{
    m.opcions = OPCIO_LINIES_PUNTS;
    ASSERT_TRUE(Obre({"xarxa.arc"}, GEOMETRIA_PUNTS));
    // The file is opened as an arc layer and only the type is changed, so the load takes the nodes
    // of xarxa.arc in place of its arcs.
    m.capes[0].tipus = TIPUS_CAPA_NOD;
    ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_NOMES_GEOMETRIA));
    ASSERT_EQ(3u, m.n_linies);
    EXPECT_DOUBLE_EQ(0.0, m.linies[0].envolupant.MinX);
    // Node 1 has the x of arc 0's true end point, the same 10.000001 that the arc test expects,
    // and not a rounded 10.
    EXPECT_DOUBLE_EQ(10.000001, m.linies[1].envolupant.MinX);
    EXPECT_DOUBLE_EQ(10.0, m.linies[2].envolupant.MinY);
}

TEST_F(LineLoadingTest, VecLabelsWidenTheLayersField)
{
    struct
    {
        std::vector<const char *> etiquetes;
        char tipus;
        uint32_t amplada;
        uint8_t decimals;
    } casos[] = {{{"12", "3.5", "abc"}, 'C', 3, 0}, {{"3.5", "123"}, 'N', 4, 1}, {{"12", "3,5"}, 'N', 3, 1}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.etiquetes[0]);
        std::string text;
        double x = 0;
        for (const char *e : c.etiquetes)
        {
            text +=
                std::string(e) + " 2\r\n" + std::to_string(x) + " 0\r\n" + std::to_string(x + 1) + " 1\r\n";
            // Five units between elements keep them apart, (0, 0)-(1, 1) and then (5, 0)-(6, 1),
            // so no two lines touch.
            x += 5;
        }
        Escriu(dir / "e.vec", text + "0 0\r\n");
        AlliberaMagatzemLinies(&m);
        m = MAGATZEM_LINIES{};
        m.tolerancies.precisio = 1e-5f;
        m.opcions = OPCIO_LINIES_ARCS;
        ASSERT_TRUE(Obre({"e.vec"}));
        ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
        const CAMP_BD_XP &camp = m.capes[0].taula->Camp[0];
        EXPECT_EQ(c.tipus, camp.TipusCamp);
        EXPECT_EQ(c.amplada, camp.BytesPerCamp);
        EXPECT_EQ(c.decimals, camp.decimals);
        ASSERT_EQ(c.etiquetes.size(), m.n_linies);
        // Each origin is the position of its element's header line.
        EXPECT_EQ(0u, Posicions(0)[0]);
        // The first element takes its label, the 4 characters of \" 2\\r\\n\" and two vertex lines
        // of 12, as std::to_string writes six decimals: \"0.000000 0\\r\\n\". For the label \"12\"
        // the second header starts at 2 + 4 + 24 = 30.
        EXPECT_EQ(std::string(c.etiquetes[0]).size() + 4 + 12 + 12, Posicions(1)[0]);
        // The field goes into the result under the name of message 9072 once the writer names it.
        EXPECT_EQ(5u, m.capes[0].mapa_camps[0]);
    }
}

TEST_F(LineLoadingTest, AVecPointOfTwoVerticesStopsTheLoad)
{
    Escriu(dir / "p.vec", "a 1\r\n1 1\r\nb 2\r\n2 2\r\n3 3\r\n0 0\r\n");
    m.opcions = OPCIO_LINIES_PUNTS;
    ASSERT_TRUE(Obre({"p.vec"}, GEOMETRIA_PUNTS));
    // Element a, with its one vertex, is valid; element b announces two, which a point layer does
    // not accept, and the whole load fails instead of skipping it.
    EXPECT_EQ(1u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::T_Nombre_vertexs) + " != 1"}), Caixes());
    // A text without its end line.
    KxGravadoraBuida();
    // The recorder is emptied as well as the store, so the comparison below sees only the boxes of
    // the second load.
    AlliberaMagatzemLinies(&m);
    m = MAGATZEM_LINIES{};
    Escriu(dir / "q.vec", "a 2\r\n1 1\r\n2 2\r\n");
    m.opcions = OPCIO_LINIES_ARCS;
    ASSERT_TRUE(Obre({"q.vec"}));
    // The two vertices of q.vec are complete. What is missing is the closing \"0 0\" header, and
    // that alone makes the file count as corrupt.
    EXPECT_EQ(1u, CarregaCapesEntradaLinies(&m, CARREGA_NOMES_GEOMETRIA));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom("q.vec"))}),
              Caixes());
}

TEST_F(LineLoadingTest, FailuresOfTopologicalLayers)
{
    struct
    {
        const char *fitxer;
        OPCIONS_LINIES opcions;
        std::string caixa;
    } casos[] = {
        {"curt.arc", 0, Msg(msg_general::Error_lectura_fitxer_original)},
        {"v20.arc", 0, Msg(msg_general::Versio_fitxer_vector_no_suportada)},
        {"buit.arc", 0, Msg(msg_general::Fitxer_vectorial_sense_elements)},
        {"desordre.arc", 0,
         Msg(msg_general::No_puc_indexar_registres_per_id_grafic) + " (" + Nom("desordreA.dbf") + ")"},
        {"brut.arc", OPCIO_LINIES_EXIGEIX_NETS,
         Msg(msg_general::No_es_pot_continuar) + "\n" + Msg(msg_general::Arcs_sense_estructura_topologica)},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.fitxer);
        AlliberaMagatzemLinies(&m);
        m = MAGATZEM_LINIES{};
        KxGravadoraBuida();
        m.opcions = OPCIO_LINIES_ARCS | c.opcions;
        // All these layers open without error; their faults appear only when the load reads them.
        ASSERT_TRUE(Obre({c.fitxer}));
        EXPECT_EQ(1u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
        // This must be an ASSERT: back() on an empty vector is undefined, so the test may not go
        // on without a box.
        ASSERT_FALSE(Caixes().empty());
        // Only the last box is compared, and only as far as the expected text reaches, so a
        // message may carry more detail after it.
        EXPECT_EQ(c.caixa, Caixes().back().substr(0, c.caixa.size()));
    }
    // An input that is not clean turns the run into one without intersections when asked.
    AlliberaMagatzemLinies(&m);
    m = MAGATZEM_LINIES{};
    // This is the same brut.arc that was refused above with OPCIO_LINIES_EXIGEIX_NETS; only the
    // option differs.
    m.opcions = OPCIO_LINIES_ARCS | OPCIO_LINIES_NETEJA_SI_BRUT;
    ASSERT_TRUE(Obre({"brut.arc"}));
    ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    // The load writes to m.opcions, so code that runs after it must read the options from the
    // store and not from a copy taken before.
    EXPECT_NE(0u, m.opcions & OPCIO_LINIES_SENSE_INTERSECCIO);
}

TEST_F(LineLoadingTest, FailuresOfOpening)
{
    // This layer is outside the store, so TearDown does not reach it: it is released by hand after
    // each attempt, even a failed one, and zeroed before it is used again.
    CAPA_ENTRADA_LINIES capa{};
    EXPECT_EQ(1u, ObreCapaEntradaLinies(&capa, Nom("a.txt").c_str(), 1));
    EXPECT_EQ(Msg(msg_general::Extensio_fitxer_incorrecta_s, "txt"), Caixes().back());
    AlliberaCapaEntradaLinies(&capa);
    capa = CAPA_ENTRADA_LINIES{};
    EXPECT_EQ(1u, ObreCapaEntradaLinies(&capa, Nom("cap.arc").c_str(), 1));
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::No_puc_obrir_s, Nom("cap.arc"))));
    AlliberaCapaEntradaLinies(&capa);
    // A table without graphic identifier.
    KxGravadoraBuida();
    capa = CAPA_ENTRADA_LINIES{};
    // The missing identifier may be found on opening or only on loading, and the test accepts
    // both. If opening succeeds, the load has to fail; the messages checked at the end are the
    // same either way.
    uint32_t r = ObreCapaEntradaLinies(&capa, Nom("senseid.arc").c_str(), 1);
    if (r == 0)
    {
        m.n_capes = 1;
        m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof capa));
        // The structure copy hands the layer's pointers over to the store, which releases them in
        // TearDown. Releasing capa here as well would free them twice, so only the other branch
        // does it.
        m.capes[0] = capa;
        m.capes[0].geometria = GEOMETRIA_LINIES;
        m.opcions = OPCIO_LINIES_ARCS;
        EXPECT_EQ(1u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    }
    else
        AlliberaCapaEntradaLinies(&capa);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Camp_IdGrafic_no_trobat)));
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::FormatIncorrecte_s, "").substr(0, 20)));
}

TEST_F(LineLoadingTest, AClippingArcLayerThatIsNoPolygonLayerIsRefused)
{
    m.opcions = OPCIO_LINIES_ARCS;
    ASSERT_TRUE(Obre({"xarxa.arc"}));
    // The first test loads this same layer without error, so the refusal comes from the clipping
    // mark alone.
    m.capes[0].retall = 1;
    EXPECT_EQ(1u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    EXPECT_FALSE(Caixes().empty());
}

TEST_F(LineLoadingTest, ShapefileLinesWithNullShapesHeightsAndACoincidentPart)
{
    ASSERT_TRUE(Shapefile(
        "l", "w.null()\nw.record('buit')\n"
             "w.linez([[[0, 0, 5], [1, 0, -1e39], [1, 0, -1e39], [2, 1, 7]], [[5, 5, 1], [5, 5, 1]]])\n"
             "w.record('dues')\n"
             "w.linez([[[9, 9, 0], [9.5, 9, 0]]])\nw.record('tres')\n"));
    m.opcions = OPCIO_LINIES_ARCS;
    ASSERT_TRUE(Obre({"l.shp"}));
    ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    // The null shape gives no line, the second shape one line for each of its two parts, and the
    // third one more.
    ASSERT_EQ(3u, m.n_linies);
    // The repeated vertex goes; z below -1e38 is a missing height.
    std::vector<PUNT_2D> v = Vertexs(0);
    // The first part was written with four vertices, two of them at (1, 0). The repeated one takes
    // its height with it, so three heights remain for three vertices.
    ASSERT_EQ(3u, v.size());
    EXPECT_EQ((std::vector<double>{5, ALCADA_ABSENT, 7}), Alcades(0));
    // A two-vertex part whose vertices coincide stays, its second vertex moved by 5e-6.
    v = Vertexs(1);
    ASSERT_EQ(2u, v.size());
    // The shift is half the tolerance of 1e-5, enough to make the two vertices differ while they
    // stay within it.
    EXPECT_DOUBLE_EQ(5.0 + 5e-6, v[1].x);
    // One origin per part: the record of the shape (the null shape is record 0).
    const BASE_DADES_XP *t = m.capes[0].taula;
    // The null shape still uses up record 0, so the first line points to record 1. With a header
    // of 65 bytes and records of 9, both parts are at 65 + 9 = 74 and the last line at 83.
    EXPECT_EQ(t->OffsetPrimerRegistre + t->BytesPerRegistre, Posicions(0)[0]);
    EXPECT_EQ(Posicions(0), Posicions(1));
    EXPECT_EQ(t->OffsetPrimerRegistre + 2 * t->BytesPerRegistre, Posicions(2)[0]);
    EXPECT_NE(0u, m.opcions & OPCIO_LINIES_AMB_Z);
    EXPECT_EQ("ID_GRAFIC N_VERTEXS LONG_ARC NODE_INI NODE_FI NOM", NomsCamps());
}

TEST_F(LineLoadingTest, ShapefilePointsAndMultipoints)
{
    ASSERT_TRUE(Shapefile("m", "w.multipoint([[1, 1], [2, 2], [3, 4]])\nw.record('a')\n"
                               "w.multipoint([[7, 7]])\nw.record('b')\n"));
    m.opcions = OPCIO_LINIES_PUNTS;
    ASSERT_TRUE(Obre({"m.shp"}, GEOMETRIA_PUNTS));
    ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    // Each point of a multipoint becomes a line record of its own, 3 + 1, and all the points of
    // one shape share the origin of its record.
    ASSERT_EQ(4u, m.n_linies);
    EXPECT_DOUBLE_EQ(4.0, m.linies[2].envolupant.MinY);
    EXPECT_EQ(Posicions(0), Posicions(2));
    EXPECT_NE(Posicions(2), Posicions(3));
    EXPECT_EQ(0u, m.opcions & OPCIO_LINIES_AMB_Z);
}

TEST_F(LineLoadingTest, ShapefilesMadeByShapelibsTools)
{
    // Without these programs the test is skipped, not failed, so it says nothing on a machine that
    // lacks them.
    if (!TeEina("shpcreate") || !TeEina("shpadd") || !TeEina("dbfcreate")) GTEST_SKIP() << "shapelib tools";
    std::string b = (dir / "s").string();
    int codi = -1;
    Executa({"/usr/bin/shpcreate", b, "arc"}, &codi);
    ASSERT_EQ(0, codi);
    // The plus sign starts a new part, so this adds one shape of two parts, with two and three
    // vertices. The table accordingly gets a single record.
    Executa({"/usr/bin/shpadd", b, "0", "0", "3", "4", "+", "10", "10", "11", "10", "12", "10"}, &codi);
    ASSERT_EQ(0, codi);
    Executa({"/usr/bin/dbfcreate", b, "-n", "ID", "4", "0"}, &codi);
    ASSERT_EQ(0, codi);
    Executa({"/usr/bin/dbfadd", b, "17"}, &codi);
    ASSERT_EQ(0, codi);
    m.opcions = OPCIO_LINIES_ARCS;
    ASSERT_TRUE(Obre({"s.shp"}));
    ASSERT_EQ(0u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    ASSERT_EQ(2u, m.n_linies);
    EXPECT_EQ(2u, m.linies[0].n_vertexs);
    // The middle vertex lies on the straight line between its neighbours and still stays: loading
    // drops repeated vertices, not collinear ones.
    EXPECT_EQ(3u, m.linies[1].n_vertexs);
    // The second vertex is (3, 4), at a distance of 5 from the origin.
    EXPECT_DOUBLE_EQ(5.0, std::hypot(Vertexs(0)[1].x, Vertexs(0)[1].y));
    EXPECT_EQ(0u, m.opcions & OPCIO_LINIES_AMB_Z);
}

TEST_F(LineLoadingTest, ShapefileFailures)
{
    // A shape of another type than the file's: a PolyLineZ file whose headers say PolyLine; and a
    // shapefile that will be cut short.
    ASSERT_TRUE(Shapefile("t", "w.linez([[[0, 0, 1], [1, 1, 1]]])\nw.record('a')\nw.close()\n"
                               "for n in ('.shp', '.shx'):\n"
                               "    f = open(r'" +
                                   (dir / "t").string() +
                                   "' + n, 'r+b')\n"
                                   "    f.seek(32)\n"
                                   "    f.write((3).to_bytes(4, 'little'))\n"
                                   "    f.close()\n"
                                   "w = shapefile.Writer(r'" +
                                   (dir / "c").string() +
                                   "')\nw.field('NOM', 'C', 8)\n"
                                   "w.line([[[0, 0], [1, 1], [2, 2]]])\nw.record('a')\n"));
    // Byte 32 of a shapefile header holds the shape type. The script writes 3, PolyLine, there in
    // both the .shp and the .shx, while the shape's own record still says 13, PolyLineZ.
    m.opcions = OPCIO_LINIES_ARCS;
    ASSERT_TRUE(Obre({"t.shp"}));
    EXPECT_EQ(1u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Cas_no_previst) + ".\n" +
                                        Msg(msg_general::Tipus_elements_diferents_mateix_fitxer)}),
              Caixes());

    // A shape cut short: shapelib gives no object.
    fs::resize_file(dir / "c.shp", fs::file_size(dir / "c.shp") - 20);
    // A vertex takes 16 bytes, so the 20 removed take the last one and 4 bytes of the one before;
    // the headers still announce the full length.
    AlliberaMagatzemLinies(&m);
    m = MAGATZEM_LINIES{};
    KxGravadoraBuida();
    m.opcions = OPCIO_LINIES_ARCS;
    ASSERT_TRUE(Obre({"c.shp"}));
    EXPECT_EQ(1u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom("c.shp"))}),
              Caixes());

    // Not a shapefile at all.
    AlliberaMagatzemLinies(&m);
    m = MAGATZEM_LINIES{};
    KxGravadoraBuida();
    Escriu(dir / "x.shp", std::string(200, 'x'));
    // A good table is put beside the false shapefile, so that the .shp is the only thing wrong
    // with the layer.
    fs::copy_file(dir / "c.dbf", dir / "x.dbf");
    m.opcions = OPCIO_LINIES_ARCS;
    ASSERT_TRUE(Obre({"x.shp"}));
    EXPECT_EQ(1u, CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS));
    // This message names the layer without its extension, unlike the one for the shape cut short,
    // which gives c.shp.
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::FormatIncorrecte_s, Nom("x"))}), Caixes());
}
