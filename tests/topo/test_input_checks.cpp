// The input checks of a lines-to-arcs run: the tolerances completed and their order reported, and
// the input layers compared with the reference layer before anything is loaded.
#include "helpers/topo_fixture.h"

#include "rel/metadata_record.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"

#include <cfloat>

using namespace kxtopo_prova;

namespace
{
// Checks what happens to tolerances and input layers before a run loads any line.
// ComprovaToleranciesLinies completes a set of tolerances in place, while
// ComparaSistRefCapesEntrada takes a store filled by Prepara, compares its layers and, when they
// fit, leaves the merged reference data in md_resultat. A refusal returns 1 and raises a message
// box, which the tests read back through Caixes. Tests that need a second store release m and
// reset it before filling it again.
class InputChecksTest : public CapesTopoTest
{
  protected:
    // Zeroed from the start, because TearDown releases it even after tests that never fill it.
    MAGATZEM_LINIES m{};

    void TearDown() override
    {
        AlliberaMagatzemLinies(&m);
        CapesTopoTest::TearDown();
    }

    // The store of a run on `fitxers` towards `sortida`; false when a layer did not open.
    bool Prepara(const std::vector<std::string> &fitxers, const char *sortida, OPCIONS_LINIES opcions)
    {
        // Fields not set here keep their values, so a test may set others, such as
        // mostra_missatges, before the call.
        m.opcions = opcions;
        m.nom_sortida = strdup(Nom(sortida).c_str());
        // Either of the two point options gives a point layer; otherwise the result is an arc
        // layer.
        m.tipus_sortida =
            (opcions & (OPCIO_LINIES_PUNTS | OPCIO_LINIES_PUNT_PER_VERTEX)) ? TIPUS_CAPA_PNT : TIPUS_CAPA_ARC;
        m.n_capes = static_cast<uint32_t>(fitxers.size());
        // Zeroed memory, so that each entry starts out empty before its layer is opened.
        m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(fitxers.size(), sizeof(CAPA_ENTRADA_LINIES)));
        for (size_t i = 0; i < fitxers.size(); i++)
            if (ObreCapaEntradaLinies(&m.capes[i], Nom(fitxers[i]).c_str(), 1)) return false;
        // Boxes raised while opening are dropped, so the tests see only those of the check itself.
        // After a failed opening they are kept.
        KxGravadoraBuida();
        return true;
    }
};

// The default tolerance expected for layers in metres.
const float D = 1e-5f;
} // namespace

