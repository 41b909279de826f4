// The ".vec" text: header grammar, point lines, writers, the heights and decimals tests, the
// polyline and ring loader with its messages, the element reader with joining, labels, ranges
// and deletion.
#include "vector_fixture.h"

#include "general/memory_blocks.h"
#include "general/text_lists.h"
#include "vector/vec_ascii.h"

#include <cstdlib>
#include <cstring>

using namespace kxvect;

namespace
{
// A reader called without capacities of its own relies on shared ones that outlive the call. They
// are reset on both sides of each test, so that a size reached in one test is not taken for the
// size of an array that belongs to another.
class VecAsciiTest : public VectorTest
{
  protected:
    void SetUp() override
    {
        VectorTest::SetUp();
        ReiniciaCapacitatsLiniesVec();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, while the base fixture is still in place.
        ReiniciaCapacitatsLiniesVec();
        VectorTest::TearDown();
    }
    // Puts the text in the test directory and returns the full path. Table tests call it again
    // with the same name, so the new text has to replace the previous one.
    std::string Fitxer(const char *nom, const std::string &text)
    {
        Escriu(dir / nom, text);
        return Nom(nom);
    }
};

// A store of LlegeixLiniesVec, released at the end.
struct MAGATZEM
{
    // The vertices and the heights are blocks that go back through AlliberaGlobal, while the
    // counts go back through free. Mixing the two release calls would hand a block to the wrong
    // allocator.
    PUNT_2D *v = nullptr;
    double *z = nullptr;
    // One vertex count for each part; the vertices of all the parts lie end to end in v.
    uint32_t *n = nullptr;
    // The capacities start at 0 together with the null pointers. Both must stay in step from call
    // to call, because the reader grows the arrays from them.
    uint32_t parts = 0, cap_v = 0, cap_p = 0;
    ~MAGATZEM()
    {
        if (v) AlliberaGlobal(v);
        if (z) AlliberaGlobal(z);
        free(n);
    }
    // Without alcades the reader gets a null height pointer and stores only x and y. A filter of
    // "*" loads all the elements in one call, a null filter takes one element per call, and other
    // text selects by label. The default flag reads plain lines; passing 0 turns on the ring
    // checks.
    int Llegeix(FILE *f, const char *filtre, char *etiqueta = nullptr, uint8_t flags = LLEGEIX_VEC_LINIES,
                bool alcades = false)
    {
        return LlegeixLiniesVec(&v, alcades ? &z : nullptr, &n, &parts, &cap_v, &cap_p, f, filtre, etiqueta,
                                flags);
    }
};

const std::string LABEL_400(400, 'L');
} // namespace

TEST_F(VecAsciiTest, HeaderGrammar)
{
    struct CAS
    {
        const char *linia;
        uint32_t compte;
        const char *etiqueta; // null: not checked
        bool missatge;
    };
    // The count is the last word after a space, and the blanks just before it do not belong to the
    // label, though leading and inner ones do: "many   spaces   7" gives "many   spaces" and 7. A
    // line with no space before a number gives 0 silently, as the end line "0 0" does. Something
    // wrong with the count itself, such as trailing blanks, "3x" or a value beyond 32 bits, also
    // gives 0 but shows a box, so the box is what tells the two kinds apart.
    const CAS casos[] = {
        {"main road 3\n", 3, "main road", false},
        {"  lead 2\n", 2, "  lead", false},
        {"x 12\r\n", 12, "x", false},
        {"many   spaces   7\n", 7, "many   spaces", false},
        {"0 0\n", 0, nullptr, false},
        {"\n", 0, nullptr, false},
        {"word\n", 0, nullptr, false},
        {"tab\t3\n", 0, nullptr, false},
        {"label 3  \n", 0, nullptr, true},
        {"label 3x\n", 0, nullptr, true},
        {"label 99999999999\n", 0, nullptr, true},
        {"a 5", 5, "a", false},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.linia);
        // The recorder gathers boxes until it is emptied, so without this a row would also see
        // those of the rows before it.
        KxGravadoraBuida();
        // The reader cuts the label in place, so it needs a writable copy; the extra 1 takes the
        // terminator along.
        std::vector<char> b(c.linia, c.linia + strlen(c.linia) + 1);
        EXPECT_EQ(c.compte, LlegeixCapcaleraElementVec(b.data(), true));
        if (c.etiqueta)
        {
            EXPECT_STREQ(c.etiqueta, b.data());
        }
        if (c.missatge)
            EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Final_inesperat_fitxer_VEC)}, Caixes());
        else
            EXPECT_TRUE(Caixes().empty());
    }
    // Without cutting the line stays whole.
    char linia[] = "main road 3\n";
    EXPECT_EQ(3u, LlegeixCapcaleraElementVec(linia, false));
    EXPECT_STREQ("main road 3\n", linia);
}

