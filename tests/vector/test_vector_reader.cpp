// The buffered, positioned reader of the vector files: items that straddle the end of what the
// buffer holds, long runs read past the buffer, jumps, the bounds of the size taken at the opening,
// and files that shrink while a reader is open on them (alone and under the record, vertex and ring
// readers).
#include "vector/vector_reader.h"

#include "polygon_layer_fixture.h"
#include "vector/polygon_rings.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "vector_fixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace kxvect;

namespace
{
// Byte i of the test file: distinct enough that a shifted copy never matches.
uint8_t Byte(uint64_t i)
{
    return static_cast<uint8_t>((i * 131 + (i >> 8) * 7 + (i >> 16)) & 0xFF);
}

class LectorVectorTest : public VectorTest
{
  protected:
    std::string posix_;
    FILE *f_ = nullptr;
    LECTOR_VECTOR l_{};

    void Obre(uint64_t mida)
    {
        posix_ = (dir / "dades.bin").string();
        std::string b(mida, '\0');
        for (uint64_t i = 0; i < mida; i++)
            b[i] = static_cast<char>(Byte(i));
        Escriu(posix_, b);
        f_ = ObreFitxer(Nom("dades.bin").c_str(), "rb");
        ASSERT_NE(nullptr, f_);
        ASSERT_EQ(1, ObreLectorVector(&l_, f_));
        ASSERT_EQ(static_cast<int64_t>(mida), MidaLectorVector(&l_));
    }

    void TearDown() override
    {
        TancaLectorVector(&l_);
        if (f_) fclose(f_);
        VectorTest::TearDown();
    }

    // The n bytes at `posicio` through the reader, checked against the file's pattern.
    ::testing::AssertionResult Llegeix(uint64_t posicio, size_t n)
    {
        std::vector<uint8_t> b(n + 1, 0xEE);
        if (!LlegeixLectorVector(&l_, posicio, b.data(), n))
            return ::testing::AssertionFailure() << "read failed at " << posicio << " (" << n << " bytes)";
        for (size_t i = 0; i < n; i++)
            if (b[i] != Byte(posicio + i))
                return ::testing::AssertionFailure() << "byte " << posicio + i << " differs";
        if (b[n] != 0xEE) return ::testing::AssertionFailure() << "wrote past " << n << " bytes";
        return ::testing::AssertionSuccess();
    }
};
} // namespace

TEST_F(LectorVectorTest, RegistresQueTravessenElFinalDelBuffer)
{
    const uint64_t mida = 3 * uint64_t{MIDA_BUFFER_LECTOR_VECTOR} + 123;
    ASSERT_NO_FATAL_FAILURE(Obre(mida));
    // Records of 56 bytes one after another: the read-ahead grows from 4 KiB and almost every fill
    // ends inside a record, which must come whole from the next one.
    uint64_t p = 48;
    for (; p + 56 <= mida; p += 56)
        ASSERT_TRUE(Llegeix(p, 56));
    // The last, shorter item ends at the end of the file; one byte more does not lie inside it.
    ASSERT_TRUE(Llegeix(p, mida - p));
    EXPECT_FALSE(LlegeixLectorVector(&l_, p, std::vector<uint8_t>(mida - p + 1).data(), mida - p + 1));
    EXPECT_TRUE(LlegeixLectorVector(&l_, mida, nullptr, 0));
    EXPECT_FALSE(LlegeixLectorVector(&l_, mida + 1, nullptr, 0));
}

TEST_F(LectorVectorTest, SaltsILecturesLlargues)
{
    const uint64_t mida = 4 * uint64_t{MIDA_BUFFER_LECTOR_VECTOR};
    ASSERT_NO_FATAL_FAILURE(Obre(mida));
    struct CAS
    {
        uint64_t posicio;
        size_t n;
    };
    const CAS casos[] = {
        {100, 16},                                         // first fill, small
        {MIDA_MINIMA_LECTURA_VECTOR - 8, 16},              // straddles the first fill
        {3 * uint64_t{MIDA_BUFFER_LECTOR_VECTOR} + 5, 40}, // a jump forward
        {10, 8},                                           // and back
        {7, MIDA_BUFFER_LECTOR_VECTOR / 2},                // long: straight to the destination
        {12, 8},                                           // the buffer held before is still good
        {mida - 3 * uint64_t{MIDA_BUFFER_LECTOR_VECTOR}, 3 * size_t{MIDA_BUFFER_LECTOR_VECTOR}}, // to the end
        {mida - 16, 16},
    };
    for (const CAS &c : casos)
        EXPECT_TRUE(Llegeix(c.posicio, c.n)) << c.posicio;
}

