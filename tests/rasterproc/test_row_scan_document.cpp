// The documentation of a burnt raster: the flag definition by object type, the legend categories
// from the objects' class field in a DBF table, and the range of the values burnt.
#include "row_scan_fixture.h"

#include "helpers/layer_tables.h"
#include "rasterproc/row_scan_document.h"

#include <gtest/gtest.h>

using namespace kxtira;

namespace kxtira_document
{
class DocumentaTiraFila : public TiraFilaTest
{
  protected:
    CONTEXT_TIRAFILA ctx;
    DOC_RASTER doc{};
    std::vector<OBJECTE_TIRAFILA> objectes;
    std::string capa;

    void SetUp() override
    {
        TiraFilaTest::SetUp();
        InicialitzaTiraFila(&ctx);
        strcpy(doc.data_type, "byte");
        AssignaTipusDadesDocRaster(&doc);
        ctx.doc_raster = &doc;
        ctx.tipus_objecte = OBJ_TIRAFILA_PNT;
        ctx.operacio = TIRAFILA_VERTEXS;
        ctx.tipus_camp_valor = 'N';
        capa = Nom("p");
        ctx.nom_capa = capa.data();
        ctx.extensio_capa = ".pnt";
    }
    void TearDown() override
    {
        AlliberaCategoriesDocRaster(&doc);
        TiraFilaTest::TearDown();
    }
    void Objectes(const std::vector<std::pair<double, double>> &valors)
    {
        objectes.clear();
        for (size_t i = 0; i < valors.size(); i++)
        {
            OBJECTE_TIRAFILA o{};
            o.referencia = static_cast<int64_t>(i);
            o.valor = valors[i].first;
            o.valor2 = valors[i].second;
            o.n_celles = 1;
            objectes.push_back(o);
        }
        ctx.objectes = objectes.data();
        ctx.n_objectes = static_cast<uint32_t>(objectes.size());
        ctx.n_objectes_fitxer = ctx.n_objectes;
    }
    std::string Categoria(int k) const
    {
        return doc.categories && k < doc.legend_cats && doc.categories[k] ? doc.categories[k] : "";
    }
};

TEST_F(DocumentaTiraFila, FlagDefinitionByObjectType)
{
    DOC_VECTOR v{};
    struct
    {
        const char *tipus;
        int resultat;
        uint16_t missatge;
    } casos[] = {{"arc", 0, msg_general::Flag_sense_linies},
                 {"node", 0, msg_general::Flag_sense_punts},
                 {"polygon", 0, msg_general::Flag_fora_poligons},
                 {"Polygon", 1, 0}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.tipus);
        strcpy(v.object_type, c.tipus);
        strcpy(doc.flag_defn, "before");
        EXPECT_EQ(c.resultat, PosaDefinicioFlagSegonsObjectes(&doc, &v));
        EXPECT_EQ(c.resultat ? std::string("before") : Msg(c.missatge).substr(0, 24), doc.flag_defn);
    }
}

TEST_F(DocumentaTiraFila, CategoriesFromTheClassFieldAndTheRange)
{
    kxsuport::CreaTaulaShapelib(dir / "pT.dbf", {"-n", "ID_GRAFIC", "6", "0", "-s", "CLASSE", "10"},
                                {{"0", "forest"}, {"1", "lake"}, {"2", "town"}, {"3", "sea"}});
    EscriuText(Nom("pT.rel"), "[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n");
    // 3.7 and 3.2 both fall into class 3, named by the first; a negative value names nothing.
    Objectes({{3.7, 0}, {3.2, 0}, {-1, 0}, {12, 0}});
    ctx.camp_classe = 1;
    ASSERT_EQ(0, CompletaDocRasterTiraFila(&ctx));
    EXPECT_EQ("forest", Categoria(3));
    EXPECT_EQ("sea", Categoria(12));
    EXPECT_EQ("", Categoria(0));
    EXPECT_EQ(-1, doc.min_value);
    EXPECT_EQ(12, doc.max_value);
    EXPECT_TRUE(Caixes().empty());

    // A class field path where the description is not of version 4.
    char cami[] = "CLASSE";
    ctx.cami_camp_classe = cami;
    doc.min_value = 5;
    EXPECT_EQ(1, CompletaDocRasterTiraFila(&ctx));
    EXPECT_EQ(Msg(msg_general::Cami_camp_versio_descripcio_taula, 1, (Nom("p") + "T.rel").c_str(), 4),
              Caixes().back());
    EXPECT_EQ(5, doc.min_value);
}

