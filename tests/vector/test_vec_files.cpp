// Element counts of vector files and the whole-file loaders of ".vec" texts.
#include "vector_fixture.h"

#include "vector/envelope_files.h"
#include "vector/vec_ascii.h"
#include "vector/vec_files.h"

#include <cstdlib>
#include <cstring>

using namespace kxvect;

namespace
{
// Builds a 48-byte header that is zero except for the three-letter type, the version text in bytes
// 3 to 6 and the count in bytes 40 to 43.
std::string CapcaleraBinaria(const char *tipus, uint32_t n)
{
    std::string b(48, '\0');
    b.replace(0, 3, tipus);
    b.replace(3, 4, " 1.1");
    // The lowest byte goes first: a count of 11 is stored as 11, 0, 0, 0.
    for (int i = 0; i < 4; i++)
        b[40 + i] = static_cast<char>(n >> (8 * i));
    return b;
}
} // namespace

TEST_F(VectorTest, ElementCounts)
{
    Escriu(dir / "p.pol", CapcaleraBinaria("POL", 11));
    Escriu(dir / "a.ARC", CapcaleraBinaria("ARC", 7));
    Escriu(dir / "blank.vec", "a 1\r\n1 1\r\nb 2\r\n1 1\r\n2 2\r\n\r\nc 1\r\n3 3\r\n0 0\r\n");
    Escriu(dir / "bad.vec", "a 1\n1 1\nb 1x\n2 2\n0 0\n");
    Escriu(dir / "x.txt", "a 1\n1 1\n0 0\n");
    struct CAS
    {
        const char *nom;
        uint32_t n;
        std::vector<std::string> caixes;
    };
    // For polygons the answer is one less than the header's count, 11 giving 10, while arcs give
    // theirs unchanged, and a capital extension is recognised. In a text file counting stops at a
    // blank line, so "c" is left out and the result is 2. A malformed header also stops it, with a
    // box, and keeps the 1 counted so far.
    const CAS casos[] = {
        {"p.pol", 10, {}},
        {"a.ARC", 7, {}},
        {"blank.vec", 2, {}},
        {"bad.vec", 1, {Msg(msg_general::Final_inesperat_fitxer_VEC)}},
        {"x.txt", ERROR_NOMBRE_ELEMENTS_VECTOR, {}},
        {"none.nod", ERROR_NOMBRE_ELEMENTS_VECTOR, {}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        EXPECT_EQ(c.n, DonaNombreElementsFitxerVectorial(Nom(c.nom).c_str()));
        // The boxes of "x.txt" and "none.nod" are checked here, so their empty lists in the table
        // are not used. For the unknown extension only the source file name inside the box is
        // compared.
        if (std::string(c.nom) == "x.txt")
        {
            ASSERT_EQ(1u, Caixes().size());
            EXPECT_NE(std::string::npos, Caixes()[0].find("vec_files.cpp"));
        }
        else if (std::string(c.nom) == "none.nod")
            EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_puc_obrir_s, Nom(c.nom))}, Caixes());
        else
            EXPECT_EQ(c.caixes, Caixes());
    }
}

TEST_F(VectorDocTest, PointLoaderIndexesLabelsWithoutCase)
{
    Escriu(dir / "pts.vec", "Well 1\n1 1 5\n  tower 1\n10 -4 NODATA\nWELL 1\n3 7 2\nwell 1\n-2 0 1\n0 0\n");
    ENVOLUPANT caixa = {-2, 10, -4, 7};
    // The document goes beside the points before loading, because the loader takes the reference
    // system from it.
    ASSERT_EQ(0, EscriuDocRectanglesVec(Nom("pts.vec").c_str(), &caixa, "point", "UTM-31N", "m"));
    PUNTS_VEC p;
    ASSERT_EQ(0, CarregaPuntsVec(&p, Nom("pts.vec").c_str()));
    ASSERT_EQ(4u, p.n_punts);
    // The blanks before the label are dropped here, whereas LlegeixCapcaleraElementVec keeps them.
    EXPECT_STREQ("tower", p.etiquetes[1]);
    EXPECT_EQ(VALOR_NODATA_Z, p.punts[1].z);
    EXPECT_EQ(2.0, p.punts[2].z);
    EXPECT_STREQ("UTM-31N", p.sistema_referencia);
    ENVOLUPANT e;
    // Case is ignored, so "wElL" gathers the points (1, 1), (3, 7) and (-2, 0): x from -2 to 3 and
    // y from 0 to 7. The tower at x = 10 stays out.
    ASSERT_EQ(0, DonaEnvolupantEtiquetaPuntsVec(&e, &p, "wElL"));
    EXPECT_EQ(-2.0, e.MinX);
    EXPECT_EQ(3.0, e.MaxX);
    EXPECT_EQ(0.0, e.MinY);
    EXPECT_EQ(7.0, e.MaxY);
    // A label that no point carries gives 1, and no box.
    EXPECT_EQ(1, DonaEnvolupantEtiquetaPuntsVec(&e, &p, "river"));
    AlliberaPuntsVec(&p);
    EXPECT_EQ(nullptr, p.punts);
    EXPECT_TRUE(Caixes().empty());

    // Many labels: the block and the arrays move while loading.
    std::string text;
    // The run of x repeats after 37 points and the number after 50, so a pair comes back only
    // after 1850. All 700 labels are therefore different, and of very uneven length.
    for (int i = 0; i < 700; i++)
        text += "label_" + std::string(i % 37, 'x') + std::to_string(i % 50) + " 1\n" + std::to_string(i) +
                " 1\n";
    Escriu(dir / "many.vec", text + "0 0\n");
    ASSERT_EQ(0, CarregaPuntsVec(&p, Nom("many.vec").c_str()));
    EXPECT_EQ(700u, p.n_punts);
    std::string l7 = "label_" + std::string(7, 'x') + "7";
    ASSERT_EQ(0, DonaEnvolupantEtiquetaPuntsVec(&e, &p, l7.c_str()));
    EXPECT_EQ(7.0, e.MinX); // only point 7 carries that label
    EXPECT_EQ(7.0, e.MaxX);
    AlliberaPuntsVec(&p);
}