TEST_F(VecAsciiTest, PointLinesAndWriters)
{
    double x, y, z;
    EXPECT_EQ(1, LlegeixLiniaPuntVec("1.5 -2 12.5\n", &x, &y, &z));
    EXPECT_EQ(12.5, z);
    EXPECT_EQ(1, LlegeixLiniaPuntVec("1 2 NODATA\n", &x, &y, &z));
    // NODATA is turned into the reserved height value, and only in capitals: the lower-case word
    // is refused below.
    EXPECT_EQ(VALOR_NODATA_Z, z);
    EXPECT_EQ(0, LlegeixLiniaPuntVec("1 2\n", &x, &y, &z));
    EXPECT_EQ(0, LlegeixLiniaPuntVec("1 2 nodata\n", &x, &y, &z));
    // With a null height pointer nothing after the second number is looked at, so words there do
    // no harm.
    EXPECT_EQ(1, LlegeixLiniaPuntVec("1 2 trailing words\n", &x, &y, nullptr));
    EXPECT_EQ(0, LlegeixLiniaPuntVec("1\n", &x, &y, nullptr));

    // The inner scope ends the writing before the file is read back. The file is opened as text,
    // so each "\n" given to the writers is expected as CR LF in the bytes.
    std::string nom = Nom("w.vec");
    {
        FITXER_PROVA f(nom, "wt");
        double h = 3.25, nd = VALOR_NODATA_Z;
        // A null height leaves the third column out. The number before the line end is the count
        // of decimals: 3.25 with 1 gives "3.2" and 2.5 with 0 gives "2", because exact halves go
        // to the even digit.
        EscriuLiniaVertexVec(f, 1, 2.5, nullptr, 2, "\n");
        EscriuLiniaVertexVec(f, 1, 2.5, &h, 1, "\n");
        EscriuLiniaVertexVec(f, 1, 2.5, &nd, 0, "\n");
        double h2 = 3.75;
        // Here the numbers are significant figures, one each for x, y and z: 123.456 with 4 gives
        // "123.5", and 3.75 with 2 gives "3.8". The -1 falls back to six decimals, hence
        // "0.500000".
        EscriuLiniaVertexVecXifres(f, 123.456, 0.5, &h2, 4, -1, 2, "\n");
        EscriuLiniaVertexVecXifres(f, 1, 2, &nd, 3, 3, 3, "\n");
    }
    EXPECT_EQ("1.00 2.50\r\n1.0 2.5 3.2\r\n1 2 NODATA\r\n123.5 0.500000 3.8\r\n1.00 2.00 NODATA\r\n",
              Llegeix(dir / "w.vec"));
}

