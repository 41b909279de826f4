/*
 * Checks how a row scan context is initialised, opened on a vector layer, given its raster grid
 * and closed. Small layers are written to the test directory and opened by name; the extension,
 * and for text layers the documented object type, decide the object kind and the default
 * operation. The grid stays empty or comes from a raster documentation or one band of a metadata
 * record, and the frames and the fit to the objects are worked out on it. A context is initialised
 * before its first opening and closed before it is initialised again, because initialising clears
 * the pointers it holds.
 */
#include "row_scan_fixture.h"

#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "rel/metadata_record.h"

#include <cmath>

using namespace kxtira;

namespace
{
class ObreTiraFila : public TiraFilaTest
{
  protected:
    void SetUp() override
    {
        TiraFilaTest::SetUp();
        InicialitzaTiraFila(&ctx);
    }
    // Also runs after tests that have closed the context themselves or whose last opening failed,
    // so both calls have to accept such a context.
    void TearDown() override
    {
        AlliberaTiraFila(&ctx);
        TancaVectorTiraFila(&ctx);
        TiraFilaTest::TearDown();
    }
    CONTEXT_TIRAFILA ctx;
};

TEST(InicialitzaTiraFila, ClearsAndSetsTheSixNoneFields)
{
    CONTEXT_TIRAFILA ctx;
    // A non-zero filling keeps fields from passing just because the memory happened to be zero.
    memset(&ctx, 0x5A, sizeof ctx);
    EXPECT_EQ(&ctx, InicialitzaTiraFila(&ctx));
    // Field numbers count from 0, so "none" has to be -1 and cannot come from the clearing alone.
    for (int32_t camp : {ctx.camp_enllac_valor, ctx.camp_valor, ctx.camp_enllac_valor2, ctx.camp_valor2,
                         ctx.camp_enllac_classe, ctx.camp_classe})
        EXPECT_EQ(-1, camp);
    EXPECT_EQ(0u, ctx.flags);
    EXPECT_EQ(nullptr, ctx.objectes);
    EXPECT_EQ(0, ctx.selector_registre);
    EXPECT_EQ(0.0, ctx.angle);
}

TEST_F(ObreTiraFila, KindsByExtensionInAnyCase)
{
    EscriuArcs(Nom("roads.arc"), {{{{0, 0}, {10, 10}}, {}}});
    EscriuDoc(Nom("roads.arc"));
    EscriuPunts(Nom("sites.pnt"), {{1, 1}});
    EscriuPoligons(Nom("roads.pol"), {{{}, 0}}, {}, "roads.arc");
    EscriuDoc(Nom("roads.pol"));
    EscriuDoc(Nom("roads.nod"));
    EscriuVec(Nom("pts.vec"), {{{1, 1}}}, "point");
    EscriuVec(Nom("lin.vec"), {{{1, 1}, {2, 2}}}, "arc");
    EscriuVec(Nom("pols.vec"), {{{1, 1}, {2, 2}, {2, 1}, {1, 1}}}, "polygon");
    struct
    {
        const char *fitxer;
        int32_t objecte, operacio;
        const char *extensio;
    } casos[] = {{"roads.ARC", 1, 2, ".arc"}, {"sites.pnt", 3, 3, ".pnt"}, {"roads.nod", 2, 3, ".nod"},
                 {"roads.Pol", 0, 1, ".pol"}, {"pts.vec", 6, 3, ".vec"},   {"lin.vec", 5, 2, ".vec"},
                 {"pols.VEC", 4, 1, ".vec"}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.fitxer);
        InicialitzaTiraFila(&ctx);
        // The settings from here to semicostat_punt are made after the initialisation, to show
        // that the opening itself resets them whatever the caller left.
        ctx.flags = 0xFFFFFFFF;
        ctx.nom_raster = const_cast<char *>("x");
        ctx.marge = 3;
        ctx.angle = 1;
        ctx.semicostat_punt = 2;
        ASSERT_EQ(0, ObreVectorTiraFila(&ctx, Nom(c.fitxer).c_str()));
        EXPECT_EQ(c.objecte, ctx.tipus_objecte);
        EXPECT_EQ(c.operacio, ctx.operacio);
        // Reported in lower case even when the name given is roads.ARC.
        EXPECT_STREQ(c.extensio, ctx.extensio_capa);
        EXPECT_EQ(0x80001u, ctx.flags);
        EXPECT_EQ(nullptr, ctx.nom_raster);
        EXPECT_EQ(0, ctx.marge);
        EXPECT_EQ(0.0, ctx.angle);
        EXPECT_EQ(0.0, ctx.semicostat_punt);
        EXPECT_EQ(W(dir / std::filesystem::path(c.fitxer).stem()), std::string(ctx.nom_capa));
        ASSERT_NE(nullptr, ctx.doc_raster);
        EXPECT_EQ(1, ctx.doc_raster->file_type);
        EXPECT_STREQ("unknown", ctx.doc_raster->value_units);
        EXPECT_STREQ("none", ctx.doc_raster->flag_value);
        // A plain opening supplies a documentation without a grid: it has zero columns.
        EXPECT_EQ(0, ctx.doc_raster->columns);
        TancaVectorTiraFila(&ctx);
        EXPECT_EQ(nullptr, ctx.nom_capa);
        EXPECT_EQ(nullptr, ctx.doc_raster);
    }
    EXPECT_TRUE(Caixes().empty());
    // The object type of a text layer is taken in any case.
    EscriuVec(Nom("pts.vec"), {{{1, 1}}}, "Point");
    InicialitzaTiraFila(&ctx);
    ASSERT_EQ(0, ObreVectorTiraFila(&ctx, Nom("pts.vec").c_str()));
    EXPECT_EQ(OBJ_TIRAFILA_VEC_PUNTS, ctx.tipus_objecte);
}

