// Object values of a burning scan from the layer's DBF table: numeric, character, logical and
// date fields, comparisons, categories, record selectors, link fields, conditions, rescaling and
// the adjusters of the output type, with every message seen through the box recorder.
#include "row_scan_fixture.h"

#include "helpers/layer_tables.h"
#include "odbc/condition_sets.h"
#include "rasterproc/row_scan_values.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace kxtira;

namespace kxtira_values
{
// The coordinates in these tests stay below 5, so an object left out of a result lacks a value and
// does not lie outside the grid.
const MALLA GRAELLA = {10, 10, 0, 0, 1};

// What the set-up gave: the value of each object kept (by object number) and the counters.
struct VALORS
{
    // Stays at -1 when the layer cannot be opened, which tells a failed opening apart from a scan
    // that ran and returned 1.
    int resultat = -1;
    std::map<int64_t, double> valors, valors2;
    uint32_t sense_valor = 0, sense_valor2 = 0;
    std::vector<std::string> categories;
};

class ValorsTiraFila : public TiraFilaTest
{
  protected:
    void SetUp() override
    {
        TiraFilaTest::SetUp();
        // Five points, one per row; the table: several records for object 2, none for object 3.
        EscriuPunts(Nom("p.pnt"), {{0.5, 0.5}, {1.5, 1.5}, {2.5, 2.5}, {3.5, 3.5}, {4.5, 4.5}});
        // A fatal failure here makes gtest skip the test body. Object 1 has a blank VAL and a
        // trailing blank in its text, and the three records of object 2 differ in VAL, TXT, LOG,
        // DAT and CLS, so a value shows which record was read.
        ASSERT_TRUE(kxsuport::CreaTaulaDbfPython(
            dir, dir / "pT.dbf", "ID_GRAFIC N(6,0); VAL N(8,2); TXT C(10); LOG L; DAT D; CLS N(4,0)", "",
            "t.append((0, 12.5, 'forest', True, datetime.date(2020, 1, 2), 4))\n"
            "t.append((1, None, 'forest ', False, datetime.date(2021, 3, 4), 5))\n"
            "t.append((2, 3, 'Forest', True, datetime.date(2022, 5, 6), 6))\n"
            "t.append((2, 7, 'lake', False, None, 7))\n"
            "t.append((2, 9, 'b', None, datetime.date(2023, 7, 8), 8))\n"
            "t.append((4, 300, 'b', True, datetime.date(2024, 9, 10), 9))\n"));
        // A description without a version section. ID_GRAFIC ties records to points: the three
        // records that hold 2 all belong to the third point.
        EscriuText(Nom("pT.rel"), "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n");
    }