TEST_F(VecAsciiTest, HeightsAndDecimals)
{
    struct CAS
    {
        const char *text;
        int te_z;
        int decimals;
    };
    // A NODATA column counts as a height, but another word does not. Decimals come from x and y
    // alone: "1.5 2 7.125" gives 1, not 3. A file without vertices gives -1, which keeps it apart
    // from one with whole numbers, which gives 0.
    const CAS casos[] = {
        {"a 1\n1.25 3.5\n0 0\n", 0, 2},
        {"a 1\n1 2 NODATA\n0 0\n", 1, 0},
        {"a 1\n1.5 2 7.125\n0 0\n", 1, 1},
        {"a 1\n1 2 word\n0 0\n", 0, 0},
        {"0 0\n", 0, -1},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.text);
        std::string nom = Fitxer("h.vec", c.text);
        EXPECT_EQ(c.te_z, EsVector3D(nom.c_str(), true));
        std::string sense = Nom("h");
        EXPECT_EQ(c.te_z, EsVector3D(sense.c_str(), true)); // ".vec" is added
        FITXER_PROVA f(nom, "rt");
        EXPECT_EQ(c.decimals, DonaDecimalsVec(f));
    }
    // Binary files by their flag byte; missing files only with messages when asked.
    std::string arc(48, '\0');
    // The seven characters fill bytes 0 to 6, so the flag byte set next is the one right after the
    // version text.
    arc.replace(0, 7, "ARC 1.1");
    arc[7] = 0x10;
    Escriu(dir / "l.arc", arc);
    EXPECT_EQ(1, EsVector3D(Nom("l.arc").c_str(), true));
    // Three bytes are too few for a header: the answer is 0, with a box that calls the file
    // corrupt.
    Escriu(dir / "short.pnt", "PNT");
    EXPECT_EQ(0, EsVector3D(Nom("short.pnt").c_str(), true));
    EXPECT_EQ(0, EsVector3D(Nom("none.vec").c_str(), false));
    EXPECT_EQ(0, EsVector3D(Nom("none.vec").c_str(), true));
    // Just two boxes come from the whole test. The call with false stayed silent, and the name in
    // the second box has lost its extension.
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom("short.pnt")),
                                        Msg(msg_general::No_puc_obrir_s_vec, Nom("none"))}),
              Caixes());
}

// CR LF line ends, blank lines, a 400-character label, NODATA heights and repeated vertices in
// one file, loaded all at once.
TEST_F(VecAsciiTest, LoadsEveryElementOfAMixedFile)
{
    // The three elements declare 3, 4 and 2 vertices, and the second loses two of its own as
    // repeated.
    std::string text = "main road 3\r\n0 0 1\r\n10 0 NODATA\r\n10 10 2\r\n" + LABEL_400 +
                       " 4\r\n1 1 0\r\n1 1 0\r\n1.000001 1 0\r\n2 2 5\r\nlast 2\r\n5 5 1\r\n6 6 1\r\n0 0\r\n";
    std::string nom = Fitxer("m.vec", text);
    FITXER_PROVA f(nom, "rt");
    MAGATZEM m;
    char etiqueta[MAX_ETIQUETA_VEC + 1];
    ASSERT_EQ(LLEGEIX_VEC_FET, m.Llegeix(f, "*", etiqueta, LLEGEIX_VEC_LINIES, true));
    ASSERT_EQ(3u, m.parts);
    EXPECT_EQ(3u, m.n[0]);
    EXPECT_EQ(2u, m.n[1]); // three vertices within 1e-5 keep one
    EXPECT_EQ(2u, m.n[2]);
    // Stored counts of 3, 2 and 2 put the second element at index 3 and the third at index 5. So
    // v[4] is the vertex (2, 2), z[4] its height 5, and v[6] the last vertex of the file.
    EXPECT_EQ(10.0, m.v[2].x);
    EXPECT_EQ(VALOR_NODATA_Z, m.z[1]);
    EXPECT_EQ(2.0, m.v[4].x);
    EXPECT_EQ(5.0, m.z[4]);
    EXPECT_EQ(6.0, m.v[6].y);
    // With all the elements read in one call, the label buffer is left with the last label.
    EXPECT_STREQ("last", etiqueta);
    EXPECT_TRUE(Caixes().empty());

    // The long label is read whole (not split into two lines) and kept to 255 characters.
    FITXER_PROVA g(nom, "rt");
    MAGATZEM sol;
    // A filter that matches nothing is still a complete read, so the result is the same as on
    // success and only parts shows that nothing was stored.
    ASSERT_EQ(LLEGEIX_VEC_FET, sol.Llegeix(g, LABEL_400.c_str(), etiqueta));
    EXPECT_EQ(0u, sol.parts); // the filter compares the kept label
    FITXER_PROVA h(nom, "rt");
    MAGATZEM llarg;
    ASSERT_EQ(LLEGEIX_VEC_FET, llarg.Llegeix(h, LABEL_400.substr(0, 255).c_str()));
    ASSERT_EQ(1u, llarg.parts);
    EXPECT_EQ(2u, llarg.n[0]);
    FITXER_PROVA k(nom, "rt");
    MAGATZEM un;
    // Both calls use the same open file and the same store: the second goes on from where the
    // first stopped and adds its part to the one already there.
    ASSERT_EQ(LLEGEIX_VEC_FET, un.Llegeix(k, nullptr, etiqueta));
    EXPECT_STREQ("main road", etiqueta);
    ASSERT_EQ(LLEGEIX_VEC_FET, un.Llegeix(k, nullptr, etiqueta));
    EXPECT_EQ(std::string(255, 'L'), etiqueta);
    EXPECT_EQ(2u, un.parts);
}

