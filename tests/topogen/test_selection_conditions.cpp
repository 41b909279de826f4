// Selection lists from conditions: on a shapefile's own ".dbf" (elements are records) and on the
// "T.dbf" of a point layer imported from it (elements from ID_GRAFIC, records of a multipoint
// sharing one element), the empty selection and an unknown kind of layer.
#include "topogen_fixture.h"

#include "general/library_state.h"
#include "general/memory_blocks.h"
#include "refsys/refsys_tables.h"
#include "shp/shapefile_import.h"
#include "topogen/selection_conditions.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <cstring>

using namespace kxtopogen;

namespace
{
// Runs selection conditions against small shapefiles written by a Python script and against the
// layers imported from them, and compares the resulting entries with lists worked out by hand or
// with ogr2ogr. SetUp leaves the multipoint file "s"; other tests write their own. Condicio fills
// the condition set, OmpleSeleccioDesDeCondicions turns it into a list, and Entrades makes that
// list comparable. Lists and conditions are heap memory, released before the same variable takes
// the next selection. The last test checks the context prepared for extracting from a layer.
class SeleccioCondicionsTest : public GeneracioAmbTaulesTest
{
  protected:
    void SetUp() override
    {
        GeneracioAmbTaulesTest::SetUp();
        // Starting at -1 makes the check below fail if the run never sets an exit code.
        int codi = -1;
        // Records 0 to 3 hold K = 1, 5, 2, 7. Shape 1 has two points, so from shape 2 on the point
        // numbers of an imported layer are one ahead of the shape numbers.
        Python("import shapefile\nw = shapefile.Writer(r'" + (dir / "s").string() +
                   "', shapeType=shapefile.MULTIPOINT)\n"
                   "w.field('K', 'N', 4)\n"
                   "w.multipoint([[0, 0]]); w.record(1)\n"
                   "w.multipoint([[1, 1], [2, 2]]); w.record(5)\n"
                   "w.multipoint([[3, 3]]); w.record(2)\n"
                   "w.multipoint([[4, 4]]); w.record(7)\n"
                   "w.close()\n",
               &codi);
        ASSERT_EQ(0, codi);
    }

    // A set of one condition on field K.
    static void Condicio(SELECCIO_OBJECTES *s, uint8_t operador, const char *valor)
    {
        // This clears without freeing: a set already filled has to go through AlliberaCondicions
        // first, or its strings are lost.
        memset(&s->condicions, 0, sizeof s->condicions);
        CONDICIO_SELECCIO &c = s->condicions.Condicio[0];
        c.Taula = TAULA_CONDICIO_PER_NOM;
        c.Camp = TAULA_CONDICIO_PER_NOM;
        // Heap copies are needed because the strings are freed later; PolygonAndArcLayers also
        // frees this name itself to put another in its place.
        c.NomCamp = strdup("K");
        c.Valor = strdup(valor);
        c.Operador = operador;
    }

    struct ENTRADA
    {
        uint32_t element, registre;
        // Lets whole vectors be compared, so one check covers the count, the order and both
        // numbers of the entries.
        bool operator==(const ENTRADA &) const = default;
    };
    static std::vector<ENTRADA> Entrades(const SELECCIO_OBJECTES &s)
    {
        std::vector<ENTRADA> v;
        for (uint32_t i = 0; i < s.n_objectes; i++)
            v.push_back({s.llista[i].element, s.llista[i].registre});
        return v;
    }
};
} // namespace