TEST_F(DocumentaTiraFila, CategoriesThroughAVersion4Description)
{
    kxsuport::CreaTaulaShapelib(dir / "pT.dbf", {"-n", "ID_GRAFIC", "6", "0", "-s", "CLASSE", "10"},
                                {{"0", "forest"}, {"1", "lake"}, {"1", "pond"}, {"3", "sea"}});
    EscriuText(Nom("pT.rel"), "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n"
                              "NomFitxer=pT.dbf\r\n");
    Objectes({{3.7, 0}, {1, 0}, {2, 0}, {5, 0}});
    // A class field index where the description wants a path.
    ctx.camp_classe = 1;
    EXPECT_EQ(1, CompletaDocRasterTiraFila(&ctx));
    EXPECT_EQ(Msg(msg_general::Cami_camp_versio_descripcio_taula, 4, (Nom("p") + "T.rel").c_str(), 1),
              Caixes().back());
    // By its path, the last record of each object: object 1 names class 1 "pond"; object 2 has no
    // record and names nothing.
    KxGravadoraBuida();
    char cami[] = "CLASSE";
    ctx.cami_camp_classe = cami;
    ctx.selector_registre = -1;
    ASSERT_EQ(0, CompletaDocRasterTiraFila(&ctx)) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("forest", Categoria(3));
    EXPECT_EQ("pond", Categoria(1));
    EXPECT_EQ("", Categoria(2));
    EXPECT_EQ("sea", Categoria(5));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DocumentaTiraFila, RangesOfNewAndExistingRastersAndOfHeights)
{
    Objectes({{4, 0}, {9, 0}, {2.5, 0}});
    objectes[2].n_celles = 0; // burnt nothing
    ASSERT_EQ(0, CompletaDocRasterTiraFila(&ctx));
    EXPECT_EQ(4, doc.min_value);
    EXPECT_EQ(9, doc.max_value);
    // Burnt into an existing raster: its range widens.
    char nom[] = "r";
    ctx.nom_raster = nom;
    doc.min_value = 5, doc.max_value = 20;
    ASSERT_EQ(0, CompletaDocRasterTiraFila(&ctx));
    EXPECT_EQ(4, doc.min_value);
    EXPECT_EQ(20, doc.max_value);
    // A numeric flag value is left out of the range.
    ctx.nom_raster = nullptr;
    strcpy(doc.flag_value, "9");
    doc.flag_defined = 1;
    ASSERT_EQ(0, CompletaDocRasterTiraFila(&ctx));
    EXPECT_EQ(4, doc.max_value);
    // Heights mode: the lowest and highest heights, not the values.
    ctx.flags = TF_ALCADES;
    Objectes({{30, 10}, {25, -3}});
    ASSERT_EQ(0, CompletaDocRasterTiraFila(&ctx));
    EXPECT_EQ(-3, doc.min_value);
    EXPECT_EQ(30, doc.max_value);
    // A constant value.
    ctx.flags = TF_VALOR_CONSTANT;
    ctx.valor_constant = 7;
    ASSERT_EQ(0, CompletaDocRasterTiraFila(&ctx));
    EXPECT_EQ(7, doc.min_value);
    EXPECT_EQ(7, doc.max_value);
}
} // namespace