TEST_F(VecAsciiTest, OneElementPerCallAppendsToTheStore)
{
    std::string nom = Fitxer("p.vec", "a 2\n0 0\n1 1\nb 3\n2 2\n3 3\n4 4\n0 0\n");
    FITXER_PROVA f(nom, "rt");
    MAGATZEM m;
    EXPECT_EQ(LLEGEIX_VEC_FET, m.Llegeix(f, nullptr));
    EXPECT_EQ(1u, m.parts);
    EXPECT_EQ(LLEGEIX_VEC_FET, m.Llegeix(f, nullptr));
    EXPECT_EQ(2u, m.parts);
    // The second element is added after the first, so its third vertex has index 2 + 2 = 4.
    EXPECT_EQ(4.0, m.v[4].x);
    // Reaching the end line is not an error. A caller that loops over elements has to notice that
    // parts did not grow.
    EXPECT_EQ(LLEGEIX_VEC_FET, m.Llegeix(f, nullptr));
    EXPECT_EQ(2u, m.parts); // the end line adds nothing
}

TEST_F(VecAsciiTest, SharedCapacitiesServeACallerWithoutItsOwn)
{
    std::string nom = Fitxer("s.vec", "a 2\n0 0\n1 1\n0 0\n");
    PUNT_2D *v = nullptr;
    uint32_t *n = nullptr, parts = 0;
    FITXER_PROVA f(nom, "rt");
    // Both capacity pointers are null, which MAGATZEM cannot express, so the arrays are plain
    // locals and are released by hand with the matching call for each.
    ASSERT_EQ(LLEGEIX_VEC_FET, LlegeixLiniesVec(&v, nullptr, &n, &parts, nullptr, nullptr, f, "*", nullptr,
                                                LLEGEIX_VEC_LINIES));
    EXPECT_EQ(1u, parts);
    EXPECT_EQ(1.0, v[1].y);
    AlliberaGlobal(v);
    free(n);
}

// Ring checks and every format failure, with the message and the line where reading stopped.
TEST_F(VecAsciiTest, RingsAndFormatFailures)
{
    struct CAS
    {
        const char *text;
        const char *filtre;
        uint8_t flags;
        int resultat;
        std::vector<std::string> caixes;
    };
    // Builds the expected box: the message, then the line number on a line of its own. The line
    // break is added only where the message does not already end in one.
    auto dues = [](std::string a, unsigned long linia)
    {
        if (a.back() != '\n') a += '\n';
        return a + FormataMissatge(msg_general::Format_incomprensible_VEC_linia_lu, linia);
    };
    const CAS casos[] = {
        // closed within 1e-5; a repeated vertex leaves 3 stored but passes the count test
        {"r 4\n0 0\n1 0\n1 1\n0.000001 0\n0 0\n", "*", 0, LLEGEIX_VEC_FET, {}},
        {"r 4\n0 0\n1 0\n1 0\n0 0\n0 0\n", "*", 0, LLEGEIX_VEC_FET, {}},
        {"r 3\n0 0\n1 0\n0 0\n0 0\n",
         "*",
         0,
         LLEGEIX_VEC_FORMAT,
         {dues(FormataMissatge(msg_general::Poligon_lu_definit_per_lu_vertexs, 0ul, 3ul), 1)}},
        {"a 4\n0 0\n1 0\n1 1\n0 0\nb 4\n0 0\n1 0\n1 1\n0 1\n0 0\n",
         "*",
         0,
         LLEGEIX_VEC_FORMAT,
         {dues(FormataMissatge(msg_general::Poligon_lu_no_tancat, 1ul), 10)}},
        {"a 2\n0 0\n1 1\n",
         "*",
         LLEGEIX_VEC_LINIES,
         LLEGEIX_VEC_SENSE_FINAL,
         {dues(FormataMissatge(msg_general::No_puc_llegir_atribut_nvertexs_poligon), 4)}},
        {"a 3\n0 0\nbad line\n2 2\n0 0\n",
         "*",
         LLEGEIX_VEC_LINIES,
         LLEGEIX_VEC_FORMAT,
         {dues(FormataMissatge(msg_general::No_entenc_vertex_lu_de_lu_poligon_lu, 2ul, 3ul, 0ul), 3)}},
        // a skipped element still counts in the element numbers
        {"skip 2\n0 0\n1 1\nkeep 2\n0 0\n",
         "keep",
         LLEGEIX_VEC_LINIES,
         LLEGEIX_VEC_FORMAT,
         {dues(FormataMissatge(msg_general::No_entenc_vertex_lu_de_lu_poligon_lu, 2ul, 2ul, 1ul), 6)}},
        {"a 2\n0 0\n1 1\nb 2  \n0 0\n",
         "*",
         LLEGEIX_VEC_LINIES,
         LLEGEIX_VEC_FET,
         {FormataMissatge(msg_general::Final_inesperat_fitxer_VEC)}},
        {"a 2\n0 0\n1 1\n\nb 2\n0 0\n1 1\n0 0\n", "*", LLEGEIX_VEC_LINIES, LLEGEIX_VEC_FET, {}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.text);
        KxGravadoraBuida();
        std::string nom = Fitxer("r.vec", c.text);
        FITXER_PROVA f(nom, "rt");
        MAGATZEM m;
        EXPECT_EQ(c.resultat, m.Llegeix(f, c.filtre, nullptr, c.flags));
        EXPECT_EQ(c.caixes, Caixes());
    }
}