TEST_F(SeleccioCondicionsTest, ShapefileAndImportedLayer)
{
    SELECCIO_OBJECTES s{};
    Condicio(&s, GT, "3");
    ASSERT_EQ(0, OmpleSeleccioDesDeCondicions(&s, Nom("s.shp").c_str(), 0));
    // K > 3 holds for 5 and 7, in records 1 and 3; in the shapefile itself element and record are
    // the same number.
    EXPECT_EQ((std::vector<ENTRADA>{{1, 1}, {3, 3}}), Entrades(s));
    EXPECT_EQ(2u, s.n_elements_diferents);
    AlliberaGlobal(s.llista);
    AlliberaCondicions(&s.condicions, 1);

    // The imported layer has 5 points: shape 1 gave points 1 and 2.
    std::string shp = Nom("s"), res = Nom("capa");
    CAPA_SHAPEFILE capa{};
    capa.nom_shapefile = shp.data();
    // Unlike nom_shapefile, which borrows the string's buffer, this is a heap copy, freed through
    // the structure after the import.
    capa.nom_resultat = strdup(res.c_str());
    capa.escala = 1.0;
    ASSERT_EQ(0, ConverteixShapefileATopologia(&capa, 0, 0, nullptr));
    free(capa.nom_resultat);

    s = SELECCIO_OBJECTES{};
    Condicio(&s, GT, "3");
    ASSERT_EQ(0, OmpleSeleccioDesDeCondicions(&s, Nom("capa.pnt").c_str(), 0));
    // The five points have K = 1, 5, 5, 2, 7. Shape 1 yields points 1 and 2, and shape 3 has
    // become point 4.
    EXPECT_EQ((std::vector<ENTRADA>{{1, 1}, {2, 2}, {4, 4}}), Entrades(s));
    EXPECT_EQ(3u, s.n_elements_diferents);
    AlliberaGlobal(s.llista);
    AlliberaCondicions(&s.condicions, 1);
    EXPECT_TRUE(Caixes().empty()) << (Caixes().empty() ? "" : Caixes()[0]);
}

TEST_F(SeleccioCondicionsTest, EmptySelectionAndUnknownKind)
{
    // Serves only as a recognisable address: when nothing matches, the list pointer must still be
    // this one, neither replaced nor cleared.
    OBJECTE_SELECCIONAT previ{};
    SELECCIO_OBJECTES s{};
    s.llista = &previ;
    Condicio(&s, GT, "100");
    EXPECT_EQ(-1, OmpleSeleccioDesDeCondicions(&s, Nom("s.shp").c_str(), 0));
    EXPECT_EQ(&previ, s.llista);
    ASSERT_EQ(1u, Caixes().size());
    // The message carries 4, which equals the number of records SetUp wrote, not the number
    // selected.
    EXPECT_EQ(FormataMissatge(330, uint64_t{4}), Caixes()[0]);

    // Drops the message just checked, so that the silent call below can be seen to add none.
    KxGravadoraBuida();
    AlliberaCondicions(&s.condicions, 1);
    Condicio(&s, GT, "100");
    EXPECT_EQ(-1, OmpleSeleccioDesDeCondicions(&s, Nom("s.shp").c_str(), SELECCIO_CONDICIONS_SILENCIOSA));
    EXPECT_TRUE(Caixes().empty());

    AlliberaCondicions(&s.condicions, 1);
    Condicio(&s, GT, "1");
    // K > 1 would match three records, so the failure comes from the extension. It returns 1,
    // which keeps it apart from the -1 of an empty selection.
    EXPECT_EQ(1, OmpleSeleccioDesDeCondicions(&s, Nom("s.vec").c_str(), 0));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(166)}, Caixes());
    AlliberaCondicions(&s.condicions, 1);
}