TEST_F(VectorTest, PointLoaderFailures)
{
    auto dues = [](std::string a, unsigned long linia)
    {
        if (a.back() != '\n') a += '\n';
        return a + FormataMissatge(msg_general::Format_incomprensible_VEC_linia_lu, linia);
    };
    Escriu(dir / "two.vec", "a 1\n1 1\nb 2\n1 1\n2 2\n0 0\n");
    Escriu(dir / "cut.vec", "a 1\n1 1\n");
    Escriu(dir / "bad.vec", "a 1\nx y\n0 0\n");
    const std::pair<const char *, std::string> casos[] = {
        {"two.vec", dues(Msg(msg_general::Fitxer_s_no_es_de_punts, Nom("two.vec")), 3)},
        {"cut.vec", dues(Msg(msg_general::No_puc_llegir_atribut_nvertexs_poligon), 3)},
        {"bad.vec", Msg(msg_general::Format_incomprensible_VEC_linia_lu, 2ul)},
        {"none.vec", Msg(msg_general::No_puc_obrir_s, Nom("none.vec"))},
    };
    for (const auto &[nom, caixa] : casos)
    {
        SCOPED_TRACE(nom);
        KxGravadoraBuida();
        PUNTS_VEC p;
        EXPECT_EQ(1, CarregaPuntsVec(&p, Nom(nom).c_str()));
        // A failed load hands back nothing, not even the first point of "two.vec", which was good.
        EXPECT_EQ(nullptr, p.punts);
        EXPECT_EQ(0u, p.n_punts);
        EXPECT_EQ(std::vector<std::string>{caixa}, Caixes());
    }
}