TEST_F(VecAsciiTest, OutOfMemoryHasAResultOfItsOwn)
{
    // 2000 vertices of two doubles take 32000 bytes, twice the limit set below, so the store
    // cannot hold the element.
    std::string text = "big 2000\n";
    for (int i = 0; i < 2000; i++)
        text += std::to_string(i) + " 0\n";
    std::string nom = Fitxer("big.vec", text + "0 0\n");
    FITXER_PROVA f(nom, "rt");
    MAGATZEM m;
    KxFixaLimitMemoriaGlobal(16 * 1000);
    EXPECT_EQ(LLEGEIX_VEC_SENSE_MEMORIA, m.Llegeix(f, "*"));
    // A limit of 0 lifts it again; left in force, it would reach the tests that follow.
    KxFixaLimitMemoriaGlobal(0);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_mem)}, Caixes());
    // An element that could not be stored must not be counted as a part.
    EXPECT_EQ(0u, m.parts);
}

// A header's count is believed only as far as the rest of the file has lines: memory for a
// hundred million vertices is not taken for a file of two lines (found by fuzzing).
TEST_F(VecAsciiTest, ACountBeyondTheFileTakesNoMemoryForIt)
{
    std::string nom = Fitxer("enorme.vec", "A 100000000\n0 0\n");
    {
        FITXER_PROVA f(nom, "rt");
        MAGATZEM m;
        KxFixaLimitMemoriaGlobal(64 * 1000);
        EXPECT_EQ(LLEGEIX_VEC_FORMAT, m.Llegeix(f, "*"));
        // Lifted before the ASSERT, which leaves the test at once when it fails and would
        // otherwise keep the limit in force.
        KxFixaLimitMemoriaGlobal(0);
        const std::vector<std::string> caixes = Caixes();
        ASSERT_FALSE(caixes.empty());
        // The failure has to be about the vertex that cannot be read, not about memory.
        EXPECT_EQ(std::string::npos, caixes[0].find(Msg(msg_general::No_mem))) << caixes[0];
    }
    KxGravadoraBuida();
    FITXER_PROVA f(nom, "rt");
    char etiqueta[64];
    PUNT_2D *v = nullptr;
    uint32_t *parts = nullptr, cap_v = 0, cap_p = 0, n_parts = 0;
    EXPECT_EQ(0, LlegeixElementVecPerEtiqueta(f, etiqueta, sizeof etiqueta, &v, &cap_v, &parts, &cap_p, &n_parts,
                                              true));
    // Memory follows the lines present, not the header: one vertex line may take room for 4
    // vertices at most. The arrays remain the caller's to free, even after a failure.
    EXPECT_LE(cap_v, 4u);
    free(v);
    free(parts);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_fitxer)}, Caixes());
}