// On a polygon layer the universal polygon's record is never an entry; on an arc layer the parts of
// one shape are entries of their own arcs.
TEST_F(SeleccioCondicionsTest, PolygonAndArcLayers)
{
    int codi = -1;
    Python("import shapefile\n"
           "w = shapefile.Writer(r'" +
               (dir / "pl").string() +
               "', shapeType=shapefile.POLYGON)\n"
               "w.field('NOM', 'C', 4)\n"
               "w.poly([[[0, 0], [0, 1], [1, 1], [1, 0], [0, 0]]]); w.record('a')\n"
               "w.poly([[[5, 0], [5, 1], [6, 1], [6, 0], [5, 0]]]); w.record('b')\n"
               "w.close()\n"
               "w = shapefile.Writer(r'" +
               (dir / "ln").string() +
               "', shapeType=shapefile.POLYLINE)\n"
               "w.field('NOM', 'C', 4)\n"
               "w.line([[[0, 0], [1, 1]]]); w.record('a')\n"
               "w.line([[[5, 0], [5, 1]], [[7, 0], [7, 1]]]); w.record('b')\n"
               "w.close()\n",
           &codi);
    ASSERT_EQ(0, codi);
    // Both layers are imported under the shapefile's name with an "r" in front, which gives rpl
    // and rln.
    for (const char *nom : {"pl", "ln"})
    {
        std::string shp = Nom(nom), res = Nom(std::string("r") + nom);
        CAPA_SHAPEFILE capa{};
        capa.nom_shapefile = shp.data();
        capa.nom_resultat = strdup(res.c_str());
        capa.escala = 1.0;
        ASSERT_EQ(0, ConverteixShapefileATopologia(&capa, 0, 0, nullptr));
        free(capa.nom_resultat);
    }

    SELECCIO_OBJECTES s{};
    // No record holds "zz", so the condition is true for every one. Only a rule of its own can
    // then keep out record 0, the universal polygon's.
    Condicio(&s, NO_EQ, "zz");
    free(s.condicions.Condicio[0].NomCamp);
    s.condicions.Condicio[0].NomCamp = strdup("NOM");
    ASSERT_EQ(0, OmpleSeleccioDesDeCondicions(&s, Nom("rpl.pol").c_str(), 0));
    EXPECT_EQ((std::vector<ENTRADA>{{1, 1}, {2, 2}}), Entrades(s));
    AlliberaGlobal(s.llista);
    AlliberaCondicions(&s.condicions, 1);

    s = SELECCIO_OBJECTES{};
    // Shape b has two parts, which became arcs 1 and 2, each with its own record; arc 0 belongs to
    // shape a.
    Condicio(&s, EQ, "b");
    free(s.condicions.Condicio[0].NomCamp);
    s.condicions.Condicio[0].NomCamp = strdup("NOM");
    ASSERT_EQ(0, OmpleSeleccioDesDeCondicions(&s, Nom("rln.arc").c_str(), 0));
    EXPECT_EQ((std::vector<ENTRADA>{{1, 1}, {2, 2}}), Entrades(s));
    EXPECT_EQ(2u, s.n_elements_diferents);
    AlliberaGlobal(s.llista);
    AlliberaCondicions(&s.condicions, 1);
}

// The shapes a condition selects in a shapefile, imported alone, give the records ogr2ogr -where
// gives for the same condition (both read by dbfdump).
TEST_F(SeleccioCondicionsTest, SelectedShapesAsOgr2ogrWhere)
{
    int codi = -1;
    // K = 4, 1, 9, 3, 7, 2 for n0 to n5. The 3 sits exactly on the limit, so n3 would appear if
    // the comparison were not strict.
    Python("import shapefile\nw = shapefile.Writer(r'" + (dir / "pt").string() +
               "', shapeType=shapefile.POINT)\n"
               "w.field('K', 'N', 4)\nw.field('NOM', 'C', 6)\n"
               "for i, k in enumerate([4, 1, 9, 3, 7, 2]):\n"
               "    w.point(i, i); w.record(k, 'n%d' % i)\n"
               "w.close()\n",
           &codi);
    ASSERT_EQ(0, codi);
    SELECCIO_OBJECTES s{};
    Condicio(&s, GT, "3");
    ASSERT_EQ(0, OmpleSeleccioDesDeCondicions(&s, Nom("pt.shp").c_str(), 0));
    std::string shp = Nom("pt"), res = Nom("sel");
    CAPA_SHAPEFILE capa{};
    capa.nom_shapefile = shp.data();
    capa.nom_resultat = strdup(res.c_str());
    capa.escala = 1.0;
    // Passing the selection restricts the import to its shapes, where the other tests pass null.
    // Its list must therefore stay allocated until this call returns.
    ASSERT_EQ(0, ConverteixShapefileATopologia(&capa, 0, 0, &s));
    free(capa.nom_resultat);
    AlliberaGlobal(s.llista);
    AlliberaCondicions(&s.condicions, 1);

    KxExecutaOrdreProva({"ogr2ogr", "-f", "ESRI Shapefile", "-where", "K > 3", (dir / "ogr.shp").string(),
                         (dir / "pt.shp").string()},
                        &codi);
    ASSERT_EQ(0, codi);
    // The NOM values, one a line, of each table.
    auto Noms = [&](const char *dbf)
    {
        std::string d = KxExecutaOrdreProva({"dbfdump", "-m", (dir / dbf).string()}), r;
        // Each "NOM:" starts a value that runs to the end of its line; i + 4 skips the label.
        // Blanks on both sides are removed so that padding does not count as a difference.
        for (size_t i = d.find("NOM:"); i != std::string::npos; i = d.find("NOM:", i + 1))
        {
            size_t fi = d.find('\n', i);
            std::string v = d.substr(i + 4, fi - i - 4);
            v.erase(0, v.find_first_not_of(' '));
            v.erase(v.find_last_not_of(' ') + 1);
            r += v + "\n";
        }
        return r;
    };
    // The fixed list comes first: comparing only the two tables would also succeed if both gave
    // nothing.
    EXPECT_EQ("n0\nn2\nn4\n", Noms("ogr.dbf"));
    EXPECT_EQ(Noms("ogr.dbf"), Noms("selT.dbf"));
}