TEST_F(InputChecksTest, ToleranceDefaultsAndTheSingleSnappingTolerance)
{
    // With TOLERANCIES_UN_AJUST the third value is copied to the three after it, and the first two
    // take the default whatever was given: {3, 3, 0, 7, 7, 7} becomes {D, D, 0, 0, 0, 0}. Without
    // the flag, negatives become the default, zeros stay, and a precision of 1e-7 rises to 1e-5.
    // In degrees the default is about 9e-11.
    struct
    {
        const char *cas;
        TOLERANCIES_LINIES donades;
        const char *unitats;
        TOLERANCIES_LINIES esperades;
    } casos[] = {
        {"one snap of the default", {0, 0, D, 0, 0, 0, TOLERANCIES_UN_AJUST}, "m", {D, D, D, D, D, D, 0}},
        {"one snap of 0", {3, 3, 0, 7, 7, 7, TOLERANCIES_UN_AJUST}, "m", {D, D, 0, 0, 0, 0, 0}},
        {"one snap of 2", {0, 0, 2, 0, 0, 0, TOLERANCIES_UN_AJUST}, "m", {D, D, 2, 2, 2, 2, 0}},
        {"negatives take the default", {-1, -1, -1, -1, -1, -1, 0}, "m", {D, D, D, D, D, D, 0}},
        {"zeros stay", {D, 0, 0, 0, 0, 0, 0}, "m", {D, 0, 0, 0, 0, 0, 0}},
        {"a small precision rises", {1e-7f, 0, 0, 0, 0, 0, 0}, "m", {D, 0, 0, 0, 0, 0, 0}},
        {"degrees",
         {-1, 0, 0, 0, -1, 0, 0},
         "deg",
         {8.997940382504015e-11f, 0, 0, 0, 8.997940382504015e-11f, 0, 0}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.cas);
        // A copy, because the check writes its results into the structure it is given.
        TOLERANCIES_LINIES t = c.donades;
        EXPECT_EQ(0u, ComprovaToleranciesLinies(&t, c.unitats));
        EXPECT_FLOAT_EQ(c.esperades.precisio, t.precisio);
        EXPECT_FLOAT_EQ(c.esperades.pseudogen, t.pseudogen);
        EXPECT_FLOAT_EQ(c.esperades.arc_snap, t.arc_snap);
        EXPECT_FLOAT_EQ(c.esperades.undershoot, t.undershoot);
        EXPECT_FLOAT_EQ(c.esperades.node_snap, t.node_snap);
        EXPECT_FLOAT_EQ(c.esperades.dangle, t.dangle);
    }
    // No case sets TOLERANCIES_AVISA_ORDRE, so even sets that are out of order raise no box.
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(InputChecksTest, TolerancesInAnInconsistentOrderAreReportedOnly)
{
    // Each of the six values is larger than the next, which gives five neighbouring pairs out of
    // order and five boxes.
    TOLERANCIES_LINIES t{0.5f, 0.1f, 0.05f, 0.01f, 0.005f, 0.001f, TOLERANCIES_AVISA_ORDRE};
    ComprovaToleranciesLinies(&t, "m");
    std::string despres = "\n" + Msg(msg_general::Tolerancies_usades_tal_com_son);
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Precisio_major_que_pseudogen) + despres,
                                        Msg(msg_general::Pseudogen_major_que_arc_snap) + despres,
                                        Msg(msg_general::Arc_snap_major_que_undershoot) + despres,
                                        Msg(msg_general::Undershoot_major_que_node_snap) + despres,
                                        Msg(msg_general::Node_snap_major_que_dangle) + despres}),
              Caixes());
    // The warning changes nothing: 0.5 stays although it exceeds the tolerances after it.
    EXPECT_FLOAT_EQ(0.5f, t.precisio);
    // A zero tolerance is never out of order.
    KxGravadoraBuida();
    // 0.5, 0.05 and 0.005 still descend, but each has only zeros beside it, so no pair is left to
    // report.
    TOLERANCIES_LINIES u{0.5f, 0, 0.05f, 0, 0.005f, 0, TOLERANCIES_AVISA_ORDRE};
    ComprovaToleranciesLinies(&u, "m");
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(InputChecksTest, TheResultKindIsCheckedBeforeAnyLayerIsRead)
{
    // Filled by hand, since Prepara would derive a matching kind and open the layer. Here arcs are
    // asked for with a point layer as the result.
    m.opcions = OPCIO_LINIES_ARCS;
    m.nom_sortida = strdup(Nom("sortida").c_str());
    m.tipus_sortida = TIPUS_CAPA_PNT;
    m.n_capes = 1;
    m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
    // Only the name and kind are given and the layer is never opened; the single box expected is
    // about the result, not about this layer.
    m.capes[0].nom = strdup(Nom("no_hi_es").c_str());
    m.capes[0].tipus = TIPUS_CAPA_ARC;
    EXPECT_EQ(1u, ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0));
    std::string text = Msg(msg_general::Format_vector_no_suportat);
    // The box shows the message with its full stops turned into colons, followed by the name of
    // the result.
    std::replace(text.begin(), text.end(), '.', ':');
    EXPECT_EQ((std::vector<std::string>{text + " " + Nom("sortida")}), Caixes());
    // The refusal comes before any metadata is made for the result.
    EXPECT_EQ(nullptr, m.md_resultat);
}

TEST_F(InputChecksTest, LayersThatDoNotFitTheResult)
{
    // In turn: points for an arc result, arcs for a point result, and two arc layers in different
    // reference systems. The last field is a piece of text to look for in the last box.
    struct
    {
        std::vector<std::string> fitxers;
        OPCIONS_LINIES opcions;
        std::string caixa;
    } casos[] = {
        {{"xarxa.arc", "punts.pnt"}, OPCIO_LINIES_ARCS, Msg(msg_general::Punts_no_admesos_per_arcs)},
        {{"punts.pnt", "xarxa.arc"}, OPCIO_LINIES_PUNTS, "xarxa.arc"},
        {{"xarxa.arc", "altre.arc"}, OPCIO_LINIES_ARCS, "UTM-30N-ETRS89"},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.fitxers[1]);
        // Released before the reset, since overwriting m would lose the pointers of the previous
        // case.
        AlliberaMagatzemLinies(&m);
        m = MAGATZEM_LINIES{};
        ASSERT_TRUE(Prepara(c.fitxers, "sortida", c.opcions));
        EXPECT_EQ(1u, ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0));
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(Caixes().empty());
        EXPECT_NE(std::string::npos, Caixes().back().find(c.caixa)) << Caixes().back();
    }
    // Prepara empties the recorder for each case, so the boxes here are those of the last one. The
    // systems and the files are named in layer order.
    EXPECT_EQ(Msg(msg_general::Inconsistencia_sist_ref_s_s_s_s, "UTM-31N-ETRS89", "UTM-30N-ETRS89",
                  Nom("xarxa.arc"), Nom("altre.arc")),
              Caixes().back());
}