TEST_F(VecAsciiTest, ElementReaderJoinsRunsOfOneLabel)
{
    std::string nom = Fitxer("j.vec", "a 2\n0 0\n1 1\na 3\n2 2\n3 3\n4 4\nb 1\n9 9\n0 0\n");
    FITXER_PROVA f(nom, "rt");
    char etiqueta[64];
    PUNT_2D *v = nullptr;
    uint32_t *n = nullptr, cap_v = 0, cap_p = 0, parts = 0;
    // With the last argument true, neighbouring elements of equal label come back as parts of one
    // result: counts 2 and 3, so v[4] is (4, 4). The header "b 1" that ends the run must stay
    // available for the next call.
    ASSERT_EQ(
        1, LlegeixElementVecPerEtiqueta(f, etiqueta, sizeof etiqueta, &v, &cap_v, &n, &cap_p, &parts, true));
    EXPECT_STREQ("a", etiqueta);
    ASSERT_EQ(2u, parts);
    EXPECT_EQ(3u, n[1]);
    EXPECT_EQ(4.0, v[4].y);
    ASSERT_EQ(
        1, LlegeixElementVecPerEtiqueta(f, etiqueta, sizeof etiqueta, &v, &cap_v, &n, &cap_p, &parts, true));
    EXPECT_STREQ("b", etiqueta);
    EXPECT_EQ(1u, parts);
    // Unlike LlegeixLiniesVec, this reader starts its arrays afresh on each call and reuses only
    // their memory, so "b" lands at index 0.
    EXPECT_EQ(9.0, v[0].x);
    ASSERT_EQ(
        1, LlegeixElementVecPerEtiqueta(f, etiqueta, sizeof etiqueta, &v, &cap_v, &n, &cap_p, &parts, true));
    // At the end of the elements the call still succeeds, and zero parts is the signal to stop.
    EXPECT_EQ(0u, parts);
    // Still before the end line.
    char resta[16] = "";
    EXPECT_STREQ("0 0\n", fgets(resta, sizeof resta, f));

    FITXER_PROVA g(nom, "rt");
    // With false each element comes alone, even though the first two share a label. The arrays and
    // capacities of the other file are reused as they are.
    ASSERT_EQ(
        1, LlegeixElementVecPerEtiqueta(g, etiqueta, sizeof etiqueta, &v, &cap_v, &n, &cap_p, &parts, false));
    EXPECT_EQ(1u, parts);
    ASSERT_EQ(
        1, LlegeixElementVecPerEtiqueta(g, etiqueta, sizeof etiqueta, &v, &cap_v, &n, &cap_p, &parts, false));
    EXPECT_EQ(3u, n[0]);
    free(v);
    free(n);

    std::string curt = Fitxer("c.vec", "a 2\n0 0\n");
    FITXER_PROVA h(curt, "rt");
    // The arrays have just been freed, so pointers and capacities go back to empty together; an
    // old capacity beside a null pointer would promise room that is not there.
    v = nullptr;
    n = nullptr;
    cap_v = cap_p = 0;
    EXPECT_EQ(
        0, LlegeixElementVecPerEtiqueta(h, etiqueta, sizeof etiqueta, &v, &cap_v, &n, &cap_p, &parts, true));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_fitxer)}, Caixes());
    free(v);
    free(n);
}