// A part of the file held whole: reads anywhere inside it are copies, larger than the usual buffer
// and in any order; reads outside it, with a small read after each jump, still come right; a part
// that does not lie inside the file is refused and changes nothing.
TEST_F(LectorVectorTest, TramSencerISaltsPetits)
{
    const uint64_t mida = 6 * uint64_t{MIDA_BUFFER_LECTOR_VECTOR};
    ASSERT_NO_FATAL_FAILURE(Obre(mida));
    l_.salt = 256;
    EXPECT_EQ(0, CarregaTramLectorVector(&l_, mida - 100, 200));
    EXPECT_EQ(0, CarregaTramLectorVector(&l_, 0, 0));
    ASSERT_TRUE(Llegeix(300, 16));
    const uint64_t inici = 1000, n = 3 * uint64_t{MIDA_BUFFER_LECTOR_VECTOR};
    ASSERT_EQ(1, CarregaTramLectorVector(&l_, inici, n));
    // Cut the file under it: what lies inside the part comes from memory.
    fs::resize_file(posix_, 500);
    struct CAS
    {
        uint64_t posicio;
        size_t n;
    };
    const CAS dins[] = {{inici + n - 32, 32}, {inici, 16}, {inici + n / 2, 4096}, {inici + 17, 600000}};
    for (const CAS &c : dins)
        EXPECT_TRUE(Llegeix(c.posicio, c.n)) << c.posicio;
    // Back to the whole file: small jumps outside the part, and straddling a small fill.
    TancaLectorVector(&l_);
    fclose(f_);
    f_ = nullptr;
    ASSERT_NO_FATAL_FAILURE(Obre(mida));
    l_.salt = 256;
    const CAS fora[] = {{5 * uint64_t{MIDA_BUFFER_LECTOR_VECTOR}, 32}, {100, 16}, {100 + 250, 16},
                        {2 * uint64_t{MIDA_BUFFER_LECTOR_VECTOR} + 3, 300}, {mida - 16, 16}};
    for (const CAS &c : fora)
        EXPECT_TRUE(Llegeix(c.posicio, c.n)) << c.posicio;
}

TEST_F(LectorVectorTest, UnFitxerQueEsEscurcaMentreEsLlegeix)
{
    const uint64_t mida = 2 * uint64_t{MIDA_BUFFER_LECTOR_VECTOR};
    ASSERT_NO_FATAL_FAILURE(Obre(mida));
    ASSERT_TRUE(Llegeix(0, 64));
    fs::resize_file(posix_, mida / 2);
    // What the buffer holds is what the file held; past the new end nothing is made up, even
    // though the size taken at the opening still covers it.
    EXPECT_TRUE(Llegeix(8, 32));
    std::vector<uint8_t> b(MIDA_BUFFER_LECTOR_VECTOR);
    EXPECT_FALSE(LlegeixLectorVector(&l_, mida / 2 + 100, b.data(), 64));
    EXPECT_FALSE(LlegeixLectorVector(&l_, mida / 2 - 32, b.data(), 64));
    EXPECT_FALSE(LlegeixLectorVector(&l_, 1000, b.data(), MIDA_BUFFER_LECTOR_VECTOR));
    EXPECT_TRUE(Llegeix(mida / 2 - 64, 64));
    // Taken again, the size is the new one.
    ASSERT_EQ(1, RefrescaLectorVector(&l_));
    EXPECT_EQ(static_cast<int64_t>(mida / 2), MidaLectorVector(&l_));
}

TEST_F(LectorVectorTest, SenseFitxer)
{
    LECTOR_VECTOR l;
    EXPECT_EQ(0, ObreLectorVector(&l, nullptr));
    EXPECT_EQ(-1, MidaLectorVector(&l));
    uint8_t b[4];
    EXPECT_FALSE(LlegeixLectorVector(&l, 0, b, 4));
    TancaLectorVector(&l);
}

namespace
{
class LectorCapaTest : public CapaPoligonsTest
{
  protected:
    // Two rings, each closed by one arc: a square, and one of 600 vertices whose list passes the
    // first buffers of both the reader and the stream.
    static std::vector<ARC_PROVA> Arcs()
    {
        ARC_PROVA llarg;
        for (int i = 0; i < 599; i++)
            llarg.vertexs.push_back({20.0 + i, i % 2 ? 1.0 : 0.0});
        llarg.vertexs.push_back({20, 0});
        return {{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {}}, llarg};
    }
    static std::vector<POLIGON_PROVA> Poligons()
    {
        const uint8_t tanca = ARC_ANELL_EXTERIOR | ARC_TANCA_ANELL;
        return {{{}, 0}, {{{tanca, 0}}, 1}, {{{tanca, 1}}, 1}};
    }
};
} // namespace