TEST_F(InputChecksTest, TheCoarserResolutionAndTheUnionOfExtentsWin)
{
    ASSERT_TRUE(Prepara({"xarxa.arc", "xarxa2.arc"}, "sortida", OPCIO_LINIES_ARCS));
    ASSERT_EQ(0u, ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0));
    ASSERT_NE(nullptr, m.md_resultat);
    // The layers have resolutions 5 and 10; the larger number is the coarser one and wins.
    EXPECT_DOUBLE_EQ(10.0, m.md_resultat->SistRefHoritzontal.resolution);
    EXPECT_STREQ("UTM-31N-ETRS89", m.md_resultat->SistRefHoritzontal.HorizontalSystemIdentifier);
    const ENVOLUPANT &e = m.md_resultat->Ambit.EXTENT;
    EXPECT_DOUBLE_EQ(-5.0, e.MinX);
    EXPECT_DOUBLE_EQ(10.000001, e.MaxX);
    EXPECT_DOUBLE_EQ(0.0, e.MinY);
    EXPECT_DOUBLE_EQ(20.0, e.MaxY);
    EXPECT_EQ(GEOMETRIA_LINIES, m.capes[0].geometria);
    EXPECT_EQ(GEOMETRIA_LINIES, m.capes[1].geometria);
    // One information box for the different resolutions, and nothing else.
    ASSERT_EQ(1u, Caixes().size());
    // A result of 0 means that the box begins with this message. The resolutions are written with
    // 15 significant digits.
    EXPECT_EQ(0u, Caixes()[0].find(Msg(msg_general::Resolucio_diferent_s_s_s_s, "5.00000000000000",
                                       "10.0000000000000", Nom("xarxa.arc"), Nom("xarxa2.arc"))));
}

TEST_F(InputChecksTest, AResultThatNamesAnInputIsRefused)
{
    // The result is given without an extension and still clashes with xarxa.arc, here the second
    // layer, so the comparison goes beyond the first.
    ASSERT_TRUE(Prepara({"xarxa2.arc", "xarxa.arc"}, "xarxa", OPCIO_LINIES_ARCS));
    EXPECT_EQ(1u, ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0));
    EXPECT_TRUE(HiHaCaixaQueComenca(
        Msg(msg_general::Fitxers_s_i_s_iguals, Nom("xarxa.arc"), Nom("xarxa.arc")).substr(0, 10)));
    // The refusal must leave the input on disk.
    EXPECT_TRUE(fs::exists(dir / "xarxa.arc"));
}

TEST_F(InputChecksTest, ShapefilesAndVecTextsAreTakenByTheirDocumentation)
{
    // The documentation decides how the text is taken: the string identifier gives a field of type
    // C, and the object type gives polygons.
    EscriuTextWindows(dir / "v.dvc",
                      "file title  : v\nid type     : string\nfile type   : ascii\nobject type : polygon\n"
                      "ref. system : plane\nref. units  : m\nunit dist.  : 1\nmin. X      : 0\n"
                      "max. X      : 1\nmin. Y      : 0\nmax. Y      : 1\npos'n error : ?\n"
                      "resolution  : ?\n");
    Escriu(dir / "v.vec", "1 2\r\n0 0\r\n1 1\r\n0 0\r\n");
    // Set for the first run only; after the resets below it is 0, and the refusals still raise
    // their boxes.
    m.mostra_missatges = 1;
    ASSERT_TRUE(Prepara({"v.vec"}, "sortida", OPCIO_LINIES_ARCS));
    ASSERT_EQ(0u, ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0));
    EXPECT_EQ(GEOMETRIA_POLIGONS, m.capes[0].geometria);
    EXPECT_EQ('C', m.capes[0].taula->Camp[0].TipusCamp) << "a string identifier";
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Poligons_vec_com_a_linies)}), Caixes());
    // For polygons built from generated lines such a text is refused.
    AlliberaMagatzemLinies(&m);
    m = MAGATZEM_LINIES{};
    ASSERT_TRUE(Prepara({"v.vec"}, "sortida", OPCIO_LINIES_ARCS));
    // The same text as before; only the purpose of the run differs, and it turns the notice into a
    // refusal.
    EXPECT_EQ(1u, ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_POLIGONS_GENERATS, 0));
    EXPECT_EQ(0u, Caixes().back().find(Msg(msg_general::Poligons_vec_no_admesos)));
    // A text without documentation.
    AlliberaMagatzemLinies(&m);
    m = MAGATZEM_LINIES{};
    // The same contents as v.vec but with no .dvc beside it, so the failure comes from the
    // documentation alone.
    Escriu(dir / "sense.vec", "1 2\r\n0 0\r\n1 1\r\n0 0\r\n");
    ASSERT_TRUE(Prepara({"sense.vec"}, "sortida", OPCIO_LINIES_ARCS));
    EXPECT_EQ(1u, ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0));
    EXPECT_EQ(Msg(msg_general::No_puc_obrir_s, Nom("sense.vec")) + " (" + Msg(msg_general::T_Metadades) + ")",
              Caixes().back());
}