// "%lf" reads "nan" and "inf": such a vertex is a line that does not read, refused by each reader
// with its own message naming the vertex and the element.
TEST_F(VecAsciiTest, CoordinatesThatAreNotFiniteAreRefused)
{
    double x, y, z;
    // Each spelling is tried with and without a height pointer, since the check on x and y must
    // not depend on z being asked for.
    for (const char *linia : {"nan 0\n", "0 inf\n", "-inf 0\n", "NAN(1) 2\n", "0 -nan\n"})
    {
        EXPECT_EQ(0, LlegeixLiniaPuntVec(linia, &x, &y, nullptr)) << linia;
        EXPECT_EQ(0, LlegeixLiniaPuntVec(linia, &x, &y, &z)) << linia;
    }
    EXPECT_EQ(0, LlegeixLiniaPuntVec("1 2 nan\n", &x, &y, &z));
    EXPECT_EQ(0, LlegeixLiniaPuntVec("1 2 inf\n", &x, &y, &z));
    // Size alone is no reason to refuse: 1e308 is still below the largest double, about 1.8e308.
    EXPECT_EQ(1, LlegeixLiniaPuntVec("1e308 -1e308 -1e300\n", &x, &y, &z));

    std::string nom = Fitxer("n.vec", "a 3\n0 0\nnan 0\n2 2\n0 0\n");
    {
        FITXER_PROVA f(nom, "rt");
        MAGATZEM m;
        EXPECT_EQ(LLEGEIX_VEC_FORMAT, m.Llegeix(f, "*"));
        EXPECT_EQ(
            std::vector<std::string>{
                FormataMissatge(msg_general::No_entenc_vertex_lu_de_lu_poligon_lu, 2ul, 3ul, 0ul) +
                FormataMissatge(msg_general::Format_incomprensible_VEC_linia_lu, 3ul)},
            Caixes());
    }
    FITXER_PROVA f(nom, "rt");
    double x0, x1, y0, y1;
    // Returns 1 on failure, the opposite of the element reader below, which returns 0.
    EXPECT_EQ(1, DonaRangsVec(f, &x0, &x1, &y0, &y1, nullptr, nullptr));
    char etiqueta[32];
    PUNT_2D *v = nullptr;
    uint32_t *n = nullptr, cap_v = 0, cap_n = 0, parts = 0;
    // The range reader has moved the position, and the element reader starts wherever the file
    // stands.
    rewind(f);
    KxGravadoraBuida();
    EXPECT_EQ(
        0, LlegeixElementVecPerEtiqueta(f, etiqueta, sizeof etiqueta, &v, &cap_v, &n, &cap_n, &parts, false));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_fitxer)}, Caixes());
    free(v);
    free(n);
}

TEST_F(VecAsciiTest, LabelsRangesAndDeletion)
{
    std::string nom = Fitxer("l.vec", "zeta 1\n5 5 NODATA\nalpha 2\n-1 3 7\n4 -2 -3\nzeta 1\n0 0 1\n0 0\n");
    char **etiquetes = nullptr;
    int n = 0;
    ASSERT_EQ(1, DonaEtiquetesFitxerVec(nom.c_str(), &etiquetes, &n));
    // Repeated labels are given once and in alphabetical order, not in the order of the file.
    ASSERT_EQ(2, n);
    EXPECT_STREQ("alpha", etiquetes[0]);
    EXPECT_STREQ("zeta", etiquetes[1]);
    BuidaVectorCadenes(&etiquetes, &n);

    FITXER_PROVA f(nom, "rt");
    double x0, x1, y0, y1, z0, z1;
    ASSERT_EQ(0, DonaRangsVec(f, &x0, &x1, &y0, &y1, &z0, &z1));
    // The NODATA of the first point stays out of the height range, which comes from 7, -3 and 1,
    // while its x and y of 5 do count and set both maxima.
    EXPECT_EQ(std::vector<double>({-1, 5, -2, 5, -3, 7}), std::vector<double>({x0, x1, y0, y1, z0, z1}));
    // Called on the same file with no rewind in between, so it has to go back to the start by
    // itself.
    ASSERT_EQ(0, DonaRangZVec(f, &z0, &z1));
    EXPECT_EQ(-3.0, z0);

    std::string trencat = Fitxer("t.vec", "a 2\n1 1\n");
    FITXER_PROVA g(trencat, "rt");
    EXPECT_EQ(1, DonaRangsVec(g, &x0, &x1, nullptr, nullptr, nullptr, nullptr));
    etiquetes = nullptr;
    EXPECT_EQ(0, DonaEtiquetesFitxerVec(trencat.c_str(), &etiquetes, &n));
    EXPECT_EQ(nullptr, etiquetes);
    // The two calls on the truncated file leave a single box between them.
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_fitxer)}, Caixes());

    Escriu(dir / "l.dvc", "x");
    // The extension given is replaced, not used: "l.xyz" removes both "l.vec" and the document
    // "l.dvc" beside it.
    EXPECT_EQ(0, EsborraFitxersVec(Nom("l.xyz").c_str()));
    EXPECT_FALSE(fs::exists(dir / "l.vec"));
    EXPECT_FALSE(fs::exists(dir / "l.dvc"));
}