// The extract context of a polygon layer finds the arcs it was built on; that of a node layer
// writes points and takes the arcs beside it; a missing layer is message 3.
TEST_F(SeleccioCondicionsTest, ContextOfPolygonAndNodeLayers)
{
    int codi = -1;
    Python("import shapefile\nw = shapefile.Writer(r'" + (dir / "pl").string() +
               "', shapeType=shapefile.POLYGONZ)\n"
               "w.field('NOM', 'C', 4)\n"
               "w.polyz([[[0, 0, 1], [0, 1, 1], [1, 1, 2], [1, 0, 2], [0, 0, 1]]]); w.record('a')\n"
               "w.polyz([[[5, 0, 1], [5, 1, 1], [6, 1, 1], [6, 0, 1], [5, 0, 1]]]); w.record('b')\n"
               "w.close()\n",
           &codi);
    ASSERT_EQ(0, codi);
    std::string shp = Nom("pl"), res = Nom("rpl");
    CAPA_SHAPEFILE capa{};
    capa.nom_shapefile = shp.data();
    capa.nom_resultat = strdup(res.c_str());
    capa.escala = 1.0;
    ASSERT_EQ(0, ConverteixShapefileATopologia(&capa, 0, 0, nullptr));
    free(capa.nom_resultat);
    // Clears whatever the import recorded, so the check for no messages further down concerns the
    // two contexts alone.
    KxGravadoraBuida();

    CONTEXT_SELECCIO ctx{};
    ctx.base_entrada = res.data();
    ctx.tipus_entrada = ".pol";
    ASSERT_EQ(0, PreparaContextSeleccio(&ctx));
    // Two polygons and the universal one make 3 elements, while each closed ring is a single arc,
    // so there are 2 arcs.
    EXPECT_EQ(3u, ctx.n_elements);
    EXPECT_EQ(2u, ctx.n_arcs);
    EXPECT_EQ(INDICADOR_SECCIO_3D, ctx.indicador_3d);
    ASSERT_NE(nullptr, ctx.base_arcs);
    // The arcs' base name is compared without regard to case, so a difference in capitals alone is
    // accepted.
    EXPECT_TRUE(KxIgualsSenseCas1252(res, ctx.base_arcs)) << ctx.base_arcs;
    ASSERT_EQ(0, ObreFitxersContextSeleccio(&ctx, "rb"));
    EXPECT_NE(nullptr, ctx.f_principal);
    EXPECT_NE(nullptr, ctx.f_arcs);
    // Closing resets the file pointer but does not end the context, which still has to be released
    // afterwards.
    TancaFitxersContextSeleccio(&ctx);
    EXPECT_EQ(nullptr, ctx.f_principal);
    AlliberaContextSeleccio(&ctx);

    ctx = CONTEXT_SELECCIO{};
    ctx.base_entrada = res.data();
    ctx.tipus_entrada = ".nod";
    ASSERT_EQ(0, PreparaContextSeleccio(&ctx));
    EXPECT_STREQ(".pnt", ctx.tipus_sortida);
    // The node context is not marked 3D although the polygon context of the same import is.
    EXPECT_EQ(0, ctx.indicador_3d);
    // Each closed ring starts and ends at one node, so two rings give two nodes.
    EXPECT_EQ(2u, ctx.n_elements);
    EXPECT_EQ(2u, ctx.n_arcs);
    AlliberaContextSeleccio(&ctx);
    EXPECT_TRUE(Caixes().empty()) << (Caixes().empty() ? "" : Caixes()[0]);

    ctx = CONTEXT_SELECCIO{};
    std::string cap = Nom("cap");
    ctx.base_entrada = cap.data();
    ctx.tipus_entrada = ".arc";
    // No step creates "cap.arc". The message names the file with its extension, and the context is
    // released after the failure just as after a success.
    EXPECT_EQ(1, PreparaContextSeleccio(&ctx));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(3, cap + ".arc")}, Caixes());
    AlliberaContextSeleccio(&ctx);
}