    std::string Llegeix(const std::string &nom) const
    {
        std::ifstream f(dir / nom, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // Runs one scan of a layer and copies its results out. prepara is called between opening and
    // execution, once the defaults are set, so it can replace the operation but has to add flags
    // with |= or it loses TF_SOBREESCRIU. A text_comparacio it sets must come from strdup or
    // malloc, because this method frees it.
    template <typename F> VALORS Valors(const std::string &capa, F prepara, const char *tipus = "real")
    {
        VALORS v;
        CONTEXT_TIRAFILA ctx;
        InicialitzaTiraFila(&ctx);
        MALLA m = GRAELLA;
        m.tipus = tipus;
        DOC_RASTER d = DocMalla(m);
        if (ObreVectorTiraFilaAmbDocRaster(&ctx, Nom(capa).c_str(), &d) == 0)
        {
            ctx.operacio = TIRAFILA_VERTEXS;
            ctx.flags = TF_SOBREESCRIU;
            prepara(ctx);
            v.resultat = ExecutaTiraFila(&ctx);
            // The object array is read only after a successful run. Entries are keyed by
            // reference, so two objects sharing one would leave a single entry with the last
            // value.
            for (uint32_t i = 0; v.resultat == 0 && i < ctx.n_objectes; i++)
            {
                v.valors[ctx.objectes[i].referencia] = ctx.objectes[i].valor;
                v.valors2[ctx.objectes[i].referencia] = ctx.objectes[i].valor2;
            }
            v.sense_valor = ctx.n_sense_valor;
            v.sense_valor2 = ctx.n_sense_valor2;
            for (int32_t k = 0; ctx.doc_raster->categories && k < 4; k++)
                v.categories.push_back(ctx.doc_raster->categories[k] ? ctx.doc_raster->categories[k] : "");
        }
        // These steps also run after a failed opening. Results were copied before, since they are
        // read from the context released here. The comparison text is freed by hand and its
        // pointer cleared before TancaVectorTiraFila gets the context.
        AlliberaTiraFila(&ctx);
        free(ctx.text_comparacio);
        ctx.text_comparacio = nullptr;
        TancaVectorTiraFila(&ctx);
        return v;
    }
};

using M = std::map<int64_t, double>;
// Zero-based field positions in pT.dbf; position 0 is ID_GRAFIC.
constexpr int32_t VAL = 1, TXT = 2, LOG = 3, DAT = 4, CLS = 5;

// Each row is a separate scan of the five points. Objects kept and objects counted as without
// value add up to five in each row, which a new row on this layer should respect.
TEST_F(ValorsTiraFila, FieldsComparisonsAndSelectors)
{
    struct CAS
    {
        const char *nom;
        int32_t camp;
        // 0 gives the field's value or, once there is a comparison text, 1 for equal and 0 for
        // different; 1 turns that comparison round.
        char mode;
        const char *comparacio;
        uint32_t flags;
        // Record of each object to read: 0 the first, 1 the second, -1 the last. For object 2 that
        // gives the VAL 3, 7 or 9; with 1, the objects that have a single record drop out.
        int16_t selector;
        M esperat;
        // With the text forest, object 3 has no record and counts 1. With TF_DESCARTA_COMPARACIO,
        // objects 2 and 4, which differ, are dropped instead of valued 0, and the count rises to
        // 3.
        uint32_t sense_valor;
    } casos[] = {
        // A numeric field: a blank cell or an object without records drops the object.
        {"numeric", VAL, 0, nullptr, 0, 0, {{0, 12.5}, {2, 3}, {4, 300}}, 2},
        {"last record", VAL, 0, nullptr, 0, -1, {{0, 12.5}, {2, 9}, {4, 300}}, 2},
        {"second record", VAL, 0, nullptr, 0, 1, {{2, 7}}, 4},
        // Texts are compared right-trimmed and byte by byte.
        {"equal text", TXT, 0, "forest", 0, 0, {{0, 1}, {1, 1}, {2, 0}, {4, 0}}, 1},
        {"equal text dropping", TXT, 0, "forest", TF_DESCARTA_COMPARACIO, 0, {{0, 1}, {1, 1}}, 3},
        {"different text", TXT, 1, "forest", 0, 0, {{0, 0}, {1, 0}, {2, 1}, {4, 1}}, 1},
        {"number not a number", VAL, 1, "abc", 0, 0, {}, 5},
        {"equal number", VAL, 0, "300", 0, 0, {{0, 0}, {2, 0}, {4, 1}}, 2},
        {"logical", LOG, 0, nullptr, 0, 0, {{0, 1}, {1, 0}, {2, 1}, {4, 1}}, 1},
        {"logical equal", LOG, 0, "F", 0, 0, {{0, 0}, {1, 1}, {2, 0}, {4, 0}}, 1},
        {"date equal", DAT, 0, "20210304", 0, 0, {{0, 0}, {1, 1}, {2, 0}, {4, 0}}, 1},
        // The value field -1 is the graphic identifier.
        {"identifier", -1, 'o', nullptr, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {4, 4}}, 1},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        const VALORS v = Valors("p.pnt",
                                [&](CONTEXT_TIRAFILA &ctx)
                                {
                                    ctx.camp_valor = c.camp;
                                    ctx.mode_valor = c.mode;
                                    ctx.text_comparacio = c.comparacio ? strdup(c.comparacio) : nullptr;
                                    ctx.flags |= c.flags;
                                    ctx.selector_registre = c.selector;
                                });
        ASSERT_EQ(0, v.resultat);
        EXPECT_EQ(c.esperat, v.valors);
        EXPECT_EQ(c.sense_valor, v.sense_valor);
        EXPECT_TRUE(Caixes().empty());
    }
}

TEST_F(ValorsTiraFila, CategoriesRescalingAndAdjusters)
{
    // Categories of the distinct texts in byte order: Forest, b, forest, lake.
    VALORS v = Valors("p.pnt",
                      [](CONTEXT_TIRAFILA &ctx)
                      {
                          ctx.camp_valor = TXT;
                          ctx.mode_valor = MODE_TIRAFILA_CATEGORIES;
                      });
    ASSERT_EQ(0, v.resultat);
    // lake is a category although it occurs only in the second record of object 2, so the list
    // comes from the whole table and not just from the records that give values.
    EXPECT_EQ(M({{0, 2}, {1, 2}, {2, 0}, {4, 1}}), v.valors);
    EXPECT_EQ(std::vector<std::string>({"Forest", "b", "forest", "lake"}), v.categories);
    // Rescaling from 0 .. 100 to 0 .. 10.
    v = Valors("p.pnt",
               [](CONTEXT_TIRAFILA &ctx)
               {
                   ctx.camp_valor = VAL;
                   ctx.flags |= TF_REESCALA;
                   // The value is multiplied by 10 / 100: 12.5 gives 1.25 and 3 gives 0.3. The 300
                   // of object 4 lies outside the source range and goes on to 30 instead of being
                   // cut at 10.
                   ctx.rang_font_min = 0, ctx.rang_font_max = 100;
                   ctx.rang_desti_min = 0, ctx.rang_desti_max = 10;
               });
    // Fatal, because operator[] below would add a 0 for a missing object instead of showing that
    // it is absent.
    ASSERT_EQ(3u, v.valors.size());
    EXPECT_DOUBLE_EQ(1.25, v.valors[0]);
    EXPECT_DOUBLE_EQ(0.3, v.valors[2]);
    EXPECT_DOUBLE_EQ(30, v.valors[4]);
    // A byte output without a raster name: 300 becomes 254; with 0x4 the object is dropped.
    v = Valors(
        "p.pnt",
        [](CONTEXT_TIRAFILA &ctx)
        {
            ctx.camp_valor = VAL;
            ctx.flags |= TF_RETALLA_A_TIPUS;
        },
        "byte");
    EXPECT_EQ(254, v.valors[4]);
    v = Valors(
        "p.pnt",
        [](CONTEXT_TIRAFILA &ctx)
        {
            ctx.camp_valor = VAL;
            ctx.flags |= TF_REBUTJA_FORA_TIPUS;
        },
        "byte");
    EXPECT_EQ(0u, v.valors.count(4));
    // Objects 1 (blank cell), 3 (no record) and 4 (300 does not fit a byte).
    EXPECT_EQ(3u, v.sense_valor);
    // Mode 'c' on a character value field takes the class field's numbers.
    v = Valors("p.pnt",
               [](CONTEXT_TIRAFILA &ctx)
               {
                   ctx.camp_valor = TXT;
                   ctx.camp_classe = CLS;
                   ctx.mode_valor = MODE_TIRAFILA_CLASSE;
               });
    EXPECT_EQ(M({{0, 4}, {1, 5}, {2, 6}, {4, 9}}), v.valors);
    // A second value field: a blank second value stays in the scan as the no-value.
    v = Valors("p.pnt",
               [](CONTEXT_TIRAFILA &ctx)
               {
                   ctx.camp_valor = CLS;
                   ctx.camp_valor2 = VAL;
               });
    EXPECT_EQ(M({{0, 4}, {1, 5}, {2, 6}, {4, 9}}), v.valors);
    // Object 3 is in neither map: having no record, it is dropped by the first value, so
    // sense_valor2 counts object 1 alone.
    EXPECT_EQ(M({{0, 12.5}, {1, 2.9e301}, {2, 3}, {4, 300}}), v.valors2);
    EXPECT_EQ(1u, v.sense_valor2);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ValorsTiraFila, ConditionsChooseTheObjects)
{
    // The context gets the address of this object, which therefore has to live through the calls
    // of Valors.
    CONDICIONS_SELECCIO c{};
    c.Condicio[0].Taula = TAULA_CONDICIO_PROPIA;
    c.Condicio[0].Camp = VAL;
    c.Condicio[0].Operador = GT;
    char valor[] = "8";
    c.Condicio[0].Valor = valor;
    // Records 0 (12.5), 4 (9) and 5 (300) pass: objects 0, 2 and 4, valued by their first record.
    VALORS v = Valors("p.pnt",
                      [&](CONTEXT_TIRAFILA &ctx)
                      {
                          ctx.camp_valor = CLS;
                          ctx.mode_valor = MODE_TIRAFILA_CONDICIONS;
                          ctx.condicions = &c;
                          ctx.hi_ha_condicions = 1;
                      });
    ASSERT_EQ(0, v.resultat);
    // The condition picks objects and not records: object 2 passes through its 9 but is valued 6,
    // the class of its first record. Object 1 stays out because its blank cell does not pass.
    EXPECT_EQ(M({{0, 4}, {2, 6}, {4, 9}}), v.valors);
    // Nothing selected: message 7053 with the table's name.
    char res[] = "1000";
    // The largest VAL is 300, so no record passes; an empty selection ends the scan with 1 rather
    // than with an empty result.
    c.Condicio[0].Valor = res;
    v = Valors("p.pnt",
               [&](CONTEXT_TIRAFILA &ctx)
               {
                   ctx.camp_valor = CLS;
                   ctx.mode_valor = MODE_TIRAFILA_CONDICIONS;
                   ctx.condicions = &c;
               });
    EXPECT_EQ(1, v.resultat);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_NE(std::string::npos, Caixes().back().find("pT.dbf"));
}

// The table has fields 0 to 5, which puts 9 and 12 out of range, while TXT exists but carries no
// link. An enllac of -1 asks for no link.
TEST_F(ValorsTiraFila, FailuresAndTheirMessages)
{
    struct CAS
    {
        const char *nom;
        int32_t camp, enllac;
        char mode;
        std::string missatge;
    } casos[] = {
        {"character read as number", TXT, -1, 0, Msg(msg_general::Camp_s_no_numeric_capa_s_s, "C", Nom("p").c_str(), ".pnt")},
        {"field beyond the table", 9, -1, 0, Msg(msg_general::Camp_no_existeix_taula)},
        {"field -4", -4, -1, 0, Msg(msg_general::Cap_camp_indicat)},
        {"link beyond the table", VAL, 12, 0, Msg(msg_general::Camp_enllac_no_existeix)},
        {"link that is no link", VAL, TXT, 0, Msg(msg_general::Camp_no_es_enllac)},
        {"categories of a number", VAL, -1, 'p', Msg(msg_general::Encara_no_implementat) + " --> 'N'"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        const VALORS v = Valors("p.pnt",
                                [&](CONTEXT_TIRAFILA &ctx)
                                {
                                    ctx.camp_valor = c.camp;
                                    ctx.camp_enllac_valor = c.enllac;
                                    ctx.mode_valor = c.mode;
                                });
        EXPECT_EQ(1, v.resultat);
        ASSERT_FALSE(Caixes().empty());
        EXPECT_EQ(c.missatge, Caixes().back());
    }
    // A field path where the table's description is of version 1.
    KxGravadoraBuida();
    char cami[] = "VAL";
    const VALORS v = Valors("p.pnt", [&](CONTEXT_TIRAFILA &ctx) { ctx.cami_camp_valor = cami; });
    EXPECT_EQ(1, v.resultat);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_NE(std::string::npos, Caixes().back().find("pT.rel"));
}
} // namespace

namespace kxtira_values
{
// These layers have no table, so the value of an element comes from its label. The labels 12.5, 7,
// x and 7 include one that is not a number and one that is repeated.
TEST_F(ValorsTiraFila, LabelsOfTextLayers)
{
    // Numeric identifiers: labels read as numbers, compared with the reference, or made categories.
    EscriuText(Nom("n.vec"), "12.5 1\n0.5 0.5\n7 1\n1.5 1.5\nx 1\n2.5 2.5\n7 1\n3.5 3.5\n0 0\n");
    EscriuDoc(Nom("n.vec"), "point");
    // The documentation says string identifiers: make them numeric for the first cases.
    std::string dvc = Llegeix("n.dvc");
    const size_t p = dvc.find("string");
    // replace would throw if given npos, so the word has to be found first; its first occurrence
    // is the one changed.
    ASSERT_NE(std::string::npos, p);
    dvc.replace(p, 6, "real");
    EscriuText(Nom("n.dvc"), dvc);
    struct CAS
    {
        const char *nom;
        char mode;
        const char *comparacio;
        // Values in rising order of reference. The label x is dropped where numbers are wanted,
        // leaving 12.5, 7, 7; as categories, the byte order 12.5, 7, x gives 0, 1, 2 and the
        // second 7 gives 1 again.
        std::vector<double> esperat;
        uint32_t sense_valor;
    } casos[] = {
        {"numbers", 'o', nullptr, {12.5, 7, 7}, 1},
        {"equal", 0, "7", {0, 1, 1}, 1},
        {"different", 1, "7", {1, 0, 0}, 1},
        {"categories", 'p', nullptr, {0, 1, 2, 1}, 0},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        const VALORS v = Valors("n.vec",
                                [&](CONTEXT_TIRAFILA &ctx)
                                {
                                    ctx.mode_valor = c.mode;
                                    ctx.text_comparacio = c.comparacio ? strdup(c.comparacio) : nullptr;
                                });
        ASSERT_EQ(0, v.resultat);
        std::vector<double> valors;
        for (const auto &kv : v.valors)
            valors.push_back(kv.second);
        EXPECT_EQ(c.esperat, valors);
        EXPECT_EQ(c.sense_valor, v.sense_valor);
    }
    // Text identifiers: labels compared as texts; without comparison every element is 1.
    EscriuText(Nom("s.vec"), "bosc 1\n0.5 0.5\nllac 1\n1.5 1.5\n0 0\n");
    EscriuDoc(Nom("s.vec"), "point");
    VALORS v = Valors("s.vec",
                      [&](CONTEXT_TIRAFILA &ctx)
                      {
                          ctx.mode_valor = 0;
                          ctx.text_comparacio = strdup("llac");
                      });
    ASSERT_EQ(0, v.resultat);
    ASSERT_EQ(2u, v.valors.size());
    EXPECT_EQ(0, v.valors.begin()->second);
    EXPECT_EQ(1, v.valors.rbegin()->second);
    // Mode 'o' reads labels as numbers, as in the cases above; bosc and llac are not numbers, so
    // both elements count as without value.
    v = Valors("s.vec", [&](CONTEXT_TIRAFILA &ctx) { ctx.mode_valor = 'o'; });
    EXPECT_EQ(2u, v.sense_valor);
    EXPECT_TRUE(Caixes().empty());
}

// With points, a failed comparison keeps the object with value 0; here polygon 1 is dropped and
// counted instead.
TEST_F(ValorsTiraFila, PolygonZeroAlone)
{
    // Comparison text 0 on the graphic identifier of a polygon layer: mode 'q', polygon 0 only.
    const std::vector<ARC_PROVA> arcs = {{{{0.2, 0.2}, {0.2, 3.8}, {3.8, 3.8}, {3.8, 0.2}, {0.2, 0.2}}, {}},
                                         {{{1.2, 1.2}, {1.2, 2.8}, {2.8, 2.8}, {2.8, 1.2}, {1.2, 1.2}}, {}}};
    EscriuArcs(Nom("q.arc"), arcs);
    EscriuPoligons(Nom("q.pol"), {{{{0x03, 0}}, 1}, {{{0x03, 1}}, 1}}, arcs, "q.arc");
    EscriuDoc(Nom("q.pol"));
    kxsuport::CreaTaulaShapelib(dir / "qP.dbf", {"-n", "ID_GRAFIC", "6", "0"}, {{"0"}, {"1"}});
    EscriuText(Nom("qP.rel"), "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n");
    const VALORS v = Valors("q.pol",
                            [&](CONTEXT_TIRAFILA &ctx)
                            {
                                ctx.operacio = TIRAFILA_POLIGONS;
                                ctx.camp_valor = -1;
                                ctx.mode_valor = 0;
                                ctx.text_comparacio = strdup("0");
                            });
    ASSERT_EQ(0, v.resultat);
    EXPECT_EQ(M({{0, 1}}), v.valors);
    EXPECT_EQ(1u, v.sense_valor);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace

namespace kxtira_values
{
// The same table described by a version 4 ".rel": fields named by paths, read through the table
// handle.
TEST_F(ValorsTiraFila, TableOfAVersion4Description)
{
    // Overwrites the description left by SetUp. pT.dbf stays the same, so the expected values
    // equal those of the tests that name fields by position.
    EscriuText(Nom("pT.rel"), "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n"
                              "NomFitxer=pT.dbf\r\n");
    struct CAS
    {
        const char *nom;
        // A null path names no field, and the value is then the graphic identifier, as -1 gives
        // with field positions.
        const char *cami;
        char mode;
        const char *comparacio;
        int16_t selector;
        M esperat;
        uint32_t sense_valor;
    } casos[] = {
        {"numeric", "VAL", 0, nullptr, 0, {{0, 12.5}, {2, 3}, {4, 300}}, 2},
        {"last record", "VAL", 0, nullptr, -1, {{0, 12.5}, {2, 9}, {4, 300}}, 2},
        {"equal text", "TXT", 0, "forest", 0, {{0, 1}, {1, 1}, {2, 0}, {4, 0}}, 1},
        {"identifier", nullptr, 'o', nullptr, 0, {{0, 0}, {1, 1}, {2, 2}, {4, 4}}, 1},
        {"categories", "TXT", 'p', nullptr, 0, {{0, 2}, {1, 2}, {2, 0}, {4, 1}}, 1},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        const VALORS v = Valors("p.pnt",
                                [&](CONTEXT_TIRAFILA &ctx)
                                {
                                    ctx.cami_camp_valor = const_cast<char *>(c.cami);
                                    ctx.mode_valor = c.mode;
                                    ctx.text_comparacio = c.comparacio ? strdup(c.comparacio) : nullptr;
                                    ctx.selector_registre = c.selector;
                                });
        ASSERT_EQ(0, v.resultat) << (Caixes().empty() ? "" : Caixes().back());
        EXPECT_EQ(c.esperat, v.valors);
        EXPECT_EQ(c.sense_valor, v.sense_valor);
        EXPECT_TRUE(Caixes().empty());
    }
    // Conditions on a field named in them.
    CONDICIONS_SELECCIO cond{};
    cond.Condicio[0].Taula = TAULA_CONDICIO_PER_NOM;
    cond.Condicio[0].Camp = -4;
    char nom[] = "VAL", valor[] = "8", cls[] = "CLS";
    cond.Condicio[0].NomCamp = nom;
    cond.Condicio[0].Valor = valor;
    cond.Condicio[0].Operador = GT;
    VALORS v = Valors("p.pnt",
                      [&](CONTEXT_TIRAFILA &ctx)
                      {
                          ctx.cami_camp_valor = cls;
                          ctx.mode_valor = MODE_TIRAFILA_CONDICIONS;
                          // hi_ha_condicions is not set by this callback, yet the objects are
                          // selected: the mode and this pointer are enough here.
                          ctx.condicions = &cond;
                      });
    ASSERT_EQ(0, v.resultat) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(M({{0, 4}, {2, 6}, {4, 9}}), v.valors);
    // A field index where the description wants a path.
    KxGravadoraBuida();
    // A position is what the tests of the other description use; under version 4 it is refused,
    // and the message carries the description's path and version number.
    v = Valors("p.pnt", [&](CONTEXT_TIRAFILA &ctx) { ctx.camp_valor = VAL; });
    EXPECT_EQ(1, v.resultat);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Cami_camp_versio_descripcio_taula, 1, (Nom("p") + "T.rel").c_str(), 4),
              Caixes().back());
}
} // namespace kxtira_values