TEST_F(LectorCapaTest, RegistresIVertexsDunFitxerQueEsEscurca)
{
    ASSERT_NO_FATAL_FAILURE(EscriuArcs(Nom("capa.arc"), Arcs()));
    ASSERT_NO_FATAL_FAILURE(EscriuPoligons(Nom("capa.pol"), Poligons(), Arcs(), Nom("capa.arc")));
    FITXER_PROVA arc(Nom("capa.arc"), "rb"), pol(Nom("capa.pol"), "rb");
    CAPCALERA_VECTOR ca, cp;
    ASSERT_EQ(0, LlegeixCapcaleraVector(arc, "arc", &ca));
    ASSERT_EQ(0, LlegeixCapcaleraVector(pol, "pol", &cp));
    LECTOR_VECTOR l_arc, l_pol;
    ASSERT_EQ(1, ObreLectorVector(&l_arc, arc));
    ASSERT_EQ(1, ObreLectorVector(&l_pol, pol));
    std::unique_ptr<REGISTRE_ARC, decltype(&free)> arcs(
        LlegeixRegistresArcsLector(&l_arc, 2, "capa.arc", true), &free);
    std::unique_ptr<REGISTRE_POLIGON, decltype(&free)> poligons(
        LlegeixRegistresPoligonsLector(&l_pol, 3, 2, "capa.pol", true), &free);
    ASSERT_TRUE(arcs && poligons);
    PUNT_2D v[5];
    ASSERT_TRUE(LlegeixVertexsArcLector(&l_arc, arcs.get()[1].offset_vertexs, 5, v));
    EXPECT_EQ(22.0, v[2].x);
    ENTRADA_LLISTA_ARCS e;
    ASSERT_TRUE(LlegeixLlistaArcsPoligonLector(&l_pol, poligons.get()[2].offset_arcs, 1, &e));
    EXPECT_EQ(1u, e.arc);

    // A reader opened on the arc file before it loses the vertices of its last arc: the records
    // still come (their offsets lie inside the size taken at the opening), but the ring of that arc
    // is refused with the message of a damaged file, nothing read from beyond the new end; the
    // ring of the other arc still comes whole.
    FITXER_PROVA arc_abans(Nom("capa.arc"), "rb");
    LECTOR_VECTOR l_abans;
    ASSERT_EQ(1, ObreLectorVector(&l_abans, arc_abans));
    fs::resize_file(dir / "capa.arc", arcs.get()[1].offset_vertexs + 16 * 500);
    std::unique_ptr<REGISTRE_ARC, decltype(&free)> arcs_abans(
        LlegeixRegistresArcsLector(&l_abans, 2, "capa.arc", true), &free);
    ASSERT_TRUE(arcs_abans);
    PUNT_2D *vertexs = nullptr;
    uint32_t *mides = nullptr, n_anells = 0;
    EXPECT_EQ(0, LlegeixVertexsElementLector(&vertexs, &mides, &n_anells, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, &l_pol, &l_abans, arcs_abans.get(), 2, nullptr,
                                             poligons.get(), 1, false, 0, "capa.pol"));
    ASSERT_EQ(1u, n_anells);
    EXPECT_EQ(5u, mides[0]);
    EXPECT_EQ(10.0, vertexs[2].x);
    EXPECT_EQ(1, LlegeixVertexsElementLector(&vertexs, &mides, &n_anells, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, &l_pol, &l_abans, arcs_abans.get(), 2, nullptr,
                                             poligons.get(), 2, false, 0, "capa.pol"));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, "capa.pol")}), Caixes());
    // A reader opened after the loss refuses the records themselves.
    FITXER_PROVA arc_despres(Nom("capa.arc"), "rb");
    LECTOR_VECTOR l_despres;
    ASSERT_EQ(1, ObreLectorVector(&l_despres, arc_despres));
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, LlegeixRegistresArcsLector(&l_despres, 2, "capa.arc", true));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, "capa.arc")}), Caixes());
    TancaLectorVector(&l_despres);
    TancaLectorVector(&l_abans);
    AlliberaVertexsElement(&vertexs, &mides, &n_anells, nullptr, nullptr, nullptr, nullptr, nullptr);
    TancaLectorVector(&l_arc);
    TancaLectorVector(&l_pol);
}