TEST_F(VectorTest, BulkLoadersAndCounters)
{
    std::string llarga(300, 'q');
    // The blank after the first count is accepted by these loaders, though
    // LlegeixCapcaleraElementVec reports it.
    Escriu(dir / "b.vec", "first one 2 \r\n0 0\r\n1 2\r\n" + llarga + " 3\r\n4 4\r\n5 5\r\n6 6\r\n0 0\r\n");
    uint32_t n = 0, n_e = 0;
    char **etiquetes = nullptr;
    PUNT_2D *v = CarregaVertexsVec(Nom("b.vec").c_str(), &n, &n_e, &etiquetes);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(5u, n);
    EXPECT_EQ(6.0, v[4].y);
    ASSERT_EQ(2u, n_e);
    EXPECT_STREQ("first one", etiquetes[0]);
    // Here the label comes back whole, all 300 characters, with no cut at 255.
    EXPECT_EQ(llarga, etiquetes[1]);
    // The caller owns everything returned: the labels are freed one by one before the array that
    // holds them, and then the vertices.
    for (uint32_t i = 0; i < n_e; i++)
        free(etiquetes[i]);
    free(etiquetes);
    free(v);

    uint8_t mes_llarga = 0;
    ASSERT_EQ(1, ComptaVertexsVec(Nom("b.vec").c_str(), &n, &n_e, &mes_llarga));
    EXPECT_EQ(5u, n);
    EXPECT_EQ(2u, n_e);
    EXPECT_EQ(255, mes_llarga); // one byte: longer labels are held as 255

    Escriu(dir / "empty.vec", "0 0\n");
    // A file without elements gives a null result too, but no box: the two boxes expected below
    // come from the calls on "cut.vec".
    EXPECT_EQ(nullptr, CarregaVertexsVec(Nom("empty.vec").c_str(), &n, nullptr, nullptr));
    EXPECT_EQ(0xFFFFFFFFu, n);
    Escriu(dir / "cut.vec", "a 3\n1 1\n");
    EXPECT_EQ(nullptr, CarregaVertexsVec(Nom("cut.vec").c_str(), &n, nullptr, nullptr));
    // Returns 0 on failure, and the vertex total is set to 0 instead of keeping a partial count.
    EXPECT_EQ(0, ComptaVertexsVec(Nom("cut.vec").c_str(), &n, nullptr, &mes_llarga));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(std::vector<std::string>(2, Msg(msg_general::Error_lectura_fitxer_original)), Caixes());

    char linia[] = " lab el   12  \r\n";
    EXPECT_EQ(12u, SeparaEtiquetaComptadorVec(linia));
    EXPECT_STREQ(" lab el", linia);
    char curta[] = "a\n";
    EXPECT_EQ(0u, SeparaEtiquetaComptadorVec(curta));
    // A negative count, or one beyond 32 bits, is none (it once became four thousand million);
    // the label is cut all the same.
    const std::pair<const char *, uint32_t> comptes[] = {{"x -2", 0},          {"x 4294967295", 4294967295u},
                                                         {"x 4294967296", 0},  {"x +3", 3},
                                                         {"x 12abc", 12},      {"x abc", 0}};
    for (const auto &[text, compte] : comptes)
    {
        std::vector<char> l(text, text + strlen(text) + 1);
        EXPECT_EQ(compte, SeparaEtiquetaComptadorVec(l.data())) << text;
        EXPECT_STREQ("x", l.data()) << text;
    }
    // The loaders take no memory for a count the file cannot hold.
    KxGravadoraBuida();
    Escriu(dir / "enorme.vec", "A 100000000\n0 0\n");
    EXPECT_EQ(nullptr, CarregaVertexsVec(Nom("enorme.vec").c_str(), &n, &n_e, &etiquetes));
    EXPECT_EQ(nullptr, CarregaVertexsVec(Nom("enorme.vec").c_str(), &n, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>(2, Msg(msg_general::Error_lectura_fitxer_original)), Caixes());
}

TEST_F(VectorTest, Centres)
{
    // One element larger than a growth step of the mean's array.
    std::string text = "big 2500\n";
    // Even points are (0, 0) and odd ones (10, 4), 1250 of each.
    for (int i = 0; i < 2500; i++)
        text += std::to_string(i % 2 ? 10 : 0) + " " + std::to_string(i % 2 ? 4 : 0) + "\n";
    Escriu(dir / "big.vec", text + "small 2\n100 100\n100 100\n0 0\n");
    PUNT_2D c;
    ASSERT_EQ(0, DonaCentreMitjaVec(Nom("big.vec").c_str(), &c));
    // The mean is taken over vertices, not over elements: (12500 + 200) / 2502 is about 5.08,
    // while averaging the two elements would give 52.5.
    EXPECT_NEAR((1250 * 10 + 200) / 2502.0, c.x, 1e-9);
    ASSERT_EQ(0, DonaCentreEnvolupantVec(Nom("big.vec").c_str(), &c, nullptr));
    // The envelope runs from 0 to 100 on both axes, so its centre ignores how many vertices lie
    // near the origin.
    EXPECT_EQ(50.0, c.x);
    EXPECT_EQ(50.0, c.y);
    ENVOLUPANT e = {2, 4, -1, 1};
    // A given envelope is used directly and no file is needed: (2 + 4) / 2 = 3 and (-1 + 1) / 2 =
    // 0. With neither one the call fails.
    ASSERT_EQ(0, DonaCentreEnvolupantVec(nullptr, &c, &e));
    EXPECT_EQ(3.0, c.x);
    EXPECT_EQ(0.0, c.y);
    EXPECT_EQ(1, DonaCentreEnvolupantVec(nullptr, &c, nullptr));

    Escriu(dir / "none.vec", "0 0\n");
    // With no vertices the envelope centre succeeds and writes 0 over the earlier 3, while the
    // mean has nothing to divide by and returns 1.
    ASSERT_EQ(0, DonaCentreEnvolupantVec(Nom("none.vec").c_str(), &c, nullptr));
    EXPECT_EQ(0.0, c.x);
    EXPECT_EQ(1, DonaCentreMitjaVec(Nom("none.vec").c_str(), &c));
    EXPECT_TRUE(Caixes().empty());

    // The end line has no line break here, and both functions treat that as an unexpected end of
    // file.
    Escriu(dir / "noeol.vec", "a 1\n1 1\n0 0");
    EXPECT_EQ(1, DonaCentreMitjaVec(Nom("noeol.vec").c_str(), &c));
    EXPECT_EQ(1, DonaCentreEnvolupantVec(Nom("noeol.vec").c_str(), &c, nullptr));
    EXPECT_EQ(std::vector<std::string>(2, Msg(msg_general::Final_inesperat_fitxer_VEC)), Caixes());
}