// Unlike the flags, the operation set before the opening is an input: zonal statistics survive on
// a polygon layer, while a line operation is replaced by the polygon one.
TEST_F(ObreTiraFila, PolygonLayerKeepsStatisticsKind)
{
    EscriuArcs(Nom("r.arc"), {{{{0, 0}, {10, 10}}, {}}});
    EscriuPoligons(Nom("r.pol"), {{{}, 0}}, {}, "r.arc");
    EscriuDoc(Nom("r.pol"));
    ctx.operacio = TIRAFILA_ZONAL_POLIGONS;
    ASSERT_EQ(0, ObreVectorTiraFila(&ctx, Nom("r.pol").c_str()));
    EXPECT_EQ(TIRAFILA_ZONAL_POLIGONS, ctx.operacio);
    TancaVectorTiraFila(&ctx);
    ctx.operacio = TIRAFILA_LINIES;
    ASSERT_EQ(0, ObreVectorTiraFila(&ctx, Nom("r.pol").c_str()));
    EXPECT_EQ(TIRAFILA_POLIGONS, ctx.operacio);
}

TEST_F(ObreTiraFila, RefusedPathsAndDocumentation)
{
    EscriuVec(Nom("bad.vec"), {{{1, 1}}}, "text");
    EscriuArcs(Nom("nodoc.arc"), {{{{0, 0}, {1, 1}}, {}}});
    // The first three names are refused for their extension, with no such file written here: none,
    // one too long and an unknown one. The others fail on an unaccepted object type and on a
    // missing .dva documentation.
    struct
    {
        const char *fitxer;
        std::string missatge;
    } casos[] = {
        {"roads", Msg(msg_general::Fitxer_sense_extensio_valida)},
        {"roads.toolong", Msg(msg_general::Fitxer_sense_extensio_valida)},
        {"roads.shp", Msg(msg_general::No_interpreto_s_nom_valid, Nom("roads.shp"))},
        {"bad.vec", Msg(msg_general::Tipus_objecte_incorrecte_doc_vector)},
        {"nodoc.arc", Msg(msg_general::No_puc_obrir_s, Nom("nodoc.dva"))},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.fitxer);
        // Emptied for each case, so that the last message belongs to this opening and not to an
        // earlier one.
        KxGravadoraBuida();
        InicialitzaTiraFila(&ctx);
        EXPECT_EQ(1, ObreVectorTiraFila(&ctx, Nom(c.fitxer).c_str()));
        ASSERT_FALSE(Caixes().empty());
        EXPECT_EQ(c.missatge, Caixes().back());
        TancaVectorTiraFila(&ctx);
    }
}

TEST_F(ObreTiraFila, GridFromDocumentationRecordAndFrames)
{
    EscriuPunts(Nom("s.pnt"), {{1, 1}});
    DOC_RASTER d = DocMalla({4, 2, 100, 200, 10, "integer"});
    ASSERT_EQ(0, ObreVectorTiraFilaAmbDocRaster(&ctx, Nom("s.pnt").c_str(), &d));
    const DOC_RASTER *g = ctx.doc_raster;
    EXPECT_EQ(4, g->columns);
    EXPECT_EQ(2, g->rows);
    EXPECT_EQ(140.0, g->max_X);
    EXPECT_EQ(2, g->value_bytes);
    EXPECT_STREQ("plane", g->ref_system);
    // The margin is in cells and has to be set before the frames are worked out. In x, with cells
    // of 10, the frame runs from 100 to 140, the inner one through the centres of the border
    // cells, 105 to 135, and the widened one a cell outside, 90 to 150.
    ctx.marge = 1;
    CalculaMarcsTiraFila(&ctx);
    const double marc[10] = {100, 200, 100, 220, 140, 220, 140, 200, 100, 200};
    const double interior[10] = {105, 205, 105, 215, 135, 215, 135, 205, 105, 205};
    const double ampliat[10] = {90, 190, 90, 230, 150, 230, 150, 190, 90, 190};
    for (int k = 0; k < 10; k++)
    {
        EXPECT_EQ(marc[k], ctx.marc[k]) << k;
        EXPECT_EQ(interior[k], ctx.marc_interior[k]) << k;
        EXPECT_EQ(ampliat[k], ctx.marc_ampliat[k]) << k;
    }
    TancaVectorTiraFila(&ctx);
    InicialitzaTiraFila(&ctx);
    strcpy(d.data_type, "no-such-type");
    EXPECT_EQ(1, ObreVectorTiraFilaAmbDocRaster(&ctx, Nom("s.pnt").c_str(), &d));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_NE(std::string::npos, Caixes().back().find("row_scan_open.cpp"));
}

TEST_F(ObreTiraFila, GridFromABandOfARasterLayer)
{
    EscriuPunts(Nom("s.pnt"), {{1, 1}});
    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_NE(nullptr, md);
    md->DescripcioGeneral.objects = 'I';
    CONJUNT_BANDES *conjunt = CreaTaulaBDBandes(&md->TaulaBD);
    ASSERT_NE(nullptr, conjunt);
    conjunt->bandes = CreaBandes(2);
    conjunt->n_bandes = 2;
    // Using the second band shows up an index that is ignored. Its extent, 150 by 100, fits 30 by
    // 20 cells of 5; cells 7 high would need 140.
    BANDA_RASTER &b = conjunt->bandes[1];
    b.columns = 30;
    b.rows = 20;
    b.CellX = 5;
    b.CellY = 7; // the scan's grid has one cell size: the width
    b.BytesFila = 60;
    b.ambit.EXTENT = {1000, 1150, 2000, 2100};
    b.resolution = 5;
    ASSERT_EQ(1, DonaTipusDadaDeNom(&b.TipusCompressio, "integer"));
    ASSERT_EQ(0, ObreVectorTiraFilaAmbBanda(&ctx, Nom("s.pnt").c_str(), md, 1));
    const DOC_RASTER *g = ctx.doc_raster;
    EXPECT_EQ(30, g->columns);
    EXPECT_EQ(20, g->rows);
    EXPECT_EQ(5.0, g->cell_X);
    EXPECT_EQ(5.0, g->cell_Y);
    EXPECT_EQ(60, g->row_bytes);
    EXPECT_STREQ("integer", g->data_type);
    EXPECT_EQ(2, g->type_code);
    EXPECT_EQ(1150.0, g->max_X);
    EXPECT_EQ(2000.0, g->min_Y);
    EXPECT_STRNE("", g->resolution);
    TancaVectorTiraFila(&ctx);
    // A band that the set does not have; no record: the plain opening.
    InicialitzaTiraFila(&ctx);
    EXPECT_EQ(1, ObreVectorTiraFilaAmbBanda(&ctx, Nom("s.pnt").c_str(), md, 2));
    EXPECT_NE(std::string::npos, Caixes().back().find("row_scan_open.cpp"));
    TancaVectorTiraFila(&ctx);
    InicialitzaTiraFila(&ctx);
    EXPECT_EQ(0, ObreVectorTiraFilaAmbBanda(&ctx, Nom("s.pnt").c_str(), nullptr, 0));
    EXPECT_EQ(0, ctx.doc_raster->columns);
    AlliberaMetaDades(md);
}

TEST_F(ObreTiraFila, FittingToObjects)
{
    EscriuPunts(Nom("s.pnt"), {{1, 1}});
    DOC_RASTER d = DocMalla({17, 2, 0, 0, 1, "bit"});
    ASSERT_EQ(0, ObreVectorTiraFilaAmbDocRaster(&ctx, Nom("s.pnt").c_str(), &d));
    OBJECTE_TIRAFILA objs[2] = {};
    // Envelopes are given as west, east, south, north; together these two span x -3 to 10 and y 0
    // to 8.
    objs[0].envolupants.total = {0, 10, 0, 5};
    objs[1].envolupants.total = {-3, 2, 1, 8};
    ctx.objectes = objs;
    ctx.n_objectes = 2;
    ctx.marge = 1;
    // A margin other than 0 is refused, and the grid has to come out unchanged, its east edge
    // still at 17.
    EXPECT_EQ(1, AjustaEnvolupantObjectesTiraFila(&ctx));
    EXPECT_EQ(Msg(msg_general::Encara_no_implementat), Caixes().back());
    EXPECT_EQ(17.0, ctx.doc_raster->max_X);
    ctx.marge = 0;
    ASSERT_EQ(0, AjustaEnvolupantObjectesTiraFila(&ctx));
    const DOC_RASTER *g = ctx.doc_raster;
    EXPECT_EQ(-3.0, g->min_X);
    EXPECT_EQ(10.0, g->max_X);
    EXPECT_EQ(0.0, g->min_Y);
    EXPECT_EQ(8.0, g->max_Y);
    EXPECT_EQ(3, g->row_bytes); // 17 bits
    // The fit moves the edges and leaves the cell count alone: 17 columns remain over a width of
    // 13.
    EXPECT_EQ(17, g->columns);
    // The frame follows the new edges without a separate call to CalculaMarcsTiraFila.
    EXPECT_EQ(-3.0, ctx.marc[0]);
    // objs lives on this test's stack, so it is detached before TearDown hands the context to
    // AlliberaTiraFila.
    ctx.objectes = nullptr;
    ctx.n_objectes = 0;
}
} // namespace
